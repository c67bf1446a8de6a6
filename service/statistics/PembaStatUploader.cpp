#include "service/statistics/PembaStatUploader.h"

#include "platform/core/Log.h"
#include "platform/device/Application.h"

PembaStatUploader::PembaStatUploader(std::optional<int64_t> appVersion, PembaStatUploaderDelegate* delegate)
    : queue_(platform::DispatchQueue::serial("PembaStatUploaderQueue")) {
  uploader_ = PembaStatUploaderInternal::initWithAppVersion(appVersion, delegate, queue_);
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, platform::kApplicationWillTerminateNotification,
                     [this](const platform::Notification& n) { applicationWillTerminate(n); });
  center.addObserver(this, platform::kApplicationDidEnterBackgroundNotification,
                     [this](const platform::Notification& n) { applicationDidEnterBackground(n); });
  center.addObserver(this, platform::kApplicationDidBecomeActiveNotification,
                     [this](const platform::Notification& n) { applicationDidBecomeActive(n); });
  std::weak_ptr<PembaStatUploaderInternal> weak = uploader_;
  queue_->after(kStartDelay, [weak] {
    if (auto engine = weak.lock()) engine->start();
  });
}

PembaStatUploader::~PembaStatUploader() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (uploader_) {
    uploader_->stopHeartbeat();
    // The delegate may be going away with us: no delegate call may start or still run after this.
    uploader_->setDelegate(nullptr);
    queue_->sync([] {});
  }
}

void PembaStatUploader::onQueue(std::function<void(PembaStatUploaderInternal&)> work) {
  if (!uploader_) return;
  std::weak_ptr<PembaStatUploaderInternal> weak = uploader_;
  queue_->async([weak, work = std::move(work)] {
    if (auto engine = weak.lock()) work(*engine);
  });
}

void PembaStatUploader::commitEvent(std::shared_ptr<PembaStatEvent> event) {
  if (!event) return;
  onQueue([event](PembaStatUploaderInternal& engine) { engine.commitEvent(event->copy()); });
}

void PembaStatUploader::beginCommitEvent(const std::shared_ptr<PembaStatEvent>& event) {
  if (!event) return;
  const platform::Date now = platform::Date::now();
  event->internalUserInfo()[PembaStatEvent::kBeginCommitEventTimestampKey] = now;
  event->internalUserInfo()[PembaStatEvent::kLastMarkEventTimestampKey] = now;
}

void PembaStatUploader::markEvent(const std::shared_ptr<PembaStatEvent>& event, const TimingBlock& block) {
  if (!event) return;
  auto& info = event->internalUserInfo();
  const auto begin = info.find(PembaStatEvent::kBeginCommitEventTimestampKey);
  const auto last = info.find(PembaStatEvent::kLastMarkEventTimestampKey);
  if (begin == info.end() || last == info.end()) return;
  const platform::Date now = platform::Date::now();
  if (block) block(now.timeIntervalSinceDate(begin->second), now.timeIntervalSinceDate(last->second));
  last->second = now;
}

void PembaStatUploader::endCommitEvent(const std::shared_ptr<PembaStatEvent>& event,
                                       const TimingBlock& block) {
  if (!event) return;
  if (block) {
    auto& info = event->internalUserInfo();
    const auto begin = info.find(PembaStatEvent::kBeginCommitEventTimestampKey);
    const auto last = info.find(PembaStatEvent::kLastMarkEventTimestampKey);
    if (begin == info.end() || last == info.end()) return;
    const platform::Date now = platform::Date::now();
    block(now.timeIntervalSinceDate(begin->second), now.timeIntervalSinceDate(last->second));
  }
  commitEvent(event);
}

void PembaStatUploader::willSwitchToView(const std::optional<std::string>& view) {
  onQueue([view](PembaStatUploaderInternal& engine) { engine.willSwitchToView(view); });
}

void PembaStatUploader::didSwitchViewTo(const std::optional<std::string>& view) {
  onQueue([view](PembaStatUploaderInternal& engine) { engine.didSwitchViewTo(view); });
}

void PembaStatUploader::commitUserBehaviorWithId(const std::optional<std::string>& actionId, int32_t type,
                                                 const platform::Value& value,
                                                 const std::optional<platform::Value::Array>& parameters) {
  onQueue([actionId, type, value, parameters](PembaStatUploaderInternal& engine) {
    engine.commitUserBehaviorWithId(actionId, type, value, parameters);
  });
}

void PembaStatUploader::applicationWillTerminate(const platform::Notification&) {
  logInfo("PembaStatUploader::applicationWillTerminate", "applicationWillTerminate");
}

void PembaStatUploader::applicationDidEnterBackground(const platform::Notification&) {
  logInfo("PembaStatUploader::applicationDidEnterBackground", "applicationDidEnterBackground");
}

void PembaStatUploader::applicationDidBecomeActive(const platform::Notification&) {
  onQueue([](PembaStatUploaderInternal& engine) { engine.start(); });
}
