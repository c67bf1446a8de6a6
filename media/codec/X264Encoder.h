#pragma once
// Software H.264 encoding of the camera's planar YUV 4:2:0 pictures over x264. The parameter sets come
// out once, as raw NAL units ahead of the first frame; every frame is one unit of NAL units, each behind
// a 4-byte big-endian length.
#include <cstdint>
#include <memory>
#include <vector>

#include "media/codec/VideoCodec.h"

struct X264EncoderContext;

// Profile names by profile index; null past the table (the defaults are then left as they are).
const char* X264ProfileName(int32_t profileIndex);

// Writes the first NAL unit of an Annex B payload as a 4-byte big-endian length and the unit into `out`
// (room for size + 4 bytes). The unit ends at the next start code (one zero byte in front of it stays
// outside) or at the payload's end. Answers the bytes written; 0 when the payload has no start code.
int32_t AppendLengthPrefixedNal(const uint8_t* payload, int32_t size, uint8_t* out);

class CX264Encoder : public CVideoCodec {
 public:
  CX264Encoder();
  ~CX264Encoder() override;
  // Reads a VideoStreamFormat. -1 for a pixel format other than planar YUV 4:2:0, or when x264 cannot be
  // opened or give its parameter sets.
  int Open(const void* parameters) override;
  // Encodes one picture of width x height luma bytes and two quarter-size chroma planes from `data`;
  // -1 when not open, when `length` holds fewer bytes than that, or on an x264 error. info->kind asks for
  // a frame type (0 I, 1 P, 2 B, 4 IDR, anything else: x264 chooses); info->timestamp is the picture's
  // presentation time. Fills the VideoEncodedFrame with pooled units (count 0 while x264 holds pictures).
  int Process(const uint8_t* data, int length, const VideoFrameInfo* info, void* output) override;
  int GetDirection() const override { return kCodecDirectionEncoder; }
  int GetCodecType() const override { return MediaLibrary::kVideoCodecH264; }
  int GetVariant() const override { return 0; }
  void Close() override;

  const std::vector<uint8_t>& sps() const { return sps_; }
  const std::vector<uint8_t>& pps() const { return pps_; }
  bool isOpen() const { return context_ != nullptr; }

 private:
  std::unique_ptr<X264EncoderContext> context_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t frameRate_ = 0;
  int32_t bitRate_ = 0;
  int32_t profileIndex_ = -1;
  int32_t pixelFormat_ = 0;
  std::vector<uint8_t> sps_;
  std::vector<uint8_t> pps_;
  bool sendParameterSets_ = false;
};
