#include "media/protocol/MediaProxyLink.h"

#include <iterator>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaLog.h"
#include "media/runtime/SoxPacket.h"

namespace protocol::session {

void IpInfo::marshal(sox::Pack& p) const {
  p << ip;
  sox::marshal_container(p, tcpPorts);
  sox::marshal_container(p, udpPorts);
}
void IpInfo::unmarshal(const sox::Unpack& p) {
  p >> ip;
  sox::unmarshal_container(p, std::back_inserter(tcpPorts));
  sox::unmarshal_container(p, std::back_inserter(udpPorts));
}

void PLoginMediaProxy::marshal(sox::Pack& p) const { p << uid << sid << thirdValue << cookie << joinedTime; }
void PLoginMediaProxy::unmarshal(const sox::Unpack& p) {
  p >> uid >> sid >> thirdValue >> cookie >> joinedTime;
}

void PLoginMediaProxy2::marshal(sox::Pack& p) const {
  PLoginMediaProxy::marshal(p);
  p << flags << clientVersion << secondText << extraValue1 << extraValue2;
  sox::marshal_container(p, list1);
  sox::marshal_container(p, list2);
  sox::marshal_container(p, list3);
  p << extraValue3;
}
void PLoginMediaProxy2::unmarshal(const sox::Unpack& p) {
  PLoginMediaProxy::unmarshal(p);
  p >> flags >> clientVersion >> secondText >> extraValue1 >> extraValue2;
  sox::unmarshal_container(p, std::back_inserter(list1));
  sox::unmarshal_container(p, std::back_inserter(list2));
  sox::unmarshal_container(p, std::back_inserter(list3));
  p >> extraValue3;
}

void PLoginMediaProxyRes::marshal(sox::Pack& p) const { p << result1 << result2; }
void PLoginMediaProxyRes::unmarshal(const sox::Unpack& p) { p >> result1 >> result2; }

void PLoginMediaProxyRes2::marshal(sox::Pack& p) const {
  PLoginMediaProxyRes::marshal(p);
  p << recorderPort;
}
void PLoginMediaProxyRes2::unmarshal(const sox::Unpack& p) {
  PLoginMediaProxyRes::unmarshal(p);
  p >> recorderPort;
}

void PMediaProxyPing::marshal(sox::Pack& p) const { p << uid << sid << stampc << joinedTime; }
void PMediaProxyPing::unmarshal(const sox::Unpack& p) { p >> uid >> sid >> stampc >> joinedTime; }

void PMediaProxyPingRes::marshal(sox::Pack& p) const { p << stampc << word2 << word3; }
void PMediaProxyPingRes::unmarshal(const sox::Unpack& p) { p >> stampc >> word2 >> word3; }

void PMediaProxyRealRtt2::marshal(sox::Pack& p) const { p << sid << uid << rtt << rtt2; }
void PMediaProxyRealRtt2::unmarshal(const sox::Unpack& p) { p >> sid >> uid >> rtt >> rtt2; }

void PSignalProxyDetectPing::marshal(sox::Pack& p) const {
  p << value1 << value2 << value3 << value4;
  sox::marshal_container(p, texts);
}
void PSignalProxyDetectPing::unmarshal(const sox::Unpack& p) {
  p >> value1 >> value2 >> value3 >> value4;
  sox::unmarshal_container(p, std::inserter(texts, texts.end()));
}

void PLeaveMediaProxy::marshal(sox::Pack& p) const { p << uid << sid << joinedTime; }
void PLeaveMediaProxy::unmarshal(const sox::Unpack& p) { p >> uid >> sid >> joinedTime; }

void PMediaParam::marshal(sox::Pack& p) const {
  p << value1 << value2;
  sox::marshal_container(p, params);
}
void PMediaParam::unmarshal(const sox::Unpack& p) {
  p >> value1 >> value2;
  sox::unmarshal_container(p, std::inserter(params, params.end()));
}

}  // namespace protocol::session

namespace protocol::login {

void PExchangeKey::marshal(sox::Pack& p) const { p << publicKey << exponent; }
void PExchangeKey::unmarshal(const sox::Unpack& p) { p >> publicKey >> exponent; }

}  // namespace protocol::login

using namespace protocol::session;

// ---- ProtocolLoginMediaProxy2

uint32_t ProtocolLoginMediaProxy2::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PLoginMediaProxy2 record;
  record.uid = uid;
  record.sid = sid;
  record.thirdValue = thirdValue;
  record.cookie.assign(Cookie(), cookieLength);
  record.joinedTime = joinedTime;
  record.flags = flags | 0x14;
  record.clientVersion = LibGetGlobalConfig();
  return SerializeRecord(record, kUri, buffer, capacity);
}

ProtocolLoginMediaProxy2* NewProtocolLoginMediaProxy2(uint32_t uid, uint32_t sid, uint32_t thirdValue,
                                                      uint32_t joinedTime, const void* cookie,
                                                      uint32_t cookieLength) {
  if (!cookie || cookieLength < 1 || cookieLength > kMaxVarstrLength) return nullptr;
  return ProtocolLoginMediaProxy2::Make(ProtocolLoginMediaProxy2::kUri,
                                        uint32_t(cookieLength + 60 + std::strlen(LibGetGlobalConfig())),
                                        {.uid = uid,
                                         .sid = sid,
                                         .thirdValue = thirdValue,
                                         .joinedTime = joinedTime,
                                         .flags = 1,
                                         .cookieLength = cookieLength},
                                        cookieLength, cookie);
}

// ---- ProtocolExchangeKey

ProtocolExchangeKey::ProtocolExchangeKey(uint32_t modulusLength, uint32_t exponentLength)
    : PooledProtocol(kUri, modulusLength + exponentLength + 14),
      modulusLength_(modulusLength),
      exponentLength_(exponentLength) {}

uint32_t ProtocolExchangeKey::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  protocol::login::PExchangeKey record;
  record.publicKey.assign(Modulus(), modulusLength_);
  record.exponent.assign(Exponent(), exponentLength_);
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolExchangeKey::Clone() { return CloneBlock(*this, modulusLength_ + exponentLength_); }

ProtocolExchangeKey* NewProtocolExchangeKey(const void* modulus, uint32_t modulusLength, const void* exponent,
                                            uint32_t exponentLength) {
  if (!modulus || !exponent || modulusLength == 0 || exponentLength == 0) return nullptr;
  if (modulusLength > kMaxVarstrLength || exponentLength > kMaxVarstrLength) return nullptr;
  auto* message = PooledProtocol::Place<ProtocolExchangeKey>(modulusLength + exponentLength, nullptr,
                                                             modulusLength, exponentLength);
  if (!message) return nullptr;
  char* out = const_cast<char*>(message->Modulus());
  std::memcpy(out, modulus, modulusLength);
  std::memcpy(out + modulusLength, exponent, exponentLength);
  return message;
}

// ---- ProtocolExchangeKeyProxyRes

ProtocolExchangeKeyProxyRes::ProtocolExchangeKeyProxyRes(uint32_t keyLength, uint16_t resCode)
    : PooledProtocol(kUri, keyLength + 12, resCode), keyLength_(keyLength) {}

uint32_t ProtocolExchangeKeyProxyRes::Serialize(void*, uint32_t) {
  return SerializeNotImplemented("no implementation");
}

ProtocolBase* ProtocolExchangeKeyProxyRes::Clone() { return CloneBlock(*this, keyLength_); }

ProtocolBase* ProtocolExchangeKeyProxyRes::ParseFrom(const char* data, uint32_t length) {
  const uint16_t code = ParseProtocolHeader(data, length, nullptr);
  sox::Varstr key;
  if (code == kProtocolResOk) {
    // The key is a byte string of the body; like every byte string read, it is cut to the bytes present.
    key = ProtocolBody(data, length).pop_varstr_ptr();
  }
  return Place<ProtocolExchangeKeyProxyRes>(key.size(), key.data(), key.size(), code);
}

// ---- ProtocolMediaProxyDetectPing

ProtocolMediaProxyDetectPing::ProtocolMediaProxyDetectPing(ProtocolUri uri, uint32_t bufferSize,
                                                           uint32_t value1, uint32_t value2, uint32_t value3,
                                                           uint32_t value4,
                                                           const std::map<uint32_t, std::string>& texts)
    : FormProtocol(
          uri, bufferSize,
          RecordOf<PSignalProxyDetectPing, &PSignalProxyDetectPing::value1, &PSignalProxyDetectPing::value2,
                   &PSignalProxyDetectPing::value3, &PSignalProxyDetectPing::value4,
                   &PSignalProxyDetectPing::texts>(value1, value2, value3, value4, texts)) {}

uint32_t ProtocolMediaProxyDetectPing::PacketSize(const std::map<uint32_t, std::string>& texts) {
  uint64_t size = kProtocolHeaderSize + 20;
  for (const auto& [key, text] : texts) size += 6 + text.size();
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
}

ProtocolMediaProxyDetectPing* NewProtocolMediaProxyDetectPingRes(const ProtocolBase* received) {
  if (!received || received->GetUri() != ProtocolMediaProxyDetectPing::kUri) return nullptr;
  const auto* ping = dynamic_cast<const ProtocolMediaProxyDetectPing*>(received);
  if (!ping) return nullptr;
  try {
    PSignalProxyDetectPing record = ping->fields();
    record.texts.clear();
    if (auto it = ping->texts.find(0); it != ping->texts.end()) record.texts.insert(*it);
    core::Sender sender(ProtocolMediaProxyDetectPing::kAnswerUri, record);
    sender.finish();
    return static_cast<ProtocolMediaProxyDetectPing*>(
        ProtocolMediaProxyDetectPing::ParseFrom(sender.packetData(), sender.packetLength()));
  } catch (const sox::PackError&) {
    return nullptr;  // a text too long to answer with
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ---- ProtocolLeaveMediaProxy

ProtocolLeaveMediaProxy::ProtocolLeaveMediaProxy(ProtocolUri uri, uint32_t uid, uint32_t sid,
                                                 uint32_t joinedTime)
    : FormProtocol(uri, RecordOf<PLeaveMediaProxy, &PLeaveMediaProxy::uid, &PLeaveMediaProxy::sid,
                                 &PLeaveMediaProxy::joinedTime>(uid, sid, joinedTime)) {}

ProtocolLeaveMediaProxy* NewProtocolLeaveMediaProxy(uint32_t uid, uint32_t sid, uint32_t joinedTime,
                                                    bool udp) {
  return NewHeapProtocol<ProtocolLeaveMediaProxy>(
      udp ? ProtocolLeaveMediaProxy::kUdpUri : ProtocolLeaveMediaProxy::kTcpUri, uid, sid, joinedTime);
}

// ---- ProtocolMediaParam

ProtocolMediaParam::ProtocolMediaParam(uint32_t bufferSize, uint32_t value1, uint32_t value2,
                                       const std::map<uint16_t, uint32_t>& params)
    : FormProtocol(kUri, bufferSize,
                   RecordOf<PMediaParam, &PMediaParam::value1, &PMediaParam::value2, &PMediaParam::params>(
                       value1, value2, params)) {}
