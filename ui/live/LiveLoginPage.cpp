#include "ui/live/LiveLoginPage.h"

#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "ui/live/LiveBroadcastShell.h"
#include "ui/live/LiveEntryLayouts.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"

LiveLoginPage::LiveLoginPage() { registerLiveEntryLayouts(); }

LiveLoginPage::~LiveLoginPage() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void LiveLoginPage::viewDidLoad() {
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(kTitle);
  // Both buttons wear the login button's background, stretched between its rounded ends.
  if (loginBtn) {
    if (auto image = loginBtn->backgroundImageForState(platform::ControlStateNormal)) {
      auto stretched = image->stretchableImage(20, 0);
      loginBtn->setBackgroundImage(stretched, platform::ControlStateNormal);
      if (registerBtn) registerBtn->setBackgroundImage(stretched, platform::ControlStateNormal);
    }
  }
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kLoginSucceededNotification, [this](const platform::Notification&) { handleLoginSucceeded(); });
}

void LiveLoginPage::viewDidUnload() {
  loginBtn.reset();
  registerBtn.reset();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

bool LiveLoginPage::willPerformPopAction() {
  onLeftButtonPressed();
  return false;
}

void LiveLoginPage::loginPressed() {
  if (auto* navigator = ShellNavigator::current()) navigator->switchToLoginView();
}

void LiveLoginPage::registerPressed() {
  if (auto* navigator = ShellNavigator::current()) navigator->switchToRegisterView();
}

void LiveLoginPage::onLeftButtonPressed() {
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, true);
}

void LiveLoginPage::handleLoginSucceeded() {
  // Guests and signed-out users keep the page; only an account login opens the broadcast.
  if (AuthModel::sharedObject().loginType() != LoginTypeUser) return;
  platform::NotificationCenter::defaultCenter().removeObserver(this, kLoginSucceededNotification);
  auto keep = sharedController();
  auto* navigator = ShellNavigator::current();
  if (!navigator) return;
  navigator->popViewController(this, false);
  platform::Application::sharedApplication().setStatusBarHidden(true);
  navigator->pushViewController(std::make_shared<LiveBroadcastShell>(), false);
}
