#pragma once
// The beat of what a screen shows moving by itself (a caret's blink, a spinner's turn): steps of the
// platform clock's monotonic time, counted from the clock's origin, so that what is drawn at a moment is the
// same whoever draws it, and a picture taken at a chosen time of the clock shows a chosen step.
#include <cstdint>

#include "platform/core/RunLoop.h"
#include "platform/core/Types.h"

namespace platform {

// Calls its block on the main loop at each new step of the clock while started. Main thread only; the
// owner stops it or lets it die.
class Ticker {
 public:
  Ticker(int stepsPerSecond, Block tick);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  void start();
  void stop();
  bool isRunning() const { return running_; }
  // The step the clock is in now: whole 1/stepsPerSecond of its monotonic time.
  static int64_t currentStep(int stepsPerSecond);

  // While one lives, no ticker keeps a timer on the main loop: one who waits for the screen to settle
  // (the test driver) finds only the screen's own work, not a beat that goes on for ever. When the last
  // ends, every started ticker ticks once, for a step it may have passed, and beats on.
  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
  };

 private:
  void scheduleNext();
  void cancelPending();
  int stepsPerSecond_;
  Block tick_;
  bool running_ = false;
  RunLoop::Id pending_ = 0;
};

}  // namespace platform
