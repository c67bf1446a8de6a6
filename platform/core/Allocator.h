#pragma once
// The process's allocator policy, set once at start-up before any thread runs.
#include <cstddef>

namespace platform {

// Blocks of this size and more (a screen's pixels, a drawn or decoded picture, an encoded frame) are mapped
// on their own and go back to the system when freed.
inline constexpr size_t kLargeBlockBytes = 128 * 1024;

// Fixes the allocator's threshold for large blocks at kLargeBlockBytes. Left to itself, glibc raises that
// threshold to the largest mapped block freed so far, and from then on every frame-sized buffer of every
// drawing, encoding and page thread comes from that thread's own heap, which keeps what it held at its
// busiest for good. False when the process runs on another allocator (the sanitizers' own).
bool setUpAllocator();

}  // namespace platform
