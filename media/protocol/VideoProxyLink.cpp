#include "media/protocol/VideoProxyLink.h"

#include <iterator>

#include "media/base/MediaLog.h"

namespace protocol::session {

void PLoginVideoProxy::marshal(sox::Pack& p) const {
  p << appId << uid << sid << subSid << cookie << joinedTime;
}
void PLoginVideoProxy::unmarshal(const sox::Unpack& p) {
  p >> appId >> uid >> sid >> subSid >> cookie >> joinedTime;
}

void PLoginVideoProxy3::marshal(sox::Pack& p) const {
  p << uid << userGroupId << cookie << joinedTime;
  sox::marshal_container(p, localIps);
  p << localPort << peerValue << sid << platformType << lastByte;
}
void PLoginVideoProxy3::unmarshal(const sox::Unpack& p) {
  p >> uid >> userGroupId >> cookie >> joinedTime;
  sox::unmarshal_container(p, std::back_inserter(localIps));
  p >> localPort;
  if (!p.empty()) p >> peerValue >> sid;
  if (!p.empty()) p >> platformType >> lastByte;
}

void PLoginVideoProxyRes::marshal(sox::Pack& p) const { p << appId << sid << uid; }
void PLoginVideoProxyRes::unmarshal(const sox::Unpack& p) { p >> appId >> sid >> uid; }

void PLoginVideoProxyRes3::marshal(sox::Pack& p) const { p << uid << userGroupId << wanIp << wanPort; }
void PLoginVideoProxyRes3::unmarshal(const sox::Unpack& p) { p >> uid >> userGroupId >> wanIp >> wanPort; }

void PVideoProxyPing::marshal(sox::Pack& p) const { p << appId << uid << subSid << stampc << joinedTime; }
void PVideoProxyPing::unmarshal(const sox::Unpack& p) { p >> appId >> uid >> subSid >> stampc >> joinedTime; }

void PVideoProxyPing3::marshal(sox::Pack& p) const {
  p << uid << userGroupId << stampc << joinedTime << seq << value << flag;
}
void PVideoProxyPing3::unmarshal(const sox::Unpack& p) {
  p >> uid >> userGroupId >> stampc >> joinedTime >> seq >> value >> flag;
}

void PVideoProxyPingRes::marshal(sox::Pack& p) const { p << uint32_t(id) << stampc << stamps << valueA; }
void PVideoProxyPingRes::unmarshal(const sox::Unpack& p) {
  id = p.pop_uint32();
  p >> stampc >> stamps >> valueA;
}

void PVideoProxyPingRes2::marshal(sox::Pack& p) const {
  PVideoProxyPingRes::marshal(p);
  p << valueB << valueC << valueD;
}
void PVideoProxyPingRes2::unmarshal(const sox::Unpack& p) {
  PVideoProxyPingRes::unmarshal(p);
  // The optional tail: all of b, c and d, or d alone.
  if (p.size() == 10)
    p >> valueB >> valueC >> valueD;
  else if (p.size() == 4)
    p >> valueD;
}

void PVideoProxyPingRes3::marshal(sox::Pack& p) const {
  p << id << stampc << stamps << valueA << valueB << valueC;
}
void PVideoProxyPingRes3::unmarshal(const sox::Unpack& p) {
  p >> id >> stampc >> stamps >> valueA >> valueB >> valueC;
}

void PVideoProxyPingRes4::marshal(sox::Pack& p) const {
  p << id << stampc << stamps << valueA << valueB << valueC << valueD << peerType;
}
void PVideoProxyPingRes4::unmarshal(const sox::Unpack& p) {
  p >> id >> stampc >> stamps >> valueA;
  if (p.size() == 10) {
    p >> valueB >> valueC >> valueD;
  } else if (p.size() == 4) {
    p >> valueD;
  } else if (p.size() == 11) {
    p >> valueB >> valueC >> valueD >> peerType;
  }
}

void PVideoProxyRealRtt3::marshal(sox::Pack& p) const { p << uid << userGroupId << rtt << rtt2; }
void PVideoProxyRealRtt3::unmarshal(const sox::Unpack& p) { p >> uid >> userGroupId >> rtt >> rtt2; }

void PLeaveVideoProxy::marshal(sox::Pack& p) const { p << uid << appId << subSid << joinedTime; }
void PLeaveVideoProxy::unmarshal(const sox::Unpack& p) { p >> uid >> appId >> subSid >> joinedTime; }

void PLeaveVideoProxy3::marshal(sox::Pack& p) const { p << uid << userGroupId << joinedTime; }
void PLeaveVideoProxy3::unmarshal(const sox::Unpack& p) { p >> uid >> userGroupId >> joinedTime; }

}  // namespace protocol::session

using namespace protocol::session;

// ---- ProtocolLoginVideoProxy

uint32_t ProtocolLoginVideoProxy::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  if (GetUri() == kUri) {
    PLoginVideoProxy record;
    record.appId = appId;
    record.uid = uid;
    record.sid = sid;
    record.subSid = subSid;
    record.cookie.assign(Cookie(), cookieLength);
    record.joinedTime = joinedTime;
    return SerializeRecord(record, GetUri(), buffer, capacity);
  }
  PLoginVideoProxy3 record;
  record.uid = uid;
  record.userGroupId = JoinWords(appId, subSid);
  record.cookie.assign(Cookie(), cookieLength);
  record.joinedTime = joinedTime;
  record.localIps.push_back(localIp);
  record.localPort = localPort;
  record.peerValue = peerValue;
  record.sid = sid;
  record.platformType = platformType;
  record.lastByte = lastByte;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

namespace {

ProtocolLoginVideoProxy* placeVideoLogin(ProtocolUri uri, uint32_t appId, uint32_t subSid, uint32_t uid,
                                         uint32_t sid, uint32_t joinedTime, const void* cookie,
                                         uint32_t cookieLength, uint32_t localIp, uint16_t localPort,
                                         uint32_t peerValue, uint8_t platformType, uint8_t lastByte) {
  if (!cookie || cookieLength < 1 || cookieLength > kMaxVarstrLength) return nullptr;
  return ProtocolLoginVideoProxy::Make(
      uri, (uri == ProtocolLoginVideoProxy::kUri ? 22 : 38) + cookieLength + kProtocolHeaderSize,
      {.appId = appId,
       .subSid = subSid,
       .uid = uid,
       .sid = sid,
       .joinedTime = joinedTime,
       .cookieLength = cookieLength,
       .localIp = localIp,
       .localPort = localPort,
       .peerValue = peerValue,
       .platformType = platformType,
       .lastByte = lastByte},
      cookieLength, cookie);
}

}  // namespace

ProtocolLoginVideoProxy* NewProtocolLoginVideoProxy(uint32_t uid, uint32_t sid, uint32_t subSid,
                                                    uint32_t appId, uint32_t joinedTime, const void* cookie,
                                                    uint32_t cookieLength) {
  return placeVideoLogin(ProtocolLoginVideoProxy::kUri, appId, subSid, uid, sid, joinedTime, cookie,
                         cookieLength, 0, 0, 0, 0, 0);
}

ProtocolLoginVideoProxy* NewProtocolLoginVideoProxy2(uint32_t uid, uint32_t appId, uint32_t subSid,
                                                     uint32_t joinedTime, const void* cookie,
                                                     uint32_t cookieLength, uint32_t localIp,
                                                     uint16_t localPort, uint32_t peerValue,
                                                     uint8_t platformType, uint8_t lastByte) {
  return placeVideoLogin(ProtocolLoginVideoProxy::kUri3, appId, subSid, uid, 0, joinedTime, cookie,
                         cookieLength, localIp, localPort, peerValue, platformType, lastByte);
}

// ---- ProtocolLoginVideoProxyRes

// ---- ProtocolVideoProxyPing

ProtocolVideoProxyPing* NewProtocolVideoProxyPing(uint32_t uid, uint32_t subSid, uint32_t appId,
                                                  uint32_t joinedTime, uint32_t stampc) {
  return NewHeapProtocol<ProtocolVideoProxyPing>(ProtocolVideoProxyPing::kUri, appId, subSid, uid, stampc,
                                                 joinedTime, 0u, 0, false);
}

ProtocolVideoProxyPing* NewProtocolVideoProxyPing2(uint32_t uid, uint32_t appId, uint32_t subSid,
                                                   uint32_t joinedTime, uint32_t stampc, uint32_t seq,
                                                   uint16_t value, bool flag) {
  return NewHeapProtocol<ProtocolVideoProxyPing>(ProtocolVideoProxyPing::kUri3, appId, subSid, uid, stampc,
                                                 joinedTime, seq, value, flag);
}

// ---- ProtocolVideoProxyPingRes

ProtocolVideoProxyPingRes::ProtocolVideoProxyPingRes(ProtocolUri uri, uint64_t id, uint32_t stampc,
                                                     uint32_t stamps, uint32_t valueA, uint32_t valueB,
                                                     uint16_t valueC, uint32_t valueD, uint8_t peerType)
    : FormProtocol(
          uri,
          RecordOf<PVideoProxyPingRes, &PVideoProxyPingRes::id, &PVideoProxyPingRes::stampc,
                   &PVideoProxyPingRes::stamps, &PVideoProxyPingRes::valueA, &PVideoProxyPingRes::valueB,
                   &PVideoProxyPingRes::valueC, &PVideoProxyPingRes::valueD, &PVideoProxyPingRes::peerType>(
              id, stampc, stamps, valueA, valueB, valueC, valueD, peerType)) {}

uint32_t ProtocolVideoProxyPingRes::Serialize(void*, uint32_t) {
  return SerializeNotImplemented("no implementation");
}

// ---- ProtocolLeaveVideoProxy

ProtocolLeaveVideoProxy::ProtocolLeaveVideoProxy(ProtocolUri uri, uint32_t uid, uint32_t appId,
                                                 uint32_t subSid, uint32_t joinedTime)
    : FormProtocol(uri, RecordOf<PLeaveVideoProxy, &PLeaveVideoProxy::uid, &PLeaveVideoProxy::appId,
                                 &PLeaveVideoProxy::subSid, &PLeaveVideoProxy::joinedTime>(uid, appId, subSid,
                                                                                           joinedTime)) {}

ProtocolLeaveVideoProxy* NewProtocolLeaveVideoProxy(uint32_t videoProtocolVersion, uint32_t uid,
                                                    uint32_t appId, uint32_t subSid, uint32_t joinedTime,
                                                    bool udp) {
  ProtocolUri uri;
  if (videoProtocolVersion == 2)
    uri = udp ? ProtocolLeaveVideoProxy::kUdpUri3 : ProtocolLeaveVideoProxy::kTcpUri3;
  else
    uri = udp ? ProtocolLeaveVideoProxy::kUdpUri : ProtocolLeaveVideoProxy::kTcpUri;
  return NewHeapProtocol<ProtocolLeaveVideoProxy>(uri, uid, appId, subSid, joinedTime);
}
