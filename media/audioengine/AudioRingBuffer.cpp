/*
 * Moves bytes through a fixed ring with wrapping read and write positions, where full_ tells a
 * full ring from an empty one when the positions meet. Write and Read copy in up to two pieces,
 * move their position and wake the other side. A waiting call goes on when its whole size can be
 * served or when wakeAll has changed the generation noted on entry.
 */
#include "media/audioengine/AudioRingBuffer.h"

#include <algorithm>
#include <cstring>

#include "media/runtime/RuntimeLog.h"
#include "platform/core/ThreadAnnotations.h"

namespace audiosdk {

CAudioRingBuffer::CAudioRingBuffer(int size, int id)
    : buffer_(size_t(std::max(size, 1)), 0), sizeTotal_(std::max(size, 1)), id_(id) {}

int CAudioRingBuffer::readableLocked() const {
  if (full_) return sizeTotal_;
  // With 2560 bytes, read_ 2000 and write_ 400 this gives 960; adding the size keeps the
  // difference from going negative.
  return (write_ - read_ + sizeTotal_) % sizeTotal_;
}

int CAudioRingBuffer::writableLocked() const {
  if (full_) return 0;
  if (read_ == write_) return sizeTotal_;
  return (read_ - write_ + sizeTotal_) % sizeTotal_;
}

int CAudioRingBuffer::readable() {
  platform::MutexLock lock(mutex_);
  return readableLocked();
}

int CAudioRingBuffer::writable() {
  platform::MutexLock lock(mutex_);
  return writableLocked();
}

int CAudioRingBuffer::Write(const void* data, int size, int* written, bool wait) {
  if (written) *written = 0;
  // A wait for more than the capacity could end through wakeAll alone, so such sizes are refused
  // before locking.
  if (size > sizeTotal_) {
    KIVO_RT_LOG('W', "%d-Write invalid argument: wantSize(%d) > m_sizeTotal(%d)\n", id_, size, sizeTotal_);
    return 0;
  }
  if (size <= 0) return 0;
  platform::CondMutexLock lock(mutex_);
  if (wait) {
    uint64_t generation = wakeGeneration_;
    spaceAvailable_.wait(lock.native(), [&]() REQUIRES(mutex_) {
      return writableLocked() >= size || wakeGeneration_ != generation;
    });
  }
  const int free = writableLocked();
  if (free == 0) return 0;
  const auto* src = static_cast<const uint8_t*>(data);
  // With 2560 bytes, read_ 0 and write_ 1920, a write of 1280 puts 640 at the end and 640 at the
  // start. Just 640 were free, so read_ moves to 640 too and the ring is full; further writes
  // return 0 until a read.
  const int first = std::min(size, sizeTotal_ - write_);
  std::memcpy(buffer_.data() + write_, src, size_t(first));
  std::memcpy(buffer_.data(), src + first, size_t(size - first));
  write_ = (write_ + size) % sizeTotal_;
  if (free < size) read_ = write_;  // the oldest bytes were overwritten
  full_ = read_ == write_;
  if (written) *written = size;
  dataAvailable_.notify_all();
  return size;
}

int CAudioRingBuffer::Read(void* destination, int size, int* read, bool wait) {
  if (read) *read = 0;
  if (size > sizeTotal_) {
    KIVO_RT_LOG('W', "%d-Read invalid argument: wantSize(%d) > m_sizeTotal(%d)\n", id_, size, sizeTotal_);
    return 0;
  }
  if (size <= 0) return 0;
  platform::CondMutexLock lock(mutex_);
  if (wait) {
    uint64_t generation = wakeGeneration_;
    dataAvailable_.wait(lock.native(), [&]() REQUIRES(mutex_) {
      return readableLocked() >= size || wakeGeneration_ != generation;
    });
  }
  const int available = readableLocked();
  if (available == 0) return 0;
  const int n = std::min(size, available);
  auto* dst = static_cast<uint8_t*>(destination);
  const int first = std::min(n, sizeTotal_ - read_);
  std::memcpy(dst, buffer_.data() + read_, size_t(first));
  std::memcpy(dst + first, buffer_.data(), size_t(n - first));
  // A short read zero-fills the rest of the destination, but the returned count leaves the padding
  // out.
  if (n < size) std::memset(dst + n, 0, size_t(size - n));
  read_ = (read_ + n) % sizeTotal_;
  full_ = false;
  if (read) *read = n;
  spaceAvailable_.notify_all();
  return n;
}

void CAudioRingBuffer::wakeAll() {
  platform::MutexLock lock(mutex_);
  read_ = 0;
  // Half the ring becomes readable with whatever bytes it holds, 1280 of 2560.
  write_ = sizeTotal_ / 2;
  full_ = false;
  ++wakeGeneration_;
  dataAvailable_.notify_all();
  spaceAvailable_.notify_all();
}

CAudioRingBuffer& captureRing() {
  static CAudioRingBuffer ring(2560, 0);
  return ring;
}

}  // namespace audiosdk
