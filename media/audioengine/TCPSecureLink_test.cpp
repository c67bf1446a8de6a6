#include "media/audioengine/TCPSecureLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/audioengine/MediaMessages.h"
#include "media/audioengine/TCPMediaLink.h"
#include "media/runtime/MachClock.h"
#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/peers/frontend/FrontendFrames.h"
#include "testing/peers/mediaserver/MediaServerPeer.h"

namespace audiosdk {
namespace {

using namespace std::chrono_literals;

struct Handler : ILinkHandler {
  void onConnected() override { ++connected; }
  void onError() override { ++errors; }
  int onData(const char* data, int len) override {
    packets.emplace_back(data, size_t(len));
    return len;
  }
  void onRelayedData(int, const char*, int) override {}
  int connected = 0;
  int errors = 0;
  std::vector<std::string> packets;
};

class TCPSecureLinkTest : public kivotest::KivoTest {
 protected:
  int feed(const std::string& s) { return channel.onStreamData(s.data(), int(s.size())); }
  std::string keyAnswer(const std::string& sessionKey, const TCPSecureLink* link = nullptr) {
    const auto* key = (link ? link : &channel)->rsaKey();
    auto enc = kivotest::peerEncryptToKey(std::string(key->modulus().begin(), key->modulus().end()),
                                          std::string(key->exponent().begin(), key->exponent().end()), sessionKey);
    PExchangeKeyRes res;
    res.encSessionKey = *enc;
    std::string out;
    res.marshal(out);
    return out;
  }
  void secure(TCPSecureLink* link = nullptr) {
    if (!link) link = &channel;
    link->onTransportConnected();
    const std::string answer = keyAnswer("0123456789abcdef", link);
    ASSERT_EQ(link->onStreamData(answer.data(), int(answer.size())), int(answer.size()));
    ASSERT_EQ(link->state(), 2);
  }

  NetworkLooper looper;
  Handler handler;
  TCPSecureLink channel{&looper, &handler, 0x0100007F, 9};
};

TEST_F(TCPSecureLinkTest, KeyRequestCarriesTheFreshPublicKey) {
  EXPECT_EQ(feed("early bytes"), 11);  // before the request: dropped
  channel.onTransportConnected();
  EXPECT_EQ(channel.state(), 1);
  channel.onTransportConnected();  // a second completion sends nothing more
  EXPECT_EQ(channel.state(), 1);
  PExchangeKey req;
  req.publicKey.assign(channel.rsaKey()->modulus().begin(), channel.rsaKey()->modulus().end());
  req.rsaE = "\x03";
  std::string bytes;
  req.marshal(bytes);
  EXPECT_EQ(bytes.size(), 79u);
}

TEST_F(TCPSecureLinkTest, KeyAnswerInPiecesIsAwaitedThenTheLinkIsTold) {
  channel.onTransportConnected();
  const std::string answer = keyAnswer("0123456789abcdef");
  EXPECT_EQ(feed(answer.substr(0, 30)), 0);
  EXPECT_EQ(channel.state(), 1);
  EXPECT_EQ(feed(answer), int(answer.size()));
  EXPECT_EQ(channel.state(), 2);
  EXPECT_EQ(handler.connected, 1);
}

TEST_F(TCPSecureLinkTest, AnswerOfAnotherUriIsSkippedAndAnUndecryptableKeyFails) {
  kivotest::LogCapture log;
  channel.onTransportConnected();
  std::string other;
  PMediaProxyPingRes().marshal(other);
  EXPECT_EQ(feed(other), int(other.size()));
  EXPECT_TRUE(log.contains("recv unknown uri:"));
  EXPECT_EQ(channel.state(), 1);
  PExchangeKeyRes bad;
  bad.encSessionKey = std::string(64, '\x11');
  std::string bytes;
  bad.marshal(bytes);
  feed(bytes);
  EXPECT_TRUE(log.contains("rsaDecodeRc4 num == -1, error"));
  EXPECT_EQ(handler.errors, 1);
  EXPECT_EQ(handler.connected, 0);
  EXPECT_NE(channel.state(), 2);
}

TEST_F(TCPSecureLinkTest, CutsPacketsByTheirLengthWords) {
  secure();
  std::string a, b;
  PMediaProxyPingRes().marshal(a);
  PLoginMediaProxyRes().marshal(b);
  const std::string third = a.substr(0, 6);
  EXPECT_EQ(feed(a + b + third), int(a.size() + b.size()));
  ASSERT_EQ(handler.packets.size(), 2u);
  EXPECT_EQ(handler.packets[1], b);
  EXPECT_EQ(feed("abc"), 0);  // three bytes: nothing cut yet
  // A compact frame whose first u16 is 0x0411 is 65 bytes long.
  const std::string compact = kivotest::wire("1104 20 b8") + std::string(61, 'x');
  EXPECT_EQ(feed(compact + "z"), 65);
  EXPECT_EQ(handler.packets.back(), compact);
  EXPECT_EQ(handler.errors, 0);
}

TEST_F(TCPSecureLinkTest, LengthWordsNoPacketOfThisLinkCanHaveFailTheChannelOnce) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"zero", kivotest::wire("00000000 0000")},
      {"shorter than the header", kivotest::wire("09000000 02f30200 c800")},
      {"longer than a datagram", kivotest::wire("01300000 02f30200 c800")},
      {"compact voice longer than a voice packet", kivotest::wire("1120 20b8") + std::string(8, 'x')},
      {"compact shorter than its marker", kivotest::wire("3000 20b8")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handler h;
    TCPSecureLink link{&looper, &h, 0x0100007F, 9};
    ASSERT_NO_FATAL_FAILURE(secure(&link));
    std::string good;
    PMediaProxyPingRes().marshal(good);
    const std::string in = good + c.bytes + good;
    EXPECT_EQ(link.onStreamData(in.data(), int(in.size())), int(in.size()));
    EXPECT_EQ(h.packets, std::vector<std::string>{good});
    EXPECT_EQ(h.errors, 1);
    // Nothing is delivered after the failure.
    EXPECT_EQ(link.onStreamData(good.data(), int(good.size())), int(good.size()));
    EXPECT_EQ(h.packets.size(), 1u);
    EXPECT_EQ(h.errors, 1);
  }
}

// A TCP media link logged in to the loopback media server over a real socket; the server then sends what
// the test scripts, in one write, ciphered like the rest of the stream.
class TCPSecureLinkOverSocketTest : public kivotest::KivoTest {
 protected:
  struct Calls : IConnectListener {
    void onCheckSuccess(MediaLink*) override {}
    void onLoginSuccess(MediaLink*) override { calls.push_back("login"); }
    void onDisconnected(MediaLink*) override { calls.push_back("disconnected"); }
    void onLoginFailed(MediaLink*, bool) override { calls.push_back("failed"); }
    std::vector<std::string> calls;
  };
  struct Sink : ILinkDataHandler {
    void onLinkData(int, const char* data, int len, MediaLink*) override {
      packets.emplace_back(data, size_t(len));
    }
    std::vector<std::string> packets;
  };

  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(server.start(1, true));
    info.setUid(7);
  }
  void TearDown() override {
    closeLink();
    server.stop();
    KivoTest::TearDown();
  }
  // A fresh link, logged in over a connection of its own.
  void openLink() {
    closeLink();
    listener = Calls();
    sink = Sink();
    link = std::make_unique<TCPMediaLink>(&looper, 0, kivotest::MediaServerPeer::loopbackIp(),
                                          server.tcpPort(), &listener, info);
    link->setExtraDataHandler(&sink);
    ASSERT_TRUE(link->connect());
    ASSERT_TRUE(pumpUntil([&] { return !listener.calls.empty(); }));
    ASSERT_EQ(listener.calls, std::vector<std::string>{"login"});
  }
  void closeLink() {
    if (!link) return;
    link->close();
    link.reset();
  }
  // Runs loop passes without moving the clock until pred holds; the server answers in real time.
  bool pumpUntil(const std::function<bool()>& pred) {
    return kivotest::pumpUntil(pred, [this] { looper.runOnce(); });
  }
  // Waits until the channel has given the connection up, then runs the loop's next timer pass, from which a
  // failed channel is reported: long before the pings (20 s apart) could notice anything.
  std::vector<std::string> callsAfterTheChannelGaveUp(const kivotest::LogCapture& log) {
    pumpUntil([&] { return log.contains("connection dropped") || log.contains("[tcp-link]tcp on close"); });
    clock().advance(1001ms);
    looper.runOnce();
    return listener.calls;
  }

  kivotest::MediaServerPeer server;
  NetworkLooper looper;
  LoginInfo info;
  Calls listener;
  Sink sink;
  std::unique_ptr<TCPMediaLink> link;
};

// A packet of a uri no part of the link handles: it reaches the extra handler whole.
const std::string kGood = kivotest::wire("0e000000 45230100 c800 01020304");

TEST_F(TCPSecureLinkOverSocketTest, LengthWordsNoPacketCanHaveDropTheConnectionAndAreReportedAtOnce) {
  struct Case {
    const char* name;
    std::string afterGood;
  };
  // Each hostile length word is followed by the rest of a header and by a good packet.
  const Case cases[] = {
      {"0x7FFFFFF8, wrapping the end of the read", kivotest::wire("f8ffff7f 45230100 c800") + kGood},
      {"0x7FFFFFFF", kivotest::wire("ffffff7f 45230100 c800") + kGood},
      {"0xFFFFFFFF", kivotest::wire("ffffffff 45230100 c800") + kGood},
      {"0", kivotest::wire("00000000 45230100 c800") + kGood},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(openLink());
    kivotest::LogCapture log;
    server.sendRawTcp(7, kGood + c.afterGood);
    EXPECT_EQ(callsAfterTheChannelGaveUp(log), (std::vector<std::string>{"login", "disconnected"}));
    EXPECT_TRUE(log.contains("bad packet length word"));
    EXPECT_EQ(sink.packets, std::vector<std::string>{kGood});
  }
}

TEST_F(TCPSecureLinkOverSocketTest, ServerCloseOfTheSecureChannelIsReportedAtOnce) {
  ASSERT_NO_FATAL_FAILURE(openLink());
  kivotest::LogCapture log;
  server.sendRawTcp(7, kGood);
  ASSERT_TRUE(pumpUntil([&] { return !sink.packets.empty(); }));
  server.closeTcpConnections();
  EXPECT_EQ(callsAfterTheChannelGaveUp(log), (std::vector<std::string>{"login", "disconnected"}));
  EXPECT_EQ(sink.packets, std::vector<std::string>{kGood});
}

// The ping of the 20 s tick as the server reads it: uri 0x32E02, then uid, sid, the sender's clock in ms,
// the login timestamp and a zero packet count.
TEST_F(TCPSecureLinkOverSocketTest, PingTickSendsThePingThroughTheCipheredStream) {
  info.setSid(0x01020304);
  info.setTimestamp(0x0A0B0C0D);
  ASSERT_NO_FATAL_FAILURE(openLink());
  clock().advance(20001ms);
  looper.runOnce();
  const uint32_t stamp = kivomobile::MachClock::instance()->tick();
  ASSERT_TRUE(pumpUntil([&] { return server.count(0x32E02) == 1; }));
  std::string ping;
  for (const auto& r : server.received())
    if (r.uri == 0x32E02) ping = r.bytes;
  char stampHex[16];
  std::snprintf(stampHex, sizeof stampHex, "%02x%02x%02x%02x", stamp & 0xFF, stamp >> 8 & 0xFF, stamp >> 16 & 0xFF,
                stamp >> 24);
  EXPECT_EQ(ping, kivotest::wire(std::string("1e000000 022e0300 c800 07000000 04030201 ") + stampHex +
                                 " 0d0c0b0a 00000000"));
}

}  // namespace
}  // namespace audiosdk
