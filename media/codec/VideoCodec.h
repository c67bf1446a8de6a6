#pragma once
// Records that travel through the video codecs and their fronts: the decoded picture, the camera's video
// stream format the encoders are opened with, and the kinds of coded units.
#include <cstdint>
#include <cstring>

#include "media/codec/AudioCodec.h"
#include "media/device/PictureData.h"
#include "media/device/VideoInputDevice.h"

// The decoded picture record is the one the video devices and the renderer share. A decoder fills its
// words as: pitch[0..2] the line sizes of Y, U and V, reserved1 a fourth plane's line size (0 when
// absent), offset[0..2] and reserved2 the planes' offsets inside data, reserved3 the decoder front's
// sequence number, reserved4 the picture's stamp.
//
// Records handed out in pooled buffers are only 4-byte aligned, while this one holds a pointer: code that
// receives one copies it in and out whole.
inline constexpr int32_t kPictureFormatNone = 0;

inline MediaLibrary::PictureData LoadPicture(const void* record) {
  MediaLibrary::PictureData p;
  std::memcpy(&p, record, sizeof p);
  return p;
}
inline void StorePicture(void* record, const MediaLibrary::PictureData& p) {
  std::memcpy(record, &p, sizeof p);
}

// The camera's video stream format, as the encoders read it: setting1 is the x264 profile index (0
// baseline, 1 main, 2 high, 3 high10, anything else the encoder's defaults), setting2 the pixel format (1
// planar YUV 4:2:0), setting3 the bit rate in kbit/s.
inline constexpr uint32_t kVideoPixelFormatYuv420 = 1;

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
