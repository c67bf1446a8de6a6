#pragma once
// The one-to-one call's handshake with the peer phone, on its own: which peer state the call is in, which
// handshake words it answers and repeats, when the peer counts as lost, and whose voice is taken at all.
// It owns no socket, device, lock or clock: the call job feeds it what it heard and the time, and carries
// out what it answers (send a command, report an event to the owner, play the voice) in the order given.
//
// The word (a 32-bit value, little-endian as the 4-byte frame of a voice message of codec 98): bits 0-3 are
// 1, bits 4-7 the sender's network type, bits 8-15 the command (1 hello, 4 hello answer, 2 accepted).
// Words, voice and the peer's presence are taken only from the peer's own voice: a stranger's voice, our
// own voice echoed back and our own ping change nothing.
#include <array>
#include <cstdint>

// The handshake: a 32-bit word carried as the one frame of a voice message of codec 98.
inline constexpr uint32_t kCallHandshakeCodec = 98;
inline constexpr uint32_t kCallShakeHello = 1;
inline constexpr uint32_t kCallShakeAccepted = 2;
inline constexpr uint32_t kCallShakeHelloAnswer = 4;
// Bits 0-3 are 1, bits 4-7 the sender's network type, bits 8-15 the command.
inline uint32_t MakeCallHandshakeWord(uint32_t networkType, uint32_t command) {
  return 1u | (networkType & 0xF) << 4 | (command & 0xFF) << 8;
}

// While the peer is not seen, a hello goes out at most this often; the called side repeats its accept.
inline constexpr uint32_t kCallHelloMs = 200;
inline constexpr uint32_t kCallAcceptRepeatMs = 600;

// Peer states.
inline constexpr uint32_t kCallPeerNotSeen = 0;
inline constexpr uint32_t kCallPeerInSession = 1;
inline constexpr uint32_t kCallPeerTalking = 2;

// One thing the handshake asks of its job.
struct CallHandshakeAction {
  enum Kind : uint8_t { kSend, kReport };
  Kind kind = kSend;
  // kSend: the command to send; kReport: the owner message (2002 peer in session, 2003 peer accepted,
  // 2004 peer lost), deferred to the main queue.
  uint32_t value = 0;
  // kReport: the message's parameter.
  uint32_t param = 0;

  bool operator==(const CallHandshakeAction&) const = default;
};

// How a heard message was taken.
enum class CallHeard : uint8_t {
  kNothing,    // nothing heard that counts (our own ping, a timer tick, an acceptance)
  kStranger,   // voice of another uid than the peer's, or our own: dropped, nothing changed
  kShortWord,  // the peer's handshake frame shorter than a word: dropped, though the peer was heard
  kWord,       // the peer's handshake word
  kVoiceHeld,  // the peer's voice on the called side before acceptance: not played
  kVoicePlay,  // the peer's voice: to be played
  kPing,       // the peer's ping
};

// What one input did: how it was taken and the actions that follow, in order.
struct CallHandshakeStep {
  CallHeard heard = CallHeard::kNothing;
  // kWord: the word taken.
  uint32_t word = 0;
  // The peer state before the input.
  uint32_t peerStateBefore = kCallPeerNotSeen;
  uint32_t count = 0;
  std::array<CallHandshakeAction, 2> actions{};

  const CallHandshakeAction* begin() const { return actions.data(); }
  const CallHandshakeAction* end() const { return actions.data() + count; }
};

class CallHandshake {
 public:
  // uid: our own; peerUid: the only uid whose voice is taken; peerLostTimeout: silence of a talking peer, in
  // ms, after which it is reported lost; initiator: the calling side.
  CallHandshake(uint32_t uid, uint32_t peerUid, uint32_t peerLostTimeout, bool initiator);

  // A voice message of uid with its codec and first frame, heard at now (ms).
  CallHandshakeStep OnVoice(uint32_t uid, uint32_t codec, const uint8_t* frame, uint32_t length,
                            uint32_t now);
  // A peer-to-peer ping of uid, heard at now.
  CallHandshakeStep OnPing(uint32_t uid, uint32_t now);
  // The called side accepts (the job has the audio device for it): the accept goes out once.
  CallHandshakeStep Accept();
  // A timer tick at now: says hello until the peer is seen, repeats the called side's accept while the peer
  // is in session, reports a talking peer's silence once.
  CallHandshakeStep OnTimer(uint32_t now);
  // Back to the start (the call is torn down).
  void Reset();

  uint32_t PeerState() const { return peerState_; }
  bool IsAccepted() const { return accepted_; }
  bool IsPeerLostReported() const { return peerLostReported_; }
  uint32_t PeerTick() const { return peerTick_; }
  uint32_t LastHelloTick() const { return lastHelloTick_; }
  uint32_t LastAcceptTick() const { return lastAcceptTick_; }

 private:
  void OnWord(uint32_t word, CallHandshakeStep& step);
  void PeerHeard(uint32_t now);

  const uint32_t uid_;
  const uint32_t peerUid_;
  const uint32_t peerLostTimeout_;
  const bool initiator_;
  uint32_t peerState_ = kCallPeerNotSeen;
  bool accepted_ = false;
  // When the peer's voice or ping was last heard.
  uint32_t peerTick_ = 0;
  bool peerLostReported_ = false;
  uint32_t lastHelloTick_ = 0;
  // When the timer last repeated the accept.
  uint32_t lastAcceptTick_ = 0;
};
