#include "media/protocol/StreamReports.h"

#include <algorithm>
#include <iterator>

namespace protocol::session {

void PNotifyStreamPkgNum4::marshal(sox::Pack& p) const { p << uid << userGroupId << sendCount; }
void PNotifyStreamPkgNum4::unmarshal(const sox::Unpack& p) { p >> uid >> userGroupId >> sendCount; }

void PNotifyStreamPkgLoss4::marshal(sox::Pack& p) const {
  p << uid << userGroupId << uplinkStat1 << uplinkStat2 << uplinkStat3 << uplinkStat4 << uplinkStat5
    << uplinkStat6 << uplinkStat7;
}
void PNotifyStreamPkgLoss4::unmarshal(const sox::Unpack& p) {
  p >> uid >> userGroupId >> uplinkStat1 >> uplinkStat2 >> uplinkStat3 >> uplinkStat4 >> uplinkStat5 >>
      uplinkStat6 >> uplinkStat7;
}

void StreamReceiverStatistics2::marshal(sox::Pack& p) const {
  p << id;
  for (uint32_t s : stats) p << s;
}
void StreamReceiverStatistics2::unmarshal(const sox::Unpack& p) {
  p >> id;
  for (uint32_t& s : stats) p >> s;
}

void PNotifyStreamPkgLoss6::marshal(sox::Pack& p) const {
  p << uid << userGroupId << sendCount << recvCount << tickMs;
  sox::marshal_container(p, receivers);
}
void PNotifyStreamPkgLoss6::unmarshal(const sox::Unpack& p) {
  p >> uid >> userGroupId >> sendCount >> recvCount >> tickMs;
  // Elements are read while the body has bytes for them; a larger count does not add zero elements.
  sox::unmarshal_container(p, std::back_inserter(receivers));
}

}  // namespace protocol::session

using namespace protocol::session;

// ---- ProtocolPNotifyStreamPkgNum4

ProtocolPNotifyStreamPkgNum4::ProtocolPNotifyStreamPkgNum4(uint32_t uid, uint64_t userGroupId,
                                                           uint32_t sendCount)
    : ProtocolBase(kUri, 26), uid(uid), userGroupId(userGroupId), sendCount(sendCount) {}

uint32_t ProtocolPNotifyStreamPkgNum4::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PNotifyStreamPkgNum4 record;
  record.uid = uid;
  record.userGroupId = userGroupId;
  record.sendCount = sendCount;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolPNotifyStreamPkgNum4::Clone() {
  return NewHeapProtocol<ProtocolPNotifyStreamPkgNum4>(uid, userGroupId, sendCount);
}

ProtocolBase* ProtocolPNotifyStreamPkgNum4::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PNotifyStreamPkgNum4 record;
  record.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolPNotifyStreamPkgNum4>(record.uid, record.userGroupId, record.sendCount);
}

ProtocolPNotifyStreamPkgNum4* NewProtocolPNotifyStreamPkgNum4(uint32_t uid, uint64_t userGroupId,
                                                              uint32_t sendCount) {
  return NewHeapProtocol<ProtocolPNotifyStreamPkgNum4>(uid, userGroupId, sendCount);
}

// ---- ProtocolPNotifyStreamPkgLoss4

ProtocolPNotifyStreamPkgLoss4::ProtocolPNotifyStreamPkgLoss4(uint32_t uid, uint64_t userGroupId,
                                                             uint32_t uplinkStat1, uint32_t uplinkStat2,
                                                             uint32_t uplinkStat3, uint32_t uplinkStat4,
                                                             uint32_t uplinkStat5, uint32_t uplinkStat6,
                                                             uint32_t uplinkStat7)
    : ProtocolBase(kUri, 50),
      uid(uid),
      userGroupId(userGroupId),
      uplinkStat1(uplinkStat1),
      uplinkStat2(uplinkStat2),
      uplinkStat3(uplinkStat3),
      uplinkStat4(uplinkStat4),
      uplinkStat5(uplinkStat5),
      uplinkStat6(uplinkStat6),
      uplinkStat7(uplinkStat7) {}

uint32_t ProtocolPNotifyStreamPkgLoss4::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PNotifyStreamPkgLoss4 record;
  record.uid = uid;
  record.userGroupId = userGroupId;
  record.uplinkStat1 = uplinkStat1;
  record.uplinkStat2 = uplinkStat2;
  record.uplinkStat3 = uplinkStat3;
  record.uplinkStat4 = uplinkStat4;
  record.uplinkStat5 = uplinkStat5;
  record.uplinkStat6 = uplinkStat6;
  record.uplinkStat7 = uplinkStat7;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolPNotifyStreamPkgLoss4::Clone() {
  return NewHeapProtocol<ProtocolPNotifyStreamPkgLoss4>(uid, userGroupId, uplinkStat1, uplinkStat2,
                                                        uplinkStat3, uplinkStat4, uplinkStat5, uplinkStat6,
                                                        uplinkStat7);
}

ProtocolBase* ProtocolPNotifyStreamPkgLoss4::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PNotifyStreamPkgLoss4 r;
  r.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolPNotifyStreamPkgLoss4>(r.uid, r.userGroupId, r.uplinkStat1, r.uplinkStat2,
                                                        r.uplinkStat3, r.uplinkStat4, r.uplinkStat5,
                                                        r.uplinkStat6, r.uplinkStat7);
}

// ---- ProtocolPNotifyStreamPkgLoss6

ProtocolPNotifyStreamPkgLoss6::ProtocolPNotifyStreamPkgLoss6(uint32_t uid, uint64_t userGroupId,
                                                             uint32_t sendCount, uint32_t recvCount,
                                                             uint32_t tickMs, const Receivers& receivers)
    : ProtocolBase(kUri, uint32_t(std::min<uint64_t>(38 + 48 * uint64_t(receivers.size()), 0xFFFFFFFFu))),
      uid(uid),
      userGroupId(userGroupId),
      sendCount(sendCount),
      recvCount(recvCount),
      tickMs(tickMs),
      receivers(receivers) {}

uint32_t ProtocolPNotifyStreamPkgLoss6::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PNotifyStreamPkgLoss6 record;
  record.uid = uid;
  record.userGroupId = userGroupId;
  record.sendCount = sendCount;
  record.recvCount = recvCount;
  record.tickMs = tickMs;
  record.receivers = receivers;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolPNotifyStreamPkgLoss6::Clone() {
  return NewHeapProtocol<ProtocolPNotifyStreamPkgLoss6>(uid, userGroupId, sendCount, recvCount, tickMs,
                                                        receivers);
}

ProtocolBase* ProtocolPNotifyStreamPkgLoss6::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PNotifyStreamPkgLoss6 r;
  r.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolPNotifyStreamPkgLoss6>(r.uid, r.userGroupId, r.sendCount, r.recvCount,
                                                        r.tickMs, r.receivers);
}

ProtocolPNotifyStreamPkgLoss6* NewProtocolPNotifyStreamPkgLoss6(
    uint32_t uid, uint64_t userGroupId, uint32_t sendCount, uint32_t recvCount, uint32_t tickMs,
    const ProtocolPNotifyStreamPkgLoss6::Receivers& receivers) {
  return NewHeapProtocol<ProtocolPNotifyStreamPkgLoss6>(uid, userGroupId, sendCount, recvCount, tickMs,
                                                        receivers);
}
