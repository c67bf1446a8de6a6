#pragma once
// What screens and their models ask of the application delegate: navigation helpers, the waiting view, the in-app
// browser, channel joins and account checks.
#include <cstdint>
#include <memory>
#include <string>

class LiveInfo;

namespace platform {
class ViewController;
class Window;
}

// What the screens and their models below the application delegate ask of it: its navigation helpers, the
// one waiting view, the in-app browser, joins and the account checks. The delegate installs itself when it
// is made. Without one, the request is dropped (and nothing counts as online or signed in).
// Push registration: the user default that tells whether it is active (written by the delegate when the
// system answers a registration), and the answer posted to the screens with its boolean user-info key.
inline constexpr const char* kUDKeyPushEnabled = "UD_KEY_PUSH_ENABLED";
inline constexpr const char* kRemoteNotificationRegisterResultNotification = "RemoteNotificationRegisterResultNotification";
inline constexpr const char* kRemoteNotificationRegisterResultKey = "RemoteNotificationRegisterResult";
// Posted by the delegate before it returns to the root screen, so that screens close what they present.
inline constexpr const char* kViewControllerPopToRootNotification = "ViewControllerPopToRootNotification";

class ShellNavigator {
 public:
  virtual ~ShellNavigator() = default;
  // Opens a user's profile (a friend's or a stranger's).
  virtual void showFriendOrStrangerInfoByUid(uint32_t uid) = 0;
  // Whether the user is signed in and the link is up; when not, tries to sign in again and, when asked,
  // shows why the network cannot be used.
  virtual bool isOnline(bool /*showMessage*/) { return false; }

  // Pushes a screen on the application's navigation stack (nullptr is ignored).
  virtual void pushViewController(const std::shared_ptr<platform::ViewController>& /*screen*/, bool /*animated*/) {}
  // Pops the screen (nullptr: the top one); a screen deeper in the stack is popped with those above it.
  virtual void popViewController(platform::ViewController* /*screen*/, bool /*animated*/) {}
  virtual void popToRootViewController(bool /*animated*/) {}
  virtual bool isControllerInStack(const platform::ViewController* /*screen*/) const { return false; }
  // The slide from the bottom.
  virtual void pushViewControllerFromBottom(const std::shared_ptr<platform::ViewController>& /*screen*/) {}
  virtual void popViewControllerFromBottom(platform::ViewController* /*screen*/) {}
  // The window-wide waiting overlay with a text, and hiding it.
  virtual void switchToWaitingView(const std::string& /*text*/, int /*yOffset*/ = 0) {}
  virtual void hideWaitingView() {}
  // The in-app browser on an address ("" opens the account service's web registration page), without
  // its bottom tool bar.
  virtual void openWebView(const std::string& /*url*/, const std::string& /*title*/) {}
  // Whether the delegate reports failed logins itself (a toast and a login screen). A login screen turns
  // this off while it exists, as it reports them.
  virtual void setObservesLoginFailures(bool /*observes*/) {}
  // The social accounts' binding list, going back by itself after a Sina Weibo binding when asked.
  virtual void switchToBondWeiboController(bool /*autoBack*/) {}
  // Joins a channel by its id, or the channel of a live show.
  virtual void joinChannel(int32_t /*sid*/) {}
  virtual void joinLiveChannel(const std::shared_ptr<LiveInfo>& /*live*/) {}
  // The settings of how others' buddy requests are confirmed.
  virtual void switchToBuddyVerifySettings() {}
  // Joins the channel a user is in, following him there.
  virtual void joinChannelWithSid(int32_t /*sid*/, int32_t /*followUid*/) {}
  // Steps to the next or previous entry of the channel switch list, and joins a channel by a ticket
  // remembering the one the user came from; each answers whether the join started.
  virtual bool joinNextChannel() { return false; }
  virtual bool joinLastChannel() { return false; }
  virtual bool trackJoinChannel(uint32_t /*sid*/, uint32_t /*currentSid*/) { return false; }
  // Starts a one-to-one call with a user (the checks, the call model and the call screen).
  virtual void call(uint32_t /*uid*/) {}
  // The search screens opened on a number found in a text (a user's or a group's number).
  virtual void switchToSearchFriendViewWithSearchID(const std::string& /*searchId*/) {}
  virtual void switchToSearchGroupViewWithSearchID(const std::string& /*searchId*/) {}
  // On: registers with the system's push service (the answer comes as
  // kRemoteNotificationRegisterResultNotification); off: unregisters and clears the account's push id.
  virtual void switchRemotePush(bool /*on*/) {}
  // Opens the newest version's install address from the update check (a web address only), else the
  // application's page in the store.
  virtual void openAppInstallPage() {}
  // Pushes the login screen, or the login screen opened on its registration.
  virtual void switchToLoginView() {}
  // Pushes the registration screen.
  virtual void switchToRegisterView() {}
  // Whether a screen is the top of the navigation stack.
  virtual bool isControllerInTop(const platform::ViewController* /*screen*/) const { return false; }
  // The application's window (nullptr before the launch made it).
  virtual platform::Window* window() const { return nullptr; }
  // Whether the user has no account login (offering the login when so).
  virtual bool isGuest() { return true; }

  static ShellNavigator* current() { return current_; }
  static void setCurrent(ShellNavigator* navigator) { current_ = navigator; }

 private:
  inline static ShellNavigator* current_ = nullptr;
};
