#pragma once
// Named repeating timers whose firings are posted as notifications, with countdowns and tasks bound to a
// receiver, for the live, channel and shop screens and the statistics heartbeat.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/core/Selector.h"
#include "platform/foundation/Object.h"

// The id of a repeating task: who receives the firings, with which operation, how often.
class TimerUtilsTaskIdInfo : public platform::Object {
 public:
  std::string className() const override { return "TimerUtilsTaskIdInfo"; }

  const void* delegate() const;
  void setDelegate(const void* delegate);
  platform::Selector selector() const;
  void setSelector(platform::Selector selector);
  double interval() const;
  void setInterval(double interval);

 private:
  mutable platform::Mutex mutex_;
  const void* delegate_ GUARDED_BY(mutex_) = nullptr;  // not owned
  platform::Selector selector_ GUARDED_BY(mutex_);
  double interval_ GUARDED_BY(mutex_) = 0;
};

// Named repeating timers whose firings arrive as notifications of the same name, posted on the main queue
// with the shared instance as sender. At most one timer runs per name. Two layers bind a receiver to a timer:
// countdowns keyed by delegate and interval, and tasks keyed by delegate, selector and interval. Delegates are
// not retained: a delegate stops its timers before it goes away.
class TimerUtils : public platform::Object {
 public:
  TimerUtils() = default;
  ~TimerUtils() override;
  std::string className() const override { return "TimerUtils"; }

  static TimerUtils& sharedObject();
  static void resetSharedObject();

  // Schedules a repeating timer on the calling thread's run loop; false when one of that name already runs.
  bool startRepeatTimer(double interval, const std::string& name);
  void stopRepeatTimer(const std::string& name);
  // A firing of the timer `name`: posts its notification one main-queue turn later.
  void timeOut(const std::string& name);

  // Countdowns: the selector runs on every firing until the same delegate and interval stop it.
  static void startRepeatTimer(double interval, const void* delegate, platform::Selector selector);
  static void stopRepeatTimer(double interval, const void* delegate);

  // Tasks: answers the task's id, or nullptr when the same task already runs.
  static std::shared_ptr<TimerUtilsTaskIdInfo> startRepeatedTaskWithDelegate(const void* delegate,
                                                                             platform::Selector selector,
                                                                             double interval);
  static void stopRepeatedTaskWithDelegate(const void* delegate, const platform::Selector& selector, double interval);
  static void stopRepeatedTaskWithTaskId(const std::shared_ptr<TimerUtilsTaskIdInfo>& taskId);

  // Timer names of the two layers.
  static std::string countdownTimerName(const void* delegate, double interval);
  static std::string taskTimerName(const void* delegate, const platform::Selector& selector, double interval);

  bool isRunning(const std::string& name) const;

 private:
  static std::shared_ptr<TimerUtils> shared();

  // Never held while a timer fires: the firing runs later, from the loop.
  mutable platform::Mutex mutex_;
  std::map<std::string, std::shared_ptr<platform::Timer>> timeDict_ GUARDED_BY(mutex_);
};
