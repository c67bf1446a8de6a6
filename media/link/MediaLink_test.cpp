// The media link against the loopback media proxy over real sockets. The link's tick runs on the media
// library's serial queue under the manual clock: advanceMs moves the clock and waits until the due ticks
// have run; answers of the proxy arrive in real time and are awaited with runUntil.
#include "media/link/MediaLink.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/base/AnchorRegistry.h"
#include "media/base/MediaPlatform.h"
#include "media/base/TaskQueue.h"
#include "media/protocol/MediaProxyLink.h"
#include "media/protocol/PeerNode.h"
#include "media/startup/MediaStartup.h"
#include "platform/core/Dispatch.h"
#include "platform/device/InterfaceAddresses.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace {

using kivotest::MediaProxyPeer;
using kivotest::ProxyKeyExchangePlan;
using kivotest::ProxyLoginPlan;
using kivotest::ProxyMessage;
using kivotest::ProxyPingPlan;
using kivotest::ProxyTransport;
using MediaLibrary::MediaSrvAddr;
namespace uri = kivotest::proxyuri;

constexpr uint32_t kUid = 1001;
constexpr uint32_t kSid = 2002;
constexpr uint32_t kSsid = 3003;
constexpr uint32_t kJoined = 77;
const std::string kCookie = "cookie-of-the-session";
constexpr int32_t kTcp = MediaLibrary::kSocketTypeTcp;
constexpr int32_t kUdp = MediaLibrary::kSocketTypeUdp;

uint32_t ipOf(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

struct OwnerEvent {
  int32_t id = 0;
  int32_t socketType = 0;
  bool isLogin = false;
  int32_t reason = 0;
  uint32_t uri = 0;
  uint32_t value = 0;
  uint32_t fromIp = 0;
  uint16_t fromPort = 0;
};

// The owner of the links: records every event and every call of the session services the link makes.
class RecordingOwner : public MediaLinkOwner, public MediaLinkP2PManager {
 public:
  static int32_t Callback(int32_t, void* self, void* data, int32_t value, void* buffer, bool final) {
    if (final || !buffer) return 0;
    auto* owner = static_cast<RecordingOwner*>(self);
    const auto* param = static_cast<const MediaLinkMsgParam*>(buffer);
    OwnerEvent e{value, param->socketType, param->isLogin, param->reason,
                 param->protocol ? param->protocol->GetUri() : 0, param->value, param->fromIp, param->fromPort};
    std::function<void(MediaLink*, const OwnerEvent&)> hook;
    {
      std::lock_guard<std::mutex> lock(owner->mutex);
      owner->events.push_back(e);
      hook = owner->onEvent;
    }
    if (hook) hook(static_cast<MediaLink*>(data), e);
    return 0;
  }

  std::vector<OwnerEvent> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
  size_t count(int32_t id, int32_t socketType = 0, int isLogin = -1) {
    size_t n = 0;
    for (const OwnerEvent& e : snapshot())
      if (e.id == id && (socketType == 0 || e.socketType == socketType) && (isLogin < 0 || e.isLogin == bool(isLogin)))
        ++n;
    return n;
  }
  size_t countProtocol(uint32_t uri, int32_t socketType = 0) {
    size_t n = 0;
    for (const OwnerEvent& e : snapshot())
      if (e.id == kMediaLinkMsgProtocol && e.uri == uri && (socketType == 0 || e.socketType == socketType)) ++n;
    return n;
  }
  std::vector<std::string> callLog() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex);
    events.clear();
    calls.clear();
  }

  bool IsP2PFlagOn() override { return p2pFlag; }
  bool IsP2PAllowed() override { return p2pAllowed; }
  void ResubscribeStream(uint32_t appId, int32_t flag) override {
    note("resubscribe " + std::to_string(appId) + " " + std::to_string(flag));
  }
  MediaLinkP2PManager* GetAppP2PManager(uint32_t appId) override {
    if (onP2PManager) onP2PManager();
    return appId ? this : nullptr;
  }
  void FinishTimeSync(uint32_t uid, uint32_t proxyTime, uint32_t, uint32_t) override {
    note("sync " + std::to_string(uid) + " " + std::to_string(proxyTime));
  }
  void OnOwnAddressReported(uint32_t, uint16_t) override { note("own address"); }
  void ClearPeerNodes() override { note("clear peers"); }
  void RequestPeersFromProxy() override { note("request peers"); }
  void SetPeerType(uint8_t peerType) override { note("peer type " + std::to_string(peerType)); }

  std::atomic<bool> p2pFlag{false};
  std::atomic<bool> p2pAllowed{false};
  std::function<void(MediaLink*, const OwnerEvent&)> onEvent;
  std::function<void()> onP2PManager;  // runs on the link's thread, in the call

 private:
  void note(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
  }
  std::mutex mutex;
  std::vector<OwnerEvent> events;
  std::vector<std::string> calls;
};

class FakeStore : public MediaLinkSessionStore {
 public:
  MediaLinkPingRecord GetPeerPingInfo(uint32_t) override { return {41, 9, true}; }
  void SetPluginPingValue(uint32_t, uint32_t value) override { pingValue = value; }
  uint32_t GetPluginValue(uint32_t) override { return 5; }
  void SetVideoLoginTime(uint32_t) override {}
  void ClearForegroundTick() override {}
  void SetOwnWanIp(uint32_t ip) override {
    wanIp = ip;
    ++loginTimes;
  }
  void SetOwnWanPort(uint16_t port) override { wanPort = port; }

  std::atomic<uint32_t> pingValue{0};
  std::atomic<int> loginTimes{0};
  std::atomic<uint32_t> wanIp{0};
  std::atomic<uint16_t> wanPort{0};
};

// A message that marshals to nothing.
class EmptyMessage : public ProtocolBase {
 public:
  EmptyMessage() : ProtocolBase(MakeUri(1), 0) {}
  uint32_t Serialize(void*, uint32_t) override { return 0; }
};

int destroyedLinks() {
  int n = 0;
  for (const auto& line : mediatest::Lines())
    if (line.text.rfind("MediaLink::~MediaLink", 0) == 0) ++n;
  return n;
}

MediaSrvAddr srvOf(const MediaProxyPeer& peer) {
  MediaSrvAddr a;
  a.ip = peer.address();
  for (uint16_t port : peer.tcpPorts()) a.tcpPorts[a.tcpPortCount++] = port;
  for (uint16_t port : peer.udpPorts()) a.udpPorts[a.udpPortCount++] = port;
  return a;
}

class MediaLinkTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
    mediatest::ClearLines();
    platform::InterfaceAddress lo;
    lo.name = "lo0";
    lo.systemName = "lo";
    lo.flags = IFF_UP | IFF_RUNNING | IFF_LOOPBACK;
    lo.address = {127, 0, 0, 1};
    platform::InterfaceAddress en0;
    en0.name = "en0";
    en0.systemName = "eth0";
    en0.flags = IFF_UP | IFF_RUNNING;
    en0.address = {10, 1, 2, 3};
    platform::InterfaceAddresses::setOverride(std::vector<platform::InterfaceAddress>{lo, en0});
    SetMediaLinkSessionStore(&store);
    ownerAnchor = AnchorRegistryAdd(&RecordingOwner::Callback, &owner);
    ASSERT_TRUE(proxy.start({0}, {0, 0, 0}));
  }

  void TearDown() override {
    const int released = int(links.size()) + releasedByTest;
    for (MediaLink* link : links) link->Release();
    links.clear();
    // Every link is gone before the owner and the proxy are.
    EXPECT_TRUE(runUntil([&] { return destroyedLinks() >= released; }));
    proxy.stop();
    AnchorRegistryRemove(ownerAnchor, &owner);
    SetMediaLinkSessionStore(nullptr);
    platform::InterfaceAddresses::setOverride(std::nullopt);
    if (HasFailure())
      for (const auto& line : mediatest::Lines())
        if (line.module == 1002 || line.module == 100) fprintf(stderr, "  | %s\n", line.text.c_str());
    if (HasFailure())
      for (const auto& m : proxy.received())
        fprintf(stderr, "  proxy got %u %s port %u session %llu ciphered %d decoded %d len %zu\n", m.uri >> 8,
                m.transport == ProxyTransport::Tcp ? "tcp" : "udp", m.listenerPort, (unsigned long long)m.session,
                m.ciphered, m.decoded, m.packet.size());
    KivoTest::TearDown();
  }

  MediaLink* newLink(uint32_t appId = 0, uint32_t version = 0) {
    auto* link = new MediaLink(kUid, appId, kSid, kSsid, kJoined, kCookie.data(), uint32_t(kCookie.size()), version,
                               ownerAnchor, &owner);
    links.push_back(link);
    return link;
  }
  void release(MediaLink* link) {
    links.erase(std::remove(links.begin(), links.end(), link), links.end());
    ++releasedByTest;
    link->Release();
  }

  bool waitState(MediaLink* link, int32_t state) {
    if (!runUntil([&] { return link->GetLinkState() == state; })) return false;
    settle(link);
    return true;
  }
  // A state shows before the change that made it has finished (its tick scheduled): an operation that takes
  // the link's lock waits for that.
  static void settle(MediaLink* link) {
    uint32_t address = 0;
    uint16_t port = 0;
    link->GetLoginAddr(kTcp, &address, &port);
  }
  // Moves the manual clock and lets every tick that fell due run.
  void advanceMs(uint32_t ms) {
    clock().advance(std::chrono::milliseconds(ms));
    platform::DispatchQueue::drainAll();
    // The ticks that fell due are on the library's serial queue now: a marker behind them shows they ran.
    std::atomic<bool> done{false};
    TaskQueueDispatchSerial([](uint64_t, void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &done,
                            0, MediaLibrary::kTaskPriorityDefault, 0);
    EXPECT_TRUE(runUntil([&] { return done.load(); }));
  }
  // Moves the clock a second at a time, each second's pings answered before the next: moved on in one
  // burst, the clock outruns the proxy's answers on a loaded machine and the link drops its points.
  void advanceAnsweringPings(MediaLink* link, uint32_t ms) {
    for (uint32_t done = 0; done < ms; done += 1000) {
      advanceMs(std::min(1000u, ms - done));
      EXPECT_TRUE(runUntil([&] { return link->GetTcpPingMisses() == 0 && link->GetUdpPingMisses() == 0; }))
          << "the proxy's answer to a ping was not read";
    }
  }
  // Logs in over TCP (and UDP unless onlyTcp) and waits for the owner's events.
  void logIn(MediaLink* link, bool onlyTcp = false) {
    link->UpdateSrvAddrs({srvOf(proxy)});
    ASSERT_TRUE(link->EnableLogin(true, onlyTcp));
    const size_t logins = onlyTcp ? 1 : 2;
    ASSERT_TRUE(runUntil([&] { return owner.count(kMediaLinkMsgLoginChanged, 0, 1) == logins; }));
    ASSERT_EQ(link->GetLinkState(), onlyTcp ? kLinkStateTCPLogined : kLinkStateUDPLogined);
  }
  uint64_t keyedSession(const MediaProxyPeer& peer) {
    for (const auto& s : peer.sessions())
      if (s.open && s.keyed) return s.id;
    return 0;
  }

  RecordingOwner owner;
  FakeStore store;
  int32_t ownerAnchor = -1;
  MediaProxyPeer proxy;
  std::vector<MediaLink*> links;
  int releasedByTest = 0;
};

TEST_F(MediaLinkTest, AudioLinkLogsInOverRc4ThenOverUdpAndReportsEachLogin) {
  proxy.setLogin([](const ProxyMessage&) {
    ProxyLoginPlan plan;
    plan.recorderPort = 4321;
    return plan;
  });
  MediaLink* link = newLink();
  logIn(link);

  const auto keys = proxy.receivedUri(uri::kExchangeKey);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_FALSE(keys[0].ciphered);
  EXPECT_EQ(keys[0].modulus.size(), 64u);
  EXPECT_EQ(keys[0].exponent, std::string("\x03", 1));

  const auto logins = proxy.receivedUri(uri::kLoginMedia2);
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[0].transport, ProxyTransport::Tcp);
  EXPECT_TRUE(logins[0].ciphered);
  EXPECT_TRUE(logins[0].decoded);
  EXPECT_EQ(logins[0].uid, kUid);
  EXPECT_EQ(logins[0].sid, kSid);
  EXPECT_EQ(logins[0].joinedTime, kJoined);
  EXPECT_EQ(logins[0].cookie, kCookie);
  EXPECT_EQ(logins[1].transport, ProxyTransport::Udp);
  EXPECT_FALSE(logins[1].ciphered);
  EXPECT_EQ(logins[1].listenerPort, proxy.udpPorts()[0]);

  // Every TCP login is followed at once by a UDP-only leave over the new TCP point, before the UDP login.
  const auto all = proxy.received();
  size_t leaveAt = all.size(), udpLoginAt = all.size();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].uri == uri::kLeaveMediaUdp && leaveAt == all.size()) leaveAt = i;
    if (all[i].uri == uri::kLoginMedia2 && all[i].transport == ProxyTransport::Udp) udpLoginAt = i;
  }
  ASSERT_LT(leaveAt, all.size());
  EXPECT_LT(leaveAt, udpLoginAt);
  EXPECT_TRUE(all[leaveAt].ciphered);
  EXPECT_EQ(proxy.countUri(uri::kLeaveMediaTcp), 0u);

  // The login answer reaches the owner before the login event, for each point.
  std::vector<std::pair<int32_t, int32_t>> seen;
  for (const OwnerEvent& e : owner.snapshot()) seen.emplace_back(e.id, e.socketType);
  const std::vector<std::pair<int32_t, int32_t>> expected = {{kMediaLinkMsgProtocol, kTcp},
                                                            {kMediaLinkMsgLoginChanged, kTcp},
                                                            {kMediaLinkMsgProtocol, kUdp},
                                                            {kMediaLinkMsgLoginChanged, kUdp}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(owner.countProtocol(uri::kLoginMediaRes2), 2u);

  EXPECT_EQ(link->GetRecorderListenPort(), 4321);
  EXPECT_TRUE(link->IsLinkReady(kTcp));
  EXPECT_TRUE(link->IsLinkReady(kUdp));
  EXPECT_FALSE(link->IsLinkReady(3));
  uint32_t address = 0;
  uint16_t port = 0;
  ASSERT_TRUE(link->GetLoginAddr(kUdp, &address, &port));
  EXPECT_EQ(address, proxy.address());
  EXPECT_EQ(port, proxy.udpPorts()[0]);

  uint32_t sent = 0, received = 0;
  link->GetAccumulatedNetworkTraffic(&sent, &received, true);
  EXPECT_GT(sent, 0u);
  EXPECT_GT(received, 0u);
  link->GetAccumulatedNetworkTraffic(&sent, &received, true);
  EXPECT_EQ(sent, 0u);
  EXPECT_EQ(received, 0u);
}

TEST_F(MediaLinkTest, VideoLoginsCarryTheInterfaceAddressOnUdpOnly) {
  owner.p2pFlag = true;
  owner.p2pAllowed = true;
  MediaLink* link = newLink(7, 2);
  logIn(link);

  const auto logins = proxy.receivedUri(uri::kLoginVideo3);
  ASSERT_EQ(logins.size(), 2u);
  const ProxyMessage& tcp = logins[0];
  EXPECT_TRUE(tcp.decoded);
  EXPECT_EQ(tcp.transport, ProxyTransport::Tcp);
  EXPECT_EQ(tcp.localIp, 0u);
  EXPECT_EQ(tcp.localPort, 0u);
  EXPECT_EQ(tcp.sid, 0u);
  EXPECT_EQ(tcp.appId, 7u);
  EXPECT_EQ(tcp.subSid, kSsid);
  EXPECT_EQ(tcp.platformType, 3u);
  EXPECT_EQ(tcp.peerValue, 5u);
  const ProxyMessage& udp = logins[1];
  EXPECT_EQ(udp.transport, ProxyTransport::Udp);
  // The machine's interface address, never a loopback one; the port the UDP socket is bound to.
  EXPECT_EQ(udp.localIp, ipOf("10.1.2.3"));
  uint32_t localIp = 0;
  uint16_t localPort = 0;
  link->GetLocalP2PAddr(&localIp, &localPort);
  EXPECT_EQ(localIp, ipOf("10.1.2.3"));
  EXPECT_GE(localPort, 6000);
  EXPECT_EQ(udp.localPort, localPort);
  EXPECT_EQ(udp.fromPort, localPort);

  // The proxy's view of this client from its UDP login answer.
  uint32_t wanIp = 0;
  uint16_t wanPort = 0;
  link->GetOwnWanAddr(&wanIp, &wanPort);
  EXPECT_EQ(wanIp, proxy.address());
  EXPECT_EQ(wanPort, localPort);
  EXPECT_EQ(store.wanPort.load(), localPort);
  EXPECT_EQ(store.loginTimes.load(), 2);
  const std::vector<std::string> perLogin = {"own address", "clear peers", "request peers", "resubscribe 7 1"};
  std::vector<std::string> expected = perLogin;
  expected.insert(expected.end(), perLogin.begin(), perLogin.end());
  EXPECT_EQ(owner.callLog(), expected);
}

TEST_F(MediaLinkTest, VersionOneVideoLoginNamesTheSession) {
  MediaLink* link = newLink(9, 1);
  logIn(link, true);
  const auto logins = proxy.receivedUri(uri::kLoginVideo);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_TRUE(logins[0].decoded);
  EXPECT_EQ(logins[0].sid, kSid);
  EXPECT_EQ(logins[0].appId, 9u);
  EXPECT_EQ(logins[0].cookie, kCookie);
  link->EnableLogin(false, false);
  // Stopping a logged-in link leaves it whole over TCP.
  ASSERT_TRUE(proxy.waitFor([](const auto& all) {
    return std::any_of(all.begin(), all.end(), [](const ProxyMessage& m) { return m.uri == uri::kLeaveVideoTcp; });
  }));
  EXPECT_EQ(link->GetLinkState(), kLinkStateIdle);
}

TEST_F(MediaLinkTest, RefusedTcpLoginsRetryAfter20ThenEvery3000MsAndReportFromTheThird) {
  proxy.setLogin([](const ProxyMessage&) {
    ProxyLoginPlan plan;
    plan.resCode = 403;
    return plan;
  });
  MediaLink* link = newLink();
  link->UpdateSrvAddrs({srvOf(proxy)});
  ASSERT_TRUE(link->EnableLogin(true, false));
  ASSERT_TRUE(waitState(link, kLinkStateTCPWaitRetry));
  EXPECT_EQ(proxy.countUri(uri::kLoginMedia2), 1u);
  advanceMs(19);
  EXPECT_EQ(link->GetLinkState(), kLinkStateTCPWaitRetry);
  advanceMs(1);
  ASSERT_TRUE(runUntil([&] {
    return proxy.countUri(uri::kLoginMedia2) == 2 && link->GetLinkState() == kLinkStateTCPWaitRetry;
  }));
  settle(link);
  EXPECT_EQ(owner.count(kMediaLinkMsgConnectionLost), 0u);
  advanceMs(2999);
  EXPECT_EQ(link->GetLinkState(), kLinkStateTCPWaitRetry);
  advanceMs(1);
  ASSERT_TRUE(runUntil([&] { return owner.count(kMediaLinkMsgConnectionLost) == 1; }));
  EXPECT_EQ(owner.snapshot().back().reason, kMediaLinkLostLoginRefused);
  EXPECT_EQ(proxy.countUri(uri::kLoginMedia2), 3u);
  // Each refused answer still reached the owner, before the event.
  EXPECT_EQ(owner.countProtocol(uri::kLoginMediaRes2), 3u);
}

TEST_F(MediaLinkTest, AfterATcpDropTheLinkLogsInAgainOnTheOtherServer) {
  MediaProxyPeer second;
  ASSERT_TRUE(second.start({0}, {0}, "127.0.0.2"));
  MediaLink* link = newLink();
  link->UpdateSrvAddrs({srvOf(proxy), srvOf(second)});
  ASSERT_TRUE(link->EnableLogin(true, false));
  ASSERT_TRUE(runUntil([&] { return owner.count(kMediaLinkMsgLoginChanged, 0, 1) == 2; }));
  MediaProxyPeer& won = proxy.countUri(uri::kLoginMedia2) ? proxy : second;
  MediaProxyPeer& other = &won == &proxy ? second : proxy;
  won.clearReceived();
  other.clearReceived();

  won.closeAll();
  ASSERT_TRUE(runUntil([&] { return owner.count(kMediaLinkMsgLoginChanged, kTcp, 0) == 1; }));
  EXPECT_EQ(link->GetLinkState(), kLinkStateTCPWaitRetry);
  settle(link);
  advanceMs(20);
  ASSERT_TRUE(runUntil([&] { return owner.count(kMediaLinkMsgLoginChanged, 0, 1) == 4; }));
  EXPECT_EQ(link->GetLinkState(), kLinkStateUDPLogined);
  // The first retry avoids the server just lost.
  EXPECT_EQ(won.countUri(uri::kExchangeKey), 0u);
  EXPECT_EQ(other.countUri(uri::kLoginMedia2), 2u);
  uint32_t tcpLosses = 0, udpLosses = 0;
  link->GetLinkLossCounts(&tcpLosses, &udpLosses);
  EXPECT_EQ(tcpLosses, 1u);
  EXPECT_EQ(udpLosses, 1u);
  release(link);
}

TEST_F(MediaLinkTest, UnansweredUdpLoginsAndPingsMoveTheUdpPointToTheNextPort) {
  const std::vector<uint16_t> ports = proxy.udpPorts();
  ASSERT_EQ(ports.size(), 3u);
  std::atomic<bool> dropUdpPings{false};
  proxy.setLogin([&](const ProxyMessage& m) {
    ProxyLoginPlan plan;
    if (m.transport == ProxyTransport::Udp) plan.action = kivotest::ProxyAction::Drop;
    return plan;
  });
  proxy.setPing([&](const ProxyMessage& m) {
    ProxyPingPlan plan;
    if (m.transport == ProxyTransport::Udp && dropUdpPings) plan.action = kivotest::ProxyAction::Drop;
    return plan;
  });
  auto udpLogins = [&] {
    std::vector<uint16_t> out;
    for (const ProxyMessage& m : proxy.receivedUri(uri::kLoginMedia2))
      if (m.transport == ProxyTransport::Udp) out.push_back(m.listenerPort);
    return out;
  };
  MediaLink* link = newLink();
  link->UpdateSrvAddrs({srvOf(proxy)});
  ASSERT_TRUE(link->EnableLogin(true, false));
  ASSERT_TRUE(runUntil([&] { return udpLogins().size() == 1; }));
  ASSERT_TRUE(waitState(link, kLinkStateUDPLogining));
  for (int i = 0; i < 3; ++i) advanceMs(1000);
  EXPECT_EQ(link->GetLinkState(), kLinkStateUDPLogining);
  advanceMs(1000);  // more than 3000 ms unanswered
  ASSERT_TRUE(runUntil([&] { return udpLogins().size() == 2; }));
  for (int i = 0; i < 4; ++i) advanceMs(1000);
  ASSERT_TRUE(runUntil([&] { return udpLogins().size() == 3; }));
  // The proxy answers once on the third port, at once: the new UDP socket has the number of the one just
  // closed and may not be served yet, and the answer must still reach it.
  const ProxyMessage third = proxy.receivedUri(uri::kLoginMedia2).back();
  ASSERT_TRUE(proxy.sendUdp(ports[2], third.fromIp, third.fromPort, kivotest::proxyLoginMediaRes(200, 0)));
  ASSERT_TRUE(runUntil([&] { return link->GetLinkState() == kLinkStateUDPLogined; }));
  settle(link);
  EXPECT_EQ(owner.countProtocol(uri::kLoginMediaRes2, kUdp), 1u);
  EXPECT_EQ(udpLogins(), (std::vector<uint16_t>{ports[0], ports[1], ports[2]}));
  // Two UDP leaves at the TCP login (entering the TCP login and starting the UDP point) and one before each
  // restart.
  EXPECT_EQ(proxy.countUri(uri::kLeaveMediaUdp), 4u);

  // Four due UDP pings without UDP data restart the point, wrapping to the first port.
  dropUdpPings = true;
  for (int i = 0; i < 11; ++i) advanceMs(1000);
  EXPECT_EQ(link->GetLinkState(), kLinkStateUDPLogined);
  advanceMs(1000);
  ASSERT_TRUE(runUntil([&] { return udpLogins().size() == 4; }));
  EXPECT_EQ(udpLogins().back(), ports[0]);
  // Every UDP point is bound to the one local port the link announces.
  uint32_t localIp = 0;
  uint16_t localPort = 0;
  link->GetLocalP2PAddr(&localIp, &localPort);
  for (const ProxyMessage& m : proxy.receivedUri(uri::kLoginMedia2))
    if (m.transport == ProxyTransport::Udp) {
      EXPECT_EQ(m.fromPort, localPort);
    }
  const auto pings = proxy.receivedUri(uri::kMediaPing);
  EXPECT_EQ(std::count_if(pings.begin(), pings.end(),
                          [](const ProxyMessage& m) { return m.transport == ProxyTransport::Udp; }),
            3);
  EXPECT_EQ(link->GetUdpPointPort(), ports[0]);
}

TEST_F(MediaLinkTest, TcpPingsWithoutAnswerDropTheLinkAtTheFourthDuePing) {
  proxy.setPing([](const ProxyMessage& m) {
    ProxyPingPlan plan;
    if (m.transport == ProxyTransport::Tcp) plan.action = kivotest::ProxyAction::Drop;
    return plan;
  });
  MediaLink* link = newLink();
  logIn(link, true);
  owner.clear();
  // Ticks drift by a millisecond each, as real ones do: the pings fall a little after 3, 6 and 9 s.
  for (int step = 1; step <= 11; ++step) {
    advanceMs(1001);
    if (step % 3 == 0) {
      const size_t expected = size_t(step / 3);
      ASSERT_TRUE(runUntil([&] { return proxy.countUri(uri::kMediaPing) >= expected; }));
      EXPECT_EQ(proxy.countUri(uri::kMediaPing), expected) << step;
    }
  }
  EXPECT_EQ(link->GetLinkState(), kLinkStateTCPLogined);
  EXPECT_EQ(owner.count(kMediaLinkMsgLoginChanged), 0u);
  advanceMs(1001);
  EXPECT_EQ(link->GetLinkState(), kLinkStateTCPWaitRetry);
  ASSERT_TRUE(runUntil([&] { return owner.count(kMediaLinkMsgLoginChanged, kTcp, 0) == 1; }));
}

TEST_F(MediaLinkTest, TcpDataBetweenPingsStartsTheCountAgain) {
  std::atomic<int> tcpPings{0};
  proxy.setPing([&](const ProxyMessage& m) {
    ProxyPingPlan plan;
    if (m.transport == ProxyTransport::Tcp && ++tcpPings != 2) plan.action = kivotest::ProxyAction::Drop;
    return plan;
  });
  MediaLink* link = newLink();
  logIn(link, true);
  owner.clear();
  for (int step = 1; step <= 12; ++step) {
    advanceMs(1001);
    // The answer to the second ping arrives before the next due one.
    if (step == 6) {
      ASSERT_TRUE(runUntil([&] { return owner.countProtocol(uri::kMediaPingRes, kTcp) == 1; }));
    }
  }
  EXPECT_EQ(link->GetLinkState(), kLinkStateTCPLogined);
  ASSERT_TRUE(runUntil([&] { return proxy.countUri(uri::kMediaPing) == 4; }));
  EXPECT_EQ(owner.count(kMediaLinkMsgRtt), 0u);  // TCP ping answers give no sample
}

TEST_F(MediaLinkTest, MediaPingAnswersOnUdpGiveCappedSamplesAndAReport) {
  proxy.setPing([](const ProxyMessage&) {
    ProxyPingPlan plan;
    plan.echoAgeMs = 5000;
    return plan;
  });
  MediaLink* link = newLink();
  logIn(link);
  owner.clear();
  for (int i = 0; i < 3; ++i) advanceMs(1000);
  ASSERT_TRUE(runUntil([&] { return owner.count(kMediaLinkMsgRtt) == 1; }));
  const auto events = owner.snapshot();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].id, kMediaLinkMsgProtocol);  // the answer is passed on, before the sample
  EXPECT_EQ(events[0].uri, uri::kMediaPingRes);
  EXPECT_EQ(events[0].value, 3000u);
  EXPECT_EQ(events[1].id, kMediaLinkMsgRtt);
  EXPECT_EQ(events[1].socketType, kUdp);
  EXPECT_EQ(events[1].value, 3000u);
  EXPECT_EQ(link->GetServerRTT(), 3000u);
  EXPECT_EQ(link->GetAverageServerRTT(), 1500u);  // with the key exchange's sample of 0
  ASSERT_TRUE(proxy.waitFor([](const auto& all) {
    return std::any_of(all.begin(), all.end(), [](const ProxyMessage& m) {
      return m.uri == uri::kMediaRealRtt2 && m.transport == ProxyTransport::Udp && m.rtt == 3000;
    });
  }));
}

TEST_F(MediaLinkTest, VideoPingAnswersFeedTheOwnerAndAreNotPassedOn) {
  owner.p2pAllowed = true;
  proxy.setPing([](const ProxyMessage&) {
    ProxyPingPlan plan;
    plan.echoAgeMs = 40;
    plan.proxyTime = 777;
    plan.peerType = 4;
    return plan;
  });
  MediaLink* link = newLink(7, 2);
  logIn(link);
  owner.clear();
  for (int i = 0; i < 3; ++i) advanceMs(1000);
  ASSERT_TRUE(runUntil([&] { return owner.count(kMediaLinkMsgRtt) == 1; }));
  EXPECT_EQ(owner.snapshot().size(), 1u);
  EXPECT_EQ(owner.snapshot()[0].value, 40u);
  EXPECT_EQ(owner.callLog(), (std::vector<std::string>{"sync 1001 777", "peer type 4"}));
  const auto pings = proxy.receivedUri(uri::kVideoPing3);
  ASSERT_EQ(pings.size(), 1u);
  EXPECT_EQ(pings[0].seq, 42u);
  EXPECT_EQ(store.pingValue.load(), 41u);
  ASSERT_TRUE(proxy.waitFor([](const auto& all) {
    return std::any_of(all.begin(), all.end(), [](const ProxyMessage& m) {
      return m.uri == uri::kVideoRealRtt3 && m.transport == ProxyTransport::Udp && m.rtt == 40;
    });
  }));
}

TEST_F(MediaLinkTest, UdpVideoProxyMessagesAreCountedAndEveryOtherMessagePassesOn) {
  MediaLink* link = newLink(7, 2);
  logIn(link);
  owner.clear();
  uint32_t before = 0, notice = 0;
  link->GetDownlinkCounts(&before, &notice);
  EXPECT_EQ(before, 1u);  // the UDP login answer is one of the video proxy's messages
  const ProxyMessage udpLogin = proxy.receivedUri(uri::kLoginVideo3).back();
  auto subscribeRes = [](uint32_t fromUid) {
    return kivotest::proxyPacket(kivotest::proxyUri(10447),
                                 kivotest::ProxyBody().u32(fromUid).u64(7).u8(1).u8(0).u8(0).u64(9).bytes());
  };
  const uint32_t paramUri = kivotest::proxyUri(14001);
  const std::string datagram = subscribeRes(kUid) + subscribeRes(kUid + 1) +
                               kivotest::proxyPacket(paramUri, kivotest::ProxyBody().u32(1).u32(2).u32(0).bytes());
  ASSERT_TRUE(proxy.sendUdp(proxy.udpPorts()[0], udpLogin.fromIp, udpLogin.fromPort, datagram));
  ASSERT_TRUE(runUntil([&] { return owner.countProtocol(paramUri, kUdp) == 1; }));
  EXPECT_EQ(owner.countProtocol(kivotest::proxyUri(10447), kUdp), 2u);
  // A subscription answer for another user is not this link's downlink.
  uint32_t packets = 0;
  link->GetDownlinkCounts(&packets, &notice);
  EXPECT_EQ(packets, before + 1);
  link->ResetDownlinkCount(5);
  link->GetDownlinkCounts(&packets, &notice);
  EXPECT_EQ(packets, 0u);
  EXPECT_EQ(notice, 5u);
}

TEST_F(MediaLinkTest, AnUploadingLinkSendsPing3AndPassesPeersPing3On) {
  MediaLink* link = newLink();
  link->SetUploading(true, 5000);
  logIn(link);
  auto ping3s = [&] { return proxy.receivedUri(uri::kP2PPing3); };
  advanceAnsweringPings(link, 6000);  // more than 5000 ms since the UDP login
  ASSERT_TRUE(runUntil([&] { return ping3s().size() == 1; }));
  advanceAnsweringPings(link, 6000);
  ASSERT_TRUE(runUntil([&] { return ping3s().size() == 2; }));
  const auto sent = ping3s();
  EXPECT_EQ(sent[0].transport, ProxyTransport::Udp);
  EXPECT_EQ(sent[0].uid, kUid);
  EXPECT_EQ(sent[0].sid, kSid);
  EXPECT_EQ(sent[1].seq, sent[0].seq + 1);

  // A peer's ping3 is the owner's to read.
  const ProxyMessage udpLogin = proxy.receivedUri(uri::kLoginMedia2).back();
  const std::string peerPing3 = kivotest::proxyPacket(
      uri::kP2PPing3,
      kivotest::ProxyBody().u32(kSid).u32(kUid + 5).u32(1).u8(1).u32(3).u64(0).u32(100).u64(1).u32(4999).u64(2).u32(5000).bytes());
  ASSERT_TRUE(proxy.sendUdp(proxy.udpPorts()[0], udpLogin.fromIp, udpLogin.fromPort, peerPing3));
  ASSERT_TRUE(runUntil([&] { return owner.countProtocol(uri::kP2PPing3, kUdp) == 1; }));
}

TEST_F(MediaLinkTest, AKeyExchangeWithoutAUsableKeyNeverLogsInInClear) {
  struct Case {
    const char* name;
    ProxyKeyExchangePlan plan;
  };
  Case cases[3];
  cases[0].name = "empty key";
  cases[0].plan.emptyKey = true;
  cases[1].name = "key that does not decipher";
  cases[1].plan.garbageKey = true;
  cases[2].name = "refused";
  cases[2].plan.resCode = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    proxy.clearReceived();
    proxy.setKeyExchange([&](const ProxyMessage&) { return c.plan; });
    MediaLink* link = newLink();
    link->UpdateSrvAddrs({srvOf(proxy)});
    ASSERT_TRUE(link->EnableLogin(true, false));
    ASSERT_TRUE(waitState(link, kLinkStateTCPWaitRetry));
    EXPECT_EQ(proxy.countUri(uri::kExchangeKey), 1u);
    EXPECT_EQ(proxy.countUri(uri::kLoginMedia2), 0u);
    release(link);
  }
}

TEST_F(MediaLinkTest, AStreamTheFactoryCannotFrameDropsTheTcpPoint) {
  const std::string cases[] = {
      kivotest::ProxyBody().u32(9).u32(uri::kMediaPingRes).u16(200).bytes(),
      kivotest::ProxyBody().u32(1u << 30).u32(uri::kMediaPingRes).u16(200).bytes(),
  };
  for (const std::string& bytes : cases) {
    owner.clear();
    MediaLink* link = newLink();
    logIn(link, true);
    owner.clear();
    ASSERT_TRUE(proxy.sendTcp(keyedSession(proxy), bytes));
    ASSERT_TRUE(runUntil([&] { return owner.count(kMediaLinkMsgLoginChanged, kTcp, 0) == 1; }));
    EXPECT_EQ(link->GetLinkState(), kLinkStateTCPWaitRetry);
    release(link);
  }
}

TEST_F(MediaLinkTest, UdpDataFromAnyOtherSourceThanTheUdpPointIsDropped) {
  MediaLink* link = newLink();
  logIn(link);
  owner.clear();
  uint16_t clientPort = 0;
  for (const ProxyMessage& m : proxy.receivedUri(uri::kLoginMedia2))
    if (m.transport == ProxyTransport::Udp) clientPort = m.fromPort;
  ASSERT_NE(clientPort, 0);
  const uint32_t loopback = ipOf("127.0.0.1");
  // A ping answer from another port of the same host, then a message from the UDP point itself.
  ASSERT_TRUE(proxy.sendUdp(proxy.udpPorts()[1], loopback, clientPort, kivotest::proxyMediaPingRes(PlatTickCountMs())));
  ASSERT_TRUE(proxy.sendUdp(proxy.udpPorts()[0], loopback, clientPort, kivotest::proxyLoginMediaRes(200, 1)));
  ASSERT_TRUE(runUntil([&] { return owner.countProtocol(uri::kLoginMediaRes2) == 1; }));
  EXPECT_EQ(owner.countProtocol(uri::kMediaPingRes), 0u);
  EXPECT_EQ(owner.count(kMediaLinkMsgRtt), 0u);
  EXPECT_EQ(link->GetLinkState(), kLinkStateUDPLogined);
}

TEST_F(MediaLinkTest, SendingAnswersWhetherTheBytesWent) {
  MediaLink* link = newLink();
  ProtocolPtr<> report(NewProtocolMediaProxyRealRtt2(kSid, kUid, 12, 12));
  EXPECT_FALSE(link->SendProtocol(kTcp, report.get()));  // not logged in
  logIn(link, true);
  EXPECT_FALSE(link->SendProtocol(kUdp, report.get()));
  ProtocolPtr<> empty(new EmptyMessage);
  EXPECT_FALSE(link->SendProtocol(kTcp, empty.get()));
  EXPECT_EQ(link->GetLinkState(), kLinkStateTCPLogined);  // the connection is not at fault
  EXPECT_TRUE(link->SendProtocol(kTcp, report.get()));
  ASSERT_TRUE(proxy.waitFor([](const auto& all) {
    return std::any_of(all.begin(), all.end(), [](const ProxyMessage& m) {
      return m.uri == uri::kMediaRealRtt2 && m.ciphered && m.rtt == 12;
    });
  }));
  // Only the peer-to-peer control messages go to the proxy through SendToMediaProxy.
  link->SendToMediaProxy(report.get());
  link->SendProtocol(kTcp, report.get());
  ASSERT_TRUE(proxy.waitFor([](const auto& all) {
    return std::count_if(all.begin(), all.end(), [](const ProxyMessage& m) { return m.uri == uri::kMediaRealRtt2; }) ==
           2;
  }));
  EXPECT_TRUE(mediatest::HasLine("ignore protocol sent to video proxy, uri: 215298"));
}

TEST_F(MediaLinkTest, DirectUdpSendsGoFromTheUdpPointToAnyAddress) {
  MediaLink* link = newLink();
  ProtocolPtr<> report(NewProtocolMediaProxyRealRtt2(kSid, kUid, 21, 21));
  EXPECT_FALSE(link->SendProtocolDirect(report.get(), proxy.address(), proxy.udpPorts()[1]));
  logIn(link);
  uint32_t source = 0;
  uint16_t sourcePort = 0;
  link->GetLastUdpSource(&source, &sourcePort);
  EXPECT_EQ(source, proxy.address());
  EXPECT_EQ(sourcePort, proxy.udpPorts()[0]);
  const uint32_t sentBefore = link->GetUdpSentCount();
  EXPECT_TRUE(link->SendProtocolDirect(report.get(), proxy.address(), proxy.udpPorts()[1]));
  EXPECT_EQ(link->GetUdpSentCount(), sentBefore + 1);
  ASSERT_TRUE(proxy.waitFor([&](const auto& all) {
    return std::any_of(all.begin(), all.end(), [&](const ProxyMessage& m) {
      return m.uri == uri::kMediaRealRtt2 && m.listenerPort == proxy.udpPorts()[1] && m.rtt == 21;
    });
  }));
  ProtocolPtr<> empty(new EmptyMessage);
  EXPECT_FALSE(link->SendProtocolDirect(empty.get(), proxy.address(), proxy.udpPorts()[1]));
}

// A datagram that reaches the UDP point from elsewhere than the proxy: peer-to-peer messages of a listed peer
// pass to the owner with their source, a punch request passes from anyone, the rest is dropped.
TEST_F(MediaLinkTest, PeerDatagramsPassOnlyFromListedSources) {
  MediaLink* link = newLink(7, 2);
  logIn(link);
  uint32_t clientIp = 0;
  uint16_t clientPort = 0;
  for (const ProxyMessage& m : proxy.received())
    if (m.transport == ProxyTransport::Udp) clientIp = m.fromIp, clientPort = m.fromPort;
  ASSERT_NE(clientPort, 0);
  const uint16_t peerPort = proxy.udpPorts()[2];
  auto packetOf = [](ProtocolBase* m) {
    std::string bytes(m->GetBufferSize(), '\0');
    bytes.resize(m->Serialize(bytes.data(), uint32_t(bytes.size())));
    return bytes;
  };
  ProtocolPtr<> ping(ProtocolP2PNodePingNew::New(55, 1, 2, 3, 4, 5, 0, 0, {}, 0, kSsid));
  ProtocolPtr<> punch(ProtocolPP2PNodePunch::New(55, 1, 2, 3, 4, kUid, kSsid, 1));
  auto countFrom = [&](uint32_t uri) {
    size_t n = 0;
    for (const OwnerEvent& e : owner.snapshot())
      n += e.id == kMediaLinkMsgProtocol && e.uri == uri && e.fromIp == proxy.address() && e.fromPort == peerPort;
    return n;
  };
  // Datagrams of one source are handled in order: once the punch is in, the ping before it was dropped.
  proxy.sendUdp(peerPort, clientIp, clientPort, packetOf(ping.get()));
  proxy.sendUdp(peerPort, clientIp, clientPort, packetOf(punch.get()));
  ASSERT_TRUE(runUntil([&] { return countFrom(ProtocolPP2PNodePunch::kUri) == 1; }));
  EXPECT_EQ(owner.countProtocol(ProtocolP2PNodePingNew::kUri), 0u);

  link->SetPeerSources({{proxy.address(), peerPort}});
  // A listed peer's proxy-only message (a ping answer of the proxy) is not taken for the proxy's.
  const uint32_t rttBefore = link->GetServerRTT();
  proxy.sendUdp(peerPort, clientIp, clientPort, kivotest::proxyVideoPingRes4(7, PlatTickCountMs(), 9, 1));
  proxy.sendUdp(peerPort, clientIp, clientPort, packetOf(ping.get()));
  ASSERT_TRUE(runUntil([&] { return countFrom(ProtocolP2PNodePingNew::kUri) == 1; }));
  EXPECT_EQ(owner.count(kMediaLinkMsgRtt), 0u);
  EXPECT_EQ(link->GetServerRTT(), rttBefore);
}

TEST_F(MediaLinkTest, AddressTableUpdates) {
  MediaLink* link = newLink();
  EXPECT_FALSE(link->EnableLogin(true, false));
  EXPECT_TRUE(link->EnableLogin(false, false));
  MediaSrvAddr noTcp = srvOf(proxy), noUdp = srvOf(proxy), noIp = srvOf(proxy);
  noTcp.tcpPortCount = 0;
  noUdp.udpPortCount = 0;
  noIp.ip = 0;
  link->UpdateSrvAddrs({noTcp, noUdp, noIp});
  EXPECT_FALSE(link->EnableLogin(true, false));
  EXPECT_EQ(link->GetLinkState(), kLinkStateIdle);

  logIn(link, true);
  EXPECT_TRUE(link->EnableLogin(true, false));  // a running link is left as it is
  EXPECT_EQ(link->GetLinkState(), kLinkStateTCPLogined);
  link->UpdateSrvAddrs({srvOf(proxy)});  // still listed: nothing changes
  EXPECT_EQ(link->GetLinkState(), kLinkStateTCPLogined);

  // A table without the TCP point's server restarts the link on what is listed, without an event.
  MediaProxyPeer elsewhere;
  ASSERT_TRUE(elsewhere.start({0}, {0}, "127.0.0.3"));
  owner.clear();
  link->UpdateSrvAddrs({srvOf(elsewhere)});
  EXPECT_TRUE(proxy.waitFor([](const auto& all) {
    return std::any_of(all.begin(), all.end(), [](const ProxyMessage& m) { return m.uri == uri::kLeaveMediaTcp; });
  }));
  // Stopping resets the choice of TCP only: the new login takes the UDP point too.
  ASSERT_TRUE(waitState(link, kLinkStateUDPLogined));
  EXPECT_EQ(elsewhere.countUri(uri::kLoginMedia2), 2u);
  EXPECT_EQ(owner.count(kMediaLinkMsgConnectionLost), 0u);

  // An empty table stops the link and tells the owner.
  link->UpdateSrvAddrs({});
  EXPECT_EQ(link->GetLinkState(), kLinkStateIdle);
  ASSERT_EQ(owner.count(kMediaLinkMsgConnectionLost), 1u);
  EXPECT_EQ(owner.snapshot().back().reason, kMediaLinkLostNoAddress);
}

TEST_F(MediaLinkTest, FourServersWithThreePortsEachAreRacedTwoTwoTwoAndOne) {
  proxy.stop();
  MediaProxyPeer peers[4];
  const char* addresses[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"};
  std::vector<MediaSrvAddr> table;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(peers[i].start({0, 0, 0}, {0}, addresses[i]));
    peers[i].setKeyExchange([](const ProxyMessage&) {
      ProxyKeyExchangePlan plan;
      plan.action = kivotest::ProxyAction::Drop;
      return plan;
    });
    table.push_back(srvOf(peers[i]));
  }
  MediaLink* link = newLink();
  link->UpdateSrvAddrs(table);
  ASSERT_TRUE(link->EnableLogin(true, false));
  auto total = [&] {
    size_t n = 0;
    for (auto& peer : peers) n += peer.countUri(uri::kExchangeKey);
    return n;
  };
  ASSERT_TRUE(runUntil([&] { return total() == 7; }));
  EXPECT_EQ(peers[0].countUri(uri::kExchangeKey), 2u);
  EXPECT_EQ(peers[1].countUri(uri::kExchangeKey), 2u);
  EXPECT_EQ(peers[2].countUri(uri::kExchangeKey), 2u);
  EXPECT_EQ(peers[3].countUri(uri::kExchangeKey), 1u);
  // Nobody answers: the race times out after 5000 ms.
  advanceMs(4999);
  EXPECT_EQ(link->GetLinkState(), kLinkStateTCPConnecting);
  advanceMs(1);
  EXPECT_EQ(link->GetLinkState(), kLinkStateTCPWaitRetry);
  release(link);
}

TEST_F(MediaLinkTest, ReleaseFromTheOwnersHandlerEndsTheLinkAfterTheDelivery) {
  owner.onEvent = [&](MediaLink* link, const OwnerEvent& e) {
    if (e.id == kMediaLinkMsgLoginChanged && e.isLogin && e.socketType == kTcp) link->Release();
  };
  MediaLink* link = newLink();
  links.clear();
  ++releasedByTest;
  link->UpdateSrvAddrs({srvOf(proxy)});
  ASSERT_TRUE(link->EnableLogin(true, false));
  ASSERT_TRUE(runUntil([&] { return destroyedLinks() == 1; }));
  EXPECT_TRUE(proxy.waitFor([](const auto& all) {
    return std::any_of(all.begin(), all.end(), [](const ProxyMessage& m) { return m.uri == uri::kLeaveMediaTcp; });
  }));
  owner.onEvent = nullptr;
}

// The session calls its links under its own lock, and its services take that lock: a link that called them
// under the link's lock would deadlock against a session updating the link's addresses meanwhile.
TEST_F(MediaLinkTest, TheOwnersServicesAreCalledWithoutTheLinksLockHeld) {
  owner.p2pFlag = true;
  MediaLink* link = newLink(7, 2);
  std::atomic<int> calls{0};
  std::atomic<int> reachedLink{0};
  std::vector<std::thread> others;  // joined once the link's thread has let go of the link
  owner.onP2PManager = [&] {
    ++calls;
    // Another thread takes the link's lock (as the session does under its own) while this one waits for it.
    auto done = std::make_shared<std::atomic<bool>>(false);
    others.emplace_back([link, done] {
      settle(link);
      *done = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!*done && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    if (*done) ++reachedLink;
  };
  // The login answers on TCP and on UDP each reach the owner's services before the login is reported.
  logIn(link);
  owner.onP2PManager = nullptr;
  for (std::thread& other : others) other.join();
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(reachedLink.load(), 2);
}

}  // namespace
