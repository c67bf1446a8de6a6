#pragma once
#include <cstdint>
#include <memory>
#include <string>

class LiveInfo;

namespace platform {
class ViewController;
}

// What the screens and their models below the application delegate ask of it; the delegate installs
// itself when it is made. Without one, the request is dropped.
class ShellNavigator {
 public:
  virtual ~ShellNavigator() = default;
  // Opens a user's profile (a friend's or a stranger's).
  virtual void showFriendOrStrangerInfoByUid(uint32_t uid) = 0;
  // Whether the user is signed in and the link is up; when not, tries to sign in again and, when asked,
  // shows why the network cannot be used.
  virtual bool isOnline(bool showMessage) = 0;

  // The navigation helpers: pushes and pops on the application's navigation stack (a pop of nullptr pops
  // the top screen), and the slide from the bottom.
  virtual void pushViewController(const std::shared_ptr<platform::ViewController>& /*screen*/, bool /*animated*/) {}
  virtual void pushViewControllerFromBottom(const std::shared_ptr<platform::ViewController>& /*screen*/) {}
  virtual void popViewControllerFromBottom(platform::ViewController* /*screen*/) {}
  virtual void popViewController(platform::ViewController* /*screen*/, bool /*animated*/) {}
  // The one window-wide waiting overlay.
  virtual void switchToWaitingView(const std::string& /*text*/, int /*yOffset*/ = 0) {}
  virtual void hideWaitingView() {}
  // The social accounts' binding list, going back by itself after a Sina Weibo binding when asked.
  virtual void switchToBondWeiboController(bool /*autoBack*/) {}
  // Joins a channel by its id, or the channel of a live show.
  virtual void joinChannel(int32_t sid) = 0;
  virtual void joinLiveChannel(const std::shared_ptr<LiveInfo>& live) = 0;
  // YES for a user without an account login, after offering the login.
  virtual bool isGuest() = 0;

  static ShellNavigator* current() { return current_; }
  static void setCurrent(ShellNavigator* navigator) { current_ = navigator; }

 private:
  inline static ShellNavigator* current_ = nullptr;
};
