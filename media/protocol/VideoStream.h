#pragma once
// The messages that carry a video stream: one packet of an encoded frame (10417|2 between the client and the
// video proxy, 10040|2 from older proxies, 40|168 between viewers), the proxy's acknowledgement and the
// viewer's resend request.
#include <cstdint>

#include "media/protocol/ProtocolBase.h"
#include "media/protocol/RecordProtocol.h"

namespace protocol::session {

struct PStreamData3 : public sox::Marshallable {
  uint32_t uid = 0;
  uint64_t userGroupId = 0;
  uint64_t streamId = 0;
  uint32_t seq = 0;
  uint8_t frameType = 0;
  uint32_t frameIdx = 0;
  uint16_t playTime = 0;
  uint16_t frameNum = 0;
  uint32_t timestamp = 0;
  sox::Varstr data;  // a view of the packet's data, valid while the bytes it was read from or set to live
  uint8_t recvStatus = 0;
  uint32_t ext = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PStreamData2 : public sox::Marshallable {
  uint32_t uid = 0;
  uint32_t appId = 0;
  uint64_t streamId = 0;
  uint32_t seq = 0;
  uint8_t frameType = 0;
  uint32_t frameIdx = 0;
  uint16_t playTime = 0;
  uint16_t frameNum = 0;
  uint32_t timestamp = 0;
  sox::Varstr data;
  uint8_t recvStatus = 0;  // read only while body bytes remain
  uint32_t ext = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PP2PVideoPacket : public PStreamData2 {};

struct PReSendStreamData2 : public sox::Marshallable {
  uint64_t streamId = 0;
  uint32_t uid = 0;
  uint32_t uid2 = 0;
  uint32_t appId = 0;
  uint32_t seq = 0;
  uint32_t sendTime = 0;  // read only while body bytes remain
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PReSendStreamData3 : public sox::Marshallable {
  uint64_t userGroupId = 0;
  uint64_t streamId = 0;
  uint32_t uid = 0;
  uint32_t uid2 = 0;
  uint32_t seq = 0;
  uint32_t sendTime = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

}  // namespace protocol::session

struct VideoFields {
  uint32_t uid = 0, appId = 0, seq = 0;
  uint64_t userGroupId = 0, streamId = 0;
  uint8_t frameType = 0;
  uint32_t frameIdx = 0;
  uint16_t playTime = 0, frameNum = 0;
  uint32_t timestamp = 0;
  uint8_t recvStatus = 0;
  uint32_t ext = 0;
  uint32_t dataLength = 0;
  // The bytes behind the object (the data, and for received packets what follows it).
  uint32_t storedLength = 0;
  // A received packet without the receive status and extension is written back as it came.
  bool hasTail = true;
};

// One packet of a video frame, pooled: the data lies behind the object.
class ProtocolVideo : public PooledRecordProtocol<ProtocolVideo, VideoFields> {
 public:
  static constexpr ProtocolUri kUri2 = MakeUri(10040);
  static constexpr ProtocolUri kUri3 = MakeUri(10417);
  static constexpr ProtocolUri kPeerUri = MakeUri(40, kPeerService);

  using PooledRecordProtocol::PooledRecordProtocol;
  // Buffer size bodySize + 10, every field 0; the data is placed behind the object by the caller.
  ProtocolVideo(ProtocolUri uri, uint32_t bodySize)
      : PooledRecordProtocol(uri, bodySize + kProtocolHeaderSize, {}) {}
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);
  // The body bytes of a packet of uri carrying dataLength bytes of data.
  static uint64_t BodySize(ProtocolUri uri, uint64_t dataLength) {
    return dataLength + (uri == kUri3 ? 46 : 42);
  }

  uint32_t Uid() const { return uid; }
  void SetUid(uint32_t value) { uid = value; }
  uint32_t AppId() const { return appId; }
  uint32_t Sequence() const { return seq; }
  uint64_t UserGroupId() const { return userGroupId; }
  void SetUserGroupId(uint64_t id) { userGroupId = id; }
  uint64_t StreamId() const { return streamId; }
  uint8_t FrameType() const { return frameType; }
  uint32_t FrameIdx() const { return frameIdx; }
  uint16_t PlayTime() const { return playTime; }
  uint16_t FrameNum() const { return frameNum; }
  uint32_t Timestamp() const { return timestamp; }
  void resetTimeStamp(uint32_t value) { timestamp = value; }
  uint8_t RecvStatus() const { return recvStatus; }
  uint32_t Ext() const { return ext; }
  uint32_t DataLength() const { return dataLength; }
  const char* Data() const { return PayloadOf(this); }
  uint32_t PayloadLength() const { return storedLength; }

  bool isUplinkResend() const { return (playTime & 0x8000) != 0; }
  bool isFastPushedPacket() const { return (playTime & 0x0200) != 0; }
  // The proxy marks a packet it sends again with time stamp 0.
  bool isDownlinkResend() const { return timestamp == 0; }
  void Resend() { playTime = 255; }
};

// 10418|2: the video proxy's acknowledgement of an uploaded packet. Only received; never cloned.
class ProtocolVideoAck : public PooledProtocol {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10418);
  ProtocolVideoAck(ProtocolUri uri, uint32_t bufferSize);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint32_t Sequence() const { return seq_; }
  // Bit i - 1 set: the packet 2i before the acknowledged one arrived.
  uint8_t RecvStats() const { return recvStats_; }

 private:
  uint64_t id1_ = 0, id2_ = 0;
  uint32_t seq_ = 0, value_ = 0;
  uint8_t recvStats_ = 0;
};

struct VideoResendFields {
  uint64_t streamId = 0, userGroupId = 0;
  uint32_t appId = 0, seq = 0, uid = 0, sendTime = 0;
};

namespace video_stream_forms {
using namespace protocol::session;
using F = VideoResendFields;
// The asking viewer's uid fills both uid fields.
using Resend2 =
    RecordForm<PReSendStreamData2, Uris<MakeUri(10044)>, Bind<&PReSendStreamData2::streamId, &F::streamId>,
               Bind<&PReSendStreamData2::uid, &F::uid>, Bind<&PReSendStreamData2::uid2, &F::uid>,
               Bind<&PReSendStreamData2::appId, &F::appId>, Bind<&PReSendStreamData2::seq, &F::seq>,
               Bind<&PReSendStreamData2::sendTime, &F::sendTime>>;
using Resend3 =
    RecordForm<PReSendStreamData3, Uris<MakeUri(10421)>,
               Bind<&PReSendStreamData3::userGroupId, &F::userGroupId>,
               Bind<&PReSendStreamData3::streamId, &F::streamId>, Bind<&PReSendStreamData3::uid, &F::uid>,
               Bind<&PReSendStreamData3::uid2, &F::uid>, Bind<&PReSendStreamData3::seq, &F::seq>,
               Bind<&PReSendStreamData3::sendTime, &F::sendTime>>;
}  // namespace video_stream_forms

// 10044|2 (version 2) and 10421|2 (version 3): a viewer asks for a packet again.
class ProtocolVideoResend : public FormProtocol<ProtocolVideoResend, VideoResendFields,
                                                video_stream_forms::Resend2, video_stream_forms::Resend3> {
 public:
  static constexpr ProtocolUri kUri2 = MakeUri(10044);
  static constexpr ProtocolUri kUri3 = MakeUri(10421);
  using FormProtocol::FormProtocol;
  ProtocolVideoResend(ProtocolUri uri, uint32_t streamIdLow, uint32_t streamIdHigh, uint32_t userGroupIdLow,
                      uint32_t userGroupIdHigh, uint32_t seq, uint32_t uid, uint32_t sendTime)
      : FormProtocol(uri, {JoinWords(streamIdLow, streamIdHigh), JoinWords(userGroupIdLow, userGroupIdHigh),
                           userGroupIdLow, seq, uid, sendTime}) {}
};

// Null when the data is missing or empty, or uri is not 10040|2, 10417|2 or 40|168.
ProtocolVideo* NewProtocolVideo(ProtocolUri uri, uint32_t uid, uint32_t appId, uint32_t userGroupIdLow,
                                uint32_t userGroupIdHigh, uint32_t streamIdLow, uint32_t streamIdHigh,
                                uint32_t seq, uint8_t frameType, uint32_t frameIdx, uint16_t frameNum,
                                uint16_t playTime, uint32_t timestamp, uint8_t recvStatus, uint32_t ext,
                                const void* data, uint32_t dataLength);
// The same with the two identifiers whole.
ProtocolVideo* NewProtocolVideo(ProtocolUri uri, uint32_t uid, uint32_t appId, uint64_t userGroupId,
                                uint64_t streamId, uint32_t seq, uint8_t frameType, uint32_t frameIdx,
                                uint16_t frameNum, uint16_t playTime, uint32_t timestamp, uint8_t recvStatus,
                                uint32_t ext, const void* data, uint32_t dataLength);
// Null unless uri is 10044|2 or 10421|2.
ProtocolVideoResend* NewProtocolVideoResend(ProtocolUri uri, uint32_t streamIdLow, uint32_t streamIdHigh,
                                            uint32_t userGroupIdLow, uint32_t userGroupIdHigh, uint32_t seq,
                                            uint32_t uid, uint32_t sendTime);
// The same with the stream id whole and the user group id as application id and sub-channel id.
ProtocolVideoResend* NewProtocolVideoResend(ProtocolUri uri, uint64_t streamId, uint32_t appId,
                                            uint32_t subSid, uint32_t seq, uint32_t uid, uint32_t sendTime);
