#pragma once
// The tasks of the audio engine's network loop. FixedTimer<N> fires every N seconds while it stays valid
// (N = 0: at the loop's next timer pass); OneShotTimer fires once after the delay it was armed with. Both are
// seconds timers of the loop, so their resolution is the loop's once-per-second pass. A task's body does
// nothing when the task is not valid; a one-off task makes itself invalid, and the loop then drops it.
#include <atomic>
#include <functional>
#include <utility>

#include "media/runtime/TimerHandler.h"

namespace audiosdk {

template <int N>
class FixedTimer : public kivomobile_network::TimerHandler {
 public:
  FixedTimer() { InitTimer(N); }
  bool isValid() const { return valid_; }
  // Making it valid counts the period from now.
  void setValid(bool v) {
    valid_ = v;
    if (v) InitTimer(N);
  }
  bool Timer() override { return onTimer(); }
  virtual bool onTimer() = 0;

 private:
  std::atomic<bool> valid_{true};
};

// A task whose body is a function: it runs while valid and answers whether it stays valid.
template <int N>
class FunctionTimer final : public FixedTimer<N> {
 public:
  explicit FunctionTimer(std::function<void()> body = {}) : body_(std::move(body)) {}
  void setBody(std::function<void()> body) { body_ = std::move(body); }
  bool onTimer() override {
    if (!this->isValid()) return false;
    if (body_) body_();
    return this->isValid();
  }

 private:
  std::function<void()> body_;
};

class OneShotTimer : public kivomobile_network::TimerHandler {
 public:
  OneShotTimer() { InitTimer(0); }
  bool isValid() const { return valid_; }
  void setValid(bool v, int seconds) {
    valid_ = v;
    if (v) InitTimer(seconds);
  }
  // Runs the body once when valid; the loop always drops the task afterwards.
  bool Timer() override {
    if (valid_.exchange(false)) onTimer();
    return false;
  }
  virtual void onTimer() = 0;

 private:
  std::atomic<bool> valid_{false};
};

class FunctionOneShot final : public OneShotTimer {
 public:
  explicit FunctionOneShot(std::function<void()> body = {}) : body_(std::move(body)) {}
  void setBody(std::function<void()> body) { body_ = std::move(body); }
  void onTimer() override {
    if (body_) body_();
  }

 private:
  std::function<void()> body_;
};

}  // namespace audiosdk
