/*
 * Looks up texts, works out whether contact matching is on and opens the friends list. The
 * matching state is built in steps: the user's key leads to the stored value, which counts only
 * while a number is bound. Nothing is cached here, so each call reads the state afresh.
 */
#include "ui/im/PhoneBookScreens.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "service/account/core/AuthModel.h"
#include "service/im/model/PhoneBookModel.h"
#include "ui/im/LocalizedFormat.h"
#include "ui/im/SearchNewFriendByPhoneViewController.h"
#include "ui/shell/ShellNavigator.h"
#include "utils/text/TextBool.h"

std::string phoneBookText(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

std::string phoneBookText(const std::string& key, const std::string& argument) { return localizedFormat(key, argument); }

std::string phoneBookText(const std::string& key, long long number) { return localizedFormat(key, std::to_string(number)); }

std::optional<std::string> phoneBookMatchingKey() {
  return AuthModel::sharedObject().getUserPrivateKey(kPhoneBookPreferKey);
}

std::optional<bool> storedPhoneBookMatching() {
  const auto key = phoneBookMatchingKey();
  if (!key) return std::nullopt;
  const auto value = platform::UserDefaults::standard().objectForKey(*key);
  if (!value) return std::nullopt;
  // The preference may be stored as text or as another value; text is turned into a bool by
  // textBool.
  if (value->isString()) return textBool(value->asString());
  return value->asBool();
}

bool isPhoneBookMatchingOn() {
  auto phoneBook = PhoneBookModel::sharedObject();
  const auto phone = phoneBook ? phoneBook->getBindPhone() : std::nullopt;
  // Without a bound number the stored preference is not even read. A preference not stored yet
  // also gives false.
  if (!phone || phone->empty()) return false;
  return storedPhoneBookMatching().value_or(false);
}

void openPhoneBookFriends(bool animated) {
  if (auto* navigator = ShellNavigator::current())
    navigator->pushViewController(std::make_shared<SearchNewFriendByPhoneViewController>(), animated);
}
