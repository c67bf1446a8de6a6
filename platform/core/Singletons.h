#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/core/ThreadAnnotations.h"

namespace platform {

// Registry of the process's shared objects, so tests can start each case from a clean state.
// A singleton registers its reset function on first use; resetAll() runs them in reverse creation order.
class Singletons {
 public:
  static void add(const std::string& name, std::function<void()> reset);
  static void resetAll();
  static size_t count();
};

// Helper for the common shape:
//   static Foo& sharedObject() { return platform::SharedObject<Foo>::get("Foo"); }
//   static void resetSharedObject() { platform::SharedObject<Foo>::reset(); }
template <class T>
class SharedObject {
 public:
  static T& get(const char* name) {
    MutexLock lock(mutex());
    return *getLocked(name);
  }
  static std::shared_ptr<T> shared(const char* name) {
    MutexLock lock(mutex());
    return getLocked(name);  // copied under the lock: another thread may be resetting the slot
  }
  static void reset() {
    std::shared_ptr<T> old;
    {
      MutexLock lock(mutex());
      old.swap(slot());
    }
  }
  static bool exists() {
    MutexLock lock(mutex());
    return slot() != nullptr;
  }

 private:
  // The slot, made on first use. The object is built under the lock, and nothing a shared object's
  // construction does asks for its own class's slot again, so the lock is a plain one.
  static const std::shared_ptr<T>& getLocked(const char* name) REQUIRES(mutex()) {
    auto& p = slot();
    if (!p) {
      p = std::make_shared<T>();
      Singletons::add(name, [] { reset(); });
    }
    return p;
  }
  static std::shared_ptr<T>& slot() {
    static std::shared_ptr<T> p;
    return p;
  }
  static Mutex& mutex() {
    static Mutex m;
    return m;
  }
};

}  // namespace platform
