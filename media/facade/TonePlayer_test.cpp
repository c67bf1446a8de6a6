// The tone player: play-throughs by loop count, stop letting the current play-through end, the 3.0 s
// vibration, vibration alone, and failures.
#include "media/facade/TonePlayer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/audio/Pcm.h"
#include "platform/audio/WavFile.h"
#include "platform/device/SystemSounds.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace {

using platform::SystemSounds;

// Runs tones on the test clock and reads the results from the system sound log as seconds since
// start.
class TonePlayerTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    start = clock().wallMicros();
  }
  // A file of `seconds` of 8 kHz silence.
  std::string soundFile(const std::string& name, double seconds) {
    // Each 16-bit mono sample takes two bytes, so 1.0 s makes 16000 bytes. Silence will do, since
    // only the length matters to these tests.
    const std::string path = home() + "/" + name;
    const auto bytes = platform::audio::wavBytes(platform::audio::pcmDescription(8000, 1, 16),
                                                 std::vector<uint8_t>(size_t(seconds * 8000) * 2, 0));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  // Seconds since the start at which the file played (or the phone vibrated).
  std::vector<double> played(const std::string& path, bool vibrations = false) const {
    std::vector<double> at;
    for (const auto& p : SystemSounds::playedLog())
      if (vibrations ? p.vibrate : p.path == path) at.push_back(double(p.wallMicros - start) / 1e6);
    return at;
  }
  std::vector<double> vibrations() const { return played("", true); }
  int64_t start = 0;
};

// Covers no loops and two loops. Ten seconds outlast both, so the log would also show a
// play-through too many.
TEST_F(TonePlayerTest, AToneWithLoopsPlaysLoopsPlusOneTimesThenLetsGoOfItsSound) {
  const std::string file = soundFile("tone.wav", 1.0);
  const struct {
    int loops;
    std::vector<double> plays;
  } cases[] = {{0, {0}}, {2, {0, 1, 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loops);
    SystemSounds::clearLog();
    // Reset for each case, so that the expected times count from that case's own start.
    start = clock().wallMicros();
    TonePlayer tone;
    ASSERT_TRUE(tone.play(file, c.loops, false));
    EXPECT_TRUE(tone.isPlaying());
    runFor(10.0);
    EXPECT_EQ(played(file), c.plays);
    EXPECT_FALSE(tone.isPlaying());
    EXPECT_TRUE(tone.releaseList().empty());
    EXPECT_TRUE(vibrations().empty());
  }
}

// The stop at 4.5 s falls inside the fifth play-through, which began at 4 s and still runs to 5 s;
// no sixth follows.
TEST_F(TonePlayerTest, EndlessUntilStopWhichLetsTheCurrentPlayThroughFinish) {
  const std::string file = soundFile("tone.wav", 1.0);
  kivotest::LogCapture logs;
  TonePlayer tone;
  ASSERT_TRUE(tone.play(file, -5, false));
  // Any negative count is kept as -1.
  EXPECT_EQ(tone.loopTime(), -1);
  runFor(4.5);
  // Read before the stop, because the completion sets soundId back to 0.
  const platform::SystemSoundId id = tone.soundId();
  tone.stop();
  EXPECT_TRUE(tone.soundInReleaseList(id));
  tone.stop();  // listed once
  EXPECT_EQ(tone.releaseList().size(), 1u);
  EXPECT_TRUE(logs.contains("Tone player stopped!"));
  runFor(10.0);
  EXPECT_EQ(played(file), (std::vector<double>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(tone.releaseList().empty());
  EXPECT_FALSE(tone.isPlaying());
  SystemSounds::clearLog();
  SystemSounds::playSystemSound(id);  // disposed of after its last play-through
  EXPECT_TRUE(SystemSounds::playedLog().empty());
}

// The tone ends at 7 s, between the vibration at 6 s and the one due at 9 s. Its last completion
// clears the vibrate flag as well as the timer.
TEST_F(TonePlayerTest, VibrationEveryThreeSecondsStartsAtOnceAndEndsWithTheTone) {
  const std::string file = soundFile("tone.wav", 1.0);
  TonePlayer tone;
  ASSERT_TRUE(tone.play(file, 6, true));  // seven play-throughs: 0 to 7 s
  runFor(20.0);
  EXPECT_EQ(vibrations(), (std::vector<double>{0, 3, 6}));
  EXPECT_FALSE(tone.vibrate());
  EXPECT_FALSE(tone.hasVibrateTimer());
}

// Here the count is the number of vibrations, not one less as for a tone. Both 0 and -1 mean
// endless, so the stop at 20 s ends them after the one at 18 s.
TEST_F(TonePlayerTest, VibrationAloneRunsLoopTimesOrUntilStop) {
  const struct {
    int loops;
    std::vector<double> at;
  } cases[] = {{3, {0, 3, 6}}, {1, {0}}, {0, {0, 3, 6, 9, 12, 15, 18}}, {-1, {0, 3, 6, 9, 12, 15, 18}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loops);
    SystemSounds::clearLog();
    start = clock().wallMicros();
    TonePlayer tone;
    ASSERT_TRUE(tone.play("", c.loops, true));
    EXPECT_TRUE(tone.vibrateOnly());
    runFor(20.0);
    tone.stop();
    // Goes on past 21 s, when the next vibration would be due if the timer had survived the stop.
    runFor(20.0);
    EXPECT_EQ(vibrations(), c.at);
  }
}

// The first tone completes at 2.0 s, while the second is sounding. If that completion ended the
// vibration, only the one at 0.5 s would be logged.
TEST_F(TonePlayerTest, ANewToneKeepsItsVibrationWhenTheStoppedOneFinishes) {
  const std::string first = soundFile("first.wav", 2.0);
  const std::string second = soundFile("second.wav", 1.0);
  TonePlayer tone;
  ASSERT_TRUE(tone.play(first, -1, false));
  runFor(0.5);
  ASSERT_TRUE(tone.play(second, 7, true));  // from 0.5 s to 8.5 s
  runFor(20.0);
  EXPECT_EQ(played(first), (std::vector<double>{0}));
  // Seven loops make eight play-throughs of 1.0 s, so the next vibration, due at 9.5 s, comes
  // after the end.
  EXPECT_EQ(played(second).size(), 8u);
  EXPECT_EQ(vibrations(), (std::vector<double>{0.5, 3.5, 6.5}));
  EXPECT_TRUE(tone.releaseList().empty());
}

// play returns before it starts the timer. Ten seconds would have shown vibrations at 0, 3, 6 and
// 9 s.
TEST_F(TonePlayerTest, AFileThatMakesNoSoundAnswersNoAndNeverVibrates) {
  kivotest::LogCapture logs;
  TonePlayer tone;
  EXPECT_FALSE(tone.play(home() + "/absent.mp3", 2, true));
  runFor(10.0);
  EXPECT_TRUE(logs.contains("Create system sound id failed!"));
  EXPECT_TRUE(SystemSounds::playedLog().empty());
  EXPECT_FALSE(tone.isPlaying());
}

TEST_F(TonePlayerTest, TheToneMadeLastHandlesCompletions) {
  const std::string file = soundFile("tone.wav", 1.0);
  auto older = std::make_unique<TonePlayer>();
  TonePlayer newer;
  EXPECT_EQ(TonePlayer::current(), &newer);
  ASSERT_TRUE(newer.play(file, 1, false));
  // Destroyed while the newer tone sounds. If this cleared the current player, the completion at 1
  // s would reach nobody and the second play-through would be lost.
  older.reset();
  EXPECT_EQ(TonePlayer::current(), &newer);
  runFor(5.0);
  EXPECT_EQ(played(file), (std::vector<double>{0, 1}));
}

}  // namespace
