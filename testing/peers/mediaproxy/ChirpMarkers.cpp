/*
 * Generates the chirp markers, finds them again in a recording and turns the found positions into
 * latencies. ChirpSchedule is the shared ground: chirpSignal places sweeps by it, and
 * detectChirpOnsets takes from it how much quiet must separate two markers. Onsets come out as
 * sample positions, whereas pairMarkers and markerLatenciesMs work in microseconds, so the caller
 * converts them to the clock of the send times in between.
 */
#include "testing/peers/mediaproxy/ChirpMarkers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kivotest {
namespace {

// The envelope window (2.5 ms at 8 kHz) and the level a marker must reach in it; decoded silence stays far
// below, a sweep of the default amplitude far above.
constexpr uint32_t kWindowSamples = 20;
constexpr int64_t kOnsetLevel = 1500;

}  // namespace

int64_t ChirpSchedule::markerAt(uint64_t s) const {
  const uint64_t first = markerSample(0);
  // Returning here keeps the unsigned subtraction below from wrapping and the division from
  // meeting a zero period.
  if (s < first || periodMs == 0) return -1;
  const uint64_t periodSamples = uint64_t(periodMs) * sampleRate / 1000;
  const uint64_t k = (s - first) / periodSamples;
  // With the defaults, markers start at sample 1600, repeat every 8000 and last 240. Sample 9700
  // gives k = 1 and into = 100, so the result is 1; sample 9900 gives into = 300, which is
  // silence.
  const uint64_t into = s - markerSample(uint32_t(k));
  return into < uint64_t(lengthMs) * sampleRate / 1000 ? int64_t(k) : -1;
}

std::vector<int16_t> chirpSignal(const ChirpSchedule& schedule, uint64_t first, uint32_t count) {
  std::vector<int16_t> out(count, 0);
  const double rate = schedule.sampleRate;
  const uint64_t length = uint64_t(schedule.lengthMs) * schedule.sampleRate / 1000;
  const double duration = double(length) / rate;
  const double sweep = (double(schedule.endHz) - schedule.startHz) / duration;
  const double edge = 0.002 * rate;  // 2 ms raised-cosine edges keep the sweep's start and end clean
  for (uint32_t i = 0; i < count; ++i) {
    // Everything depends on the absolute sample position alone, so blocks made by successive calls
    // join without a jump, even in the middle of a sweep.
    const int64_t k = schedule.markerAt(first + i);
    if (k < 0) continue;
    const double n = double(first + i - schedule.markerSample(uint32_t(k)));
    const double t = n / rate;
    double gain = 1.0;
    if (n < edge) gain = 0.5 - 0.5 * std::cos(M_PI * n / edge);
    if (double(length) - n < edge) gain = 0.5 - 0.5 * std::cos(M_PI * (double(length) - n) / edge);
    // The phase is the integral of the frequency startHz + sweep * t, hence the factor 0.5. By
    // default sweep is 60000 Hz per second, which reaches 2400 Hz after 30 ms.
    const double phase = 2 * M_PI * (schedule.startHz * t + 0.5 * sweep * t * t);
    out[i] = int16_t(std::lround(schedule.amplitude * gain * std::sin(phase)));
  }
  return out;
}

std::vector<uint64_t> detectChirpOnsets(const std::vector<int16_t>& pcm, const ChirpSchedule& schedule) {
  std::vector<uint64_t> onsets;
  // Half a period in samples: the divisor 2000 covers both ms to seconds and the half, giving 4000
  // by default.
  const uint64_t quietNeeded = uint64_t(schedule.periodMs) * schedule.sampleRate / 2000;
  uint64_t quiet = quietNeeded;  // the start of the recording counts as quiet
  int64_t sum = 0;
  for (size_t i = 0; i < pcm.size(); ++i) {
    sum += std::abs(int32_t(pcm[i]));
    // Keeps sum at the last 20 samples; before that many exist, the absent ones count as silence.
    if (i >= kWindowSamples) sum -= std::abs(int32_t(pcm[i - kWindowSamples]));
    const int64_t level = sum / int64_t(kWindowSamples);
    if (level < kOnsetLevel) {
      ++quiet;
      continue;
    }
    if (quiet >= quietNeeded) {
      // The loud run began where its first loud sample of the window lies.
      size_t start = i + 1 >= kWindowSamples ? i + 1 - kWindowSamples : 0;
      while (start < i && std::abs(int32_t(pcm[start])) < kOnsetLevel / 2) ++start;
      onsets.push_back(start);
    }
    // Any loud window restarts the count, so a short dip inside a sweep doesn't yield a second
    // onset.
    quiet = 0;
  }
  return onsets;
}

std::vector<int> pairMarkers(const std::vector<int64_t>& onsetUs, const std::vector<int64_t>& sendUs,
                             uint32_t periodMs) {
  // Sorts indices rather than times, because the result must refer to positions in sendUs, which
  // may be in any order.
  std::vector<int> order(sendUs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return sendUs[size_t(x)] < sendUs[size_t(y)]; });
  std::vector<int> out;
  for (int64_t onset : onsetUs) {
    auto it = std::upper_bound(order.begin(), order.end(), onset,
                               [&](int64_t t, int index) { return t < sendUs[size_t(index)]; });
    // upper_bound finds the first send after the onset, so the one before it is the candidate.
    // With sends at 0 and 1000000 and a period of 1000 ms, onset 1080000 pairs with index 1, while
    // 2500000 is 1500000 late and gets -1.
    if (it == order.begin() || onset - sendUs[size_t(*std::prev(it))] > int64_t(periodMs) * 1000) {
      out.push_back(-1);
      continue;
    }
    out.push_back(*std::prev(it));
  }
  return out;
}

std::vector<double> markerLatenciesMs(const std::vector<int64_t>& onsetUs, const std::vector<int64_t>& sendUs,
                                      uint32_t periodMs) {
  const std::vector<int> pairs = pairMarkers(onsetUs, sendUs, periodMs);
  // Dropped onsets leave no gap, so positions here need not match those in onsetUs.
  std::vector<double> out;
  for (size_t i = 0; i < pairs.size(); ++i)
    if (pairs[i] >= 0) out.push_back(double(onsetUs[i] - sendUs[size_t(pairs[i])]) / 1000.0);
  return out;
}

}  // namespace kivotest
