// The WAV reader over a file image (capture sources read files the user supplies). What it accepts must
// hold a whole number of frames of a format it claims to read.
#include <cstdint>
#include <vector>

#include "platform/audio/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const auto wav = platform::audio::parseWav(bytes);
  if (!wav) return 0;
  if (wav->format.bytesPerFrame == 0 || wav->data.size() % wav->format.bytesPerFrame != 0) __builtin_trap();
  if (wav->data.size() > size) __builtin_trap();
  return 0;
}
