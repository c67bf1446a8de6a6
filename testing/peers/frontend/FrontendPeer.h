#pragma once
// The loopback session front end every front-end service of the tests and kivo-peers runs on: the link's
// frames, key exchange and RC4, heartbeats, handlers by envelope type and a record of what clients sent.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kivo_cs.pb.h"

namespace kivotest {

class FrontendPeer;

// How one envelope (or batch) leaves the peer.
struct FrontendSendOptions {
  enum class Compression { Auto, Never, Always };
  // Auto compresses when the zlib stream is strictly shorter than the plain serialisation.
  Compression compression = Compression::Auto;
  int delayMs = 0;       // wait before sending (real time, the peer's own clock)
  size_t chunkSize = 0;  // > 0: write the bytes in pieces of this size ...
  int chunkDelayMs = 0;  // ... with this pause between pieces
};

// What the peer does with a client's key-exchange request.
struct FrontendKeyExchange {
  enum class Action { Answer, Drop, Close };
  Action action = Action::Answer;
  int delayMs = 0;
  int result = 0;         // the answer's result code
  size_t keyLength = 16;  // length of the RC4 key enciphered to the client (only 16 is right)
  bool omitKey = false;   // leave the enciphered key out of the answer
};

// One client connection as the front end sees it. Handlers receive it by reference, on the peer's
// thread; tests name it by id() through the FrontendPeer calls.
class FrontendSession {
 public:
  uint64_t id() const { return id_; }
  uint16_t localPort() const { return localPort_; }    // the peer's port the client came in on
  uint16_t remotePort() const { return remotePort_; }  // the client's own port
  bool isKeyed() const { return keyed_; }
  bool isOpen() const { return open_; }

  // Sends one envelope (RC4-ciphered once keyed), subject to the peer's drop and delay rules for its type.
  void send(const KvProtos::KvProto& proto, const FrontendSendOptions& options = {});
  // Several envelopes in one write.
  void sendBatch(const std::vector<KvProtos::KvProto>& protos, const FrontendSendOptions& options = {});
  // Raw bytes (passed through the cipher once keyed): malformed frames for the client's tests.
  void sendRaw(const std::string& bytes, const FrontendSendOptions& options = {});
  // Closes the connection (after what was queued before without delay).
  void close();

 private:
  friend class FrontendPeer;
  FrontendSession(FrontendPeer* peer, uint64_t id, uint16_t localPort, uint16_t remotePort)
      : peer_(peer), id_(id), localPort_(localPort), remotePort_(remotePort) {}

  FrontendPeer* peer_;
  uint64_t id_;
  uint16_t localPort_;
  uint16_t remotePort_;
  bool keyed_ = false;
  bool open_ = true;
};

// One envelope the peer received.
struct FrontendReceived {
  uint64_t session = 0;
  uint16_t localPort = 0;
  bool compressed = false;  // its frame had the compression bit
  bool ciphered = false;    // it arrived after the key exchange
  KvProtos::KvProto proto;
};

struct FrontendSessionInfo {
  uint64_t id = 0;
  uint16_t localPort = 0;
  uint16_t remotePort = 0;
  bool keyed = false;
  bool open = false;
};

// A loopback session front end on 127.0.0.1, written from the server's side: frames with the
// compression bit, the RSA key exchange (a fresh 16-byte RC4 key enciphered to the client's public key),
// RC4 both ways, heartbeats in both directions, and a registry of scripted envelope handlers that each
// feature adds to in a file of its own (AccountHandlers.cpp, ...). It records every envelope it receives,
// can delay or drop its answers by type, close connections and send several frames in one write.
//
// One thread serves every port and connection. Handlers run on that thread, one at a time, under the
// peer's lock: they may call FrontendSession and FrontendPeer operations, but must not wait for the client.
class FrontendPeer {
 public:
  using Handler = std::function<void(const KvProtos::KvProto& in, FrontendSession& session)>;
  using KeyExchangePolicy = std::function<FrontendKeyExchange(const FrontendSession& session)>;

  static constexpr uint32_t kCompressionMask = 0x80000000u;
  static constexpr uint32_t kMaxBodyLength = 4u * 1024 * 1024;

  FrontendPeer();
  ~FrontendPeer();
  FrontendPeer(const FrontendPeer&) = delete;
  FrontendPeer& operator=(const FrontendPeer&) = delete;

  // Listens on 127.0.0.1 on each port (0 = an ephemeral one). False when a port cannot be bound.
  bool start(const std::vector<uint16_t>& ports);
  bool start(uint16_t port = 0) { return start(std::vector<uint16_t>{port}); }
  void stop();
  std::vector<uint16_t> ports() const;

  // Handlers by envelope type; the last one set wins. Key exchange (type 1) is the peer's own (see
  // setKeyExchange); types 5 and 6 have built-in answers that a handler replaces.
  void onType(int type, Handler handler);
  // Adds a handler after those already set for the type, for types that several services share (the
  // transmitted social envelopes, 279): each handler answers only what is its own.
  void alsoOnType(int type, Handler handler);
  // Called on the peer's thread, as the type handlers are, with the id of each connection that has closed
  // (by the client, an error or closeSession; not at stop). Every handler added is called, in order.
  void onSessionClosed(std::function<void(uint64_t session)> handler);
  // Envelopes of a type without a handler (default: recorded only).
  void setDefaultHandler(Handler handler);
  void setKeyExchange(KeyExchangePolicy policy);

  // Rules for every envelope the peer sends, by its type: drop it, or send it after a delay.
  void dropType(int type, bool drop = true);
  void delayType(int type, int delayMs);
  // Holds every envelope of a type that would go out from now on, until releaseType sends what was held
  // (in order, ahead of anything sent after the release): an answer the server has written but that is
  // still on its way while the client moves on.
  void holdType(int type);
  void releaseType(int type);

  // Sending to a session by id; false when there is no such open session.
  bool send(uint64_t session, const KvProtos::KvProto& proto, const FrontendSendOptions& options = {});
  bool sendBatch(uint64_t session, const std::vector<KvProtos::KvProto>& protos,
                 const FrontendSendOptions& options = {});
  bool sendRaw(uint64_t session, const std::string& bytes, const FrontendSendOptions& options = {});
  // To the session the client is using (see latestKeyedSession).
  bool send(const KvProtos::KvProto& proto, const FrontendSendOptions& options = {});
  // A heartbeat request (type 5) carrying `number` and, when given, `blob` in field 3.
  bool sendHeartBeat(uint64_t session, uint32_t number, std::optional<std::string> blob = std::nullopt);
  bool closeSession(uint64_t session);
  void closeAll();

  std::vector<FrontendSessionInfo> sessions() const;
  // The session the client is using: the open one that last sent an enciphered envelope, else the most
  // recently keyed open one (a losing probe may be keyed last and then closed by the client).
  std::optional<uint64_t> latestKeyedSession() const;
  std::vector<FrontendReceived> received() const;
  std::vector<FrontendReceived> receivedOfType(int type) const;
  void clearReceived();
  // The requests on the open connections that no answer named after them has followed yet (FOO_REQ is
  // answered by FOO_ACK, a social FooReq in transmitted data by a notice carrying FooAck; an answer the rules
  // above drop is none), by request name with how many: what a client owes nobody an answer for stays out.
  std::map<std::string, size_t> unanswered() const;
  // Real-time waits that block the calling thread. A test whose client runs on the main loop polls with
  // KivoTest::runUntil instead (e.g. runUntil([&] { return peer.receivedOfType(7).size() == 1; })).
  bool waitForType(int type, size_t count = 1, int timeoutMs = 5000) const;
  bool waitForKeyedSessions(size_t count, int timeoutMs = 5000) const;
  bool waitForClosedSessions(size_t count, int timeoutMs = 5000) const;

  // The 16-byte answer a client owes to a heartbeat request's field 3 (MD5 of the field).
  static std::string heartBeatAnswer(const std::string& blob);

 private:
  friend class FrontendSession;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kivotest
