#pragma once
// Plain records shared by the audio session, the audio units and the converter: four-character codes,
// the stream description of linear PCM, buffer lists and time stamps.
#include <cstdint>

namespace platform::audio {

using OSStatus = int32_t;
inline constexpr OSStatus kNoErr = 0;

constexpr uint32_t fourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// Statuses the stand-in answers with.
inline constexpr OSStatus kStatusParam = -50;
inline constexpr OSStatus kStatusInvalidProperty = -10879;
inline constexpr OSStatus kStatusInvalidElement = -10877;
inline constexpr OSStatus kStatusUninitialized = -10867;
inline constexpr OSStatus kStatusFormatNotSupported = -10868;
inline constexpr OSStatus kStatusNoConnection = -10876;
inline constexpr OSStatus kStatusCannotInterruptOthers = fourCC("!int");
inline constexpr OSStatus kStatusConverterFormat = fourCC("fmt?");

// Format flags of a stream description.
inline constexpr uint32_t kFormatFlagIsFloat = 1;
inline constexpr uint32_t kFormatFlagIsSignedInteger = 4;
inline constexpr uint32_t kFormatFlagIsPacked = 8;
inline constexpr uint32_t kFormatFlagIsNonInterleaved = 32;
inline constexpr uint32_t kFormatLinearPCM = fourCC("lpcm");

struct StreamDescription {
  double sampleRate = 0;
  uint32_t formatID = 0;
  uint32_t formatFlags = 0;
  uint32_t bytesPerPacket = 0;
  uint32_t framesPerPacket = 0;
  uint32_t bytesPerFrame = 0;
  uint32_t channelsPerFrame = 0;
  uint32_t bitsPerChannel = 0;
  uint32_t reserved = 0;
};

struct AudioBuffer {
  uint32_t numberChannels = 0;
  uint32_t dataByteSize = 0;
  void* data = nullptr;
};

// Interleaved streams use one buffer; a second one is there for stereo non-interleaved data.
struct AudioBufferList {
  uint32_t numberBuffers = 0;
  AudioBuffer buffers[2];
};

inline constexpr uint32_t kTimeStampSampleTimeValid = 1;
inline constexpr uint32_t kTimeStampRateScalarValid = 4;

struct AudioTimeStamp {
  double sampleTime = 0;
  uint64_t hostTime = 0;
  double rateScalar = 0;
  uint32_t flags = 0;
};

// Render action flag: the buffers hold silence.
inline constexpr uint32_t kRenderOutputIsSilence = 16;

// (context, action flags, time stamp, bus, frames, buffers: null for an input notification)
using RenderCallback = OSStatus (*)(void* context, uint32_t* actionFlags, const AudioTimeStamp* timeStamp,
                                    uint32_t bus, uint32_t frames, AudioBufferList* data);

struct RenderCallbackStruct {
  RenderCallback callback = nullptr;
  void* context = nullptr;
};

}  // namespace platform::audio
