/*
 * Drives SdkCallSession through outgoing, incoming, failing and group calls with fakes in place of
 * its host, its wire messages and its quality watch. The fakes turn calls into short text entries:
 * FakeHost fills host.events with what the application would hear, while FakeHandshakes and
 * FakeQuality share the fixture's sent log, so the order between the two can be compared. Sessions
 * come from make(), or from dialled() and confirmed(), which bring them to a given state and clear
 * the noise of getting there. Time passes only where a test calls runFor, which lets the
 * connection check tick.
 */
#include "mobilelink/call/SdkCallSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"

namespace {

using Events = std::vector<std::string>;

// Entries hold the name of the report and then its numbers in argument order, so "end 2048 200
// 8738" is code, peer uid, ssrc. The CallUserInfo arguments are left out, so no test here checks
// them.
struct FakeHost : CallSessionHost {
  Events events;
  void notifyCallEnd(int32_t code, int32_t from, int32_t ssrc) override {
    events.push_back("end " + std::to_string(code) + " " + std::to_string(from) + " " + std::to_string(ssrc));
  }
  void notifyCallIdle(int32_t ssrc) override { events.push_back("idle " + std::to_string(ssrc)); }
  void notifyCallArrive(int32_t from, int32_t local, const std::shared_ptr<CallUserInfo>&) override {
    events.push_back("arrive " + std::to_string(from) + " " + std::to_string(local));
  }
  void notifyCallAlerting(int32_t from, const std::shared_ptr<CallUserInfo>&) override {
    events.push_back("alerting " + std::to_string(from));
  }
  void notifyCallAccpet(const std::shared_ptr<CallUserInfo>&, int32_t from) override {
    events.push_back("accept " + std::to_string(from));
  }
  void notifyCallReject(int32_t code, int32_t from, int32_t ssrc) override {
    events.push_back("reject " + std::to_string(code) + " " + std::to_string(from) + " " + std::to_string(ssrc));
  }
  // Only the number of pairs is recorded, not their content: a map with one action reads as 1.
  void notifyCallExchange(int32_t from, const SeparatedMap::Map& info, int32_t ssrc) override {
    events.push_back("exchange " + std::to_string(from) + " " + std::to_string(info.size()) + " " +
                     std::to_string(ssrc));
  }
  void startAVServer(const std::shared_ptr<CallUserInfo>&, SdkCallSession&) override { events.push_back("av"); }
  void updateNetworkType() override { events.push_back("net"); }
};

// Records what the session has sent; the channel and join answers are granted when their sid is not 0.
struct FakeHandshakes : CallHandshakes {
  explicit FakeHandshakes(Events& sent) : sent(sent) {}
  // A reference to the fixture's log, so the fixture must outlive the session that owns this fake.
  Events& sent;
  void sendRequestChannel(const CallUserInfo&) override { sent.push_back("requestChannel"); }
  bool onRequestChannelRes(const PRequestChannel2Res& res) override {
    sent.push_back("channelRes");
    return res.mSid != 0;
  }
  void onPAlertingNeedConfirm(int32_t) override { sent.push_back("confirm"); }
  void onPStartCallConfirmAck(int32_t) override { sent.push_back("confirmAckSettled"); }
  // The third argument, the callee's code, is dropped here; the tests read that code from the
  // host's reject report instead.
  void onPStartCallRes(int32_t, bool accept, int32_t) override {
    sent.push_back(std::string("contractAck ") + (accept ? "accept" : "reject"));
  }
  void sendPAlerting() override { sent.push_back("alerting"); }
  void onPStartCallConfirm(int32_t) override { sent.push_back("confirmAck+join"); }
  void answerCall(bool accept, int32_t type) override {
    sent.push_back(std::string("answer ") + (accept ? "accept " : "reject ") + std::to_string(type));
  }
  void onPContractAck(const PContractAck&) override { sent.push_back("contractAckSettled"); }
  void onInvalidStartCall(int32_t code) override { sent.push_back("refuse " + std::to_string(code)); }
  void sendJoinChannel(const CallUserInfo&) override { sent.push_back("join"); }
  // Unlike the channel answer above, this leaves no entry in the log, so a granted join can only
  // be seen by its effect on the session.
  bool onJoinChannelRes(const PJoinChannelRes& res) override { return res.mSid != 0; }
  void sendStopCall(int32_t code, int32_t kind) override {
    sent.push_back("stop " + std::to_string(code) + " " + std::to_string(kind));
  }
  // The addressed overload appends "to" and the uid, which lets a test tell which of the two stop
  // overloads the session used: "stop 5632 256" against "stop 7424 512 to 200".
  void sendStopCall(int32_t code, int32_t kind, int32_t who) override {
    sent.push_back("stop " + std::to_string(code) + " " + std::to_string(kind) + " to " + std::to_string(who));
  }
  void sendPLeaveChannel() override { sent.push_back("leave"); }
  void sendRegetMSList() override { sent.push_back("reget"); }
  void onRegetMSListRes(const PReGetMediaServerRes&) override { sent.push_back("regetRes"); }
  void exChangeInfo(int32_t uid, const SeparatedMap::Map&) override {
    sent.push_back("exchange " + std::to_string(uid));
  }
  void exChangeInfoAck(int32_t uid) override { sent.push_back("exchangeAck " + std::to_string(uid)); }
  void onExChangeInfoAck(int32_t) override { sent.push_back("exchangeAckSettled"); }
  void sendStopCallAck(int32_t sid, int32_t from, int32_t to) override {
    sent.push_back("stopAck " + std::to_string(sid) + " " + std::to_string(from) + " " + std::to_string(to));
  }
  void sendCheckConnection(int32_t uid) override { sent.push_back("check " + std::to_string(uid)); }
  void sendCheckConnectionAck(int32_t uid) override { sent.push_back("checkAck " + std::to_string(uid)); }
  void onStopCallAck() override { sent.push_back("stopAckSettled"); }
};

// Answers the end codes of the requests that expire, as (local, remote).
struct FakeQuality : CallQualityWatch {
  explicit FakeQuality(Events& sent) : sent(sent) {}
  Events& sent;
  void start(SdkCallSession&) override { sent.push_back("qa start"); }
  void stopQaThread() override { sent.push_back("qa stop"); }
  void addToQAList(int32_t, const ByteBuffer&) override {}
  void removeDataFromQAList(int32_t, int32_t) override {}
  bool canRelease() const override { return true; }
  // One expiry can have two codes, one kept on this side and one told to the peer. An expired
  // invitation, for example, is reported to the host as 2560 while the peer is sent 7680. A
  // channel request has a single code whichever side is asked for.
  int32_t getCallEndReasonByTimer(int32_t uri, bool isLocal) override {
    switch (uri) {
      case calluri::kRequestChannel2: return callend::kChannelRequestFailed;
      case calluri::kStartCall: return isLocal ? callend::kNoAlerting : callend::kPeerNoAlerting;
      case calluri::kAlerting: return isLocal ? callend::kNoConfirm : callend::kPeerNoConfirm;
      case calluri::kJoinChannel2: return isLocal ? callend::kChannelJoinFailed : callend::kPeerChannelJoinFailed;
      default: return callend::kNormal;
    }
  }
};

constexpr int32_t kOwnUid = 100;
constexpr int32_t kPeerUid = 200;
// Reads as 8738 in the logs, because std::to_string writes decimal.
constexpr int32_t kSsrc = 0x2222;

class SdkCallSessionTest : public kivotest::KivoTest {
 protected:
  // A session whose peer runs on the given platform; an outgoing call does not know the peer's uid yet.
  std::unique_ptr<SdkCallSession> make(int32_t peerPlatform = 1, int32_t targetUid = kPeerUid) {
    auto info = std::make_shared<CallUserInfo>(kOwnUid);
    info->mTargetUid = targetUid;
    info->mSsrcId = kSsrc;
    info->mSid = 7;
    info->mPlatform = peerPlatform;
    // Constructing the session already logs "qa start", so a test that uses make() directly sees
    // that entry first unless it clears the log.
    return std::make_unique<SdkCallSession>(
        host, info, 5, [this](SdkCallSession&) { return std::make_unique<FakeHandshakes>(sent); },
        std::make_unique<FakeQuality>(sent));
  }
  // An outgoing call whose channel was granted and invitation sent (state 3).
  std::unique_ptr<SdkCallSession> dialled(int32_t peerPlatform = 1) {
    auto s = make(peerPlatform);
    s->startCall();
    PRequestChannel2Res res;
    // The sid must not be 0, or the fake refuses the channel and the session ends instead of
    // sending the invitation.
    res.mSid = 7;
    s->onRequestChannelRes(res);
    // Only sent is cleared. Nothing has been reported to the host on this path, but entries from
    // an earlier session in the same test stay in host.events.
    sent.clear();
    return s;
  }
  // An incoming call confirmed by the caller (state 7).
  std::unique_ptr<SdkCallSession> confirmed(int32_t peerPlatform = 1) {
    auto s = make(peerPlatform);
    s->onStartCall();
    // The caller's confirmation is what moves the session on and makes it report the arrival; both
    // logs are cleared afterwards so a test sees only its own steps.
    s->onStartCallConfirm(kPeerUid);
    sent.clear();
    host.events.clear();
    return s;
  }
  // Compares whole entries, so "checkAck 200" is not counted as "check 200".
  size_t countOf(const std::string& what) const { return std::count(sent.begin(), sent.end(), what); }

  FakeHost host;
  Events sent;
};

}  // namespace

TEST_F(SdkCallSessionTest, OutgoingCallChecksThePeerFromAlertingToAnswer) {
  auto s = make();
  // The watch starts with the session, before the call has a direction.
  EXPECT_EQ(sent, (Events{"qa start"}));
  s->startCall();
  EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_CALLING_REQ_CHANNEL);
  EXPECT_EQ(s->mDirection, SdkCallSession::kOutgoing);
  EXPECT_EQ(s->mCallStats.mErrReason, callend::kNormal);
  PRequestChannel2Res res;
  res.mSid = 7;
  s->onRequestChannelRes(res);
  EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_CALLING_DAIL);

  s->onPAlertingNeedConfirm(kPeerUid);
  EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_CALLING_ALERTED);
  EXPECT_EQ(host.events, (Events{"alerting 200"}));
  EXPECT_TRUE(s->checkTimerRunning());
  sent.clear();
  // The check ticks every 3 s, so 9.5 s covers the ticks at 3, 6 and 9 s.
  runFor(9.5);  // three ticks: each sends a check to the callee
  EXPECT_EQ(countOf("check 200"), 3u);

  s->onStartCallRes(kPeerUid, true, 0);
  EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_TALKING);
  EXPECT_EQ(host.events.back(), "accept 200");
  // Stopping the check ran it once more at once (still in state 4), then no more.
  EXPECT_EQ(countOf("check 200"), 4u);
  EXPECT_FALSE(s->checkTimerRunning());
  // Ten more intervals without a new entry show that the timer is really gone and not just flagged
  // as stopped.
  runFor(30);
  EXPECT_EQ(countOf("check 200"), 4u);
  EXPECT_EQ(s->mCallStats.mAccept, 1);

  sent.clear();
  s->stopCall(callend::kNormal, callend::kStatHangup);
  // The order matters: the watch stops first, the peer is then told with the code and the kind,
  // and the channel is left last.
  EXPECT_EQ(sent, (Events{"qa stop", "stop 5632 256", "leave"}));
  EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_IDLE);
  EXPECT_EQ(s->mCallStats.mErrReason, callend::kNormal);
  sent.clear();
  s->stopCall(callend::kNormal, callend::kStatHangup);  // already idle: nothing sent
  EXPECT_EQ(sent, (Events{"qa stop"}));
}

// A rejection comes to the host as a reject and not as an end, with the callee's own code 8704
// passed through unchanged.
TEST_F(SdkCallSessionTest, RejectedAnswerIsReportedWithTheCalleesCode) {
  auto s = dialled();
  s->onPAlertingNeedConfirm(kPeerUid);
  s->onStartCallRes(kPeerUid, false, callend::kUserRejected);
  EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_END);
  EXPECT_EQ(host.events.back(), "reject 8704 200 8738");
  EXPECT_EQ(s->mCallStats.mErrReason, callend::kUserRejected);
  EXPECT_EQ(s->mCallStats.mAccept, 0);
  sent.clear();
  // Ending by rejection does not leave the channel, so the hang-up still has that to do; the peer
  // already knows and gets no stop.
  s->stopCall(callend::kNormal, callend::kStatHangup);  // in state 9 only the leave goes out
  EXPECT_EQ(sent, (Events{"qa stop", "leave"}));
}

// With no channel there was no invitation either, so no stop may appear in the log, only the
// request and its answer.
TEST_F(SdkCallSessionTest, RefusedChannelEndsWithoutTellingThePeer) {
  auto s = make();
  s->startCall();
  s->onRequestChannelRes(PRequestChannel2Res());  // sid 0
  EXPECT_EQ(host.events, (Events{"end 2048 200 8738"}));
  EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_END);
  EXPECT_EQ(sent, (Events{"qa start", "requestChannel", "channelRes"}));
  // Hanging up in state 2 sends only the leave.
  auto t = make();
  t->startCall();
  // Drops "qa start" and "requestChannel" so that the comparison covers the hang-up alone.
  sent.clear();
  t->stopCall(callend::kNormal, callend::kStatHangup);
  EXPECT_EQ(sent, (Events{"qa stop", "leave"}));
}

TEST_F(SdkCallSessionTest, ForwardingAnswerEndsTheCallOnlyWhenNotDelivered) {
  // Codes 1 and 3 have an end code of their own; the other failures, here 404 and 2, share 10240.
  const std::pair<int16_t, std::string> cases[] = {
      {1, "end 10496 200 8738"}, {3, "end 10752 200 8738"}, {404, "end 10240 200 8738"}, {2, "end 10240 200 8738"}};
  for (const auto& [code, report] : cases) {
    // dialled() clears only sent, so the report of the previous case has to be removed here.
    host.events.clear();
    auto s = dialled();
    s->onPCSForwardToUserAck(code);
    EXPECT_EQ(host.events, (Events{report})) << code;
    EXPECT_EQ(sent, (Events{"qa stop"})) << code;
    EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_END);
  }
  // Delivered: the call goes on waiting for the alerting.
  host.events.clear();
  auto s = dialled();
  s->onPCSForwardToUserAck(200);
  EXPECT_TRUE(host.events.empty());
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_CALLING_DAIL);
}

// The called side reports the arrival only after the caller's confirmation, so until then the host
// hears nothing but the network type request.
TEST_F(SdkCallSessionTest, IncomingCallFromInvitationToAnswer) {
  auto s = make(2);
  s->onStartCall();
  EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_CALLED_WAIT_REMOTE_CONFIRM);
  EXPECT_EQ(s->mDirection, SdkCallSession::kIncoming);
  EXPECT_EQ(sent, (Events{"qa start", "alerting"}));
  EXPECT_EQ(host.events, (Events{"net"}));
  EXPECT_TRUE(s->checkTimerRunning());
  s->onUIStarted();  // not yet confirmed: nothing changes
  EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_CALLED_WAIT_REMOTE_CONFIRM);

  s->onStartCallConfirm(kPeerUid);
  EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_CALLED_CONFIRMED);
  // The caller's uid comes first, then the local one.
  EXPECT_EQ(host.events.back(), "arrive 200 100");
  s->onUIStarted();
  EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_CALLED_RINGING);
  // 6.5 s covers the ticks at 3 and 6 s, so a check sent by this side would have shown up.
  runFor(6.5);  // the called side sends no checks, it only answers them
  EXPECT_EQ(countOf("check 200"), 0u);
  s->onCheckConnection();
  EXPECT_EQ(sent.back(), "checkAck 200");

  s->answerCall(false, 0);
  EXPECT_EQ(sent.back(), "answer reject 0");
  EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_END);
  // Rejecting ends the call locally at once and must take the check timer down with it.
  EXPECT_FALSE(s->checkTimerRunning());
}

TEST_F(SdkCallSessionTest, CallerCancelBeforeConfirmationIsSilent) {
  auto s = make(3);  // a peer platform without connection checks
  s->onStartCall();
  // Platforms 1 and 2 start the timer in the other tests; platform 3 does not.
  EXPECT_FALSE(s->checkTimerRunning());
  sent.clear();
  host.events.clear();
  s->onStopCall(kPeerUid, callend::kNormal);
  // The stop is acknowledged with the sid, the own uid and the peer's uid, in that order, although
  // the host hears nothing.
  EXPECT_EQ(sent, (Events{"qa stop", "stopAck 7 100 200"}));
  // The arrival was never reported, so there is no call the host would have to end.
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_IDLE);
  // Later in the call the peer's stop is reported with its code.
  auto t = confirmed();
  t->onStopCall(kPeerUid, callend::kNormal);
  EXPECT_EQ(host.events, (Events{"end 5632 200 8738"}));
}

TEST_F(SdkCallSessionTest, PeerIsLostAfterMoreThanOneHundredSecondsOfSilence) {
  // Heard 2 s after the check started; the tick at 102 s finds exactly 100 000 ms of silence.
  auto s = confirmed();
  runFor(2.0);
  s->onCheckConnection();
  // The clock now stands at 102.5 s, just past the tick that finds the limit reached but not
  // exceeded.
  runFor(100.5);
  EXPECT_TRUE(host.events.empty());
  runFor(3.0);  // 103 000 ms of silence
  EXPECT_EQ(host.events, (Events{"end 4864 200 8738"}));
  // The peer is told with another code, 9728, than the 4864 reported to the host.
  EXPECT_EQ(countOf("stop 9728 512 to 200"), 1u);
  runFor(9.0);  // later ticks find the call ended
  EXPECT_EQ(countOf("stop 9728 512 to 200"), 1u);

  // Heard 1.999 s after the start: the tick at 102 s finds 100 001 ms.
  host.events.clear();
  auto t = confirmed();
  runFor(1.999);
  t->onCheckConnection();
  // Adds up to exactly 102 s, so the run ends on the deciding tick itself.
  runFor(100.001);
  EXPECT_EQ(host.events, (Events{"end 4864 200 8738"}));
}

TEST_F(SdkCallSessionTest, PeerLostBeforeConfirmationReportsIdle) {
  auto s = make(1);
  s->onStartCall();
  // Nothing is heard from the peer, so silence counts from the start of the check: 99 000 ms at
  // the tick of 99 s, 102 000 ms at the next one, which is over the limit.
  runFor(102.5);
  // Before the confirmation the host gets idle with the ssrc instead of an end with a code, and
  // the session goes to idle rather than to the end state.
  EXPECT_EQ(host.events, (Events{"net", "idle 8738"}));
  EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_IDLE);
  EXPECT_EQ(countOf("stop 9728 512 to 200"), 1u);
}

TEST_F(SdkCallSessionTest, ExpiredRequestsEndWithTheirCodes) {
  struct Case {
    const char* name;
    // Builds the session in the state where the request is pending. It runs after the host log is
    // cleared and has to leave sent empty, since both logs are compared whole.
    std::function<std::unique_ptr<SdkCallSession>()> at;
    int32_t uri;
    Events sent;
    Events reported;
    int32_t state;
  };
  // The peer is told only once it can know of the call, so the channel request row sends nothing.
  // The alerting row reports nothing because the call was not confirmed yet. An expired stop of
  // our own just stops the watch and leaves the state as it was.
  const Case cases[] = {
      {"channel request", [this] { auto s = make(); s->startCall(); sent.clear(); return s; },
       calluri::kRequestChannel2, {}, {"end 2048 200 8738"}, SdkCallSession::STATE_END},
      {"invitation", [this] { return dialled(); }, calluri::kStartCall, {"stop 7680 512 to 200"},
       {"end 2560 200 8738"}, SdkCallSession::STATE_END},
      {"alerting", [this] { auto s = make(3); s->onStartCall(); sent.clear(); host.events.clear(); return s; },
       calluri::kAlerting, {"stop 7936 512 to 200"}, {}, SdkCallSession::STATE_IDLE},
      {"join", [this] { return confirmed(); }, calluri::kJoinChannel2, {"stop 7424 512 to 200"},
       {"end 2304 200 8738"}, SdkCallSession::STATE_END},
      {"own stop", [this] { return confirmed(); }, calluri::kStopCall, {"qa stop"}, {},
       SdkCallSession::STATE_CALLED_CONFIRMED},
  };
  for (const auto& c : cases) {
    host.events.clear();
    auto s = c.at();
    s->onCallMsgTimeOut(c.uri);
    EXPECT_EQ(sent, c.sent) << c.name;
    EXPECT_EQ(host.events, c.reported) << c.name;
    EXPECT_EQ(s->getCallSessionState(), c.state) << c.name;
  }
}

TEST_F(SdkCallSessionTest, JoinAnswerAndGroupChannel) {
  auto s = make();
  // Puts the session straight into the group state, with no channel request or invitation before
  // the join.
  s->setIsGroupCall(true);
  EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_GROUP);
  s->sendJoinChannel();
  PJoinChannelRes ok;
  ok.mSid = 7;
  s->onJoinChannelRes(ok);
  // A granted join settles the pending request id and stays silent towards the host.
  EXPECT_EQ(s->mReqId, -1);
  EXPECT_TRUE(host.events.empty());
  // The default answer has sid 0 and counts as refused. It yields the same two codes as an expired
  // join: 7424 to the peer, 2304 to the host.
  s->onJoinChannelRes(PJoinChannelRes());
  EXPECT_EQ(sent.back(), "stop 7424 512 to 200");
  EXPECT_EQ(host.events, (Events{"end 2304 200 8738"}));
  s->sendLeaveChannel();
  EXPECT_EQ(sent.back(), "leave");
}

TEST_F(SdkCallSessionTest, RefusalThroughATemporarySessionAndInformationExchange) {
  auto s = make();
  // The refusal is sent and the session closes itself in one step, with no report to the host.
  s->onInvalidStartCall(callend::kRemoteCalledBusy);
  EXPECT_EQ(sent, (Events{"qa start", "refuse 6656", "qa stop"}));
  EXPECT_EQ(s->getCallSessionState(), SdkCallSession::STATE_IDLE);

  auto t = confirmed();
  // Key 0 carries the name of the action. The session passes the map on to the host and
  // acknowledges it without being asked.
  t->onExChangeInfo(kPeerUid, SeparatedMap::Map{{0, kivotest::bytesOf("stopVideoCall")}});
  EXPECT_EQ(host.events, (Events{"exchange 200 1 8738"}));
  EXPECT_EQ(sent, (Events{"exchangeAck 200"}));
  t->startAVServer();
  EXPECT_EQ(host.events.back(), "av");
}
