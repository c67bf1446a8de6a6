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

// 10445|2.
class ProtocolP2PSubscribeStream3
    : public RecordProtocol<ProtocolP2PSubscribeStream3, protocol::session::PP2PSubscribeStream3,
                            &protocol::session::PP2PSubscribeStream3::fromUid,
                            &protocol::session::PP2PSubscribeStream3::userGroupId,
                            &protocol::session::PP2PSubscribeStream3::subStreamNum,
                            &protocol::session::PP2PSubscribeStream3::streamIndex,
                            &protocol::session::PP2PSubscribeStream3::streamId,
                            &protocol::session::PP2PSubscribeStream3::streamSeq,
                            &protocol::session::PP2PSubscribeStream3::subscriberUids,
                            &protocol::session::PP2PSubscribeStream3::tv,
                            &protocol::session::PP2PSubscribeStream3::streamSeqs,
                            &protocol::session::PP2PSubscribeStream3::seq> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10445);
  using RecordProtocol::RecordProtocol;
};

// 10446|2.
class ProtocolP2PRemoveSubscribe3
    : public RecordProtocol<ProtocolP2PRemoveSubscribe3, protocol::session::PP2PRemoveSubscribe3,
                            &protocol::session::PP2PRemoveSubscribe3::fromUid,
                            &protocol::session::PP2PRemoveSubscribe3::userGroupId,
                            &protocol::session::PP2PRemoveSubscribe3::subStreamNum,
                            &protocol::session::PP2PRemoveSubscribe3::streamIndex,
                            &protocol::session::PP2PRemoveSubscribe3::streamId,
                            &protocol::session::PP2PRemoveSubscribe3::streamSeq,
                            &protocol::session::PP2PRemoveSubscribe3::streamSeqs> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10446);
  using RecordProtocol::RecordProtocol;
};

// 10447|2.
class ProtocolP2PSubscribeStreamRes3
    : public RecordProtocol<ProtocolP2PSubscribeStreamRes3, protocol::session::PP2PSubscribeStreamRes3,
                            &protocol::session::PP2PSubscribeStreamRes3::fromUid,
                            &protocol::session::PP2PSubscribeStreamRes3::userGroupId,
                            &protocol::session::PP2PSubscribeStreamRes3::subStreamNum,
                            &protocol::session::PP2PSubscribeStreamRes3::streamIndex,
                            &protocol::session::PP2PSubscribeStreamRes3::result,
                            &protocol::session::PP2PSubscribeStreamRes3::streamId> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10447);
  using RecordProtocol::RecordProtocol;
};

// 10500|2.
class ProtocolP2PSubscribeRequest
    : public RecordProtocol<ProtocolP2PSubscribeRequest, protocol::session::PP2PSubscribeRequest,
                            &protocol::session::PP2PSubscribeRequest::userGroupId,
                            &protocol::session::PP2PSubscribeRequest::publisherUid,
                            &protocol::session::PP2PSubscribeRequest::subscriberUid,
                            &protocol::session::PP2PSubscribeRequest::streamIndex,
                            &protocol::session::PP2PSubscribeRequest::subStreamNum,
                            &protocol::session::PP2PSubscribeRequest::aux,
                            &protocol::session::PP2PSubscribeRequest::seq> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10500);
  using RecordProtocol::RecordProtocol;
};

// 10501|2.
class ProtocolP2PSubscribeRequestRes
    : public RecordProtocol<ProtocolP2PSubscribeRequestRes, protocol::session::PP2PSubscribeRequestRes,
                            &protocol::session::PP2PSubscribeRequestRes::userGroupId,
                            &protocol::session::PP2PSubscribeRequestRes::publisherUid,
                            &protocol::session::PP2PSubscribeRequestRes::subscriberUid,
                            &protocol::session::PP2PSubscribeRequestRes::streamIndex,
                            &protocol::session::PP2PSubscribeRequestRes::subStreamNum,
                            &protocol::session::PP2PSubscribeRequestRes::aux,
                            &protocol::session::PP2PSubscribeRequestRes::result> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10501);
  using RecordProtocol::RecordProtocol;
};

// 43|168.
class ProtocolP2PNotifySubscribers
    : public RecordProtocol<ProtocolP2PNotifySubscribers, protocol::session::PP2PNotifySubscribers,
                            &protocol::session::PP2PNotifySubscribers::fromUid,
                            &protocol::session::PP2PNotifySubscribers::streamId,
                            &protocol::session::PP2PNotifySubscribers::streamIndex,
                            &protocol::session::PP2PNotifySubscribers::subscriberUids> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(43, kPeerService);
  using RecordProtocol::RecordProtocol;
};

inline constexpr auto& NewProtocolP2PSubscribeStream3 = ProtocolP2PSubscribeStream3::New;
inline constexpr auto& NewProtocolP2PRemoveSubscribe3 = ProtocolP2PRemoveSubscribe3::New;
inline constexpr auto& NewProtocolP2PSubscribeStreamRes3 = ProtocolP2PSubscribeStreamRes3::New;
inline constexpr auto& NewProtocolP2PSubscribeRequest = ProtocolP2PSubscribeRequest::New;
inline constexpr auto& NewProtocolP2PNotifySubscribers = ProtocolP2PNotifySubscribers::New;
