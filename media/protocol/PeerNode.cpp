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
