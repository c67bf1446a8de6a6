#pragma once
// The settings list's item numbers and its "new" marks, which the settings screen shows.
#include <cstdint>
#include <string>

#include "platform/foundation/Object.h"

// Settings items as the settings screen numbers them.
inline constexpr int64_t kSettingItemReminders = 1;
inline constexpr int64_t kSettingItemBuddyVerification = 2;
inline constexpr int64_t kSettingItemMessageBubbles = 3;
inline constexpr int64_t kSettingItemNetwork = 4;
inline constexpr int64_t kSettingItemFeedback = 8;
inline constexpr int64_t kSettingItemAbout = 9;
inline constexpr int64_t kSettingItemPlugins = 13;

// The "new" marks of the settings list. The one mark there is, on the message-bubble item, lives in the
// message-bubble model of the composition root.
class SettingsModel : public platform::Object {
 public:
  std::string className() const override { return "SettingsModel"; }
  // Created once, on first use; safe from any thread.
  static SettingsModel& sharedObject();
  static void resetSharedObject();

  // Whether the item shows its "new" mark; the answer for the message-bubble item goes to the system log.
  bool isNewSettingItem(int64_t item) const;
  // Records that the message-bubble setting was shown.
  void didDisplayedMessageBubblesSetting();
};
