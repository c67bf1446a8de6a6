#pragma once
// The statistics uploader the statistics model reports through: install, daily start-up, user-behaviour and
// the application's own events, sent to the collector from its serial queue.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "service/statistics/PembaStatEvent.h"
#include "service/statistics/PembaStatUploaderInternal.h"

// The statistics uploader: install events (once per version), daily start-up events (once per calendar
// day), user-behaviour batches and the application's own committed events, each sent as one GET to the
// collector. Callable from any thread; the work runs on its serial queue "PembaStatUploaderQueue". The
// engine starts one second after creation and each time the application becomes active.
class PembaStatUploader : public platform::Object {
 public:
  using TimingBlock = std::function<void(double sinceBegin, double sinceLastMark)>;
  static constexpr double kStartDelay = 1.0;

  // Without a version or a bundle identifier there is no engine and every call does nothing.
  explicit PembaStatUploader(std::optional<int64_t> appVersion,
                             PembaStatUploaderDelegate* delegate = nullptr);
  ~PembaStatUploader() override;
  std::string className() const override { return "PembaStatUploader"; }

  // The engine receives a copy taken when the queue reaches the call.
  void commitEvent(std::shared_ptr<PembaStatEvent> event);
  // Timing of an event the caller owns, on the caller's thread.
  void beginCommitEvent(const std::shared_ptr<PembaStatEvent>& event);
  void markEvent(const std::shared_ptr<PembaStatEvent>& event, const TimingBlock& block);
  void endCommitEvent(const std::shared_ptr<PembaStatEvent>& event, const TimingBlock& block);

  void willSwitchToView(const std::optional<std::string>& view);
  void didSwitchViewTo(const std::optional<std::string>& view);
  void commitUserBehaviorWithId(const std::optional<std::string>& actionId, int32_t type,
                                const platform::Value& value,
                                const std::optional<platform::Value::Array>& parameters = std::nullopt);

  void applicationWillTerminate(const platform::Notification& notification);
  void applicationDidEnterBackground(const platform::Notification& notification);
  void applicationDidBecomeActive(const platform::Notification& notification);

  std::shared_ptr<PembaStatUploaderInternal> uploader() const { return uploader_; }
  void setUploader(std::shared_ptr<PembaStatUploaderInternal> uploader) { uploader_ = std::move(uploader); }
  const std::shared_ptr<platform::DispatchQueue>& dispatchQueue() const { return queue_; }

 private:
  // Runs `work` on the queue with the engine, when there is one.
  void onQueue(std::function<void(PembaStatUploaderInternal&)> work);

  std::shared_ptr<platform::DispatchQueue> queue_;
  std::shared_ptr<PembaStatUploaderInternal> uploader_;
};
