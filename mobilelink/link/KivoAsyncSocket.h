#pragma once
// A TCP connection to a server of the mobile link on the main loop. It frames the stream into packets by
// the header's length word and, with ciphering on, first runs the key exchange: it sends a fresh RSA
// public key of its own, receives an RC4 session key enciphered to it, and from then on passes every byte
// in both directions through RC4.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/core/Types.h"

class KivoAsyncSocket;
class Rc4Stream;

// Splits a deciphered received stream into packets by the header's length word (with its top bit set,
// the length is bits 4 to 15 of the word).
class PacketFramer {
 public:
  // Appends the bytes and hands on every whole packet in order; false when a length word lies outside
  // [10, maxLength] (the stream cannot be read on). A handler may stop the framing with stop().
  bool feed(const uint8_t* data, size_t length, uint32_t maxLength,
            const std::function<void(const platform::Bytes&)>& deliver);
  void stop() { stopped_ = true; }
  size_t buffered() const { return buf_.size(); }

 private:
  platform::Bytes buf_;
  bool stopped_ = false;
};
class WireRsaKey;

// Socket events, on the main loop. The socket is kept alive for the length of each call.
class KivoAsyncSocketDelegate {
 public:
  virtual ~KivoAsyncSocketDelegate() = default;
  virtual void kivosockConnected(KivoAsyncSocket& sock) = 0;
  virtual void kivosockConnectFail(KivoAsyncSocket& sock) = 0;
  virtual void kivosockDisconnected(KivoAsyncSocket& sock) = 0;
  // One whole packet, header included, deciphered.
  virtual void kivosock(KivoAsyncSocket& sock, const platform::Bytes& packet) = 0;
};

class KivoAsyncSocket : public std::enable_shared_from_this<KivoAsyncSocket> {
 public:
  enum Status : int32_t { kReady = 0, kConnecting = 1, kConnectFailed = 2, kExchangeFailed = 3, kExchanging = 4 };
  // Longest packet accepted from a server; a longer length word (or one below the header) drops the link.
  static constexpr uint32_t kMaxPacketLength = 4u * 1024 * 1024;

  static std::shared_ptr<KivoAsyncSocket> initWithHost(const std::string& host, int32_t port);
  ~KivoAsyncSocket();
  KivoAsyncSocket(const KivoAsyncSocket&) = delete;
  KivoAsyncSocket& operator=(const KivoAsyncSocket&) = delete;

  void setEnableCrypt(bool on);
  bool enableCrypt() const { return enableCrypt_; }
  void setDataDelegate(KivoAsyncSocketDelegate* delegate) { dataDelegate_ = delegate; }

  void connect();
  void sendData(const platform::Bytes& packet);
  // Closes without telling the delegate.
  void disconnect();

  const std::string& host() const { return host_; }
  int32_t port() const { return port_; }
  int32_t status() const { return status_; }
  std::string description() const;
  // The public key this connection offered in its key exchange (empty before).
  const platform::Bytes& offeredPublicKey() const { return offeredKey_; }

 private:
  KivoAsyncSocket(std::string host, int32_t port);
  void onConnectReady();
  void onConnected();
  void onReadable();
  void onWritable();
  void sendExchangeKey();
  void processExchangeKeyRes(const uint8_t* data, size_t length);
  // false when the stream must be dropped
  bool frame(const uint8_t* data, size_t length);
  void lost(const char* why);
  void closeFd();
  void updateWatch();
  void writeRaw(const platform::Bytes& bytes);

  std::string host_;
  int32_t port_;
  bool enableCrypt_ = false;
  int32_t status_ = kReady;
  PacketFramer recvBuf_;
  std::unique_ptr<Rc4Stream> rc4Enc_;
  std::unique_ptr<Rc4Stream> rc4Dec_;
  std::unique_ptr<WireRsaKey> rsa_;
  platform::Bytes offeredKey_;
  KivoAsyncSocketDelegate* dataDelegate_ = nullptr;

  int fd_ = -1;
  bool connected_ = false;
  platform::RunLoop::Id watch_ = 0;
  platform::RunLoop::Id connectTimer_ = 0;
  platform::Bytes writeBuf_;
};
