#include "platform/device/Pasteboard.h"

#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {

Pasteboard& Pasteboard::generalPasteboard() { return SharedObject<Pasteboard>::get("platform.Pasteboard"); }
void Pasteboard::resetSharedObject() { SharedObject<Pasteboard>::reset(); }

std::optional<std::string> Pasteboard::string() const {
  platform::MutexLock lock(mutex_);
  if (items_.empty()) return std::nullopt;
  return items_.front();
}

void Pasteboard::setString(const std::string& text) { setStrings({text}); }

std::vector<std::string> Pasteboard::strings() const {
  platform::MutexLock lock(mutex_);
  return items_;
}

void Pasteboard::setStrings(std::vector<std::string> texts) {
  {
    platform::MutexLock lock(mutex_);
    items_ = std::move(texts);
    ++changeCount_;
  }
  changed();
}

int64_t Pasteboard::changeCount() const {
  platform::MutexLock lock(mutex_);
  return changeCount_;
}

void Pasteboard::changed() { NotificationCenter::defaultCenter().post(kPasteboardChangedNotification); }

}  // namespace platform
