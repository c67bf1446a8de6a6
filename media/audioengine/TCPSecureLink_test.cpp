#include "media/audioengine/TCPSecureLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/audioengine/MediaMessages.h"
#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/peers/frontend/FrontendFrames.h"

namespace audiosdk {
namespace {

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
  std::string keyAnswer(const std::string& sessionKey) {
    const auto* key = channel.rsaKey();
    auto enc = kivotest::peerEncryptToKey(std::string(key->modulus().begin(), key->modulus().end()),
                                          std::string(key->exponent().begin(), key->exponent().end()), sessionKey);
    PExchangeKeyRes res;
    res.encSessionKey = *enc;
    std::string out;
    res.marshal(out);
    return out;
  }
  void secure() {
    channel.onTransportConnected();
    const std::string answer = keyAnswer("0123456789abcdef");
    ASSERT_EQ(feed(answer), int(answer.size()));
    ASSERT_EQ(channel.state(), 2);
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
  // A length word below 1 stops the cutting.
  EXPECT_EQ(feed(std::string(8, '\0')), 0);
}

}  // namespace
}  // namespace audiosdk
