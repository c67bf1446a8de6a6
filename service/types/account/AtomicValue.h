#pragma once
// The locked property holder of the shared value objects (profiles, sign-in results, tickets), whose values
// are read and written whole from the main thread and the database queues.
#include <mutex>
#include <utility>

#include "platform/core/ThreadAnnotations.h"

// One property of a shared value object: every read answers a whole copy and every write replaces the
// whole value, so readers on other threads (database queues) never see half a string or a torn 64-bit word.
template <class T>
class AtomicValue {
 public:
  AtomicValue() = default;
  explicit AtomicValue(T value) : value_(std::move(value)) {}
  AtomicValue(const AtomicValue& other) : value_(other.get()) {}
  AtomicValue& operator=(const AtomicValue& other) {
    if (this != &other) set(other.get());
    return *this;
  }

  T get() const {
    platform::MutexLock lock(mutex_);
    return value_;
  }
  void set(T value) {
    platform::MutexLock lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable platform::Mutex mutex_;
  T value_ GUARDED_BY(mutex_){};
};
