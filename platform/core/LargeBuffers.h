#pragma once
// Frame-sized byte buffers handed from one drawing or encoding to the next, so that the pages of a picture
// are not mapped, faulted in and given back again some thirty times a second.
#include <cstddef>

#include "platform/core/Allocator.h"
#include "platform/core/Types.h"

namespace platform {

// A few freed large buffers kept for reuse, the most recently given first. Blocks of kLargeBlockBytes and
// more are mapped on their own (see setUpAllocator): a new one costs a page fault a page when first written
// and its unmapping when freed, which for a screen's pixels is more than drawing them. What is kept is
// bounded (kKeptBuffers, kKeptBytes): past that the oldest go back to the system. Any thread.
class LargeBuffers {
 public:
  // A frame's drawing and encoding take about ten (a screen, the part drawn anew, the encoder's pieces).
  static constexpr size_t kKeptBuffers = 16;
  static constexpr size_t kKeptBytes = size_t(32) << 20;

  // `size` bytes, in a kept buffer of at least that capacity and at most twice it when there is one: zero,
  // or, for a caller that writes every byte before reading any, as an earlier user left them.
  static Bytes take(size_t size, bool zeroed = true);
  // Keeps the buffer's memory for a later take() when it is large; else frees it.
  static void give(Bytes&& bytes);
  // The bytes kept now. Tests.
  static size_t keptBytes();
  // Frees everything kept. Tests.
  static void clear();
};

}  // namespace platform
