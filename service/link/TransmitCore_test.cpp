// The transparent-data channel over the loopback front end: which notices it takes, what it relays and
// what it sends.
#include "service/link/TransmitCore.h"

#include <gtest/gtest.h>

#include "testing/peers/frontend/FrontendFrames.h"
#include "testing/support/service/link/LinkTestSupport.h"

namespace {

using KvProtos::KvProto;
using linktest::RecordingWrapper;

// Keeps its own copy of the data, because the callback only lends a reference.
struct Relayed {
  int64_t number;
  int64_t type;
  platform::Bytes data;
};

class RecordingCoreDelegate : public TransmitCoreDelegate {
 public:
  void onTransmitNotify(int64_t number, int64_t type, const platform::Bytes& data) override {
    relayed.push_back({number, type, data});
  }
  std::vector<Relayed> relayed;
};

// Puts a recording wrapper behind the core's own on the same link. Whatever the recorder sees was
// declined by the core's wrapper, and what it does not see was consumed.
class TransmitCoreTest : public linktest::LinkPeerTest {
 protected:
  void SetUp() override {
    LinkPeerTest::SetUp();
    // The core must be made before the recorder: wrappers are asked in the order of registration.
    core = std::make_unique<TransmitCore>(link);
    after = std::make_unique<RecordingWrapper>(link);  // registered after the core's wrapper
  }
  void TearDown() override {
    // Both wrappers go while the link of the base fixture is still there. The core also has to end
    // before the delegate it points at, which is declared after it and would otherwise be
    // destroyed first.
    after.reset();
    core.reset();
    LinkPeerTest::TearDown();
  }

  std::unique_ptr<TransmitCore> core;
  std::unique_ptr<RecordingWrapper> after;
  RecordingCoreDelegate delegate;
};

TEST_F(TransmitCoreTest, RelaysNoticesOfOtherTypesAndEndsTheirDispatch) {
  core->setDelegate(&delegate);
  ASSERT_TRUE(connectLink());
  ASSERT_TRUE(peer.send(activeSession(), linktest::transmitNotify(4, "records", 0)));
  // The largest 32-bit number and an empty data field, the two edges of what a notice can carry.
  ASSERT_TRUE(peer.send(activeSession(), linktest::transmitNotify(6, "", 0xFFFFFFFF)));
  ASSERT_TRUE(runUntil([&] { return delegate.relayed.size() == 2; }));
  EXPECT_EQ(delegate.relayed[0].number, 0);
  EXPECT_EQ(delegate.relayed[0].type, 4);
  EXPECT_EQ(delegate.relayed[0].data, platform::Bytes({'r', 'e', 'c', 'o', 'r', 'd', 's'}));
  // The number is unsigned on the wire and widened to 64 bits, so it arrives as 4294967295 and not
  // as -1.
  EXPECT_EQ(delegate.relayed[1].number, 4294967295LL);
  EXPECT_EQ(delegate.relayed[1].type, 6);
  // The recorder would be asked after the core's wrapper, so the remaining work is run before
  // checking that it saw nothing.
  runUntilIdle();
  EXPECT_TRUE(after->seen.empty());
}

TEST_F(TransmitCoreTest, ConsumesEvenWithoutADelegate) {
  ASSERT_TRUE(connectLink());
  ASSERT_TRUE(peer.send(activeSession(), linktest::transmitNotify(4, "x")));
  // A message the core declines is sent after the notice. Once the recorder has it, the notice has
  // been dispatched as well, so its absence from the list proves it was consumed.
  KvProto marker;
  marker.set_type(KvProto::LOGIN_EVENT);
  ASSERT_TRUE(peer.send(activeSession(), marker));
  ASSERT_TRUE(runUntil([&] { return !after->seen.empty(); }));
  EXPECT_EQ(after->types(), std::vector<int>{KvProto::LOGIN_EVENT});
}

TEST_F(TransmitCoreTest, LeavesTransmitTypeOneToLaterWrappers) {
  core->setDelegate(&delegate);
  ASSERT_TRUE(connectLink());
  // Four notices reach the default transmit type in different ways: stated outright, message
  // absent, type absent, and type unknown to the parser.
  KvProto bare;  // a notice envelope without its message reads as transmit type 1
  bare.set_type(KvProto::TRANSMIT_DATA_NOTIFY);
  KvProto noType;
  noType.set_type(KvProto::TRANSMIT_DATA_NOTIFY);
  noType.mutable_transmit_data_notify()->set_data("d");
  ASSERT_TRUE(peer.send(activeSession(), linktest::transmitNotify(1, "social")));
  ASSERT_TRUE(peer.send(activeSession(), bare));
  ASSERT_TRUE(peer.send(activeSession(), noType));
  // Transmit type 9 is out of range: the parser drops it and the default, 1, stands.
  // Envelope type 280 (98 02), field 281 (CA 11) holding field 1 = 9.
  ASSERT_TRUE(peer.sendRaw(activeSession(),
                           kivotest::peerFrame(std::string("\x08\x98\x02\xCA\x11\x02\x08\x09", 8), false)));
  // Had the core consumed one of them, the recorder would never reach four.
  ASSERT_TRUE(runUntil([&] { return after->seen.size() == 4; }));
  EXPECT_EQ(after->seen[0]->kvProto().transmit_data_notify().data(), "social");
  EXPECT_EQ(after->seen[3]->kvProto().transmit_data_notify().type(), KvProtos::TRANSMIT_TYPE_SOCIAL);
  EXPECT_TRUE(delegate.relayed.empty());
}

TEST_F(TransmitCoreTest, SendsValidTypesOnly) {
  ASSERT_TRUE(connectLink());
  // Below the range, above it and negative; each is refused before an envelope is built, so
  // nothing of it reaches the link.
  core->sendTransmitData(0, 0, {1});
  core->sendTransmitData(0, 7, {1});
  core->sendTransmitData(0, -1, {1});
  EXPECT_TRUE(log->contains("TransmitDataSend with wrong type: 0"));
  EXPECT_TRUE(log->contains("TransmitDataSend with wrong type: 7"));
  core->sendTransmitData(0, 4, {'a', 'b', 'c'});
  core->sendTransmitData(5, 6, {});
  // The two valid sends follow the invalid ones on the same link, so their arrival shows that the
  // earlier ones are not merely late.
  ASSERT_TRUE(peerGot(KvProto::TRANSMIT_DATA_SEND, 2));
  const auto sent = peer.receivedOfType(KvProto::TRANSMIT_DATA_SEND);
  ASSERT_EQ(sent.size(), 2u);  // the invalid ones never left
  const auto& first = sent[0].proto.transmit_data_send();
  EXPECT_EQ(first.type(), KvProtos::TRANSMIT_TYPE_ENTERTAINMENT);
  EXPECT_EQ(first.data(), "abc");
  // Unlike sendSocialEnvelope, this path sets the number every time, so even 0 is written.
  EXPECT_TRUE(first.has_number());  // the number 0 is present
  EXPECT_EQ(first.number(), 0u);
  const auto& second = sent[1].proto.transmit_data_send();
  EXPECT_EQ(second.type(), 6);
  EXPECT_TRUE(second.has_data());  // an empty buffer is a present, empty field
  EXPECT_TRUE(second.data().empty());
  EXPECT_EQ(second.number(), 5u);
}

TEST_F(TransmitCoreTest, SendingWhileDownIsLostQuietly) {
  // The data is valid, so it passes the type check and is refused by the link. It is not queued
  // either: connecting afterwards delivers nothing.
  core->sendTransmitData(0, 4, {1});
  EXPECT_TRUE(log->contains("Call writeProto while not connected"));
  ASSERT_TRUE(connectLink());
  runUntilIdle();
  EXPECT_TRUE(peer.receivedOfType(KvProto::TRANSMIT_DATA_SEND).empty());
}

TEST_F(TransmitCoreTest, SharedCoreRegistersWithTheSharedLink) {
  ProtoLink& shared = ProtoLink::sharedObject();
  // Compared with a starting count, since the shared link may already have other wrappers. The
  // rise by one needs the shared core not to exist yet, because only its creation registers a
  // wrapper.
  const size_t before = shared.wrapperCount();
  TransmitCore::sharedObject();
  EXPECT_EQ(shared.wrapperCount(), before + 1);
  // Destroying the core destroys its wrapper, which takes itself off the link.
  TransmitCore::resetSharedObject();
  EXPECT_EQ(shared.wrapperCount(), before);
}

}  // namespace
