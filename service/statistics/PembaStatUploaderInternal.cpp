#include "service/statistics/PembaStatUploaderInternal.h"

#include "platform/core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "service/statistics/DeviceInfoHelper.h"
#include "service/statistics/StatisticConfig.h"
#include "utils/http/HttpTransfer.h"

std::shared_ptr<PembaStatUploaderInternal> PembaStatUploaderInternal::initWithAppVersion(
    std::optional<int64_t> appVersion, PembaStatUploaderDelegate* delegate,
    std::shared_ptr<platform::DispatchQueue> dispatchQueue) {
  if (!appVersion) {
    logAssert("PembaStatUploaderInternal::initWithAppVersion", "anAppVersion should NOT be nil");
    return nullptr;
  }
  const std::string appId = platform::Bundle::mainBundle().bundleIdentifier();
  if (appId.empty()) {
    logAssert("PembaStatUploaderInternal::initWithAppVersion", "CANNOT get 'CFBundleIdentifier' info");
    return nullptr;
  }
  std::shared_ptr<PembaStatUploaderInternal> engine(new PembaStatUploaderInternal());
  engine->appId_ = appId;
  engine->appVersion_ = *appVersion;
  engine->delegate_ = delegate;
  engine->dispatchQueue_ = dispatchQueue;
  engine->initCache();
  engine->initInstallEvent();
  engine->initDailyStartupEvent();
  engine->initUserBehaviorEvent();
  std::weak_ptr<PembaStatUploaderInternal> weak = engine;
  std::weak_ptr<platform::DispatchQueue> weakQueue = dispatchQueue;
  engine->heartbeatTimer_ = platform::Timer::scheduled(engine->heartbeatInterval_, true, [weak, weakQueue] {
    auto queue = weakQueue.lock();
    if (!queue) return;
    queue->async([weak] {
      if (auto self = weak.lock()) self->handleHeartbeatTimer();
    });
  });
  return engine;
}

PembaStatUploaderInternal::~PembaStatUploaderInternal() {
  if (userBehaviorEvent_) userBehaviorEvent_->setDelegate(nullptr);
  stopHeartbeat();
}

void PembaStatUploaderInternal::stopHeartbeat() {
  if (heartbeatTimer_) heartbeatTimer_->invalidate();
  heartbeatTimer_.reset();
}

void PembaStatUploaderInternal::initCache() {
  cache_ = std::make_unique<PembaStatUploaderCache>(
      platform::Paths::join(platform::Paths::cachesDirectory(), PembaStatUploaderCache::kFolderName));
}

void PembaStatUploaderInternal::initEvent(PembaStatEvent& event) {
  event.setObject(platform::Value(appId_), "app");
  event.setObject(platform::Value(appVersion_), "ver");
  event.setObject(platform::Value("0"), "sys");
}

std::shared_ptr<PembaStatEvent> PembaStatUploaderInternal::makeDeviceEvent(const char* act) {
  auto event = std::make_shared<PembaStatEvent>();
  initEvent(*event);
  const DeviceInfoHelper& device = DeviceInfoHelper::sharedObject();
  event->setObject(platform::Value(device.system()), "mbos");
  event->setAct(act);
  if (device.mobileCountryCode() && device.mobileNetworkCode()) {
    auto ntm = PembaStatEventArrayValue::initWithArray(
        platform::Value::Array{platform::Value(*device.mobileCountryCode()),
                               platform::Value(*device.mobileNetworkCode())},
        std::nullopt);
    if (ntm) event->setObject(platform::Value(std::static_pointer_cast<platform::Object>(ntm)), "ntm");
  }
  return event;
}

void PembaStatUploaderInternal::initInstallEvent() {
  installEvent_ = makeDeviceEvent(PembaStatUploaderCache::kInstallAct);
}

void PembaStatUploaderInternal::initDailyStartupEvent() {
  dailyStartupEvent_ = makeDeviceEvent(PembaStatUploaderCache::kDailyStartupAct);
}

void PembaStatUploaderInternal::initUserBehaviorEvent() {
  if (userBehaviorEvent_) userBehaviorEvent_->setDelegate(nullptr);
  userBehaviorEvent_ =
      std::make_shared<PembaStatUserBehaviorEvent>(static_cast<PembaStatUserBehaviorEventDelegate*>(this));
  initEvent(*userBehaviorEvent_);
  userBehaviorEvent_->setAct(kUserBehaviorAct);
}

void PembaStatUploaderInternal::start() {
  cache_->validateThenQueueInstallEvent(installEvent_);
  uploadInstallEvent();
  cache_->validateThenQueueDailyStartupEvent(dailyStartupEvent_);
  uploadDailyStartupEvent();
}

void PembaStatUploaderInternal::uploadInstallEvent() { uploadList(PembaStatUploaderCache::Queue::Install); }

void PembaStatUploaderInternal::uploadDailyStartupEvent() {
  uploadList(PembaStatUploaderCache::Queue::DailyStartup);
}

void PembaStatUploaderInternal::uploadList(PembaStatUploaderCache::Queue queue) {
  const bool install = queue == PembaStatUploaderCache::Queue::Install;
  while (auto event = cache_->firstEventOfQueue(queue)) {
    if (auto* delegate = delegate_.load()) {
      if (install) {
        delegate->statUploaderWillUploadInstallStatEvent(*this, *event);
      } else {
        delegate->statUploaderWillUploadDailyStartupStatEvent(*this, *event);
      }
    }
    // Left first in its list (and file) for the next start.
    if (uploadEvent(event)) return;
    if (install) {
      cache_->markFirstInstallEventReported();
      initInstallEvent();
      cache_->validateThenQueueInstallEvent(installEvent_);
    } else {
      cache_->markFirstDailyStartupEventReported();
      initDailyStartupEvent();
      cache_->validateThenQueueDailyStartupEvent(dailyStartupEvent_);
    }
  }
}

void PembaStatUploaderInternal::commitEvent(const std::shared_ptr<PembaStatEvent>& event) {
  if (!event) return;
  const auto act = event->act();
  if (!act || *act == PembaStatUploaderCache::kInstallAct ||
      *act == PembaStatUploaderCache::kDailyStartupAct || *act == kUserBehaviorAct) {
    return;
  }
  initEvent(*event);
  queueEvent(event);
}

void PembaStatUploaderInternal::queueEvent(const std::shared_ptr<PembaStatEvent>& event) {
  if (!event) {
    logAssert("PembaStatUploaderInternal::queueEvent", "anEvent should NOT be nil");
    return;
  }
  if (eventQueue_.size() >= kMaxQueuedEvents) eventQueue_.clear();
  eventQueue_.push_back(event->copy());
  uploadNextEvent();
}

void PembaStatUploaderInternal::uploadNextEvent() {
  while (!eventQueue_.empty()) {
    auto event = eventQueue_.front();
    eventQueue_.pop_front();
    auto* delegate = delegate_.load();
    if (delegate && std::dynamic_pointer_cast<PembaStatUserBehaviorEvent>(event)) {
      delegate->statUploaderWillUploadUserBehaviorEvent(*this, *event);
    }
    uploadEvent(event);  // one attempt: a failed event is gone
  }
}

std::optional<platform::Error> PembaStatUploaderInternal::uploadEvent(
    const std::shared_ptr<PembaStatEvent>& event) {
  if (!event) {
    logAssert("PembaStatUploaderInternal::uploadEvent", "anEvent should NOT be nil");
    return std::nullopt;
  }
  const auto query = event->httpPostForm();
  if (!query || query->empty()) {
    logAssert("PembaStatUploaderInternal::uploadEvent", "CANNOT upload empty event");
    return std::nullopt;
  }
  const std::string url = StatisticConfig::current().uploaderCollectorBaseUrl() + "/c.gif?" + *query;
  const HttpTransferResult result = performHttpTransfer(url, "GET", nullptr, {});
  if (result.error) {
    logError("PembaStatUploaderInternal::uploadEvent", "[Error] Failed to upload Pemba event with error: %s",
             describeHttpError(result.error).c_str());
    if (result.response) {
      logError("PembaStatUploaderInternal::uploadEvent",
               "[Error] Failed to upload Pemba event with status code: %d", result.response->statusCode);
    }
    return result.error;
  }
  // An answer that is no success leaves the event untaken, so a waiting install or daily event stays on disk.
  const int status = result.response ? result.response->statusCode : 0;
  if (status < 200 || status > 299) {
    logError("PembaStatUploaderInternal::uploadEvent",
             "[Error] Failed to upload Pemba event with status code: %d", status);
    return platform::Error("PembaStatUploader", status, "the collector did not take the event");
  }
  return std::nullopt;
}

void PembaStatUploaderInternal::willSwitchToView(const std::optional<std::string>& view) {
  auto current = userBehaviorEvent_;  // kept alive while a full batch is replaced under it
  current->willSwitchToView(view);
}

void PembaStatUploaderInternal::didSwitchViewTo(const std::optional<std::string>& view) {
  auto current = userBehaviorEvent_;
  current->didSwitchViewTo(view);
}

void PembaStatUploaderInternal::commitUserBehaviorWithId(
    const std::optional<std::string>& actionId, int32_t type, const platform::Value& value,
    const std::optional<platform::Value::Array>& parameters) {
  auto current = userBehaviorEvent_;
  current->commitUserBehaviorWithId(actionId, type, value, parameters);
}

void PembaStatUploaderInternal::userBehaviorEventWasFull(PembaStatUserBehaviorEvent& event) {
  if (&event != userBehaviorEvent_.get()) {
    logAssert("PembaStatUploaderInternal::userBehaviorEventWasFull",
              "anEvent(%p) should be same as self.userBehaviorEvent(%p)", static_cast<void*>(&event),
              static_cast<void*>(userBehaviorEvent_.get()));
  }
  queueEvent(userBehaviorEvent_);
  initUserBehaviorEvent();
}

void PembaStatUploaderInternal::handleHeartbeatTimer() {
  if (userBehaviorEvent_->countOfAppBehaviors() == 0) return;
  queueEvent(userBehaviorEvent_);
  initUserBehaviorEvent();
}
