#pragma once
// The statistics model's do-not-disturb measurement: per chat peer, when the user last passed the prompt by
// sending a message, so a call within ten minutes counts as a passed prompt.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Date.h"

// Remembers, per chat peer, when the user last answered the do-not-disturb prompt by sending a message, so
// that a call to that peer within ten minutes is reported as a passed prompt. At most 100 peers are kept:
// the map is emptied before an insertion once it holds that many. Safe from any thread.
class DoNotDisturbStatModel {
 public:
  static constexpr size_t kMaxEntries = 100;
  static constexpr double kPassWindow = 600;  // seconds

  // `onPassed` reports a passed prompt; it runs with the map's lock held.
  explicit DoNotDisturbStatModel(std::function<void()> onPassed) : onPassed_(std::move(onPassed)) {}

  void onDNDModelTriggered(int32_t uid);
  void onCallTriggered(int32_t uid);

  size_t count() const;

 private:
  mutable platform::Mutex mutex_;
  std::map<int64_t, platform::Date> dict_ GUARDED_BY(mutex_);
  std::function<void()> onPassed_ GUARDED_BY(mutex_);
};
