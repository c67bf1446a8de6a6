#pragma once
// The sub-channel passwords the user entered successfully, kept per channel in an owner-only file, so the
// sub-channel screen can enter a protected sub-channel again without asking.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// The sub-channel passwords the user entered successfully, remembered per channel. They are secrets: kept
// in an owner-only file of the preferences directory (<preferences>/channel_passwords.json), apart from the
// user defaults, and never logged. A password an older build left in the user defaults (under
// keyForSid) moves into that file when it is first read.
class ChannelPasswordModel : public platform::Object {
 public:
  std::string className() const override { return "ChannelPasswordModel"; }

  std::optional<std::string> getChannelPassword(int32_t sid) const;
  void saveChannelPassword(int32_t sid, const std::string& password);

  static std::string keyForSid(int32_t sid);
  static std::string storePath();
};
