#pragma once
// One remembered sub-channel password (sub-channel id and password) as a row of the private channel store.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// The remembered password of one sub-channel.
class ChannelIdPassword : public platform::Object {
 public:
  std::string className() const override { return "ChannelIdPassword"; }

  // The sub-channel id.
  int32_t sid() const { return sid_; }
  void setSid(int32_t v) { sid_ = v; }
  const std::optional<std::string>& password() const { return password_; }
  void setPassword(std::optional<std::string> v) { password_ = std::move(v); }

 private:
  int32_t sid_ = 0;
  std::optional<std::string> password_;
};
