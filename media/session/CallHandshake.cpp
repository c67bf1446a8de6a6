#include "media/session/CallHandshake.h"

#include "media/session/MediaJob.h"

namespace {

void Add(CallHandshakeStep& step, CallHandshakeAction::Kind kind, uint32_t value, uint32_t param = 0) {
  if (step.count < step.actions.size()) step.actions[step.count++] = {kind, value, param};
}

}  // namespace

CallHandshake::CallHandshake(uint32_t uid, uint32_t peerUid, uint32_t peerLostTimeout, bool initiator)
    : uid_(uid), peerUid_(peerUid), peerLostTimeout_(peerLostTimeout), initiator_(initiator) {}

void CallHandshake::PeerHeard(uint32_t now) {
  peerTick_ = now;
  // The peer is heard again: a later silence is reported again.
  peerLostReported_ = false;
}

CallHandshakeStep CallHandshake::OnVoice(uint32_t uid, uint32_t codec, const uint8_t* frame, uint32_t length,
                                         uint32_t now) {
  CallHandshakeStep step;
  step.peerStateBefore = peerState_;
  // Only the peer's voice counts; our own voice echoed back is never taken for the peer's.
  if (uid != peerUid_ || uid == uid_) {
    step.heard = CallHeard::kStranger;
    return step;
  }
  PeerHeard(now);
  if (codec == kCallHandshakeCodec) {
    if (length < 4 || !frame) {
      step.heard = CallHeard::kShortWord;
      return step;
    }
    step.heard = CallHeard::kWord;
    step.word =
        uint32_t(frame[0]) | uint32_t(frame[1]) << 8 | uint32_t(frame[2]) << 16 | uint32_t(frame[3]) << 24;
    OnWord(step.word, step);
    return step;
  }
  const bool changed = peerState_ != kCallPeerTalking;
  peerState_ = kCallPeerTalking;
  // The called side plays nothing before it accepts; its first voice still says that the peer talks.
  step.heard = !initiator_ && !accepted_ ? CallHeard::kVoiceHeld : CallHeard::kVoicePlay;
  if (changed) Add(step, CallHandshakeAction::kReport, kMJCallMsgPeerAccepted, 1);
  return step;
}

void CallHandshake::OnWord(uint32_t word, CallHandshakeStep& step) {
  switch ((word >> 8) & 0xFF) {
    case kCallShakeAccepted:
      if (peerState_ != kCallPeerTalking) {
        peerState_ = kCallPeerTalking;
        Add(step, CallHandshakeAction::kReport, kMJCallMsgPeerAccepted, 0);
      }
      break;
    case kCallShakeHello:
      // Every hello is answered, even from a peer already in session: our answer may have been lost.
      Add(step, CallHandshakeAction::kSend, kCallShakeHelloAnswer);
      [[fallthrough]];
    case kCallShakeHelloAnswer:
      if (peerState_ == kCallPeerNotSeen) {
        peerState_ = kCallPeerInSession;
        Add(step, CallHandshakeAction::kReport, kMJCallMsgPeerInSession, 0);
      }
      break;
    default:
      break;
  }
}

CallHandshakeStep CallHandshake::OnPing(uint32_t uid, uint32_t now) {
  CallHandshakeStep step;
  step.peerStateBefore = peerState_;
  if (uid == uid_) return step;
  // Only the peer's pings keep the call alive: a third user's would hide a silent peer for ever.
  if (uid != peerUid_) {
    step.heard = CallHeard::kStranger;
    return step;
  }
  step.heard = CallHeard::kPing;
  PeerHeard(now);
  if (peerState_ == kCallPeerNotSeen) {
    peerState_ = kCallPeerInSession;
    Add(step, CallHandshakeAction::kReport, kMJCallMsgPeerInSession, 1);
  }
  return step;
}

CallHandshakeStep CallHandshake::Accept() {
  CallHandshakeStep step;
  step.peerStateBefore = peerState_;
  if (initiator_ || accepted_) return step;
  accepted_ = true;
  Add(step, CallHandshakeAction::kSend, kCallShakeAccepted);
  return step;
}

CallHandshakeStep CallHandshake::OnTimer(uint32_t now) {
  CallHandshakeStep step;
  step.peerStateBefore = peerState_;
  // Ticks are compared as plain unsigned differences.
  if (peerState_ == kCallPeerTalking) {
    if (!peerLostReported_ && now - peerTick_ > peerLostTimeout_) {
      peerLostReported_ = true;
      Add(step, CallHandshakeAction::kReport, kMJCallMsgPeerLost, 0);
    }
  } else if (peerState_ == kCallPeerInSession) {
    if (!initiator_ && accepted_ && now - lastAcceptTick_ > kCallAcceptRepeatMs) {
      lastAcceptTick_ = now;
      Add(step, CallHandshakeAction::kSend, kCallShakeAccepted);
    }
  } else if (now - lastHelloTick_ > kCallHelloMs) {
    lastHelloTick_ = now;
    Add(step, CallHandshakeAction::kSend, kCallShakeHello);
  }
  return step;
}

void CallHandshake::Reset() {
  peerState_ = kCallPeerNotSeen;
  accepted_ = false;
  peerLostReported_ = false;
  lastAcceptTick_ = 0;
  lastHelloTick_ = 0;
  peerTick_ = 0;
}
