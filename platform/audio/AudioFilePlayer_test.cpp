// The sound file player: decoding, play-throughs with loops, stop, the completion and the play-out.
#include "platform/audio/AudioFilePlayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/audio/AudioHardware.h"
#include "platform/audio/AudioSessionService.h"
#include "platform/audio/AudioUnit.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/WavFile.h"
#include "testing/fixture/KivoTest.h"

using namespace platform::audio;

namespace {

// 0.5 s of 8 kHz mono: a ramp that tells each sample apart.
std::vector<int16_t> rampSamples() {
  // The 4000 values run from -14000 to 3999 * 7 - 14000 = 13993, so none overflows int16_t and no
  // two are equal. A dropped, repeated or shifted sample therefore fails a comparison.
  std::vector<int16_t> s(4000);
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(i * 7 - 14000);
  return s;
}

// Gives each test its own ramp file under home() and a memory sink. The hardware starts with no
// sink at all, so without that call the play-out would be discarded and playout() would be empty.
class AudioFilePlayerTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    path = home() + "/ramp.wav";
    const auto samples = rampSamples();
    std::vector<uint8_t> data(samples.size() * 2);
    std::memcpy(data.data(), samples.data(), data.size());
    const auto bytes = wavBytes(pcmDescription(8000, 1, 16), data);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The ring drops its oldest bytes once full. The longest play here is 10.25 s, or 164000
    // bytes, well inside this 1 MiB, so sample counts can be compared exactly.
    AudioHardware::sharedObject().setPlayoutMemory(1 << 20);
  }
  // Taking the play-out empties the ring, so a second call in one test returns just what was
  // played since the first.
  std::vector<int16_t> playout() {
    const auto bytes = AudioHardware::sharedObject().takePlayout();
    std::vector<int16_t> out(bytes.size() / 2);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
  }
  std::string path;
};

TEST_F(AudioFilePlayerTest, DecodesWaveToTheSameSamplesAndRefusesWhatIsNoSound) {
  auto audio = decodeAudioFile(path);
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->sampleRate, 8000u);
  EXPECT_EQ(audio->channels, 1u);
  EXPECT_EQ(audio->samples, rampSamples());
  EXPECT_DOUBLE_EQ(audio->durationSeconds(), 0.5);

  EXPECT_FALSE(decodeAudioFile(home() + "/absent.mp3"));
  // Without the RIFF mark these two images go to the MPEG decoder, which finds no stream in them.
  // The image below has the mark, so it goes to the WAVE parser and is refused there.
  EXPECT_FALSE(decodeAudio({}));
  EXPECT_FALSE(decodeAudio(std::vector<uint8_t>(5000, 0x55)));
  EXPECT_FALSE(decodeAudio({'R', 'I', 'F', 'F', 1, 2, 3}));
  EXPECT_EQ(AudioFilePlayer::createWithContentsOfFile(home() + "/absent.mp3"), nullptr);
}

// Two loops mean three play-throughs, 3 * 0.5 = 1.5 s. The first check, at 1.2 s, falls inside the
// third one and the second, at 2.2 s, after the end.
TEST_F(AudioFilePlayerTest, PlaysLoopsPlusOneTimesIntoThePlayoutThenCompletesOnTheMainQueue) {
  auto& session = AudioSessionService::sharedObject();
  ASSERT_EQ(session.initialize(nullptr, nullptr), kNoErr);
  ASSERT_EQ(session.setProperty(kSessionPropertyCategory, kCategoryMediaPlayback), kNoErr);
  auto player = AudioFilePlayer::createWithContentsOfFile(path);
  ASSERT_NE(player, nullptr);
  EXPECT_DOUBLE_EQ(player->duration(), 0.5);
  int completions = 0;
  player->setCompletion([&] { ++completions; });
  player->setNumberOfLoops(2);
  // The log's start is compared with this reading to the microsecond, so no time may be run
  // between here and play().
  const int64_t start = clock().wallMicros();
  ASSERT_TRUE(player->play());
  EXPECT_TRUE(player->isPlaying());

  runFor(1.2);
  EXPECT_TRUE(player->isPlaying());
  // The count includes a play-through that has begun but not ended: the third starts at 1.0 s.
  EXPECT_EQ(AudioFilePlayer::playLog().at(0).playThroughs, 3);
  runFor(1.0);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(completions, 1);

  std::vector<int16_t> expected;
  for (int i = 0; i < 3; ++i) {
    const auto ramp = rampSamples();
    expected.insert(expected.end(), ramp.begin(), ramp.end());
  }
  EXPECT_EQ(playout(), expected);
  const auto log = AudioFilePlayer::playLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].path, path);
  EXPECT_EQ(log[0].category, kCategoryMediaPlayback);
  EXPECT_EQ(log[0].startMicros, start);
  // The logged end is the moment the sound ran out, not the later moment at which the test looked.
  EXPECT_EQ(log[0].endMicros, start + 1500000);
  EXPECT_EQ(log[0].playThroughs, 3);
  EXPECT_TRUE(log[0].finished);
}

TEST_F(AudioFilePlayerTest, NegativeLoopsPlayUntilStopWhichEndsAtOnceWithoutCompletion) {
  auto player = AudioFilePlayer::createWithContentsOfFile(path);
  ASSERT_NE(player, nullptr);
  int completions = 0;
  player->setCompletion([&] { ++completions; });
  player->setNumberOfLoops(-1);
  player->play();
  // 10.25 / 0.5 = 20.5, so twenty play-throughs are whole and the twenty-first is half done when
  // stop() comes. The log counts it as 21.
  runFor(10.25);
  EXPECT_TRUE(player->isPlaying());
  player->stop();
  // Time runs on after the stop so that a late completion or late sound would show up in the
  // checks below.
  runFor(5.0);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(completions, 0);
  const auto log = AudioFilePlayer::playLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].playThroughs, 21);
  EXPECT_FALSE(log[0].finished);
  EXPECT_EQ(log[0].endMicros - log[0].startMicros, 10250000);
  // The stop cuts the last play-through at its middle: 82000 samples, not a multiple of 4000.
  EXPECT_EQ(playout().size(), size_t(8000 * 10.25));
}

// The stand-in's play-out has no mixer: while a call's I/O unit runs, a ring is recorded but not written.
TEST_F(AudioFilePlayerTest, ARunningIOUnitKeepsThePlayoutToItself) {
  auto& hardware = AudioHardware::sharedObject();
  // A started unit has no thread in step mode and this test pumps no periods, so the unit adds
  // nothing to the ring itself. Anything found there would come from the player.
  hardware.setStepMode(true);
  ComponentDescription d{kUnitTypeOutput, kSubTypeVoiceProcessingIO, kManufacturerPlatform, 0, 0};
  AudioUnit* unit = nullptr;
  ASSERT_EQ(newComponentInstance(findNextComponent(nullptr, d), &unit), kNoErr);
  const auto format = pcmDescription(16000, 1, 16);
  unit->setProperty(kPropertyStreamFormat, kScopeInput, 0, &format, sizeof format);
  ASSERT_EQ(unit->initialize(), kNoErr);
  ASSERT_EQ(unit->outputStart(), kNoErr);

  auto player = AudioFilePlayer::createWithContentsOfFile(path);
  ASSERT_NE(player, nullptr);
  player->play();
  runFor(0.3);
  EXPECT_TRUE(playout().empty());
  unit->outputStop();
  disposeComponentInstance(unit);
  runFor(0.1);
  // Just the 0.1 s after the unit stopped is heard, 0.1 * 8000 = 800 samples. The earlier 0.3 s is
  // lost, not delayed, and the player is 0.4 s into its 0.5 s.
  EXPECT_EQ(playout().size(), 800u);
  EXPECT_TRUE(player->isPlaying());
}

TEST_F(AudioFilePlayerTest, APlayerDroppedWhilePlayingEndsItsPlay) {
  auto player = AudioFilePlayer::createWithContentsOfFile(path);
  ASSERT_NE(player, nullptr);
  player->play();
  runFor(0.2);
  player.reset();
  // This runs past the 0.5 s at which the sound would have ended by itself, so an unfinished entry
  // shows that the drop ended it.
  runFor(1.0);
  const auto log = AudioFilePlayer::playLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].finished);
  EXPECT_NE(log[0].endMicros, 0);
}

}  // namespace
