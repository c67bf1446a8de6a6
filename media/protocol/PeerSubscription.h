#pragma once
// The subscription exchange of the peer-to-peer distribution: a node subscribes to a sub-stream of a
// publisher (a partner node or the video proxy), gives it up, gets the publisher's answer; the publisher asks
// the video proxy for consent; a subscriber tells its publisher the chain of nodes below it. The peer-to-peer
// layer reads the fields directly.
#include <cstdint>
#include <map>
#include <vector>

#include "media/protocol/ProtocolBase.h"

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
class ProtocolP2PSubscribeStream3 : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10445);
  ProtocolP2PSubscribeStream3(uint32_t fromUid, uint64_t userGroupId, uint8_t subStreamNum,
                              uint8_t streamIndex, uint64_t streamId, uint32_t streamSeq,
                              const std::vector<uint32_t>& subscriberUids, uint8_t tv,
                              const protocol::session::StreamSeqMap& streamSeqs, uint32_t seq);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint32_t fromUid;
  uint64_t userGroupId;
  uint8_t subStreamNum, streamIndex;
  uint64_t streamId;
  uint32_t streamSeq;
  std::vector<uint32_t> subscriberUids;
  uint8_t tv;
  protocol::session::StreamSeqMap streamSeqs;
  uint32_t seq;
};

// 10446|2.
class ProtocolP2PRemoveSubscribe3 : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10446);
  ProtocolP2PRemoveSubscribe3(uint32_t fromUid, uint64_t userGroupId, uint8_t subStreamNum,
                              uint8_t streamIndex, uint64_t streamId, uint32_t streamSeq,
                              const protocol::session::StreamSeqMap& streamSeqs);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint32_t fromUid;
  uint64_t userGroupId;
  uint8_t subStreamNum, streamIndex;
  uint64_t streamId;
  uint32_t streamSeq;
  protocol::session::StreamSeqMap streamSeqs;
};

// 10447|2.
class ProtocolP2PSubscribeStreamRes3 : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10447);
  ProtocolP2PSubscribeStreamRes3(uint32_t fromUid, uint64_t userGroupId, uint8_t subStreamNum,
                                 uint8_t streamIndex, uint8_t result, uint64_t streamId);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint32_t fromUid;
  uint64_t userGroupId;
  uint8_t subStreamNum, streamIndex, result;
  uint64_t streamId;
};

// 10500|2.
class ProtocolP2PSubscribeRequest : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10500);
  ProtocolP2PSubscribeRequest(uint64_t userGroupId, uint32_t publisherUid, uint32_t subscriberUid,
                              uint32_t streamIndex, uint32_t subStreamNum, uint32_t aux, uint32_t seq);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint64_t userGroupId;
  uint32_t publisherUid, subscriberUid, streamIndex, subStreamNum, aux, seq;
};

// 10501|2.
class ProtocolP2PSubscribeRequestRes : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10501);
  ProtocolP2PSubscribeRequestRes(uint64_t userGroupId, uint32_t publisherUid, uint32_t subscriberUid,
                                 uint32_t streamIndex, uint32_t subStreamNum, uint32_t aux, uint8_t result);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint64_t userGroupId;
  uint32_t publisherUid, subscriberUid, streamIndex, subStreamNum, aux;
  uint8_t result;
};

// 43|168.
class ProtocolP2PNotifySubscribers : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(43, kPeerService);
  ProtocolP2PNotifySubscribers(uint32_t fromUid, uint64_t streamId, uint8_t streamIndex,
                               const std::vector<uint32_t>& subscriberUids);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint32_t fromUid;
  uint64_t streamId;
  uint8_t streamIndex;
  std::vector<uint32_t> subscriberUids;
};

ProtocolP2PSubscribeStream3* NewProtocolP2PSubscribeStream3(
    uint32_t fromUid, uint64_t userGroupId, uint8_t subStreamNum, uint8_t streamIndex, uint64_t streamId,
    uint32_t streamSeq, const std::vector<uint32_t>& subscriberUids, uint8_t tv,
    const protocol::session::StreamSeqMap& streamSeqs, uint32_t seq);
ProtocolP2PRemoveSubscribe3* NewProtocolP2PRemoveSubscribe3(
    uint32_t fromUid, uint64_t userGroupId, uint8_t subStreamNum, uint8_t streamIndex, uint64_t streamId,
    uint32_t streamSeq, const protocol::session::StreamSeqMap& streamSeqs);
ProtocolP2PSubscribeStreamRes3* NewProtocolP2PSubscribeStreamRes3(uint32_t fromUid, uint64_t userGroupId,
                                                                  uint8_t subStreamNum, uint8_t streamIndex,
                                                                  uint8_t result, uint64_t streamId);
ProtocolP2PSubscribeRequest* NewProtocolP2PSubscribeRequest(uint64_t userGroupId, uint32_t publisherUid,
                                                            uint32_t subscriberUid, uint32_t streamIndex,
                                                            uint32_t subStreamNum, uint32_t aux,
                                                            uint32_t seq);
ProtocolP2PNotifySubscribers* NewProtocolP2PNotifySubscribers(uint32_t fromUid, uint64_t streamId,
                                                              uint8_t streamIndex,
                                                              const std::vector<uint32_t>& subscriberUids);
