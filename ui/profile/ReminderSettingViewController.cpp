/*
 * Keeps the two reminder switches and the note in step with the stored settings, the system's push
 * permission and the registration answer. Loading the view subscribes to two notifications and
 * fills the controls from saved values. Turning push off is finished at once, while turning it on
 * only hands the request to the shell, and the registration notification later sets the switch and
 * the note. A return to the foreground checks the permission again, since it can change while the
 * app is away. Outlets may be null, so each use is guarded.
 */
#include "ui/profile/ReminderSettingViewController.h"

#include "platform/core/Log.h"
#include "platform/device/Application.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "service/account/core/AuthModel.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "utils/date/AudioUtils.h"

namespace {

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

bool systemAllowsPush() { return platform::Application::sharedApplication().enabledRemoteNotificationTypes() != 0; }

}  // namespace

ReminderSettingViewController::ReminderSettingViewController() { registerProfileLayouts(); }

ReminderSettingViewController::~ReminderSettingViewController() { stopObserving(); }

// Both notification callbacks capture this as a raw pointer, so the registrations must be gone
// before the object is. Unloading calls this too, because a later viewDidLoad adds them again.
void ReminderSettingViewController::stopObserving() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void ReminderSettingViewController::viewDidLoad() {
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kRemoteNotificationRegisterResultNotification, [this](const platform::Notification& n) {
    onRemotePushNotificationRegisterResult(n.userInfo[kRemoteNotificationRegisterResultKey].asBool());
  });
  center.addObserver(this, platform::kApplicationWillEnterForegroundNotification,
                     [this](const platform::Notification&) { handleEnterForeground(); });
  if (toneReminderSwitch) toneReminderSwitch->setOn(AudioUtils::isNoticeSoundEnabledForUid(AuthModel::sharedObject().myUid()));
  // The first note follows the stored flag alone; the system permission is not consulted here.
  const bool push = platform::UserDefaults::standard().boolForKey(kUDKeyPushEnabled);
  if (pushReminderSwitch) pushReminderSwitch->setOn(push);
  setNote(push ? "remote_push_open_success" : "remote_push_closed");
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(L("message_reminder"));
}

void ReminderSettingViewController::viewDidUnload() { stopObserving(); }

void ReminderSettingViewController::didReceiveMemoryWarning() {
  ViewController::didReceiveMemoryWarning();
  logInfo("-[ReminderSettingViewController didReceiveMemoryWarning]", "Reminder Setting View receives memory warning.");
}

void ReminderSettingViewController::setNote(const char* key) {
  if (reminderSwitchNotes) reminderSwitchNotes->setText(L(key));
}

void ReminderSettingViewController::onToneReminderSwitchValueChanged() {
  if (toneReminderSwitch) AudioUtils::setNoticeSoundEnable(toneReminderSwitch->isOn(), AuthModel::sharedObject().myUid());
}

void ReminderSettingViewController::onPushReminderSwitchValueChanged() {
  if (!pushReminderSwitch) return;
  const bool on = pushReminderSwitch->isOn();
  if (auto* navigator = ShellNavigator::current()) navigator->switchRemotePush(on);
  if (on) return;  // the registration answer sets the switch and the note
  // Switching off waits for no answer, so the flag is stored here at once.
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool(kUDKeyPushEnabled, false);
  defaults.synchronize();
  setNote("remote_push_closed");
}

void ReminderSettingViewController::onRemotePushNotificationRegisterResult(bool result) {
  if (!pushReminderSwitch) return;
  pushReminderSwitch->setOn(result);
  // Registration can succeed while the system permits no notification types. The switch then shows
  // on but is locked.
  if (systemAllowsPush()) {
    pushReminderSwitch->setEnabled(true);
    setNote(result ? "remote_push_open_success" : "remote_push_closed");
  } else if (result) {
    setNote("remote_push_close_success");
    pushReminderSwitch->setEnabled(false);
  } else {
    setNote("remote_push_closed");
  }
}

void ReminderSettingViewController::handleEnterForeground() {
  // Only a switch that shows push as on has to be checked against the permission.
  if (!pushReminderSwitch || !pushReminderSwitch->isOn()) return;
  if (systemAllowsPush()) {
    pushReminderSwitch->setEnabled(true);
    setNote("remote_push_open_success");
  } else {
    setNote("remote_push_close_success");
    pushReminderSwitch->setEnabled(false);
  }
}
