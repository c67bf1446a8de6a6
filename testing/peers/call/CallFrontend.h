#pragma once
// The loopback front end's call services, the server side of calls between signed-in clients: VoIP set-up and
// relay by call uuid, the session call messages, and the media proxies a call line names.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "kivo_voip.pb.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"

namespace kivotest {

// One media proxy a call line names (the loopback media proxy in kivo-peers).
struct PeerCallProxy {
  uint32_t ipv4 = 0;  // first octet in the lowest byte
  std::vector<uint32_t> tcpPorts;
  std::vector<uint32_t> udpPorts;
  int32_t ispType = 0;
};

// One VoIP call as the relay knows it.
struct PeerVoipCall {
  std::string uuid;
  uint32_t caller = 0;
  uint32_t callee = 0;
  uint32_t topSid = 0;
  uint32_t timestamp = 0;
};

// The call services of the loopback front end, written from the server's side, between clients signed in
// through the account service:
// - VoIP (type 282 carrying a kind and one nested message): an init request (kind 1) makes a call uuid and
//   answers kind 2 with the callee's scripted protocol version; for version 3 the caller gets the init
//   result (kind 5: top channel, media proxies, timestamp, frame settings) and the callee the invitation
//   (kind 7). Kinds 8 to 12 are relayed by uuid to the call's other side; capability checks (kind 3) go
//   out on demand.
// - Session calls: 111 -> 112 to the caller and 116 to the callee; 118 -> 119 to both sides; 117 -> 113 to
//   the caller; 114 -> 115 to the sender and 122 to the other side; 123 and 136 on demand.
// A queued result answers the next 112 or 119 instead of 0. Every envelope is recorded by the peer itself.
//
// Handlers run on the peer's thread; every operation here is safe from the test's thread.
class CallFrontend {
 public:
  CallFrontend(FrontendPeer& peer, AccountFrontend& accounts);
  ~CallFrontend();
  CallFrontend(const CallFrontend&) = delete;
  CallFrontend& operator=(const CallFrontend&) = delete;

  // The proxies every call line names, and the frame settings of VoIP calls (none by default).
  void setProxies(std::vector<PeerCallProxy> proxies);
  void setFrameSettings(std::optional<int32_t> transMode, std::optional<uint32_t> low,
                        std::optional<uint32_t> high);
  // The VoIP protocol version a user's client announces (3 unless set) and the capability the init result
  // gives for it.
  void setVoipVersion(uint32_t uid, int32_t version);
  void setVoipCapability(uint32_t uid, KvProtos::VoipCapabiliy capability);
  // Results of the next answers of a type (112 or 119).
  void queueResults(int answerType, std::vector<int> results);

  // Sends a capability check (kind 3) to every session of `uid`; false when it has none.
  bool sendVoipCheck(uint32_t uid, const KvProtos::VoipHeader& header);
  // Sends a media-proxy change (123) or a peer capability (136) to every session of `uid`.
  bool sendMediaInfoChanged(uint32_t uid, int32_t changeType, uint32_t timestamp);
  bool sendPeerCapability(uint32_t uid, uint32_t peerUid, bool speexMode, bool signalFrame);

  std::vector<PeerVoipCall> voipCalls() const;
  // The VoIP kinds the service received, in order.
  std::vector<int32_t> voipKinds() const;

  // The nested message of a VoIP envelope (kind and payload), for tests.
  static KvProtos::KvProto voipEnvelope(int32_t kind, const google::protobuf::MessageLite& inner);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kivotest
