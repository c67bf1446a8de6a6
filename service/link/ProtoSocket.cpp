#include "service/link/ProtoSocket.h"

#include <google/protobuf/stubs/logging.h>
#include <zlib.h>

#include <atomic>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "utils/codec/HashUtils.h"

namespace {

constexpr long kReadTag = 0;
constexpr const char* kHeartBeatTimeoutSelector = "heartBeatTimeout";

void protobufLogHandler(google::protobuf::LogLevel /*level*/, const char* filename, int line,
                        const std::string& message) {
  logError("ProtoSocket", "Protocol buffer log from file %s (line:%d), message:%s", filename, line,
           message.c_str());
}

void installProtobufLogHandlerOnce() {
  static std::atomic<bool> installed{false};
  if (!installed.exchange(true)) google::protobuf::SetLogHandler(&protobufLogHandler);
}

void putLengthWord(uint8_t* out, uint32_t word) {
  out[0] = static_cast<uint8_t>(word);
  out[1] = static_cast<uint8_t>(word >> 8);
  out[2] = static_cast<uint8_t>(word >> 16);
  out[3] = static_cast<uint8_t>(word >> 24);
}

uint32_t getLengthWord(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

}  // namespace

namespace protoframe {

std::optional<std::string> deflate(const std::string& plain) {
  z_stream zs{};
  if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) return std::nullopt;
  std::string out(deflateBound(&zs, static_cast<uLong>(plain.size())) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  zs.avail_in = static_cast<uInt>(plain.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // A full flush, then the end of the stream, as the front end's own writer does.
  bool ok = ::deflate(&zs, Z_FULL_FLUSH) == Z_OK;
  if (ok) {
    int rc = ::deflate(&zs, Z_FINISH);
    while (rc == Z_OK || (rc == Z_BUF_ERROR && zs.avail_out == 0)) {
      const size_t used = out.size() - zs.avail_out;
      out.resize(out.size() * 2);
      zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
      zs.avail_out = static_cast<uInt>(out.size() - used);
      rc = ::deflate(&zs, Z_FINISH);
    }
    ok = rc == Z_STREAM_END;
  }
  out.resize(out.size() - zs.avail_out);
  deflateEnd(&zs);
  if (!ok) return std::nullopt;
  return out;
}

std::optional<std::string> inflate(const uint8_t* data, size_t length, size_t maxOutput) {
  z_stream zs{};
  // 15 + 32: a zlib or a gzip stream, detected from its header.
  if (inflateInit2(&zs, 15 + 32) != Z_OK) return std::nullopt;
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(length);
  std::string out;
  char chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = ::inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const size_t produced = sizeof chunk - zs.avail_out;
    if (out.size() + produced > maxOutput) {
      rc = Z_MEM_ERROR;
      break;
    }
    out.append(chunk, produced);
    if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
      rc = Z_BUF_ERROR;  // truncated stream
      break;
    }
  }
  const bool complete = rc == Z_STREAM_END && zs.avail_in == 0;
  inflateEnd(&zs);
  if (!complete) return std::nullopt;
  return out;
}

std::optional<Body> encodeBody(const KvProtos::KvProto& proto) {
  if (!proto.IsInitialized()) return std::nullopt;
  Body body;
  if (!proto.SerializeToString(&body.bytes)) return std::nullopt;
  if (auto zipped = deflate(body.bytes); zipped && zipped->size() < body.bytes.size()) {
    body.bytes = std::move(*zipped);
    body.compressed = true;
  }
  return body;
}

platform::Bytes encodeFrame(const KvProtos::KvProto& proto) {
  platform::Bytes frame;
  auto body = encodeBody(proto);
  if (!body) return frame;
  frame.resize(4 + body->bytes.size());
  putLengthWord(frame.data(), static_cast<uint32_t>(body->bytes.size()) |
                                  (body->compressed ? kProtocolCompressionMask : 0u));
  std::memcpy(frame.data() + 4, body->bytes.data(), body->bytes.size());
  return frame;
}

bool decodeBody(const uint8_t* data, size_t length, bool compressed, KvProtos::KvProto* out) {
  // Parsed partially, then checked: the caller logs one line of its own for a frame it drops.
  if (compressed) {
    auto plain = inflate(data, length, kMaxInflatedLength);
    if (!plain) return false;
    return out->ParsePartialFromString(*plain) && out->IsInitialized();
  }
  return out->ParsePartialFromArray(data, static_cast<int>(length)) && out->IsInitialized();
}

}  // namespace protoframe

std::shared_ptr<ProtoSocket> ProtoSocket::create(ProtoSocketDelegate* delegate, const RSA_Helper* rsaHelper) {
  std::shared_ptr<ProtoSocket> sock(new ProtoSocket(delegate, rsaHelper));
  std::weak_ptr<ProtoSocket> weak = sock;
  platform::NotificationCenter::defaultCenter().addObserver(
      sock.get(), platform::kApplicationWillEnterForegroundNotification,
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->handleEnterForeground();
      });
  return sock;
}

ProtoSocket::ProtoSocket(ProtoSocketDelegate* delegate, const RSA_Helper* rsaHelper)
    : socket_(std::make_unique<platform::AsyncSocket>(static_cast<platform::AsyncSocketDelegate*>(this))),
      delegate_(delegate),
      rsaHelper_(rsaHelper) {
  socket_->setAutoDisconnectOnClosedReadStream(false);
  installProtobufLogHandlerOnce();
}

ProtoSocket::~ProtoSocket() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  platform::RunLoop::main().cancelPerforms(this);
  socket_->setDelegate(nullptr);
}

bool ProtoSocket::connectToHost(const std::string& host, uint16_t port) {
  platform::Error error;
  if (!socket_->connectToHost(host, port, &error)) {
    logError(__func__, "Failed to connect to %s:%d, %s", host.c_str(), port, error.description.c_str());
    return false;
  }
  return true;
}

void ProtoSocket::disconnect() { socket_->disconnect(); }

bool ProtoSocket::isConnected() const { return socket_->isConnected() && rc4Cipher_ != nullptr; }

std::string ProtoSocket::connectedHost() const { return socket_->connectedHost(); }

uint16_t ProtoSocket::connectedPort() const { return socket_->connectedPort(); }

bool ProtoSocket::needLogProtocol(uint32_t type) {
  return type != KvProtos::KvProto::SESSION_USER_INFO_REQ &&
         type != KvProtos::KvProto::SESSION_USER_INFO_ACK && type != KvProtos::KvProto::CARD_MICQUEUE_NOTIFY;
}

bool ProtoSocket::writeProto(const ProxyProtocol& protocol) {
  if (!isConnected()) {
    logError(__func__, "Failed to send protocol due to no proper connection");
    return false;
  }
  if (protocol.type() != ProxyProtocol::kTypeKvProto) {
    logError(__func__, "Unrecognized protocol type.");
    return false;
  }
  return writeKvProto(protocol.kvProto());
}

bool ProtoSocket::writeKvProto(const KvProtos::KvProto& proto) {
  if (!socket_->isConnected()) {
    logError(__func__, "Failed to send protocol, the socket is disconnected");
    return false;
  }
  const int type = proto.has_type() ? static_cast<int>(proto.type()) : 0;
  if (!proto.IsInitialized()) {
    // Serialising would trip the runtime's fatal check: refuse instead, reporting it as the runtime's
    // check and the serialiser's failure would be.
    protobufLogHandler(google::protobuf::LOGLEVEL_ERROR, __FILE__, __LINE__,
                       "Can't serialize message of type \"" + proto.GetTypeName() +
                           "\" because it is missing required fields: " + proto.InitializationErrorString());
    logError(__func__, "Exception catched during serializing the protocol, uri:%d", type);
    logError(__func__, "Failed to serialize proto, uri:%d", type);
    return false;
  }
  auto body = protoframe::encodeBody(proto);
  if (!body) {
    logError(__func__, "Failed to serialize protocol, uri:%d, protocol size:%d", type,
             static_cast<int>(proto.ByteSizeLong()));
    logError(__func__, "Failed to serialize proto, uri:%d", type);
    return false;
  }
  platform::Bytes word(4);
  putLengthWord(word.data(), static_cast<uint32_t>(body->bytes.size()) |
                                 (body->compressed ? protoframe::kProtocolCompressionMask : 0u));
  platform::Bytes data(body->bytes.begin(), body->bytes.end());
  if (rc4Cipher_) {
    rc4Cipher_->encipher(word.data(), word.size());
    rc4Cipher_->encipher(data.data(), data.size());
  }
  socket_->writeData(std::move(word), kReadTag);
  socket_->writeData(std::move(data), kReadTag);
  if (needLogProtocol(static_cast<uint32_t>(type)))
    logDebug(__func__, "Sent protocol, uri:%d, length:%d%s", type, static_cast<int>(body->bytes.size()),
             body->compressed ? ", compressed" : "");
  return true;
}

void ProtoSocket::writeHeatBeat() {
  if (!isConnected()) return;
  KvProtos::KvProto proto;
  proto.set_type(KvProtos::KvProto::HEART_BEAT_REQ);
  writeKvProto(proto);
  auto& loop = platform::RunLoop::main();
  loop.cancelPerforms(this);
  std::weak_ptr<ProtoSocket> weak = weak_from_this();
  loop.performAfter(this,
                    platform::Selector(kHeartBeatTimeoutSelector,
                                       [weak] {
                                         if (auto self = weak.lock()) self->heartBeatTimeout();
                                       }),
                    kHeartBeatTimeout);
}

void ProtoSocket::handleEnterForeground() {
  if (isConnected()) writeHeatBeat();
}

void ProtoSocket::heartBeatTimeout() {
  logInfo(__func__, "Heartbeat to %s:%d not acknowledged, disconnecting", connectedHost().c_str(),
          connectedPort());
  disconnect();
}

void ProtoSocket::readLengthWord() {
  protoLength_ = 0;
  socket_->readDataToLength(4, kReadTag);
}

void ProtoSocket::socketDidConnectToHost(platform::AsyncSocket& /*sock*/, const std::string& /*host*/,
                                         uint16_t /*port*/) {
  auto keep = shared_from_this();
  if (!rsaHelper_) {
    logError(__func__, "Rsa helper is needed to compose ExchangeKeyReq message");
    disconnect();
    return;
  }
  const auto key = rsaHelper_->exportPublicKey();
  KvProtos::KvProto proto;
  proto.set_type(KvProtos::KvProto::EXCHANGE_KEY_REQ);
  auto* req = proto.mutable_exchange_key_req();
  req->set_public_exponent(key.exponent.data(), key.exponent.size());
  req->set_modulus(key.modulus.data(), key.modulus.size());
  writeKvProto(proto);
  readLengthWord();
}

void ProtoSocket::socketDidReadData(platform::AsyncSocket& /*sock*/, const platform::Bytes& bytes,
                                    long /*tag*/) {
  if (!socket_->isConnected()) return;
  auto keep = shared_from_this();
  platform::Bytes data = bytes;
  if (rc4Cipher_) rc4Cipher_->decipher(data.data(), data.size());

  if (protoLength_ == 0) {
    if (data.size() != 4) return;
    const uint32_t word = getLengthWord(data.data());
    const uint32_t length = word & ~protoframe::kProtocolCompressionMask;
    if (length == 0) {
      // Every envelope carries its type, so an empty body comes from no conforming peer: skip it.
      logError(__func__, "Dropped an empty frame from %s:%d", connectedHost().c_str(), connectedPort());
      readLengthWord();
      return;
    }
    if (length > protoframe::kMaxBodyLength) {
      // Past the cap the stream cannot be trusted (or followed): close.
      logError(__func__, "Frame of %u bytes from %s:%d exceeds the limit, disconnecting", length,
               connectedHost().c_str(), connectedPort());
      disconnect();
      return;
    }
    protoLength_ = word;
    socket_->readDataToLength(length, kReadTag);
    return;
  }

  const bool compressed = (protoLength_ & protoframe::kProtocolCompressionMask) != 0;
  KvProtos::KvProto proto;
  const bool parsed = protoframe::decodeBody(data.data(), data.size(), compressed, &proto);
  readLengthWord();
  if (!parsed) {
    // A frame that is not a complete envelope is dropped: an absent field must never read as a default.
    if (compressed)
      logError(__func__, "Failed to parse the compressed protocol, the protocol data length is %d",
               static_cast<int>(data.size()));
    else
      logError(__func__, "Failed to parse the protocol, the protocol data length is %d",
               static_cast<int>(data.size()));
    return;
  }
  if (needLogProtocol(static_cast<uint32_t>(proto.type())))
    logDebug(__func__, "Received protocol, uri:%d, length:%d%s", static_cast<int>(proto.type()),
             static_cast<int>(data.size()), compressed ? ", compressed" : "");
  didRecieveKvProtocol(proto);
}

void ProtoSocket::socketDidCloseReadStream(platform::AsyncSocket& /*sock*/) { disconnect(); }

void ProtoSocket::socketDidDisconnect(platform::AsyncSocket& /*sock*/,
                                      const std::optional<platform::Error>& error) {
  auto keep = shared_from_this();
  platform::RunLoop::main().cancelPerforms(this);
  if (rc4Cipher_) {
    protoLength_ = 0;
    rc4Cipher_.reset();
    if (delegate_) delegate_->onSocketDidDisconnect(*this);
    logInfo(__func__, "ProtoSocket is disconnected, error:%s", error ? error->description.c_str() : "(null)");
  }
}

void ProtoSocket::didRecieveKvProtocol(const KvProtos::KvProto& proto) {
  switch (proto.type()) {
    case KvProtos::KvProto::EXCHANGE_KEY_ACK:
      didRecieveExchangeKeyAck(proto);
      break;
    case KvProtos::KvProto::HEART_BEAT_REQ:
      didRecieveHeartBeatReq(proto);
      break;
    case KvProtos::KvProto::HEART_BEAT_ACK:
      didRecieveHeartBeatAck(proto);
      break;
    default:
      if (delegate_) delegate_->onSocket(*this, ProxyProtocol::protocolWithKvProto(proto));
      break;
  }
}

void ProtoSocket::didRecieveExchangeKeyAck(const KvProtos::KvProto& proto) {
  const std::string host = connectedHost();
  const uint16_t port = connectedPort();
  if (!proto.has_exchange_key_ack() || proto.exchange_key_ack().result() != 0 ||
      !proto.exchange_key_ack().has_encrypted_key()) {
    logError(__func__, "Failed to exchange key with %s:%d", host.c_str(), port);
    disconnect();
    return;
  }
  const std::string& encrypted = proto.exchange_key_ack().encrypted_key();
  auto key = rsaHelper_ ? rsaHelper_->decryptSessionKey(platform::Bytes(encrypted.begin(), encrypted.end()))
                        : std::nullopt;
  if (!key) {
    logError(__func__, "Failed to decrypt rc4 key");
    disconnect();
    return;
  }
  logInfo(__func__, "ProtoSocket to %s:%d is connected", host.c_str(), port);
  rc4Cipher_ = std::make_unique<CSecurityCipher>(*key);
  std::fill(key->begin(), key->end(), 0);
  if (delegate_) delegate_->onSocket(*this, host, port);
}

void ProtoSocket::didRecieveHeartBeatReq(const KvProtos::KvProto& proto) {
  KvProtos::KvProto answer;
  answer.set_type(KvProtos::KvProto::HEART_BEAT_ACK);
  if (proto.has_heart_beat_req()) {
    const auto& req = proto.heart_beat_req();
    auto* ack = answer.mutable_heart_beat_ack();
    if (req.has_number()) ack->set_number(req.number());
    if (req.has_blob()) {
      const platform::Bytes digest = dataForMD5(platform::Bytes(req.blob().begin(), req.blob().end()));
      ack->set_blob(digest.data(), digest.size());
    }
  }
  writeKvProto(answer);
}

void ProtoSocket::didRecieveHeartBeatAck(const KvProtos::KvProto& /*proto*/) {
  platform::RunLoop::main().cancelPerforms(this, kHeartBeatTimeoutSelector);
}
