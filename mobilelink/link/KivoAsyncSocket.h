#pragma once
// A TCP connection to a server of the mobile link, worked on the socket thread "kivocall-net". It frames the stream into packets by
// the header's length word and, with ciphering on, first runs the key exchange: it sends a fresh RSA
// public key of its own, receives an RC4 session key enciphered to it, and from then on passes every byte
// in both directions through RC4.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/core/Types.h"

class KivoSockEnv;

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

// Socket events, on the socket thread. The socket is kept alive for the length of each call.
class KivoAsyncSocketDelegate {
 public:
  virtual ~KivoAsyncSocketDelegate() = default;
  virtual void kivosockConnected(KivoAsyncSocket& sock) = 0;
  virtual void kivosockConnectFail(KivoAsyncSocket& sock) = 0;
  virtual void kivosockDisconnected(KivoAsyncSocket& sock) = 0;
  // One whole packet, header included, deciphered.
  virtual void kivosock(KivoAsyncSocket& sock, const platform::Bytes& packet) = 0;
};

// Hands a socket's events on from the socket thread to the queue where its owner's state lives, keeping the
// socket alive until the owner has seen them. The owners' queue is given to it: the link managers' is the
// link loop (LinkQueue::post), on the request thread once the SDK has installed it.
class SockEventForwarder : public KivoAsyncSocketDelegate, public std::enable_shared_from_this<SockEventForwarder> {
 public:
  using Poster = std::function<void(platform::Block)>;
  static std::shared_ptr<SockEventForwarder> create(KivoAsyncSocketDelegate* owner, Poster ownersQueue);
  SockEventForwarder(KivoAsyncSocketDelegate* owner, Poster ownersQueue)
      : owner_(owner), queue_(std::move(ownersQueue)) {}
  // On the owner's queue: no event reaches the owner afterwards.
  void detach() { owner_ = nullptr; }

  void kivosockConnected(KivoAsyncSocket& sock) override;
  void kivosockConnectFail(KivoAsyncSocket& sock) override;
  void kivosockDisconnected(KivoAsyncSocket& sock) override;
  void kivosock(KivoAsyncSocket& sock, const platform::Bytes& packet) override;

 private:
  void forward(KivoAsyncSocket& sock, std::function<void(KivoAsyncSocketDelegate&, KivoAsyncSocket&)> event);

  KivoAsyncSocketDelegate* owner_;  // touched only on the owner's queue
  Poster queue_;
};

class KivoAsyncSocket : public std::enable_shared_from_this<KivoAsyncSocket> {
  friend class KivoSockEnv;

 public:
  enum Status : int32_t { kReady = 0, kConnecting = 1, kConnectFailed = 2, kExchangeFailed = 3, kExchanging = 4 };
  // Longest packet accepted from a server; a longer length word (or one below the header) drops the link.
  static constexpr uint32_t kMaxPacketLength = 4u * 1024 * 1024;
  // Longest key-exchange answer gathered: far above the 76 bytes that the answer to a 512-bit key takes.
  static constexpr uint32_t kMaxExchangeAnswerLength = 1024;

  static std::shared_ptr<KivoAsyncSocket> initWithHost(const std::string& host, int32_t port);
  ~KivoAsyncSocket();
  KivoAsyncSocket(const KivoAsyncSocket&) = delete;
  KivoAsyncSocket& operator=(const KivoAsyncSocket&) = delete;

  void setEnableCrypt(bool on);
  bool enableCrypt() const { return enableCrypt_; }
  // The listener, called on the socket thread. Once this returns, no call to the earlier listener is
  // running or follows. The shared form keeps the listener alive as long as the socket.
  void setDataDelegate(KivoAsyncSocketDelegate* delegate);
  void setDataDelegate(std::shared_ptr<KivoAsyncSocketDelegate> delegate);

  // From any thread: the work is handed to the socket thread and the call returns at once.
  void connect();
  void sendData(const platform::Bytes& packet);
  // Closes without telling the delegate: the listener is cleared before the call returns.
  void disconnect();

  const std::string& host() const { return host_; }
  int32_t port() const { return port_; }
  int32_t status() const { return status_.load(); }
  std::string description() const;
  // The public key this connection offered in its key exchange (empty before).
  platform::Bytes offeredPublicKey() const EXCLUDES(keyMutex_);

 private:
  KivoAsyncSocket(std::string host, int32_t port);
  // Runs a block on the socket thread with the socket kept alive.
  void onSocketThread(void (KivoAsyncSocket::*work)());
  void connectNow();
  // The socket thread that holds this socket is stuck and replaced (called before the new thread gets any
  // work): from now on no thread but the stuck one, finishing what it is in, touches the connection, and
  // the descriptor is closed when the socket is dropped.
  void freeze();
  // On the new socket thread: tells the listener the connection is lost.
  void reportReplacedThread();
  void closeNow() { closeFd(); }
  void sendNow(const platform::Bytes& packet);
  // The descriptor belongs to a socket thread that has since stopped: forget it without touching a loop.
  bool abandonIfStale();
  template <class F>
  void tell(F&& call);
  void onConnectReady();
  void onConnected();
  void onReadable();
  void onWritable();
  void sendExchangeKey();
  // Gathers the key-exchange answer across reads, then processes it.
  void gatherExchangeKeyRes(const uint8_t* data, size_t length);
  void processExchangeKeyRes(const uint8_t* data, size_t length);
  void exchangeFailed();
  // Deciphers (in place) and frames bytes received after the key exchange.
  void receiveCiphered(uint8_t* data, size_t length);
  // false when the stream must be dropped
  bool frame(const uint8_t* data, size_t length);
  void lost(const char* why);
  void closeFd();
  void updateWatch();
  void writeRaw(const platform::Bytes& bytes);

  std::string host_;
  int32_t port_;
  bool enableCrypt_ = false;
  std::atomic<int32_t> status_{kReady};
  std::atomic<bool> frozen_{false};
  PacketFramer recvBuf_;
  platform::Bytes exchangeBuf_;  // the key-exchange answer so far
  std::unique_ptr<Rc4Stream> rc4Enc_;
  std::unique_ptr<Rc4Stream> rc4Dec_;
  std::unique_ptr<WireRsaKey> rsa_;
  mutable platform::Mutex keyMutex_;
  platform::Bytes offeredKey_ GUARDED_BY(keyMutex_);
  // Held while the listener is called, so that clearing it waits for a call in progress. Recursive: the
  // listener may disconnect or replace itself from inside its call, on the socket thread.
  platform::RecursiveMutex delegateMutex_;
  KivoAsyncSocketDelegate* dataDelegate_ GUARDED_BY(delegateMutex_) = nullptr;
  std::shared_ptr<KivoAsyncSocketDelegate> keptDelegate_ GUARDED_BY(delegateMutex_);

  // The socket thread whose loop watches the descriptor (all below is touched only there).
  std::weak_ptr<KivoSockEnv> env_;
  uint64_t envGeneration_ = 0;
  platform::RunLoop* loop_ = nullptr;

  int fd_ = -1;
  bool connected_ = false;
  platform::RunLoop::Id watch_ = 0;
  platform::RunLoop::Id connectTimer_ = 0;
  platform::Bytes writeBuf_;
};
