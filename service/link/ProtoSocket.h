#pragma once
// One TCP connection of the front-end link: the RSA and RC4 key exchange, then enciphered, framed and
// compressed envelopes, and the heartbeats.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kivo_cs.pb.h"
#include "platform/core/Types.h"
#include "platform/net/AsyncSocket.h"
#include "service/link/LinkCrypto.h"
#include "service/link/LinkFrames.h"
#include "service/link/ProxyProtocol.h"

class ProtoSocket;

// What a link socket reports. Every operation is optional. Calls come on the main loop.
class ProtoSocketDelegate {
 public:
  virtual ~ProtoSocketDelegate() = default;
  // The key exchange has succeeded: the socket is connected.
  virtual void onSocket(ProtoSocket& /*sock*/, const std::string& /*host*/, uint16_t /*port*/) {}
  // A socket that had been connected lost its connection.
  virtual void onSocketDidDisconnect(ProtoSocket& /*sock*/) {}
  // An envelope arrived that is not one of the socket's own key-exchange or heartbeat messages.
  virtual void onSocket(ProtoSocket& /*sock*/, const std::shared_ptr<ProxyProtocol>& /*protocol*/) {}
};

// One TCP connection to the session front end. As soon as TCP is up it sends its RSA public key and
// waits for the enciphered RC4 key; from then on it counts as connected and ciphers every byte. It frames
// and compresses envelopes, answers the server's heartbeats and sends its own on request. One socket
// lives through one connection; the link makes new ones.
//
// Main thread only. Always held by shared_ptr (make with create()).
class ProtoSocket : public std::enable_shared_from_this<ProtoSocket>, private platform::AsyncSocketDelegate {
 public:
  static constexpr double kHeartBeatTimeout = 5.0;
  // How long the answer to a request counts as on its way (platform::InFlight): a server that is there
  // answers well within it, and a request no server answers keeps nobody waiting longer.
  static constexpr double kAnswerTimeout = 1.0;

  static std::shared_ptr<ProtoSocket> create(ProtoSocketDelegate* delegate = nullptr,
                                             const RSA_Helper* rsaHelper = nullptr);
  ~ProtoSocket() override;
  ProtoSocket(const ProtoSocket&) = delete;
  ProtoSocket& operator=(const ProtoSocket&) = delete;

  // Starts a TCP connection with no time-out of its own; false when the attempt did not start.
  bool connectToHost(const std::string& host, uint16_t port);
  // Closes the connection; the disconnect handling follows on a later turn.
  void disconnect();
  // True only while TCP is up and the key exchange has succeeded.
  bool isConnected() const;
  std::string connectedHost() const;
  uint16_t connectedPort() const;

  // Sends one message; false when not connected, of an unknown kind, or when it cannot be serialised.
  // A request is owed its answer (platform::InFlight) until the answer comes, kAnswerTimeout passes or
  // the connection ends: a FOO_REQ is answered by a FOO_ACK, a social FooReq carried in transmitted data
  // by a transmit notice of the social FooAck; other messages, and requests of no answer of that name, owe
  // nothing.
  bool writeProto(const ProxyProtocol& protocol);
  // Frames and sends one envelope (in clear before the key exchange); false when TCP is down or the
  // envelope cannot be serialised.
  bool writeKvProto(const KvProtos::KvProto& proto);
  // Sends a heartbeat request and (re)arms the 5-second acknowledgement time-out; only when connected.
  void writeHeatBeat();
  // Sends a heartbeat when connected (the application is about to enter the foreground).
  void handleEnterForeground();

  // Whether an envelope of this type is worth a trace line (session user info and mic-queue cards are
  // too frequent).
  static bool needLogProtocol(uint32_t type);

  ProtoSocketDelegate* delegate() const { return delegate_; }
  void setDelegate(ProtoSocketDelegate* delegate) { delegate_ = delegate; }
  const RSA_Helper* rsaHelper() const { return rsaHelper_; }
  void setRsaHelper(const RSA_Helper* rsaHelper) { rsaHelper_ = rsaHelper; }

 private:
  ProtoSocket(ProtoSocketDelegate* delegate, const RSA_Helper* rsaHelper);

  // platform::AsyncSocketDelegate
  void socketDidConnectToHost(platform::AsyncSocket& sock, const std::string& host, uint16_t port) override;
  void socketDidReadData(platform::AsyncSocket& sock, const platform::Bytes& data, long tag) override;
  void socketDidCloseReadStream(platform::AsyncSocket& sock) override;
  void socketDidDisconnect(platform::AsyncSocket& sock, const std::optional<platform::Error>& error) override;

  void didRecieveKvProtocol(const std::shared_ptr<ProxyProtocol>& protocol);
  void didRecieveExchangeKeyAck(const KvProtos::KvProto& proto);
  void didRecieveHeartBeatReq(const KvProtos::KvProto& proto);
  void didRecieveHeartBeatAck(const KvProtos::KvProto& proto);
  void heartBeatTimeout();
  void readLengthWord();

  std::unique_ptr<platform::AsyncSocket> socket_;
  uint32_t protoLength_ = 0;
  std::unique_ptr<CSecurityCipher> rc4Cipher_;
  protoframe::FrameWriter writer_;
  protoframe::FrameReader reader_;
  ProtoSocketDelegate* delegate_ = nullptr;
  const RSA_Helper* rsaHelper_ = nullptr;
};
