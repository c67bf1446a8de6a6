#include "media/audioengine/UDPMediaLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "media/audioengine/MediaMessages.h"
#include "media/audioengine/VoicePackets.h"
#include "media/runtime/MachClock.h"
#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace audiosdk {
namespace {

using namespace std::chrono_literals;

struct ListenerCalls : IConnectListener {
  void onCheckSuccess(MediaLink*) override { calls.push_back("check"); }
  void onLoginSuccess(MediaLink*) override { calls.push_back("login"); }
  void onDisconnected(MediaLink*) override { calls.push_back("disconnected"); }
  void onLoginFailed(MediaLink*, bool keep) override { calls.push_back(keep ? "failed-keep" : "failed-drop"); }
  std::vector<std::string> calls;
};

struct Recorded : ILinkDataHandler {
  void onLinkData(int uri, const char* data, int len, MediaLink*) override {
    uris.push_back(uri);
    packets.emplace_back(data, size_t(len));
  }
  std::vector<int> uris;
  std::vector<std::string> packets;
};

template <class M>
std::string bytesOf(const M& m) {
  std::string out;
  m.marshal(out);
  return out;
}

class UDPMediaLinkTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    info.setUid(7);
    info.setSid(8);
    info.setSubSid(9);
    link = new UDPMediaLink(&looper, 5, 0x0100007F, 8000, &listener, &info);
    ASSERT_TRUE(link->connect());
  }
  void TearDown() override {
    link->close();
    delete link;
    KivoTest::TearDown();
  }
  void feed(const std::string& p) { link->onData(p.data(), int(p.size())); }
  void second() {
    clock().advance(1001ms);
    looper.runOnce();
  }
  void logIn() {
    link->login();
    looper.runOnce();
    feed(bytesOf(PLoginMediaProxyRes()));
  }

  NetworkLooper looper;
  LoginInfo info;
  ListenerCalls listener;
  UDPMediaLink* link = nullptr;
};

TEST_F(UDPMediaLinkTest, LabelAndAddressKey) {
  EXPECT_STREQ(link->info(), "[UDP]127.0.0.1:8000");
  EXPECT_EQ(link->addrKey() >> 32, 8000u);
  EXPECT_EQ(uint32_t(link->addrKey()), 0x0100007Fu);
}

TEST_F(UDPMediaLinkTest, VoiceBeforeTheLoginAnswerCountsAsLoginAndThenFlowsOn) {
  kivotest::LogCapture log;
  Recorded extra;
  link->setExtraDataHandler(&extra);
  link->login();
  PChatQualityVoiceEx voice(1, 1, 2, 0, 0, std::string("\x01\xfc\x55", 3), 0xFF, "", 1, 2, 3, 4, false, false);
  std::string v = bytesOf(voice);
  v[5] = char(0x18);  // the relayed form 0x11802
  feed(v);
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"login"}));
  EXPECT_TRUE(log.contains("recv voice after login"));
  feed(bytesOf(PLoginMediaProxyRes()));  // a second answer changes nothing
  feed(v);
  EXPECT_EQ(listener.calls.size(), 1u);
  EXPECT_EQ(extra.uris, (std::vector<int>{0x11802}));
}

TEST_F(UDPMediaLinkTest, NewStyleLoginFailureCodesKeepOrDropTheAddress) {
  for (uint16_t code : {5, 7}) {
    PLoginMediaProxyResNew res;
    res.code = code;
    link->login();
    feed(bytesOf(res));
  }
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"failed-keep", "failed-drop"}));
  EXPECT_FALSE(link->isLogined());
}

TEST_F(UDPMediaLinkTest, LoginWithoutAnswerFailsAfterTwoSecondsKeepingTheAddress) {
  link->login();
  looper.runOnce();
  second();
  EXPECT_TRUE(listener.calls.empty());
  second();
  second();
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"failed-keep"}));
}

TEST_F(UDPMediaLinkTest, SilentServerIsReportedAtTheFourthPingTick) {
  logIn();
  int seconds = 0;
  while (listener.calls.size() < 2 && seconds < 20) {
    second();
    ++seconds;
  }
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"login", "disconnected"}));
  EXPECT_EQ(seconds, 12);
  EXPECT_FALSE(link->isLogined());
}

TEST_F(UDPMediaLinkTest, AnyTrafficKeepsTheLinkAlive) {
  logIn();
  for (int s = 0; s < 30; ++s) {
    second();
    if (s % 5 == 0) feed(bytesOf(PMediaProxyPingRes()));
  }
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"login"}));
}

TEST_F(UDPMediaLinkTest, PingAnswerGivesTheRoundTripUnlessItsStampIsNotInThePast) {
  struct Rtt : ILastRttListener {
    void onLastRtt(MediaLink*, int r) override { rtts.push_back(r); }
    std::vector<int> rtts;
  } rtt;
  logIn();
  link->setLastRttListener(&rtt);
  PMediaProxyPingRes res;
  res.stamp = kivomobile::MachClock::instance()->tick();
  feed(bytesOf(res));  // equal to now: ignored
  clock().advance(80ms);
  feed(bytesOf(res));
  EXPECT_EQ(rtt.rtts, (std::vector<int>{80}));
  EXPECT_EQ(link->getRttMS(), 80);
}

TEST_F(UDPMediaLinkTest, StandbyChecksEveryThreeSecondsAndGivesUpAtTheFourthSilentTick) {
  link->startSlave();
  int seconds = 0;
  while (listener.calls.empty() && seconds < 20) {
    second();
    ++seconds;
  }
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"disconnected"}));
  EXPECT_EQ(seconds, 12);
}

TEST_F(UDPMediaLinkTest, ReceivePathDispatchesCompactTypesEnvelopesAndCountsTraffic) {
  kivotest::LogCapture log;
  Recorded extra, inner, whole;
  link->setExtraDataHandler(&extra);
  link->setDataHandler(0x521002, &inner);
  const std::string ka = bytesOf(PP2pKeepAlive2());
  const std::string envelope = wrapTransmission(1, 2, ka);
  feed(envelope);
  ASSERT_EQ(inner.packets.size(), 1u);
  EXPECT_EQ(inner.uris[0], 0x36B202);
  EXPECT_EQ(inner.packets[0], ka);

  // An envelope whose inner uri has no handler goes whole to the extra handler.
  feed(wrapTransmission(1, 2, bytesOf(PP2pKeepAlive2Ack())));
  ASSERT_EQ(extra.uris, (std::vector<int>{0x36B202}));
  link->setDataHandler(0x36B202, &whole);
  feed(wrapTransmission(1, 2, bytesOf(PP2pKeepAlive2Ack())));
  EXPECT_EQ(whole.packets.size(), 1u);

  std::string compact = kivotest::wire("c101 20 b8") + std::string(24, '\0');
  feed(compact);  // type 1 is not accepted from a server
  EXPECT_TRUE(log.contains("drop compact header pack, unknown uri:1"));
  compact[0] = char(0xC2);
  feed(compact);
  EXPECT_EQ(extra.uris.back(), 2);

  // Packets too short for what they announce are dropped, not read past their end.
  feed("abc");
  feed(envelope.substr(0, 25));
  EXPECT_EQ(extra.uris.size(), 2u);
  // Each datagram counts its length and 28 bytes of IP and UDP headers.
  EXPECT_EQ(link->pktsRecv(), 7u);
  EXPECT_EQ(link->bytesRead(), uint64_t(44 + 40 * 2 + 28 * 2 + 3 + 25 + 28 * 7));
}

TEST_F(UDPMediaLinkTest, PeerPingFeedsTheAverageOnlyWhenUsable) {
  Recorded extra;
  logIn();
  link->setExtraDataHandler(&extra);
  auto ping = [&](uint32_t uid, uint32_t seq, std::vector<uint32_t> hops) {
    PP2pPing3 p;
    p.uid = uid;
    p.seq = seq;
    for (uint32_t h : hops) p.measures.emplace_back(0, h);
    feed(bytesOf(p));
  };
  ping(99, 1, {20, 30});  // no server round trip known yet
  EXPECT_EQ(link->getRttRS(), -1);
  PMediaProxyPingRes res;
  res.stamp = kivomobile::MachClock::instance()->tick();
  clock().advance(40ms);
  feed(bytesOf(res));
  ping(7, 2, {20});                      // an echo of this side's own ping
  ping(99, 3, {20, 0xFFFFFFFFu});        // a negative measure
  ping(99, 4, {9000, 1000});             // sum of 10000
  EXPECT_EQ(link->getRttRS(), -1);
  ping(99, 5, {20, 30});
  EXPECT_EQ(link->getRttRS(), 50);
  // Every ping but the echo is passed on for the call statistics.
  EXPECT_EQ(std::count(extra.uris.begin(), extra.uris.end(), 0xA102), 4);
}

TEST_F(UDPMediaLinkTest, LogoutWithKeepAliveSendsNothing) {
  const uint32_t before = link->pktsSend();
  link->logout(true);
  EXPECT_EQ(link->pktsSend(), before);
  link->logout(false);
  EXPECT_EQ(link->pktsSend(), before + 1);
}

// Generated packets under every uri the link handles, whole, cut short and overlong, never crash the link.
TEST_F(UDPMediaLinkTest, GeneratedPacketsUnderEveryHandledUriAreSurvived) {
  Recorded extra;
  logIn();
  link->setExtraDataHandler(&extra);
  const uint32_t uris[] = {0x32F02, 0xA102, 0x33102, 0x37A02, 0x32402, 0x36B202, 0x521002, 0x521102, 0x11802};
  std::mt19937 rng(111);
  for (int i = 0; i < 100000; ++i) {
    std::string p(4 + rng() % 60, '\0');
    for (auto& b : p) b = char(rng());
    if (p.size() >= 8 && i % 4) {
      const uint32_t uri = uris[rng() % 9];
      for (int k = 0; k < 4; ++k) p[4 + size_t(k)] = char(uri >> (8 * k));
      if (uri == 0x36B202 && p.size() >= 30) {
        const uint32_t inner = uris[rng() % 9];
        for (int k = 0; k < 4; ++k) p[26 + size_t(k)] = char(inner >> (8 * k));
      }
    }
    feed(p);
  }
  EXPECT_EQ(link->pktsRecv(), 100001u);
}

TEST(UpdateableMinIntAverageTest, KeepsTheMinimumPerKeyAndReplacesTheSmallestKey) {
  UpdateableMinIntAverage a(6);
  EXPECT_EQ(a.insertOrUpdate(1, 50), 50);
  EXPECT_EQ(a.insertOrUpdate(1, 40), 40);
  EXPECT_EQ(a.insertOrUpdate(2, 60), 50);
  for (int k = 3; k <= 6; ++k) a.insertOrUpdate(k, 100);
  EXPECT_EQ(a.avg(), (40 + 60 + 400) / 6);
  EXPECT_EQ(a.insertOrUpdate(7, 40), (60 + 400 + 40) / 6);  // key 1 gave way
  EXPECT_EQ(a.insertOrUpdate(0, 1), (60 + 400 + 40) / 6);   // older than every key: ignored
}

TEST(IPInfoTest, GroupCodeFollowsIpAndUdpPorts) {
  IPInfo a;
  EXPECT_EQ(a.groupCode(), 31);
  a.udpPorts = {8000};
  EXPECT_EQ(a.groupCode(), 8961);
  IPInfo b = a;
  b.tcpPorts = {443};
  EXPECT_EQ(a.groupCode(), b.groupCode());
}

}  // namespace
}  // namespace audiosdk
