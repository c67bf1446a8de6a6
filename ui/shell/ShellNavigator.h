#pragma once
#include <cstdint>
#include <memory>

class LiveInfo;

// What the screens' models below the application delegate ask of it; the delegate installs itself when it
// is made. Without one, the request is dropped.
class ShellNavigator {
 public:
  virtual ~ShellNavigator() = default;
  // Opens a user's profile (a friend's or a stranger's).
  virtual void showFriendOrStrangerInfoByUid(uint32_t uid) = 0;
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
