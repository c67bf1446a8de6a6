#include "media/runtime/UdpSocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "media/runtime/MachClock.h"
#include "media/runtime/SharedRecords.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/runtime/TestBytes.h"

namespace {

using namespace kivomobile_network;
using namespace std::chrono_literals;

struct Datagram {
  std::string bytes;
  uint32_t ip;
  uint16_t port;
};

class Collector : public SocketHandler {
 public:
  int SocketRead(SocketBase*) override { return 0; }
  int SocketWrite(SocketBase*) override { return 0; }
  int onSocketData(const char* data, int len, SocketBase* s) override {
    got.push_back({std::string(data, size_t(len)), s->ip, s->port});
    ++inCall;
    return len;
  }
  void onClose(SocketBase*) override { ++closes; }
  void onConnected(SocketBase*) override {}
  std::vector<Datagram> got;
  int inCall = 0;
  int closes = 0;
};

// A plain UDP socket bound to 127.0.0.1 on a port of the system's choice.
struct Sender {
  int fd;
  uint16_t port;
  Sender() {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~Sender() { ::close(fd); }
  void sendTo(uint16_t to, const std::string& bytes) const {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(to);
    ASSERT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr),
              ssize_t(bytes.size()));
  }
  std::string receive() const {
    char buf[65536];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
  }
};

class UdpSocketTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    kivomobile::MachClock::instance()->tick();
    loop_ = std::make_unique<SelectorEPoll>();
    loop_->init();
  }
  void TearDown() override {
    loop_.reset();
    KivoTest::TearDown();
  }

  // Opens the socket and binds it to a loopback port (as the engines' owners do through fd()).
  uint16_t openBound(UdpSocket& s) {
    EXPECT_TRUE(s.open(htonl(INADDR_LOOPBACK), 9, true));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(s.fd(), reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
  }

  bool runUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5s) {
    return kivotest::pumpUntil(
        pred, [this] { loop_->runOnce(); }, limit);
  }

  std::unique_ptr<SelectorEPoll> loop_;
};

TEST_F(UdpSocketTest, BurstIsDeliveredInOneReadinessWithEachSource) {
  Collector collector;
  UdpSocket s(loop_.get());
  s.handler = &collector;
  const uint16_t port = openBound(s);
  EXPECT_EQ(s.events.load(), kEventRead);
  Sender a, b, c;
  a.sendTo(port, "one");
  b.sendTo(port, "two");
  c.sendTo(port, "three");
  // All three are queued before the loop looks: one onReadable drains them.
  EXPECT_EQ(s.onReadable(), 0);
  ASSERT_EQ(collector.got.size(), 3u);
  EXPECT_EQ(collector.got[0].bytes, "one");
  EXPECT_EQ(collector.got[0].port, a.port);
  EXPECT_EQ(collector.got[1].port, b.port);
  EXPECT_EQ(collector.got[2].bytes, "three");
  EXPECT_EQ(collector.got[2].port, c.port);
  EXPECT_EQ(collector.got[2].ip, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(s.port, c.port);  // the last source stays in the socket

  // Through the loop.
  for (int i = 0; i < 50; ++i) a.sendTo(port, "burst" + std::to_string(i));
  ASSERT_TRUE(runUntil([&] { return collector.got.size() == 53; }));
  EXPECT_EQ(collector.got.back().bytes, "burst49");
}

TEST_F(UdpSocketTest, LongDatagramIsCutAndEmptyOneEndsTheDrain) {
  Collector collector;
  UdpSocket s(loop_.get());
  s.handler = &collector;
  const uint16_t port = openBound(s);
  Sender a;
  a.sendTo(port, std::string(20000, 'L'));
  a.sendTo(port, "");
  a.sendTo(port, "after");
  s.onReadable();
  ASSERT_EQ(collector.got.size(), 1u);
  EXPECT_EQ(collector.got[0].bytes.size(), UdpSocket::kMaxDatagram);
  EXPECT_EQ(s.lastLength(), UdpSocket::kMaxDatagram);
  s.onReadable();  // the next readiness delivers what was behind the empty datagram
  ASSERT_EQ(collector.got.size(), 2u);
  EXPECT_EQ(collector.got[1].bytes, "after");
}

TEST_F(UdpSocketTest, SendsDatagramsAndPackets) {
  UdpSocket s(loop_.get());
  ASSERT_TRUE(s.open(0, 0, false));
  Sender peer;
  EXPECT_EQ(s.sendBin(htonl(INADDR_LOOPBACK), peer.port, "hello", 5), 5);
  EXPECT_EQ(peer.receive(), "hello");

  PTryPunch punch;
  punch.uid = 1;
  punch.seq = 2;
  EXPECT_EQ(s.sendPacket(htonl(INADDR_LOOPBACK), peer.port, punch, PTryPunch::uri), 18);
  const std::string got = peer.receive();
  EXPECT_EQ(kivotest::hex(got.data(), got.size()), "12 00 00 00 02 0C 52 00 C8 00 01 00 00 00 02 00 00 00");

  EXPECT_EQ(s.sendBin(htonl(INADDR_LOOPBACK), 0, "x", 1), -1);
  EXPECT_EQ(s.sendPacket(htonl(INADDR_LOOPBACK), 0, punch, PTryPunch::uri), -1);
  EXPECT_EQ(s.getParamData(), nullptr);
}

TEST_F(UdpSocketTest, CloseAndReopen) {
  UdpSocket s(loop_.get());
  ASSERT_TRUE(s.open(0, 0, false));
  s.close();
  EXPECT_EQ(s.fd(), -1);
  EXPECT_EQ(s.sendBin(htonl(INADDR_LOOPBACK), 9, "x", 1), -1);
  ASSERT_TRUE(s.open(0, 0, false));
  EXPECT_NE(s.fd(), -1);
}

TEST_F(UdpSocketTest, OwnerMayDestroyTheSocketFromItsCallback) {
  class Destroyer : public Collector {
   public:
    int onSocketData(const char* data, int len, SocketBase* s) override {
      Collector::onSocketData(data, len, s);
      delete s;
      return len;
    }
  } handler;
  auto* s = new UdpSocket(loop_.get());
  s->handler = &handler;
  const uint16_t port = openBound(*s);
  Sender a;
  a.sendTo(port, "1");
  a.sendTo(port, "2");
  ASSERT_TRUE(runUntil([&] { return handler.got.size() == 1; }));
  loop_->runOnce();
  EXPECT_EQ(handler.got.size(), 1u);
}

}  // namespace
