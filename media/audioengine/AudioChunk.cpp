/*
 * Turns PCM of several widths into interleaved float samples, mixes chunks of one format, and
 * packs floats back to 16 bits. A chunk's format and frame count say how much of its sample vector
 * is in use; the vector itself grows on demand and may be longer. Data enters through SetData,
 * which fixes the format, and AppendData then extends it. The mixer reads such chunks and carries
 * a gain per channel from one call to the next, so successive chunks of a stream belong to the
 * same mixer.
 */
#include "media/audioengine/AudioChunk.h"

#include <algorithm>

namespace audiosdk {

bool MachineIsBigEndian() {
  static const bool big = [] {
    const uint16_t v = 1;
    uint8_t b;
    std::memcpy(&b, &v, 1);
    return b == 0;
  }();
  return big;
}

// The caller must have grown samples_ to hold `at` plus the converted samples, since nothing is
// resized here. Whole samples are counted by integer division: 7 bytes at 16 bits give 3.
int CAudioChunk::convert(const void* data, int bytes, int bits, bool isFloat, int flags, int at) {
  float* out = samples_.data() + at;
  const int samples = bytes / (bits / 8);
  if (isFloat) {
    for (int i = 0; i < samples; ++i) {
      if (bits == 32) {
        float f;
        std::memcpy(&f, static_cast<const uint8_t*>(data) + 4 * i, 4);
        out[i] = f;
      } else {
        double d;
        std::memcpy(&d, static_cast<const uint8_t*>(data) + 8 * i, 8);
        out[i] = float(d);
      }
    }
    return samples;
  }
  bool swap = false;
  bool isSigned = bits > 8;
  if (flags != 0) {
    // Non-zero flags describe both order and sign, so kPcmFlagSigned alone means little-endian
    // signed. Bytes are swapped when the data's order differs from the machine's.
    swap = ((flags & kPcmFlagBigEndian) != 0) != MachineIsBigEndian();
    isSigned = (flags & kPcmFlagSigned) != 0;
  }
  switch (bits) {
    case 8:
      return sucks<int8_t, false>::DoFixedpointConvert(false, isSigned, data, bits, samples, out);
    case 16:
      return sucks<int16_t, false>::DoFixedpointConvert(swap, isSigned, data, bits, samples, out);
    case 24:
      // 24-bit samples are read 3 bytes at a time into a 32-bit container, whereas the 32-bit case
      // fills its container exactly.
      return sucks<int32_t, true>::DoFixedpointConvert(swap, isSigned, data, bits, samples, out);
    case 32:
      return sucks<int32_t, false>::DoFixedpointConvert(swap, isSigned, data, bits, samples, out);
    case 40:
    case 48:
    case 56:
    case 64:
      return sucks<int64_t, true>::DoFixedpointConvert(swap, isSigned, data, bits, samples, out);
    default:
      return 0;
  }
}

bool CAudioChunk::SetData(const void* data, int bytes, int rate, int channels, int bits, bool isFloat,
                          int flags) {
  if (bits < 8 || channels <= 0 || bytes < 0) return false;
  if (isFloat && bits != 32 && bits != 64) return false;
  const int samples = bytes / (bits / 8);
  EnsureCapacity(samples * int(sizeof(float)));
  if (samples > 0 && samples_.empty()) {
    Free();
    return false;
  }
  // count_ holds frames, not samples: 8 bytes of 16-bit stereo are 4 samples and 2 frames.
  count_ = samples / channels;
  rate_ = rate;
  channels_ = channels;
  if (samples > 0) convert(data, bytes, bits, isFloat, flags, 0);
  return true;
}

bool CAudioChunk::AppendData(const void* data, int bytes, int rate, int channels, int bits, bool isFloat,
                             int flags) {
  // A fresh chunk has zero channels and is refused here, so a format has to be set before anything
  // is appended.
  if (rate != rate_ || channels != channels_ || bits < 8 || channels <= 0) return false;
  if (isFloat && bits != 32 && bits != 64) return false;
  const int samples = bytes / (bits / 8);
  // Taken before count_ changes, because it is the offset at which the new samples land.
  const int have = GetTotalSamples();
  EnsureCapacity((have + samples) * int(sizeof(float)));
  if (GetCapacity() < (have + samples) * int(sizeof(float))) return false;
  convert(data, bytes, bits, isFloat, flags, have);
  count_ += samples / channels;
  return true;
}

void CAudioChunk::CopyFrom(const IAudioChunk& other) {
  const int total = other.GetTotalSamples();
  EnsureCapacity(total * int(sizeof(float)));
  if (total > 0) std::copy(other.data(), other.data() + total, samples_.begin());
  count_ = other.GetSampleCount();
  rate_ = other.GetSampleRate();
  channels_ = other.GetChannels();
}

// Adding 384 puts the value where one float step is 1/32768, so the low 16 bits of the pattern are
// the rounded sample in two's complement. For 0.5 the sum 384.5 is 0x43C04000, giving 0x4000 =
// 16384. The two bounds are the patterns for 32767 and -32768; 1.0 gives 0x43C08000 and saturates
// to 32767.
int FloatToShortInPlace(void* buffer, int floatBytes) {
  const int n = floatBytes / 4;
  if (n < 1) return -1;
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (int i = 0; i < n; ++i) {
    float f;
    std::memcpy(&f, bytes + 4 * i, 4);
    f += 384.0f;
    uint32_t pattern;
    std::memcpy(&pattern, &f, 4);
    int16_t s;
    if (pattern > 0x43C07FFFu)
      s = 32767;
    else if (pattern < 0x43BF8000u)
      s = -32768;
    else
      s = int16_t(uint16_t(pattern & 0xFFFF));
    std::memcpy(bytes + 2 * i, &s, 2);  // behind the read position: safe in place
  }
  return n * 2;
}

bool IsOverFlow(float v) { return v > 1.0f || v < -1.0f; }

// On entry gain is the wanted value, on return the one to use. A lower target moves one step down
// from previous, otherwise the gain moves one step up. Near either end the target is kept as
// passed: from 0.96875 a step up would reach 1.0, so a target of 1.0 stands.
void SmoothAdjust(double previous, double& gain) {
  constexpr double kStep = 1.0 / 32;
  if (gain < previous) {
    if (previous > kStep) gain = previous - kStep;
  } else if (previous + kStep < 1.0) {
    gain = previous + kStep;
  }
}

bool AudioMixer::Process(const std::vector<IAudioChunk*>& inputs, IAudioChunk& output) {
  if (inputs.empty()) return false;
  const IAudioChunk& first = *inputs[0];
  const int rate = first.GetSampleRate(), channels = first.GetChannels(), count = first.GetSampleCount();
  // All inputs are checked before the output is touched, so a refused call leaves it as it was.
  for (const IAudioChunk* in : inputs) {
    if (in->GetSampleRate() != rate || in->GetChannels() != channels || in->GetSampleCount() != count ||
        rate == 0 || channels == 0 || count == 0)
      return false;
  }
  if (int(inputs.size()) != inputCount_) {
    inputs_.assign(inputs.begin(), inputs.end());
    inputCount_ = int(inputs.size());
  }
  // Gains of another channel layout mean nothing here, so a changed channel count restarts each
  // channel at 1.0.
  if (channels != channels_) {
    gains_.assign(size_t(channels), 1.0);
    previous_.assign(size_t(channels), 1.0);
    channels_ = channels;
  }
  output.SetChannels(channels);
  output.SetSampleCount(count);
  output.SetSampleRate(rate);
  output.EnsureCapacity(std::max(first.GetCapacity(), count * channels * int(sizeof(float))));
  // Fetched after EnsureCapacity, because growing the vector can move its storage.
  float* out = output.GetData();
  for (int c = 0; c < channels; ++c) {
    double gain = 1.0;
    for (int i = 0; i < count; ++i) {
      const int at = i * channels + c;
      float sum = 0;
      for (const IAudioChunk* in : inputs) sum += in->data()[at];
      out[at] = sum;
      // The loudest sum decides: a peak of 2.0 asks for 0.5, and smaller overflows ask for less
      // reduction.
      if (IsOverFlow(sum)) gain = std::min(gain, std::fabs(1.0 / double(sum)));
    }
    SmoothAdjust(previous_[size_t(c)], gain);
    previous_[size_t(c)] = gain;
    gains_[size_t(c)] = gain;
    // A second pass is needed because the gain depends on the whole channel's peak. The clamp
    // catches what a single step leaves over: 1.5 x 0.96875 is about 1.45 and becomes 1.0.
    for (int i = 0; i < count; ++i) {
      const int at = i * channels + c;
      out[at] = std::clamp(float(out[at] * gain), -1.0f, 1.0f);
    }
  }
  return true;
}

}  // namespace audiosdk
