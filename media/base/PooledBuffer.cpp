#include "media/base/PooledBuffer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "media/base/MediaLog.h"
#include "platform/core/ThreadAnnotations.h"

namespace {

constexpr uint32_t kHeadSize = 12;
constexpr uint32_t kBlockOverhead = 16;
constexpr const char* kPath = "media/base/PooledBuffer";
// While a block waits in a cache its signature word holds this instead, so a second release of it is seen.
constexpr uint32_t kCachedSignature = 0xCDCEECDD;
// Sizes that can have a cache over the life of the process; a size beyond them is served uncached.
constexpr uint32_t kMaxCachedSizes = 64;

// The cache of one size: seven shared slots and, on each thread, one block of its own at hand. A release
// keeps its block at hand and moves the one it replaces into the lowest empty shared slot; a reuse takes the
// block at hand, else the highest full shared slot. One thread thus sees a stack of at most eight blocks, the
// most recently released on top, and a thread that releases and reuses in turn touches no shared state.
// Shared slots change by atomic operations only; registration and withdrawal take a lock.
constexpr uint32_t kSharedSlots = kBufferCacheLimit - 1;

struct alignas(64) SizeCache {
  std::atomic<uint32_t> size{0};
  std::atomic<int32_t> refCount{0};
  // Counts withdrawals: a block at hand from an earlier registration is released, not reused.
  std::atomic<uint32_t> generation{0};
  std::atomic<uint8_t*> slots[kSharedSlots] = {};
};

struct CacheTable {
  platform::Mutex registration;
  std::atomic<uint32_t> used{0};  // entries that have a size; an entry keeps its size for good
  SizeCache entries[kMaxCachedSizes];
};

CacheTable& table() {
  static auto* const t = new CacheTable;  // never destroyed: threads release buffers until the process ends
  return *t;
}

int32_t findCache(CacheTable& t, uint32_t size) {
  const uint32_t used = t.used.load(std::memory_order_acquire);
  for (uint32_t i = 0; i < used; ++i)
    if (t.entries[i].size.load(std::memory_order_relaxed) == size) return int32_t(i);
  return -1;
}

// This thread's block at hand, per cache entry.
struct HandBlock {
  uint8_t* head;
  uint32_t generation;
};
thread_local HandBlock tHand[kMaxCachedSizes];

bool shareBlock(SizeCache& cache, uint8_t* head);

// Gives the blocks at hand back when the thread ends.
struct HandRelease {
  void touch() {}
  ~HandRelease() {
    CacheTable& t = table();
    for (uint32_t i = 0; i < kMaxCachedSizes; ++i) {
      HandBlock& hand = tHand[i];
      if (!hand.head) continue;
      SizeCache& cache = t.entries[i];
      if (hand.generation != cache.generation.load(std::memory_order_acquire) ||
          !shareBlock(cache, hand.head))
        free(hand.head);
      hand.head = nullptr;
    }
  }
};
thread_local bool tHandReleaseArmed = false;
thread_local HandRelease tHandRelease;

uint32_t readWord(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

void writeWord(uint8_t* p, uint32_t v) { memcpy(p, &v, sizeof v); }

// The head's signature word, which marks a cached block; the head is 4-byte aligned (malloc'd).
std::atomic_ref<uint32_t> signatureWord(uint8_t* head) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(head + 8));
}

bool headIsValid(const uint8_t* head) {
  return readWord(head) == kBufferMagic && readWord(head + 8) == kBufferSignature;
}

bool tailIsValid(const uint8_t* head) { return readWord(head + kHeadSize + readWord(head + 4)) == kBufferSignature; }

// Puts a block into the lowest empty shared slot; false when they are full or the cache is withdrawn.
bool shareBlock(SizeCache& cache, uint8_t* head) {
  if (cache.refCount.load(std::memory_order_acquire) <= 0) return false;
  for (auto& slot : cache.slots) {
    uint8_t* empty = nullptr;
    if (!slot.compare_exchange_strong(empty, head, std::memory_order_acq_rel)) continue;
    // A withdrawal that ran meanwhile may have missed this slot: take the block back unless someone has.
    uint8_t* mine = head;
    if (cache.refCount.load(std::memory_order_acquire) <= 0 && slot.compare_exchange_strong(mine, nullptr))
      return false;
    return true;
  }
  return false;
}

// Keeps a released block of an active cache: at hand, the one it replaces moved to the shared slots. False
// when the cache is full (the released block then goes back to the system).
bool keepBlock(SizeCache& cache, uint32_t index, uint8_t* head) {
  if (cache.refCount.load(std::memory_order_acquire) <= 0) return false;
  const uint32_t generation = cache.generation.load(std::memory_order_acquire);
  HandBlock& hand = tHand[index];
  if (hand.head && hand.generation != generation) {
    free(hand.head);  // left from a withdrawn registration
    hand.head = nullptr;
  }
  if (hand.head && !shareBlock(cache, hand.head)) return false;
  hand = {head, generation};
  if (!tHandReleaseArmed) {
    tHandReleaseArmed = true;
    tHandRelease.touch();
  }
  return true;
}

uint8_t* takeBlock(SizeCache& cache, uint32_t index) {
  HandBlock& hand = tHand[index];
  if (uint8_t* head = hand.head) {
    hand.head = nullptr;
    if (hand.generation == cache.generation.load(std::memory_order_acquire)) return head;
    free(head);
  }
  for (uint32_t i = kSharedSlots; i-- > 0;) {
    auto& slot = cache.slots[i];
    if (!slot.load(std::memory_order_relaxed)) continue;
    if (uint8_t* head = slot.exchange(nullptr, std::memory_order_acq_rel)) return head;
  }
  return nullptr;
}

}  // namespace

void* AllocBuffer(uint32_t size, bool zeroFill, int32_t) {
  if (size == 0) return nullptr;
  auto* head = static_cast<uint8_t*>(malloc(static_cast<size_t>(size) + kBlockOverhead));
  if (!head) return nullptr;
  writeWord(head, kBufferMagic);
  writeWord(head + 4, size);
  writeWord(head + 8, kBufferSignature);
  uint8_t* data = head + kHeadSize;
  if (zeroFill) memset(data, 0, size);
  writeWord(data + size, kBufferSignature);
  return data;
}

void* FreeBuffer(void* buffer) {
  if (!buffer) return nullptr;
  uint8_t* head = static_cast<uint8_t*>(buffer) - kHeadSize;
  if (readWord(head) == kBufferMagic && signatureWord(head).load() == kCachedSignature) {
    // Already released and waiting in its cache: caching it again would hand it to two owners.
    LibAssert(false, kPath, "FreeBuffer", "double free");
    return nullptr;
  }
  if (!headIsValid(head)) {
    // Not one of ours, or already reused: touching it further could corrupt someone else's memory.
    LibAssert(false, kPath, "FreeBuffer", "signature");
    return nullptr;
  }
  const uint32_t size = readWord(head + 4);
  if (!tailIsValid(head)) {
    // Overrun: the block goes back to the system allocator, never to a cache where it would be handed out
    // again with a broken tail.
    LibAssert(false, kPath, "FreeBuffer", "signaturetail");
    free(head);
    return nullptr;
  }
  CacheTable& t = table();
  const int32_t index = findCache(t, size);
  if (index < 0) {
    free(head);
    return nullptr;
  }
  // The mark tells a later release of the same block that it is already cached.
  signatureWord(head).store(kCachedSignature, std::memory_order_relaxed);
  if (!keepBlock(t.entries[index], uint32_t(index), head)) free(head);
  return nullptr;
}

uint64_t RegisterBufferCache(uint32_t size, int32_t) {
  if (size == 0) return 0;
  CacheTable& t = table();
  platform::MutexLock lock(t.registration);
  int32_t index = findCache(t, size);
  if (index < 0) {
    const uint32_t used = t.used.load(std::memory_order_relaxed);
    if (used == kMaxCachedSizes) {
      MediaLog(kMediaLogError, 1003, "buffer cache table full, size %u not cached\n", size);
      return size;
    }
    t.entries[used].size.store(size, std::memory_order_relaxed);
    t.used.store(used + 1, std::memory_order_release);
    index = int32_t(used);
  }
  t.entries[index].refCount.fetch_add(1, std::memory_order_acq_rel);
  return size;
}

void UnregisterBufferCache(uint64_t handle) {
  if (handle == 0) return;
  CacheTable& t = table();
  platform::MutexLock lock(t.registration);
  const int32_t index = findCache(t, static_cast<uint32_t>(handle));
  if (index < 0) return;
  SizeCache& cache = t.entries[index];
  if (cache.refCount.load(std::memory_order_acquire) <= 0) return;
  if (cache.refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Blocks at hand on other threads are released by those threads (next use of the size, or their end).
  cache.generation.fetch_add(1, std::memory_order_acq_rel);
  for (auto& slot : cache.slots)
    if (uint8_t* head = slot.exchange(nullptr, std::memory_order_acq_rel)) free(head);
  if (uint8_t* head = tHand[index].head) {
    tHand[index].head = nullptr;
    free(head);
  }
}

void* AllocBufferFromCache(uint64_t handle, bool zeroFill) {
  if (handle == 0) return nullptr;
  const uint32_t size = static_cast<uint32_t>(handle);
  CacheTable& t = table();
  const int32_t index = findCache(t, size);
  uint8_t* head = index >= 0 ? takeBlock(t.entries[index], uint32_t(index)) : nullptr;
  if (!head) return AllocBuffer(size, zeroFill, 0);
  if (readWord(head) != kBufferMagic || readWord(head + 8) != kCachedSignature || readWord(head + 4) != size)
    LibAssert(false, kPath, "AllocBufferFromCache", "signature");
  writeWord(head + 8, kBufferSignature);
  if (!tailIsValid(head)) LibAssert(false, kPath, "AllocBufferFromCache", "signaturetail");
  uint8_t* data = head + kHeadSize;
  if (zeroFill) memset(data, 0, size);
  return data;
}

uint32_t BufferCacheCount(uint32_t size) {
  CacheTable& t = table();
  const int32_t index = findCache(t, size);
  if (index < 0) return 0;
  SizeCache& cache = t.entries[index];
  const HandBlock& hand = tHand[index];
  uint32_t n = hand.head && hand.generation == cache.generation.load(std::memory_order_acquire) ? 1 : 0;
  for (auto& slot : cache.slots)
    if (slot.load(std::memory_order_acquire)) ++n;
  return n;
}
