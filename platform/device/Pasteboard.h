#pragma once
// The general pasteboard's text, shared by the process: what the copy items of the chat, channel and share
// screens put there and the display page's paste reads, with a change count and a notice on each change.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/ThreadAnnotations.h"

namespace platform {

inline constexpr const char* kPasteboardChangedNotification = "UIPasteboardChangedNotification";

// The general pasteboard's text, shared by the whole process. Each change counts and is announced.
class Pasteboard {
 public:
  static Pasteboard& generalPasteboard();
  static void resetSharedObject();

  // The text on the pasteboard, or nothing.
  std::optional<std::string> string() const;
  void setString(const std::string& text);
  std::vector<std::string> strings() const;
  void setStrings(std::vector<std::string> texts);
  int64_t changeCount() const;

 private:
  void changed();
  mutable platform::Mutex mutex_;
  std::vector<std::string> items_ GUARDED_BY(mutex_);
  int64_t changeCount_ GUARDED_BY(mutex_) = 0;
};

}  // namespace platform
