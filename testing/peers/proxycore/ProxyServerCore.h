#pragma once
// The serving core of a loopback proxy-family server on 127.0.0.1: it owns the UDP ports, the TCP listener
// and its connections (the client's RSA key, a fresh RC4 session key enciphered to it, RC4 both ways) and
// one thread that polls them. It keeps the parties (one per UDP address and port, one per TCP connection),
// records every packet received, answers checks and pings (echoing the stamp), relays peer pings and
// transmission envelopes within a session and introduces punching parties to each other inside envelopes
// (the address it saw first, then the address the request announced). A server built on it handles the
// rest of its packets through the hooks, which run on the serving thread under the lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/runtime/KivomobileSox.h"
#include "platform/core/ThreadAnnotations.h"
#include "testing/peers/frontend/FrontendFrames.h"

namespace kivotest {

struct ProxyConnection;

// One client of the server; a server keeps more per party in a struct derived from this one.
struct ProxyParty {
  virtual ~ProxyParty() = default;
  bool tcp = false;
  int udpIndex = -1;
  uint32_t ip = 0;
  uint16_t port = 0;
  ProxyConnection* conn = nullptr;
  uint32_t uid = 0;
  uint32_t sid = 0;
  bool loggedIn = false;
};

struct ProxyConnection {
  int fd = -1;
  uint16_t clientPort = 0;
  std::string raw;
  std::unique_ptr<PeerRc4> in, out;
  std::shared_ptr<ProxyParty> party;
};

class ProxyServerCore {
 public:
  struct Received {
    bool tcp = false;
    uint16_t serverPort = 0;  // the server's port the packet came in on
    uint16_t fromPort = 0;    // the client's port
    uint32_t uri = 0;         // for compact packets, the compact type
    std::string bytes;        // as received (deciphered on TCP)
  };

  ProxyServerCore(const ProxyServerCore&) = delete;
  ProxyServerCore& operator=(const ProxyServerCore&) = delete;

  // 127.0.0.1 as the engines' address records hold it (network byte order).
  static uint32_t loopbackIp();
  std::vector<uint16_t> udpPorts() const;
  uint16_t tcpPort() const;

  void setAnswerPings(bool on);
  void setAnswerChecks(bool on);

  std::vector<Received> received() const;
  int count(uint32_t uri) const;
  // Passes of the serving thread begun so far: once it has grown by three, what a client had sent before
  // was accepted, read and answered.
  uint64_t passes() const { return passes_.load(std::memory_order_acquire); }

 protected:
  enum class KeyAction { Answer, Drop, Close };

  // pollMs: the longest wait for a socket before the idle step; stampZeros: the zero words after the stamp
  // in check and ping answers.
  ProxyServerCore(int pollMs, int stampZeros);
  // A derived server calls stopServing() in its own destructor, before its hooks go away.
  virtual ~ProxyServerCore();

  // Binds udpPorts UDP ports and, when tcp, one TCP port, all ephemeral, and starts the serving thread.
  bool startServing(int udpPorts, bool tcp);
  // The same on the given ports (0: ephemeral); no TCP port without tcpPort.
  bool startServingAt(const std::vector<uint16_t>& udpPorts, std::optional<uint16_t> tcpPort);
  void stopServing();

  // Hooks.
  virtual std::shared_ptr<ProxyParty> newParty() REQUIRES(mutex_) { return std::make_shared<ProxyParty>(); }
  // False while the UDP port at this index is to look dead: datagrams to and from it are ignored.
  virtual bool udpOpen(size_t index) const REQUIRES(mutex_) = 0;
  // A compact packet (type: its compact type) or a standard packet (body: after the header) not handled
  // here; a short body throws PacketError, which drops the packet.
  virtual void onCompact(const std::shared_ptr<ProxyParty>& from, uint32_t type, const std::string& bytes)
      REQUIRES(mutex_) = 0;
  virtual void onRequest(const std::shared_ptr<ProxyParty>& from, uint32_t uri, const std::string& bytes,
                         const kivomobile::sox::Unpack& body) REQUIRES(mutex_) = 0;
  // What to do with a key request.
  virtual KeyAction keyAction() const REQUIRES(mutex_) { return KeyAction::Answer; }
  // Runs after every poll.
  virtual void onIdle() REQUIRES(mutex_) {}
  // Sends to a party; a server may hold the bytes back and give them to sendNow later.
  virtual void sendTo(const ProxyParty& party, const std::string& bytes) REQUIRES(mutex_) {
    sendNow(party, bytes);
  }

  void sendNow(const ProxyParty& party, const std::string& bytes) REQUIRES(mutex_);
  uint16_t udpPort(size_t index) const { return udpPorts_[index]; }
  // Sends raw bytes from the UDP port at this index.
  void sendUdp(size_t index, uint32_t ip, uint16_t port, const std::string& bytes);
  // Sends to every logged-in party of the sender's session but the sender; each is called for each one.
  void relay(const ProxyParty& from, const std::string& bytes,
             const std::function<void(ProxyParty&)>& each = {}) REQUIRES(mutex_);
  // Closes every TCP connection; their parties are logged out.
  void closeConnections() REQUIRES(mutex_);

  // Guards everything below and the derived server's state.
  mutable platform::Mutex mutex_;
  std::vector<std::shared_ptr<ProxyParty>> parties_ GUARDED_BY(mutex_);
  std::vector<Received> received_ GUARDED_BY(mutex_);

 private:
  void loop();
  void onDatagram(size_t index, const std::string& bytes, uint32_t fromIp, uint16_t fromPort)
      REQUIRES(mutex_);
  void dispatch(const std::shared_ptr<ProxyParty>& from, const std::string& bytes) REQUIRES(mutex_);
  void punchIntroduce(const std::string& bytes, uint32_t fromIp, uint16_t fromPort) REQUIRES(mutex_);
  void onTcpReadable(ProxyConnection& conn) REQUIRES(mutex_);
  // Answers the key request; false when the connection was closed.
  bool onKeyRequest(ProxyConnection& conn, const std::string& bytes) REQUIRES(mutex_);
  static void closeConnection(ProxyConnection& conn);

  const int pollMs_;
  const int stampZeros_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> passes_{0};
  std::vector<int> udpFds_;
  std::vector<uint16_t> udpPorts_;
  int listenFd_ = -1;
  uint16_t tcpPort_ = 0;
  std::vector<std::unique_ptr<ProxyConnection>> tcps_ GUARDED_BY(mutex_);
  bool answerPings_ GUARDED_BY(mutex_) = true;
  bool answerChecks_ GUARDED_BY(mutex_) = true;
};

}  // namespace kivotest
