#include "media/protocol/VideoProxyNotices.h"

#include "testing/support/media/protocol/ProtocolTestHost.h"

using namespace protocoltest;
using namespace protocol::session;

namespace {

class VideoProxyNoticesTest : public ProtocolTest {};

IpInfo address(uint32_t ip, std::vector<uint16_t> tcp, std::vector<uint16_t> udp) {
  IpInfo info;
  info.ip = ip;
  info.tcpPorts = std::move(tcp);
  info.udpPorts = std::move(udp);
  return info;
}

TEST_F(VideoProxyNoticesTest, ForceConnectSizeCountsEveryAddress) {
  ProtocolForceConnectVideoProxy3 notice(16, 5, 3000, 1, {address(1, {80, 81}, {90}), address(2, {}, {})});
  EXPECT_EQ(notice.GetBufferSize(), 57u);
  const Bytes packet = serialize(&notice);
  EXPECT_EQ(packet.size(), 57u);
  auto back = parseAs<ProtocolForceConnectVideoProxy3>(packet);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->userGroupId, JoinWords(16, 5));
  EXPECT_EQ(back->m_reconnectTime, 3000u);
  EXPECT_EQ(back->reconnectStatus, 1);
  ASSERT_EQ(back->videoProxies.size(), 2u);
  EXPECT_EQ(back->videoProxies[0].tcpPorts, (std::vector<uint16_t>{80, 81}));
  EXPECT_EQ(back->videoProxies[0].udpPorts, (std::vector<uint16_t>{90}));
  ProtocolPtr<> copy(back->Clone());
  EXPECT_EQ(serialize(copy.get()), packet);
}

TEST_F(VideoProxyNoticesTest, ForceConnectWithoutTrailingStatusReadsZero) {
  auto notice = parseAs<ProtocolForceConnectVideoProxy3>(
      packetWithBody(MakeUri(10490), cat({le(JoinWords(16, 5), 8), le(0, 4), le(0, 4)})));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->reconnectStatus, 0);
  EXPECT_TRUE(notice->videoProxies.empty());
  EXPECT_EQ(parse(packetWithBody(MakeUri(10490), Bytes(17, 0), 404)), nullptr);
}

TEST_F(VideoProxyNoticesTest, VideoConfigKeepsTheFirstValueOfARepeatedKey) {
  const Bytes body =
      cat({le(16, 4), le(3, 4), Bytes{2}, le(20, 4), Bytes{1}, le(10, 4), Bytes{2}, le(99, 4)});
  auto config = parseAs<ProtocolUpdateVideoConfig2>(packetWithBody(MakeUri(10037), body));
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->appId, 16u);
  EXPECT_EQ(config->config, (std::map<uint8_t, uint32_t>{{1, 10}, {2, 20}}));
  auto again = roundTrip<ProtocolUpdateVideoConfig2>(config.get());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->config, config->config);
}

TEST_F(VideoProxyNoticesTest, SpeakerTimeWithAndWithoutItsTail) {
  PVideoSyncSpeakerTime3 record;
  record.userGroupId = JoinWords(16, 5);
  record.speaker = 77;
  record.syncTime1 = 1000;
  record.syncTime2 = 2000;
  record.valueE = 3;
  record.streamTimes = {{JoinWords(1, 77), 500}, {JoinWords(2, 77), 0}};
  record.codeRate = 800;
  record.valueF = 4;
  record.mapG = {{1, 11}};
  const Bytes packet = packetOf(MakeUri(10448), record);
  auto whole = parseAs<ProtocolVideoSyncSpeakerTime3>(packet);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->speaker, 77u);
  EXPECT_EQ(HighWord(whole->userGroupId), 5u);
  EXPECT_EQ(whole->streamTimes, record.streamTimes);
  EXPECT_EQ(whole->codeRate, 800);
  EXPECT_EQ(whole->mapG, record.mapG);
  EXPECT_EQ(serialize(whole.get()), packet);

  // Cut right after the stream times.
  const size_t cut = packet.size() - (2 + 4 + 4 + 5);
  auto shorter = parseAs<ProtocolVideoSyncSpeakerTime3>(
      packetWithBody(MakeUri(10448), Bytes(packet.begin() + 10, packet.begin() + long(cut))));
  ASSERT_NE(shorter, nullptr);
  EXPECT_EQ(shorter->streamTimes.size(), 2u);
  EXPECT_EQ(shorter->codeRate, 0);
  EXPECT_EQ(shorter->valueF, 0u);
  EXPECT_TRUE(shorter->mapG.empty());
}

}  // namespace
