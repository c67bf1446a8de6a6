#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class ViewController;
}

// What the screens' models below the application delegate ask of it; the delegate installs itself when it
// is made. Without one, the request is dropped.
class ShellNavigator {
 public:
  virtual ~ShellNavigator() = default;
  // Opens a user's profile (a friend's or a stranger's).
  virtual void showFriendOrStrangerInfoByUid(uint32_t uid) = 0;
  // Pushes a screen on the application's navigation controller.
  virtual void pushViewController(const std::shared_ptr<platform::ViewController>& screen, bool animated) = 0;
  // The application's waiting overlay with a text, and its removal.
  virtual void switchToWaitingView(const std::string& text, int yOffset) = 0;
  virtual void hideWaitingView() = 0;

  static ShellNavigator* current() { return current_; }
  static void setCurrent(ShellNavigator* navigator) { current_ = navigator; }

 private:
  inline static ShellNavigator* current_ = nullptr;
};
