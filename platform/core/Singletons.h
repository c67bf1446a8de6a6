#pragma once
// The registry of the process's shared objects (the sharedObject() of managers and services) and the template
// that makes them, so that every test case starts from fresh ones after resetAll().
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
//
// A process that ends without resetAll() (a std::exit, a return from main before the release) destroys the
// shared objects with its statics, in the reverse order in which their storage was made. The storage of an
// object is therefore made after its first construction has finished: the shared objects its constructor
// used are made and stored first, so at exit it goes before them, as with resetAll().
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
      if (slot_) old.swap(*slot_);
    }
  }
  static bool exists() {
    MutexLock lock(mutex());
    return slot_ && *slot_;
  }

 private:
  // The slot, made on first use. The object is built under the lock, and nothing a shared object's
  // construction does asks for its own class's slot again, so the lock is a plain one.
  static const std::shared_ptr<T>& getLocked(const char* name) REQUIRES(mutex()) {
    if (!slot_ || !*slot_) {
      auto made = std::make_shared<T>();
      slot_ = &storage();
      *slot_ = std::move(made);
      Singletons::add(name, [] { reset(); });
    }
    return *slot_;
  }
  // First called once an object is built; a later object after a reset keeps the storage's place.
  static std::shared_ptr<T>& storage() {
    static std::shared_ptr<T> p;
    return p;
  }
  static Mutex& mutex() {
    static Mutex m;
    return m;
  }
  // Constant-initialised, never destroyed: null until the first object is stored.
  static inline std::shared_ptr<T>* slot_ = nullptr;
};

}  // namespace platform
