#pragma once
// The library's description of a PCM or coded stream, shared by the devices, the mixer, the processor, the
// codecs and the jobs, and the base of the objects that take numbered parameters.
#include <cstdint>

#include "media/base/BaseResult.h"

namespace MediaLibrary {

inline constexpr uint32_t kFormatCodePCM = 32;
inline constexpr uint32_t kFormatFlagFloat = 1;
inline constexpr uint32_t kFormatFlagUnsigned = 2;
inline constexpr uint32_t kFormatFlagNonInterleaved = 4;

// Eleven 32-bit words, copied whole. Read for video, the first ten are the video stream format.
struct AudioStreamFormat {
  uint32_t formatCode;       // 32 PCM; otherwise a codec, each one bit
  uint32_t flags;            // kFormatFlag...
  uint32_t sampleRate;       // Hz
  uint32_t channels;
  uint32_t bitsPerSample;
  uint32_t samplesPerFrame;  // codec frame length; 1 for device PCM
  uint32_t reserved1;
  uint32_t codecMode;
  uint32_t bytesPerFrame;    // bytes per coded frame, 0 when frames vary
  uint32_t reserved2;
  uint32_t reserved3;

  // Equal in flags, sample rate, channels and bits (format code and frame length are not compared).
  static bool IsPCMFormatEquals(const AudioStreamFormat& a, const AudioStreamFormat& b);
  static bool IsSupportedSampleRate(uint32_t rate);
  static bool IsSupportedSampleBits(uint32_t bits);
  uint32_t GetBytesOfInterleavedSample() const;
  // Whole milliseconds of one frame (0 for a rate of 0).
  uint32_t GetFrameDuration() const;
};
static_assert(sizeof(AudioStreamFormat) == 44, "eleven 32-bit words");

// Objects with numbered parameters. Each implementation answers 0, -999 for a null value pointer and -1000
// (or -998 where its owner says so) for a code it does not handle.
class ParameterBase {
 public:
  virtual int32_t GetParameter(int32_t code, void* value) = 0;
  virtual int32_t SetParameter(int32_t code, const void* value) = 0;
  virtual ~ParameterBase() = default;
};

}  // namespace MediaLibrary
