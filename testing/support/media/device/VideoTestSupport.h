#pragma once
// Pictures for the render tests: NV12 pooled buffers of a size and pitch with a recognisable luma.
#include <cstring>

#include "media/base/PooledBuffer.h"
#include "media/device/PictureData.h"

namespace devicetest {

inline MediaLibrary::PictureData MakeNV12(int32_t width, int32_t height, int32_t pitch = 0, uint8_t luma = 100) {
  if (pitch == 0) pitch = width;
  MediaLibrary::PictureData p{};
  p.format = MediaLibrary::kPictureFormatNV12;
  p.width = width;
  p.height = height;
  p.pitch[0] = p.pitch[1] = pitch;
  p.offset[1] = pitch * height;
  p.size = pitch * height * 3 / 2;
  p.data = static_cast<uint8_t*>(AllocBuffer(uint32_t(p.size), false));
  memset(p.data, luma, size_t(pitch) * size_t(height));
  memset(p.data + p.offset[1], 128, size_t(p.size - p.offset[1]));
  return p;
}

}  // namespace devicetest
