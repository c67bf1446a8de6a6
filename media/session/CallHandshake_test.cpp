// The call's handshake on its own: every peer state against every kind of message heard, on both sides;
// whose messages count at all; repeats; and the timer's hello, accept repeat and peer-lost time-out on the
// given clock, including a clock that wraps.
#include "media/session/CallHandshake.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "media/session/MediaJob.h"

// Readable failures.
static void PrintTo(const CallHandshakeAction& a, std::ostream* os) {
  *os << (a.kind == CallHandshakeAction::kSend ? "send " : "report ") << a.value;
  if (a.kind == CallHandshakeAction::kReport) *os << "(" << a.param << ")";
}
static void PrintTo(CallHeard heard, std::ostream* os) {
  static const char* const kNames[] = {"nothing",    "stranger",   "short word", "word",
                                       "voice held", "voice play", "ping"};
  *os << kNames[int(heard)];
}

namespace {

constexpr uint32_t kOwn = 1001;
constexpr uint32_t kPeer = 2002;
constexpr uint32_t kStrangerUid = 4242;
constexpr uint32_t kLostMs = 3000;
constexpr uint32_t kVoiceCodec = 21;

enum class Side { kCaller, kCallee, kCalleeAccepted };

CallHandshakeAction Send(uint32_t command) { return {CallHandshakeAction::kSend, command, 0}; }
CallHandshakeAction Report(int32_t message, uint32_t param) {
  return {CallHandshakeAction::kReport, uint32_t(message), param};
}

std::vector<uint8_t> Word(uint32_t command, uint32_t networkType = 5) {
  const uint32_t w = MakeCallHandshakeWord(networkType, command);
  return {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
}

// One message heard (or a tick, or the acceptance).
struct Input {
  enum Kind { kVoice, kPing, kTimer, kAccept } kind = kVoice;
  uint32_t uid = kPeer;
  uint32_t codec = kCallHandshakeCodec;
  std::vector<uint8_t> frame;
  uint32_t now = 5000;
};

Input HandshakeFrom(uint32_t uid, std::vector<uint8_t> frame) {
  Input in;
  in.uid = uid;
  in.frame = std::move(frame);
  return in;
}
Input VoiceFrom(uint32_t uid) {
  Input in = HandshakeFrom(uid, std::vector<uint8_t>(20, 0x11));
  in.codec = kVoiceCodec;
  return in;
}
Input PingFrom(uint32_t uid) {
  Input in;
  in.kind = Input::kPing;
  in.uid = uid;
  return in;
}
Input TickAt(uint32_t now) {
  Input in;
  in.kind = Input::kTimer;
  in.now = now;
  return in;
}
Input Acceptance() {
  Input in;
  in.kind = Input::kAccept;
  return in;
}

CallHandshakeStep Feed(CallHandshake& h, const Input& in) {
  switch (in.kind) {
    case Input::kVoice:
      return h.OnVoice(in.uid, in.codec, in.frame.empty() ? nullptr : in.frame.data(),
                       uint32_t(in.frame.size()), in.now);
    case Input::kPing:
      return h.OnPing(in.uid, in.now);
    case Input::kTimer:
      return h.OnTimer(in.now);
    case Input::kAccept:
      return h.Accept();
  }
  return {};
}

std::vector<CallHandshakeAction> Actions(const CallHandshakeStep& step) { return {step.begin(), step.end()}; }

// A handshake of the side, brought to the peer state by the peer's own messages heard at 1000 ms.
CallHandshake Make(Side side, uint32_t peerState) {
  CallHandshake h(kOwn, kPeer, kLostMs, side == Side::kCaller);
  if (side == Side::kCalleeAccepted) h.Accept();
  if (peerState == kCallPeerInSession)
    h.OnVoice(kPeer, kCallHandshakeCodec, Word(kCallShakeHelloAnswer).data(), 4, 1000);
  if (peerState == kCallPeerTalking)
    h.OnVoice(kPeer, kCallHandshakeCodec, Word(kCallShakeAccepted).data(), 4, 1000);
  EXPECT_EQ(h.PeerState(), peerState);
  return h;
}

// Everything the handshake holds.
struct Snapshot {
  uint32_t peerState, peerTick, lastHello, lastAccept;
  bool accepted, lostReported;
  bool operator==(const Snapshot&) const = default;
};
Snapshot Of(const CallHandshake& h) {
  return {h.PeerState(),      h.PeerTick(),   h.LastHelloTick(),
          h.LastAcceptTick(), h.IsAccepted(), h.IsPeerLostReported()};
}

std::string SideName(Side side) {
  return side == Side::kCaller ? "caller" : side == Side::kCallee ? "callee" : "accepted callee";
}

struct Row {
  const char* what;
  Side side;
  uint32_t before;
  Input input;
  CallHeard heard;
  std::vector<CallHandshakeAction> actions;
  uint32_t after;
};

TEST(CallHandshakeTest, EachPeerStateTakesThePeersWordsVoiceAndPingAsTheCallNeeds) {
  const Row rows[] = {
      // A hello is answered every time; it puts a peer not seen in session (0: learnt from a command).
      {"hello",
       Side::kCaller,
       kCallPeerNotSeen,
       HandshakeFrom(kPeer, Word(kCallShakeHello)),
       CallHeard::kWord,
       {Send(kCallShakeHelloAnswer), Report(kMJCallMsgPeerInSession, 0)},
       kCallPeerInSession},
      {"hello",
       Side::kCallee,
       kCallPeerNotSeen,
       HandshakeFrom(kPeer, Word(kCallShakeHello)),
       CallHeard::kWord,
       {Send(kCallShakeHelloAnswer), Report(kMJCallMsgPeerInSession, 0)},
       kCallPeerInSession},
      {"hello",
       Side::kCaller,
       kCallPeerInSession,
       HandshakeFrom(kPeer, Word(kCallShakeHello)),
       CallHeard::kWord,
       {Send(kCallShakeHelloAnswer)},
       kCallPeerInSession},
      {"hello",
       Side::kCalleeAccepted,
       kCallPeerTalking,
       HandshakeFrom(kPeer, Word(kCallShakeHello)),
       CallHeard::kWord,
       {Send(kCallShakeHelloAnswer)},
       kCallPeerTalking},
      // A hello answer does what a hello does, without an answer of its own.
      {"answer",
       Side::kCaller,
       kCallPeerNotSeen,
       HandshakeFrom(kPeer, Word(kCallShakeHelloAnswer)),
       CallHeard::kWord,
       {Report(kMJCallMsgPeerInSession, 0)},
       kCallPeerInSession},
      {"answer",
       Side::kCallee,
       kCallPeerInSession,
       HandshakeFrom(kPeer, Word(kCallShakeHelloAnswer)),
       CallHeard::kWord,
       {},
       kCallPeerInSession},
      {"answer",
       Side::kCaller,
       kCallPeerTalking,
       HandshakeFrom(kPeer, Word(kCallShakeHelloAnswer)),
       CallHeard::kWord,
       {},
       kCallPeerTalking},
      // The accept command: peer accepted (0: from a command), from either earlier state, once.
      {"accept",
       Side::kCaller,
       kCallPeerNotSeen,
       HandshakeFrom(kPeer, Word(kCallShakeAccepted)),
       CallHeard::kWord,
       {Report(kMJCallMsgPeerAccepted, 0)},
       kCallPeerTalking},
      {"accept",
       Side::kCaller,
       kCallPeerInSession,
       HandshakeFrom(kPeer, Word(kCallShakeAccepted)),
       CallHeard::kWord,
       {Report(kMJCallMsgPeerAccepted, 0)},
       kCallPeerTalking},
      {"accept",
       Side::kCaller,
       kCallPeerTalking,
       HandshakeFrom(kPeer, Word(kCallShakeAccepted)),
       CallHeard::kWord,
       {},
       kCallPeerTalking},
      // Another command, or a word that is only the marker and network type, is taken but does nothing.
      {"command 3",
       Side::kCaller,
       kCallPeerNotSeen,
       HandshakeFrom(kPeer, Word(3)),
       CallHeard::kWord,
       {},
       kCallPeerNotSeen},
      {"command 0",
       Side::kCallee,
       kCallPeerInSession,
       HandshakeFrom(kPeer, Word(0)),
       CallHeard::kWord,
       {},
       kCallPeerInSession},
      // Only the first four bytes are the word; a shorter frame is dropped.
      {"long frame",
       Side::kCaller,
       kCallPeerNotSeen,
       HandshakeFrom(kPeer, {0x51, 0x04, 0, 0, 0xFF, 0xFF}),
       CallHeard::kWord,
       {Report(kMJCallMsgPeerInSession, 0)},
       kCallPeerInSession},
      {"3-byte frame",
       Side::kCaller,
       kCallPeerNotSeen,
       HandshakeFrom(kPeer, {0x51, 0x01, 0}),
       CallHeard::kShortWord,
       {},
       kCallPeerNotSeen},
      {"empty frame",
       Side::kCallee,
       kCallPeerInSession,
       HandshakeFrom(kPeer, {}),
       CallHeard::kShortWord,
       {},
       kCallPeerInSession},
      // Voice: the peer talks (1: learnt from its voice); played at once on the calling side and after the
      // acceptance on the called side; held before it, though the peer still counts as talking.
      {"voice",
       Side::kCaller,
       kCallPeerNotSeen,
       VoiceFrom(kPeer),
       CallHeard::kVoicePlay,
       {Report(kMJCallMsgPeerAccepted, 1)},
       kCallPeerTalking},
      {"voice",
       Side::kCallee,
       kCallPeerInSession,
       VoiceFrom(kPeer),
       CallHeard::kVoiceHeld,
       {Report(kMJCallMsgPeerAccepted, 1)},
       kCallPeerTalking},
      {"voice",
       Side::kCallee,
       kCallPeerTalking,
       VoiceFrom(kPeer),
       CallHeard::kVoiceHeld,
       {},
       kCallPeerTalking},
      {"voice",
       Side::kCalleeAccepted,
       kCallPeerInSession,
       VoiceFrom(kPeer),
       CallHeard::kVoicePlay,
       {Report(kMJCallMsgPeerAccepted, 1)},
       kCallPeerTalking},
      {"voice",
       Side::kCalleeAccepted,
       kCallPeerTalking,
       VoiceFrom(kPeer),
       CallHeard::kVoicePlay,
       {},
       kCallPeerTalking},
      // The peer's ping: in session (1: learnt from its ping) when not seen yet; later only heard.
      {"ping",
       Side::kCaller,
       kCallPeerNotSeen,
       PingFrom(kPeer),
       CallHeard::kPing,
       {Report(kMJCallMsgPeerInSession, 1)},
       kCallPeerInSession},
      {"ping", Side::kCallee, kCallPeerInSession, PingFrom(kPeer), CallHeard::kPing, {}, kCallPeerInSession},
      {"ping", Side::kCaller, kCallPeerTalking, PingFrom(kPeer), CallHeard::kPing, {}, kCallPeerTalking},
      // The called side's acceptance sends the accept once and leaves the peer state alone; the calling side
      // has nothing to accept.
      {"acceptance",
       Side::kCallee,
       kCallPeerNotSeen,
       Acceptance(),
       CallHeard::kNothing,
       {Send(kCallShakeAccepted)},
       kCallPeerNotSeen},
      {"acceptance",
       Side::kCallee,
       kCallPeerInSession,
       Acceptance(),
       CallHeard::kNothing,
       {Send(kCallShakeAccepted)},
       kCallPeerInSession},
      {"acceptance",
       Side::kCalleeAccepted,
       kCallPeerInSession,
       Acceptance(),
       CallHeard::kNothing,
       {},
       kCallPeerInSession},
      {"acceptance",
       Side::kCaller,
       kCallPeerInSession,
       Acceptance(),
       CallHeard::kNothing,
       {},
       kCallPeerInSession},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.what) + ", " + SideName(row.side) + ", peer state " +
                 std::to_string(row.before));
    CallHandshake h = Make(row.side, row.before);
    const CallHandshakeStep step = Feed(h, row.input);
    EXPECT_EQ(step.heard, row.heard);
    EXPECT_EQ(step.peerStateBefore, row.before);
    EXPECT_EQ(Actions(step), row.actions);
    EXPECT_EQ(h.PeerState(), row.after);
    if (row.heard == CallHeard::kWord) {
      const std::vector<uint8_t>& f = row.input.frame;
      EXPECT_EQ(step.word, uint32_t(f[0] | f[1] << 8 | f[2] << 16 | uint32_t(f[3]) << 24));
    }
    // Whatever the peer sent, it was heard now: its silence counts from here, and is reported anew.
    const bool peerHeard = row.input.kind == Input::kVoice || row.input.kind == Input::kPing;
    EXPECT_EQ(h.PeerTick(), peerHeard ? row.input.now : row.before == kCallPeerNotSeen ? 0u : 1000u);
    EXPECT_FALSE(h.IsPeerLostReported());
  }
}

TEST(CallHandshakeTest, MessagesFromAnyoneButThePeerChangeNothing) {
  const Input strangers[] = {
      HandshakeFrom(kStrangerUid, Word(kCallShakeHello)),
      HandshakeFrom(kStrangerUid, Word(kCallShakeAccepted)),
      HandshakeFrom(kOwn, Word(kCallShakeHello)),
      HandshakeFrom(kOwn, Word(kCallShakeHelloAnswer)),
      HandshakeFrom(kOwn, Word(kCallShakeAccepted)),
      VoiceFrom(kStrangerUid),
      VoiceFrom(kOwn),
      PingFrom(kOwn),
      PingFrom(kStrangerUid),
  };
  for (Side side : {Side::kCaller, Side::kCallee, Side::kCalleeAccepted}) {
    for (uint32_t state : {kCallPeerNotSeen, kCallPeerInSession, kCallPeerTalking}) {
      CallHandshake h = Make(side, state);
      // A silence already reported stays reported: nobody else's message stands for the peer's.
      if (state == kCallPeerTalking) h.OnTimer(1000 + kLostMs + 1);
      for (const Input& in : strangers) {
        SCOPED_TRACE(SideName(side) + ", peer state " + std::to_string(state) + ", uid " +
                     std::to_string(in.uid) +
                     (in.kind == Input::kPing           ? " ping"
                      : in.codec == kCallHandshakeCodec ? " word"
                                                        : " voice"));
        const Snapshot before = Of(h);
        const CallHandshakeStep step = Feed(h, in);
        EXPECT_EQ(step.heard, in.kind == Input::kPing && in.uid == kOwn ? CallHeard::kNothing : CallHeard::kStranger);
        EXPECT_EQ(step.count, 0u);
        EXPECT_EQ(Of(h), before);
      }
    }
  }
}

TEST(CallHandshakeTest, AWordFromAPeerWhoseUidIsOursIsStillOurOwn) {
  // A call to oneself: what comes back is our own voice, never the peer's.
  CallHandshake h(kOwn, kOwn, kLostMs, true);
  EXPECT_EQ(h.OnVoice(kOwn, kCallHandshakeCodec, Word(kCallShakeHello).data(), 4, 10).heard,
            CallHeard::kStranger);
  EXPECT_EQ(h.PeerState(), kCallPeerNotSeen);
}

TEST(CallHandshakeTest, RepeatedHellosAreEachAnsweredAndReportedOnce) {
  CallHandshake h(kOwn, kPeer, kLostMs, false);
  std::vector<CallHandshakeAction> all;
  for (uint32_t now : {100u, 150u, 151u}) {
    const auto step = h.OnVoice(kPeer, kCallHandshakeCodec, Word(kCallShakeHello).data(), 4, now);
    for (const auto& a : step) all.push_back(a);
  }
  EXPECT_EQ(all,
            (std::vector<CallHandshakeAction>{Send(kCallShakeHelloAnswer), Report(kMJCallMsgPeerInSession, 0),
                                              Send(kCallShakeHelloAnswer), Send(kCallShakeHelloAnswer)}));
  EXPECT_EQ(h.PeerTick(), 151u);
}

// A time line: what each input asks for and the peer state after it.
struct Beat {
  Input input;
  std::vector<CallHandshakeAction> actions;
  uint32_t peerState;
};

void Play(CallHandshake& h, const std::vector<Beat>& beats) {
  for (size_t i = 0; i < beats.size(); ++i) {
    SCOPED_TRACE("beat " + std::to_string(i) + " at " + std::to_string(beats[i].input.now));
    EXPECT_EQ(Actions(Feed(h, beats[i].input)), beats[i].actions);
    EXPECT_EQ(h.PeerState(), beats[i].peerState);
  }
}

Input At(Input in, uint32_t now) {
  in.now = now;
  return in;
}

TEST(CallHandshakeTest, BothSidesSayHelloEveryTwoHundredMillisecondsUntilThePeerIsSeen) {
  for (bool initiator : {true, false}) {
    SCOPED_TRACE(initiator ? "caller" : "callee");
    CallHandshake h(kOwn, kPeer, kLostMs, initiator);
    Play(h, {
                {TickAt(200), {}, kCallPeerNotSeen},  // more than 200 ms since the last hello (at 0)
                {TickAt(201), {Send(kCallShakeHello)}, kCallPeerNotSeen},
                {TickAt(401), {}, kCallPeerNotSeen},
                {TickAt(402), {Send(kCallShakeHello)}, kCallPeerNotSeen},
                {At(HandshakeFrom(kPeer, Word(kCallShakeHelloAnswer)), 500),
                 {Report(kMJCallMsgPeerInSession, 0)},
                 kCallPeerInSession},
                {TickAt(800), {}, kCallPeerInSession},
                {TickAt(5000), {}, kCallPeerInSession},
            });
    EXPECT_EQ(h.LastHelloTick(), 402u);
  }
}

TEST(CallHandshakeTest, TheAcceptedCalleeRepeatsItsAcceptWhileThePeerIsOnlyInSession) {
  CallHandshake h(kOwn, kPeer, kLostMs, false);
  Play(h, {
              {At(HandshakeFrom(kPeer, Word(kCallShakeHello)), 100),
               {Send(kCallShakeHelloAnswer), Report(kMJCallMsgPeerInSession, 0)},
               kCallPeerInSession},
              // Not accepted yet: nothing to repeat.
              {TickAt(1000), {}, kCallPeerInSession},
              {Acceptance(), {Send(kCallShakeAccepted)}, kCallPeerInSession},
              // The timer's repeats count from its own last repeat (none yet: 0).
              {TickAt(1200), {Send(kCallShakeAccepted)}, kCallPeerInSession},
              {TickAt(1800), {}, kCallPeerInSession},
              {TickAt(1801), {Send(kCallShakeAccepted)}, kCallPeerInSession},
              // The peer's voice: it talks, the repeats stop.
              {At(VoiceFrom(kPeer), 1900), {Report(kMJCallMsgPeerAccepted, 1)}, kCallPeerTalking},
              {TickAt(2500), {}, kCallPeerTalking},
          });
  // The calling side in session never repeats anything.
  CallHandshake caller(kOwn, kPeer, kLostMs, true);
  Play(caller, {
                   {At(PingFrom(kPeer), 100), {Report(kMJCallMsgPeerInSession, 1)}, kCallPeerInSession},
                   {TickAt(1000), {}, kCallPeerInSession},
                   {TickAt(3000), {}, kCallPeerInSession},
               });
}

TEST(CallHandshakeTest, ATalkingPeerSilentLongerThanTheTimeOutIsReportedOnceUntilItIsHeardAgain) {
  CallHandshake h(kOwn, kPeer, kLostMs, true);
  Play(h, {
              {At(VoiceFrom(kPeer), 1000), {Report(kMJCallMsgPeerAccepted, 1)}, kCallPeerTalking},
              {TickAt(1000 + kLostMs), {}, kCallPeerTalking},
              {TickAt(1000 + kLostMs + 1), {Report(kMJCallMsgPeerLost, 0)}, kCallPeerTalking},
              // Reported once; no hello or accept goes to a talking peer.
              {TickAt(1000 + kLostMs + 2), {}, kCallPeerTalking},
              {TickAt(60000), {}, kCallPeerTalking},
              // Heard again (a ping does it too): the next silence is reported again.
              {At(PingFrom(kPeer), 61000), {}, kCallPeerTalking},
              {TickAt(61000 + kLostMs), {}, kCallPeerTalking},
              {TickAt(61000 + kLostMs + 1), {Report(kMJCallMsgPeerLost, 0)}, kCallPeerTalking},
              {At(HandshakeFrom(kPeer, {1, 2}), 70000), {}, kCallPeerTalking},
              {TickAt(70000 + kLostMs + 1), {Report(kMJCallMsgPeerLost, 0)}, kCallPeerTalking},
          });
  EXPECT_TRUE(h.IsPeerLostReported());
}

TEST(CallHandshakeTest, TicksAreComparedAsUnsignedDifferencesAcrossTheClocksWrap) {
  CallHandshake h(kOwn, kPeer, kLostMs, true);
  Play(h, {
              {At(VoiceFrom(kPeer), 0xFFFFFF00u), {Report(kMJCallMsgPeerAccepted, 1)}, kCallPeerTalking},
              {TickAt(0x100), {}, kCallPeerTalking},  // 512 ms later
              {TickAt(0xFFFFFF00u + kLostMs + 1), {Report(kMJCallMsgPeerLost, 0)}, kCallPeerTalking},
          });
  // The hello's tick wraps the same way.
  CallHandshake fresh(kOwn, kPeer, kLostMs, true);
  Play(fresh, {
                  {TickAt(0xFFFFFFF0u), {Send(kCallShakeHello)}, kCallPeerNotSeen},
                  {TickAt(0x50), {}, kCallPeerNotSeen},  // 96 ms later
                  {TickAt(0xC9), {Send(kCallShakeHello)}, kCallPeerNotSeen},
              });
}

TEST(CallHandshakeTest, ResetStartsOver) {
  CallHandshake h = Make(Side::kCalleeAccepted, kCallPeerTalking);
  h.OnTimer(1000 + kLostMs + 1);
  ASSERT_TRUE(h.IsPeerLostReported());
  h.Reset();
  EXPECT_EQ(Of(h), (Snapshot{kCallPeerNotSeen, 0, 0, 0, false, false}));
  // Accepting again sends the accept again; voice is held again until then.
  EXPECT_EQ(h.OnVoice(kPeer, kVoiceCodec, Word(0).data(), 4, 10).heard, CallHeard::kVoiceHeld);
  EXPECT_EQ(Actions(h.Accept()), (std::vector<CallHandshakeAction>{Send(kCallShakeAccepted)}));
}

}  // namespace
