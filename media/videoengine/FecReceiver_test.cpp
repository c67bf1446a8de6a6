#include "media/videoengine/FecReceiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <string>

#include "media/videoengine/FecGenerator.h"
#include "media/videoengine/VideoId.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/videoengine/FecChannelSimulation.h"
#include "testing/support/media/videoengine/FecTestSupport.h"

namespace videosdk {
namespace {

using Packets = std::vector<std::shared_ptr<PPackVideoStreamData>>;
using testsupport::dataPacket;
using testsupport::framePackets;
using testsupport::LoopbackPlayer;

class FecReceiverTest : public kivotest::KivoTest {
 protected:
  // The frame as the generator sends it with the given code.
  Packets protect(uint8_t calType, uint8_t frameType, uint32_t frameSeq, const Packets& in) {
    FecConfig c;
    c.fecCalType = calType;
    gen_.setFecConfig(c);
    gen_.setFecEnv(1, frameType, frameSeq);
    gen_.flushPFrames();
    Packets out = gen_.takeOutput();
    for (const auto& p : in) gen_.addPacket(p);
    gen_.generate();
    for (auto& p : gen_.takeOutput()) out.push_back(p);
    return out;
  }
  // Delivers all but the data packets with the given sequence numbers.
  void deliver(const Packets& out, std::set<uint16_t> lost = {}) {
    for (const auto& p : out) {
      if (p->getFrameType() != 0 && lost.count(p->seq)) continue;
      player_.onVideoPacket(p);
    }
  }
  std::shared_ptr<PPackVideoStreamData> passed(uint16_t seq) const {
    for (const auto& p : player_.passed) {
      if (p->seq == seq) return p;
    }
    return nullptr;
  }
  // Moves the window on so that everything delivered so far leaves it.
  void flushWindow(uint16_t from) {
    for (int i = 0; i < 401; ++i) player_.onVideoPacket(dataPacket(uint16_t(from + 2 * i), 2, 1000, 0, 10));
  }

  VideoId id_;
  FecGenerator gen_{&id_};
  LoopbackPlayer player_;
  FecReceiver& rx_ = player_.receiver;
};

void expectSamePacket(const PPackVideoStreamData& rebuilt, const PPackVideoStreamData& original) {
  EXPECT_EQ(rebuilt.seq, original.seq);
  EXPECT_EQ(rebuilt.getFrameType(), original.getFrameType());
  EXPECT_EQ(rebuilt.frameSeq, original.frameSeq);
  EXPECT_EQ(rebuilt.codecType, original.codecType);
  EXPECT_EQ(rebuilt.getSegmentIndex(), original.getSegmentIndex());
  EXPECT_EQ(rebuilt.isSegmentEnd(), original.isSegmentEnd());
  EXPECT_EQ(rebuilt.getInterleaveMode(), original.getInterleaveMode());
  EXPECT_EQ(rebuilt.payload, original.payload);
  EXPECT_EQ(rebuilt.restored, 1);
  EXPECT_FALSE(rebuilt.isResendPack());
}

// The sender numbers packets from 0 in steps of 2, so its first packet opens the receiver's window.
TEST_F(FecReceiverTest, OneLostPacketOfAGroupIsRebuilt) {
  Packets in = framePackets(0, 1, 1, 5);
  in[2]->setInterleaveMode();
  deliver(protect(0x02, 1, 1, in), {4});
  auto rebuilt = passed(4);
  ASSERT_TRUE(rebuilt);
  expectSamePacket(*rebuilt, *in[2]);
  EXPECT_EQ(player_.passed.size(), 5u);
  flushWindow(10);
  EXPECT_EQ(rx_.getRestorePackets(), 1u);
  EXPECT_EQ(rx_.getLinkRecvPackets(), 4u + 1);  // and the first of the flushing packets
  EXPECT_EQ(rx_.getLossPackets(), 0u);
  EXPECT_EQ(rx_.getLossDist()[0], 1u);  // a rebuilt packet still ends a run of link losses
}

TEST_F(FecReceiverTest, ParityBeforeTheOtherMembersWaitsForThem) {
  Packets in = framePackets(0, 1, 1, 5);
  Packets out = protect(0x02, 1, 1, in);
  player_.onVideoPacket(out.back());  // the parity first
  for (int i : {0, 1, 3}) player_.onVideoPacket(in[size_t(i)]);
  EXPECT_FALSE(passed(8));
  player_.onVideoPacket(in[2]);  // the last of the other four
  ASSERT_TRUE(passed(8));
  expectSamePacket(*passed(8), *in[4]);
}

TEST_F(FecReceiverTest, AColumnRebuildCompletesARow) {
  // 3 x 3 grid of 9: losing d0 and d1 (row 0) leaves row 0 two short; column 0 rebuilds d0, then row 0 d1.
  Packets in = framePackets(0, 1, 1, 9);
  deliver(protect(0x01, 1, 1, in), {0, 2});
  ASSERT_TRUE(passed(0));
  ASSERT_TRUE(passed(2));
  expectSamePacket(*passed(0), *in[0]);
  expectSamePacket(*passed(2), *in[1]);
}

TEST_F(FecReceiverTest, LengthsWhoseXorIsLargerThanTheBufferStillRebuild) {
  // 1024 ^ 1000 = 2024: the parity's length field is not a length until the other members are taken out.
  Packets in = {dataPacket(0, 1, 1, 0, 1024), dataPacket(2, 1, 1, 1, 1000, true)};
  deliver(protect(0x02, 1, 1, in), {0});
  ASSERT_TRUE(passed(0));
  expectSamePacket(*passed(0), *in[0]);
}

TEST_F(FecReceiverTest, TwoLostInAGroupStayLost) {
  Packets in = framePackets(0, 1, 1, 5);
  deliver(protect(0x02, 1, 1, in), {2, 4});
  EXPECT_FALSE(passed(2));
  EXPECT_FALSE(passed(4));
  flushWindow(10);
  EXPECT_EQ(rx_.getLossPackets(), 2u);
  EXPECT_EQ(rx_.getLossDist()[1], 1u);
  EXPECT_EQ(rx_.getTotalPackets(), 5u + 1);
}

TEST_F(FecReceiverTest, WindowEdges) {
  player_.onVideoPacket(dataPacket(0, 2, 1, 0, 10));
  // 10 slots past the newest possible slot: the one slot held is popped and 9 are passed over, each counted
  // once.
  player_.onVideoPacket(dataPacket(2 * 409, 2, 1, 0, 10));
  EXPECT_EQ(rx_.getTotalPackets(), 10u);
  EXPECT_EQ(rx_.getLossPackets(), 9u);
  EXPECT_EQ(rx_.getLinkRecvPackets(), 1u);
  // Less than 1000 behind the base (now 20): passed on untouched.
  const auto before = rx_.stats();
  EXPECT_TRUE(rx_.onPacket(dataPacket(uint16_t(20 - 100), 2, 1, 0, 10)));
  EXPECT_EQ(rx_.stats().total_packets, before.total_packets);
  EXPECT_EQ(rx_.stats().loss_packets, before.loss_packets);
  // A repeat is passed on and counted once.
  EXPECT_TRUE(rx_.onPacket(dataPacket(2 * 409, 2, 1, 0, 10)));
  player_.onVideoPacket(dataPacket(2 * 409 + 800, 2, 1, 0, 10));  // pops the whole window
  EXPECT_EQ(rx_.getLinkRecvPackets(), 2u);
  EXPECT_EQ(rx_.getTotalPackets(), 410u);
}

TEST_F(FecReceiverTest, OldFramesAreEvictedAtMostTwiceASecond) {
  player_.lastPlayed = 20;
  player_.onVideoPacket(dataPacket(0, 2, 10, 0, 10));
  player_.onVideoPacket(dataPacket(2, 2, 16, 0, 10));
  clock().advance(std::chrono::milliseconds(500));
  player_.onVideoPacket(dataPacket(4, 2, 17, 0, 10));
  EXPECT_EQ(rx_.getTotalPackets(), 0u);
  clock().advance(std::chrono::milliseconds(1));
  player_.onVideoPacket(dataPacket(6, 2, 17, 0, 10));  // evicts frame 10 (below 20 - 5)
  EXPECT_EQ(rx_.getTotalPackets(), 1u);
  // A packet of an old frame is passed on but not kept.
  EXPECT_TRUE(rx_.onPacket(dataPacket(8, 2, 14, 0, 10)));
  flushWindow(10);
  EXPECT_EQ(rx_.getLossPackets(), 1u);
}

TEST_F(FecReceiverTest, EarlyFramesAreNeverOld) {
  player_.lastPlayed = 5;
  player_.onVideoPacket(dataPacket(0, 2, 0, 0, 10));
  clock().advance(std::chrono::milliseconds(501));
  player_.onVideoPacket(dataPacket(2, 2, 1, 0, 10));
  EXPECT_EQ(rx_.getTotalPackets(), 0u);
}

// A parity of one member over `payload`, with its FEC byte and payload as given.
std::shared_ptr<PPackVideoStreamData> parity(uint16_t seq, uint8_t members, std::string payload) {
  auto p = std::make_shared<PPackVideoStreamData>();
  p->setFrameType(0);
  p->seq = seq;
  p->setFecData(members);
  p->payload = std::move(payload);
  return p;
}

TEST_F(FecReceiverTest, MalformedParitiesAreConsumedAndDropped) {
  Packets in = framePackets(0, 1, 1, 2);
  Packets out = protect(0x02, 1, 1, in);
  const auto& golden = out.back();
  player_.onVideoPacket(in[0]);
  // Every prefix of the golden parity: consumed, nothing rebuilt from it.
  for (size_t n = 0; n < golden->payload.size(); ++n) {
    EXPECT_FALSE(rx_.onPacket(parity(0, 2, golden->payload.substr(0, n)))) << n;
  }
  EXPECT_FALSE(rx_.onPacket(parity(0, 0, golden->payload)));  // no member count
  EXPECT_FALSE(rx_.onPacket(parity(0, 11, std::string(40, '\0'))));  // more members than a header holds
  EXPECT_FALSE(rx_.onPacket(parity(0, 2, std::string(11 + 1077, '\0'))));  // XOR part beyond the buffer
  std::string lengthTooLarge = golden->payload;
  lengthTooLarge[1] = char(0xFF);
  lengthTooLarge[2] = char(0xFF);
  EXPECT_FALSE(rx_.onPacket(parity(0, 2, lengthTooLarge)));
  EXPECT_FALSE(passed(2));
  EXPECT_GE(rx_.stats().dropped_parities, 2u);
  // The golden one still works.
  player_.onVideoPacket(golden);
  ASSERT_TRUE(passed(2));
  expectSamePacket(*passed(2), *in[1]);
}

TEST_F(FecReceiverTest, GeneratedPacketsNeverBreakTheReceiver) {
  std::mt19937 rng(36);
  auto byte = [&] { return uint8_t(rng()); };
  for (int i = 0; i < 100000; ++i) {
    auto p = std::make_shared<PPackVideoStreamData>();
    p->setFrameType(byte() % 3);
    p->seq = uint16_t(2 * (byte() % 64) + (i & ~127));
    p->frameSeq = byte() % 8;
    if (byte() & 1) p->setFecData(byte() % 12);
    if (byte() & 1) p->setSegmentIndex(byte() % 4);
    p->payload.resize(byte() % 48);
    for (auto& c : p->payload) c = char(byte() % 4);
    player_.onVideoPacket(p);
  }
  EXPECT_GT(rx_.getTotalPackets(), 0u);
}

TEST_F(FecReceiverTest, RecoveryMatchesTheBernoulliBoundForOneParity) {
  // One parity over k packets is exactly as good as the channel allows: a lost packet comes back when the k
  // others of its group arrived. 8000 groups: the measured share lies within four standard deviations.
  struct Case {
    int k;
    double p;
  };
  for (Case c : {Case{5, 0.01}, Case{5, 0.10}, Case{5, 0.20}, Case{2, 0.10}}) {
    testsupport::FecChannelSimulation sim(c.k, c.p, 1, 36, 8, 40);
    const auto r = sim.run(8000);
    EXPECT_EQ(r.wrongRebuilds, 0u);
    const double bound = testsupport::bernoulliResidualLoss(c.p, c.k);
    const double sigma = std::sqrt(bound * (1 - bound) / double(r.dataSent));
    EXPECT_NEAR(r.residualLoss(), bound, 4 * sigma) << c.k << " " << c.p;
  }
  // Bursts defeat a single parity: at the same mean loss far less comes back.
  testsupport::FecChannelSimulation bursty(5, 0.10, 4, 36, 8, 40);
  const auto r = bursty.run(8000);
  EXPECT_EQ(r.wrongRebuilds, 0u);
  EXPECT_LT(r.recoveredShare(), 0.5 * testsupport::bernoulliRecoveredShare(0.10, 5));
}

}  // namespace
}  // namespace videosdk
