#include "media/audioengine/JitterBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "media/audioengine/SdkConfig.h"
#include "testing/fixture/KivoTest.h"

namespace audiosdk {
namespace {

class RecordingMissingHandler : public IMissingPacketHandler {
 public:
  void onMissingPacket(int seq) override { requests.push_back(seq); }
  std::vector<int> requests;
};

class FixedRtt : public IConnectionStatusRender {
 public:
  int getConnectionRtt() override { return rtt; }
  int rtt = 50;
};

// Two-frame packets (40 ms), capacity 3000 ms, initial delay 120 ms: play-out starts at 4 frames.
class JitterBufferTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    SdkConfig::createInstance();
    resetPlayRestartCount();
    jb.setMissingPacketHandler(&missing);
    jb.setConnectionStatusRender(&rtt);
    // The very first frame and everything within 50 ms of it is ignored: prime past that window.
    VoiceFrame prime = frame(1000);
    EXPECT_EQ(jb.putFrame(prime), 0);
    EXPECT_EQ(jb.getEffSize(), 0);
    advanceMs(50);
  }
  void TearDown() override {
    SdkConfig::releaseInstance();
    KivoTest::TearDown();
  }

  static VoiceFrame frame(int seq, bool silence = false) {
    VoiceFrame f;
    f.seq = seq;
    f.silence = silence;
    f.flag = 0x80;
    f.fnum = 2;
    f.codecType = 23;
    f.timestamp = uint32_t(seq) * 20;
    f.payload = std::string(30, char(seq));
    return f;
  }
  int put(int seq, bool silence = false) {
    VoiceFrame f = frame(seq, silence);
    return jb.putFrame(f);
  }
  IJitterBuffer::Data get() {
    IJitterBuffer::Data d;
    jb.get(d);
    return d;
  }
  // Four frames 20000..20006 held and the first taken (the trim is done): 20002..20006 held.
  void startPlaying() {
    for (int s = 20000; s < 20008; s += 2) put(s);
    ASSERT_EQ(get().frame.seq, 20000);
  }
  void advanceMs(int ms) { clock().advance(std::chrono::milliseconds(ms)); }

  RecordingMissingHandler missing;
  FixedRtt rtt;
  DummyJitterBuffer jb{3000, 120, 40};
};

TEST_F(JitterBufferTest, PlaysOnlyOnceTheCurrentDelayIsHeldAndCountsTheRestart) {
  EXPECT_EQ(jb.currentDelay(), 4);
  EXPECT_EQ(jb.maxFrames(), 76);
  for (int s = 20000; s < 20006; s += 2) put(s);
  EXPECT_EQ(jb.state(), DummyJitterBuffer::kStateBuffering);
  EXPECT_EQ(get().status, IJitterBuffer::kBuffering);
  EXPECT_EQ(playRestartCount(), 1);
  put(20006);
  EXPECT_EQ(jb.state(), DummyJitterBuffer::kPlaying);
  for (int s = 20000; s < 20008; s += 2) {
    IJitterBuffer::Data d = get();
    ASSERT_EQ(d.status, IJitterBuffer::kFrame);
    EXPECT_EQ(d.frame.seq, s);
    EXPECT_EQ(d.frame.payload, std::string(30, char(s)));
  }
  EXPECT_EQ(get().status, IJitterBuffer::kEmpty);
  EXPECT_EQ(jb.getPlayedCount(), 4);
  put(20008);  // from empty: a new buffering phase
  EXPECT_EQ(playRestartCount(), 2);
  EXPECT_EQ(get().status, IJitterBuffer::kBuffering);
}

TEST_F(JitterBufferTest, NeverFewerThanThreeFramesForAnyPacketLength) {
  DummyJitterBuffer big(3000, 120, 100);  // 120 / 100 + 1 = 2, raised to 3 by the first delay change
  VoiceFrame f = frame(0);
  big.putFrame(f);
  advanceMs(50);
  for (int s = 10; s < 14; s += 2) {
    VoiceFrame g = frame(s);
    big.putFrame(g);
  }
  EXPECT_EQ(big.state(), DummyJitterBuffer::kStateBuffering);
  VoiceFrame g = frame(14);
  big.putFrame(g);
  EXPECT_EQ(big.state(), DummyJitterBuffer::kPlaying);
}

TEST_F(JitterBufferTest, LateAndDuplicateFramesAreDiscarded) {
  for (int s = 20000; s < 20008; s += 2) put(s);
  get();
  get();  // next to play: 20004
  EXPECT_EQ(put(20002), 1);  // behind the play position
  EXPECT_EQ(put(20006), 1);  // already held
  EXPECT_EQ(put(20008), 0);
  EXPECT_EQ(jb.getEffSize(), 3);
}

TEST_F(JitterBufferTest, FirstTakeTrimsTheSurplusAboveTheDelay) {
  for (int s = 20000; s < 20012; s += 2) put(s);  // six held against a delay of four
  EXPECT_EQ(get().frame.seq, 20004);
  EXPECT_EQ(jb.getPlayLossArray()[0], 0);  // trimmed frames are not play loss
  for (int s = 20012; s < 20016; s += 2) put(s);
  EXPECT_EQ(get().frame.seq, 20006);  // no trim any more
}

TEST_F(JitterBufferTest, HolesAtThePlayPositionAreLostAndCountedAsARun) {
  startPlaying();
  put(20014);
  put(20016);  // 20008, 20010, 20012 missing
  for (int s = 20002; s < 20008; s += 2) EXPECT_EQ(get().frame.seq, s);
  for (int i = 0; i < 3; ++i) {
    IJitterBuffer::Data d = get();
    EXPECT_EQ(d.status, IJitterBuffer::kLost);
    EXPECT_EQ(d.frame.seq, 20008 + 2 * i);
  }
  EXPECT_EQ(jb.getPlayLossArray()[0], 0);  // counted once the next frame plays
  EXPECT_EQ(get().frame.seq, 20014);
  EXPECT_EQ(jb.getPlayLossArray(), (std::array<int, 7>{3, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(jb.getPlayedCount(), 5);
}

TEST_F(JitterBufferTest, GapIsRequestedAtOnceThenTwiceMoreOneTimeOutApart) {
  startPlaying();
  missing.requests.clear();
  put(20014);  // 20008, 20010, 20012 missing
  EXPECT_EQ(missing.requests, (std::vector<int>{20008, 20010, 20012}));
  missing.requests.clear();
  put(20010);  // fills a hole: nothing new is asked, and it is not asked again
  EXPECT_TRUE(missing.requests.empty());
  get();  // time-out is 50 + 10 ms: nothing yet
  EXPECT_TRUE(missing.requests.empty());
  advanceMs(61);
  get();
  EXPECT_EQ(missing.requests, (std::vector<int>{20008, 20012}));
  advanceMs(61);
  get();
  EXPECT_EQ(missing.requests, (std::vector<int>{20008, 20012, 20008, 20012}));
  advanceMs(61);
  get();
  EXPECT_EQ(missing.requests.size(), 4u);  // three requests each at most
  EXPECT_EQ(jb.outstandingResends(), 0u);
}

TEST_F(JitterBufferTest, ResendTimeOutFollowsTheRoundTripWithAFloor) {
  rtt.rtt = 5;  // raised to 20, plus 10
  startPlaying();
  put(20010);
  missing.requests.clear();
  advanceMs(30);
  get();
  EXPECT_TRUE(missing.requests.empty());
  advanceMs(20);
  get();
  EXPECT_EQ(missing.requests, (std::vector<int>{20008}));
}

TEST_F(JitterBufferTest, PassedPlayPositionIsNeverRequestedAgain) {
  startPlaying();
  put(20012);
  missing.requests.clear();
  for (int i = 0; i < 6; ++i) get();  // plays through the holes at 20008 and 20010
  advanceMs(100);
  get();
  EXPECT_TRUE(missing.requests.empty());
  EXPECT_EQ(jb.outstandingResends(), 0u);
}

TEST_F(JitterBufferTest, MoreThanTwentyOutstandingRequestsAreForgotten) {
  put(20000);
  put(20000 + 2 * 21);  // 20 missing: all asked
  EXPECT_EQ(missing.requests.size(), 20u);
  EXPECT_EQ(jb.outstandingResends(), 20u);
  put(20000 + 2 * 23);  // the 21st outstanding one empties the lists
  EXPECT_EQ(missing.requests.size(), 21u);
  EXPECT_EQ(jb.outstandingResends(), 0u);
}

TEST_F(JitterBufferTest, FrameBeyondTheWindowPushesOutTheOldest) {
  startPlaying();
  EXPECT_EQ(put(20002 + 2 * 76), 1);  // 76 frames ahead of a 76-frame ring: 20002 pushed out
  IJitterBuffer::Data d = get();
  EXPECT_EQ(d.status, IJitterBuffer::kFrame);
  EXPECT_EQ(d.frame.seq, 20004);
}

TEST_F(JitterBufferTest, FarJumpAheadRestartsAtThatFrame) {
  startPlaying();
  int far = 20000 + 2 * 3002;
  EXPECT_EQ(put(far), 0);
  EXPECT_EQ(jb.getEffSize(), 1);
  put(far + 2);
  EXPECT_EQ(get().frame.seq, far);
}

TEST_F(JitterBufferTest, TwentiethFrameFarBehindRestartsAtThatFrame) {
  startPlaying();
  EXPECT_EQ(put(19900), 1);  // under 200 behind: late
  for (int i = 0; i < 19; ++i) EXPECT_EQ(put(10000 + 2 * i), 1);
  EXPECT_EQ(put(10000 + 2 * 19), 0);
  EXPECT_EQ(put(10000 + 2 * 20), 0);
  EXPECT_EQ(jb.getEffSize(), 2);
  EXPECT_EQ(get().frame.seq, 10038);
}

TEST_F(JitterBufferTest, CurrentDelayDropsOneFrameAfterFiftyTakesAboveTarget) {
  startPlaying();
  EXPECT_EQ(jb.targetDelay(), 3);  // arrivals without jitter: the 80 ms floor
  EXPECT_EQ(jb.currentDelay(), 4);
  for (int s = 20008; s < 20008 + 2 * 100; s += 2) put(s);
  int takes = 0;
  while (jb.currentDelay() == 4 && takes < 200) {
    get();
    ++takes;
  }
  EXPECT_EQ(takes, 51);
  EXPECT_EQ(jb.currentDelay(), 3);
  for (int i = 0; i < 60; ++i) get();
  EXPECT_EQ(jb.currentDelay(), 3);  // never below the target
}

TEST_F(JitterBufferTest, JitteryArrivalsRaiseTheDelayAtTheNextSilenceBoundary) {
  startPlaying();
  // Each packet 200 ms late against its 40 ms spacing: variation 160, estimate 240 ms = 7 frames.
  for (int s = 20008; s < 20020; s += 2) {
    advanceMs(200);
    put(s);
  }
  put(20020, true);
  for (int i = 0; i < 9; ++i) get();  // up to the silent frame
  IJitterBuffer::Data d = get();       // entering silence with too few held: buffering again
  EXPECT_EQ(d.status, IJitterBuffer::kBuffering);
  EXPECT_EQ(jb.targetDelay(), 7);
  EXPECT_EQ(jb.currentDelay(), 7);
}

TEST_F(JitterBufferTest, SenderTimeStampsJumpingBy2To31MsRaiseTheDelayNoFurtherThanItsMaximum) {
  startPlaying();
  advanceMs(40);
  VoiceFrame jump = frame(20008);
  jump.timestamp += 0x80000000u;
  jb.putFrame(jump);
  advanceMs(40);
  put(20010, true);  // back by the same jump
  for (int s = 20002; s < 20010; s += 2) EXPECT_EQ(get().frame.seq, s);
  EXPECT_EQ(get().status, IJitterBuffer::kBuffering);  // entering silence
  EXPECT_EQ(jb.targetDelay(), 1000 / 40 + 1);
}

TEST_F(JitterBufferTest, EnteringSilenceThinsOutSurplusSilentFrames) {
  startPlaying();
  for (int s = 20008; s < 20024; s += 2) put(s, true);  // eight silent frames
  for (int s = 20002; s < 20008; s += 2) EXPECT_EQ(get().frame.seq, s);
  // Eight held against a delay of four: four silent frames at the head are passed over.
  IJitterBuffer::Data d = get();
  EXPECT_EQ(d.status, IJitterBuffer::kFrame);
  EXPECT_EQ(d.frame.seq, 20016);
  EXPECT_EQ(jb.getPlaySilenceDiscard(), 4);
  EXPECT_EQ(jb.getPlayLossArray()[0], 0);  // discarded silence is not play loss
  EXPECT_EQ(jb.getEffSize(), 3);
}

}  // namespace
}  // namespace audiosdk
