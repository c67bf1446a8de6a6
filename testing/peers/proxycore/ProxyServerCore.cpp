#include "testing/peers/proxycore/ProxyServerCore.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "testing/peers/proxycore/ProxyPacket.h"

namespace kivotest {
namespace {

using kivomobile::sox::Pack;
using kivomobile::sox::Unpack;
using proxywire::isCompact;
using proxywire::le32;
using proxywire::packet;

constexpr uint32_t kCheck = 0x33002, kCheckRes = 0x33102, kPing = 0x32E02, kPingRes = 0x32F02;
constexpr uint32_t kPeerPing = 0xA102, kEnvelope = 0x36B202;
constexpr uint32_t kPunchReq = 0x520A02, kPunchForward = 0x520B02;
constexpr uint32_t kExchangeKey = 0x1104, kExchangeKeyRes = 0x8702;

}  // namespace

ProxyServerCore::ProxyServerCore(int pollMs, int stampZeros) : pollMs_(pollMs), stampZeros_(stampZeros) {}

ProxyServerCore::~ProxyServerCore() { stopServing(); }

uint32_t ProxyServerCore::loopbackIp() { return htonl(INADDR_LOOPBACK); }

bool ProxyServerCore::startServing(int udpPorts, bool tcp) {
  return startServingAt(std::vector<uint16_t>(size_t(std::max(udpPorts, 0)), 0),
                        tcp ? std::optional<uint16_t>(0) : std::nullopt);
}

bool ProxyServerCore::startServingAt(const std::vector<uint16_t>& udpPorts, std::optional<uint16_t> tcpPort) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (uint16_t port : udpPorts) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    udpFds_.push_back(fd);
    addr.sin_port = htons(port);
    socklen_t n = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &n) != 0)
      return false;
    udpPorts_.push_back(ntohs(addr.sin_port));
  }
  if (tcpPort) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    addr.sin_port = htons(*tcpPort);
    socklen_t n = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &n) != 0)
      return false;
    tcpPort_ = ntohs(addr.sin_port);
  }
  running_ = true;
  thread_ = std::thread([this] { loop(); });
  return true;
}

void ProxyServerCore::stopServing() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
  for (int fd : udpFds_) ::close(fd);
  udpFds_.clear();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  platform::MutexLock lock(mutex_);
  for (auto& c : tcps_)
    if (c->fd >= 0) ::close(c->fd);
  tcps_.clear();
}

std::vector<uint16_t> ProxyServerCore::udpPorts() const { return udpPorts_; }
uint16_t ProxyServerCore::tcpPort() const { return tcpPort_; }

void ProxyServerCore::setAnswerPings(bool on) {
  platform::MutexLock lock(mutex_);
  answerPings_ = on;
}

void ProxyServerCore::setAnswerChecks(bool on) {
  platform::MutexLock lock(mutex_);
  answerChecks_ = on;
}

std::vector<ProxyServerCore::Received> ProxyServerCore::received() const {
  platform::MutexLock lock(mutex_);
  return received_;
}

int ProxyServerCore::count(uint32_t uri) const {
  platform::MutexLock lock(mutex_);
  int n = 0;
  for (const auto& r : received_) n += r.uri == uri;
  return n;
}

void ProxyServerCore::closeConnection(ProxyConnection& conn) {
  ::close(conn.fd);
  conn.fd = -1;
}

void ProxyServerCore::closeConnections() {
  for (auto& c : tcps_) {
    if (c->fd >= 0) closeConnection(*c);
    if (c->party) c->party->loggedIn = false;
  }
}

void ProxyServerCore::loop() {
  char buf[65536];
  while (running_) {
    passes_.fetch_add(1, std::memory_order_release);
    std::vector<pollfd> fds;
    for (int fd : udpFds_) fds.push_back({fd, POLLIN, 0});
    if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
    {
      platform::MutexLock lock(mutex_);
      for (auto& c : tcps_)
        if (c->fd >= 0) fds.push_back({c->fd, POLLIN, 0});
    }
    const int ready = ::poll(fds.data(), fds.size(), pollMs_);
    platform::MutexLock lock(mutex_);
    onIdle();
    if (ready <= 0) continue;
    for (const pollfd& p : fds) {
      if (!p.revents) continue;
      for (size_t i = 0; i < udpFds_.size(); ++i) {
        if (p.fd != udpFds_[i]) continue;
        for (;;) {
          sockaddr_in from{};
          socklen_t n = sizeof from;
          const ssize_t got = ::recvfrom(p.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n);
          if (got <= 0) break;
          if (udpOpen(i)) onDatagram(i, std::string(buf, size_t(got)), from.sin_addr.s_addr, ntohs(from.sin_port));
        }
      }
      if (p.fd == listenFd_) {
        sockaddr_in from{};
        socklen_t n = sizeof from;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&from), &n, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
          auto conn = std::make_unique<ProxyConnection>();
          conn->fd = fd;
          conn->clientPort = ntohs(from.sin_port);
          tcps_.push_back(std::move(conn));
        }
        continue;
      }
      for (auto& c : tcps_)
        if (c->fd == p.fd) onTcpReadable(*c);
    }
  }
}

void ProxyServerCore::onDatagram(size_t index, const std::string& bytes, uint32_t fromIp, uint16_t fromPort) {
  if (bytes.size() >= 10 && !isCompact(bytes) && le32(bytes, 4) == kPunchReq) {
    received_.push_back({false, udpPorts_[index], fromPort, kPunchReq, bytes});
    punchIntroduce(bytes, fromIp, fromPort);
    return;
  }
  std::shared_ptr<ProxyParty> party;
  for (auto& p : parties_)
    if (!p->tcp && p->udpIndex == int(index) && p->ip == fromIp && p->port == fromPort) party = p;
  if (!party) {
    party = newParty();
    party->udpIndex = int(index);
    party->ip = fromIp;
    party->port = fromPort;
    parties_.push_back(party);
  }
  dispatch(party, bytes);
}

void ProxyServerCore::sendNow(const ProxyParty& party, const std::string& bytes) {
  if (party.tcp) {
    if (!party.conn || party.conn->fd < 0) return;
    std::string out = bytes;
    if (party.conn->out) party.conn->out->process(out);
    ::send(party.conn->fd, out.data(), out.size(), MSG_NOSIGNAL);
    return;
  }
  if (!udpOpen(size_t(party.udpIndex))) return;
  sendUdp(size_t(party.udpIndex), party.ip, party.port, bytes);
}

void ProxyServerCore::sendUdp(size_t index, uint32_t ip, uint16_t port, const std::string& bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ip;
  to.sin_port = htons(port);
  ::sendto(udpFds_[index], bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void ProxyServerCore::relay(const ProxyParty& from, const std::string& bytes,
                            const std::function<void(ProxyParty&)>& each) {
  for (auto& p : parties_) {
    if (!p->loggedIn || p->sid != from.sid || p->uid == from.uid) continue;
    sendTo(*p, bytes);
    if (each) each(*p);
  }
}

void ProxyServerCore::dispatch(const std::shared_ptr<ProxyParty>& from, const std::string& bytes) {
  const uint16_t serverPort = from->tcp ? tcpPort_ : udpPorts_[size_t(from->udpIndex)];
  const uint16_t clientPort = from->tcp ? from->conn->clientPort : from->port;
  if (bytes.size() < 4) return;
  if (isCompact(bytes)) {
    const uint32_t type = uint8_t(bytes[0]) & 0x0F;
    received_.push_back({from->tcp, serverPort, clientPort, type, bytes});
    onCompact(from, type, bytes);
    return;
  }
  if (bytes.size() < 10) return;
  const uint32_t uri = le32(bytes, 4);
  received_.push_back({from->tcp, serverPort, clientPort, uri, bytes});
  try {
    const Unpack body(bytes.data() + 10, uint32_t(bytes.size() - 10));
    switch (uri) {
      case kCheck:
      case kPing: {
        body.pop_uint32();
        body.pop_uint32();
        const uint32_t stamp = body.pop_uint32();
        if (uri == kCheck ? answerChecks_ : answerPings_)
          sendTo(*from, packet(uri == kCheck ? kCheckRes : kPingRes, [&](Pack& p) {
                   p.push_uint32(stamp);
                   for (int i = 0; i < stampZeros_; ++i) p.push_uint32(0);
                 }));
        return;
      }
      case kPeerPing:
      case kEnvelope:
        if (from->loggedIn) relay(*from, bytes);
        return;
      default:
        onRequest(from, uri, bytes, body);
        return;
    }
  } catch (const kivomobile::sox::PacketError&) {
    // A short packet is dropped, as a server would.
  }
}

void ProxyServerCore::punchIntroduce(const std::string& bytes, uint32_t fromIp, uint16_t fromPort) {
  try {
    const Unpack body(bytes.data() + 10, uint32_t(bytes.size() - 10));
    const uint32_t sid = body.pop_uint32();
    const uint32_t uid = body.pop_uint32();
    const uint32_t extra = body.pop_uint32();
    const uint32_t localIp = body.pop_uint32();
    const uint16_t localPort = body.pop_uint16();
    const std::string inner = packet(kPunchForward, [&](Pack& p) {
      p.push_uint32(sid).push_uint32(uid).push_uint32(extra);
      p.push_uint32(fromIp).push_uint16(fromPort);
      p.push_uint32(localIp).push_uint16(localPort);
    });
    const std::string envelope = packet(kEnvelope, [&](Pack& p) {
      p.push_uint32(sid).push_uint32(uid).push_uint32(0xFFFFFFFFu);
      p.push(inner.data(), uint32_t(inner.size()));
    });
    for (auto& p : parties_)
      if (p->loggedIn && p->sid == sid && p->uid != uid) sendTo(*p, envelope);
  } catch (const kivomobile::sox::PacketError&) {
  }
}

void ProxyServerCore::onTcpReadable(ProxyConnection& conn) {
  char buf[16384];
  const ssize_t got = ::recv(conn.fd, buf, sizeof buf, 0);
  if (got <= 0) {
    closeConnection(conn);
    if (conn.party) conn.party->loggedIn = false;
    return;
  }
  std::string chunk(buf, size_t(got));
  if (conn.in) conn.in->process(chunk);
  conn.raw += chunk;
  for (;;) {
    const long n = proxywire::frameLength(conn.raw);
    if (n < 0) {
      closeConnection(conn);
      return;
    }
    if (n == 0) return;
    const std::string bytes = conn.raw.substr(0, size_t(n));
    conn.raw.erase(0, size_t(n));
    if (!conn.in) {
      // The first packet is the key request, in the clear.
      if (!onKeyRequest(conn, bytes)) return;
      continue;
    }
    if (!conn.party) {
      conn.party = newParty();
      conn.party->tcp = true;
      conn.party->conn = &conn;
      parties_.push_back(conn.party);
    }
    dispatch(conn.party, bytes);
  }
}

bool ProxyServerCore::onKeyRequest(ProxyConnection& conn, const std::string& bytes) {
  if (bytes.size() < 10 || le32(bytes, 4) != kExchangeKey) return true;
  received_.push_back({true, tcpPort_, conn.clientPort, kExchangeKey, bytes});
  const KeyAction action = keyAction();
  if (action == KeyAction::Drop) return true;
  if (action == KeyAction::Close) {
    closeConnection(conn);
    return false;
  }
  try {
    const Unpack body(bytes.data() + 10, uint32_t(bytes.size() - 10));
    const std::string modulus = body.pop_varstr();
    const std::string exponent = body.pop_varstr();
    std::string key(16, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(key.size()));
    auto enc = peerEncryptToKey(modulus, exponent, key);
    if (!enc) return true;
    const std::string answer = packet(kExchangeKeyRes, [&](Pack& p) { p.push_varstr(*enc); });
    ::send(conn.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    conn.in = std::make_unique<PeerRc4>(key);
    conn.out = std::make_unique<PeerRc4>(key);
    // Bytes after the key request were already ciphered by the client.
    if (!conn.raw.empty()) conn.in->process(conn.raw);
  } catch (const kivomobile::sox::PacketError&) {
  }
  return true;
}

}  // namespace kivotest
