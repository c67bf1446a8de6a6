#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>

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
    std::lock_guard<std::recursive_mutex> lock(mutex());
    auto& p = slot();
    if (!p) {
      p = std::make_shared<T>();
      Singletons::add(name, [] { reset(); });
    }
    return *p;
  }
  static std::shared_ptr<T> shared(const char* name) {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    get(name);
    return slot();  // copied under the lock: another thread may be resetting the slot
  }
  static void reset() {
    std::shared_ptr<T> old;
    {
      std::lock_guard<std::recursive_mutex> lock(mutex());
      old.swap(slot());
    }
  }
  static bool exists() {
    std::lock_guard<std::recursive_mutex> lock(mutex());
    return slot() != nullptr;
  }

 private:
  static std::shared_ptr<T>& slot() {
    static std::shared_ptr<T> p;
    return p;
  }
  static std::recursive_mutex& mutex() {
    static std::recursive_mutex m;
    return m;
  }
};

}  // namespace platform
