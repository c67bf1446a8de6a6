#include "media/audioengine/P2pPuncher.h"

#include <gtest/gtest.h>

#include <string>

#include "media/audioengine/MediaMessages.h"
#include "media/runtime/PacketHeader.h"
#include "media/runtime/SharedRecords.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace audiosdk {
namespace {

using namespace std::chrono_literals;

struct Listener : IPunchListener {
  void onPuncherStarted(P2pPuncher*) override { ++started; }
  void onP2pStopped(P2pPuncher*, bool notify) override { stopped.push_back(notify); }
  void onP2pStarted(P2pPuncher*) override { ++p2pStarted; }
  // As the media client does: switch this side, then answer.
  bool onAskUseP2p(P2pPuncher* p) override {
    if (answer && !p->isP2pModeStarted()) p->startUsingP2pLink();
    return answer;
  }
  int started = 0, p2pStarted = 0;
  std::vector<bool> stopped;
  bool answer = true;
};

template <class M>
std::string packetOf(uint32_t uri, const M& body) {
  kivomobile::core::Sender sender(uri, body);
  sender.finish();
  return std::string(sender.packetData(), sender.packetLength());
}

class P2pPuncherTest : public kivotest::KivoTest {
 protected:
  static constexpr uint32_t kLoop = 0x0100007F;
  void SetUp() override {
    KivoTest::SetUp();
    puncher.start(SockAddress(kLoop, 9), false);
  }
  void TearDown() override {
    puncher.stop();
    KivoTest::TearDown();
  }
  void forward(uint32_t peerUid, SockAddress first, SockAddress second) {
    PP2PPunchReqForward f;
    f.uid = peerUid;
    f.localIp = first.ip;
    f.localPort = first.port;
    f.otherIp = second.ip;
    f.otherPort = second.port;
    const std::string p = packetOf(PP2PPunchReqForward::uri, f);
    puncher.onUriData(int(PP2PPunchReqForward::uri), p.data(), int(p.size()), 1);
  }
  void tryPunch(uint32_t uid, const SockAddress& from) {
    PTryPunch t;
    t.uid = uid;
    const std::string p = packetOf(PTryPunch::uri, t);
    puncher.onRawData(p.data(), int(p.size()), from);
  }
  void ack(uint32_t tryUid, const SockAddress& from) {
    PTryPunchAck a;
    a.tryUid = tryUid;
    a.uid = 2;
    const std::string p = packetOf(PTryPunchAck::uri, a);
    puncher.onRawData(p.data(), int(p.size()), from);
  }
  void second() {
    clock().advance(1001ms);
    looper.runOnce();
  }

  NetworkLooper looper;
  Listener listener;
  P2pPuncher puncher{&looper, 1, 500, &listener};
};

TEST_F(P2pPuncherTest, StartsOnceAndAPassiveSideWaitsQuietly) {
  EXPECT_EQ(listener.started, 1);
  puncher.start(SockAddress(kLoop, 9), false);
  EXPECT_EQ(listener.started, 1);
  looper.runOnce();
  for (int i = 0; i < 30; ++i) second();
  EXPECT_EQ(puncher.bytesWrite(), 0u);
  EXPECT_TRUE(listener.stopped.empty());
}

TEST_F(P2pPuncherTest, TryPunchIsAnsweredOnlyFromAnAnnouncedAddressWithTheAnnouncedUser) {
  const SockAddress announced(kLoop, 40001), stranger(kLoop, 40009);
  tryPunch(2, announced);  // before any introduction
  EXPECT_EQ(puncher.bytesWrite(), 0u);
  forward(2, announced, SockAddress(0, 40001));
  tryPunch(2, stranger);
  tryPunch(3, announced);
  EXPECT_EQ(puncher.bytesWrite(), 0u);
  tryPunch(2, announced);
  EXPECT_EQ(puncher.bytesWrite(), 12u + 10 + 28);  // the answer
}

TEST_F(P2pPuncherTest, OnlyAnAnswerEchoingThisUserFromAPunchedAddressFixesThePeer) {
  const SockAddress peer(kLoop, 40001), other(kLoop, 40002);
  forward(2, peer, other);
  ack(1, other);  // never punched toward
  ack(9, peer);   // does not echo this side's user id
  EXPECT_EQ(puncher.peerAddr(), nullptr);
  ack(1, peer);
  ASSERT_NE(puncher.peerAddr(), nullptr);
  EXPECT_TRUE(*puncher.peerAddr() == peer);
}

TEST_F(P2pPuncherTest, DirectPathOfferSwitchesVoiceAndDataFromStrangersIsIgnored) {
  const SockAddress peer(kLoop, 40001);
  forward(2, peer, peer);
  ack(1, peer);
  EXPECT_FALSE(puncher.sendToPeer("x", 1));  // not in use yet: nothing sent
  PCanUseP2pLink offer;
  offer.uid = 2;
  offer.flags = 1;
  std::string bytes;
  offer.marshal(bytes);
  puncher.onRawData(bytes.data(), int(bytes.size()), SockAddress(kLoop, 40003));
  EXPECT_EQ(listener.p2pStarted, 0);
  puncher.onRawData(bytes.data(), int(bytes.size()), peer);
  EXPECT_EQ(listener.p2pStarted, 1);
  EXPECT_TRUE(puncher.isP2pModeStarted());
  offer.flags = 0;
  offer.marshal(bytes);
  puncher.onRawData(bytes.data(), int(bytes.size()), peer);
  EXPECT_FALSE(puncher.isP2pModeStarted());
  EXPECT_EQ(listener.stopped, (std::vector<bool>{false}));
}

TEST_F(P2pPuncherTest, UnansweredTryPunchesFailThePunchAndTellThePeer) {
  kivotest::LogCapture log;
  forward(2, SockAddress(kLoop, 40001), SockAddress(kLoop, 40002));
  looper.runOnce();
  for (int i = 0; i < 25 && listener.stopped.empty(); ++i) second();
  EXPECT_EQ(listener.stopped, (std::vector<bool>{true}));
  EXPECT_FALSE(puncher.isStarted());
  EXPECT_TRUE(log.contains("punch failed due to no Try"));
}

TEST_F(P2pPuncherTest, MalformedDatagramsAreDropped) {
  const SockAddress peer(kLoop, 40001);
  forward(2, peer, peer);
  ack(1, peer);
  std::string ka;
  PP2pKeepAlive2().marshal(ka);
  for (size_t n = 0; n < ka.size(); ++n) puncher.onRawData(ka.data(), int(n), peer);
  std::string full = packetOf(PTryPunch::uri, PTryPunch());
  puncher.onRawData(full.data(), 12, peer);
  EXPECT_TRUE(puncher.isStarted());
}

}  // namespace
}  // namespace audiosdk
