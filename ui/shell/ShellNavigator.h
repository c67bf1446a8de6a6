#pragma once
#include <cstdint>

// What the screens' models below the application delegate ask of it; the delegate installs itself when it
// is made. Without one, the request is dropped.
class ShellNavigator {
 public:
  virtual ~ShellNavigator() = default;
  // Opens a user's profile (a friend's or a stranger's).
  virtual void showFriendOrStrangerInfoByUid(uint32_t uid) = 0;
  // Whether the user is signed in and the link is up; when not, tries to sign in again and, when asked,
  // shows why the network cannot be used.
  virtual bool isOnline(bool showMessage) = 0;

  static ShellNavigator* current() { return current_; }
  static void setCurrent(ShellNavigator* navigator) { current_ = navigator; }

 private:
  inline static ShellNavigator* current_ = nullptr;
};
