#include "media/audioengine/AudioPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "media/audioengine/AudioPlayUnit.h"
#include "testing/support/media/audioengine/AudioTestSupport.h"
#include "media/audioengine/SdkConfig.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace audiosdk {
namespace {

class StateLog : public IStateChange {
 public:
  void onStateChange(uint32_t uid, int state) override { changes.push_back({uid, state}); }
  std::vector<std::pair<uint32_t, int>> changes;
};

class Requests : public IReqMissingPacket {
 public:
  void reqMissingPacket(int seq, uint32_t uid) override { seqs.push_back({seq, uid}); }
  std::vector<std::pair<int, uint32_t>> seqs;
};

// Speex narrowband packets of two frames (the 8 kHz setup), encoded from a tone.
class AudioPlayerTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    SdkConfig::createInstance();
    ASSERT_GT(encoder.Prepare(0, 8000, 1, 16, 2), 0);
    player = new AudioPlayer(42);
    player->setup(23, 120, 3000, 1000, 200, 2);
    player->setStateListener(&states);
    player->setRequestHandler(&requests);
  }
  void TearDown() override {
    if (player) player->release();
    SdkConfig::releaseInstance();
    KivoTest::TearDown();
  }
  VoiceFrame packet(int seq, bool silent = false) {
    std::vector<int16_t> pcm(640);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(6000 * std::sin(2 * M_PI * 440 * double(i) / 16000));
    char out[64];
    int n = encoder.Encode(reinterpret_cast<const char*>(pcm.data()), 1280, out);
    VoiceFrame f;
    f.fromUid = 42;
    f.codecType = 23;
    f.seq = seq;
    f.fnum = 2;
    f.silence = silent;
    f.flag = 0x80;
    f.timestamp = uint32_t(seq) * 20;
    f.payload.assign(out, size_t(n));
    return f;
  }
  void put(int seq, bool silent = false) {
    VoiceFrame f = packet(seq, silent);
    player->putFrame(f);
  }
  // Polls one block; answers whether one came out.
  bool pollBlock(bool several = false) {
    const char* block = nullptr;
    if (player->poll(&block, several) != 640) return false;
    player->consume(640);
    return true;
  }

  CAudioEncoder encoder;
  StateLog states;
  Requests requests;
  AudioPlayer* player = nullptr;
};

TEST_F(AudioPlayerTest, NothingIsConcealedBeforeTheFirstFramePlays) {
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(pollBlock());
  VoiceStat s;
  player->fillVoiceStat(s);
  EXPECT_EQ(s.jitterLength, -1);  // sampled on every 25th poll that takes from the jitter buffer
  for (int i = 0; i < 40; ++i) pollBlock();  // buffering takes alternate with (silent) concealment
  player->fillVoiceStat(s);
  EXPECT_EQ(s.jitterLength, 0);
}

TEST_F(AudioPlayerTest, PacketsDecodeToTwoBlocksAndALostOneIsConcealedByTwo) {
  put(1000);  // the first frame opens the 50 ms window and is ignored
  clock().advance(std::chrono::milliseconds(50));
  for (int s : {20000, 20002, 20004, 20006}) put(s);
  EXPECT_TRUE(pollBlock());
  EXPECT_TRUE(pollBlock());
  for (int s : {20010, 20012}) put(s);  // 20008 lost
  int blocks = 0;
  for (int i = 0; i < 3 * 2; ++i) blocks += pollBlock() ? 1 : 0;  // three more packets
  EXPECT_EQ(blocks, 6);
  EXPECT_TRUE(pollBlock());  // the lost packet: two concealed blocks
  EXPECT_TRUE(pollBlock());
  EXPECT_EQ(player->takeLostCount(), 1);
  EXPECT_EQ(player->takePlayedCount(), 4);
  EXPECT_TRUE(pollBlock());  // 20010 plays again
  EXPECT_TRUE(states.changes.empty());  // speaking needs 5 voiced packets in a row; the loss broke the run
  EXPECT_TRUE(pollBlock());
  EXPECT_TRUE(pollBlock());  // 20012
  EXPECT_FALSE(player->isSpeaking());
  // The gap was asked for at once.
  ASSERT_FALSE(requests.seqs.empty());
  EXPECT_EQ(requests.seqs[0], (std::pair<int, uint32_t>{20008, 42}));
}

TEST_F(AudioPlayerTest, ConcealmentStopsAfterFiveBlocksInARow) {
  put(1000);
  clock().advance(std::chrono::milliseconds(50));
  for (int s : {20000, 20002, 20004, 20006}) put(s);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(pollBlock());
  int concealed = 0;
  for (int i = 0; i < 20; ++i) concealed += pollBlock() ? 1 : 0;  // ran dry: empty and buffering
  EXPECT_EQ(concealed, 5);
}

TEST_F(AudioPlayerTest, SilentPacketsProduceNothingWhileSeveralSpeakersAreMixed) {
  put(1000);
  clock().advance(std::chrono::milliseconds(50));
  for (int s : {20000, 20002, 20004, 20006}) put(s, true);
  int blocks = 0;
  for (int i = 0; i < 8; ++i) blocks += pollBlock(true) ? 1 : 0;
  EXPECT_EQ(blocks, 0);
}

TEST_F(AudioPlayerTest, VolumeOutsideTenIsRefused) {
  DebugLogScope debugLines;
  kivotest::LogCapture log;
  player->setVolume(11);
  EXPECT_TRUE(log.contains("[audio-player] vol level 11 out of range [-10, 10]"));
  log.clear();
  player->setVolume(10);
  player->setVolume(-10);
  EXPECT_FALSE(log.contains("out of range"));
}

TEST_F(AudioPlayerTest, LastReleaseTellsThePlayerIsGone) {
  player->addRef();
  player->release();
  EXPECT_TRUE(states.changes.empty());
  player->release();
  player = nullptr;
  EXPECT_EQ(states.changes, (std::vector<std::pair<uint32_t, int>>{{42, 0}}));
}

// The unit stops while the network thread delivers frames: a frame that came just before the stop leaves
// no player behind the stopped unit (the leak checker of the sanitizer build sees one), nor a mix thread.
// The network thread is stopped and joined however the test ends, so a failed round is reported as one.
TEST_F(AudioPlayerTest, AStopWhileFramesComeLeavesNoPlayerAndNoMixThread) {
  AudioPlayUnit unit;
  unit.init(nullptr, nullptr, nullptr);
  std::jthread network([&](std::stop_token stop) {
    for (int seq = 0; !stop.stop_requested(); ++seq) {
      VoiceFrame f = packet(seq);
      unit.onVoiceFrame(f, false);
    }
  });
  for (int round = 0; round < 2000; ++round) {
    unit.start();
    ASSERT_TRUE(kivotest::waitUntil([&] { return unit.getActivePlayerCount() == 1; })) << "round " << round;
    unit.stop();
    EXPECT_EQ(unit.getActivePlayerCount(), 0) << "round " << round;
    EXPECT_FALSE(unit.hasMixThread()) << "round " << round;
  }
}

TEST(AudioPlayUnitTest, RenderCallbackPlaysSilenceWhenNothingIsQueuedAndReportsTheMisses) {
  DebugLogScope debugLines;
  kivotest::LogCapture log;
  AudioPlayUnit play;
  std::vector<int16_t> out(320, 7);
  platform::audio::AudioBufferList list;
  list.numberBuffers = 1;
  list.buffers[0].dataByteSize = 640;
  list.buffers[0].data = out.data();
  uint32_t flags = 0;
  AudioPlayUnit::sAuPlayCallback(&play, &flags, nullptr, 0, 320, &list);
  AudioPlayUnit::sAuPlayCallback(&play, &flags, nullptr, 0, 320, &list);
  EXPECT_NE(flags & platform::audio::kRenderOutputIsSilence, 0u);
  EXPECT_EQ(out[0], 0);
  std::vector<int16_t> block(320, 99);
  int n = 0;
  play.playBuffer().Write(block.data(), 640, &n, false);
  flags = 0;
  AudioPlayUnit::sAuPlayCallback(&play, &flags, nullptr, 0, 320, &list);
  EXPECT_EQ(out[319], 99);
  EXPECT_TRUE(log.contains("no data 2 times"));
}

}  // namespace
}  // namespace audiosdk
