#pragma once
// A sub-channel's speaker queue state (held, closed, the first user's turn and its countdown), kept by the
// channel model from the queue's pushes and shown in the channel room.
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/core/Clock.h"
#include "platform/foundation/Object.h"

// The state of a sub-channel's speaker queue: held by a manager, closed to joining, and the first user's
// remaining and granted seconds. The turn keeps its end, so the seconds left are the end minus now however
// often anyone looks; while a manager holds the queue the countdown stands at the value it had.
class ChannelMicqueueInfo : public platform::Object {
 public:
  std::string className() const override { return "ChannelMicqueueInfo"; }

  bool isMute() const { return isMute_; }
  // A hold notes what is left and keeps it; its end restarts the countdown from there.
  void setIsMute(bool mute) {
    if (mute == isMute_) return;
    if (mute)
      heldRemainMs_ = remainMs();
    else
      turnEndMs_ = nowMs() + heldRemainMs_;
    isMute_ = mute;
  }

  bool isDisabled = false;
  uint32_t totoalTime = 0;

  // Seconds left of the first user's turn, never below 0; a started second counts as still to come.
  uint32_t remainTime() const { return static_cast<uint32_t>((remainMs() + 999) / 1000); }
  // The turn has `seconds` left from now (while held: the countdown stands at `seconds`).
  void setRemainTime(uint32_t seconds) {
    const int64_t ms = int64_t{seconds} * 1000;
    if (isMute_)
      heldRemainMs_ = ms;
    else
      turnEndMs_ = nowMs() + ms;
  }

 private:
  static int64_t nowMs() { return platform::Clock::current().monotonicMs(); }
  int64_t remainMs() const { return isMute_ ? heldRemainMs_ : std::max<int64_t>(0, turnEndMs_ - nowMs()); }

  bool isMute_ = false;
  int64_t turnEndMs_ = 0;     // monotonic, while the countdown runs
  int64_t heldRemainMs_ = 0;  // while held
};
