#pragma once
// A user's presence (state, platform, network) as the IM service reports it for buddies and profiles.
#include <cstdint>
#include <string>

#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"

// A user's presence as the IM service reports it. The codes are the service's, passed through unchanged.
class UserStatus : public platform::Object {
 public:
  std::string className() const override { return "UserStatus"; }

  int32_t state() const { return state_.get(); }
  void setState(int32_t v) { state_.set(v); }
  int32_t platform() const { return platform_.get(); }
  void setPlatform(int32_t v) { platform_.set(v); }
  int32_t network() const { return network_.get(); }
  void setNetwork(int32_t v) { network_.set(v); }

  // Presence codes 1 and 2 mean offline; every other code (0 and negative ones included) is online.
  bool isOnline() const;

 private:
  AtomicValue<int32_t> state_;
  AtomicValue<int32_t> platform_;
  AtomicValue<int32_t> network_;
};
