#pragma once
// A byte ring between a real-time producer and a consumer thread: a write that does not fit overwrites the
// oldest bytes (the ring keeps the newest), a blocking read waits for data, and wakeAll releases waiters.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/core/ThreadAnnotations.h"

namespace audiosdk {

class CAudioRingBuffer {
 public:
  CAudioRingBuffer(int size, int id);
  virtual ~CAudioRingBuffer() = default;

  int Write(const void* data, int size, int* written, bool wait) EXCLUDES(mutex_);
  int Read(void* destination, int size, int* read, bool wait) EXCLUDES(mutex_);
  void wakeAll() EXCLUDES(mutex_);

  int readable() EXCLUDES(mutex_);
  int writable() EXCLUDES(mutex_);
  int capacity() const { return sizeTotal_; }

 private:
  int readableLocked() const REQUIRES(mutex_);
  int writableLocked() const REQUIRES(mutex_);

  std::vector<uint8_t> buffer_ GUARDED_BY(mutex_);
  int sizeTotal_;
  int id_;
  int read_ GUARDED_BY(mutex_) = 0;
  int write_ GUARDED_BY(mutex_) = 0;
  bool full_ GUARDED_BY(mutex_) = false;
  // One lock guards the positions for both sides (an overrunning write moves the read position); the two
  // conditions carry the wake-ups: data-available to the reader, space-available to the writer.
  platform::Mutex mutex_;
  std::condition_variable dataAvailable_;
  std::condition_variable spaceAvailable_;
  uint64_t wakeGeneration_ GUARDED_BY(mutex_) = 0;
};

// The process-wide capture ring: 2560 bytes (80 ms of 16 kHz mono 16-bit PCM), id 0.
CAudioRingBuffer& captureRing();

}  // namespace audiosdk
