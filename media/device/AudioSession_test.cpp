/*
 * Drives the audio session against the simulated platform and checks its cached state, the
 * platform's own settings and the device events raised. Each test starts from the fixture's fresh,
 * already active session. Delayed checks fire only as runFor moves time on, so the waits follow
 * the 300 and 1500 ms delays of the session code. Events pile up in one shared list, which the
 * looping tests clear before the step they measure.
 */
#include "media/device/AudioSession.h"

#include "media/device/AudioDevice.h"
#include "platform/audio/AudioSessionService.h"
#include "platform/audio/CallCenter.h"
#include "testing/support/media/device/DeviceTestSupport.h"

using MediaLibrary::AudioDevice;
using namespace platform::audio;

namespace {

class AudioSessionTest : public devicetest::DeviceTest {
 protected:
  AudioSessionService& session() { return AudioSessionService::sharedObject(); }
  std::vector<int32_t>& events() { return devicetest::DeviceEvents(); }
  // Fresh process-wide state with the first set-up still to come.
  void Reinitialize() {
    // Both sides have to be reset: the library would otherwise still count itself as active, and
    // the platform object would keep what the earlier set-up gave it. InitializeAudioDevice has to
    // follow before the session can be used.
    ResetAudioSessionForTesting();
    AudioSessionService::resetSharedObject();
  }
};

bool NoOwner(MediaLibrary::ObserverAnchor*, void*, int32_t, void*) { return false; }

}  // namespace

TEST_F(AudioSessionTest, SetUpActivatesMediaPlaybackAndMixing) {
  EXPECT_TRUE(IsAudioSessionActive());
  EXPECT_EQ(session().category(), kCategoryMediaPlayback);
  EXPECT_EQ(session().mixWithOthers(), 1u);
  EXPECT_TRUE(session().isActive());
  EXPECT_EQ(GetAudioRoute(), kAudioRouteSpeaker);
  EXPECT_EQ(InitializeAudioDevice(), 1);  // already active
  EXPECT_EQ(GetSessionDelay(2), 28u);     // 5.5 ms output latency + 23 ms buffer
  EXPECT_EQ(GetSessionDelay(7), 0u);
}

TEST_F(AudioSessionTest, SetUpDuringAPhoneCallRetriesUntilTheCallEnds) {
  Reinitialize();
  auto call = CallCenter::sharedObject().placeCall(CallState::Connected);
  // The answer is 0 although the session is not active. The first check comes 1.5 seconds later,
  // finds the call and schedules the next one; ending the call triggers nothing by itself.
  EXPECT_EQ(InitializeAudioDevice(), 0);
  EXPECT_FALSE(IsAudioSessionActive());
  runFor(1.5);
  EXPECT_FALSE(IsAudioSessionActive());  // still in the call: tried again later
  CallCenter::sharedObject().setCallState(call, CallState::Disconnected);
  runFor(1.5);
  EXPECT_TRUE(IsAudioSessionActive());
  // Only the delayed check raises an event. InitializeAudioDevice raises none when it activates
  // the session directly, so this single entry is the whole list.
  EXPECT_EQ(events(), std::vector<int32_t>{kDeviceEventActiveInForeground});
}

TEST_F(AudioSessionTest, RouteRequests) {
  // Speaker while the headset is in: not a route that can be asked for.
  session().setHeadsetPlugged(true);
  // The route code is updated by the route-change listener, so pending work has to run before the
  // code is read.
  runUntilIdle();
  EXPECT_EQ(GetAudioRoute(), kAudioRouteHeadset);
  // 2 is neither of the two routes that can be requested and differs from the current 4. On the
  // loudspeaker it would equal the current route and answer 0.
  EXPECT_EQ(SetAudioRoute(2), kBaseBadArgument);
  EXPECT_TRUE(mediatest::HasLine("audiosession setroute ret -999 old 4 new 4 oldcate 1835361385 newcate 1835361385\n"));
  session().setHeadsetPlugged(false);
  runUntilIdle();
  EXPECT_EQ(GetAudioRoute(), kAudioRouteSpeaker);

  // The receiver cannot be taken from the background in media playback.
  mediatest::SetBackground(true);
  // From media playback the receiver needs a change of category, and that is refused in the
  // background before any property is written.
  EXPECT_EQ(SetAudioRoute(kAudioRouteReceiver), kDeviceActivationFailed);
  EXPECT_EQ(GetAudioRoute(), kAudioRouteSpeaker);
  mediatest::SetBackground(false);

  // In the foreground it switches to play-and-record without the loudspeaker override.
  EXPECT_EQ(SetAudioRoute(kAudioRouteReceiver), 0);
  EXPECT_EQ(session().category(), kCategoryPlayAndRecord);
  // The override stays 0 because the receiver route is stored before SetAudioCategory decides
  // whether to set it.
  EXPECT_EQ(session().overrideToSpeaker(), 0u);
  EXPECT_EQ(GetAudioRoute(), kAudioRouteReceiver);

  // Back to the loudspeaker through the override.
  EXPECT_EQ(SetAudioRoute(kAudioRouteSpeakerRequest), 0);
  EXPECT_EQ(session().overrideToSpeaker(), 1u);
  EXPECT_EQ(GetAudioRoute(), kAudioRouteSpeaker);

  // And to the receiver again within play-and-record; a failing property is reported.
  EXPECT_EQ(SetAudioRoute(kAudioRouteReceiver), 0);
  EXPECT_EQ(GetAudioRoute(), kAudioRouteReceiver);
  // The platform's -50 goes only to the log; the caller gets -984. The route is read back after
  // the failure and is still the receiver.
  session().failProperty(kSessionPropertyOverrideCategoryDefaultToSpeaker, -50);
  EXPECT_EQ(SetAudioRoute(kAudioRouteSpeakerRequest), kDevicePropertyFailed);
  EXPECT_EQ(GetAudioRoute(), kAudioRouteReceiver);
}

TEST_F(AudioSessionTest, RouteTextsMapToRouteCodes) {
  // The route-change listener follows what the platform reports.
  SetAudioCategory(kCategoryPlayAndRecord, false);
  runUntilIdle();
  EXPECT_EQ(GetAudioRoute(), kAudioRouteSpeaker);  // loudspeaker override set with the category
  // Written straight to the platform, past SetAudioRoute, so only the listener can bring in the
  // new code.
  session().setProperty(kSessionPropertyOverrideCategoryDefaultToSpeaker, 0u);
  runUntilIdle();
  EXPECT_EQ(GetAudioRoute(), kAudioRouteReceiver);  // "ReceiverAndMicrophone"
  session().setHeadsetPlugged(true);
  runUntilIdle();
  EXPECT_EQ(GetAudioRoute(), kAudioRouteHeadset);  // "HeadsetInOut"
  // Leaving play-and-record changes the reported text but not the code, since both prefixes map to
  // 4.
  SetAudioCategory(kCategoryMediaPlayback, false);
  runUntilIdle();
  EXPECT_EQ(GetAudioRoute(), kAudioRouteHeadset);  // "Headphone"
  session().failProperty(kSessionPropertyAudioRoute, -1);
  session().setHeadsetPlugged(false);
  runUntilIdle();
  EXPECT_EQ(GetAudioRoute(), kAudioRouteHeadset);  // a failed read keeps the code
}

TEST_F(AudioSessionTest, ShortInterruptionAfterForegroundIsCheckedSoon) {
  struct Case {
    double sinceForeground;
    bool checkedAt300ms;
  };
  // 2 seconds lie within the 5000 ms window after the foreground event and 6 seconds outside it,
  // so only the first case gets the 300 ms check.
  for (Case c : {Case{2.0, true}, Case{6.0, false}}) {
    events().clear();
    // With the session active and not resumed in the background, this raises and schedules
    // nothing. It only stamps the time from which the interruption is measured.
    HandleAudioAppEvent(kAppEventWillEnterForeground, 0);
    runFor(c.sinceForeground);
    session().beginInterruption();
    EXPECT_FALSE(IsAudioSessionActive());
    EXPECT_EQ(session().category(), kCategoryMediaPlayback);
    EXPECT_FALSE(session().isActive());
    runFor(0.3);
    EXPECT_EQ(IsAudioSessionActive(), c.checkedAt300ms) << c.sinceForeground;
    std::vector<int32_t> want{kDeviceEventInterrupted};
    if (c.checkedAt300ms) want.push_back(kDeviceEventActiveInForeground);
    EXPECT_EQ(events(), want);
    // Without should-resume the session stays down until the next foreground event's check.
    session().endInterruption(false);
    if (!c.checkedAt300ms) {
      EXPECT_FALSE(IsAudioSessionActive());
      HandleAudioAppEvent(kAppEventWillEnterForeground, 0);
      // The check scheduled by a foreground event is due after 1500 ms, so a shorter wait would
      // still find the session down.
      runFor(1.5);
      EXPECT_TRUE(IsAudioSessionActive());
    }
  }
}

TEST_F(AudioSessionTest, InterruptionEndingWithResumeReactivates) {
  struct Case {
    bool background;
    int32_t event;
  };
  for (Case c : {Case{false, kDeviceEventActiveInForeground}, Case{true, kDeviceEventActiveInBackground}}) {
    // Ten seconds put the interruption outside the window after the last foreground event. No
    // early check can step in, and the end notification alone brings the session back.
    runFor(10);
    events().clear();
    mediatest::SetBackground(c.background);
    session().beginInterruption();
    session().endInterruption(true);
    EXPECT_TRUE(IsAudioSessionActive());
    EXPECT_EQ(events(), (std::vector<int32_t>{kDeviceEventInterrupted, c.event}));
    // Resumed in the background: coming to the foreground says so once more.
    events().clear();
    mediatest::SetBackground(false);
    HandleAudioAppEvent(kAppEventWillEnterForeground, 0);
    // Only a session resumed in the background owes receivers a foreground event; one resumed in
    // the foreground has already raised it.
    EXPECT_EQ(events().size(), c.background ? 1u : 0u);
  }
  // A failed reactivation leaves the session down.
  runFor(10);
  session().beginInterruption();
  // Set after the interruption has begun, so that the failure meets the activation tried at its
  // end and not the deactivation at its start.
  session().failActivation(-3);
  session().endInterruption(true);
  EXPECT_FALSE(IsAudioSessionActive());
  EXPECT_TRUE(mediatest::HasLine("audiosession interruption resume failed\n"));
}

TEST_F(AudioSessionTest, BackupUnitWhileInTheBackground) {
  auto* anchor = NewObserverAnchor(NoOwner);
  AudioDevice* capture = nullptr;
  AudioDevice* playout = nullptr;
  MediaLibrary::AudioStreamFormat f{32, 0, 16000, 1, 16, 1, 0, 0, 0, 0, 0};
  ASSERT_EQ(OpenAudioOutputDevice(AudioDeviceFormat(), 0, anchor, &playout), 0);
  ASSERT_EQ(AudioDevice::StartDevices(nullptr, playout), 0);
  HandleAudioAppEvent(kAppEventEnteredBackground, 0);
  EXPECT_FALSE(HasBackupAudioUnit());  // play-out only: nothing to prepare
  HandleAudioAppEvent(kAppEventWillEnterForeground, 0);

  ASSERT_EQ(OpenAudioInputDevice(f, 0, anchor, &capture), 0);
  ASSERT_EQ(AudioDevice::StartDevices(capture, nullptr), 0);
  HandleAudioAppEvent(kAppEventEnteredBackground, 0);
  EXPECT_TRUE(HasBackupAudioUnit());
  // Capture stops in the background: play-out goes on with the prepared unit.
  ASSERT_EQ(AudioDevice::StopDevices(capture, nullptr), 0);
  EXPECT_FALSE(HasBackupAudioUnit());
  EXPECT_EQ(CurrentAudioUnitType(), 1);
  EXPECT_TRUE(mediatest::Lines().size() > 0);
  EXPECT_TRUE(devicetest::LogContains("for starting"));

  ASSERT_EQ(AudioDevice::StartDevices(capture, nullptr), 0);
  HandleAudioAppEvent(kAppEventEnteredBackground, 0);
  EXPECT_TRUE(HasBackupAudioUnit());
  // Here capture kept running, so the backup was never needed, and coming to the foreground
  // disposes of it.
  HandleAudioAppEvent(kAppEventWillEnterForeground, 0);
  EXPECT_FALSE(HasBackupAudioUnit());
  AudioDevice::StopDevices(capture, playout);
  CloseAudioDevice(capture);
  CloseAudioDevice(playout);
  // With both devices closed no unit may remain, neither one that was in use nor a backup.
  EXPECT_EQ(platform::audio::liveAudioUnits(), 0);
  DeleteObserverAnchor(&anchor);
}

TEST_F(AudioSessionTest, BufferDurationRule) {
  struct Case {
    float hardware;
    int32_t hint;
    float preferred;  // 0: left alone
  };
  for (Case c : {Case{0.01f, 4, 0.01f}, Case{0.01f, 0, 0.02f}, Case{0.023f, 0, 0.0f}, Case{0.023f, 4, 0.023f}}) {
    // The hardware duration is read only at the first set-up, so each case needs fresh state, with
    // its latencies set between the reset and InitializeAudioDevice.
    Reinitialize();
    session().setLatencies(0.001f, 0.002f, c.hardware);  // read at the first set-up
    ASSERT_EQ(InitializeAudioDevice(), 0);
    ApplyBufferDurationRule(c.hint, false);
    EXPECT_FLOAT_EQ(session().preferredIOBufferDuration(), c.preferred) << c.hardware << " " << c.hint;
  }
}

TEST_F(AudioSessionTest, TheStartUpRecordPassesApplicationEventsOn) {
  auto* anchor = NewObserverAnchor(NoOwner);
  AudioDevice* capture = nullptr;
  AudioDevice* playout = nullptr;
  MediaLibrary::AudioStreamFormat f{32, 0, 16000, 1, 16, 1, 0, 0, 0, 0, 0};
  ASSERT_EQ(OpenAudioOutputDevice(AudioDeviceFormat(), 0, anchor, &playout), 0);
  ASSERT_EQ(OpenAudioInputDevice(f, 0, anchor, &capture), 0);
  ASSERT_EQ(AudioDevice::StartDevices(capture, playout), 0);
  // Enters through the platform's event call instead of HandleAudioAppEvent; a backup unit appears
  // only if the event is passed on to the session.
  PlatHandleAppEvent(kAppEventEnteredBackground, 0);
  EXPECT_TRUE(HasBackupAudioUnit());
  PlatHandleAppEvent(kAppEventWillEnterForeground, 0);
  EXPECT_FALSE(HasBackupAudioUnit());
  AudioDevice::StopDevices(capture, playout);
  CloseAudioDevice(capture);
  CloseAudioDevice(playout);
  DeleteObserverAnchor(&anchor);
}
