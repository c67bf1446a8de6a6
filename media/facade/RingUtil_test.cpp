// Rings and short sounds: the category kept for the ring's life and put back after it, the ring's 1.8 s
// vibration, the ring-back to the receiver, the system sounds, and the bundle's call sounds themselves.
#include "media/facade/RingUtil.h"

#include <gtest/gtest.h>

#include <cmath>

#include "media/device/AudioSession.h"
#include "media/startup/MediaStartup.h"
#include "platform/audio/AudioFilePlayer.h"
#include "platform/audio/AudioFileReader.h"
#include "platform/audio/AudioSessionService.h"
#include "platform/device/SystemSounds.h"
#include "platform/foundation/Bundle.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace {

using platform::SystemSounds;
using platform::audio::AudioFilePlayer;
using platform::audio::AudioSessionService;
namespace audio = platform::audio;

// Measures rings against the test clock. The fixture starts each test in a category that neither
// ring uses, so a change and its restoration can both be seen.
class RingUtilTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
    ASSERT_TRUE(RestartAudioSessionForTesting());  // the session as the library's start leaves it
    ASSERT_EQ(session().setProperty(audio::kSessionPropertyCategory, audio::kCategoryMediaPlayback),
              audio::kNoErr);
    // Taken last, so that time spent in the set-up does not count in the vibration times.
    start = clock().wallMicros();
  }
  void TearDown() override {
    // The ring lives in shared state, not in the fixture, so a test that leaves early through a
    // failed ASSERT still has its ring ended here.
    RingUtil::stopRing();
    KivoTest::TearDown();
  }
  AudioSessionService& session() { return AudioSessionService::sharedObject(); }
  // Seconds from start to each vibration. Dividing whole microseconds by 1e6 gives the double
  // nearest the decimal value, so 1800000 compares equal to the literal 1.8.
  std::vector<double> vibrations() const {
    std::vector<double> at;
    for (const auto& p : SystemSounds::playedLog())
      if (p.vibrate) at.push_back(double(p.wallMicros - start) / 1e6);
    return at;
  }
  static std::string resource(const char* name) {
    return platform::Bundle::mainBundle().pathForResource(name, "mp3");
  }
  int64_t start = 0;
};

// Stopping at 4.0 s falls between the vibrations at 3.6 s and 5.4 s, so exactly three are logged.
TEST_F(RingUtilTest, RingPlaysInSoloAmbientVibratesEvery1_8sAndStopPutsTheCategoryBack) {
  RingUtil::playRing();
  EXPECT_EQ(session().category(), audio::kCategorySoloAmbient);
  runFor(4.0);
  EXPECT_EQ(vibrations(), (std::vector<double>{0, 1.8, 3.6}));
  RingUtil::stopRing();
  EXPECT_EQ(session().category(), audio::kCategoryMediaPlayback);
  // An uncancelled chain would add five more in these ten seconds, at 5.4, 7.2, 9.0, 10.8 and 12.6
  // s.
  runFor(10.0);
  EXPECT_EQ(vibrations().size(), 3u);

  const auto plays = AudioFilePlayer::playLog();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].path, resource("call_ring"));
  EXPECT_EQ(plays[0].category, audio::kCategorySoloAmbient);
  EXPECT_EQ(plays[0].endMicros - plays[0].startMicros, 4000000);
  EXPECT_EQ(plays[0].playThroughs, 2);  // the ring lasts 2.0 s
  EXPECT_FALSE(plays[0].finished);
}

// Each new ring stops the previous one, which puts media playback back before it is saved again.
// Without that order the last stop would restore the play-and-record category of the ring-back.
TEST_F(RingUtilTest, TwoRingsInARowRestoreTheCategoryFromBeforeTheFirst) {
  RingUtil::playRing();
  runFor(1.0);
  RingUtil::playRingBack();
  EXPECT_EQ(session().category(), audio::kCategoryPlayAndRecord);
  RingUtil::playRing();
  EXPECT_EQ(session().category(), audio::kCategorySoloAmbient);
  RingUtil::stopRing();
  EXPECT_EQ(session().category(), audio::kCategoryMediaPlayback);
  const auto plays = AudioFilePlayer::playLog();
  ASSERT_EQ(plays.size(), 3u);
  // An end time on each entry shows that the superseded players were stopped, not just replaced.
  for (const auto& p : plays) EXPECT_NE(p.endMicros, 0) << p.path;

  RingUtil::stopRing();  // without a ring: nothing changes
  EXPECT_EQ(session().category(), audio::kCategoryMediaPlayback);
}

TEST_F(RingUtilTest, RingBackGoesToTheReceiverWithoutVibration) {
  ASSERT_EQ(session().setProperty(audio::kSessionPropertyCategory, audio::kCategoryPlayAndRecord),
            audio::kNoErr);
  // Starts from the speaker so that the ring-back's change of route is visible.
  ASSERT_EQ(session().setProperty(audio::kSessionPropertyOverrideAudioRoute, audio::kRouteOverrideSpeaker),
            audio::kNoErr);
  RingUtil::playRingBack();
  EXPECT_EQ(session().routeOverride(), audio::kRouteOverrideNone);
  runFor(7.0);
  EXPECT_TRUE(vibrations().empty());
  const auto plays = AudioFilePlayer::playLog();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].path, resource("call_ringback"));
  EXPECT_EQ(plays[0].category, audio::kCategoryPlayAndRecord);
  // Play-throughs count once begun: the third runs from 6 s and is cut off at 7 s.
  EXPECT_EQ(plays[0].playThroughs, 3);  // 3.0 s each
  RingUtil::stopRing();
  // The category found was already play-and-record, so restoring it changes nothing.
  EXPECT_EQ(session().category(), audio::kCategoryPlayAndRecord);
}

TEST_F(RingUtilTest, AMissingRingStillVibratesAndChangesTheCategoryUntilStopped) {
  // An empty directory as the bundle leaves the ring without a file, while the category change and
  // the vibration do not depend on one.
  platform::Bundle::setMainBundlePath(kivotest::makeTempDir());
  RingUtil::playRing();
  EXPECT_EQ(session().category(), audio::kCategorySoloAmbient);
  runFor(2.0);
  EXPECT_EQ(vibrations(), (std::vector<double>{0, 1.8}));
  EXPECT_TRUE(AudioFilePlayer::playLog().empty());
  RingUtil::stopRing();
  EXPECT_EQ(session().category(), audio::kCategoryMediaPlayback);
}

TEST_F(RingUtilTest, ShortSoundsPlayOnceAndAreDisposedOfAfterwards) {
  EXPECT_TRUE(RingUtil::playSysSound("call_finished"));
  EXPECT_TRUE(RingUtil::playSysSound("no_such_sound"));  // nothing to play is no failure
  auto log = SystemSounds::playedLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].path, resource("call_finished"));
  // Longer than the 0.5 s sound, so its completion has run and disposed of the id.
  runFor(2.0);
  // Playing a disposed id adds no entry, which is how the log shows that the disposal took place.
  SystemSounds::playSystemSound(log[0].id);
  EXPECT_EQ(SystemSounds::playedLog().size(), 1u);
}

// Each call sound decodes to 44.1 kHz mono of its length, loud where it sounds and quiet in its pauses.
TEST_F(RingUtilTest, TheCallSoundsDecode) {
  // The times are in seconds from the start of the sound, each picked to lie inside a sounding
  // part or a pause.
  const struct {
    const char* name;
    double seconds;
    double loudAt, quietAt;
  } sounds[] = {
      {"call_ring", 2.0, 0.2, 1.6},
      {"call_ringback", 3.0, 0.5, 2.0},
      {"call_ringend", 2.1, 0.1, 0.5},
      {"call_finished", 0.5, 0.05, 0.45},
  };
  for (const auto& s : sounds) {
    SCOPED_TRACE(s.name);
    const std::string path = resource(s.name);
    ASSERT_FALSE(path.empty());
    auto decoded = audio::decodeAudioFile(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->sampleRate, 44100u);
    EXPECT_EQ(decoded->channels, 1u);
    // The encoder pads the stream by up to two frames of 1152 samples.
    EXPECT_GE(decoded->durationSeconds(), s.seconds);
    // Two frames are 2304 samples, about 0.052 s at 44.1 kHz, so 0.1 s leaves room for the
    // padding.
    EXPECT_LE(decoded->durationSeconds(), s.seconds + 0.1);
    // Root mean square over 20 ms, allowing for the encoder's delay of about 1,100 samples.
    auto rms = [&](double at) {
      // The sample index equals the time index because the sound is mono. For 1.6 s the window
      // starts at about 70560 + 1105 = 71665.
      const size_t from = size_t(at * 44100) + 1105;
      double sum = 0;
      // 882 samples are 20 ms at 44.1 kHz. The latest window, 0.45 s into the 0.5 s sound, ends
      // near sample 21832 of at least 22050, so it stays in range.
      for (size_t i = from; i < from + 882; ++i)
        sum += double(decoded->samples.at(i)) * decoded->samples.at(i);
      return std::sqrt(sum / 882);
    };
    EXPECT_GT(rms(s.loudAt), 5000.0);
    EXPECT_LT(rms(s.quietAt), 200.0);
  }
}

}  // namespace
