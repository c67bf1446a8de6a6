#include "ui/shop/PaymentConfirmController.h"

#include <algorithm>

#include "platform/core/Dispatch.h"
#include "platform/core/Singletons.h"
#include "service/shop/PaymentConfirm.h"
#include "ui/shell/AlertView.h"

namespace {

constexpr int kConsentAlertTag = 0;
constexpr int kInformationAlertTag = 1;

}  // namespace

PaymentConfirmController& PaymentConfirmController::sharedInstance() {
  return platform::SharedObject<PaymentConfirmController>::get("PaymentConfirmController");
}

void PaymentConfirmController::resetSharedObject() { platform::SharedObject<PaymentConfirmController>::reset(); }

PaymentConfirmController::PaymentConfirmController() {
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kPaymentConfirmGetDataNotificationName, [this](const platform::Notification& n) {
        // Alerts are made on the main queue, whatever thread posted the data.
        const platform::Value info = n.userInfo;
        platform::DispatchQueue::main()->async([this, info] { onGetData(info); });
      });
}

PaymentConfirmController::~PaymentConfirmController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  for (const auto& alert : shown_) alert->setDelegate(nullptr);
}

void PaymentConfirmController::onGetData(const platform::Value& info) {
  const bool fanPrivilege = info["tag"].asInt(0) > 0;
  const std::string title = fanPrivilege ? "开通粉丝特权" : "支付确认";
  const bool ask = info["success"].asBool() && info["code"].asInt(0) == 1;
  auto textOf = [&](const char* key) { return info[key].isString() ? info[key].asString() : std::string(); };
  std::shared_ptr<AlertView> alert;
  if (ask) {
    alert = std::make_shared<AlertView>(
        title, textOf("displayMessage"), static_cast<platform::AlertViewDelegate*>(this), "否",
        std::vector<std::string>{fanPrivilege ? "开通" : "是", fanPrivilege ? "开通，以后不再提醒" : "是，以后不再提醒"});
    alert->setTag(kConsentAlertTag);
  } else {
    alert = std::make_shared<AlertView>(title, textOf("info"), static_cast<platform::AlertViewDelegate*>(this), "确定");
    alert->setTag(kInformationAlertTag);
  }
  alert->setIdent(info["urlKey"]);
  if (info["tag"].isNoneOrNull())
    alert->setITag(std::nullopt);
  else
    alert->setITag(info["tag"].asInt(0));
  shown_.push_back(alert);
  alert->show();
}

void PaymentConfirmController::postPaymentConfirmNotification(const std::string& name, int confirmType,
                                                              const platform::Value& urlKey,
                                                              const std::optional<int64_t>& tag) {
  platform::Value::Dictionary info;
  info["confirmType"] = platform::Value(int64_t(confirmType));
  info["urlKey"] = urlKey;
  if (tag) info["tag"] = platform::Value(*tag);
  platform::NotificationCenter::defaultCenter().post(
      name, weak_from_this().lock(), platform::Value(std::move(info)));
}

void PaymentConfirmController::clickedButtonAtIndex(platform::AlertView& base, int index) {
  auto* alert = dynamic_cast<AlertView*>(&base);
  if (!alert) return;
  if (alert->tag() == kConsentAlertTag) {
    const int answer = index == 1 ? 0 : index == 2 ? 1 : 2;
    postPaymentConfirmNotification(kPaymentDidConfirmNotificationName, answer, alert->ident(), alert->iTag());
  } else {
    platform::Value::Dictionary info;
    info["urlKey"] = alert->ident();
    platform::NotificationCenter::defaultCenter().post(kPaymentConfirmErrorNotificationName, nullptr,
                                                       platform::Value(std::move(info)));
  }
}

void PaymentConfirmController::didDismissWithButtonIndex(platform::AlertView& base, int) {
  shown_.erase(std::remove_if(shown_.begin(), shown_.end(), [&](const auto& a) { return a.get() == &base; }),
               shown_.end());
}
