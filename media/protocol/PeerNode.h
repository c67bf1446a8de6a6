#pragma once
// The node management of the viewers' peer-to-peer net: the node list from the video proxy, punching a UDP
// path to a peer (directly or through the proxy), partner pings and keep-alives, the leave notice, the
// more-peers exchange, and the two measurement pings. A node whose user id is 0xFFFFFFFF is the video proxy.
#include <cstdint>
#include <utility>
#include <vector>

#include "media/protocol/ProtocolBase.h"
#include "media/protocol/QualityStatistics.h"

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
class ProtocolP2PGetNodesProxy : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10443);
  ProtocolP2PGetNodesProxy(uint32_t uid, uint64_t userGroupId);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;

  uint32_t uid;
  uint64_t userGroupId;
};

// 10444|2: the proxy's node list. Never cloned.
class protocolPP2PGetNodesProxyRes : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10444);
  protocolPP2PGetNodesProxyRes(uint64_t userGroupId,
                               const std::vector<protocol::session::ProxyPeerInfo2>& peerList);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint64_t userGroupId;
  std::vector<protocol::session::ProxyPeerInfo2> peerList;
};

// 36|168: a punch, UDP straight to the peer.
class ProtocolPP2PNodePunch : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(36, kPeerService);
  ProtocolPP2PNodePunch(uint32_t fromUid, uint32_t fromLocalIp, uint16_t fromLocalPort, uint32_t fromWanIp,
                        uint16_t fromWanPort, uint32_t toUid, uint32_t curSid, uint8_t version);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint32_t FromUid() const { return fromUid; }
  uint32_t FromLocalIp() const { return fromLocalIp; }
  uint16_t FromLocalPort() const { return fromLocalPort; }
  uint32_t FromWanIp() const { return fromWanIp; }
  uint16_t FromWanPort() const { return fromWanPort; }
  uint32_t ToUid() const { return toUid; }
  uint32_t CurSid() const { return curSid; }
  uint8_t Version() const { return version; }

  uint32_t fromUid, fromLocalIp;
  uint16_t fromLocalPort;
  uint32_t fromWanIp;
  uint16_t fromWanPort;
  uint32_t toUid, curSid;
  uint8_t version;
};

// 37|168: the answer to a punch.
class ProtocolPP2PNodePunchRes : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(37, kPeerService);
  ProtocolPP2PNodePunchRes(uint32_t fromUid, uint32_t toUid, bool isPermit, uint8_t version);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint32_t FromUid() const { return fromUid; }
  uint32_t ToUid() const { return toUid; }
  bool IsPermit() const { return isPermit; }
  uint8_t Version() const { return version; }

  uint32_t fromUid, toUid;
  bool isPermit;
  uint8_t version;
};

// The fields shared by the punch and the ping that the video proxy passes on to the node named ToUid.
class ProtocolThroughProxyBase : public ProtocolBase {
 public:
  ProtocolThroughProxyBase(ProtocolUri uri, uint64_t userGroupId, uint32_t fromUid, uint32_t fromLocalIp,
                           uint16_t fromLocalPort, uint32_t fromWanIp, uint16_t fromWanPort, uint32_t toUid);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;

  uint64_t UserGroupId() const { return userGroupId; }
  uint32_t FromUid() const { return fromUid; }
  uint32_t FromLocalIp() const { return fromLocalIp; }
  uint16_t FromLocalPort() const { return fromLocalPort; }
  uint32_t FromWanIp() const { return fromWanIp; }
  uint16_t FromWanPort() const { return fromWanPort; }
  uint32_t ToUid() const { return toUid; }

  uint64_t userGroupId;
  uint32_t fromUid, fromLocalIp;
  uint16_t fromLocalPort;
  uint32_t fromWanIp;
  uint16_t fromWanPort;
  uint32_t toUid;

 protected:
  // The parse member of both: a message with every field 0 for a failure code, null for a foreign uri.
  template <class T>
  static ProtocolBase* ParseThroughProxy(const char* data, uint32_t length);
};

// 10450|2.
class ProtocolPP2PNodePunchThroughProxy3 : public ProtocolThroughProxyBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10450);
  ProtocolPP2PNodePunchThroughProxy3(uint64_t userGroupId, uint32_t fromUid, uint32_t fromLocalIp,
                                     uint16_t fromLocalPort, uint32_t fromWanIp, uint16_t fromWanPort,
                                     uint32_t toUid)
      : ProtocolThroughProxyBase(kUri, userGroupId, fromUid, fromLocalIp, fromLocalPort, fromWanIp,
                                 fromWanPort, toUid) {}
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);
};

// 10451|2.
class protocolPP2PNodePingThroughProxy3 : public ProtocolThroughProxyBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10451);
  protocolPP2PNodePingThroughProxy3(uint64_t userGroupId, uint32_t fromUid, uint32_t fromLocalIp,
                                    uint16_t fromLocalPort, uint32_t fromWanIp, uint16_t fromWanPort,
                                    uint32_t toUid)
      : ProtocolThroughProxyBase(kUri, userGroupId, fromUid, fromLocalIp, fromLocalPort, fromWanIp,
                                 fromWanPort, toUid) {}
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);
};

// The fields of the partner ping, its answer, the keep-alive and its answer.
class ProtocolNodePingBase : public ProtocolBase {
 public:
  ProtocolNodePingBase(ProtocolUri uri, uint32_t fromUid, uint32_t timeStampc, uint32_t uplinkBw,
                       uint8_t remainBw, uint8_t availPeerNodes, uint32_t sendCount, uint32_t recvCount,
                       uint8_t availPassiveNodes, const std::vector<uint16_t>& streamDelay,
                       uint32_t subscriberMinBw, uint32_t curSid);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;

  uint32_t FromUid() const { return fromUid; }
  uint32_t TimeStampc() const { return timeStampc; }
  uint32_t UplinkBw() const { return uplinkBw; }
  uint8_t RemainBw() const { return remainBw; }
  uint8_t AvailPeerNodes() const { return availPeerNodes; }
  uint32_t SendCount() const { return sendCount; }
  uint8_t AvailPassiveNodes() const { return availPassiveNodes; }
  const std::vector<uint16_t>& StreamDelay() const { return streamDelay; }
  uint32_t SubscriberMinBw() const { return subscriberMinBw; }
  uint32_t CurSid() const { return curSid; }

  uint32_t fromUid, timeStampc, uplinkBw;
  uint8_t remainBw, availPeerNodes;
  uint32_t sendCount, recvCount;
  uint8_t availPassiveNodes;
  std::vector<uint16_t> streamDelay;
  uint32_t subscriberMinBw, curSid;

 protected:
  template <class T>
  static ProtocolBase* ParseNodePing(const char* data, uint32_t length);
  template <class T>
  T* CloneAs() const {
    return NewHeapProtocol<T>(fromUid, timeStampc, uplinkBw, remainBw, availPeerNodes, sendCount, recvCount,
                              availPassiveNodes, streamDelay, subscriberMinBw, curSid);
  }
};

// One class per uri; the two answers also carry the count of pings received from the partner.
template <uint32_t Number, bool kAnswer>
class ProtocolNodePing : public ProtocolNodePingBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(Number, kPeerService);
  ProtocolNodePing(uint32_t fromUid, uint32_t timeStampc, uint32_t uplinkBw, uint8_t remainBw,
                   uint8_t availPeerNodes, uint32_t sendCount, uint32_t recvCount, uint8_t availPassiveNodes,
                   const std::vector<uint16_t>& streamDelay, uint32_t subscriberMinBw, uint32_t curSid)
      : ProtocolNodePingBase(kUri, fromUid, timeStampc, uplinkBw, remainBw, availPeerNodes, sendCount,
                             recvCount, availPassiveNodes, streamDelay, subscriberMinBw, curSid) {}
  ProtocolBase* Clone() override { return CloneAs<ProtocolNodePing>(); }
  static ProtocolBase* ParseFrom(const char* data, uint32_t length) {
    return ParseNodePing<ProtocolNodePing>(data, length);
  }

  uint32_t RecvCount() const requires kAnswer { return recvCount; }
};

// 50|168 and its answer 51|168; the keep-alive 52|168 and its answer 53|168.
using ProtocolP2PNodePingNew = ProtocolNodePing<50, false>;
using ProtocolPP2PNodePingResNew = ProtocolNodePing<51, true>;
using ProtocolPP2PStreamAliveNew = ProtocolNodePing<52, false>;
using ProtocolPP2PStreamAliveResNew = ProtocolNodePing<53, true>;

// 39|168: a node drops this partner (reason 1) or leaves the net (reason 2).
class ProtocolPP2PNotifyNodeLeave : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(39, kPeerService);
  ProtocolPP2PNotifyNodeLeave(uint32_t uid, uint8_t reason);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint32_t Uid() const { return uid; }
  uint8_t Reason() const { return reason; }

  uint32_t uid;
  uint8_t reason;
};

// 27|168: parsed only.
class ProtocolPP2PGetMorePeer : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(27, kPeerService);
  ProtocolPP2PGetMorePeer(uint32_t fromUid, uint8_t peerNum);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint32_t fromUid;
  uint8_t peerNum;
};

// 28|168: parsed only.
class ProtocolPP2PGetMorePeerRes : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(28, kPeerService);
  ProtocolPP2PGetMorePeerRes(uint32_t fromUid, const std::vector<protocol::session::PeerInfo>& peers);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint32_t fromUid;
  std::vector<protocol::session::PeerInfo> peers;
};

// 161|2: the media link's ping with its measured round-trip times, passed to the other party.
class ProtocolP2PPing3 : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(161);
  using MeasureList = std::vector<std::pair<uint64_t, uint32_t>>;
  ProtocolP2PPing3(uint16_t resCode, uint32_t uid, uint32_t sid, uint32_t seq, uint8_t measureType,
                   const MeasureList* measureValues);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint32_t Uid() const { return uid; }
  uint8_t MeasureType() const { return measureType; }
  const MeasureList& MeasureValues() const { return measureValues; }

  uint32_t uid, sid, seq;
  uint8_t measureType;
  MeasureList measureValues;
};

// 10437|2: the video proxy's delay ping of a stream.
class ProtocolP2PVideoPing3 : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10437);
  ProtocolP2PVideoPing3(uint64_t userGroupId, uint32_t stampHigh, uint64_t streamId, uint32_t stampLow,
                        uint8_t measureType,
                        const std::vector<protocol::session::MeasureValueType>& measureValues);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint64_t userGroupId;
  uint32_t stampHigh;
  uint64_t streamId;
  uint32_t stampLow;
  uint8_t measureType;
  std::vector<protocol::session::MeasureValueType> measureValues;
};

ProtocolP2PGetNodesProxy* NewProtocolP2PGetNodesProxy(uint32_t uid, uint64_t userGroupId);
ProtocolP2PGetNodesProxy* NewProtocolP2PGetNodesProxy(uint32_t uid, uint32_t userGroupIdLow,
                                                      uint32_t userGroupIdHigh);
ProtocolPP2PNodePunch* NewProtocolPP2PNodePunch(uint32_t fromUid, uint32_t fromLocalIp,
                                                uint16_t fromLocalPort, uint32_t fromWanIp,
                                                uint16_t fromWanPort, uint32_t toUid, uint32_t curSid,
                                                uint8_t version);
ProtocolPP2PNodePunchRes* NewProtocolPP2PNodePunchRes(uint32_t fromUid, uint32_t toUid, bool isPermit,
                                                      uint8_t version);
ProtocolPP2PNodePunchThroughProxy3* NewProtocolPP2PNodePunchThroughProxy3(
    uint64_t userGroupId, uint32_t fromUid, uint32_t fromLocalIp, uint16_t fromLocalPort, uint32_t fromWanIp,
    uint16_t fromWanPort, uint32_t toUid);
ProtocolPP2PNodePunchThroughProxy3* NewProtocolPP2PNodePunchThroughProxy3(
    uint32_t userGroupIdLow, uint32_t userGroupIdHigh, uint32_t fromUid, uint32_t fromLocalIp,
    uint16_t fromLocalPort, uint32_t fromWanIp, uint16_t fromWanPort, uint32_t toUid);
protocolPP2PNodePingThroughProxy3* NewprotocolPP2PNodePingThroughProxy3(
    uint64_t userGroupId, uint32_t fromUid, uint32_t fromLocalIp, uint16_t fromLocalPort, uint32_t fromWanIp,
    uint16_t fromWanPort, uint32_t toUid);
protocolPP2PNodePingThroughProxy3* NewprotocolPP2PNodePingThroughProxy3(
    uint32_t userGroupIdLow, uint32_t userGroupIdHigh, uint32_t fromUid, uint32_t fromLocalIp,
    uint16_t fromLocalPort, uint32_t fromWanIp, uint16_t fromWanPort, uint32_t toUid);

ProtocolP2PNodePingNew* NewProtocolP2PNodePingNew(uint32_t fromUid, uint32_t timeStampc, uint32_t uplinkBw,
                                                  uint8_t remainBw, uint8_t availPeerNodes,
                                                  uint32_t sendCount, uint32_t recvCount,
                                                  uint8_t availPassiveNodes,
                                                  const std::vector<uint16_t>& streamDelay,
                                                  uint32_t subscriberMinBw, uint32_t curSid);
ProtocolPP2PNodePingResNew* NewProtocolPP2PNodePingResNew(uint32_t fromUid, uint32_t timeStampc,
                                                          uint32_t uplinkBw, uint8_t remainBw,
                                                          uint8_t availPeerNodes, uint32_t sendCount,
                                                          uint32_t recvCount, uint8_t availPassiveNodes,
                                                          const std::vector<uint16_t>& streamDelay,
                                                          uint32_t subscriberMinBw, uint32_t curSid);
ProtocolPP2PStreamAliveNew* NewProtocolPP2PStreamAliveNew(uint32_t fromUid, uint32_t timeStampc,
                                                          uint32_t uplinkBw, uint8_t remainBw,
                                                          uint8_t availPeerNodes, uint32_t sendCount,
                                                          uint32_t recvCount, uint8_t availPassiveNodes,
                                                          const std::vector<uint16_t>& streamDelay,
                                                          uint32_t subscriberMinBw, uint32_t curSid);
ProtocolPP2PStreamAliveResNew* NewProtocolPP2PStreamAliveResNew(uint32_t fromUid, uint32_t timeStampc,
                                                                uint32_t uplinkBw, uint8_t remainBw,
                                                                uint8_t availPeerNodes, uint32_t sendCount,
                                                                uint32_t recvCount, uint8_t availPassiveNodes,
                                                                const std::vector<uint16_t>& streamDelay,
                                                                uint32_t subscriberMinBw, uint32_t curSid);

ProtocolPP2PNotifyNodeLeave* NewProtocolPP2PNotifyNodeLeave(uint32_t uid, uint8_t reason);
// Measure type 1 with one value: (0, rtt).
ProtocolP2PPing3* NewProtocolP2PPing3(uint32_t uid, uint32_t sid, uint32_t seq, uint32_t rtt);
