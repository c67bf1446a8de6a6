// The channel-protocol road around its state machine: answers that belong to no call, another peer or
// another uuid, the late VoIP init answer, hang-up and terminate by call state, the media call session
// (microphone, speaker, server list, the toolbox's pause of the channel) and its reports, which reach the
// machine on the main queue and only while their session is the road's.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "media/facade/ChannelSession.h"
#include "media/facade/IntelligentMediaToolbox.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"
#include "testing/support/service/im/call/SDKCallCoreTestSupport.h"

namespace {

using namespace sdkcalltest;
using KvProtos::KvProto;

std::string type(int t) { return std::to_string(t); }

class SDKCallCoreTest : public RoadTest {
 protected:
  void TearDown() override {
    road.reset();
    proxy.stop();
    RoadTest::TearDown();
  }

  // An outgoing session call whose line names the loopback media proxy: the call session connects and the
  // peer is alerted.
  void placeSessionCallWithMedia() {
    ASSERT_TRUE(proxy.start({0}, {0}));
    MediaProxyInfo info;
    info.ipv4 = int32_t(proxy.address());
    for (uint16_t p : proxy.tcpPorts()) info.tcpPorts.push_back(p);
    for (uint16_t p : proxy.udpPorts()) info.udpPorts.push_back(p);
    road->call(kPeer, kCallProtoSession);
    sessionAnswers().onCallRequestSuccess(kPeer, kSid);
    sessionAnswers().onJoinLineSuccessWithPeerUid(kPeer, {info}, kSid, 7);
    ASSERT_TRUE(road->isMediaStarted());
    ASSERT_EQ(state(), kCallStateWaiting);
    runUntilIdle();
    front.lines.clear();
  }

  bool logged(const std::string& text) const {
    for (const auto& line : log->lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  kivotest::MediaProxyPeer proxy;
};

TEST_F(SDKCallCoreTest, AnswersForNoCallAnotherPeerOrAnotherUuidAreDropped) {
  // No call.
  sessionAnswers().onCallResponse(1, kPeer);
  sessionAnswers().onCallEvent(2, kPeer);
  sessionAnswers().onCallRequestFailed();
  EXPECT_TRUE(logged("No call currently, dropped the call event!"));
  EXPECT_EQ(state(), kCallStateIdle);

  // A session call to kPeer hears nothing of kOther.
  road->call(kPeer, kCallProtoSession);
  sessionAnswers().onCallResponse(1, kOther);
  sessionAnswers().onCallEvent(2, kOther);
  EXPECT_TRUE(logged("Not the same callee, dropped the call event!"));
  EXPECT_EQ(state(), kCallStateConnecting);
  road->hungUp(kPeer);
  EXPECT_EQ(front.lines, std::vector<std::string>{"end 8"});
  front.lines.clear();

  // A VoIP call hears only its uuid, and no session-call event.
  road->call(kPeer, kCallProtoVoIP);
  voipAnswers().onVoIPInitReqAck("u-1", 3);
  EXPECT_EQ(road->uuid(), std::optional<std::string>("u-1"));
  voipAnswers().onVoIPBye("u-x");
  voipAnswers().onVoIPInviteAnswer("u-x", 1);
  voipAnswers().onVoIPInviteRequestAck("u-x", 2);
  voipAnswers().onVoIPInitResult("u-x", {}, kSid, 7, {}, {});
  sessionAnswers().onCallEvent(2, kPeer);
  EXPECT_TRUE(logged("Invalid voip bye, dropped the bye with uuid: u-x, current uuid: u-1!"));
  EXPECT_EQ(state(), kCallStateConnecting);
  EXPECT_FALSE(road->isMediaStarted());
  EXPECT_EQ(front.lines, std::vector<std::string>{});
  // The callee's phone is busy.
  voipAnswers().onVoIPInviteRequestAck("u-1", 2);
  EXPECT_EQ(front.lines, std::vector<std::string>{"end 14"});
  EXPECT_EQ(state(), kCallStateIdle);
}

TEST_F(SDKCallCoreTest, AVoipInitAnswerAfterConnectingSendsAByeAndDropsTheUuid) {
  EXPECT_EQ(sent([&] { road->call(kPeer, kCallProtoVoIP); }), std::vector<std::string>{"282/1"});
  current().onMediaInitialzed();
  ASSERT_EQ(state(), kCallStateWaiting);
  EXPECT_EQ(sent([&] { voipAnswers().onVoIPInitReqAck("u-late", 3); }), std::vector<std::string>{"282/11"});
  EXPECT_EQ(road->uuid(), std::nullopt);
  EXPECT_EQ(state(), kCallStateWaiting);
}

TEST_F(SDKCallCoreTest, ACapabilityCheckIsAnsweredWithTheHeaderTurnedRound) {
  VoIPHeader check;
  check.uuid = "u-c";
  check.fromUid = 77;  // the service names no callee: the answer comes from this user
  envelopesSentBy([] {});
  const auto out = envelopesSentBy([&] { voipAnswers().onVoIPCheck(check); });
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].voip_proto().uri(), VoIPWrapper::kCheckAck);
  KvProtos::VoipCheckAck ack;
  ASSERT_TRUE(ack.ParseFromString(out[0].voip_proto().payload()));
  EXPECT_EQ(ack.header().uuid(), "u-c");
  EXPECT_EQ(ack.header().from_uid(), kSelf);
  EXPECT_EQ(ack.header().to_uid(), 77u);
  EXPECT_FALSE(ack.capability().is_support_video());
}

TEST_F(SDKCallCoreTest, HangingUpRejectsARingingCallAndHangsUpATalkingOne) {
  EXPECT_FALSE(road->hungUp(kPeer));
  EXPECT_EQ(front.lines, std::vector<std::string>{});

  enter(kCallStateReady);
  bool was = false;
  EXPECT_EQ(sent([&] { was = road->hungUp(kPeer); }),
            std::vector<std::string>{type(KvProto::SESSION1_ON1_INCOMING_CALL_ACK)});
  EXPECT_TRUE(was);
  EXPECT_EQ(front.lines, std::vector<std::string>{"end 12"});

  enter(kCallStateConnected);
  EXPECT_EQ(sent([&] { was = road->hungUp(kPeer); }),
            std::vector<std::string>{type(KvProto::SESSION1_ON1_CANCEL_REQ)});
  EXPECT_TRUE(was);
  EXPECT_EQ(front.lines, std::vector<std::string>{"end 10"});
}

TEST_F(SDKCallCoreTest, TerminateActsOnlyOnTheCurrentPeerAndReportsNothing) {
  enter(kCallStateConnected);
  road->terminateCall(0);
  road->terminateCall(kOther);
  EXPECT_EQ(state(), kCallStateConnected);
  road->terminateCall(kPeer);
  EXPECT_EQ(state(), kCallStateIdle);
  EXPECT_EQ(front.lines, std::vector<std::string>{});
}

// The service names the caller's client version in a session-call request; the call came as a session call
// and goes on as one, so its line join and events are heard.
TEST_F(SDKCallCoreTest, AnIncomingSessionCallStaysOneWhateverVersionTheCallerAnnounces) {
  EXPECT_EQ(sent([&] { sessionAnswers().onIncomingCallRequest(kPeer, kSid, 3); }),
            std::vector<std::string>{});
  EXPECT_EQ(state(), kCallStateInitializing);
  EXPECT_EQ(road->peerVersion(), 2);
  EXPECT_EQ(road->getPeerClientType(), 2);
  sessionAnswers().onCallEvent(1, kPeer);
  EXPECT_EQ(front.lines, std::vector<std::string>{"end 2"});
  EXPECT_EQ(state(), kCallStateIdle);
}

// A call the road cannot place now (an incoming call rings and the front has not heard of it yet) ends at
// once instead of leaving the caller waiting for a call that never comes.
TEST_F(SDKCallCoreTest, ACallTheRoadCannotPlaceEndsAtOnce) {
  enter(kCallStateReady);
  EXPECT_EQ(sent([&] { EXPECT_TRUE(road->call(kOther, kCallProtoSession)); }), std::vector<std::string>{});
  EXPECT_EQ(front.lines, std::vector<std::string>{"end 1"});
  EXPECT_EQ(state(), kCallStateReady);
  EXPECT_EQ(road->peerUid(), kPeer);
}

TEST_F(SDKCallCoreTest, WithoutACallSessionTheMediaQueriesAnswerNo) {
  enter(kCallStateConnected);
  EXPECT_FALSE(road->handsFree(true));
  road->mute(true);
  EXPECT_TRUE(logged("Call mute failed, call session hasn't established."));
  EXPECT_EQ(road->getSignalStrength(), 0);
  EXPECT_EQ(road->getCallType(), 1);
  EXPECT_FALSE(road->isVideoSupported());
  EXPECT_EQ(road->getKivoCall(), nullptr);
}

TEST_F(SDKCallCoreTest, TheCallSessionComesFromTheToolboxWhichQuietsTheChannelUntilTheCallEnds) {
  auto& toolbox = IntelligentMediaToolbox::sharedObject();
  auto channel = toolbox.createChannelSession();
  channel->connect({}, kSelf, 1, 1, platform::Bytes{'k'}, 1, nullptr);
  ASSERT_TRUE(channel->isMediaVoiceEnabled());

  placeSessionCallWithMedia();
  EXPECT_EQ(toolbox.callSession(), road->callSession());
  EXPECT_FALSE(channel->isMediaVoiceEnabled());
  // The session call opens the microphone when the peer answers; mute closes it and opens it again.
  EXPECT_FALSE(road->callSession()->isMicOpened());
  sessionAnswers().onCallResponse(1, kPeer);
  EXPECT_EQ(front.lines, std::vector<std::string>{"accepted 501"});
  EXPECT_TRUE(road->callSession()->isMicOpened());
  road->mute(true);
  EXPECT_FALSE(road->callSession()->isMicOpened());
  road->mute(false);
  EXPECT_TRUE(road->callSession()->isMicOpened());
  EXPECT_TRUE(road->handsFree(true));

  // Media changes: replace, add, remove; an unknown kind keeps the list.
  MediaProxyInfo a, b;
  a.ipv4 = 1;
  b.ipv4 = 2;
  sessionAnswers().onMediaInfoChanged(0, {a}, 8);
  sessionAnswers().onMediaInfoChanged(1, {b}, 8);
  ASSERT_EQ(road->serverList().size(), 2u);
  sessionAnswers().onMediaInfoChanged(-1, {a}, 8);
  sessionAnswers().onMediaInfoChanged(5, {a}, 8);
  ASSERT_EQ(road->serverList().size(), 1u);
  EXPECT_EQ(road->serverList()[0].ipv4, 2);

  road->hungUp(kPeer);
  EXPECT_EQ(road->callSession(), nullptr);
  EXPECT_EQ(toolbox.callSession(), nullptr);
  EXPECT_TRUE(channel->isMediaVoiceEnabled());
}

TEST_F(SDKCallCoreTest, CallSessionReportsReachTheMachineOnTheMainQueueWhileTheirSessionIsTheRoads) {
  placeSessionCallWithMedia();
  CallSessionDelegate* reports = road->callSession()->delegate();
  ASSERT_NE(reports, nullptr);
  // From the media library's thread: nothing happens until the main loop runs.
  std::thread([&] { reports->onCallSessionPeerAcceptted(); }).join();
  EXPECT_EQ(state(), kCallStateWaiting);
  runUntilIdle();
  EXPECT_EQ(front.lines, std::vector<std::string>{"accepted 501"});
  EXPECT_EQ(state(), kCallStateConnected);
  front.lines.clear();

  // A report queued by the session of a call that has ended does not reach the next call.
  std::thread([&] { reports->onCallSessionPeerOffline(); }).join();
  road->terminateCall(kPeer);
  road->call(kOther, kCallProtoSession);
  runUntilIdle();
  EXPECT_EQ(state(), kCallStateConnecting);
  EXPECT_EQ(front.lines, std::vector<std::string>{});
}

}  // namespace
