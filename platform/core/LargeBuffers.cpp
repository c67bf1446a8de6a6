#include "platform/core/LargeBuffers.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/core/ThreadAnnotations.h"

namespace platform {

namespace {

struct Kept {
  Mutex mutex;
  std::deque<Bytes> buffers GUARDED_BY(mutex);  // the most recently given first
  size_t bytes GUARDED_BY(mutex) = 0;
};

Kept& kept() {
  // Never destroyed: images are freed by threads that may outlive static destruction.
  static Kept* k = new Kept();
  return *k;
}

}  // namespace

Bytes LargeBuffers::take(size_t size, bool zeroed) {
  Bytes out;
  if (size >= kLargeBlockBytes) {
    Kept& k = kept();
    MutexLock lock(k.mutex);
    auto best = k.buffers.end();
    for (auto it = k.buffers.begin(); it != k.buffers.end(); ++it) {
      if (it->capacity() < size || it->capacity() / 2 > size) continue;
      if (best == k.buffers.end() || it->capacity() < best->capacity()) best = it;
    }
    if (best != k.buffers.end()) {
      out = std::move(*best);
      k.bytes -= out.capacity();
      k.buffers.erase(best);
    }
  }
  // Filling a frame's bytes costs about as much as writing them: left as they are where they are written over.
  if (zeroed && !out.empty()) std::memset(out.data(), 0, std::min(out.size(), size));
  out.resize(size);
  return out;
}

void LargeBuffers::give(Bytes&& bytes) {
  Bytes buffer = std::move(bytes);
  bytes = Bytes();
  if (buffer.capacity() < kLargeBlockBytes || buffer.capacity() > kKeptBytes) return;
  std::deque<Bytes> dropped;  // freed once the lock is let go (declared before it)
  Kept& k = kept();
  MutexLock lock(k.mutex);
  k.bytes += buffer.capacity();
  k.buffers.push_front(std::move(buffer));
  while (k.buffers.size() > kKeptBuffers || k.bytes > kKeptBytes) {
    k.bytes -= k.buffers.back().capacity();
    dropped.push_back(std::move(k.buffers.back()));
    k.buffers.pop_back();
  }
}

size_t LargeBuffers::keptBytes() {
  Kept& k = kept();
  MutexLock lock(k.mutex);
  return k.bytes;
}

void LargeBuffers::clear() {
  std::deque<Bytes> dropped;
  Kept& k = kept();
  MutexLock lock(k.mutex);
  dropped.swap(k.buffers);
  k.bytes = 0;
}

}  // namespace platform
