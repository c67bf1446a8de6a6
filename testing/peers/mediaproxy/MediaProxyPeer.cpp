#include "testing/peers/mediaproxy/MediaProxyPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <thread>

#include "platform/core/Clock.h"
#include "platform/core/ThreadAnnotations.h"
#include "testing/peers/frontend/FrontendFrames.h"

namespace kivotest {
namespace {

constexpr int kMaxPollWaitMs = 50;

uint32_t le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

bool setNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// listening false leaves a TCP socket bound but not listening, which holds the port and refuses connections.
int bindSocket(int type, uint32_t address, uint16_t port, uint16_t* bound, bool listening = true) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  if (type == SOCK_STREAM) {
    // Not on the refusing socket: a bound, non-listening pair of SO_REUSEADDR sockets share a port, so
    // another server's bind to it would be let in.
    if (listening) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // A refused port is taken over by a second, non-listening socket before its listener closes.
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  }
  // A UDP listener's port is its own. With SO_REUSEADDR, two datagram sockets may share a port, and a bind to
  // port 0 may be handed one that another such socket holds: a peer in a test program running beside this one
  // would then receive some of the datagrams sent to this peer. UDP leaves no TIME_WAIT behind, so a fixed
  // port is free again as soon as its listener closes.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  a.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      (type == SOCK_STREAM && listening && listen(fd, 16) != 0)) {
    close(fd);
    return -1;
  }
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  *bound = ntohs(a.sin_port);
  setNonBlocking(fd);
  return fd;
}

// The proxy writes each answer at once and acknowledges at once, so a client's back-to-back small writes are
// not held back by the delayed acknowledgement its own send coalescing waits for.
void setPrompt(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

bool isLogin(uint32_t uri) {
  return uri == proxyuri::kLoginMedia2 || uri == proxyuri::kLoginVideo || uri == proxyuri::kLoginVideo3;
}

bool isPing(uint32_t uri) {
  return uri == proxyuri::kMediaPing || uri == proxyuri::kVideoPing || uri == proxyuri::kVideoPing3;
}

}  // namespace

struct MediaProxyPeer::Impl {
  struct Conn {
    uint64_t id = 0;
    int fd = -1;
    uint16_t listenerPort = 0;
    uint32_t clientIp = 0;
    uint16_t clientPort = 0;
    std::string in;  // bytes in clear, not yet framed
    std::unique_ptr<PeerRc4> recvCipher;
    std::unique_ptr<PeerRc4> sendCipher;
    int64_t lastDue = 0;
  };

  struct Out {
    enum class Kind { Tcp, Udp, Close, UdpInbound };
    Kind kind = Kind::Tcp;
    uint64_t session = 0;
    uint16_t listenerPort = 0;
    uint32_t ip = 0;
    uint16_t port = 0;
    std::string bytes;
    std::optional<std::string> startCipher;  // the key answer: cipher what the connection sends after it
  };

  struct Impaired {
    ProxyImpairment config;
    std::mt19937 rng;
  };

  class TcpReplier : public ProxyReplier {
   public:
    TcpReplier(Impl& impl, uint64_t session) : impl_(impl), session_(session) {}
    // Called by the handlers, under the peer's lock.
    void reply(const std::string& packet, int delayMs) override REQUIRES(impl_.mutex) {
      impl_.queueTcp(session_, packet, delayMs);
    }
    void close() override REQUIRES(impl_.mutex) { impl_.queueClose(session_, 0); }

   private:
    Impl& impl_;
    uint64_t session_;
  };

  class UdpReplier : public ProxyReplier {
   public:
    UdpReplier(Impl& impl, uint16_t listener, uint32_t ip, uint16_t port)
        : impl_(impl), listener_(listener), ip_(ip), port_(port) {}
    void reply(const std::string& packet, int delayMs) override REQUIRES(impl_.mutex) {
      impl_.queueUdp(listener_, ip_, port_, packet, delayMs);
    }
    void close() override {}

   private:
    Impl& impl_;
    uint16_t listener_;
    uint32_t ip_;
    uint16_t port_;
  };

  platform::RealClock clock;
  // Recursive: the handlers and watchers run under it, and what they do (a channel relay flushing its
  // answers) sends through the peer's own sendTcp and sendUdp, which take it again.
  mutable platform::RecursiveMutex mutex;
  mutable std::condition_variable_any cv;  // waits on mutex
  uint32_t ip = 0;
  std::map<uint16_t, int> tcpListeners GUARDED_BY(mutex);  // port -> fd (-1 while refused)
  std::map<uint16_t, int> udpListeners GUARDED_BY(mutex);
  // port -> the bound, not listening socket that holds it
  std::map<uint16_t, int> refusing GUARDED_BY(mutex);
  std::map<uint64_t, std::unique_ptr<Conn>> conns GUARDED_BY(mutex);
  std::vector<ProxySessionInfo> closedSessions GUARDED_BY(mutex);
  uint64_t nextId GUARDED_BY(mutex) = 1;
  int wakeFd = -1;
  std::atomic<bool> running{false};
  std::thread thread;
  // by due time (the peer's clock, µs), stable for equal times
  std::multimap<int64_t, Out> queue GUARDED_BY(mutex);
  std::map<uint16_t, Impaired> impairments GUARDED_BY(mutex);
  std::function<ProxyKeyExchangePlan(const ProxyMessage&)> keyPlan GUARDED_BY(mutex);
  std::function<ProxyLoginPlan(const ProxyMessage&)> loginPlan GUARDED_BY(mutex);
  std::function<ProxyPingPlan(const ProxyMessage&)> pingPlan GUARDED_BY(mutex);
  std::map<uint32_t, Handler> handlers GUARDED_BY(mutex);
  std::vector<Handler> watchers GUARDED_BY(mutex);
  std::vector<ProxyMessage> received GUARDED_BY(mutex);

  int64_t now() const { return clock.monotonicMicros(); }

  void wake() {
    if (wakeFd < 0) return;
    uint64_t one = 1;
    ssize_t n = ::write(wakeFd, &one, sizeof one);
    (void)n;
  }

  // Extra delay (µs) of one datagram, or nullopt when it is lost; duplicate set when it goes twice.
  std::optional<int64_t> impair(uint16_t listener, bool* duplicate) REQUIRES(mutex) {
    *duplicate = false;
    auto it = impairments.find(listener);
    if (it == impairments.end()) return 0;
    Impaired& im = it->second;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    if (unit(im.rng) < im.config.loss) return std::nullopt;
    int64_t delayMs = im.config.delayMs;
    if (im.config.jitterMs > 0) delayMs += std::uniform_int_distribution<int>(0, im.config.jitterMs)(im.rng);
    if (unit(im.rng) < im.config.reorder) delayMs += 2 * (im.config.jitterMs + 1) + 1;
    *duplicate = unit(im.rng) < im.config.duplicate;
    return delayMs * 1000;
  }

  int64_t tcpDelay(uint16_t listener) REQUIRES(mutex) {
    auto it = impairments.find(listener);
    if (it == impairments.end()) return 0;
    Impaired& im = it->second;
    int64_t delayMs = im.config.delayMs;
    if (im.config.jitterMs > 0) delayMs += std::uniform_int_distribution<int>(0, im.config.jitterMs)(im.rng);
    return delayMs * 1000;
  }

  void queueTcp(uint64_t session, const std::string& packet, int delayMs,
                std::optional<std::string> startCipher = std::nullopt) REQUIRES(mutex) {
    auto it = conns.find(session);
    if (it == conns.end()) return;
    Conn& c = *it->second;
    // A connection's bytes leave in the order they were queued (the cipher runs in that order).
    const int64_t due = std::max(now() + int64_t(delayMs) * 1000 + tcpDelay(c.listenerPort), c.lastDue);
    c.lastDue = due;
    Out out;
    out.kind = Out::Kind::Tcp;
    out.session = session;
    out.bytes = packet;
    out.startCipher = std::move(startCipher);
    queue.emplace(due, std::move(out));
    wake();
  }

  void queueClose(uint64_t session, int delayMs) REQUIRES(mutex) {
    auto it = conns.find(session);
    if (it == conns.end()) return;
    Conn& c = *it->second;
    const int64_t due = std::max(now() + int64_t(delayMs) * 1000, c.lastDue);
    c.lastDue = due;
    Out out;
    out.kind = Out::Kind::Close;
    out.session = session;
    queue.emplace(due, std::move(out));
    wake();
  }

  void queueUdp(uint16_t listener, uint32_t toIp, uint16_t toPort, const std::string& packet, int delayMs)
      REQUIRES(mutex) {
    bool duplicate = false;
    const std::optional<int64_t> extra = impair(listener, &duplicate);
    if (!extra) return;
    Out out;
    out.kind = Out::Kind::Udp;
    out.listenerPort = listener;
    out.ip = toIp;
    out.port = toPort;
    out.bytes = packet;
    const int64_t due = now() + int64_t(delayMs) * 1000 + *extra;
    if (duplicate) queue.emplace(due + 1000, out);
    queue.emplace(due, std::move(out));
    wake();
  }

  void closeConn(uint64_t id) REQUIRES(mutex) {
    auto it = conns.find(id);
    if (it == conns.end()) return;
    Conn& c = *it->second;
    shutdown(c.fd, SHUT_RDWR);
    ::close(c.fd);
    closedSessions.push_back({c.id, c.listenerPort, c.clientPort, c.sendCipher != nullptr, false});
    conns.erase(it);
    cv.notify_all();
  }

  void record(ProxyMessage m) REQUIRES(mutex) {
    received.push_back(std::move(m));
    cv.notify_all();
  }

  void keyExchange(Conn& c, const ProxyMessage& m) REQUIRES(mutex) {
    const ProxyKeyExchangePlan plan = keyPlan ? keyPlan(m) : ProxyKeyExchangePlan{};
    if (plan.action == ProxyAction::Drop) return;
    if (plan.action == ProxyAction::Close) {
      queueClose(c.id, plan.delayMs);
      return;
    }
    std::string key(plan.keyLength, '\0');
    if (!key.empty()) RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(key.size()));
    std::string enciphered;
    if (plan.garbageKey) {
      enciphered.assign(m.modulus.size() ? m.modulus.size() : 64, '\0');
      RAND_bytes(reinterpret_cast<unsigned char*>(enciphered.data()), int(enciphered.size()));
    } else if (!plan.emptyKey) {
      auto made = peerEncryptToKey(m.modulus, m.exponent, key);
      if (!made) {
        fprintf(stderr, "MediaProxyPeer: cannot encipher a key to the client's public key\n");
        queueClose(c.id, 0);
        return;
      }
      enciphered = *made;
    }
    const bool ciphers = !plan.garbageKey && !plan.emptyKey && plan.resCode == 200;
    if (ciphers) {
      // The client's next bytes come ciphered: decipher whatever already waits behind the request.
      c.recvCipher = std::make_unique<PeerRc4>(key);
      if (!c.in.empty()) c.recvCipher->process(c.in);
    }
    queueTcp(c.id, proxyExchangeKeyRes(enciphered, plan.resCode), plan.delayMs,
             ciphers ? std::optional<std::string>(key) : std::nullopt);
  }

  void builtIn(const ProxyMessage& m, ProxyReplier& out) REQUIRES(mutex) {
    if (isLogin(m.uri)) {
      const ProxyLoginPlan plan = loginPlan ? loginPlan(m) : ProxyLoginPlan{};
      if (plan.action == ProxyAction::Drop) return;
      if (plan.action == ProxyAction::Close) {
        out.close();
        return;
      }
      std::string answer;
      if (m.uri == proxyuri::kLoginMedia2)
        answer = proxyLoginMediaRes(plan.resCode, plan.recorderPort);
      else if (m.uri == proxyuri::kLoginVideo)
        answer = proxyLoginVideoRes(plan.resCode, m.uid, m.appId, m.subSid);
      else
        answer = proxyLoginVideoRes3(plan.resCode, m.uid, m.appId, m.subSid, plan.wanIp ? plan.wanIp : m.fromIp,
                                     plan.wanIp ? plan.wanPort : m.fromPort);
      out.reply(answer, plan.delayMs);
      return;
    }
    if (isPing(m.uri)) {
      const ProxyPingPlan plan = pingPlan ? pingPlan(m) : ProxyPingPlan{};
      if (plan.action == ProxyAction::Drop) return;
      if (plan.action == ProxyAction::Close) {
        out.close();
        return;
      }
      const uint32_t echoed = m.stampc - plan.echoAgeMs;
      std::string answer;
      if (m.uri == proxyuri::kMediaPing)
        answer = proxyMediaPingRes(echoed);
      else if (m.uri == proxyuri::kVideoPing)
        answer = proxyVideoPingRes(m.appId, echoed, plan.proxyTime);
      else
        answer = proxyVideoPingRes4(uint64_t(m.subSid) << 32 | m.appId, echoed, plan.proxyTime, plan.peerType);
      out.reply(answer, plan.delayMs);
    }
  }

  void handle(ProxyMessage m, ProxyReplier& out, Conn* conn) REQUIRES(mutex) {
    record(m);
    for (size_t i = 0; i < watchers.size(); ++i) watchers[i](m, out);
    if (auto it = handlers.find(m.uri); it != handlers.end()) {
      it->second(m, out);
      return;
    }
    if (m.uri == proxyuri::kExchangeKey) {
      if (conn) keyExchange(*conn, m);
      return;
    }
    builtIn(m, out);
  }

  // Frames and handles what a connection has received; false when its stream is broken.
  bool drainConn(Conn& c) REQUIRES(mutex) {
    while (c.in.size() >= 4) {
      const uint32_t length = le32(c.in, 0);
      if (length < kProxyHeaderSize || length > kProxyMaxPacket) return false;
      if (c.in.size() < length) break;
      const std::string packet = c.in.substr(0, length);
      c.in.erase(0, length);
      std::optional<ProxyMessage> m = decodeProxyMessage(packet);
      if (!m) return false;
      m->transport = ProxyTransport::Tcp;
      m->listenerPort = c.listenerPort;
      m->session = c.id;
      m->fromIp = c.clientIp;
      m->fromPort = c.clientPort;
      m->ciphered = c.recvCipher != nullptr;
      TcpReplier replier(*this, c.id);
      const uint64_t id = c.id;
      handle(std::move(*m), replier, &c);
      if (!conns.count(id)) return true;
    }
    return true;
  }

  void handleDatagram(uint16_t listener, uint32_t fromIp, uint16_t fromPort, const std::string& bytes)
      REQUIRES(mutex) {
    // A datagram may carry several packets.
    size_t at = 0;
    while (bytes.size() - at >= kProxyHeaderSize) {
      const uint32_t length = le32(bytes, at);
      if (length < kProxyHeaderSize || length > bytes.size() - at) break;
      std::optional<ProxyMessage> m = decodeProxyMessage(bytes.substr(at, length));
      at += length;
      if (!m) break;
      m->transport = ProxyTransport::Udp;
      m->listenerPort = listener;
      m->fromIp = fromIp;
      m->fromPort = fromPort;
      UdpReplier replier(*this, listener, fromIp, fromPort);
      handle(std::move(*m), replier, nullptr);
    }
  }

  void runDue() REQUIRES(mutex) {
    while (!queue.empty() && queue.begin()->first <= now()) {
      Out out = std::move(queue.begin()->second);
      queue.erase(queue.begin());
      switch (out.kind) {
        case Out::Kind::Tcp: {
          auto it = conns.find(out.session);
          if (it == conns.end()) break;
          Conn& c = *it->second;
          std::string wire = out.bytes;
          if (c.sendCipher) c.sendCipher->process(wire);
          size_t sent = 0;
          while (sent < wire.size()) {
            const ssize_t n = ::send(c.fd, wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
              sent += size_t(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
              pollfd p{c.fd, POLLOUT, 0};
              poll(&p, 1, 100);
            } else {
              break;
            }
          }
          if (out.startCipher) c.sendCipher = std::make_unique<PeerRc4>(*out.startCipher);
          break;
        }
        case Out::Kind::Close: closeConn(out.session); break;
        case Out::Kind::Udp: {
          auto it = udpListeners.find(out.listenerPort);
          if (it == udpListeners.end() || it->second < 0) break;
          sockaddr_in to{};
          to.sin_family = AF_INET;
          to.sin_addr.s_addr = out.ip;
          to.sin_port = htons(out.port);
          ::sendto(it->second, out.bytes.data(), out.bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                   sizeof to);
          break;
        }
        case Out::Kind::UdpInbound: handleDatagram(out.listenerPort, out.ip, out.port, out.bytes); break;
      }
    }
  }

  void acceptOn(uint16_t port, int fd) REQUIRES(mutex) {
    while (true) {
      sockaddr_in from{};
      socklen_t n = sizeof from;
      const int cfd = accept4(fd, reinterpret_cast<sockaddr*>(&from), &n, SOCK_CLOEXEC);
      if (cfd < 0) return;
      setNonBlocking(cfd);
      setPrompt(cfd);
      auto c = std::make_unique<Conn>();
      c->id = nextId++;
      c->fd = cfd;
      c->listenerPort = port;
      c->clientIp = from.sin_addr.s_addr;
      c->clientPort = ntohs(from.sin_port);
      conns[c->id] = std::move(c);
      cv.notify_all();
    }
  }

  void readConn(uint64_t id) REQUIRES(mutex) {
    auto it = conns.find(id);
    if (it == conns.end()) return;
    Conn& c = *it->second;
    char buffer[65536];
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    setPrompt(c.fd);  // quick acknowledgement lasts only until the next delayed one
    if (n <= 0) {
      closeConn(id);
      return;
    }
    std::string bytes(buffer, size_t(n));
    if (c.recvCipher) c.recvCipher->process(bytes);
    c.in += bytes;
    if (!drainConn(c)) closeConn(id);
  }

  void readUdp(uint16_t port, int fd) REQUIRES(mutex) {
    char buffer[65536];
    while (true) {
      sockaddr_in from{};
      socklen_t n = sizeof from;
      const ssize_t got = ::recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &n);
      if (got <= 0) return;
      bool duplicate = false;
      const std::optional<int64_t> extra = impair(port, &duplicate);
      if (!extra) continue;
      Out in;
      in.kind = Out::Kind::UdpInbound;
      in.listenerPort = port;
      in.ip = from.sin_addr.s_addr;
      in.port = ntohs(from.sin_port);
      in.bytes.assign(buffer, size_t(got));
      if (*extra == 0 && !duplicate) {
        handleDatagram(in.listenerPort, in.ip, in.port, in.bytes);
        continue;
      }
      if (duplicate) queue.emplace(now() + *extra + 1000, in);
      queue.emplace(now() + *extra, std::move(in));
    }
  }

  void loop() {
    while (running) {
      std::vector<pollfd> fds;
      std::vector<std::pair<int, uint64_t>> roles;  // 0 wake, 1 tcp listener (port), 2 conn (id), 3 udp (port)
      int timeoutMs = kMaxPollWaitMs;
      {
        platform::RecursiveMutexLock lock(mutex);
        fds.push_back({wakeFd, POLLIN, 0});
        roles.emplace_back(0, 0);
        for (auto& [port, fd] : tcpListeners)
          if (fd >= 0) {
            fds.push_back({fd, POLLIN, 0});
            roles.emplace_back(1, port);
          }
        for (auto& [id, c] : conns) {
          fds.push_back({c->fd, POLLIN, 0});
          roles.emplace_back(2, id);
        }
        for (auto& [port, fd] : udpListeners) {
          fds.push_back({fd, POLLIN, 0});
          roles.emplace_back(3, port);
        }
        if (!queue.empty()) {
          const int64_t wait = (queue.begin()->first - now() + 999) / 1000;
          timeoutMs = int(std::max<int64_t>(0, std::min<int64_t>(wait, kMaxPollWaitMs)));
        }
      }
      poll(fds.data(), fds.size(), timeoutMs);
      platform::RecursiveMutexLock lock(mutex);
      for (size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        switch (roles[i].first) {
          case 0: {
            uint64_t drained;
            ssize_t n = ::read(wakeFd, &drained, sizeof drained);
            (void)n;
            break;
          }
          case 1: {
            auto it = tcpListeners.find(uint16_t(roles[i].second));
            if (it != tcpListeners.end() && it->second == fds[i].fd) acceptOn(it->first, it->second);
            break;
          }
          case 2: readConn(roles[i].second); break;
          case 3: {
            auto it = udpListeners.find(uint16_t(roles[i].second));
            if (it != udpListeners.end()) readUdp(it->first, it->second);
            break;
          }
        }
      }
      runDue();
    }
  }
};

MediaProxyPeer::MediaProxyPeer() : impl_(std::make_unique<Impl>()) {}

MediaProxyPeer::~MediaProxyPeer() { stop(); }

bool MediaProxyPeer::start(const std::vector<uint16_t>& tcpPorts, const std::vector<uint16_t>& udpPorts,
                           const std::string& address) {
  Impl& d = *impl_;
  in_addr a{};
  if (inet_pton(AF_INET, address.c_str(), &a) != 1) return false;
  d.ip = a.s_addr;
  for (uint16_t port : tcpPorts) {
    uint16_t bound = 0;
    const int fd = bindSocket(SOCK_STREAM, d.ip, port, &bound);
    if (fd < 0) {
      stop();
      return false;
    }
    platform::RecursiveMutexLock lock(d.mutex);
    d.tcpListeners[bound] = fd;
  }
  for (uint16_t port : udpPorts) {
    uint16_t bound = 0;
    const int fd = bindSocket(SOCK_DGRAM, d.ip, port, &bound);
    if (fd < 0) {
      stop();
      return false;
    }
    platform::RecursiveMutexLock lock(d.mutex);
    d.udpListeners[bound] = fd;
  }
  d.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  d.running = true;
  d.thread = std::thread([&d] { d.loop(); });
  return true;
}

void MediaProxyPeer::stop() {
  Impl& d = *impl_;
  if (d.running.exchange(false)) {
    d.wake();
    if (d.thread.joinable()) d.thread.join();
  }
  platform::RecursiveMutexLock lock(d.mutex);
  while (!d.conns.empty()) d.closeConn(d.conns.begin()->first);
  for (auto& [port, fd] : d.tcpListeners)
    if (fd >= 0) ::close(fd);
  for (auto& [port, fd] : d.udpListeners)
    if (fd >= 0) ::close(fd);
  for (auto& [port, fd] : d.refusing) ::close(fd);
  d.refusing.clear();
  d.tcpListeners.clear();
  d.udpListeners.clear();
  d.queue.clear();
  if (d.wakeFd >= 0) ::close(d.wakeFd);
  d.wakeFd = -1;
}

uint32_t MediaProxyPeer::address() const { return impl_->ip; }

std::vector<uint16_t> MediaProxyPeer::tcpPorts() const {
  platform::RecursiveMutexLock lock(impl_->mutex);
  std::vector<uint16_t> out;
  for (auto& [port, fd] : impl_->tcpListeners) out.push_back(port);
  return out;
}

std::vector<uint16_t> MediaProxyPeer::udpPorts() const {
  platform::RecursiveMutexLock lock(impl_->mutex);
  std::vector<uint16_t> out;
  for (auto& [port, fd] : impl_->udpListeners) out.push_back(port);
  return out;
}

void MediaProxyPeer::setKeyExchange(std::function<ProxyKeyExchangePlan(const ProxyMessage&)> plan) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  impl_->keyPlan = std::move(plan);
}

void MediaProxyPeer::setLogin(std::function<ProxyLoginPlan(const ProxyMessage&)> plan) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  impl_->loginPlan = std::move(plan);
}

void MediaProxyPeer::setPing(std::function<ProxyPingPlan(const ProxyMessage&)> plan) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  impl_->pingPlan = std::move(plan);
}

void MediaProxyPeer::onUri(uint32_t uri, Handler handler) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  impl_->handlers[uri] = std::move(handler);
}

void MediaProxyPeer::removeUri(uint32_t uri) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  impl_->handlers.erase(uri);
}

void MediaProxyPeer::watch(Handler watcher) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  impl_->watchers.push_back(std::move(watcher));
}

bool MediaProxyPeer::refuse(uint16_t tcpPort, bool refuse) {
  Impl& d = *impl_;
  platform::RecursiveMutexLock lock(d.mutex);
  auto it = d.tcpListeners.find(tcpPort);
  if (it == d.tcpListeners.end()) return false;
  if (refuse) {
    if (it->second < 0) return true;
    // A bound socket that does not listen takes the port before the listener closes, so nobody else can
    // take it in between.
    uint16_t bound = 0;
    const int holder = bindSocket(SOCK_STREAM, d.ip, tcpPort, &bound, false);
    if (holder < 0) return false;
    // The serving thread may be polling the listener, which keeps it listening past close until the poll
    // returns; shutting it down first stops it listening at once.
    ::shutdown(it->second, SHUT_RDWR);
    ::close(it->second);
    it->second = -1;
    d.refusing[tcpPort] = holder;
  } else if (it->second < 0) {
    auto held = d.refusing.find(tcpPort);
    if (held == d.refusing.end() || listen(held->second, 16) != 0) return false;
    it->second = held->second;
    d.refusing.erase(held);
  }
  d.wake();
  return true;
}

void MediaProxyPeer::setImpairment(uint16_t listenerPort, const ProxyImpairment& impairment) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  impl_->impairments[listenerPort] = {impairment, std::mt19937(impairment.seed)};
}

bool MediaProxyPeer::sendTcp(uint64_t session, const std::string& packet, int delayMs) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  if (!impl_->conns.count(session)) return false;
  impl_->queueTcp(session, packet, delayMs);
  return true;
}

bool MediaProxyPeer::sendUdp(uint16_t fromListenerPort, uint32_t toIp, uint16_t toPort, const std::string& packet) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  if (!impl_->udpListeners.count(fromListenerPort)) return false;
  impl_->queueUdp(fromListenerPort, toIp, toPort, packet, 0);
  return true;
}

bool MediaProxyPeer::closeSession(uint64_t session) {
  platform::RecursiveMutexLock lock(impl_->mutex);
  if (!impl_->conns.count(session)) return false;
  impl_->queueClose(session, 0);
  return true;
}

void MediaProxyPeer::closeAll() {
  platform::RecursiveMutexLock lock(impl_->mutex);
  for (auto& [id, c] : impl_->conns) impl_->queueClose(id, 0);
}

std::vector<ProxySessionInfo> MediaProxyPeer::sessions() const {
  platform::RecursiveMutexLock lock(impl_->mutex);
  std::vector<ProxySessionInfo> out = impl_->closedSessions;
  for (auto& [id, c] : impl_->conns) out.push_back({id, c->listenerPort, c->clientPort, c->sendCipher != nullptr, true});
  return out;
}

std::vector<ProxyMessage> MediaProxyPeer::received() const {
  platform::RecursiveMutexLock lock(impl_->mutex);
  return impl_->received;
}

std::vector<ProxyMessage> MediaProxyPeer::receivedUri(uint32_t uri) const {
  platform::RecursiveMutexLock lock(impl_->mutex);
  std::vector<ProxyMessage> out;
  for (const ProxyMessage& m : impl_->received)
    if (m.uri == uri) out.push_back(m);
  return out;
}

size_t MediaProxyPeer::countUri(uint32_t uri) const { return receivedUri(uri).size(); }

void MediaProxyPeer::clearReceived() {
  platform::RecursiveMutexLock lock(impl_->mutex);
  impl_->received.clear();
}

bool MediaProxyPeer::waitFor(const std::function<bool(const std::vector<ProxyMessage>&)>& pred,
                             int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  platform::RecursiveMutexLock lock(impl_->mutex);
  for (;;) {
    if (pred(impl_->received)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    impl_->cv.wait_until(impl_->mutex, deadline);
  }
}

}  // namespace kivotest
