#pragma once
// A microphone's voice for call tests and the check of what a speaker played: each side speaks its own
// tone, and a play-out WAV file shows whose voice reached it.
#include <cstdint>
#include <string>
#include <vector>

namespace kivotest {

// Three seconds of a tone under a slow swell (a steady tone could pass for noise), 16 kHz mono, as WAV bytes.
std::vector<uint8_t> toneWav(double hz);
// Writes toneWav(hz) to a file; false when it cannot.
bool writeToneWav(const std::string& path, double hz);
// Half a second of loud play-out in the WAV file, nearly all of it the tone `hz` rather than `otherHz`.
bool hearsTone(const std::string& path, double hz, double otherHz);

}  // namespace kivotest
