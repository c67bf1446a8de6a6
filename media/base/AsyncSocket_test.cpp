#include "media/base/AsyncSocket.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <netinet/tcp.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "media/base/AnchorRegistry.h"
#include "media/base/MediaPlatform.h"
#include "platform/device/InterfaceAddresses.h"
#include "testing/fixture/KivoTest.h"
#include "testing/net/RefusedPort.h"
#include "testing/support/media/base/MediaTestHost.h"

using MediaLibrary::AsyncSocket;

namespace {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// The owner the sockets report to through the anchor registry.
struct Owner {
  struct Event {
    AsyncSocket* socket;
    int32_t kind;
    std::string data;
    int32_t length;
    int32_t result;
  };
  std::mutex mutex;
  std::vector<Event> events;

  static int32_t Callback(int32_t, void* owner, void* data, int32_t value, void* buffer, bool final) {
    if (final) return 0;
    auto* self = static_cast<Owner*>(owner);
    auto* event = static_cast<AsyncSocketEvent*>(buffer);
    std::string bytes;
    if (event->data && event->length > 0)
      bytes.assign(reinterpret_cast<const char*>(event->data), static_cast<size_t>(event->length));
    std::lock_guard<std::mutex> lock(self->mutex);
    self->events.push_back({static_cast<AsyncSocket*>(data), value, bytes, event->length, event->result});
    return 0;
  }

  std::vector<Event> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
  size_t count() { return snapshot().size(); }
};

// A plain server socket of the test's own.
struct Server {
  int fd = -1;
  uint16_t port = 0;

  explicit Server(int type, int backlog = 4) {
    fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = kLoopback;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (type == SOCK_STREAM) listen(fd, backlog);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~Server() {
    if (fd >= 0) close(fd);
  }
};

class AsyncSocketTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary();
    mediatest::ClearLines();
    id_ = AnchorRegistryAdd(Owner::Callback, &owner_);
  }
  void TearDown() override {
    AnchorRegistryRemove(id_, &owner_);
    KivoTest::TearDown();
  }

  bool waitForEvents(size_t n) {
    return runUntil([&] { return owner_.count() >= n; });
  }

  Owner owner_;
  int32_t id_ = 0;
};

std::string receiveSome(int fd) {
  char buffer[256];
  const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

TEST_F(AsyncSocketTest, TcpLoopbackConnectsCarriesDataAndReportsClosure) {
  Server server(SOCK_STREAM);
  AsyncSocket* socket = CreateAsyncSocket(MediaLibrary::kSocketTypeTcp, kLoopback, server.port, id_);
  EXPECT_EQ(socket->GetType(), MediaLibrary::kSocketTypeTcp);
  EXPECT_EQ(socket->GetRealSocket(), 0);
  ASSERT_EQ(socket->ConnectAsync(false), 0);
  ASSERT_TRUE(waitForEvents(1));
  auto events = owner_.snapshot();
  EXPECT_EQ(events[0].socket, socket);
  EXPECT_EQ(events[0].kind, MediaLibrary::kSocketEventConnection);
  EXPECT_EQ(events[0].result, 0);
  EXPECT_EQ(socket->GetState(), MediaLibrary::kSocketStateConnected);
  EXPECT_EQ(socket->ConnectAsync(false), kSocketBusy);

  const int peer = accept(server.fd, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  EXPECT_EQ(socket->SendData(reinterpret_cast<const uint8_t*>("hello"), 5), 0);
  EXPECT_EQ(receiveSome(peer), "hello");
  EXPECT_EQ(socket->SendData(nullptr, 5), 0);

  ASSERT_EQ(send(peer, "world", 5, 0), 5);
  ASSERT_TRUE(waitForEvents(2));
  events = owner_.snapshot();
  EXPECT_EQ(events[1].kind, MediaLibrary::kSocketEventData);
  EXPECT_EQ(events[1].data, "world");
  EXPECT_EQ(events[1].result, 0);

  int noDelay = 0;
  socklen_t noDelayLength = sizeof noDelay;
  ASSERT_EQ(getsockopt(socket->GetRealSocket(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &noDelayLength), 0);
  EXPECT_NE(noDelay, 0);  // small writes go out at once

  close(peer);
  ASSERT_TRUE(waitForEvents(3));
  events = owner_.snapshot();
  EXPECT_EQ(events[2].kind, MediaLibrary::kSocketEventClosed);
  EXPECT_EQ(events[2].length, 0);
  EXPECT_EQ(events[2].result, kSocketClosed);
  EXPECT_EQ(socket->GetState(), MediaLibrary::kSocketStateIdle);
  EXPECT_EQ(socket->GetRealSocket(), 0);
  EXPECT_EQ(socket->SendData(reinterpret_cast<const uint8_t*>("x"), 1), kSocketNotConnected);
  ReleaseAsyncSocket(socket);
}

TEST_F(AsyncSocketTest, FailedBackgroundConnectIsReportedAsFailure) {
  const kivotest::RefusedPort closed;
  AsyncSocket* socket = CreateAsyncSocket(MediaLibrary::kSocketTypeTcp, kLoopback, closed.port(), id_);
  ASSERT_EQ(socket->ConnectAsync(false), 0);
  ASSERT_TRUE(waitForEvents(1));
  auto events = owner_.snapshot();
  EXPECT_EQ(events[0].kind, MediaLibrary::kSocketEventConnection);
  EXPECT_EQ(events[0].result, kSocketFailure);
  EXPECT_EQ(socket->GetState(), MediaLibrary::kSocketStateIdle);
  EXPECT_EQ(socket->GetRealSocket(), 0);
  // Idle again: it may try once more.
  EXPECT_EQ(socket->ConnectAsync(false), 0);
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(owner_.snapshot()[1].result, kSocketFailure);
  ReleaseAsyncSocket(socket);
}

TEST_F(AsyncSocketTest, ConnectingTcpSocketRefusesSendAndSecondConnect) {
  // A listener with a full accept queue leaves the next connect waiting.
  Server server(SOCK_STREAM, 0);
  int queued[2];
  for (int& fd : queued) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = kLoopback;
    a.sin_port = htons(server.port);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  AsyncSocket* socket = CreateAsyncSocket(MediaLibrary::kSocketTypeTcp, kLoopback, server.port, id_);
  ASSERT_EQ(socket->ConnectAsync(false), 0);
  EXPECT_EQ(socket->GetState(), MediaLibrary::kSocketStateConnecting);
  EXPECT_EQ(socket->SendData(reinterpret_cast<const uint8_t*>("x"), 1), kSocketNotConnected);
  EXPECT_EQ(socket->ConnectAsync(false), kSocketBusy);
  ReleaseAsyncSocket(socket);  // released while the thread still watches its connect
  for (int fd : queued) close(fd);
  EXPECT_EQ(owner_.count(), 0u);
}

TEST_F(AsyncSocketTest, UdpLoopbackThroughTheSocketThread) {
  Server peer(SOCK_DGRAM);
  AsyncSocket* socket = CreateAsyncSocket(MediaLibrary::kSocketTypeUdp, kLoopback, peer.port, id_);
  uint16_t local = 0;
  for (uint16_t port = 20000 + static_cast<uint16_t>(getpid() % 10000); port < 32766 && !local; ++port)
    if (socket->SetP2PUDPPort(port)) local = port;
  ASSERT_NE(local, 0);
  // UDP may send before its connection report.
  ASSERT_EQ(socket->ConnectAsync(true), 0);
  EXPECT_EQ(socket->SendData(reinterpret_cast<const uint8_t*>("ping"), 4), 0);
  EXPECT_EQ(receiveSome(peer.fd), "ping");
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(owner_.snapshot()[0].kind, MediaLibrary::kSocketEventConnection);
  EXPECT_EQ(owner_.snapshot()[0].result, 0);
  EXPECT_EQ(socket->GetState(), MediaLibrary::kSocketStateConnected);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = kLoopback;
  to.sin_port = htons(local);
  ASSERT_EQ(sendto(peer.fd, "pong", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(owner_.snapshot()[1].kind, MediaLibrary::kSocketEventData);
  EXPECT_EQ(owner_.snapshot()[1].data, "pong");
  uint32_t fromAddress = 0;
  uint16_t fromPort = 0;
  socket->GetLastFromAddr(&fromAddress, &fromPort);
  EXPECT_EQ(fromAddress, kLoopback);
  EXPECT_EQ(fromPort, peer.port);

  // A datagram to any address.
  Server other(SOCK_DGRAM);
  EXPECT_EQ(socket->SendDataTo(reinterpret_cast<const uint8_t*>("to"), 2, kLoopback, other.port, false), 0);
  EXPECT_EQ(receiveSome(other.fd), "to");
  ReleaseAsyncSocket(socket);
}

namespace {

// Holds the socket thread once, between noting the descriptors it watches and waiting on them, until the
// test lets it go.
struct PassGate {
  std::mutex mutex;
  std::condition_variable cv;
  bool armed = false;
  bool held = false;
  bool released = false;

  static PassGate& get() {
    static PassGate gate;
    return gate;
  }
  static void hook() {
    PassGate& g = get();
    std::unique_lock<std::mutex> lock(g.mutex);
    if (!g.armed) return;
    g.armed = false;
    g.held = true;
    g.cv.notify_all();
    g.cv.wait(lock, [&] { return g.released; });
  }
  // Arms the gate, nudges the thread into a new pass and waits until it is held there.
  bool hold(const std::function<void()>& nudge) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      armed = true;
      held = released = false;
    }
    SetAsyncSocketPassHook(&PassGate::hook);
    nudge();
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return held; });
  }
  void release() {
    SetAsyncSocketPassHook(nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    armed = false;
    released = true;
    cv.notify_all();
  }
};

uint16_t localPortOf(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

}  // namespace

// A UDP socket is released and a new one takes up its descriptor number while the socket thread still watches
// that number for the old one; a datagram for the new socket arrives at once. It must reach the new socket,
// not be read away and dropped.
TEST_F(AsyncSocketTest, DatagramForANewSocketOnAReusedDescriptorIsKeptForIt) {
  Server peer(SOCK_DGRAM);
  AsyncSocket* old = CreateAsyncSocket(MediaLibrary::kSocketTypeUdp, kLoopback, peer.port, id_);
  ASSERT_EQ(old->ConnectAsync(false), 0);
  ASSERT_TRUE(waitForEvents(1));
  const int descriptor = old->GetRealSocket();
  // The held pass watches `descriptor` for the old socket (a clock move wakes the thread).
  ASSERT_TRUE(PassGate::get().hold([&] { clock().advance(std::chrono::milliseconds(1)); }));

  ReleaseAsyncSocket(old);
  AsyncSocket* fresh = CreateAsyncSocket(MediaLibrary::kSocketTypeUdp, kLoopback, peer.port, id_);
  ASSERT_EQ(fresh->ConnectAsync(false), 0);
  ASSERT_EQ(fresh->GetRealSocket(), descriptor);  // the lowest free number: the one just released
  ASSERT_EQ(fresh->SendData(reinterpret_cast<const uint8_t*>("login"), 5), 0);  // gives it a local port
  EXPECT_EQ(receiveSome(peer.fd), "login");
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = kLoopback;
  to.sin_port = htons(localPortOf(descriptor));
  ASSERT_EQ(sendto(peer.fd, "answer", 6, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 6);
  PassGate::get().release();  // the pass goes on, finding the descriptor readable

  ASSERT_TRUE(waitForEvents(3));
  const auto events = owner_.snapshot();
  EXPECT_EQ(events[1].socket, fresh);
  EXPECT_EQ(events[1].kind, MediaLibrary::kSocketEventConnection);
  EXPECT_EQ(events[2].socket, fresh);
  EXPECT_EQ(events[2].kind, MediaLibrary::kSocketEventData);
  EXPECT_EQ(events[2].data, "answer");
  ReleaseAsyncSocket(fresh);
}

TEST_F(AsyncSocketTest, PortProbeFailsForAPortInUse) {
  Server taken(SOCK_DGRAM);
  AsyncSocket* socket = CreateAsyncSocket(MediaLibrary::kSocketTypeUdp, kLoopback, 9, id_);
  EXPECT_FALSE(socket->SetP2PUDPPort(taken.port));
  EXPECT_TRUE(mediatest::HasLine("SetP2PUDPPort, socket bind error: -1"));
  ReleaseAsyncSocket(socket);
}

TEST_F(AsyncSocketTest, SendingWithoutADescriptorOrOnTheWrongType) {
  AsyncSocket* udp = CreateAsyncSocket(MediaLibrary::kSocketTypeUdp, kLoopback, 9, id_);
  EXPECT_EQ(udp->SendDataTo(reinterpret_cast<const uint8_t*>("x"), 1, kLoopback, 9, true),
            kSocketFailure);
  EXPECT_TRUE(mediatest::HasLine("socket was already closed."));
  AsyncSocket* tcp = CreateAsyncSocket(MediaLibrary::kSocketTypeTcp, kLoopback, 9, id_);
  EXPECT_EQ(tcp->SendData(reinterpret_cast<const uint8_t*>("x"), 1), kSocketNotConnected);
  ReleaseAsyncSocket(udp);
  ReleaseAsyncSocket(tcp);
  ReleaseAsyncSocket(nullptr);
}

TEST_F(AsyncSocketTest, DescriptorClosedBehindTheThreadsBackIsReportedClosed) {
  Server peer(SOCK_DGRAM);
  AsyncSocket* socket = CreateAsyncSocket(MediaLibrary::kSocketTypeUdp, kLoopback, peer.port, id_);
  ASSERT_EQ(socket->ConnectAsync(false), 0);
  ASSERT_TRUE(waitForEvents(1));
  close(socket->GetRealSocket());
  clock().advance(std::chrono::milliseconds(1));  // wakes the socket thread (select() does not see a close)
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(owner_.snapshot()[1].kind, MediaLibrary::kSocketEventClosed);
  EXPECT_EQ(owner_.snapshot()[1].result, kSocketClosed);
  EXPECT_EQ(socket->GetRealSocket(), 0);
  ReleaseAsyncSocket(socket);
}

TEST_F(AsyncSocketTest, AddressTexts) {
  AsyncSocket* socket = CreateAsyncSocket(MediaLibrary::kSocketTypeTcp, inet_addr("10.0.0.1"), 8080, id_);
  char text[64];
  EXPECT_EQ(socket->FormatRemoteAddr(text, 63), kBaseBufferTooSmall);
  EXPECT_EQ(socket->FormatRemoteAddr(nullptr, 64), kBaseBufferTooSmall);
  EXPECT_EQ(socket->FormatRemoteAddr(text, 64), 0);
  EXPECT_STREQ(text, "[10.0.0.1:8080]");
  uint32_t address = 0;
  uint16_t port = 0;
  socket->GetRemoteAddr(&address, &port);
  socket->GetRemoteAddr(nullptr, nullptr);
  EXPECT_EQ(address, inet_addr("10.0.0.1"));
  EXPECT_EQ(port, 8080);
  EXPECT_EQ(socket->GetNetworkType(), 0);
  EXPECT_EQ(socket->GetSignalLevel(), 0);
  ReleaseAsyncSocket(socket);

  const uint32_t ports[] = {80, 443, 8000};
  char list[36];
  EXPECT_EQ(FormatServerAddrList(list, 35, ports, 3), -1);
  EXPECT_STREQ(list, "");
  EXPECT_EQ(FormatServerAddrList(list, 36, ports, 3), 0);
  EXPECT_STREQ(list, " 80 443 8000");
  EXPECT_EQ(FormatServerAddrList(list, 36, nullptr, 3), -1);
  EXPECT_EQ(FormatServerAddrList(list, 36, ports, 0), -1);
  EXPECT_EQ(FormatServerAddrList(nullptr, 36, ports, 3), -1);
}

TEST_F(AsyncSocketTest, LocalAddressIsTheFirstNonLoopbackInterfaceAddress) {
  using platform::InterfaceAddress;
  // An interface of the phone with one address (4 bytes IPv4, 16 bytes IPv6).
  auto interface = [](const char* name, unsigned flags, platform::Bytes address) {
    InterfaceAddress e;
    std::tie(e.name, e.flags, e.address) = std::tie(name, flags, address);
    e.family = address.size() == 4 ? InterfaceAddress::Family::IPv4 : InterfaceAddress::Family::IPv6;
    return e;
  };
  const unsigned up = IFF_UP | IFF_RUNNING;
  const InterfaceAddress loopback = interface("lo0", up | IFF_LOOPBACK, {127, 0, 0, 1});
  platform::InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{
      loopback, interface("en0", up, platform::Bytes(16, 0xFE)), interface("en0", up, {192, 0, 2, 7}),
      interface("pdp_ip0", up, {198, 51, 100, 9})});
  AsyncSocket* socket = CreateAsyncSocket(MediaLibrary::kSocketTypeUdp, kLoopback, 9, id_);
  const uint8_t expected[4] = {192, 0, 2, 7};
  uint32_t network;
  memcpy(&network, expected, 4);
  EXPECT_EQ(socket->GetLocalIP(), network);
  EXPECT_TRUE(mediatest::HasLine(" AsyncSocketImp::GetLocalIP, lcoalIp: 192.0.2.7"));

  // Only loopback, or no list at all: no address.
  platform::InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{loopback});
  EXPECT_EQ(socket->GetLocalIP(), 0u);
  platform::InterfaceAddresses::setListingFails(true);
  EXPECT_EQ(socket->GetLocalIP(), 0u);
  EXPECT_EQ(mediatest::CountLines("no local IPv4 address."), 2);
  ReleaseAsyncSocket(socket);
  platform::InterfaceAddresses::reset();
}

// ---- Timers ----

namespace {

class CountingTimer : public MediaLibrary::ITimerHandler {
 public:
  ~CountingTimer() override { UnregisterTimerHandler(this); }  // before this object is half gone
  void Timer(uint32_t now) override {
    last = now;
    ++fired;
    if (deleteSelf) delete this;
  }
  std::atomic<int> fired{0};
  std::atomic<uint32_t> last{0};
  bool deleteSelf = false;
};

}  // namespace

std::atomic<int> g_socketPasses{0};
void countSocketPass() { ++g_socketPasses; }

class AsyncSocketTimerTest : public AsyncSocketTest {
 protected:
  // The socket thread's last pass may lie anywhere on the clock (earlier tests, other clocks): step until a
  // pass happens, so every test starts with a pass at the current time.
  void SetUp() override {
    AsyncSocketTest::SetUp();
    CountingTimer sync;
    sync.InitTimer(0, PlatTickCountMs());
    const auto end = std::chrono::steady_clock::now() + kivotest::kEventWait;
    while (sync.fired == 0 && std::chrono::steady_clock::now() < end) {
      step(50);
      runUntil([&] { return sync.fired > 0; }, std::chrono::milliseconds(300));
    }
    ASSERT_GT(sync.fired, 0);
    SetAsyncSocketPassHook(&countSocketPass);
  }
  void TearDown() override {
    SetAsyncSocketPassHook(nullptr);
    AsyncSocketTest::TearDown();
  }

  // Moves the clock, which wakes the socket thread for a pass.
  void step(int ms) { clock().advance(std::chrono::milliseconds(ms)); }
  bool waitFired(CountingTimer& t, int n) {
    return runUntil([&] { return t.fired >= n; });
  }
  // Returns once the socket thread has run a whole timer round at the current clock time. It is woken twice
  // (a microsecond's move wakes it and leaves the millisecond tick alone); the pass counted after the second
  // wake-up began after the end of the first one, which ended after this call began.
  void settle() {
    for (int i = 0; i < 2; ++i) {
      const int seen = g_socketPasses;
      clock().advance(std::chrono::microseconds(1));
      ASSERT_TRUE(kivotest::waitUntil([&] { return g_socketPasses > seen; }));
    }
  }
};

TEST_F(AsyncSocketTimerTest, TimerFiresOnceItsIntervalHasPassed) {
  CountingTimer timer;
  const uint32_t start = PlatTickCountMs();
  timer.InitTimer(1000, start);
  step(60);  // a pass, but too early for this timer
  settle();
  step(60);
  settle();
  EXPECT_EQ(timer.fired, 0);
  step(880);
  ASSERT_TRUE(waitFired(timer, 1));
  EXPECT_EQ(timer.last, start + 1000);
  step(500);
  settle();
  EXPECT_EQ(timer.fired, 1);
  step(500);
  ASSERT_TRUE(waitFired(timer, 2));
  EXPECT_EQ(timer.last, start + 2000);
}

TEST_F(AsyncSocketTimerTest, ZeroIntervalFiresOnEveryPassAndDoubleRegistrationOnce) {
  CountingTimer timer;
  timer.InitTimer(0, PlatTickCountMs());
  RegisterTimerHandler(&timer);  // already there: still once per pass
  for (int pass = 1; pass <= 3; ++pass) {
    step(50);
    ASSERT_TRUE(waitFired(timer, pass));
    settle();
    EXPECT_EQ(timer.fired, pass);
  }
}

TEST_F(AsyncSocketTimerTest, PassesComeAtMostEvery50Ms) {
  CountingTimer timer;
  timer.InitTimer(0, PlatTickCountMs());
  step(50);
  ASSERT_TRUE(waitFired(timer, 1));
  step(20);
  settle();
  step(20);
  settle();
  EXPECT_EQ(timer.fired, 1);
  step(10);
  ASSERT_TRUE(waitFired(timer, 2));
}

TEST_F(AsyncSocketTimerTest, HandlerMayDeleteItselfDuringThePass) {
  auto* doomed = new CountingTimer;
  doomed->deleteSelf = true;
  doomed->InitTimer(0, PlatTickCountMs());
  CountingTimer witness;
  witness.InitTimer(0, PlatTickCountMs());
  step(50);
  ASSERT_TRUE(waitFired(witness, 1));
  step(50);
  ASSERT_TRUE(waitFired(witness, 2));  // the pass goes on without the deleted handler
}

TEST(ITimerHandlerTest, CheckUsesTheUnsignedDifference) {
  struct Probe : MediaLibrary::ITimerHandler {
    void Timer(uint32_t now) override { fired.push_back(now); }
    void Set(uint32_t interval, uint32_t last) {
      iInterval = interval;
      iLastFire = last;
    }
    std::vector<uint32_t> fired;
  } probe;
  probe.Set(100, 0xFFFFFFC0u);  // 64 ms before the clock wraps
  probe.TimerCheck(20);         // 84 ms later
  EXPECT_TRUE(probe.fired.empty());
  probe.TimerCheck(36);         // 100 ms later
  EXPECT_EQ(probe.fired, std::vector<uint32_t>{36});
}

namespace {

// An owner whose handler, on the socket thread, has another thread release the socket it was handed (as a
// call tear-down does) and then goes on using that socket.
struct ReleasingOwner {
  std::atomic<bool> released{false};
  std::atomic<int32_t> typeAfterRelease{-1};

  static int32_t Callback(int32_t, void* owner, void* data, int32_t value, void*, bool final) {
    auto* self = static_cast<ReleasingOwner*>(owner);
    if (final || value != MediaLibrary::kSocketEventData || self->released) return 0;
    auto* socket = static_cast<AsyncSocket*>(data);
    std::thread([socket] { ReleaseAsyncSocket(socket); }).join();
    self->released = true;
    self->typeAfterRelease = socket->GetType();
    uint32_t address = 0;
    uint16_t port = 0;
    socket->GetLastFromAddr(&address, &port);
    return 0;
  }
};

}  // namespace

TEST_F(AsyncSocketTest, ASocketReleasedWhileItsHandlerRunsLivesUntilTheHandlerReturns) {
  ReleasingOwner releasing;
  const int32_t id = AnchorRegistryAdd(ReleasingOwner::Callback, &releasing);
  Server peer(SOCK_DGRAM);
  AsyncSocket* socket = CreateAsyncSocket(MediaLibrary::kSocketTypeUdp, kLoopback, peer.port, id);
  uint16_t local = 0;
  for (uint16_t port = 21000 + static_cast<uint16_t>(getpid() % 10000); port < 32766 && !local; ++port)
    if (socket->SetP2PUDPPort(port)) local = port;
  ASSERT_NE(local, 0);
  ASSERT_EQ(socket->ConnectAsync(true), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = kLoopback;
  to.sin_port = htons(local);
  ASSERT_EQ(sendto(peer.fd, "pong", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);
  ASSERT_TRUE(runUntil([&] { return releasing.typeAfterRelease.load() != -1; }));
  EXPECT_EQ(releasing.typeAfterRelease.load(), MediaLibrary::kSocketTypeUdp);
  // The released socket's port is free again once the thread has let go of the socket.
  ASSERT_TRUE(runUntil(
      [&] {
        AsyncSocket* probe = CreateAsyncSocket(MediaLibrary::kSocketTypeUdp, kLoopback, peer.port, -1);
        const bool bound = probe->SetP2PUDPPort(local);
        ReleaseAsyncSocket(probe);
        return bound;
      },
      std::chrono::seconds(5)));
  AnchorRegistryRemove(id, &releasing);
}
