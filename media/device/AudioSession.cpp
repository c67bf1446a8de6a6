/*
 * Keeps one process-wide record of the platform audio session and brings the session back to
 * active after phone calls, interruptions and time in the background. Set-up, the interruption
 * handler and the application events all change that record, and an activation that cannot happen
 * at once is left to a delayed check on the main queue. The check repeats until the session is
 * active or the application is in the background; the next foreground event then starts it again.
 * The cached route is read back from the platform, and the cached category changes only once the
 * platform has accepted it.
 */
#include "media/device/AudioSession.h"

#include <string>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/device/AudioDevice.h"
#include "media/device/AudioDeviceInternal.h"
#include "media/device/AudioFormat.h"
#include "platform/audio/AudioSessionService.h"
#include "platform/audio/CallCenter.h"
#include "platform/core/Dispatch.h"

using namespace platform::audio;

namespace {

constexpr const char* kPath = "media/device/AudioSession";

// `active` and `interrupted` are separate facts: a session held back by a call at start is
// inactive but not interrupted. `ioBufferDuration` is in seconds, and 0 means it could not be
// read.
struct SessionState {
  bool initialized = false;
  bool active = false;
  bool interrupted = false;
  bool resumedInBackground = false;
  uint32_t lastForegroundMs = 0;
  uint32_t category = kCategoryMediaPlayback;
  int32_t route = kAudioRouteSpeaker;
  float ioBufferDuration = 0;
};

SessionState& State() {
  static SessionState s;
  return s;
}

AudioSessionService& Session() { return AudioSessionService::sharedObject(); }

// The argument type picks between this overload and the float one. Callers write 1u because a
// plain int converts equally well to both and would not compile.
int32_t SetSessionProperty(uint32_t property, uint32_t value) {
  MediaLog(kMediaLogTrace, 100, "audiosession setproperty %X\n", property);
  OSStatus st = Session().setProperty(property, value);
  if (st != kNoErr) {
    MediaLog(kMediaLogPlatformError, 100, "audiosession setproperty %X err %X\n", property, unsigned(st));
    return kDevicePropertyFailed;
  }
  return 0;
}

int32_t SetSessionProperty(uint32_t property, float value) {
  MediaLog(kMediaLogTrace, 100, "audiosession setproperty %X\n", property);
  OSStatus st = Session().setProperty(property, value);
  if (st != kNoErr) {
    MediaLog(kMediaLogPlatformError, 100, "audiosession setproperty %X err %X\n", property, unsigned(st));
    return kDevicePropertyFailed;
  }
  return 0;
}

template <class T>
int32_t GetSessionProperty(uint32_t property, T* value) {
  MediaLog(kMediaLogTrace, 100, "audiosession getproperty %X\n", property);
  OSStatus st = Session().getProperty(property, value);
  if (st != kNoErr) {
    MediaLog(kMediaLogPlatformError, 100, "audiosession getproperty %X err %X\n", property, unsigned(st));
    return kDevicePropertyFailed;
  }
  return 0;
}

int32_t SetSessionActive(bool active) {
  OSStatus st = Session().setActive(active);
  MediaLog(kMediaLogInfo, 100, "audiosession setactive %d err %X\n", active, unsigned(st));
  return st == kNoErr ? 0 : kDeviceActivationFailed;
}

// Forcing the write sends the category even when the cached one is equal, as on the first set-up,
// where the cache already starts at media playback. A failed mixing override does not stop the
// activation.
int32_t SetupAudioCategory(uint32_t category) {
  MediaLog(kMediaLogInfo, 100, "audiosession setup category %X\n", category);
  if (category) {
    int32_t ret = SetAudioCategory(category, true);
    if (ret != 0) return ret;
  }
  SetSessionProperty(kSessionPropertyOverrideCategoryMixWithOthers, 1u);
  return SetSessionActive(true);
}

// Matching is by prefix, so "HeadsetInOut" and "Headphone" both give 4 and "ReceiverAndMicrophone"
// gives 3; other texts count as the speaker, 2. A failed read keeps the last known route.
void UpdateRoute() {
  std::string text;
  if (GetSessionProperty(kSessionPropertyAudioRoute, &text) != 0) return;
  int32_t route = kAudioRouteSpeaker;
  if (text.rfind("Headset", 0) == 0 || text.rfind("Headphone", 0) == 0)
    route = kAudioRouteHeadset;
  else if (text.rfind("Receiver", 0) == 0)
    route = kAudioRouteReceiver;
  State().route = route;
  MediaLog(kMediaLogInfo, 102, "audiodevice updateoutputreoute %d\n", route);
}

void RouteChangeListener(void*, uint32_t, uint32_t, const void*) { UpdateRoute(); }

bool IsInPhoneCall() {
  bool calling = false;
  for (const auto& call : CallCenter::sharedObject().currentCalls())
    if (call.state != CallState::Disconnected) calling = true;
  MediaLog(kMediaLogTrace, 100, "audiodevice check calling %d\n", calling);
  return calling;
}

void RaiseDeviceEvent(int32_t type) { PlatNotifyDeviceEvent(nullptr, &type); }

void DiscardBackupUnit() {
  auto& g = DeviceGlobals();
  if (!g.backup) return;
  AudioUnit* unit = g.backup;
  g.backup = nullptr;
  unit->uninitialize();
  DisposeAudioUnit(&unit);
}

void ScheduleActivityCheck(uint32_t ms);

void ActivityCheck() {
  auto& s = State();
  bool background = PlatHostQuery();
  bool calling = IsInPhoneCall();
  MediaLog(kMediaLogInfo, 100, "audiosession checkactive actived %d, background %d, calling %d, interrupted %d\n",
           s.active, background, calling, s.interrupted);
  // Several checks can be pending at once. The later ones end here when an earlier one, or an
  // interruption end, has already activated the session.
  if (s.active) return;
  if (!background && !calling) {
    int32_t ret = SetupAudioCategory(kCategoryMediaPlayback);
    if (ret == 0) {
      s.active = true;
      s.interrupted = false;
      RaiseDeviceEvent(kDeviceEventActiveInForeground);
      return;
    }
    MediaLog(kMediaLogPlatformError, 102, "audiosessioncheckactive err %d\n", ret);
  }
  // In the background the chain stops instead of polling, and HandleAudioAppEvent starts it again.
  // In the foreground, a call or a failed set-up leads to another try after 1.5 seconds.
  if (background) return;
  ScheduleActivityCheck(1500);
}

void ScheduleActivityCheck(uint32_t ms) {
  platform::DispatchQueue::main()->after(ms / 1000.0, [] { ActivityCheck(); });
}

}  // namespace

int32_t SetAudioCategory(uint32_t category, bool force) {
  auto& s = State();
  MediaLog(kMediaLogInfo, 100, "audiosession setcategory cur %X, to %X, force %d\n", s.category, category, force);
  if (category == s.category && !force) return 0;
  int32_t ret = SetSessionProperty(kSessionPropertyCategory, category);
  if (ret == 0) {
    s.category = category;
    // Play-and-record is steered to the loudspeaker unless the receiver is the wanted route.
    // SetAudioRoute relies on this test and stores the receiver route before it calls.
    if (category == kCategoryPlayAndRecord && s.route != kAudioRouteReceiver)
      SetSessionProperty(kSessionPropertyOverrideCategoryDefaultToSpeaker, 1u);
  }
  return ret;
}

bool IsAudioSessionActive() { return State().active; }
uint32_t CurrentAudioCategory() { return State().category; }
int32_t GetAudioRoute() { return State().route; }

uint32_t GetSessionDelay(int32_t kind) {
  float latency = 0, buffer = 0;
  if (kind == 1)
    GetSessionProperty(kSessionPropertyCurrentHardwareInputLatency, &latency);
  else if (kind == 2)
    GetSessionProperty(kSessionPropertyCurrentHardwareOutputLatency, &latency);
  else
    return 0;
  // A value that cannot be read counts as 0 and the other is still used. A latency of 5.5 ms plus
  // a 23 ms buffer makes 28.5, which the cast cuts to 28.
  GetSessionProperty(kSessionPropertyCurrentHardwareIOBufferDuration, &buffer);
  float delay = (latency + buffer) * 1000.0f;
  MediaLog(kMediaLogTrace, 100, "audiosession get delay type %d, delay %f\n", kind, double(delay));
  return static_cast<uint32_t>(delay);
}

void ApplyBufferDurationRule(int32_t hint, bool capture) {
  float d = State().ioBufferDuration;
  // Hint 4 asks for the duration found at set-up. With other hints a duration under 20 ms is
  // doubled, 0.01 to 0.02, and 0.023 is left alone.
  if (d != 0) {
    if (hint == 4)
      SetSessionProperty(kSessionPropertyPreferredHardwareIOBufferDuration, d);
    else if (d < 0.02f)
      SetSessionProperty(kSessionPropertyPreferredHardwareIOBufferDuration, 2 * d);
  }
  RefreshAudioDeviceDelays(capture);
}

int32_t InitializeAudioDevice() {
  auto& s = State();
  LibAssert(platform::DispatchQueue::main() != nullptr, kPath, "InitializeAudioDevice", "queue");
  // The flag stays set whatever the platform answers, so later calls skip the registration and the
  // buffer duration is read only here.
  if (!s.initialized) {
    s.initialized = true;
    OSStatus st1 = Session().initialize(AudioSessionInterruptionHandler, nullptr);
    OSStatus st2 = Session().addPropertyListener(kSessionPropertyRouteChange, RouteChangeListener, nullptr);
    if (GetSessionProperty(kSessionPropertyCurrentHardwareIOBufferDuration, &s.ioBufferDuration) != 0)
      s.ioBufferDuration = 0;
    UpdateRoute();
    MediaLog(kMediaLogInfo, 100, "audiosession initialized status %d status2 %d\n", int(st1), int(st2));
  }
  if (s.active) return 1;
  if (PlatHostQuery()) return 1;
  if (IsInPhoneCall()) {
    ScheduleActivityCheck(1500);
    return 0;
  }
  int32_t ret = SetupAudioCategory(kCategoryMediaPlayback);
  LibAssert(ret == 0, kPath, "InitializeAudioDevice", "session");
  s.active = true;
  s.interrupted = false;
  return 0;
}

int32_t SetAudioRoute(int32_t route) {
  auto& s = State();
  int32_t oldRoute = s.route;
  uint32_t oldCategory = s.category;
  int32_t ret = 0;
  bool refused = false;
  // The stored route is 2, 3 or 4, so a speaker request (1) never ends here. Asking for 2 answers
  // 0 on the loudspeaker but is refused while the headset is in.
  if (route == s.route) {
    // nothing to change
  } else if (route != kAudioRouteSpeakerRequest && route != kAudioRouteReceiver) {
    ret = kBaseBadArgument;
    refused = true;
  } else if (route == kAudioRouteReceiver) {
    if (s.category == kCategoryPlayAndRecord) {
      ret = SetSessionProperty(kSessionPropertyOverrideCategoryDefaultToSpeaker, 0u);
      if (ret == 0) ret = SetSessionProperty(kSessionPropertyOverrideAudioRoute, kRouteOverrideNone);
    } else if (!s.active || PlatHostQuery()) {
      ret = kDeviceActivationFailed;
      refused = true;
    } else {
      // Stored ahead of the category change so that SetAudioCategory leaves out the loudspeaker
      // override. UpdateRoute below then replaces it with the route the platform reports, if that
      // can be read.
      s.route = kAudioRouteReceiver;
      ret = SetAudioCategory(kCategoryPlayAndRecord, false);
    }
  } else if (s.route == kAudioRouteReceiver && s.category == kCategoryPlayAndRecord) {
    ret = SetSessionProperty(kSessionPropertyOverrideCategoryDefaultToSpeaker, 1u);
  }
  if (!refused) UpdateRoute();
  MediaLog(kMediaLogInfo, 102, "audiosession setroute ret %d old %d new %d oldcate %d newcate %d\n", ret, oldRoute,
           s.route, int(oldCategory), int(s.category));
  return ret;
}

void AudioSessionInterruptionHandler(void*, uint32_t state) {
  auto& s = State();
  MediaLog(kMediaLogInfo, 100, "audiosession interruption begin %d\n", state == kInterruptionBegin);
  if (state == kInterruptionBegin) {
    DiscardBackupUnit();
    // Unsigned subtraction stays right when the tick counter wraps: foreground at 4294967000 and
    // now 704 gives 1000 ms.
    uint32_t interval = PlatTickCountMs() - s.lastForegroundMs;
    // The flags change before the event goes out, so a receiver that asks finds the session
    // inactive. The assertion after the event expects both devices to have been closed by then.
    s.interrupted = true;
    s.active = false;
    s.resumedInBackground = false;
    RaiseDeviceEvent(kDeviceEventInterrupted);
    LibAssert(!IsAudioDeviceOpen(kAudioDeviceCapture) && !IsAudioDeviceOpen(kAudioDevicePlayout), kPath,
              "AudioSessionInterruptionHandler", "device opened");
    SetAudioCategory(kCategoryMediaPlayback, true);
    SetSessionActive(false);
    // An interruption within 5 seconds of coming to the foreground, with no call going on, gets an
    // early check. One after 2 seconds qualifies, one after 6 does not.
    if (interval < 5000 && !PlatHostQuery() && !IsInPhoneCall()) {
      MediaLog(kMediaLogInfo, 102, "audiosession check fakeinterruption interval %d\n", int(interval));
      ScheduleActivityCheck(300);
    }
  } else if (state == kInterruptionEnd) {
    uint32_t type = 0;
    GetSessionProperty(kSessionPropertyInterruptionType, &type);
    if (type != kInterruptionShouldResume) {
      MediaLog(kMediaLogInfo, 100, "audiosession interruption resume false %d\n", int(type));
      return;
    }
    // An early check may have reactivated the session and cleared the flag already; the end
    // notification must not raise a second event then.
    if (!s.interrupted) return;
    if (SetupAudioCategory(kCategoryMediaPlayback) != 0) {
      MediaLog(kMediaLogPlatformError, 100, "audiosession interruption resume failed\n");
      return;
    }
    s.active = true;
    s.interrupted = false;
    bool background = PlatHostQuery();
    RaiseDeviceEvent(background ? kDeviceEventActiveInBackground : kDeviceEventActiveInForeground);
    s.resumedInBackground = background;
  }
}

void HandleAudioAppEvent(int32_t event, int32_t) {
  auto& s = State();
  auto& g = DeviceGlobals();
  MediaLog(kMediaLogInfo, 102, "audiosession handle appevent %d actived %d, interrupted %d, inputwait %d\n", event,
           s.active, s.interrupted, s.resumedInBackground);
  if (event == kAppEventWillEnterForeground) {
    // After resuming in the background, receivers have been told only event 2, so event 3 follows
    // now. No check is needed, as the session is active.
    if (s.active && s.resumedInBackground)
      RaiseDeviceEvent(kDeviceEventActiveInForeground);
    else if (s.interrupted || !s.active)
      ScheduleActivityCheck(1500);
    s.resumedInBackground = false;
    s.lastForegroundMs = PlatTickCountMs();
    DiscardBackupUnit();
  } else if (event == kAppEventEnteredBackground) {
    // A backup would be of type 1 too, so nothing is prepared when such a unit is already in use.
    if (g.unitType == 1) return;
    if (g.playout && !g.backup) {
      AudioUnit* unit = CreateAudioUnitForType(1, nullptr, &AudioDeviceFormat(), true);
      if (unit && unit->initialize() != kNoErr) DisposeAudioUnit(&unit);
      g.backup = unit;
      MediaLog(kMediaLogInfo, 102, "audiosession create backup au %X\n", LogHex(unit));
    }
  }
}

void ResetAudioSessionForTesting() {
  DiscardBackupUnit();
  State() = SessionState();
}

bool RestartAudioSessionForTesting() {
  ResetAudioSessionForTesting();
  return InitializeAudioDevice() == 0;
}
