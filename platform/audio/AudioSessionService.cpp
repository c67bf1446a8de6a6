/*
 * Keeps the state of a simulated audio session: category, route overrides, headset, latencies and
 * activation. Property calls and activation are refused until initialize() has run. The route is
 * not stored but worked out from category, overrides and headset, so a change is found by
 * comparing the route before and after. Route listeners are then told later on the main queue,
 * whereas interruption listeners are called at once on the caller's thread. Tests can plug a
 * headset, interrupt the session or force an error status, and all state is guarded by one mutex.
 */
#include "platform/audio/AudioSessionService.h"

#include "platform/audio/CallCenter.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Singletons.h"

namespace platform::audio {

AudioSessionService& AudioSessionService::sharedObject() {
  return SharedObject<AudioSessionService>::get("AudioSessionService");
}
void AudioSessionService::resetSharedObject() { SharedObject<AudioSessionService>::reset(); }

OSStatus AudioSessionService::initialize(InterruptionListener listener, void* context) {
  platform::MutexLock lock(mutex_);
  // A second call is refused and the first listener stays in place. A null listener is accepted
  // here; interruptions then just change the state.
  if (initialized_) return kSessionStatusAlreadyInitialized;
  initialized_ = true;
  interruption_ = listener;
  interruptionContext_ = context;
  return kNoErr;
}

OSStatus AudioSessionService::addPropertyListener(uint32_t property, PropertyListener listener, void* context) {
  platform::MutexLock lock(mutex_);
  if (!initialized_) return kSessionStatusNotInitialized;
  // A missing listener gets the same status as an unknown property. Each accepted call adds an
  // entry, so registering twice means being called twice.
  if (property != kSessionPropertyRouteChange || !listener) return kSessionStatusUnsupportedProperty;
  routeListeners_.emplace_back(listener, context);
  return kNoErr;
}

// The caller must hold the mutex. A headset wins over both overrides. Without one, play-and-record
// uses the receiver unless either override asks for the speaker; other categories use the speaker.
std::string AudioSessionService::routeLocked() const {
  bool record = category_ == kCategoryPlayAndRecord;
  if (headset_) return record ? "HeadsetInOut" : "Headphone";
  if (record && !overrideToSpeaker_ && routeOverride_ != kRouteOverrideSpeaker) return "ReceiverAndMicrophone";
  return record ? "SpeakerAndMicrophone" : "Speaker";
}

// Takes the mutex itself, so callers must have released it. They pass the route they read before
// their change; an equal route now means there is nothing to report.
void AudioSessionService::notifyRouteIfChanged(const std::string& before) {
  std::vector<std::pair<PropertyListener, void*>> listeners;
  std::string after;
  {
    platform::MutexLock lock(mutex_);
    after = routeLocked();
    if (after == before) return;
    // Copied at the time of the change: a listener added before the queued block runs is not told
    // of this one. The copy also lets listeners run without the mutex and call back into the
    // session.
    listeners = routeListeners_;
  }
  // The phone reports route changes later, on the main run loop.
  DispatchQueue::main()->async([listeners] {
    // The listener gets a pointer to this local, with its size of 4 bytes, so the value is
    // readable only during the call.
    uint32_t reason = 0;
    for (auto& [listener, context] : listeners) listener(context, kSessionPropertyRouteChange, 4, &reason);
  });
}

OSStatus AudioSessionService::setProperty(uint32_t property, uint32_t value) {
  std::string before;
  {
    platform::MutexLock lock(mutex_);
    if (!initialized_) return kSessionStatusNotInitialized;
    auto f = failures_.find(property);
    // A forced status comes before validation and leaves the state untouched, so even a valid
    // value fails with it.
    if (f != failures_.end()) return f->second;
    before = routeLocked();
    switch (property) {
      case kSessionPropertyCategory:
        if (value != kCategoryPlayAndRecord && value != kCategoryMediaPlayback && value != kCategorySoloAmbient)
          return kStatusParam;
        category_ = value;
        // Leaving play-and-record drops both speaker overrides. Going from play-and-record with
        // the speaker on to media playback and back therefore ends at the receiver, not the
        // speaker.
        if (value != kCategoryPlayAndRecord) overrideToSpeaker_ = 0, routeOverride_ = 0;
        break;
      case kSessionPropertyOverrideCategoryDefaultToSpeaker:
        // The speaker overrides have meaning only while recording, so the category must be set
        // first. Mixing with others, below, has no such condition.
        if (category_ != kCategoryPlayAndRecord) return kSessionStatusIncompatibleCategory;
        overrideToSpeaker_ = value ? 1 : 0;
        break;
      case kSessionPropertyOverrideAudioRoute:
        if (category_ != kCategoryPlayAndRecord) return kSessionStatusIncompatibleCategory;
        routeOverride_ = value;
        break;
      case kSessionPropertyOverrideCategoryMixWithOthers:
        mix_ = value ? 1 : 0;
        break;
      default:
        return kSessionStatusUnsupportedProperty;
    }
  }
  // Called after the inner scope has released the mutex. A change that leaves the route alone,
  // such as mixing, queues nothing.
  notifyRouteIfChanged(before);
  return kNoErr;
}

OSStatus AudioSessionService::setProperty(uint32_t property, float value) {
  platform::MutexLock lock(mutex_);
  if (!initialized_) return kSessionStatusNotInitialized;
  auto f = failures_.find(property);
  if (f != failures_.end()) return f->second;
  // The only property settable as a float; zero and negative durations get the same status as an
  // unknown one.
  if (property != kSessionPropertyPreferredHardwareIOBufferDuration || value <= 0) return kSessionStatusUnsupportedProperty;
  preferredIOBuffer_ = value;
  ioBuffer_ = value;  // the hardware grants what is asked
  return kNoErr;
}

// The getters share one order of checks: initialized, output pointer, forced status, then the
// property. The output is written only on success. The overload decides which properties exist:
// the category is reached through uint32_t, latencies through float and the route through
// std::string.
OSStatus AudioSessionService::getProperty(uint32_t property, uint32_t* value) {
  platform::MutexLock lock(mutex_);
  if (!initialized_) return kSessionStatusNotInitialized;
  if (!value) return kStatusParam;
  auto f = failures_.find(property);
  if (f != failures_.end()) return f->second;
  switch (property) {
    case kSessionPropertyCategory: *value = category_; return kNoErr;
    case kSessionPropertyInterruptionType: *value = interruptionType_; return kNoErr;
    case kSessionPropertyOverrideCategoryMixWithOthers: *value = mix_; return kNoErr;
    default: return kSessionStatusUnsupportedProperty;
  }
}

OSStatus AudioSessionService::getProperty(uint32_t property, float* value) {
  platform::MutexLock lock(mutex_);
  if (!initialized_) return kSessionStatusNotInitialized;
  if (!value) return kStatusParam;
  auto f = failures_.find(property);
  if (f != failures_.end()) return f->second;
  switch (property) {
    case kSessionPropertyCurrentHardwareInputLatency: *value = inputLatency_; return kNoErr;
    case kSessionPropertyCurrentHardwareOutputLatency: *value = outputLatency_; return kNoErr;
    case kSessionPropertyCurrentHardwareIOBufferDuration: *value = ioBuffer_; return kNoErr;
    case kSessionPropertyPreferredHardwareIOBufferDuration: *value = preferredIOBuffer_; return kNoErr;
    default: return kSessionStatusUnsupportedProperty;
  }
}

OSStatus AudioSessionService::getProperty(uint32_t property, std::string* value) {
  platform::MutexLock lock(mutex_);
  if (!initialized_) return kSessionStatusNotInitialized;
  if (!value) return kStatusParam;
  auto f = failures_.find(property);
  if (f != failures_.end()) return f->second;
  if (property != kSessionPropertyAudioRoute) return kSessionStatusUnsupportedProperty;
  *value = routeLocked();
  return kNoErr;
}

OSStatus AudioSessionService::setActive(bool active) {
  platform::MutexLock lock(mutex_);
  if (!initialized_) return kSessionStatusNotInitialized;
  // Forced failures and phone calls stand in the way of activation alone; an initialized session
  // can be deactivated at any time.
  if (active && activationFailure_) return activationFailure_;
  if (active) {
    // A phone call holds the audio hardware; nothing else may activate while it lasts.
    for (auto& call : CallCenter::sharedObject().currentCalls())
      if (call.state != CallState::Disconnected) return kStatusCannotInterruptOthers;
    interrupted_ = false;
  }
  active_ = active;
  return kNoErr;
}

bool AudioSessionService::isActive() const { platform::MutexLock l(mutex_); return active_; }
uint32_t AudioSessionService::category() const { platform::MutexLock l(mutex_); return category_; }
uint32_t AudioSessionService::overrideToSpeaker() const { platform::MutexLock l(mutex_); return overrideToSpeaker_; }
uint32_t AudioSessionService::routeOverride() const { platform::MutexLock l(mutex_); return routeOverride_; }
uint32_t AudioSessionService::mixWithOthers() const { platform::MutexLock l(mutex_); return mix_; }
float AudioSessionService::preferredIOBufferDuration() const { platform::MutexLock l(mutex_); return preferredIOBuffer_; }
std::string AudioSessionService::currentRoute() const { platform::MutexLock l(mutex_); return routeLocked(); }

void AudioSessionService::setHeadsetPlugged(bool plugged) {
  std::string before;
  {
    platform::MutexLock lock(mutex_);
    // Read before the change, under the same lock, so the comparison sees just the headset's
    // effect. Plugging in twice reports once.
    before = routeLocked();
    headset_ = plugged;
  }
  notifyRouteIfChanged(before);
}

void AudioSessionService::beginInterruption() {
  InterruptionListener listener;
  void* context;
  {
    platform::MutexLock lock(mutex_);
    // The session loses activation before the listener hears of it, so a listener that asks
    // isActive() gets false.
    active_ = false;
    interrupted_ = true;
    // Clears the type left by an earlier interruption, so a resume hint from that one is not read
    // during this one.
    interruptionType_ = 0;
    listener = interruption_;
    context = interruptionContext_;
  }
  // Called without the mutex, since the listener may well query or reactivate the session.
  if (listener) listener(context, kInterruptionBegin);
}

void AudioSessionService::endInterruption(bool shouldResume) {
  InterruptionListener listener;
  void* context;
  {
    platform::MutexLock lock(mutex_);
    interrupted_ = false;
    // Stored before the listener is called, which can then read through getProperty whether it
    // should resume. The session itself stays inactive until setActive(true).
    interruptionType_ = shouldResume ? kInterruptionShouldResume : 0;
    listener = interruption_;
    context = interruptionContext_;
  }
  if (listener) listener(context, kInterruptionEnd);
}

void AudioSessionService::setLatencies(float input, float output, float ioBufferDuration) {
  platform::MutexLock lock(mutex_);
  inputLatency_ = input;
  outputLatency_ = output;
  // Sets the granted duration and leaves the preferred one alone, so the two can differ. A later
  // successful preference overwrites this value.
  ioBuffer_ = ioBufferDuration;
}

void AudioSessionService::failProperty(uint32_t property, OSStatus status) {
  platform::MutexLock lock(mutex_);
  // A status of zero removes the forced failure. The entry is keyed by property alone, so it hits
  // setters and getters of each value type.
  if (status) failures_[property] = status;
  else failures_.erase(property);
}

void AudioSessionService::failActivation(OSStatus status) {
  platform::MutexLock lock(mutex_);
  // Stays in force for each later activation until it is set back to zero.
  activationFailure_ = status;
}

}  // namespace platform::audio
