#pragma once
// A small net of peer-to-peer managers for the loopback test and the benchmark: each client behind its own
// UDP socket on 127.0.0.1, the loopback video proxy with its peer side, the managers' timers on the manual
// clock in 100 ms steps and every datagram in flight delivered in real time between steps.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "media/base/MediaPlatform.h"
#include "media/p2p/P2PManager.h"
#include "testing/support/media/p2p/P2PTestSupport.h"
#include "media/p2p/P2pNodeManager.h"
#include "media/p2p/PeerStreamManager.h"
#include "media/protocol/PeerNode.h"
#include "media/protocol/ProtocolFactory.h"
#include "media/protocol/VideoProxyNotices.h"
#include "media/protocol/VideoStream.h"
#include "platform/core/Clock.h"
#include "testing/peers/mediaproxy/PeerRelay.h"

namespace p2ptest {

inline constexpr uint32_t kApp = 7;
inline constexpr uint32_t kSub = 9;
inline constexpr uint32_t kPublisher = 500;
inline constexpr uint64_t kStream = uint64_t(kPublisher) << 32 | 1;
inline constexpr uint64_t kGroup = uint64_t(kSub) << 32 | kApp;
inline constexpr uint32_t kLo = 0x0100007F;

// The media link of a client as this test plays it: one UDP socket that speaks to the proxy's UDP port and,
// from the same port, to peers; like the real link it passes a peer's datagram only when the node manager
// listed the peer, or when it is a punch request.
class UdpLink : public P2PLink {
 public:
  UdpLink() {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = kLo;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~UdpLink() override { closeSocket(); }
  void closeSocket() {
    if (fd >= 0) close(fd);
    fd = -1;
  }

  bool IsLinkReady(int32_t) override { return fd >= 0; }
  bool IsLoggedIn() override { return fd >= 0; }
  bool SendProtocol(int32_t, ProtocolBase* m) override { return sendTo(m, proxyIp, proxyPort); }
  bool SendProtocolDirect(ProtocolBase* m, uint32_t ip, uint16_t p) override { return sendTo(m, ip, p); }
  void SendToMediaProxy(ProtocolBase* m) override { sendTo(m, proxyIp, proxyPort); }
  LinkStatics* GetAttachedObject() override { return &statics; }
  uint32_t GetSentProtocolCnt() override { return sent; }
  void SetPeerSources(const std::set<std::pair<uint32_t, uint16_t>>& s) override { sources = s; }

  bool sendTo(ProtocolBase* m, uint32_t ip, uint16_t p) {
    if (fd < 0) return false;
    const std::string bytes = p2ptest::Packet(m);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ip;
    a.sin_port = htons(p);
    ++sent;
    return sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
           ssize_t(bytes.size());
  }

  int fd = -1;
  uint16_t port = 0;
  uint32_t proxyIp = kLo;
  uint16_t proxyPort = 0;
  uint32_t sent = 0;
  LinkStatics statics;
  std::set<std::pair<uint32_t, uint16_t>> sources;
};

struct Client {
  Client(uint32_t uid, uint16_t proxyPort) : uid(uid) {
    link.proxyPort = proxyPort;
    host.link = &link;
    host.ownPort = host.ownPort2 = link.port;
    host.proxyPort = proxyPort;
    host.streamIds = {kStream};
    host.publishers = {kPublisher};
    host.syncTimes[kPublisher] = {1000, 0};
    host.syncTimes[uid] = {1000, 0};
    P2PSessionIdentity identity;
    identity.uid = uid;
    identity.topSid = 1;
    identity.subSid = kSub;
    manager = std::make_unique<P2PManager>(&host, kApp, identity);
    manager->addProxyPeer(kLo, proxyPort, 0x100000);
    manager->applyUplinkLimits();
    manager->switchToP2PMode();
  }

  // Hands every datagram waiting on the socket to the manager, as the session would.
  bool pump() {
    bool any = false;
    char buffer[4096];
    for (;;) {
      sockaddr_in from{};
      socklen_t n = sizeof from;
      const ssize_t got = recvfrom(link.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
      if (got <= 0) break;
      any = true;
      ProtocolBase* raw = nullptr;
      CreateProtocolFromPacket(buffer, int32_t(got), &raw);
      ProtocolPtr<> msg(raw);
      if (!msg) continue;
      msg->setProtocolLength(uint32_t(got) - 10);
      const uint32_t ip = from.sin_addr.s_addr;
      const uint16_t port = ntohs(from.sin_port);
      const uint32_t uri = msg->GetUri();
      if (ip == link.proxyIp && port == link.proxyPort) {
        if (uri == ProtocolVideo::kUri2) {
          auto* video = static_cast<ProtocolVideo*>(msg.get());
          if (manager->onServerVideo(video)) host.FeedVideo(kPublisher, video);
        } else if (uri == ProtocolUpdateVideoConfig2::kUri) {
          manager->applyVideoConfig(static_cast<ProtocolUpdateVideoConfig2*>(msg.get())->config);
        } else {
          manager->onProtocolArrived(msg.get(), P2PSource::Proxy());
        }
        continue;
      }
      const bool punch = uri == ProtocolPP2PNodePunch::kUri;
      if (!P2PProtocolUris().count(uri) || !(punch || link.sources.count({ip, port}))) continue;
      if (punch && dropDirectPunches) continue;
      manager->onProtocolArrived(msg.get(), P2PSource::Peer(ip, port));
    }
    return any;
  }

  std::set<uint32_t> delivered() const {
    std::set<uint32_t> out;
    for (const auto& f : host.fed) out.insert(f.seq);
    return out;
  }
  uint32_t subscribedFrom(uint32_t publisher) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < 10; ++i)
      n += manager->streamManager()->publisher(i).state != 0 && manager->streamManager()->publisher(i).uid == publisher;
    return n;
  }

  uint32_t uid;
  UdpLink link;
  p2ptest::FakeHost host;
  std::unique_ptr<P2PManager> manager;
  bool alive = true;
  bool dropDirectPunches = false;
};


// Four-ish clients, the loopback proxy with its peer side, and a stream the proxy publishes: five packets per
// 100 ms step of the manual clock, every datagram in flight delivered between steps.
class LoopbackNet {
 public:
  explicit LoopbackNet(platform::ManualClock& clock) : clock_(clock) {
    proxy.start({0}, {0});
    relay = std::make_unique<kivotest::PeerRelay>(proxy);
  }
  ~LoopbackNet() {
    clients.clear();
    // The proxy's thread calls into the relay: stop it before the relay goes.
    proxy.stop();
    relay.reset();
  }

  Client& add(uint32_t uid) {
    clients.push_back(std::make_unique<Client>(uid, proxy.udpPorts()[0]));
    return *clients.back();
  }

  // Delivers datagrams until none has come for a few real milliseconds.
  void settle() {
    int quiet = 0;
    while (quiet < 3) {
      std::vector<pollfd> fds;
      for (auto& c : clients)
        if (c->alive) fds.push_back({c->link.fd, POLLIN, 0});
      const int ready = poll(fds.data(), fds.size(), 2);
      bool any = false;
      if (ready > 0)
        for (auto& c : clients)
          if (c->alive) any |= c->pump();
      quiet = any ? 0 : quiet + 1;
    }
  }

  // Runs ms of the clients' time: every 100 ms each live client's timer, five video packets from the proxy,
  // then the traffic that caused.
  void run(uint32_t ms, const std::function<void()>& afterStep = nullptr) {
    for (uint32_t t = 0; t < ms; t += 100) {
      clock_.advance(std::chrono::milliseconds(100));
      const uint32_t now = PlatTickCountMs();
      for (auto& c : clients)
        if (c->alive) c->manager->onTimer(now);
      for (int i = 0; i < 5; ++i) {
        relay->publishVideo(kGroup, kApp, kStream, seq, now, "payload!");
        published.push_back(seq);
        publishedAt[seq] = now;
        seq += 2;
      }
      settle();
      if (afterStep) afterStep();
    }
  }

  kivotest::MediaProxyPeer proxy;
  std::unique_ptr<kivotest::PeerRelay> relay;
  std::vector<std::unique_ptr<Client>> clients;
  std::vector<uint32_t> published;
  std::map<uint32_t, uint32_t> publishedAt;
  uint32_t seq = 2;

 private:
  platform::ManualClock& clock_;
};

}  // namespace p2ptest
