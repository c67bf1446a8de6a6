// Animated GIF pictures shown by the picture viewer: any data decodes to frames of the picture's size or
// to nothing, within the size and frame limits.
#include <cstdint>

#include "ui/widgets/GifDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::Bytes bytes(data, data + size);
  auto animation = decodeGif(bytes);
  if (!animation) return 0;
  if (animation->frames.empty() || animation->frames.size() > kGifMaxFrames) __builtin_trap();
  const int width = animation->frames[0]->pixelWidth();
  for (const auto& frame : animation->frames)
    if (frame->pixelWidth() != width || frame->pixelWidth() > kGifMaxSide) __builtin_trap();
  return 0;
}
