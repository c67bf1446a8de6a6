#include "ui/shell/SettingsModel.h"

#include "platform/core/Singletons.h"
#include "ui/shell/MessageBubblesModel.h"
#include "ui/shell/AppModel.h"
#include "utils/database/SystemLog.h"

SettingsModel& SettingsModel::sharedObject() { return platform::SharedObject<SettingsModel>::get("SettingsModel"); }
void SettingsModel::resetSharedObject() { platform::SharedObject<SettingsModel>::reset(); }

bool SettingsModel::isNewSettingItem(int64_t item) const {
  if (item != kSettingItemMessageBubbles) return false;
  // The mark is the message-bubble model's "not yet displayed".
  auto bubbles = AppModel::sharedObject().messageBubblesModel();
  const bool isNew = bubbles && !bubbles->hasDisplayedMessageBubbleSetting();
  systemLog("isNew: %d", isNew ? 1 : 0);
  return isNew;
}

void SettingsModel::didDisplayedMessageBubblesSetting() {
  if (auto bubbles = AppModel::sharedObject().messageBubblesModel()) bubbles->setHasDisplayedMessageBubbleSetting();
}
