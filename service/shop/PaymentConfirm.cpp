#include "service/shop/PaymentConfirm.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/shop/DES3Util.h"
#include "utils/http/HttpTransfer.h"
#include "utils/http/HttpUtils.h"

namespace {

constexpr const char* kTag = "PaymentConfirm";
constexpr const char* kUrlKey = "KvBConfirmUrlKey";

bool isHttpAddress(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

std::string textOf(const platform::Value& v) {
  if (v.isString()) return v.asString();
  if (v.isNoneOrNull()) return {};
  return v.toJson();  // numbers as the JSON gave them
}

}  // namespace

PaymentConfirm::PaymentConfirm(EntModelHooks hooks) : hooks_(std::move(hooks)) {
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, "KvBConfirmNotification", [this](const platform::Notification& n) { onPaymentConfirmHandler(n); });
  center.addObserver(this, kPaymentDidConfirmNotificationName,
                     [this](const platform::Notification& n) { didPaymentConfirmHandler(n); });
  center.addObserver(this, kPaymentConfirmErrorNotificationName,
                     [this](const platform::Notification& n) { onPaymentConfirmErrorHandler(n); });
}

PaymentConfirm::~PaymentConfirm() {
  loader_.cancelAll();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  pending_.clear();
}

void PaymentConfirm::addUrlParam(std::string& url, const std::string& key, const std::string& value) {
  url += (!url.empty() && url.back() == '?') ? key + "=" + value : "&" + key + "=" + value;
}

std::string PaymentConfirm::choiceText(int confirmType, const std::string& urlType, const std::string& urlKey) {
  const char* confirm = confirmType == 2 ? "0" : "1";
  const char* settings = confirmType == 1 ? "1" : "0";
  std::string text = std::string("confirm=") + confirm;
  text += std::string("&deductSettings=") + settings;
  text += "&urlType=" + urlType;
  text += "&urlKey=" + urlKey;
  return text;
}

void PaymentConfirm::onPaymentConfirmHandler(const platform::Notification& n) {
  platform::assertMainThread();
  const platform::Value& address = n.userInfo[kUrlKey];
  if (!address.isString() || address.asString().empty()) return;
  const int64_t tag = n.userInfo["tag"].asInt(0);
  const std::string url = address.asString() + "&t=7";
  // Only web addresses from the service are fetched.
  if (!isHttpAddress(url)) {
    logError(kTag, "PaymentConfirm fail, error: %s", "not an http address");
    if (hooks_.showError) hooks_.showError("支付失败，请重试！");
    return;
  }
  // The loader is this object's: its completions never run once it is gone.
  loader_.get(url, [this, tag](const platform::UrlLoadResponse& response, const std::optional<platform::Error>& error) {
    // An answer with an error status carries no confirmation data: it fails as a transport error does.
    const bool ok = !error && response.statusCode >= 200 && response.statusCode <= 299;
    if (!ok) {
      const std::string failure = error ? describeHttpError(error) : "HTTP status " + std::to_string(response.statusCode);
      logError(kTag, "PaymentConfirm fail, error: %s", failure.c_str());
      if (hooks_.showError) hooks_.showError("支付失败，请重试！");
      return;
    }
    const auto data = platform::Value::fromJson(DES3Util::decrypt(response.body));
    // Data that is no object with a "urlKey" cannot be answered: it is dropped without asking the user.
    if (!data || !data->isDictionary() || !(*data)["urlKey"].isString()) {
      logError(kTag, "PaymentConfirm fail, error: %s", "unreadable confirmation data");
      return;
    }
    platform::Value::Dictionary map = data->asDictionary();
    map["tag"] = platform::Value(tag);
    pending_[map["urlKey"].asString()] = map;
    platform::NotificationCenter::defaultCenter().post(kPaymentConfirmGetDataNotificationName, nullptr,
                                                       platform::Value(map));
  });
}

void PaymentConfirm::didPaymentConfirmHandler(const platform::Notification& n) {
  platform::assertMainThread();
  const platform::Value& key = n.userInfo["urlKey"];
  if (!key.isString()) return;
  const std::string urlKey = key.asString();
  const int64_t tag = n.userInfo["tag"].asInt(0);
  const int64_t confirmType = n.userInfo["confirmType"].asInt(-1);
  const auto entry = pending_.find(urlKey);
  if (entry == pending_.end()) return;
  // Only the three answers of the alert are sent.
  if (confirmType < 0 || confirmType > 2) return;
  const platform::Value::Dictionary& data = entry->second;
  const auto get = [&](const char* k) {
    const auto it = data.find(k);
    return it == data.end() ? std::string() : textOf(it->second);
  };
  const std::string coded = HttpUtils::urlEncode(DES3Util::encrypt(choiceText(int(confirmType), get("urlType"), urlKey)));
  std::string url = get("callbackAddr") + "?";
  addUrlParam(url, "data", coded);
  addUrlParam(url, "ver", "1.2");
  appendTail(url, "&t=7");
  if (!isHttpAddress(url)) {
    pending_.erase(entry);
    logError(kTag, "Payment did confirm fail, error: %s", "not an http address");
    return;
  }
  loader_.get(url, [this, urlKey, tag](const platform::UrlLoadResponse& response,
                                       const std::optional<platform::Error>& error) {
    pending_.erase(urlKey);
    // The answer's status is not looked at: the endpoint refuses a choice with a JSON code of its own.
    if (error) {
      logError(kTag, "Payment did confirm fail, error: %s", describeHttpError(error).c_str());
      return;
    }
    const auto answer = platform::Value::fromJson(response.body);
    platform::Value::Dictionary map;
    if (answer && answer->isDictionary()) map = answer->asDictionary();
    map["tag"] = platform::Value(tag);
    const char* name = tag == 0 ? kPaymentConfirmResultNotificationName : kNotifyPaymentConfirmResultInfo;
    platform::DispatchQueue::main()->async([name, map] {
      platform::NotificationCenter::defaultCenter().post(name, nullptr, platform::Value(map));
    });
  });
}

void PaymentConfirm::onPaymentConfirmErrorHandler(const platform::Notification& n) {
  platform::assertMainThread();
  const platform::Value& key = n.userInfo["urlKey"];
  if (key.isString()) pending_.erase(key.asString());
}
