#pragma once
// The one model of the signed-in account that the IM models keep: made on first use for an account, replaced
// when another account signs in, kept while nobody is signed in.
#include <cstdint>
#include <memory>

#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"

template <class T>
class PerAccountSlot {
 public:
  // The model of `uid`; `name` and `reset` register the class's reset with the singletons once.
  std::shared_ptr<T> get(uint32_t uid, const char* name, void (*reset)()) {
    {
      platform::MutexLock lock(mutex_);
      if (model_ && uid_ == uid) return model_;
      if (uid == 0) {
        uid_ = 0;
        return model_;
      }
    }
    // Made outside the lock: the model observes notifications and builds its core.
    auto made = std::make_shared<T>();
    std::shared_ptr<T> replaced;  // released after the lock
    bool registerReset = false;
    std::shared_ptr<T> answer;
    {
      platform::MutexLock lock(mutex_);
      if (model_ && uid_ == uid) {
        answer = model_;  // another caller made it meanwhile
      } else {
        replaced = std::move(model_);
        model_ = made;
        uid_ = uid;
        registerReset = !registered_;
        registered_ = true;
        answer = made;
      }
    }
    if (registerReset) platform::Singletons::add(name, reset);
    return answer;
  }

  // Forgets the model; it is released outside the lock.
  void reset() {
    std::shared_ptr<T> old;
    {
      platform::MutexLock lock(mutex_);
      old.swap(model_);
      uid_ = 0;
      registered_ = false;
    }
  }

 private:
  platform::Mutex mutex_;
  std::shared_ptr<T> model_ GUARDED_BY(mutex_);
  uint32_t uid_ GUARDED_BY(mutex_) = 0;
  bool registered_ GUARDED_BY(mutex_) = false;
};
