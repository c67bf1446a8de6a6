#include "service/types/account/CoreStorage.h"

#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"

CoreStorage& CoreStorage::sharedObject() { return platform::SharedObject<CoreStorage>::get("CoreStorage"); }

std::shared_ptr<CoreStorage> CoreStorage::shared() {
  return platform::SharedObject<CoreStorage>::shared("CoreStorage");
}

void CoreStorage::resetSharedObject() { platform::SharedObject<CoreStorage>::reset(); }

std::shared_ptr<AuthStorage> CoreStorage::authStorage() {
  platform::MutexLock lock(mutex_);
  if (!authStorage_) authStorage_ = std::make_shared<AuthStorage>();
  return authStorage_;
}

void CoreStorage::setAuthStorage(std::shared_ptr<AuthStorage> storage) {
  platform::MutexLock lock(mutex_);
  authStorage_ = std::move(storage);
}
