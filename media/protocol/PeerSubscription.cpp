#include "media/protocol/PeerSubscription.h"

#include <algorithm>
#include <iterator>

namespace protocol::session {

void PP2PSubscribeStream3::marshal(sox::Pack& p) const {
  p << fromUid << userGroupId << subStreamNum << streamIndex << streamId << streamSeq;
  sox::marshal_container(p, subscriberUids);
  p << tv;
  sox::marshal_container(p, streamSeqs);
  p << seq;
}
void PP2PSubscribeStream3::unmarshal(const sox::Unpack& p) {
  p >> fromUid >> userGroupId >> subStreamNum >> streamIndex >> streamId >> streamSeq;
  sox::unmarshal_container(p, std::back_inserter(subscriberUids));
  p >> tv;
  if (!p.empty()) sox::unmarshal_container(p, std::inserter(streamSeqs, streamSeqs.end()));
  if (!p.empty()) p >> seq;
}

void PP2PRemoveSubscribe3::marshal(sox::Pack& p) const {
  p << fromUid << userGroupId << subStreamNum << streamIndex << streamId << streamSeq;
  sox::marshal_container(p, streamSeqs);
}
void PP2PRemoveSubscribe3::unmarshal(const sox::Unpack& p) {
  p >> fromUid >> userGroupId >> subStreamNum >> streamIndex >> streamId >> streamSeq;
  if (!p.empty()) sox::unmarshal_container(p, std::inserter(streamSeqs, streamSeqs.end()));
}

void PP2PSubscribeStreamRes3::marshal(sox::Pack& p) const {
  p << fromUid << userGroupId << subStreamNum << streamIndex << result << streamId;
}
void PP2PSubscribeStreamRes3::unmarshal(const sox::Unpack& p) {
  p >> fromUid >> userGroupId >> subStreamNum >> streamIndex >> result >> streamId;
}

void PP2PSubscribeRequest::marshal(sox::Pack& p) const {
  p << userGroupId << publisherUid << subscriberUid << streamIndex << subStreamNum << aux << seq;
}
void PP2PSubscribeRequest::unmarshal(const sox::Unpack& p) {
  p >> userGroupId >> publisherUid >> subscriberUid >> streamIndex >> subStreamNum >> aux >> seq;
}

void PP2PSubscribeRequestRes::marshal(sox::Pack& p) const {
  p << userGroupId << publisherUid << subscriberUid << streamIndex << subStreamNum << aux << result;
}
void PP2PSubscribeRequestRes::unmarshal(const sox::Unpack& p) {
  p >> userGroupId >> publisherUid >> subscriberUid >> streamIndex >> subStreamNum >> aux >> result;
}

void PP2PNotifySubscribers::marshal(sox::Pack& p) const {
  p << fromUid << streamId << streamIndex;
  sox::marshal_container(p, subscriberUids);
}
void PP2PNotifySubscribers::unmarshal(const sox::Unpack& p) {
  p >> fromUid >> streamId >> streamIndex;
  sox::unmarshal_container(p, std::back_inserter(subscriberUids));
}

}  // namespace protocol::session

using namespace protocol::session;

namespace {
uint32_t clampSize(uint64_t size) { return uint32_t(std::min<uint64_t>(size, 0xFFFFFFFFu)); }
}  // namespace

// ---- ProtocolP2PSubscribeStream3

ProtocolP2PSubscribeStream3::ProtocolP2PSubscribeStream3(uint32_t fromUid, uint64_t userGroupId,
                                                         uint8_t subStreamNum, uint8_t streamIndex,
                                                         uint64_t streamId, uint32_t streamSeq,
                                                         const std::vector<uint32_t>& subscriberUids,
                                                         uint8_t tv, const StreamSeqMap& streamSeqs,
                                                         uint32_t seq)
    : ProtocolBase(kUri,
                   clampSize(49 + 4 * uint64_t(subscriberUids.size()) + 12 * uint64_t(streamSeqs.size()))),
      fromUid(fromUid),
      userGroupId(userGroupId),
      subStreamNum(subStreamNum),
      streamIndex(streamIndex),
      streamId(streamId),
      streamSeq(streamSeq),
      subscriberUids(subscriberUids),
      tv(tv),
      streamSeqs(streamSeqs),
      seq(seq) {}

uint32_t ProtocolP2PSubscribeStream3::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2PSubscribeStream3 r;
  r.fromUid = fromUid;
  r.userGroupId = userGroupId;
  r.subStreamNum = subStreamNum;
  r.streamIndex = streamIndex;
  r.streamId = streamId;
  r.streamSeq = streamSeq;
  r.subscriberUids = subscriberUids;
  r.tv = tv;
  r.streamSeqs = streamSeqs;
  r.seq = seq;
  return SerializeRecord(r, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolP2PSubscribeStream3::Clone() {
  return NewHeapProtocol<ProtocolP2PSubscribeStream3>(fromUid, userGroupId, subStreamNum, streamIndex,
                                                      streamId, streamSeq, subscriberUids, tv, streamSeqs,
                                                      seq);
}

ProtocolBase* ProtocolP2PSubscribeStream3::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PP2PSubscribeStream3 r;
  r.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolP2PSubscribeStream3>(r.fromUid, r.userGroupId, r.subStreamNum, r.streamIndex,
                                                      r.streamId, r.streamSeq, r.subscriberUids, r.tv,
                                                      r.streamSeqs, r.seq);
}

ProtocolP2PSubscribeStream3* NewProtocolP2PSubscribeStream3(uint32_t fromUid, uint64_t userGroupId,
                                                            uint8_t subStreamNum, uint8_t streamIndex,
                                                            uint64_t streamId, uint32_t streamSeq,
                                                            const std::vector<uint32_t>& subscriberUids,
                                                            uint8_t tv, const StreamSeqMap& streamSeqs,
                                                            uint32_t seq) {
  return NewHeapProtocol<ProtocolP2PSubscribeStream3>(fromUid, userGroupId, subStreamNum, streamIndex,
                                                      streamId, streamSeq, subscriberUids, tv, streamSeqs,
                                                      seq);
}

// ---- ProtocolP2PRemoveSubscribe3

ProtocolP2PRemoveSubscribe3::ProtocolP2PRemoveSubscribe3(uint32_t fromUid, uint64_t userGroupId,
                                                         uint8_t subStreamNum, uint8_t streamIndex,
                                                         uint64_t streamId, uint32_t streamSeq,
                                                         const StreamSeqMap& streamSeqs)
    : ProtocolBase(kUri, clampSize(40 + 12 * uint64_t(streamSeqs.size()))),
      fromUid(fromUid),
      userGroupId(userGroupId),
      subStreamNum(subStreamNum),
      streamIndex(streamIndex),
      streamId(streamId),
      streamSeq(streamSeq),
      streamSeqs(streamSeqs) {}

uint32_t ProtocolP2PRemoveSubscribe3::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2PRemoveSubscribe3 r;
  r.fromUid = fromUid;
  r.userGroupId = userGroupId;
  r.subStreamNum = subStreamNum;
  r.streamIndex = streamIndex;
  r.streamId = streamId;
  r.streamSeq = streamSeq;
  r.streamSeqs = streamSeqs;
  return SerializeRecord(r, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolP2PRemoveSubscribe3::Clone() {
  return NewHeapProtocol<ProtocolP2PRemoveSubscribe3>(fromUid, userGroupId, subStreamNum, streamIndex,
                                                      streamId, streamSeq, streamSeqs);
}

ProtocolBase* ProtocolP2PRemoveSubscribe3::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PP2PRemoveSubscribe3 r;
  r.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolP2PRemoveSubscribe3>(r.fromUid, r.userGroupId, r.subStreamNum, r.streamIndex,
                                                      r.streamId, r.streamSeq, r.streamSeqs);
}

ProtocolP2PRemoveSubscribe3* NewProtocolP2PRemoveSubscribe3(uint32_t fromUid, uint64_t userGroupId,
                                                            uint8_t subStreamNum, uint8_t streamIndex,
                                                            uint64_t streamId, uint32_t streamSeq,
                                                            const StreamSeqMap& streamSeqs) {
  return NewHeapProtocol<ProtocolP2PRemoveSubscribe3>(fromUid, userGroupId, subStreamNum, streamIndex,
                                                      streamId, streamSeq, streamSeqs);
}

// ---- ProtocolP2PSubscribeStreamRes3

ProtocolP2PSubscribeStreamRes3::ProtocolP2PSubscribeStreamRes3(uint32_t fromUid, uint64_t userGroupId,
                                                               uint8_t subStreamNum, uint8_t streamIndex,
                                                               uint8_t result, uint64_t streamId)
    : ProtocolBase(kUri, 33),
      fromUid(fromUid),
      userGroupId(userGroupId),
      subStreamNum(subStreamNum),
      streamIndex(streamIndex),
      result(result),
      streamId(streamId) {}

uint32_t ProtocolP2PSubscribeStreamRes3::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2PSubscribeStreamRes3 r;
  r.fromUid = fromUid;
  r.userGroupId = userGroupId;
  r.subStreamNum = subStreamNum;
  r.streamIndex = streamIndex;
  r.result = result;
  r.streamId = streamId;
  return SerializeRecord(r, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolP2PSubscribeStreamRes3::Clone() {
  return NewHeapProtocol<ProtocolP2PSubscribeStreamRes3>(fromUid, userGroupId, subStreamNum, streamIndex,
                                                         result, streamId);
}

ProtocolBase* ProtocolP2PSubscribeStreamRes3::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PP2PSubscribeStreamRes3 r;
  r.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolP2PSubscribeStreamRes3>(r.fromUid, r.userGroupId, r.subStreamNum,
                                                         r.streamIndex, r.result, r.streamId);
}

ProtocolP2PSubscribeStreamRes3* NewProtocolP2PSubscribeStreamRes3(uint32_t fromUid, uint64_t userGroupId,
                                                                  uint8_t subStreamNum, uint8_t streamIndex,
                                                                  uint8_t result, uint64_t streamId) {
  return NewHeapProtocol<ProtocolP2PSubscribeStreamRes3>(fromUid, userGroupId, subStreamNum, streamIndex,
                                                         result, streamId);
}

// ---- ProtocolP2PSubscribeRequest

ProtocolP2PSubscribeRequest::ProtocolP2PSubscribeRequest(uint64_t userGroupId, uint32_t publisherUid,
                                                         uint32_t subscriberUid, uint32_t streamIndex,
                                                         uint32_t subStreamNum, uint32_t aux, uint32_t seq)
    : ProtocolBase(kUri, 42),
      userGroupId(userGroupId),
      publisherUid(publisherUid),
      subscriberUid(subscriberUid),
      streamIndex(streamIndex),
      subStreamNum(subStreamNum),
      aux(aux),
      seq(seq) {}

uint32_t ProtocolP2PSubscribeRequest::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2PSubscribeRequest r;
  r.userGroupId = userGroupId;
  r.publisherUid = publisherUid;
  r.subscriberUid = subscriberUid;
  r.streamIndex = streamIndex;
  r.subStreamNum = subStreamNum;
  r.aux = aux;
  r.seq = seq;
  return SerializeRecord(r, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolP2PSubscribeRequest::Clone() {
  return NewHeapProtocol<ProtocolP2PSubscribeRequest>(userGroupId, publisherUid, subscriberUid, streamIndex,
                                                      subStreamNum, aux, seq);
}

ProtocolBase* ProtocolP2PSubscribeRequest::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PP2PSubscribeRequest r;
  r.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolP2PSubscribeRequest>(r.userGroupId, r.publisherUid, r.subscriberUid,
                                                      r.streamIndex, r.subStreamNum, r.aux, r.seq);
}

ProtocolP2PSubscribeRequest* NewProtocolP2PSubscribeRequest(uint64_t userGroupId, uint32_t publisherUid,
                                                            uint32_t subscriberUid, uint32_t streamIndex,
                                                            uint32_t subStreamNum, uint32_t aux,
                                                            uint32_t seq) {
  return NewHeapProtocol<ProtocolP2PSubscribeRequest>(userGroupId, publisherUid, subscriberUid, streamIndex,
                                                      subStreamNum, aux, seq);
}

// ---- ProtocolP2PSubscribeRequestRes

ProtocolP2PSubscribeRequestRes::ProtocolP2PSubscribeRequestRes(uint64_t userGroupId, uint32_t publisherUid,
                                                               uint32_t subscriberUid, uint32_t streamIndex,
                                                               uint32_t subStreamNum, uint32_t aux,
                                                               uint8_t result)
    : ProtocolBase(kUri, 39),
      userGroupId(userGroupId),
      publisherUid(publisherUid),
      subscriberUid(subscriberUid),
      streamIndex(streamIndex),
      subStreamNum(subStreamNum),
      aux(aux),
      result(result) {}

uint32_t ProtocolP2PSubscribeRequestRes::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2PSubscribeRequestRes r;
  r.userGroupId = userGroupId;
  r.publisherUid = publisherUid;
  r.subscriberUid = subscriberUid;
  r.streamIndex = streamIndex;
  r.subStreamNum = subStreamNum;
  r.aux = aux;
  r.result = result;
  return SerializeRecord(r, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolP2PSubscribeRequestRes::Clone() {
  return NewHeapProtocol<ProtocolP2PSubscribeRequestRes>(userGroupId, publisherUid, subscriberUid,
                                                         streamIndex, subStreamNum, aux, result);
}

ProtocolBase* ProtocolP2PSubscribeRequestRes::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PP2PSubscribeRequestRes r;
  r.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolP2PSubscribeRequestRes>(r.userGroupId, r.publisherUid, r.subscriberUid,
                                                         r.streamIndex, r.subStreamNum, r.aux, r.result);
}

// ---- ProtocolP2PNotifySubscribers

ProtocolP2PNotifySubscribers::ProtocolP2PNotifySubscribers(uint32_t fromUid, uint64_t streamId,
                                                           uint8_t streamIndex,
                                                           const std::vector<uint32_t>& subscriberUids)
    : ProtocolBase(kUri, clampSize(27 + 4 * uint64_t(subscriberUids.size()))),
      fromUid(fromUid),
      streamId(streamId),
      streamIndex(streamIndex),
      subscriberUids(subscriberUids) {}

uint32_t ProtocolP2PNotifySubscribers::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2PNotifySubscribers r;
  r.fromUid = fromUid;
  r.streamId = streamId;
  r.streamIndex = streamIndex;
  r.subscriberUids = subscriberUids;
  return SerializeRecord(r, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolP2PNotifySubscribers::Clone() {
  return NewHeapProtocol<ProtocolP2PNotifySubscribers>(fromUid, streamId, streamIndex, subscriberUids);
}

ProtocolBase* ProtocolP2PNotifySubscribers::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PP2PNotifySubscribers r;
  r.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolP2PNotifySubscribers>(r.fromUid, r.streamId, r.streamIndex,
                                                       r.subscriberUids);
}

ProtocolP2PNotifySubscribers* NewProtocolP2PNotifySubscribers(uint32_t fromUid, uint64_t streamId,
                                                              uint8_t streamIndex,
                                                              const std::vector<uint32_t>& subscriberUids) {
  return NewHeapProtocol<ProtocolP2PNotifySubscribers>(fromUid, streamId, streamIndex, subscriberUids);
}
