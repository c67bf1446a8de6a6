/*
 * Checks the buffer functions through their public interface, including the words stored around a
 * block and the errors they report. The cache table lives as long as the process, so each cache
 * test uses a size of its own and withdraws all its registrations, which keeps counts from
 * carrying over between tests. The pointer comparisons rely on the reuse order: the calling
 * thread's block at hand first, then the highest full shared slot.
 */
#include "media/base/PooledBuffer.h"

#include <cstring>
#include <thread>
#include <vector>

#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace {

class PooledBufferTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary();
    // Cleared after the start, so lines logged during it cannot fail a test that expects none.
    mediatest::ClearLines();
  }
};

// Copied bytewise because the word may be unaligned: the tail of a 10-byte buffer starts at offset
// 10. Negative offsets reach into the head.
uint32_t wordAt(const void* p, int offset) {
  uint32_t v;
  memcpy(&v, static_cast<const uint8_t*>(p) + offset, sizeof v);
  return v;
}

}  // namespace

TEST_F(PooledBufferTest, BufferIsFramedByHeadAndTailSignatures) {
  void* buffer = AllocBuffer(10, true);
  ASSERT_NE(buffer, nullptr);
  const std::vector<uint8_t> zeros(10, 0);
  EXPECT_EQ(memcmp(buffer, zeros.data(), 10), 0);
  EXPECT_EQ(wordAt(buffer, -12), 0xEAAEEAAEu);
  EXPECT_EQ(wordAt(buffer, -8), 10u);
  EXPECT_EQ(wordAt(buffer, -4), 0xCDCEECDCu);
  EXPECT_EQ(wordAt(buffer, 10), 0xCDCEECDCu);
  EXPECT_EQ(FreeBuffer(buffer), nullptr);
  EXPECT_TRUE(mediatest::Lines().empty());
}

TEST_F(PooledBufferTest, NothingAskedGivesNothing) {
  EXPECT_EQ(AllocBuffer(0, true), nullptr);
  EXPECT_EQ(RegisterBufferCache(0), 0u);
  EXPECT_EQ(AllocBufferFromCache(0, false), nullptr);
  UnregisterBufferCache(0);
  EXPECT_EQ(FreeBuffer(nullptr), nullptr);
  EXPECT_TRUE(mediatest::Lines().empty());
}

TEST_F(PooledBufferTest, CacheKeepsEightAndHandsOutTheLastReleased) {
  const uint64_t handle = RegisterBufferCache(100);
  EXPECT_EQ(handle, 100u);
  std::vector<void*> buffers;
  for (int i = 0; i < 9; ++i) buffers.push_back(AllocBuffer(100, false));
  // Each release moves the previous block from hand to a shared slot. After eight, buffers[0] to
  // buffers[6] fill the seven slots and buffers[7] is at hand; the ninth finds no slot to move it
  // to, so buffers[7] stays on top.
  for (void* b : buffers) FreeBuffer(b);  // the ninth goes back to the system
  EXPECT_EQ(BufferCacheCount(100), 8u);
  EXPECT_EQ(AllocBufferFromCache(handle, false), buffers[7]);
  EXPECT_EQ(BufferCacheCount(100), 7u);
  FreeBuffer(buffers[7]);
  UnregisterBufferCache(handle);
  EXPECT_EQ(BufferCacheCount(100), 0u);
}

TEST_F(PooledBufferTest, ReusedBufferKeepsItsContentUnlessZeroed) {
  const uint64_t handle = RegisterBufferCache(24);
  auto* first = static_cast<uint8_t*>(AllocBufferFromCache(handle, false));
  memset(first, 0x5A, 24);
  FreeBuffer(first);
  auto* again = static_cast<uint8_t*>(AllocBufferFromCache(handle, false));
  // Must hold before the content is read, since a fresh block would have indeterminate bytes.
  ASSERT_EQ(again, first);
  EXPECT_EQ(again[23], 0x5A);
  FreeBuffer(again);
  auto* zeroed = static_cast<uint8_t*>(AllocBufferFromCache(handle, true));
  ASSERT_EQ(zeroed, first);
  EXPECT_EQ(zeroed[23], 0);
  FreeBuffer(zeroed);
  UnregisterBufferCache(handle);
}

TEST_F(PooledBufferTest, CacheLivesUntilItsLastRegistrationIsWithdrawn) {
  const uint64_t handle = RegisterBufferCache(200);
  RegisterBufferCache(200);
  UnregisterBufferCache(handle);
  FreeBuffer(AllocBuffer(200, false));
  EXPECT_EQ(BufferCacheCount(200), 1u);
  UnregisterBufferCache(handle);  // releases the cached block (the leak checker would see it otherwise)
  EXPECT_EQ(BufferCacheCount(200), 0u);
  // The table still lists the size, but its registration count is 0, so the block is freed instead
  // of kept.
  FreeBuffer(AllocBuffer(200, false));
  EXPECT_EQ(BufferCacheCount(200), 0u);
}

TEST_F(PooledBufferTest, UnregisteredSizeAllocatesFreshEveryTime) {
  // A handle is just the size, so an unregistered one still allocates.
  void* a = AllocBufferFromCache(300, false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(wordAt(a, -8), 300u);
  FreeBuffer(a);
  EXPECT_EQ(BufferCacheCount(300), 0u);
}

TEST_F(PooledBufferTest, OverrunBufferIsReportedAndNotReused) {
  const uint64_t handle = RegisterBufferCache(40);
  auto* buffer = static_cast<uint8_t*>(AllocBuffer(40, false));
  // No byte of the signature is zero, so this write is sure to change it.
  buffer[40] = 0;  // one byte past the end, into the tail signature
  FreeBuffer(buffer);
  EXPECT_TRUE(mediatest::HasLine("signaturetail"));
  EXPECT_EQ(BufferCacheCount(40), 0u);
  UnregisterBufferCache(handle);
}

TEST_F(PooledBufferTest, SecondFreeOfACachedBufferIsReportedAndNotCachedAgain) {
  const uint64_t handle = RegisterBufferCache(48);
  void* buffer = AllocBufferFromCache(handle, false);
  FreeBuffer(buffer);
  EXPECT_TRUE(mediatest::Lines().empty());
  // The cache still owns this memory, so the release can read the mark in its head.
  FreeBuffer(buffer);
  EXPECT_TRUE(mediatest::HasLine("double free"));
  EXPECT_EQ(BufferCacheCount(48), 1u);
  // Two owners never share the block.
  void* first = AllocBufferFromCache(handle, false);
  // The cache is empty by now, so this one is newly allocated.
  void* second = AllocBufferFromCache(handle, false);
  EXPECT_EQ(first, buffer);
  EXPECT_NE(second, first);
  FreeBuffer(first);
  FreeBuffer(second);
  UnregisterBufferCache(handle);
}

TEST_F(PooledBufferTest, ForeignPointerIsReportedAndLeftAlone) {
  std::vector<uint8_t> block(64, 0x11);
  // The offset of 16 keeps the 12 head bytes that the release reads inside the vector.
  EXPECT_EQ(FreeBuffer(block.data() + 16), nullptr);
  EXPECT_TRUE(mediatest::HasLine("signature"));
  EXPECT_EQ(block[20], 0x11);
}

TEST_F(PooledBufferTest, BlocksReleasedOnOneThreadServeAnother) {
  const uint64_t handle = RegisterBufferCache(72);
  void* first = nullptr;
  void* second = nullptr;
  std::thread([&] {
    first = AllocBufferFromCache(handle, false);
    second = AllocBufferFromCache(handle, false);
    FreeBuffer(first);
    FreeBuffer(second);  // the thread keeps this one at hand until it ends
  }).join();
  // Counts shared slots only, as this thread has nothing at hand: first went to slot 0 when second
  // was released, and second to slot 1 at the thread's end. The join must therefore come before
  // the count.
  EXPECT_EQ(BufferCacheCount(72), 2u);
  void* a = AllocBufferFromCache(handle, false);
  void* b = AllocBufferFromCache(handle, false);
  EXPECT_EQ(a, second);  // given back when its thread ended, so the most recently shared
  EXPECT_EQ(b, first);
  FreeBuffer(a);
  FreeBuffer(b);
  EXPECT_TRUE(mediatest::Lines().empty());
  UnregisterBufferCache(handle);
  EXPECT_EQ(BufferCacheCount(72), 0u);
}

TEST_F(PooledBufferTest, CacheServesManyThreads) {
  const uint64_t handle = RegisterBufferCache(64);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([handle, t] {
      for (int i = 0; i < 2000; ++i) {
        auto* b = static_cast<uint8_t*>(AllocBufferFromCache(handle, false));
        memset(b, t, 64);
        FreeBuffer(b);
      }
    });
  // Ending threads hand their blocks to the shared slots, where the withdrawal below can free
  // them.
  for (auto& t : threads) t.join();
  EXPECT_LE(BufferCacheCount(64), 8u);
  EXPECT_TRUE(mediatest::Lines().empty());
  UnregisterBufferCache(handle);
}
