// The photo gallery's JSON answers as the user-information model reads them: the first byte picks the
// answer (picture list, upload or removal), the rest is the body; every record read is walked whole.
#include <cstdint>
#include <string>

#include "service/im/model/GalleryAnswers.h"

namespace {
size_t sink = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const platform::Bytes body(data + 1, data + size);
  switch (data[0] % 3) {
    case 0:
      if (auto a = parseGalleryListAnswer(body)) {
        sink += static_cast<size_t>(a->code) + a->message.size() + a->hasData + a->hasPicInfo;
        for (const auto& e : a->entries) sink += static_cast<size_t>(e.picId + e.picType) + e.url.size();
      }
      break;
    case 1:
      if (auto a = parseGalleryUploadAnswer(body)) {
        sink += static_cast<size_t>(a->code + a->picType.value_or(0) + a->picId.value_or(0)) + a->badEntry;
        for (const auto& e : a->entries) sink += static_cast<size_t>(e.size) + e.url.size();
      }
      break;
    default:
      if (auto a = parseGalleryCodeAnswer(body)) sink += static_cast<size_t>(a->code) + a->message.size();
      break;
  }
  return 0;
}
