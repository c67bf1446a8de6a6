#pragma once
// The result code the channel model posts as the object of its sub-channel change notification.
#include <cstdint>
#include <string>

#include "platform/foundation/Object.h"

// A result carried as a notification's object (the sub-channel change result).
class ChannelResultNumber : public platform::Object {
 public:
  explicit ChannelResultNumber(int32_t value = 0) : value_(value) {}
  std::string className() const override { return "ChannelResultNumber"; }
  int32_t intValue() const { return value_; }

 private:
  int32_t value_;
};
