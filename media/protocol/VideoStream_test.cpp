#include "media/protocol/VideoStream.h"

#include "testing/support/media/protocol/ProtocolTestHost.h"

using namespace protocoltest;
using namespace protocol::session;

namespace {

class VideoStreamTest : public ProtocolTest {
 protected:
  ProtocolVideo* video(ProtocolUri uri, uint64_t userGroupId, const Bytes& data) {
    return NewProtocolVideo(uri, /*uid*/ 77, /*appId*/ 16, LowWord(userGroupId), HighWord(userGroupId),
                            /*stream*/ 0x11, 0x22, /*seq*/ 4, /*type*/ 1, /*idx*/ 9, /*packets*/ 3,
                            /*play*/ 0x8200, /*ts*/ 1000, /*status*/ 5, /*ext*/ 6, data.data(),
                            uint32_t(data.size()));
  }
};

TEST_F(VideoStreamTest, UploadFormCarriesTheUserGroupId) {
  const Bytes data(1000, 0x5A);
  ProtocolPtr<ProtocolVideo> m(video(MakeUri(10417), JoinWords(16, 5), data));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetBufferSize(), 1056u);
  const Bytes packet = serialize(m.get());
  EXPECT_EQ(Bytes(packet.begin() + 10, packet.begin() + 30),
            cat({le(77, 4), le(JoinWords(16, 5), 8), le(JoinWords(0x11, 0x22), 8)}));
  EXPECT_EQ(bodyOf(packet),
            cat({le(77, 4), le(JoinWords(16, 5), 8), le(JoinWords(0x11, 0x22), 8), le(4, 4), Bytes{1},
                 le(9, 4), le(0x8200, 2), le(3, 2), le(1000, 4), le(1000, 4), data, Bytes{5}, le(6, 4)}));

  auto back = parseAs<ProtocolVideo>(packet);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->AppId(), 16u);  // the low half of the user group id
  EXPECT_EQ(back->UserGroupId(), JoinWords(16, 5));
  EXPECT_EQ(back->StreamId(), JoinWords(0x11, 0x22));
  EXPECT_EQ(back->DataLength(), 1000u);
  EXPECT_EQ(Bytes(back->Data(), back->Data() + 1000), data);
  EXPECT_EQ(back->RecvStatus(), 5);
  EXPECT_EQ(back->Ext(), 6u);
  EXPECT_TRUE(back->isUplinkResend());
  EXPECT_TRUE(back->isFastPushedPacket());
  EXPECT_EQ(serialize(back.get()), packet);
}

TEST_F(VideoStreamTest, PeerFormLeavesTheUserGroupIdOut) {
  const Bytes data(1000, 0x5A);
  for (uint64_t group : {uint64_t(0), JoinWords(16, 5)}) {
    ProtocolPtr<ProtocolVideo> m(video(MakeUri(40, kPeerService), group, data));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetBufferSize(), 1052u);
    const Bytes packet = serialize(m.get());
    EXPECT_EQ(packet.size(), 1052u);
    EXPECT_EQ(Bytes(packet.begin() + 10, packet.begin() + 26),
              cat({le(77, 4), le(16, 4), le(JoinWords(0x11, 0x22), 8)}));
    auto back = parseAs<ProtocolVideo>(packet);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->UserGroupId(), 0u);
    EXPECT_EQ(back->AppId(), 16u);
    EXPECT_EQ(back->Timestamp(), 1000u);
  }
}

TEST_F(VideoStreamTest, AllocatorRefusals) {
  const Bytes data(10, 1);
  EXPECT_EQ(video(MakeUri(10418), 0, data), nullptr);
  EXPECT_EQ(video(MakeUri(10417), 0, Bytes()), nullptr);
  EXPECT_EQ(NewProtocolVideo(MakeUri(10417), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, nullptr, 5),
            nullptr);
}

TEST_F(VideoStreamTest, ResendMarksAndDownlinkResend) {
  const Bytes data(4, 1);
  ProtocolPtr<ProtocolVideo> m(video(MakeUri(10417), 0, data));
  m->Resend();
  EXPECT_EQ(m->PlayTime(), 255);
  EXPECT_FALSE(m->isUplinkResend());
  EXPECT_FALSE(m->isDownlinkResend());
  m->resetTimeStamp(0);
  EXPECT_TRUE(m->isDownlinkResend());
}

TEST_F(VideoStreamTest, ReceivedOlderProxyFormWithAndWithoutItsTail) {
  const Bytes head = cat({le(77, 4), le(16, 4), le(0x99, 8), le(4, 4), Bytes{1}, le(9, 4), le(0, 2), le(3, 2),
                          le(1000, 4), le(3, 4), Bytes{7, 8, 9}});
  auto withTail = parseAs<ProtocolVideo>(packetWithBody(MakeUri(10040), cat({head, Bytes{5}, le(6, 4)})));
  ASSERT_NE(withTail, nullptr);
  EXPECT_EQ(withTail->RecvStatus(), 5);
  EXPECT_EQ(withTail->Ext(), 6u);
  EXPECT_EQ(withTail->UserGroupId(), 0u);
  auto without = parseAs<ProtocolVideo>(packetWithBody(MakeUri(10040), head));
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(without->RecvStatus(), 0);
  EXPECT_EQ(without->Ext(), 0u);
  EXPECT_EQ(Bytes(without->Data(), without->Data() + 3), (Bytes{7, 8, 9}));
  // Its size is the packet it came in, with or without the tail, and it writes that packet back.
  EXPECT_EQ(withTail->GetBufferSize(), 55u);
  EXPECT_EQ(without->GetBufferSize(), 50u);
  EXPECT_EQ(serialize(without.get()), packetWithBody(MakeUri(10040), head));
  EXPECT_EQ(serialize(withTail.get()), packetWithBody(MakeUri(10040), cat({head, Bytes{5}, le(6, 4)})));
  ProtocolPtr<ProtocolVideo> copy(static_cast<ProtocolVideo*>(withTail->Clone()));
  withTail.reset();
  EXPECT_EQ(Bytes(copy->Data(), copy->Data() + 3), (Bytes{7, 8, 9}));
  EXPECT_EQ(copy->Ext(), 6u);
}

TEST_F(VideoStreamTest, DataLongerThanThePacketBuildsNothing) {
  const Bytes head = cat({le(77, 4), le(16, 4), le(0x99, 8), le(4, 4), Bytes{1}, le(9, 4), le(0, 2), le(3, 2),
                          le(1000, 4), le(4, 4), Bytes{7, 8, 9}});
  EXPECT_EQ(parse(packetWithBody(MakeUri(10040), head)), nullptr);
  EXPECT_EQ(parse(packetWithBody(MakeUri(10417), Bytes(41, 0), 500)), nullptr);
  // A body that ends before its data length field.
  EXPECT_EQ(parse(packetWithBody(MakeUri(10040), Bytes(36, 0))), nullptr);
  EXPECT_EQ(parse(packetWithBody(MakeUri(10417), Bytes(40, 0))), nullptr);
  EXPECT_NE(parse(packetWithBody(MakeUri(10417), Bytes(41, 0))), nullptr);
}

TEST_F(VideoStreamTest, Acknowledgement) {
  const Bytes body = cat({le(1, 8), le(2, 8), le(321, 4), le(4, 4), Bytes{0xA5}});
  auto ack = parseAs<ProtocolVideoAck>(packetWithBody(MakeUri(10418), body));
  ASSERT_NE(ack, nullptr);
  EXPECT_EQ(ack->Sequence(), 321u);
  EXPECT_EQ(ack->RecvStats(), 0xA5);
  EXPECT_EQ(ack->Clone(), nullptr);
  Bytes out(64);
  EXPECT_EQ(ack->Serialize(out.data(), 64), 0u);
  EXPECT_TRUE(HasLine("not implementation"));
  // A short body reads zeros for what it lacks.
  auto shortAck = parseAs<ProtocolVideoAck>(packetWithBody(MakeUri(10418), Bytes(18, 0xFF)));
  ASSERT_NE(shortAck, nullptr);
  EXPECT_EQ(shortAck->Sequence(), 0u);
  EXPECT_EQ(shortAck->RecvStats(), 0);
}

TEST_F(VideoStreamTest, ResendRequestForms) {
  EXPECT_EQ(NewProtocolVideoResend(MakeUri(10045), 1, 2, 3, 4, 5, 6, 7), nullptr);
  ProtocolPtr<> v2(NewProtocolVideoResend(MakeUri(10044), /*stream*/ 0x11, 0x22, /*group*/ 16, 5, /*seq*/ 40,
                                          /*uid*/ 77, /*time*/ 1000));
  EXPECT_EQ(serialize(v2.get()),
            packetWithBody(MakeUri(10044), cat({le(JoinWords(0x11, 0x22), 8), le(77, 4), le(77, 4), le(16, 4),
                                                le(40, 4), le(1000, 4)})));
  ProtocolPtr<> v3(NewProtocolVideoResend(MakeUri(10421), JoinWords(0x11, 0x22), 16, 5, 40, 77, 1000));
  EXPECT_EQ(v3->GetBufferSize(), 42u);
  EXPECT_EQ(serialize(v3.get()),
            packetWithBody(MakeUri(10421), cat({le(JoinWords(16, 5), 8), le(JoinWords(0x11, 0x22), 8),
                                                le(77, 4), le(77, 4), le(40, 4), le(1000, 4)})));
  ProtocolPtr<> copy(v3->Clone());
  EXPECT_EQ(serialize(copy.get()), serialize(v3.get()));
}

TEST_F(VideoStreamTest, OlderResendRecordReadsItsTimeOnlyWhenPresent) {
  PReSendStreamData2 record;
  const Bytes body = cat({le(1, 8), le(2, 4), le(2, 4), le(3, 4), le(4, 4)});
  record.sendTime = 9;
  record.unmarshal(sox::Unpack(body.data(), uint32_t(body.size())));
  EXPECT_EQ(record.seq, 4u);
  EXPECT_EQ(record.sendTime, 0u);
}

}  // namespace
