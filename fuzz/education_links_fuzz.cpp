// Addresses met inside the education service's course pages and the pay web page: any text, as a link or as
// the configured base address, is read without fault; a channel link always names a channel in range.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/directory/EducationPages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const EducationPages& pages : {EducationPages("http://127.0.0.1:18080"), EducationPages(text)}) {
    (void)pages.isRechargeLink(text);
    (void)pages.isCourseMarket(text);
    if (auto sid = pages.courseChannelId(text); sid && *sid < 1) abort();
    (void)pages.courseMarketUrl(text);
  }
  (void)EducationPages::withoutQuery(text);
  return 0;
}
