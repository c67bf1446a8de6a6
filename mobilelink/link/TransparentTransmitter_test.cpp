#include "mobilelink/link/TransparentTransmitter.h"

#include <gtest/gtest.h>

#include "mobilelink/sdk/LinkRegistry.h"
#include "mobilelink/wire/LinkMessages.h"
#include "testing/fixture/KivoTest.h"

namespace {

// The link as the transmitter sees it: records what is sent and hands packets to registered handlers.
class FakeLink : public DataSource {
 public:
  std::vector<std::pair<double, ByteBuffer>> sent;  // wall seconds since start, packet
  std::map<int32_t, std::set<UriDataHandler*>> handlers;
  double start = 0;  // set once the test's clock is in place

  bool isConnected() const override { return true; }
  bool send(const ByteBuffer& packet) override {
    sent.emplace_back(platform::Clock::current().wallMicros() / 1e6 - start, packet);
    return true;
  }
  bool ensureSend(const ByteBuffer& packet, int32_t) override { return send(packet); }
  void regUri(int32_t uri, UriDataHandler* h) override { handlers[uri].insert(h); }
  void unregUri(int32_t uri, UriDataHandler* h) override { handlers[uri].erase(h); }
  void regWrapUri(int32_t, WrapUriDataHandler*) override {}
  void unregWrapUri(int32_t, WrapUriDataHandler*) override {}

  void deliver(int32_t uri, const Marshallable& m) {
    ByteBuffer packet = *ProtoUtil::packProto(uri, m);
    for (auto* h : std::set<UriDataHandler*>(handlers[uri])) {
      packet.rewind();
      h->onUri(uri, packet, true, false);
    }
  }
};

struct Inbox : TransparentTrasmitterDelegate {
  std::vector<std::pair<int32_t, int>> results;
  std::vector<std::string> texts;
  void onTransmitMessageRes(int32_t id, int code) override { results.emplace_back(id, code); }
  void onRecvTransmitMessage(const std::string& from, const std::string& msg) override { texts.push_back(from + ":" + msg); }
};

PCS_ForwardToUser forwardOf(int32_t innerUri, const Marshallable& payload, const std::string& from = "bob") {
  ByteBuffer body(payload.size());
  payload.marshall(body);
  PCS_ForwardToUser fwd;
  fwd.forwardInfo.senderName = from;
  fwd.uOUri = innerUri;
  fwd.packetData = body.data();
  return fwd;
}

PTransparentMsg textFrom(int32_t uid, int32_t id, const std::string& text) {
  PTransparentMsg m;
  m.mSrcUid = uid;
  m.mMsgId = id;
  m.mTransparentMsg = text;
  return m;
}

class TrasmitterTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    KivoEnv::setWifi();
    ForwardSeqGenerator::reset();
    link.start = platform::Clock::current().wallMicros() / 1e6;
    config.userData().uid = 7;
    config.userData().name = "ann";
    config.userData().appId = 3;
    trasmitter = std::make_unique<TransparentTrasmitter>(&link, &config);
    trasmitter->setDelegate(&inbox);
  }
  void TearDown() override {
    trasmitter.reset();
    KivoEnv::setWwan();
    KivoTest::TearDown();
  }
  FakeLink link;
  KivoConfig config{"/nonexistent/ann.dat"};
  Inbox inbox;
  std::unique_ptr<TransparentTrasmitter> trasmitter;
};

}  // namespace

TEST_F(TrasmitterTest, UnansweredTextIsSentThreeTimesAndTimesOutOnce) {
  const int32_t id = trasmitter->transparentMsg("hi", "bob");
  runFor(20);
  std::vector<double> times;
  for (const auto& [t, p] : link.sent) times.push_back(t);
  EXPECT_EQ(times, (std::vector<double>{0, 4, 7}));  // due at 3.33 and 6.67, sent at the next checks
  EXPECT_EQ(inbox.results, (std::vector<std::pair<int32_t, int>>{{id, 4}}));
  EXPECT_FALSE(platform::RunLoop::main().hasPendingWork());

  // The packet: a forward to "bob" from uid 7 "ann", flag 0x11, carrying the text under uri 10696.
  ByteBuffer p = link.sent[0].second;
  EXPECT_EQ(ProtoUtil::peekUri(p), linkuri::kForwardToUser);
  ProtoUtil::skipHead(p);
  PCS_ForwardToUser fwd;
  fwd.unmarshall(p);
  EXPECT_EQ(fwd.forwardInfo.flag, 0x11);
  EXPECT_EQ(fwd.forwardInfo.senderUid, 7);
  EXPECT_EQ(fwd.forwardInfo.toName, "bob");
  EXPECT_EQ(fwd.forwardInfo.appId, 3);
  EXPECT_EQ(fwd.uOUri, linkuri::kTransparentMsg);
  ByteBuffer inner = ByteBuffer::wrap(*fwd.packetData);
  PTransparentMsg msg;
  msg.unmarshall(inner);
  EXPECT_EQ(msg.mMsgId, id);
  EXPECT_EQ(msg.mTransparentMsg, "hi");
}

TEST_F(TrasmitterTest, ServerAcknowledgementFirstReportsItsCodeOnce) {
  const int32_t id = trasmitter->transparentMsg("hi", "bob");
  ByteBuffer p = link.sent[0].second;
  ProtoUtil::skipHead(p);
  PCS_ForwardToUser fwd;
  fwd.unmarshall(p);
  // PCS_ForwardToUserAck is received only: its bytes are built here.
  struct Ack : Marshallable {
    int32_t seq;
    int32_t size() const override { return 14; }
    bool marshall(ByteBuffer& b) const override {
      b.putInt32(9).putInt32(3).putInt32(seq).putInt16(200);
      return true;
    }
    bool unmarshall(ByteBuffer&) override { return false; }
  } ack;
  ack.seq = fwd.forwardInfo.seqId;
  link.deliver(linkuri::kForwardToUserAck, ack);
  PTransparentMsgAck peerAck;
  peerAck.mMsgId = id;
  link.deliver(linkuri::kForwardToUser, forwardOf(linkuri::kTransparentMsgAck, peerAck));
  runFor(20);
  EXPECT_EQ(inbox.results, (std::vector<std::pair<int32_t, int>>{{id, 200}}));
  EXPECT_EQ(link.sent.size(), 1u);
}

TEST_F(TrasmitterTest, ReceivedTextIsAcknowledgedAndReportedOncePerId) {
  link.deliver(linkuri::kForwardToUser, forwardOf(linkuri::kTransparentMsg, textFrom(9, 55, "yo")));
  link.deliver(linkuri::kForwardToUser, forwardOf(linkuri::kTransparentMsg, textFrom(9, 55, "yo")));
  EXPECT_EQ(inbox.texts, (std::vector<std::string>{"bob:yo"}));
  ASSERT_EQ(link.sent.size(), 1u);
  ByteBuffer p = link.sent[0].second;
  ProtoUtil::skipHead(p);
  PCS_ForwardToUser fwd;
  fwd.unmarshall(p);
  EXPECT_EQ(fwd.uOUri, linkuri::kTransparentMsgAck);
  EXPECT_EQ(fwd.forwardInfo.toName, "bob");

  // After 201 later ids the first is forgotten and reported again.
  for (int i = 0; i < 201; ++i)
    link.deliver(linkuri::kForwardToUser, forwardOf(linkuri::kTransparentMsg, textFrom(9, 1000 + i, "n")));
  link.deliver(linkuri::kForwardToUser, forwardOf(linkuri::kTransparentMsg, textFrom(9, 55, "yo")));
  EXPECT_EQ(inbox.texts.back(), "bob:yo");
  EXPECT_EQ(inbox.texts.size(), 203u);
}

TEST_F(TrasmitterTest, ANewSenderBeyondAHundredPushesOutTheOldest) {
  for (int uid = 1; uid <= 101; ++uid) {
    link.deliver(linkuri::kForwardToUser, forwardOf(linkuri::kTransparentMsg, textFrom(uid, 1, "x")));
    clock().advanceSeconds(1);
  }
  link.deliver(linkuri::kForwardToUser, forwardOf(linkuri::kTransparentMsg, textFrom(500, 1, "x")));
  const size_t before = inbox.texts.size();
  link.deliver(linkuri::kForwardToUser, forwardOf(linkuri::kTransparentMsg, textFrom(2, 1, "x")));  // still known
  link.deliver(linkuri::kForwardToUser, forwardOf(linkuri::kTransparentMsg, textFrom(1, 1, "x")));  // forgotten
  EXPECT_EQ(inbox.texts.size(), before + 1);
}

TEST_F(TrasmitterTest, CallMessagesAndTooLongTextsAreLeftAlone) {
  PTransparentMsgAck other;
  link.deliver(linkuri::kForwardToUser, forwardOf(6088, other));
  EXPECT_TRUE(inbox.texts.empty());
  EXPECT_TRUE(link.sent.empty());
  EXPECT_EQ(trasmitter->transparentMsg(std::string(40000, 'x'), "bob"), -1);
  EXPECT_TRUE(link.sent.empty());
}

TEST_F(TrasmitterTest, MessageIdsAndSequenceNumbersCountUpFromTheClock) {
  const int64_t first = ForwardSeqGenerator::nextSeq();
  EXPECT_EQ(first, platform::Clock::current().wallMicros() / 1000);
  EXPECT_EQ(ForwardSeqGenerator::nextSeq(), first + 1);
  const int32_t id = TransparentTrasmitter::genTransparentMsgId();
  EXPECT_EQ(TransparentTrasmitter::genTransparentMsgId(), id + 1);
  EXPECT_GE(id, 0);
}
