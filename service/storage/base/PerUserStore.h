#pragma once
// The slot that keeps one per-user store (IM, private channel store) with the uid it was built for, and
// replaces it when another user signs in.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"

// The slot of a per-user store: one store, kept with the user id it was built for, replaced when it is asked
// for under another user id. Check and replace happen under the slot's lock (the class-wide lock of the
// store). The replaced store is only released: its queued blocks still run and their callbacks still
// arrive. A slot that gets a store registers its reset with platform::Singletons under `name`. Keep slots
// in static storage.
template <class Store>
class PerUserStore {
 public:
  using Factory = std::function<std::shared_ptr<Store>(uint32_t uid)>;

  PerUserStore() : PerUserStore("PerUserStore") {}
  explicit PerUserStore(std::string name) : name_(std::move(name)) {}

  // The store for the user id `currentUid` answers now; built with `make` when there is none yet or when
  // the one in place was built for another user id.
  std::shared_ptr<Store> storeFor(const std::function<uint32_t()>& currentUid, const Factory& make) {
    std::shared_ptr<Store> replaced;  // released after the lock
    platform::MutexLock lock(mutex_);
    const uint32_t uid = currentUid();
    if (store_ && uid_ == uid) return store_;
    if (!store_) platform::Singletons::add(name_, [this] { reset(); });
    replaced = std::move(store_);
    uid_ = uid;
    store_ = make(uid);
    return store_;
  }

  std::shared_ptr<Store> current() const {
    platform::MutexLock lock(mutex_);
    return store_;
  }

  void reset() {
    std::shared_ptr<Store> old;
    platform::MutexLock lock(mutex_);
    old.swap(store_);
    uid_ = 0;
  }

 private:
  const std::string name_;
  mutable platform::Mutex mutex_;
  std::shared_ptr<Store> store_ GUARDED_BY(mutex_);
  uint32_t uid_ GUARDED_BY(mutex_) = 0;
};
