// The call session facade: its answers without a call, the network type and strength tables, the address
// conversion, and two facades calling each other through the loopback media proxy with their delegates.
#include "media/session/CallSession.h"

#include <mutex>
#include <string>
#include <vector>

#include "media/base/ObserverAnchor.h"
#include "media/device/AudioSession.h"
#include "media/session/MediaJobCallImp.h"
#include "media/session/MediaJobMgr.h"
#include "media/session/MediaProxyInfo.h"
#include "platform/audio/AudioHardware.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/session/CallJobTestAccess.h"
#include "testing/support/media/session/CallTestSupport.h"

namespace {

using namespace calltest;

constexpr uint32_t kCaller = 31;
constexpr uint32_t kCallee = 32;
constexpr uint32_t kTopSid = 900;
constexpr uint32_t kSubSid = 901;
const std::vector<uint8_t> kCookie = {'c', 'o', 'o', 'k'};

// Records the delegate calls by name, in order.
class RecordingDelegate : public CallSessionDelegate {
 public:
  void onCallSessionConnected() override { add("connected"); }
  void onCallSessionDisconnected() override { add("disconnected"); }
  void onCallSessionPeerInSession() override { add("peerInSession"); }
  void onCallSessionPeerAcceptted() override { add("peerAccepted"); }
  void onCallSessionPeerOffline() override {
    add("peerOffline");
    if (dropOnOffline) {
      delete dropOnOffline;
      dropOnOffline = nullptr;
    }
  }
  void onCallSessionAudioDeviceLost() override { add("audioDeviceLost"); }
  size_t count(const std::string& name) {
    std::lock_guard<std::mutex> hold(mutex);
    size_t n = 0;
    for (const auto& c : calls) n += c == name;
    return n;
  }
  // The owner may drop the facade from a delegate call.
  CallSession* dropOnOffline = nullptr;

 private:
  void add(const std::string& name) {
    std::lock_guard<std::mutex> hold(mutex);
    calls.push_back(name);
  }
  std::mutex mutex;
  std::vector<std::string> calls;
};

// A call job whose network state the test sets.
class FixedStateCallJob : public MediaLibrary::MediaJobCall {
 public:
  explicit FixedStateCallJob(MediaLibrary::ObserverAnchor* anchor) : MediaJobCall(kMediaJobTypeCall, anchor) {}
  int32_t OnAudioDeviceOwnershipChanged(bool, MediaLibrary::MediaJobBase*) override { return 0; }
  int32_t OnAudioDeviceAvailableChanged(int32_t) override { return 0; }
  int32_t OnApplicationEvent(int32_t, void*) override { return 0; }
  int32_t ActiveCall() override { return 0; }
  int32_t DeActiveCall() override { return 0; }
  int32_t UpdateServerAddrs(const MediaLibrary::MediaSrvAddr*, uint32_t, uint32_t) override { return 0; }
  int32_t AcceptCall() override { return kSessionWrongSide; }
  int32_t RouteSpeaker(bool) override { return kSessionRefused; }
  bool IsSpeakerRouted() override { return false; }
  int32_t OpenInput(bool) override { return kSessionDeviceLost; }
  bool IsInputOpened() override { return false; }
  MediaLibrary::MediaJobCallState GetCallState() override { return state; }
  static inline MediaLibrary::MediaJobCallState state{};
};

void InstallRealCallMaker() {
  SetMediaJobMaker(kMediaJobTypeCall,
                   [](MediaLibrary::ObserverAnchor* anchor, const void* record, MediaLibrary::MediaJobBase** job) {
                     *job = new MediaJobCallImp(anchor, *static_cast<const MediaJobCallRecord*>(record));
                     return 0;
                   });
}

// Ends the facade's call when the scope is left, also by a failed assertion.
class HangUpOnExit {
 public:
  explicit HangUpOnExit(CallSession& session) : session_(session) {}
  ~HangUpOnExit() { session_.disconnect(); }
  HangUpOnExit(const HangUpOnExit&) = delete;
  HangUpOnExit& operator=(const HangUpOnExit&) = delete;

 private:
  CallSession& session_;
};

MediaProxyInfo InfoOf(const MediaProxyPeer& proxy) {
  MediaProxyInfo info;
  info.ipv4 = int32_t(proxy.address());
  for (uint16_t p : proxy.tcpPorts()) info.tcpPorts.push_back(p);
  for (uint16_t p : proxy.udpPorts()) info.udpPorts.push_back(p);
  return info;
}

class CallSessionTest : public CallTestBase {
 protected:
  void TearDown() override {
    InstallRealCallMaker();
    CallTestBase::TearDown();
  }
};

TEST_F(CallSessionTest, NetworkTypesMapToTheCallJobsCodes) {
  CallSession session;
  const std::pair<int32_t, int32_t> table[] = {{1, 3}, {2, 1}, {3, 2}, {4, 4}, {5, 10}, {6, 0}, {0, 0}};
  for (const auto& [in, out] : table) EXPECT_EQ(session.getNetworkType(in), out) << in;
  EXPECT_TRUE(mediatest::HasLine("[CallSession] Unknown call network type: 6"));
}

TEST_F(CallSessionTest, WithoutACallEveryOperationAnswersNo) {
  CallSession session;
  EXPECT_EQ(session.disconnect(), 0u);
  EXPECT_FALSE(session.acceptCall());
  EXPECT_FALSE(session.handsfree(true));
  EXPECT_FALSE(session.isHandsfree());
  EXPECT_FALSE(session.switchMic(true));
  EXPECT_FALSE(session.isMicOpened());
  EXPECT_EQ(session.getNetworkStrength(), 0);
  session.updateServerList({});
  EXPECT_TRUE(mediatest::HasLine(
      "[CallSession] Update media server address failed for timestamp:0, call session is null"));
}

TEST_F(CallSessionTest, SignalStrengthFallsIntoFourSteps) {
  CallSession session;
  SetMediaJobMaker(kMediaJobTypeCall, [](MediaLibrary::ObserverAnchor* anchor, const void*,
                                         MediaLibrary::MediaJobBase** job) {
    *job = new FixedStateCallJob(anchor);
    return 0;
  });
  MediaProxyInfo proxy;
  ASSERT_TRUE(session.connect({proxy}, kTopSid, kSubSid, kCaller, kCallee, kCookie, 1, 1, 3000, true));
  const std::pair<uint32_t, int32_t> table[] = {{0, 0}, {24, 0}, {25, 1}, {49, 1}, {50, 2},
                                                {74, 2}, {75, 3}, {100, 3}};
  for (const auto& [percent, step] : table) {
    FixedStateCallJob::state.signalPercent = percent;
    EXPECT_EQ(session.getNetworkStrength(), step) << percent;
  }
  // Failures of the job become NO.
  EXPECT_FALSE(session.acceptCall());
  EXPECT_TRUE(mediatest::HasLine("[CallSession] accept call error: -979, result"));
  EXPECT_FALSE(session.handsfree(true));
  EXPECT_FALSE(session.switchMic(true));
  FixedStateCallJob::state = {0, 1000, 234};
  EXPECT_EQ(session.disconnect(), 1234u);
  EXPECT_EQ(session.callJob(), nullptr);
}

TEST_F(CallSessionTest, ConnectWithoutACookieOrAnAddressFails) {
  CallSession session;
  EXPECT_FALSE(session.connect({}, kTopSid, kSubSid, kCaller, kCallee, {}, 1, 1, 3000, true));
  EXPECT_TRUE(mediatest::HasLine("[CallSession] Create call session failed, error code: -959"));
  EXPECT_EQ(session.callJob(), nullptr);
  // Without a usable proxy the job exists but does not activate.
  EXPECT_FALSE(session.connect({MediaProxyInfo{}}, kTopSid, kSubSid, kCaller, kCallee, kCookie, 1, 1, 3000, true));
  ASSERT_NE(session.callJob(), nullptr);
  EXPECT_EQ(session.callJob()->GetState(), kMediaJobStateNotActived);
  EXPECT_EQ(session.disconnect(), 0u);
}

TEST_F(CallSessionTest, ProxiesConvertInOrderWithAtMostEightPortsOfAKind) {
  MediaProxyInfo a;
  a.ipv4 = 0x0100007F;
  a.ispType = 4;
  a.tcpPorts = {1, 2};
  a.udpPorts = {3};
  MediaProxyInfo b;
  b.ipv4 = int32_t(0xC0A80001);
  for (uint32_t p = 10; p < 20; ++p) b.tcpPorts.push_back(p);
  const auto out = ConvertMediaProxyInfos({a, b});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].ip, 0x0100007Fu);
  EXPECT_EQ(out[0].tcpPortCount, 2u);
  EXPECT_EQ(out[0].tcpPorts[1], 2u);
  EXPECT_EQ(out[0].udpPortCount, 1u);
  EXPECT_EQ(out[0].udpPorts[0], 3u);
  EXPECT_EQ(out[1].ip, 0xC0A80001u);
  EXPECT_EQ(out[1].tcpPortCount, 8u);
  EXPECT_EQ(out[1].tcpPorts[7], 17u);
  EXPECT_EQ(out[1].udpPortCount, 0u);
}

TEST_F(CallSessionTest, OtherMessagesAreNotTakenAndAnOwnerMayDropTheFacadeFromItsDelegate) {
  RecordingDelegate delegate;
  auto* session = new CallSession;
  session->setDelegate(&delegate);
  uint32_t param = 0;
  EXPECT_FALSE(session->handleCallSessionEvent(session->callAnchor(), nullptr, 1000, &param));
  delegate.dropOnOffline = session;
  // The delivery's pin is released before the delegate runs, so deleting the anchor does not wait on it.
  EXPECT_TRUE(PinAndNotifyObserver(session->callAnchor(), nullptr, kMJCallMsgPeerLost, &param));
  EXPECT_EQ(delegate.dropOnOffline, nullptr);
  EXPECT_EQ(delegate.count("peerOffline"), 1u);
}

// Two facades call each other through the proxy: connect, the peer's arrival, acceptance, the microphone
// muted and opened again, the speaker, the caller's microphone lost when the callee takes the device, the
// caller hanging up and the callee noticing, and the proxy dropping the callee's connection.
TEST_F(CallSessionTest, TwoFacadesCallEachOtherThroughTheProxy) {
  // Declared in this order so that the proxy's thread stops before the relay it calls into goes.
  std::unique_ptr<kivotest::ChannelRelay> relay;
  MediaProxyPeer proxy;
  ASSERT_TRUE(proxy.start({0}, {0}));
  relay = std::make_unique<kivotest::ChannelRelay>(proxy);
  relay->setSubChannel(kCaller, kSubSid);
  relay->setSubChannel(kCallee, kSubSid);
  RecordingDelegate callerDelegate, calleeDelegate;
  {
    CallSession caller, callee;
    // A facade does not end its call when it goes: a step that fails would leave both call jobs running and
    // holding the audio device for the tests after this one. They hang up on the way out (nothing to do when
    // the steps below got that far).
    HangUpOnExit hangUpCaller(caller), hangUpCallee(callee);
    caller.setDelegate(&callerDelegate);
    callee.setDelegate(&calleeDelegate);
    ASSERT_TRUE(caller.connect({InfoOf(proxy)}, kTopSid, kSubSid, kCaller, kCallee, kCookie, 7, 3, 2000, true));
    ASSERT_TRUE(callee.connect({InfoOf(proxy)}, kTopSid, kSubSid, kCallee, kCaller, kCookie, 7, 1, 2000, false));
    ASSERT_TRUE(runUntil([&] {
      return callerDelegate.count("connected") == 1 && calleeDelegate.count("connected") == 1;
    }));
    // Hellos go out on the timer until each has heard the other.
    ASSERT_TRUE(ticksUntil(
        [&] { return callerDelegate.count("peerInSession") == 1 && calleeDelegate.count("peerInSession") == 1; }));
    ASSERT_EQ(callerDelegate.count("peerInSession"), 1u);
    ASSERT_EQ(calleeDelegate.count("peerInSession"), 1u);

    // The caller mutes and unmutes its microphone and takes the speaker.
    EXPECT_TRUE(caller.switchMic(true));
    EXPECT_TRUE(caller.isMicOpened());
    EXPECT_TRUE(caller.switchMic(false));
    EXPECT_FALSE(caller.isMicOpened());
    EXPECT_TRUE(caller.switchMic(true));
    EXPECT_TRUE(caller.handsfree(true));
    EXPECT_TRUE(caller.isHandsfree());
    EXPECT_TRUE(caller.handsfree(false));
    EXPECT_FALSE(caller.isHandsfree());
    // The callee may not open its microphone before it accepts.
    EXPECT_FALSE(callee.switchMic(true));

    EXPECT_TRUE(callee.acceptCall());
    ASSERT_TRUE(runUntil([&] { return callerDelegate.count("peerAccepted") == 1; }));
    // Both facades run in one process with one audio device: the callee took it and the caller's open
    // microphone was lost.
    EXPECT_EQ(callerDelegate.count("audioDeviceLost"), 1u);
    EXPECT_FALSE(caller.isMicOpened());
    EXPECT_TRUE(callee.switchMic(true));
    EXPECT_EQ(callee.getNetworkStrength(), 3);

    EXPECT_GT(caller.disconnect(), 0u);
    EXPECT_EQ(caller.callJob(), nullptr);
    // The callee has heard only the caller's handshake so far: one voice packet of the caller makes the peer a
    // talking one, and with the caller gone the callee is told of the silence after its time-out.
    relay->publishVoice([] {
      kivotest::RelayVoice v;
      v.uid = kCaller;
      v.sid = kSubSid;
      v.seq = 2;
      v.codec = 21;
      v.frameList = false;
      v.frames = {std::string(20, '\x11')};
      return v;
    }());
    ASSERT_TRUE(runUntil([&] {
      return callee.callJob() &&
             CallJobTestAccess::PeerState(*static_cast<MediaJobCallImp*>(callee.callJob())) == kCallPeerTalking;
    }));
    ASSERT_TRUE(ticksUntil([&] { return calleeDelegate.count("peerOffline") == 1; }));

    // The proxy drops the callee: its link's login is lost.
    proxy.closeAll();
    ASSERT_TRUE(runUntil([&] { return calleeDelegate.count("disconnected") >= 1; }));
    // The link logs in again; it is not released while it is still connecting.
    runUntil([&] { return calleeDelegate.count("connected") == 2; });
    EXPECT_GT(callee.disconnect(), 0u);
  }
  EXPECT_TRUE(runUntil([] { return LinesStarting("MediaLink::MediaLink,") == LinesStarting("MediaLink::~MediaLink"); }));
  proxy.stop();
}

}  // namespace
