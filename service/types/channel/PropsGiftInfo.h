#pragma once
// One props gift given in the channel (kind, count, giver, receiver, free or paid), from the channel's props
// notices and the entertainment model, shown in the room's text and the live screen's gift items.
#include <cstdint>
#include <string>

#include "platform/foundation/Object.h"

// One props gift given in the channel.
class PropsGiftInfo : public platform::Object {
 public:
  std::string className() const override { return "PropsGiftInfo"; }

  uint32_t giftType = 0;
  uint32_t count = 0;
  uint32_t fromUid = 0;
  uint32_t toUid = 0;
  std::string fromNickName;
  std::string toNickName;
  bool isFree = false;
};
