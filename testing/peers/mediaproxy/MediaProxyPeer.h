#pragma once
// A loopback media and video proxy on 127.0.0.1 (or another loopback address), written from the proxy's
// side: TCP listeners that answer the client's plain-text RSA key exchange with a fresh RC4 key and then
// speak RC4 both ways, UDP listeners in clear, logins of the media proxy and of the video proxy (both
// protocol versions) with result codes, ping answers, leaves. Every message it receives is recorded.
//
// Tests script it per message kind (answer, drop, close, delay, result code), refuse connections on a port,
// close connections, send raw packets, and impair each listener with seeded loss, delay, jitter, reordering
// and duplication. Later features add their own message handlers with onUri.
//
// One thread serves every listener and connection with its own real clock. Plans and handlers run on that
// thread under the peer's lock: they may call the peer's send and close operations, never wait.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/peers/mediaproxy/ProxyWire.h"

namespace kivotest {

enum class ProxyAction { Answer, Drop, Close };

struct ProxyKeyExchangePlan {
  ProxyAction action = ProxyAction::Answer;
  int delayMs = 0;
  uint16_t resCode = 200;
  size_t keyLength = 16;     // the RC4 key the proxy makes
  bool emptyKey = false;     // answer with a key of length 0 (and stay in clear)
  bool garbageKey = false;   // answer with bytes that do not decipher under the client's key
};

struct ProxyLoginPlan {
  ProxyAction action = ProxyAction::Answer;
  int delayMs = 0;
  uint16_t resCode = 200;
  uint16_t recorderPort = 0;  // media proxy answers
  uint32_t wanIp = 0;         // video answers of version 3 (network order); 0: the client's source address
  uint16_t wanPort = 0;
};

struct ProxyPingPlan {
  ProxyAction action = ProxyAction::Answer;
  int delayMs = 0;
  uint32_t echoAgeMs = 0;  // subtracted from the echoed send time
  uint32_t proxyTime = 0;  // the proxy's own time in video answers
  uint8_t peerType = 0;
};

// Seeded impairment of one listener's traffic, both ways for UDP; TCP keeps order and loses nothing, so only
// delay and jitter apply to what a TCP listener's connections send.
struct ProxyImpairment {
  uint32_t seed = 1;
  double loss = 0;       // fraction of datagrams lost
  double reorder = 0;    // fraction held back behind later ones
  double duplicate = 0;  // fraction sent twice
  int delayMs = 0;
  int jitterMs = 0;  // extra delay drawn from [0, jitterMs]
};

struct ProxySessionInfo {
  uint64_t id = 0;
  uint16_t listenerPort = 0;
  uint16_t clientPort = 0;
  bool keyed = false;
  bool open = false;
};

// Where an answer goes: back the way the message came.
class ProxyReplier {
 public:
  virtual ~ProxyReplier() = default;
  virtual void reply(const std::string& packet, int delayMs = 0) = 0;
  virtual void close() = 0;  // TCP: closes the connection; UDP: nothing
};

class MediaProxyPeer {
 public:
  using Handler = std::function<void(const ProxyMessage& in, ProxyReplier& out)>;

  MediaProxyPeer();
  ~MediaProxyPeer();
  MediaProxyPeer(const MediaProxyPeer&) = delete;
  MediaProxyPeer& operator=(const MediaProxyPeer&) = delete;

  // Listens on the address (dotted) on each TCP and UDP port (0 = an ephemeral one).
  bool start(const std::vector<uint16_t>& tcpPorts, const std::vector<uint16_t>& udpPorts,
             const std::string& address = "127.0.0.1");
  void stop();
  uint32_t address() const;  // network order, first octet lowest
  std::vector<uint16_t> tcpPorts() const;
  std::vector<uint16_t> udpPorts() const;

  void setKeyExchange(std::function<ProxyKeyExchangePlan(const ProxyMessage&)> plan);
  // Logins of either transport and any kind; the message says which.
  void setLogin(std::function<ProxyLoginPlan(const ProxyMessage&)> plan);
  void setPing(std::function<ProxyPingPlan(const ProxyMessage&)> plan);
  // A handler for a uri replaces the built-in answer (if any).
  void onUri(uint32_t uri, Handler handler);
  // Takes the uri's handler away (the built-in answer, if any, comes back); once it returns, the handler
  // neither runs nor will run again.
  void removeUri(uint32_t uri);
  // A watcher sees every message, in the order watchers were added, before its handler or built-in answer
  // runs; it may answer too but replaces nothing. Relays use it to follow logins and leaves.
  void watch(Handler watcher);

  // Refusing a TCP port closes its listener, so connections to it are refused; false reopens it.
  bool refuse(uint16_t tcpPort, bool refuse = true);
  void setImpairment(uint16_t listenerPort, const ProxyImpairment& impairment);

  bool sendTcp(uint64_t session, const std::string& packet, int delayMs = 0);
  // A datagram from the listener's port (any UDP listener of this peer) to the address.
  bool sendUdp(uint16_t fromListenerPort, uint32_t toIp, uint16_t toPort, const std::string& packet);
  bool closeSession(uint64_t session);
  void closeAll();

  std::vector<ProxySessionInfo> sessions() const;
  std::vector<ProxyMessage> received() const;
  std::vector<ProxyMessage> receivedUri(uint32_t uri) const;
  size_t countUri(uint32_t uri) const;
  void clearReceived();
  // Real-time wait for a condition over what was received (the peer's own thread fills it).
  bool waitFor(const std::function<bool(const std::vector<ProxyMessage>&)>& pred, int timeoutMs = 5000) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kivotest
