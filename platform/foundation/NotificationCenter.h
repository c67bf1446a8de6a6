#pragma once
// The process's named events (lifecycle, keyboard, login and message notices): observers registered by name
// and sender, posted to synchronously on the posting thread; screens and services talk through it.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace platform {

struct Notification {
  std::string name;
  std::shared_ptr<Object> sender;
  Value userInfo;  // a dictionary, or None
};

// Named events. Posting is synchronous, on the posting thread, to observers in registration order.
class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();
  static void resetSharedObject();

  // An empty name observes every notification; a sender restricts delivery to that sender.
  void addObserver(const void* observer, const std::string& name, Handler handler,
                   const Object* sender = nullptr);
  void removeObserver(const void* observer);
  void removeObserver(const void* observer, const std::string& name);

  void post(const Notification& notification);
  void post(const std::string& name, std::shared_ptr<Object> sender = nullptr, Value userInfo = Value());

  size_t observerCount() const;

 private:
  struct Entry {
    const void* observer;
    std::string name;
    const Object* sender;
    Handler handler;
    std::atomic<bool> alive{true};
  };
  mutable platform::Mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_ GUARDED_BY(mutex_);
};

}  // namespace platform
