#pragma once
// Decoding of received H.264 video frames into planar YUV 4:2:0 pictures over FFmpeg's decoder: a thin
// handle API and the CVideoCodec decoder on top of it.
#include <cstdint>
#include <vector>

#include "media/codec/VideoCodec.h"

struct H264DecoderHandle;

struct H264DecoderPayload {
  int32_t size;
  const uint8_t* data;
};

struct H264DecoderInput {
  uint32_t timestamp;
  const H264DecoderPayload* payload;
};

struct H264DecodedPicture {
  int32_t width;
  int32_t height;
  int32_t reserved;
  uint32_t stamp;  // the timestamp given with the packet whose decoding released this picture
  int32_t linesize[4];
  const uint8_t* plane[4];  // valid until the next decode or close
  int32_t pixelFormat;      // FFmpeg's pixel format of the picture
};

// Opens a decoder, with the decoder configuration (copied; may be null) when given. Null on failure.
H264DecoderHandle* h264_open(const uint8_t* configuration, int32_t length);
// Decodes one packet: 0 (with or without a picture; `picture` is written only when one came out) or -1
// for a null picture, a payload that cannot be a coded frame (empty or 1 to 4 bytes), or a decode error.
int h264_decode(H264DecoderHandle* handle, const H264DecoderInput* input, H264DecodedPicture* picture);
// 0, or -1 for null.
int h264_close(H264DecoderHandle* handle);

// Where the planes of a 4:2:0 picture of `height` rows go when copied one after another: each plane's
// bytes are its own line size times its rows (chroma rows round up); a line size of 0 or less is an
// absent plane. Answers the total, or -1 when it exceeds what a buffer can hold.
int64_t PlanarPictureLayout(const int32_t linesize[4], int32_t height, int32_t planeOffset[4],
                            int64_t planeBytes[4]);

// Decodes frames laid out as the receive side hands them over: with VideoFrameInfo::kind 0 a 32-bit
// little-endian length N, N bytes of AVC decoder configuration, then the video tag; otherwise the video
// tag alone. The decoder opens on the first frame and reopens when a frame brings a different
// configuration.
class CX264Decoder : public CVideoCodec {
 public:
  // Owners close before releasing; closing here as well keeps a codec deleted while open from leaking.
  ~CX264Decoder() override { Close(); }
  int Open(const void* parameters) override;
  // `length` bounds every read: a frame whose own length fields reach past it is refused (-1). On success
  // with a picture the record (a PictureData, see VideoCodec.h) gets format 1 and a pooled `data`;
  // without one it is left as it was.
  int Process(const uint8_t* data, int length, const VideoFrameInfo* info, void* output) override;
  int GetDirection() const override { return kCodecDirectionDecoder; }
  int GetCodecType() const override { return MediaLibrary::kVideoCodecH264; }
  int GetVariant() const override { return 0; }
  void Close() override;

  bool isOpen() const { return handle_ != nullptr; }
  // Times the decoder was opened (tests watch reopening on new configurations).
  int openCount() const { return openCount_; }

 private:
  H264DecoderHandle* handle_ = nullptr;
  std::vector<uint8_t> config_;
  int32_t configLength_ = 0;
  int openCount_ = 0;
};
