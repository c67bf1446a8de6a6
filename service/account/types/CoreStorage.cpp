/*
 * Serves one process-wide store object that builds its AuthStorage on first use and lets callers
 * replace it, both under one mutex.
 */
#include "service/account/types/CoreStorage.h"

#include "platform/core/Singletons.h"

CoreStorage& CoreStorage::sharedObject() { return platform::SharedObject<CoreStorage>::get("CoreStorage"); }

std::shared_ptr<CoreStorage> CoreStorage::shared() {
  return platform::SharedObject<CoreStorage>::shared("CoreStorage");
}

void CoreStorage::resetSharedObject() { platform::SharedObject<CoreStorage>::reset(); }

// Check and creation share one lock, so two threads making the first call together get the same
// instance.
std::shared_ptr<AuthStorage> CoreStorage::authStorage() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!authStorage_) authStorage_ = std::make_shared<AuthStorage>();
  return authStorage_;
}

// Passing null makes the next authStorage() call build a fresh one.
void CoreStorage::setAuthStorage(std::shared_ptr<AuthStorage> storage) {
  std::lock_guard<std::mutex> lock(mutex_);
  authStorage_ = std::move(storage);
}
