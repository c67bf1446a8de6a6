#pragma once
// What work off the main thread holds of an object that lives on the main thread (a model, a screen, a
// callback that keeps one): let go on the main thread, so that a worker is never the last owner of such an
// object and its destructor always runs where the object lives.
#include <utility>

#include "platform/core/RunLoop.h"

namespace platform {

// Lets `held` go on the main thread: at once when called there, else on a later turn of the main queue.
// `held` is empty afterwards. For shared pointers and blocks.
template <class T>
void releaseOnMain(T& held) {
  if (!held) return;
  T dropped = std::move(held);
  held = T();
  if (RunLoop::isMainThread()) return;
  RunLoop::main().post([dropped = std::move(dropped)] {});
}

// A strong reference (or a block) for a task that runs off the main thread: whichever thread drops a copy,
// what it holds is let go on the main thread.
//   queue->async([self = platform::MainReleased(shared_from_this())] { self->work(); });
template <class T>
class MainReleased {
 public:
  MainReleased() = default;
  explicit MainReleased(T held) : held_(std::move(held)) {}
  MainReleased(const MainReleased&) = default;
  MainReleased(MainReleased&& other) noexcept : held_(std::move(other.held_)) { other.held_ = T(); }
  // The value replaced is let go on the main thread too (by `other`, which takes it).
  MainReleased& operator=(MainReleased other) noexcept {
    std::swap(held_, other.held_);
    return *this;
  }
  ~MainReleased() { releaseOnMain(held_); }

  const T& get() const { return held_; }
  const T& operator*() const { return held_; }
  // For a shared pointer, `held->member` reaches the object.
  const T& operator->() const { return held_; }
  explicit operator bool() const { return static_cast<bool>(held_); }

 private:
  T held_{};
};

}  // namespace platform
