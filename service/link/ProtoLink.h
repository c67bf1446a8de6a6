#pragma once
// The client's one link to the session front end: picks a server, keeps the keyed socket, announces its
// connectedness, and carries every wrapper's envelopes out and in.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "service/link/LinkCrypto.h"
#include "service/link/ProtoSocket.h"
#include "service/link/ProxyProtocol.h"

class BaseWrapper;

// Posted by the link (object: the link) when its state changes to or from connected; user info
// {"Connected": bool}. Observers should ask ProtoLink::isConnected() rather than read the user info.
inline constexpr const char* kProtoLinkStateNotification = "ProtoLinkStateNotification";
inline constexpr const char* kProtoLinkStateConnectedKey = "Connected";
// Posted (object: the link, no user info) when the attempt on the fallback addresses timed out.
inline constexpr const char* kProtoLinkFailToSelectServerNotification =
    "ProtoLinkFailToSelectServerNotification";

enum ProtoLinkState : int32_t {
  kProtoLinkStateIdle = 0,
  kProtoLinkStateConnectingHost = 1,
  kProtoLinkStateConnectingFallback = 2,
  kProtoLinkStateConnected = 3,
};

// The one link of the client to the session front end. It chooses a server (three probes on random
// ports of the host, then of the fallback addresses; the first probe to finish its key exchange wins),
// keeps one keyed socket, announces changes of its connectedness, sends every outgoing message and
// offers each incoming one to the registered wrappers in registration order until one takes it.
// It never reconnects by itself: its owner (the account core) calls connect() again.
//
// Main thread only. The shared link reads its addresses from the configuration's "frontend" section:
//   {"frontend": {"host": "127.0.0.1", "ports": [18000, ..., 18006],
//                 "fallbackAddresses": ["127.0.0.1", ...], "fallbackPorts": [...]}}
// Missing keys take these defaults (the ports of kivo-peers; the fallback addresses are six times
// 127.0.0.1 and the fallback ports the port list).
class ProtoLink : public platform::Object, private ProtoSocketDelegate {
 public:
  static constexpr double kConnectingToHostTimeout = 6.0;
  static constexpr double kConnectingToFallbackTimeout = 15.0;
  static constexpr double kKeepAliveInterval = 600.0;
  static constexpr int kProbeCount = 3;

  static ProtoLink& sharedObject();
  static std::shared_ptr<ProtoLink> shared();
  static void resetSharedObject();

  // From the configuration (see above).
  ProtoLink();
  // `ports` and `fallbackIPs` must not be empty: every draw picks among their entries.
  ProtoLink(std::string host, std::vector<uint16_t> ports, std::vector<std::string> fallbackIPs,
            std::vector<uint16_t> fallbackPorts);
  ~ProtoLink() override;
  ProtoLink(const ProtoLink&) = delete;
  ProtoLink& operator=(const ProtoLink&) = delete;

  std::string className() const override { return "ProtoLink"; }

  // Replaces host and ports (not the fallback addresses); takes effect at the next connect().
  void setHostName(const std::string& host, const std::vector<uint16_t>& ports);
  const std::string& getHostName() const { return host_; }
  // One fallback address / one port, drawn uniformly at random.
  std::string getFallbackIp();
  uint16_t getPort();
  const std::vector<uint16_t>& ports() const { return ports_; }
  const std::vector<std::string>& fallbackIPs() const { return fallbackIPs_; }
  const std::vector<uint16_t>& fallbackPorts() const { return fallbackPorts_; }

  int32_t state() const { return state_; }
  // Stores the state; posts kProtoLinkStateNotification when the old or the new state is connected.
  void setState(int32_t state);
  bool isConnected() const { return state_ == kProtoLinkStateConnected; }
  // The active socket's peer; empty and 0 without one.
  std::string connectedHost() const;
  uint32_t connectedPort() const;

  // Starts a connection attempt: false while the network is not reachable; true (and nothing changes)
  // while connecting or connected. The first attempt makes the link's RSA key; when no key can be made
  // the attempt fails at once like a failed server selection (logged, kProtoLinkFailToSelectServer-
  // Notification, false), and the next attempt tries again.
  bool connect();
  // How the link's RSA key is made (tests); the real generator when empty.
  void setKeyGenerator(WireRsaKey::Generator generator) { keyGenerator_ = std::move(generator); }
  // Closes the link and drops every probe.
  void disconnect();
  // Sends over the active socket; false (logged) while not connected or when the socket refuses.
  bool writeProto(const ProxyProtocol& protocol);
  bool writeProto(const std::shared_ptr<ProxyProtocol>& protocol);

  // The registry: wrappers are offered messages in registration order. Not owned; a wrapper leaves in its
  // own destructor. A wrapper removed during a dispatch is not called afterwards; one added during a
  // dispatch sees the next message.
  bool registerWrapper(BaseWrapper* wrapper);
  bool unregisterWrapper(BaseWrapper* wrapper);
  size_t wrapperCount() const { return wrappers_.size(); }

  // Background keep-alive: a 600 s handler that sends a heartbeat while connected.
  void handleEnterBackground(const platform::Notification& notification);
  void handleEnterForeground(const platform::Notification& notification);

  // The active socket (tests and the heartbeat path); null while not connected.
  const std::shared_ptr<ProtoSocket>& activeSocket() const { return activeSocket_; }

 private:
  void createProbeSockets();
  void destroyProbeSockets();
  void startProbes(bool fallback);
  void onConnectingToHostTimeout();
  void onConnectingToFallbackTimeout();

  // ProtoSocketDelegate
  void onSocket(ProtoSocket& sock, const std::string& host, uint16_t port) override;
  void onSocketDidDisconnect(ProtoSocket& sock) override;
  void onSocket(ProtoSocket& sock, const std::shared_ptr<ProxyProtocol>& protocol) override;

  struct Registered {
    BaseWrapper* wrapper;
    uint64_t serial;
  };

  std::vector<Registered> wrappers_;
  uint64_t nextSerial_ = 1;
  std::unique_ptr<RSA_Helper> rsaHelper_;
  WireRsaKey::Generator keyGenerator_;
  std::vector<std::shared_ptr<ProtoSocket>> probeSocketList_;
  std::shared_ptr<ProtoSocket> activeSocket_;
  std::string host_;
  std::vector<uint16_t> ports_;
  std::vector<std::string> fallbackIPs_;
  std::vector<uint16_t> fallbackPorts_;
  int32_t state_ = kProtoLinkStateIdle;
  std::mt19937 random_;
};
