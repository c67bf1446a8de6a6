/*
 * Supplies the media server's own behaviour on top of ProxyServerCore, which owns the sockets and
 * calls the overrides here with mutex_ held. Compact voice arrives through onCompact and
 * everything addressed by uri through onRequest; both feed relayVoice, which rewrites nothing
 * itself but counts each delivery by user. Only a logged-in party's voice and resend requests are
 * passed on, so a login has to come first. The test's setters and getters take the same lock, so a
 * changed setting applies from the next packet handled.
 */
#include "testing/peers/mediaserver/MediaServerPeer.h"

#include "media/runtime/KivomobileSox.h"
#include "testing/peers/proxycore/ProxyPacket.h"

namespace kivotest {
namespace {

using kivomobile::sox::Pack;
using kivomobile::sox::Unpack;
using proxywire::packet;
using proxywire::put32;

// Check and ping answers carry four zero words after the stamp.
constexpr int kPollMs = 10, kStampZeros = 4;

// Each value is a message number shifted left by eight bits with 2 in the low byte: 0x117 is 279,
// so kVoiceEx is 279|2, and kResend is 73|2.
constexpr uint32_t kLoginUdp = 0x32302, kLoginTcp = 0x37902, kLoginRes = 0x32402, kLoginResNew = 0x37A02;
constexpr uint32_t kLeaveUdp = 0x37802, kLeaveTcp = 0x32902;
constexpr uint32_t kVoice = 0xB302, kVoiceRes = 0xB402, kVoiceEx = 0x11702, kVoiceExRes = 0x11802;
constexpr uint32_t kResend = 0x4902, kResendEx = 0x5802;
constexpr uint32_t kStatReport = 0x36302, kVoicePkgNum = 0x35C02, kVoicePkgLoss = 0x35D02;

}  // namespace

MediaServerPeer::MediaServerPeer() : ProxyServerCore(kPollMs, kStampZeros) {}

// Serving has to end here, while this class's members and overrides still exist; by the time the
// base destructor runs they are gone.
MediaServerPeer::~MediaServerPeer() { stop(); }

bool MediaServerPeer::start(int udpPorts, bool tcp) { return startServing(udpPorts, tcp); }
bool MediaServerPeer::startAt(const std::vector<uint16_t>& udpPorts, std::optional<uint16_t> tcpPort) {
  return startServingAt(udpPorts, tcpPort);
}

void MediaServerPeer::stop() { stopServing(); }

void MediaServerPeer::setUdpBlocked(bool blocked) {
  platform::MutexLock lock(mutex_);
  udpBlocked_ = blocked;
}
// The code matters only for LoginAnswer::New, where anything but 0 refuses the login.
void MediaServerPeer::setLoginAnswer(LoginAnswer answer, uint16_t code) {
  platform::MutexLock lock(mutex_);
  loginAnswer_ = answer;
  loginCode_ = code;
}
// The running count of packets seen is not reset, so a new n applies to the count as it stands.
void MediaServerPeer::setVoiceDropEvery(int n) {
  platform::MutexLock lock(mutex_);
  dropEvery_ = n;
}

void MediaServerPeer::setAnswerResends(bool on) {
  platform::MutexLock lock(mutex_);
  routeResends_ = on;
}

int MediaServerPeer::dropped() const {
  platform::MutexLock lock(mutex_);
  return dropped_;
}

// With dropEvery_ at 3, the third, sixth and ninth counted packets are lost. A packet lost before
// is recognised by its bytes and let through without advancing the count, while a repeat of one
// that was not lost counts like a new packet.
bool MediaServerPeer::dropVoice(const std::string& bytes, bool compact) {
  if (dropEvery_ <= 0) return false;
  std::string key = bytes;
  // A compact packet sent again differs in this bit, so it is cleared in the key to make both
  // copies compare equal. Only the key changes, not the packet relayed.
  if (compact && key.size() > 3) key[3] = char(uint8_t(key[3]) & ~0x04);  // the resent bit
  if (droppedPackets_.count(key)) return false;  // sent again: let it through
  if (++voiceSeen_ % dropEvery_ != 0) return false;
  droppedPackets_.insert(key);
  ++dropped_;
  return true;
}

void MediaServerPeer::setKeyExchange(KeyExchange action) {
  platform::MutexLock lock(mutex_);
  keyExchange_ = action;
}

ProxyServerCore::KeyAction MediaServerPeer::keyAction() const {
  switch (keyExchange_) {
    case KeyExchange::Drop:
      return KeyAction::Drop;
    case KeyExchange::Close:
      return KeyAction::Close;
    case KeyExchange::Answer:
      break;
  }
  return KeyAction::Answer;
}

void MediaServerPeer::closeTcpConnections() {
  platform::MutexLock lock(mutex_);
  closeConnections();
}

// The server port is turned into the socket index that sendUdp wants; a port this peer does not
// serve sends nothing.
void MediaServerPeer::sendRawUdp(uint16_t serverPort, uint16_t clientPort, const std::string& bytes) {
  platform::MutexLock lock(mutex_);
  const size_t ports = udpPorts().size();
  for (size_t i = 0; i < ports; ++i)
    if (udpPort(i) == serverPort) sendUdp(i, loopbackIp(), clientPort, bytes);
}

void MediaServerPeer::sendRawTcp(uint32_t uid, const std::string& bytes) {
  platform::MutexLock lock(mutex_);
  for (const auto& party : parties_)
    if (party->tcp && party->loggedIn && party->uid == uid) sendNow(*party, bytes);
}

// The index is ignored: blocking covers all UDP ports at once.
bool MediaServerPeer::udpOpen(size_t) const { return !udpBlocked_; }

// The callback raises the count of the receiving user, not of the speaker. Parties that share a
// uid share one count.
void MediaServerPeer::relayVoice(const ProxyParty& from, const std::string& bytes) {
  // Called by relay() on this thread, under the lock.
  relay(from, bytes, [this](ProxyParty& to) REQUIRES(mutex_) { ++voiceSentTo_[to.uid]; });
}

bool MediaServerPeer::StatsReport::has(uint16_t key) const {
  for (const auto& i : items)
    if (i.first == key) return true;
  return false;
}

// The first item with the key wins. A result of 0 may also be a reported value, which has() tells
// apart from an absent key.
uint32_t MediaServerPeer::StatsReport::operator[](uint16_t key) const {
  for (const auto& i : items)
    if (i.first == key) return i.second;
  return 0;
}

std::vector<MediaServerPeer::StatsReport> MediaServerPeer::statsReports() const {
  platform::MutexLock lock(mutex_);
  return statsReports_;
}

std::vector<MediaServerPeer::VoiceLoss> MediaServerPeer::voiceLosses() const {
  platform::MutexLock lock(mutex_);
  return voiceLosses_;
}

int MediaServerPeer::voiceSentTo(uint32_t uid) const {
  platform::MutexLock lock(mutex_);
  auto it = voiceSentTo_.find(uid);
  return it == voiceSentTo_.end() ? 0 : it->second;
}

bool MediaServerPeer::sendVoicePkgNum(uint32_t uid) {
  platform::MutexLock lock(mutex_);
  // Read under the same lock that relaying holds, so no voice packet can slip in between the count
  // and the message. The count covers the peer's whole life and is not reset by sending it.
  const uint32_t count = uint32_t(voiceSentTo_[uid]);
  bool sent = false;
  for (auto& p : parties_) {
    if (!p->loggedIn || p->uid != uid) continue;
    sendTo(*p, packet(kVoicePkgNum, [&](Pack& b) { b.push_uint32(count).push_uint32(uid); }));
    sent = true;
  }
  return sent;
}

void MediaServerPeer::onCompact(const std::shared_ptr<ProxyParty>& from, uint32_t type, const std::string& bytes) {
  // dropVoice comes last because it advances the drop count; packets of another type or from a
  // party not logged in must not shift which one is lost.
  if (type != 1 || !from->loggedIn || dropVoice(bytes, true)) return;
  std::string out = bytes;
  // Only the low four bits change: a first byte of 0x31 goes out as 0x32.
  out[0] = char((uint8_t(out[0]) & 0xF0) | 2);  // the relayed form of the extended voice
  relayVoice(*from, out);
}

void MediaServerPeer::onRequest(const std::shared_ptr<ProxyParty>& from, uint32_t uri, const std::string& bytes,
                                const Unpack& body) {
  switch (uri) {
    case kLoginUdp:
    case kLoginTcp: {
      // Both ids are stored whatever the answer will be, so a refused or unanswered party still
      // carries them.
      from->uid = body.pop_uint32();
      from->sid = body.pop_uint32();
      if (loginAnswer_ == LoginAnswer::None) return;
      // The old answer has no code and so logs the party in regardless; the new one does so only
      // with code 0. A refused repeat login also ends an earlier one.
      from->loggedIn = loginAnswer_ == LoginAnswer::Old || loginCode_ == 0;
      if (loginAnswer_ == LoginAnswer::Old)
        sendTo(*from, packet(kLoginRes, [](Pack& p) { p.push_uint32(0).push_uint32(0); }));
      else
        sendTo(*from, packet(kLoginResNew, [code = loginCode_](Pack& p) {
          p.push_uint32(0).push_uint32(0).push_uint16(code);
        }));
      return;
    }
    case kLeaveUdp:
    case kLeaveTcp:
      from->loggedIn = false;
      return;
    case kVoiceEx: {
      if (!from->loggedIn || dropVoice(bytes, false)) return;
      std::string out = bytes;
      // The uri is the second word of the packet. The length in the first word stays right because
      // the size does not change.
      put32(out, 4, kVoiceExRes);
      relayVoice(*from, out);
      return;
    }
    case kVoice: {
      if (!from->loggedIn) return;
      // This form grows by a zero word, so the length in front must be rewritten too: 100 bytes
      // become 104. It does not pass through dropVoice, so the drop setting leaves it alone.
      std::string out = bytes + std::string(4, '\0');
      put32(out, 0, uint32_t(out.size()));
      put32(out, 4, kVoiceRes);
      relayVoice(*from, out);
      return;
    }
    case kResend:
    case kResendEx: {
      if (!from->loggedIn || !routeResends_) return;
      // The longer form has one word ahead of the speaker; skipping it lets both forms share the
      // code below. The request itself is forwarded unchanged.
      if (uri == kResendEx) body.pop_uint32();
      const uint32_t speaker = body.pop_uint32();
      for (auto& p : parties_)
        if (p->loggedIn && p->sid == from->sid && p->uid == speaker) sendTo(*p, bytes);
      return;
    }
    case kStatReport: {
      // uid, item count, then six bytes an item; a count the packet does not hold is malformed.
      StatsReport r;
      r.tcp = from->tcp;
      r.fromPort = from->tcp ? from->conn->clientPort : from->port;
      r.length = bytes.size();
      r.uid = body.pop_uint32();
      r.count = body.pop_uint32();
      // The product is taken in 64 bits because in 32 it could wrap: a count of 715827883 times 6
      // would come out as 2. A count of 0 with nothing behind it is kept as an empty report.
      if (uint64_t(r.count) * 6 != body.size()) return;
      for (uint32_t i = 0; i < r.count; ++i) {
        // The key is popped in its own statement because the order in which function arguments are
        // evaluated is not fixed, and the key comes before its value on the wire.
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
    default:
      return;
  }
}

}  // namespace kivotest
