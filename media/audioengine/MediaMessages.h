#pragma once
// The messages the audio engine exchanges with the media servers (login, check, ping, leave, round-trip
// report, TCP key exchange) and, through them or directly, with the call peer (peer ping, keep-alive,
// direct-path offer). Each writes and reads a whole packet; see Marshallable.h.
#include <cstdint>
#include <string>
#include <vector>

#include "media/audioengine/Marshallable.h"
#include "media/runtime/SharedRecords.h"

namespace audiosdk {

// A message made of a header and a body; the body's fields are written and read by the derived class.
class BodyMessage : public Marshallable {
 public:
  void marshal(std::string& out) const override;
  void unmarshal(const char* data, int len) override;
  virtual uint32_t messageUri() const = 0;
  uint16_t resCode = 200;  // as read from a received packet

 protected:
  ~BodyMessage() = default;
  virtual void writeBody(kivomobile::sox::Pack& p) const = 0;
  virtual void readBody(const kivomobile::sox::Unpack& p) = 0;
};

#define AUDIOSDK_MESSAGE(Name, Uri)                                   \
 public:                                                              \
  static constexpr uint32_t uri = Uri;                                \
  uint32_t messageUri() const override { return uri; }                \
                                                                      \
 protected:                                                           \
  void writeBody(kivomobile::sox::Pack& p) const override;            \
  void readBody(const kivomobile::sox::Unpack& p) override;           \
                                                                      \
 public:

// The login of the UDP link (loginType 7, subSid 0) and of the TCP link (loginType 3).
class LoginFields {
 public:
  uint32_t uid = 0;
  uint32_t sid = 0;
  uint32_t subSid = 0;
  std::string cookie;
  uint32_t timestamp = 0;
  uint32_t loginType = 0;

 protected:
  void writeLogin(kivomobile::sox::Pack& p) const;
  void readLogin(const kivomobile::sox::Unpack& p);
};

class PLoginMediaProxyUdp2 final : public BodyMessage, public LoginFields {
  AUDIOSDK_MESSAGE(PLoginMediaProxyUdp2, 0x32302)
  PLoginMediaProxyUdp2() { loginType = 7; }
};

class PLoginMediaProxy2 final : public BodyMessage, public LoginFields {
  AUDIOSDK_MESSAGE(PLoginMediaProxy2, 0x37902)
  PLoginMediaProxy2() { loginType = 3; }
};

class PLoginMediaProxyRes final : public BodyMessage {
  AUDIOSDK_MESSAGE(PLoginMediaProxyRes, 0x32402)
  uint32_t value1 = 0;
  uint32_t value2 = 0;
};

class PLoginMediaProxyResNew final : public BodyMessage {
  AUDIOSDK_MESSAGE(PLoginMediaProxyResNew, 0x37A02)
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  uint16_t code = 0;
};

class PMediaProxyCheck final : public BodyMessage {
  AUDIOSDK_MESSAGE(PMediaProxyCheck, 0x33002)
  uint32_t uid = 0;
  uint32_t sid = 0;
  uint32_t stamp = 0;
  uint32_t timestamp = 0;
};

// The ping answer; the check answer has the same layout under its own uri.
class PingResFields {
 public:
  uint32_t stamp = 0;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  uint32_t value3 = 0;
  uint32_t value4 = 0;

 protected:
  void writeRes(kivomobile::sox::Pack& p) const;
  void readRes(const kivomobile::sox::Unpack& p);
};

class PMediaProxyPingRes final : public BodyMessage, public PingResFields {
  AUDIOSDK_MESSAGE(PMediaProxyPingRes, 0x32F02)
};

class PMediaProxyCheckRes final : public BodyMessage, public PingResFields {
  AUDIOSDK_MESSAGE(PMediaProxyCheckRes, 0x33102)
};

class PMediaProxyPing final : public BodyMessage {
  AUDIOSDK_MESSAGE(PMediaProxyPing, 0x32E02)
  uint32_t uid = 0;
  uint32_t sid = 0;
  uint32_t stamp = 0;
  uint32_t timestamp = 0;
  uint32_t pktsSent = 0;
};

class LeaveFields {
 public:
  uint32_t uid = 0;
  uint32_t sid = 0;
  uint32_t timestamp = 0;
};

class PLeaveMediaProxyUdp final : public BodyMessage, public LeaveFields {
  AUDIOSDK_MESSAGE(PLeaveMediaProxyUdp, 0x37802)
};

class PLeaveMediaProxyTcp final : public BodyMessage, public LeaveFields {
  AUDIOSDK_MESSAGE(PLeaveMediaProxyTcp, 0x32902)
};

class PMediaProxyRealRtt2 final : public BodyMessage {
  AUDIOSDK_MESSAGE(PMediaProxyRealRtt2, 0x34902)
  uint32_t subSid = 0;
  uint32_t uid = 0;
  uint32_t rtt1 = 0;
  uint32_t rtt2 = 0;
};

class PP2pPing3 final : public BodyMessage {
  AUDIOSDK_MESSAGE(PP2pPing3, 0xA102)
  // A received ping names at most this many hops; a longer list is refused.
  static constexpr uint32_t kMaxMeasures = 64;
  uint32_t sid = 0;
  uint32_t uid = 0;
  uint32_t seq = 0;
  uint8_t flag = 1;
  std::vector<kivomobile::protocol::session::MeasureValueType> measures;
};

class PP2pKeepAlive2 final : public BodyMessage {
  AUDIOSDK_MESSAGE(PP2pKeepAlive2, 0x521002)
  uint32_t uid = 0;
  uint32_t stamp = 0;
  uint32_t seq = 0;
};

class PP2pKeepAlive2Ack final : public BodyMessage {
  AUDIOSDK_MESSAGE(PP2pKeepAlive2Ack, 0x521102)
  uint32_t uid = 0;
  uint32_t stamp = 0;
};

class PCanUseP2pLink final : public BodyMessage {
  AUDIOSDK_MESSAGE(PCanUseP2pLink, 0x521202)
  uint32_t uid = 0;
  uint8_t flags = 0;  // bit 0: use the direct path
};

class PCanUseP2pLinkAck final : public BodyMessage {
  AUDIOSDK_MESSAGE(PCanUseP2pLinkAck, 0x521302)
  uint32_t uid = 0;
  uint8_t flags = 0;
};

// The TCP key exchange, in the clear: the client's RSA public key, then the server's enciphered RC4 key.
class PExchangeKey final : public BodyMessage {
  AUDIOSDK_MESSAGE(PExchangeKey, 0x1104)
  std::string publicKey;  // modulus, big-endian, no leading zeros
  std::string rsaE;       // public exponent, big-endian
};

class PExchangeKeyRes final : public BodyMessage {
  AUDIOSDK_MESSAGE(PExchangeKeyRes, 0x8702)
  std::string encSessionKey;
};

#undef AUDIOSDK_MESSAGE

// Wraps a whole inner packet in the transmission envelope (uri 0x36B202) with sub-session id, user id and
// 0xFFFFFFFF.
std::string wrapTransmission(uint32_t subSid, uint32_t uid, const std::string& inner);

}  // namespace audiosdk
