#include "media/protocol/VoicePacketCounters.h"

namespace protocol::session {

void PNotifyVoicePkgNum::marshal(sox::Pack& p) const { p << sendCount << counter2; }
void PNotifyVoicePkgNum::unmarshal(const sox::Unpack& p) { p >> sendCount >> counter2; }

void PNotifyVoicePkgLoss::marshal(sox::Pack& p) const { p << sentSinceLast << received << clockMs << uid; }
void PNotifyVoicePkgLoss::unmarshal(const sox::Unpack& p) {
  p >> sentSinceLast >> received >> clockMs >> uid;
}

void PNotifyVoicePkgNum2::marshal(sox::Pack& p) const {
  p << sentProtocols << uid << received << lost << sent;
}
void PNotifyVoicePkgNum2::unmarshal(const sox::Unpack& p) {
  p >> sentProtocols >> uid >> received >> lost >> sent;
}

void PNotifyVoicePkgNum3::marshal(sox::Pack& p) const {
  PNotifyVoicePkgNum2::marshal(p);
  p << framesPlayed << framesLost << framesDiscarded;
}
void PNotifyVoicePkgNum3::unmarshal(const sox::Unpack& p) {
  PNotifyVoicePkgNum2::unmarshal(p);
  p >> framesPlayed >> framesLost >> framesDiscarded;
}

void PNotifyVoicePkgNum4::marshal(sox::Pack& p) const {
  PNotifyVoicePkgNum2::marshal(p);
  p << flag;
}
void PNotifyVoicePkgNum4::unmarshal(const sox::Unpack& p) {
  PNotifyVoicePkgNum2::unmarshal(p);
  p >> flag;
}

void PNotifyVoicePkgNum5::marshal(sox::Pack& p) const {
  PNotifyVoicePkgNum3::marshal(p);
  p << flag;
}
void PNotifyVoicePkgNum5::unmarshal(const sox::Unpack& p) {
  PNotifyVoicePkgNum3::unmarshal(p);
  p >> flag;
}

}  // namespace protocol::session

using namespace protocol::session;

// ---- ProtocolNotifyVoicePkgNumRes

ProtocolNotifyVoicePkgNumRes::ProtocolNotifyVoicePkgNumRes(uint32_t sendCount, uint32_t counter2)
    : ProtocolBase(kUri, 18), sendCount(sendCount), counter2(counter2) {}

uint32_t ProtocolNotifyVoicePkgNumRes::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PNotifyVoicePkgNum record;
  record.sendCount = sendCount;
  record.counter2 = counter2;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolNotifyVoicePkgNumRes::Clone() {
  return NewHeapProtocol<ProtocolNotifyVoicePkgNumRes>(sendCount, counter2);
}

ProtocolBase* ProtocolNotifyVoicePkgNumRes::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PNotifyVoicePkgNum record;
  record.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolNotifyVoicePkgNumRes>(record.sendCount, record.counter2);
}

// ---- ProtocolNotifyVoicePkgLoss

ProtocolNotifyVoicePkgLoss::ProtocolNotifyVoicePkgLoss(uint32_t sentSinceLast, uint32_t received,
                                                       uint32_t clockMs, uint32_t uid)
    : ProtocolBase(kUri, 26), sentSinceLast(sentSinceLast), received(received), clockMs(clockMs), uid(uid) {}

uint32_t ProtocolNotifyVoicePkgLoss::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PNotifyVoicePkgLoss record;
  record.sentSinceLast = sentSinceLast;
  record.received = received;
  record.clockMs = clockMs;
  record.uid = uid;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolNotifyVoicePkgLoss::Clone() {
  return NewHeapProtocol<ProtocolNotifyVoicePkgLoss>(sentSinceLast, received, clockMs, uid);
}

ProtocolNotifyVoicePkgLoss* NewProtocolNotifyVoicePkgLoss(uint32_t sentSinceLast, uint32_t received,
                                                          uint32_t clockMs, uint32_t uid) {
  return NewHeapProtocol<ProtocolNotifyVoicePkgLoss>(sentSinceLast, received, clockMs, uid);
}

// ---- ProtocolNotifyVoicePkgNum2

ProtocolNotifyVoicePkgNum2::ProtocolNotifyVoicePkgNum2(uint32_t uid, uint32_t sentProtocols,
                                                       uint32_t received, uint32_t lost, uint32_t sent,
                                                       bool flag)
    : ProtocolBase(kUri, 31),
      sentProtocols(sentProtocols),
      uid(uid),
      received(received),
      lost(lost),
      sent(sent),
      flag(flag) {}

uint32_t ProtocolNotifyVoicePkgNum2::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PNotifyVoicePkgNum4 record;
  record.sentProtocols = sentProtocols;
  record.uid = uid;
  record.received = received;
  record.lost = lost;
  record.sent = sent;
  record.flag = flag;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolNotifyVoicePkgNum2::Clone() {
  return NewHeapProtocol<ProtocolNotifyVoicePkgNum2>(uid, sentProtocols, received, lost, sent, flag);
}

ProtocolNotifyVoicePkgNum2* NewProtocolNotifyVoicePkgNum2(uint32_t uid, uint32_t sentProtocols,
                                                          uint32_t received, uint32_t lost, uint32_t sent,
                                                          bool flag) {
  return NewHeapProtocol<ProtocolNotifyVoicePkgNum2>(uid, sentProtocols, received, lost, sent, flag);
}

// ---- ProtocolNotifyVoicePkgNum3

ProtocolNotifyVoicePkgNum3::ProtocolNotifyVoicePkgNum3(uint32_t uid, uint32_t sentProtocols,
                                                       uint32_t received, uint32_t lost, uint32_t sent,
                                                       uint32_t framesPlayed, uint32_t framesLost,
                                                       uint32_t framesDiscarded, bool flag)
    : ProtocolBase(kUri, 43),
      sentProtocols(sentProtocols),
      uid(uid),
      received(received),
      lost(lost),
      sent(sent),
      framesPlayed(framesPlayed),
      framesLost(framesLost),
      framesDiscarded(framesDiscarded),
      flag(flag) {}

uint32_t ProtocolNotifyVoicePkgNum3::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PNotifyVoicePkgNum5 record;
  record.sentProtocols = sentProtocols;
  record.uid = uid;
  record.received = received;
  record.lost = lost;
  record.sent = sent;
  record.framesPlayed = framesPlayed;
  record.framesLost = framesLost;
  record.framesDiscarded = framesDiscarded;
  record.flag = flag;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolNotifyVoicePkgNum3::Clone() {
  return NewHeapProtocol<ProtocolNotifyVoicePkgNum3>(uid, sentProtocols, received, lost, sent, framesPlayed,
                                                     framesLost, framesDiscarded, flag);
}

ProtocolNotifyVoicePkgNum3* NewProtocolNotifyVoicePkgNum3(uint32_t uid, uint32_t sentProtocols,
                                                          uint32_t received, uint32_t lost, uint32_t sent,
                                                          uint32_t framesPlayed, uint32_t framesLost,
                                                          uint32_t framesDiscarded, bool flag) {
  return NewHeapProtocol<ProtocolNotifyVoicePkgNum3>(uid, sentProtocols, received, lost, sent, framesPlayed,
                                                     framesLost, framesDiscarded, flag);
}
