#include "service/link/ProtoSocket.h"

#include <google/protobuf/stubs/logging.h>

#include <atomic>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/link/LinkAnswers.h"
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

}  // namespace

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
  platform::assertMainThread();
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
  platform::assertMainThread();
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
  platform::assertMainThread();
  if (!socket_->isConnected()) {
    logError(__func__, "Failed to send protocol, the socket is disconnected");
    return false;
  }
  const int type = proto.has_type() ? static_cast<int>(proto.type()) : 0;
  platform::Bytes frame;
  bool compressed = false;
  if (!writer_.writeFrame(proto, rc4Cipher_.get(), &frame, &compressed)) {
    if (!proto.IsInitialized()) {
      // Serialising would trip the runtime's fatal check, so the writer refused: report it as the
      // runtime's check and the serialiser's failure would be.
      protobufLogHandler(
          google::protobuf::LOGLEVEL_ERROR, __FILE__, __LINE__,
          "Can't serialize message of type \"" + proto.GetTypeName() +
              "\" because it is missing required fields: " + proto.InitializationErrorString());
      logError(__func__, "Exception catched during serializing the protocol, uri:%d", type);
    } else {
      logError(__func__, "Failed to serialize protocol, uri:%d, protocol size:%d", type,
               static_cast<int>(proto.ByteSizeLong()));
    }
    logError(__func__, "Failed to serialize proto, uri:%d", type);
    return false;
  }
  const int length = static_cast<int>(frame.size() - 4);
  // The length word and the body in one write.
  socket_->writeData(std::move(frame), kReadTag);
  if (const uint64_t answer = linkanswers::owedFor(proto)) socket_->oweAnswer(answer, kAnswerTimeout);
  if (needLogProtocol(static_cast<uint32_t>(type)))
    logDebug(__func__, "Sent protocol, uri:%d, length:%d%s", type, length, compressed ? ", compressed" : "");
  return true;
}

void ProtoSocket::writeHeatBeat() {
  platform::assertMainThread();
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
  platform::assertMainThread();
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
  platform::assertMainThread();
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
  platform::assertMainThread();
  if (!socket_->isConnected()) return;
  auto keep = shared_from_this();

  if (protoLength_ == 0) {
    if (bytes.size() != 4) return;
    uint8_t wordBytes[4];
    std::memcpy(wordBytes, bytes.data(), 4);
    if (rc4Cipher_) rc4Cipher_->decipher(wordBytes, 4);
    const uint32_t word = protoframe::getLengthWord(wordBytes);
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
  // Parsed straight into the message handed on: no copy of the envelope.
  auto protocol = ProxyProtocol::protocolFilledBy([&](KvProtos::KvProto* out) {
    return reader_.readBody(bytes.data(), bytes.size(), compressed, rc4Cipher_.get(), out);
  });
  readLengthWord();
  if (!protocol) {
    // A frame that is not a complete envelope is dropped: an absent field must never read as a default.
    if (compressed)
      logError(__func__, "Failed to parse the compressed protocol, the protocol data length is %d",
               static_cast<int>(bytes.size()));
    else
      logError(__func__, "Failed to parse the protocol, the protocol data length is %d",
               static_cast<int>(bytes.size()));
    return;
  }
  const KvProtos::KvProto& proto = protocol->kvProto();
  socket_->answerCame(linkanswers::kindOf(proto));
  if (needLogProtocol(static_cast<uint32_t>(proto.type())))
    logDebug(__func__, "Received protocol, uri:%d, length:%d%s", static_cast<int>(proto.type()),
             static_cast<int>(bytes.size()), compressed ? ", compressed" : "");
  didRecieveKvProtocol(protocol);
}

void ProtoSocket::socketDidCloseReadStream(platform::AsyncSocket& /*sock*/) { disconnect(); }

void ProtoSocket::socketDidDisconnect(platform::AsyncSocket& /*sock*/,
                                      const std::optional<platform::Error>& error) {
  platform::assertMainThread();
  auto keep = shared_from_this();
  platform::RunLoop::main().cancelPerforms(this);
  if (rc4Cipher_) {
    protoLength_ = 0;
    rc4Cipher_.reset();
    if (delegate_) delegate_->onSocketDidDisconnect(*this);
    logInfo(__func__, "ProtoSocket is disconnected, error:%s", error ? error->description.c_str() : "(null)");
  }
}

void ProtoSocket::didRecieveKvProtocol(const std::shared_ptr<ProxyProtocol>& protocol) {
  const KvProtos::KvProto& proto = protocol->kvProto();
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
      if (delegate_) delegate_->onSocket(*this, protocol);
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
