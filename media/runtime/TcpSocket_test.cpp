#include "media/runtime/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "media/runtime/MachClock.h"
#include "media/runtime/PacketHeader.h"
#include "testing/fixture/KivoTest.h"
#include "testing/net/RefusedPort.h"
#include "testing/support/media/runtime/TestBytes.h"
#include "utils/codec/Rc4Stream.h"

namespace {

using namespace kivomobile_network;
using namespace std::chrono_literals;

const unsigned char kKey[] = "session-key-0123";
constexpr int kKeyLength = 16;

// A standard packet of the given uri whose body is `body`.
std::string packet(uint32_t uri, const std::string& body) {
  std::string p(10, '\0');
  const uint32_t length = uint32_t(10 + body.size());
  for (int i = 0; i < 4; ++i) p[size_t(i)] = char(length >> (8 * i));
  for (int i = 0; i < 4; ++i) p[size_t(4 + i)] = char(uri >> (8 * i));
  p[8] = char(200);
  return p + body;
}

// The owner: cuts packets from the stream by their length words, as the engines' links do.
class FramingHandler : public SocketHandler {
 public:
  int SocketRead(SocketBase*) override { return 0; }
  int SocketWrite(SocketBase*) override { return 0; }
  int onSocketData(const char* data, int len, SocketBase*) override {
    deliveries.push_back(len);
    int used = 0;
    for (;;) {
      const int n = kivomobile::peekFrameLength(data + used, uint32_t(len - used));
      if (n < 0) return -1;
      if (n == 0) break;
      packets.emplace_back(data + used, size_t(n));
      used += n;
    }
    return used;
  }
  void onClose(SocketBase*) override { ++closes; }
  void onConnected(SocketBase*) override { ++connects; }

  std::vector<int> deliveries;
  std::vector<std::string> packets;
  int closes = 0;
  int connects = 0;
};

class Word : public kivomobile::sox::Marshallable {
 public:
  explicit Word(uint32_t v = 0) : value(v) {}
  void marshal(kivomobile::sox::Pack& p) const override { p << value; }
  void unmarshal(const kivomobile::sox::Unpack& p) override { p >> value; }
  uint32_t value;
};

// The server's end of a loopback connection, with its own RC4 streams once keyed.
struct Peer {
  int fd = -1;
  bool keyed = false;
  Rc4Stream tx, rx;

  ~Peer() {
    if (fd != -1) ::close(fd);
  }
  void key() {
    tx.setKey(kKey, kKeyLength);
    rx.setKey(kKey, kKeyLength);
    keyed = true;
  }
  void send(std::string bytes) {
    if (keyed) tx.process(bytes.data(), bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  std::string receiveAvailable() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) out.append(buf, size_t(n));
    if (keyed && !out.empty()) rx.process(out.data(), out.data(), uint32_t(out.size()));
    return out;
  }
};

class TcpSocketTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    kivomobile::MachClock::instance()->tick();
    loop_ = std::make_unique<SelectorEPoll>();
    loop_->init();
  }
  void TearDown() override {
    if (listener_ != -1) ::close(listener_);
    loop_.reset();
    KivoTest::TearDown();
  }

  uint16_t listen() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listener_, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
  }

  // Runs loop passes until pred holds (real time, bounded).
  bool runUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5s) {
    return kivotest::pumpUntil(
        pred, [this] { loop_->runOnce(); }, limit);
  }

  std::unique_ptr<SelectorEPoll> loop_;
  int listener_ = -1;
};

TEST_F(TcpSocketTest, KeyedClientAndServerExchangeFramedPackets) {
  const uint16_t port = listen();
  FramingHandler handler;
  TcpSocket client(loop_.get());
  client.handler = &handler;
  ASSERT_TRUE(client.connect(htonl(INADDR_LOOPBACK), port, true));
  EXPECT_EQ(client.port, htons(port));
  Peer server;
  server.fd = ::accept(listener_, nullptr, nullptr);
  ASSERT_NE(server.fd, -1);
  ASSERT_TRUE(runUntil([&] { return handler.connects == 1; }));

  // Sent before the key: in clear.
  EXPECT_EQ(client.sendPacket(0, 0, Word(7), 0x101), 14);
  std::string clear;
  ASSERT_TRUE(runUntil([&] { return (clear += server.receiveAvailable()).size() >= 14; }));
  EXPECT_EQ(clear, packet(0x101, std::string("\x07\0\0\0", 4)));

  client.setRC4Key(kKey, kKeyLength);
  server.key();

  // A 30-byte packet split 10 + 20, then two more packets in the same write as its last 20 bytes.
  const std::string a = packet(0xA, std::string(20, 'a'));
  const std::string b = packet(0xB, "bb");
  const std::string c = packet(0xC, "");
  server.send(a.substr(0, 10));
  ASSERT_TRUE(runUntil([&] { return !handler.deliveries.empty(); }));
  EXPECT_EQ(handler.deliveries[0], 10);
  EXPECT_TRUE(handler.packets.empty());
  server.send(a.substr(10) + b + c);
  ASSERT_TRUE(runUntil([&] { return handler.packets.size() == 3; }));
  EXPECT_EQ(handler.packets, (std::vector<std::string>{a, b, c}));
  EXPECT_GE(handler.deliveries[1], 30);  // the held 10 bytes come again with the rest

  // The client's packets reach the server enciphered under the same key.
  EXPECT_EQ(client.sendPacket(0, 0, Word(0x01020304), 0x36B202), 14);
  std::string got;
  ASSERT_TRUE(runUntil([&] { return (got += server.receiveAvailable()).size() >= 14; }));
  EXPECT_EQ(got, packet(0x36B202, "\x04\x03\x02\x01"));

  // The server closes: reported as a close.
  ::close(server.fd);
  server.fd = -1;
  ASSERT_TRUE(runUntil([&] { return handler.closes >= 1; }));
  EXPECT_EQ(handler.connects, 1);
}

TEST_F(TcpSocketTest, LengthBelowTheHeaderClosesInsteadOfStalling) {
  const uint16_t port = listen();
  FramingHandler handler;
  TcpSocket client(loop_.get());
  client.handler = &handler;
  ASSERT_TRUE(client.connect(htonl(INADDR_LOOPBACK), port, true));
  Peer server;
  server.fd = ::accept(listener_, nullptr, nullptr);
  ASSERT_TRUE(runUntil([&] { return handler.connects == 1; }));
  server.send(std::string("\x05\0\0\0\x01\0\0\0\xC8\0", 10));
  ASSERT_TRUE(runUntil([&] { return handler.closes >= 1; }));
  EXPECT_TRUE(handler.packets.empty());
}

TEST_F(TcpSocketTest, RefusedConnectIsReportedAsAFailure) {
  // A port with nobody listening, held so that no server beside the test takes it.
  const kivotest::RefusedPort refused;
  const uint16_t port = refused.port();
  FramingHandler handler;
  TcpSocket client(loop_.get());
  client.handler = &handler;
  if (!client.connect(htonl(INADDR_LOOPBACK), port, true)) {
    EXPECT_EQ(client.fd(), -1);  // refused at once: closed, false
    return;
  }
  ASSERT_TRUE(runUntil([&] { return handler.closes >= 1; }));
  EXPECT_EQ(handler.connects, 0);
  EXPECT_FALSE(client.isConnected());
}

TEST_F(TcpSocketTest, IdleConnectionIsReportedAfterItsTimeout) {
  const uint16_t port = listen();
  clock().advanceSeconds(100);
  loop_->checkTimers();  // the network layer's time is now second 100
  FramingHandler handler;
  TcpSocket client(loop_.get());
  client.handler = &handler;
  client.setTimeout(10);
  ASSERT_TRUE(client.connect(htonl(INADDR_LOOPBACK), port, true));
  client.checkTimeout(110);
  EXPECT_EQ(handler.closes, 0);
  client.checkTimeout(111);
  EXPECT_EQ(handler.closes, 1);
}

TEST_F(TcpSocketTest, SendBeforeTheConnectionIsDroppedAndReportedAtTheNextCheck) {
  FramingHandler handler;
  TcpSocket client(loop_.get());
  client.handler = &handler;
  client.setTimeout(10);
  EXPECT_EQ(client.sendBin(0, 0, "abc", 3), 0);
  EXPECT_FALSE(client.alive);
  client.checkTimeout(0);
  EXPECT_EQ(handler.closes, 1);

  TcpSocket noTimeout(loop_.get());
  noTimeout.handler = &handler;
  noTimeout.sendBin(0, 0, "abc", 3);
  noTimeout.checkTimeout(0);
  EXPECT_EQ(handler.closes, 1);  // no time-out set: never reported
  EXPECT_NE(noTimeout.getParamData(), nullptr);
  EXPECT_EQ(noTimeout.getParamData()->value1, -1);
}

TEST_F(TcpSocketTest, HandlerFailureIsReportedAsClose) {
  class Failing : public FramingHandler {
   public:
    int onSocketData(const char*, int, SocketBase*) override { return -1; }
  } handler;
  const uint16_t port = listen();
  TcpSocket client(loop_.get());
  client.handler = &handler;
  ASSERT_TRUE(client.connect(htonl(INADDR_LOOPBACK), port, true));
  Peer server;
  server.fd = ::accept(listener_, nullptr, nullptr);
  ASSERT_TRUE(runUntil([&] { return handler.connects == 1; }));
  server.send("x");
  ASSERT_TRUE(runUntil([&] { return handler.closes >= 1; }));
}

// The engines send from their host and timer threads while the loop's thread flushes queued output and
// closes the connection. Every packet accepted before the close reaches the peer whole, in order and
// deciphered under one keystream; after the close nothing more is accepted.
TEST_F(TcpSocketTest, SendsFromAnotherThreadStayInStepWithTheLoopsFlushAndClose) {
  const uint16_t port = listen();
  FramingHandler handler;
  TcpSocket client(loop_.get());
  client.handler = &handler;
  ASSERT_TRUE(client.connect(htonl(INADDR_LOOPBACK), port, true));
  Peer server;
  server.fd = ::accept(listener_, nullptr, nullptr);
  ASSERT_NE(server.fd, -1);
  ASSERT_TRUE(runUntil([&] { return handler.connects == 1; }));
  client.setRC4Key(kKey, kKeyLength);
  server.key();
  // Small kernel buffers, so that output queues in the socket and the loop flushes it while sends go on.
  const int small = 4096;
  setsockopt(client.fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(server.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

  // The sender goes on until a send is refused: after the close, or when the output buffer is full.
  std::atomic<uint32_t> accepted{0};
  std::thread sender([&] {
    for (uint32_t i = 0; client.sendPacket(0, 0, Word(i), 0x101) == 14; ++i) accepted = i + 1;
  });
  std::string got;
  // A thousand packets through the loop's flushes, then the loop closes while the sender is still sending.
  const bool flowed = runUntil([&] {
    got += server.receiveAvailable();
    return got.size() >= 1000 * 14;
  });
  client.close();
  sender.join();
  ASSERT_TRUE(flowed);
  const uint32_t sent = accepted.load();
  EXPECT_EQ(client.sendBin(0, 0, "abc", 3), 0);

  // What reached the peer is an in-order prefix of what was accepted, deciphered under one keystream; only
  // the last packet may be cut, where the close dropped the bytes still queued.
  std::string more;
  while (!(more = server.receiveAvailable()).empty()) got += more;
  ASSERT_LE(got.size(), size_t(sent) * 14);
  for (uint32_t i = 0; size_t(i) * 14 < got.size(); ++i) {
    const std::string body{char(i), char(i >> 8), char(i >> 16), char(i >> 24)};
    const std::string received = got.substr(size_t(i) * 14, 14);
    ASSERT_EQ(received, packet(0x101, body).substr(0, received.size())) << "packet " << i;
  }
}

// Output that cannot be queued is refused before it is enciphered, so what the peer deciphers is exactly the
// accepted bytes, in order, with no gap in the keystream.
TEST(SockBufferTest, RefusedSendLeavesTheKeystreamInStep) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  SockBuffer out;
  out.setRC4Key(kKey, kKeyLength);

  std::string accepted;
  int refused = 0;
  std::string chunk(1 << 20, '\0');
  for (int i = 0; i < 11; ++i) {
    for (size_t j = 0; j < chunk.size(); ++j) chunk[j] = char(i * 31 + j);
    if (out.write(fds[0], chunk.data(), uint32_t(chunk.size())))
      accepted += chunk;
    else
      ++refused;
  }
  EXPECT_GT(refused, 0);
  EXPECT_LE(out.size(), 8u << 20);
  ASSERT_TRUE(out.write(fds[0], "tail", 4));
  accepted += "tail";

  std::string received;
  char buf[1 << 16];
  while (received.size() < accepted.size()) {
    out.flush(fds[0], 0xFFFFFFFFu);
    ssize_t n;
    while ((n = ::recv(fds[1], buf, sizeof buf, MSG_DONTWAIT)) > 0) received.append(buf, size_t(n));
  }
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(out.block(), 0u);  // emptied: blocks given back
  Rc4Stream rx;
  rx.setKey(kKey, kKeyLength);
  rx.process(received.data(), received.data(), uint32_t(received.size()));
  EXPECT_TRUE(received == accepted);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
