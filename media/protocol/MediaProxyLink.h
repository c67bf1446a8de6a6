#pragma once
// The messages of the link to a media proxy (the audio relay of a channel): login and its result, the key
// exchange, pings and the round-trip report, the proxy's detect ping and its answer, leave, and the media
// parameters. Also the proxy address record that the video proxy's notices carry.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media/protocol/ProtocolBase.h"
#include "media/protocol/RecordProtocol.h"

namespace protocol::session {

// One proxy address: IPv4 (first octet in the lowest byte) with its TCP and UDP ports.
struct IpInfo : public sox::Marshallable {
  uint32_t ip = 0;
  std::vector<uint16_t> tcpPorts;
  std::vector<uint16_t> udpPorts;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
  // Bytes marshal writes.
  uint32_t marshalledSize() const { return uint32_t(12 + 2 * (tcpPorts.size() + udpPorts.size())); }
};

struct PLoginMediaProxy : public sox::Marshallable {
  uint32_t uid = 0;
  uint32_t sid = 0;
  uint32_t thirdValue = 0;
  std::string cookie;
  uint32_t joinedTime = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PLoginMediaProxy2 : public PLoginMediaProxy {
  uint32_t flags = 1;
  std::string clientVersion;
  std::string secondText;
  uint32_t extraValue1 = 0;
  uint32_t extraValue2 = 0;
  std::vector<uint32_t> list1;
  std::vector<uint32_t> list2;
  std::vector<uint32_t> list3;
  uint32_t extraValue3 = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PLoginMediaProxyRes : public sox::Marshallable {
  uint32_t result1 = 0;
  uint32_t result2 = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PLoginMediaProxyRes2 : public PLoginMediaProxyRes {
  uint16_t recorderPort = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PMediaProxyPing : public sox::Marshallable {
  uint32_t uid = 0;
  uint32_t sid = 0;
  uint32_t stampc = 0;
  uint32_t joinedTime = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PMediaProxyPingRes : public sox::Marshallable {
  uint32_t stampc = 0;
  uint32_t word2 = 0;
  uint32_t word3 = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PMediaProxyRealRtt2 : public sox::Marshallable {
  uint32_t sid = 0;
  uint32_t uid = 0;
  uint32_t rtt = 0;
  uint32_t rtt2 = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PSignalProxyDetectPing : public sox::Marshallable {
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  uint32_t value3 = 0;
  uint32_t value4 = 0;
  std::map<uint32_t, std::string> texts;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PLeaveMediaProxy : public sox::Marshallable {
  uint32_t uid = 0;
  uint32_t sid = 0;
  uint32_t joinedTime = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PLeaveMediaProxyUdp : public PLeaveMediaProxy {};

struct PMediaParam : public sox::Marshallable {
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  std::map<uint16_t, uint32_t> params;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

}  // namespace protocol::session

namespace protocol::login {

// The client's RSA public key: modulus and exponent, unsigned big-endian without leading zeros.
struct PExchangeKey : public sox::Marshallable {
  std::string publicKey;
  std::string exponent;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

}  // namespace protocol::login

// 889|2, pooled: the login with the session cookie, which lies behind the object.
struct LoginMediaProxyFields {
  uint32_t uid = 0, sid = 0, thirdValue = 0, joinedTime = 0, flags = 0, cookieLength = 0;
};

class ProtocolLoginMediaProxy2
    : public PooledRecordProtocol<ProtocolLoginMediaProxy2, LoginMediaProxyFields> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(889);
  using PooledRecordProtocol::PooledRecordProtocol;
  uint32_t Serialize(void* buffer, uint32_t capacity) override;

  uint32_t Uid() const { return uid; }
  uint32_t Sid() const { return sid; }
  uint32_t JoinedTime() const { return joinedTime; }
  uint32_t CookieLength() const { return cookieLength; }
  const char* Cookie() const { return PayloadOf(this); }
  uint32_t PayloadLength() const { return cookieLength; }
};

namespace media_proxy_forms {
using namespace protocol::session;
using LoginRes = RecordForm<PLoginMediaProxyRes, Uris<MakeUri(804)>,
                            Bind<&PLoginMediaProxyRes::result1, &PLoginMediaProxyRes2::result1>,
                            Bind<&PLoginMediaProxyRes::result2, &PLoginMediaProxyRes2::result2>>;
using LoginRes2 = RecordForm<PLoginMediaProxyRes2, Uris<MakeUri(911)>>;
using DetectPing = RecordForm<PSignalProxyDetectPing, Uris<MakeUri(878), MakeUri(879)>>;
// The two records share their fields; the uri tells the proxy which connection is left.
using Leave = RecordForm<PLeaveMediaProxy, Uris<MakeUri(809), MakeUri(888)>>;
using Param = RecordForm<PMediaParam, Uris<MakeUri(14001)>>;
}  // namespace media_proxy_forms

// 804|2 and 911|2: the login result. Delivered also when the result code is not 200 (fields 0).
class ProtocolLoginMediaProxyRes
    : public FormProtocol<ProtocolLoginMediaProxyRes, protocol::session::PLoginMediaProxyRes2,
                          media_proxy_forms::LoginRes, media_proxy_forms::LoginRes2> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(804);
  static constexpr ProtocolUri kUri2 = MakeUri(911);
  static constexpr RefusedPacket kRefused = RefusedPacket::kDelivered;
  using FormProtocol::FormProtocol;
  ProtocolLoginMediaProxyRes(ProtocolUri uri, uint16_t resCode) : FormProtocol(uri, {}, resCode) {}
  // Cloned by marshalling it again: the copy carries 200.
  ProtocolBase* Clone() override { return ProtocolBase::Clone(); }

  uint32_t Result1() const { return result1; }
  uint32_t Result2() const { return result2; }
  uint16_t RecorderPort() const { return recorderPort; }
};

// 17|4, pooled: the client's public key; the modulus and right behind it the exponent lie behind the object.
class ProtocolExchangeKey : public PooledProtocol {
 public:
  static constexpr ProtocolUri kUri = MakeUri(17, 4);
  ProtocolExchangeKey(uint32_t modulusLength, uint32_t exponentLength);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;

  const char* Modulus() const { return PayloadOf(this); }
  uint32_t ModulusLength() const { return modulusLength_; }
  const char* Exponent() const { return PayloadOf(this) + modulusLength_; }
  uint32_t ExponentLength() const { return exponentLength_; }

 private:
  uint32_t modulusLength_, exponentLength_;
};

// 135|2, pooled: the link's RC4 key enciphered with the client's public key. Delivered also when the result
// code is not 200 (no key).
class ProtocolExchangeKeyProxyRes : public PooledProtocol {
 public:
  static constexpr ProtocolUri kUri = MakeUri(135);
  ProtocolExchangeKeyProxyRes(uint32_t keyLength, uint16_t resCode);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint32_t KeyLength() const { return keyLength_; }
  const char* Key() const { return keyLength_ ? PayloadOf(this) : nullptr; }

 private:
  uint32_t keyLength_;
};

// 814|2 (the arguments take the joined time before the stamp that precedes it on the wire).
class ProtocolMediaProxyPing
    : public RecordProtocol<
          ProtocolMediaProxyPing, protocol::session::PMediaProxyPing,
          &protocol::session::PMediaProxyPing::uid, &protocol::session::PMediaProxyPing::sid,
          &protocol::session::PMediaProxyPing::joinedTime, &protocol::session::PMediaProxyPing::stampc> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(814);
  using RecordProtocol::RecordProtocol;
};

// 815|2: the proxy's answer, echoing the client stamp. Cloned by marshalling it again.
class ProtocolMediaProxyPingRes
    : public RecordProtocol<ProtocolMediaProxyPingRes, protocol::session::PMediaProxyPingRes,
                            &protocol::session::PMediaProxyPingRes::stampc,
                            &protocol::session::PMediaProxyPingRes::word2,
                            &protocol::session::PMediaProxyPingRes::word3> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(815);
  using RecordProtocol::RecordProtocol;
  ProtocolBase* Clone() override { return ProtocolBase::Clone(); }

  uint32_t Stampc() const { return stampc; }
  uint32_t Word2() const { return word2; }
  uint32_t Word3() const { return word3; }
};

// 841|2: the measured round-trip time.
class ProtocolMediaProxyRealRtt2
    : public RecordProtocol<
          ProtocolMediaProxyRealRtt2, protocol::session::PMediaProxyRealRtt2,
          &protocol::session::PMediaProxyRealRtt2::sid, &protocol::session::PMediaProxyRealRtt2::uid,
          &protocol::session::PMediaProxyRealRtt2::rtt, &protocol::session::PMediaProxyRealRtt2::rtt2> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(841);
  using RecordProtocol::RecordProtocol;
};

// 878|2 from the proxy, 879|2 as the client's answer.
class ProtocolMediaProxyDetectPing
    : public FormProtocol<ProtocolMediaProxyDetectPing, protocol::session::PSignalProxyDetectPing,
                          media_proxy_forms::DetectPing> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(878);
  static constexpr ProtocolUri kAnswerUri = MakeUri(879);
  using FormProtocol::FormProtocol;
  ProtocolMediaProxyDetectPing(ProtocolUri uri, uint32_t bufferSize, uint32_t value1, uint32_t value2,
                               uint32_t value3, uint32_t value4,
                               const std::map<uint32_t, std::string>& texts);
  // Bytes a packet of these fields takes, header included.
  static uint32_t PacketSize(const std::map<uint32_t, std::string>& texts);
};

// 809|2 (leaving the TCP connection) and 888|2 (leaving the UDP connection).
class ProtocolLeaveMediaProxy
    : public FormProtocol<ProtocolLeaveMediaProxy, protocol::session::PLeaveMediaProxy,
                          media_proxy_forms::Leave> {
 public:
  static constexpr ProtocolUri kTcpUri = MakeUri(809);
  static constexpr ProtocolUri kUdpUri = MakeUri(888);
  using FormProtocol::FormProtocol;
  ProtocolLeaveMediaProxy(ProtocolUri uri, uint32_t uid, uint32_t sid, uint32_t joinedTime);
};

// 14001|2: the proxy's media parameters.
class ProtocolMediaParam
    : public FormProtocol<ProtocolMediaParam, protocol::session::PMediaParam, media_proxy_forms::Param> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(14001);
  using FormProtocol::FormProtocol;
  ProtocolMediaParam(uint32_t bufferSize, uint32_t value1, uint32_t value2,
                     const std::map<uint16_t, uint32_t>& params);
  static uint32_t PacketSize(const std::map<uint16_t, uint32_t>& params) {
    return uint32_t(kProtocolHeaderSize + 12 + 6 * params.size());
  }

  const std::map<uint16_t, uint32_t>& Params() const { return params; }
};

// Null unless the cookie is given and 1 to 65,535 bytes long.
ProtocolLoginMediaProxy2* NewProtocolLoginMediaProxy2(uint32_t uid, uint32_t sid, uint32_t thirdValue,
                                                      uint32_t joinedTime, const void* cookie,
                                                      uint32_t cookieLength);
// Null unless both runs are given, not empty and at most 65,535 bytes long.
ProtocolExchangeKey* NewProtocolExchangeKey(const void* modulus, uint32_t modulusLength, const void* exponent,
                                            uint32_t exponentLength);
inline constexpr auto& NewProtocolMediaProxyPing = ProtocolMediaProxyPing::New;
inline constexpr auto& NewProtocolMediaProxyRealRtt2 = ProtocolMediaProxyRealRtt2::New;
ProtocolLeaveMediaProxy* NewProtocolLeaveMediaProxy(uint32_t uid, uint32_t sid, uint32_t joinedTime,
                                                    bool udp);
// The answer (879|2) to a received detect ping: its four values and only its text of key 0. Null for any
// message other than a detect ping of 878|2.
ProtocolMediaProxyDetectPing* NewProtocolMediaProxyDetectPingRes(const ProtocolBase* received);
