/*
 * Drives the controller by hand on a manual clock: the fixture stops the timer thread, feeds
 * packets with chosen sequence numbers and status bytes, and calls onTimer() itself. Fakes stand
 * in for the connector, the RTO source and the player, so request times follow from the numbers in
 * each test. Since packets are merely queued, a test must tick before it looks at the pending
 * entries. The last test alone lets the real thread run.
 */
#include "media/videoengine/DownlinkResendController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/runtime/MachClock.h"
#include "media/videoengine/IRTOProvider.h"
#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"

namespace videosdk {
namespace {

class FixedRto : public IRTOProvider {
 public:
  // One value serves all three getters; the controller asks only for rto().
  explicit FixedRto(int32_t v) : value(v) {}
  int32_t rto() override { return value; }
  int32_t maxRto() override { return value; }
  int32_t minRto() override { return value; }
  void resetMaxMinRto() override {}
  int32_t value;
};

class FakeConnector : public IResendVideoDataSender {
 public:
  void pushResendVideoData(const uint8_t* data, uint32_t length) override {
    requests.emplace_back(reinterpret_cast<const char*>(data), length);
  }
  // The sequence numbers requested, in order.
  std::vector<int> seqs() const {
    std::vector<int> out;
    // The sequence number sits after 14 bytes of header and uid, low byte first.
    for (const auto& r : requests) out.push_back(uint8_t(r[14]) | uint8_t(r[15]) << 8);
    return out;
  }
  std::vector<std::string> requests;
};

class FakePlayer : public ILastPlaySeqProvider {
 public:
  int32_t lastPlaySeq() override { return played; }
  // Below the default frame number 50 of packet(), so entries are not dropped as already played.
  int32_t played = 0;
};

class DownlinkResendTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    fresh();
  }
  // Gives a controller with no last sequence number, entries or counts, which lets one test run
  // several cases. Requests already recorded by the connector stay.
  void fresh() {
    controller.reset();
    controller = std::make_unique<DownlinkResendController>(&connector, &linkRto, &player);
    controller->stop();  // the tests tick it themselves
  }

  void packet(int seq, uint8_t status = 0, uint32_t frameSeq = 50) {
    PPackVideoStreamData p;
    p.setFrameType(2);
    p.seq = uint16_t(seq);
    p.frameSeq = frameSeq;
    p.status = status;
    p.setFromUid(0x01020304);
    controller->onVideoPacket(p);
  }
  void tick() { controller->onTimer(); }
  // Ticks every 40 ms for `ms` of the manual clock.
  void runTicks(int ms) {
    // A time that is not a multiple of 40 is rounded up to the next whole tick.
    for (int t = 0; t < ms; t += 40) {
      clock().advance(std::chrono::milliseconds(40));
      tick();
    }
  }
  // (seq, inServer) of the pending entries, oldest first.
  std::vector<std::pair<int, bool>> pending() const {
    std::vector<std::pair<int, bool>> out;
    // The controller keeps the newest first, hence the reverse walk. Reading the list from the
    // test thread relies on the timer being stopped.
    for (auto it = controller->pending().rbegin(); it != controller->pending().rend(); ++it)
      out.emplace_back((*it)->seq, (*it)->inServer);
    return out;
  }

  FixedRto linkRto{100};
  FakeConnector connector;
  FakePlayer player;
  std::unique_ptr<DownlinkResendController> controller;
};

TEST_F(DownlinkResendTest, AGapMakesOneEntryPerMissingPacketAndALatePacketRemovesItsOwn) {
  packet(100);
  packet(102);
  // The step from 102 to 108 leaves out 104 and 106, while 100 to 102 is no gap. Packet 104 then
  // arrives 4 behind, so the last sequence number stays 108.
  packet(108);
  tick();
  EXPECT_EQ(pending(), (std::vector<std::pair<int, bool>>{{104, false}, {106, false}}));
  packet(104);
  tick();
  EXPECT_EQ(pending(), (std::vector<std::pair<int, bool>>{{106, false}}));
  EXPECT_EQ(controller->lastSeq(), 108);
}

TEST_F(DownlinkResendTest, TheStatusByteMarksPacketsTheServerHolds) {
  struct Case {
    uint8_t status;
    std::vector<std::pair<int, bool>> want;
  };
  // Seen from 108, bit 0 is the packet 2 back, 106, and bit 1 the packet 4 back, 104.
  for (const Case& c : {Case{0x01, {{104, false}, {106, true}}}, Case{0x02, {{104, true}, {106, false}}}}) {
    fresh();
    packet(102);
    packet(108, c.status);
    tick();
    EXPECT_EQ(pending(), c.want) << int(c.status);
  }
}

TEST_F(DownlinkResendTest, StatusBitSevenStandsForEveryPacketEightOrMoreBack) {
  // The two values are complements: 0x80 marks 2 to 10 as held, 0x7F marks 12 to 24.
  for (uint8_t status : {uint8_t(0x80), uint8_t(0x7F)}) {
    fresh();
    packet(0);
    packet(26, status);  // 12 missing: 2 .. 24, k = 12 .. 1
    tick();
    const auto p = pending();
    ASSERT_EQ(p.size(), 12u);
    for (int i = 0; i < 12; ++i) {
      const int k = 12 - i;
      const bool held = status == 0x80 ? k >= 8 : k <= 7;
      EXPECT_EQ(p[size_t(i)].second, held) << "k=" << k << " status " << int(status);
    }
  }
}

TEST_F(DownlinkResendTest, OnlyGapsUpToSixtySequenceNumbersAreRequested) {
  packet(0);
  packet(62);  // 30 missing: too many
  tick();
  EXPECT_TRUE(pending().empty());
  // The refused gap still moved the last number to 62; measured from 0, this packet would be 122
  // ahead and add nothing.
  packet(122);  // 60 ahead: 29 missing
  tick();
  EXPECT_EQ(pending().size(), 29u);
}

TEST_F(DownlinkResendTest, AJumpBeyondAThousandEmptiesTheQueueWithoutCountingLosses) {
  packet(0);
  packet(6);
  tick();
  ASSERT_EQ(pending().size(), 2u);
  packet(1006);  // exactly 1000 ahead: a newer packet; 2 and 4 are 1004 and 1002 back, so they go lost
  tick();
  EXPECT_TRUE(pending().empty());
  EXPECT_EQ(controller->getPacketLossNum(), 2u);
  packet(1010);
  // Packet 1010 left an entry for 1008, which the re-basing drops, so the loss count stays at 2.
  packet(2011);  // 1001 ahead: re-based
  tick();
  EXPECT_TRUE(pending().empty());
  EXPECT_EQ(controller->lastSeq(), 2011);
  EXPECT_EQ(controller->getPacketLossNum(), 2u);
}

TEST_F(DownlinkResendTest, SequenceNumbersWrapAt65536) {
  packet(65534);
  // The distance is (4 - 65534) & 0xFFFF = 6, giving two entries, and the first steps from 65534
  // over the wrap to 0.
  packet(4);  // 65534 + 6: 0 and 2 are missing
  tick();
  EXPECT_EQ(pending(), (std::vector<std::pair<int, bool>>{{0, false}, {2, false}}));
}

TEST_F(DownlinkResendTest, TheSixtySecondMissingPacketPushesOutTheOldest) {
  packet(0);
  packet(60);   // 2 .. 58: 29 entries
  packet(120);  // 62 .. 118: 29 more, 58 in all
  // The size is tested before each insertion, so the list grows from 58 to 61 with three entries,
  // and the fourth pushes out 2.
  packet(130);  // 122 .. 128: 4 more; past 61 the oldest go
  tick();
  EXPECT_EQ(pending().size(), 61u);
  EXPECT_EQ(controller->getPacketLossNum(), 1u);
  EXPECT_EQ(pending().front().first, 4);
}

TEST_F(DownlinkResendTest, AHeldPacketIsRequestedAfterTheRtoThenFiftyMsThenEveryRtoFourTimes) {
  packet(0, 0, 10);
  packet(4, 0x01, 10);  // 2 is held by the server
  tick();
  std::vector<int> times;
  for (int t = 40; t <= 1000; t += 40) {
    clock().advance(std::chrono::milliseconds(40));
    const size_t before = connector.requests.size();
    tick();
    if (connector.requests.size() > before) times.push_back(t);
  }
  // The RTO of 100 ms is first reached at the 120 ms tick. Then 50 ms is reached after two ticks,
  // at 200, and 100 ms after three, at 320 and 440.
  EXPECT_EQ(times, (std::vector<int>{120, 200, 320, 440}));
  EXPECT_TRUE(pending().empty());  // given up after the fourth
  EXPECT_EQ(controller->getResendNum(), 4u);
  EXPECT_EQ(controller->getResendNoDupNum(), 1u);
  // The entry is dropped on the tick after the fourth request, at 480 ms, and counts as one loss.
  EXPECT_EQ(controller->getPacketLossNum(), 1u);
}

TEST_F(DownlinkResendTest, APacketTheServerLacksWaitsBothRtosBeforeEachOfSixRequests) {
  FixedRto peer(150);
  controller->setPeerRtoProvider(&peer);
  packet(0, 0, 10);
  packet(4, 0, 10);
  tick();
  // Both RTOs make 250 ms, which ticks of 40 reach after 280. Six requests end at 1680 ms and the
  // next tick gives the entry up, well within 2000.
  runTicks(2000);
  EXPECT_EQ(controller->getResendNum(), 6u);
  EXPECT_TRUE(pending().empty());
}

TEST_F(DownlinkResendTest, WithoutAPeerRtoAPacketTheServerLacksWaitsTheLinkRtoAlone) {
  packet(0, 0, 10);
  packet(4, 0, 10);
  tick();
  runTicks(80);
  EXPECT_EQ(connector.requests.size(), 0u);
  runTicks(40);  // 120 ms: past the link's 100 ms
  EXPECT_EQ(connector.requests.size(), 1u);
}

TEST_F(DownlinkResendTest, RequestsStopOnceTheFrameIsPlayedAndWhileNothingPlays) {
  player.played = -1;
  packet(0, 0, 10);
  packet(4, 0, 10);
  tick();
  // Ten ticks pass the 100 ms wait several times over, yet the entry is only held.
  runTicks(400);
  EXPECT_TRUE(connector.requests.empty());  // no play thread: nothing is requested
  ASSERT_EQ(pending().size(), 1u);
  // The entry carries frame 10, and a frame equal to the played one is already too late, so it
  // goes before its overdue request could be sent.
  player.played = 10;
  tick();
  EXPECT_TRUE(pending().empty());
  EXPECT_TRUE(connector.requests.empty());
  EXPECT_EQ(controller->getPacketLossNum(), 1u);
}

TEST_F(DownlinkResendTest, AnEntrySwitchedToHeldIsAskedAgainFiftyMsLaterWithoutCountingAgain) {
  packet(0, 0, 10);
  packet(4, 0, 10);
  tick();
  runTicks(240);  // two requests: sendCount 1
  ASSERT_EQ(connector.requests.size(), 2u);
  EXPECT_EQ(controller->getResendNoDupNum(), 1u);
  // Packet 6 follows 4 directly and adds no entry; its status only changes the one for 2.
  packet(6, 0x02);  // 2 is held now (k = 2): switched, restarts at the 50 ms step
  tick();
  // At 40 ms the 50 ms wait is not over; the next tick, at 80, sends the third request. The fourth
  // follows after the link RTO, 120 ms later.
  runTicks(40);
  EXPECT_EQ(connector.requests.size(), 2u);
  runTicks(40);
  EXPECT_EQ(connector.requests.size(), 3u);
  runTicks(120);
  EXPECT_EQ(connector.requests.size(), 4u);
  // The third request brings the count to 1 a second time, and the switched flag keeps it out of
  // this number.
  EXPECT_EQ(controller->getResendNoDupNum(), 1u);
}

TEST_F(DownlinkResendTest, ARequestIsTwentyBytesWithItsOwnHeader) {
  packet(0, 0, 10);
  packet(4, 0x01, 10);
  tick();
  runTicks(120);
  ASSERT_EQ(connector.requests.size(), 1u);
  // The clock has not moved since the tick that sent the request, so this equals the timestamp
  // inside it.
  const uint32_t now = kivomobile::MachClock::instance()->tick();
  // The leading 14000000 is the length, 20, low byte first; 04030201 is the uid 0x01020304 and
  // 0200 the sequence number 2. The loop below appends the timestamp in the same byte order.
  std::string want = kivotest::wire("14000000 023C2700 C800 04030201 0200");
  for (int i = 0; i < 4; ++i) want.push_back(char(now >> (8 * i)));
  EXPECT_EQ(connector.requests[0], want);
}

TEST_F(DownlinkResendTest, TheTimerThreadTicksOnItsOwn) {
  controller->start();
  packet(0, 0, 10);
  packet(4, 0, 10);
  // lastSeq() is atomic and can be read while the timer thread runs; the pending list could not.
  EXPECT_TRUE(runUntil([&] { return controller->lastSeq() == 4; }));
  controller->stop();
}

}  // namespace
}  // namespace videosdk
