#pragma once
// One online client of the own account (type, phone kind, time, description) as the IM service reports the
// account's other terminals to the IM model.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"

// The service's client type of the phone client.
inline constexpr uint32_t kImClientTypePhone = 1;

// One online client (terminal) of the own account.
class ImClientInfo : public platform::Object {
 public:
  // An empty description and the current time in whole seconds; the rest absent.
  ImClientInfo();
  std::string className() const override { return "ImClientInfo"; }

  std::optional<uint32_t> clientType() const { return clientType_.get(); }
  void setClientType(std::optional<uint32_t> v) { clientType_.set(v); }
  // Seconds since 1970, as the service sends it.
  std::optional<uint32_t> timestamp() const { return timestamp_.get(); }
  void setTimestamp(std::optional<uint32_t> v) { timestamp_.set(v); }
  std::string description() const { return description_.get(); }
  void setDescription(std::string v) { description_.set(std::move(v)); }
  // Phone clients only: the phone kind, 0, 2, 3 or 4.
  std::optional<int32_t> phoneType() const { return phoneType_.get(); }
  void setPhoneType(std::optional<int32_t> v) { phoneType_.set(v); }
  std::optional<uint32_t> userStatus() const { return userStatus_.get(); }
  void setUserStatus(std::optional<uint32_t> v) { userStatus_.set(v); }

 private:
  AtomicValue<std::optional<uint32_t>> clientType_;
  AtomicValue<std::optional<uint32_t>> timestamp_;
  AtomicValue<std::string> description_;
  AtomicValue<std::optional<int32_t>> phoneType_;
  AtomicValue<std::optional<uint32_t>> userStatus_;
};
