#include "testing/peers/videoproxy/VideoProxyPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>

#include "media/runtime/KivomobileSox.h"
#include "testing/peers/frontend/FrontendFrames.h"

namespace kivotest {
namespace {

using kivomobile::sox::Pack;
using kivomobile::sox::PackBuffer;
using kivomobile::sox::Unpack;

constexpr uint32_t kCheck = 0x33002, kCheckRes = 0x33102, kPing = 0x32E02, kPingRes = 0x32F02;
constexpr uint32_t kLogin = 0x37902, kLoginRes = 0x32402;
constexpr uint32_t kPeerPing = 0xA102, kEnvelope = 0x36B202;
constexpr uint32_t kPunchReq = 0x520A02, kPunchForward = 0x520B02;
constexpr uint32_t kExchangeKey = 0x1104, kExchangeKeyRes = 0x8702;
constexpr uint32_t kResendRequest = 10044 << 8 | 2;
constexpr uint32_t kPkgNum = 860 << 8 | 2, kPkgLoss = 861 << 8 | 2;
constexpr size_t kMaxPacket = 65536;
constexpr size_t kCacheSize = 1024;

// Data packet layout: 12 fixed bytes, then the optional fields by the flag byte (offset 11).
constexpr size_t kFrameFlagAt = 3, kSeqAt = 4, kFlagAt = 11, kFixed = 12;
constexpr uint8_t kHasFromUid = 0x01, kHasFecData = 0x02, kHasTimestamp = 0x04, kHasStatus = 0x08;
constexpr uint8_t kResendBit = 0x08;

uint32_t le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
  return v;
}
uint16_t le16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

bool isCompact(const std::string& p) { return p.size() >= 4 && (uint8_t(p[3]) & 0x80); }

long frameLength(const std::string& s) {
  if (s.size() < 4) return 0;
  const long n = isCompact(s) ? long(le16(s, 0) >> 4) : long(le32(s, 0));
  if (n < 4 || size_t(n) > kMaxPacket) return -1;
  return size_t(n) <= s.size() ? n : 0;
}

template <class Fill>
std::string packet(uint32_t uri, Fill fill) {
  PackBuffer buffer;
  Pack p(buffer);
  p.push_uint32(0).push_uint32(uri).push_uint16(200);
  fill(p);
  p.replace_uint32(0, p.size());
  return std::string(p.data(), p.size());
}

// Where the status byte sits in a data packet, and whether it is there already; npos for a packet too short.
size_t statusOffset(const std::string& p, bool* present) {
  if (p.size() < kFixed) return std::string::npos;
  const uint8_t flag = uint8_t(p[kFlagAt]);
  size_t at = kFixed;
  if (flag & kHasFromUid) at += 4;
  if (flag & kHasFecData) at += 1;
  if (flag & kHasTimestamp) at += 4;
  *present = flag & kHasStatus;
  return at <= p.size() ? at : std::string::npos;
}

}  // namespace

struct VideoProxyPeer::Tcp {
  int fd = -1;
  uint16_t clientPort = 0;
  std::string raw;
  std::unique_ptr<PeerRc4> in, out;
  std::shared_ptr<Party> party;
};

struct VideoProxyPeer::Party {
  bool tcp = false;
  int udpIndex = -1;
  uint32_t ip = 0;
  uint16_t port = 0;
  Tcp* conn = nullptr;
  uint32_t uid = 0;
  uint32_t sid = 0;
  bool loggedIn = false;
  uint32_t relayedTo = 0;  // data packets relayed to this party
  std::map<uint16_t, std::string> cache;  // this party's data packets by sequence number
  std::deque<uint16_t> cacheOrder;
  std::set<uint16_t> lostOnce;
};

VideoProxyPeer::VideoProxyPeer() = default;
VideoProxyPeer::~VideoProxyPeer() { stop(); }

uint32_t VideoProxyPeer::loopbackIp() { return htonl(INADDR_LOOPBACK); }

bool VideoProxyPeer::start(int udpPorts, bool tcp) {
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

void VideoProxyPeer::stop() {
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

std::vector<uint16_t> VideoProxyPeer::udpPorts() const { return udpPorts_; }
uint16_t VideoProxyPeer::tcpPort() const { return tcpPort_; }

void VideoProxyPeer::setLoginCode(uint16_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  loginCode_ = code;
}
void VideoProxyPeer::setAnswerPings(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  answerPings_ = on;
}
void VideoProxyPeer::setAnswerChecks(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  answerChecks_ = on;
}
void VideoProxyPeer::setPortSilent(uint16_t port, bool silent) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (silent)
    silent_.insert(port);
  else
    silent_.erase(port);
}
void VideoProxyPeer::setLoss(double fraction, uint32_t seed) {
  std::lock_guard<std::mutex> lock(mutex_);
  loss_ = fraction;
  rng_.seed(seed);
}
void VideoProxyPeer::setAnswerResends(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  answerResends_ = on;
}

std::vector<VideoProxyPeer::Received> VideoProxyPeer::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}
int VideoProxyPeer::count(uint32_t uri) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const auto& r : received_) n += r.uri == uri;
  return n;
}
int VideoProxyPeer::dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}
int VideoProxyPeer::resendsAnswered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resendsAnswered_;
}
int VideoProxyPeer::relayed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return relayed_;
}
std::vector<VideoProxyPeer::LossReport> VideoProxyPeer::lossReports() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lossReports_;
}
size_t VideoProxyPeer::loggedInParties() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const auto& p : parties_) n += p->loggedIn;
  return n;
}

void VideoProxyPeer::setSendDelayMs(int ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  sendDelayMs_ = ms;
}

void VideoProxyPeer::sendPacketCounts() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& p : parties_)
    if (p->loggedIn)
      sendTo(*p, packet(kPkgNum, [&](Pack& out) { out.push_uint32(p->relayedTo).push_uint32(0); }));
}

void VideoProxyPeer::sendRaw(uint16_t serverPort, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& p : parties_)
    if (!p->tcp && udpPorts_[size_t(p->udpIndex)] == serverPort) {
      sendTo(*p, bytes);
      return;
    }
}

void VideoProxyPeer::loop() {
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
    const int ready = ::poll(fds.data(), fds.size(), 2);
    std::lock_guard<std::mutex> lock(mutex_);
    sendDue();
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
          if (silent_.count(udpPorts_[i])) continue;
          onDatagram(int(i), std::string(buf, size_t(got)), from.sin_addr.s_addr, ntohs(from.sin_port));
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

void VideoProxyPeer::onDatagram(int index, const std::string& bytes, uint32_t fromIp, uint16_t fromPort) {
  if (bytes.size() >= 10 && !isCompact(bytes) && le32(bytes, 4) == kPunchReq) {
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
  onPacket(party, bytes);
}

void VideoProxyPeer::sendTo(const Party& party, const std::string& bytes) {
  if (sendDelayMs_ > 0) {
    for (auto& p : parties_)
      if (p.get() == &party)
        delayed_.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(sendDelayMs_),
                         std::make_pair(p, bytes));
    return;
  }
  sendNow(party, bytes);
}

void VideoProxyPeer::sendDue() {
  const auto now = std::chrono::steady_clock::now();
  while (!delayed_.empty() && delayed_.begin()->first <= now) {
    sendNow(*delayed_.begin()->second.first, delayed_.begin()->second.second);
    delayed_.erase(delayed_.begin());
  }
}

void VideoProxyPeer::sendNow(const Party& party, const std::string& bytes) {
  if (party.tcp) {
    if (!party.conn || party.conn->fd < 0) return;
    std::string out = bytes;
    if (party.conn->out) party.conn->out->process(out);
    ::send(party.conn->fd, out.data(), out.size(), MSG_NOSIGNAL);
    return;
  }
  if (silent_.count(udpPorts_[size_t(party.udpIndex)])) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = party.ip;
  to.sin_port = htons(party.port);
  ::sendto(udpFds_[size_t(party.udpIndex)], bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
           sizeof to);
}

void VideoProxyPeer::relay(const Party& from, const std::string& bytes) {
  for (auto& p : parties_)
    if (p->loggedIn && p->sid == from.sid && p->uid != from.uid) sendTo(*p, bytes);
}

void VideoProxyPeer::onPacket(const std::shared_ptr<Party>& from, const std::string& bytes) {
  const uint16_t serverPort = from->tcp ? tcpPort_ : udpPorts_[size_t(from->udpIndex)];
  const uint16_t clientPort = from->tcp ? from->conn->clientPort : from->port;
  if (bytes.size() < 4) return;
  if (isCompact(bytes)) {
    const uint32_t type = uint8_t(bytes[0]) & 0x0F;
    received_.push_back({from->tcp, serverPort, clientPort, type, bytes});
    if (!from->loggedIn) return;
    if (type == 5) onVideoData(from, bytes);
    if (type == 6) relay(*from, bytes);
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
        if ((uri == kCheck && answerChecks_) || (uri == kPing && answerPings_))
          sendTo(*from, packet(uri == kCheck ? kCheckRes : kPingRes,
                               [&](Pack& p) { p.push_uint32(stamp).push_uint32(0).push_uint32(0); }));
        return;
      }
      case kLogin: {
        from->uid = body.pop_uint32();
        from->sid = body.pop_uint32();
        if (loginCode_ == 0) return;
        from->loggedIn = loginCode_ == 200;
        std::string answer = packet(kLoginRes, [](Pack& p) { p.push_uint32(0).push_uint32(0); });
        answer[8] = char(uint8_t(loginCode_));
        answer[9] = char(uint8_t(loginCode_ >> 8));
        sendTo(*from, answer);
        return;
      }
      case kResendRequest:
        if (from->loggedIn) onResendRequest(from, bytes);
        return;
      case kPkgLoss: {
        // The report carries a whole packet of its own after the outer header.
        const Unpack inner(bytes.data() + 20, uint32_t(bytes.size() - 20));
        LossReport r;
        r.pkgNumDelta = inner.pop_uint32();
        r.recvDelta = inner.pop_uint32();
        r.stamp = inner.pop_uint32();
        r.uid = inner.pop_uint32();
        lossReports_.push_back(r);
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
    // A short packet is dropped, as a proxy would.
  }
}

void VideoProxyPeer::onVideoData(const std::shared_ptr<Party>& from, const std::string& bytes) {
  bool present = false;
  const size_t at = statusOffset(bytes, &present);
  if (at == std::string::npos || bytes.size() < kFixed + 1) return;
  const uint16_t seq = le16(bytes, kSeqAt);
  const bool resent = uint8_t(bytes[kFrameFlagAt]) & kResendBit;
  // The status byte: bit k-1 says the cache holds this sender's packet seq - 2k.
  uint8_t status = 0;
  for (int k = 1; k <= 8; ++k)
    if (from->cache.count(uint16_t(seq - 2 * k))) status |= uint8_t(1 << (k - 1));
  if (!from->cache.count(seq)) {
    from->cache[seq] = bytes;
    from->cacheOrder.push_back(seq);
    if (from->cacheOrder.size() > kCacheSize) {
      from->cache.erase(from->cacheOrder.front());
      from->cacheOrder.pop_front();
    }
  }
  if (!resent && !from->lostOnce.count(seq) && loss_ > 0 &&
      std::uniform_real_distribution<double>(0, 1)(rng_) < loss_) {
    from->lostOnce.insert(seq);
    ++dropped_;
    return;
  }
  std::string out = bytes;
  if (present) {
    out[at] = char(status);
  } else if (out.size() + 1 <= 4095) {
    out.insert(at, 1, char(status));
    out[kFlagAt] = char(uint8_t(out[kFlagAt]) | kHasStatus);
    const uint16_t head = uint16_t(out.size() << 4 | 5);
    out[0] = char(uint8_t(head));
    out[1] = char(uint8_t(head >> 8));
  }
  for (auto& p : parties_)
    if (p->loggedIn && p->sid == from->sid && p->uid != from->uid) {
      sendTo(*p, out);
      ++p->relayedTo;
      ++relayed_;
    }
}

void VideoProxyPeer::onResendRequest(const std::shared_ptr<Party>& from, const std::string& bytes) {
  if (!answerResends_ || bytes.size() < 20) return;
  const uint32_t uid = le32(bytes, 10);
  const uint16_t seq = le16(bytes, 14);
  std::shared_ptr<Party> speaker;
  for (auto& p : parties_) {
    if (!p->loggedIn || p->sid != from->sid || p == from || !p->cache.count(seq)) continue;
    if (!speaker || p->uid == uid) speaker = p;
  }
  if (!speaker) return;
  std::string out = speaker->cache[seq];
  out[kFrameFlagAt] = char(uint8_t(out[kFrameFlagAt]) | kResendBit);
  sendTo(*from, out);
  ++resendsAnswered_;
}

void VideoProxyPeer::punchIntroduce(const std::string& bytes, uint32_t fromIp, uint16_t fromPort) {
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

void VideoProxyPeer::onTcpReadable(Tcp& conn) {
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
      try {
        const Unpack body(bytes.data() + 10, uint32_t(bytes.size() - 10));
        const std::string modulus = body.pop_varstr();
        const std::string exponent = body.pop_varstr();
        std::string key(16, '\0');
        RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(key.size()));
        auto enc = peerEncryptToKey(modulus, exponent, key);
        if (!enc) continue;
        const std::string answer = packet(kExchangeKeyRes, [&](Pack& p) { p.push_varstr(enc->data(), uint32_t(enc->size())); });
        ::send(conn.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        conn.in = std::make_unique<PeerRc4>(key);
        conn.out = std::make_unique<PeerRc4>(key);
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
    onPacket(conn.party, bytes);
  }
}

}  // namespace kivotest
