#pragma once
// Whole sound files decoded to 16-bit interleaved PCM: MPEG audio (MP3, through mpg123) and RIFF WAVE.
// What the file player and the system sounds read; files come from the bundle or the user's documents, so
// the decoder bounds what it keeps.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioTypes.h"

namespace platform::audio {

struct DecodedAudio {
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
  std::vector<int16_t> samples;  // interleaved

  size_t frames() const { return channels ? samples.size() / channels : 0; }
  double durationSeconds() const { return sampleRate ? double(frames()) / sampleRate : 0.0; }
  StreamDescription format() const;
};

// Decoded audio larger than this is refused (about ten minutes of 48 kHz stereo).
inline constexpr size_t kDecodedAudioMaxSamples = 64u << 20;

// A file image starting with "RIFF" is read as WAVE, anything else as MPEG audio. nullopt when it holds no
// decodable audio or decodes to more than the bound.
std::optional<DecodedAudio> decodeAudio(const std::vector<uint8_t>& bytes);
std::optional<DecodedAudio> decodeAudioFile(const std::string& path);

}  // namespace platform::audio
