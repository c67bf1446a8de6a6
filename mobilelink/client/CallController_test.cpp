/*
 * Checks the call controller at two levels: alone over fake signalling, media and statistics, then
 * as two whole clients that call each other through a loopback link server. The fakes write the
 * requests they get as short texts in order, so a test can compare what the controller did and in
 * which sequence. Call manager results go in through onRes and take effect only once the main
 * queue has run, while media events are raised directly on the delegate and act at once. The
 * listener's record and the call's own state, details and statistics give the other half of each
 * check.
 */
#include "mobilelink/client/CallController.h"

#include <gtest/gtest.h>

#include "mobilelink/client/UserStateQuery.h"
#include "platform/device/Application.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/mobilelink/link/LinkTestFixture.h"

namespace {

// Stands in for the call manager: requests are logged as text in ops, and the answers come from
// the fields a test sets beforehand.
class FakeSignalling : public CallSignalling {
 public:
  // The id given to the next outgoing call. Zero plays a refusal, on which the controller's call()
  // returns nullptr.
  int32_t nextSsrc = 11;
  bool uiStarted = true;
  // Set to false, it makes the next UI ping fail, which the controller takes as the end of the
  // call.
  bool pingAnswer = true;
  int32_t sid = 77;
  KivoResListener* listener = nullptr;
  std::vector<std::string> ops;

  int32_t startCall(bool, const std::string& user, int32_t wire) override {
    ops.push_back("start " + user + " " + std::to_string(wire));
    return nextSsrc;
  }
  void answerCall(bool accept, int32_t ssrc, int32_t wire) override {
    ops.push_back(std::string(accept ? "accept " : "decline ") + std::to_string(ssrc) + " " + std::to_string(wire));
  }
  // The reason is logged in hex without a prefix, so stopping call 11 with 0x1600 gives "stop 1600
  // 11".
  void stopCall(int32_t reason, int32_t ssrc) override { ops.push_back("stop " + hex(reason) + " " + std::to_string(ssrc)); }
  // Not logged, so a screen becoming ready leaves no trace of this question in ops.
  bool onUIStarted(int32_t) override { return uiStarted; }
  bool onUIPing(int32_t) override {
    ops.push_back("ping");
    return pingAnswer;
  }
  bool exChangeInfo(int32_t uid, const std::string& action, const std::string& value, int32_t) override {
    ops.push_back("exchange " + std::to_string(uid) + " " + action + " " + value);
    return true;
  }
  bool regetMSList(int32_t sid, int32_t ssrc) override {
    ops.push_back("reget " + std::to_string(sid) + " " + std::to_string(ssrc));
    return true;
  }
  // The number is the kind of message acknowledged; the tests expect 5 for start of media, 2 for
  // alerting, 3 for accept and 8 for an exchange.
  bool ackCallMsg(int32_t kind) override {
    ops.push_back("ack " + std::to_string(kind));
    return true;
  }
  int32_t getSid() override { return sid; }
  void setResListener(KivoResListener* l) override { listener = l; }
  // A 32-bit value takes at most eight hex digits and the terminator, so 16 bytes are enough.
  static std::string hex(int32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
  }
};

// Stands in for the media manager. No engine runs: two flags say whether audio and video exist,
// and a test plays the engine's events through delegate.
class FakeMedia : public CallMedia {
 public:
  std::vector<std::string> ops;
  bool audio = false, video = false;
  // Set to false, startMSSDK is still logged but reports failure, which sends the controller down
  // its failed-start path.
  bool startOk = true;
  // The connection state the controller reads on demand, separate from the events sent to
  // delegate. Unprepare sets it back to 0, so a test must set it after the call has been placed or
  // received.
  int state = 0;
  int peerNet = 5;
  MediaSDKStatusDelegate* delegate = nullptr;

  void setMediaEventDelegate(MediaSDKStatusDelegate* d) override { delegate = d; }
  AudioController* audioController() override { return nullptr; }
  VideoController* videoController() override { return nullptr; }
  // Both engine flags go on whatever the type, so an audio call also reports a video engine here.
  void prepareMSSDK(bool incoming, bool, int type) override {
    ops.push_back(std::string("prepare ") + (incoming ? "in " : "out ") + std::to_string(type));
    audio = video = true;
  }
  bool startMSSDK(int32_t sid, const PKivoMediaServerInfo&, int) override {
    ops.push_back("start " + std::to_string(sid));
    return startOk;
  }
  void applyRegetRes(const PKivoMediaServerInfo&) override { ops.push_back("reget"); }
  void unprepareMSSDK() override {
    ops.push_back("unprepare");
    audio = video = false;
    state = 0;
  }
  void onAnswerCall() override { ops.push_back("answer"); }
  void enablePeerAliveCheck() override { ops.push_back("alive"); }
  void checkVideoConnect() override { ops.push_back("checkVideo"); }
  void stopStat() override { ops.push_back("stopStat"); }
  void updateMyNet(int my, int peer) override { ops.push_back("net " + std::to_string(my) + " " + std::to_string(peer)); }
  void configAudioParams() override { ops.push_back("config"); }
  void setPeerNetType(int t) override { peerNet = t; }
  int peerNetType() const override { return peerNet; }
  void setPeerScreenWidth(int, int) override {}
  int msConnState() const override { return state; }
  bool hasAudioEngine() const override { return audio; }
  bool hasVideoEngine() const override { return video; }
  int voiceBrokenCount() override { return 2; }
  int voiceBrokenTime() override { return 300; }
  int videoDuration() override { return 0; }
};

// Keeps each finished record by value, so later changes to the controller's live record don't
// alter what was sent. The size of sent shows whether a call was reported more than once.
class FakeStats : public StatSink {
 public:
  int started = 0;
  std::vector<CallStat> sent;
  void logCallStart(const CallStat&) override { ++started; }
  void sendData(const CallStat& s) override { sent.push_back(s); }
};

// Notes the listener events in the order they are told, so a test can compare the whole sequence
// and catch an extra event as well as an absent one.
class RecordingListener : public CallListener {
 public:
  std::vector<std::string> events;
  std::vector<int> causes;
  void onMediaSDKInit(Call&) override { events.push_back("init"); }
  void onCallAlerting(Call&) override { events.push_back("alerting"); }
  void onCallReject(Call& c) override { record("reject", c); }
  void onCallAccept(Call&) override { events.push_back("accept"); }
  void onCallEstablished(Call&) override { events.push_back("established"); }
  void onCallReconnecting(Call&) override { events.push_back("reconnecting"); }
  void onCallEnd(Call& c) override { record("end", c); }
  void onCallRemoteEnd(Call& c) override { record("remoteEnd", c); }
  void onVideoFirstFrameArrived(Call&) override { events.push_back("firstFrame"); }
  void onVideoRemoteReqOpen(Call&) override { events.push_back("open"); }
  void onVideoRemoteReqClose(Call&) override { events.push_back("close"); }
  // Used for the events that end a call. It reads the end cause during the callback, so the call
  // details must exist before the listener is told.
  void record(const char* what, Call& c) {
    events.push_back(what);
    causes.push_back(c.callDetails()->callEndCause());
  }
};

// One controller over the fakes, with a device on Wi-Fi and a clock the test sets by hand. The
// fakes are declared before the controller because it holds plain pointers to them and they must
// outlive it.
class CallControllerTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    config_ = std::make_unique<KivoConfig>(home() + "/user.dat");
    config_->userData().uid = 7;
    config_->userData().appId = 5;
    CallController::Environment env;
    env.netType = [] { return 1; };
    env.isNetworkAvailable = [] { return true; };
    env.deviceModel = [] { return std::string("iPhone"); };
    // Captures the fixture, so assigning now_ moves the controller's clock from then on.
    env.elapseRealTime = [this] { return now_; };
    controller_ = std::make_unique<CallController>(&sig_, &media_, &stats_, config_.get(), env);
    listener_ = std::make_shared<RecordingListener>();
  }
  void TearDown() override {
    // The controller goes first, while the fakes, the config and the base fixture it was built on
    // are still there.
    controller_.reset();
    KivoTest::TearDown();
  }
  // An outgoing call whose screen is ready.
  std::shared_ptr<InternalCall> placeCall(int type = 0) {
    auto call = controller_->call("bob", type);
    // The listener joins after call() has returned, so nothing told during placing is recorded.
    // The call is used without a null check: nextSsrc must not be 0 here.
    call->addCallListener(listener_);
    call->uiReady();
    return call;
  }
  // Delivers an incoming call from alice and returns the call the controller made of it. No other
  // call may be in progress, because the controller would then keep that one and currentCall()
  // would return it instead.
  std::shared_ptr<InternalCall> incomingCall(int32_t ssrc = 21) {
    auto info = std::make_shared<CallUserInfo>();
    info->mSsrcId = ssrc;
    info->mTargetUid = 99;
    info->mTargetUserName = "alice";
    info->mSid = 5;
    info->mNet = 1;
    // The payload goes in as the shared pointer itself. std::any gives a value back only under its
    // exact stored type, so each delivery must use the type its handler expects.
    deliver(callres::kIncoming, info);
    auto call = controller_->currentCall();
    call->addCallListener(listener_);
    call->uiReady();
    return call;
  }
  // onRes only queues the result, so the main queue is run until idle before returning. Without
  // that, the checks after a delivery would look at the state before it.
  void deliver(int kind, std::any data, std::any info = std::any()) {
    controller_->onRes(0, kind, std::move(data), std::move(info));
    runUntilIdle();
  }
  // Delivers the media server result. With a start at 1000, the request at 1100 and the answer at
  // 1250 show up in the statistics as 100 and 250.
  void startAV(int32_t ssrc, int32_t sid = 5) {
    CallStartAVInfo av;
    av.mSid = sid;
    av.mSSrcId = ssrc;
    av.mBeginTs = 1000;
    av.mReqTs = 1100;
    av.mResTs = 1250;
    deliver(callres::kStartAV, PKivoMediaServerInfo(), av);
  }

  // In milliseconds. It stands still unless a test assigns it, which makes the computed durations
  // exact.
  int64_t now_ = 1000;
  FakeSignalling sig_;
  FakeMedia media_;
  FakeStats stats_;
  std::unique_ptr<KivoConfig> config_;
  std::unique_ptr<CallController> controller_;
  std::shared_ptr<RecordingListener> listener_;
};

// A refused call must cost the running one nothing: the controller has to learn of the refusal
// before it touches the engines or replaces the current call.
TEST_F(CallControllerTest, RefusedCallLeavesTheCurrentCallAndEngines) {
  auto first = placeCall();
  // Placing the first call logged its own unprepare and prepare; they are dropped so that an empty
  // list means the second call did nothing.
  media_.ops.clear();
  sig_.nextSsrc = 0;
  EXPECT_EQ(controller_->call("carol", 1), nullptr);
  EXPECT_EQ(controller_->currentCall(), first);
  EXPECT_TRUE(media_.ops.empty());
}

// Follows an outgoing call through each state, checking the listener events, the acknowledgements
// and the timing statistics along the way.
TEST_F(CallControllerTest, OutgoingCallFromPlacingToEstablished) {
  auto call = placeCall(0);
  EXPECT_EQ(call->callState(), callstate::kOutgoing);
  EXPECT_EQ(sig_.ops.front(), "start bob 0");
  // Old engines are torn down before new ones are prepared, even for the first call.
  EXPECT_EQ(media_.ops, (std::vector<std::string>{"unprepare", "prepare out 0"}));
  EXPECT_TRUE(controller_->isUIPingOn());
  ASSERT_NE(controller_->statSdkManager().callStat(), nullptr);
  EXPECT_TRUE(controller_->statSdkManager().callStat()->isCaller);
  EXPECT_EQ(stats_.started, 1);

  startAV(11);
  CallAlertingInfo alerting;
  alerting.mSsrcId = 11;
  alerting.mFromUid = 99;
  // Alerting arrives 400 ms after the clock's starting value of 1000, which is the
  // callRecvAlertTime expected below.
  now_ = 1400;
  deliver(callres::kAlerting, alerting);
  EXPECT_EQ(call->callState(), callstate::kAlerting);
  EXPECT_EQ(call->remoteUid(), 99);
  CallAcceptInfo accept;
  accept.mSsrcId = 11;
  accept.mNetworkType = 3;
  deliver(callres::kAccept, accept);
  EXPECT_EQ(call->callState(), callstate::kAccepted);
  // Accepting alone does not establish the call; the media reaching the peer does. This runs on
  // the calling thread, so the state can be checked without running the queue.
  media_.delegate->onMSSDKAudio(true, msstate::kPeerReached, 0);
  EXPECT_EQ(call->callState(), callstate::kEstablished);
  // "init" comes first because the media server result was delivered before the alerting.
  EXPECT_EQ(listener_->events, (std::vector<std::string>{"init", "alerting", "accept", "established"}));
  const CallStat& stat = *controller_->statSdkManager().callStat();
  EXPECT_EQ(stat.callStartReqTime, 100);
  EXPECT_EQ(stat.callReqChannTime, 250);
  EXPECT_EQ(stat.callRecvAlertTime, 400);
  EXPECT_EQ(stat.peerNetType, 3);
  const std::vector<std::string> acks = {"ack 5", "ack 2", "ack 3"};
  // The acknowledgements are picked out of the other requests; they must follow the order of
  // delivery, which was media start, alerting, accept.
  std::vector<std::string> seen;
  for (const auto& op : sig_.ops)
    if (op.rfind("ack", 0) == 0) seen.push_back(op);
  EXPECT_EQ(seen, acks);
}

// Checks what a local hang-up sends, records and reports for different states and reasons. The
// code sent to the peer and the one kept in the call details differ: a normal hang-up sends 0x1600
// but records 0x100.
TEST_F(CallControllerTest, HangupReasonsTable) {
  struct Case {
    bool incoming;
    int stateBefore;
    int reason;
    const char* sent;
    int cause;
    int32_t code;
    bool declines;
  };
  // A decline goes out only for a normal hang-up of a ringing call; a busy one sends just the
  // stop. An outgoing call counts as cancelled while alerting and as hung up once established.
  const Case cases[] = {
      {true, callstate::kRinging, hangupreason::kBusy, "stop 1b00 21", endcause::kHungUp, 0xe00, false},
      {true, callstate::kRinging, hangupreason::kNormal, "stop 1600 21", endcause::kHungUp, 0x100, true},
      {false, callstate::kAlerting, hangupreason::kNormal, "stop 1600 11", endcause::kCancelled, 0x100, false},
      {false, callstate::kEstablished, hangupreason::kNormal, "stop 1600 11", endcause::kHungUp, 0x100, false},
      {false, callstate::kAlerting, hangupreason::kHandledElsewhere, "stop 2b00 11", endcause::kCancelled, 0x1400, false},
  };
  for (const auto& c : cases) {
    sig_.ops.clear();
    auto call = c.incoming ? incomingCall() : placeCall();
    // Forces the state directly, so a row needs none of the messages that would normally lead
    // there.
    call->setCallState(c.stateBefore);
    call->hangup(c.reason);
    EXPECT_EQ(call->callState(), callstate::kTerminated);
    EXPECT_EQ(call->callDetails()->callEndCause(), c.cause) << c.reason;
    EXPECT_EQ(call->callDetails()->callFail()->failCode(), c.code);
    EXPECT_NE(std::find(sig_.ops.begin(), sig_.ops.end(), c.sent), sig_.ops.end()) << c.sent;
    const bool declined = std::find(sig_.ops.begin(), sig_.ops.end(), "decline 21 0") != sig_.ops.end();
    EXPECT_EQ(declined, c.declines);
    // Characters 5 to 8 of the expected text are the reason: "stop 1b00 21" gives "1b00", read as
    // 0x1b00. This relies on each reason in the table having four hex digits.
    EXPECT_EQ(stats_.sent.back().stopCallReason, std::stoi(std::string(c.sent).substr(5, 4), nullptr, 16));
  }
  EXPECT_TRUE(listener_->events.empty());  // a hang-up tells no listener
}

// When the engine can't start, the call ends first and the init event still follows. The details
// keep 0x1000 while the statistics carry 0x2400, and the message is acknowledged despite the
// failure.
TEST_F(CallControllerTest, FailedEngineStartEndsTheCallOnceThenInits) {
  auto call = placeCall();
  media_.startOk = false;
  startAV(11);
  EXPECT_EQ(listener_->events, (std::vector<std::string>{"end", "init"}));
  EXPECT_EQ(call->callState(), callstate::kTerminated);
  EXPECT_EQ(call->callDetails()->callFail()->failCode(), 0x1000);
  EXPECT_EQ(call->callDetails()->callEndCause(), endcause::kFailed);
  ASSERT_EQ(stats_.sent.size(), 1u);
  EXPECT_EQ(stats_.sent[0].stopCallReason, 0x2400);
  EXPECT_NE(std::find(sig_.ops.begin(), sig_.ops.end(), "ack 5"), sig_.ops.end());

  // Later news of the same call neither ends it again nor reports a second time.
  media_.delegate->onMSSDKAudio(true, msstate::kFailed, 0);
  // Repeats the same result for a call that has already ended; it must not start a second ending.
  startAV(11);
  CallEndInfo end;
  end.mSsrcId = 11;
  end.mReason = 0x1600;
  deliver(callres::kEnd, end);
  EXPECT_EQ(listener_->events, (std::vector<std::string>{"end", "init"}));
  EXPECT_EQ(stats_.sent.size(), 1u);
}

// A second incoming call must not disturb the engines or the current call, nor reach the delegate,
// while a call is in progress.
TEST_F(CallControllerTest, IncomingCallKeepsTheMediaOfACallInProgress) {
  auto call = placeCall();
  startAV(11);
  media_.ops.clear();
  auto info = std::make_shared<CallUserInfo>();
  info->mSsrcId = 30;
  info->mTargetUserName = "mallory";
  int delegated = 0;
  struct Delegate : IncomingCallDelegate {
    int* n;
    explicit Delegate(int* c) : n(c) {}
    void onIncomingCall(const std::shared_ptr<InternalCall>&) override { ++*n; }
    void onMissedIncomingCall(const std::string&) override {}
  } delegate(&delegated);
  controller_->setIncomingCallDelegate(&delegate);
  deliver(callres::kIncoming, info);
  EXPECT_EQ(controller_->currentCall(), call);
  EXPECT_TRUE(media_.ops.empty());
  EXPECT_EQ(delegated, 0);

  // With no call in progress the same message rings.
  call->hangup(0);
  media_.ops.clear();
  // The same payload is reused, so the only difference from the first delivery is that the earlier
  // call has ended.
  deliver(callres::kIncoming, info);
  EXPECT_EQ(delegated, 1);
  EXPECT_EQ(controller_->currentCall()->callState(), callstate::kRinging);
  EXPECT_EQ(media_.ops, (std::vector<std::string>{"unprepare", "prepare in 0"}));
}

// The peer's reason selects the event: 0x1600, the code this controller sends for a normal
// hang-up, is told as a remote end, and 0x1100 as a plain end. The fail code keeps the peer's
// reason in both cases.
TEST_F(CallControllerTest, PeerEndReasonChoosesTheEvent) {
  const struct {
    int32_t reason;
    const char* event;
  } cases[] = {{0x1600, "remoteEnd"}, {0x1100, "end"}};
  for (const auto& c : cases) {
    // Both rounds share one listener, so the events of the previous call must be cleared before
    // the comparison.
    listener_->events.clear();
    auto call = placeCall();
    CallEndInfo end;
    end.mSsrcId = 11;
    end.mReason = c.reason;
    deliver(callres::kEnd, end);
    EXPECT_EQ(listener_->events, std::vector<std::string>{c.event});
    EXPECT_EQ(call->callDetails()->callFail()->failCode(), c.reason);
  }
}

// The current call is 11 and the messages name 12. Alerting and idle are dropped without an
// acknowledgement, but an exchange is acknowledged even for another call.
TEST_F(CallControllerTest, MessagesOfAnotherCallAreNotAcknowledged) {
  placeCall();
  sig_.ops.clear();
  CallAlertingInfo alerting;
  alerting.mSsrcId = 12;
  deliver(callres::kAlerting, alerting);
  deliver(callres::kIdle, int32_t{12});
  EXPECT_TRUE(sig_.ops.empty());
  CallExChangeInfo exchange;  // always acknowledged
  exchange.mSsrcId = 12;
  deliver(callres::kExchange, exchange);
  EXPECT_EQ(sig_.ops, std::vector<std::string>{"ack 8"});
}

// The UI ping runs once a second, and an answer of false ends the call. The cause becomes failed
// and 0x2700 is sent, but the fail code stays 0.
TEST_F(CallControllerTest, RefusedPingDropsTheCallKeepingTheFailCode) {
  auto call = placeCall();
  // Each run lasts one ping interval, kUiPingSeconds, so two runs give two pings.
  runFor(1.0);
  runFor(1.0);
  EXPECT_EQ(std::count(sig_.ops.begin(), sig_.ops.end(), "ping"), 2);
  sig_.pingAnswer = false;
  runFor(1.0);
  EXPECT_EQ(call->callState(), callstate::kTerminated);
  EXPECT_EQ(call->callDetails()->callEndCause(), endcause::kFailed);
  EXPECT_EQ(call->callDetails()->callFail()->failCode(), 0);
  EXPECT_EQ(listener_->events, std::vector<std::string>{"end"});
  EXPECT_EQ(sig_.ops.back(), "stop 2700 11");
  // Long enough for five more pings if the timer still ran; the count must stay at three.
  runFor(5.0);
  EXPECT_EQ(std::count(sig_.ops.begin(), sig_.ops.end(), "ping"), 3);  // the ping stopped with the call
}

// Takes one incoming call through the media states: connected, reconnecting, connected again, then
// peer lost. Established is told again after the reconnect.
TEST_F(CallControllerTest, MediaStatusDrivesTheCall) {
  auto call = incomingCall();
  media_.delegate->onMSSDKAudio(true, msstate::kPeerReached, 0);  // ringing: first voice only
  EXPECT_EQ(call->callState(), callstate::kRinging);
  // With the media already connected, answering leads straight to established with no further
  // media event. It is set only now because preparing the incoming call cleared the state.
  media_.state = msstate::kPeerReached;
  call->answer(false);
  EXPECT_EQ(call->callState(), callstate::kEstablished);
  media_.delegate->onMSSDKAudio(true, msstate::kReconnecting, 0);
  EXPECT_EQ(call->callState(), callstate::kReconnecting);
  media_.delegate->onMSSDKAudio(true, msstate::kPeerReached, 0);
  EXPECT_EQ(call->callState(), callstate::kEstablished);
  media_.delegate->onMSSDKAudio(true, msstate::kPeerNotAlive, 0);
  EXPECT_EQ(call->callState(), callstate::kTerminated);
  EXPECT_EQ(call->callDetails()->callFail()->failCode(), 0xf00);
  // No init appears because this test never delivers a media server result.
  EXPECT_EQ(listener_->events,
            (std::vector<std::string>{"established", "reconnecting", "established", "end"}));
  // The statistics carry 0x2300 for a lost peer, whereas the call details hold 0xf00.
  EXPECT_EQ(stats_.sent.back().stopCallReason, 0x2300);
  EXPECT_EQ(stats_.sent.back().callPressAcceptOrReject, 1);
}

// With the handling switched on, a cellular call ends a call in progress with cause busy and
// reason 0x1800, and does nothing when there is none.
TEST_F(CallControllerTest, CellularCallEndsOnlyAnActiveCall) {
  controller_->toggleCellCallHandling(true);
  controller_->onCellularCall();
  // The event may come from any thread and is handled on the main queue, so the queue has to run
  // before the check.
  runUntilIdle();
  EXPECT_TRUE(sig_.ops.empty());
  auto call = placeCall();
  controller_->onCellularCall();
  runUntilIdle();
  EXPECT_EQ(call->callDetails()->callEndCause(), endcause::kBusy);
  EXPECT_EQ(sig_.ops.back(), "stop 1800 11");
}

// ---- two users of one process calling through the loopback link server ----

// One user: its own login record, link, call manager and call controller over a fake media manager.
struct ControllerClient {
  // The environment captures this object and its parts hold pointers to each other, so a client
  // must stay where it was built. The login record is filled in the body, before login() connects.
  ControllerClient(const std::string& home, const std::string& name, const std::string& token)
      : config(platform::Paths::join(home, name + ".dat")), lbs(&config), linkd(&config, &lbs),
        calls(&linkd, &config), signalling(calls),
        controller(&signalling, &media, &stats, &config, CallController::Environment{
                       [this] { return linkd.linkdStatus(); }, [] { return 1; }, [] { return true; },
                       [] { return std::string("iPhone"); }, [] { return int64_t{0}; }}) {
    config.userData().name = name;
    config.userData().token = token;
    config.userData().appIdStr = "app";
    config.userData().appSecret = "secret";
    controller.setIncomingCallDelegate(&incoming);
    listener = std::make_shared<RecordingListener>();
  }
  struct Incoming : IncomingCallDelegate {
    std::shared_ptr<InternalCall> call;
    void onIncomingCall(const std::shared_ptr<InternalCall>& c) override { call = c; }
    void onMissedIncomingCall(const std::string&) override {}
  } incoming;
  // The order of these members matters: each is built from those above it, and destruction runs
  // backwards, so the controller goes before the link, the call manager and the fakes it uses.
  KivoConfig config;
  LbsManager lbs;
  LinkdManager linkd;
  CallManager calls;
  CallManagerSignalling signalling;
  FakeMedia media;
  FakeStats stats;
  CallController controller;
  std::shared_ptr<RecordingListener> listener;
};

// Logs in ann and bob against the loopback server, each with a separate link and controller, so a
// call between them passes through real signalling while the media stays fake.
class ControllerLoopbackTest : public MobileLinkTest {
 protected:
  void SetUp() override {
    MobileLinkTest::SetUp();
    platform::Application::sharedApplication().becomeActive();
    ann = login("ann", "tok-a");
    bob = login("bob", "tok-b");
  }
  void TearDown() override {
    // Both clients go before the shared call manager is reset and before the base fixture ends the
    // link setup they were connected through.
    ann.reset();
    bob.reset();
    CallManager::resetSharedObject();
    MobileLinkTest::TearDown();
  }
  std::unique_ptr<ControllerClient> login(const std::string& name, const std::string& token) {
    auto c = std::make_unique<ControllerClient>(home(), name, token);
    // -1 means no answer yet. The callback writes to this local, so the wait below must see the
    // result before the function returns.
    int code = -1;
    c->linkd.connectWithAuthType(1, [&](int r) { code = r; });
    // EXPECT is used because googletest's ASSERT macros need a function returning void.
    EXPECT_TRUE(runUntil([&] { return code != -1; }));
    EXPECT_EQ(code, 200);
    return c;
  }
  std::unique_ptr<ControllerClient> ann, bob;
};

// A full call between two controllers: ann places it, bob answers, ann hangs up. Waits take the
// place of fixed delays, since each step has to cross the link server before the other side
// changes.
TEST_F(ControllerLoopbackTest, CallAnsweredEstablishedAndHungUp) {
  auto call = ann->controller.call("bob", 0);
  ASSERT_NE(call, nullptr);
  call->addCallListener(ann->listener);
  call->uiReady();
  ASSERT_TRUE(runUntil([&] { return bob->incoming.call != nullptr; }));
  auto bobCall = bob->incoming.call;
  EXPECT_EQ(bobCall->remoteUserId(), "ann");
  EXPECT_EQ(bobCall->callState(), callstate::kRinging);
  bobCall->addCallListener(bob->listener);
  bobCall->uiReady();
  ASSERT_TRUE(runUntil([&] { return ann->listener->events.size() >= 2 && !bob->listener->events.empty(); }));
  EXPECT_EQ(ann->listener->events, (std::vector<std::string>{"init", "alerting"}));
  EXPECT_EQ(bob->listener->events, std::vector<std::string>{"init"});

  bob->media.state = msstate::kPeerReached;  // Bob's engine already hears Ann
  bobCall->answer(false);
  EXPECT_EQ(bobCall->callState(), callstate::kEstablished);
  // The accept only brings ann to accepted; her call is established by her own media event on the
  // next line.
  ASSERT_TRUE(runUntil([&] { return call->callState() == callstate::kAccepted; }));
  ann->media.delegate->onMSSDKAudio(true, msstate::kPeerReached, 0);
  EXPECT_EQ(call->callState(), callstate::kEstablished);

  call->hangup(hangupreason::kNormal);
  ASSERT_TRUE(runUntil([&] { return bobCall->callState() == callstate::kTerminated; }));
  // Bob learns of ann's hang-up as a remote end, and the 0x1600 she sent becomes his fail code.
  // Each side reports its statistics once.
  EXPECT_EQ(bob->listener->events, (std::vector<std::string>{"init", "established", "remoteEnd"}));
  EXPECT_EQ(bobCall->callDetails()->callEndCause(), endcause::kHungUp);
  EXPECT_EQ(bobCall->callDetails()->callFail()->failCode(), 0x1600);
  EXPECT_EQ(call->callDetails()->callEndCause(), endcause::kHungUp);
  ASSERT_EQ(ann->stats.sent.size(), 1u);
  ASSERT_EQ(bob->stats.sent.size(), 1u);
  EXPECT_TRUE(ann->stats.sent[0].isCaller);
  EXPECT_FALSE(bob->stats.sent[0].isCaller);
  EXPECT_EQ(bob->stats.sent[0].callPressAcceptOrReject, 1);
  EXPECT_EQ(ann->stats.sent[0].stopCallReason, 0x1600);
}

// Asks about three kinds of user: bob, who is logged in, gives 4; carl, known to the server but
// not logged in here, gives 0; a name that was never added gives 1.
TEST_F(ControllerLoopbackTest, UserStateQuestionsThroughTheLinkServer) {
  peer.addUser("carl", "tok-c");
  UserStateQueries queries(&ann->linkd, &ann->config);
  std::map<std::string, int> answers;
  for (const char* name : {"bob", "carl", "nobody"})
    queries.queryUserState(name, [&](const std::string& n, int r) { answers[n] = r; });
  // Answers are stored by name, so they may arrive in any sequence. The callbacks refer to the
  // local map, so the test waits for all three.
  ASSERT_TRUE(runUntil([&] { return answers.size() == 3; }));
  EXPECT_EQ(answers, (std::map<std::string, int>{{"bob", 4}, {"carl", 0}, {"nobody", 1}}));
}

}  // namespace
