/*
 * Checks the messages with which peers subscribe to each other's streams, byte by byte and through
 * the parser. Messages are built with known fields, serialized and compared with packets assembled
 * by hand. The packets, whole or cut short, are then parsed back and their fields read. Size
 * checks count the 10-byte header plus the body, so a change to a field's width or place shows up
 * both in the sizes and in the fixed offsets at which bodies are cut.
 */
#include "media/protocol/PeerSubscription.h"

#include "testing/support/media/protocol/ProtocolTestHost.h"

using namespace protocoltest;
using namespace protocol::session;

namespace {

class PeerSubscriptionTest : public ProtocolTest {};

// Each message against its wire table, written field by field; what the client receives is read back from
// those bytes into the same packet.
TEST_F(PeerSubscriptionTest, MessagesFollowTheirWireTables) {
  // 5 is the high half, so the eight bytes on the wire are 10 00 00 00 05 00 00 00 in hex. With
  // both halves non-zero and different, a swapped or truncated id cannot pass.
  const uint64_t group = JoinWords(16, 5);
  struct Case {
    const char* name;
    ProtocolBase* message;
    Bytes packet;
  };
  // Lists and maps go out as a 4-byte count followed by their entries, a map entry taking 12
  // bytes: an 8-byte stream id and a 4-byte sequence.
  const Case cases[] = {
      {"subscribe", NewProtocolP2PSubscribeStream3(1, group, 4, 2, 0, 100, {8, 1}, 3, {{7, 100}}, 6),
       packetWithBody(MakeUri(10445),
                      cat({le(1, 4), le(group, 8), Bytes{4}, Bytes{2}, le(0, 8), le(100, 4), le(2, 4),
                           le(8, 4), le(1, 4), Bytes{3}, le(1, 4), le(7, 8), le(100, 4), le(6, 4)}))},
      {"remove", NewProtocolP2PRemoveSubscribe3(1, group, 4, 2, 0, 0xFFFFFFFF, {{7, 100}}),
       packetWithBody(MakeUri(10446), cat({le(1, 4), le(group, 8), Bytes{4}, Bytes{2}, le(0, 8),
                                           le(0xFFFFFFFF, 4), le(1, 4), le(7, 8), le(100, 4)}))},
      {"answer", NewProtocolP2PSubscribeStreamRes3(9, group, 4, 2, 7, JoinWords(3, 1)),
       packetWithBody(MakeUri(10447),
                      cat({le(9, 4), le(group, 8), Bytes{4}, Bytes{2}, Bytes{7}, le(JoinWords(3, 1), 8)}))},
      {"request", NewProtocolP2PSubscribeRequest(group, 9, 1, 2, 4, 11, 6),
       packetWithBody(MakeUri(10500),
                      cat({le(group, 8), le(9, 4), le(1, 4), le(2, 4), le(4, 4), le(11, 4), le(6, 4)}))},
      {"consent", new ProtocolP2PSubscribeRequestRes(group, 9, 1, 2, 4, 11, 3),
       packetWithBody(MakeUri(10501),
                      cat({le(group, 8), le(9, 4), le(1, 4), le(2, 4), le(4, 4), le(11, 4), Bytes{3}}))},
      {"subscribers", NewProtocolP2PNotifySubscribers(1, 0, 2, {5, 6, 1}),
       packetWithBody(MakeUri(43, kPeerService),
                      cat({le(1, 4), le(0, 8), Bytes{2}, le(3, 4), le(5, 4), le(6, 4), le(1, 4)}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes ownership of the raw pointer from the table, so the message ends through Release; the
    // base destructor is protected and a plain delete would not compile.
    ProtocolPtr<> message(c.message);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(serialize(message.get()), c.packet);
    ProtocolPtr<> received = parse(c.packet);
    ASSERT_NE(received, nullptr);
    // Serializing the parsed message again exposes any field that the parser drops or misreads,
    // without naming the fields of each type here.
    EXPECT_EQ(serialize(received.get()), c.packet);
  }
}

TEST_F(PeerSubscriptionTest, SubscribeSizeAndRoundTrip) {
  ProtocolPtr<> bare(NewProtocolP2PSubscribeStream3(1, JoinWords(16, 5), 4, 2, 0, 0xFFFFFFFF, {}, 0, {}, 1));
  // Header 10, then 4 + 8 + 1 + 1 + 8 + 4 = 26 fixed bytes, the empty list's count 4, tv 1, the
  // empty map's count 4 and seq 4: 49 in all.
  EXPECT_EQ(bare->GetBufferSize(), 49u);
  ProtocolPtr<ProtocolP2PSubscribeStream3> m(
      NewProtocolP2PSubscribeStream3(1, JoinWords(16, 5), 4, 2, 0, 100, {8, 1}, 3, {{7, 100}}, 6));
  // Two subscribers add 8 bytes and one map entry adds 12: 49 + 20 = 69.
  EXPECT_EQ(m->GetBufferSize(), 69u);
  auto back = roundTrip<ProtocolP2PSubscribeStream3>(m.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->subscriberUids, (std::vector<uint32_t>{8, 1}));
  EXPECT_EQ(back->streamSeqs, (StreamSeqMap{{7, 100}}));
  EXPECT_EQ(back->seq, 6u);
  EXPECT_EQ(back->tv, 3);
  EXPECT_EQ(back->streamIndex, 2);
  ProtocolPtr<> copy(m->Clone());
  EXPECT_EQ(serialize(copy.get()), serialize(m.get()));
}

TEST_F(PeerSubscriptionTest, SubscribeTailIsOptional) {
  ProtocolPtr<ProtocolP2PSubscribeStream3> m(
      NewProtocolP2PSubscribeStream3(1, 2, 4, 2, 0, 100, {8}, 3, {{7, 100}}, 6));
  // One subscriber here, so the body runs 26 fixed bytes, count 4, uid 4 and tv 1. The first 35
  // bytes therefore end exactly behind tv.
  const Bytes body = bodyOf(serialize(m.get()));
  auto afterTv = parseAs<ProtocolP2PSubscribeStream3>(
      packetWithBody(MakeUri(10445), Bytes(body.begin(), body.begin() + 35)));
  ASSERT_NE(afterTv, nullptr);
  EXPECT_EQ(afterTv->tv, 3);
  EXPECT_TRUE(afterTv->streamSeqs.empty());
  // Fields behind the cut keep empty or zero values, and the message is still built.
  EXPECT_EQ(afterTv->seq, 0u);
  // Dropping the last 4 bytes removes seq alone; the map before it must survive whole.
  auto afterMap = parseAs<ProtocolP2PSubscribeStream3>(
      packetWithBody(MakeUri(10445), Bytes(body.begin(), body.end() - 4)));
  ASSERT_NE(afterMap, nullptr);
  EXPECT_EQ(afterMap->streamSeqs.size(), 1u);
  EXPECT_EQ(afterMap->seq, 0u);
}

TEST_F(PeerSubscriptionTest, StreamMapIsWrittenInStreamOrder) {
  ProtocolPtr<ProtocolP2PRemoveSubscribe3> m(
      NewProtocolP2PRemoveSubscribe3(1, 2, 4, 2, 0, 0xFFFFFFFF, {{7, 100}, {3, 50}}));
  // Header 10, fixed fields 26, count 4 and two entries of 12: 64.
  EXPECT_EQ(m->GetBufferSize(), 64u);
  const Bytes body = bodyOf(serialize(m.get()));
  // The entries are given as 7, 3 but leave as 3, 7. Offset 26 is where the map's count starts.
  EXPECT_EQ(Bytes(body.begin() + 26, body.end()), cat({le(2, 4), le(3, 8), le(50, 4), le(7, 8), le(100, 4)}));
  auto bare = parseAs<ProtocolP2PRemoveSubscribe3>(
      packetWithBody(MakeUri(10446), Bytes(body.begin(), body.begin() + 26)));
  ASSERT_NE(bare, nullptr);
  EXPECT_TRUE(bare->streamSeqs.empty());
  // streamSeq fills bytes 22 to 25, the last ones kept by the cut, so it is still read in full.
  EXPECT_EQ(bare->streamSeq, 0xFFFFFFFFu);
}

TEST_F(PeerSubscriptionTest, AnswersAndConsent) {
  ProtocolPtr<ProtocolP2PSubscribeStreamRes3> res(NewProtocolP2PSubscribeStreamRes3(1, 2, 4, 2, 7, 0));
  // Header 10 and body 4 + 8 + 1 + 1 + 1 + 8 = 23.
  EXPECT_EQ(res->GetBufferSize(), 33u);
  auto resBack = roundTrip<ProtocolP2PSubscribeStreamRes3>(res.get());
  ASSERT_NE(resBack, nullptr);
  EXPECT_EQ(resBack->result, 7);

  ProtocolPtr<ProtocolP2PSubscribeRequest> ask(NewProtocolP2PSubscribeRequest(2, 1, 9, 2, 4, 0, 6));
  EXPECT_EQ(ask->GetBufferSize(), 42u);
  auto askBack = roundTrip<ProtocolP2PSubscribeRequest>(ask.get());
  ASSERT_NE(askBack, nullptr);
  EXPECT_EQ(askBack->seq, 6u);

  ProtocolP2PSubscribeRequestRes consent(2, 1, 9, 2, 4, 0, 3);
  // Header 10 and body 8 + 5 * 4 + 1 = 29; the result is a single byte, where the request ends in
  // a 4-byte seq.
  EXPECT_EQ(consent.GetBufferSize(), 39u);
  const Bytes packet = serialize(&consent);
  EXPECT_EQ(Bytes(packet.begin() + 4, packet.begin() + 8), le(MakeUri(10501), 4));
  auto consentBack = parseAs<ProtocolP2PSubscribeRequestRes>(packet);
  ASSERT_NE(consentBack, nullptr);
  EXPECT_EQ(consentBack->subscriberUid, 9u);
  EXPECT_EQ(consentBack->result, 3);
  // The body has the full 29 bytes, so its length is no reason to refuse it; given 500, the packet
  // must build no message.
  EXPECT_EQ(parse(packetWithBody(MakeUri(10501), Bytes(29, 0), 500)), nullptr);
}

TEST_F(PeerSubscriptionTest, SubscriberChain) {
  ProtocolPtr<ProtocolP2PNotifySubscribers> m(NewProtocolP2PNotifySubscribers(1, 0, 2, {5, 6, 1}));
  EXPECT_EQ(m->GetBufferSize(), 39u);
  const Bytes packet = serialize(m.get());
  // Number 43 is 0x2B and service 168 is 0xA8, so the uri is 0x2BA8 and its low byte, the service,
  // comes first.
  EXPECT_EQ(Bytes(packet.begin() + 4, packet.begin() + 8), (Bytes{0xA8, 0x2B, 0x00, 0x00}));
  auto back = parseAs<ProtocolP2PNotifySubscribers>(packet);
  ASSERT_NE(back, nullptr);
  // Unlike the stream map, the chain keeps the order it was given: 5, 6, 1 and not 1, 5, 6.
  EXPECT_EQ(back->subscriberUids, (std::vector<uint32_t>{5, 6, 1}));
}

}  // namespace
