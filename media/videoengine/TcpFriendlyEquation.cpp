#include "media/videoengine/TcpFriendlyEquation.h"

#include <array>
#include <cmath>
#include <limits>

#include "media/runtime/RuntimeLog.h"

namespace videosdk {

namespace {

constexpr int kEntries = 199;
constexpr int kLowerEnd = 99;  // entries 0 ... 98 step 1/10000; 99 ... 198 step 1/100 from 0.01

double throughputFactor(double p) {
  return std::sqrt(2 * p / 3) + 12 * std::sqrt(3 * p / 8) * p * (1 + 32 * p * p);
}

// Entry i is f(p) rounded to four decimal places; p = (i + 1) / 10000 for i <= 99, else (i - 98) / 100.
const std::array<double, kEntries>& table() {
  static const std::array<double, kEntries> t = [] {
    std::array<double, kEntries> v{};
    for (int i = 0; i < kEntries; ++i) {
      const double p = i <= 99 ? (i + 1) / 10000.0 : (i - 98) / 100.0;
      v[size_t(i)] = std::round(throughputFactor(p) * 10000.0) / 10000.0;
    }
    return v;
  }();
  return t;
}

}  // namespace

double fpTableEntry(int index) { return table()[size_t(index)]; }

double getFp(int32_t p) {
  if (p < 1) p = 1;
  if (p > 10000) p = 10000;
  return p <= 99 ? table()[size_t(p - 1)] : table()[size_t(p / 100 + 98)];
}

int32_t findBestP(double fp) {
  // A zero receive rate or round trip makes the argument infinite (heaviest loss) or undefined (no evidence).
  if (std::isinf(fp) && fp > 0) return 10000;
  if (!(fp > 0)) return 1;
  const auto& t = table();
  const bool lower = fp < t[kLowerEnd];
  const int first = lower ? 0 : kLowerEnd;
  const int end = lower ? kLowerEnd : kEntries;
  const int scale = lower ? 1 : 100;
  // Starting from an unbounded distance keeps an argument far above the table inside it.
  int best = first;
  double bestDiff = std::numeric_limits<double>::infinity();
  for (int i = first; i < end; ++i) {
    const double diff = std::fabs(t[size_t(i)] - fp);
    if (diff < 0.05 * fp) {
      best = i;
      break;
    }
    if (diff < bestDiff) {
      best = i;
      bestDiff = diff;
    } else {
      break;
    }
  }
  const int32_t p = scale * (best - first + 1);
  KIVO_RT_LOG('E', "found best p, lastBesti=%d,p=%d,fp[i]=%f,fp=%f", best, p, t[size_t(best)], fp);
  return p;
}

}  // namespace videosdk
