// The call's handshake over a sequence of heard messages whose senders, codecs, frames and times come from
// the input. Each record of the input:
//   kind (1 byte: bits 0-1 voice / ping / timer tick / acceptance; bits 2-3 sender: the peer, a stranger,
//   ourselves; bit 4 the called side, read from the first record only)
//   codec (1 byte: odd the handshake codec, even a voice codec), time step in ms (2 bytes), frame length
//   (1 byte) and the frame.
// Whatever comes in, the peer state only moves forward, at most two actions follow an input, a silence is
// reported only of a talking peer, only the called side accepts, and nobody but the peer changes anything.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "media/session/CallHandshake.h"
#include "media/session/MediaJob.h"

namespace {

constexpr uint32_t kOwn = 7;
constexpr uint32_t kPeer = 9;
constexpr uint32_t kStranger = 11;

void Check(bool holds) {
  if (!holds) std::abort();
}

struct Snapshot {
  uint32_t peerState, peerTick, lastHello, lastAccept;
  bool accepted, lostReported;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Of(const CallHandshake& h) {
  return {h.PeerState(), h.PeerTick(), h.LastHelloTick(), h.LastAcceptTick(), h.IsAccepted(), h.IsPeerLostReported()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const bool called = size > 0 && (data[0] & 0x10) != 0;
  CallHandshake h(kOwn, kPeer, 3000, !called);
  uint32_t now = 0xFFFF0000u;  // near the wrap, so that the input can carry the clock across it
  while (in.left() > 0) {
    const uint8_t kind = in.byte();
    const uint8_t codec = in.byte();
    now += uint32_t(in.byte()) | uint32_t(in.byte()) << 8;
    const std::vector<uint8_t> frame = in.bytes(in.byte());
    const uint32_t sender = (kind >> 2 & 3) == 0 ? kPeer : (kind >> 2 & 3) == 1 ? kStranger : kOwn;
    const Snapshot before = Of(h);
    CallHandshakeStep step;
    switch (kind & 3) {
      case 0:
        step = h.OnVoice(sender, codec & 1 ? kCallHandshakeCodec : codec, frame.empty() ? nullptr : frame.data(),
                         uint32_t(frame.size()), now);
        break;
      case 1:
        step = h.OnPing(sender, now);
        break;
      case 2:
        step = h.OnTimer(now);
        break;
      default:
        step = h.Accept();
        break;
    }
    Check(step.count <= step.actions.size());
    Check(h.PeerState() <= kCallPeerTalking && h.PeerState() >= before.peerState);
    Check(step.peerStateBefore == before.peerState);
    if ((kind & 3) <= 1 && sender == kOwn) Check(step.count == 0 && Of(h) == before);
    if ((kind & 3) == 0 && sender != kPeer) Check(step.count == 0 && Of(h) == before);
    for (const CallHandshakeAction& action : step) {
      if (action.kind == CallHandshakeAction::kReport && action.value == uint32_t(kMJCallMsgPeerLost))
        Check(h.PeerState() == kCallPeerTalking && h.IsPeerLostReported());
      if (action.kind == CallHandshakeAction::kSend)
        Check(action.value == kCallShakeHello || action.value == kCallShakeHelloAnswer ||
              (called && action.value == kCallShakeAccepted));
    }
  }
  return 0;
}
