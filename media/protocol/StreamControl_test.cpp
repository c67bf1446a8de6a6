#include "media/protocol/StreamControl.h"

#include "testing/support/media/protocol/ProtocolTestHost.h"

using namespace protocoltest;
using namespace protocol::session;

namespace {

class StreamControlTest : public ProtocolTest {};

TEST_F(StreamControlTest, VersionTwoSubscription) {
  ProtocolPtr<> m(NewProtocolSubscribeStream(/*stream*/ 2, 1, /*uid*/ 7, /*app*/ 3, true));
  EXPECT_EQ(m->GetBufferSize(), 27u);
  EXPECT_EQ(bodyOf(serialize(m.get())),
            (Bytes{0x02, 0, 0, 0, 0x01, 0, 0, 0, 0x07, 0, 0, 0, 0x03, 0, 0, 0, 0x01}));
}

TEST_F(StreamControlTest, VersionThreeSubscriptionWritesTheUserGroupIdFirst) {
  ProtocolPtr<> m(
      NewProtocolSubscribeStream2(JoinWords(2, 1), 7, /*app*/ 3, /*channel*/ 9, true, /*fast*/ 0));
  EXPECT_EQ(m->GetBufferSize(), 35u);
  const Bytes body = bodyOf(serialize(m.get()));
  EXPECT_EQ(body, (Bytes{0x03, 0, 0, 0,    0x09, 0, 0, 0,    0x02, 0, 0, 0, 0x01,
                         0,    0, 0, 0x07, 0,    0, 0, 0x01, 0,    0, 0, 0}));
  ProtocolPtr<> copy(m->Clone());
  EXPECT_EQ(bodyOf(serialize(copy.get())), body);
}

TEST_F(StreamControlTest, SubscriptionAnswers) {
  const Bytes v3 = cat({le(JoinWords(3, 9), 8), le(JoinWords(2, 1), 8), le(7, 4), Bytes{1}, le(0, 2)});
  auto ok = parseAs<ProtocolSubscribeStream>(packetWithBody(MakeUri(10420), v3));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->GetResCode(), 200);  // a body code of 0 counts as 200
  EXPECT_TRUE(ok->Subscribe());
  EXPECT_EQ(ok->StreamId(), JoinWords(2, 1));
  EXPECT_EQ(ok->userGroupId, JoinWords(3, 9));
  EXPECT_EQ(ok->fastAccess, 1u);
  EXPECT_EQ(ok->GetBufferSize(), 33u);
  EXPECT_EQ(serialize(ok.get()),
            packetWithBody(MakeUri(10420), cat({le(JoinWords(3, 9), 8), le(JoinWords(2, 1), 8), le(7, 4),
                                                Bytes{1}, le(200, 2)})));

  auto refused = parseAs<ProtocolSubscribeStream>(packetWithBody(
      MakeUri(10420), cat({le(JoinWords(3, 9), 8), le(2, 8), le(7, 4), Bytes{1}, le(404, 2)})));
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->GetResCode(), 404);

  auto failed = parseAs<ProtocolSubscribeStream>(packetWithBody(MakeUri(10420), v3, 500));
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->GetResCode(), 500);
  EXPECT_EQ(failed->StreamId(), 0u);
  EXPECT_EQ(failed->uid, 0u);

  const Bytes v2 = cat({le(JoinWords(2, 1), 8), le(7, 4), le(3, 4), Bytes{0}, le(0, 2)});
  auto older = parseAs<ProtocolSubscribeStream>(packetWithBody(MakeUri(10043), v2));
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(older->userGroupId, 3u);
  EXPECT_FALSE(older->Subscribe());
  EXPECT_EQ(older->GetBufferSize(), 29u);
  EXPECT_EQ(serialize(older.get()), packetWithBody(MakeUri(10043), cat({le(JoinWords(2, 1), 8), le(7, 4),
                                                                        le(3, 4), Bytes{0}, le(200, 2)})));
  // A short answer reads what its offsets hold.
  auto cut =
      parseAs<ProtocolSubscribeStream>(packetWithBody(MakeUri(10043), Bytes(v2.begin(), v2.begin() + 12)));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->uid, 7u);
  EXPECT_EQ(cut->userGroupId, 0u);
}

TEST_F(StreamControlTest, ForeignSubscriptionUriIsReportedAndNeverWritten) {
  ProtocolSubscribeStream odd(MakeUri(10044), 200, 1, 2, 3, 4, 5, true, 1);
  EXPECT_EQ(odd.GetBufferSize(), 10u);
  EXPECT_TRUE(HasLine("uri"));
  Bytes out(64, 0xEE);
  EXPECT_EQ(odd.Serialize(out.data(), 64), 0u);
  EXPECT_EQ(out, Bytes(64, 0xEE));
}

TEST_F(StreamControlTest, StopStreamForms) {
  EXPECT_EQ(NewProtocolStopStream(MakeUri(10040), 1, 2, 3, 4, 5), nullptr);
  ProtocolPtr<ProtocolStopStream> v2(NewProtocolStopStream(MakeUri(10039), JoinWords(2, 1), 7, 3, 9));
  EXPECT_EQ(bodyOf(serialize(v2.get())), cat({le(JoinWords(2, 1), 8), le(7, 4), le(3, 4)}));
  ProtocolPtr<ProtocolStopStream> v3(NewProtocolStopStream(MakeUri(10416), 2, 1, 7, 3, 9));
  EXPECT_EQ(bodyOf(serialize(v3.get())), cat({le(JoinWords(3, 9), 8), le(JoinWords(2, 1), 8), le(7, 4)}));
  auto back2 = roundTrip<ProtocolStopStream>(v2.get());
  ASSERT_NE(back2, nullptr);
  EXPECT_EQ(back2->userGroupId, 3u);
  auto back3 = roundTrip<ProtocolStopStream>(v3.get());
  ASSERT_NE(back3, nullptr);
  EXPECT_EQ(back3->StreamId(), JoinWords(2, 1));
  EXPECT_EQ(back3->userGroupId, JoinWords(3, 9));
}

TEST_F(StreamControlTest, CurrentStreamNotice) {
  const ProtocolNotifyCurrentStream::StreamList streams = {JoinWords(1, 77), JoinWords(2, 77)};
  const ProtocolNotifyCurrentStream::StreamDataMap data = {{JoinWords(1, 77), {{1, 500}, {2, 30}, {3, 7}}},
                                                           {JoinWords(2, 77), {}}};
  ProtocolPtr<ProtocolNotifyCurrentStream> notice(NewProtocolNotifyCurrentStream(77, 16, 5, streams, data));
  EXPECT_EQ(notice->GetBufferSize(), 85u);
  EXPECT_EQ(serialize(notice.get()),
            packetWithBody(MakeUri(10452),
                           cat({le(77, 4), le(JoinWords(16, 5), 8), le(2, 4), le(JoinWords(1, 77), 8),
                                le(JoinWords(2, 77), 8), le(2, 4), le(JoinWords(1, 77), 8), le(3, 4),
                                Bytes{1}, le(500, 4), Bytes{2}, le(30, 4), Bytes{3}, le(7, 4),
                                le(JoinWords(2, 77), 8), le(0, 4)})));
  auto back = roundTrip<ProtocolNotifyCurrentStream>(notice.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->UserGroupId(), JoinWords(16, 5));
  EXPECT_EQ(back->StreamListInfo(), streams);
  EXPECT_EQ(back->StreamMateDataMap(), data);

  // Without the stream data.
  auto bare = parseAs<ProtocolNotifyCurrentStream>(
      packetWithBody(MakeUri(10452), cat({le(77, 4), le(JoinWords(16, 5), 8), le(1, 4), le(9, 8)})));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->StreamListInfo().size(), 1u);
  EXPECT_TRUE(bare->StreamMateDataMap().empty());
}

TEST_F(StreamControlTest, SubChannelChangeTakesTheEnteredOneFirst) {
  ProtocolPtr<ProtocolNotifySubChannelChanged> m(NewProtocolNotifySubChannelChanged(1, 100, /*entered*/ 20,
                                                                                    /*left*/ 10));
  EXPECT_EQ(m->FromSubSid(), 10u);
  EXPECT_EQ(m->ToSubSid(), 20u);
  EXPECT_EQ(serialize(m.get()),
            packetWithBody(MakeUri(13301), cat({le(1, 4), le(100, 4), le(10, 4), le(20, 4)})));
}

TEST_F(StreamControlTest, OpaqueMessage) {
  const Bytes body = cat({le(1, 4), le(2, 4), le(3, 4), le(3, 2), Bytes{7, 8, 9}});
  auto opaque = parseAs<ProtocolOpaque>(packetWithBody(MakeUri(14002), body));
  ASSERT_NE(opaque, nullptr);
  EXPECT_EQ(opaque->Value1(), 1u);
  EXPECT_EQ(opaque->Value2(), 2u);
  EXPECT_EQ(opaque->PayloadLen(), 3u);
  EXPECT_EQ(Bytes(opaque->Payload(), opaque->Payload() + 3), (Bytes{7, 8, 9}));
  EXPECT_EQ(bodyOf(serialize(opaque.get())), body);  // the received body again
  ProtocolPtr<> copy(opaque->Clone());
  opaque.reset();
  EXPECT_EQ(bodyOf(serialize(copy.get())), body);

  EXPECT_EQ(
      parse(packetWithBody(MakeUri(14002), cat({le(1, 4), le(2, 4), le(3, 4), le(4, 2), Bytes{7, 8, 9}}))),
      nullptr);
  EXPECT_EQ(parse(packetWithBody(MakeUri(14002), Bytes(13, 0))), nullptr);  // 23 bytes
  EXPECT_NE(parse(packetWithBody(MakeUri(14002), Bytes(14, 0))), nullptr);
}

TEST_F(StreamControlTest, RecordingRequests) {
  ProtocolStartRecord start(1, 100, 10, 16, /*third*/ 1, "prog", "", {1});
  EXPECT_EQ(start.GetBufferSize(), 42u + 4 + 0 + 4);
  EXPECT_EQ(serialize(&start), packetWithBody(MakeUri(10502), cat({le(1, 4), le(100, 4), le(10, 4), le(16, 4),
                                                                   le(4, 2), str("prog"), le(0, 4), le(0, 2),
                                                                   le(1, 2), le(0, 2), le(1, 4), le(1, 4)})));
  ProtocolStopRecord stop(1, 100, 10, 16, "prog");
  EXPECT_EQ(stop.GetBufferSize(), 32u);
  EXPECT_EQ(serialize(&stop), packetWithBody(MakeUri(10503), cat({le(1, 4), le(100, 4), le(10, 4), le(16, 4),
                                                                  le(4, 2), str("prog")})));
  ProtocolPtr<> copy(start.Clone());
  EXPECT_EQ(serialize(copy.get()), serialize(&start));
}

TEST_F(StreamControlTest, StartRecordFillsAMissingOrEmptyUidSet) {
  const Bytes body = cat({le(42, 4), le(100, 4), le(10, 4), le(16, 4), le(1, 2), str("t"), le(0, 4), le(0, 2),
                          le(1, 2), le(0, 2), le(0, 4)});
  PStartRecord empty;
  empty.unmarshal(sox::Unpack(body.data(), uint32_t(body.size())));
  EXPECT_EQ(empty.uids, (std::set<uint32_t>{0}));
  PStartRecord missing;
  missing.unmarshal(sox::Unpack(body.data(), uint32_t(body.size()) - 4));
  EXPECT_EQ(missing.uids, (std::set<uint32_t>{42}));
}

}  // namespace
