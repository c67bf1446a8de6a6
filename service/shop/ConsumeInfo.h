#pragma once
// One coin deduction the entertainment channel asks the user to confirm in the channel room (order, money
// type, amount, notice text), answered back through the entertainment model.
#include <cstdint>
#include <string>

#include "platform/core/Types.h"
#include "platform/foundation/Object.h"

// One coin deduction that the service asks the user to confirm on the entertainment channel itself (a
// request without a confirmation address); the channel room shows `notifyText` and answers through the
// entertainment model, which sends back `orderId`, `uid` and `appData`.
class ConsumeInfo : public platform::Object {
 public:
  std::string className() const override { return "ConsumeInfo"; }

  const std::string& orderId() const { return orderId_; }
  void setOrderId(const std::string& v) { orderId_ = v; }
  uint32_t moneyType() const { return moneyType_; }
  void setMoneyType(uint32_t v) { moneyType_ = v; }
  uint32_t uid() const { return uid_; }
  void setUid(uint32_t v) { uid_ = v; }
  const platform::Bytes& appData() const { return appData_; }
  void setAppData(const platform::Bytes& v) { appData_ = v; }
  uint32_t amount() const { return amount_; }
  void setAmount(uint32_t v) { amount_ = v; }
  const std::string& notifyText() const { return notifyText_; }
  void setNotifyText(const std::string& v) { notifyText_ = v; }

 private:
  std::string orderId_;
  uint32_t moneyType_ = 0;
  uint32_t uid_ = 0;
  platform::Bytes appData_;
  uint32_t amount_ = 0;
  std::string notifyText_;
};
