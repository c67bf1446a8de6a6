#include "platform/core/Allocator.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

namespace {

// A picture-sized block freed after a much bigger one is still a mapping of its own, whose pages go back to
// the system when it is freed, rather than memory of a heap that keeps it.
TEST(AllocatorTest, AFrameSizedBlockIsGivenBackAlsoAfterABiggerOneWasFreed) {
  if (!platform::setUpAllocator()) GTEST_SKIP() << "the process runs on a sanitizer's allocator";
  void* volatile bigger = malloc(8 << 20);
  free(bigger);
  for (size_t bytes : {platform::kLargeBlockBytes, size_t(320 * 480 * 4), size_t(4 << 20)}) {
    const struct mallinfo2 before = mallinfo2();
    void* volatile block = malloc(bytes);
    ASSERT_NE(block, nullptr);
    const struct mallinfo2 held = mallinfo2();
    free(block);
    const struct mallinfo2 after = mallinfo2();
    EXPECT_EQ(held.hblks, before.hblks + 1) << bytes << " bytes are not mapped on their own";
    EXPECT_GE(held.hblkhd, before.hblkhd + bytes) << bytes;
    EXPECT_EQ(after.hblkhd, before.hblkhd) << bytes << " bytes were not given back";
  }
}

}  // namespace
