#include "media/runtime/Mutex.h"

#include <chrono>

#include "platform/core/ThreadAnnotations.h"

namespace kivomobile {

void Condition::signal() {
  platform::MutexLock lock(mutex_);
  cond_.notify_one();
}

bool Condition::wait(int timeoutMs) {
  platform::CondMutexLock lock(mutex_);
  if (timeoutMs < 0) {
    cond_.wait(lock.native());
    return true;
  }
  // A relative wait on the monotonic clock: a change of the wall clock neither stretches nor cuts it.
  return cond_.wait_for(lock.native(), std::chrono::milliseconds(timeoutMs)) == std::cv_status::no_timeout;
}

}  // namespace kivomobile
