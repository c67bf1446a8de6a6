#pragma once
// The video decoder and encoder fronts the rest of the library holds instead of codecs: each takes its
// codec from the video registry, opens it, forwards every frame to it, and closes and releases it when
// the front is destroyed.
#include <cstdint>

#include "media/codec/CodecResult.h"
#include "media/codec/VideoCodec.h"

namespace MediaLibrary {

class VideoDecoder {
 public:
  // Hands out pooled picture records (*pictures, *count; the first carries the front's sequence number of
  // the decode); the caller frees the array with FreeBuffer and owns each record's `data`. 0, or -951 when
  // the codec failed (the record handed out is still the caller's to free).
  virtual int Decode(const uint8_t* data, int length, const VideoFrameInfo* info, PictureData** pictures,
                     int* count) = 0;
  virtual ~VideoDecoder() = default;
};

class VideoEncoder {
 public:
  // Zero-fills the output, encodes into it and answers 0 whatever the codec said; the caller owns the
  // units the codec put there.
  virtual int Encode(const uint8_t* data, int length, const VideoFrameInfo* info,
                     VideoEncodedFrame* output) = 0;
  virtual ~VideoEncoder() = default;
};

}  // namespace MediaLibrary

class VideoDecoderImp : public MediaLibrary::VideoDecoder {
 public:
  explicit VideoDecoderImp(CVideoCodec* codec) : codec_(codec) {}
  ~VideoDecoderImp() override;
  int Decode(const uint8_t* data, int length, const VideoFrameInfo* info,
             MediaLibrary::PictureData** pictures, int* count) override;
  uint32_t decodeCount() const { return decodeCount_; }

 private:
  uint32_t decodeCount_ = 0;
  CVideoCodec* codec_;
};

class VideoEncoderImp : public MediaLibrary::VideoEncoder {
 public:
  explicit VideoEncoderImp(CVideoCodec* codec) : codec_(codec) {}
  ~VideoEncoderImp() override;
  int Encode(const uint8_t* data, int length, const VideoFrameInfo* info, VideoEncodedFrame* output) override;

 private:
  CVideoCodec* codec_;
};

// 0 with a new front in *out, or -974 (nothing created, *out null) for a codec type other than H.264 or
// when the registry has no such codec. The parameters go to the codec's Open; `unused` is ignored.
int CreateVideoDecoder(int codecType, const void* parameters, const void* unused,
                       MediaLibrary::VideoDecoder** out);
void ReleaseVideoDecoder(MediaLibrary::VideoDecoder* decoder);
int CreateVideoEncoder(int codecType, const VideoStreamFormat* parameters, int reserved,
                       MediaLibrary::VideoEncoder** out, bool hardware);
void ReleaseVideoEncoder(MediaLibrary::VideoEncoder* encoder);
