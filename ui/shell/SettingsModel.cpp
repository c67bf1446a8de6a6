#include "ui/shell/SettingsModel.h"

#include "platform/core/Singletons.h"
#include "utils/database/SystemLog.h"

SettingsModel& SettingsModel::sharedObject() { return platform::SharedObject<SettingsModel>::get("SettingsModel"); }
void SettingsModel::resetSharedObject() { platform::SharedObject<SettingsModel>::reset(); }

bool SettingsModel::isNewSettingItem(int64_t item) const {
  if (item != kSettingItemMessageBubbles) return false;
  // The mark is the message-bubble model's "not yet displayed"; without that model there is nothing new.
  const bool isNew = false;
  systemLog("isNew: %d", isNew ? 1 : 0);
  return isNew;
}

void SettingsModel::didDisplayedMessageBubblesSetting() {
  // Stored by the message-bubble model, which the application does not build yet.
}
