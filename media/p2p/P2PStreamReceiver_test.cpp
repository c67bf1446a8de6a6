#include "media/p2p/P2PStreamReceiver.h"

#include <gtest/gtest.h>

#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/p2p/P2PTestSupport.h"

namespace {

constexpr uint64_t kStream = uint64_t(500) << 32 | 1;

ProtocolVideo* packet(uint32_t seq, uint32_t ts, uint16_t playTime = 0) {
  return p2ptest::PeerVideo(201, kStream, seq, ts, playTime).release();
}

class P2PStreamReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override { mediatest::StartLibrary(); }
  std::vector<ProtocolVideo*> fetch(uint32_t now) {
    std::vector<ProtocolVideo*> out;
    r.fetchPendingPacket(out, now);
    return out;
  }
  P2PStreamReceiver r;
};

TEST_F(P2PStreamReceiverTest, TheFirstPacketAnchorsAndIsHeldForTheDelay) {
  ProtocolVideo* first = packet(10, 5000);
  ASSERT_TRUE(r.addPacket(first, 1000));
  EXPECT_TRUE(r.addPendingPacket(first, 1000));
  EXPECT_EQ(r.jitter().m_firstAddStamp, 1500u);
  // 40 ms of capture later, arriving 40 ms later: due 540 ms after the anchor arrived.
  ProtocolVideo* second = packet(12, 5040);
  r.addPacket(second, 1040);
  EXPECT_TRUE(r.addPendingPacket(second, 1040));
  EXPECT_TRUE(fetch(1499).empty());
  EXPECT_EQ(fetch(1500), std::vector<ProtocolVideo*>{first});
  EXPECT_TRUE(fetch(1539).empty());
  EXPECT_EQ(fetch(1540), std::vector<ProtocolVideo*>{second});
  // Older than what was handed out: not held.
  ProtocolVideo* late = packet(8, 4960);
  r.addPacket(late, 1600);
  EXPECT_FALSE(r.addPendingPacket(late, 1600));
}

TEST_F(P2PStreamReceiverTest, ResendsAreNotHeldAndNothingWaitsLongerThan500Ms) {
  ProtocolVideo* anchor = packet(10, 5000);
  r.addPacket(anchor, 1000);
  r.addPendingPacket(anchor, 1000);
  ProtocolVideo* downlinkResend = packet(12, 0);
  ProtocolVideo* uplinkResend = packet(14, 5080, 0x8000);
  r.addPacket(downlinkResend, 1010);
  r.addPacket(uplinkResend, 1010);
  EXPECT_FALSE(r.addPendingPacket(downlinkResend, 1010));
  EXPECT_FALSE(r.addPendingPacket(uplinkResend, 1010));
  // A capture time far ahead is still handed out 500 ms after arrival.
  ProtocolVideo* ahead = packet(16, 90000);
  r.addPacket(ahead, 1020);
  EXPECT_TRUE(r.addPendingPacket(ahead, 1020));
  EXPECT_EQ(fetch(1500), std::vector<ProtocolVideo*>{anchor});
  EXPECT_TRUE(fetch(1519).empty());
  EXPECT_EQ(fetch(1520), std::vector<ProtocolVideo*>{ahead});
}

TEST_F(P2PStreamReceiverTest, The2001stPacketEvictsTheLowestWithItsPendingEntry) {
  ProtocolVideo* lowest = packet(0, 100);
  r.addPacket(lowest, 1);
  r.addPendingPacket(lowest, 1);
  for (uint32_t i = 1; i < 2000; ++i) r.addPacket(packet(2 * i, 100 + i), 1);
  EXPECT_EQ(r.packetCount(), 2000u);
  EXPECT_TRUE(r.addPacket(packet(4000, 3000), 2));
  EXPECT_FALSE(r.hasPacket(0));
  EXPECT_EQ(r.pendingCount(), 0u);
  // A packet below everything stored is evicted at once.
  EXPECT_FALSE(r.addPacket(packet(1, 3000), 3));
}

TEST_F(P2PStreamReceiverTest, NewSubscribersGetAtMostThreeNewerPacketsOfTheirSubStream) {
  for (uint32_t seq = 0; seq < 100; seq += 2) r.addPacket(packet(seq, 100 + seq), 1);
  std::deque<ProtocolVideo*> out;
  r.collectRecentPackets(out, 3, 10, 0);  // sub-stream 3 of 10: sequences 6, 26, 46, 66, 86
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0]->Sequence(), 46u);
  EXPECT_EQ(out[2]->Sequence(), 86u);
  out.clear();
  r.collectRecentPackets(out, 3, 10, 86);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(r.isSeqJump(98 + 100002, 2));
  EXPECT_FALSE(r.isSeqJump(98 + 100002, 30002));  // a long pause: a restart, not a jump
}

}  // namespace
