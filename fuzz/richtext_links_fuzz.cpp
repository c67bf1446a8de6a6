// The link recognisers of chat markup (web addresses, channel links and tickets, long numbers) over any
// bytes from other users; then the whole cut and its line layout.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/RichTextFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const uint32_t high = in.byte();
  const uint32_t recognisers = (high << 8 | in.byte()) & 0x1FF;
  const auto rest = in.rest();
  const std::string text = ChatMarkup::sanitize(std::string(rest.begin(), rest.end()));
  kivofuzz::checkCandidates(text, ChatMarkup::findLinks(text, recognisers));
  kivofuzz::checkCut(text, recognisers | kMarkupLinkMask);
  return 0;
}
