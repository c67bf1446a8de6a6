#include "ui/im/PhoneBookScreens.h"

#include "platform/core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "service/account/core/AuthModel.h"
#include "service/im/model/PhoneBookModel.h"
#include "utils/text/TextBool.h"

namespace {

// Replaces the first conversion of one of the given kinds; the text stays as it is when it has none.
std::string fill(const std::string& format, const std::string& value, std::initializer_list<const char*> marks) {
  size_t best = std::string::npos;
  size_t length = 0;
  for (const char* mark : marks) {
    const size_t at = format.find(mark);
    if (at < best) {
      best = at;
      length = std::char_traits<char>::length(mark);
    }
  }
  if (best == std::string::npos) return format;
  return format.substr(0, best) + value + format.substr(best + length);
}

}  // namespace

std::string phoneBookText(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

std::string phoneBookText(const std::string& key, const std::string& argument) {
  return formatWithText(phoneBookText(key), argument);
}

std::string phoneBookText(const std::string& key, long long number) {
  return formatWithNumber(phoneBookText(key), number);
}

std::string formatWithText(const std::string& format, const std::string& argument) {
  return fill(format, argument, {"%s", "%@"});
}

std::string formatWithNumber(const std::string& format, long long number) {
  return fill(format, std::to_string(number), {"%d", "%u", "%ld"});
}

std::optional<std::string> phoneBookMatchingKey() {
  return AuthModel::sharedObject().getUserPrivateKey(kPhoneBookPreferKey);
}

std::optional<bool> storedPhoneBookMatching() {
  const auto key = phoneBookMatchingKey();
  if (!key) return std::nullopt;
  const auto value = platform::UserDefaults::standard().objectForKey(*key);
  if (!value) return std::nullopt;
  if (value->isString()) return textBool(value->asString());
  return value->asBool();
}

bool isPhoneBookMatchingOn() {
  auto phoneBook = PhoneBookModel::sharedObject();
  const auto phone = phoneBook ? phoneBook->getBindPhone() : std::nullopt;
  if (!phone || phone->empty()) return false;
  return storedPhoneBookMatching().value_or(false);
}

void openPhoneBookFriends(bool) {
  logError("openPhoneBookFriends", "SearchNewFriendByPhoneViewController is not built; nothing opened");
}
