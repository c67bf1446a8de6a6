#pragma once
// The user's side of the confirmation of coin deductions: turns the payment confirmation's data into an
// alert (the consent question, or information when the deduction cannot go on) and posts the answer.
// One shared instance, made on first use; the channel room takes it when it is made so that it listens.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alerts.h"

class AlertView;

class PaymentConfirmController : public platform::Object, private platform::AlertViewDelegate {
 public:
  static PaymentConfirmController& sharedInstance();
  static void resetSharedObject();
  PaymentConfirmController();
  ~PaymentConfirmController() override;
  std::string className() const override { return "PaymentConfirmController"; }

  void postPaymentConfirmNotification(const std::string& name, int confirmType, const platform::Value& urlKey,
                                      const std::optional<int64_t>& tag);

 private:
  void onGetData(const platform::Value& info);
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;
  void didDismissWithButtonIndex(platform::AlertView& alert, int index) override;

  std::vector<std::shared_ptr<AlertView>> shown_;
};
