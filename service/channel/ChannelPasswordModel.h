#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// The sub-channel passwords the user entered successfully, remembered per channel in the user defaults.
// They are secrets: never logged.
class ChannelPasswordModel : public platform::Object {
 public:
  std::string className() const override { return "ChannelPasswordModel"; }

  std::optional<std::string> getChannelPassword(int32_t sid) const;
  void saveChannelPassword(int32_t sid, const std::string& password);

  static std::string keyForSid(int32_t sid);
};
