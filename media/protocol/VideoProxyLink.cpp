#include "media/protocol/VideoProxyLink.h"

#include <iterator>

#include "media/base/MediaLog.h"

namespace {
constexpr const char* kPath = "media/protocol/VideoProxyLink";
}  // namespace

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

ProtocolLoginVideoProxy::ProtocolLoginVideoProxy(ProtocolUri uri, uint32_t appId, uint32_t subSid,
                                                 uint32_t uid, uint32_t sid, uint32_t cookieLength,
                                                 uint32_t joinedTime, uint32_t localIp, uint16_t localPort,
                                                 uint32_t peerValue, uint8_t platformType, uint8_t lastByte)
    : PooledProtocol(uri, (uri == kUri ? 22 : 38) + cookieLength + kProtocolHeaderSize),
      appId_(appId),
      subSid_(subSid),
      uid_(uid),
      sid_(sid),
      joinedTime_(joinedTime),
      cookieLength_(cookieLength),
      localIp_(localIp),
      localPort_(localPort),
      peerValue_(peerValue),
      platformType_(platformType),
      lastByte_(lastByte) {}

uint32_t ProtocolLoginVideoProxy::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  if (GetUri() == kUri) {
    PLoginVideoProxy record;
    record.appId = appId_;
    record.uid = uid_;
    record.sid = sid_;
    record.subSid = subSid_;
    record.cookie.assign(Cookie(), cookieLength_);
    record.joinedTime = joinedTime_;
    return SerializeRecord(record, GetUri(), buffer, capacity);
  }
  PLoginVideoProxy3 record;
  record.uid = uid_;
  record.userGroupId = JoinWords(appId_, subSid_);
  record.cookie.assign(Cookie(), cookieLength_);
  record.joinedTime = joinedTime_;
  record.localIps.push_back(localIp_);
  record.localPort = localPort_;
  record.peerValue = peerValue_;
  record.sid = sid_;
  record.platformType = platformType_;
  record.lastByte = lastByte_;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolLoginVideoProxy::Clone() { return CloneBlock(*this, cookieLength_); }

namespace {

ProtocolLoginVideoProxy* placeVideoLogin(ProtocolUri uri, uint32_t appId, uint32_t subSid, uint32_t uid,
                                         uint32_t sid, uint32_t joinedTime, const void* cookie,
                                         uint32_t cookieLength, uint32_t localIp, uint16_t localPort,
                                         uint32_t peerValue, uint8_t platformType, uint8_t lastByte) {
  if (!cookie || cookieLength < 1 || cookieLength > kMaxVarstrLength) return nullptr;
  return PooledProtocol::Place<ProtocolLoginVideoProxy>(cookieLength, cookie, uri, appId, subSid, uid, sid,
                                                        cookieLength, joinedTime, localIp, localPort,
                                                        peerValue, platformType, lastByte);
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

ProtocolLoginVideoProxyRes::ProtocolLoginVideoProxyRes(ProtocolUri uri, uint16_t resCode, uint32_t uid,
                                                       uint32_t appId, uint32_t sid, uint32_t wanIp,
                                                       uint16_t wanPort)
    : ProtocolBase(uri, uri == kUri ? 22 : 28, resCode),
      uid_(uid),
      appId_(appId),
      sid_(sid),
      wanIp_(wanIp),
      wanPort_(wanPort) {}

uint32_t ProtocolLoginVideoProxyRes::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  if (GetUri() == kUri) {
    PLoginVideoProxyRes record;
    record.appId = appId_;
    record.sid = sid_;
    record.uid = uid_;
    return SerializeRecord(record, GetUri(), buffer, capacity);
  }
  PLoginVideoProxyRes3 record;
  record.uid = uid_;
  record.userGroupId = JoinWords(appId_, sid_);
  record.wanIp = wanIp_;
  record.wanPort = wanPort_;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolLoginVideoProxyRes::Clone() {
  return NewHeapProtocol<ProtocolLoginVideoProxyRes>(GetUri(), GetResCode(), uid_, appId_, sid_, wanIp_,
                                                     wanPort_);
}

ProtocolBase* ProtocolLoginVideoProxyRes::ParseFrom(const char* data, uint32_t length) {
  ProtocolUri uri = 0;
  const uint16_t code = ParseProtocolHeader(data, length, &uri);
  if (code != kProtocolResOk)
    return NewHeapProtocol<ProtocolLoginVideoProxyRes>(uri, code, 0u, 0u, 0u, 0u, 0);
  sox::Unpack body = ProtocolBody(data, length);
  if (uri == kUri) {
    PLoginVideoProxyRes record;
    record.unmarshal(body);
    return NewHeapProtocol<ProtocolLoginVideoProxyRes>(uri, code, record.uid, record.appId, record.sid, 0u,
                                                       0);
  }
  if (uri == kUri3) {
    PLoginVideoProxyRes3 record;
    record.unmarshal(body);
    return NewHeapProtocol<ProtocolLoginVideoProxyRes>(uri, code, record.uid, LowWord(record.userGroupId),
                                                       HighWord(record.userGroupId), record.wanIp,
                                                       record.wanPort);
  }
  return nullptr;
}

// ---- ProtocolVideoProxyPing

ProtocolVideoProxyPing::ProtocolVideoProxyPing(ProtocolUri uri, uint32_t appId, uint32_t subSid, uint32_t uid,
                                               uint32_t stampc, uint32_t joinedTime, uint32_t seq,
                                               uint16_t value, bool flag)
    : ProtocolBase(uri, uri == kUri ? 30 : 37),
      appId(appId),
      subSid(subSid),
      uid(uid),
      stampc(stampc),
      joinedTime(joinedTime),
      seq(seq),
      value(value),
      flag(flag) {}

uint32_t ProtocolVideoProxyPing::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  if (GetUri() == kUri) {
    PVideoProxyPing record;
    record.appId = appId;
    record.uid = uid;
    record.subSid = subSid;
    record.stampc = stampc;
    record.joinedTime = joinedTime;
    return SerializeRecord(record, GetUri(), buffer, capacity);
  }
  PVideoProxyPing3 record;
  record.uid = uid;
  record.userGroupId = JoinWords(appId, subSid);
  record.stampc = stampc;
  record.joinedTime = joinedTime;
  record.seq = seq;
  record.value = value;
  record.flag = flag;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolVideoProxyPing::Clone() {
  return NewHeapProtocol<ProtocolVideoProxyPing>(GetUri(), appId, subSid, uid, stampc, joinedTime, seq, value,
                                                 flag);
}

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

namespace {

uint32_t pingResSize(ProtocolUri uri) {
  switch (uri) {
    case ProtocolVideoProxyPingRes::kUri:
      return 26;
    case ProtocolVideoProxyPingRes::kUri2:
    case ProtocolVideoProxyPingRes::kUri3:
      return 36;
    case ProtocolVideoProxyPingRes::kUri4:
      return 41;
    default:
      LibAssert(false, kPath, "ProtocolVideoProxyPingRes", "uri");
      return kProtocolHeaderSize;
  }
}

}  // namespace

ProtocolVideoProxyPingRes::ProtocolVideoProxyPingRes(ProtocolUri uri, uint64_t id, uint32_t stampc,
                                                     uint32_t stamps, uint32_t valueA, uint32_t valueB,
                                                     uint16_t valueC, uint32_t valueD, uint8_t peerType)
    : ProtocolBase(uri, pingResSize(uri)),
      id(id),
      stampc(stampc),
      stamps(stamps),
      valueA(valueA),
      valueB(valueB),
      valueC(valueC),
      valueD(valueD),
      peerType(peerType) {}

uint32_t ProtocolVideoProxyPingRes::Serialize(void*, uint32_t) {
  return SerializeNotImplemented("no implementation");
}

ProtocolBase* ProtocolVideoProxyPingRes::Clone() {
  return NewHeapProtocol<ProtocolVideoProxyPingRes>(GetUri(), id, stampc, stamps, valueA, valueB, valueC,
                                                    valueD, peerType);
}

ProtocolBase* ProtocolVideoProxyPingRes::ParseFrom(const char* data, uint32_t length) {
  ProtocolUri uri = 0;
  if (ParseProtocolHeader(data, length, &uri) != kProtocolResOk) return nullptr;
  sox::Unpack body = ProtocolBody(data, length);
  PVideoProxyPingRes res;
  PVideoProxyPingRes2 res2;
  PVideoProxyPingRes3 res3;
  PVideoProxyPingRes4 res4;
  PVideoProxyPingRes* record = nullptr;
  switch (uri) {
    case kUri:
      record = &res;
      break;
    case kUri2:
      record = &res2;
      break;
    case kUri3:
      record = &res3;
      break;
    case kUri4:
      record = &res4;
      break;
    default:
      return nullptr;
  }
  record->unmarshal(body);
  return NewHeapProtocol<ProtocolVideoProxyPingRes>(uri, record->id, record->stampc, record->stamps,
                                                    record->valueA, record->valueB, record->valueC,
                                                    record->valueD, record->peerType);
}

// ---- ProtocolLeaveVideoProxy

ProtocolLeaveVideoProxy::ProtocolLeaveVideoProxy(ProtocolUri uri, uint32_t uid, uint32_t appId,
                                                 uint32_t subSid, uint32_t joinedTime)
    : ProtocolBase(uri, 26), uid(uid), appId(appId), subSid(subSid), joinedTime(joinedTime) {}

uint32_t ProtocolLeaveVideoProxy::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  if (GetUri() == kTcpUri || GetUri() == kUdpUri) {
    PLeaveVideoProxy record;
    record.uid = uid;
    record.appId = appId;
    record.subSid = subSid;
    record.joinedTime = joinedTime;
    return SerializeRecord(record, GetUri(), buffer, capacity);
  }
  PLeaveVideoProxy3 record;
  record.uid = uid;
  record.userGroupId = JoinWords(appId, subSid);
  record.joinedTime = joinedTime;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolLeaveVideoProxy::Clone() {
  return NewHeapProtocol<ProtocolLeaveVideoProxy>(GetUri(), uid, appId, subSid, joinedTime);
}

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
