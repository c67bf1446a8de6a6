#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// The facts of one channel (top channel or sub-channel) as the channel client knows them.
class ChannelBaseInfo : public platform::Object {
 public:
  std::string className() const override { return "ChannelBaseInfo"; }

  uint32_t sid() const { return sid_; }
  void setSid(uint32_t v) { sid_ = v; }
  // Users online in the channel.
  uint32_t count() const { return count_; }
  void setCount(uint32_t v) { count_ = v; }
  // The channel's name; absent while not yet known.
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> v) { name_ = std::move(v); }

 private:
  uint32_t sid_ = 0;
  uint32_t count_ = 0;
  std::optional<std::string> name_;
};
