#pragma once
// Chirp markers in a scripted speaker's voice: short rising sweeps on a silent background at fixed points of
// the speaker's audio time, so that a listener who records what it played can find each marker and measure
// how long the voice took from the speaker's send to its own play-out.
#include <cstdint>
#include <vector>

namespace kivotest {

struct ChirpSchedule {
  uint32_t sampleRate = 8000;
  uint32_t firstMs = 200;    // audio time of marker 0
  uint32_t periodMs = 1000;  // one marker per period; longer than any latency the test expects
  uint32_t lengthMs = 30;
  uint32_t startHz = 600;
  uint32_t endHz = 2400;
  int16_t amplitude = 12000;

  // Audio time (ms) and first sample of marker k.
  uint64_t markerMs(uint32_t k) const { return firstMs + uint64_t(k) * periodMs; }
  uint64_t markerSample(uint32_t k) const { return markerMs(k) * sampleRate / 1000; }
  // The marker whose sweep covers sample s, or -1 in the silence between markers.
  int64_t markerAt(uint64_t s) const;
};

// count samples of the marked signal from sample `first` on (mono, 16-bit).
std::vector<int16_t> chirpSignal(const ChirpSchedule& schedule, uint64_t first, uint32_t count);

// Onsets (sample positions) of the markers heard in pcm (mono, 16-bit, rate of the schedule): the first
// sample of every loud run after at least half a period of quiet. Sweeps that decoding smeared or that were
// partly lost still give an onset as long as some of the sweep is loud.
std::vector<uint64_t> detectChirpOnsets(const std::vector<int16_t>& pcm, const ChirpSchedule& schedule);

// The send each heard marker belongs to: for every onset time (µs, the listener's clock) the index in
// sendUs (µs, the same clock) of the latest send at or before it within one period, or -1 without one.
std::vector<int> pairMarkers(const std::vector<int64_t>& onsetUs, const std::vector<int64_t>& sendUs,
                             uint32_t periodMs);

// Latency of each heard marker: onset - send in ms for the send it pairs with (above); onsets without such a
// send are left out.
std::vector<double> markerLatenciesMs(const std::vector<int64_t>& onsetUs, const std::vector<int64_t>& sendUs,
                                      uint32_t periodMs);

}  // namespace kivotest
