#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class ViewController;
}

// What the screens and their models below the application delegate ask of it: its navigation helpers, the
// one waiting view and the in-app browser. The delegate installs itself when it is made. Without one, the
// request is dropped.
class ShellNavigator {
 public:
  virtual ~ShellNavigator() = default;
  // Opens a user's profile (a friend's or a stranger's).
  virtual void showFriendOrStrangerInfoByUid(uint32_t uid) = 0;
  // Pushes a screen on the application's navigation stack (nullptr is ignored).
  virtual void pushViewController(const std::shared_ptr<platform::ViewController>& screen, bool animated) = 0;
  // Pops the screen (nullptr: the top one); a screen deeper in the stack is popped with those above it.
  virtual void popViewController(platform::ViewController* screen, bool animated) = 0;
  virtual void popToRootViewController(bool animated) = 0;
  virtual bool isControllerInStack(const platform::ViewController* screen) const = 0;
  // The window-wide waiting overlay with a text, and hiding it.
  virtual void switchToWaitingView(const std::string& text, int yOffset = 0) = 0;
  virtual void hideWaitingView() = 0;
  // The in-app browser on an address ("" opens the account service's web registration page), without
  // its bottom tool bar.
  virtual void openWebView(const std::string& url, const std::string& title) = 0;
  // Whether the delegate reports failed logins itself (a toast and a login screen). A login screen turns
  // this off while it exists, as it reports them.
  virtual void setObservesLoginFailures(bool observes) = 0;

  static ShellNavigator* current() { return current_; }
  static void setCurrent(ShellNavigator* navigator) { current_ = navigator; }

 private:
  inline static ShellNavigator* current_ = nullptr;
};
