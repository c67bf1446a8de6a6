// The call manager with its real sessions, handshakes, quality assurance and message handler over a fake
// link, under the manual clock.
#include "mobilelink/call/CallManager.h"

#include <gtest/gtest.h>

#include "mobilelink/call/CallMsgHandler.h"
#include "mobilelink/call/CallQualityAssurance.h"
#include "mobilelink/util/SdkUtil.h"
#include "platform/audio/CallCenter.h"
#include "platform/core/RunLoop.h"
#include "testing/fixture/KivoTest.h"

namespace {

// The figures the call side is specified with, written out here so that a wrong constant in the product shows.
// Results to the call controller.
namespace result {
constexpr int kIncoming = 1;
constexpr int kAlerting = 2;
constexpr int kReject = 4;
constexpr int kStartAV = 5;  // start audio and video
constexpr int kEnd = 6;
constexpr int kIdle = 7;
constexpr int kExchange = 8;
constexpr int kMissed = 10;  // a missed incoming call
}  // namespace result
// End reasons and stop kinds, on the wire and to the controller.
namespace reason {
constexpr int32_t kStatHangup = 256;  // stop kind: hang-up
constexpr int32_t kStatFailure = 512;  // stop kind: failure
constexpr int32_t kChannelRequestFailed = 2048;
constexpr int32_t kNoAnswer = 3072;
constexpr int32_t kNormal = 5632;  // plain hang-up
constexpr int32_t kOwnCallInTheWay = 6912;
constexpr int32_t kPeerNoAnswer = 8192;
constexpr int32_t kUiPingTimeout = 9984;  // the call screen stopped pinging
constexpr int32_t kCalleeNotOnline = 10496;
}  // namespace reason
// The manager's refusals of a start or an answer.
namespace answer {
constexpr int kNotConnected = -2;
constexpr int kCallExists = -3;
}  // namespace answer
// Session states.
namespace state {
constexpr int32_t kRequestingChannel = 2;  // outgoing, asking for a channel
constexpr int32_t kDialling = 3;  // outgoing, invitation sent
constexpr int32_t kAlerted = 4;  // outgoing, the callee rings
constexpr int32_t kTalking = 5;
constexpr int32_t kWaitingForConfirmation = 6;  // incoming, waiting for the caller's confirmation
}  // namespace state

constexpr int32_t kOwnUid = 100;
constexpr int32_t kPeerUid = 200;
constexpr int32_t kPeerSsrc = 0x5555;
constexpr int32_t kSid = 7;

// The link as the call manager sees it: records what is sent (with the clock time and the call uri it
// carries) and hands packets to the registered handlers.
class FakeLink : public DataSource {
 public:
  struct Sent {
    double at = 0;
    int32_t uri = 0;
    int32_t inner = 0;  // the call message's uri, forwarded or not
    int32_t seq = 0;    // the forward sequence number
    platform::Bytes body;  // the call message's fields
  };
  std::vector<Sent> sent;
  std::map<int32_t, std::set<UriDataHandler*>> handlers;
  bool connected = true;
  double start = 0;

  bool isConnected() const override { return connected; }
  bool send(const ByteBuffer& packet) override {
    ByteBuffer p = packet;
    Sent s;
    s.at = platform::Clock::current().monotonicMs() / 1000.0 - start;
    s.uri = s.inner = ProtoUtil::peekUri(p);
    ProtoUtil::skipHead(p);
    if (s.uri == linkuri::kForwardToPeer) {
      PCS_ForwardToPeer f;
      f.unmarshall(p);
      s.inner = f.oUri;
      s.seq = f.forwardInfo.seqId;
      s.body = f.packData;
    } else if (s.uri == linkuri::kForwardToUser) {
      PCS_ForwardToUser f;
      f.unmarshall(p);
      s.inner = f.uOUri;
      s.seq = f.forwardInfo.seqId;
      s.body = f.packetData.value_or(platform::Bytes());
    } else {
      s.body = p.getData(p.remaining());
    }
    sent.push_back(std::move(s));
    return true;
  }
  bool ensureSend(const ByteBuffer& packet, int32_t) override { return send(packet); }
  void regUri(int32_t uri, UriDataHandler* h) override { handlers[uri].insert(h); }
  void unregUri(int32_t uri, UriDataHandler* h) override { handlers[uri].erase(h); }
  void regWrapUri(int32_t, WrapUriDataHandler*) override {}
  void unregWrapUri(int32_t, WrapUriDataHandler*) override {}

  void deliverPacket(int32_t uri, const ByteBuffer& packet) {
    for (auto* h : std::set<UriDataHandler*>(handlers[uri])) {
      ByteBuffer copy = packet;
      copy.rewind();
      h->onUri(uri, copy, true, false);
    }
  }
  void deliver(int32_t uri, const Marshallable& m) { deliverPacket(uri, *ProtoUtil::packProto(uri, m)); }
  static platform::Bytes bodyOf(const Marshallable& m) {
    ByteBuffer b(m.size());
    m.marshall(b);
    return b.data();
  }
  // A call message from the peer, forwarded by uid.
  void fromPeer(int32_t inner, const Marshallable& m, int32_t seq, int32_t sender = kPeerUid) {
    PCS_ForwardToPeer f;
    f.forwardInfo.senderUid = sender;
    f.forwardInfo.toUid = kOwnUid;
    f.forwardInfo.seqId = seq;
    f.oUri = inner;
    f.packData = bodyOf(m);
    deliver(linkuri::kForwardToPeer, f);
  }
  // A call message from a user, forwarded by name.
  void fromUser(int32_t inner, const Marshallable& m, int32_t seq, const std::string& name = "bob",
                int32_t sender = kPeerUid) {
    PCS_ForwardToUser f;
    f.forwardInfo.senderUid = sender;
    f.forwardInfo.senderName = name;
    f.forwardInfo.seqId = seq;
    f.uOUri = inner;
    f.packetData = bodyOf(m);
    deliver(linkuri::kForwardToUser, f);
  }

  std::vector<double> timesOf(int32_t inner) const {
    std::vector<double> out;
    for (const auto& s : sent)
      if (s.inner == inner) out.push_back(s.at);
    return out;
  }
  template <class T>
  T last(int32_t inner) const {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if (it->inner == inner) {
        ByteBuffer b = ByteBuffer::wrap(it->body);
        T m;
        m.unmarshall(b);
        return m;
      }
    ADD_FAILURE() << "nothing sent under " << inner;
    return T();
  }
};

// Records the results; acknowledges queued ones on a later turn of the main queue unless told not to.
struct Controller : KivoResListener {
  CallManager* calls = nullptr;
  bool autoAck = true;
  std::vector<int> codes;
  std::vector<int32_t> reasons;  // of end and reject results
  std::vector<std::string> missed;
  std::shared_ptr<CallUserInfo> incoming;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // acknowledgements still queued check it
  void onRes(int, int code, const std::any& data, const std::any&) override {
    codes.push_back(code);
    if (code == result::kEnd) reasons.push_back(std::any_cast<CallEndInfo>(data).mReason);
    if (code == result::kReject) reasons.push_back(std::any_cast<CallRejectInfo>(data).mReason);
    if (code == result::kMissed) missed.push_back(std::any_cast<std::string>(data));
    if (code == result::kIncoming) incoming = std::any_cast<std::shared_ptr<CallUserInfo>>(data);
    if (autoAck && code != result::kIncoming && code != result::kMissed)
      platform::RunLoop::main().post([this, code, alive = std::weak_ptr<bool>(alive)] {
        if (alive.lock()) calls->ackCallMsg(code);
      });
  }
};

class CallManagerTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    link.start = platform::Clock::current().monotonicMs() / 1000.0;
    config.userData().uid = kOwnUid;
    config.userData().name = "ann";
    config.userData().appId = 3;
    config.userData().clientIp = 0x0100007f;
    mgr = std::make_unique<CallManager>(&link, &config);
    mgr->setResListener(&ctl);
    ctl.calls = mgr.get();
  }
  void TearDown() override {
    ctl.alive.reset();
    mgr.reset();
    platform::audio::CallCenter::sharedObject().removeAllCalls();
    KivoTest::TearDown();
  }
  double now() const { return platform::Clock::current().monotonicMs() / 1000.0 - link.start; }
  // Runs the clock while the call screen pings (every 4 s at most, within its 5 s liveness).
  void runWithScreen(double seconds) {
    while (seconds > 1e-9) {
      const double step = std::min(4.0, seconds);
      runFor(step);
      mgr->onUIPing(ssrc);
      seconds -= step;
    }
  }
  PRequestChannel2Res grant(int32_t reqId, int32_t forUid = kOwnUid) {
    PRequestChannel2Res res;
    res.mReqId = reqId;
    res.mSrcId = kOwnUid;
    res.mSid = kSid;
    PKivoMediaServerInfo ms;
    ms.mSrcId = forUid;
    ms.mCookie = platform::Bytes{1, 2, 3};
    ms.mMediaProxyInfo = std::vector<IpInfo>{IpInfo(0x0100007f, {9100}, {9100})};
    res.mMsInfos = std::vector<PKivoMediaServerInfo>{ms};
    return res;
  }
  // An outgoing call to "bob" whose channel was granted: the invitation is out (state 3).
  void dial(int32_t callType = 0) {
    ssrc = mgr->startCall(false, "bob", callType);
    mgr->onUIStarted(ssrc);
    link.deliver(calluri::kRequestChannel2Res, grant(link.last<PRequestChannel2>(calluri::kRequestChannel2).mReqId));
    ASSERT_EQ(mgr->getCallState(), state::kDialling);
  }
  void alert(int32_t platform = 1) {
    PAlerting a;
    a.mSrcUid = kPeerUid;
    a.mSid = kSid;
    a.mSsrcId = kPeerSsrc;
    a.mDsrcId = ssrc;
    a.mPlatform = platform;
    link.fromPeer(calluri::kAlerting, a, ++peerSeq);
  }
  // An invitation from "bob" (uid 200) carrying his call id and platform.
  void invite(int32_t platform = 1, int32_t seq = 0) {
    PStartCall call;
    call.mSrcUid = kPeerUid;
    call.mTarUid = kOwnUid;
    call.mSid = kSid;
    call.mFlag = callflag::kBase;
    PeerInfo peer;
    peer.callSeqid = kPeerSsrc;
    peer.platform = static_cast<int8_t>(platform);
    call.mPeerInfo = peer;
    link.fromUser(calluri::kStartCall, call, seq ? seq : ++peerSeq);
  }
  void confirm() {
    PStartCallConfirm c;
    c.mSrcUid = kPeerUid;
    c.mSid = kSid;
    c.mDsrcId = mgr->getCurCallSession()->ssrcId();
    link.fromPeer(calluri::kStartCallConfirm, c, ++peerSeq);
  }
  size_t countOf(int32_t inner) const { return link.timesOf(inner).size(); }

  FakeLink link;
  KivoConfig config{"/nonexistent/ann.dat"};
  Controller ctl;
  std::unique_ptr<CallManager> mgr;
  int32_t ssrc = 0;
  int32_t peerSeq = 5000;
};

using Times = std::vector<double>;

}  // namespace

TEST_F(CallManagerTest, CountersStartAtTheUnixTimeAndCountUp) {
  const int32_t t = static_cast<int32_t>(platform::Clock::current().nowSeconds());
  EXPECT_EQ(mgr->getSsrcId(), t);
  EXPECT_EQ(mgr->getSsrcId(), t + 1);
  EXPECT_EQ(mgr->mReqId(), t + 1);  // one value of each was taken at construction
  EXPECT_EQ(mgr->mForwardSeq(), t + 1);
}

TEST_F(CallManagerTest, OutgoingCallSendsTheChannelRequestThenTheInvitationByName) {
  dial(2);
  const auto req = link.last<PRequestChannel2>(calluri::kRequestChannel2);
  EXPECT_EQ(req.mFlag, 0x13);  // base 0x11 and video
  EXPECT_EQ(req.mSrcId, kOwnUid);
  EXPECT_EQ(req.mAppId, 3);
  ASSERT_EQ(req.mUinfos.size(), 1u);
  EXPECT_EQ(req.mUinfos[0].mIp, 0x0100007f);
  EXPECT_EQ(req.mUinfos[0].mClientType, 1);

  ASSERT_EQ(link.sent.back().uri, linkuri::kForwardToUser);
  const auto call = link.last<PStartCall>(calluri::kStartCall);
  EXPECT_EQ(call.mSrcUid, kOwnUid);
  EXPECT_EQ(call.mSid, kSid);
  EXPECT_EQ(call.mFlag, 0x13);
  ASSERT_TRUE(call.mPeerInfo);
  EXPECT_EQ(call.mPeerInfo->callSeqid, ssrc);
  EXPECT_EQ(call.mPeerInfo->mCallType, 2);
  EXPECT_EQ(call.mPeerInfo->platform, 1);
  EXPECT_EQ(mgr->peerInfo().callSeqid, 0);  // set back after the send
  // The media start is reported at once; the screen is up, so it is delivered.
  EXPECT_EQ(ctl.codes, (std::vector<int>{result::kStartAV}));
  EXPECT_EQ(mgr->getCurCallSession()->mForwardToUserSeqId, link.sent.back().seq);
}

TEST_F(CallManagerTest, ChannelAnswerWithoutTheOwnServersEndsWithoutInvitation) {
  ssrc = mgr->startCall(false, "bob", 0);
  mgr->onUIStarted(ssrc);
  link.deliver(calluri::kRequestChannel2Res,
               grant(link.last<PRequestChannel2>(calluri::kRequestChannel2).mReqId, kPeerUid));
  EXPECT_EQ(ctl.codes, (std::vector<int>{result::kEnd}));
  EXPECT_EQ(ctl.reasons, (std::vector<int32_t>{reason::kChannelRequestFailed}));
  EXPECT_EQ(countOf(calluri::kStartCall), 0u);
}

TEST_F(CallManagerTest, UnansweredChannelRequestIsResentAndEndsTheCall) {
  ssrc = mgr->startCall(false, "bob", 0);
  mgr->onUIStarted(ssrc);
  runWithScreen(14.9);
  EXPECT_EQ(link.timesOf(calluri::kRequestChannel2), (Times{0, 4, 9}));
  EXPECT_TRUE(ctl.codes.empty());
  runWithScreen(0.1);
  EXPECT_EQ(ctl.reasons, (std::vector<int32_t>{reason::kChannelRequestFailed}));
  EXPECT_EQ(countOf(calluri::kStopCall), 0u);  // the callee knows nothing of the call yet
}

TEST_F(CallManagerTest, AlertedCallWithoutAnswerEndsAfterTheAnswerWait) {
  dial();
  alert(0);  // a peer platform without connection checks
  EXPECT_EQ(mgr->getCallState(), state::kAlerted);
  ASSERT_EQ(countOf(calluri::kStartCallConfirm), 1u);
  PStartCallConfirmAck ack;
  ack.mSrcUid = kPeerUid;
  ack.mSid = kSid;
  ack.mDsrcId = ssrc;
  link.fromPeer(calluri::kStartCallConfirmAck, ack, ++peerSeq);
  runWithScreen(120.9);
  EXPECT_EQ(countOf(calluri::kStartCall), 1u);         // settled by the alerting
  EXPECT_EQ(countOf(calluri::kStartCallConfirm), 1u);  // settled by its acknowledgement
  EXPECT_FALSE(std::count(ctl.codes.begin(), ctl.codes.end(), result::kEnd));
  runWithScreen(0.1);
  EXPECT_EQ(ctl.reasons, (std::vector<int32_t>{reason::kNoAnswer}));
  const auto stop = link.last<PStopCall>(calluri::kStopCall);
  EXPECT_EQ(stop.mErrorReason, reason::kPeerNoAnswer);
  EXPECT_EQ(stop.mErrStat, reason::kStatFailure);
  EXPECT_EQ(stop.mDsrcId, kPeerSsrc);
  EXPECT_EQ(link.sent.back().uri, linkuri::kForwardToPeer);  // by uid once the callee alerted
}

TEST_F(CallManagerTest, UnacknowledgedConfirmationIsResentTwiceThenDropped) {
  dial();
  alert(0);
  runWithScreen(30);
  EXPECT_EQ(link.timesOf(calluri::kStartCallConfirm), (Times{0, 4, 9}));
  EXPECT_EQ(mgr->getCallState(), state::kAlerted);  // only dropped, nothing reported
}

TEST_F(CallManagerTest, StopIsResentUntilItsAcknowledgementArrives) {
  // Unanswered: resent after 4 s and 9 s, then given up after 15 s.
  dial();
  alert(0);
  mgr->stopCall(reason::kNormal, ssrc);
  EXPECT_EQ(mgr->retiredSessions(), 1u);
  const auto stop = link.last<PStopCall>(calluri::kStopCall);
  EXPECT_EQ(stop.mErrStat, reason::kStatHangup);
  EXPECT_EQ(countOf(calluri::kLeaveChannel), 1u);
  runFor(30);
  EXPECT_EQ(link.timesOf(calluri::kStopCall), (Times{0, 4, 9}));
  EXPECT_EQ(mgr->retiredSessions(), 1u);  // nothing left to resend: released at the next chance

  // Acknowledged after 2 s: resent no more, and the dropped session is released.
  link.sent.clear();
  link.start = platform::Clock::current().monotonicMs() / 1000.0;
  dial();
  alert(0);
  mgr->stopCall(reason::kNormal, ssrc);
  runFor(2);
  PStopCallAck ack;
  ack.mSrcUid = kPeerUid;
  ack.mSid = kSid;
  ack.mDsrcId = ssrc;
  link.fromPeer(calluri::kStopCallAck, ack, ++peerSeq);
  runFor(30);
  EXPECT_EQ(link.timesOf(calluri::kStopCall), (Times{0}));
  EXPECT_EQ(mgr->retiredSessions(), 0u);
}

TEST_F(CallManagerTest, IncomingCallIsAlertedConfirmedJoinedAndAnswered) {
  invite();
  auto s = mgr->getCurCallSession();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->getCallSessionState(), state::kWaitingForConfirmation);
  EXPECT_TRUE(ctl.codes.empty());  // nothing reported before the caller confirms
  ctl.autoAck = false;
  const auto alerting = link.last<PAlerting>(calluri::kAlerting);
  EXPECT_EQ(alerting.mSrcUid, kOwnUid);
  EXPECT_EQ(alerting.mDsrcId, kPeerSsrc);
  EXPECT_EQ(alerting.mSsrcId, s->ssrcId());
  EXPECT_EQ(alerting.mPlatform, 1);

  confirm();
  EXPECT_EQ(ctl.codes, (std::vector<int>{result::kIncoming}));
  EXPECT_EQ(countOf(calluri::kStartCallConfirmAck), 1u);
  const auto join = link.last<PJoinChannel2>(calluri::kJoinChannel2);
  EXPECT_EQ(join.flag, 0x31);  // base and an existing channel
  EXPECT_EQ(join.mSid, kSid);
  PJoinChannelRes joined;
  joined.mReqId = join.mReqId;
  joined.mSrcId = kOwnUid;
  joined.mSid = kSid;
  joined.mCookie = platform::Bytes{9};
  joined.mMediaProxyInfo = std::vector<IpInfo>{IpInfo(0x0100007f, {1}, {2})};
  ASSERT_TRUE(ctl.incoming);
  const CallUserInfo told = *ctl.incoming;
  link.deliver(calluri::kJoinChannelRes, joined);
  // What the screen's side was told stays as told while the session takes in the channel answer.
  EXPECT_EQ(ctl.incoming->msInfos.size(), told.msInfos.size());
  EXPECT_EQ(ctl.incoming->mSid, told.mSid);
  EXPECT_EQ(mgr->queuedResults(), 1u);  // the media start waits for the screen
  EXPECT_EQ(ctl.codes.size(), 1u);

  EXPECT_EQ(mgr->answerCall(true, s->ssrcId(), 0), answer::kCallExists);  // not yet shown
  mgr->onUIStarted(s->ssrcId());
  EXPECT_EQ(ctl.codes.back(), result::kStartAV);
  EXPECT_EQ(mgr->answerCall(true, s->ssrcId() + 1, 0), answer::kCallExists);
  EXPECT_EQ(mgr->answerCall(true, s->ssrcId(), 2), 0);
  const auto res = link.last<PStartCallRes>(calluri::kStartCallRes);
  EXPECT_TRUE(res.mAccept);
  ASSERT_TRUE(res.mPeerInfo);
  EXPECT_EQ(res.mPeerInfo->callSeqid, kPeerSsrc);
  EXPECT_EQ(res.mPeerInfo->mCallType, 2);
  EXPECT_EQ(s->getCallSessionState(), state::kTalking);
}

TEST_F(CallManagerTest, ResultsWaitForTheScreenAndGoOneAtATime) {
  ctl.autoAck = false;
  dial();
  ctl.codes.clear();
  mgr->ackCallMsg(result::kStartAV);
  alert(0);
  EXPECT_EQ(ctl.codes, (std::vector<int>{result::kAlerting}));
  PExChangeInfo info;
  info.mSrcUid = kPeerUid;
  info.mExChangeInfo = SeparatedMap::Map{{0, platform::Bytes{'x'}}};
  link.fromPeer(calluri::kExChangeInfo, info, ++peerSeq);
  EXPECT_EQ(ctl.codes.size(), 1u);  // waits behind the alerting
  EXPECT_FALSE(mgr->ackCallMsg(result::kExchange));
  EXPECT_EQ(mgr->queuedResults(), 2u);
  EXPECT_TRUE(mgr->ackCallMsg(result::kAlerting));
  EXPECT_EQ(ctl.codes, (std::vector<int>{result::kAlerting, result::kExchange}));
  EXPECT_TRUE(mgr->ackCallMsg(result::kExchange));
  EXPECT_TRUE(mgr->ackCallMsg(result::kExchange));  // an empty queue answers true
  EXPECT_EQ(countOf(calluri::kExChangeInfoAck), 1u);
}

TEST_F(CallManagerTest, ScreenThatStopsPingingEndsTheCall) {
  ssrc = mgr->startCall(false, "bob", 0);
  runFor(7.9);
  EXPECT_TRUE(mgr->isExistCall());
  runFor(0.1);  // 8 s without the screen starting
  EXPECT_FALSE(mgr->isExistCall());
  EXPECT_EQ(mgr->queuedResults(), 1u);  // the idle result waits for a screen

  ssrc = mgr->startCall(false, "bob", 0);
  mgr->onUIStarted(ssrc);
  link.deliver(calluri::kRequestChannel2Res, grant(link.last<PRequestChannel2>(calluri::kRequestChannel2).mReqId));
  alert(0);
  ctl.codes.clear();
  runFor(4);
  EXPECT_FALSE(mgr->onUIPing(ssrc + 1));  // another call's ping restarts nothing
  runFor(1);
  EXPECT_EQ(ctl.codes.back(), result::kIdle);
  EXPECT_FALSE(mgr->isExistCall());
  const auto stop = link.last<PStopCall>(calluri::kStopCall);
  EXPECT_EQ(stop.mErrorReason, reason::kUiPingTimeout);
  EXPECT_EQ(stop.mErrStat, reason::kStatFailure);
}

TEST_F(CallManagerTest, StartingWhileAnIncomingCallWaitsForConfirmationReplacesIt) {
  invite();
  const int32_t incoming = mgr->getCurCallSession()->ssrcId();
  EXPECT_EQ(mgr->startCall(false, "carl", 0), incoming + 1);
  EXPECT_EQ(ctl.missed, (std::vector<std::string>{"bob"}));
  const auto stop = link.last<PStopCall>(calluri::kStopCall);
  EXPECT_EQ(stop.mErrorReason, reason::kOwnCallInTheWay);
  EXPECT_EQ(stop.mErrStat, reason::kNormal);
  EXPECT_EQ(mgr->getCallState(), state::kRequestingChannel);
  EXPECT_EQ(mgr->startCall(false, "dave", 0), answer::kCallExists);
  link.connected = false;
  mgr->stopCall(reason::kNormal, incoming + 1);
  EXPECT_EQ(mgr->startCall(false, "dave", 0), answer::kNotConnected);
}

TEST_F(CallManagerTest, InvitationsAreRefusedWhileBusy) {
  dial();  // an own outgoing call being set up
  link.sent.clear();
  PStartCall call;
  call.mSrcUid = 300;
  call.mTarUid = kOwnUid;
  call.mSid = 11;
  PeerInfo peer;
  peer.callSeqid = 0x99;
  call.mPeerInfo = peer;
  link.fromUser(calluri::kStartCall, call, 1, "carl", 300);
  const auto res = link.last<PStartCallRes>(calluri::kStartCallRes);
  EXPECT_FALSE(res.mAccept);
  EXPECT_EQ(res.mSid, 11);
  EXPECT_EQ(res.mPeerInfo->callReason, reason::kOwnCallInTheWay);
  EXPECT_EQ(res.mPeerInfo->callSeqid, 0x99);
  EXPECT_EQ(link.sent.back().uri, linkuri::kForwardToPeer);
  EXPECT_EQ(ctl.missed, (std::vector<std::string>{"carl"}));
  EXPECT_EQ(mgr->peerInfo().callReason, reason::kNormal);
  EXPECT_EQ(mgr->getCallState(), state::kDialling);
  runFor(30);
  EXPECT_EQ(countOf(calluri::kStartCallRes), 1u);  // a refusal is sent once

  // Sid 0: dropped without an answer.
  call.mSid = 0;
  link.fromUser(calluri::kStartCall, call, 2, "carl", 300);
  EXPECT_EQ(countOf(calluri::kStartCallRes), 1u);
}

TEST_F(CallManagerTest, ForwardedMessagesAreFilteredByRouteSenderAndSequence) {
  dial();
  alert(0);
  // The same forwarded packet twice reaches its handler once.
  PExChangeInfo info;
  info.mSrcUid = kPeerUid;
  info.mExChangeInfo = SeparatedMap::Map{{0, platform::Bytes{'x'}}};
  link.fromPeer(calluri::kExChangeInfo, info, 9000);
  link.fromPeer(calluri::kExChangeInfo, info, 9000);
  EXPECT_EQ(countOf(calluri::kExChangeInfoAck), 1u);
  // Another sender's packet with the same number is its own message.
  link.fromPeer(calluri::kExChangeInfo, info, 9000, 201);
  EXPECT_EQ(countOf(calluri::kExChangeInfoAck), 2u);
  // A forward-to-peer packet without payload is dropped.
  PCS_ForwardToPeer empty;
  empty.oUri = calluri::kExChangeInfo;
  empty.forwardInfo.seqId = 9001;
  link.deliver(linkuri::kForwardToPeer, empty);
  EXPECT_EQ(countOf(calluri::kExChangeInfoAck), 2u);
}

TEST_F(CallManagerTest, RegisteredHandlerTakesItsMessagesInPlaceOfTheBuiltInOneUntilUnregistered) {
  struct Got {
    int32_t uri;
    int32_t bodyBytes;
    std::string sender;
  };
  std::vector<Got> got;
  auto record = [&](int32_t uri, ByteBuffer& data, const std::string& sender) {
    got.push_back({uri, data.remaining(), sender});
  };
  constexpr int32_t kOwnMessage = 0x7F01;
  PExChangeInfo info;
  info.mSrcUid = kPeerUid;
  info.mExChangeInfo = SeparatedMap::Map{{0, platform::Bytes{'x'}}};
  const auto bodyBytes = static_cast<int32_t>(FakeLink::bodyOf(info).size());
  mgr->msgHandler().reg(kOwnMessage, record);
  link.fromUser(kOwnMessage, info, ++peerSeq, "bob");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].uri, kOwnMessage);
  EXPECT_EQ(got[0].bodyBytes, bodyBytes);
  EXPECT_EQ(got[0].sender, "bob");
  // A handler registered for a call message replaces the built-in one: the exchange is not answered.
  dial();
  alert(0);
  mgr->msgHandler().reg(calluri::kExChangeInfo, record);
  link.fromPeer(calluri::kExChangeInfo, info, ++peerSeq);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].uri, calluri::kExChangeInfo);
  EXPECT_EQ(got[1].sender, "");
  EXPECT_EQ(countOf(calluri::kExChangeInfoAck), 0u);
  mgr->msgHandler().unReg(kOwnMessage);
  link.fromUser(kOwnMessage, info, ++peerSeq, "bob");
  EXPECT_EQ(got.size(), 2u);
}

TEST_F(CallManagerTest, StaleInvitationNumbersAreDroppedOnlyForInvitations) {
  invite(3, 500);  // accepted: the caller's latest number is 500
  mgr->stopCall(reason::kNormal, mgr->getCurCallSession()->ssrcId());
  const size_t alerts = countOf(calluri::kAlerting);
  invite(3, 495);  // 5 below: stale
  EXPECT_EQ(countOf(calluri::kAlerting), alerts);
  invite(3, 490);  // 10 below: accepted and the caller's latest
  EXPECT_EQ(countOf(calluri::kAlerting), alerts + 1);
}

TEST_F(CallManagerTest, ForwardingAnswerForTheInvitationEndsTheCallOnlyWhenUndelivered) {
  dial();
  PCS_ForwardToUserAck ack;
  ack.seqId = mgr->getCurCallSession()->mForwardToUserSeqId;
  ack.resCode = 200;
  // The answer's reader has no writer: the server's bytes are built here.
  auto packetOf = [](const PCS_ForwardToUserAck& a) {
    ByteBuffer b(10 + 14);
    b.putInt32(24).putInt32(linkuri::kForwardToUserAck).putInt16(200);
    b.putInt32(a.senderUid).putInt32(a.appId).putInt32(a.seqId).putInt16(a.resCode);
    return b;
  };
  link.deliverPacket(linkuri::kForwardToUserAck, packetOf(ack));
  EXPECT_EQ(mgr->getCallState(), state::kDialling);
  ack.resCode = 1;
  link.deliverPacket(linkuri::kForwardToUserAck, packetOf(ack));  // a duplicate of the first: dropped
  EXPECT_EQ(mgr->getCallState(), state::kDialling);
  ack.seqId += 1000;
  link.deliverPacket(linkuri::kForwardToUserAck, packetOf(ack));  // another number: not this call's
  EXPECT_EQ(mgr->getCallState(), state::kDialling);
  ack.seqId = mgr->getCurCallSession()->mForwardToUserSeqId;
  mgr->msgHandler().handleForwardToUserAck(ack);
  runUntilIdle();
  EXPECT_EQ(ctl.reasons, (std::vector<int32_t>{reason::kCalleeNotOnline}));
}

TEST_F(CallManagerTest, OfflineInvitationWithoutHeaderIsReadFromItsStart) {
  PStartCall call;
  call.mSrcUid = kPeerUid;
  call.mTarUid = kOwnUid;
  call.mSid = kSid;
  PCS_ForwardToUser f;
  f.forwardInfo.senderUid = kPeerUid;
  f.forwardInfo.senderName = "bob";
  f.forwardInfo.seqId = 77;
  f.uOUri = calluri::kStartCall;
  f.packetData = FakeLink::bodyOf(call);
  ByteBuffer body = ByteBuffer::wrap(FakeLink::bodyOf(f));
  mgr->onUri(linkuri::kForwardToUser, body, false, true);
  EXPECT_EQ(mgr->getCallState(), state::kWaitingForConfirmation);
}

TEST_F(CallManagerTest, TruncatedAndRandomPacketsAreDropped) {
  dial();
  alert(0);
  const size_t before = link.sent.size();
  // Every prefix of a forwarded answer, and of an invitation forwarded by name, is dropped quietly.
  PStartCallRes res;
  res.mSrcUid = kPeerUid;
  res.mSid = kSid;
  res.mAccept = true;
  PeerInfo peer;
  peer.callSeqid = ssrc;
  res.mPeerInfo = peer;
  PCS_ForwardToPeer f;
  f.forwardInfo.senderUid = kPeerUid;
  f.forwardInfo.seqId = 4242;
  f.oUri = calluri::kStartCallRes;
  f.packData = FakeLink::bodyOf(res);
  const ByteBuffer whole = *ProtoUtil::packProto(linkuri::kForwardToPeer, f);
  for (int32_t n = 0; n < whole.limit(); ++n) {
    ByteBuffer cut = ByteBuffer::wrap(whole.data().data(), static_cast<size_t>(n));
    mgr->onUri(linkuri::kForwardToPeer, cut, true, false);
  }
  // Short inner messages inside well-formed forwards: each prefix of the answer's own fields.
  const platform::Bytes body = FakeLink::bodyOf(res);
  for (size_t n = 0; n < body.size(); ++n) {
    PCS_ForwardToPeer g = f;
    g.forwardInfo.seqId = 5000 + static_cast<int32_t>(n);
    g.packData.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n));
    link.deliver(linkuri::kForwardToPeer, g);
  }
  EXPECT_EQ(mgr->getCallState(), state::kAlerted);
  EXPECT_EQ(link.sent.size(), before);
  // Random packets on every registered uri.
  uint32_t x = 12345;
  auto next = [&] { return x = x * 1664525u + 1013904223u; };
  const int32_t uris[] = {linkuri::kForwardToPeer, linkuri::kForwardToUser, linkuri::kForwardToUserAck,
                          calluri::kRequestChannel2Res, calluri::kJoinChannelRes};
  for (int i = 0; i < 20000; ++i) {
    platform::Bytes junk(10 + next() % 80);
    for (auto& b : junk) b = static_cast<uint8_t>(next() >> 24);
    const int32_t uri = uris[next() % std::size(uris)];
    ByteBuffer p = ByteBuffer::wrap(junk);
    mgr->onUri(uri, p, true, false);
  }
  f.forwardInfo.seqId = 4243;
  link.deliver(linkuri::kForwardToPeer, f);  // the whole answer still works afterwards
  EXPECT_EQ(mgr->getCallState(), state::kTalking);
}
