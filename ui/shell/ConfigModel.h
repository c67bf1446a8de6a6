#pragma once
// Small application-wide choices kept in the user defaults: the start tab, hidden login per account and the notice
// sound switch.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// The literal user-default key of the centre screen's start tab: one value for every user, never formatted.
inline constexpr const char* kMainViewTabIndexKey = "MainViewTabIndex%d";

// Small application-wide choices kept in the user defaults: the centre screen's start tab, whether each
// account logs in hidden, and the current user's notice-sound switch. Every instance reads and writes the
// same values; every setter writes the user defaults to disk at once.
class ConfigModel : public platform::Object {
 public:
  std::string className() const override { return "ConfigModel"; }

  void saveMainTab(int64_t index);
  // 0 when none is stored.
  int64_t loadMainTab() const;

  void saveHideLoginStatus(const std::string& username, bool status);
  // nullopt when never stored for that user name (callers read it as false).
  std::optional<bool> getHideStatusByUsername(const std::string& username) const;

  // The switch of the current uid (AuthModel::myUid); on when never stored.
  void saveEnableNoticeSound(bool enable);
  bool isNoticeSoundEnable() const;

  static std::string hideLoginKey(const std::string& username) { return "hidelogin_" + username; }
};
