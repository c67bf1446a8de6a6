#include "media/protocol/VideoStream.h"

namespace protocol::session {

void PStreamData3::marshal(sox::Pack& p) const {
  p << uid << userGroupId << streamId << seq << frameType << frameIdx << playTime << frameNum << timestamp;
  p.push_varstr32(data.data(), data.size());
  p << recvStatus << ext;
}
void PStreamData3::unmarshal(const sox::Unpack& p) {
  p >> uid >> userGroupId >> streamId >> seq >> frameType >> frameIdx >> playTime >> frameNum >> timestamp;
  data = p.pop_varstr32_ptr();
  p >> recvStatus >> ext;
}

void PStreamData2::marshal(sox::Pack& p) const {
  p << uid << appId << streamId << seq << frameType << frameIdx << playTime << frameNum << timestamp;
  p.push_varstr32(data.data(), data.size());
  p << recvStatus << ext;
}
void PStreamData2::unmarshal(const sox::Unpack& p) {
  p >> uid >> appId >> streamId >> seq >> frameType >> frameIdx >> playTime >> frameNum >> timestamp;
  data = p.pop_varstr32_ptr();
  if (!p.empty()) p >> recvStatus >> ext;
}

void PReSendStreamData2::marshal(sox::Pack& p) const {
  p << streamId << uid << uid2 << appId << seq << sendTime;
}
void PReSendStreamData2::unmarshal(const sox::Unpack& p) {
  p >> streamId >> uid >> uid2 >> appId >> seq;
  sendTime = 0;
  if (!p.empty()) p >> sendTime;
}

void PReSendStreamData3::marshal(sox::Pack& p) const {
  p << userGroupId << streamId << uid << uid2 << seq << sendTime;
}
void PReSendStreamData3::unmarshal(const sox::Unpack& p) {
  p >> userGroupId >> streamId >> uid >> uid2 >> seq >> sendTime;
}

}  // namespace protocol::session

using namespace protocol::session;

// ---- ProtocolVideo

// Written straight into the caller's buffer: the peers' form and the older proxies' form (PP2PVideoPacket,
// PStreamData2) carry the application id where the upload form (PStreamData3) carries the user group id.
uint32_t ProtocolVideo::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  const ProtocolUri uri = GetUri() == kPeerUri || GetUri() == kUri2 ? GetUri() : kUri3;
  PacketWriter out(buffer, uri, GetBufferSize());
  out.u32(uid);
  if (uri == kUri3)
    out.u64(userGroupId);
  else
    out.u32(appId);
  out.u64(streamId).u32(seq).u8(frameType).u32(frameIdx).u16(playTime).u16(frameNum).u32(timestamp);
  out.u32(dataLength).bytes(Data(), dataLength);
  if (hasTail) out.u8(recvStatus).u32(ext);
  return FinishWrittenPacket(out);
}

ProtocolBase* ProtocolVideo::ParseFrom(const char* data, uint32_t length) {
  ProtocolUri uri = 0;
  if (ParseProtocolHeader(data, length, &uri) != kProtocolResOk) return nullptr;
  if (uri != kUri2 && uri != kUri3 && uri != kPeerUri) return nullptr;
  sox::Unpack body = ProtocolBody(data, length);
  // Without its fixed fields up to the data length there is no packet to speak of.
  if (body.size() < BodySize(uri, 0) - 5) return nullptr;
  VideoFields read;
  read.uid = body.pop_uint32();
  if (uri == kUri3) {
    read.userGroupId = body.pop_uint64();
    read.appId = LowWord(read.userGroupId);
  } else {
    read.appId = body.pop_uint32();
  }
  read.streamId = body.pop_uint64();
  read.seq = body.pop_uint32();
  read.frameType = body.pop_uint8();
  read.frameIdx = body.pop_uint32();
  read.playTime = body.pop_uint16();
  read.frameNum = body.pop_uint16();
  read.timestamp = body.pop_uint32();
  const uint32_t n = body.pop_uint32();
  const uint32_t rest = body.size();
  if (n > rest) return nullptr;
  read.dataLength = n;
  read.hasTail = rest - n >= 5;
  read.storedLength = read.hasTail ? rest - 5 : rest;
  uint32_t take = rest;
  const auto* bytes = reinterpret_cast<const uint8_t*>(body.pop_fetch_ptr(take));
  if (read.hasTail) {
    const uint8_t* tail = bytes + n;
    read.recvStatus = tail[0];
    read.ext = uint32_t(tail[1]) | uint32_t(tail[2]) << 8 | uint32_t(tail[3]) << 16 | uint32_t(tail[4]) << 24;
  }
  // Its size is the packet's own, whether the optional fields came or not.
  return Make(uri, length, read, read.storedLength, bytes);
}

ProtocolVideo* NewProtocolVideo(ProtocolUri uri, uint32_t uid, uint32_t appId, uint32_t userGroupIdLow,
                                uint32_t userGroupIdHigh, uint32_t streamIdLow, uint32_t streamIdHigh,
                                uint32_t seq, uint8_t frameType, uint32_t frameIdx, uint16_t frameNum,
                                uint16_t playTime, uint32_t timestamp, uint8_t recvStatus, uint32_t ext,
                                const void* data, uint32_t dataLength) {
  if (!data || dataLength == 0) return nullptr;
  if (uri != ProtocolVideo::kUri2 && uri != ProtocolVideo::kUri3 && uri != ProtocolVideo::kPeerUri)
    return nullptr;
  const uint64_t body = ProtocolVideo::BodySize(uri, dataLength);
  if (body + kProtocolHeaderSize > 0xFFFFFFFFu) return nullptr;
  return ProtocolVideo::Make(uri, uint32_t(body) + kProtocolHeaderSize,
                             {.uid = uid,
                              .appId = appId,
                              .seq = seq,
                              .userGroupId = JoinWords(userGroupIdLow, userGroupIdHigh),
                              .streamId = JoinWords(streamIdLow, streamIdHigh),
                              .frameType = frameType,
                              .frameIdx = frameIdx,
                              .playTime = playTime,
                              .frameNum = frameNum,
                              .timestamp = timestamp,
                              .recvStatus = recvStatus,
                              .ext = ext,
                              .dataLength = dataLength,
                              .storedLength = dataLength},
                             dataLength, data);
}

ProtocolVideo* NewProtocolVideo(ProtocolUri uri, uint32_t uid, uint32_t appId, uint64_t userGroupId,
                                uint64_t streamId, uint32_t seq, uint8_t frameType, uint32_t frameIdx,
                                uint16_t frameNum, uint16_t playTime, uint32_t timestamp, uint8_t recvStatus,
                                uint32_t ext, const void* data, uint32_t dataLength) {
  return NewProtocolVideo(uri, uid, appId, LowWord(userGroupId), HighWord(userGroupId), LowWord(streamId),
                          HighWord(streamId), seq, frameType, frameIdx, frameNum, playTime, timestamp,
                          recvStatus, ext, data, dataLength);
}

// ---- ProtocolVideoAck

ProtocolVideoAck::ProtocolVideoAck(ProtocolUri uri, uint32_t bufferSize) : PooledProtocol(uri, bufferSize) {}

uint32_t ProtocolVideoAck::Serialize(void*, uint32_t) {
  return SerializeNotImplemented("not implementation");
}

ProtocolBase* ProtocolVideoAck::Clone() { return nullptr; }

ProtocolBase* ProtocolVideoAck::ParseFrom(const char* data, uint32_t length) {
  ProtocolUri uri = 0;
  if (ParseProtocolHeader(data, length, &uri) != kProtocolResOk) return nullptr;
  auto* message = Place<ProtocolVideoAck>(0, nullptr, uri, length);
  if (!message) return nullptr;
  // Fields at fixed offsets; one the body cannot hold reads as 0.
  const char* body = data + kProtocolHeaderSize;
  const uint32_t n = length > kProtocolHeaderSize ? length - kProtocolHeaderSize : 0;
  message->id1_ = BodyFieldAt(body, n, 0, 8);
  message->id2_ = BodyFieldAt(body, n, 8, 8);
  message->seq_ = uint32_t(BodyFieldAt(body, n, 16, 4));
  message->value_ = uint32_t(BodyFieldAt(body, n, 20, 4));
  message->recvStats_ = uint8_t(BodyFieldAt(body, n, 24, 1));
  return message;
}

// ---- ProtocolVideoResend

ProtocolVideoResend* NewProtocolVideoResend(ProtocolUri uri, uint32_t streamIdLow, uint32_t streamIdHigh,
                                            uint32_t userGroupIdLow, uint32_t userGroupIdHigh, uint32_t seq,
                                            uint32_t uid, uint32_t sendTime) {
  if (uri != ProtocolVideoResend::kUri2 && uri != ProtocolVideoResend::kUri3) return nullptr;
  return NewHeapProtocol<ProtocolVideoResend>(uri, streamIdLow, streamIdHigh, userGroupIdLow, userGroupIdHigh,
                                              seq, uid, sendTime);
}

ProtocolVideoResend* NewProtocolVideoResend(ProtocolUri uri, uint64_t streamId, uint32_t appId,
                                            uint32_t subSid, uint32_t seq, uint32_t uid, uint32_t sendTime) {
  return NewProtocolVideoResend(uri, LowWord(streamId), HighWord(streamId), appId, subSid, seq, uid,
                                sendTime);
}
