#pragma once
// The messages with which the client controls video streams and tells the proxies about its place in the
// channel: subscribe and its answer, stop stream, the current-stream notice, the sub-channel change, the
// opaque message, and the recording requests.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "media/protocol/ProtocolBase.h"
#include "media/protocol/RecordProtocol.h"

namespace protocol::session {

struct PSubscribeStream2 : public sox::Marshallable {
  uint64_t streamId = 0;
  uint32_t uid = 0;
  uint32_t appId = 0;
  bool subscribe = false;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PSubscribeStream3 : public sox::Marshallable {
  uint64_t userGroupId = 0;
  uint64_t streamId = 0;
  uint32_t uid = 0;
  bool subscribe = false;
  uint32_t fastAccess = 1;  // 1 when the body ends after the flag
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PSubscribeStreamRes2 : public PSubscribeStream2 {
  uint16_t resCode = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PSubscribeStreamRes3 : public sox::Marshallable {
  uint64_t userGroupId = 0;
  uint64_t streamId = 0;
  uint32_t uid = 0;
  bool subscribe = false;
  uint16_t resCode = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PStopStream2 : public sox::Marshallable {
  uint64_t streamId = 0;
  uint32_t uid = 0;
  uint32_t appId = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PStopStream3 : public sox::Marshallable {
  uint64_t userGroupId = 0;
  uint64_t streamId = 0;
  uint32_t uid = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

// A stream's data: key -> value.
using StreamMetaData = std::map<uint8_t, uint32_t>;

struct PNotifyCurrentStream4 : public sox::Marshallable {
  uint32_t uid = 0;
  uint64_t userGroupId = 0;
  std::set<uint64_t> streams;
  std::map<uint64_t, StreamMetaData> streamData;  // read only while body bytes remain
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PNotifyMPSubChannelChanged : public sox::Marshallable {
  uint32_t uid = 0;
  uint32_t topSid = 0;
  uint32_t fromSubSid = 0;
  uint32_t toSubSid = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct POpaque : public sox::Marshallable {
  uint32_t value2 = 0;
  uint32_t value3 = 0;
  uint32_t value1 = 0;
  sox::Varstr payload;  // a view, valid while the bytes it was read from or set to live
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PStartRecord : public sox::Marshallable {
  uint32_t uid = 0;
  uint32_t topSid = 0;
  uint32_t subSid = 0;
  uint32_t appId = 0;
  std::string text1;
  uint32_t number1 = 0;
  uint16_t number2 = 0;
  uint16_t number3 = 0;
  std::string text2;
  std::set<uint32_t> uids;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PStopRecord : public sox::Marshallable {
  uint32_t uid = 0;
  uint32_t topSid = 0;
  uint32_t subSid = 0;
  uint32_t appId = 0;
  std::string text;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

}  // namespace protocol::session

struct SubscribeStreamFields {
  uint32_t uid = 0;
  uint64_t streamId = 0, userGroupId = 0;
  bool subscribe = false;
  uint32_t fastAccess = 1;
};

struct StopStreamFields {
  uint32_t uid = 0;
  uint64_t streamId = 0, userGroupId = 0;
};

namespace stream_control_forms {
using namespace protocol::session;
using F = SubscribeStreamFields;
// Version 2 names the group by the application id alone: the low word of the user group id.
template <class Record, class UriList, class... More>
using Subscribe2 =
    RecordForm<Record, UriList, Bind<&PSubscribeStream2::streamId, &F::streamId>,
               Bind<&PSubscribeStream2::uid, &F::uid>, Bind<&PSubscribeStream2::appId, &F::userGroupId>,
               Bind<&PSubscribeStream2::subscribe, &F::subscribe>, More...>;
using Subscribe3 = RecordForm<
    PSubscribeStream3, Uris<MakeUri(10419)>, Bind<&PSubscribeStream3::userGroupId, &F::userGroupId>,
    Bind<&PSubscribeStream3::streamId, &F::streamId>, Bind<&PSubscribeStream3::uid, &F::uid>,
    Bind<&PSubscribeStream3::subscribe, &F::subscribe>, Bind<&PSubscribeStream3::fastAccess, &F::fastAccess>>;
using SubscribeRes3 = RecordForm<
    PSubscribeStreamRes3, Uris<MakeUri(10420)>, Bind<&PSubscribeStreamRes3::userGroupId, &F::userGroupId>,
    Bind<&PSubscribeStreamRes3::streamId, &F::streamId>, Bind<&PSubscribeStreamRes3::uid, &F::uid>,
    Bind<&PSubscribeStreamRes3::subscribe, &F::subscribe>, BindResCode<&PSubscribeStreamRes3::resCode>>;
using S = StopStreamFields;
using Stop2 = RecordForm<PStopStream2, Uris<MakeUri(10039)>, Bind<&PStopStream2::streamId, &S::streamId>,
                         Bind<&PStopStream2::uid, &S::uid>, Bind<&PStopStream2::appId, &S::userGroupId>>;
using Stop3 =
    RecordForm<PStopStream3, Uris<MakeUri(10416)>, Bind<&PStopStream3::userGroupId, &S::userGroupId>,
               Bind<&PStopStream3::streamId, &S::streamId>, Bind<&PStopStream3::uid, &S::uid>>;
}  // namespace stream_control_forms

// 10042|2 and 10419|2 (subscribe or unsubscribe), 10043|2 and 10420|2 (the proxy's answers).
class ProtocolSubscribeStream
    : public FormProtocol<
          ProtocolSubscribeStream, SubscribeStreamFields,
          stream_control_forms::Subscribe2<protocol::session::PSubscribeStream2, Uris<MakeUri(10042)>>,
          stream_control_forms::Subscribe3,
          stream_control_forms::Subscribe2<protocol::session::PSubscribeStreamRes2, Uris<MakeUri(10043)>,
                                           BindResCode<&protocol::session::PSubscribeStreamRes2::resCode>>,
          stream_control_forms::SubscribeRes3> {
 public:
  static constexpr ProtocolUri kUri2 = MakeUri(10042);
  static constexpr ProtocolUri kUri3 = MakeUri(10419);
  static constexpr ProtocolUri kResUri2 = MakeUri(10043);
  static constexpr ProtocolUri kResUri3 = MakeUri(10420);
  using FormProtocol::FormProtocol;
  ProtocolSubscribeStream(ProtocolUri uri, uint16_t resCode, uint32_t uid, uint32_t streamIdLow,
                          uint32_t streamIdHigh, uint32_t userGroupIdLow, uint32_t userGroupIdHigh,
                          bool subscribe, uint32_t fastAccess)
      : FormProtocol(uri,
                     {uid, JoinWords(streamIdLow, streamIdHigh), JoinWords(userGroupIdLow, userGroupIdHigh),
                      subscribe, fastAccess},
                     resCode) {}
  // The answers are read at their fields' fixed offsets; a body code of 0 reads as 200.
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint64_t StreamId() const { return streamId; }
  bool Subscribe() const { return subscribe; }
};

// 10039|2 (version 2) and 10416|2 (version 3).
class ProtocolStopStream : public FormProtocol<ProtocolStopStream, StopStreamFields,
                                               stream_control_forms::Stop2, stream_control_forms::Stop3> {
 public:
  static constexpr ProtocolUri kUri2 = MakeUri(10039);
  static constexpr ProtocolUri kUri3 = MakeUri(10416);
  using FormProtocol::FormProtocol;
  ProtocolStopStream(ProtocolUri uri, uint32_t uid, uint32_t streamIdLow, uint32_t streamIdHigh,
                     uint32_t userGroupIdLow, uint32_t userGroupIdHigh)
      : FormProtocol(
            uri, {uid, JoinWords(streamIdLow, streamIdHigh), JoinWords(userGroupIdLow, userGroupIdHigh)}) {}

  uint64_t StreamId() const { return streamId; }
};

// 10452|2: the streams a publisher currently sends, with each stream's data.
class ProtocolNotifyCurrentStream
    : public RecordProtocol<ProtocolNotifyCurrentStream, protocol::session::PNotifyCurrentStream4,
                            &protocol::session::PNotifyCurrentStream4::uid,
                            &protocol::session::PNotifyCurrentStream4::userGroupId,
                            &protocol::session::PNotifyCurrentStream4::streams,
                            &protocol::session::PNotifyCurrentStream4::streamData> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10452);
  using StreamList = std::set<uint64_t>;
  using StreamDataMap = std::map<uint64_t, protocol::session::StreamMetaData>;
  using RecordProtocol::RecordProtocol;
  ProtocolNotifyCurrentStream(uint32_t uid, uint32_t userGroupIdLow, uint32_t userGroupIdHigh,
                              const StreamList& streams, const StreamDataMap& streamData)
      : RecordProtocol(uid, JoinWords(userGroupIdLow, userGroupIdHigh), streams, streamData) {}

  uint64_t UserGroupId() const { return userGroupId; }
  const StreamList& StreamListInfo() const { return streams; }
  const StreamDataMap& StreamMateDataMap() const { return streamData; }
};

// 13301|2.
class ProtocolNotifySubChannelChanged
    : public RecordProtocol<ProtocolNotifySubChannelChanged, protocol::session::PNotifyMPSubChannelChanged,
                            &protocol::session::PNotifyMPSubChannelChanged::uid,
                            &protocol::session::PNotifyMPSubChannelChanged::topSid,
                            &protocol::session::PNotifyMPSubChannelChanged::fromSubSid,
                            &protocol::session::PNotifyMPSubChannelChanged::toSubSid> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(13301);
  using RecordProtocol::RecordProtocol;

  uint32_t FromSubSid() const { return fromSubSid; }
  uint32_t ToSubSid() const { return toSubSid; }
};

// 14002|2, pooled: three values and a payload behind the object.
class ProtocolOpaque : public PooledProtocol {
 public:
  static constexpr ProtocolUri kUri = MakeUri(14002);
  ProtocolOpaque(uint32_t value2, uint32_t value3, uint32_t value1, uint32_t payloadLength);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint32_t Value1() const { return value1_; }
  uint32_t Value2() const { return value2_; }
  uint32_t Value3() const { return value3_; }
  uint32_t PayloadLen() const { return payloadLength_; }
  const char* Payload() const { return PayloadOf(this); }

 private:
  uint32_t value2_, value3_, value1_, payloadLength_;
};

// 10502|2: asks the proxy to record the channel.
class ProtocolStartRecord
    : public RecordProtocol<
          ProtocolStartRecord, protocol::session::PStartRecord, &protocol::session::PStartRecord::uid,
          &protocol::session::PStartRecord::topSid, &protocol::session::PStartRecord::subSid,
          &protocol::session::PStartRecord::appId, &protocol::session::PStartRecord::text1,
          &protocol::session::PStartRecord::number1, &protocol::session::PStartRecord::number2,
          &protocol::session::PStartRecord::number3, &protocol::session::PStartRecord::text2,
          &protocol::session::PStartRecord::uids> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10502);
  using RecordProtocol::RecordProtocol;
  ProtocolStartRecord(uint32_t uid, uint32_t topSid, uint32_t subSid, uint32_t appId, uint16_t number3,
                      const std::string& text1, const std::string& text2, const std::set<uint32_t>& uids,
                      uint32_t number1 = 0, uint16_t number2 = 0)
      : RecordProtocol(uid, topSid, subSid, appId, text1, number1, number2, number3, text2, uids) {}
};

// 10503|2.
class ProtocolStopRecord
    : public RecordProtocol<ProtocolStopRecord, protocol::session::PStopRecord,
                            &protocol::session::PStopRecord::uid, &protocol::session::PStopRecord::topSid,
                            &protocol::session::PStopRecord::subSid, &protocol::session::PStopRecord::appId,
                            &protocol::session::PStopRecord::text> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10503);
  using RecordProtocol::RecordProtocol;
};

// Version 2 subscription (10042|2): the user group id is the application id alone, fast access 1.
ProtocolSubscribeStream* NewProtocolSubscribeStream(uint32_t streamIdLow, uint32_t streamIdHigh, uint32_t uid,
                                                    uint32_t appId, bool subscribe);
ProtocolSubscribeStream* NewProtocolSubscribeStream(uint64_t streamId, uint32_t uid, uint32_t appId,
                                                    bool subscribe);
// Version 3 subscription (10419|2): user group id = application id | channel id << 32.
ProtocolSubscribeStream* NewProtocolSubscribeStream2(uint32_t streamIdLow, uint32_t streamIdHigh,
                                                     uint32_t uid, uint32_t appId, uint32_t channelId,
                                                     bool subscribe, uint32_t fastAccess);
ProtocolSubscribeStream* NewProtocolSubscribeStream2(uint64_t streamId, uint32_t uid, uint32_t appId,
                                                     uint32_t channelId, bool subscribe, uint32_t fastAccess);
// Null unless uri is 10039|2 or 10416|2.
ProtocolStopStream* NewProtocolStopStream(ProtocolUri uri, uint32_t streamIdLow, uint32_t streamIdHigh,
                                          uint32_t uid, uint32_t appId, uint32_t channelId);
ProtocolStopStream* NewProtocolStopStream(ProtocolUri uri, uint64_t streamId, uint32_t uid, uint32_t appId,
                                          uint32_t channelId);
inline ProtocolNotifyCurrentStream* NewProtocolNotifyCurrentStream(
    uint32_t uid, uint32_t userGroupIdLow, uint32_t userGroupIdHigh,
    const ProtocolNotifyCurrentStream::StreamList& streams,
    const ProtocolNotifyCurrentStream::StreamDataMap& streamData) {
  return NewHeapProtocol<ProtocolNotifyCurrentStream>(uid, userGroupIdLow, userGroupIdHigh, streams,
                                                      streamData);
}
// Takes the entered sub-channel before the one left.
inline ProtocolNotifySubChannelChanged* NewProtocolNotifySubChannelChanged(uint32_t uid, uint32_t topSid,
                                                                           uint32_t toSubSid,
                                                                           uint32_t fromSubSid) {
  return ProtocolNotifySubChannelChanged::New(uid, topSid, fromSubSid, toSubSid);
}
