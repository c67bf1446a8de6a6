// The channel directory's HTTP answers and files: the online-count answer and the VIP face catalogue. The
// first byte picks the reader; every face the catalogue yields must name a plain file.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/core/Types.h"
#include "service/channel/ChannelOnlineCounts.h"
#include "service/channel/VipFaceCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter input(data, size);
  const uint8_t which = input.byte();
  const auto rest = input.rest();
  if (which % 2 == 0) {
    (void)ChannelOnlineCounts::parse(platform::Bytes(rest.begin(), rest.end()));
    return 0;
  }
  const auto categories = VipFaceCatalogue::parse(std::string(rest.begin(), rest.end()));
  if (!categories) return 0;
  for (const auto& c : *categories)
    for (const auto& face : c->vipFaces())
      if (!VipFaceCatalogue::isSafeFileName(face->keyInDatabase().value_or("")) ||
          !VipFaceCatalogue::isSafeFileName(face->faceId().value_or("")))
        __builtin_trap();
  return 0;
}
