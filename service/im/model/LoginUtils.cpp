#include "service/im/model/LoginUtils.h"

#include <arpa/inet.h>

#include <algorithm>

#include "platform/core/Singletons.h"
#include "platform/device/SmsComposer.h"
#include "service/account/core/AuthModel.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/PhoneBookMessage.h"
#include "service/im/model/PhoneBookModel.h"
#include "service/im/model/QunModel.h"
#include "utils/device/LocalAddresses.h"
#include "utils/text/Utf16.h"

namespace {

constexpr size_t kMobileNumberLength = 11;

// What the process keeps once found: the local address (0 until found) and the register label.
struct Kept {
  int32_t localIp = 0;
  std::optional<std::string> regText;
};

Kept& kept() { return platform::SharedObject<Kept>::get("LoginUtils"); }

// The time of an element of the merged list in seconds since 1970; none for the binding notice.
std::optional<double> timeOf(const std::shared_ptr<platform::Object>& element) {
  if (auto buddy = std::dynamic_pointer_cast<BuddyRequest>(element))
    return buddy->requestTime().value_or(platform::Date()).timeIntervalSince1970();
  if (auto qun = std::dynamic_pointer_cast<QunAddRequestInfo>(element))
    return static_cast<double>(static_cast<int32_t>(qun->timestamp().value_or(0)));
  if (auto message = std::dynamic_pointer_cast<PhoneBookMessage>(element)) {
    auto contact = message->contact();
    if (contact) return static_cast<double>(contact->recommendTimeStamp());
  }
  return std::nullopt;
}

// Puts the element before the first one older than `time`, else at the end.
void insertByTime(LoginUtils::MergedList& list, std::shared_ptr<platform::Object> element, double time) {
  auto at = std::find_if(list.begin(), list.end(), [time](const auto& other) {
    const auto t = timeOf(other);
    return t && *t < time;
  });
  list.insert(at, std::move(element));
}

}  // namespace

void LoginUtils::resetSharedObject() { platform::SharedObject<Kept>::reset(); }

std::optional<std::string> LoginUtils::getMobileNumber(const std::optional<std::string>& name) {
  const std::optional<std::string> text = name ? name : AuthModel::sharedObject().passport();
  if (!text) return std::nullopt;
  const std::u16string units = utf16FromUtf8(*text);
  if (units.size() < kMobileNumberLength) return std::nullopt;
  if (units.front() != u'1') return std::nullopt;
  if (units.back() >= u'0' && units.back() <= u'9') return std::nullopt;
  return utf8FromUtf16(std::u16string_view(units).substr(0, kMobileNumberLength));
}

int32_t LoginUtils::getIntLocalIp() {
  Kept& k = kept();
  if (k.localIp != 0) return k.localIp;
  ClearLocalAddressTables();
  CollectLocalIPv4Addresses();
  // The second listed interface is the one other devices reach (the first is the loopback); without
  // one there is no address to answer yet, and the next call lists the interfaces again.
  if (LocalAddressCount() < 2) return 0;
  k.localIp = static_cast<int32_t>(inet_addr(LocalAddressText(1).c_str()));
  return k.localIp;
}

std::string LoginUtils::getRegTextByPlatform() {
  Kept& k = kept();
  if (!k.regText) k.regText = platform::SmsComposer::canSendText() ? "一键注册" : "注册";
  return *k.regText;
}

LoginUtils::MergedList LoginUtils::mergeRequests(
    std::vector<std::shared_ptr<BuddyRequest>> buddyRequests,
    const std::vector<std::shared_ptr<QunAddRequestInfo>>& qunRequests,
    const std::vector<std::shared_ptr<PhoneBookContact>>& contacts, bool showBindPhoneNotice) {
  std::erase(buddyRequests, nullptr);
  std::stable_sort(buddyRequests.begin(), buddyRequests.end(),
                   [](const auto& a, const auto& b) { return *timeOf(a) > *timeOf(b); });
  MergedList list(buddyRequests.begin(), buddyRequests.end());
  for (const auto& request : qunRequests) {
    if (!request) continue;
    insertByTime(list, request, *timeOf(request));
  }
  for (const auto& contact : contacts) {
    if (!contact || contact->recommendStatus() != 1) continue;
    auto message = std::make_shared<PhoneBookMessage>();
    message->setMessageType(PhoneBookMessage::kRecommendedContact);
    message->setContact(contact);
    insertByTime(list, message, static_cast<double>(contact->recommendTimeStamp()));
  }
  if (showBindPhoneNotice) {
    auto notice = std::make_shared<PhoneBookMessage>();
    notice->setMessageType(PhoneBookMessage::kBindPhoneNotice);
    list.insert(list.begin(), std::move(notice));
  }
  return list;
}

LoginUtils::MergedList LoginUtils::mergeBuddyAndQunRequest() {
  std::vector<std::shared_ptr<BuddyRequest>> buddyRequests;
  if (auto im = ImModel::sharedObject()) buddyRequests = im->incomingBuddyRequests();
  std::vector<std::shared_ptr<QunAddRequestInfo>> qunRequests;
  if (auto qun = QunModel::sharedObject()) qunRequests = qun->qunRequests();
  std::vector<std::shared_ptr<PhoneBookContact>> contacts;
  bool showNotice = false;
  if (auto phoneBook = PhoneBookModel::sharedObject()) {
    if (auto set = phoneBook->phoneBookContacts()) contacts = set->phoneBookArray();
    showNotice = phoneBook->showBindPhoneNotify();
  }
  return mergeRequests(std::move(buddyRequests), qunRequests, contacts, showNotice);
}
