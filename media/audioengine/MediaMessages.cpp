/*
 * Turns the audio engine's messages into packets and back. marshal() and unmarshal() deal with the
 * header in one place and leave the body to the writeBody() and readBody() of the concrete
 * message; the two logins, and the ping and check answers, share those bodies through a helper
 * base. No tag or name marks a field in the bytes, so a push chain and its pops must keep the same
 * fields, widths and order. A change to one side needs the same change to the other, and it
 * changes what the far end has to understand.
 */
#include "media/audioengine/MediaMessages.h"

namespace audiosdk {

using kivomobile::sox::Pack;
using kivomobile::sox::Unpack;

// The packet is built apart and assigned at the end, so earlier content of out is replaced, not
// appended to. The resCode member plays no part here: setting it before sending does not change
// the packet.
void BodyMessage::marshal(std::string& out) const {
  PacketWriter w(messageUri());
  writeBody(w.pack());
  out = w.finish();
}

// The uri is not compared with messageUri() here, so the caller has to pick the right class for
// the packet. Fields are overwritten as they are read: if readBody() throws part way, resCode and
// the fields before that point already hold new values, and the object should be dropped.
void BodyMessage::unmarshal(const char* data, int len) {
  PacketReader r(data, len);
  resCode = r.resCode();
  readBody(r.body());
}

// The cookie sits between the fixed fields with its 2-byte length in front, so timestamp and
// loginType have no fixed offset: they start at body byte 14 with an empty cookie and at 16 with
// "ck".
void LoginFields::writeLogin(Pack& p) const {
  p.push_uint32(uid).push_uint32(sid).push_uint32(subSid);
  p.push_varstr(cookie);
  p.push_uint32(timestamp).push_uint32(loginType);
}

// loginType is taken from the packet too, replacing the 7 or 3 that the constructor of the
// concrete login set.
void LoginFields::readLogin(const Unpack& p) {
  uid = p.pop_uint32();
  sid = p.pop_uint32();
  subSid = p.pop_uint32();
  cookie = p.pop_varstr();
  timestamp = p.pop_uint32();
  loginType = p.pop_uint32();
}

void PLoginMediaProxyUdp2::writeBody(Pack& p) const { writeLogin(p); }
void PLoginMediaProxyUdp2::readBody(const Unpack& p) { readLogin(p); }
void PLoginMediaProxy2::writeBody(Pack& p) const { writeLogin(p); }
void PLoginMediaProxy2::readBody(const Unpack& p) { readLogin(p); }

void PLoginMediaProxyRes::writeBody(Pack& p) const { p.push_uint32(value1).push_uint32(value2); }
void PLoginMediaProxyRes::readBody(const Unpack& p) {
  value1 = p.pop_uint32();
  value2 = p.pop_uint32();
}

void PLoginMediaProxyResNew::writeBody(Pack& p) const {
  p.push_uint32(value1).push_uint32(value2).push_uint16(code);
}
void PLoginMediaProxyResNew::readBody(const Unpack& p) {
  value1 = p.pop_uint32();
  value2 = p.pop_uint32();
  code = p.pop_uint16();
}

void PMediaProxyCheck::writeBody(Pack& p) const {
  p.push_uint32(uid).push_uint32(sid).push_uint32(stamp).push_uint32(timestamp);
}
void PMediaProxyCheck::readBody(const Unpack& p) {
  uid = p.pop_uint32();
  sid = p.pop_uint32();
  stamp = p.pop_uint32();
  timestamp = p.pop_uint32();
}

void PingResFields::writeRes(Pack& p) const {
  p.push_uint32(stamp).push_uint32(value1).push_uint32(value2).push_uint32(value3).push_uint32(value4);
}
void PingResFields::readRes(const Unpack& p) {
  stamp = p.pop_uint32();
  value1 = p.pop_uint32();
  value2 = p.pop_uint32();
  value3 = p.pop_uint32();
  value4 = p.pop_uint32();
}
void PMediaProxyPingRes::writeBody(Pack& p) const { writeRes(p); }
void PMediaProxyPingRes::readBody(const Unpack& p) { readRes(p); }
void PMediaProxyCheckRes::writeBody(Pack& p) const { writeRes(p); }
void PMediaProxyCheckRes::readBody(const Unpack& p) { readRes(p); }

void PMediaProxyPing::writeBody(Pack& p) const {
  p.push_uint32(uid).push_uint32(sid).push_uint32(stamp).push_uint32(timestamp).push_uint32(pktsSent);
}
void PMediaProxyPing::readBody(const Unpack& p) {
  uid = p.pop_uint32();
  sid = p.pop_uint32();
  stamp = p.pop_uint32();
  timestamp = p.pop_uint32();
  pktsSent = p.pop_uint32();
}

void PLeaveMediaProxyUdp::writeBody(Pack& p) const { p.push_uint32(uid).push_uint32(sid).push_uint32(timestamp); }
void PLeaveMediaProxyUdp::readBody(const Unpack& p) {
  uid = p.pop_uint32();
  sid = p.pop_uint32();
  timestamp = p.pop_uint32();
}
void PLeaveMediaProxyTcp::writeBody(Pack& p) const { p.push_uint32(uid).push_uint32(sid).push_uint32(timestamp); }
void PLeaveMediaProxyTcp::readBody(const Unpack& p) {
  uid = p.pop_uint32();
  sid = p.pop_uint32();
  timestamp = p.pop_uint32();
}

// subSid goes before uid here, the reverse of the order in the logins.
void PMediaProxyRealRtt2::writeBody(Pack& p) const {
  p.push_uint32(subSid).push_uint32(uid).push_uint32(rtt1).push_uint32(rtt2);
}
void PMediaProxyRealRtt2::readBody(const Unpack& p) {
  subSid = p.pop_uint32();
  uid = p.pop_uint32();
  rtt1 = p.pop_uint32();
  rtt2 = p.pop_uint32();
}

// The fixed part takes 17 bytes (three 4-byte fields, the 1-byte flag, the 4-byte count), then 12
// follow for each hop. kMaxMeasures is checked by the reader alone, so a sender has to stay within
// 64 hops for its ping to be accepted.
void PP2pPing3::writeBody(Pack& p) const {
  p.push_uint32(sid).push_uint32(uid).push_uint32(seq).push_uint8(flag);
  p.push_uint32(uint32_t(measures.size()));
  for (const auto& m : measures) m.marshal(p);
}
void PP2pPing3::readBody(const Unpack& p) {
  sid = p.pop_uint32();
  uid = p.pop_uint32();
  seq = p.pop_uint32();
  flag = p.pop_uint8();
  // A count of 65 fails the first test below whatever the size; a count of 3 with p.size() at 24
  // fails the second, as 36 is more than 24. On refusal measures keeps its earlier content, though
  // sid, uid, seq and flag are already replaced.
  const uint32_t count = p.pop_uint32();
  // Each measure takes 12 bytes: a count the packet cannot hold is refused before anything is allocated.
  if (count > kMaxMeasures || uint64_t(count) * 12 > p.size())
    throw kivomobile::sox::UnpackError("p2p ping: bad measure count");
  measures.assign(count, {});
  for (auto& m : measures) m.unmarshal(p);
}

void PP2pKeepAlive2::writeBody(Pack& p) const { p.push_uint32(uid).push_uint32(stamp).push_uint32(seq); }
void PP2pKeepAlive2::readBody(const Unpack& p) {
  uid = p.pop_uint32();
  stamp = p.pop_uint32();
  seq = p.pop_uint32();
}

// The answer has no seq, so stamp is the one field besides uid that can tie it to a keep-alive.
void PP2pKeepAlive2Ack::writeBody(Pack& p) const { p.push_uint32(uid).push_uint32(stamp); }
void PP2pKeepAlive2Ack::readBody(const Unpack& p) {
  uid = p.pop_uint32();
  stamp = p.pop_uint32();
}

void PCanUseP2pLink::writeBody(Pack& p) const { p.push_uint32(uid).push_uint8(flags); }
void PCanUseP2pLink::readBody(const Unpack& p) {
  uid = p.pop_uint32();
  flags = p.pop_uint8();
}
void PCanUseP2pLinkAck::writeBody(Pack& p) const { p.push_uint32(uid).push_uint8(flags); }
void PCanUseP2pLinkAck::readBody(const Unpack& p) {
  uid = p.pop_uint32();
  flags = p.pop_uint8();
}

void PExchangeKey::writeBody(Pack& p) const {
  p.push_varstr(publicKey);
  p.push_varstr(rsaE);
}
void PExchangeKey::readBody(const Unpack& p) {
  publicKey = p.pop_varstr();
  rsaE = p.pop_varstr();
}

void PExchangeKeyRes::writeBody(Pack& p) const { p.push_varstr(encSessionKey); }
void PExchangeKeyRes::readBody(const Unpack& p) { encSessionKey = p.pop_varstr(); }

// The inner packet goes in raw, header included and with no length of its own in front; the
// envelope adds 22 bytes, 10 of header and 12 of ids. An 18-byte keep-alive answer thus becomes 40
// bytes.
std::string wrapTransmission(uint32_t subSid, uint32_t uid, const std::string& inner) {
  PacketWriter w(PMediaTransmissionData::uri);
  w.pack().push_uint32(subSid).push_uint32(uid).push_uint32(0xFFFFFFFFu);
  w.pack().push(inner.data(), uint32_t(inner.size()));
  return w.finish();
}

}  // namespace audiosdk
