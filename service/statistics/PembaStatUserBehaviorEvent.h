#pragma once
// The statistics uploader's batch of user behaviours: finished screen visits, user actions and application
// behaviours, reporting to the uploader when it is full.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "service/statistics/PembaStatEvent.h"

class PembaStatUserBehaviorEvent;

class PembaStatUserBehaviorEventDelegate {
 public:
  virtual ~PembaStatUserBehaviorEventDelegate() = default;
  // A record left the event at or above its limit.
  virtual void userBehaviorEventWasFull(PembaStatUserBehaviorEvent& event) = 0;
};

// The uploader's batch of user behaviours: finished view visits under "page" ("view:next:seconds:ms"), user
// actions under "even" ("id:type:value[:p1;p2]") and application behaviours under "appa" (nothing adds to
// it here). Tells its delegate each time a record leaves it at or above its limit.
class PembaStatUserBehaviorEvent : public PembaStatEvent {
 public:
  static constexpr uint32_t kDefaultMaxCount = 10;

  PembaStatUserBehaviorEvent() = default;
  explicit PembaStatUserBehaviorEvent(PembaStatUserBehaviorEventDelegate* delegate) : delegate_(delegate) {}
  std::string className() const override { return "PembaStatUserBehaviorEvent"; }
  // As decoding makes it: no fresh "mac" or "time", and the limit 0.
  static std::shared_ptr<PembaStatUserBehaviorEvent> decodedEvent();

  void willSwitchToView(const std::optional<std::string>& view);
  void didSwitchViewTo(const std::optional<std::string>& view);
  void commitUserBehaviorWithId(const std::optional<std::string>& actionId, int32_t type,
                                const platform::Value& value,
                                const std::optional<platform::Value::Array>& parameters);

  uint32_t countOfAppBehaviors();
  // The three lists, bound lazily: anything but a mutable list under the key is replaced by an empty one.
  std::shared_ptr<platform::MutableArray> appBehaviors() { return behaviorsForKey("appa"); }
  std::shared_ptr<platform::MutableArray> viewBehaviors() { return behaviorsForKey("page"); }
  std::shared_ptr<platform::MutableArray> eventBehaviors() { return behaviorsForKey("even"); }
  std::shared_ptr<platform::MutableArray> behaviorsForKey(const std::string& key);

  uint32_t maxCountLimitOfBehavior() const { return maxCount_; }
  void setMaxCountLimitOfBehavior(uint32_t v) { maxCount_ = v; }
  const std::optional<std::string>& currentViewName() const { return currentViewName_; }
  void setCurrentViewName(std::optional<std::string> v) { currentViewName_ = std::move(v); }
  const std::optional<platform::Date>& currentViewWillAppearTime() const { return willAppear_; }
  void setCurrentViewWillAppearTime(std::optional<platform::Date> v) { willAppear_ = v; }
  const std::optional<platform::Date>& currentViewDidAppearTime() const { return didAppear_; }
  void setCurrentViewDidAppearTime(std::optional<platform::Date> v) { didAppear_ = v; }
  PembaStatUserBehaviorEventDelegate* delegate() const { return delegate_; }
  void setDelegate(PembaStatUserBehaviorEventDelegate* d) { delegate_ = d; }

  // Records the current visit, ended by moving to `nextView`, when it is complete and well ordered.
  void logCurrentViewBehaviorWithNextView(const std::optional<std::string>& nextView);

 protected:
  std::shared_ptr<PembaStatEvent> makeNew() const override;

 private:
  struct Decoded {};
  explicit PembaStatUserBehaviorEvent(Decoded) : PembaStatEvent(Blank{}), maxCount_(0) {}
  void clearCurrentView();
  bool isFull() { return countOfAppBehaviors() >= maxCount_; }

  PembaStatUserBehaviorEventDelegate* delegate_ = nullptr;
  uint32_t maxCount_ = kDefaultMaxCount;
  std::optional<std::string> currentViewName_;
  std::optional<platform::Date> willAppear_;
  std::optional<platform::Date> didAppear_;
};
