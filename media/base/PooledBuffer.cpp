#include "media/base/PooledBuffer.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "media/base/MediaLog.h"
#include "media/base/MediaMutex.h"

namespace {

constexpr uint32_t kHeadSize = 12;
constexpr uint32_t kBlockOverhead = 16;
constexpr const char* kPath = "media/base/PooledBuffer";
// While a block waits in a cache its signature word holds this instead, so a second release of it is seen.
constexpr uint32_t kCachedSignature = 0xCDCEECDD;

struct BufferCacheInfo {
  int32_t refCount = 0;
  uint32_t size = 0;
  std::vector<uint8_t*> blocks;  // most recently released at the back
};

struct CacheTable {
  MediaMutex mutex;
  std::map<uint32_t, std::unique_ptr<BufferCacheInfo>> caches;
};

CacheTable& table() {
  static auto* t = new CacheTable;  // used by threads that run until the process ends
  return *t;
}

uint32_t readWord(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

void writeWord(uint8_t* p, uint32_t v) { memcpy(p, &v, sizeof v); }

bool headIsValid(const uint8_t* head) {
  return readWord(head) == kBufferMagic && readWord(head + 8) == kBufferSignature;
}

bool tailIsValid(const uint8_t* head) { return readWord(head + kHeadSize + readWord(head + 4)) == kBufferSignature; }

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
  if (readWord(head) == kBufferMagic && readWord(head + 8) == kCachedSignature) {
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
  bool kept = false;
  {
    CacheTable& t = table();
    MediaLibrary::ScopedLock lock(t.mutex);
    auto it = t.caches.find(size);
    if (it != t.caches.end() && it->second->blocks.size() < kBufferCacheLimit) {
      writeWord(head + 8, kCachedSignature);
      it->second->blocks.push_back(head);
      kept = true;
    }
  }
  if (!kept) free(head);
  return nullptr;
}

uint64_t RegisterBufferCache(uint32_t size, int32_t) {
  if (size == 0) return 0;
  CacheTable& t = table();
  MediaLibrary::ScopedLock lock(t.mutex);
  auto& info = t.caches[size];
  if (!info) {
    info = std::make_unique<BufferCacheInfo>();
    info->size = size;
  }
  ++info->refCount;
  return size;
}

void UnregisterBufferCache(uint64_t handle) {
  if (handle == 0) return;
  const uint32_t size = static_cast<uint32_t>(handle);
  std::unique_ptr<BufferCacheInfo> removed;
  {
    CacheTable& t = table();
    MediaLibrary::ScopedLock lock(t.mutex);
    auto it = t.caches.find(size);
    if (it != t.caches.end() && --it->second->refCount <= 0) {
      removed = std::move(it->second);
      t.caches.erase(it);
    }
  }
  if (removed)
    for (uint8_t* head : removed->blocks) free(head);
}

void* AllocBufferFromCache(uint64_t handle, bool zeroFill) {
  if (handle == 0) return nullptr;
  const uint32_t size = static_cast<uint32_t>(handle);
  uint8_t* head = nullptr;
  {
    CacheTable& t = table();
    MediaLibrary::ScopedLock lock(t.mutex);
    auto it = t.caches.find(size);
    if (it != t.caches.end() && !it->second->blocks.empty()) {
      head = it->second->blocks.back();
      it->second->blocks.pop_back();
    }
  }
  if (!head) return AllocBuffer(size, zeroFill, 0);
  LibAssert(readWord(head) == kBufferMagic && readWord(head + 8) == kCachedSignature && readWord(head + 4) == size,
            kPath, "AllocBufferFromCache", "signature");
  writeWord(head + 8, kBufferSignature);
  LibAssert(tailIsValid(head), kPath, "AllocBufferFromCache", "signaturetail");
  uint8_t* data = head + kHeadSize;
  if (zeroFill) memset(data, 0, size);
  return data;
}

uint32_t BufferCacheCount(uint32_t size) {
  CacheTable& t = table();
  MediaLibrary::ScopedLock lock(t.mutex);
  auto it = t.caches.find(size);
  return it == t.caches.end() ? 0 : static_cast<uint32_t>(it->second->blocks.size());
}
