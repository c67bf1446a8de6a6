#pragma once
// The confirmation of coin deductions that carry a confirmation address: fetches the enciphered data from
// the address, hands it to the confirmation alert, sends the user's choice enciphered to the data's callback
// address and announces the answer to the channel room. Owned by the entertainment model; reached only
// through notifications. Main thread only.
#include <map>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/net/UrlLoader.h"
#include "service/shop/EntModelHooks.h"

inline constexpr const char* kPaymentConfirmGetDataNotificationName = "kkPaymentConfirmGetDataNotificationName";
inline constexpr const char* kPaymentDidConfirmNotificationName = "kPaymentDidConfirmNotificationName";
inline constexpr const char* kPaymentConfirmErrorNotificationName = "kPaymentConfirmErrorNotificationName";
inline constexpr const char* kPaymentConfirmResultNotificationName = "kPaymentConfirmResultNotificationName";
inline constexpr const char* kNotifyPaymentConfirmResultInfo = "kNotifyPaymentConfirmResultInfo";

class PaymentConfirm {
 public:
  explicit PaymentConfirm(EntModelHooks hooks);
  ~PaymentConfirm();
  PaymentConfirm(const PaymentConfirm&) = delete;
  PaymentConfirm& operator=(const PaymentConfirm&) = delete;

  // "%s=%s" after a trailing "?", else "&%s=%s".
  static void addUrlParam(std::string& url, const std::string& key, const std::string& value);
  static void appendTail(std::string& url, const std::string& tail) { url += tail; }
  // The choice text of a confirm type (0 agree, 1 agree and stop asking, 2 decline).
  static std::string choiceText(int confirmType, const std::string& urlType, const std::string& urlKey);

  const std::map<std::string, platform::Value::Dictionary>& pending() const { return pending_; }

 private:
  void onPaymentConfirmHandler(const platform::Notification& n);
  void didPaymentConfirmHandler(const platform::Notification& n);
  void onPaymentConfirmErrorHandler(const platform::Notification& n);

  EntModelHooks hooks_;
  std::map<std::string, platform::Value::Dictionary> pending_;
  platform::UrlLoader loader_;
};
