#pragma once
// The statistics uploader's engine: builds the install, daily start-up and user-behaviour events, keeps the
// first two on disk until taken, and sends every event to the collector's "c.gif".
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Error.h"
#include "service/statistics/PembaStatEvent.h"
#include "service/statistics/PembaStatUploaderCache.h"
#include "service/statistics/PembaStatUserBehaviorEvent.h"

class PembaStatUploaderInternal;

// Told on the uploader queue just before an event of the uploader's own goes out; may add or change the
// event's properties. Every operation is optional.
class PembaStatUploaderDelegate {
 public:
  virtual ~PembaStatUploaderDelegate() = default;
  virtual void statUploaderWillUploadInstallStatEvent(PembaStatUploaderInternal& /*uploader*/,
                                                      PembaStatEvent& /*event*/) {}
  virtual void statUploaderWillUploadDailyStartupStatEvent(PembaStatUploaderInternal& /*uploader*/,
                                                           PembaStatEvent& /*event*/) {}
  virtual void statUploaderWillUploadUserBehaviorEvent(PembaStatUploaderInternal& /*uploader*/,
                                                       PembaStatEvent& /*event*/) {}
};

// The upload engine behind the uploader: builds the install, daily start-up and user-behaviour events,
// keeps the first two on disk until the collector has taken them, and sends every event as one GET on the
// collector's "c.gif". After construction everything runs on the uploader's serial queue.
class PembaStatUploaderInternal : public std::enable_shared_from_this<PembaStatUploaderInternal>,
                                  private PembaStatUserBehaviorEventDelegate {
 public:
  static constexpr double kHeartbeatInterval = 900000;  // seconds
  static constexpr size_t kMaxQueuedEvents = 200;
  static constexpr const char* kUserBehaviorAct = "mbsdkaction";

  // nullptr (with an assertion line) without a version or without the bundle identifier. The heartbeat
  // timer goes on the calling thread's run loop.
  static std::shared_ptr<PembaStatUploaderInternal> initWithAppVersion(
      std::optional<int64_t> appVersion, PembaStatUploaderDelegate* delegate,
      std::shared_ptr<platform::DispatchQueue> dispatchQueue);
  ~PembaStatUploaderInternal() override;

  void start();
  void commitEvent(const std::shared_ptr<PembaStatEvent>& event);
  void willSwitchToView(const std::optional<std::string>& view);
  void didSwitchViewTo(const std::optional<std::string>& view);
  void commitUserBehaviorWithId(const std::optional<std::string>& actionId, int32_t type,
                                const platform::Value& value,
                                const std::optional<platform::Value::Array>& parameters);
  void handleHeartbeatTimer();
  PembaStatUploaderDelegate* delegate() const { return delegate_.load(); }
  void setDelegate(PembaStatUploaderDelegate* delegate) { delegate_ = delegate; }
  void stopHeartbeat();

  void queueEvent(const std::shared_ptr<PembaStatEvent>& event);
  void uploadNextEvent();
  // The error of a failed send, or nothing once the collector took the event.
  std::optional<platform::Error> uploadEvent(const std::shared_ptr<PembaStatEvent>& event);
  void uploadInstallEvent();
  void uploadDailyStartupEvent();

  const std::string& appId() const { return appId_; }
  int64_t appVersion() const { return appVersion_; }
  PembaStatUploaderCache& cache() { return *cache_; }
  const std::shared_ptr<PembaStatEvent>& installEvent() const { return installEvent_; }
  const std::shared_ptr<PembaStatEvent>& dailyStartupEvent() const { return dailyStartupEvent_; }
  const std::shared_ptr<PembaStatUserBehaviorEvent>& userBehaviorEvent() const { return userBehaviorEvent_; }
  size_t queuedEventCount() const { return eventQueue_.size(); }

 private:
  PembaStatUploaderInternal() = default;
  void initCache();
  void initEvent(PembaStatEvent& event);
  void initInstallEvent();
  void initDailyStartupEvent();
  void initUserBehaviorEvent();
  std::shared_ptr<PembaStatEvent> makeDeviceEvent(const char* act);
  void uploadList(PembaStatUploaderCache::Queue queue);
  void userBehaviorEventWasFull(PembaStatUserBehaviorEvent& event) override;

  std::string appId_;
  int64_t appVersion_ = 0;
  std::atomic<PembaStatUploaderDelegate*> delegate_{nullptr};
  std::weak_ptr<platform::DispatchQueue> dispatchQueue_;
  std::unique_ptr<PembaStatUploaderCache> cache_;
  std::shared_ptr<PembaStatEvent> installEvent_;
  std::shared_ptr<PembaStatEvent> dailyStartupEvent_;
  std::shared_ptr<PembaStatUserBehaviorEvent> userBehaviorEvent_;
  std::deque<std::shared_ptr<PembaStatEvent>> eventQueue_;
  double heartbeatInterval_ = kHeartbeatInterval;
  std::shared_ptr<platform::Timer> heartbeatTimer_;
};
