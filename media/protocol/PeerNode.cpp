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

// ---- ProtocolP2PPing3

ProtocolP2PPing3* NewProtocolP2PPing3(uint32_t uid, uint32_t sid, uint32_t seq, uint32_t rtt) {
  const ProtocolP2PPing3::MeasureList values{{0, rtt}};
  return NewHeapProtocol<ProtocolP2PPing3>(kProtocolResOk, uid, sid, seq, 1, &values);
}
