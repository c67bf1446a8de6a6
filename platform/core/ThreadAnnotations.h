#pragma once
// Lock annotations checked by clang's -Wthread-safety: a member says which lock guards it, a function says
// which lock it needs held or must not hold. Under compilers without the analysis they expand to nothing.
//
//   class Counter {
//     platform::Mutex mutex_;
//     int value_ GUARDED_BY(mutex_) = 0;
//    public:
//     void add() EXCLUDES(mutex_) { platform::MutexLock hold(mutex_); ++value_; }
//   };
#include <cassert>
#include <mutex>
#include <thread>

#if defined(__clang__) && !defined(SWIG)
#define KIVO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KIVO_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(name) KIVO_THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY KIVO_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(lock) KIVO_THREAD_ANNOTATION(guarded_by(lock))
#define PT_GUARDED_BY(lock) KIVO_THREAD_ANNOTATION(pt_guarded_by(lock))
#define ACQUIRED_BEFORE(...) KIVO_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) KIVO_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) KIVO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) KIVO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) KIVO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) KIVO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) KIVO_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(lock) KIVO_THREAD_ANNOTATION(assert_capability(lock))
#define RETURN_CAPABILITY(lock) KIVO_THREAD_ANNOTATION(lock_returned(lock))
#define NO_THREAD_SAFETY_ANALYSIS KIVO_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace platform {

// A plain (non-recursive) mutex the analysis knows; std::mutex of libstdc++ carries no annotations.
class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  // The underlying mutex, for a condition variable's wait (the analysis cannot follow that wait).
  std::mutex& native() { return mutex_; }

 private:
  std::mutex mutex_;
};

// Holds a Mutex for the enclosing scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// Holds a Mutex for the enclosing scope in a form a std::condition_variable waits on. A wait lets the mutex
// go and takes it again before it returns, so to the analysis the mutex stays held; test the guarded state
// in a loop around wait(native()) rather than in a predicate, which the analysis checks apart.
class SCOPED_CAPABILITY CondMutexLock {
 public:
  explicit CondMutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.native()) {}
  ~CondMutexLock() RELEASE() {}
  CondMutexLock(const CondMutexLock&) = delete;
  CondMutexLock& operator=(const CondMutexLock&) = delete;
  std::unique_lock<std::mutex>& native() { return lock_; }
  // Lets the mutex go for a stretch of the scope (to call out) and takes it back.
  void unlock() RELEASE() { lock_.unlock(); }
  void lock() ACQUIRE() { lock_.lock(); }

 private:
  std::unique_lock<std::mutex> lock_;
};

// A mutex its holder may take again, for code whose callbacks re-enter it (a loopback server's handlers
// calling back into the server). The analysis sees a plain capability: members say it guards them, and it is
// taken through RecursiveMutexLock. Prefer Mutex wherever the recursion is not needed.
class CAPABILITY("mutex") RecursiveMutex {
 public:
  RecursiveMutex() = default;
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

// Holds a RecursiveMutex for the enclosing scope; the adopting form takes over a lock already won by
// try_lock().
class SCOPED_CAPABILITY RecursiveMutexLock {
 public:
  explicit RecursiveMutexLock(RecursiveMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  RecursiveMutexLock(RecursiveMutex& mutex, std::adopt_lock_t) REQUIRES(mutex) : mutex_(mutex) {}
  ~RecursiveMutexLock() RELEASE() { mutex_.unlock(); }
  RecursiveMutexLock(const RecursiveMutexLock&) = delete;
  RecursiveMutexLock& operator=(const RecursiveMutexLock&) = delete;

 private:
  RecursiveMutex& mutex_;
};

// Marks an object that lives on one thread: the first call to check() binds it to the calling thread and
// every later call asserts (in builds with assertions) that it comes from the same thread. detach() lets
// the next caller bind it again, for an object handed over to another thread once.
class ThreadChecker {
 public:
  bool calledOnValidThread() EXCLUDES(mutex_) {
    MutexLock hold(mutex_);
    if (owner_ == std::thread::id()) owner_ = std::this_thread::get_id();
    return owner_ == std::this_thread::get_id();
  }
  void check() { assert(calledOnValidThread() && "called from a thread other than the object's own"); }
  void detach() EXCLUDES(mutex_) {
    MutexLock hold(mutex_);
    owner_ = std::thread::id();
  }

 private:
  Mutex mutex_;
  std::thread::id owner_ GUARDED_BY(mutex_);
};

}  // namespace platform
