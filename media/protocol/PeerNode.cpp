#include "media/protocol/PeerNode.h"

#include <algorithm>
#include <iterator>

namespace protocol::session {

void PeerInfo::marshal(sox::Pack& p) const { p << uid << localIp << localPort << wanIp << wanPort << extra; }
void PeerInfo::unmarshal(const sox::Unpack& p) {
  p >> uid >> localIp >> localPort >> wanIp >> wanPort >> extra;
}

void ProxyPeerInfo2::marshal(sox::Pack& p) const {
  p << uid << wanIp << wanPort;
  sox::marshal_container(p, localIps);
  p << localPort << availPeerNodes << peerFlag << uplinkBw;
}
void ProxyPeerInfo2::unmarshal(const sox::Unpack& p) {
  p >> uid >> wanIp >> wanPort;
  sox::unmarshal_container(p, std::back_inserter(localIps));
  p >> localPort >> availPeerNodes >> peerFlag >> uplinkBw;
}

void PP2PNodePingNew::marshal(sox::Pack& p) const {
  p << fromUid << timeStampc << uplinkBw << remainBw << availPeerNodes << sendCount << recvCount
    << availPassiveNodes;
  sox::marshal_container(p, streamDelay);
  p << subscriberMinBw << curSid;
}
void PP2PNodePingNew::unmarshal(const sox::Unpack& p) {
  p >> fromUid >> timeStampc >> uplinkBw >> remainBw >> availPeerNodes >> sendCount >> recvCount >>
      availPassiveNodes;
  sox::unmarshal_container(p, std::back_inserter(streamDelay));
  p >> subscriberMinBw;
  if (!p.empty()) p >> curSid;
}

void PP2PNodePunch::marshal(sox::Pack& p) const {
  p << fromUid << fromLocalIp << fromLocalPort << fromWanIp << fromWanPort << toUid << curSid << version;
}
void PP2PNodePunch::unmarshal(const sox::Unpack& p) {
  p >> fromUid >> fromLocalIp >> fromLocalPort >> fromWanIp >> fromWanPort >> toUid;
  if (!p.empty()) p >> curSid;
  if (!p.empty()) p >> version;
}

void PP2PNodePunchThroughProxy3::marshal(sox::Pack& p) const {
  p << userGroupId << fromUid << fromLocalIp << fromLocalPort << fromWanIp << fromWanPort << toUid;
}
void PP2PNodePunchThroughProxy3::unmarshal(const sox::Unpack& p) {
  p >> userGroupId >> fromUid >> fromLocalIp >> fromLocalPort >> fromWanIp >> fromWanPort >> toUid;
}

void PP2PNodePunchRes::marshal(sox::Pack& p) const { p << fromUid << toUid << isPermit << version; }
void PP2PNodePunchRes::unmarshal(const sox::Unpack& p) {
  p >> fromUid >> toUid >> isPermit;
  if (!p.empty()) p >> version;
}

void PP2PNotifyNodeLeave::marshal(sox::Pack& p) const { p << uid << reason; }
void PP2PNotifyNodeLeave::unmarshal(const sox::Unpack& p) {
  p >> uid;
  if (!p.empty()) p >> reason;
}

void PP2PGetNodesProxy3::marshal(sox::Pack& p) const { p << uid << userGroupId; }
void PP2PGetNodesProxy3::unmarshal(const sox::Unpack& p) { p >> uid >> userGroupId; }

void PP2PGetNodesProxyRes3::marshal(sox::Pack& p) const {
  p << userGroupId;
  sox::marshal_container(p, peerList);
}
void PP2PGetNodesProxyRes3::unmarshal(const sox::Unpack& p) {
  p >> userGroupId;
  sox::unmarshal_container(p, std::back_inserter(peerList));
}

void PP2PGetMorePeer::marshal(sox::Pack& p) const { p << fromUid << peerNum; }
void PP2PGetMorePeer::unmarshal(const sox::Unpack& p) {
  p >> fromUid;
  if (!p.empty()) p >> peerNum;
}

void PP2PGetMorePeerRes::marshal(sox::Pack& p) const {
  p << fromUid;
  sox::marshal_container(p, peers);
}
void PP2PGetMorePeerRes::unmarshal(const sox::Unpack& p) {
  p >> fromUid;
  sox::unmarshal_container(p, std::back_inserter(peers));
}

void PP2pPing3::marshal(sox::Pack& p) const {
  p << sid << uid << seq << measureType;
  sox::marshal_container(p, measureValues);
}
void PP2pPing3::unmarshal(const sox::Unpack& p) {
  p >> sid >> uid >> seq >> measureType;
  sox::unmarshal_container(p, std::back_inserter(measureValues));
}

void PP2pVideoPing3::marshal(sox::Pack& p) const {
  p << userGroupId << stampHigh << streamId << stampLow << measureType;
  sox::marshal_container(p, measureValues);
}
void PP2pVideoPing3::unmarshal(const sox::Unpack& p) {
  p >> userGroupId >> stampHigh >> streamId >> stampLow >> measureType;
  sox::unmarshal_container(p, std::back_inserter(measureValues));
}

}  // namespace protocol::session

using namespace protocol::session;

namespace {
uint32_t clampSize(uint64_t size) { return uint32_t(std::min<uint64_t>(size, 0xFFFFFFFFu)); }
}  // namespace

// ---- ProtocolP2PGetNodesProxy

ProtocolP2PGetNodesProxy::ProtocolP2PGetNodesProxy(uint32_t uid, uint64_t userGroupId)
    : ProtocolBase(kUri, 22), uid(uid), userGroupId(userGroupId) {}

uint32_t ProtocolP2PGetNodesProxy::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2PGetNodesProxy3 record;
  record.uid = uid;
  record.userGroupId = userGroupId;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolP2PGetNodesProxy::Clone() {
  return NewHeapProtocol<ProtocolP2PGetNodesProxy>(uid, userGroupId);
}

ProtocolP2PGetNodesProxy* NewProtocolP2PGetNodesProxy(uint32_t uid, uint64_t userGroupId) {
  return NewHeapProtocol<ProtocolP2PGetNodesProxy>(uid, userGroupId);
}

ProtocolP2PGetNodesProxy* NewProtocolP2PGetNodesProxy(uint32_t uid, uint32_t userGroupIdLow,
                                                      uint32_t userGroupIdHigh) {
  return NewProtocolP2PGetNodesProxy(uid, JoinWords(userGroupIdLow, userGroupIdHigh));
}

// ---- protocolPP2PGetNodesProxyRes

namespace {

uint32_t nodeListSize(const std::vector<ProxyPeerInfo2>& peers) {
  uint64_t size = 22;
  for (const ProxyPeerInfo2& peer : peers) size += peer.marshalledSize();
  return clampSize(size);
}

}  // namespace

protocolPP2PGetNodesProxyRes::protocolPP2PGetNodesProxyRes(uint64_t userGroupId,
                                                           const std::vector<ProxyPeerInfo2>& peerList)
    : ProtocolBase(kUri, nodeListSize(peerList)), userGroupId(userGroupId), peerList(peerList) {}

uint32_t protocolPP2PGetNodesProxyRes::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2PGetNodesProxyRes3 record;
  record.userGroupId = userGroupId;
  record.peerList = peerList;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* protocolPP2PGetNodesProxyRes::Clone() { return nullptr; }

ProtocolBase* protocolPP2PGetNodesProxyRes::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PP2PGetNodesProxyRes3 record;
  record.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<protocolPP2PGetNodesProxyRes>(record.userGroupId, record.peerList);
}

// ---- ProtocolPP2PNodePunch

ProtocolPP2PNodePunch::ProtocolPP2PNodePunch(uint32_t fromUid, uint32_t fromLocalIp, uint16_t fromLocalPort,
                                             uint32_t fromWanIp, uint16_t fromWanPort, uint32_t toUid,
                                             uint32_t curSid, uint8_t version)
    : ProtocolBase(kUri, 35),
      fromUid(fromUid),
      fromLocalIp(fromLocalIp),
      fromLocalPort(fromLocalPort),
      fromWanIp(fromWanIp),
      fromWanPort(fromWanPort),
      toUid(toUid),
      curSid(curSid),
      version(version) {}

uint32_t ProtocolPP2PNodePunch::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2PNodePunch record;
  record.fromUid = fromUid;
  record.fromLocalIp = fromLocalIp;
  record.fromLocalPort = fromLocalPort;
  record.fromWanIp = fromWanIp;
  record.fromWanPort = fromWanPort;
  record.toUid = toUid;
  record.curSid = curSid;
  record.version = version;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolPP2PNodePunch::Clone() {
  return NewHeapProtocol<ProtocolPP2PNodePunch>(fromUid, fromLocalIp, fromLocalPort, fromWanIp, fromWanPort,
                                                toUid, curSid, version);
}

ProtocolBase* ProtocolPP2PNodePunch::ParseFrom(const char* data, uint32_t length) {
  ProtocolUri uri = 0;
  if (ParseProtocolHeader(data, length, &uri) != kProtocolResOk)
    return NewHeapProtocol<ProtocolPP2PNodePunch>(0u, 0u, 0, 0u, 0, 0u, 0u, 0);
  if (uri != kUri) return nullptr;
  PP2PNodePunch r;
  r.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolPP2PNodePunch>(r.fromUid, r.fromLocalIp, r.fromLocalPort, r.fromWanIp,
                                                r.fromWanPort, r.toUid, r.curSid, r.version);
}

ProtocolPP2PNodePunch* NewProtocolPP2PNodePunch(uint32_t fromUid, uint32_t fromLocalIp,
                                                uint16_t fromLocalPort, uint32_t fromWanIp,
                                                uint16_t fromWanPort, uint32_t toUid, uint32_t curSid,
                                                uint8_t version) {
  return NewHeapProtocol<ProtocolPP2PNodePunch>(fromUid, fromLocalIp, fromLocalPort, fromWanIp, fromWanPort,
                                                toUid, curSid, version);
}

// ---- ProtocolPP2PNodePunchRes

ProtocolPP2PNodePunchRes::ProtocolPP2PNodePunchRes(uint32_t fromUid, uint32_t toUid, bool isPermit,
                                                   uint8_t version)
    : ProtocolBase(kUri, 20), fromUid(fromUid), toUid(toUid), isPermit(isPermit), version(version) {}

uint32_t ProtocolPP2PNodePunchRes::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2PNodePunchRes record;
  record.fromUid = fromUid;
  record.toUid = toUid;
  record.isPermit = isPermit;
  record.version = version;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolPP2PNodePunchRes::Clone() {
  return NewHeapProtocol<ProtocolPP2PNodePunchRes>(fromUid, toUid, isPermit, version);
}

ProtocolBase* ProtocolPP2PNodePunchRes::ParseFrom(const char* data, uint32_t length) {
  ProtocolUri uri = 0;
  if (ParseProtocolHeader(data, length, &uri) != kProtocolResOk)
    return NewHeapProtocol<ProtocolPP2PNodePunchRes>(0u, 0u, false, 0);
  if (uri != kUri) return nullptr;
  PP2PNodePunchRes r;
  r.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolPP2PNodePunchRes>(r.fromUid, r.toUid, r.isPermit, r.version);
}

ProtocolPP2PNodePunchRes* NewProtocolPP2PNodePunchRes(uint32_t fromUid, uint32_t toUid, bool isPermit,
                                                      uint8_t version) {
  return NewHeapProtocol<ProtocolPP2PNodePunchRes>(fromUid, toUid, isPermit, version);
}

// ---- the punch and the ping through the proxy

ProtocolThroughProxyBase::ProtocolThroughProxyBase(ProtocolUri uri, uint64_t userGroupId, uint32_t fromUid,
                                                   uint32_t fromLocalIp, uint16_t fromLocalPort,
                                                   uint32_t fromWanIp, uint16_t fromWanPort, uint32_t toUid)
    : ProtocolBase(uri, 38),
      userGroupId(userGroupId),
      fromUid(fromUid),
      fromLocalIp(fromLocalIp),
      fromLocalPort(fromLocalPort),
      fromWanIp(fromWanIp),
      fromWanPort(fromWanPort),
      toUid(toUid) {}

uint32_t ProtocolThroughProxyBase::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2PNodePunchThroughProxy3 record;  // the ping's record has the same layout
  record.userGroupId = userGroupId;
  record.fromUid = fromUid;
  record.fromLocalIp = fromLocalIp;
  record.fromLocalPort = fromLocalPort;
  record.fromWanIp = fromWanIp;
  record.fromWanPort = fromWanPort;
  record.toUid = toUid;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

template <class T>
ProtocolBase* ProtocolThroughProxyBase::ParseThroughProxy(const char* data, uint32_t length) {
  ProtocolUri uri = 0;
  if (ParseProtocolHeader(data, length, &uri) != kProtocolResOk)
    return NewHeapProtocol<T>(uint64_t(0), 0u, 0u, 0, 0u, 0, 0u);
  if (uri != T::kUri) return nullptr;
  PP2PNodePunchThroughProxy3 r;
  r.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<T>(r.userGroupId, r.fromUid, r.fromLocalIp, r.fromLocalPort, r.fromWanIp,
                            r.fromWanPort, r.toUid);
}

ProtocolBase* ProtocolPP2PNodePunchThroughProxy3::Clone() {
  return NewHeapProtocol<ProtocolPP2PNodePunchThroughProxy3>(userGroupId, fromUid, fromLocalIp, fromLocalPort,
                                                             fromWanIp, fromWanPort, toUid);
}

ProtocolBase* ProtocolPP2PNodePunchThroughProxy3::ParseFrom(const char* data, uint32_t length) {
  return ParseThroughProxy<ProtocolPP2PNodePunchThroughProxy3>(data, length);
}

ProtocolBase* protocolPP2PNodePingThroughProxy3::Clone() {
  return NewHeapProtocol<protocolPP2PNodePingThroughProxy3>(userGroupId, fromUid, fromLocalIp, fromLocalPort,
                                                            fromWanIp, fromWanPort, toUid);
}

ProtocolBase* protocolPP2PNodePingThroughProxy3::ParseFrom(const char* data, uint32_t length) {
  return ParseThroughProxy<protocolPP2PNodePingThroughProxy3>(data, length);
}

ProtocolPP2PNodePunchThroughProxy3* NewProtocolPP2PNodePunchThroughProxy3(
    uint64_t userGroupId, uint32_t fromUid, uint32_t fromLocalIp, uint16_t fromLocalPort, uint32_t fromWanIp,
    uint16_t fromWanPort, uint32_t toUid) {
  return NewHeapProtocol<ProtocolPP2PNodePunchThroughProxy3>(userGroupId, fromUid, fromLocalIp, fromLocalPort,
                                                             fromWanIp, fromWanPort, toUid);
}

ProtocolPP2PNodePunchThroughProxy3* NewProtocolPP2PNodePunchThroughProxy3(
    uint32_t userGroupIdLow, uint32_t userGroupIdHigh, uint32_t fromUid, uint32_t fromLocalIp,
    uint16_t fromLocalPort, uint32_t fromWanIp, uint16_t fromWanPort, uint32_t toUid) {
  return NewProtocolPP2PNodePunchThroughProxy3(JoinWords(userGroupIdLow, userGroupIdHigh), fromUid,
                                               fromLocalIp, fromLocalPort, fromWanIp, fromWanPort, toUid);
}

protocolPP2PNodePingThroughProxy3* NewprotocolPP2PNodePingThroughProxy3(
    uint64_t userGroupId, uint32_t fromUid, uint32_t fromLocalIp, uint16_t fromLocalPort, uint32_t fromWanIp,
    uint16_t fromWanPort, uint32_t toUid) {
  return NewHeapProtocol<protocolPP2PNodePingThroughProxy3>(userGroupId, fromUid, fromLocalIp, fromLocalPort,
                                                            fromWanIp, fromWanPort, toUid);
}

protocolPP2PNodePingThroughProxy3* NewprotocolPP2PNodePingThroughProxy3(
    uint32_t userGroupIdLow, uint32_t userGroupIdHigh, uint32_t fromUid, uint32_t fromLocalIp,
    uint16_t fromLocalPort, uint32_t fromWanIp, uint16_t fromWanPort, uint32_t toUid) {
  return NewprotocolPP2PNodePingThroughProxy3(JoinWords(userGroupIdLow, userGroupIdHigh), fromUid,
                                              fromLocalIp, fromLocalPort, fromWanIp, fromWanPort, toUid);
}

// ---- the partner pings and keep-alives

ProtocolNodePingBase::ProtocolNodePingBase(ProtocolUri uri, uint32_t fromUid, uint32_t timeStampc,
                                           uint32_t uplinkBw, uint8_t remainBw, uint8_t availPeerNodes,
                                           uint32_t sendCount, uint32_t recvCount, uint8_t availPassiveNodes,
                                           const std::vector<uint16_t>& streamDelay, uint32_t subscriberMinBw,
                                           uint32_t curSid)
    : ProtocolBase(uri, clampSize(45 + 2 * uint64_t(streamDelay.size()))),
      fromUid(fromUid),
      timeStampc(timeStampc),
      uplinkBw(uplinkBw),
      remainBw(remainBw),
      availPeerNodes(availPeerNodes),
      sendCount(sendCount),
      recvCount(recvCount),
      availPassiveNodes(availPassiveNodes),
      streamDelay(streamDelay),
      subscriberMinBw(subscriberMinBw),
      curSid(curSid) {}

uint32_t ProtocolNodePingBase::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2PNodePingNew record;  // the layout of all four
  record.fromUid = fromUid;
  record.timeStampc = timeStampc;
  record.uplinkBw = uplinkBw;
  record.remainBw = remainBw;
  record.availPeerNodes = availPeerNodes;
  record.sendCount = sendCount;
  record.recvCount = recvCount;
  record.availPassiveNodes = availPassiveNodes;
  record.streamDelay = streamDelay;
  record.subscriberMinBw = subscriberMinBw;
  record.curSid = curSid;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

template <class T>
ProtocolBase* ProtocolNodePingBase::ParseNodePing(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PP2PNodePingNew r;
  r.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<T>(r.fromUid, r.timeStampc, r.uplinkBw, r.remainBw, r.availPeerNodes, r.sendCount,
                            r.recvCount, r.availPassiveNodes, r.streamDelay, r.subscriberMinBw, r.curSid);
}

template ProtocolBase* ProtocolNodePingBase::ParseNodePing<ProtocolP2PNodePingNew>(const char*, uint32_t);
template ProtocolBase* ProtocolNodePingBase::ParseNodePing<ProtocolPP2PNodePingResNew>(const char*, uint32_t);
template ProtocolBase* ProtocolNodePingBase::ParseNodePing<ProtocolPP2PStreamAliveNew>(const char*, uint32_t);
template ProtocolBase* ProtocolNodePingBase::ParseNodePing<ProtocolPP2PStreamAliveResNew>(const char*,
                                                                                          uint32_t);

#define KIVO_NODE_PING_ALLOCATOR(Name)                                                                       \
  Name* New##Name(uint32_t fromUid, uint32_t timeStampc, uint32_t uplinkBw, uint8_t remainBw,                \
                  uint8_t availPeerNodes, uint32_t sendCount, uint32_t recvCount, uint8_t availPassiveNodes, \
                  const std::vector<uint16_t>& streamDelay, uint32_t subscriberMinBw, uint32_t curSid) {     \
    return NewHeapProtocol<Name>(fromUid, timeStampc, uplinkBw, remainBw, availPeerNodes, sendCount,         \
                                 recvCount, availPassiveNodes, streamDelay, subscriberMinBw, curSid);        \
  }
KIVO_NODE_PING_ALLOCATOR(ProtocolP2PNodePingNew)
KIVO_NODE_PING_ALLOCATOR(ProtocolPP2PNodePingResNew)
KIVO_NODE_PING_ALLOCATOR(ProtocolPP2PStreamAliveNew)
KIVO_NODE_PING_ALLOCATOR(ProtocolPP2PStreamAliveResNew)
#undef KIVO_NODE_PING_ALLOCATOR

// ---- ProtocolPP2PNotifyNodeLeave

ProtocolPP2PNotifyNodeLeave::ProtocolPP2PNotifyNodeLeave(uint32_t uid, uint8_t reason)
    : ProtocolBase(kUri, 15), uid(uid), reason(reason) {}

uint32_t ProtocolPP2PNotifyNodeLeave::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2PNotifyNodeLeave record;
  record.uid = uid;
  record.reason = reason;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolPP2PNotifyNodeLeave::Clone() {
  return NewHeapProtocol<ProtocolPP2PNotifyNodeLeave>(uid, reason);
}

ProtocolBase* ProtocolPP2PNotifyNodeLeave::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PP2PNotifyNodeLeave r;
  r.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolPP2PNotifyNodeLeave>(r.uid, r.reason);
}

ProtocolPP2PNotifyNodeLeave* NewProtocolPP2PNotifyNodeLeave(uint32_t uid, uint8_t reason) {
  return NewHeapProtocol<ProtocolPP2PNotifyNodeLeave>(uid, reason);
}

// ---- ProtocolPP2PGetMorePeer

ProtocolPP2PGetMorePeer::ProtocolPP2PGetMorePeer(uint32_t fromUid, uint8_t peerNum)
    : ProtocolBase(kUri, 15), fromUid(fromUid), peerNum(peerNum) {}

uint32_t ProtocolPP2PGetMorePeer::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2PGetMorePeer record;
  record.fromUid = fromUid;
  record.peerNum = peerNum;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolPP2PGetMorePeer::Clone() {
  return NewHeapProtocol<ProtocolPP2PGetMorePeer>(fromUid, peerNum);
}

ProtocolBase* ProtocolPP2PGetMorePeer::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PP2PGetMorePeer r;
  r.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolPP2PGetMorePeer>(r.fromUid, r.peerNum);
}

// ---- ProtocolPP2PGetMorePeerRes

ProtocolPP2PGetMorePeerRes::ProtocolPP2PGetMorePeerRes(uint32_t fromUid, const std::vector<PeerInfo>& peers)
    : ProtocolBase(kUri, clampSize(18 + 20 * uint64_t(peers.size()))), fromUid(fromUid), peers(peers) {}

uint32_t ProtocolPP2PGetMorePeerRes::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2PGetMorePeerRes record;
  record.fromUid = fromUid;
  record.peers = peers;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolPP2PGetMorePeerRes::Clone() {
  return NewHeapProtocol<ProtocolPP2PGetMorePeerRes>(fromUid, peers);
}

ProtocolBase* ProtocolPP2PGetMorePeerRes::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PP2PGetMorePeerRes r;
  r.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolPP2PGetMorePeerRes>(r.fromUid, r.peers);
}

// ---- ProtocolP2PPing3

ProtocolP2PPing3::ProtocolP2PPing3(uint16_t resCode, uint32_t uid, uint32_t sid, uint32_t seq,
                                   uint8_t measureType, const MeasureList* measureValues)
    : ProtocolBase(kUri, clampSize(27 + 12 * uint64_t(measureValues ? measureValues->size() : 0)), resCode),
      uid(uid),
      sid(sid),
      seq(seq),
      measureType(measureType) {
  if (measureValues) this->measureValues = *measureValues;
}

uint32_t ProtocolP2PPing3::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2pPing3 record;
  record.sid = sid;
  record.uid = uid;
  record.seq = seq;
  record.measureType = measureType;
  record.measureValues.reserve(measureValues.size());
  for (const auto& [id, value] : measureValues) record.measureValues.emplace_back(id, value);
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolP2PPing3::Clone() {
  return NewHeapProtocol<ProtocolP2PPing3>(GetResCode(), uid, sid, seq, measureType, &measureValues);
}

ProtocolBase* ProtocolP2PPing3::ParseFrom(const char* data, uint32_t length) {
  const uint16_t code = ParseProtocolHeader(data, length, nullptr);
  if (code != kProtocolResOk) return NewHeapProtocol<ProtocolP2PPing3>(code, 0u, 0u, 0u, 0, nullptr);
  PP2pPing3 r;
  r.unmarshal(ProtocolBody(data, length));
  MeasureList values;
  values.reserve(r.measureValues.size());
  for (const MeasureValueType& v : r.measureValues) values.emplace_back(v.id, v.value);
  return NewHeapProtocol<ProtocolP2PPing3>(code, r.uid, r.sid, r.seq, r.measureType, &values);
}

ProtocolP2PPing3* NewProtocolP2PPing3(uint32_t uid, uint32_t sid, uint32_t seq, uint32_t rtt) {
  const ProtocolP2PPing3::MeasureList values{{0, rtt}};
  return NewHeapProtocol<ProtocolP2PPing3>(kProtocolResOk, uid, sid, seq, 1, &values);
}

// ---- ProtocolP2PVideoPing3

ProtocolP2PVideoPing3::ProtocolP2PVideoPing3(uint64_t userGroupId, uint32_t stampHigh, uint64_t streamId,
                                             uint32_t stampLow, uint8_t measureType,
                                             const std::vector<MeasureValueType>& measureValues)
    : ProtocolBase(kUri, clampSize(39 + 12 * uint64_t(measureValues.size()))),
      userGroupId(userGroupId),
      stampHigh(stampHigh),
      streamId(streamId),
      stampLow(stampLow),
      measureType(measureType),
      measureValues(measureValues) {}

uint32_t ProtocolP2PVideoPing3::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2pVideoPing3 record;
  record.userGroupId = userGroupId;
  record.stampHigh = stampHigh;
  record.streamId = streamId;
  record.stampLow = stampLow;
  record.measureType = measureType;
  record.measureValues = measureValues;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolP2PVideoPing3::Clone() {
  return NewHeapProtocol<ProtocolP2PVideoPing3>(userGroupId, stampHigh, streamId, stampLow, measureType,
                                                measureValues);
}

ProtocolBase* ProtocolP2PVideoPing3::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PP2pVideoPing3 r;
  r.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolP2PVideoPing3>(r.userGroupId, r.stampHigh, r.streamId, r.stampLow,
                                                r.measureType, r.measureValues);
}
