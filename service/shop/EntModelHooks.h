#pragma once
// What the entertainment model and the payment confirmation need of the application shell (own uid and nick,
// the online check, the error toast), filled by the composition root.
#include <cstdint>
#include <functional>
#include <string>

// What the entertainment model and the payment confirmation need of the application shell and its widgets,
// which sit above them: the composition root fills these when it makes the models. An empty hook answers
// 0, "", false, or does nothing.
struct EntModelHooks {
  std::function<uint32_t()> myUid;                  // the signed-in user's id
  std::function<std::string()> myNick;              // the signed-in user's nick
  std::function<bool(bool showAlert)> isOnline;     // shows the delegate's network message when offline
  std::function<void(const std::string&)> showError;  // the message box's error toast
};
