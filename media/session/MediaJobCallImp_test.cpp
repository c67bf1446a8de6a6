// The one-to-one call job against the loopback media proxy and its channel relay: links log in over real
// sockets, handshake words and voice travel through the relay, the 200 ms timer runs on the manual clock. The
// microphone is the library's own recorder over the simulated audio device playing a tone; SILK cannot be
// opened here, so the voice goes as Speex (codec 21): really encoded, relayed, decoded and played.
#include "media/session/MediaJobCallImp.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "media/base/MediaPlatform.h"
#include "media/base/ObserverAnchor.h"
#include "media/cache/SessionStreamCache.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/device/AudioSession.h"
#include "media/link/MediaLink.h"
#include "media/protocol/PeerNode.h"
#include "media/protocol/StreamControl.h"
#include "media/protocol/VoiceText.h"
#include "media/session/MJAVRecorderImp.h"
#include "media/session/MediaJobMgr.h"
#include "media/session/MediaJobSessionImp.h"
#include "media/session/SessionNetPacketParse.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/AudioUnit.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/session/CallJobTestAccess.h"
#include "testing/support/media/session/CallTestSupport.h"

namespace {

using namespace calltest;
using kivotest::ChannelRelay;
using kivotest::MediaProxyPeer;
using kivotest::RelayVoice;
using MediaLibrary::MediaSrvAddr;

constexpr uint32_t kCaller = 1001;
constexpr uint32_t kCallee = 2002;
constexpr uint32_t kTopSid = 77;
constexpr uint32_t kSubSid = 78;
constexpr uint32_t kPeerLostMs = 3000;
constexpr uint32_t kNetworkType = 3;
const std::string kCookie = "call-cookie";

// A job message as the owner received it.
struct Event {
  int32_t id = 0;
  uint32_t param = 0;
};

class CallOwner {
 public:
  CallOwner() {
    anchor = NewObserverAnchor(&CallOwner::Callback);
    anchor->SetContext(this);
  }
  ~CallOwner() { DeleteObserverAnchor(&anchor); }
  static bool Callback(MediaLibrary::ObserverAnchor* a, void*, int32_t id, void* param) {
    auto* self = static_cast<CallOwner*>(a->GetContext());
    std::lock_guard<std::mutex> hold(self->mutex);
    self->events.push_back({id, param ? *static_cast<uint32_t*>(param) : 0});
    return false;
  }
  std::vector<Event> of(int32_t id) {
    std::lock_guard<std::mutex> hold(mutex);
    std::vector<Event> out;
    for (const Event& e : events)
      if (e.id == id) out.push_back(e);
    return out;
  }
  size_t count(int32_t id) { return of(id).size(); }

  MediaLibrary::ObserverAnchor* anchor = nullptr;

 private:
  std::mutex mutex;
  std::vector<Event> events;
};

size_t TcpLogins(const MediaProxyPeer& proxy) {
  size_t n = 0;
  for (const auto& m : proxy.receivedUri(kivotest::proxyuri::kLoginMedia2))
    n += m.transport == kivotest::ProxyTransport::Tcp;
  return n;
}

// A received voice message of one frame.
ProtocolVoice* VoiceFrom(uint32_t uid, uint32_t codec, const std::vector<uint8_t>& frame, uint32_t seq = 10) {
  VoiceFields f;
  f.uid = uid, f.sid = kSubSid, f.seq = seq, f.frameIdx = seq >> 1, f.numFrames = 1;
  f.payloadLength = uint32_t(frame.size()), f.codec = codec;
  return ProtocolVoice::Make(ProtocolVoice::kQualityResUri, uint32_t(frame.size()) + 40, f, uint32_t(frame.size()),
                             frame.empty() ? nullptr : frame.data());
}

std::vector<uint8_t> WordBytes(uint32_t word) {
  return {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
}

// The handshake commands a party sent, as the relay accepted them, in order.
std::vector<uint32_t> CommandsFrom(const ChannelRelay& relay, uint32_t uid) {
  std::vector<uint32_t> out;
  for (const RelayVoice& v : relay.voiceFrom(uid)) {
    if (v.codec != kCallHandshakeCodec || v.frames.size() != 1 || v.frames[0].size() != 4) continue;
    const auto* b = reinterpret_cast<const uint8_t*>(v.frames[0].data());
    const uint32_t word = b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
    out.push_back(word);
  }
  return out;
}

size_t CountCommand(const std::vector<uint32_t>& words, uint32_t command) {
  size_t n = 0;
  for (uint32_t w : words) n += ((w >> 8) & 0xFF) == command;
  return n;
}

class CallJobTest : public CallTestBase {
 protected:
  void SetUp() override {
    CallTestBase::SetUp();
    ASSERT_TRUE(proxy.start({0}, {0}));
    relay = std::make_unique<ChannelRelay>(proxy);
  }
  void TearDown() override {
    delete callee;
    delete caller;
    // The released links end on the socket thread: every one is gone before the proxy is.
    EXPECT_TRUE(runUntil([] { return LinesStarting("MediaLink::MediaLink,") == LinesStarting("MediaLink::~MediaLink"); }));
    proxy.stop();
    relay.reset();
    CallTestBase::TearDown();
  }

  MediaJobCallImp* make(CallOwner& owner, uint32_t uid, uint32_t peer, bool outgoing) {
    MediaJobCallRecord record;
    record.uid = uid;
    record.topSid = kTopSid;
    record.subSid = kSubSid;
    record.cookie = reinterpret_cast<const uint8_t*>(kCookie.data());
    record.cookieLength = uint32_t(kCookie.size());
    record.networkType = kNetworkType;
    record.peerUid = peer;
    record.peerLostTimeout = kPeerLostMs;
    record.outgoing = outgoing ? 1 : 0;
    auto* job = new MediaJobCallImp(owner.anchor, record);
    relay->setSubChannel(uid, kSubSid);
    return job;
  }
  void address(MediaJobCallImp* job, uint32_t timestamp = 5) {
    MediaSrvAddr a = AddrOf(proxy);
    job->UpdateServerAddrs(&a, 1, timestamp);
  }
  // Activates the caller and waits for its login.
  void startCaller() {
    caller = make(callerOwner, kCaller, kCallee, true);
    address(caller);
    ASSERT_EQ(caller->ActiveCall(), 0);
    ASSERT_TRUE(runUntil([&] { return callerOwner.count(kMJCallMsgLogined) == 1; }));
  }
  void startCallee() {
    callee = make(calleeOwner, kCallee, kCaller, false);
    address(callee);
    ASSERT_EQ(callee->ActiveCall(), 0);
    ASSERT_TRUE(runUntil([&] { return calleeOwner.count(kMJCallMsgLogined) == 1; }));
  }
  void deliver(MediaJobCallImp* job, ProtocolBase* message) {
    CallJobTestAccess::DeliverProtocol(*job, message);
    message->Release();
  }
  // Runs timer ticks until the relay holds n handshake words of the uid.
  bool ticksUntilWords(uint32_t uid, size_t n) {
    return ticksUntil([&] { return CommandsFrom(*relay, uid).size() >= n; });
  }

  MediaProxyPeer proxy;
  std::unique_ptr<ChannelRelay> relay;
  CallOwner callerOwner, calleeOwner;
  MediaJobCallImp* caller = nullptr;
  MediaJobCallImp* callee = nullptr;
};

TEST_F(CallJobTest, TheCallerOwnsTheDeviceLogsInAndSaysHelloEveryTickUntilThePeerIsSeen) {
  startCaller();
  EXPECT_EQ(caller->GetState(), kMediaJobStateOwnsAudioDevice);
  EXPECT_EQ(GetAudioRoute(), kAudioRouteReceiver);
  ASSERT_TRUE(ticksUntilWords(kCaller, 2));
  // Word 0x0131: marker 1, network type 3, command 1 (hello); sent as a 179|2 voice of codec 98.
  const auto words = CommandsFrom(*relay, kCaller);
  EXPECT_EQ(words[0], 0x0131u);
  const auto voices = relay->voiceFrom(kCaller);
  EXPECT_EQ(voices[0].sid, kSubSid);
  EXPECT_EQ(voices[0].seq % 2, 1u);
  EXPECT_EQ(voices[1].seq, voices[0].seq + 2);

  // The peer's hello answer: peer in session (0: from a command), and no more hellos.
  deliver(caller, VoiceFrom(kCallee, kCallHandshakeCodec, WordBytes(MakeCallHandshakeWord(1, kCallShakeHelloAnswer))));
  ASSERT_TRUE(runUntil([&] { return callerOwner.count(kMJCallMsgPeerInSession) == 1; }));
  EXPECT_EQ(callerOwner.of(kMJCallMsgPeerInSession)[0].param, 0u);
  EXPECT_EQ(CallJobTestAccess::PeerState(*caller), kCallPeerInSession);
  const size_t hellos = CountCommand(CommandsFrom(*relay, kCaller), kCallShakeHello);
  runFor(1.0);
  // A hello of the peer is answered; what the caller sent before that answer holds at most the one hello that
  // may have been under way when the peer was seen.
  deliver(caller, VoiceFrom(kCallee, kCallHandshakeCodec, WordBytes(MakeCallHandshakeWord(1, kCallShakeHello))));
  ASSERT_TRUE(runUntil([&] { return CountCommand(CommandsFrom(*relay, kCaller), kCallShakeHelloAnswer) == 1; }));
  const auto after = CommandsFrom(*relay, kCaller);
  EXPECT_LE(CountCommand(std::vector<uint32_t>(after.begin(), after.end() - 1), kCallShakeHello), hellos + 1);

  EXPECT_EQ(caller->DeActiveCall(), 0);
  EXPECT_EQ(caller->GetState(), kMediaJobStateNotActived);
  EXPECT_FALSE(CallJobTestAccess::HasLink(*caller));
  EXPECT_FALSE(CallJobTestAccess::IsTimerRunning(*caller));
  EXPECT_NE(GetAudioRoute(), kAudioRouteReceiver);
  EXPECT_TRUE(MediaJobMgr::Instance().OwnershipQueue().empty());
}

TEST_F(CallJobTest, OperationsAnswerByStateAndSide) {
  CallOwner owner;
  caller = make(owner, kCaller, kCallee, true);
  callee = make(owner, kCallee, kCaller, false);
  // Inactive jobs.
  EXPECT_EQ(caller->ActiveCall(), kSessionNoServerAddress);
  EXPECT_EQ(caller->GetState(), kMediaJobStateNotActived);
  EXPECT_EQ(callee->AcceptCall(), kSessionNotActive);
  EXPECT_EQ(callee->OpenInput(true), kSessionNotActive);
  EXPECT_EQ(callee->OpenInput(false), 0);
  EXPECT_EQ(callee->DeActiveCall(), 0);

  address(callee);
  ASSERT_EQ(callee->ActiveCall(), 0);
  EXPECT_EQ(callee->ActiveCall(), 0);
  // Each link is let log in before the test ends, so none is released while it is still connecting.
  ASSERT_TRUE(runUntil([&] { return owner.count(kMJCallMsgLogined) == 1; }));
  // The called side waits for its acceptance before it takes the device or the microphone.
  EXPECT_EQ(callee->GetState(), kMediaJobStateActived);
  EXPECT_EQ(callee->RouteSpeaker(true), kSessionRefused);
  EXPECT_EQ(callee->OpenInput(true), kSessionRefused);
  ASSERT_EQ(callee->AcceptCall(), 0);
  EXPECT_EQ(callee->GetState(), kMediaJobStateOwnsAudioDevice);
  EXPECT_EQ(callee->AcceptCall(), 0);
  EXPECT_EQ(callee->RouteSpeaker(true), 0);
  EXPECT_TRUE(callee->IsSpeakerRouted());
  EXPECT_EQ(callee->RouteSpeaker(false), 0);
  EXPECT_FALSE(callee->IsSpeakerRouted());

  address(caller);
  ASSERT_EQ(caller->ActiveCall(), 0);
  ASSERT_TRUE(runUntil([&] { return owner.count(kMJCallMsgLogined) == 2; }));
  EXPECT_EQ(caller->AcceptCall(), kSessionWrongSide);
  // The caller took the device: the callee was told and keeps nothing open.
  EXPECT_EQ(caller->GetState(), kMediaJobStateOwnsAudioDevice);
  EXPECT_EQ(callee->GetState(), kMediaJobStateActived);
}

TEST_F(CallJobTest, TheCalledSideWithoutADeviceCannotAccept) {
  CallOwner owner;
  callee = make(owner, kCallee, kCaller, false);
  address(callee);
  ASSERT_EQ(callee->ActiveCall(), 0);
  ASSERT_TRUE(runUntil([&] { return owner.count(kMJCallMsgLogined) == 1; }));
  mediatest::SetBackground(true);
  EXPECT_EQ(callee->AcceptCall(), kSessionDeviceLost);
  mediatest::SetBackground(false);
  EXPECT_FALSE(CallJobTestAccess::IsAccepted(*callee));
  caller = make(owner, kCaller, kCallee, true);
  address(caller);
  mediatest::SetBackground(true);
  EXPECT_EQ(caller->ActiveCall(), kSessionDeviceLost);
  mediatest::SetBackground(false);
  EXPECT_EQ(caller->GetState(), kMediaJobStateNotActived);
}

TEST_F(CallJobTest, AddressListsAreFilteredAndANewTimestampReplacesTheLink) {
  CallOwner owner;
  caller = make(owner, kCaller, kCallee, true);
  MediaSrvAddr good = AddrOf(proxy);
  MediaSrvAddr noIp = good;
  noIp.ip = 0;
  MediaSrvAddr noTcp = good;
  noTcp.ip = 0x0200007F;
  noTcp.tcpPortCount = 0;
  MediaSrvAddr noUdp = good;
  noUdp.ip = 0x0300007F;
  noUdp.udpPortCount = 0;
  MediaSrvAddr again = good;
  again.tcpPorts[0] = 1;
  const MediaSrvAddr list[] = {noIp, noTcp, good, noUdp, again};
  caller->UpdateServerAddrs(list, 5, 9);
  auto kept = CallJobTestAccess::ServerAddrs(*caller);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].tcpPorts[0], good.tcpPorts[0]);
  // A count beyond the record's eight slots names only the slots.
  MediaSrvAddr wide = good;
  wide.ip = 0x0400007F;
  wide.tcpPortCount = 12;
  wide.udpPortCount = 9;
  caller->UpdateServerAddrs(&wide, 1, 9);
  ASSERT_EQ(CallJobTestAccess::ServerAddrs(*caller).size(), 1u);
  EXPECT_EQ(CallJobTestAccess::ServerAddrs(*caller)[0].tcpPortCount, 8u);
  EXPECT_EQ(CallJobTestAccess::ServerAddrs(*caller)[0].udpPortCount, 8u);
  caller->UpdateServerAddrs(list, 5, 9);
  // Before activation the list is only stored.
  EXPECT_FALSE(CallJobTestAccess::HasLink(*caller));

  ASSERT_EQ(caller->ActiveCall(), 0);
  ASSERT_TRUE(runUntil([&] { return owner.count(kMJCallMsgLogined) == 1; }));
  const size_t loginsBefore = TcpLogins(proxy);
  // The same timestamp keeps the link; another one makes a new one, which logs in again.
  caller->UpdateServerAddrs(&good, 1, 9);
  EXPECT_EQ(CallJobTestAccess::CallTimestamp(*caller), 9u);
  caller->UpdateServerAddrs(&good, 1, 10);
  EXPECT_EQ(CallJobTestAccess::CallTimestamp(*caller), 10u);
  ASSERT_TRUE(runUntil([&] { return owner.count(kMJCallMsgLogined) == 2; }));
  EXPECT_EQ(TcpLogins(proxy), loginsBefore + 1);
  // The traffic of the replaced link stays counted.
  EXPECT_GT(caller->GetCallState().bytesSent, 0u);

  // A list with nothing usable ends the call.
  caller->UpdateServerAddrs(&noIp, 1, 11);
  EXPECT_EQ(caller->GetState(), kMediaJobStateNotActived);
  EXPECT_FALSE(CallJobTestAccess::HasLink(*caller));
  EXPECT_EQ(caller->ActiveCall(), kSessionNoServerAddress);
}

TEST_F(CallJobTest, HandshakeWordsAreTakenOnlyFromThePeersOwnVoice) {
  startCaller();
  const uint32_t hello = MakeCallHandshakeWord(2, kCallShakeHello);
  // Our own voice echoed back, a stranger's voice, the proxy's opaque message and a short frame carry no word.
  deliver(caller, VoiceFrom(kCaller, kCallHandshakeCodec, WordBytes(hello)));
  deliver(caller, VoiceFrom(4242, kCallHandshakeCodec, WordBytes(hello)));
  std::string body(12, '\0');
  body += std::string("\x04\x00", 2);
  for (uint8_t b : WordBytes(hello)) body += char(b);
  const std::string packet = kivotest::proxyPacket(ProtocolOpaque::kUri, body);
  ProtocolBase* opaque = ProtocolOpaque::ParseFrom(packet.data(), uint32_t(packet.size()));
  ASSERT_NE(opaque, nullptr);
  ASSERT_EQ(static_cast<ProtocolOpaque*>(opaque)->PayloadLen(), 4u);
  deliver(caller, opaque);
  deliver(caller, VoiceFrom(kCallee, kCallHandshakeCodec, {0x31, 0x01, 0x00}));
  runUntilIdle();
  EXPECT_EQ(CallJobTestAccess::PeerState(*caller), kCallPeerNotSeen);
  EXPECT_EQ(callerOwner.count(kMJCallMsgPeerInSession), 0u);
  EXPECT_EQ(CountCommand(CommandsFrom(*relay, kCaller), kCallShakeHelloAnswer), 0u);

  // The peer's hello: an answer each time, the event once.
  deliver(caller, VoiceFrom(kCallee, kCallHandshakeCodec, WordBytes(hello)));
  deliver(caller, VoiceFrom(kCallee, kCallHandshakeCodec, WordBytes(hello)));
  ASSERT_TRUE(runUntil([&] { return CountCommand(CommandsFrom(*relay, kCaller), kCallShakeHelloAnswer) == 2; }));
  EXPECT_EQ(CommandsFrom(*relay, kCaller).back(), 0x0431u);
  ASSERT_TRUE(runUntil([&] { return callerOwner.count(kMJCallMsgPeerInSession) == 1; }));
  runUntilIdle();
  EXPECT_EQ(callerOwner.count(kMJCallMsgPeerInSession), 1u);

  // The peer's accept: peer accepted (0: from a command).
  deliver(caller, VoiceFrom(kCallee, kCallHandshakeCodec, WordBytes(MakeCallHandshakeWord(2, kCallShakeAccepted))));
  ASSERT_TRUE(runUntil([&] { return callerOwner.count(kMJCallMsgPeerAccepted) == 1; }));
  EXPECT_EQ(callerOwner.of(kMJCallMsgPeerAccepted)[0].param, 0u);
  EXPECT_EQ(CallJobTestAccess::PeerState(*caller), kCallPeerTalking);
}

TEST_F(CallJobTest, ThePeersPingPutsItInSession) {
  startCaller();
  deliver(caller, new ProtocolP2PPing3(200, kCaller, kSubSid, 1, 0, nullptr));
  runUntilIdle();
  EXPECT_EQ(CallJobTestAccess::PeerState(*caller), kCallPeerNotSeen);
  deliver(caller, new ProtocolP2PPing3(200, kCallee, kSubSid, 1, 0, nullptr));
  ASSERT_TRUE(runUntil([&] { return callerOwner.count(kMJCallMsgPeerInSession) == 1; }));
  EXPECT_EQ(callerOwner.of(kMJCallMsgPeerInSession)[0].param, 1u);
}

TEST_F(CallJobTest, ASilentPeerIsReportedAndThePeersReturnIsFollowed) {
  startCaller();
  const std::vector<uint8_t> frame(20, 0x11);
  deliver(caller, VoiceFrom(kCallee, 21, frame));
  ASSERT_TRUE(runUntil([&] { return callerOwner.count(kMJCallMsgPeerAccepted) == 1; }));
  EXPECT_EQ(callerOwner.of(kMJCallMsgPeerAccepted)[0].param, 1u);
  const size_t words = CommandsFrom(*relay, kCaller).size();

  runFor(kPeerLostMs / 1000.0 - 0.4);
  runUntilIdle();
  EXPECT_EQ(callerOwner.count(kMJCallMsgPeerLost), 0u);
  ASSERT_TRUE(ticksUntil([&] { return callerOwner.count(kMJCallMsgPeerLost) == 1; }));
  EXPECT_TRUE(CallJobTestAccess::IsPeerLostReported(*caller));
  // The silence is reported once; nothing is said to a talking peer.
  runFor(5);
  runUntilIdle();
  EXPECT_EQ(callerOwner.count(kMJCallMsgPeerLost), 1u);
  EXPECT_EQ(CommandsFrom(*relay, kCaller).size(), words);

  // The peer talks again, then falls silent again: the timer is still running and reports it.
  deliver(caller, VoiceFrom(kCallee, 21, frame, 12));
  EXPECT_FALSE(CallJobTestAccess::IsPeerLostReported(*caller));
  EXPECT_TRUE(CallJobTestAccess::IsTimerRunning(*caller));
  ASSERT_TRUE(ticksUntil([&] { return callerOwner.count(kMJCallMsgPeerLost) == 2; }));
}

TEST_F(CallJobTest, TheCalledSideRepeatsItsAcceptUntilThePeerTalks) {
  startCallee();
  deliver(callee, VoiceFrom(kCaller, kCallHandshakeCodec, WordBytes(MakeCallHandshakeWord(3, kCallShakeHello))));
  ASSERT_TRUE(runUntil([&] { return calleeOwner.count(kMJCallMsgPeerInSession) == 1; }));
  // Before acceptance the peer's voice is not played (its first voice still says the peer talks).
  deliver(callee, VoiceFrom(kCaller, 21, std::vector<uint8_t>(20, 0x11)));
  ASSERT_TRUE(runUntil([&] { return calleeOwner.count(kMJCallMsgPeerAccepted) == 1; }));
  EXPECT_FALSE(CallJobTestAccess::StreamCache(*callee)->IsStreamOpened(0));
  delete callee;
  callee = nullptr;

  CallOwner owner;
  callee = make(owner, kCallee, kCaller, false);
  address(callee);
  ASSERT_EQ(callee->ActiveCall(), 0);
  ASSERT_TRUE(runUntil([&] { return owner.count(kMJCallMsgLogined) == 1; }));
  deliver(callee, VoiceFrom(kCaller, kCallHandshakeCodec, WordBytes(MakeCallHandshakeWord(3, kCallShakeHello))));
  ASSERT_EQ(callee->AcceptCall(), 0);
  ASSERT_TRUE(runUntil([&] { return CountCommand(CommandsFrom(*relay, kCallee), kCallShakeAccepted) == 1; }));
  EXPECT_EQ(CommandsFrom(*relay, kCallee).back(), 0x0231u);
  ASSERT_TRUE(ticksUntilWords(kCallee, CommandsFrom(*relay, kCallee).size() + 1));
  EXPECT_GE(CountCommand(CommandsFrom(*relay, kCallee), kCallShakeAccepted), 2u);
}

TEST_F(CallJobTest, TheMicrophoneGoesUpThroughTheRecorderAndTheUploadInTheCodecThatOpens) {
  startCaller();
  auto* recorder = dynamic_cast<MJAVRecorderImp*>(CallJobTestAccess::Recorder(*caller));
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->GetOwnerJob(), caller);
  ASSERT_EQ(caller->OpenInput(true), 0);
  EXPECT_TRUE(caller->IsInputOpened());
  EXPECT_TRUE(recorder->IsCaptureStarted(false));
  // SILK (codec 2) has no encoder here: the recorder captures for Speex, and the job said why, once.
  EXPECT_EQ(recorder->GetAudioStream().reserved3, 21u);
  const auto why = [] {
    int n = 0;
    for (const auto& line : mediatest::Lines())
      n += line.text.find("voice codec 2 cannot be opened (-974), using codec 21") != std::string::npos &&
           line.level == kMediaLogError;
    return n;
  };
  EXPECT_EQ(why(), 1);
  EXPECT_EQ(caller->OpenInput(true), 0);
  ASSERT_TRUE(speakUntil([&] {
    size_t n = 0;
    for (const RelayVoice& v : relay->voiceFrom(kCaller)) n += v.codec == 21;
    return n >= 4;
  }));
  for (const RelayVoice& v : relay->voiceFrom(kCaller)) {
    EXPECT_TRUE(v.codec == 21 || v.codec == kCallHandshakeCodec) << v.codec;
    EXPECT_EQ(v.sid, kSubSid);
  }

  ASSERT_EQ(caller->OpenInput(false), 0);
  EXPECT_FALSE(caller->IsInputOpened());
  EXPECT_FALSE(recorder->IsCaptureStarted(false));
  EXPECT_EQ(recorder->GetOwnerAnchor(), nullptr);
  ASSERT_EQ(caller->OpenInput(true), 0);
  EXPECT_EQ(recorder->GetAudioStream().reserved3, 21u);
  EXPECT_EQ(why(), 1);
  ASSERT_EQ(caller->OpenInput(false), 0);

  // A microphone that cannot start leaves the input closed.
  platform::audio::audioUnitFaults().start = -1;
  EXPECT_EQ(caller->OpenInput(true), kSessionDeviceLost);
  platform::audio::audioUnitFaults() = platform::audio::AudioUnitFaults();
  EXPECT_FALSE(caller->IsInputOpened());
  EXPECT_EQ(recorder->GetOwnerAnchor(), nullptr);
}

TEST_F(CallJobTest, LosingTheCaptureDeviceClosesTheMicrophoneAndTellsTheOwnerAtOnce) {
  startCaller();
  ASSERT_EQ(caller->OpenInput(true), 0);
  caller->OnAudioDeviceAvailableChanged(2);
  EXPECT_FALSE(caller->IsInputOpened());
  // Immediate: no main-queue turn is needed.
  ASSERT_EQ(callerOwner.count(kMJCallMsgAudioDeviceLost), 1u);
  // Without an open microphone a loss is not reported.
  caller->OnAudioDeviceAvailableChanged(0);
  EXPECT_EQ(callerOwner.count(kMJCallMsgAudioDeviceLost), 1u);
}

TEST_F(CallJobTest, PullsOfAnotherStreamDeliverNothing) {
  startCaller();
  std::vector<uint8_t> buffer(640, 0xEE);
  EXPECT_EQ(caller->OnAudioOutputPullData(1, 0.02f, buffer.data(), uint32_t(buffer.size())), 0u);
  EXPECT_EQ(caller->OnAudioOutputPullData(0, 0.02f, buffer.data(), uint32_t(buffer.size())), 0u);
}

// Two call jobs through the proxy: the handshake, the acceptance, the caller's voice at the callee's speaker,
// and the callee noticing the caller's silence. Both jobs live in one process and so share one audio device:
// when the callee accepts it takes the device, and the caller's microphone closes.
TEST_F(CallJobTest, TwoCallJobsFindEachOtherAcceptAndTalkThroughTheProxy) {
  startCaller();
  startCallee();
  // The callee's stream cache decodes in passes that follow this test's clock, one before each period's pull,
  // as its worker thread makes one every 15 ms of real time. Left to that thread, the passes come when the
  // machine runs it, while this test plays 1.9 s of the stream in a fraction of a second: the figures of an
  // earlier pass said the voice was decoded ahead, and the pass that ends the stream's buffering came after
  // the play, which was then all silence.
  SessionStreamCache* cache = CallJobTestAccess::StreamCache(*callee);
  cache->SetManualWorker(true);
  ASSERT_TRUE(ticksUntil([&] {
    return callerOwner.count(kMJCallMsgPeerInSession) == 1 && calleeOwner.count(kMJCallMsgPeerInSession) == 1;
  }));

  // The caller speaks at once; the callee hears that the peer talks but plays nothing before it accepts.
  ASSERT_EQ(caller->OpenInput(true), 0);
  auto spoken = [&] {
    std::vector<RelayVoice> out;
    for (const RelayVoice& v : relay->voiceFrom(kCaller))
      if (v.codec == 21) out.push_back(v);
    return out;
  };
  ASSERT_TRUE(speakUntil([&] { return spoken().size() >= 12; }));
  ASSERT_TRUE(runUntil([&] { return calleeOwner.count(kMJCallMsgPeerAccepted) == 1; }));
  EXPECT_EQ(calleeOwner.of(kMJCallMsgPeerAccepted)[0].param, 1u);
  EXPECT_FALSE(CallJobTestAccess::StreamCache(*callee)->IsStreamOpened(0));

  // The callee accepts: the caller hears the accept command; the device moves to the callee.
  ASSERT_EQ(callee->AcceptCall(), 0);
  ASSERT_TRUE(runUntil([&] { return callerOwner.count(kMJCallMsgPeerAccepted) == 1; }));
  EXPECT_EQ(callerOwner.of(kMJCallMsgPeerAccepted)[0].param, 0u);
  EXPECT_EQ(callee->GetState(), kMediaJobStateOwnsAudioDevice);
  EXPECT_FALSE(caller->IsInputOpened());
  EXPECT_EQ(callerOwner.count(kMJCallMsgAudioDeviceLost), 1u);

  // The caller's encoded voice, relayed again now, is decoded and played at the callee. It is paced as a live
  // stream: each packet stamped with the clock's time, then its own duration of play-out (20 ms a frame).
  // What the cache has taken of the stream (each frame counts once, also a copy it refused):
  const auto arrived = [&] {
    StreamCacheStats st;
    if (!cache->GetStreamStats(0, &st, false)) return 0u;
    return st.lifetime_inserted_frames + st.lifetime_duplicate_frames + st.lifetime_late_frames;
  };
  auto& hardware = platform::audio::AudioHardware::sharedObject();
  const std::vector<RelayVoice> original = spoken();
  std::vector<uint8_t> played;
  uint32_t seq = original.back().seq + 2;
  uint32_t timestamp = PlatTickCountMs();
  for (int round = 0; round < 4; ++round) {
    for (RelayVoice v : original) {
      const uint32_t frames = v.frames.empty() ? v.listFrames : uint32_t(v.frames.size());
      v.seq = seq;
      v.frameIdx = seq;
      v.timestamp = timestamp;
      seq += 2;
      timestamp += frames * 20;
      const uint32_t expected = arrived() + frames;
      relay->publishVoice(v);
      // The parser counts a packet before it hands its frames over: the cache itself says when they are in.
      ASSERT_TRUE(runUntil([&] { return arrived() >= expected; })) << "round " << round << " seq " << v.seq;
      // The stream's first frame opens the play-out on the job's queue: pulls reach the cache once it has.
      ASSERT_TRUE(runUntil([&] { return CallJobTestAccess::IsPulling(*callee); }));
      for (uint32_t p = 0; p < std::max<uint32_t>(1, frames * 20 / hardware.periodMs()); ++p) {
        runFor(hardware.periodMs() / 1000.0);
        cache->RunWorkerPass(PlatTickCountMs());
        hardware.pumpPeriods(1);
        auto chunk = hardware.takePlayout();
        played.insert(played.end(), chunk.begin(), chunk.end());
      }
    }
  }
  EXPECT_TRUE(CallJobTestAccess::AudioOutput(*callee)->IsStarted());
  size_t loud = 0;
  for (size_t i = 0; i + 1 < played.size(); i += 2) loud += std::abs(int16_t(played[i] | played[i + 1] << 8)) > 500;
  // Of the 1.9 s played, at least a tenth of a second (44.1 kHz stereo samples) is the caller's tone; most of
  // the rest too, once the jitter buffer has filled. Silence or a broken voice path plays none.
  EXPECT_GT(loud, 8820u);

  // The caller hangs up: after the time-out the callee reports its peer lost.
  caller->DeActiveCall();
  ASSERT_TRUE(ticksUntil([&] { return calleeOwner.count(kMJCallMsgPeerLost) == 1; }));
  EXPECT_GT(callee->GetCallState().bytesReceived, 0u);
}

}  // namespace
