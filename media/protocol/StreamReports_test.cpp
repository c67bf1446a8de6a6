#include "media/protocol/StreamReports.h"

#include "testing/support/media/protocol/ProtocolTestHost.h"
#include "testing/support/media/runtime/TestBytes.h"

using namespace protocoltest;
using namespace protocol::session;

namespace {

class StreamReportsTest : public ProtocolTest {};

TEST_F(StreamReportsTest, CountNoticeBytes) {
  ProtocolPtr<> notice(NewProtocolPNotifyStreamPkgNum4(7, JoinWords(16, 5), 1000));
  EXPECT_EQ(serialize(notice.get()),
            kivotest::bytes("1A 00 00 00 02 BE 28 00 C8 00 07 00 00 00 10 00 00 00 05 00 00 "
                            "00 E8 03 00 00"));
}

TEST_F(StreamReportsTest, CountNoticeArrives) {
  auto notice = parseAs<ProtocolPNotifyStreamPkgNum4>(
      packetWithBody(MakeUri(10430), kivotest::bytes("01 00 00 00 0A 00 00 00 03 00 00 00 64 00 00 00")));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->UserGroupId(), 3ull * (1ull << 32) + 10);
  EXPECT_EQ(notice->sendCount, 100u);
  auto shortNotice = parseAs<ProtocolPNotifyStreamPkgNum4>(packetWithBody(MakeUri(10430), Bytes(12, 1)));
  ASSERT_NE(shortNotice, nullptr);
  EXPECT_EQ(shortNotice->sendCount, 0u);
  EXPECT_EQ(parse(packetWithBody(MakeUri(10430), Bytes(16, 1), 500)), nullptr);
}

TEST_F(StreamReportsTest, UplinkReportKeepsEveryStatisticInItsSlot) {
  Bytes body = cat({le(7, 4), le(JoinWords(16, 5), 8)});
  for (uint32_t i = 1; i <= 7; ++i) body = cat({body, le(i, 4)});
  auto report = parseAs<ProtocolPNotifyStreamPkgLoss4>(packetWithBody(MakeUri(10432), body));
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->uplinkStat1, 1u);
  EXPECT_EQ(report->uplinkStat2, 2u);
  EXPECT_EQ(report->uplinkStat3, 3u);
  EXPECT_EQ(report->uplinkStat4, 4u);
  EXPECT_EQ(report->uplinkStat5, 5u);
  EXPECT_EQ(report->uplinkStat6, 6u);
  EXPECT_EQ(report->uplinkStat7, 7u);
  EXPECT_EQ(report->GetBufferSize(), 50u);
  ProtocolPtr<> copy(report->Clone());
  EXPECT_EQ(serialize(copy.get()), packetWithBody(MakeUri(10432), body));
}

TEST_F(StreamReportsTest, DownlinkReport) {
  ProtocolPtr<> empty(NewProtocolPNotifyStreamPkgLoss6(7, JoinWords(16, 5), 100, 98, 5000, {}));
  EXPECT_EQ(empty->GetBufferSize(), 38u);
  const Bytes packet = serialize(empty.get());
  EXPECT_EQ(Bytes(packet.end() - 4, packet.end()), Bytes(4, 0));

  StreamReceiverStatistics2 a, b, c;
  a.id = 1;
  a.stats[9] = 10;
  b.id = 2;
  c.stats[0] = 3;
  ProtocolPtr<> two(NewProtocolPNotifyStreamPkgLoss6(7, 1, 2, 3, 4, {a, b}));
  EXPECT_EQ(two->GetBufferSize(), 134u);
  ProtocolPtr<ProtocolPNotifyStreamPkgLoss6> three(
      NewProtocolPNotifyStreamPkgLoss6(7, 1, 2, 3, 4, {a, b, c}));
  ProtocolPtr<ProtocolPNotifyStreamPkgLoss6> copy(
      static_cast<ProtocolPNotifyStreamPkgLoss6*>(three->Clone()));
  EXPECT_EQ(copy->GetBufferSize(), 182u);
  three->receivers.clear();
  EXPECT_EQ(copy->receivers, (ProtocolPNotifyStreamPkgLoss6::Receivers{a, b, c}));
  auto back = roundTrip<ProtocolPNotifyStreamPkgLoss6>(copy.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->receivers, copy->receivers);
  EXPECT_EQ(back->tickMs, 4u);
}

TEST_F(StreamReportsTest, ElementCountBeyondTheBodyAddsNoPhantomElements) {
  const Bytes body =
      cat({le(7, 4), le(1, 8), le(2, 4), le(3, 4), le(4, 4), le(1000000, 4), le(9, 8), Bytes(40, 1)});
  auto report = parseAs<ProtocolPNotifyStreamPkgLoss6>(packetWithBody(MakeUri(10434), body));
  ASSERT_NE(report, nullptr);
  ASSERT_EQ(report->receivers.size(), 1u);
  EXPECT_EQ(report->receivers[0].id, 9u);
}

}  // namespace
