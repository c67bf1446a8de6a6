/*
 * Gathers finished screen visits and user actions as records in lists stored among the event's own
 * properties. A visit passes through willSwitchToView, didSwitchViewTo and the next
 * willSwitchToView, which files it; an action is filed at once. After each filing the count over
 * all three lists is held against the limit, and at or above it the delegate is told.
 */
#include "service/statistics/PembaStatUserBehaviorEvent.h"

std::shared_ptr<PembaStatUserBehaviorEvent> PembaStatUserBehaviorEvent::decodedEvent() {
  return std::shared_ptr<PembaStatUserBehaviorEvent>(new PembaStatUserBehaviorEvent(Decoded{}));
}

std::shared_ptr<PembaStatEvent> PembaStatUserBehaviorEvent::makeNew() const {
  return std::make_shared<PembaStatUserBehaviorEvent>();
}

// Lookup and creation share one lock, so two callers cannot each install a list. The caller gets
// the stored list itself, so what it appends lands in the event.
std::shared_ptr<platform::MutableArray> PembaStatUserBehaviorEvent::behaviorsForKey(const std::string& key) {
  platform::MutexLock lock(mutex_);
  platform::Value& value = slot(key);
  if (auto list = platform::asMutableArray(value)) return list;
  auto list = std::make_shared<platform::MutableArray>();
  value = platform::Value(list);
  return list;
}

uint32_t PembaStatUserBehaviorEvent::countOfAppBehaviors() {
  return static_cast<uint32_t>(appBehaviors()->items.size() + viewBehaviors()->items.size() +
                               eventBehaviors()->items.size());
}

void PembaStatUserBehaviorEvent::clearCurrentView() {
  currentViewName_.reset();
  willAppear_.reset();
  didAppear_.reset();
}

void PembaStatUserBehaviorEvent::willSwitchToView(const std::optional<std::string>& view) {
  // Must come first: it needs the old view's name and times, which are overwritten below.
  logCurrentViewBehaviorWithNextView(view);
  if (view && !view->empty()) {
    currentViewName_ = view;
    willAppear_ = platform::Date::now();
  } else {
    currentViewName_.reset();
    willAppear_.reset();
  }
  didAppear_.reset();
}

void PembaStatUserBehaviorEvent::didSwitchViewTo(const std::optional<std::string>& view) {
  if (!view || view->empty()) return;
  if (currentViewName_ && *currentViewName_ == *view) {
    didAppear_ = platform::Date::now();
  } else {
    // The view that appeared is not the one announced, so the visit is dropped unrecorded.
    clearCurrentView();
  }
}

void PembaStatUserBehaviorEvent::logCurrentViewBehaviorWithNextView(
    const std::optional<std::string>& nextView) {
  if (!willAppear_ || !didAppear_ || !currentViewName_) return;
  const platform::Date now = platform::Date::now();
  // Both steps must take time; equal or backward times, as after a clock change, record nothing.
  if (!(*didAppear_ > *willAppear_) || !(now > *didAppear_)) return;
  // Whole seconds on screen, but milliseconds to appear: 2.9 s becomes 2, and 0.25 s becomes 250.
  const auto shown = static_cast<uint32_t>(static_cast<int64_t>(now.timeIntervalSinceDate(*didAppear_)));
  const auto appearing =
      static_cast<uint32_t>(static_cast<int64_t>(didAppear_->timeIntervalSinceDate(*willAppear_) * 1000));
  auto record = PembaStatEventArrayValue::initWithArray(
      platform::Value::Array{platform::Value(*currentViewName_), platform::Value(nextView.value_or("")),
                             platform::Value(shown), platform::Value(appearing)},
      std::nullopt);
  if (!record) {
    clearCurrentView();
    return;
  }
  viewBehaviors()->items.push_back(platform::Value(std::static_pointer_cast<platform::Object>(record)));
  if (isFull()) {
    if (delegate_) delegate_->userBehaviorEventWasFull(*this);
    clearCurrentView();
  }
}

void PembaStatUserBehaviorEvent::commitUserBehaviorWithId(
    const std::optional<std::string>& actionId, int32_t type, const platform::Value& value,
    const std::optional<platform::Value::Array>& parameters) {
  if (!actionId || value.isNoneOrNull() || type == 0) return;
  auto record = PembaStatEventArrayValue::initWithArray(
      platform::Value::Array{platform::Value(*actionId), platform::Value(type), value}, parameters);
  if (!record) return;
  eventBehaviors()->items.push_back(platform::Value(std::static_pointer_cast<platform::Object>(record)));
  // A decoded event has limit 0, so its first record already counts as full.
  if (isFull() && delegate_) delegate_->userBehaviorEventWasFull(*this);
}
