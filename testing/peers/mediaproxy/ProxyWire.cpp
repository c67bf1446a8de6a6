/*
 * Builds and parses the proxy's packets: a little-endian header of length, uri and result code,
 * then a body whose layout depends on the uri. ProxyBody appends fields and ProxyReader takes them
 * off in the same order, so a missing or swapped read shifts all that follows. The reader
 * remembers a failed read, which lets decodeBody run through a layout and leaves a single check to
 * decodeProxyMessage.
 */
#include "testing/peers/mediaproxy/ProxyWire.h"

namespace kivotest {

// Lowest byte first: 0x1234 at width 2 is appended as 34 12.
ProxyBody& ProxyBody::le(uint64_t v, int width) {
  for (int i = 0; i < width; ++i) bytes_.push_back(char(uint8_t(v >> (8 * i))));
  return *this;
}

ProxyBody& ProxyBody::varstr(const std::string& s) {
  u16(uint16_t(s.size()));
  bytes_ += s.substr(0, 0xFFFF);
  return *this;
}

// After a read past the end, ok_ stays false and further reads give 0 without moving, so callers
// can read a run of fields and test ok() once.
uint64_t ProxyReader::le(int width) {
  if (!ok_ || body_.size() - at_ < size_t(width)) {
    ok_ = false;
    return 0;
  }
  uint64_t v = 0;
  // The cast to uint8_t comes first because char may be signed, and a byte such as 0xC8 would then
  // widen with its upper bits set.
  for (int i = 0; i < width; ++i) v |= uint64_t(uint8_t(body_[at_ + size_t(i)])) << (8 * i);
  at_ += size_t(width);
  return v;
}

std::string ProxyReader::varstr() {
  const uint16_t n = u16();
  // ok_ is tested as well, since a failed u16 gives 0 and that length would pass the size test.
  if (!ok_ || body_.size() - at_ < n) {
    ok_ = false;
    return {};
  }
  std::string s = body_.substr(at_, n);
  at_ += n;
  return s;
}

// The length counts the header too: a 16-byte body gives 26, sent as 1a 00 00 00.
std::string proxyPacket(uint32_t uri, const std::string& body, uint16_t resCode) {
  ProxyBody p;
  p.u32(uint32_t(kProxyHeaderSize + body.size())).u32(uri).u16(resCode).raw(body);
  return p.bytes();
}

namespace {

// The client's u32 containers: a count, then the values.
std::vector<uint32_t> u32List(ProxyReader& r) {
  std::vector<uint32_t> out;
  // The count is the sender's, so the loop also stops when the bytes run out: a count of 3 over 8
  // bytes yields two values. The reads that follow the list in kLoginVideo3 then fail the reader.
  uint32_t count = r.u32();
  while (count-- > 0 && r.ok() && r.left() >= 4) out.push_back(r.u32());
  return out;
}

// Reads whose result is dropped must stay, because they move the reader to the next field. Bytes
// left over after a layout are no error.
void decodeBody(ProxyMessage& m, ProxyReader& r) {
  using namespace proxyuri;
  switch (m.uri) {
    case kExchangeKey:
      m.modulus = r.varstr();
      m.exponent = r.varstr();
      break;
    case kLoginMedia2:
      m.uid = r.u32();
      m.sid = r.u32();
      r.u32();
      m.cookie = r.varstr();
      m.joinedTime = r.u32();
      r.u32();  // flags
      m.clientVersion = r.varstr();
      break;
    case kLoginVideo:
      m.appId = r.u32();
      m.uid = r.u32();
      m.sid = r.u32();
      m.subSid = r.u32();
      m.cookie = r.varstr();
      m.joinedTime = r.u32();
      break;
    case kLoginVideo3: {
      m.uid = r.u32();
      // The low half is appId and the high half subSid, the packing PeerRelay rebuilds:
      // 0x000000020000000F gives 15 and 2.
      const uint64_t group = r.u64();
      m.appId = uint32_t(group);
      m.subSid = uint32_t(group >> 32);
      m.cookie = r.varstr();
      m.joinedTime = r.u32();
      const std::vector<uint32_t> ips = u32List(r);
      m.localIp = ips.empty() ? 0 : ips.front();
      m.localPort = r.u16();
      m.peerValue = r.u32();
      m.sid = r.u32();
      m.platformType = r.u8();
      r.u8();
      break;
    }
    case kLeaveMediaTcp:
    case kLeaveMediaUdp:
      m.uid = r.u32();
      m.sid = r.u32();
      m.joinedTime = r.u32();
      break;
    case kLeaveVideoTcp:
    case kLeaveVideoUdp:
      m.uid = r.u32();
      m.appId = r.u32();
      m.subSid = r.u32();
      m.joinedTime = r.u32();
      break;
    case kLeaveVideoTcp3:
    case kLeaveVideoUdp3: {
      m.uid = r.u32();
      const uint64_t group = r.u64();
      m.appId = uint32_t(group);
      m.subSid = uint32_t(group >> 32);
      m.joinedTime = r.u32();
      break;
    }
    case kMediaPing:
      m.uid = r.u32();
      m.sid = r.u32();
      m.stampc = r.u32();
      m.joinedTime = r.u32();
      break;
    case kVideoPing:
      m.appId = r.u32();
      m.uid = r.u32();
      m.subSid = r.u32();
      m.stampc = r.u32();
      m.joinedTime = r.u32();
      break;
    case kVideoPing3: {
      m.uid = r.u32();
      const uint64_t group = r.u64();
      m.appId = uint32_t(group);
      m.subSid = uint32_t(group >> 32);
      m.stampc = r.u32();
      m.joinedTime = r.u32();
      m.seq = r.u32();
      r.u16();
      r.u8();
      break;
    }
    case kMediaRealRtt2:
      // Here sid comes before uid, the reverse of kMediaPing.
      m.sid = r.u32();
      m.uid = r.u32();
      m.rtt = r.u32();
      r.u32();
      break;
    case kVideoRealRtt3: {
      m.uid = r.u32();
      const uint64_t group = r.u64();
      m.appId = uint32_t(group);
      m.subSid = uint32_t(group >> 32);
      m.rtt = r.u32();
      r.u32();
      break;
    }
    case kP2PPing3: {
      m.sid = r.u32();
      m.uid = r.u32();
      m.seq = r.u32();
      r.u8();  // measure type
      uint32_t count = r.u32();
      // Checking for the 12 bytes first keeps a list without a full entry from failing the reader.
      // Entries after the first are not read.
      if (count > 0 && r.left() >= 12) {
        r.u64();
        m.rtt = r.u32();
      }
      (void)count;
      break;
    }
    // A uri without a case reads nothing and so counts as decoded; a handler for it parses the
    // packet itself.
    default:
      break;
  }
}

}  // namespace

// No value means the bytes are not one whole packet. If the framing holds but the body is too
// short, the message comes back with decoded false: an 18-byte kMediaPing yields uid and sid, then
// fails at stampc.
std::optional<ProxyMessage> decodeProxyMessage(const std::string& packet) {
  if (packet.size() < kProxyHeaderSize) return std::nullopt;
  ProxyReader header(packet);
  const uint32_t length = header.u32();
  if (length != packet.size()) return std::nullopt;
  ProxyMessage m;
  m.uri = header.u32();
  m.resCode = header.u16();
  m.packet = packet;
  const std::string body = packet.substr(kProxyHeaderSize);
  ProxyReader r(body);
  decodeBody(m, r);
  m.decoded = r.ok();
  return m;
}

std::string proxyExchangeKeyRes(const std::string& encipheredKey, uint16_t resCode) {
  return proxyPacket(proxyuri::kExchangeKeyRes, ProxyBody().varstr(encipheredKey).bytes(), resCode);
}

std::string proxyLoginMediaRes(uint16_t resCode, uint16_t recorderPort) {
  return proxyPacket(proxyuri::kLoginMediaRes2, ProxyBody().u32(0).u32(0).u16(recorderPort).bytes(), resCode);
}

// The order is appId, a zero, uid, whereas proxyLoginVideoRes3 starts with uid.
std::string proxyLoginVideoRes(uint16_t resCode, uint32_t uid, uint32_t appId, uint32_t subSid) {
  (void)subSid;
  return proxyPacket(proxyuri::kLoginVideoRes, ProxyBody().u32(appId).u32(0).u32(uid).bytes(), resCode);
}

std::string proxyLoginVideoRes3(uint16_t resCode, uint32_t uid, uint32_t appId, uint32_t subSid, uint32_t wanIp,
                                uint16_t wanPort) {
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
  const uint64_t group = uint64_t(subSid) << 32 | appId;
  return proxyPacket(proxyuri::kLoginVideoRes3, ProxyBody().u32(uid).u64(group).u32(wanIp).u16(wanPort).bytes(),
                     resCode);
}

std::string proxyMediaPingRes(uint32_t stampc) {
  return proxyPacket(proxyuri::kMediaPingRes, ProxyBody().u32(stampc).u32(0).u32(0).bytes());
}

std::string proxyVideoPingRes(uint32_t id, uint32_t stampc, uint32_t stamps) {
  return proxyPacket(proxyuri::kVideoPingRes, ProxyBody().u32(id).u32(stampc).u32(stamps).u32(0).bytes());
}

// The id takes 8 bytes against 4 in proxyVideoPingRes, so the stamps sit 4 bytes further on. The
// body is 31 bytes, with peerType last.
std::string proxyVideoPingRes4(uint64_t id, uint32_t stampc, uint32_t stamps, uint8_t peerType) {
  return proxyPacket(
      proxyuri::kVideoPingRes4,
      ProxyBody().u64(id).u32(stampc).u32(stamps).u32(0).u32(0).u16(0).u32(0).u8(peerType).bytes());
}

}  // namespace kivotest
