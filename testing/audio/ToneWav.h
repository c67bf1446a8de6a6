#pragma once
// A microphone's voice for call tests: each side speaks its own tone from a WAV file (ToneListener tells
// whose voice reached a speaker). Test support only.
#include <cstdint>
#include <string>
#include <vector>

namespace kivotest {

// Three seconds of a tone under a slow swell (a steady tone could pass for noise), 16 kHz mono, as WAV bytes.
std::vector<uint8_t> toneWav(double hz);
// Writes toneWav(hz) to a file; false when it cannot.
bool writeToneWav(const std::string& path, double hz);

}  // namespace kivotest
