/*
 * Passes each choice straight to the shared user defaults, or to AudioUtils under the uid current
 * at the time of the call. Nothing is cached here, so instances agree and a change of user takes
 * effect at the next call. The tab and hidden-login setters synchronize after writing.
 */
#include "ui/shell/ConfigModel.h"

#include "platform/foundation/UserDefaults.h"
#include "service/account/core/AuthModel.h"
#include "utils/date/AudioUtils.h"

void ConfigModel::saveMainTab(int64_t index) {
  auto& defaults = platform::UserDefaults::standard();
  defaults.setInteger(kMainViewTabIndexKey, index);
  defaults.synchronize();
}

int64_t ConfigModel::loadMainTab() const {
  return platform::UserDefaults::standard().integerForKey(kMainViewTabIndexKey);
}

void ConfigModel::saveHideLoginStatus(const std::string& username, bool status) {
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool(hideLoginKey(username), status);
  defaults.synchronize();
}

std::optional<bool> ConfigModel::getHideStatusByUsername(const std::string& username) const {
  const auto value = platform::UserDefaults::standard().objectForKey(hideLoginKey(username));
  // A stored value that is not a number is treated as never stored.
  if (!value || !value->isNumber()) return std::nullopt;
  return value->asBool();
}

void ConfigModel::saveEnableNoticeSound(bool enable) {
  AudioUtils::setNoticeSoundEnable(enable, AuthModel::sharedObject().myUid());
}

bool ConfigModel::isNoticeSoundEnable() const {
  return AudioUtils::isNoticeSoundEnabledForUid(AuthModel::sharedObject().myUid());
}
