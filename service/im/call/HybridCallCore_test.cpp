// A call on both roads at once through the front: one alerting, the first answer selects its road and ends
// the other silently, the channel protocol's failure before any answer stays unreported, and the user's
// hang-up while both ring is one end.
#include "service/im/call/HybridCallCore.h"

#include <gtest/gtest.h>

#include "testing/support/service/im/call/CallFrontTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

class HybridCallCoreTest : public callfronttest::FrontTest {
 protected:
  void callBoth() {
    callOnline(5, 3);
    ASSERT_EQ(front->currentRoad(), hybrid.get());
    ASSERT_EQ(sdk.asked, Lines{"call 5 3"});
    ASSERT_TRUE(kivoCall);
  }
};

TEST_F(HybridCallCoreTest, BeforeAnyAnswerTheQueriesAnswerTheHybridCall) {
  callBoth();
  EXPECT_EQ(front->getCallType(), 1);
  EXPECT_EQ(front->getCallStat(), 0);
  EXPECT_EQ(front->getPeerClientType(), 4);
  EXPECT_EQ(front->getCallDirection(), 1);
  EXPECT_FALSE(front->isVideoSupported());
  EXPECT_EQ(front->getKivoCall(), nullptr);
  EXPECT_EQ(front->getSignalStrength(), 0);
}

TEST_F(HybridCallCoreTest, BothRoadsAlertingIsOneAlerting) {
  callBoth();
  front->onCallPrepared();
  kivoCall->fire(&CallListener::onCallAlerting);
  front->onCallPrepared();
  EXPECT_EQ(reports.lines, Lines{"alerting"});
}

TEST_F(HybridCallCoreTest, AnAnswerOnTheChannelProtocolEndsTheMobileLinkSilently) {
  callBoth();
  front->onCallAccepted(5);
  EXPECT_EQ(kivoCall->asked.back(), "hangup 1");
  EXPECT_EQ(reports.lines, (Lines{"accepted 5", "established"}));
  EXPECT_EQ(front->getPeerClientType(), 3);
  // A late answer of the mobile link changes nothing; its end is dropped.
  kivoCall->fire(&CallListener::onCallAccept);
  kivoCall->end(0x1400, false);
  EXPECT_EQ(front->getPeerClientType(), 3);
  EXPECT_EQ(reports.lines, (Lines{"accepted 5", "established", "accepted 5"}));
  // The channel protocol's end is the call's.
  front->onCallTerminatedReason(CTRPeerHungUp);
  EXPECT_EQ(reports.lines.back(), "end 10");
  EXPECT_EQ(reports.count("end"), 1u);
}

TEST_F(HybridCallCoreTest, AnAnswerOnTheMobileLinkHangsUpTheChannelProtocolWithoutItsEnd) {
  callBoth();
  kivoCall->fire(&CallListener::onCallAlerting);
  kivoCall->fire(&CallListener::onCallAccept);
  // The channel protocol's cancel came back through the front while the choice was being made.
  EXPECT_EQ(sdk.asked, (Lines{"call 5 3", "hungUp 5"}));
  EXPECT_EQ(reports.lines, (Lines{"alerting", "accepted 5"}));
  EXPECT_EQ(front->getPeerClientType(), 1);
  EXPECT_EQ(front->getKivoCall(), kivoCall);
  front->onCallAccepted(5);  // a late answer on the other road
  EXPECT_EQ(front->getPeerClientType(), 1);
  kivoCall->fire(&CallListener::onCallEstablished);
  kivoCall->end(stopreason::kRemoteHangup, true);
  EXPECT_EQ(reports.lines.back(), "end 10");
  EXPECT_EQ(reports.count("end"), 1u);
}

TEST_F(HybridCallCoreTest, AChannelProtocolFailureBeforeAnyAnswerIsNotReported) {
  callBoth();
  front->onCallTerminatedReason(CTRPeerNetworkBroken);
  EXPECT_TRUE(reports.lines.empty());
  EXPECT_TRUE(front->isTalking());
  kivoCall->fire(&CallListener::onCallAlerting);
  kivoCall->fire(&CallListener::onCallAccept);
  EXPECT_EQ(reports.lines, (Lines{"alerting", "accepted 5"}));
}

TEST_F(HybridCallCoreTest, AMobileLinkEndBeforeAnyAnswerEndsTheCall) {
  callBoth();
  kivoCall->fire(&CallListener::onCallAlerting);
  kivoCall->end(stopreason::kLocalAnswerTimeout, false);
  EXPECT_EQ(reports.lines, (Lines{"alerting", "end 2"}));
  EXPECT_FALSE(front->isTalking());
}

TEST_F(HybridCallCoreTest, RejectionsEndTheOtherRoadSilently) {
  callBoth();
  front->onCallRejected(5);
  EXPECT_EQ(kivoCall->asked.back(), "hangup 1");
  EXPECT_EQ(reports.lines, Lines{"end 4"});

  reports.lines.clear();
  sdk.asked.clear();
  callOnline(5, 3);
  kivoCall->fire(&CallListener::onCallAlerting);
  kivoCall->reject();
  EXPECT_EQ(sdk.asked, (Lines{"call 5 3", "terminate 5"}));
  EXPECT_EQ(reports.lines, (Lines{"alerting", "end 2"}));
}

TEST_F(HybridCallCoreTest, HangingUpWhileBothRingIsOneCancel) {
  callBoth();
  front->onCallPrepared();
  EXPECT_TRUE(front->hungUp(5));
  EXPECT_EQ(sdk.asked, (Lines{"call 5 3", "hungUp 5"}));
  EXPECT_EQ(kivoCall->asked.back(), "hangup 0");
  EXPECT_EQ(reports.lines, (Lines{"alerting", "end 3"}));
}

// When the mobile link could not take the call, the channel protocol alone carries it: its end is the
// call's end, and a hang-up is not answered twice.
TEST_F(HybridCallCoreTest, WithTheMobileLinkRefusedTheChannelProtocolCarriesTheCall) {
  placeKivo = false;
  callOnline(5, 3);
  EXPECT_TRUE(front->isTalking());
  front->onCallTerminatedReason(CTRPeerBusy);
  EXPECT_EQ(reports.lines, Lines{"end 6"});

  reports.lines.clear();
  callOnline(5, 3);
  EXPECT_TRUE(front->hungUp(5));
  EXPECT_EQ(reports.lines, Lines{"end 3"});

  // Neither road took it.
  reports.lines.clear();
  sdk.placeOk = false;
  callOnline(5, 3);
  EXPECT_EQ(reports.lines, Lines{"end 4"});
}

}  // namespace
