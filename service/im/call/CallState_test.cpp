// The call state machine of the channel-protocol road: every call event in every state, the connecting
// limit counted from the placing of the call, calls that cross, a second incoming call, the lost login,
// and the signalling each step sends to the front end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/support/service/im/call/SDKCallCoreTestSupport.h"

namespace {

using namespace sdkcalltest;

class CallStateTest : public RoadTest {};

// The reason each state reports for each call event; -1: logged and ignored, the call goes on.
struct EventRow {
  int32_t event;
  int32_t reasons[6];  // Idle, Initializing, Ready, Connecting, Waiting, Connected
};
constexpr EventRow kEventTable[] = {
    {0, {-1, 2, 0, 0, 0, 0}},     {1, {-1, 2, 9, 9, 9, 11}},    {2, {-1, 2, 9, 9, 9, 11}},
    {3, {-1, 2, 15, 15, 15, 15}}, {4, {-1, 2, 16, 16, 16, 16}}, {5, {-1, 2, 14, 14, 14, 14}},
    {6, {-1, 2, 6, 6, 6, 6}},     {7, {-1, 2, 7, 7, 7, 7}},     {8, {-1, 2, 0, 1, 0, 0}},
    {9, {-1, 2, 6, 1, 6, 6}},     {10, {-1, 2, 0, 1, 0, 0}},    {11, {-1, 17, 17, 17, 17, 17}},
};

TEST_F(CallStateTest, EveryCallEventInEveryStateEndsTheCallWithItsReason) {
  for (const EventRow& row : kEventTable) {
    for (int32_t from = kCallStateIdle; from <= kCallStateConnected; ++from) {
      SCOPED_TRACE("event " + std::to_string(row.event) + " in state " + std::to_string(from));
      enter(from);
      current().onCallEvent(row.event);
      runUntilIdle();
      const int32_t reason = row.reasons[from];
      EXPECT_EQ(front.lines, reason < 0 ? std::vector<std::string>{}
                                        : std::vector<std::string>{"end " + std::to_string(reason)});
      EXPECT_EQ(state(), kCallStateIdle);
      EXPECT_EQ(road->peerUid(), 0u);
      EXPECT_FALSE(road->hasTimer());
    }
  }
}

TEST_F(CallStateTest, ALostLoginEndsTheCallInEveryState) {
  const int32_t reasons[] = {-1,
                             CTRIncomingCallInitFailed,
                             CTRSelfNetworkBroken,
                             CTRSelfNetworkBroken,
                             CTRSelfNetworkBroken,
                             CTRSelfNetworkBroken};
  for (int32_t from = kCallStateIdle; from <= kCallStateConnected; ++from) {
    SCOPED_TRACE("state " + std::to_string(from));
    postLogin(true);
    enter(from);
    postLogin(false);
    EXPECT_EQ(front.lines, reasons[from] < 0
                               ? std::vector<std::string>{}
                               : std::vector<std::string>{"end " + std::to_string(reasons[from])});
    EXPECT_EQ(state(), kCallStateIdle);
    EXPECT_FALSE(road->isLogined());
  }
  // Logged out, a call is refused at once and nothing is sent.
  front.lines.clear();
  EXPECT_EQ(sent([&] { EXPECT_TRUE(road->call(kPeer, kCallProtoVoIP)); }), std::vector<std::string>{});
  EXPECT_EQ(front.lines, std::vector<std::string>{"end 6"});
  EXPECT_EQ(state(), kCallStateIdle);
}

TEST_F(CallStateTest, TheConnectingLimitCountsFromThePlacingOfTheCall) {
  // The media never became ready: the call could not be set up.
  enter(kCallStateConnecting);
  runFor(69.9);
  EXPECT_EQ(state(), kCallStateConnecting);
  EXPECT_EQ(sent([&] { runFor(0.2); }),
            std::vector<std::string>{std::to_string(KvProtos::KvProto::SESSION1_ON1_CANCEL_REQ)});
  EXPECT_EQ(front.lines, std::vector<std::string>{"end 1"});
  EXPECT_EQ(state(), kCallStateIdle);

  // The peer was being alerted when the limit ran out: no answer. Waiting keeps the same timer.
  enter(kCallStateConnecting);
  runFor(30);
  current().onMediaInitialzed();
  EXPECT_EQ(state(), kCallStateWaiting);
  runFor(39.9);
  EXPECT_EQ(front.lines, std::vector<std::string>{"prepared"});
  runFor(0.2);
  EXPECT_EQ(front.lines, (std::vector<std::string>{"prepared", "end 4"}));
  EXPECT_EQ(state(), kCallStateIdle);

  // An answered call keeps no timer.
  enter(kCallStateConnected);
  EXPECT_FALSE(road->hasTimer());
  runFor(200);
  EXPECT_EQ(state(), kCallStateConnected);
  EXPECT_EQ(front.lines, std::vector<std::string>{});
}

TEST_F(CallStateTest, CallingTheUserWhoIsCallingRefusesBothAsBusy) {
  enter(kCallStateInitializing);
  // The incoming call is refused as busy (a session hang-up), the outgoing one is not placed.
  EXPECT_EQ(sent([&] { EXPECT_TRUE(road->call(kPeer, kCallProtoVoIP)); }),
            std::vector<std::string>{std::to_string(KvProtos::KvProto::SESSION1_ON1_CANCEL_REQ)});
  EXPECT_EQ(front.lines, std::vector<std::string>{"end 14"});
  EXPECT_EQ(front.directionAtEnd, kCallDirectionOutgoing);
  EXPECT_EQ(state(), kCallStateIdle);

  // Calling someone else drops the call being prepared and places the new call.
  enter(kCallStateInitializing);
  road->call(kOther, kCallProtoSession);
  EXPECT_EQ(state(), kCallStateConnecting);
  EXPECT_EQ(road->peerUid(), kOther);
  EXPECT_EQ(road->getCallDirection(), kCallDirectionOutgoing);
  EXPECT_EQ(front.lines, std::vector<std::string>{});
}

TEST_F(CallStateTest, ASecondIncomingCallIsRefusedAsBusy) {
  for (int32_t from : {kCallStateReady, kCallStateConnecting, kCallStateWaiting, kCallStateConnected}) {
    SCOPED_TRACE("state " + std::to_string(from));
    road->terminateCall(road->peerUid());
    enter(from);
    EXPECT_EQ(sent([&] { sessionAnswers().onIncomingCallRequest(kOther, kSid + 1, 1); }),
              std::vector<std::string>{std::to_string(KvProtos::KvProto::SESSION1_ON1_CANCEL_REQ)});
    // A VoIP invitation is answered with state 2.
    EXPECT_EQ(sent([&] { voipAnswers().onVoIPInviteRequest("u-2", kOther, {}, kSid + 1, 1, {}, {}); }),
              std::vector<std::string>{"282/8"});
    EXPECT_EQ(state(), from);
    EXPECT_EQ(road->peerUid(), kPeer);
    EXPECT_EQ(front.lines, std::vector<std::string>{});
  }
  // While a call is being prepared, another caller takes its place.
  road->terminateCall(road->peerUid());
  enter(kCallStateInitializing);
  sessionAnswers().onIncomingCallRequest(kOther, kSid + 1, 1);
  EXPECT_EQ(state(), kCallStateInitializing);
  EXPECT_EQ(road->peerUid(), kOther);
  // The same caller again is not taken twice.
  sessionAnswers().onIncomingCallRequest(kOther, kSid + 1, 1);
  EXPECT_EQ(road->peerUid(), kOther);
}

}  // namespace
