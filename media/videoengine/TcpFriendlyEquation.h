#pragma once
// The TCP throughput equation as a table of f(p) = sqrt(2p/3) + 12 sqrt(3p/8) p (1 + 32p^2), so that
// X = s / (R f(p)), and its inverse. p is in 1/10000.
#include <cstdint>

namespace videosdk {

// f(p): entries for p = 1 ... 100 in steps of 1, then 200 ... 10000 in steps of 100 (p rounded down to the
// hundredth). p outside 1 ... 10000 is clamped into it.
double getFp(int32_t p);
// The p (1/10000) whose table entry is closest to fp by an upward walk; for fp that is not a finite positive
// number, 10000.
int32_t findBestP(double fp);
// Entry i of the 199-entry table.
double fpTableEntry(int index);

}  // namespace videosdk
