#include "media/protocol/StreamControl.h"

#include <algorithm>
#include <iterator>

#include "media/base/MediaLog.h"

namespace {
constexpr const char* kPath = "media/protocol/StreamControl";
}  // namespace

namespace protocol::session {

void PSubscribeStream2::marshal(sox::Pack& p) const { p << streamId << uid << appId << subscribe; }
void PSubscribeStream2::unmarshal(const sox::Unpack& p) { p >> streamId >> uid >> appId >> subscribe; }

void PSubscribeStream3::marshal(sox::Pack& p) const {
  p << userGroupId << streamId << uid << subscribe << fastAccess;
}
void PSubscribeStream3::unmarshal(const sox::Unpack& p) {
  p >> userGroupId >> streamId >> uid >> subscribe;
  fastAccess = 1;
  if (!p.empty()) p >> fastAccess;
}

void PSubscribeStreamRes2::marshal(sox::Pack& p) const {
  PSubscribeStream2::marshal(p);
  p << resCode;
}
void PSubscribeStreamRes2::unmarshal(const sox::Unpack& p) {
  PSubscribeStream2::unmarshal(p);
  p >> resCode;
}

void PSubscribeStreamRes3::marshal(sox::Pack& p) const {
  p << userGroupId << streamId << uid << subscribe << resCode;
}
void PSubscribeStreamRes3::unmarshal(const sox::Unpack& p) {
  p >> userGroupId >> streamId >> uid >> subscribe >> resCode;
}

void PStopStream2::marshal(sox::Pack& p) const { p << streamId << uid << appId; }
void PStopStream2::unmarshal(const sox::Unpack& p) { p >> streamId >> uid >> appId; }

void PStopStream3::marshal(sox::Pack& p) const { p << userGroupId << streamId << uid; }
void PStopStream3::unmarshal(const sox::Unpack& p) { p >> userGroupId >> streamId >> uid; }

void PNotifyCurrentStream4::marshal(sox::Pack& p) const {
  p << uid << userGroupId;
  sox::marshal_container(p, streams);
  p.push_uint32(uint32_t(streamData.size()));
  for (const auto& [stream, values] : streamData) {
    p << stream;
    sox::marshal_container(p, values);
  }
}
void PNotifyCurrentStream4::unmarshal(const sox::Unpack& p) {
  p >> uid >> userGroupId;
  sox::unmarshal_container(p, std::inserter(streams, streams.end()));
  if (p.empty()) return;
  // The count comes from the network: reading stops once an entry finds nothing more to read.
  for (uint32_t count = p.pop_uint32(); count > 0 && !p.empty(); --count) {
    const uint32_t before = p.size();
    const uint64_t stream = p.pop_uint64();
    if (p.size() == before) break;
    StreamMetaData values;
    sox::unmarshal_container(p, std::inserter(values, values.end()));
    streamData.emplace(stream, std::move(values));
  }
}

void PNotifyMPSubChannelChanged::marshal(sox::Pack& p) const { p << uid << topSid << fromSubSid << toSubSid; }
void PNotifyMPSubChannelChanged::unmarshal(const sox::Unpack& p) {
  p >> uid >> topSid >> fromSubSid >> toSubSid;
}

void POpaque::marshal(sox::Pack& p) const {
  p << value1 << value2 << value3;
  p.push_varstr(payload.data(), payload.size());
}
void POpaque::unmarshal(const sox::Unpack& p) {
  p >> value1 >> value2 >> value3;
  payload = p.pop_varstr_ptr();
}

void PStartRecord::marshal(sox::Pack& p) const {
  p << uid << topSid << subSid << appId << text1 << number1 << number2 << number3 << text2;
  sox::marshal_container(p, uids);
}
void PStartRecord::unmarshal(const sox::Unpack& p) {
  p >> uid >> topSid >> subSid >> appId >> text1 >> number1 >> number2 >> number3 >> text2;
  uids.clear();
  if (p.empty()) {
    uids.insert(uid);
    return;
  }
  sox::unmarshal_container(p, std::inserter(uids, uids.end()));
  if (uids.empty()) uids.insert(0);
}

void PStopRecord::marshal(sox::Pack& p) const { p << uid << topSid << subSid << appId << text; }
void PStopRecord::unmarshal(const sox::Unpack& p) { p >> uid >> topSid >> subSid >> appId >> text; }

}  // namespace protocol::session

using namespace protocol::session;

// ---- ProtocolSubscribeStream

ProtocolBase* ProtocolSubscribeStream::ParseFrom(const char* data, uint32_t length) {
  ProtocolUri uri = 0;
  uint16_t code = ParseProtocolHeader(data, length, &uri);
  if (uri != kResUri2 && uri != kResUri3) {
    LibAssert(false, kPath, "ParseFrom", "uri");
    return nullptr;
  }
  SubscribeStreamFields read;
  if (code == kProtocolResOk) {
    // Fields at fixed offsets; one the body cannot hold reads as 0.
    const char* body = data + kProtocolHeaderSize;
    const uint32_t n = length > kProtocolHeaderSize ? length - kProtocolHeaderSize : 0;
    uint16_t bodyCode;
    if (uri == kResUri2) {
      read.streamId = BodyFieldAt(body, n, 0, 8);
      read.uid = uint32_t(BodyFieldAt(body, n, 8, 4));
      read.userGroupId = BodyFieldAt(body, n, 12, 4);
      read.subscribe = BodyFieldAt(body, n, 16, 1) != 0;
      bodyCode = uint16_t(BodyFieldAt(body, n, 17, 2));
    } else {
      read.userGroupId = BodyFieldAt(body, n, 0, 8);
      read.streamId = BodyFieldAt(body, n, 8, 8);
      read.uid = uint32_t(BodyFieldAt(body, n, 16, 4));
      read.subscribe = BodyFieldAt(body, n, 20, 1) != 0;
      bodyCode = uint16_t(BodyFieldAt(body, n, 21, 2));
    }
    code = bodyCode == 0 ? kProtocolResOk : bodyCode;
  }
  return NewHeapProtocol<ProtocolSubscribeStream>(uri, read, code);
}

ProtocolSubscribeStream* NewProtocolSubscribeStream(uint32_t streamIdLow, uint32_t streamIdHigh, uint32_t uid,
                                                    uint32_t appId, bool subscribe) {
  return NewHeapProtocol<ProtocolSubscribeStream>(ProtocolSubscribeStream::kUri2, kProtocolResOk, uid,
                                                  streamIdLow, streamIdHigh, appId, 0u, subscribe, 1u);
}

ProtocolSubscribeStream* NewProtocolSubscribeStream(uint64_t streamId, uint32_t uid, uint32_t appId,
                                                    bool subscribe) {
  return NewProtocolSubscribeStream(LowWord(streamId), HighWord(streamId), uid, appId, subscribe);
}

ProtocolSubscribeStream* NewProtocolSubscribeStream2(uint32_t streamIdLow, uint32_t streamIdHigh,
                                                     uint32_t uid, uint32_t appId, uint32_t channelId,
                                                     bool subscribe, uint32_t fastAccess) {
  return NewHeapProtocol<ProtocolSubscribeStream>(ProtocolSubscribeStream::kUri3, kProtocolResOk, uid,
                                                  streamIdLow, streamIdHigh, appId, channelId, subscribe,
                                                  fastAccess);
}

ProtocolSubscribeStream* NewProtocolSubscribeStream2(uint64_t streamId, uint32_t uid, uint32_t appId,
                                                     uint32_t channelId, bool subscribe,
                                                     uint32_t fastAccess) {
  return NewProtocolSubscribeStream2(LowWord(streamId), HighWord(streamId), uid, appId, channelId, subscribe,
                                     fastAccess);
}

// ---- ProtocolStopStream

ProtocolStopStream* NewProtocolStopStream(ProtocolUri uri, uint32_t streamIdLow, uint32_t streamIdHigh,
                                          uint32_t uid, uint32_t appId, uint32_t channelId) {
  if (uri == ProtocolStopStream::kUri2)
    return NewHeapProtocol<ProtocolStopStream>(uri, uid, streamIdLow, streamIdHigh, appId, 0u);
  if (uri == ProtocolStopStream::kUri3)
    return NewHeapProtocol<ProtocolStopStream>(uri, uid, streamIdLow, streamIdHigh, appId, channelId);
  return nullptr;
}

ProtocolStopStream* NewProtocolStopStream(ProtocolUri uri, uint64_t streamId, uint32_t uid, uint32_t appId,
                                          uint32_t channelId) {
  return NewProtocolStopStream(uri, LowWord(streamId), HighWord(streamId), uid, appId, channelId);
}

// ---- ProtocolOpaque

ProtocolOpaque::ProtocolOpaque(uint32_t value2, uint32_t value3, uint32_t value1, uint32_t payloadLength)
    : PooledProtocol(kUri, payloadLength + 24),
      value2_(value2),
      value3_(value3),
      value1_(value1),
      payloadLength_(payloadLength) {}

uint32_t ProtocolOpaque::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  POpaque record;
  record.value1 = value1_;
  record.value2 = value2_;
  record.value3 = value3_;
  record.payload.set(Payload(), payloadLength_);
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolOpaque::Clone() { return CloneBlock(*this, payloadLength_); }

ProtocolBase* ProtocolOpaque::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  if (length < 24) return nullptr;
  sox::Unpack body = ProtocolBody(data, length);
  const uint32_t value1 = body.pop_uint32();
  const uint32_t value2 = body.pop_uint32();
  const uint32_t value3 = body.pop_uint32();
  const uint32_t payloadLength = body.pop_uint16();
  if (payloadLength > body.size()) return nullptr;
  uint32_t take = payloadLength;
  const char* payload = body.pop_fetch_ptr(take);
  return Place<ProtocolOpaque>(payloadLength, payload, value2, value3, value1, payloadLength);
}
