#include "media/audioengine/TCPMediaLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "media/audioengine/MediaMessages.h"
#include "media/runtime/MachClock.h"
#include "testing/fixture/KivoTest.h"

namespace audiosdk {
namespace {

using namespace std::chrono_literals;

struct Calls : IConnectListener {
  void onCheckSuccess(MediaLink*) override { calls.push_back("check"); }
  void onLoginSuccess(MediaLink*) override { calls.push_back("login"); }
  void onDisconnected(MediaLink*) override { calls.push_back("disconnected"); }
  void onLoginFailed(MediaLink*, bool keep) override { calls.push_back(keep ? "failed-keep" : "failed-drop"); }
  std::vector<std::string> calls;
};

template <class M>
std::string bytesOf(const M& m) {
  std::string out;
  m.marshal(out);
  return out;
}

// The link is driven as its secure channel would drive it: ready, then whole packets.
class TCPMediaLinkTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    info.setUid(7);
    info.setSubSid(9);
    link = std::make_unique<TCPMediaLink>(&looper, 0, 0x0100007F, 9, &listener, info);
  }
  void TearDown() override {
    link->close();
    link.reset();
    KivoTest::TearDown();
  }
  void feed(const std::string& p) { link->onData(p.data(), int(p.size())); }
  void second() {
    clock().advance(1001ms);
    looper.runOnce();
  }
  void loggedIn() {
    link->onConnected();
    looper.runOnce();
    feed(bytesOf(PLoginMediaProxyResNew()));
  }
  NetworkLooper looper;
  LoginInfo info;
  Calls listener;
  std::unique_ptr<TCPMediaLink> link;
};

TEST_F(TCPMediaLinkTest, LabelAndPeerFigures) {
  EXPECT_STREQ(link->info(), "[TCP]127.0.0.1:9");
  EXPECT_EQ(link->getRttRS(), 0);
  P2pRttResult r;
  r.values[0] = 5;
  link->getP2pRttStat(r);
  EXPECT_EQ(r.values[0], 5u);
}

// Pings go out every 20 s; the third tick in a row without any received packet ends the link. The packet
// at 30 s restarts the count, so the pings at 40 s and 60 s go unanswered and the tick at 80 s ends it.
// Every send is seen in the link's byte counter: the packet plus the 40 bytes of TCP and IP headers.
TEST_F(TCPMediaLinkTest, SilenceEndsTheLinkAtTheThirdPingTickAndTrafficRestartsTheCount) {
  loggedIn();
  std::vector<std::pair<int, uint64_t>> sends;  // (second, bytes counted)
  uint64_t written = link->bytesWrite();
  int disconnectedAt = 0;
  for (int seconds = 1; seconds <= 100; ++seconds) {
    second();
    if (link->bytesWrite() != written) sends.emplace_back(seconds, link->bytesWrite() - written);
    written = link->bytesWrite();
    if (!disconnectedAt && listener.calls.size() == 2) disconnectedAt = seconds;
    if (seconds == 30) feed(bytesOf(PMediaProxyPingRes()));  // any packet restarts the count
  }
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"login", "disconnected"}));
  EXPECT_EQ(disconnectedAt, 80);
  // A ping is 30 bytes: the 10-byte header and five words.
  const std::vector<std::pair<int, uint64_t>> pings = {{20, 70}, {40, 70}, {60, 70}};
  EXPECT_EQ(sends, pings);
}

TEST_F(TCPMediaLinkTest, SecondSuccessChangesNothingAndCodeFiveAfterSuccessKeepsTheAddress) {
  loggedIn();
  feed(bytesOf(PLoginMediaProxyRes()));
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"login"}));
  PLoginMediaProxyResNew res;
  res.code = 5;
  feed(bytesOf(res));
  EXPECT_FALSE(link->isLogined());
  EXPECT_EQ(listener.calls.back(), "failed-keep");
  for (int s = 0; s < 70; ++s) second();  // the pings stopped: no disconnect report
  EXPECT_EQ(listener.calls.size(), 2u);
}

TEST_F(TCPMediaLinkTest, NoLoginAnswerFailsAfterTwoSeconds) {
  link->onConnected();
  looper.runOnce();
  for (int s = 0; s < 3; ++s) second();
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"failed-keep"}));
}

TEST_F(TCPMediaLinkTest, PingAnswerInThePastGivesTheRoundTrip) {
  loggedIn();
  PMediaProxyPingRes res;
  res.stamp = kivomobile::MachClock::instance()->tick();
  feed(bytesOf(res));
  clock().advance(30ms);
  feed(bytesOf(res));
  EXPECT_EQ(link->getRttMS(), 30);
  EXPECT_EQ(link->getLatestRttMS(), 30);
}

}  // namespace
}  // namespace audiosdk
