#pragma once
// Reading and writing interleaved linear PCM samples of any description as floats in -1..1, with
// saturation on the way back.
#include <cstddef>
#include <cstdint>

#include "platform/audio/AudioTypes.h"

namespace platform::audio {

// Whether the description is interleaved linear PCM of 8 (unsigned), 16, 24 or 32 bits or 32-bit float.
bool isSupportedPcm(const StreamDescription& d);
float readSample(const StreamDescription& d, const void* data, size_t index);
void writeSample(const StreamDescription& d, void* data, size_t index, float value);
// An interleaved description of `bits` signed integer samples (or float with isFloat).
StreamDescription pcmDescription(double rate, uint32_t channels, uint32_t bits, bool isFloat = false);

}  // namespace platform::audio
