#include "media/videoengine/FecGenerator.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "media/videoengine/CongestionControlSettings.h"
#include "testing/support/media/videoengine/FecTestSupport.h"
#include "media/videoengine/VideoId.h"
#include "testing/fixture/KivoTest.h"

namespace videosdk {
namespace {

using Packets = std::vector<std::shared_ptr<PPackVideoStreamData>>;
using testsupport::framePackets;

class FecGeneratorTest : public kivotest::KivoTest {
 protected:
  // Runs one frame through the generator in the sender's order and answers everything it sends.
  Packets frame(uint8_t type, uint32_t frameSeq, const Packets& packets) {
    Packets out;
    gen_.setFecEnv(1, type, frameSeq);
    gen_.flushPFrames();
    for (auto& p : gen_.takeOutput()) out.push_back(p);
    EXPECT_EQ(gen_.getPacketNum(int(packets.size())), int(packets.size()));
    for (const auto& p : packets) gen_.addPacket(p);
    gen_.generate();
    for (auto& p : gen_.takeOutput()) out.push_back(p);
    return out;
  }
  void configure(uint8_t calType) {
    FecConfig c;
    c.fecCalType = calType;
    gen_.setFecConfig(c);
  }
  // "d<seq>" for a data packet, "P<first seq>/<members>" for a parity.
  static std::vector<std::string> names(const Packets& out) {
    std::vector<std::string> v;
    for (const auto& p : out) {
      v.push_back(p->getFrameType() == 0 ? "P" + std::to_string(p->seq) + "/" + std::to_string(p->getFecData())
                                         : "d" + std::to_string(p->seq));
    }
    return v;
  }

  VideoId id_;
  FecGenerator gen_{&id_};
  uint16_t nextSeq_ = 2;
};

using Names = std::vector<std::string>;

TEST_F(FecGeneratorTest, IFrameGroupsOfFiveThenTheRest) {
  configure(0x02);
  Packets in = framePackets(2, 1, 3, 6);
  Packets out = frame(1, 3, in);
  EXPECT_EQ(names(out), (Names{"d2", "d4", "d6", "d8", "d10", "P2/5", "d12", "P12/1"}));
  EXPECT_EQ(in[0]->addDelay, 50u);
  EXPECT_EQ(in[5]->addDelay, 10u);
  // One member: the header, then the member's own payload. Segment 5 is the frame's last (flags 0x30).
  const std::string& parity = out[7]->payload;
  const std::string header("\x69\x00\x81\x03\x00\x00\x00\x00\x05\x30", 10);
  EXPECT_EQ(parity.substr(0, 10), header);
  EXPECT_EQ(parity.substr(10), in[5]->payload);
}

TEST_F(FecGeneratorTest, GroupParityCarriesDeltasAndXor) {
  configure(0x02);
  Packets in = framePackets(100, 1, 7, 2);
  Packets out = frame(1, 7, in);
  ASSERT_EQ(names(out), (Names{"d100", "d102", "P100/2"}));
  const std::string& parity = out[2]->payload;
  // m = 2: one delta, the 9 header bytes, then the XOR over the longer payload (101 bytes).
  ASSERT_EQ(parity.size(), 2u + 9 + 101);
  EXPECT_EQ(uint8_t(parity[0]), 2);          // delta of the second member
  EXPECT_EQ(uint8_t(parity[1]), 100 ^ 101);  // lengthXor, low byte
  EXPECT_EQ(uint8_t(parity[2]), 0);
  EXPECT_EQ(uint8_t(parity[3]), 0);          // the frame-type bytes cancel
  EXPECT_EQ(uint8_t(parity[9]), 0 ^ 1);      // segment indexes 0 and 1
  EXPECT_EQ(uint8_t(parity[10]), 0x20);      // only the second is a frame end
  for (size_t i = 0; i < 101; ++i) {
    const uint8_t a = i < 100 ? uint8_t(in[0]->payload[i]) : 0;
    ASSERT_EQ(uint8_t(parity[11 + i]), a ^ uint8_t(in[1]->payload[i])) << i;
  }
}

TEST_F(FecGeneratorTest, GridsPlaceRowAndColumnParitiesByCell) {
  configure(0x01);
  EXPECT_EQ(names(frame(1, 1, framePackets(2, 1, 1, 4))),
            (Names{"d2", "d4", "P2/2", "d6", "P2/2", "d8", "P6/2", "P4/2"}));
  // Three packets: the empty fourth cell leaves one-member parities R1(d10) and C1(d8).
  Packets three = framePackets(6, 1, 2, 3);
  EXPECT_EQ(names(frame(1, 2, three)), (Names{"d6", "d8", "P6/2", "d10", "P6/2", "P10/1", "P8/1"}));
  EXPECT_EQ(three[0]->addDelay, 80u);  // 10 x (4 cells + 2 rows + 2 columns)
  // One packet: a row and a column parity over it, nothing for the empty second row and column.
  EXPECT_EQ(names(frame(1, 3, framePackets(20, 1, 3, 1))), (Names{"d20", "P20/1", "P20/1"}));
}

TEST_F(FecGeneratorTest, GridWrapsPastTheLastSlot) {
  frame(1, 1, framePackets(2, 1, 1, 38));  // unprotected: the ring's base moves to slot 38
  configure(0x01);
  EXPECT_EQ(names(frame(1, 2, framePackets(200, 1, 2, 4))),
            (Names{"d200", "d202", "P200/2", "d204", "P200/2", "d206", "P204/2", "P202/2"}));
  EXPECT_EQ(gen_.heldCount(), 0);
}

TEST_F(FecGeneratorTest, PFramePacketsTooFewForAGroupJoinTheNextFrame) {
  configure(0x20);
  Packets first = framePackets(2, 2, 1, 3);
  EXPECT_EQ(names(frame(2, 1, first)), (Names{"d2", "d4", "d6"}));
  EXPECT_EQ(first[0]->addDelay, 0u);
  EXPECT_EQ(gen_.heldCount(), 3);
  Packets second = framePackets(8, 2, 2, 4);
  EXPECT_EQ(names(frame(2, 2, second)), (Names{"d8", "d10", "P2/5", "d12", "d14"}));
  EXPECT_EQ(first[0]->addDelay, 0u);  // went out held back
  EXPECT_EQ(second[0]->addDelay, 50u);
  // A key frame closes the held packets first.
  configure(0x22);
  EXPECT_EQ(names(frame(1, 3, framePackets(16, 1, 3, 2))), (Names{"P12/2", "d16", "d18", "P16/2"}));
}

TEST_F(FecGeneratorTest, ConfigurationChangesAtTheNextFrame) {
  gen_.setFecEnv(1, 1, 1);
  gen_.flushPFrames();
  configure(0x02);  // set while the frame is in progress
  for (const auto& p : framePackets(2, 1, 1, 2)) gen_.addPacket(p);
  gen_.generate();
  EXPECT_EQ(names(gen_.takeOutput()), (Names{"d2", "d4"}));
  EXPECT_EQ(names(frame(1, 2, framePackets(6, 1, 2, 2))), (Names{"d6", "d8", "P6/2"}));
  FecConfig read;
  gen_.getFecConfig(read);
  EXPECT_EQ(read.fecCalType, 0x02);
}

TEST_F(FecGeneratorTest, ParityMarksFollowTheCallAndTheSettings) {
  configure(0x02);
  Packets plain = frame(1, 1, framePackets(2, 1, 1, 1));
  EXPECT_FALSE(plain[1]->isP2pPacket());
  EXPECT_FALSE(plain[1]->isCongestionConrol());
  id_.featureEnableP2pInServer(true);
  CongestionControlSettings::instance().setMode(2);
  Packets marked = frame(1, 2, framePackets(4, 1, 2, 1));
  const auto& parity = marked[1];
  EXPECT_EQ(parity->getFrameType(), 0);
  EXPECT_EQ(parity->frameSeq, 0u);
  EXPECT_EQ(parity->byte2, 1);
  EXPECT_TRUE(parity->isP2pPacket());
  EXPECT_TRUE(parity->isCongestionConrol());
  EXPECT_EQ(parity->getFlag() & PPackVideoStreamData::kHasTimestamp, PPackVideoStreamData::kHasTimestamp);
  EXPECT_EQ(parity->getTimestamp(), 0u);
}

TEST_F(FecGeneratorTest, FramesLargerThanTheRingAreClosedEarlyAndEveryPacketGoesOutOnce) {
  struct Case {
    uint8_t calType, frameType;
  };
  for (Case c : {Case{0x01, 1}, Case{0x02, 1}, Case{0x10, 2}, Case{0x20, 2}, Case{0x00, 1}}) {
    VideoId id;
    FecGenerator gen(&id);
    FecConfig config;
    config.fecCalType = c.calType;
    gen.setFecConfig(config);
    Packets in = framePackets(2, c.frameType, 9, 100);
    gen.setFecEnv(1, c.frameType, 9);
    gen.flushPFrames();
    for (const auto& p : in) gen.addPacket(p);
    gen.generate();
    std::map<uint16_t, int> sent;
    int parities = 0;
    for (const auto& p : gen.takeOutput()) {
      if (p->getFrameType() == 0) {
        ++parities;
      } else {
        ++sent[p->seq];
      }
    }
    EXPECT_EQ(sent.size(), 100u) << int(c.calType);
    for (auto [seq, n] : sent) EXPECT_EQ(n, 1) << seq;
    EXPECT_EQ(parities > 0, c.calType != 0);
    EXPECT_LE(gen.heldCount(), 25);  // what a P frame holds back for the next
  }
}

TEST_F(FecGeneratorTest, UnknownFrameTypeSendsNothingAndFreesTheRing) {
  configure(0x02);
  EXPECT_TRUE(frame(3, 1, framePackets(2, 2, 1, 30)).empty());
  EXPECT_EQ(gen_.heldCount(), 0);
  EXPECT_EQ(frame(1, 2, framePackets(100, 1, 2, 30)).size(), 36u);
}

TEST(VideoIdTest, ErrorCorrectionCanBeSwitchedOn) {
  VideoId id;
  EXPECT_FALSE(id.featureFec());
  id.featureEnableFec(true);
  EXPECT_TRUE(id.featureFec());
  id.featureEnableFec(false);
  EXPECT_FALSE(id.featureFec());
}

}  // namespace
}  // namespace videosdk
