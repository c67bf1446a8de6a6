/*
 * Converts interleaved PCM between sample formats, channel counts and rates. Input is read as
 * float, mixed down or spread to the channels that get filtered, and appended to history_. Convert
 * then writes it frame by frame or, when the rates differ, runs a windowed-sinc low-pass centred
 * at position_ for each output frame. history_ and position_ carry the filter from one call to the
 * next, so the blocks of one stream have to go through the same object in order, with Reset
 * between streams.
 */
#include "media/codec/PcmConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using MediaLibrary::AudioStreamFormat;

namespace {

constexpr int kTablePhases = 256;
// Zero crossings of the low-pass kernel on each side: about 60 dB of stop-band with the Blackman window.
constexpr double kZeroCrossings = 12.0;
// Pass band edge as a fraction of the lower Nyquist frequency.
constexpr double kPassFraction = 0.92;

// The rest of the converter relies on these limits: ReadSample and WriteSample treat any width
// other than 8 and 16 as 32 bits.
bool SupportedLayout(const AudioStreamFormat& f) {
  if (f.flags & MediaLibrary::kFormatFlagNonInterleaved) return false;
  if (f.channels == 0 || f.channels > 16 || f.sampleRate == 0) return false;
  if (f.flags & MediaLibrary::kFormatFlagFloat) return f.bitsPerSample == 32;
  return f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 32;
}

float ReadSample(const AudioStreamFormat& f, const uint8_t* p) {
  bool isUnsigned = (f.flags & MediaLibrary::kFormatFlagUnsigned) != 0;
  if (f.flags & MediaLibrary::kFormatFlagFloat) {
    float v;
    std::memcpy(&v, p, 4);
    // A NaN or infinity would spread to each output frame whose kernel covers it.
    return std::isfinite(v) ? v : 0.0f;
  }
  switch (f.bitsPerSample) {
    case 8:
      // Unsigned 8 bits: 0 becomes -1.0, 128 becomes 0.0 and 255 becomes 127/128.
      return isUnsigned ? (int(p[0]) - 128) / 128.0f : int8_t(p[0]) / 128.0f;
    case 16: {
      uint16_t u;
      std::memcpy(&u, p, 2);
      return isUnsigned ? (int(u) - 32768) / 32768.0f : int16_t(u) / 32768.0f;
    }
    default: {
      uint32_t u;
      std::memcpy(&u, p, 4);
      double v = isUnsigned ? double(int64_t(u) - 2147483648LL) : double(int32_t(u));
      return float(v / 2147483648.0);
    }
  }
}

void WriteSample(const AudioStreamFormat& f, float v, uint8_t* p) {
  bool isUnsigned = (f.flags & MediaLibrary::kFormatFlagUnsigned) != 0;
  if (f.flags & MediaLibrary::kFormatFlagFloat) {
    std::memcpy(p, &v, 4);
    return;
  }
  double c = std::clamp(double(v), -1.0, 1.0);
  switch (f.bitsPerSample) {
    case 8: {
      // +1.0 would scale to 128, one past the range, so it is held at 127, while -1.0 reaches
      // -128. The wider integer formats do the same.
      int s = int(std::lround(std::clamp(c * 128.0, -128.0, 127.0)));
      p[0] = isUnsigned ? uint8_t(s + 128) : uint8_t(int8_t(s));
      return;
    }
    case 16: {
      int s = int(std::lround(std::clamp(c * 32768.0, -32768.0, 32767.0)));
      uint16_t u = isUnsigned ? uint16_t(s + 32768) : uint16_t(int16_t(s));
      std::memcpy(p, &u, 2);
      return;
    }
    default: {
      int64_t s = std::llround(std::clamp(c * 2147483648.0, -2147483648.0, 2147483647.0));
      uint32_t u = isUnsigned ? uint32_t(s + 2147483648LL) : uint32_t(int32_t(s));
      std::memcpy(p, &u, 4);
      return;
    }
  }
}

}  // namespace

std::unique_ptr<PcmConverter> PcmConverter::Create(const AudioStreamFormat& input, const AudioStreamFormat& output) {
  if (!SupportedLayout(input) || !SupportedLayout(output)) return nullptr;
  return std::unique_ptr<PcmConverter>(new PcmConverter(input, output));
}

// Rounds down: 100 frames from 44100 to 48000 Hz give 108, not 108.8. Convert makes up for the
// lost fractions by skipping ahead when they add up.
int64_t PcmConverter::OutputFrames(int64_t inputFrames, uint32_t inputRate, uint32_t outputRate) {
  if (inputRate == 0 || inputFrames <= 0) return 0;
  if (inputRate == outputRate) return inputFrames;
  return inputFrames * int64_t(outputRate) / int64_t(inputRate);
}

PcmConverter::PcmConverter(const AudioStreamFormat& input, const AudioStreamFormat& output)
    : in_(input), out_(output), inChannels_(int(input.channels)), outChannels_(int(output.channels)) {
  // Mono input is filtered once and copied to all outputs at the end; otherwise one channel is
  // filtered per output channel.
  mixedChannels_ = inChannels_ == 1 ? 1 : outChannels_;
  resampling_ = input.sampleRate != output.sampleRate;
  mixed_.assign(size_t(mixedChannels_), 0.0f);
  if (resampling_) {
    step_ = double(input.sampleRate) / double(output.sampleRate);
    // 48000 to 16000 Hz: lower is 1/3, the cutoff 0.307, the half width 39.1 input frames and the
    // prefix 42. When the rate goes up, lower is 1 and the half width 13.04.
    double lower = std::min(1.0, double(output.sampleRate) / double(input.sampleRate));
    cutoff_ = lower * kPassFraction;
    halfWidth_ = kZeroCrossings / cutoff_;
    prefixFrames_ = int(std::ceil(halfWidth_)) + 2;
    // Two spare entries, so that a reading near the kernel's edge still has a right-hand neighbour
    // to interpolate with.
    size_t n = size_t(std::ceil(halfWidth_ * kTablePhases)) + 2;
    table_.resize(n);
    for (size_t i = 0; i < n; ++i) {
      double x = double(i) / kTablePhases;
      double t = cutoff_ * x;
      double sinc = t == 0.0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
      // Past the edge r stays 1, where the window is 0.42 - 0.5 + 0.08 = 0.
      double r = std::min(1.0, x / halfWidth_);
      double window = 0.42 + 0.5 * std::cos(M_PI * r) + 0.08 * std::cos(2.0 * M_PI * r);
      // The factor cutoff_ brings the sum of the taps close to 1, so the level is kept.
      table_[i] = float(cutoff_ * sinc * window);
    }
  }
  Reset();
}

void PcmConverter::Reset() {
  // The silence in front puts the output behind the input by prefixFrames_ input frames. That
  // delay gives the last outputs of a block their taps on the far side of the centre.
  history_.assign(size_t(prefixFrames_) * size_t(mixedChannels_), 0.0f);
  position_ = 0.0;
}

void PcmConverter::AppendMixed(const uint8_t* input, int frames) {
  size_t inBytes = in_.bitsPerSample / 8;
  size_t frameBytes = inBytes * size_t(inChannels_);
  for (int i = 0; i < frames; ++i) {
    const uint8_t* frame = input + size_t(i) * frameBytes;
    if (outChannels_ == 1 && inChannels_ > 1) {
      float sum = 0.0f;
      for (int c = 0; c < inChannels_; ++c) sum += ReadSample(in_, frame + size_t(c) * inBytes);
      // The average and not the sum, so full-scale input stays within -1 to 1.
      mixed_[0] = sum / float(inChannels_);
    } else {
      // With more outputs than inputs the last input channel is repeated: stereo to four gives 0,
      // 1, 1, 1. With more inputs than outputs the extra ones are dropped.
      for (int c = 0; c < mixedChannels_; ++c)
        mixed_[size_t(c)] = ReadSample(in_, frame + size_t(std::min(c, inChannels_ - 1)) * inBytes);
    }
    history_.insert(history_.end(), mixed_.begin(), mixed_.end());
  }
}

void PcmConverter::WriteFrame(const float* frame, uint8_t* output, int index) const {
  size_t outBytes = out_.bitsPerSample / 8;
  uint8_t* p = output + size_t(index) * outBytes * size_t(outChannels_);
  for (int c = 0; c < outChannels_; ++c)
    WriteSample(out_, frame[std::min(c, mixedChannels_ - 1)], p + size_t(c) * outBytes);
}

void PcmConverter::Convert(const uint8_t* input, int inputFrames, uint8_t* output, int outputFrames) {
  if (inputFrames < 0) inputFrames = 0;
  if (!resampling_) {
    // Same rate: frame by frame, zeros where the input falls short.
    history_.clear();
    AppendMixed(input, std::min(inputFrames, outputFrames));
    std::vector<float>& frames = history_;
    // These zeros still pass through WriteSample, so unsigned formats get their midpoint and not a
    // stored 0.
    std::vector<float> zero(size_t(outChannels_), 0.0f);
    for (int j = 0; j < outputFrames; ++j) {
      size_t at = size_t(j) * size_t(mixedChannels_);
      WriteFrame(at < frames.size() ? &frames[at] : zero.data(), output, j);
    }
    history_.clear();
    return;
  }
  AppendMixed(input, inputFrames);
  const int64_t available = int64_t(history_.size()) / mixedChannels_;
  // Shares AppendMixed's scratch frame, which is free again once the input is appended.
  std::vector<float>& acc = mixed_;
  for (int j = 0; j < outputFrames; ++j) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    double centre = position_;
    int64_t first = std::max<int64_t>(0, int64_t(std::ceil(centre - halfWidth_)));
    int64_t last = std::min<int64_t>(available - 1, int64_t(std::floor(centre + halfWidth_)));
    // The taps lie one input frame apart: on each side of the centre the kernel's table is read a whole
    // number of phases further at each, with one fraction between two of its entries.
    // Taps past the table's end weigh nothing and are left out.
    const size_t entries = table_.size();
    const float* table = table_.data();
    const size_t channels = size_t(mixedChannels_);
    auto taps = [&](int64_t from, int64_t to, double distance, bool rising) {
      if (from > to) return;
      const double a = distance * kTablePhases;
      // Distance 2.3 is phase 588.8: entry 588, fraction 0.8. The next frame nearer the centre
      // reads entry 332 with the same fraction.
      const size_t i = size_t(a);
      const float frac = float(a - double(i));
      const int64_t count = to - from + 1;
      const float* frames = &history_[size_t(from) * channels];
      // One or two channels summed in registers.
      float first = acc[0], second = channels > 1 ? acc[1] : 0.0f;
      for (int64_t t = 0; t < count; ++t) {
        const size_t at = rising ? i + size_t(t) * kTablePhases : i - size_t(t) * kTablePhases;
        if (at + 1 >= entries) {
          // Going outwards, the later taps are past the end too; going inwards, they come back
          // into the table.
          if (rising) break;
          continue;
        }
        const float w = table[at] + (table[at + 1] - table[at]) * frac;
        const float* x = frames + size_t(t) * channels;
        if (channels == 1) {
          first += w * x[0];
        } else if (channels == 2) {
          first += w * x[0];
          second += w * x[1];
        } else {
          for (size_t c = 0; c < channels; ++c) acc[c] += w * x[c];
        }
      }
      if (channels <= 2) acc[0] = first;
      if (channels == 2) acc[1] = second;
    };
    // A frame exactly at the centre belongs to this side alone, so it is not weighed twice.
    const int64_t behind = std::min<int64_t>(last, int64_t(std::floor(centre)));
    taps(first, behind, centre - double(first), false);
    taps(std::max(first, behind + 1), last, double(std::max(first, behind + 1)) - centre, true);
    WriteFrame(acc.data(), output, j);
    position_ += step_;
  }
  // Blocks whose output was rounded down leave the filter further behind each time; skip ahead so the
  // delay stays bounded.
  // Skipping whole output frames keeps the output on the input's time grid.
  while (double(available) - position_ > prefixFrames_ + 2.0 * step_) position_ += step_;
  // Keep only the history the next output still reaches.
  int64_t keepFrom = std::max<int64_t>(0, int64_t(std::floor(position_ - halfWidth_)) - 1);
  // When more output is asked for than the input covers, position_ can run past the held frames.
  keepFrom = std::min(keepFrom, available);
  history_.erase(history_.begin(), history_.begin() + keepFrom * mixedChannels_);
  // position_ counts from the first held frame, so it drops by as many frames as were erased.
  position_ -= double(keepFrom);
}
