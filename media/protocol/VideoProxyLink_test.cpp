#include "media/protocol/VideoProxyLink.h"

#include "media/protocol/VideoProxyNotices.h"
#include "testing/support/media/protocol/ProtocolTestHost.h"

using namespace protocoltest;
using namespace protocol::session;

namespace {

class VideoProxyLinkTest : public ProtocolTest {};

TEST_F(VideoProxyLinkTest, VersionOneLogin) {
  ProtocolPtr<ProtocolLoginVideoProxy> login(NewProtocolLoginVideoProxy(/*uid*/ 1, /*sid*/ 2, /*subSid*/ 3,
                                                                        /*appId*/ 4, /*joined*/ 5, "cookie",
                                                                        6));
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->GetBufferSize(), 38u);
  EXPECT_EQ(serialize(login.get()), cat({le(38, 4), le(2571778, 4), le(200, 2), le(4, 4), le(1, 4), le(2, 4),
                                         le(3, 4), le(6, 2), str("cookie"), le(5, 4)}));
  EXPECT_EQ(NewProtocolLoginVideoProxy(1, 2, 3, 4, 5, "cookie", 0), nullptr);
  EXPECT_EQ(NewProtocolLoginVideoProxy2(1, 4, 3, 5, nullptr, 6, 0, 0, 0, 0, 0), nullptr);
}

TEST_F(VideoProxyLinkTest, VersionThreeLoginAlwaysCarriesOneAddress) {
  const std::string cookie(20, 'k');
  ProtocolPtr<ProtocolLoginVideoProxy> login(
      NewProtocolLoginVideoProxy2(/*uid*/ 1, /*appId*/ 16, /*subSid*/ 5,
                                  /*joined*/ 9, cookie.data(), 20,
                                  /*localIp*/ 0, /*port*/ 0, /*peer*/ 77,
                                  /*platform*/ 3, 0));
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->GetBufferSize(), 68u);
  EXPECT_EQ(login->Sid(), 0u);
  EXPECT_EQ(serialize(login.get()), cat({le(68, 4), le(MakeUri(10423), 4), le(200, 2), le(1, 4), le(16, 4),
                                         le(5, 4), le(20, 2), str(cookie), le(9, 4), le(1, 4), le(0, 4),
                                         le(0, 2), le(77, 4), le(0, 4), Bytes{3}, Bytes{0}}));
  ProtocolPtr<> copy(login->Clone());
  EXPECT_EQ(serialize(copy.get()), serialize(login.get()));
}

TEST_F(VideoProxyLinkTest, LoginRecordWithoutItsTailTakesDefaults) {
  PLoginVideoProxy3 full;
  full.uid = 1;
  full.cookie = "c";
  full.localIps = {0x0A000001};
  full.localPort = 4000;
  full.peerValue = 5;
  full.platformType = 3;
  full.lastByte = 0;
  Bytes packet = packetOf(MakeUri(10423), full);
  const Bytes body = bodyOf(packet);
  PLoginVideoProxy3 read;
  read.unmarshal(sox::Unpack(body.data(), uint32_t(body.size()) - 10));  // ends right after the local port
  EXPECT_EQ(read.localPort, 4000);
  EXPECT_EQ(read.peerValue, 0u);
  EXPECT_EQ(read.sid, 0u);
  EXPECT_EQ(read.platformType, 0);
  EXPECT_EQ(read.lastByte, 255);
  PLoginVideoProxy3 whole;
  whole.unmarshal(sox::Unpack(body.data(), uint32_t(body.size())));
  EXPECT_EQ(whole.peerValue, 5u);
  EXPECT_EQ(whole.platformType, 3);
  EXPECT_EQ(whole.lastByte, 0);
}

TEST_F(VideoProxyLinkTest, LoginResults) {
  PLoginVideoProxyRes v1;
  v1.appId = 16;
  v1.sid = 5;
  v1.uid = 1;
  auto one = parseAs<ProtocolLoginVideoProxyRes>(packetOf(MakeUri(10047), v1));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->GetBufferSize(), 22u);
  EXPECT_EQ(one->AppId(), 16u);
  EXPECT_EQ(one->Sid(), 5u);
  EXPECT_EQ(one->WanIp(), 0u);
  EXPECT_EQ(serialize(one.get()), packetOf(MakeUri(10047), v1));

  PLoginVideoProxyRes3 v3;
  v3.uid = 1;
  v3.userGroupId = JoinWords(16, 5);
  v3.wanIp = 0x04030201;
  v3.wanPort = 6000;
  auto three = parseAs<ProtocolLoginVideoProxyRes>(packetOf(MakeUri(10424), v3));
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->GetBufferSize(), 28u);
  EXPECT_EQ(three->AppId(), 16u);
  EXPECT_EQ(three->Sid(), 5u);
  EXPECT_EQ(three->WanIp(), 0x04030201u);
  EXPECT_EQ(three->WanPort(), 6000);
  ProtocolPtr<> copy(three->Clone());
  EXPECT_EQ(serialize(copy.get()), packetOf(MakeUri(10424), v3));

  auto failed = parseAs<ProtocolLoginVideoProxyRes>(packetOf(MakeUri(10424), v3, 403));
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->GetResCode(), 403);
  EXPECT_EQ(failed->GetUri(), MakeUri(10424));
  EXPECT_EQ(failed->Uid(), 0u);
  EXPECT_EQ(failed->WanPort(), 0);
}

TEST_F(VideoProxyLinkTest, PingsOfBothVersions) {
  ProtocolPtr<> v1(
      NewProtocolVideoProxyPing(/*uid*/ 1, /*subSid*/ 5, /*appId*/ 16, /*joined*/ 9, /*stamp*/ 100));
  EXPECT_EQ(serialize(v1.get()), cat({le(30, 4), le(MakeUri(10048), 4), le(200, 2), le(16, 4), le(1, 4),
                                      le(5, 4), le(100, 4), le(9, 4)}));
  ProtocolPtr<> v3(NewProtocolVideoProxyPing2(1, 16, 5, 9, 100, 41, 0xBEEF, true));
  EXPECT_EQ(serialize(v3.get()), cat({le(37, 4), le(MakeUri(10428), 4), le(200, 2), le(1, 4), le(16, 4),
                                      le(5, 4), le(100, 4), le(9, 4), le(41, 4), le(0xBEEF, 2), Bytes{1}}));
  ProtocolPtr<> copy(v3->Clone());
  EXPECT_EQ(serialize(copy.get()), serialize(v3.get()));
}

TEST_F(VideoProxyLinkTest, PingResultsReadTheirOptionalTailByItsLength) {
  const Bytes fixed16 = cat({le(7, 4), le(100, 4), le(200, 4), le(1, 4)});
  struct Case {
    ProtocolUri uri;
    Bytes tail;
    uint32_t b;
    uint16_t c;
    uint32_t d;
    uint8_t peerType;
  };
  const Bytes fixed20 = cat({le(JoinWords(7, 9), 8), le(100, 4), le(200, 4), le(1, 4)});
  const Bytes bcd = cat({le(2, 4), le(3, 2), le(4, 4)});
  const Case cases[] = {
      {MakeUri(10049), {}, 0, 0, 0, 0},
      {MakeUri(10060), le(4, 4), 0, 0, 4, 0},
      {MakeUri(10060), bcd, 2, 3, 4, 0},
      {MakeUri(10060), Bytes(6, 1), 0, 0, 0, 0},
      {MakeUri(10429), cat({le(2, 4), le(3, 2)}), 2, 3, 0, 0},
      {MakeUri(10483), bcd, 2, 3, 4, 0},
      {MakeUri(10483), cat({bcd, Bytes{6}}), 2, 3, 4, 6},
      {MakeUri(10483), le(4, 4), 0, 0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.uri >> 8) << " tail " << c.tail.size());
    const bool wide = c.uri == MakeUri(10429) || c.uri == MakeUri(10483);
    auto res =
        parseAs<ProtocolVideoProxyPingRes>(packetWithBody(c.uri, cat({wide ? fixed20 : fixed16, c.tail})));
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->id, wide ? JoinWords(7, 9) : 7u);  // a 32-bit id is the low half
    EXPECT_EQ(res->Stampc(), 100u);
    EXPECT_EQ(res->Stamps(), 200u);
    EXPECT_EQ(res->valueB, c.b);
    EXPECT_EQ(res->valueC, c.c);
    EXPECT_EQ(res->valueD, c.d);
    EXPECT_EQ(res->getPeerType(), c.peerType);
    ProtocolPtr<ProtocolVideoProxyPingRes> copy(static_cast<ProtocolVideoProxyPingRes*>(res->Clone()));
    EXPECT_EQ(copy->GetUri(), c.uri);
    EXPECT_EQ(copy->valueD, c.d);
  }
  EXPECT_EQ(ProtocolVideoProxyPingRes(MakeUri(10049), 0, 0, 0, 0, 0, 0, 0, 0).GetBufferSize(), 26u);
  EXPECT_EQ(ProtocolVideoProxyPingRes(MakeUri(10060), 0, 0, 0, 0, 0, 0, 0, 0).GetBufferSize(), 36u);
  EXPECT_EQ(ProtocolVideoProxyPingRes(MakeUri(10483), 0, 0, 0, 0, 0, 0, 0, 0).GetBufferSize(), 41u);
  EXPECT_EQ(ProtocolVideoProxyPingRes(MakeUri(1), 0, 0, 0, 0, 0, 0, 0, 0).GetBufferSize(), 10u);
  EXPECT_EQ(parse(packetWithBody(MakeUri(10049), fixed16, 500)), nullptr);
}

TEST_F(VideoProxyLinkTest, RoundTripReportAndLeave) {
  ProtocolPtr<> rtt(NewProtocolVideoProxyRealRtt3(1, 16, 5, 30, 30));
  EXPECT_EQ(serialize(rtt.get()), cat({le(30, 4), le(MakeUri(10427), 4), le(200, 2), le(1, 4), le(16, 4),
                                       le(5, 4), le(30, 4), le(30, 4)}));
  struct Case {
    uint32_t version;
    bool udp;
    uint32_t number;
  };
  for (const Case& c :
       {Case{2, true, 10426}, Case{2, false, 10425}, Case{1, true, 10055}, Case{1, false, 10054}}) {
    ProtocolPtr<> leave(NewProtocolLeaveVideoProxy(c.version, 1, 16, 5, 9, c.udp));
    EXPECT_EQ(leave->GetUri(), MakeUri(c.number));
    EXPECT_EQ(leave->GetBufferSize(), 26u);
    // Version 1 writes uid, application id, sub-channel id, joined time; version 3 uid, the user group id and
    // joined time: the same bytes.
    EXPECT_EQ(serialize(leave.get()),
              packetWithBody(MakeUri(c.number), cat({le(1, 4), le(16, 4), le(5, 4), le(9, 4)})));
  }
}

}  // namespace
