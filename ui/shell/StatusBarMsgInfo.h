#pragma once
// One message shown by the status-bar notifier, as its sender makes it.
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

// One message for the status-bar notifier, made by its sender.
struct StatusBarMsgInfo {
  std::string msg;
  // Whole seconds on show: none shows it for the default 3 s; 0 or less keeps it until it is tapped or
  // replaced.
  std::optional<int> duration;
  // Handed back with the tap notification (a dictionary, or none).
  platform::Value userInfo;
  // Dropped while another message is on show.
  bool doNotOverridePrevious = false;
};
