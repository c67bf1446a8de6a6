#pragma once
#include <cstdint>

// What the screens' models below the application delegate ask of it; the delegate installs itself when it
// is made. Without one, the request is dropped.
class ShellNavigator {
 public:
  virtual ~ShellNavigator() = default;
  // Opens a user's profile (a friend's or a stranger's).
  virtual void showFriendOrStrangerInfoByUid(uint32_t uid) = 0;

  static ShellNavigator* current() { return current_; }
  static void setCurrent(ShellNavigator* navigator) { current_ = navigator; }

 private:
  inline static ShellNavigator* current_ = nullptr;
};
