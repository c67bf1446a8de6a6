// The sound file decoder over a file image (MP3 or WAV: bundle sounds and files the user supplies). What it
// accepts is whole frames of one or two channels at a real rate, within its bound.
#include <cstdint>
#include <vector>

#include "platform/audio/AudioFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const auto audio = platform::audio::decodeAudio(bytes);
  if (!audio) return 0;
  if (audio->sampleRate == 0 || audio->channels == 0 || audio->samples.empty()) __builtin_trap();
  if (audio->samples.size() % audio->channels != 0) __builtin_trap();
  if (audio->samples.size() > platform::audio::kDecodedAudioMaxSamples) __builtin_trap();
  return 0;
}
