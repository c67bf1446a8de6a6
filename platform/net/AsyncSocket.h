#pragma once
// A TCP connection on the main loop with its delegate (connect with a time-out, reads of exactly N bytes,
// ordered writes), on which the service link's protocol socket talks to the servers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Types.h"
#include "platform/foundation/Error.h"

namespace platform {

inline constexpr const char* kAsyncSocketErrorDomain = "AsyncSocketErrorDomain";
// Failures of host name resolution; the code is the resolver's (getaddrinfo) code.
inline constexpr const char* kAsyncSocketResolveErrorDomain = "AsyncSocketResolveErrorDomain";

enum AsyncSocketErrorCode : int {
  kAsyncSocketBadConfigError = 1,      // connecting while connecting or connected
  kAsyncSocketBadParamError = 2,       // no host
  kAsyncSocketConnectTimeoutError = 3,
  kAsyncSocketClosedError = 7,         // the peer closed the connection
};

class AsyncSocket;

// What a socket reports. Every operation is optional. Calls come on the main loop, one at a time, each on
// its own turn: never from inside a call the owner made on the socket.
class AsyncSocketDelegate {
 public:
  virtual ~AsyncSocketDelegate() = default;
  virtual void socketDidConnectToHost(AsyncSocket& /*sock*/, const std::string& /*host*/, uint16_t /*port*/) {}
  // One read completed with exactly the bytes asked for.
  virtual void socketDidReadData(AsyncSocket& /*sock*/, const Bytes& /*data*/, long /*tag*/) {}
  // One block was handed completely to the system.
  virtual void socketDidWriteData(AsyncSocket& /*sock*/, long /*tag*/) {}
  // The peer finished sending; only when the socket does not disconnect by itself on that.
  virtual void socketDidCloseReadStream(AsyncSocket& /*sock*/) {}
  // A socket that was connecting or connected is closed: by disconnect() (no error), a failed or timed-out
  // connect, the peer closing, or an error of the connection.
  virtual void socketDidDisconnect(AsyncSocket& /*sock*/, const std::optional<Error>& /*error*/) {}
};

// A TCP connection on the main loop: non-blocking connect to a host and port, reads of exactly N bytes
// completed in the order asked, writes sent in the order given. Host names are resolved at once (numeric
// addresses without any lookup), so names other than numeric ones and "localhost" may hold the caller.
// While it connects, and for each request whose writer says so until its answer, the peer owes it an
// answer (platform::InFlight).
// Main thread only. Destroying the socket closes it without telling the delegate.
class AsyncSocket {
 public:
  explicit AsyncSocket(AsyncSocketDelegate* delegate = nullptr);
  ~AsyncSocket();
  AsyncSocket(const AsyncSocket&) = delete;
  AsyncSocket& operator=(const AsyncSocket&) = delete;

  // Calls already queued for the delegate go to whichever delegate is set when they run.
  void setDelegate(AsyncSocketDelegate* delegate);
  AsyncSocketDelegate* delegate() const;

  // When the peer finishes sending: disconnect with kAsyncSocketClosedError (true, the default) or tell
  // socketDidCloseReadStream and stay connected for writing (false).
  bool autoDisconnectOnClosedReadStream() const;
  void setAutoDisconnectOnClosedReadStream(bool on);

  // Starts connecting; true when the attempt started. Its outcome is socketDidConnectToHost or
  // socketDidDisconnect with the error. False, with *error filled, while connecting or connected, for an
  // empty host or one that does not resolve. A timeout <= 0 means none.
  bool connectToHost(const std::string& host, uint16_t port, Error* error = nullptr);
  bool connectToHost(const std::string& host, uint16_t port, double timeout, Error* error = nullptr);

  // Queues a read of exactly `length` bytes (ignored for 0, or while neither connecting nor connected).
  void readDataToLength(size_t length, long tag);
  // Queues a block to send (ignored when empty, or while neither connecting nor connected).
  void writeData(Bytes data, long tag);
  // Answers the peer owes (platform::InFlight), for an owner that asks and answers in messages of its
  // own: a request just written owes `count` answers of `kind` (the owner's name for what answers it),
  // each due within `seconds` of the clock; the reader of a whole answer says that one of its kind came
  // (false when none was owed: a push). Each is owed until then, until its time passes or the connection
  // ends (or the peer finishes sending). Owing is ignored while neither connecting nor connected.
  void oweAnswer(uint64_t kind, double seconds, int count = 1);
  bool answerCame(uint64_t kind);
  // Closes at once, dropping queued reads and writes; socketDidDisconnect follows without an error when
  // the socket was connecting or connected.
  void disconnect();

  bool isConnected() const;
  bool isDisconnected() const;
  // The peer while connected (numeric address text), else empty and 0.
  std::string connectedHost() const;
  uint16_t connectedPort() const;
  std::string localHost() const;
  uint16_t localPort() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform
