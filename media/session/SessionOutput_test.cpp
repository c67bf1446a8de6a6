// The session's audio output on the simulated speaker in step mode, and the video output's tick.
#include "media/session/SessionOutput.h"

#include <mutex>
#include <vector>

#include "media/device/AudioSession.h"
#include "media/startup/MediaStartup.h"
#include "platform/audio/AudioHardware.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace {

// One audio pull as it arrived; the buffer is kept only as whether it was null, since nothing is
// read from it after the call.
struct Pull {
  int32_t slot;
  float seconds;
  bool withBuffer;
  uint32_t capacity;
};

// Fills every input pull with a constant sample and records every pull.
class RecordingObserver : public SessionAudioOutputObserver, public SessionVideoOutputTarget {
 public:
  uint32_t OnAudioOutputPullData(int32_t slot, float seconds, void* buffer, uint32_t capacity) override {
    std::lock_guard<std::mutex> hold(mutex);
    pulls.push_back({slot, seconds, buffer != nullptr, capacity});
    // A null buffer marks the played-amount report rather than a request for samples, so nothing
    // is written and 0 is answered.
    if (!buffer) return 0;
    auto* samples = static_cast<int16_t*>(buffer);
    // The capacity is in bytes and a sample takes two, so 640 bytes hold 320 samples.
    for (uint32_t i = 0; i < capacity / 2; ++i) samples[i] = 1000;
    return capacity;
  }
  void OnVideoOutputPullData(float seconds) override {
    std::lock_guard<std::mutex> hold(mutex);
    videoPulls.push_back(seconds);
  }
  // Swaps the list out under the lock, so each call returns only the pulls since the one before
  // and leaves the list empty.
  std::vector<Pull> take() {
    std::lock_guard<std::mutex> hold(mutex);
    std::vector<Pull> out;
    out.swap(pulls);
    return out;
  }

  std::mutex mutex;
  std::vector<Pull> pulls;
  std::vector<float> videoPulls;
};

class SessionOutputTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
    hardware().setStepMode(true);
    hardware().setPlayoutMemory(1 << 16);
    ASSERT_TRUE(RestartAudioSessionForTesting());
  }
  void TearDown() override {
    ResetAudioSessionForTesting();
    KivoTest::TearDown();
  }
  static platform::audio::AudioHardware& hardware() { return platform::audio::AudioHardware::sharedObject(); }

  RecordingObserver observer;
};

TEST_F(SessionOutputTest, OpeningStartingAndClosingFollowTheDeviceState) {
  SessionAudioOutput output(&observer);
  EXPECT_EQ(output.GetFormat().formatCode, MediaLibrary::kFormatCodePCM);
  // Before the open, a start is refused but a stop succeeds, so stopping an output that was never
  // opened is no error.
  EXPECT_EQ(output.StartAudioDevice(true), kSessionNotOpen);
  EXPECT_EQ(output.StartAudioDevice(false), 0);
  ASSERT_EQ(output.OpenAudioDevice(8, 2), 0);
  EXPECT_EQ(output.OpenAudioDevice(8, 2), kSessionAlreadyStarted);
  EXPECT_TRUE(output.IsOpened());
  EXPECT_FALSE(output.IsStarted());
  ASSERT_EQ(output.StartAudioDevice(true), 0);
  // The state is read only after the pending work has run, here and after the close below.
  runUntilIdle();
  EXPECT_TRUE(output.IsStarted());
  EXPECT_EQ(output.CloseAudioDevice(), 0);
  runUntilIdle();
  EXPECT_FALSE(output.IsOpened());
  EXPECT_FALSE(output.IsStarted());
}

TEST_F(SessionOutputTest, EnabledInputsArePulledAndThePlayedAmountIsReportedOnce) {
  SessionAudioOutput output(&observer);
  ASSERT_EQ(output.OpenAudioDevice(8, 2), 0);
  ASSERT_EQ(output.StartAudioDevice(true), 0);  // starting resets the mixer's inputs
  runUntilIdle();
  output.EnableInputStream(true, 2);
  output.EnableInputStream(true, 5);
  // Throws away whatever was pulled while starting, so that the next list holds a single period.
  observer.take();
  hardware().pumpPeriods(1);
  std::vector<int32_t> slots;
  for (const Pull& p : observer.take()) {
    slots.push_back(p.slot);
    EXPECT_EQ(p.withBuffer, p.slot >= 0);
    EXPECT_NEAR(p.seconds, 0.020f, 0.0011f);
  }
  // The order counts too: the enabled inputs in rising slot order, then one report for the whole
  // period.
  EXPECT_EQ(slots, (std::vector<int32_t>{2, 5, kOutputAllSlots}));

  // Disabling every input (slot -1) leaves only the played-amount report, if any.
  output.EnableInputStream(true, -1);  // nothing
  output.EnableInputStream(false, -1);
  hardware().pumpPeriods(1);
  for (const Pull& p : observer.take()) EXPECT_LT(p.slot, 0);
  output.CloseAudioDevice();
  runUntilIdle();
}

TEST_F(SessionOutputTest, TheVideoOutputPullsOnlyOnceMoreThan20MsHavePassed) {
  SessionVideoOutput output(&observer);
  output.Start(true);
  EXPECT_TRUE(output.IsStarted());
  output.Start(false);  // the loop ends; the ticks are driven here
  EXPECT_FALSE(output.IsStarted());
  // 15 ms is below the 20 ms threshold, so this tick must not pull.
  clock().advance(std::chrono::milliseconds(15));
  output.Tick();
  EXPECT_TRUE(observer.videoPulls.empty());
  // Now 15 + 15 = 30 ms have passed. The pull reports all 30 ms, which shows that the tick without
  // a pull did not restart the count.
  clock().advance(std::chrono::milliseconds(15));
  output.Tick();
  ASSERT_EQ(observer.videoPulls.size(), 1u);
  EXPECT_FLOAT_EQ(observer.videoPulls[0], 0.030f);
}

}  // namespace
