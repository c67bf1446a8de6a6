/*
 * Measures a recording's loud frames and its energy at given frequencies, then judges whether one
 * tone outweighs another. Only the first channel is examined.
 */
#include "testing/audio/ToneListener.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/audio/WavFile.h"

namespace kivotest {

namespace {

// Goertzel filter: a two-term recurrence tuned to hz gives the squared magnitude at that
// frequency; stride skips the other channels.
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

HeardTones listenForTones(const std::string& wavPath, const std::vector<double>& frequencies) {
  HeardTones h;
  // Sized before the early return, so callers may index it even when the file was unreadable.
  h.energies.assign(frequencies.size(), 0);
  const auto wav = platform::audio::readWavFile(wavPath);
  if (!wav || wav->format.bitsPerChannel != 16 || wav->format.sampleRate <= 0) return h;
  const size_t channels = std::max<size_t>(1, wav->format.channelsPerFrame);
  const auto* samples = reinterpret_cast<const int16_t*>(wav->data.data());
  const size_t frames = wav->data.size() / 2 / channels;
  h.sampleRate = wav->format.sampleRate;
  for (size_t i = 0; i < frames; ++i) h.loudSamples += std::abs(int(samples[i * channels])) > 2000;
  const size_t block = size_t(h.sampleRate * 0.032);
  // At 16000 Hz a block is 512 frames; a shorter tail is ignored, and a zero block would never
  // advance the loop.
  for (size_t at = 0; block && at + block <= frames; at += block)
    for (size_t f = 0; f < frequencies.size(); ++f)
      h.energies[f] += goertzel(samples + at * channels, channels, block, frequencies[f], h.sampleRate);
  return h;
}

bool hearsTone(const std::string& wavPath, double hz, double otherHz) {
  const HeardTones h = listenForTones(wavPath, {hz, otherHz});
  // At 16000 Hz this needs more than 8000 loud frames.
  return h.sampleRate > 0 && double(h.loudSamples) > 0.5 * h.sampleRate && h.energies[0] > 20 * h.energies[1];
}

}  // namespace kivotest
