#pragma once
// One speaker of a free-talk sub-channel and whether his voice is coming now, as the channel model reports
// it and the channel room's speaker list shows it.
#include <cstdint>
#include <string>

#include "platform/foundation/Object.h"

// One speaker of a free-talk sub-channel: who, and whether his voice is coming now.
class ChannelFreeStyleSpeakingUserInfo : public platform::Object {
 public:
  std::string className() const override { return "ChannelFreeStyleSpeakingUserInfo"; }

  int32_t uid = 0;
  bool isSpeaking = false;
};
