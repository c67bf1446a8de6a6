// Image data as it arrives from files and downloads: the header readers (pixel size without decoding, from
// memory and through a reader of offsets), the JPEG orientation reader, and PNG and JPEG decoding.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/graphics/Image.h"
#include "platform/graphics/ImageCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace codecs = platform::imagecodecs;
  const platform::Bytes bytes(data, data + size);
  (void)platform::Image::pixelSizeOfData(bytes);
  (void)codecs::headerPixelSize([&](uint64_t offset, uint8_t* out, size_t n) -> size_t {
    if (offset >= bytes.size()) return 0;
    const size_t count = std::min<uint64_t>(n, bytes.size() - offset);
    std::memcpy(out, bytes.data() + offset, count);
    return count;
  });
  (void)codecs::jpegOrientation(bytes);
  (void)platform::Image::imageWithData(bytes);
  return 0;
}
