#pragma once
// The media library's picture record, shared by the video devices and the renderer.
#include <cstdint>

namespace MediaLibrary {

inline constexpr int32_t kPictureFormatI420 = 1;  // three planes Y, U, V
inline constexpr int32_t kPictureFormatNV12 = 2;  // a Y plane and one interleaved CbCr plane

struct PictureData {
  int32_t format;
  int32_t width;
  int32_t height;
  int32_t pitch[3];
  int32_t reserved1;
  int32_t offset[3];  // from data, in bytes
  int32_t reserved2;
  int32_t size;       // total bytes
  uint8_t* data;      // a pooled buffer; an accepted picture's buffer belongs to the renderer
  int32_t reserved3;
  int32_t reserved4;
};

}  // namespace MediaLibrary
