/*
 * Tests the socket over loopback against a mobile link peer and a small scripted server, and the
 * packet framer on its own. Most socket tests open a ciphered connection, wait with runUntil until
 * counters raised on the socket thread reach the expected value, and then check status, packets or
 * log text. The counters are atomic and the stored packets have a mutex, because the test body
 * reads them from another thread.
 */
#include "mobilelink/link/KivoAsyncSocket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "mobilelink/link/KivoSockEnv.h"
#include "mobilelink/sdk/LinkRegistry.h"
#include "mobilelink/util/SdkUtil.h"
#include "mobilelink/wire/LinkMessages.h"
#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/peers/frontend/FrontendFrames.h"
#include "testing/peers/mobilelink/MobileLinkPeer.h"

using kivotest::hexBytes;

namespace {

// Counts the socket's events, which come on the socket thread, and notes whether each came there.
struct Events : KivoAsyncSocketDelegate {
  std::atomic<int> connected{0}, failed{0}, lost{0}, offThread{0};
  void kivosockConnected(KivoAsyncSocket&) override { note(connected); }
  void kivosockConnectFail(KivoAsyncSocket&) override { note(failed); }
  void kivosockDisconnected(KivoAsyncSocket&) override { note(lost); }
  void kivosock(KivoAsyncSocket&, const platform::Bytes& p) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // The packet is stored before the counter rises, so a test that has seen received reach 1
      // can take packets()[0] at once.
      packets_.push_back(p);
    }
    note(received);
  }
  std::vector<platform::Bytes> packets() {
    // Returns a copy made under the lock, since the socket thread may append while the test looks
    // at the result.
    std::lock_guard<std::mutex> lock(mutex);
    return packets_;
  }
  std::atomic<int> received{0};

 private:
  void note(std::atomic<int>& counter) {
    // A misplaced event is noted before its own counter rises, so once a test has seen the event,
    // offThread already accounts for it.
    if (!KivoSockEnv::instance().isCurrent() || platform::RunLoop::isMainThread()) ++offThread;
    ++counter;
  }
  std::mutex mutex;
  std::vector<platform::Bytes> packets_;
};

class SocketTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    KivoEnv::setWifi();
    lbsPort = peer.addLbs();
    peer.start();
    peer.addUser("ann", "tok");
  }
  void TearDown() override {
    peer.stop();
    KivoTest::TearDown();
  }
  std::shared_ptr<KivoAsyncSocket> open(Events& events, uint16_t port) {
    auto sock = KivoAsyncSocket::initWithHost("127.0.0.1", port);
    // Ciphering and the listener are set before connect: the ciphers must exist when the key
    // answer arrives, and an event without a listener would be lost.
    sock->setEnableCrypt(true);
    sock->setDataDelegate(&events);
    sock->connect();
    return sock;
  }
  kivotest::MobileLinkPeer peer;
  uint16_t lbsPort = 0;
};

ByteBuffer loginRequest() {
  PCS_LoginLbs req;
  req.appId = "app";
  req.authType = 1;
  req.userId = "ann";
  // User and token match those that SetUp registers with the peer, which is why the login is
  // answered with 200.
  req.token = kivotest::bytesOf("tok");
  return *ProtoUtil::packProto(linkuri::kLoginLbs, req);
}

}  // namespace

TEST_F(SocketTest, KeyExchangeThenCipheredPacketsBothWays) {
  Events events;
  auto sock = open(events, lbsPort);
  ASSERT_TRUE(runUntil([&] { return events.connected == 1; }));
  EXPECT_EQ(sock->status(), KivoAsyncSocket::kReady);
  // The offered key is the bare modulus, and 64 bytes make a 512-bit key.
  EXPECT_EQ(sock->offeredPublicKey().size(), 64u);
  sock->sendData(loginRequest().data());
  ASSERT_TRUE(runUntil([&] { return events.received == 1; }));
  ByteBuffer answer = ByteBuffer::wrap(events.packets()[0]);
  EXPECT_EQ(ProtoUtil::peekUri(answer), linkuri::kLoginLbsRes);
  ProtoUtil::skipHead(answer);
  PCS_LoginLbsRes res;
  res.unmarshall(answer);
  EXPECT_EQ(res.resCode, 200);
  // The uid is compared with the peer's own record, which shows that the answer was deciphered
  // correctly and not merely framed.
  EXPECT_EQ(res.uid, peer.uidOf("ann"));
  // The server read the login deciphered.
  EXPECT_EQ(peer.countOfUri(linkuri::kLoginLbs), 1u);
  EXPECT_EQ(events.offThread, 0);
}

TEST_F(SocketTest, EveryConnectionOffersItsOwnKeyPair) {
  Events a, b;
  auto s1 = open(a, lbsPort);
  auto s2 = open(b, lbsPort);
  ASSERT_TRUE(runUntil([&] { return a.connected == 1 && b.connected == 1; }));
  // Distinctness is checked from both ends: in what the peer received and in what each socket says
  // it offered.
  const auto keys = peer.offeredKeys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0], keys[1]);
  EXPECT_NE(s1->offeredPublicKey(), s2->offeredPublicKey());
}

TEST_F(SocketTest, RefusedKeyExchangeFailsWithStatus3AndKeepsTheConnection) {
  peer.setKeyExchange(lbsPort, {kivotest::MlKeyExchange::Action::Answer, 0, 201});
  Events events;
  kivotest::LogCapture log;
  Debug::setDebug(true);
  auto sock = open(events, lbsPort);
  ASSERT_TRUE(runUntil([&] { return events.failed == 1; }));
  Debug::setDebug(false);
  EXPECT_EQ(sock->status(), KivoAsyncSocket::kExchangeFailed);
  // The message prints uri and code together whichever of them was refused; here it is the code,
  // 201 instead of the accepted one.
  EXPECT_TRUE(log.contains("processExchangeKeyRes get invalid uri: 5380, rescode 201"));
  EXPECT_EQ(events.lost, 0);
  // A failed exchange is told without closing the descriptor, so the peer still counts the
  // connection while the test holds the socket.
  EXPECT_EQ(peer.openConnections(), 1u);
}

namespace {

// A one-connection server on 127.0.0.1 that answers the client's key exchange with scripted bytes, made from
// the public key the client offered, in one write; then it only reads until it is dropped.
class ScriptedKeyServer {
 public:
  using Script = std::function<std::string(const std::string& modulus, const std::string& exponent)>;
  explicit ScriptedKeyServer(Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at 0, so the system picks a free one and getsockname reads it back. If any
    // step fails, port_ stays 0, which the socket refuses as out of range.
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sin;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0 &&
        ::listen(listener_, 1) == 0 && getsockname(listener_, reinterpret_cast<sockaddr*>(&sin), &len) == 0)
      port_ = ntohs(sin.sin_port);
    // Started last, when the listening descriptor and the port are set and the thread can use them
    // without a lock.
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedKeyServer() {
    // The flag ends the polling within about 20 ms, and the join comes before the listener is
    // closed, because the thread may still be polling that descriptor.
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  // Waits for the descriptor to become readable, giving up once the server is dropped.
  bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    // Polls in slices of 20 ms so that a dropped server is noticed even if the client sends
    // nothing more.
    while (!stop_)
      if (::poll(&p, 1, 20) > 0) return true;
    return false;
  }
  void serve() {
    if (!readable(listener_)) return;
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    std::string in;
    char chunk[4096];
    bool answered = false;
    while (readable(fd)) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      in.append(chunk, static_cast<size_t>(n));
      // Once the answer is out, further bytes are read and ignored, which keeps the connection
      // open. Before that, the 10 header bytes must be there, since the length is read from them.
      if (answered || in.size() < 10) continue;
      kivotest::MlReader header(in);
      int32_t length = 0;
      header.i32(&length);
      if (in.size() < static_cast<size_t>(length)) continue;
      // The length word counts the header, so the body is 10 bytes shorter.
      kivotest::MlReader body(in.substr(10, static_cast<size_t>(length) - 10));
      std::string modulus, exponent;
      body.bytes16(&modulus);
      body.bytes16(&exponent);
      const std::string out = script_(modulus, exponent);
      ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
      answered = true;
    }
    ::close(fd);
  }

  Script script_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The bytes a key-exchange answer takes for a 512-bit key: header, key length, 64-byte enciphered key.
constexpr size_t kAnswerLength = 10 + 2 + 64;

}  // namespace

TEST_F(SocketTest, AKeyAnswerSplitAtAnyByteCompletesTheExchange) {
  // One listener per split point, each sending the first part of its answer and the rest 200 ms later.
  kivotest::MobileLinkPeer split;
  std::vector<uint16_t> ports;
  // Runs from 1 to 75 for an answer of 76 bytes, so both parts hold at least one byte. Splits at 1
  // to 3 cut through the length word itself, and a split at 10 falls right after the header.
  for (size_t at = 1; at < kAnswerLength; ++at) {
    ports.push_back(split.addLbs());
    split.setKeyExchange(ports.back(), {kivotest::MlKeyExchange::Action::Answer, 0, 200, at, 200});
  }
  split.addUser("ann", "tok");
  ASSERT_TRUE(split.start());
  std::vector<std::unique_ptr<Events>> events;
  std::vector<std::shared_ptr<KivoAsyncSocket>> socks;
  for (uint16_t port : ports) {
    events.push_back(std::make_unique<Events>());
    socks.push_back(open(*events.back(), port));
  }
  // Takes a pointer to a counter, so one helper waits for both the connections and the answers. It
  // asks for exactly 1, so a repeated event would fail the wait too.
  auto all = [&](auto field) {
    return std::all_of(events.begin(), events.end(), [&](const auto& e) { return ((*e).*field) == 1; });
  };
  ASSERT_TRUE(runUntil([&] { return all(&Events::connected); }, std::chrono::seconds(20)));
  // Both sides hold the same session key: a ciphered login is read and answered on every connection.
  for (auto& sock : socks) sock->sendData(loginRequest().data());
  ASSERT_TRUE(runUntil([&] { return all(&Events::received); }, std::chrono::seconds(20)));
  for (size_t i = 0; i < socks.size(); ++i) {
    // The ports were added from split point 1 upwards, so index i belongs to split point i + 1.
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(socks[i]->status(), KivoAsyncSocket::kReady);
    EXPECT_EQ(events[i]->failed, 0);
    ByteBuffer answer = ByteBuffer::wrap(events[i]->packets()[0]);
    EXPECT_EQ(ProtoUtil::peekUri(answer), linkuri::kLoginLbsRes);
  }
}

TEST_F(SocketTest, AKeyAnswerWithALengthNoAnswerHasFailsAtOnce) {
  // Each answer is shorter than its length word claims: a socket that waited for the rest would hang.
  for (uint32_t word : {0u, 9u, KivoAsyncSocket::kMaxExchangeAnswerLength + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(word);
    ScriptedKeyServer server([word](const std::string&, const std::string&) {
      return kivotest::MlWriter().i32(static_cast<int32_t>(word)).i32(linkuri::kExchangeKeyRes).i16(200).out;
    });
    Events events;
    kivotest::LogCapture log;
    Debug::setDebug(true);
    auto sock = open(events, server.port());
    ASSERT_TRUE(runUntil([&] { return events.failed == 1; }));
    Debug::setDebug(false);
    EXPECT_EQ(sock->status(), KivoAsyncSocket::kExchangeFailed);
    EXPECT_TRUE(log.contains("processExchangeKeyRes get invalid len"));
    EXPECT_EQ(events.connected, 0);
    // Clears the listener before events goes out of scope at the end of this round.
    sock->disconnect();
  }
}

TEST_F(SocketTest, APacketSentRightAfterTheKeyAnswerInTheSameSegmentIsDelivered) {
  const std::string key = "0123456789abcdef";
  const std::string hello = kivotest::mlPacket(linkuri::kLoginLbsRes, kivotest::MlWriter().i32(7).out);
  ScriptedKeyServer server([&](const std::string& modulus, const std::string& exponent) {
    std::string ciphered = hello;
    // The cipher starts at the beginning of its key stream, because the socket's deciphering
    // starts with the first byte after the answer and not with the answer itself.
    kivotest::PeerRc4(key).process(ciphered);
    const auto sealed = kivotest::peerEncryptToKey(modulus, exponent, key);
    return kivotest::mlPacket(linkuri::kExchangeKeyRes, kivotest::MlWriter().bytes16(*sealed).out) + ciphered;
  });
  Events events;
  auto sock = open(events, server.port());
  // This would time out if the bytes after the answer were discarded, as the server sends nothing
  // more.
  ASSERT_TRUE(runUntil([&] { return events.received == 1; }));
  EXPECT_EQ(events.connected, 1);
  EXPECT_EQ(events.packets()[0], platform::Bytes(hello.begin(), hello.end()));
}

TEST_F(SocketTest, RefusedPortReportsADisconnectionAndARequestedCloseReportsNothing) {
  Events refused;
  auto s = KivoAsyncSocket::initWithHost("127.0.0.1", 1);  // nothing listens on port 1
  s->setDataDelegate(&refused);
  s->connect();
  // Waits for either outcome, so that a wrong kind of event fails the next check instead of
  // running into the time limit.
  ASSERT_TRUE(runUntil([&] { return refused.lost + refused.failed == 1; }));
  EXPECT_EQ(refused.lost, 1);

  Events events;
  auto sock = open(events, lbsPort);
  ASSERT_TRUE(runUntil([&] { return events.connected == 1; }));
  sock->disconnect();
  // The peer seeing the close shows that the posted work has run. The idle run after it gives a
  // stray event time to arrive before the count is checked.
  ASSERT_TRUE(runUntil([&] { return peer.openConnections() == 0; }));
  runUntilIdle();
  EXPECT_EQ(events.lost, 0);
}

TEST_F(SocketTest, UnresolvableHostFailsToStart) {
  Events events;
  auto sock = KivoAsyncSocket::initWithHost("", 4001);
  sock->setDataDelegate(&events);
  sock->connect();
  ASSERT_TRUE(runUntil([&] { return events.failed == 1; }));
  // The failure comes before there is a descriptor to watch, so it is told as a connect failure
  // and not as a disconnection. It still has to come on the socket thread.
  EXPECT_EQ(sock->status(), KivoAsyncSocket::kConnectFailed);
  EXPECT_EQ(events.offThread, 0);
}

TEST_F(SocketTest, FramerSplitsJoinsAndRejectsLengthWords) {
  PacketFramer framer;
  std::vector<platform::Bytes> out;
  auto collect = [&](const platform::Bytes& p) { out.push_back(p); };
  // The length words are little-endian: the first packet is a bare header of 10 bytes, the second
  // has 12, a header and two bytes of body.
  const platform::Bytes a = hexBytes("0a000000 01000000 c800");
  const platform::Bytes b = hexBytes("0c000000 02000000 c800 abcd");
  platform::Bytes two = a;
  two.insert(two.end(), b.begin(), b.end());
  ASSERT_TRUE(framer.feed(two.data(), two.size(), 100, collect));
  EXPECT_EQ(out, (std::vector<platform::Bytes>{a, b}));
  EXPECT_EQ(framer.buffered(), 0u);

  out.clear();
  // The second packet comes in pieces of 3, 5 and 4 bytes. After the first even the length word is
  // incomplete, after the second 8 of 12 bytes are there, and the third completes it.
  ASSERT_TRUE(framer.feed(b.data(), 3, 100, collect));
  ASSERT_TRUE(framer.feed(b.data() + 3, 5, 100, collect));
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(framer.feed(b.data() + 8, 4, 100, collect));
  EXPECT_EQ(out, (std::vector<platform::Bytes>{b}));

  // Top bit set: the length is bits 4..15 (here 10), whatever the other bits hold.
  out.clear();
  const platform::Bytes packed = hexBytes("a5 00 7f 80 01000000 c800");
  ASSERT_TRUE(framer.feed(packed.data(), packed.size(), 100, collect));
  EXPECT_EQ(out.size(), 1u);

  // These read as 9, 0 and 101: below the header, and one above the limit of 100. The four bytes
  // of the length word are enough for the refusal.
  for (const char* bad : {"09000000", "00000000", "65000000"}) {
    PacketFramer f;
    const platform::Bytes word = hexBytes(bad);
    EXPECT_FALSE(f.feed(word.data(), word.size(), 100, collect)) << bad;
  }
}

TEST_F(SocketTest, FramerSurvivesRandomStreams) {
  // The fixed seed makes each run use the same streams, so a failure can be repeated.
  std::mt19937 rng(5);
  for (int i = 0; i < 100000; ++i) {
    PacketFramer f;
    platform::Bytes junk(rng() % 48);
    for (auto& byte : junk) byte = static_cast<uint8_t>(rng() % 3 == 0 ? 0x0a : rng());
    size_t delivered = 0;
    f.feed(junk.data(), junk.size(), 64, [&](const platform::Bytes& p) { delivered += p.size(); });
    // No byte may be delivered twice or made up. The sum can fall short of the input, because a
    // bad length word makes the framer discard what it holds.
    EXPECT_LE(delivered + f.buffered(), junk.size());
  }
}
