#pragma once
// Signals, formats and measurements the codec tests share (test code only).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "media/base/StreamFormat.h"
#include "media/codec/AudioCodec.h"
#include "media/codec/CodecRegistry.h"

namespace codectest {

inline MediaLibrary::AudioStreamFormat Format(uint32_t code, uint32_t rate, uint32_t channels, uint32_t bits = 16,
                                              uint32_t samplesPerFrame = 0, uint32_t profile = 0,
                                              uint32_t quality = 0, uint32_t bytesPerFrame = 0) {
  MediaLibrary::AudioStreamFormat f{};
  f.formatCode = code;
  f.sampleRate = rate;
  f.channels = channels;
  f.bitsPerSample = bits;
  f.samplesPerFrame = samplesPerFrame;
  f.reserved1 = profile;
  f.codecMode = quality;
  f.bytesPerFrame = bytesPerFrame;
  return f;
}

inline std::vector<int16_t> Tone(int rate, int channels, int frames, double hz, double amplitude = 12000.0) {
  std::vector<int16_t> out(size_t(frames) * size_t(channels));
  for (int i = 0; i < frames; ++i) {
    int16_t v = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    for (int c = 0; c < channels; ++c) out[size_t(i) * channels + c] = v;
  }
  return out;
}

// Two tones a major sixth apart (440 and 733 Hz), the upper one quieter: its value at time t.
inline double ChordAt(double t, double amplitude = 9000.0) {
  return amplitude * (0.65 * std::sin(2 * M_PI * 440.0 * t) + 0.35 * std::sin(2 * M_PI * 733.0 * t));
}

// The chord sampled, interleaved over `channels` (the second channel a little quieter).
inline std::vector<int16_t> Chord(int rate, int channels, int frames, double amplitude = 9000.0) {
  std::vector<int16_t> out(size_t(frames) * size_t(channels));
  for (int i = 0; i < frames; ++i) {
    double v = ChordAt(double(i) / rate, amplitude);
    for (int c = 0; c < channels; ++c) out[size_t(i) * channels + c] = int16_t(std::lround(v * (c == 0 ? 1.0 : 0.8)));
  }
  return out;
}

inline std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b(samples.size() * 2);
  std::memcpy(b.data(), samples.data(), b.size());
  return b;
}

inline std::vector<int16_t> Samples(const uint8_t* data, size_t bytes) {
  std::vector<int16_t> s(bytes / 2);
  std::memcpy(s.data(), data, s.size() * 2);
  return s;
}

// Signal-to-noise ratio in dB of `decoded` against `reference` (interleaved, same channel count), with
// the decoded signal shifted by the lag (0..maxLag frames) whose first-channel correlation over a window
// is highest, and the first `skip` frames of the reference left out (codec start-up).
inline double AlignedSnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded, int channels,
                           int maxLag, int skip) {
  int n = int(std::min(reference.size(), decoded.size())) / channels;
  int window = std::min(4096, n - skip - maxLag);
  int bestLag = 0;
  double bestCorrelation = -1e300;
  for (int lag = 0; window > 0 && lag <= maxLag; ++lag) {
    double correlation = 0.0;
    for (int i = skip; i < skip + window; ++i)
      correlation += double(reference[size_t(i) * channels]) * decoded[size_t(i + lag) * channels];
    if (correlation > bestCorrelation) {
      bestCorrelation = correlation;
      bestLag = lag;
    }
  }
  double signal = 0.0;
  double noise = 0.0;
  for (int i = skip; i + bestLag < n; ++i) {
    for (int c = 0; c < channels; ++c) {
      double r = reference[size_t(i) * channels + c];
      double d = decoded[size_t(i + bestLag) * channels + c];
      signal += r * r;
      noise += (r - d) * (r - d);
    }
  }
  if (signal <= 0.0) return -200.0;
  return noise <= 0.0 ? 200.0 : 10.0 * std::log10(signal / noise);
}

inline std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

// Runs a whole buffer through a codec in slices of `slice` bytes, carrying what it leaves unconsumed.
// Returns everything it produced; stops when a call makes no progress.
inline std::vector<uint8_t> RunCodec(CAudioCodec& codec, const std::vector<uint8_t>& input, size_t slice,
                                     int capacity) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> pending;
  std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
  size_t offset = 0;
  while (offset < input.size() || !pending.empty()) {
    size_t take = std::min(slice, input.size() - offset);
    pending.insert(pending.end(), input.begin() + long(offset), input.begin() + long(offset + take));
    offset += take;
    int length = capacity;
    int used = codec.Process(pending.data(), int(pending.size()), buffer.data(), &length);
    if (used < 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + length);
    pending.erase(pending.begin(), pending.begin() + used);
    if (used == 0 && length == 0 && offset >= input.size()) break;
  }
  return out;
}

// Feeds every prefix of `frame` and then `count` random inputs of up to `maxLength` bytes to a freshly
// opened decoder each time (through `make`); a crash or a sanitizer report fails the test. Checks that
// nothing is ever written past the capacity and that no call claims more input or output than it had.
template <class Make>
void ExpectDecoderSurvives(Make make, const std::vector<uint8_t>& frame, int count, size_t maxLength,
                           int capacity, uint32_t seed, const char* what, size_t headerBytes = 2) {
  std::vector<uint8_t> out(size_t(capacity) + 64);
  auto check = [&](CAudioCodec& codec, const std::vector<uint8_t>& input) {
    std::fill(out.begin(), out.end(), 0xA5);
    int length = capacity;
    int used = codec.Process(input.data(), int(input.size()), out.data(), &length);
    if (used >= 0) {
      EXPECT_LE(used, int(input.size())) << what;
      EXPECT_GE(length, 0) << what;
      EXPECT_LE(length, capacity) << what;
    }
    for (size_t i = size_t(capacity); i < out.size(); ++i) {
      if (out[i] != 0xA5) {
        ADD_FAILURE() << what << ": wrote past the capacity";
        break;
      }
    }
  };
  for (size_t n = 0; n <= frame.size(); ++n) {
    auto codec = make();
    std::vector<uint8_t> prefix(frame.begin(), frame.begin() + long(n));
    check(*codec, prefix);
  }
  std::mt19937 rng(seed);
  auto codec = make();
  for (int i = 0; i < count; ++i) {
    auto input = RandomBytes(rng, rng() % (maxLength + 1));
    // Half of the inputs start like the real frame, so the decoder gets past its first checks.
    if (i % 2 == 0 && !input.empty() && !frame.empty())
      std::memcpy(input.data(), frame.data(), std::min(input.size(), std::min(frame.size(), headerBytes)));
    check(*codec, input);
  }
}

}  // namespace codectest
