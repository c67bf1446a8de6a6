#include "testing/peers/mediaserver/MediaServerPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "media/runtime/KivomobileSox.h"
#include "testing/peers/frontend/FrontendFrames.h"

namespace kivotest {
namespace {

using kivomobile::sox::Pack;
using kivomobile::sox::PackBuffer;
using kivomobile::sox::Unpack;

constexpr uint32_t kCheck = 0x33002, kCheckRes = 0x33102, kPing = 0x32E02, kPingRes = 0x32F02;
constexpr uint32_t kLoginUdp = 0x32302, kLoginTcp = 0x37902, kLoginRes = 0x32402, kLoginResNew = 0x37A02;
constexpr uint32_t kLeaveUdp = 0x37802, kLeaveTcp = 0x32902;
constexpr uint32_t kVoice = 0xB302, kVoiceRes = 0xB402, kVoiceEx = 0x11702, kVoiceExRes = 0x11802;
constexpr uint32_t kResend = 0x4902, kResendEx = 0x5802, kPeerPing = 0xA102, kEnvelope = 0x36B202;
constexpr uint32_t kPunchReq = 0x520A02, kPunchForward = 0x520B02;
constexpr uint32_t kExchangeKey = 0x1104, kExchangeKeyRes = 0x8702;
constexpr uint32_t kStatReport = 0x36302, kVoicePkgNum = 0x35C02, kVoicePkgLoss = 0x35D02;
constexpr size_t kMaxPacket = 65536;

uint32_t le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
  return v;
}

void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(uint8_t(v >> (8 * i)));
}

bool isCompact(const std::string& p) { return p.size() >= 4 && (uint8_t(p[3]) & 0x80); }

// Length of the packet at the head of a stream; 0 when more bytes are needed, -1 when it cannot be one.
long frameLength(const std::string& s) {
  if (s.size() < 4) return 0;
  const long n = isCompact(s) ? long((uint8_t(s[0]) | uint8_t(s[1]) << 8) >> 4) : long(le32(s, 0));
  if (n < 4 || size_t(n) > kMaxPacket) return -1;
  return size_t(n) <= s.size() ? n : 0;
}

// A packet with the standard header and a body written by fill.
template <class Fill>
std::string packet(uint32_t uri, Fill fill) {
  PackBuffer buffer;
  Pack p(buffer);
  p.push_uint32(0).push_uint32(uri).push_uint16(200);
  fill(p);
  p.replace_uint32(0, p.size());
  return std::string(p.data(), p.size());
}

}  // namespace

struct MediaServerPeer::Tcp {
  int fd = -1;
  uint16_t clientPort = 0;
  std::string raw;
  std::unique_ptr<PeerRc4> in, out;
  std::shared_ptr<Party> party;
};

struct MediaServerPeer::Party {
  bool tcp = false;
  int udpIndex = -1;
  uint32_t ip = 0;
  uint16_t port = 0;
  Tcp* conn = nullptr;
  uint32_t uid = 0;
  uint32_t sid = 0;
  bool loggedIn = false;
};

MediaServerPeer::MediaServerPeer() = default;

MediaServerPeer::~MediaServerPeer() { stop(); }

uint32_t MediaServerPeer::loopbackIp() { return htonl(INADDR_LOOPBACK); }

bool MediaServerPeer::start(int udpPorts, bool tcp) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < udpPorts; ++i) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    addr.sin_port = 0;
    socklen_t n = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &n) != 0)
      return false;
    udpFds_.push_back(fd);
    udpPorts_.push_back(ntohs(addr.sin_port));
  }
  if (tcp) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    addr.sin_port = 0;
    socklen_t n = sizeof addr;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &n) != 0)
      return false;
    tcpPort_ = ntohs(addr.sin_port);
  }
  running_ = true;
  thread_ = std::thread([this] { loop(); });
  return true;
}

void MediaServerPeer::stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
  for (int fd : udpFds_) ::close(fd);
  udpFds_.clear();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  for (auto& c : tcps_)
    if (c->fd >= 0) ::close(c->fd);
  tcps_.clear();
}

std::vector<uint16_t> MediaServerPeer::udpPorts() const { return udpPorts_; }
uint16_t MediaServerPeer::tcpPort() const { return tcpPort_; }

void MediaServerPeer::setUdpBlocked(bool blocked) {
  std::lock_guard<std::mutex> lock(mutex_);
  udpBlocked_ = blocked;
}
void MediaServerPeer::setLoginAnswer(LoginAnswer answer, uint16_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  loginAnswer_ = answer;
  loginCode_ = code;
}
void MediaServerPeer::setVoiceDropEvery(int n) {
  std::lock_guard<std::mutex> lock(mutex_);
  dropEvery_ = n;
}

void MediaServerPeer::setAnswerResends(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  routeResends_ = on;
}

int MediaServerPeer::dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

bool MediaServerPeer::dropVoice(const std::string& bytes, bool compact) {
  if (dropEvery_ <= 0) return false;
  std::string key = bytes;
  if (compact && key.size() > 3) key[3] = char(uint8_t(key[3]) & ~0x04);  // the resent bit
  if (droppedPackets_.count(key)) return false;  // sent again: let it through
  if (++voiceSeen_ % dropEvery_ != 0) return false;
  droppedPackets_.insert(key);
  ++dropped_;
  return true;
}

void MediaServerPeer::setAnswerPings(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  answerPings_ = on;
}
void MediaServerPeer::setAnswerChecks(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  answerChecks_ = on;
}
void MediaServerPeer::setKeyExchange(KeyExchange action) {
  std::lock_guard<std::mutex> lock(mutex_);
  keyExchange_ = action;
}

void MediaServerPeer::closeTcpConnections() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& c : tcps_) {
    if (c->fd >= 0) ::close(c->fd);
    c->fd = -1;
    if (c->party) c->party->loggedIn = false;
  }
}

std::vector<MediaServerPeer::Received> MediaServerPeer::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

int MediaServerPeer::count(uint32_t uri) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const auto& r : received_) n += r.uri == uri;
  return n;
}

void MediaServerPeer::sendRawUdp(uint16_t serverPort, uint16_t clientPort, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < udpPorts_.size(); ++i) {
    if (udpPorts_[i] != serverPort) continue;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(clientPort);
    ::sendto(udpFds_[i], bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
}

void MediaServerPeer::loop() {
  char buf[65536];
  while (running_) {
    std::vector<pollfd> fds;
    for (int fd : udpFds_) fds.push_back({fd, POLLIN, 0});
    if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& c : tcps_)
        if (c->fd >= 0) fds.push_back({c->fd, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), 10) <= 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const pollfd& p : fds) {
      if (!p.revents) continue;
      for (size_t i = 0; i < udpFds_.size(); ++i) {
        if (p.fd != udpFds_[i]) continue;
        for (;;) {
          sockaddr_in from{};
          socklen_t n = sizeof from;
          const ssize_t got = ::recvfrom(p.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n);
          if (got <= 0) break;
          if (!udpBlocked_) onUdp(int(i), buf, int(got), from.sin_addr.s_addr, ntohs(from.sin_port));
        }
      }
      if (p.fd == listenFd_) {
        sockaddr_in from{};
        socklen_t n = sizeof from;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&from), &n, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
          auto conn = std::make_unique<Tcp>();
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

void MediaServerPeer::onUdp(int index, const char* data, int len, uint32_t fromIp, uint16_t fromPort) {
  const std::string bytes(data, size_t(len));
  if (bytes.size() >= 8 && !isCompact(bytes) && le32(bytes, 4) == kPunchReq) {
    received_.push_back({false, udpPorts_[size_t(index)], fromPort, kPunchReq, bytes});
    punchIntroduce(bytes, fromIp, fromPort);
    return;
  }
  std::shared_ptr<Party> party;
  for (auto& p : parties_)
    if (!p->tcp && p->udpIndex == index && p->ip == fromIp && p->port == fromPort) party = p;
  if (!party) {
    party = std::make_shared<Party>();
    party->udpIndex = index;
    party->ip = fromIp;
    party->port = fromPort;
    parties_.push_back(party);
  }
  onPacket(party, bytes, false, udpPorts_[size_t(index)]);
}

void MediaServerPeer::sendTo(Party& party, const std::string& bytes) {
  if (party.tcp) {
    if (!party.conn || party.conn->fd < 0) return;
    std::string out = bytes;
    if (party.conn->out) party.conn->out->process(out);
    ::send(party.conn->fd, out.data(), out.size(), MSG_NOSIGNAL);
    return;
  }
  if (udpBlocked_) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = party.ip;
  to.sin_port = htons(party.port);
  ::sendto(udpFds_[size_t(party.udpIndex)], bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
           sizeof to);
}

void MediaServerPeer::relay(const Party& from, const std::string& bytes, bool voice) {
  for (auto& p : parties_) {
    if (!p->loggedIn || p->sid != from.sid || p->uid == from.uid) continue;
    sendTo(*p, bytes);
    if (voice) ++voiceSentTo_[p->uid];
  }
}

bool MediaServerPeer::StatsReport::has(uint16_t key) const {
  for (const auto& i : items)
    if (i.first == key) return true;
  return false;
}

uint32_t MediaServerPeer::StatsReport::operator[](uint16_t key) const {
  for (const auto& i : items)
    if (i.first == key) return i.second;
  return 0;
}

std::vector<MediaServerPeer::StatsReport> MediaServerPeer::statsReports() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return statsReports_;
}

std::vector<MediaServerPeer::VoiceLoss> MediaServerPeer::voiceLosses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return voiceLosses_;
}

int MediaServerPeer::voiceSentTo(uint32_t uid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = voiceSentTo_.find(uid);
  return it == voiceSentTo_.end() ? 0 : it->second;
}

bool MediaServerPeer::sendVoicePkgNum(uint32_t uid) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint32_t count = uint32_t(voiceSentTo_[uid]);
  bool sent = false;
  for (auto& p : parties_) {
    if (!p->loggedIn || p->uid != uid) continue;
    sendTo(*p, packet(kVoicePkgNum, [&](Pack& b) { b.push_uint32(count).push_uint32(uid); }));
    sent = true;
  }
  return sent;
}

void MediaServerPeer::onPacket(const std::shared_ptr<Party>& from, const std::string& bytes, bool tcp,
                               uint16_t serverPort) {
  if (bytes.size() < 4) return;
  if (isCompact(bytes)) {
    const uint32_t type = uint8_t(bytes[0]) & 0x0F;
    received_.push_back({tcp, serverPort, tcp ? from->conn->clientPort : from->port, type, bytes});
    if (type != 1 || !from->loggedIn || dropVoice(bytes, true)) return;
    std::string out = bytes;
    out[0] = char((uint8_t(out[0]) & 0xF0) | 2);  // the relayed form of the extended voice
    relay(*from, out, true);
    return;
  }
  if (bytes.size() < 10) return;
  const uint32_t uri = le32(bytes, 4);
  received_.push_back({tcp, serverPort, tcp ? from->conn->clientPort : from->port, uri, bytes});
  try {
    const Unpack body(bytes.data() + 10, uint32_t(bytes.size() - 10));
    switch (uri) {
      case kCheck: {
        body.pop_uint32();
        body.pop_uint32();
        const uint32_t stamp = body.pop_uint32();
        if (answerChecks_)
          sendTo(*from, packet(kCheckRes, [&](Pack& p) { p.push_uint32(stamp).push_uint32(0).push_uint32(0).push_uint32(0).push_uint32(0); }));
        return;
      }
      case kPing: {
        body.pop_uint32();
        body.pop_uint32();
        const uint32_t stamp = body.pop_uint32();
        if (answerPings_)
          sendTo(*from, packet(kPingRes, [&](Pack& p) { p.push_uint32(stamp).push_uint32(0).push_uint32(0).push_uint32(0).push_uint32(0); }));
        return;
      }
      case kLoginUdp:
      case kLoginTcp: {
        from->uid = body.pop_uint32();
        from->sid = body.pop_uint32();
        if (loginAnswer_ == LoginAnswer::None) return;
        from->loggedIn = loginAnswer_ == LoginAnswer::Old || loginCode_ == 0;
        if (loginAnswer_ == LoginAnswer::Old)
          sendTo(*from, packet(kLoginRes, [](Pack& p) { p.push_uint32(0).push_uint32(0); }));
        else
          sendTo(*from, packet(kLoginResNew, [&](Pack& p) { p.push_uint32(0).push_uint32(0).push_uint16(loginCode_); }));
        return;
      }
      case kLeaveUdp:
      case kLeaveTcp:
        from->loggedIn = false;
        return;
      case kVoiceEx: {
        if (!from->loggedIn || dropVoice(bytes, false)) return;
        std::string out = bytes;
        put32(out, 4, kVoiceExRes);
        relay(*from, out, true);
        return;
      }
      case kVoice: {
        if (!from->loggedIn) return;
        std::string out = bytes + std::string(4, '\0');
        put32(out, 0, uint32_t(out.size()));
        put32(out, 4, kVoiceRes);
        relay(*from, out, true);
        return;
      }
      case kResend:
      case kResendEx: {
        if (!from->loggedIn || !routeResends_) return;
        if (uri == kResendEx) body.pop_uint32();
        const uint32_t speaker = body.pop_uint32();
        for (auto& p : parties_)
          if (p->loggedIn && p->sid == from->sid && p->uid == speaker) sendTo(*p, bytes);
        return;
      }
      case kStatReport: {
        // uid, item count, then six bytes an item; a count the packet does not hold is malformed.
        StatsReport r;
        r.tcp = tcp;
        r.fromPort = tcp ? from->conn->clientPort : from->port;
        r.length = bytes.size();
        r.uid = body.pop_uint32();
        r.count = body.pop_uint32();
        if (uint64_t(r.count) * 6 != body.size()) return;
        for (uint32_t i = 0; i < r.count; ++i) {
          const uint16_t key = body.pop_uint16();
          r.items.emplace_back(key, body.pop_uint32());
        }
        statsReports_.push_back(std::move(r));
        return;
      }
      case kVoicePkgLoss: {
        VoiceLoss l;
        l.svrSent = body.pop_uint32();
        l.clientRecv = body.pop_uint32();
        l.timestamp = body.pop_uint32();
        l.uid = body.pop_uint32();
        voiceLosses_.push_back(l);
        return;
      }
      case kPeerPing:
      case kEnvelope:
        if (from->loggedIn) relay(*from, bytes);
        return;
      default:
        return;
    }
  } catch (const kivomobile::sox::PacketError&) {
    // A short packet is dropped, as a server would.
  }
}

void MediaServerPeer::punchIntroduce(const std::string& bytes, uint32_t fromIp, uint16_t fromPort) {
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

void MediaServerPeer::onTcpReadable(Tcp& conn) {
  char buf[16384];
  const ssize_t got = ::recv(conn.fd, buf, sizeof buf, 0);
  if (got <= 0) {
    ::close(conn.fd);
    conn.fd = -1;
    if (conn.party) conn.party->loggedIn = false;
    return;
  }
  std::string chunk(buf, size_t(got));
  if (conn.in) conn.in->process(chunk);
  conn.raw += chunk;
  for (;;) {
    const long n = frameLength(conn.raw);
    if (n < 0) {
      ::close(conn.fd);
      conn.fd = -1;
      return;
    }
    if (n == 0) return;
    const std::string bytes = conn.raw.substr(0, size_t(n));
    conn.raw.erase(0, size_t(n));
    if (!conn.in) {
      // The first packet is the key request, in the clear.
      if (bytes.size() < 10 || le32(bytes, 4) != kExchangeKey) continue;
      received_.push_back({true, tcpPort_, conn.clientPort, kExchangeKey, bytes});
      if (keyExchange_ == KeyExchange::Drop) continue;
      if (keyExchange_ == KeyExchange::Close) {
        ::close(conn.fd);
        conn.fd = -1;
        return;
      }
      try {
        const Unpack body(bytes.data() + 10, uint32_t(bytes.size() - 10));
        const std::string modulus = body.pop_varstr();
        const std::string exponent = body.pop_varstr();
        std::string key(16, '\0');
        RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(key.size()));
        auto enc = peerEncryptToKey(modulus, exponent, key);
        if (!enc) continue;
        const std::string answer = packet(kExchangeKeyRes, [&](Pack& p) { p.push_varstr(*enc); });
        ::send(conn.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        conn.in = std::make_unique<PeerRc4>(key);
        conn.out = std::make_unique<PeerRc4>(key);
        // Bytes after the key request were already ciphered by the client.
        if (!conn.raw.empty()) conn.in->process(conn.raw);
      } catch (const kivomobile::sox::PacketError&) {
      }
      continue;
    }
    if (!conn.party) {
      conn.party = std::make_shared<Party>();
      conn.party->tcp = true;
      conn.party->conn = &conn;
      parties_.push_back(conn.party);
    }
    onPacket(conn.party, bytes, true, tcpPort_);
  }
}

}  // namespace kivotest
