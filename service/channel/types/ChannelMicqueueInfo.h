#pragma once
#include <cstdint>
#include <string>

#include "platform/foundation/Object.h"

// The state of a sub-channel's speaker queue: held by a manager, closed to joining, and the first user's
// remaining and granted seconds.
class ChannelMicqueueInfo : public platform::Object {
 public:
  std::string className() const override { return "ChannelMicqueueInfo"; }

  bool isMute = false;
  bool isDisabled = false;
  uint32_t remainTime = 0;
  uint32_t totoalTime = 0;
};
