#pragma once
// Records that travel through the video codecs and their fronts: the decoded picture, the camera's video
// stream format the encoders are opened with, and the kinds of coded units.
#include <cstdint>

#include "media/codec/AudioCodec.h"

namespace MediaLibrary {

inline constexpr int32_t kPictureFormatNone = 0;
inline constexpr int32_t kPictureFormatYuv420 = 1;

// A decoded picture. `data` is a pooled buffer holding the planes one after another; it travels with the
// record to whoever consumes it, who frees it.
struct PictureData {
  int32_t format;  // 0 no picture, 1 planar YUV 4:2:0
  int32_t width;
  int32_t height;
  int32_t linesize[4];     // bytes per row of Y, U, V and a fourth plane (0 when absent)
  int32_t planeOffset[4];  // offset of each plane inside data
  int32_t size;            // bytes in data
  uint8_t* data;
  uint32_t sequence;  // written by the decoder front
  int32_t stamp;
};

}  // namespace MediaLibrary

inline constexpr int32_t kVideoPixelFormatYuv420 = 1;

// The camera's video stream format, as the encoders read it.
struct VideoStreamFormat {
  int32_t codecType;    // 2: H.264
  int32_t profile;      // 0 baseline, 1 main, 2 high, 3 high10, anything else: the encoder's defaults
  int32_t pixelFormat;  // 1 planar YUV 4:2:0
  int32_t width;
  int32_t height;
  int32_t frameRate;  // frames per second
  int32_t bitRate;    // kbit/s
  const char* cacheDir;
};

// Kinds of coded H.264 units (VideoEncodedData::type). A parameter set is a unit of its own; a frame is
// one unit of NAL units, each behind a 4-byte big-endian length.
inline constexpr uint32_t kVideoUnitI = 0;
inline constexpr uint32_t kVideoUnitP = 1;
inline constexpr uint32_t kVideoUnitB = 2;
inline constexpr uint32_t kVideoUnitSei = 3;
inline constexpr uint32_t kVideoUnitIdr = 4;
inline constexpr uint32_t kVideoUnitSps = 5;
inline constexpr uint32_t kVideoUnitPps = 6;

// VideoFrameInfo::kind for a decoder: the frame carries its decoder configuration ahead of the video tag.
inline constexpr int32_t kVideoFrameWithConfig = 0;
// Bytes of an FLV video tag ahead of its AVC data: tag header (11) and the AVC video header (5).
inline constexpr int kVideoTagHeaderBytes = 16;
inline constexpr int kAvcVideoHeaderBytes = 5;
