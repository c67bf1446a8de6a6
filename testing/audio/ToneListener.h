#pragma once
// Listens to a 16-bit WAV sink of the audio stand-in (the speaker of a test's client): how much of it is
// loud and how much energy lies near given frequencies (32 ms blocks). Test support only.
#include <cstddef>
#include <string>
#include <vector>

namespace kivotest {

struct HeardTones {
  double sampleRate = 0;  // 0: no readable 16-bit file
  size_t loudSamples = 0;
  std::vector<double> energies;  // one per asked frequency
};

HeardTones listenForTones(const std::string& wavPath, const std::vector<double>& frequencies);

// Half a second of loud play-out, nearly all of it near `hz` rather than near `otherHz`.
bool hearsTone(const std::string& wavPath, double hz, double otherHz);

}  // namespace kivotest
