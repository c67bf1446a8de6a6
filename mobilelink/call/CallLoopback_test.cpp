// Calls between clients of one process through the loopback link server, over real sockets.
#include <gtest/gtest.h>

#include "mobilelink/call/CallManager.h"
#include "platform/audio/CallCenter.h"
#include "platform/device/Application.h"
#include "platform/foundation/Paths.h"
#include "testing/support/mobilelink/link/LinkTestFixture.h"

namespace {

// The call controller as the tests play it: records every result and acknowledges queued ones on a later
// turn of the main queue.
struct Controller : KivoResListener {
  explicit Controller(CallManager& calls) : calls(calls) {}
  void onRes(int, int code, const std::any& data, const std::any&) override {
    codes.push_back(code);
    if (code == callres::kIncoming) incoming = *std::any_cast<std::shared_ptr<CallUserInfo>>(data);
    if (code == callres::kEnd) endReasons.push_back(std::any_cast<CallEndInfo>(data).mReason);
    if (code == callres::kReject) rejectReasons.push_back(std::any_cast<CallRejectInfo>(data).mReason);
    if (code == callres::kMissed) missedFrom.push_back(std::any_cast<std::string>(data));
    if (code != callres::kIncoming && code != callres::kMissed)
      platform::RunLoop::main().post([this, code, alive = std::weak_ptr<bool>(alive)] {
        if (alive.lock()) calls.ackCallMsg(code);
      });
  }
  bool has(int code) const { return std::find(codes.begin(), codes.end(), code) != codes.end(); }
  CallManager& calls;
  std::vector<int> codes;
  std::optional<CallUserInfo> incoming;
  std::vector<int32_t> endReasons;
  std::vector<int32_t> rejectReasons;
  std::vector<std::string> missedFrom;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // acknowledgements still queued check it
};

// One user of the process: its own login record, location service, link-server manager and call manager.
struct CallClient {
  CallClient(const std::string& home, const std::string& name, const std::string& token)
      : config(platform::Paths::join(home, name + ".dat")), lbs(&config), linkd(&config, &lbs),
        calls(&linkd, &config), ctl(calls) {
    config.userData().name = name;
    config.userData().token = token;
    config.userData().appIdStr = "app";
    config.userData().appSecret = "secret";
    calls.setResListener(&ctl);
  }
  ~CallClient() { calls.setResListener(nullptr); }
  int32_t uid() { return config.userData().uid; }
  int32_t state() const { return calls.getCallState(); }

  KivoConfig config;
  LbsManager lbs;
  LinkdManager linkd;
  CallManager calls;
  Controller ctl;
};

class CallLoopbackTest : public MobileLinkTest {
 protected:
  void SetUp() override {
    MobileLinkTest::SetUp();
    carlUid = peer.addUser("carl", "tok-c");
    platform::Application::sharedApplication().becomeActive();
    ann = login("ann", "tok-a");
    bob = login("bob", "tok-b");
  }
  void TearDown() override {
    platform::audio::CallCenter::sharedObject().removeAllCalls();
    ann.reset();
    bob.reset();
    carl.reset();
    CallManager::resetSharedObject();  // before the link-server manager it is registered with
    MobileLinkTest::TearDown();
  }
  std::unique_ptr<CallClient> login(const std::string& name, const std::string& token) {
    auto c = std::make_unique<CallClient>(home(), name, token);
    int code = -1;
    c->linkd.connectWithAuthType(1, [&](int r) { code = r; });
    EXPECT_TRUE(runUntil([&] { return code != -1; }));
    EXPECT_EQ(code, 200);
    return c;
  }
  // Ann calls Bob and both screens come up; answers Bob's call id once Bob's controller heard of the call.
  int32_t ringBob(int32_t* annSsrc) {
    *annSsrc = ann->calls.startCall(false, "bob", 0);
    EXPECT_GT(*annSsrc, 0);
    ann->calls.onUIStarted(*annSsrc);
    EXPECT_TRUE(runUntil([&] { return bob->ctl.incoming.has_value() && ann->ctl.has(callres::kAlerting); }));
    const int32_t bobSsrc = bob->ctl.incoming ? bob->ctl.incoming->mSsrcId : 0;
    bob->calls.onUIStarted(bobSsrc);
    return bobSsrc;
  }
  // Runs the clock while the call screen pings (every 4 s at most, within its 5 s liveness). After each step
  // the link server's heartbeat answers are let in, as they would arrive in that time, so that a fast clock
  // never drops the link for want of them.
  void runWithScreen(CallClient& c, int32_t ssrc, double seconds) {
    while (seconds > 1e-9) {
      const double step = std::min(4.0, seconds);
      runFor(step);
      runUntil([&] { return c.linkd.linkManager().pingCount() == 0; });
      c.calls.onUIPing(ssrc);
      seconds -= step;
    }
  }
  static PStopCall stopOf(const kivotest::MlForwarded& f) {
    ByteBuffer body = ByteBuffer::wrap(platform::Bytes(f.payload.begin(), f.payload.end()));
    PStopCall msg;
    msg.unmarshall(body);
    return msg;
  }
  std::vector<kivotest::MlForwarded> forwardedOf(int32_t innerUri) const {
    std::vector<kivotest::MlForwarded> out;
    for (const auto& f : peer.forwarded())
      if (f.innerUri == innerUri) out.push_back(f);
    return out;
  }
  std::vector<int32_t> innerUris() const {
    std::vector<int32_t> out;
    for (const auto& f : peer.forwarded()) out.push_back(f.innerUri);
    return out;
  }

  // Ann and Bob are talking when the servers stop; they come back on the same ports `downSeconds` later.
  // Both users lose the link at once and, once each has hung up, are tried again at once twice and then
  // 4, 8, 16, ... s after the attempt before; the first attempt after the restart brings them back, at
  // `onlineAt` s after the stop, and Ann can call Bob again.
  void serversRestartMidCall(int downSeconds, int onlineAt) {
    int32_t annSsrc = 0;
    const int32_t bobSsrc = ringBob(&annSsrc);
    ASSERT_EQ(bob->calls.answerCall(true, bobSsrc, 0), 0);
    ASSERT_TRUE(runUntil([&] { return ann->ctl.has(callres::kAccept); }));

    const double t0 = clockSeconds();
    peer.halt();
    auto due = [&](CallClient& c, double at) { return c.linkd.reconnector().scheduledAt() == at; };
    ASSERT_TRUE(runUntil([&] { return due(*ann, t0 + 4) && due(*bob, t0 + 4); }));
    EXPECT_FALSE(ann->linkd.isConnected());
    EXPECT_FALSE(bob->linkd.isConnected());
    ann->calls.stopCall(callend::kNormal, annSsrc);
    bob->calls.stopCall(callend::kNormal, bobSsrc);

    double at = 4, gap = 8;
    for (; at < downSeconds; at += gap, gap = std::min(2 * gap, 600.0)) {
      runClockTo(t0 + at);
      ASSERT_TRUE(runUntil([&] { return due(*ann, t0 + at + gap) && due(*bob, t0 + at + gap); })) << at;
    }
    runClockTo(t0 + downSeconds);
    ASSERT_TRUE(peer.restart());
    runClockTo(t0 + at - 1);
    EXPECT_FALSE(ann->linkd.isConnected() || bob->linkd.isConnected());
    runClockTo(t0 + at);
    ASSERT_TRUE(runUntil([&] { return peer.isOnline(annUid) && peer.isOnline(bobUid); }));
    EXPECT_EQ(at, onlineAt);
    ASSERT_TRUE(runUntil([&] { return ann->linkd.isConnected() && bob->linkd.isConnected(); }));

    ann->ctl.codes.clear();
    bob->ctl.incoming.reset();
    const int32_t newBobSsrc = ringBob(&annSsrc);
    ASSERT_GT(newBobSsrc, 0);
    ASSERT_EQ(bob->calls.answerCall(true, newBobSsrc, 0), 0);
    ASSERT_TRUE(runUntil([&] { return ann->ctl.has(callres::kAccept); }));
    EXPECT_EQ(ann->state(), SdkCallSession::STATE_TALKING);
    EXPECT_EQ(bob->state(), SdkCallSession::STATE_TALKING);
  }

  int32_t carlUid = 0;
  std::unique_ptr<CallClient> ann, bob, carl;
};

}  // namespace

TEST_F(CallLoopbackTest, CallAlertConfirmAnswerAndHangUp) {
  int32_t annSsrc = 0;
  const int32_t bobSsrc = ringBob(&annSsrc);
  EXPECT_EQ(bob->state(), SdkCallSession::STATE_CALLED_RINGING);
  EXPECT_EQ(ann->state(), SdkCallSession::STATE_CALLING_ALERTED);
  // Bob learned Ann's uid, name and call id; the server filled in Bob's own uid.
  EXPECT_EQ(bob->ctl.incoming->mTargetUid, annUid);
  EXPECT_EQ(bob->ctl.incoming->mTargetUserName, "ann");
  EXPECT_EQ(bob->ctl.incoming->mDsrcId, annSsrc);
  EXPECT_EQ(bob->ctl.incoming->mUid, bobUid);
  ASSERT_TRUE(runUntil([&] { return bob->ctl.has(callres::kStartAV) && ann->ctl.has(callres::kStartAV); }));

  ASSERT_EQ(bob->calls.answerCall(true, bobSsrc, 0), 0);
  ASSERT_TRUE(runUntil([&] { return ann->ctl.has(callres::kAccept); }));
  EXPECT_EQ(ann->state(), SdkCallSession::STATE_TALKING);
  EXPECT_EQ(bob->state(), SdkCallSession::STATE_TALKING);
  ASSERT_TRUE(runUntil([&] { return peer.countForwarded(calluri::kContractAck) == 1; }));
  EXPECT_EQ(ann->ctl.codes, (std::vector<int>{callres::kStartAV, callres::kAlerting, callres::kAccept}));

  EXPECT_TRUE(ann->calls.stopCall(callend::kNormal, annSsrc));
  EXPECT_FALSE(ann->calls.isExistCall());
  ASSERT_TRUE(runUntil([&] { return bob->ctl.has(callres::kEnd); }));
  EXPECT_EQ(bob->ctl.endReasons, (std::vector<int32_t>{callend::kNormal}));
  EXPECT_EQ(bob->state(), SdkCallSession::STATE_END);
  // Bob's acknowledgement settles Ann's stop: her dropped session has nothing left to resend and goes.
  EXPECT_TRUE(runUntil([&] { return ann->calls.retiredSessions() == 0; }));

  // The caller's check stops with one last check as the answer arrives (the callee, talking, drops it).
  EXPECT_EQ(innerUris(), (std::vector<int32_t>{calluri::kStartCall, calluri::kAlerting, calluri::kStartCallConfirm,
                                                calluri::kStartCallConfirmAck, calluri::kStartCallRes,
                                                calluri::kCheckConnection, calluri::kContractAck, calluri::kStopCall,
                                                calluri::kStopCallAck}));
  EXPECT_EQ(peer.countOfUri(calluri::kRequestChannel2), 1u);
  EXPECT_EQ(peer.countOfUri(calluri::kJoinChannel2), 1u);
  EXPECT_TRUE(runUntil([&] { return peer.countOfUri(calluri::kLeaveChannel) == 1; }));
  // The stop went by uid, with the channel and Bob's call id; its kind is a plain hang-up.
  const auto stop = forwardedOf(calluri::kStopCall).at(0);
  EXPECT_EQ(stop.route, linkuri::kForwardToPeer);
  EXPECT_EQ(stop.to, bobUid);
  const PStopCall msg = stopOf(stop);
  EXPECT_EQ(msg.mErrorReason, callend::kNormal);
  EXPECT_EQ(msg.mErrStat, callend::kStatHangup);
  EXPECT_EQ(msg.mDsrcId, bobSsrc);

  // Bob's controller drops the ended call; a new call finds both free.
  bob->calls.stopCall(callend::kNormal, bobSsrc);
  EXPECT_FALSE(bob->calls.isExistCall());
}

TEST_F(CallLoopbackTest, RejectedCallReachesTheCallerWithTheUsersCode) {
  int32_t annSsrc = 0;
  const int32_t bobSsrc = ringBob(&annSsrc);
  ASSERT_EQ(bob->calls.answerCall(false, bobSsrc, 0), 0);
  ASSERT_TRUE(runUntil([&] { return ann->ctl.has(callres::kReject); }));
  EXPECT_EQ(ann->ctl.rejectReasons, (std::vector<int32_t>{callend::kUserRejected}));
  EXPECT_EQ(ann->state(), SdkCallSession::STATE_END);
  EXPECT_EQ(bob->state(), SdkCallSession::STATE_END);
  // The next answer of Bob's process carries the neutral reason again.
  EXPECT_EQ(bob->calls.peerInfo().callReason, callend::kNormal);
}

TEST_F(CallLoopbackTest, CallerHangsUpBeforeTheAlertingByName) {
  peer.setDropInner({calluri::kAlerting});
  const int32_t annSsrc = ann->calls.startCall(false, "bob", 0);
  ann->calls.onUIStarted(annSsrc);
  ASSERT_TRUE(runUntil([&] { return bob->state() == SdkCallSession::STATE_CALLED_WAIT_REMOTE_CONFIRM; }));
  ann->calls.stopCall(callend::kNormal, annSsrc);
  ASSERT_TRUE(runUntil([&] { return bob->state() == SdkCallSession::STATE_IDLE; }));
  const auto stops = forwardedOf(calluri::kStopCall);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].route, linkuri::kForwardToUser);  // Ann never learned Bob's uid
  EXPECT_FALSE(bob->ctl.has(callres::kIncoming));     // Bob's controller never heard of the call
  EXPECT_TRUE(bob->ctl.codes.empty());
}

TEST_F(CallLoopbackTest, EachBusyCalleeRefusesWithItsCode) {
  ann.reset();
  bob.reset();
  struct Case {
    const char* name;
    std::function<void()> makeBusy;
    int32_t code;
  };
  const Case cases[] = {
      {"phone call", [] { platform::audio::CallCenter::sharedObject().placeCall(platform::audio::CallState::Connected); },
       callend::kRemoteSyscallBusy},
      {"group call", [this] { ASSERT_GT(bob->calls.onStartGroupCall(), 0); }, callend::kRemoteGroupBusy},
      {"being called",
       [this] {
         ann->calls.startCall(false, "bob", 0);
         ASSERT_TRUE(runUntil([&] { return bob->ctl.incoming.has_value(); }));
       },
       callend::kRemoteCalledBusy},
      {"talking",
       [this] {
         int32_t annSsrc = 0;
         const int32_t bobSsrc = ringBob(&annSsrc);
         ASSERT_EQ(bob->calls.answerCall(true, bobSsrc, 0), 0);
         ASSERT_TRUE(runUntil([&] { return ann->ctl.has(callres::kAccept); }));
       },
       callend::kRemoteCallConnectedBusy},
      {"calling out",
       [this] {
         peer.setChannelService(kivotest::MlChannelService::Silent);
         const size_t before = peer.countOfUri(calluri::kRequestChannel2);
         ASSERT_GT(bob->calls.startCall(false, "ann", 0), 0);
         ASSERT_TRUE(runUntil([&] { return peer.countOfUri(calluri::kRequestChannel2) == before + 1; }));
         peer.setChannelService(kivotest::MlChannelService::Answer);
       },
       callend::kOwnCallInTheWay},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runUntil([&] { return !peer.isOnline(annUid) && !peer.isOnline(bobUid) && !peer.isOnline(carlUid); });
    ann = login("ann", "tok-a");
    bob = login("bob", "tok-b");
    carl = login("carl", "tok-c");
    c.makeBusy();
    const int32_t bobState = bob->state();
    const int32_t carlSsrc = carl->calls.startCall(false, "bob", 0);
    carl->calls.onUIStarted(carlSsrc);
    ASSERT_TRUE(runUntil([&] { return carl->ctl.has(callres::kReject); }));
    EXPECT_EQ(carl->ctl.rejectReasons, (std::vector<int32_t>{c.code}));
    EXPECT_EQ(bob->ctl.missedFrom, (std::vector<std::string>{"carl"}));
    EXPECT_EQ(bob->state(), bobState);  // Bob's own call is untouched
    platform::audio::CallCenter::sharedObject().removeAllCalls();
    ann.reset();
    bob.reset();
    carl.reset();
    runUntilIdle();
  }
}

TEST_F(CallLoopbackTest, LostInvitationIsResentAtItsTimesAndTheCallEndsWhenItExpires) {
  peer.setDropInner({calluri::kStartCall});
  const int32_t annSsrc = ann->calls.startCall(false, "bob", 0);
  ann->calls.onUIStarted(annSsrc);
  ASSERT_TRUE(runUntil([&] { return peer.countForwarded(calluri::kStartCall) == 1; }));
  // Resent after 6 s and 16 s, the same packet each time.
  runWithScreen(*ann, annSsrc, 5.5);
  EXPECT_EQ(peer.countForwarded(calluri::kStartCall), 1u);
  runWithScreen(*ann, annSsrc, 0.5);
  ASSERT_TRUE(runUntil([&] { return peer.countForwarded(calluri::kStartCall) == 2; }));
  runWithScreen(*ann, annSsrc, 9.9);
  EXPECT_EQ(peer.countForwarded(calluri::kStartCall), 2u);
  runWithScreen(*ann, annSsrc, 0.1);
  ASSERT_TRUE(runUntil([&] { return peer.countForwarded(calluri::kStartCall) == 3; }));
  const auto fwd = forwardedOf(calluri::kStartCall);
  EXPECT_EQ(fwd[0].seq, fwd[1].seq);
  EXPECT_EQ(fwd[1].seq, fwd[2].seq);
  // After 31 s the invitation has expired: Ann's call ends with 2560 and Bob is told 7680.
  runWithScreen(*ann, annSsrc, 14.9);
  EXPECT_FALSE(ann->ctl.has(callres::kEnd));
  runWithScreen(*ann, annSsrc, 0.1);
  ASSERT_TRUE(ann->ctl.has(callres::kEnd));
  EXPECT_EQ(ann->ctl.endReasons, (std::vector<int32_t>{callend::kNoAlerting}));
  ASSERT_TRUE(runUntil([&] { return peer.countForwarded(calluri::kStopCall) == 1; }));
  const auto stop = forwardedOf(calluri::kStopCall).at(0);
  EXPECT_EQ(stop.route, linkuri::kForwardToUser);
  const PStopCall msg = stopOf(stop);
  EXPECT_EQ(msg.mErrorReason, callend::kPeerNoAlerting);
  EXPECT_EQ(msg.mErrStat, callend::kStatFailure);
}

TEST_F(CallLoopbackTest, BothUsersAreBackOnlineAfterTheServersRestartMidCallAndCallAgain) {
  serversRestartMidCall(20, 28);
}

TEST_F(CallLoopbackTest, BothUsersAreBackOnlineAfterFiveMinutesWithoutServersAndCallAgain) {
  serversRestartMidCall(300, 508);
}

TEST_F(CallLoopbackTest, SharedManagerCallsOverTheSharedLink) {
  auto& calls = CallManager::sharedInstance();
  EXPECT_EQ(calls.startCall(false, "bob", 0), CallManager::kResNotConnected);
  setUser("carl", "tok-c");
  int code = -1;
  LinkdManager::sharedInstance().connectWithAuthType(1, [&](int r) { code = r; });
  ASSERT_TRUE(runUntil([&] { return code != -1; }));
  ASSERT_EQ(code, 200);
  const int32_t ssrc = calls.startCall(false, "bob", 2);
  EXPECT_GT(ssrc, 0);
  EXPECT_EQ(calls.startCall(false, "bob", 0), CallManager::kResCallExists);
  ASSERT_TRUE(runUntil([&] { return bob->ctl.incoming.has_value(); }));
  EXPECT_EQ(bob->ctl.incoming->mCallType, 2);
  EXPECT_EQ(bob->ctl.incoming->mTargetUserName, "carl");
}
