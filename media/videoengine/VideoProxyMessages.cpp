#include "media/videoengine/VideoProxyMessages.h"

#include <iterator>

#include "media/runtime/PacketHeader.h"
#include "media/runtime/RuntimeLog.h"

namespace kivomobile::protocol::login {

void PExchangeKey::marshal(kivomobile::sox::Pack& p) const { p << publicKey << rsaE; }
void PExchangeKey::unmarshal(const kivomobile::sox::Unpack& p) { p >> publicKey >> rsaE; }

void PExchangeKeyRes::marshal(kivomobile::sox::Pack& p) const { p << encSessionKey; }
void PExchangeKeyRes::unmarshal(const kivomobile::sox::Unpack& p) { p >> encSessionKey; }

}  // namespace kivomobile::protocol::login

namespace kivomobile::protocol::session {

PLoginMediaProxy::PLoginMediaProxy(uint32_t uid, uint32_t sid, uint32_t subSid, std::string cookie,
                                   uint32_t timestamp, uint32_t cookieKeyVer)
    : uid(uid),
      sid(sid),
      subSid(subSid),
      cookie(std::move(cookie)),
      timestamp(timestamp),
      cookieKeyVer(cookieKeyVer) {}

void PLoginMediaProxy::marshal(kivomobile::sox::Pack& p) const {
  p << uid << sid << subSid << cookie << timestamp << cookieKeyVer;
  if (cookieKeyVer != 0) p << cookieKeyVer;
}

void PLoginMediaProxy::unmarshal(const kivomobile::sox::Unpack& p) {
  p >> uid >> sid >> subSid >> cookie >> timestamp;
  cookieKeyVer = p.size() > 4 ? p.pop_uint32() : 0;
}

void PLoginMediaProxyRes::marshal(kivomobile::sox::Pack& p) const { p << value1 << value2; }
void PLoginMediaProxyRes::unmarshal(const kivomobile::sox::Unpack& p) { p >> value1 >> value2; }

void PMediaProxyPing::marshal(kivomobile::sox::Pack& p) const { p << uid << sid << stamp << timestamp; }
void PMediaProxyPing::unmarshal(const kivomobile::sox::Unpack& p) { p >> uid >> sid >> stamp >> timestamp; }

void PMediaProxyPingRes::marshal(kivomobile::sox::Pack& p) const { p << stamp << value2 << value3; }
void PMediaProxyPingRes::unmarshal(const kivomobile::sox::Unpack& p) { p >> stamp >> value2 >> value3; }

void PP2pPing3::marshal(kivomobile::sox::Pack& p) const {
  p << sid << uid << serial << flag;
  kivomobile::sox::marshal_container(p, measures);
}

void PP2pPing3::unmarshal(const kivomobile::sox::Unpack& p) {
  p >> sid >> uid >> serial >> flag;
  kivomobile::sox::unmarshal_container(p, std::back_inserter(measures));
}

}  // namespace kivomobile::protocol::session

namespace kivomobile::kivop {

namespace {

using namespace kivomobile::protocol;

constexpr uint32_t kMaxMeasuredRttMs = 5000;  // measures of 5 s or more are not round trips

}  // namespace

void packPacket(uint32_t uri, const kivomobile::sox::Marshallable& message, std::string& out) {
  try {
    kivomobile::core::Sender sender(uri, message);
    sender.finish();
    out.append(sender.packetData(), sender.headerLength() + sender.bodyLength());
  } catch (const kivomobile::sox::PacketError& e) {
    // A field too long for its length prefix (a cookie above 65535 bytes): nothing is appended.
    KIVO_RT_LOG('E', "cannot pack uri %u: %s", uri, e.what());
  }
}

void packExchangeKey(ExchangeKey& request, std::string& out) {
  login::PExchangeKey message;
  message.publicKey = std::move(request.publicKey);
  message.rsaE = std::move(request.rsaE);
  request.publicKey.clear();
  request.rsaE.clear();
  packPacket(login::PExchangeKey::uri, message, out);
}

void packLoginMediaProxy(const LoginMediaProxy& request, std::string& out) {
  const session::PLoginMediaProxy2 message(request.uid, request.sid, request.subSid, request.cookie,
                                           request.timestamp, request.cookieKeyVer);
  packPacket(session::PLoginMediaProxy2::uri, message, out);
}

namespace {

template <class Message>
void packPing(const MediaProxyPing& request, std::string& out) {
  Message message;
  message.uid = request.uid;
  message.sid = request.sid;
  message.stamp = request.stamp;
  message.timestamp = request.timestamp;
  packPacket(Message::uri, message, out);
}

}  // namespace

void packMediaProxyPing(const MediaProxyPing& request, std::string& out) {
  packPing<session::PMediaProxyPing>(request, out);
}

void packMediaProxyCheck(const MediaProxyPing& request, std::string& out) {
  packPing<session::PMediaProxyCheck>(request, out);
}

void packP2pPing3(const P2pPing3& request, std::string& out) {
  session::PP2pPing3 message;
  message.sid = request.sid;
  message.uid = request.uid;
  message.serial = request.serial;
  message.flag = 1;
  message.measures.emplace_back(0, request.rtt);
  packPacket(session::PP2pPing3::uri, message, out);
}

int parsePacket(kivomobile::sox::Marshallable& message, const char* data, uint32_t length) {
  try {
    kivomobile::core::Request request(data, length);
    request.popHeader();
    if (request.getResCode() != kivomobile::kResCodeSuccess) return request.getResCode();
    request.getPackData() >> message;
    return request.getResCode();
  } catch (const kivomobile::sox::PacketError&) {
    return -1;
  }
}

bool unpackExchangeKeyRes(const char* data, uint32_t length, std::unique_ptr<ExchangeKeyRes>& out) {
  login::PExchangeKeyRes message;
  if (parsePacket(message, data, length) != kivomobile::kResCodeSuccess) return false;
  out = std::make_unique<ExchangeKeyRes>();
  out->encSessionKey = std::move(message.encSessionKey);
  return true;
}

bool unpackLoginMediaProxyRes(const char* data, uint32_t length, std::unique_ptr<LoginMediaProxyRes>& out) {
  session::PLoginMediaProxyRes message;
  if (parsePacket(message, data, length) != kivomobile::kResCodeSuccess) return false;
  out = std::make_unique<LoginMediaProxyRes>(LoginMediaProxyRes{message.value1, message.value2});
  return true;
}

bool unpackMediaProxyPingRes(const char* data, uint32_t length, std::unique_ptr<MediaProxyPingRes>& out) {
  session::PMediaProxyPingRes message;
  if (parsePacket(message, data, length) != kivomobile::kResCodeSuccess) return false;
  out = std::make_unique<MediaProxyPingRes>(MediaProxyPingRes{message.stamp, message.value2, message.value3});
  return true;
}

bool unpackMediaProxyCheckRes(const char* data, uint32_t length, std::unique_ptr<MediaProxyPingRes>& out) {
  return unpackMediaProxyPingRes(data, length, out);
}

bool unpackP2pPing3(const char* data, uint32_t length, P2pPing3& out) {
  session::PP2pPing3 message;
  if (parsePacket(message, data, length) != kivomobile::kResCodeSuccess) return false;
  out.sid = message.sid;
  out.uid = message.uid;
  out.serial = message.serial;
  out.flag = message.flag;
  out.rtt = 0;
  out.rttCount = 0;
  for (const auto& measure : message.measures) {
    if (measure.type >= kMaxMeasuredRttMs) continue;
    out.rtt += measure.type;
    ++out.rttCount;
  }
  return true;
}

}  // namespace kivomobile::kivop
