#include "media/session/AudioPlayer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include "media/session/AudioRecorder.h"
#include "media/session/MJAudioPlayerImp.h"
#include "testing/support/media/session/VoiceMessageTestSupport.h"

namespace {

using voicetest::Bytes;
using voicetest::kPeriodSamples;

class PlayingDelegate : public AudioPlayerDelegate {
 public:
  struct Call {
    char what;  // 'p' progress, 'z' paused, 's' stopped
    uint32_t a, b;
    std::thread::id thread;
  };
  void onAudioPlayerProgressPlayed(uint32_t played, uint32_t total) override {
    calls.push_back({'p', played, total, std::this_thread::get_id()});
  }
  void onAudioPlayerPaused() override { calls.push_back({'z', 0, 0, std::this_thread::get_id()}); }
  void onAudioPlayerStoppedWithReason(int32_t reason) override {
    calls.push_back({'s', uint32_t(reason), 0, std::this_thread::get_id()});
  }
  std::vector<Call> of(char what) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.what == what) out.push_back(c);
    return out;
  }
  std::vector<Call> calls;
};

class AudioPlayerTest : public voicetest::VoiceTest {
 protected:
  void TearDown() override {
    player.reset();
    voicetest::VoiceTest::TearDown();
  }
  std::shared_ptr<AudioPlayer> open(const std::string& file) {
    player = AudioPlayer::initWithFullFileName(file);
    if (player) player->setDelegate(&delegate);
    return player;
  }
  CommonAudioPlayer* engine() const { return static_cast<MJAudioPlayerImp*>(player->job())->Player(); }
  std::string voice(uint32_t frames, const std::string& name = "voice.aud") {
    const std::string p = path(name);
    voicetest::WriteFile(p, voicetest::VoiceFile(voicetest::EncodeFrames(voicetest::Tone(frames * 160))));
    return p;
  }

  std::shared_ptr<AudioPlayer> player;
  PlayingDelegate delegate;
};

TEST_F(AudioPlayerTest, ARecordedVoiceMessagePlaysBackAsItWasRecorded) {
  // Record a second from the microphone.
  const std::string file = path("message.aud");
  captureFrom(voicetest::Tone(8000, 330));
  {
    auto recorder = AudioRecorder::initWithFullFileNameRecordMaxDuration(file, 1000);
    ASSERT_NE(recorder, nullptr);
    ASSERT_TRUE(recorder->start());
    runFor(0.02);
    hardware().pumpPeriods(60);
    ASSERT_TRUE(runUntil([&] { return recorder->job()->GetState() == kMediaJobStateNotActived; }));
    runUntilIdle();
  }
  const Bytes recorded = voicetest::ReadFile(file);
  ASSERT_EQ(recorded.size(), 20u + 50 * 20);

  // Play it back to the speaker.
  hardware().takePlayout();
  ASSERT_NE(open(file), nullptr);
  EXPECT_EQ(player->getTotalDuration(), 1000u);
  clock().advanceSeconds(1);  // the first read-ahead step reports progress
  ASSERT_TRUE(player->play());
  playOut(engine(), 50 * kPeriodSamples);
  ASSERT_TRUE(runUntil([&] { return !delegate.of('s').empty(); }));
  EXPECT_EQ(delegate.of('s')[0].a, 0u);
  ASSERT_FALSE(delegate.of('p').empty());
  for (const auto& c : delegate.of('p')) {
    EXPECT_LE(c.a, 1000u);
    EXPECT_EQ(c.b, 1000u);
  }
  for (const auto& c : delegate.calls) EXPECT_EQ(c.thread, std::this_thread::get_id());
  const Bytes played = hardware().takePlayout();
  const Bytes expected = voicetest::Decoded(voicetest::FramesOf(recorded), 0, 50);
  ASSERT_GE(played.size(), expected.size());
  EXPECT_EQ(Bytes(played.begin(), played.begin() + long(expected.size())), expected);
}

TEST_F(AudioPlayerTest, PauseSeekAndResumeMoveThroughTheMessage) {
  ASSERT_NE(open(voice(100)), nullptr);
  ASSERT_TRUE(player->play(0, 0));
  playOut(engine(), 5 * kPeriodSamples);
  player->pause();
  EXPECT_EQ(player->job()->GetPlayerInfo().state, 2);
  player->seek(1000);
  EXPECT_EQ(player->job()->GetPlayerInfo().currentTime, 1000u);
  EXPECT_EQ(player->job()->GetPlayerInfo().state, 2);
  player->setAvailiableFileLength(100);  // no effect
  player->resume();
  playOut(engine(), 2 * kPeriodSamples);
  EXPECT_EQ(player->job()->GetPlayerInfo().currentTime, 1040u);
  player->stop();
  EXPECT_EQ(player->job()->GetPlayerInfo().state, 3);
  EXPECT_EQ(player->job()->GetState(), kMediaJobStateNotActived);
  EXPECT_FALSE(player->play(0, 100));  // a window of 100 ms
}

TEST_F(AudioPlayerTest, StopsTheJobMakesReachTheDelegateWithTheirReasons) {
  // A message whose later part cannot be read any more: reason 2.
  const std::string file = voice(500);
  ASSERT_NE(open(file), nullptr);
  ASSERT_EQ(truncate(file.c_str(), 20 + 100 * 20), 0);
  ASSERT_TRUE(player->play(7000, 0));
  ASSERT_TRUE(runUntil([&] { return !delegate.of('s').empty(); }));
  EXPECT_EQ(delegate.of('s')[0].a, 2u);

  // A track that failed stays failed.
  EXPECT_FALSE(player->play(0, 0));

  // The device lost while playing: any other reason is 1.
  ASSERT_NE(open(voice(100, "other.aud")), nullptr);
  ASSERT_TRUE(player->play(0, 0));
  int32_t captureOnly = kAudioDeviceCapture;
  MediaJobMgr::Instance().OnAudioDeviceAvailableChanged(nullptr, &captureOnly);
  ASSERT_EQ(delegate.of('s').size(), 2u);
  EXPECT_EQ(delegate.of('s')[1].a, 1u);
  EXPECT_TRUE(mediatest::HasLine("Unprocessed audio player stop reason: -991"));
}

TEST_F(AudioPlayerTest, NoPlayerForAFileItCannotPlay) {
  EXPECT_EQ(open(path("missing.aud")), nullptr);
  voicetest::WriteFile(path("empty.aud"), {});
  EXPECT_EQ(open(path("empty.aud")), nullptr);
}

}  // namespace
