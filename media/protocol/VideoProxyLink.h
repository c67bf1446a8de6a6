#pragma once
// The messages of the link to a video proxy, in the two protocol versions a link may speak: version 1 names
// the video group by application id and sub-channel id, version 3 by the 64-bit user group id (application id
// in the low half, sub-channel id in the high half). Login and its result, ping and its results, the measured
// round trip and leave.
#include <cstdint>
#include <string>
#include <vector>

#include "media/protocol/ProtocolBase.h"
#include "media/protocol/RecordProtocol.h"

namespace protocol::session {

struct PLoginVideoProxy : public sox::Marshallable {
  uint32_t appId = 0;
  uint32_t uid = 0;
  uint32_t sid = 0;
  uint32_t subSid = 0;
  std::string cookie;
  uint32_t joinedTime = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PLoginVideoProxy3 : public sox::Marshallable {
  uint32_t uid = 0;
  uint64_t userGroupId = 0;
  std::string cookie;
  uint32_t joinedTime = 0;
  std::vector<uint32_t> localIps;
  uint16_t localPort = 0;
  // Trailing fields, read only while body bytes remain.
  uint32_t peerValue = 0;
  uint32_t sid = 0;
  uint8_t platformType = 0;
  uint8_t lastByte = 255;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PLoginVideoProxyRes : public sox::Marshallable {
  uint32_t appId = 0;
  uint32_t sid = 0;
  uint32_t uid = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PLoginVideoProxyRes3 : public sox::Marshallable {
  uint32_t uid = 0;
  uint64_t userGroupId = 0;
  uint32_t wanIp = 0;
  uint16_t wanPort = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PVideoProxyPing : public sox::Marshallable {
  uint32_t appId = 0;
  uint32_t uid = 0;
  uint32_t subSid = 0;
  uint32_t stampc = 0;
  uint32_t joinedTime = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PVideoProxyPing3 : public sox::Marshallable {
  uint32_t uid = 0;
  uint64_t userGroupId = 0;
  uint32_t stampc = 0;
  uint32_t joinedTime = 0;
  uint32_t seq = 0;
  uint16_t value = 0;
  bool flag = false;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

// The ping results: four versions, each a prefix of one field sequence. Res and Res2 carry a 32-bit id, Res3
// and Res4 the 64-bit user group id.
struct PVideoProxyPingRes : public sox::Marshallable {
  uint64_t id = 0;
  uint32_t stampc = 0;
  uint32_t stamps = 0;
  uint32_t valueA = 0;
  uint32_t valueB = 0;
  uint16_t valueC = 0;
  uint32_t valueD = 0;
  uint8_t peerType = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};
struct PVideoProxyPingRes2 : public PVideoProxyPingRes {
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};
struct PVideoProxyPingRes3 : public PVideoProxyPingRes {
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};
struct PVideoProxyPingRes4 : public PVideoProxyPingRes {
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PVideoProxyRealRtt3 : public sox::Marshallable {
  uint32_t uid = 0;
  uint64_t userGroupId = 0;
  uint32_t rtt = 0;
  uint32_t rtt2 = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PLeaveVideoProxy : public sox::Marshallable {
  uint32_t uid = 0;
  uint32_t appId = 0;
  uint32_t subSid = 0;
  uint32_t joinedTime = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};
struct PLeaveVideoProxyUdp : public PLeaveVideoProxy {};

struct PLeaveVideoProxy3 : public sox::Marshallable {
  uint32_t uid = 0;
  uint64_t userGroupId = 0;
  uint32_t joinedTime = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};
struct PLeaveVideoProxyUdp3 : public PLeaveVideoProxy3 {};

}  // namespace protocol::session

// 10046|2 (version 1) and 10423|2 (version 3), pooled: the login with the cookie behind the object.
struct LoginVideoProxyFields {
  uint32_t appId = 0, subSid = 0, uid = 0, sid = 0, joinedTime = 0, cookieLength = 0;
  uint32_t localIp = 0;
  uint16_t localPort = 0;
  uint32_t peerValue = 0;
  uint8_t platformType = 0, lastByte = 0;
};

class ProtocolLoginVideoProxy : public PooledRecordProtocol<ProtocolLoginVideoProxy, LoginVideoProxyFields> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10046);
  static constexpr ProtocolUri kUri3 = MakeUri(10423);
  using PooledRecordProtocol::PooledRecordProtocol;
  uint32_t Serialize(void* buffer, uint32_t capacity) override;

  uint32_t AppId() const { return appId; }
  uint32_t SubSid() const { return subSid; }
  uint32_t Uid() const { return uid; }
  uint32_t Sid() const { return sid; }
  uint32_t JoinedTime() const { return joinedTime; }
  uint32_t CookieLength() const { return cookieLength; }
  const char* Cookie() const { return PayloadOf(this); }
  uint32_t LocalIp() const { return localIp; }
  uint16_t LocalPort() const { return localPort; }
  uint32_t PeerValue() const { return peerValue; }
  uint8_t PlatformType() const { return platformType; }
  uint32_t PayloadLength() const { return cookieLength; }
};

struct LoginVideoProxyResFields {
  uint32_t uid = 0, appId = 0, sid = 0, wanIp = 0;
  uint16_t wanPort = 0;
};

struct VideoProxyPingFields {
  uint32_t appId = 0, subSid = 0, uid = 0, stampc = 0, joinedTime = 0, seq = 0;
  uint16_t value = 0;
  bool flag = false;
};

namespace video_proxy_forms {
using namespace protocol::session;
using L = LoginVideoProxyResFields;
using LoginRes =
    RecordForm<PLoginVideoProxyRes, Uris<MakeUri(10047)>, Bind<&PLoginVideoProxyRes::appId, &L::appId>,
               Bind<&PLoginVideoProxyRes::sid, &L::sid>, Bind<&PLoginVideoProxyRes::uid, &L::uid>>;
using LoginRes3 =
    RecordForm<PLoginVideoProxyRes3, Uris<MakeUri(10424)>, Bind<&PLoginVideoProxyRes3::uid, &L::uid>,
               BindJoined<&PLoginVideoProxyRes3::userGroupId, &L::appId, &L::sid>,
               Bind<&PLoginVideoProxyRes3::wanIp, &L::wanIp>,
               Bind<&PLoginVideoProxyRes3::wanPort, &L::wanPort>>;
using P = VideoProxyPingFields;
using Ping = RecordForm<PVideoProxyPing, Uris<MakeUri(10048)>, Bind<&PVideoProxyPing::appId, &P::appId>,
                        Bind<&PVideoProxyPing::uid, &P::uid>, Bind<&PVideoProxyPing::subSid, &P::subSid>,
                        Bind<&PVideoProxyPing::stampc, &P::stampc>,
                        Bind<&PVideoProxyPing::joinedTime, &P::joinedTime>>;
using Ping3 =
    RecordForm<PVideoProxyPing3, Uris<MakeUri(10428)>, Bind<&PVideoProxyPing3::uid, &P::uid>,
               BindJoined<&PVideoProxyPing3::userGroupId, &P::appId, &P::subSid>,
               Bind<&PVideoProxyPing3::stampc, &P::stampc>,
               Bind<&PVideoProxyPing3::joinedTime, &P::joinedTime>, Bind<&PVideoProxyPing3::seq, &P::seq>,
               Bind<&PVideoProxyPing3::value, &P::value>, Bind<&PVideoProxyPing3::flag, &P::flag>>;
// The four answers hold the same fields, each version a prefix of the next.
using PingRes = RecordForm<PVideoProxyPingRes, Uris<MakeUri(10049)>>;
using PingRes2 = RecordForm<PVideoProxyPingRes2, Uris<MakeUri(10060)>>;
using PingRes3 = RecordForm<PVideoProxyPingRes3, Uris<MakeUri(10429)>>;
using PingRes4 = RecordForm<PVideoProxyPingRes4, Uris<MakeUri(10483)>>;
// Version 1 leaves with the fields as they are, version 3 names the group by one identifier.
using Leave = RecordForm<PLeaveVideoProxy, Uris<MakeUri(10054), MakeUri(10055)>>;
using Leave3 = RecordForm<
    PLeaveVideoProxy3, Uris<MakeUri(10425), MakeUri(10426)>,
    Bind<&PLeaveVideoProxy3::uid, &PLeaveVideoProxy::uid>,
    BindJoined<&PLeaveVideoProxy3::userGroupId, &PLeaveVideoProxy::appId, &PLeaveVideoProxy::subSid>,
    Bind<&PLeaveVideoProxy3::joinedTime, &PLeaveVideoProxy::joinedTime>>;
}  // namespace video_proxy_forms

// 10047|2 and 10424|2: the login result, delivered also when the result code is not 200 (fields 0).
class ProtocolLoginVideoProxyRes
    : public FormProtocol<ProtocolLoginVideoProxyRes, LoginVideoProxyResFields, video_proxy_forms::LoginRes,
                          video_proxy_forms::LoginRes3> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10047);
  static constexpr ProtocolUri kUri3 = MakeUri(10424);
  static constexpr RefusedPacket kRefused = RefusedPacket::kDelivered;
  using FormProtocol::FormProtocol;
  ProtocolLoginVideoProxyRes(ProtocolUri uri, uint16_t resCode, uint32_t uid, uint32_t appId, uint32_t sid,
                             uint32_t wanIp, uint16_t wanPort)
      : FormProtocol(uri, {uid, appId, sid, wanIp, wanPort}, resCode) {}

  uint32_t Uid() const { return uid; }
  uint32_t AppId() const { return appId; }
  uint32_t Sid() const { return sid; }
  uint32_t WanIp() const { return wanIp; }
  uint16_t WanPort() const { return wanPort; }
};

// 10048|2 (version 1) and 10428|2 (version 3).
class ProtocolVideoProxyPing : public FormProtocol<ProtocolVideoProxyPing, VideoProxyPingFields,
                                                   video_proxy_forms::Ping, video_proxy_forms::Ping3> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10048);
  static constexpr ProtocolUri kUri3 = MakeUri(10428);
  using FormProtocol::FormProtocol;
  ProtocolVideoProxyPing(ProtocolUri uri, uint32_t appId, uint32_t subSid, uint32_t uid, uint32_t stampc,
                         uint32_t joinedTime, uint32_t seq, uint16_t value, bool flag)
      : FormProtocol(uri, {appId, subSid, uid, stampc, joinedTime, seq, value, flag}) {}
};

// 10049|2, 10060|2, 10429|2 and 10483|2: the proxy's answers to the pings. Only received.
class ProtocolVideoProxyPingRes
    : public FormProtocol<ProtocolVideoProxyPingRes, protocol::session::PVideoProxyPingRes,
                          video_proxy_forms::PingRes, video_proxy_forms::PingRes2,
                          video_proxy_forms::PingRes3, video_proxy_forms::PingRes4> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10049);
  static constexpr ProtocolUri kUri2 = MakeUri(10060);
  static constexpr ProtocolUri kUri3 = MakeUri(10429);
  static constexpr ProtocolUri kUri4 = MakeUri(10483);
  using FormProtocol::FormProtocol;
  ProtocolVideoProxyPingRes(ProtocolUri uri, uint64_t id, uint32_t stampc, uint32_t stamps, uint32_t valueA,
                            uint32_t valueB, uint16_t valueC, uint32_t valueD, uint8_t peerType);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;

  uint32_t Stampc() const { return stampc; }
  uint32_t Stamps() const { return stamps; }
  uint8_t getPeerType() const { return peerType; }
};

// 10427|2.
class ProtocolVideoProxyRealRtt3
    : public RecordProtocol<
          ProtocolVideoProxyRealRtt3, protocol::session::PVideoProxyRealRtt3,
          &protocol::session::PVideoProxyRealRtt3::uid, &protocol::session::PVideoProxyRealRtt3::userGroupId,
          &protocol::session::PVideoProxyRealRtt3::rtt, &protocol::session::PVideoProxyRealRtt3::rtt2> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10427);
  using RecordProtocol::RecordProtocol;
  ProtocolVideoProxyRealRtt3(uint32_t uid, uint32_t appId, uint32_t subSid, uint32_t rtt, uint32_t rtt2)
      : RecordProtocol(uid, JoinWords(appId, subSid), rtt, rtt2) {}
};

// 10054|2 and 10055|2 (version 1, leaving TCP or UDP), 10425|2 and 10426|2 (version 3).
class ProtocolLeaveVideoProxy
    : public FormProtocol<ProtocolLeaveVideoProxy, protocol::session::PLeaveVideoProxy,
                          video_proxy_forms::Leave, video_proxy_forms::Leave3> {
 public:
  static constexpr ProtocolUri kTcpUri = MakeUri(10054);
  static constexpr ProtocolUri kUdpUri = MakeUri(10055);
  static constexpr ProtocolUri kTcpUri3 = MakeUri(10425);
  static constexpr ProtocolUri kUdpUri3 = MakeUri(10426);
  using FormProtocol::FormProtocol;
  ProtocolLeaveVideoProxy(ProtocolUri uri, uint32_t uid, uint32_t appId, uint32_t subSid,
                          uint32_t joinedTime);
};

// Version 1 login; null unless the cookie is given and 1 to 65,535 bytes long.
ProtocolLoginVideoProxy* NewProtocolLoginVideoProxy(uint32_t uid, uint32_t sid, uint32_t subSid,
                                                    uint32_t appId, uint32_t joinedTime, const void* cookie,
                                                    uint32_t cookieLength);
// Version 3 login (sid 0); the same cookie checks.
ProtocolLoginVideoProxy* NewProtocolLoginVideoProxy2(uint32_t uid, uint32_t appId, uint32_t subSid,
                                                     uint32_t joinedTime, const void* cookie,
                                                     uint32_t cookieLength, uint32_t localIp,
                                                     uint16_t localPort, uint32_t peerValue,
                                                     uint8_t platformType, uint8_t lastByte);
ProtocolVideoProxyPing* NewProtocolVideoProxyPing(uint32_t uid, uint32_t subSid, uint32_t appId,
                                                  uint32_t joinedTime, uint32_t stampc);
ProtocolVideoProxyPing* NewProtocolVideoProxyPing2(uint32_t uid, uint32_t appId, uint32_t subSid,
                                                   uint32_t joinedTime, uint32_t stampc, uint32_t seq,
                                                   uint16_t value, bool flag);
inline ProtocolVideoProxyRealRtt3* NewProtocolVideoProxyRealRtt3(uint32_t uid, uint32_t appId,
                                                                 uint32_t subSid, uint32_t rtt,
                                                                 uint32_t rtt2) {
  return NewHeapProtocol<ProtocolVideoProxyRealRtt3>(uid, appId, subSid, rtt, rtt2);
}
// Version 2 of the video protocol speaks the version 3 records.
ProtocolLeaveVideoProxy* NewProtocolLeaveVideoProxy(uint32_t videoProtocolVersion, uint32_t uid,
                                                    uint32_t appId, uint32_t subSid, uint32_t joinedTime,
                                                    bool udp);
