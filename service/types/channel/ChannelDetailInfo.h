#pragma once
// A channel's settings from the front end's sub-channel details (speaking style, text and guest limits,
// password, sort, codec), applied field by field by the channel model.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// The settings of one channel as the front end describes them. A change from the front end carries only the
// fields that changed; the channel model applies it field by field.
class ChannelDetailInfo : public platform::Object {
 public:
  std::string className() const override { return "ChannelDetailInfo"; }

  // Speaking style: 0 free talk, 1 chairman only, 2 speaker queue; -1 while unknown.
  int32_t style = -1;
  bool guestCanJoinMicqueue = false;
  bool subMemberOnly = false;
  bool textLimitEnabled = false;
  int32_t textLimitInterval = 0;
  bool textLimitGuestOnly = false;
  bool guestLimitEnabled = false;
  int32_t guestInitialWaitTime = 0;
  int32_t guestMaxTextLength = 0;
  bool guestCannotSpeak = false;
  bool guestCannotEnter = false;
  bool forbiddenGuestInTopChannel = false;
  bool hasPassword = false;
  uint32_t pid = 0;
  int32_t sort = 0;
  int32_t codecRate = -1;
  int32_t transMode = 0;
  uint32_t numOfLow = 0;
};
