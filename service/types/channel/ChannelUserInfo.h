#pragma once
// One channel user (nickname, gender, VIP, noble, card image, roles per channel) as the front end's user
// answers describe him; the channel model keeps them and the room's user lists show them.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"

// One user of a channel as the channel client knows him: his card and his roles, one entry per channel.
class ChannelUserInfo : public platform::Object {
 public:
  struct RoleEntry {
    uint32_t sid = 0;
    int32_t rank = 0;
  };

  std::string className() const override { return "ChannelUserInfo"; }

  uint32_t uid = 0;
  std::string nickname;
  int32_t gender = 0;  // 1 male
  uint32_t vipGrade = 0;
  uint32_t vipType = 0;
  std::optional<std::string> displayImage;
  std::optional<std::string> channelCardImageUrl;
  uint32_t nobleGrade = 0;  // 0: none
  // Flowers received while first in a speaker queue.
  uint32_t micqueueFlowerCount = 0;
  std::vector<RoleEntry> roles;

  bool isVip() const { return vipGrade != 0; }
};
