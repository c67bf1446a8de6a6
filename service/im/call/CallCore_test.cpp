// The call front over fake roads: the road choice after the presence question, the admission of incoming
// calls, the end reports turned into call-log types, and the user's hang-up.
#include "service/im/call/CallCore.h"

#include <gtest/gtest.h>

#include "service/im/call/SDKCallCore.h"
#include "testing/support/service/im/call/CallFrontTestSupport.h"

namespace {

using callfronttest::FakeCall;
using Lines = std::vector<std::string>;

// Runs one call front against a fake channel-protocol road (sdk), a fake mobile-link client
// (clientRoad) and a record of the mobile-link calls placed, and reads the outcome from the text
// lines the delegate leaves in reports. A test places or admits a call, lets the queued work run
// with runUntilIdle or runFor, fires the road's reports and compares the lines. The front carries
// state from call to call, so a test that loops has to end its call before the next round. A
// second fixture lets the front make the process's own roads, and the closing tests check the
// static tables without a front.
class CallCoreTest : public callfronttest::FrontTest {};

TEST_F(CallCoreTest, WithoutAStartedClientTheChannelProtocolIsCalledAtOnce) {
  // Asking for 3 keeps 3, while 2, 1 and 4 reach the road as 2: asking for 4 gives "call 5 2".
  const struct { int32_t asked, road; } cases[] = {{3, 3}, {2, 2}, {1, 2}, {4, 2}};
  for (const auto& c : cases) {
    sdk.asked.clear();
    ASSERT_TRUE(front->call(5, c.asked));
    EXPECT_EQ(sdk.asked, Lines{"call 5 " + std::to_string(c.road)}) << c.asked;
    EXPECT_EQ(front->protoType(), c.road);
    EXPECT_EQ(front->currentRoad(), &sdk);
    // Frees the front for the next round, since a call in progress would make it refuse the next
    // one. Terminating reports no end, which is why the lines can still be empty after the loop.
    front->terminateCall(5);
  }
  // With the client not started no presence question goes out, and the road is called inside
  // call() itself: this test never runs the loop.
  EXPECT_TRUE(clientRoad->queried.empty());
  EXPECT_TRUE(placed.empty());
  EXPECT_TRUE(reports.lines.empty());
}

TEST_F(CallCoreTest, ThePresenceAnswerChoosesTheRoad) {
  // Online moves a request for 1 or 2 to the mobile link alone, but a request for 3 goes out on
  // both roads, the channel protocol still getting "call 5 3". Offline leaves the call on the
  // channel protocol with the type asked for.
  const struct {
    int32_t asked;
    int code;  // the link's answer: 4 online, 0 offline
    int32_t road;
    Lines sdkAsked, kivoPlaced;
  } cases[] = {
      {2, 4, kCallProtoKivo, {}, {"5 1"}},
      {1, 4, kCallProtoKivo, {}, {"5 1"}},
      {3, 4, kCallProtoHybrid, {"call 5 3"}, {"5 1"}},
      {2, 0, kCallProtoVoIP, {"call 5 2"}, {}},
      {3, 0, kCallProtoSession, {"call 5 3"}, {}},
  };
  clientRoad->started = true;
  for (const auto& c : cases) {
    sdk.asked.clear();
    placed.clear();
    clientRoad->queried.clear();
    ASSERT_TRUE(front->call(5, c.asked));
    EXPECT_EQ(clientRoad->queried, Lines{"5"});
    // call() has already returned true, yet no road is set until the presence answer or the
    // timeout.
    EXPECT_EQ(front->currentRoad(), nullptr);
    clientRoad->answer("5", c.code);
    // The answer only queues the choice, which takes two hops on the loop, so the roads can be
    // checked only after the loop has run.
    runUntilIdle();
    EXPECT_EQ(front->protoType(), c.road) << c.asked << "/" << c.code;
    EXPECT_EQ(sdk.asked, c.sdkAsked) << c.asked << "/" << c.code;
    EXPECT_EQ(placed, c.kivoPlaced) << c.asked << "/" << c.code;
    front->terminateCall(5);
    // The presence wait was cancelled: nothing more is called.
    const size_t sdkCalls = sdk.asked.size(), kivoCalls = placed.size();
    // Six seconds outlast the five-second presence wait, so a timer left over from this round
    // would show up as an extra call.
    runFor(6);
    EXPECT_EQ(sdk.asked.size(), sdkCalls);
    EXPECT_EQ(placed.size(), kivoCalls);
  }
}

TEST_F(CallCoreTest, WithoutAPresenceAnswerTheChannelProtocolIsCalledAfterFiveSeconds) {
  clientRoad->started = true;
  ASSERT_TRUE(front->call(5, 2));
  // 4.9 and then 0.2 seconds put the two checks on either side of the five-second limit: nothing
  // is called at 4.9, and the channel protocol has been called by 5.1.
  runFor(4.9);
  EXPECT_TRUE(sdk.asked.empty());
  runFor(0.2);
  EXPECT_EQ(sdk.asked, Lines{"call 5 2"});
  // A late answer changes nothing.
  clientRoad->answer("5", 4);
  // The answer says online, which within the wait would have moved this call to the mobile link.
  // Once the timeout has chosen a road, the choice stays.
  runFor(10);
  EXPECT_EQ(sdk.asked, Lines{"call 5 2"});
  EXPECT_TRUE(placed.empty());
}

TEST_F(CallCoreTest, AnAnswerAboutAnotherUserIsIgnored) {
  clientRoad->started = true;
  ASSERT_TRUE(front->call(5, 2));
  // "55" starts with the callee's "5", so matching users by prefix would wrongly accept this
  // answer and place a mobile-link call. The names must be equal.
  clientRoad->answer("55", 4);
  runFor(4.9);
  EXPECT_TRUE(sdk.asked.empty());
  EXPECT_TRUE(placed.empty());
  // The foreign answer must not stop the wait either: the timeout still places the call.
  runFor(0.2);
  EXPECT_EQ(sdk.asked, Lines{"call 5 2"});
  EXPECT_TRUE(placed.empty());
}

TEST_F(CallCoreTest, HangingUpDuringThePresenceWaitCancelsTheCallAndCallsNoRoad) {
  clientRoad->started = true;
  // Hung up while waiting; and hung up after the answer came but before its hops ran.
  for (bool answeredFirst : {false, true}) {
    reports.lines.clear();
    ASSERT_TRUE(front->call(5, 3));
    // The loop does not run between the answer and the hang-up, so the queued hops are still
    // pending when the call ends and must find that it is gone.
    if (answeredFirst) clientRoad->answer("5", 4);
    // The result is false although the call does end, because no road had been chosen to hang up.
    // With a road in place, as in the mobile-link tests, hungUp returns true. The end is reported
    // before hungUp returns.
    EXPECT_FALSE(front->hungUp(5));
    EXPECT_EQ(reports.lines, Lines{"end 3"});
    EXPECT_EQ(front->callLogType(), 3);
    EXPECT_FALSE(front->isTalking());
    if (!answeredFirst) clientRoad->answer("5", 4);
    // Long enough for the hops and the five-second timer, so a late road call or a second end
    // would be seen.
    runFor(10);
    EXPECT_TRUE(sdk.asked.empty()) << answeredFirst;
    EXPECT_TRUE(placed.empty()) << answeredFirst;
    EXPECT_EQ(reports.lines, Lines{"end 3"});
  }
}

TEST_F(CallCoreTest, ACallInProgressOrOfNoProtocolIsRefused) {
  EXPECT_FALSE(front->call(5, 0));
  EXPECT_FALSE(front->isTalking());
  ASSERT_TRUE(front->call(5, 2));
  // The refusal must leave the first call alone: the road gets no second request, and the log type
  // stays 0 because nothing has ended.
  EXPECT_FALSE(front->call(6, 2));
  EXPECT_EQ(sdk.asked, Lines{"call 5 2"});
  EXPECT_EQ(front->callLogType(), 0);
}

TEST_F(CallCoreTest, WithoutARoadQueriesAnswerNothing) {
  EXPECT_FALSE(front->isVideoSupported());
  EXPECT_EQ(front->getKivoCall(), nullptr);
  EXPECT_EQ(front->getAudioController(), nullptr);
  EXPECT_EQ(front->getVideoController(), nullptr);
  EXPECT_FALSE(front->handsFree(true));
  EXPECT_EQ(front->getSignalStrength(), 0);
  EXPECT_EQ(front->getNetworkDataTraffic(), 0);
  EXPECT_EQ(front->getCallType(), 0);
  EXPECT_EQ(front->getCallStat(), 0);
  EXPECT_EQ(front->getCallDirection(), 0);
  EXPECT_EQ(front->getPeerClientType(), 0);
  // With a road, they are the road's.
  ASSERT_TRUE(front->call(5, 3));
  EXPECT_TRUE(front->handsFree(true));
  EXPECT_EQ(front->getSignalStrength(), 2);
  EXPECT_EQ(front->getNetworkDataTraffic(), 1234);
  EXPECT_EQ(front->getPeerClientType(), 3);
  front->accept(5, 1);
  // Peer and media type are handed to the road unchanged.
  EXPECT_EQ(sdk.asked.back(), "accept 5 1");
}

TEST_F(CallCoreTest, ChannelProtocolReportsBecomeCallLogTypes) {
  // Alerted, answered (and so established), hung up by the peer.
  ASSERT_TRUE(front->call(5, 3));
  front->onCallPrepared();
  // On the channel protocol an accept also establishes the call, so this one report gives two
  // lines. It also sets the end type: the peer's hang-up is 10 once established, but would be 2
  // for a call that was only alerted.
  front->onCallAccepted(5);
  front->onCallTerminatedReason(CTRPeerHungUp);
  EXPECT_EQ(reports.lines, (Lines{"alerting", "accepted 5", "established", "end 10"}));
  EXPECT_FALSE(front->isTalking());
  EXPECT_EQ(front->protoType(), 0);

  // Rejected after alerting: no answer.
  reports.lines.clear();
  ASSERT_TRUE(front->call(5, 3));
  // The type of the previous call is cleared when the next one starts, so a reader never takes the
  // old end for the new call's.
  EXPECT_EQ(front->callLogType(), 0);
  front->onCallPrepared();
  front->onCallRejected(5);
  EXPECT_EQ(reports.lines, (Lines{"alerting", "end 2"}));

  // Incoming: declined by the user before answering, or cancelled by the peer.
  for (auto [reason, type] : {std::pair{CTRSelfRejected, 5}, std::pair{CTRPeerCanceled, 1}}) {
    reports.lines.clear();
    // The direction picks the table: a decline before the answer is 5 for an incoming call, where
    // the same reason on an unanswered outgoing call gives 4.
    sdk.direction = kCallDirectionIncoming;
    front->onCallRequest(7);
    sdk.calling = true;
    front->onCallTerminatedReason(reason);
    EXPECT_EQ(reports.lines, (Lines{"sdkincoming 7", "end " + std::to_string(type)})) << reason;
  }
}

TEST_F(CallCoreTest, AnIncomingCallDuringACallIsRefusedAndTheCallGoesOn) {
  sdk.direction = kCallDirectionIncoming;
  front->onCallRequest(7);
  sdk.calling = true;
  ASSERT_EQ(reports.lines, Lines{"sdkincoming 7"});
  // A second call on the channel protocol, then one on the mobile link.
  front->onCallRequest(8);
  auto ringing = incomingKivoCall("9");
  EXPECT_EQ(reports.lines, (Lines{"sdkincoming 7", "missed 8", "missed 9"}));
  // The refusal names caller 8, not the current peer 7, so the road can tell which call to drop.
  EXPECT_EQ(sdk.asked, Lines{"terminate 8"});
  // The mobile link has no call of its own here, so the ringing call gets uiReady before it is
  // hung up with 2. When the mobile link is itself in a call, as in the next test, the hang-up
  // comes alone.
  EXPECT_EQ(ringing->asked, (Lines{"uiReady", "hangup 2"}));
  EXPECT_EQ(front->currentRoad(), &sdk);
  EXPECT_TRUE(front->isTalking());
  // The call in progress still ends through the front.
  front->onCallTerminatedReason(CTRPeerHungUp);
  EXPECT_EQ(reports.lines.back(), "end 1");
}

// A refused incoming mobile-link call must not take the place of the mobile-link call in progress: the
// call keeps its handle, its controllers and its reports.
TEST_F(CallCoreTest, AnIncomingMobileLinkCallDuringAMobileLinkCallLeavesTheCurrentCall) {
  callfronttest::FakeAudio audio;
  callOnline(5, 2);
  ASSERT_TRUE(kivoCall);
  // Keeps the first call at hand, so the checks after the second one arrives compare with this
  // very object.
  const auto current = kivoCall;
  current->setAudio(&audio);
  // State and event are separate on the fake call: the event drives the front's reports, while
  // getCallStat below depends on the state.
  current->setState(callstate::kAlerting);
  current->fire(&CallListener::onCallAlerting);

  auto second = incomingKivoCall("9");
  EXPECT_EQ(second->asked, Lines{"hangup 2"});
  EXPECT_EQ(current->asked, Lines{"uiReady"});
  EXPECT_EQ(front->getKivoCall(), current);
  EXPECT_EQ(front->getAudioController(), &audio);
  EXPECT_EQ(front->getCallStat(), kCallStatOutgoing);
  EXPECT_EQ(reports.lines, (Lines{"alerting", "missed 9"}));

  current->fire(&CallListener::onCallAccept);
  EXPECT_EQ(reports.lines.back(), "accepted 5");
  // On the mobile link an accept does not establish the call, so the user's hang-up here is 3. Had
  // onCallEstablished come first, the table would give 7.
  EXPECT_TRUE(front->hungUp(5));
  EXPECT_EQ(current->asked.back(), "hangup 0");
  EXPECT_EQ(reports.lines.back(), "end 3");
}

// A road that could not place the call reports one end, not connected; a road that reported its own end
// while refusing is not reported twice.
TEST_F(CallCoreTest, ACallNoRoadCouldPlaceEndsOnceAsNotConnected) {
  placeKivo = false;
  callOnline(5, 2);
  EXPECT_EQ(placed, Lines{"5 1"});
  EXPECT_EQ(reports.lines, Lines{"end 4"});
  EXPECT_FALSE(front->isTalking());
  EXPECT_EQ(front->getKivoCall(), nullptr);

  reports.lines.clear();
  clientRoad->started = false;
  sdk.placeOk = false;
  // True means that the front took the call, not that a road placed it. The road's failure comes
  // as an end report, already there when call() returns because no presence wait is needed.
  ASSERT_TRUE(front->call(5, 3));
  EXPECT_EQ(reports.lines, Lines{"end 4"});

  reports.lines.clear();
  // The road reports its end from inside its own call() and then fails as well. By the time the
  // failure comes back the front has already ended this call, and must not report 4 again.
  sdk.onCall = [this] { front->onCallTerminatedReason(CTRSelfNetworkBroken); };
  ASSERT_TRUE(front->call(5, 3));
  EXPECT_EQ(reports.lines, Lines{"end 4"});
  runFor(10);
  EXPECT_EQ(reports.count("end"), 1u);
  EXPECT_EQ(front->callLogType(), 4);
}

TEST_F(CallCoreTest, MobileLinkReportsBecomeCallLogTypes) {
  // Answered, established, hung up by the peer.
  callOnline(5, 2);
  kivoCall->fire(&CallListener::onMediaSDKInit);
  kivoCall->fire(&CallListener::onCallAlerting);
  // Gives one line here, unlike on the channel protocol: "established" waits for its own event.
  kivoCall->fire(&CallListener::onCallAccept);
  kivoCall->fire(&CallListener::onCallReconnecting);
  kivoCall->fire(&CallListener::onCallEstablished);
  kivoCall->fire(&CallListener::onVideoRemoteReqOpen);
  kivoCall->fire(&CallListener::onVideoRemoteReqClose);
  kivoCall->fire(&CallListener::onVideoFirstFrameArrived);
  kivoCall->end(stopreason::kRemoteHangup, true);
  EXPECT_EQ(reports.lines, (Lines{"mediainit", "alerting", "accepted 5", "reconnecting", "established",
                                  "videoopen", "videoclose", "firstframe", "end 10"}));

  // Rejected after alerting (no answer) and before (busy).
  for (bool alerted : {true, false}) {
    reports.lines.clear();
    callOnline(5, 2);
    if (alerted) kivoCall->fire(&CallListener::onCallAlerting);
    kivoCall->reject();
    // The same rejection reads differently by the alerted flag: 2 once the peer was alerted, 6
    // before.
    EXPECT_EQ(reports.lines.back(), alerted ? "end 2" : "end 6");
    EXPECT_EQ(reports.count("end"), 1u);
  }

  // Incoming: answered and hung up by the user; declined by the user; ended by the caller while ringing.
  const struct {
    bool answer;
    bool userHangsUp;
    std::string end;
  } incoming[] = {{true, true, "end 8"}, {false, true, "end 5"}, {false, false, "end 1"}};
  // The three ends follow from who ends the call and whether it was established: the user after
  // answering 8, the user while ringing 5, the caller while ringing 1.
  for (const auto& c : incoming) {
    reports.lines.clear();
    auto call = incomingKivoCall("9");
    ASSERT_EQ(reports.lines, Lines{"kivoincoming 9"});
    EXPECT_EQ(front->getCallDirection(), kCallDirectionIncoming);
    if (c.answer) {
      front->accept(9, 2);
      EXPECT_EQ(call->asked.back(), "answer video");
      call->setState(callstate::kEstablished);
      call->fire(&CallListener::onCallEstablished);
    }
    if (c.userHangsUp)
      EXPECT_TRUE(front->hungUp(9));
    else
      call->end(stopreason::kRemoteHangup, true);
    EXPECT_EQ(reports.lines.back(), c.end);
    EXPECT_EQ(reports.count("end"), 1u);
  }
}

TEST_F(CallCoreTest, TerminatingEndsTheCallWithoutAReport) {
  callOnline(5, 2);
  front->terminateCall(5);
  // No report does not mean no action: the mobile-link call is still hung up, with 0.
  EXPECT_EQ(kivoCall->asked.back(), "hangup 0");
  EXPECT_TRUE(reports.lines.empty());
  EXPECT_FALSE(front->isTalking());
  EXPECT_EQ(front->currentRoad(), nullptr);
}

// Uses the plain base fixture rather than the fake roads, because the default constructor makes
// the process-wide road instances itself.
class CallCoreProcessTest : public kivotest::KivoTest {};

// The front of the product: it makes the process's three roads, is the delegate of the two it reports for,
// and destroys them when it goes.
TEST_F(CallCoreProcessTest, TheFrontMakesTheProcessRoadsAndDestroysThem) {
  {
    // The inner block ends the front's life before the last three checks, so they see the state
    // its destructor leaves.
    CallCore made;
    callfronttest::Reports reports;
    made.setDelegate(&reports);
    ASSERT_NE(SDKCallCore::sharedInstance(), nullptr);
    ASSERT_NE(KivoCallCore::sharedInstance(), nullptr);
    ASSERT_NE(HybridCallCore::sharedInstance(), nullptr);
    EXPECT_EQ(SDKCallCore::sharedInstance()->delegate(), &made);
    EXPECT_EQ(KivoCallCore::sharedInstance()->delegate(), &made);
    // The mobile link is not started: the channel protocol, which ends the call at once while logged out.
    EXPECT_TRUE(made.call(5, kCallProtoSession));
    runUntilIdle();
    EXPECT_EQ(reports.lines, Lines{"end 4"});
    EXPECT_FALSE(made.isTalking());
  }
  EXPECT_EQ(SDKCallCore::sharedInstance(), nullptr);
  EXPECT_EQ(KivoCallCore::sharedInstance(), nullptr);
  EXPECT_EQ(HybridCallCore::sharedInstance(), nullptr);
}

TEST(CallCoreTables, TerminateReasonsBecomeCallLogTypes) {
  // reasonToType holds the reasons with a type of their own, and the others take otherwise. For an
  // incoming established call 10 gives 8, while 11 falls to 9. An entry such as {5, 4} in a row
  // whose default is 4 changes nothing.
  struct Row {
    bool incoming, established, alerted;
    std::vector<std::pair<int32_t, int32_t>> reasonToType;
    int32_t otherwise;
  };
  const Row rows[] = {
      {true, true, false, {{10, 8}}, 9},
      {true, true, true, {{10, 8}}, 9},
      {true, false, true, {{10, 5}, {12, 5}}, 1},
      {false, true, true, {{11, 10}}, 7},
      {false,
       false,
       true,
       {{14, 6}, {4, 2}, {5, 4}, {6, 4}, {7, 4}, {8, 3}, {9, 4}, {10, 4}, {11, 2}, {12, 4}, {13, 2}},
       4},
      {false, false, false, {{14, 6}, {8, 3}}, 4},
  };
  for (const Row& row : rows) {
    for (int32_t reason = 0; reason <= 18; ++reason) {
      int32_t expected = row.otherwise;
      for (auto [r, t] : row.reasonToType)
        if (r == reason) expected = t;
      EXPECT_EQ(CallCore::callLogTypeOfReason(reason, row.incoming, row.established, row.alerted), expected)
          << "reason " << reason << " incoming " << row.incoming << " established " << row.established
          << " alerted " << row.alerted;
    }
  }
}

TEST(CallCoreTables, StopReasonsBecomeCallLogTypes) {
  struct Row {
    bool incoming, established, alerted;
    std::vector<std::pair<int32_t, int32_t>> codeToType;
    int32_t otherwise;
  };
  // These five codes mean 6 for an outgoing call that was not established; once it is established
  // they fall to that row's default, 7.
  const std::vector<std::pair<int32_t, int32_t>> busy = {
      {0x1800, 6}, {0x1900, 6}, {0x1a00, 6}, {0x1b00, 6}, {0x1c00, 6}};
  // Takes its rows by value, so the shared busy list can be added to one row without touching
  // another.
  auto with = [&](std::vector<std::pair<int32_t, int32_t>> rows) {
    rows.insert(rows.end(), busy.begin(), busy.end());
    return rows;
  };
  // 0x1100 wins whatever the flags: 13 for incoming and 12 for outgoing. 0x2200 depends on
  // alerting, 2 with it and 6 without, for an outgoing call not yet established.
  const Row rows[] = {
      {true, true, false, {{0x1100, 13}, {0x100, 8}}, 9},
      {true, false, true, {{0x1100, 13}, {0x100, 5}, {0xe00, 5}, {0x2b00, 11}}, 1},
      {true, false, false, {{0x1100, 13}, {0x100, 5}, {0xe00, 5}, {0x2b00, 11}}, 1},
      {false, true, true, {{0x1100, 12}, {0x1600, 10}}, 7},
      {false, false, true, with({{0x1100, 12}, {0xc00, 2}, {0x2200, 2}, {0x100, 3}}), 4},
      {false, false, false, with({{0x1100, 12}, {0x100, 3}, {0x2200, 6}}), 4},
  };
  for (const Row& row : rows) {
    // Walks the 44 codes from 0x100 to 0x2c00 in steps of 0x100, so codes without an entry are
    // checked against the default too.
    for (int32_t code = 0x100; code <= 0x2c00; code += 0x100) {
      int32_t expected = row.otherwise;
      for (auto [c, t] : row.codeToType)
        if (c == code) expected = t;
      EXPECT_EQ(CallCore::callLogTypeOfStopReason(code, row.incoming, row.established, row.alerted), expected)
          << std::hex << "code 0x" << code << " incoming " << row.incoming << " established "
          << row.established << " alerted " << row.alerted;
    }
  }
  // Not a stop reason: no busy range in between.
  EXPECT_EQ(CallCore::callLogTypeOfStopReason(0x1850, false, false, false), 4);
}

TEST(CallCoreTables, ReadableTerminateReasons) {
  EXPECT_EQ(CallCore::CTR2Readable(CTRUnknown), "CTRUnknown");
  EXPECT_EQ(CallCore::CTR2Readable(CTRPeerRejected), "CTRPeerRejected");
  EXPECT_EQ(CallCore::CTR2Readable(CTRAudioDeviceIsLost), "CTRAudioDeviceIsLost");
  EXPECT_EQ(CallCore::CTR2Readable(CTRPeerAlreadyHandled), "CTRPeerAlreadyHandled");
  // -1 and 19 lie just outside the range 0 to 18 and must give no name, since indexing a name
  // table with them would read past its ends.
  EXPECT_EQ(CallCore::CTR2Readable(-1), std::nullopt);
  EXPECT_EQ(CallCore::CTR2Readable(19), std::nullopt);
}

}  // namespace
