#include "media/protocol/MediaProxyLink.h"

#include "testing/support/media/protocol/ProtocolTestHost.h"

using namespace protocoltest;
using namespace protocol::session;

namespace {

class MediaProxyLinkTest : public ProtocolTest {};

TEST_F(MediaProxyLinkTest, LoginCarriesCookieFlagsAndClientVersion) {
  ProtocolPtr<> login(NewProtocolLoginMediaProxy2(7, 8, 0, 9, "0123456789", 10));
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->GetBufferSize(), 73u);  // a 10-byte cookie and the 3-character version text
  EXPECT_EQ(serialize(login.get()), cat({le(73, 4), le(227586, 4), le(200, 2), le(7, 4), le(8, 4), le(0, 4),
                                         le(10, 2), str("0123456789"), le(9, 4), le(0x15, 4), le(3, 2),
                                         str(kClientVersion), Bytes(2 + 8 + 12 + 4, 0)}));
}

TEST_F(MediaProxyLinkTest, LoginCookieMustBeAVarstr) {
  const std::string big(65536, 'c');
  EXPECT_EQ(NewProtocolLoginMediaProxy2(1, 2, 0, 3, big.data(), 0), nullptr);
  EXPECT_EQ(NewProtocolLoginMediaProxy2(1, 2, 0, 3, nullptr, 5), nullptr);
  EXPECT_EQ(NewProtocolLoginMediaProxy2(1, 2, 0, 3, big.data(), 65536), nullptr);
  ProtocolPtr<> biggest(NewProtocolLoginMediaProxy2(1, 2, 0, 3, big.data(), 65535));
  ASSERT_NE(biggest, nullptr);
  EXPECT_EQ(serialize(biggest.get()).size(), 65535u + 63);
}

TEST_F(MediaProxyLinkTest, LoginResultBySizeAndUri) {
  PLoginMediaProxyRes2 withPort;
  withPort.result1 = 1;
  withPort.result2 = 2;
  withPort.recorderPort = 0x1234;
  auto port = parseAs<ProtocolLoginMediaProxyRes>(packetOf(MakeUri(911), withPort));
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->GetBufferSize(), 20u);
  EXPECT_EQ(port->RecorderPort(), 0x1234);
  EXPECT_EQ(port->Result2(), 2u);

  PLoginMediaProxyRes plain;
  plain.result1 = 5;
  auto noPort = parseAs<ProtocolLoginMediaProxyRes>(packetOf(MakeUri(804), plain));
  ASSERT_NE(noPort, nullptr);
  EXPECT_EQ(noPort->GetBufferSize(), 18u);
  EXPECT_EQ(noPort->RecorderPort(), 0);
  EXPECT_EQ(noPort->Result1(), 5u);
  // Serialize writes the record it was read from.
  EXPECT_EQ(serialize(noPort.get()), packetOf(MakeUri(804), plain));
  EXPECT_EQ(serialize(port.get()), packetOf(MakeUri(911), withPort));

  // A failure is delivered with its code and zero fields.
  auto failed = parseAs<ProtocolLoginMediaProxyRes>(packetOf(MakeUri(911), withPort, 401));
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->GetResCode(), 401);
  EXPECT_EQ(failed->RecorderPort(), 0);
  EXPECT_EQ(failed->Result1(), 0u);
}

TEST_F(MediaProxyLinkTest, KeyExchangeCarriesModulusThenExponent) {
  const Bytes modulus(64, 0xAB);
  const uint8_t exponent = 3;
  EXPECT_EQ(NewProtocolExchangeKey(modulus.data(), 64, &exponent, 0), nullptr);
  EXPECT_EQ(NewProtocolExchangeKey(nullptr, 64, &exponent, 1), nullptr);
  ProtocolPtr<ProtocolExchangeKey> key(NewProtocolExchangeKey(modulus.data(), 64, &exponent, 1));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->GetBufferSize(), 79u);
  const Bytes expected = cat({le(79, 4), le(4356, 4), le(200, 2), le(64, 2), modulus, le(1, 2), Bytes{3}});
  EXPECT_EQ(serialize(key.get()), expected);
  ProtocolPtr<> copy(key->Clone());
  key.reset();
  EXPECT_EQ(serialize(copy.get()), expected);
}

TEST_F(MediaProxyLinkTest, KeyExchangeAnswer) {
  auto answer =
      parseAs<ProtocolExchangeKeyProxyRes>(packetWithBody(MakeUri(135), cat({le(3, 2), Bytes{1, 2, 3}})));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->KeyLength(), 3u);
  EXPECT_EQ(answer->GetBufferSize(), 15u);
  EXPECT_EQ(Bytes(answer->Key(), answer->Key() + 3), (Bytes{1, 2, 3}));
  ProtocolPtr<ProtocolExchangeKeyProxyRes> copy(static_cast<ProtocolExchangeKeyProxyRes*>(answer->Clone()));
  answer.reset();
  EXPECT_EQ(Bytes(copy->Key(), copy->Key() + 3), (Bytes{1, 2, 3}));

  // A failure is delivered without a key.
  auto failed = parseAs<ProtocolExchangeKeyProxyRes>(
      packetWithBody(MakeUri(135), cat({le(3, 2), Bytes{1, 2, 3}}), 500));
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->GetResCode(), 500);
  EXPECT_EQ(failed->KeyLength(), 0u);
  EXPECT_EQ(failed->Key(), nullptr);

  // A key length beyond the body is cut to the bytes present.
  auto cut =
      parseAs<ProtocolExchangeKeyProxyRes>(packetWithBody(MakeUri(135), cat({le(500, 2), Bytes{1, 2}})));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->KeyLength(), 2u);
}

TEST_F(MediaProxyLinkTest, PingPutsClientStampBeforeJoinedTime) {
  ProtocolPtr<> ping(NewProtocolMediaProxyPing(1, 2, /*joinedTime*/ 3, /*stamp*/ 4));
  EXPECT_EQ(bodyOf(serialize(ping.get())), cat({le(1, 4), le(2, 4), le(4, 4), le(3, 4)}));
  ProtocolPtr<> copy(ping->Clone());
  EXPECT_EQ(serialize(copy.get()), serialize(ping.get()));

  ProtocolPtr<> rtt(NewProtocolMediaProxyRealRtt2(1, 2, 30, 30));
  EXPECT_EQ(serialize(rtt.get()),
            cat({le(26, 4), le(MakeUri(841), 4), le(200, 2), le(1, 4), le(2, 4), le(30, 4), le(30, 4)}));
}

TEST_F(MediaProxyLinkTest, PingAnswerEchoesTheStamp) {
  auto res = parseAs<ProtocolMediaProxyPingRes>(
      packetWithBody(MakeUri(815), cat({le(1234, 4), le(5, 4), le(6, 4)})));
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->Stampc(), 1234u);
  EXPECT_EQ(res->GetBufferSize(), 22u);
  auto again = roundTrip<ProtocolMediaProxyPingRes>(res.get());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Word3(), 6u);
  EXPECT_EQ(parse(packetWithBody(MakeUri(815), Bytes(12, 0), 500)), nullptr);
}

TEST_F(MediaProxyLinkTest, LeaveNamesTheConnectionByUri) {
  for (bool udp : {false, true}) {
    ProtocolPtr<> leave(NewProtocolLeaveMediaProxy(1, 2, 3, udp));
    EXPECT_EQ(leave->GetUri(), MakeUri(udp ? 888 : 809));
    EXPECT_EQ(serialize(leave.get()),
              cat({le(22, 4), le(MakeUri(udp ? 888 : 809), 4), le(200, 2), le(1, 4), le(2, 4), le(3, 4)}));
  }
}

TEST_F(MediaProxyLinkTest, DetectPingIsAnsweredWithItsValuesAndTheTextOfKeyZero) {
  PSignalProxyDetectPing ping;
  ping.value1 = 1;
  ping.value2 = 2;
  ping.value3 = 3;
  ping.value4 = 4;
  ping.texts = {{0, "zero"}, {5, "five"}};
  auto received = parseAs<ProtocolMediaProxyDetectPing>(packetOf(MakeUri(878), ping));
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->GetBufferSize(), packetOf(MakeUri(878), ping).size());

  ProtocolPtr<ProtocolMediaProxyDetectPing> answer(NewProtocolMediaProxyDetectPingRes(received.get()));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->GetUri(), MakeUri(879));
  PSignalProxyDetectPing expected = ping;
  expected.texts.erase(5);
  EXPECT_EQ(serialize(answer.get()), packetOf(MakeUri(879), expected));

  ping.texts = {{5, "five"}};
  auto withoutZero = parseAs<ProtocolMediaProxyDetectPing>(packetOf(MakeUri(878), ping));
  ProtocolPtr<> empty(NewProtocolMediaProxyDetectPingRes(withoutZero.get()));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetBufferSize(), 30u);  // a 20-byte body: four values and an empty map

  EXPECT_EQ(NewProtocolMediaProxyDetectPingRes(nullptr), nullptr);
  EXPECT_EQ(NewProtocolMediaProxyDetectPingRes(answer.get()), nullptr);  // 879 is no detect ping
}

TEST_F(MediaProxyLinkTest, RepeatedMapKeyKeepsTheFirstValue) {
  // params map of two entries with key 7: values 100 then 200.
  const Bytes body = cat({le(1, 4), le(2, 4), le(2, 4), le(7, 2), le(100, 4), le(7, 2), le(200, 4)});
  auto param = parseAs<ProtocolMediaParam>(packetWithBody(MakeUri(14001), body));
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->Params(), (std::map<uint16_t, uint32_t>{{7, 100}}));
  // Its size is what it writes back.
  EXPECT_EQ(param->GetBufferSize(), 28u);
  auto again = roundTrip<ProtocolMediaParam>(param.get());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Params(), param->Params());
  EXPECT_EQ(again->value2, 2u);
}

TEST_F(MediaProxyLinkTest, ShortBodiesReadAsZerosAndStillSerializeWhole) {
  // A detect ping cut inside its third value.
  auto cut = parseAs<ProtocolMediaProxyDetectPing>(
      packetWithBody(MakeUri(878), cat({le(1, 4), le(2, 4), Bytes{3}})));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->value2, 2u);
  EXPECT_EQ(cut->value3, 0u);
  EXPECT_TRUE(cut->texts.empty());
  EXPECT_EQ(serialize(cut.get()).size(), 30u);
}

TEST_F(MediaProxyLinkTest, ProxyAddressRecord) {
  IpInfo info;
  info.ip = 0x0100007F;  // 127.0.0.1
  info.tcpPorts = {80, 443};
  info.udpPorts = {53};
  sox::PackBuffer buffer;
  sox::Pack pack(buffer);
  info.marshal(pack);
  EXPECT_EQ(Bytes(pack.data(), pack.data() + pack.size()),
            cat({Bytes{127, 0, 0, 1}, le(2, 4), le(80, 2), le(443, 2), le(1, 4), le(53, 2)}));
  EXPECT_EQ(info.marshalledSize(), pack.size());
}

}  // namespace
