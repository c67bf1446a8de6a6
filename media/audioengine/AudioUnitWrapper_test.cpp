/*
 * Checks how AudioUnitWrapper brings a call up and down, using a session, audio unit and hardware
 * whose failures, interruptions and periods the tests control. The tests take and release
 * references, then compare the session state, the number of live units and the event codes sent.
 * Session and hardware are reached through shared objects, not owned by the fixture, so each test
 * gives back the references it took. Samples move only where a test pumps periods by hand, through
 * the capture ring one way and the play buffer the other.
 */
#include "media/audioengine/AudioUnitWrapper.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "media/audioengine/AudioPlayUnit.h"
#include "testing/support/media/audioengine/AudioTestSupport.h"
#include "media/audioengine/KivoAudioClient.h"
#include "media/audioengine/SdkConfig.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/AudioSessionService.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace audiosdk {
namespace {

using platform::audio::AudioHardware;
using platform::audio::AudioSessionService;

// Keeps the codes in the order sent, so tests can compare the whole list and catch an extra event
// as well as a missing one. The lock and the copy returned by get() matter because interruptions
// can be raised from a second thread.
class Events : public IMediaEventSender {
 public:
  void sendMediaEvent(int code) override {
    std::lock_guard<std::mutex> lock(m);
    codes.push_back(code);
  }
  std::vector<int> get() {
    std::lock_guard<std::mutex> lock(m);
    return codes;
  }
  std::mutex m;
  std::vector<int> codes;
};

// The wrapper is given pointers to play, ring and events, so it is declared after them and
// destroyed before them.
class AudioUnitWrapperTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    SdkConfig::createInstance();
    AudioHardware::sharedObject().setStepMode(true);
  }
  void TearDown() override {
    // The wrapper goes first, while the configuration instance still exists. Clearing the unit
    // faults here also covers a test that an ASSERT ended early.
    wrapper.reset();
    platform::audio::audioUnitFaults() = {};
    SdkConfig::releaseInstance();
    KivoTest::TearDown();
  }
  AudioPlayUnit play;
  CAudioRingBuffer ring{2560, 0};
  Events events;
  std::unique_ptr<AudioUnitWrapper> wrapper = std::make_unique<AudioUnitWrapper>(
      platform::audio::RenderCallbackStruct{&AudioPlayUnit::sAuPlayCallback, &play}, &ring, &events);
};

TEST_F(AudioUnitWrapperTest, FirstReferenceBringsTheCallUpAndTheLastPutsTheSessionBack) {
  auto& session = AudioSessionService::sharedObject();
  const uint32_t before = session.category();
  // The live unit count is process-wide, so the test compares against this starting value instead
  // of assuming zero.
  const int units = platform::audio::liveAudioUnits();
  ASSERT_TRUE(wrapper->addReference());
  EXPECT_TRUE(session.isActive());
  EXPECT_EQ(session.category(), platform::audio::kCategoryPlayAndRecord);
  EXPECT_EQ(session.mixWithOthers(), 1u);
  EXPECT_EQ(platform::audio::liveAudioUnits(), units + 1);
  ASSERT_TRUE(wrapper->addReference());  // only counted
  EXPECT_EQ(platform::audio::liveAudioUnits(), units + 1);
  wrapper->releaseReference();
  EXPECT_TRUE(wrapper->isInCall());
  wrapper->releaseReference();
  EXPECT_FALSE(wrapper->isInCall());
  EXPECT_EQ(platform::audio::liveAudioUnits(), units);
  EXPECT_FALSE(session.isActive());
  EXPECT_EQ(session.category(), before);
}

TEST_F(AudioUnitWrapperTest, AUnitThatCannotBeMadeRaisesEventNine) {
  // Bring-up is made to fail at two different steps, first creating the unit, then activating the
  // session. Both must answer false, send code 9 once and leave no reference counted.
  platform::audio::audioUnitFaults().instance = -1;
  EXPECT_FALSE(wrapper->addReference());
  EXPECT_EQ(events.get(), (std::vector<int>{9}));
  EXPECT_FALSE(wrapper->isInCall());
  platform::audio::audioUnitFaults().instance = 0;
  AudioSessionService::sharedObject().failActivation(-5);
  EXPECT_FALSE(wrapper->addReference());
  EXPECT_EQ(events.get(), (std::vector<int>{9, 9}));
  EXPECT_EQ(wrapper->referenceCount(), 0);
  // The fixture's TearDown resets only the unit faults, so the session failure is switched off
  // here.
  AudioSessionService::sharedObject().failActivation(0);
}

TEST_F(AudioUnitWrapperTest, SpeakerRouteNeedsACall) {
  DebugLogScope debugLines;
  kivotest::LogCapture log;
  // A request made outside a call leaves the route override at 0, so it is made again once a
  // reference is held.
  wrapper->switchToSpeaker(true);
  EXPECT_TRUE(log.contains("[audiounit]switch to speaker failed, no audio session yet."));
  EXPECT_EQ(AudioSessionService::sharedObject().routeOverride(), 0u);
  ASSERT_TRUE(wrapper->addReference());
  wrapper->switchToSpeaker(true);
  EXPECT_EQ(AudioSessionService::sharedObject().routeOverride(), platform::audio::kRouteOverrideSpeaker);
  wrapper->releaseReference();
}

TEST_F(AudioUnitWrapperTest, InterruptionsRaiseEventEightOnlyWhenBeginningInACall) {
  DebugLogScope debugLines;
  kivotest::LogCapture log;
  ASSERT_TRUE(AudioUnitWrapper::initializeAudioSession());
  AudioSessionService::sharedObject().beginInterruption();
  EXPECT_TRUE(log.contains("ignored due to not in call."));
  EXPECT_TRUE(events.get().empty());
  ASSERT_TRUE(wrapper->addReference());
  AudioSessionService::sharedObject().beginInterruption();
  AudioSessionService::sharedObject().endInterruption(true);
  // The list is compared whole: the beginning adds 8, while the end is logged but adds no code.
  EXPECT_EQ(events.get(), (std::vector<int>{8}));
  EXPECT_TRUE(log.contains("[audiosession]handling interrupt: kAudioSessionEndInterruption"));
  wrapper->releaseReference();
}

TEST_F(AudioUnitWrapperTest, InterruptionsDuringSetUpAndTearDownDoNotDeadlock) {
  // The listener and the reference counting take the process-wide lock and the wrapper's in one order.
  ASSERT_TRUE(AudioUnitWrapper::initializeAudioSession());
  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    while (!done) AudioSessionService::sharedObject().beginInterruption();
  });
  // Each pass goes through set-up and tear-down while the other thread keeps interrupting. A
  // deadlock would show as a test that hangs, not as a failed expectation.
  for (int i = 0; i < 2000; ++i) {
    wrapper->addReference();
    wrapper->releaseReference();
  }
  // Must be set before the join, or the interrupter's loop would never end.
  done = true;
  interrupter.join();
  EXPECT_FALSE(wrapper->isInCall());
}

TEST_F(AudioUnitWrapperTest, TheUnitFillsTheCaptureRingAndPlaysThePlayRing) {
  auto& hw = AudioHardware::sharedObject();
  hw.setCaptureTone(440, 0.5f);
  hw.setPlayoutMemory(1 << 16);
  play.start();
  std::vector<int16_t> block(320, 1234);
  int n = 0;
  // 320 samples of two bytes are 640 bytes, exactly one period, so the second pump finds the play
  // buffer empty.
  play.playBuffer().Write(block.data(), 640, &n, false);
  ASSERT_TRUE(wrapper->addReference());
  hw.pumpPeriods(1);
  EXPECT_EQ(ring.readable(), 640);  // 20 ms of microphone
  auto out = hw.takePlayout();
  ASSERT_EQ(out.size(), 640u);
  // Play-out comes back as bytes, low byte first: 210 + 4 * 256 = 1234.
  EXPECT_EQ(out[0] | (out[1] << 8), 1234);
  hw.pumpPeriods(1);  // nothing queued: silence
  out = hw.takePlayout();
  ASSERT_EQ(out.size(), 640u);
  EXPECT_EQ(out[0] | out[1], 0);
  wrapper->releaseReference();
  play.stop();
}

}  // namespace
}  // namespace audiosdk
