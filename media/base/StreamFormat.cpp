/*
 * Compares PCM formats, checks rates and sample sizes against fixed sets, and derives byte and
 * time lengths from a format's fields.
 */
#include "media/base/StreamFormat.h"

namespace MediaLibrary {

bool AudioStreamFormat::IsPCMFormatEquals(const AudioStreamFormat& a, const AudioStreamFormat& b) {
  return a.flags == b.flags && a.sampleRate == b.sampleRate && a.channels == b.channels &&
         a.bitsPerSample == b.bitsPerSample;
}

bool AudioStreamFormat::IsSupportedSampleRate(uint32_t rate) {
  static constexpr uint32_t kRates[] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000};
  for (uint32_t r : kRates)
    if (r == rate) return true;
  return false;
}

bool AudioStreamFormat::IsSupportedSampleBits(uint32_t bits) { return bits == 8 || bits == 16 || bits == 32; }

// Multiplies before dividing: 2 channels of 16 bits give 32 / 8 = 4 bytes.
uint32_t AudioStreamFormat::GetBytesOfInterleavedSample() const { return channels * bitsPerSample / 8; }

uint32_t AudioStreamFormat::GetFrameDuration() const {
  // The product is 64-bit because it would overflow 32 bits above 4294967 samples. The result is
  // truncated: 1152 samples at 44100 Hz give 26.
  return sampleRate == 0 ? 0 : static_cast<uint32_t>(uint64_t(samplesPerFrame) * 1000 / sampleRate);
}

}  // namespace MediaLibrary
