/*
 * Checks the peer records against small cases worked out by hand, mostly at the exact value where
 * the outcome flips. Ticks are plain arguments, so time limits are tested without waiting. Within
 * a test the steps build on each other: sets, delays and failure state carry over from one check
 * to the next unless cleared, so the order matters.
 */
#include "media/p2p/P2PRecords.h"

#include <gtest/gtest.h>

#include "testing/support/media/runtime/TestBytes.h"

namespace {

TEST(DelayCalculatorTest, MeanIsTruncatedAndEmptyIsZero) {
  DelayCalculator d;
  EXPECT_EQ(d.getDelay(), 0u);
  for (uint32_t v : {10u, 20u, 31u}) d.addDelay(v);
  EXPECT_EQ(d.getDelay(), 20u);  // 61 / 3
  d.reset();
  EXPECT_EQ(d.getDelay(), 0u);
  d.addDelay(7);
  EXPECT_EQ(d.getDelay(), 7u);
}

TEST(DelayCalculatorTest, TotalWrapsModulo32Bits) {
  DelayCalculator d;
  d.addDelay(0xFFFFFFF0u);
  d.addDelay(0x20u);
  // 0xFFFFFFF0 + 0x20 is 0x100000010, of which 32 bits keep 0x10. The mean is then 16 / 2 = 8.
  EXPECT_EQ(d.total(), 0x10u);
  EXPECT_EQ(d.getDelay(), 8u);
}

TEST(SubStreamStatusTest, MarshalsTheWorkedExample) {
  protocol::session::SubStreamStatus s;
  s.first = 1, s.second = 2, s.values = {3, 4}, s.delay = 5, s.last = 6;
  sox::PackBuffer buffer;
  sox::Pack p(buffer);
  s.marshal(p);
  // Little-endian, 24 bytes: first in 2, second in 4, the item count in 4, two items of 4 each,
  // delay in 4 and last in 2.
  EXPECT_EQ(kivotest::hex(p.data(), p.size()),
            "01 00 02 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 06 00");

  protocol::session::SubStreamStatus back;
  back.values = {9};  // items are appended to what is there
  sox::Unpack u(p.data(), p.size());
  back.unmarshal(u);
  EXPECT_EQ(back.first, 1);
  EXPECT_EQ(back.second, 2u);
  EXPECT_EQ(back.values, (std::vector<uint32_t>{9, 3, 4}));
  EXPECT_EQ(back.delay, 5u);
  EXPECT_EQ(back.last, 6);
  back.reset();
  EXPECT_TRUE(back.values.empty());
}

TEST(SubStreamStatusTest, EmptyListIs16BytesAndShortInputReadsZeros) {
  protocol::session::SubStreamStatus s;
  sox::PackBuffer buffer;
  sox::Pack p(buffer);
  s.marshal(p);
  // The same layout without items: 2 + 4 + 4 + 4 + 2.
  EXPECT_EQ(p.size(), 16u);
  // A count that promises more items than the bytes hold stops at the end of the input.
  const auto bytes = kivotest::bytes("01 00 02 00 00 00 FF FF FF FF 03 00 00 00");
  protocol::session::SubStreamStatus r;
  // Tries each prefix of the 14 bytes. The first 10 hold the fixed fields and the count, so at
  // most one whole item can follow, and only the last pass reads it.
  for (size_t n = 0; n <= bytes.size(); ++n) {
    sox::Unpack u(bytes.data(), n);
    // Needed because unmarshal() appends; items from an earlier pass would otherwise add up.
    r.reset();
    r.unmarshal(u);
    EXPECT_LE(r.values.size(), 1u);
  }
  EXPECT_EQ(r.values, (std::vector<uint32_t>{3}));
}

TEST(JitterDelayStateTest, LateTestRaisesTheDelayOnlyForLargeJitter) {
  JitterDelayState j;
  j.m_firstRecvStamp = 1000;
  j.delay = 200;
  j.maxDelay = 800;
  EXPECT_FALSE(j.lateTest(150));  // within the delay
  EXPECT_FALSE(j.lateTest(280));  // late, but not by more than 100: kept
  EXPECT_EQ(j.delay, 200u);
  EXPECT_TRUE(j.lateTest(900));  // beyond 500: handed on, and the delay grows to its maximum
  EXPECT_EQ(j.delay, 800u);
  // The first receive stamp 1000 plus the new delay 800.
  EXPECT_EQ(j.m_firstAddStamp, 1800u);
  // Raising the delay emptied the window, so this early packet is its only sample.
  j.addSample(-5);
  j.adjustWindow();  // nothing late in the window: back to the minimum
  EXPECT_EQ(j.delay, 50u);
}

TEST(StreamInfoTest, TreesLeaversAndRelayTargets) {
  StreamInfo info;
  const uint64_t stream = 7;
  EXPECT_TRUE(info.addAccepted(201, {}, {{stream, 100}}));  // the subscriber itself always counts
  // No starting sequences are given for 202, so it is due every packet of the stream.
  EXPECT_TRUE(info.addAccepted(202, {203}, {}));
  EXPECT_FALSE(info.addAccepted(201, {}, {}));
  EXPECT_EQ(info.treeMembers(), (std::vector<uint32_t>{201, 202, 203}));
  std::set<uint32_t> targets;
  info.relayTargets(stream, 100, false, targets);
  EXPECT_EQ(targets, (std::set<uint32_t>{202}));  // 201 asked for what comes after 100
  // The set still holds 202 from the call before; only 201 is added here, as 102 lies beyond its
  // start.
  info.relayTargets(stream, 102, false, targets);
  EXPECT_EQ(targets, (std::set<uint32_t>{201, 202}));
  // Takes 203 along, since no other tree names it. Both are stamped with tick 5000.
  EXPECT_TRUE(info.remove(202, 5000));
  std::set<uint32_t> excluded;
  info.collectExcluded(excluded);
  EXPECT_EQ(excluded, (std::set<uint32_t>{201, 202, 203}));  // leavers stay excluded for 20 s
  info.expire(24999);
  excluded.clear();
  info.collectExcluded(excluded);
  EXPECT_TRUE(excluded.count(203));
  info.expire(25000);
  excluded.clear();
  info.collectExcluded(excluded);
  EXPECT_EQ(excluded, (std::set<uint32_t>{201}));
}

TEST(PacketSeqSegmentTest, RangesOwedToALeaverUntilTheyExpire) {
  PacketSeqSegment table;
  // Stream 8 has no end sequence and is skipped, so 201 is owed 101 to 120 of stream 7 only.
  table.record(201, {{7, 100}}, {{7, 120}, {8, kNoSeq}}, 10, 1000);
  // The start becomes 120 - 10 * 10 = 20, which is why 202 is still owed packet 100 below.
  table.record(202, {}, {{7, 120}}, 10, 1000);  // no start: the last 10 rounds of the sub-streams
  std::set<uint32_t> out;
  table.targets(7, 100, out);
  EXPECT_EQ(out, (std::set<uint32_t>{202}));
  out.clear();
  table.targets(7, 120, out);
  EXPECT_EQ(out, (std::set<uint32_t>{201, 202}));
  out.clear();
  table.targets(7, 121, out);
  EXPECT_TRUE(out.empty());
  // The age is 20000, one short of the lifetime of 20001.
  table.expire(21000);
  EXPECT_EQ(table.size(), 2u);
  table.expire(21001);
  EXPECT_EQ(table.size(), 0u);
}

TEST(PublisherCandidateTableTest, PeersCloserThanTheProxyWinAndFailuresBackOff) {
  // The table keeps pointers to these two records, so they have to live as long as it does.
  PeerStaticsInfo peer;
  peer.uid = 201;
  peer.subscriberMinBw = 0;
  PeerStaticsInfo server;
  PublisherCandidateTable table;
  table.add(0xFFFFFFFFu, &server);
  table.add(201, &peer);
  PublisherSelectorParas paras;
  // Sets the proxy's cost to 600; without the preference it would be 2400.
  paras.preferServer = 1;
  uint32_t uid = 0;
  ASSERT_TRUE(table.choose(paras, {}, &uid));
  EXPECT_EQ(uid, 0xFFFFFFFFu);  // the peer reports no delay for the sub-stream yet
  // After the offset of 10000 this counts as 40. With 250 for the initial subscribe latency, the
  // peer comes in below the proxy's 600.
  table.addPeerDelay(201, 10040);
  ASSERT_TRUE(table.choose(paras, {}, &uid));
  EXPECT_EQ(uid, 201u);
  // Stricter than choose(): the peer must beat the proxy by more than 100.
  EXPECT_TRUE(table.isBetter(201, 0xFFFFFFFFu, paras));
  table.recordResult(201, 5000);
  ASSERT_TRUE(table.choose(paras, {}, &uid));
  EXPECT_EQ(uid, 0xFFFFFFFFu);
  // Exactly 30000 after the failure is not yet enough, as the age must exceed the block.
  table.periodic(35000);
  EXPECT_EQ(table.find(201)->failureTime, 5000u);
  table.periodic(35001);  // one failure: 30 s
  ASSERT_TRUE(table.choose(paras, {}, &uid));
  EXPECT_EQ(uid, 201u);
  // With both candidates excluded there is nothing left to choose.
  EXPECT_FALSE(table.choose(paras, {201, 0xFFFFFFFFu}, &uid));
}

}  // namespace
