/*
 * Runs repeating timers by name and turns each firing into a notification of that name. A firing
 * goes from the timer to timeOut, waits one turn on the main queue, and then reaches the
 * observers, whose closures run the selector's action. Countdowns and tasks are thin layers that
 * build a name from their arguments, so a stop finds its timer only when given arguments that
 * produce the same name. A start refused for a name already running adds no observer, which keeps
 * it at one call per firing.
 */
#include "utils/timer/TimerUtils.h"

#include <cinttypes>
#include <cstdio>

#include "platform/core/Dispatch.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/NotificationCenter.h"

const void* TimerUtilsTaskIdInfo::delegate() const {
  platform::MutexLock lock(mutex_);
  return delegate_;
}

void TimerUtilsTaskIdInfo::setDelegate(const void* delegate) {
  platform::MutexLock lock(mutex_);
  delegate_ = delegate;
}

// Answers a copy made under the lock, so a later setSelector does not change what the caller
// holds.
platform::Selector TimerUtilsTaskIdInfo::selector() const {
  platform::MutexLock lock(mutex_);
  return selector_;
}

void TimerUtilsTaskIdInfo::setSelector(platform::Selector selector) {
  platform::MutexLock lock(mutex_);
  selector_ = std::move(selector);
}

double TimerUtilsTaskIdInfo::interval() const {
  platform::MutexLock lock(mutex_);
  return interval_;
}

void TimerUtilsTaskIdInfo::setInterval(double interval) {
  platform::MutexLock lock(mutex_);
  interval_ = interval;
}

TimerUtils::~TimerUtils() {
  // No lock is needed: the timer callbacks hold only weak pointers, which no longer lock once the
  // last owner is gone.
  for (auto& [name, timer] : timeDict_) timer->invalidate();
}

TimerUtils& TimerUtils::sharedObject() { return platform::SharedObject<TimerUtils>::get("TimerUtils"); }

void TimerUtils::resetSharedObject() { platform::SharedObject<TimerUtils>::reset(); }

std::shared_ptr<TimerUtils> TimerUtils::shared() { return platform::SharedObject<TimerUtils>::shared("TimerUtils"); }

bool TimerUtils::startRepeatTimer(double interval, const std::string& name) {
  platform::MutexLock lock(mutex_);
  // The check and the insertion below share one lock, so two threads starting the same name cannot
  // both succeed.
  if (timeDict_.count(name)) return false;
  // The map owns the timer and the timer owns its callback; a strong pointer in the callback would
  // close a cycle and keep this object alive.
  std::weak_ptr<TimerUtils> weak = std::static_pointer_cast<TimerUtils>(shared_from_this());
  timeDict_[name] = platform::Timer::scheduled(interval, true, [weak, name](platform::Timer&) {
    if (auto self = weak.lock()) self->timeOut(name);
  });
  return true;
}

void TimerUtils::stopRepeatTimer(const std::string& name) {
  platform::MutexLock lock(mutex_);
  auto it = timeDict_.find(name);
  if (it == timeDict_.end()) return;
  it->second->invalidate();
  timeDict_.erase(it);
}

void TimerUtils::timeOut(const std::string& name) {
  // A timer with an empty name can run, but its firings post nothing.
  if (name.empty()) return;
  // The queued block holds a strong pointer, so the sender is still alive when the notification is
  // posted.
  auto self = std::static_pointer_cast<TimerUtils>(shared_from_this());
  // Even a firing on the main thread is delivered one main-queue turn later.
  platform::DispatchQueue::main()->async(
      [name, self] { platform::NotificationCenter::defaultCenter().post(name, self); });
}

bool TimerUtils::isRunning(const std::string& name) const {
  platform::MutexLock lock(mutex_);
  return timeDict_.count(name) != 0;
}

std::string TimerUtils::countdownTimerName(const void* delegate, double interval) {
  // The delegate's full address keeps names distinct per delegate; the interval is named in whole
  // milliseconds, truncated.
  char buf[64];
  // For a delegate at address 4096 and an interval of 1.0004, 1000.4 is cut to 1000 and the name
  // is "4096|1000", the same as for 1.0.
  snprintf(buf, sizeof buf, "%" PRIdPTR "|%d", reinterpret_cast<intptr_t>(delegate),
           static_cast<int32_t>(interval * 1000));
  return buf;
}

std::string TimerUtils::taskTimerName(const void* delegate, const platform::Selector& selector, double interval) {
  char buf[64];
  snprintf(buf, sizeof buf, "%p|", delegate);
  std::string name = buf;
  // The selector's name is appended to the string and not printed into the buffer, so its length
  // is not bounded by the 64 bytes.
  name += selector.name;
  snprintf(buf, sizeof buf, "|%f", interval);
  return name + buf;
}

void TimerUtils::startRepeatTimer(double interval, const void* delegate, platform::Selector selector) {
  const std::string name = countdownTimerName(delegate, interval);
  // Intervals that fall in the same millisecond share a name: the second start is dropped with its
  // selector, and the first interval stays in force.
  if (!sharedObject().startRepeatTimer(interval, name)) return;
  platform::NotificationCenter::defaultCenter().addObserver(
      delegate, name, [action = std::move(selector.action)](const platform::Notification&) {
        if (action) action();
      });
}

void TimerUtils::stopRepeatTimer(double interval, const void* delegate) {
  const std::string name = countdownTimerName(delegate, interval);
  // Removing the observer silences a firing that is already waiting on the main queue; stopping
  // the timer alone would still let that one through.
  platform::NotificationCenter::defaultCenter().removeObserver(delegate, name);
  sharedObject().stopRepeatTimer(name);
}

std::shared_ptr<TimerUtilsTaskIdInfo> TimerUtils::startRepeatedTaskWithDelegate(const void* delegate,
                                                                                platform::Selector selector,
                                                                                double interval) {
  const std::string name = taskTimerName(delegate, selector, interval);
  auto self = shared();
  if (!self->startRepeatTimer(interval, name)) return nullptr;
  // The action is copied because the whole selector is moved into the task id below. Passing the
  // shared instance as sender keeps posts of this name by other objects from running the task.
  platform::NotificationCenter::defaultCenter().addObserver(
      delegate, name,
      [action = selector.action](const platform::Notification&) {
        if (action) action();
      },
      self.get());
  auto taskId = std::make_shared<TimerUtilsTaskIdInfo>();
  taskId->setDelegate(delegate);
  taskId->setSelector(std::move(selector));
  taskId->setInterval(interval);
  return taskId;
}

void TimerUtils::stopRepeatedTaskWithDelegate(const void* delegate, const platform::Selector& selector,
                                              double interval) {
  // Only the selector's name enters the key, so a newly built selector of the same name stops the
  // task.
  const std::string name = taskTimerName(delegate, selector, interval);
  platform::NotificationCenter::defaultCenter().removeObserver(delegate, name);
  sharedObject().stopRepeatTimer(name);
}

void TimerUtils::stopRepeatedTaskWithTaskId(const std::shared_ptr<TimerUtilsTaskIdInfo>& taskId) {
  if (!taskId) return;
  // The id is just the three values that form the name, so an old id also stops a task that was
  // started again with the same values.
  stopRepeatedTaskWithDelegate(taskId->delegate(), taskId->selector(), taskId->interval());
}
