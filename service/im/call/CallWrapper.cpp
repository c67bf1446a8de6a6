/*
 * Turns call requests into protobuf envelopes written to the link, and incoming envelopes into
 * delegate calls. A request starts from envelope() with its type number, fills the message that
 * belongs to that type and leaves through send(). Answers enter through handleProtocol(), which
 * picks a handler by type number; the handler checks that the message is there, maps wire values
 * to the numbers the call states use, and calls the delegate if one is set. The delegate pointer
 * is the only member added to the base and has no lock, so requests and handleProtocol() assert
 * the main thread.
 */
#include "service/im/call/CallWrapper.h"

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/im/call/VoIPWrapper.h"

using KvProtos::KvProto;

namespace {

// 111, 114, 117 and 118 are written here and the others are received. The incoming-call pair
// therefore runs opposite to the call pair: 116 arrives as a request and 117 is this side's answer
// to it.
enum : int {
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

// The type must fit the message filled in afterwards, because a reader such as handleProtocol()
// chooses by type first and only then looks for the message.
KvProto envelope(int type) {
  KvProto proto;
  proto.set_type(static_cast<KvProto::Type>(type));
  return proto;
}

// The event the call states know for the peer being busy.
constexpr int32_t kEventBusyReported = 5;

}  // namespace

// The delegate is a plain pointer that is not owned: it must outlive the wrapper or be cleared
// with setDelegate(). Null is allowed, since each handler tests it before reporting.
CallWrapper::CallWrapper(CallWrapperDelegate* delegate) : delegate_(delegate) {}

CallWrapper::CallWrapper(std::shared_ptr<ProtoLink> link, CallWrapperDelegate* delegate)
    : BaseWrapper(std::move(link)), delegate_(delegate) {}

CallWrapper::~CallWrapper() = default;

void CallWrapper::send(const KvProto& proto) { link().writeProto(ProxyProtocol::protocolWithKvProto(proto)); }

// Returns before the outcome is known. The type 112 answer later brings the peer and channel, or
// the failure, through handleSession1On1CallAck().
void CallWrapper::call(uint32_t calleeUid) {
  platform::assertMainThread();
  KvProto proto = envelope(kCallReq);
  auto* req = proto.mutable_session1_on1_call_req();
  req->set_uid(calleeUid);
  req->set_version(kProtocolVersion);
  send(proto);
}

// Both arguments are uint32_t, so swapping them still compiles; the peer comes first here although
// the channel is field 1 of the message.
void CallWrapper::notifyCallIsReady(uint32_t peerUid, uint32_t topSid) {
  platform::assertMainThread();
  KvProto proto = envelope(kCallReady);
  auto* ready = proto.mutable_session1_on1_call_ready();
  ready->set_sid(topSid);
  ready->set_uid(peerUid);
  send(proto);
}

void CallWrapper::callResponse(int32_t response, uint32_t callerUid) {
  platform::assertMainThread();
  KvProto proto = envelope(kIncomingCallAck);
  auto* ack = proto.mutable_session1_on1_incoming_call_ack();
  // The caller's numbers are not the wire's: accept is 1 here but 0 on the wire, and refuse is 1
  // there. A plain cast would turn an accept into a refusal.
  ack->set_response(response == 1 ? KvProtos::Session1On1IncomingCallAck::RESPONSE_ACCEPT
                                  : KvProtos::Session1On1IncomingCallAck::RESPONSE_REJECT);
  ack->set_uid(callerUid);
  send(proto);
}

void CallWrapper::hungUp(uint32_t peerUid, int32_t reason) {
  platform::assertMainThread();
  KvProto proto = envelope(kCancelReq);
  auto* req = proto.mutable_session1_on1_cancel_req();
  req->set_uid(peerUid);
  switch (reason) {
    case 1:
      req->set_reason(KvProtos::Session1On1CancelReq::REASON_VALUE_1);
      break;
    case 2:
      req->set_reason(KvProtos::Session1On1CancelReq::REASON_REFUSED);
      break;
    case 3:
      req->set_reason(KvProtos::Session1On1CancelReq::REASON_ENDED);
      break;
    // An unknown reason still falls through to the send below, so the cancel goes out and the call
    // is not left open for want of a valid reason.
    default:
      logError("CallWrapper::hungUp", "Unknown hungup reason: %d", reason);
      req->set_reason(KvProtos::Session1On1CancelReq::REASON_ENDED);
      break;
  }
  send(proto);
}

int32_t CallWrapper::callEventFrom(int32_t value) {
  switch (value) {
    case 1:
    case 2:
    case 3:
      return value;
    // The wire's 4 means busy, but 4 is kCallEventPeerPause to the call states. Passed on
    // unchanged it would end the call with reason 16 instead of 14.
    case 4:
      return kEventBusyReported;
    default:
      logError("CallWrapper::handleSession1On1Event", "Unknown call event: %d", value);
      return 0;
  }
}

int32_t CallWrapper::mediaInfoChangeTypeFrom(int32_t value) {
  if (value >= -1 && value <= 1) return value;
  logError("CallWrapper::handleSession1On1MediaInfoChanged", "Unknown media info change type: %d", value);
  return 0;
}

// Returns true when the envelope's type belongs to this wrapper, even if its message is absent and
// nothing was reported; false leaves the envelope to others.
bool CallWrapper::handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) {
  platform::assertMainThread();
  if (!protocol || protocol->type() != ProxyProtocol::kTypeKvProto) return false;
  const KvProto& proto = protocol->kvProto();
  switch (static_cast<int>(proto.type())) {
    case kCallAck:
      handleSession1On1CallAck(proto);
      return true;
    case kCallResponse:
      handleSession1On1CallResponse(proto);
      return true;
    case kCancelAck:
      handleSession1On1CancelAck(proto);
      return true;
    case kIncomingCallReq:
      handleSession1On1IncomingCallReq(proto);
      return true;
    case kJoinAck:
      handleSession1On1JoinAck(proto);
      return true;
    case kEvent:
      handleSession1On1Event(proto);
      return true;
    case kMediaInfoChanged:
      handleSession1On1MediaInfoChanged(proto);
      return true;
    case kPeerCapability:
      handleSession1On1PeerCapability(proto);
      return true;
    default:
      return false;
  }
}

void CallWrapper::handleSession1On1CallAck(const KvProto& proto) {
  // An absent message would read as default field values, so presence is tested first. It comes
  // before the delegate test, so the assertion line appears even with no delegate.
  if (!proto.has_session1_on1_call_ack()) {
    logAssert("CallWrapper::handleSession1On1CallAck", "1On1CallAck is not found!");
    return;
  }
  const auto& ack = proto.session1_on1_call_ack();
  if (!delegate_) return;
  // Each result other than success becomes the same failure call, without the result code or the
  // peer.
  if (ack.result() != KvProtos::Session1On1CallAck::RESULT_SUCCESS)
    delegate_->onCallRequestFailed();
  else
    delegate_->onCallRequestSuccess(ack.uid(), ack.sid());
}

void CallWrapper::handleSession1On1CallResponse(const KvProto& proto) {
  if (!proto.has_session1_on1_call_response()) {
    logAssert("CallWrapper::handleSession1On1CallResponse", "1On1CallResponse is not found!");
    return;
  }
  const auto& response = proto.session1_on1_call_response();
  if (delegate_)
    delegate_->onCallResponse(
        response.response() == KvProtos::Session1On1CallResponse::RESPONSE_ACCEPT ? 1 : 2, response.uid());
}

void CallWrapper::handleSession1On1CancelAck(const KvProto& proto) {
  if (!proto.has_session1_on1_cancel_ack()) {
    logAssert("CallWrapper::handleSession1On1CancelAck", "1On1CancelAck is not found!");
    return;
  }
  // The result field is not read: an answer carrying a failure result is reported as cancelled
  // too.
  if (delegate_) delegate_->onCallCanceled();
}

void CallWrapper::handleSession1On1IncomingCallReq(const KvProto& proto) {
  if (!proto.has_session1_on1_incoming_call_req()) {
    logAssert("CallWrapper::handleSession1On1IncomingCallReq", "Incoming call request is not found!");
    return;
  }
  const auto& req = proto.session1_on1_incoming_call_req();
  int32_t version = 1;
  // A version that is given but is not 3 reads as 2, so 7 becomes 2; 1 stays reserved for callers
  // that sent none.
  if (req.has_version()) version = req.version() == 3 ? 3 : 2;
  if (delegate_) delegate_->onIncomingCallRequest(req.uid(), req.sid(), version);
}

void CallWrapper::handleSession1On1JoinAck(const KvProto& proto) {
  if (!proto.has_session1_on1_join_ack()) {
    logAssert("CallWrapper::handleSession1On1JoinAck", "1On1JoinAck is not found!");
    return;
  }
  const auto& ack = proto.session1_on1_join_ack();
  if (!delegate_) return;
  if (ack.result() != KvProtos::Session1On1JoinAck::RESULT_SUCCESS) {
    delegate_->onJoinLineFailed();
    return;
  }
  delegate_->onJoinLineSuccessWithPeerUid(
      ack.peer_uid(), VoIPWrapper::parserMediaProxyInfoFrom(ack.media_proxies()), ack.sid(), ack.timestamp());
}

void CallWrapper::handleSession1On1Event(const KvProto& proto) {
  if (!proto.has_session1_on1_event()) {
    logAssert("CallWrapper::handleSession1On1Event", "1On1Event is not found!");
    return;
  }
  const auto& event = proto.session1_on1_event();
  // Mapped before the delegate test so that an unknown number is logged in either case. It is then
  // reported as event 0, not dropped.
  const int32_t reported = callEventFrom(static_cast<int32_t>(event.event()));
  if (delegate_) delegate_->onCallEvent(reported, event.uid());
}

void CallWrapper::handleSession1On1MediaInfoChanged(const KvProto& proto) {
  if (!proto.has_session1_on1_media_info_changed()) {
    logAssert("CallWrapper::handleSession1On1MediaInfoChanged", "Media info change is not found!");
    return;
  }
  const auto& change = proto.session1_on1_media_info_changed();
  const int32_t type = mediaInfoChangeTypeFrom(static_cast<int32_t>(change.type()));
  if (delegate_)
    delegate_->onMediaInfoChanged(type, VoIPWrapper::parserMediaProxyInfoFrom(change.media_proxies()),
                                  change.timestamp());
}

void CallWrapper::handleSession1On1PeerCapability(const KvProto& proto) {
  if (!proto.has_session1_on1_peer_capability()) {
    logAssert("CallWrapper::handleSession1On1PeerCapability", "Peer capability is not found!");
    return;
  }
  const auto& cap = proto.session1_on1_peer_capability();
  if (delegate_) delegate_->onPeerCapability(cap.uid(), cap.speex_mode(), cap.signal_frame());
}
