/*
 * Stores the time of the latest prompt answer per peer and checks later calls against it, under
 * one mutex.
 */
#include "service/statistics/DoNotDisturbStatModel.h"

#include "platform/core/ThreadAnnotations.h"

void DoNotDisturbStatModel::onDNDModelTriggered(int32_t uid) {
  platform::MutexLock lock(mutex_);
  if (dict_.size() >= kMaxEntries) dict_.clear();
  dict_[uid] = platform::Date::now();
}

void DoNotDisturbStatModel::onCallTriggered(int32_t uid) {
  platform::MutexLock lock(mutex_);
  const auto it = dict_.find(uid);
  if (it == dict_.end()) return;
  const double elapsed = platform::Date::now().timeIntervalSinceDate(it->second);
  // A negative time means the clock was set back; a passed call keeps its entry.
  if (elapsed >= 0 && elapsed < kPassWindow && onPassed_) onPassed_();
}

size_t DoNotDisturbStatModel::count() const {
  platform::MutexLock lock(mutex_);
  return dict_.size();
}
