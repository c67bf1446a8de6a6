/*
 * Synthesises a tone as WAV bytes and tells by signal energy which of two tones a recorded WAV
 * file holds. hearsTone() measures both frequencies with goertzel() over the same blocks and
 * compares the sums.
 */
#include "testing/voice/ToneVoice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/audio/WavFile.h"

namespace kivotest {

namespace {

// The Goertzel recurrence gives the squared magnitude at one frequency without a full transform.
// The stride steps over the other channels of interleaved samples.
double goertzel(const int16_t* x, size_t stride, size_t n, double hz, double rate) {
  const double k = 2 * std::cos(2 * M_PI * hz / rate);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double s = x[i * stride] + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

}  // namespace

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
    // The swell moves the peak between 0.30 and 1.00 of 12000, that is 3600 to 12000, so even its
    // quiet part rises above the 2000 that hearsTone() counts as loud.
    const auto v = int16_t(
        std::lround(12000 * (0.65 + 0.35 * std::sin(2 * M_PI * 3 * t)) * std::sin(2 * M_PI * hz * t)));
    // Low byte first, as WAV stores its samples.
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
  // fclose() writes out buffered data, so its failure counts too.
  return fclose(f) == 0 && ok;
}

bool hearsTone(const std::string& path, double hz, double otherHz) {
  const auto wav = platform::audio::readWavFile(path);
  if (!wav || wav->format.bitsPerChannel != 16 || wav->format.sampleRate <= 0) return false;
  const size_t channels = std::max<size_t>(1, wav->format.channelsPerFrame);
  const auto* samples = reinterpret_cast<const int16_t*>(wav->data.data());
  const size_t frames = wav->data.size() / 2 / channels;
  const double rate = wav->format.sampleRate;
  size_t loud = 0;
  for (size_t i = 0; i < frames; ++i) loud += std::abs(int(samples[i * channels])) > 2000;
  // Energy near the two tones over 32 ms blocks.
  double near = 0, other = 0;
  // 512 frames at 16 kHz. A block of 0, from a tiny rate, would keep the loop from advancing,
  // hence the test in its condition.
  const size_t block = size_t(rate * 0.032);
  for (size_t at = 0; block && at + block <= frames; at += block) {
    near += goertzel(samples + at * channels, channels, block, hz, rate);
    other += goertzel(samples + at * channels, channels, block, otherHz, rate);
  }
  return double(loud) > 0.5 * rate && near > 20 * other;
}

}  // namespace kivotest
