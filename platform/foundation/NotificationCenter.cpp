/*
 * Keeps registrations in one list under a mutex and delivers each posted notification
 * synchronously to those that match. Posting copies the matching entries while it holds the lock
 * and runs their handlers after releasing it, so a handler may itself add, remove or post. Removal
 * erases an entry and also clears its alive flag, which a delivery already under way checks before
 * each call.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
  return SharedObject<NotificationCenter>::get("NotificationCenter");
}

void NotificationCenter::resetSharedObject() { SharedObject<NotificationCenter>::reset(); }

// Nothing is deduplicated: registering the same observer and name twice keeps two entries, and a
// matching post calls both handlers.
void NotificationCenter::addObserver(const void* observer, const std::string& name, Handler handler,
                                     const Object* sender) {
  auto e = std::make_shared<Entry>();
  e->observer = observer;
  e->name = name;
  e->sender = sender;
  e->handler = std::move(handler);
  platform::MutexLock lock(mutex_);
  entries_.push_back(std::move(e));
}

void NotificationCenter::removeObserver(const void* observer) {
  platform::MutexLock lock(mutex_);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const std::shared_ptr<Entry>& e) {
                                  if (e->observer != observer) return false;
                                  // A post in progress shares ownership of this entry, so erasing
                                  // it from the list would not stop the call; the flag does.
                                  e->alive = false;
                                  return true;
                                }),
                 entries_.end());
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
  platform::MutexLock lock(mutex_);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const std::shared_ptr<Entry>& e) {
                                  if (e->observer != observer || e->name != name) return false;
                                  e->alive = false;
                                  return true;
                                }),
                 entries_.end());
}

void NotificationCenter::post(const Notification& n) {
  std::vector<std::shared_ptr<Entry>> matching;
  {
    platform::MutexLock lock(mutex_);
    for (auto& e : entries_) {
      if (!e->name.empty() && e->name != n.name) continue;
      // Senders are compared by address, so an entry with a sender also skips a post whose sender
      // is null.
      if (e->sender && e->sender != n.sender.get()) continue;
      // The copied pointer keeps the handler alive even if it removes its own registration while
      // running.
      matching.push_back(e);
    }
  }
  // An observer removed by an earlier handler of this post is not called.
  for (auto& e : matching)
    if (e->alive) e->handler(n);
}

void NotificationCenter::post(const std::string& name, std::shared_ptr<Object> sender, Value userInfo) {
  post(Notification{name, std::move(sender), std::move(userInfo)});
}

size_t NotificationCenter::observerCount() const {
  platform::MutexLock lock(mutex_);
  return entries_.size();
}

}  // namespace platform
