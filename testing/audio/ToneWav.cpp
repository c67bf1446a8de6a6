/*
 * Synthesizes a swelling sine as 16-bit PCM, wraps it as WAV bytes and optionally writes them to
 * disk.
 */
#include "testing/audio/ToneWav.h"

#include <cmath>
#include <cstdio>

#include "platform/audio/WavFile.h"

namespace kivotest {

std::vector<uint8_t> toneWav(double hz) {
  platform::audio::StreamDescription f;
  f.sampleRate = 16000;
  f.formatID = platform::audio::kFormatLinearPCM;
  f.formatFlags = platform::audio::kFormatFlagIsSignedInteger | platform::audio::kFormatFlagIsPacked;
  f.bytesPerPacket = f.bytesPerFrame = 2;
  f.framesPerPacket = 1;
  f.channelsPerFrame = 1;
  f.bitsPerChannel = 16;
  std::vector<uint8_t> pcm;
  for (int i = 0; i < 16000 * 3; ++i) {
    const double t = i / 16000.0;
    // The swell factor runs from 0.3 to 1, so the peaks stay between 3600 and 12000, within
    // int16_t.
    const auto v = int16_t(
        std::lround(12000 * (0.65 + 0.35 * std::sin(2 * M_PI * 3 * t)) * std::sin(2 * M_PI * hz * t)));
    // Low byte first, the sample order of WAV.
    pcm.push_back(uint8_t(v));
    pcm.push_back(uint8_t(uint16_t(v) >> 8));
  }
  return platform::audio::wavBytes(f, pcm);
}

bool writeToneWav(const std::string& path, double hz) {
  const std::vector<uint8_t> bytes = toneWav(hz);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so the file is closed even after a short write, and a failed flush also
  // returns false.
  return fclose(f) == 0 && ok;
}

}  // namespace kivotest
