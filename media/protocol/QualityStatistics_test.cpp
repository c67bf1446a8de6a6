#include "media/protocol/QualityStatistics.h"

#include "testing/support/media/protocol/ProtocolTestHost.h"

using namespace protocoltest;
using namespace protocol::session;

namespace {

class QualityStatisticsTest : public ProtocolTest {};

template <class Record>
Record readBody(const Bytes& body) {
  Record r;
  r.unmarshal(sox::Unpack(body.data(), uint32_t(body.size())));
  return r;
}

TEST_F(QualityStatisticsTest, DistributionReportSize) {
  ProtocolPtr<> empty(NewProtocolPP2PStaticsPkg3(JoinWords(16, 5), 7, {}, {}, ""));
  EXPECT_EQ(empty->GetBufferSize(), 34u);
  EXPECT_EQ(serialize(empty.get()).size(), 34u);
  ProtocolPtr<ProtocolPP2PStaticsPkg3> full(
      NewProtocolPP2PStaticsPkg3(16, 5, 7, {{1, 1}, {2, 2}, {3, 3}}, {{4, 4}, {5, 5}}, "extra"));
  EXPECT_EQ(full->GetBufferSize(), 79u);
  EXPECT_EQ(full->userGroupId, JoinWords(16, 5));
  const Bytes packet = serialize(full.get());
  const PP2PStaticsPkg3 read = readBody<PP2PStaticsPkg3>(bodyOf(packet));
  EXPECT_EQ(read.statistics, full->statistics);
  EXPECT_EQ(read.statistics2, full->statistics2);
  EXPECT_EQ(read.extraInfo, "extra");
  ProtocolPtr<> copy(full->Clone());
  EXPECT_EQ(serialize(copy.get()), packet);
}

TEST_F(QualityStatisticsTest, QualityReportSizeAndOrder) {
  QualityStatistics stream;
  stream.statistics = {{300, 50}, {301, 2}};
  stream.statistics2 = {{1, 1}};
  ProtocolPtr<ProtocolPVideoQualityStatistics> report(NewProtocolPVideoQualityStatistics(
      JoinWords(16, 5), 16, 7, true, {{JoinWords(1, 77), stream}}, {{801, 3}, {500, 1}, {800, 2}}));
  EXPECT_EQ(report->GetBufferSize(), 103u);
  const Bytes packet = serialize(report.get());
  const Bytes body = bodyOf(packet);
  // The map of the whole app id comes last, in code order.
  EXPECT_EQ(Bytes(body.end() - 28, body.end()),
            cat({le(3, 4), le(500, 4), le(1, 4), le(800, 4), le(2, 4), le(801, 4), le(3, 4)}));
  const PVideoQualityStatistics read = readBody<PVideoQualityStatistics>(body);
  EXPECT_EQ(read.streams.at(JoinWords(1, 77)), stream);
  EXPECT_TRUE(read.p2pAllowed);
  ProtocolPtr<> copy(report->Clone());
  EXPECT_EQ(serialize(copy.get()), packet);
  ProtocolPtr<ProtocolPVideoQualityStatistics> split(
      NewProtocolPVideoQualityStatistics(16, 5, 16, 7, true, {}, {}));
  EXPECT_EQ(split->userGroupId, JoinWords(16, 5));
}

TEST_F(QualityStatisticsTest, TrailingMapsAreOptional) {
  PP2PStaticsPkg3 stats;
  stats.statistics = {{1, 2}};
  stats.extraInfo = "x";
  stats.statistics2 = {{3, 4}};
  Bytes body = bodyOf(packetOf(MakeUri(10449), stats));
  body.resize(body.size() - 12);  // ends right after the text
  const PP2PStaticsPkg3 read = readBody<PP2PStaticsPkg3>(body);
  EXPECT_EQ(read.extraInfo, "x");
  EXPECT_TRUE(read.statistics2.empty());

  PVideoQualityStatistics quality;
  quality.streams[1] = QualityStatistics();
  quality.statistics = {{500, 1}};
  Bytes qbody = bodyOf(packetOf(MakeUri(10124), quality));
  qbody.resize(qbody.size() - 12);  // ends right after the streams
  const PVideoQualityStatistics qread = readBody<PVideoQualityStatistics>(qbody);
  EXPECT_EQ(qread.streams.size(), 1u);
  EXPECT_TRUE(qread.statistics.empty());
}

TEST_F(QualityStatisticsTest, AnyNonZeroByteAllowsPeerToPeer) {
  const Bytes body = cat({le(1, 8), le(2, 4), le(3, 4), Bytes{0x02}, le(0, 4)});
  PVideoQualityStatistics read = readBody<PVideoQualityStatistics>(body);
  EXPECT_TRUE(read.p2pAllowed);
  sox::PackBuffer buffer;
  sox::Pack pack(buffer);
  read.marshal(pack);
  EXPECT_EQ(uint8_t(pack.data()[16]), 1);
}

TEST_F(QualityStatisticsTest, PlayLossCounts) {
  ProxyPlayLoss loss;
  loss.addPlayed();
  loss.addSkipped(3);
  loss.addPlayed();
  EXPECT_EQ(loss.total, 5u);
  EXPECT_EQ(loss.lost, 3u);
  loss.reset();
  EXPECT_EQ(loss.total, 0u);
  EXPECT_EQ(loss.lost, 0u);
}

TEST_F(QualityStatisticsTest, SubStreamDelayIsSmoothed) {
  SubStreamStatus status;
  status.addDelaySample(100);
  EXPECT_EQ(status.delay, 100u);
  status.addDelaySample(200);
  EXPECT_EQ(status.delay, 150u);
  status.addDelaySample(50);
  EXPECT_EQ(status.delay, 100u);
  status.values = {1, 2};
  status.reset();
  EXPECT_EQ(status.delay, 0u);
  EXPECT_TRUE(status.values.empty());
}

}  // namespace
