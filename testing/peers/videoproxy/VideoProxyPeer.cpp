/*
 * Fills in the core's hooks: onRequest handles logins, resend requests and loss reports, while
 * onCompact hands video data to onVideoData, which caches a packet, may lose it, and otherwise
 * relays it with a status byte. onResendRequest later serves lost packets from the senders'
 * caches. Answers built here go through sendTo, which sends at once or queues the bytes for
 * onIdle. The hooks run on the serving thread with the core's lock already held and use the fields
 * directly; the public setters and getters take that lock themselves.
 */
#include "testing/peers/videoproxy/VideoProxyPeer.h"

#include <deque>

#include "media/runtime/KivomobileSox.h"
#include "testing/peers/proxycore/ProxyPacket.h"

namespace kivotest {
namespace {

using kivomobile::sox::Pack;
using kivomobile::sox::Unpack;
using proxywire::le16;
using proxywire::le32;
using proxywire::packet;

// Check and ping answers carry two zero words after the stamp; the short poll keeps delayed sends on time.
constexpr int kPollMs = 2, kStampZeros = 2;

constexpr uint32_t kLogin = 0x37902, kLoginRes = 0x32402;
constexpr uint32_t kResendRequest = 10044 << 8 | 2;
constexpr uint32_t kPkgNum = 860 << 8 | 2, kPkgLoss = 861 << 8 | 2;
constexpr size_t kCacheSize = 1024;

// Data packet layout: 12 fixed bytes, then the optional fields by the flag byte (offset 11).
constexpr size_t kFrameFlagAt = 3, kSeqAt = 4, kFlagAt = 11, kFixed = 12;
constexpr uint8_t kHasFromUid = 0x01, kHasFecData = 0x02, kHasTimestamp = 0x04, kHasStatus = 0x08;
constexpr uint8_t kResendBit = 0x08;

// Where the status byte sits in a data packet, and whether it is there already; npos for a packet too short.
size_t statusOffset(const std::string& p, bool* present) {
  if (p.size() < kFixed) return std::string::npos;
  const uint8_t flag = uint8_t(p[kFlagAt]);
  // The optional fields before the status byte push it back: flag 0x05 (from-uid and timestamp)
  // puts it at 12 + 4 + 4 = 20.
  size_t at = kFixed;
  if (flag & kHasFromUid) at += 4;
  if (flag & kHasFecData) at += 1;
  if (flag & kHasTimestamp) at += 4;
  *present = flag & kHasStatus;
  return at <= p.size() ? at : std::string::npos;
}

}  // namespace

struct VideoProxyPeer::Party : ProxyParty {
  uint32_t relayedTo = 0;  // data packets relayed to this party
  std::map<uint16_t, std::string> cache;  // this party's data packets by sequence number
  // Arrival order, for evicting the oldest packet; the map's key order cannot tell age once
  // sequence numbers wrap.
  std::deque<uint16_t> cacheOrder;
  std::set<uint16_t> lostOnce;
};

VideoProxyPeer::VideoProxyPeer() : ProxyServerCore(kPollMs, kStampZeros) {}
VideoProxyPeer::~VideoProxyPeer() { stop(); }

bool VideoProxyPeer::start(int udpPorts, bool tcp) { return startServing(udpPorts, tcp); }
bool VideoProxyPeer::startAt(const std::vector<uint16_t>& udpPorts, std::optional<uint16_t> tcpPort) {
  return startServingAt(udpPorts, tcpPort);
}
void VideoProxyPeer::stop() { stopServing(); }

// The static_casts to Party in this file rely on parties being made here.
std::shared_ptr<ProxyParty> VideoProxyPeer::newParty() { return std::make_shared<Party>(); }

bool VideoProxyPeer::udpOpen(size_t index) const { return !silent_.count(udpPort(index)); }

void VideoProxyPeer::setLoginCode(uint16_t code) {
  platform::MutexLock lock(mutex_);
  loginCode_ = code;
}
void VideoProxyPeer::setPortSilent(uint16_t port, bool silent) {
  platform::MutexLock lock(mutex_);
  if (silent)
    silent_.insert(port);
  else
    silent_.erase(port);
}
void VideoProxyPeer::setLoss(double fraction, uint32_t seed) {
  platform::MutexLock lock(mutex_);
  loss_ = fraction;
  rng_.seed(seed);
}
void VideoProxyPeer::setAnswerResends(bool on) {
  platform::MutexLock lock(mutex_);
  answerResends_ = on;
}

int VideoProxyPeer::dropped() const {
  platform::MutexLock lock(mutex_);
  return dropped_;
}
int VideoProxyPeer::resendsAnswered() const {
  platform::MutexLock lock(mutex_);
  return resendsAnswered_;
}
int VideoProxyPeer::relayed() const {
  platform::MutexLock lock(mutex_);
  return relayed_;
}
std::vector<VideoProxyPeer::LossReport> VideoProxyPeer::lossReports() const {
  platform::MutexLock lock(mutex_);
  return lossReports_;
}
size_t VideoProxyPeer::loggedInParties() const {
  platform::MutexLock lock(mutex_);
  size_t n = 0;
  for (const auto& p : parties_) n += p->loggedIn;
  return n;
}

void VideoProxyPeer::setSendDelayMs(int ms) {
  platform::MutexLock lock(mutex_);
  sendDelayMs_ = ms;
}

void VideoProxyPeer::sendPacketCounts() {
  platform::MutexLock lock(mutex_);
  for (auto& p : parties_)
    if (p->loggedIn) {
      // A running total: sending the count does not reset it.
      const uint32_t relayedTo = static_cast<const Party&>(*p).relayedTo;
      sendTo(*p, packet(kPkgNum, [&](Pack& out) { out.push_uint32(relayedTo).push_uint32(0); }));
    }
}

// Picks the first UDP party in parties_ on that port, logged in or not, and sends nothing when
// there is none.
void VideoProxyPeer::sendRaw(uint16_t serverPort, const std::string& bytes) {
  platform::MutexLock lock(mutex_);
  for (auto& p : parties_)
    if (!p->tcp && udpPort(size_t(p->udpIndex)) == serverPort) {
      sendTo(*p, bytes);
      return;
    }
}

// With a delay set, the party's shared_ptr is looked up in parties_ so that the queued entry keeps
// the party alive until it is sent. Entries with equal due times keep their insertion order.
// Returning the delay to 0 does not flush the queue, so a new packet can overtake queued ones.
void VideoProxyPeer::sendTo(const ProxyParty& party, const std::string& bytes) {
  if (sendDelayMs_ > 0) {
    for (auto& p : parties_)
      if (p.get() == &party)
        delayed_.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(sendDelayMs_),
                         std::make_pair(p, bytes));
    return;
  }
  sendNow(party, bytes);
}

// Sends what is due.
void VideoProxyPeer::onIdle() {
  const auto now = std::chrono::steady_clock::now();
  while (!delayed_.empty() && delayed_.begin()->first <= now) {
    sendNow(*delayed_.begin()->second.first, delayed_.begin()->second.second);
    delayed_.erase(delayed_.begin());
  }
}

void VideoProxyPeer::onCompact(const std::shared_ptr<ProxyParty>& from, uint32_t type, const std::string& bytes) {
  if (!from->loggedIn) return;
  if (type == 5) onVideoData(static_cast<Party&>(*from), bytes);
  if (type == 6) relay(*from, bytes);
}

void VideoProxyPeer::onRequest(const std::shared_ptr<ProxyParty>& from, uint32_t uri, const std::string& bytes,
                               const Unpack& body) {
  switch (uri) {
    case kLogin: {
      from->uid = body.pop_uint32();
      from->sid = body.pop_uint32();
      // With code 0 the uid and sid are already stored, but loggedIn keeps its earlier value.
      if (loginCode_ == 0) return;
      from->loggedIn = loginCode_ == 200;
      std::string answer = packet(kLoginRes, [](Pack& p) { p.push_uint32(0).push_uint32(0); });
      // The result code sits in header bytes 8 and 9, low byte first: 500 (0x01F4) becomes f4 01.
      answer[8] = char(uint8_t(loginCode_));
      answer[9] = char(uint8_t(loginCode_ >> 8));
      sendTo(*from, answer);
      return;
    }
    case kResendRequest:
      if (from->loggedIn) onResendRequest(*from, bytes);
      return;
    case kPkgLoss: {
      // The report carries a whole packet of its own after the outer header.
      if (bytes.size() < 20) return;
      // Two ten-byte headers, outer and inner, come before the fields, hence 20. A short report
      // throws in one of the pops, before push_back, so no partial report is recorded.
      const Unpack inner(bytes.data() + 20, uint32_t(bytes.size() - 20));
      LossReport r;
      r.pkgNumDelta = inner.pop_uint32();
      r.recvDelta = inner.pop_uint32();
      r.stamp = inner.pop_uint32();
      r.uid = inner.pop_uint32();
      lossReports_.push_back(r);
      return;
    }
    default:
      return;
  }
}

void VideoProxyPeer::onVideoData(Party& from, const std::string& bytes) {
  bool present = false;
  const size_t at = statusOffset(bytes, &present);
  if (at == std::string::npos || bytes.size() < kFixed + 1) return;
  const uint16_t seq = le16(bytes, kSeqAt);
  const bool resent = uint8_t(bytes[kFrameFlagAt]) & kResendBit;
  // The status byte: bit k-1 says the cache holds this sender's packet seq - 2k.
  uint8_t status = 0;
  // For seq 100, cached packets 98 (k = 1) and 94 (k = 3) give 0x01 | 0x04 = 0x05. The cast wraps
  // below zero: seq 1 looks for 65535 first.
  for (int k = 1; k <= 8; ++k)
    if (from.cache.count(uint16_t(seq - 2 * k))) status |= uint8_t(1 << (k - 1));
  // Cached before the loss draw, so that a packet lost below can still be resent. The first copy
  // is kept, just as the sender sent it.
  if (!from.cache.count(seq)) {
    from.cache[seq] = bytes;
    from.cacheOrder.push_back(seq);
    if (from.cacheOrder.size() > kCacheSize) {
      from.cache.erase(from.cacheOrder.front());
      from.cacheOrder.pop_front();
    }
  }
  // The random number is drawn last, only for packets that may be lost, so resends do not shift
  // the seeded sequence. lostOnce lets a second copy through even without the resend bit.
  if (!resent && !from.lostOnce.count(seq) && loss_ > 0 &&
      std::uniform_real_distribution<double>(0, 1)(rng_) < loss_) {
    from.lostOnce.insert(seq);
    ++dropped_;
    return;
  }
  std::string out = bytes;
  if (present) {
    out[at] = char(status);
  } else if (out.size() + 1 <= 4095) {
    out.insert(at, 1, char(status));
    out[kFlagAt] = char(uint8_t(out[kFlagAt]) | kHasStatus);
    // The head holds the length in its upper 12 bits, hence the 4095 limit, and the type in the
    // lower 4. A 100-byte packet grows to 101: 101 << 4 | 5 = 0x0655, stored as 55 06. The size
    // must be taken after the insert.
    const uint16_t head = uint16_t(out.size() << 4 | 5);
    out[0] = char(uint8_t(head));
    out[1] = char(uint8_t(head >> 8));
  }
  // Called by relay() on this thread, under the lock.
  relay(from, out, [this](ProxyParty& to) REQUIRES(mutex_) {
    // Runs once per receiver: a packet relayed to three parties adds 3 to relayed_ and 1 to each
    // party's count.
    ++static_cast<Party&>(to).relayedTo;
    ++relayed_;
  });
}

void VideoProxyPeer::onResendRequest(const ProxyParty& from, const std::string& bytes) {
  if (!answerResends_ || bytes.size() < 20) return;
  const uint32_t uid = le32(bytes, 10);
  const uint16_t seq = le16(bytes, 14);
  Party* speaker = nullptr;
  for (auto& p : parties_) {
    auto& party = static_cast<Party&>(*p);
    if (!party.loggedIn || party.sid != from.sid || &party == &from || !party.cache.count(seq)) continue;
    // The first holder of the packet in the session is the fallback; a party with the requested
    // uid replaces it.
    if (!speaker || party.uid == uid) speaker = &party;
  }
  if (!speaker) return;
  std::string out = speaker->cache[seq];
  // Marks only the copy, so the cached packet stays unchanged. The resend carries no freshly
  // computed status byte and is not counted in relayedTo.
  out[kFrameFlagAt] = char(uint8_t(out[kFrameFlagAt]) | kResendBit);
  sendTo(from, out);
  ++resendsAnswered_;
}

}  // namespace kivotest
