#pragma once
// The media proxy's side of the wire: packets (32-bit length, 32-bit uri, 16-bit result code, then a
// little-endian body), the decoding of what clients send and the building of the proxy's answers. Written
// from the proxy's side, independently of the client's message classes.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kivotest {

inline constexpr uint32_t proxyUri(uint32_t number, uint32_t service = 2) { return number << 8 | service; }

inline constexpr uint32_t kProxyHeaderSize = 10;
inline constexpr uint32_t kProxyMaxPacket = 1u << 20;

// Client messages the proxy understands.
namespace proxyuri {
inline constexpr uint32_t kExchangeKey = proxyUri(17, 4);
inline constexpr uint32_t kExchangeKeyRes = proxyUri(135);
inline constexpr uint32_t kLoginMedia2 = proxyUri(889);
inline constexpr uint32_t kLoginMediaRes = proxyUri(804);
inline constexpr uint32_t kLoginMediaRes2 = proxyUri(911);
inline constexpr uint32_t kLeaveMediaTcp = proxyUri(809);
inline constexpr uint32_t kLeaveMediaUdp = proxyUri(888);
inline constexpr uint32_t kMediaPing = proxyUri(814);
inline constexpr uint32_t kMediaPingRes = proxyUri(815);
inline constexpr uint32_t kMediaRealRtt2 = proxyUri(841);
inline constexpr uint32_t kLoginVideo = proxyUri(10046);
inline constexpr uint32_t kLoginVideoRes = proxyUri(10047);
inline constexpr uint32_t kLoginVideo3 = proxyUri(10423);
inline constexpr uint32_t kLoginVideoRes3 = proxyUri(10424);
inline constexpr uint32_t kVideoPing = proxyUri(10048);
inline constexpr uint32_t kVideoPingRes = proxyUri(10049);
inline constexpr uint32_t kVideoPing3 = proxyUri(10428);
inline constexpr uint32_t kVideoPingRes3 = proxyUri(10429);
inline constexpr uint32_t kVideoPingRes4 = proxyUri(10483);
inline constexpr uint32_t kVideoRealRtt3 = proxyUri(10427);
inline constexpr uint32_t kLeaveVideoTcp = proxyUri(10054);
inline constexpr uint32_t kLeaveVideoUdp = proxyUri(10055);
inline constexpr uint32_t kLeaveVideoTcp3 = proxyUri(10425);
inline constexpr uint32_t kLeaveVideoUdp3 = proxyUri(10426);
inline constexpr uint32_t kP2PPing3 = proxyUri(161);
}  // namespace proxyuri

// A little-endian body under construction.
class ProxyBody {
 public:
  ProxyBody& u8(uint8_t v) { return le(v, 1); }
  ProxyBody& u16(uint16_t v) { return le(v, 2); }
  ProxyBody& u32(uint32_t v) { return le(v, 4); }
  ProxyBody& u64(uint64_t v) { return le(v, 8); }
  // A byte string behind its 16-bit length.
  ProxyBody& varstr(const std::string& s);
  ProxyBody& raw(const std::string& s) {
    bytes_ += s;
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  ProxyBody& le(uint64_t v, int width);
  std::string bytes_;
};

// A little-endian body being read; a read past the end fails the reader for good.
class ProxyReader {
 public:
  explicit ProxyReader(std::string body) : body_(std::move(body)) {}
  uint8_t u8() { return uint8_t(le(1)); }
  uint16_t u16() { return uint16_t(le(2)); }
  uint32_t u32() { return uint32_t(le(4)); }
  uint64_t u64() { return le(8); }
  std::string varstr();
  bool ok() const { return ok_; }
  size_t left() const { return ok_ ? body_.size() - at_ : 0; }

 private:
  uint64_t le(int width);
  std::string body_;
  size_t at_ = 0;
  bool ok_ = true;
};

// A whole packet of uri with the body.
std::string proxyPacket(uint32_t uri, const std::string& body, uint16_t resCode = 200);

enum class ProxyTransport { Tcp, Udp };

// One message the proxy received, with the fields its uri carries decoded (0 or empty where it has none).
struct ProxyMessage {
  ProxyTransport transport = ProxyTransport::Tcp;
  uint16_t listenerPort = 0;  // the proxy's port it arrived on
  uint64_t session = 0;       // the TCP connection (0 for UDP)
  uint32_t fromIp = 0;        // the client's address (network order) and port
  uint16_t fromPort = 0;
  bool ciphered = false;  // it arrived RC4-ciphered
  uint32_t uri = 0;
  uint16_t resCode = 0;
  std::string packet;  // the whole packet in clear
  bool decoded = false;  // the body held every field the uri calls for

  uint32_t uid = 0, sid = 0, appId = 0, subSid = 0, joinedTime = 0, stampc = 0;
  uint32_t seq = 0, rtt = 0, peerValue = 0;
  uint32_t localIp = 0;
  uint16_t localPort = 0;
  uint8_t platformType = 0;
  std::string cookie;
  std::string clientVersion;
  std::string modulus, exponent;  // key exchange
};

// Decodes the header and the known fields of a packet in clear; nullopt when it is no packet at all.
std::optional<ProxyMessage> decodeProxyMessage(const std::string& packet);

// The proxy's answers.
std::string proxyExchangeKeyRes(const std::string& encipheredKey, uint16_t resCode = 200);
std::string proxyLoginMediaRes(uint16_t resCode, uint16_t recorderPort);
std::string proxyLoginVideoRes(uint16_t resCode, uint32_t uid, uint32_t appId, uint32_t subSid);
std::string proxyLoginVideoRes3(uint16_t resCode, uint32_t uid, uint32_t appId, uint32_t subSid, uint32_t wanIp,
                                uint16_t wanPort);
std::string proxyMediaPingRes(uint32_t stampc);
std::string proxyVideoPingRes(uint32_t id, uint32_t stampc, uint32_t stamps);
std::string proxyVideoPingRes4(uint64_t id, uint32_t stampc, uint32_t stamps, uint8_t peerType);

}  // namespace kivotest
