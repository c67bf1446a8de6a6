#pragma once
// The video engine's control messages to the video proxy and the peer: key exchange, login, keep-alive ping
// and check, and the peer ping with its round-trip measure. The connection fills plain records; the pack
// functions append whole packets (10-byte header included) to an output string, the unpack functions turn a
// received packet into a record. All of them are stateless.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/runtime/KivomobileSox.h"
#include "media/runtime/SharedRecords.h"

namespace kivomobile::protocol::login {

// Client to proxy: the client's RSA public key.
class PExchangeKey : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 17 << 8 | 4;
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  std::string publicKey;  // modulus, big-endian without leading zeros
  std::string rsaE;       // exponent, big-endian
};

// Proxy to client: the RC4 session key, RSA-encrypted with the client's public key.
class PExchangeKeyRes : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 135 << 8 | 2;
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  std::string encSessionKey;
};

}  // namespace kivomobile::protocol::login

namespace kivomobile::protocol::session {

class PLoginMediaProxy : public kivomobile::sox::Marshallable {
 public:
  PLoginMediaProxy() = default;
  PLoginMediaProxy(uint32_t uid, uint32_t sid, uint32_t subSid, std::string cookie, uint32_t timestamp,
                   uint32_t cookieKeyVer);
  void marshal(kivomobile::sox::Pack& p) const override;
  // cookieKeyVer is read only when more than 4 bytes follow the timestamp, else it is 0.
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  uint32_t uid = 0;
  uint32_t sid = 0;
  uint32_t subSid = 0;
  std::string cookie;
  uint32_t timestamp = 0;
  uint32_t cookieKeyVer = 0;  // a non-zero version is written twice
};

// The login the client sends; same body as PLoginMediaProxy.
class PLoginMediaProxy2 : public PLoginMediaProxy {
 public:
  static constexpr uint32_t uri = 889 << 8 | 2;
  using PLoginMediaProxy::PLoginMediaProxy;
};

class PLoginMediaProxyRes : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 804 << 8 | 2;
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  uint32_t value1 = 0;
  uint32_t value2 = 0;
};

// Keep-alive ping on the primary connection; the check has the same body and goes on every connection.
class PMediaProxyPing : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 814 << 8 | 2;
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  uint32_t uid = 0;
  uint32_t sid = 0;
  uint32_t stamp = 0;      // sender's clock in ms at sending
  uint32_t timestamp = 0;  // the login cookie's time stamp
};

class PMediaProxyCheck : public PMediaProxyPing {
 public:
  static constexpr uint32_t uri = 816 << 8 | 2;
};

// The answer to a ping (and, with uri kCheckResUri, to a check).
class PMediaProxyPingRes : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 815 << 8 | 2;
  static constexpr uint32_t kCheckResUri = 817 << 8 | 2;
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  uint32_t stamp = 0;  // the ping's stamp, echoed
  uint32_t value2 = 0;
  uint32_t value3 = 0;
};

// A ping between the two ends through the proxy, carrying the sender's round-trip measures.
class PP2pPing3 : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 161 << 8 | 2;
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  uint32_t sid = 0;
  uint32_t uid = 0;
  uint32_t serial = 0;
  uint8_t flag = 0;  // 1 when sent by this client
  std::vector<MeasureValueType> measures;
};

}  // namespace kivomobile::protocol::session

namespace kivomobile::kivop {

// Records the connection fills and reads.
struct ExchangeKey {
  std::string rsaE;
  std::string publicKey;
};
struct ExchangeKeyRes {
  std::string encSessionKey;
};
struct LoginMediaProxy {
  uint32_t uid = 0;
  uint32_t sid = 0;
  uint32_t subSid = 0;
  std::string cookie;
  uint32_t timestamp = 0;
  uint32_t cookieKeyVer = 0;
};
struct LoginMediaProxyRes {
  uint32_t value1 = 0;
  uint32_t value2 = 0;
};
// Pings and checks.
struct MediaProxyPing {
  uint32_t uid = 0;
  uint32_t sid = 0;
  uint32_t stamp = 0;
  uint32_t timestamp = 0;
};
// Ping and check answers.
struct MediaProxyPingRes {
  uint32_t stamp = 0;
  uint32_t value2 = 0;
  uint32_t value3 = 0;
};
// Sending uses sid, uid, serial and rtt; a received ping fills all six.
struct P2pPing3 {
  uint32_t sid = 0;
  uint32_t uid = 0;
  uint32_t serial = 0;
  uint32_t rtt = 0;       // ms; received: the sum of the measures below 5000 ms
  uint32_t rttCount = 0;  // received: how many measures were summed
  uint8_t flag = 0;
};

// Appends one whole packet of the message's uri to out. The key exchange moves the record's strings out.
void packPacket(uint32_t uri, const kivomobile::sox::Marshallable& message, std::string& out);
void packExchangeKey(ExchangeKey& request, std::string& out);
void packLoginMediaProxy(const LoginMediaProxy& request, std::string& out);
void packMediaProxyPing(const MediaProxyPing& request, std::string& out);
void packMediaProxyCheck(const MediaProxyPing& request, std::string& out);
void packP2pPing3(const P2pPing3& request, std::string& out);

// Reads the header and, with result code 200, the body into message. Answers the result code, or -1 when
// the packet is too short for its header or its body (the message is then partly filled and must be
// dropped).
int parsePacket(kivomobile::sox::Marshallable& message, const char* data, uint32_t length);

// Each answers true and sets out to a new record when the packet's result code is 200 and its body could be
// read; otherwise false, and out is left as it was.
bool unpackExchangeKeyRes(const char* data, uint32_t length, std::unique_ptr<ExchangeKeyRes>& out);
bool unpackLoginMediaProxyRes(const char* data, uint32_t length, std::unique_ptr<LoginMediaProxyRes>& out);
bool unpackMediaProxyPingRes(const char* data, uint32_t length, std::unique_ptr<MediaProxyPingRes>& out);
bool unpackMediaProxyCheckRes(const char* data, uint32_t length, std::unique_ptr<MediaProxyPingRes>& out);
// Fills the caller's record; on false it is left as it was.
bool unpackP2pPing3(const char* data, uint32_t length, P2pPing3& out);

}  // namespace kivomobile::kivop
