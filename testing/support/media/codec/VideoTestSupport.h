#pragma once
// Pictures, coded-frame framing and measurements the video codec tests share (test code only).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "media/base/PooledBuffer.h"
#include "media/codec/CodecRegistry.h"
#include "media/codec/VideoCodec.h"
#include "media/codec/X264Encoder.h"

namespace videotest {

using Bytes = std::vector<uint8_t>;

inline VideoStreamFormat Format(int width, int height, int profile = 0, int frameRate = 25,
                                int bitRate = 600) {
  VideoStreamFormat f{};
  f.codec = MediaLibrary::kVideoCodecH264;
  f.setting1 = uint32_t(profile);
  f.setting2 = kVideoPixelFormatYuv420;
  f.width = uint32_t(width);
  f.height = uint32_t(height);
  f.frameRate = uint32_t(frameRate);
  f.setting3 = uint32_t(bitRate);
  return f;
}

// A contiguous planar YUV 4:2:0 picture: a diagonal luma ramp, a bright square that moves 3 pixels right
// and 2 down per frame, and chroma ramps that drift with the frame.
inline Bytes MovingPattern(int width, int height, int frame) {
  Bytes yuv(size_t(width) * height * 3 / 2);
  int sx = (frame * 3) % (width - 32);
  int sy = (frame * 2) % (height - 32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool inSquare = x >= sx && x < sx + 32 && y >= sy && y < sy + 32;
      yuv[size_t(y) * width + x] = uint8_t(inSquare ? 235 : 16 + (x + y) * 160 / (width + height));
    }
  }
  uint8_t* u = yuv.data() + size_t(width) * height;
  uint8_t* v = u + size_t(width / 2) * (height / 2);
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      u[size_t(y) * (width / 2) + x] = uint8_t(64 + (x * 2 + frame) % 128);
      v[size_t(y) * (width / 2) + x] = uint8_t(64 + (y * 2 + frame) % 128);
    }
  }
  return yuv;
}

// PSNR in dB over all three planes of a decoded picture against the contiguous source picture.
inline double Psnr(const Bytes& source, const MediaLibrary::PictureData& picture) {
  const int w = picture.width;
  const int h = picture.height;
  double squared = 0.0;
  size_t samples = 0;
  const uint8_t* src = source.data();
  for (int plane = 0; plane < 3; ++plane) {
    int pw = plane == 0 ? w : w / 2;
    int ph = plane == 0 ? h : h / 2;
    const uint8_t* dec = picture.data + picture.offset[plane];
    for (int y = 0; y < ph; ++y) {
      for (int x = 0; x < pw; ++x) {
        double d = double(src[size_t(y) * pw + x]) - dec[size_t(y) * picture.pitch[plane] + x];
        squared += d * d;
        ++samples;
      }
    }
    src += size_t(pw) * ph;
  }
  if (squared == 0.0) return 100.0;
  return 10.0 * std::log10(255.0 * 255.0 * double(samples) / squared);
}

// The AVC decoder configuration record of one SPS and one PPS, with 4-byte NAL lengths.
inline Bytes AvcConfig(const Bytes& sps, const Bytes& pps) {
  Bytes c = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1, uint8_t(sps.size() >> 8), uint8_t(sps.size())};
  c.insert(c.end(), sps.begin(), sps.end());
  c.insert(c.end(), {1, uint8_t(pps.size() >> 8), uint8_t(pps.size())});
  c.insert(c.end(), pps.begin(), pps.end());
  return c;
}

// An FLV video tag around length-prefixed AVC data; `dataSize` overrides the tag's data size field.
inline Bytes VideoTag(const Bytes& avc, bool key, int64_t dataSize = -1) {
  uint32_t size = uint32_t(dataSize >= 0 ? dataSize : int64_t(avc.size()) + kAvcVideoHeaderBytes);
  Bytes t = {9,
             uint8_t(size >> 16),
             uint8_t(size >> 8),
             uint8_t(size),
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             uint8_t(key ? 0x17 : 0x27),
             1,
             0,
             0,
             0};
  t.insert(t.end(), avc.begin(), avc.end());
  return t;
}

// A received frame: with a configuration (VideoFrameInfo::kind 0) its little-endian length and bytes
// come first.
inline Bytes ReceivedFrame(const Bytes* config, const Bytes& tag) {
  Bytes f;
  if (config != nullptr) {
    uint32_t n = uint32_t(config->size());
    f = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    f.insert(f.end(), config->begin(), config->end());
  }
  f.insert(f.end(), tag.begin(), tag.end());
  return f;
}

inline Bytes UnitBytes(const MediaLibrary::VideoEncodedData& unit) {
  return Bytes(unit.data, unit.data + unit.length);
}

inline void FreeUnits(VideoEncodedFrame& frame) {
  for (int i = 0; i < frame.count; ++i) FreeBuffer(frame.units[i].data);
  FreeBuffer(frame.units);
  frame.count = 0;
  frame.units = nullptr;
}

inline void FreePicture(MediaLibrary::PictureData& picture) {
  FreeBuffer(picture.data);
  picture.data = nullptr;
}

// One coded frame as the receive side hands it to a decoder.
struct ReceivedVideoFrame {
  Bytes data;
  VideoFrameInfo info;
};

struct EncodedStream {
  Bytes config;  // AVC decoder configuration record
  std::vector<ReceivedVideoFrame> frames;
  std::vector<Bytes> sources;  // the pictures fed in, by index
};

// Encodes `pictures` moving-pattern pictures with x264 (timestamps 1000 + 40 i) and frames them as the
// receive side does: key frames carry the decoder configuration (kind 0), others are the tag alone (1).
inline EncodedStream EncodeStream(int width, int height, int profile, int pictures) {
  EncodedStream s;
  CX264Encoder encoder;
  VideoStreamFormat f = Format(width, height, profile);
  EXPECT_EQ(encoder.Open(&f), 0);
  s.config = AvcConfig(encoder.sps(), encoder.pps());
  for (int i = 0; i < pictures; ++i) {
    s.sources.push_back(MovingPattern(width, height, i));
    VideoFrameInfo info{255, uint32_t(1000 + 40 * i)};
    VideoEncodedFrame out{};
    EXPECT_EQ(encoder.Process(s.sources.back().data(), int(s.sources.back().size()), &info, &out), 0);
    if (out.count > 0) {
      const MediaLibrary::VideoEncodedData& unit = out.units[out.count - 1];
      bool key = unit.type == kVideoUnitIdr || unit.type == kVideoUnitI;
      Bytes tag = VideoTag(UnitBytes(unit), key);
      ReceivedVideoFrame frame;
      frame.data = ReceivedFrame(key ? &s.config : nullptr, tag);
      frame.info = VideoFrameInfo{key ? kVideoFrameWithConfig : 1, unit.dts};
      s.frames.push_back(frame);
    }
    FreeUnits(out);
  }
  encoder.Close();
  return s;
}

// The index of the source picture the decoded picture resembles most, and that PSNR.
inline std::pair<int, double> BestMatch(const EncodedStream& s, const MediaLibrary::PictureData& picture) {
  std::pair<int, double> best{-1, 0.0};
  for (size_t i = 0; i < s.sources.size(); ++i) {
    double p = Psnr(s.sources[i], picture);
    if (p > best.second) best = {int(i), p};
  }
  return best;
}

}  // namespace videotest
