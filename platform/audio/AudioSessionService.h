#pragma once
// The process-wide audio session: category, activation, route and its overrides, hardware latencies and
// buffer duration, interruption and property listeners. The route follows the category, the overrides and
// whether a headset is plugged in. Tests plug headsets, interrupt (with or without "should resume") and
// make properties or activation fail.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioTypes.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform::audio {

inline constexpr uint32_t kSessionPropertyCategory = fourCC("acat");
inline constexpr uint32_t kCategoryPlayAndRecord = fourCC("plar");
inline constexpr uint32_t kCategoryMediaPlayback = fourCC("medi");
inline constexpr uint32_t kCategorySoloAmbient = fourCC("solo");
inline constexpr uint32_t kSessionPropertyOverrideCategoryDefaultToSpeaker = fourCC("cspk");
inline constexpr uint32_t kSessionPropertyOverrideAudioRoute = fourCC("ovrd");
inline constexpr uint32_t kSessionPropertyAudioRoute = fourCC("rout");
inline constexpr uint32_t kSessionPropertyRouteChange = fourCC("roch");
inline constexpr uint32_t kSessionPropertyOverrideCategoryMixWithOthers = fourCC("cmix");
inline constexpr uint32_t kSessionPropertyCurrentHardwareOutputLatency = fourCC("colt");
inline constexpr uint32_t kSessionPropertyCurrentHardwareInputLatency = fourCC("cilt");
inline constexpr uint32_t kSessionPropertyCurrentHardwareIOBufferDuration = fourCC("chbd");
inline constexpr uint32_t kSessionPropertyPreferredHardwareIOBufferDuration = fourCC("iobd");
inline constexpr uint32_t kSessionPropertyInterruptionType = fourCC("type");
inline constexpr uint32_t kInterruptionShouldResume = fourCC("irsm");
inline constexpr uint32_t kRouteOverrideNone = 0;
inline constexpr uint32_t kRouteOverrideSpeaker = fourCC("spkr");

inline constexpr uint32_t kInterruptionEnd = 0;
inline constexpr uint32_t kInterruptionBegin = 1;

inline constexpr OSStatus kSessionStatusNotInitialized = fourCC("!ini");
inline constexpr OSStatus kSessionStatusAlreadyInitialized = fourCC("init");
inline constexpr OSStatus kSessionStatusUnsupportedProperty = fourCC("pty?");
inline constexpr OSStatus kSessionStatusIncompatibleCategory = fourCC("!cat");

using InterruptionListener = void (*)(void* context, uint32_t state);
using PropertyListener = void (*)(void* context, uint32_t property, uint32_t size, const void* data);

class AudioSessionService {
 public:
  static AudioSessionService& sharedObject();
  static void resetSharedObject();

  OSStatus initialize(InterruptionListener listener, void* context);
  OSStatus addPropertyListener(uint32_t property, PropertyListener listener, void* context);
  OSStatus setProperty(uint32_t property, uint32_t value);
  OSStatus setProperty(uint32_t property, float value);
  OSStatus getProperty(uint32_t property, uint32_t* value);
  OSStatus getProperty(uint32_t property, float* value);
  // The route text, e.g. "Speaker", "ReceiverAndMicrophone", "HeadsetInOut", "Headphone".
  OSStatus getProperty(uint32_t property, std::string* value);
  OSStatus setActive(bool active);

  // What tests read back.
  bool isActive() const;
  uint32_t category() const;
  uint32_t overrideToSpeaker() const;
  uint32_t routeOverride() const;
  uint32_t mixWithOthers() const;
  float preferredIOBufferDuration() const;
  std::string currentRoute() const;

  // Test hooks. The interruption listener runs on the calling thread (the main thread on the phone); route
  // changes reach their listeners through the main queue.
  void setHeadsetPlugged(bool plugged);
  void beginInterruption();
  void endInterruption(bool shouldResume);
  void setLatencies(float input, float output, float ioBufferDuration);
  // The next calls of the property (0: activation) fail with the status until cleared with 0.
  void failProperty(uint32_t property, OSStatus status);
  void failActivation(OSStatus status);

 private:
  std::string routeLocked() const REQUIRES(mutex_);
  void notifyRouteIfChanged(const std::string& before) EXCLUDES(mutex_);

  // Plain: the listeners are called after it is let go.
  mutable platform::Mutex mutex_;
  bool initialized_ GUARDED_BY(mutex_) = false;
  InterruptionListener interruption_ GUARDED_BY(mutex_) = nullptr;
  void* interruptionContext_ GUARDED_BY(mutex_) = nullptr;
  std::vector<std::pair<PropertyListener, void*>> routeListeners_ GUARDED_BY(mutex_);
  bool active_ GUARDED_BY(mutex_) = false;
  bool interrupted_ GUARDED_BY(mutex_) = false;
  uint32_t category_ GUARDED_BY(mutex_) = kCategorySoloAmbient;
  uint32_t overrideToSpeaker_ GUARDED_BY(mutex_) = 0;
  uint32_t routeOverride_ GUARDED_BY(mutex_) = 0;
  uint32_t mix_ GUARDED_BY(mutex_) = 0;
  float preferredIOBuffer_ GUARDED_BY(mutex_) = 0;
  float inputLatency_ GUARDED_BY(mutex_) = 0.0015f;
  float outputLatency_ GUARDED_BY(mutex_) = 0.0055f;
  float ioBuffer_ GUARDED_BY(mutex_) = 0.023f;
  uint32_t interruptionType_ GUARDED_BY(mutex_) = 0;
  bool headset_ GUARDED_BY(mutex_) = false;
  std::map<uint32_t, OSStatus> failures_ GUARDED_BY(mutex_);
  OSStatus activationFailure_ GUARDED_BY(mutex_) = 0;
};

}  // namespace platform::audio
