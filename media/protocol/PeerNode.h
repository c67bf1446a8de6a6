#pragma once
// The node management of the viewers' peer-to-peer net: the node list from the video proxy, punching a UDP
// path to a peer (directly or through the proxy), partner pings and keep-alives, the leave notice, the
// more-peers exchange, and the two measurement pings. A node whose user id is 0xFFFFFFFF is the video proxy.
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "media/protocol/ProtocolBase.h"
#include "media/protocol/QualityStatistics.h"
#include "media/protocol/RecordProtocol.h"

namespace protocol::session {

struct PeerInfo : public sox::Marshallable {
  uint32_t uid = 0;
  uint32_t localIp = 0;
  uint16_t localPort = 0;
  uint32_t wanIp = 0;
  uint16_t wanPort = 0;
  uint32_t extra = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

// One candidate peer of the proxy's node list.
struct ProxyPeerInfo2 : public sox::Marshallable {
  uint32_t uid = 0;
  uint32_t wanIp = 0;
  uint16_t wanPort = 0;
  std::vector<uint32_t> localIps;
  uint16_t localPort = 0;
  uint16_t availPeerNodes = 0;
  bool peerFlag = false;
  uint32_t uplinkBw = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
  uint64_t marshalledSize() const { return 23 + 4 * uint64_t(localIps.size()); }
};

// The layout of the partner ping, its answer, the keep-alive and its answer.
struct PP2PNodePingNew : public sox::Marshallable {
  uint32_t fromUid = 0;
  uint32_t timeStampc = 0;
  uint32_t uplinkBw = 0;
  uint8_t remainBw = 0;
  uint8_t availPeerNodes = 0;
  uint32_t sendCount = 0;
  uint32_t recvCount = 0;
  uint8_t availPassiveNodes = 0;
  std::vector<uint16_t> streamDelay;
  uint32_t subscriberMinBw = 0;
  uint32_t curSid = 0;  // read only while body bytes remain
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};
struct PP2PNodePingResNew : public PP2PNodePingNew {};
struct PP2PStreamAliveNew : public PP2PNodePingNew {};
struct PP2PStreamAliveResNew : public PP2PNodePingResNew {};

struct PP2PNodePunch : public sox::Marshallable {
  uint32_t fromUid = 0;
  uint32_t fromLocalIp = 0;
  uint16_t fromLocalPort = 0;
  uint32_t fromWanIp = 0;
  uint16_t fromWanPort = 0;
  uint32_t toUid = 0;
  uint32_t curSid = 0;  // read only while body bytes remain
  uint8_t version = 0;  // read only while body bytes remain
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PP2PNodePunchThroughProxy3 : public sox::Marshallable {
  uint64_t userGroupId = 0;
  uint32_t fromUid = 0;
  uint32_t fromLocalIp = 0;
  uint16_t fromLocalPort = 0;
  uint32_t fromWanIp = 0;
  uint16_t fromWanPort = 0;
  uint32_t toUid = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};
struct PP2PNodePingThroughProxy3 : public PP2PNodePunchThroughProxy3 {};

struct PP2PNodePunchRes : public sox::Marshallable {
  uint32_t fromUid = 0;
  uint32_t toUid = 0;
  bool isPermit = false;
  uint8_t version = 0;  // read only while body bytes remain
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PP2PNotifyNodeLeave : public sox::Marshallable {
  uint32_t uid = 0;
  uint8_t reason = 0;  // read only while body bytes remain
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PP2PGetNodesProxy3 : public sox::Marshallable {
  uint32_t uid = 0;
  uint64_t userGroupId = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PP2PGetNodesProxyRes3 : public sox::Marshallable {
  uint64_t userGroupId = 0;
  std::vector<ProxyPeerInfo2> peerList;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PP2PGetMorePeer : public sox::Marshallable {
  uint32_t fromUid = 0;
  uint8_t peerNum = 0;  // read only while body bytes remain
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PP2PGetMorePeerRes : public sox::Marshallable {
  uint32_t fromUid = 0;
  std::vector<PeerInfo> peers;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PP2pPing3 : public sox::Marshallable {
  uint32_t sid = 0;
  uint32_t uid = 0;
  uint32_t seq = 0;
  uint8_t measureType = 0;
  std::vector<MeasureValueType> measureValues;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PP2pVideoPing3 : public sox::Marshallable {
  uint64_t userGroupId = 0;
  uint32_t stampHigh = 0;
  uint64_t streamId = 0;
  uint32_t stampLow = 0;
  uint8_t measureType = 0;
  std::vector<MeasureValueType> measureValues;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

}  // namespace protocol::session

// 10443|2: the client asks the video proxy for the nodes of its group.
class ProtocolP2PGetNodesProxy
    : public RecordProtocol<ProtocolP2PGetNodesProxy, protocol::session::PP2PGetNodesProxy3,
                            &protocol::session::PP2PGetNodesProxy3::uid,
                            &protocol::session::PP2PGetNodesProxy3::userGroupId> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10443);
  using RecordProtocol::RecordProtocol;
};

// 10444|2: the proxy's node list. Never cloned.
class protocolPP2PGetNodesProxyRes
    : public RecordProtocol<protocolPP2PGetNodesProxyRes, protocol::session::PP2PGetNodesProxyRes3,
                            &protocol::session::PP2PGetNodesProxyRes3::userGroupId,
                            &protocol::session::PP2PGetNodesProxyRes3::peerList> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10444);
  using RecordProtocol::RecordProtocol;
  ProtocolBase* Clone() override { return nullptr; }
};

// 36|168: a punch, UDP straight to the peer. A failure code gives an empty punch.
class ProtocolPP2PNodePunch
    : public RecordProtocol<
          ProtocolPP2PNodePunch, protocol::session::PP2PNodePunch, &protocol::session::PP2PNodePunch::fromUid,
          &protocol::session::PP2PNodePunch::fromLocalIp, &protocol::session::PP2PNodePunch::fromLocalPort,
          &protocol::session::PP2PNodePunch::fromWanIp, &protocol::session::PP2PNodePunch::fromWanPort,
          &protocol::session::PP2PNodePunch::toUid, &protocol::session::PP2PNodePunch::curSid,
          &protocol::session::PP2PNodePunch::version> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(36, kPeerService);
  static constexpr bool kRefusedIsEmpty = true;
  using RecordProtocol::RecordProtocol;

  uint32_t FromUid() const { return fromUid; }
  uint32_t FromLocalIp() const { return fromLocalIp; }
  uint16_t FromLocalPort() const { return fromLocalPort; }
  uint32_t FromWanIp() const { return fromWanIp; }
  uint16_t FromWanPort() const { return fromWanPort; }
  uint32_t ToUid() const { return toUid; }
  uint32_t CurSid() const { return curSid; }
  uint8_t Version() const { return version; }
};

// 37|168: the answer to a punch. A failure code gives an empty answer.
class ProtocolPP2PNodePunchRes
    : public RecordProtocol<
          ProtocolPP2PNodePunchRes, protocol::session::PP2PNodePunchRes,
          &protocol::session::PP2PNodePunchRes::fromUid, &protocol::session::PP2PNodePunchRes::toUid,
          &protocol::session::PP2PNodePunchRes::isPermit, &protocol::session::PP2PNodePunchRes::version> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(37, kPeerService);
  static constexpr bool kRefusedIsEmpty = true;
  using RecordProtocol::RecordProtocol;

  uint32_t FromUid() const { return fromUid; }
  uint32_t ToUid() const { return toUid; }
  bool IsPermit() const { return isPermit; }
  uint8_t Version() const { return version; }
};

// The punch (10450|2) and the ping (10451|2) that the video proxy passes on to the node named ToUid; one
// layout. A failure code gives an empty message.
template <class Derived>
using ThroughProxyProtocol = RecordProtocol<Derived, protocol::session::PP2PNodePunchThroughProxy3,
                                            &protocol::session::PP2PNodePunchThroughProxy3::userGroupId,
                                            &protocol::session::PP2PNodePunchThroughProxy3::fromUid,
                                            &protocol::session::PP2PNodePunchThroughProxy3::fromLocalIp,
                                            &protocol::session::PP2PNodePunchThroughProxy3::fromLocalPort,
                                            &protocol::session::PP2PNodePunchThroughProxy3::fromWanIp,
                                            &protocol::session::PP2PNodePunchThroughProxy3::fromWanPort,
                                            &protocol::session::PP2PNodePunchThroughProxy3::toUid>;

template <uint32_t Number>
class ProtocolThroughProxy : public ThroughProxyProtocol<ProtocolThroughProxy<Number>> {
  using Base = ThroughProxyProtocol<ProtocolThroughProxy<Number>>;

 public:
  static constexpr ProtocolUri kUri = MakeUri(Number);
  static constexpr bool kRefusedIsEmpty = true;
  using Base::Base;

  uint64_t UserGroupId() const { return this->userGroupId; }
  uint32_t FromUid() const { return this->fromUid; }
  uint32_t FromLocalIp() const { return this->fromLocalIp; }
  uint16_t FromLocalPort() const { return this->fromLocalPort; }
  uint32_t FromWanIp() const { return this->fromWanIp; }
  uint16_t FromWanPort() const { return this->fromWanPort; }
  uint32_t ToUid() const { return this->toUid; }
};

using ProtocolPP2PNodePunchThroughProxy3 = ProtocolThroughProxy<10450>;
using protocolPP2PNodePingThroughProxy3 = ProtocolThroughProxy<10451>;

// The partner ping, its answer, the keep-alive and its answer: one layout, one class per uri; the two
// answers also carry the count of pings received from the partner.
template <class Derived>
using NodePingProtocol = RecordProtocol<
    Derived, protocol::session::PP2PNodePingNew, &protocol::session::PP2PNodePingNew::fromUid,
    &protocol::session::PP2PNodePingNew::timeStampc, &protocol::session::PP2PNodePingNew::uplinkBw,
    &protocol::session::PP2PNodePingNew::remainBw, &protocol::session::PP2PNodePingNew::availPeerNodes,
    &protocol::session::PP2PNodePingNew::sendCount, &protocol::session::PP2PNodePingNew::recvCount,
    &protocol::session::PP2PNodePingNew::availPassiveNodes, &protocol::session::PP2PNodePingNew::streamDelay,
    &protocol::session::PP2PNodePingNew::subscriberMinBw, &protocol::session::PP2PNodePingNew::curSid>;

template <uint32_t Number, bool kAnswer>
class ProtocolNodePing : public NodePingProtocol<ProtocolNodePing<Number, kAnswer>> {
  using Base = NodePingProtocol<ProtocolNodePing<Number, kAnswer>>;

 public:
  static constexpr ProtocolUri kUri = MakeUri(Number, kPeerService);
  using Base::Base;

  uint32_t FromUid() const { return this->fromUid; }
  uint32_t TimeStampc() const { return this->timeStampc; }
  uint32_t UplinkBw() const { return this->uplinkBw; }
  uint8_t RemainBw() const { return this->remainBw; }
  uint8_t AvailPeerNodes() const { return this->availPeerNodes; }
  uint32_t SendCount() const { return this->sendCount; }
  uint8_t AvailPassiveNodes() const { return this->availPassiveNodes; }
  const std::vector<uint16_t>& StreamDelay() const { return this->streamDelay; }
  uint32_t SubscriberMinBw() const { return this->subscriberMinBw; }
  uint32_t CurSid() const { return this->curSid; }
  uint32_t RecvCount() const requires kAnswer { return this->recvCount; }
};

// 50|168 and its answer 51|168; the keep-alive 52|168 and its answer 53|168.
using ProtocolP2PNodePingNew = ProtocolNodePing<50, false>;
using ProtocolPP2PNodePingResNew = ProtocolNodePing<51, true>;
using ProtocolPP2PStreamAliveNew = ProtocolNodePing<52, false>;
using ProtocolPP2PStreamAliveResNew = ProtocolNodePing<53, true>;

// 39|168: a node drops this partner (reason 1) or leaves the net (reason 2).
class ProtocolPP2PNotifyNodeLeave
    : public RecordProtocol<ProtocolPP2PNotifyNodeLeave, protocol::session::PP2PNotifyNodeLeave,
                            &protocol::session::PP2PNotifyNodeLeave::uid,
                            &protocol::session::PP2PNotifyNodeLeave::reason> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(39, kPeerService);
  using RecordProtocol::RecordProtocol;

  uint32_t Uid() const { return uid; }
  uint8_t Reason() const { return reason; }
};

// 27|168: parsed only.
class ProtocolPP2PGetMorePeer
    : public RecordProtocol<ProtocolPP2PGetMorePeer, protocol::session::PP2PGetMorePeer,
                            &protocol::session::PP2PGetMorePeer::fromUid,
                            &protocol::session::PP2PGetMorePeer::peerNum> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(27, kPeerService);
  using RecordProtocol::RecordProtocol;
};

// 28|168: parsed only.
class ProtocolPP2PGetMorePeerRes
    : public RecordProtocol<ProtocolPP2PGetMorePeerRes, protocol::session::PP2PGetMorePeerRes,
                            &protocol::session::PP2PGetMorePeerRes::fromUid,
                            &protocol::session::PP2PGetMorePeerRes::peers> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(28, kPeerService);
  using RecordProtocol::RecordProtocol;
};

struct P2PPing3Fields {
  using MeasureList = std::vector<std::pair<uint64_t, uint32_t>>;
  uint32_t uid = 0, sid = 0, seq = 0;
  uint8_t measureType = 0;
  MeasureList measureValues;
};

namespace peer_node_forms {
using namespace protocol::session;
// Measured values as (id, value) pairs on the message's side.
struct MeasurePairs {
  template <class To, class From>
  static To to(const From& from) {
    To out;
    out.reserve(from.size());
    if constexpr (std::is_same_v<typename To::value_type, MeasureValueType>)
      for (const auto& [id, value] : from) out.emplace_back(id, value);
    else
      for (const MeasureValueType& v : from) out.emplace_back(v.id, v.value);
    return out;
  }
};
using F = P2PPing3Fields;
using Ping3 =
    RecordForm<PP2pPing3, Uris<MakeUri(161)>, Bind<&PP2pPing3::sid, &F::sid>, Bind<&PP2pPing3::uid, &F::uid>,
               Bind<&PP2pPing3::seq, &F::seq>, Bind<&PP2pPing3::measureType, &F::measureType>,
               Bind<&PP2pPing3::measureValues, &F::measureValues, MeasurePairs>>;
}  // namespace peer_node_forms

// 161|2: the media link's ping with its measured round-trip times, passed to the other party. Delivered also
// when the result code is not 200 (fields 0).
class ProtocolP2PPing3 : public FormProtocol<ProtocolP2PPing3, P2PPing3Fields, peer_node_forms::Ping3> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(161);
  static constexpr RefusedPacket kRefused = RefusedPacket::kDelivered;
  using FormProtocol::FormProtocol;
  ProtocolP2PPing3(uint16_t resCode, uint32_t uid, uint32_t sid, uint32_t seq, uint8_t measureType,
                   const MeasureList* measureValues)
      : FormProtocol(kUri, {uid, sid, seq, measureType, measureValues ? *measureValues : MeasureList()},
                     resCode) {}

  uint32_t Uid() const { return uid; }
  uint8_t MeasureType() const { return measureType; }
  const MeasureList& MeasureValues() const { return measureValues; }
};

// 10437|2: the video proxy's delay ping of a stream.
class ProtocolP2PVideoPing3
    : public RecordProtocol<
          ProtocolP2PVideoPing3, protocol::session::PP2pVideoPing3,
          &protocol::session::PP2pVideoPing3::userGroupId, &protocol::session::PP2pVideoPing3::stampHigh,
          &protocol::session::PP2pVideoPing3::streamId, &protocol::session::PP2pVideoPing3::stampLow,
          &protocol::session::PP2pVideoPing3::measureType,
          &protocol::session::PP2pVideoPing3::measureValues> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10437);
  using RecordProtocol::RecordProtocol;
};

inline constexpr auto& NewProtocolP2PGetNodesProxy = ProtocolP2PGetNodesProxy::New;
inline constexpr auto& NewProtocolPP2PNodePunch = ProtocolPP2PNodePunch::New;
inline constexpr auto& NewProtocolPP2PNodePunchRes = ProtocolPP2PNodePunchRes::New;
inline constexpr auto& NewProtocolPP2PNodePunchThroughProxy3 = ProtocolPP2PNodePunchThroughProxy3::New;
inline constexpr auto& NewprotocolPP2PNodePingThroughProxy3 = protocolPP2PNodePingThroughProxy3::New;
inline constexpr auto& NewProtocolP2PNodePingNew = ProtocolP2PNodePingNew::New;
inline constexpr auto& NewProtocolPP2PNodePingResNew = ProtocolPP2PNodePingResNew::New;
inline constexpr auto& NewProtocolPP2PStreamAliveNew = ProtocolPP2PStreamAliveNew::New;
inline constexpr auto& NewProtocolPP2PStreamAliveResNew = ProtocolPP2PStreamAliveResNew::New;
inline constexpr auto& NewProtocolPP2PNotifyNodeLeave = ProtocolPP2PNotifyNodeLeave::New;
// Measure type 1 with one value: (0, rtt).
ProtocolP2PPing3* NewProtocolP2PPing3(uint32_t uid, uint32_t sid, uint32_t seq, uint32_t rtt);
