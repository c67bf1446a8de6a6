#include "media/runtime/Mutex.h"

#include <chrono>

namespace kivomobile {

void Condition::signal() {
  std::lock_guard<std::mutex> lock(mutex_);
  cond_.notify_one();
}

bool Condition::wait(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (timeoutMs < 0) {
    cond_.wait(lock);
    return true;
  }
  // A relative wait on the monotonic clock: a change of the wall clock neither stretches nor cuts it.
  return cond_.wait_for(lock, std::chrono::milliseconds(timeoutMs)) == std::cv_status::no_timeout;
}

}  // namespace kivomobile
