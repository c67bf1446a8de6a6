/*
 * Converts single samples between raw PCM bytes and floats, with the stream description choosing
 * width and encoding. isSupportedPcm is the gate to pass first: readSample and writeSample check
 * neither the description nor the buffer length, and treat any integer width other than 8, 16 or
 * 24 as 32. Their index counts samples, not frames, so channel c of frame n is at n *
 * channelsPerFrame + c.
 */
#include "platform/audio/Pcm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::audio {

bool isSupportedPcm(const StreamDescription& d) {
  if (d.formatID != kFormatLinearPCM || (d.formatFlags & kFormatFlagIsNonInterleaved)) return false;
  if (d.channelsPerFrame == 0 || d.channelsPerFrame > 8 || d.sampleRate <= 0) return false;
  if (d.formatFlags & kFormatFlagIsFloat) return d.bitsPerChannel == 32;
  return d.bitsPerChannel == 8 || d.bitsPerChannel == 16 || d.bitsPerChannel == 24 || d.bitsPerChannel == 32;
}

float readSample(const StreamDescription& d, const void* data, size_t index) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (d.formatFlags & kFormatFlagIsFloat) {
    float f;
    // Copied bytewise because the buffer need not be aligned for a float.
    memcpy(&f, p + index * 4, 4);
    return f;
  }
  switch (d.bitsPerChannel) {
    case 8:
      // Unsigned bytes are centred on 128: 0 gives -1, 128 gives 0 and 255 gives about 0.992.
      return (int(p[index]) - 128) / 128.0f;
    case 16: {
      int16_t v;
      memcpy(&v, p + index * 2, 2);
      return v / 32768.0f;
    }
    case 24: {
      const uint8_t* s = p + index * 3;
      // The three bytes fill the top of the word so that the shift back down extends the sign: FF
      // FF FF becomes FFFFFF00, then -1.
      int32_t v = int32_t(uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24) >> 8;
      return float(v / 8388608.0);
    }
    default: {
      int32_t v;
      memcpy(&v, p + index * 4, 4);
      return float(v / 2147483648.0);
    }
  }
}

void writeSample(const StreamDescription& d, void* data, size_t index, float value) {
  auto* p = static_cast<uint8_t*>(data);
  if (d.formatFlags & kFormatFlagIsFloat) {
    // Float output is stored as is; the clamp below applies to integer formats only.
    memcpy(p + index * 4, &value, 4);
    return;
  }
  double v = std::clamp(double(value), -1.0, 1.0);
  switch (d.bitsPerChannel) {
    case 8:
      p[index] = uint8_t(std::clamp(std::lround(v * 128.0) + 128, 0L, 255L));
      break;
    case 16: {
      // Full scale is lopsided: 1.0 scales to 32768 and is held at 32767, while -1.0 fits exactly
      // as -32768.
      auto s = int16_t(std::clamp(std::lround(v * 32768.0), -32768L, 32767L));
      memcpy(p + index * 2, &s, 2);
      break;
    }
    case 24: {
      auto s = int32_t(std::clamp(std::llround(v * 8388608.0), -8388608LL, 8388607LL));
      p[index * 3] = uint8_t(s);
      p[index * 3 + 1] = uint8_t(s >> 8);
      p[index * 3 + 2] = uint8_t(s >> 16);
      break;
    }
    default: {
      auto s = int32_t(std::clamp(std::llround(v * 2147483648.0), -2147483648LL, 2147483647LL));
      memcpy(p + index * 4, &s, 4);
      break;
    }
  }
}

StreamDescription pcmDescription(double rate, uint32_t channels, uint32_t bits, bool isFloat) {
  StreamDescription d;
  d.sampleRate = rate;
  d.formatID = kFormatLinearPCM;
  d.formatFlags = kFormatFlagIsPacked | (isFloat ? kFormatFlagIsFloat : (bits == 8 ? 0 : kFormatFlagIsSignedInteger));
  d.framesPerPacket = 1;
  d.channelsPerFrame = channels;
  d.bitsPerChannel = bits;
  // With one frame per packet both sizes agree: 16-bit stereo gives 16 / 8 * 2 = 4 bytes.
  d.bytesPerFrame = d.bytesPerPacket = bits / 8 * channels;
  return d;
}

}  // namespace platform::audio
