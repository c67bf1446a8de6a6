#pragma once
// The subscription exchange of the peer-to-peer distribution: a node subscribes to a sub-stream of a
// publisher (a partner node or the video proxy), gives it up, gets the publisher's answer; the publisher asks
// the video proxy for consent; a subscriber tells its publisher the chain of nodes below it. The peer-to-peer
// layer reads the fields directly.
#include <cstdint>
#include <map>
#include <vector>

#include "media/protocol/ProtocolBase.h"
#include "media/protocol/RecordProtocol.h"

namespace protocol::session {

// Stream id -> the latest sequence of that stream the subscriber holds (0xFFFFFFFF: none).
using StreamSeqMap = std::map<uint64_t, uint32_t>;

struct PP2PSubscribeStream3 : public sox::Marshallable {
  uint32_t fromUid = 0;
  uint64_t userGroupId = 0;
  uint8_t subStreamNum = 0;
  uint8_t streamIndex = 0;
  uint64_t streamId = 0;
  uint32_t streamSeq = 0xFFFFFFFF;
  std::vector<uint32_t> subscriberUids;
  uint8_t tv = 0;
  StreamSeqMap streamSeqs;  // read only while body bytes remain
  uint32_t seq = 0;         // read only while body bytes remain
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PP2PRemoveSubscribe3 : public sox::Marshallable {
  uint32_t fromUid = 0;
  uint64_t userGroupId = 0;
  uint8_t subStreamNum = 0;
  uint8_t streamIndex = 0;
  uint64_t streamId = 0;
  uint32_t streamSeq = 0xFFFFFFFF;
  StreamSeqMap streamSeqs;  // read only while body bytes remain
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PP2PSubscribeStreamRes3 : public sox::Marshallable {
  uint32_t fromUid = 0;
  uint64_t userGroupId = 0;
  uint8_t subStreamNum = 0;
  uint8_t streamIndex = 0;
  uint8_t result = 0;
  uint64_t streamId = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PP2PSubscribeRequest : public sox::Marshallable {
  uint64_t userGroupId = 0;
  uint32_t publisherUid = 0;
  uint32_t subscriberUid = 0;
  uint32_t streamIndex = 0;
  uint32_t subStreamNum = 0;
  uint32_t aux = 0;
  uint32_t seq = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PP2PSubscribeRequestRes : public sox::Marshallable {
  uint64_t userGroupId = 0;
  uint32_t publisherUid = 0;
  uint32_t subscriberUid = 0;
  uint32_t streamIndex = 0;
  uint32_t subStreamNum = 0;
  uint32_t aux = 0;
  uint8_t result = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PP2PNotifySubscribers : public sox::Marshallable {
  uint32_t fromUid = 0;
  uint64_t streamId = 0;
  uint8_t streamIndex = 0;
  std::vector<uint32_t> subscriberUids;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

}  // namespace protocol::session

namespace p2psub = protocol::session;

// 10445|2.
class ProtocolP2PSubscribeStream3
    : public RecordProtocol<ProtocolP2PSubscribeStream3, p2psub::PP2PSubscribeStream3,
                            &p2psub::PP2PSubscribeStream3::fromUid, &p2psub::PP2PSubscribeStream3::userGroupId,
                            &p2psub::PP2PSubscribeStream3::subStreamNum,
                            &p2psub::PP2PSubscribeStream3::streamIndex, &p2psub::PP2PSubscribeStream3::streamId,
                            &p2psub::PP2PSubscribeStream3::streamSeq,
                            &p2psub::PP2PSubscribeStream3::subscriberUids, &p2psub::PP2PSubscribeStream3::tv,
                            &p2psub::PP2PSubscribeStream3::streamSeqs, &p2psub::PP2PSubscribeStream3::seq> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10445);
  using RecordProtocol::RecordProtocol;
};

// 10446|2.
class ProtocolP2PRemoveSubscribe3
    : public RecordProtocol<ProtocolP2PRemoveSubscribe3, p2psub::PP2PRemoveSubscribe3,
                            &p2psub::PP2PRemoveSubscribe3::fromUid, &p2psub::PP2PRemoveSubscribe3::userGroupId,
                            &p2psub::PP2PRemoveSubscribe3::subStreamNum,
                            &p2psub::PP2PRemoveSubscribe3::streamIndex, &p2psub::PP2PRemoveSubscribe3::streamId,
                            &p2psub::PP2PRemoveSubscribe3::streamSeq, &p2psub::PP2PRemoveSubscribe3::streamSeqs> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10446);
  using RecordProtocol::RecordProtocol;
};

// 10447|2.
class ProtocolP2PSubscribeStreamRes3
    : public RecordProtocol<ProtocolP2PSubscribeStreamRes3, p2psub::PP2PSubscribeStreamRes3,
                            &p2psub::PP2PSubscribeStreamRes3::fromUid,
                            &p2psub::PP2PSubscribeStreamRes3::userGroupId,
                            &p2psub::PP2PSubscribeStreamRes3::subStreamNum,
                            &p2psub::PP2PSubscribeStreamRes3::streamIndex,
                            &p2psub::PP2PSubscribeStreamRes3::result, &p2psub::PP2PSubscribeStreamRes3::streamId> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10447);
  using RecordProtocol::RecordProtocol;
};

// 10500|2.
class ProtocolP2PSubscribeRequest
    : public RecordProtocol<ProtocolP2PSubscribeRequest, p2psub::PP2PSubscribeRequest,
                            &p2psub::PP2PSubscribeRequest::userGroupId, &p2psub::PP2PSubscribeRequest::publisherUid,
                            &p2psub::PP2PSubscribeRequest::subscriberUid,
                            &p2psub::PP2PSubscribeRequest::streamIndex, &p2psub::PP2PSubscribeRequest::subStreamNum,
                            &p2psub::PP2PSubscribeRequest::aux, &p2psub::PP2PSubscribeRequest::seq> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10500);
  using RecordProtocol::RecordProtocol;
};

// 10501|2.
class ProtocolP2PSubscribeRequestRes
    : public RecordProtocol<ProtocolP2PSubscribeRequestRes, p2psub::PP2PSubscribeRequestRes,
                            &p2psub::PP2PSubscribeRequestRes::userGroupId,
                            &p2psub::PP2PSubscribeRequestRes::publisherUid,
                            &p2psub::PP2PSubscribeRequestRes::subscriberUid,
                            &p2psub::PP2PSubscribeRequestRes::streamIndex,
                            &p2psub::PP2PSubscribeRequestRes::subStreamNum, &p2psub::PP2PSubscribeRequestRes::aux,
                            &p2psub::PP2PSubscribeRequestRes::result> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10501);
  using RecordProtocol::RecordProtocol;
};

// 43|168.
class ProtocolP2PNotifySubscribers
    : public RecordProtocol<ProtocolP2PNotifySubscribers, p2psub::PP2PNotifySubscribers,
                            &p2psub::PP2PNotifySubscribers::fromUid, &p2psub::PP2PNotifySubscribers::streamId,
                            &p2psub::PP2PNotifySubscribers::streamIndex,
                            &p2psub::PP2PNotifySubscribers::subscriberUids> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(43, kPeerService);
  using RecordProtocol::RecordProtocol;
};

inline constexpr auto& NewProtocolP2PSubscribeStream3 = ProtocolP2PSubscribeStream3::New;
inline constexpr auto& NewProtocolP2PRemoveSubscribe3 = ProtocolP2PRemoveSubscribe3::New;
inline constexpr auto& NewProtocolP2PSubscribeStreamRes3 = ProtocolP2PSubscribeStreamRes3::New;
inline constexpr auto& NewProtocolP2PSubscribeRequest = ProtocolP2PSubscribeRequest::New;
inline constexpr auto& NewProtocolP2PNotifySubscribers = ProtocolP2PNotifySubscribers::New;
