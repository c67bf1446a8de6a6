#pragma once
// What the play unit mixes with: a chunk of interleaved float samples with its format, the integer-PCM-to-
// float converters behind it, the float-to-16-bit converter, and the mixer that sums equal-format chunks
// with a per-channel gain moving by 1/32 per chunk and a hard clamp behind it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace audiosdk {

bool MachineIsBigEndian();

// Integer PCM of container T to float: value x 2^-(bits - 1). Swap reverses each sample's bytes, an
// unsigned sample has its top bit inverted, a packed sample occupies bits / 8 bytes and is sign-extended.
template <typename T, bool swap, bool isSigned, bool packed>
struct sucks_v2 {
  static int DoFixedpointConvert(const void* source, int bits, int count, float* out) {
    using U = std::make_unsigned_t<T>;
    const auto* p = static_cast<const uint8_t*>(source);
    const int width = packed ? bits / 8 : int(sizeof(T));
    const double scale = std::ldexp(1.0, -(bits - 1));
    for (int i = 0; i < count; ++i, p += width) {
      uint8_t b[sizeof(T)] = {};
      for (int k = 0; k < width; ++k) b[k] = swap ? p[width - 1 - k] : p[k];
      U u;
      std::memcpy(&u, b, sizeof(T));
      const U top = U(U(1) << (bits - 1));
      if (!isSigned) u = U(u ^ top);
      if (bits < int(8 * sizeof(T))) u = U(U(u ^ top) - top);
      out[i] = float(double(T(u)) * scale);
    }
    return count;
  }
};

template <typename T, bool packed>
struct sucks {
  static int DoFixedpointConvert(bool swap, bool isSigned, const void* source, int bits, int count, float* out) {
    if (swap)
      return isSigned ? sucks_v2<T, true, true, packed>::DoFixedpointConvert(source, bits, count, out)
                      : sucks_v2<T, true, false, packed>::DoFixedpointConvert(source, bits, count, out);
    return isSigned ? sucks_v2<T, false, true, packed>::DoFixedpointConvert(source, bits, count, out)
                    : sucks_v2<T, false, false, packed>::DoFixedpointConvert(source, bits, count, out);
  }
};

// Flags of integer PCM given to a chunk: 0 native order, signed above 8 bits; otherwise these bits.
inline constexpr int kPcmFlagBigEndian = 2;
inline constexpr int kPcmFlagSigned = 4;

class IAudioChunk {
 public:
  virtual ~IAudioChunk() = default;
  virtual bool SetData(const void* data, int bytes, int rate, int channels, int bits, bool isFloat,
                       int flags = 0) = 0;
  virtual bool AppendData(const void* data, int bytes, int rate, int channels, int bits, bool isFloat,
                          int flags = 0) = 0;
  virtual float* GetData() = 0;
  virtual int GetCapacity() const = 0;
  virtual void Reserve(int bytes) = 0;
  virtual int GetTotalSamples() const = 0;
  virtual void EnsureCapacity(int bytes) = 0;
  virtual int GetSampleRate() const = 0;
  virtual void SetSampleRate(int rate) = 0;
  virtual int GetChannels() const = 0;
  virtual void SetChannels(int channels) = 0;
  virtual int GetSampleCount() const = 0;
  virtual void SetSampleCount(int count) = 0;
  virtual bool IsEmpty() const = 0;
  virtual void ClearFormat() = 0;
  virtual void Free() = 0;
  virtual void CopyFrom(const IAudioChunk& other) = 0;
  virtual const float* data() const = 0;
};

class CAudioChunk : public IAudioChunk {
 public:
  bool SetData(const void* data, int bytes, int rate, int channels, int bits, bool isFloat,
               int flags = 0) override;
  bool AppendData(const void* data, int bytes, int rate, int channels, int bits, bool isFloat,
                  int flags = 0) override;
  float* GetData() override { return samples_.empty() ? nullptr : samples_.data(); }
  const float* data() const override { return samples_.empty() ? nullptr : samples_.data(); }
  int GetCapacity() const override { return int(samples_.size() * sizeof(float)); }
  void Reserve(int bytes) override { samples_.resize(size_t(bytes < 0 ? 0 : bytes) / sizeof(float)); }
  int GetTotalSamples() const override { return count_ * channels_; }
  void EnsureCapacity(int bytes) override {
    if (GetCapacity() < bytes) Reserve(bytes);
  }
  int GetSampleRate() const override { return rate_; }
  void SetSampleRate(int rate) override { rate_ = rate; }
  int GetChannels() const override { return channels_; }
  void SetChannels(int channels) override { channels_ = channels; }
  int GetSampleCount() const override { return count_; }
  void SetSampleCount(int count) override { count_ = count; }
  bool IsEmpty() const override { return channels_ == 0 || rate_ == 0 || count_ == 0; }
  void ClearFormat() override { count_ = rate_ = channels_ = 0; }
  void Free() override {
    std::vector<float>().swap(samples_);
    ClearFormat();
  }
  void CopyFrom(const IAudioChunk& other) override;

 private:
  // Converts into samples_ from offset `at` (in floats); answers the samples converted.
  int convert(const void* data, int bytes, int bits, bool isFloat, int flags, int at);

  int rate_ = 0;
  int channels_ = 0;
  int count_ = 0;
  std::vector<float> samples_;
};

// Floats in -1..1 to 16-bit samples in the same buffer; answers the resulting byte count, -1 for none.
int FloatToShortInPlace(void* buffer, int floatBytes);

bool IsOverFlow(float v);
void SmoothAdjust(double previous, double& gain);

class AudioMixer {
 public:
  bool Process(const std::vector<IAudioChunk*>& inputs, IAudioChunk& output);
  const std::vector<double>& gains() const { return previous_; }

 private:
  std::vector<IAudioChunk*> inputs_;
  std::vector<double> gains_;
  std::vector<double> previous_;
  int channels_ = 0;
  int inputCount_ = 0;
};

}  // namespace audiosdk
