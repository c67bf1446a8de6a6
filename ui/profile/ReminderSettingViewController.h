#pragma once
// The message reminder settings: the user switches push notifications of this device and the notice sound on or off.
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

// Message reminders: push notifications for this device and the notice sound of the signed-in user, with a
// note telling whether push is active. Switching push on waits for the system's registration answer.
class ReminderSettingViewController : public platform::ViewController {
 public:
  ReminderSettingViewController();
  ~ReminderSettingViewController() override;
  std::string className() const override { return "ReminderSettingViewController"; }

  void viewDidLoad() override;
  void viewDidUnload() override;
  void didReceiveMemoryWarning() override;

  void onToneReminderSwitchValueChanged();
  void onPushReminderSwitchValueChanged();
  void handleEnterForeground();
  void onRemotePushNotificationRegisterResult(bool result);

  // Outlets the layout connects.
  std::shared_ptr<platform::Switch> pushReminderSwitch;
  std::shared_ptr<platform::Switch> toneReminderSwitch;
  std::shared_ptr<platform::Label> reminderSwitchNotes;

 private:
  void setNote(const char* key);
  void stopObserving();
};
