/*
 * Plays the server's part in two kinds of call between signed-in clients: VoIP calls, whose
 * messages travel as a serialized payload inside one envelope type, and session calls, where each
 * step has its own envelope type. A handler on the peer finds the sender's uid through the account
 * service, answers the sender on its own session and passes the step on to the other side's open
 * sessions. Both kinds share one mutex-guarded state holding the settings, queued results and
 * recorded calls. Settings must be in place before the request they should affect, since messages
 * are filled as they are sent.
 */
#include "testing/peers/call/CallFrontend.h"

#include <deque>
#include <map>
#include <utility>

#include "platform/core/Clock.h"
#include "platform/core/ThreadAnnotations.h"

namespace kivotest {
namespace {

using KvProtos::KvProto;

// Envelope types, cast to KvProto::Type by envelope(). kCallAck and kJoinAck also serve as keys of
// the queued results.
enum : int {
  kVoip = 282,
  kCallReq = 111,
  kCallAck = 112,
  kCallResponse = 113,
  kCancelReq = 114,
  kCancelAck = 115,
  kIncomingCallReq = 116,
  kIncomingCallAck = 117,
  kCallReady = 118,
  kJoinAck = 119,
  kEvent = 122,
  kMediaInfoChanged = 123,
  kPeerCapability = 136,
};

// Kinds of the VoIP nested message.
enum : int32_t {
  // The kind travels in the uri field. kInitReq is answered here, kinds 8 to 12 are relayed to the
  // other side, and kCheck goes out only when a test asks for it.
  kInitReq = 1,
  kInitReqAck = 2,
  kCheck = 3,
  kInitResult = 5,
  kInviteReq = 7,
  kInviteReqAck = 8,
  kInviteAnswer = 9,
  kInviteAnswerAck = 10,
  kBye = 11,
  kByeAck = 12,
};

// The one version with which an init request goes on to a result and an invitation. It is also
// assumed for a callee that has no version set.
constexpr int32_t kVoipVersion = 3;
// VoIP and session calls draw from the same counter, so their sids don't collide: a VoIP call made
// first gets 880001 and a session call after it 880002.
constexpr uint32_t kFirstTopSid = 880001;

KvProto envelope(int type) {
  KvProto proto;
  proto.set_type(static_cast<KvProto::Type>(type));
  return proto;
}

// One session call: the caller asked for a line to the callee.
struct SessionCall {
  uint32_t caller = 0;
  uint32_t callee = 0;
  uint32_t topSid = 0;
};

}  // namespace

// Partial serialization skips the check for unset required fields, so a test can send an
// incomplete message.
KvProto CallFrontend::voipEnvelope(int32_t kind, const google::protobuf::MessageLite& inner) {
  KvProto proto = envelope(kVoip);
  proto.mutable_voip_proto()->set_uri(kind);
  proto.mutable_voip_proto()->set_payload(inner.SerializePartialAsString());
  return proto;
}

// Handlers hold this through a shared_ptr, but the peer and the account service are plain
// references, so both must outlive the last handler run.
struct CallFrontend::State {
  State(FrontendPeer& p, AccountFrontend& a) : peer(p), accounts(a) {}

  FrontendPeer& peer;
  AccountFrontend& accounts;
  mutable platform::Mutex mutex;
  std::vector<PeerCallProxy> proxies GUARDED_BY(mutex);
  std::optional<int32_t> transMode GUARDED_BY(mutex);
  std::optional<uint32_t> low GUARDED_BY(mutex);
  std::optional<uint32_t> high GUARDED_BY(mutex);
  std::map<uint32_t, int32_t> versions GUARDED_BY(mutex);
  std::map<uint32_t, KvProtos::VoipCapabiliy> capabilities GUARDED_BY(mutex);
  // Queued results by the type of the answer they go into, not of the request.
  std::map<int, std::deque<int>> results GUARDED_BY(mutex);
  // Ending a call leaves its entry here, so tests can still look it up and late messages such as a
  // bye ack still find their call.
  std::vector<PeerVoipCall> voipCalls GUARDED_BY(mutex);
  std::vector<int32_t> voipKinds GUARDED_BY(mutex);
  std::vector<SessionCall> sessionCalls GUARDED_BY(mutex);
  uint32_t nextTopSid GUARDED_BY(mutex) = kFirstTopSid;
  uint64_t uuidSerial GUARDED_BY(mutex) = 0;

  // Takes the next queued result, or 0 when none is left: with 5 and 7 queued, three answers carry
  // 5, 7 and 0.
  int result(int type) REQUIRES(mutex) {
    auto& queue = results[type];
    if (queue.empty()) return 0;
    const int r = queue.front();
    queue.pop_front();
    return r;
  }

  uint32_t now() const { return static_cast<uint32_t>(platform::Clock::current().nowSeconds()); }

  std::vector<uint64_t> sessionsOf(uint32_t uid) const {
    std::vector<uint64_t> out;
    // Uid 0 stands for a session without a sign-in; without this check it would match every such
    // open session.
    if (uid == 0) return out;
    for (const auto& s : peer.sessions())
      if (s.open && accounts.sessionUid(s.id) == uid) out.push_back(s.id);
    return out;
  }

  // True when at least one session took the message, false when the uid has no open session. It
  // reads no guarded field, so it can be called with or without the mutex held.
  bool deliver(uint32_t uid, const KvProto& proto) {
    bool sent = false;
    // The send stands before the || so that one success doesn't short-circuit the sends to the
    // remaining sessions.
    for (uint64_t id : sessionsOf(uid)) sent = peer.send(id, proto) || sent;
    return sent;
  }

  // Appends to the list without clearing it, so callers pass a freshly made message.
  void fillProxies(google::protobuf::RepeatedPtrField<KvProtos::ServerInfo>* out) const REQUIRES(mutex) {
    for (const auto& p : proxies) {
      auto* server = out->Add();
      server->set_ipv4(p.ipv4);
      auto* tcp = server->mutable_tcp_ports();
      for (uint32_t port : p.tcpPorts) tcp->add_port(port);
      auto* udp = server->mutable_udp_ports();
      for (uint32_t port : p.udpPorts) udp->add_port(port);
      server->set_isp_type(static_cast<KvProtos::IspType>(p.ispType));
    }
  }

  // The pointer leads into the vector: use it only under the mutex and before another call is
  // added, which may move the entries.
  PeerVoipCall* voipCall(const std::string& uuid) REQUIRES(mutex) {
    for (auto& call : voipCalls)
      if (call.uuid == uuid) return &call;
    return nullptr;
  }

  // The init request: a uuid, the callee's version, and for version 3 the result and the invitation.
  void onVoipInit(const std::string& payload, uint32_t caller, FrontendSession& session) REQUIRES(mutex) {
    KvProtos::VoipInitReq req;
    // Only the first uid is called. A request that doesn't parse or names nobody gets no answer
    // and leaves no record.
    if (!req.ParseFromString(payload) || req.uids_size() == 0) return;
    PeerVoipCall call;
    call.uuid = "voip-call-" + std::to_string(++uuidSerial);
    call.caller = caller;
    call.callee = req.uids(0);
    call.topSid = nextTopSid++;
    call.timestamp = now();
    // Recorded before the version is looked at, so a call that stops at the ack still shows up in
    // voipCalls() and uses up a sid.
    voipCalls.push_back(call);

    // The count check keeps operator[] from inserting a version 0 for a callee that has none set.
    const int32_t version = versions.count(call.callee) ? versions[call.callee] : kVoipVersion;
    KvProtos::VoipInitReqAck ack;
    ack.set_uuid(call.uuid);
    ack.set_peer_version(version);
    session.send(voipEnvelope(kInitReqAck, ack));
    // With any other version the caller gets the ack alone and the callee hears nothing.
    if (version != kVoipVersion) return;

    KvProtos::VoipInitResult result;
    result.set_uuid(call.uuid);
    auto it = capabilities.find(call.callee);
    if (it != capabilities.end())
      *result.mutable_peer_capability() = it->second;
    else
      result.mutable_peer_capability()->set_is_support_video(false);
    result.set_sid(call.topSid);
    fillProxies(result.mutable_media_proxies());
    result.set_timestamp(call.timestamp);
    // Unset frame settings leave their fields absent instead of sending a zero.
    if (transMode) result.set_trans_mode(*transMode);
    if (low) result.set_num_of_low(*low);
    if (high) result.set_num_of_high(*high);
    session.send(voipEnvelope(kInitResult, result));

    // The invitation repeats the sid, proxies, timestamp and frame settings of the caller's
    // result, so both sides agree on them, but carries the caller's capability instead of the
    // callee's.
    KvProtos::VoipInviteReq invite;
    invite.set_uuid(call.uuid);
    invite.set_inviter_uid(caller);
    *invite.mutable_inviter_capability() = req.capability();
    invite.set_sid(call.topSid);
    fillProxies(invite.mutable_media_proxies());
    invite.set_timestamp(call.timestamp);
    if (transMode) invite.set_trans_mode(*transMode);
    if (low) invite.set_num_of_low(*low);
    if (high) invite.set_num_of_high(*high);
    // Whether the callee is online doesn't change what the caller was told, as its ack and result
    // are already sent.
    deliver(call.callee, voipEnvelope(kInviteReq, invite));
  }

  // The uuid a relayed message names, or nothing when it does not parse.
  static std::optional<std::string> relayedUuid(int32_t kind, const std::string& payload) {
    switch (kind) {
      // This ack has its uuid at the top level; the kinds below keep it inside a header.
      case kInviteReqAck: {
        KvProtos::VoipInviteReqAck m;
        if (m.ParseFromString(payload)) return m.uuid();
        return std::nullopt;
      }
      case kInviteAnswer: {
        KvProtos::VoipInviteAnswer m;
        if (m.ParseFromString(payload)) return m.header().uuid();
        return std::nullopt;
      }
      case kInviteAnswerAck:
      case kBye:
      case kByeAck: {
        // The three share one layout: field 1 is the header.
        KvProtos::VoipBye m;
        if (m.ParseFromString(payload)) return m.header().uuid();
        return std::nullopt;
      }
      default:
        return std::nullopt;
    }
  }

  void onVoip(const KvProto& in, FrontendSession& session) {
    if (!in.has_voip_proto()) return;
    const uint32_t sender = accounts.sessionUid(session.id());
    const int32_t kind = in.voip_proto().uri();
    platform::MutexLock lock(mutex);
    // Noted before the sign-in check, so voipKinds() also shows messages that get no further.
    voipKinds.push_back(kind);
    if (sender == 0) return;
    if (kind == kInitReq) {
      onVoipInit(in.voip_proto().payload(), sender, session);
      return;
    }
    const auto uuid = relayedUuid(kind, in.voip_proto().payload());
    if (!uuid) return;
    const PeerVoipCall* call = voipCall(*uuid);
    if (!call) return;
    // With caller 10 and callee 20, a message from 20 goes to 10 and one from 10 goes to 20.
    const uint32_t other = sender == call->caller ? call->callee : call->caller;
    // The envelope is passed on as received; the payload was parsed just to find the call.
    deliver(other, in);
  }

  // Searches from the newest call back, in either direction. Ended calls stay in the list, so a
  // forward search would return the sid of an earlier call between the same two.
  SessionCall* sessionCall(uint32_t a, uint32_t b) REQUIRES(mutex) {
    for (auto it = sessionCalls.rbegin(); it != sessionCalls.rend(); ++it)
      if ((it->caller == a && it->callee == b) || (it->caller == b && it->callee == a)) return &*it;
    return nullptr;
  }

  void onSessionCall(const KvProto& in, FrontendSession& session) {
    const uint32_t sender = accounts.sessionUid(session.id());
    platform::MutexLock lock(mutex);
    if (sender == 0) return;
    switch (static_cast<int>(in.type())) {
      case kCallReq: {
        if (!in.has_session1_on1_call_req()) return;
        const auto& req = in.session1_on1_call_req();
        SessionCall call{sender, req.uid(), nextTopSid++};
        sessionCalls.push_back(call);
        KvProto ack = envelope(kCallAck);
        // The queued result changes this ack only; the offer below goes to the callee whatever it
        // is.
        ack.mutable_session1_on1_call_ack()->set_result(
            static_cast<KvProtos::Session1On1CallAck::Result>(result(kCallAck)));
        ack.mutable_session1_on1_call_ack()->set_uid(call.callee);
        ack.mutable_session1_on1_call_ack()->set_sid(call.topSid);
        session.send(ack);
        KvProto incoming = envelope(kIncomingCallReq);
        auto* offer = incoming.mutable_session1_on1_incoming_call_req();
        offer->set_uid(sender);
        offer->set_sid(call.topSid);
        if (req.has_version()) offer->set_version(req.version());
        deliver(call.callee, incoming);
        return;
      }
      case kCallReady: {
        if (!in.has_session1_on1_call_ready()) return;
        const auto& ready = in.session1_on1_call_ready();
        // Either side may report ready, and each report that matches a call sends a join to both.
        const SessionCall* call = sessionCall(sender, ready.uid());
        if (!call) return;
        // Taken once, before the loop, so both sides get the same result and one queued entry
        // covers the pair.
        const int joinResult = result(kJoinAck);
        // Each pair is the receiver and the uid it is told about: for a call from 10 to 20, 10
        // gets peer uid 20 and 20 gets peer uid 10.
        for (const auto& [to, peerUid] :
             {std::pair{call->caller, call->callee}, std::pair{call->callee, call->caller}}) {
          KvProto join = envelope(kJoinAck);
          auto* ack = join.mutable_session1_on1_join_ack();
          ack->set_result(static_cast<KvProtos::Session1On1JoinAck::Result>(joinResult));
          ack->set_sid(call->topSid);
          fillProxies(ack->mutable_media_proxies());
          ack->set_timestamp(now());
          ack->set_peer_uid(peerUid);
          deliver(to, join);
        }
        return;
      }
      case kIncomingCallAck: {
        if (!in.has_session1_on1_incoming_call_ack()) return;
        const auto& answer = in.session1_on1_incoming_call_ack();
        KvProto response = envelope(kCallResponse);
        // Anything but an accept reaches the caller as a reject.
        response.mutable_session1_on1_call_response()->set_response(
            answer.response() == KvProtos::Session1On1IncomingCallAck::RESPONSE_ACCEPT
                ? KvProtos::Session1On1CallResponse::RESPONSE_ACCEPT
                : KvProtos::Session1On1CallResponse::RESPONSE_REJECT);
        // The sender here is the callee, so the caller learns who answered; the caller's uid comes
        // from the answer itself, not from the recorded calls.
        response.mutable_session1_on1_call_response()->set_uid(sender);
        deliver(answer.uid(), response);
        return;
      }
      case kCancelReq: {
        if (!in.has_session1_on1_cancel_req()) return;
        const auto& cancel = in.session1_on1_cancel_req();
        KvProto ack = envelope(kCancelAck);
        ack.mutable_session1_on1_cancel_ack()->set_result(KvProtos::Session1On1CancelAck::RESULT_SUCCESS);
        session.send(ack);
        // Refused before answering reads as busy to the caller; an ended talk as hung up.
        KvProtos::Session1On1Event::Event event = KvProtos::Session1On1Event::EVENT_HUNG_UP;
        if (cancel.reason() == KvProtos::Session1On1CancelReq::REASON_VALUE_1)
          event = KvProtos::Session1On1Event::EVENT_CANCELLED;
        else if (cancel.reason() == KvProtos::Session1On1CancelReq::REASON_REFUSED)
          event = KvProtos::Session1On1Event::EVENT_BUSY;
        // The notice names the side that cancelled and goes to the uid given in the request.
        KvProto notice = envelope(kEvent);
        notice.mutable_session1_on1_event()->set_event(event);
        notice.mutable_session1_on1_event()->set_uid(sender);
        deliver(cancel.uid(), notice);
        return;
      }
      default:
        return;
    }
  }
};

// The handlers capture the shared state, not this object, so they stay valid and keep answering
// after it is destroyed.
CallFrontend::CallFrontend(FrontendPeer& peer, AccountFrontend& accounts)
    : state_(std::make_shared<State>(peer, accounts)) {
  auto s = state_;
  peer.onType(kVoip, [s](const KvProto& in, FrontendSession& session) { s->onVoip(in, session); });
  for (int type : {kCallReq, kCallReady, kIncomingCallAck, kCancelReq})
    peer.onType(type, [s](const KvProto& in, FrontendSession& session) { s->onSessionCall(in, session); });
}

CallFrontend::~CallFrontend() = default;

void CallFrontend::setProxies(std::vector<PeerCallProxy> proxies) {
  platform::MutexLock lock(state_->mutex);
  state_->proxies = std::move(proxies);
}

// Replaces all three under one lock, so no call sees a mix of old and new; an empty value drops
// its field from later messages.
void CallFrontend::setFrameSettings(std::optional<int32_t> transMode, std::optional<uint32_t> low,
                                    std::optional<uint32_t> high) {
  platform::MutexLock lock(state_->mutex);
  state_->transMode = transMode;
  state_->low = low;
  state_->high = high;
}

// Takes effect when this uid is the callee of an init request.
void CallFrontend::setVoipVersion(uint32_t uid, int32_t version) {
  platform::MutexLock lock(state_->mutex);
  state_->versions[uid] = version;
}

void CallFrontend::setVoipCapability(uint32_t uid, KvProtos::VoipCapabiliy capability) {
  platform::MutexLock lock(state_->mutex);
  state_->capabilities[uid] = std::move(capability);
}

// Appends to what is already queued. Only the types 112 (call ack) and 119 (join ack) are read
// from the queues.
void CallFrontend::queueResults(int answerType, std::vector<int> results) {
  platform::MutexLock lock(state_->mutex);
  for (int r : results) state_->results[answerType].push_back(r);
}

bool CallFrontend::sendVoipCheck(uint32_t uid, const KvProtos::VoipHeader& header) {
  KvProtos::VoipCheck check;
  *check.mutable_header() = header;
  return state_->deliver(uid, voipEnvelope(kCheck, check));
}

bool CallFrontend::sendMediaInfoChanged(uint32_t uid, int32_t changeType, uint32_t timestamp) {
  KvProto out = envelope(kMediaInfoChanged);
  auto* change = out.mutable_session1_on1_media_info_changed();
  change->set_type(static_cast<KvProtos::Session1On1MediaInfoChanged::Type>(changeType));
  {
    // Held just for reading the proxies; the delivery below needs no lock.
    platform::MutexLock lock(state_->mutex);
    state_->fillProxies(change->mutable_media_proxies());
  }
  change->set_timestamp(timestamp);
  return state_->deliver(uid, out);
}

// The first uid receives the message, the second is the one it describes.
bool CallFrontend::sendPeerCapability(uint32_t uid, uint32_t peerUid, bool speexMode, bool signalFrame) {
  KvProto out = envelope(kPeerCapability);
  auto* cap = out.mutable_session1_on1_peer_capability();
  cap->set_uid(peerUid);
  cap->set_speex_mode(speexMode);
  cap->set_signal_frame(signalFrame);
  return state_->deliver(uid, out);
}

// Returns a copy made under the lock, so a test can read it while the peer's thread adds calls.
std::vector<PeerVoipCall> CallFrontend::voipCalls() const {
  platform::MutexLock lock(state_->mutex);
  return state_->voipCalls;
}

std::vector<int32_t> CallFrontend::voipKinds() const {
  platform::MutexLock lock(state_->mutex);
  return state_->voipKinds;
}

}  // namespace kivotest
