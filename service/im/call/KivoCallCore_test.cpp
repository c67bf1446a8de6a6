// The mobile-link road on fake call objects: what it asks of the call, how the call's values read to the
// front, and the signal strength from the audio round-trip time.
#include "service/im/call/KivoCallCore.h"

#include <gtest/gtest.h>

#include "testing/support/service/im/call/CallFrontTestSupport.h"

namespace {

using callfronttest::FakeCall;
using Lines = std::vector<std::string>;

class KivoCallCoreTest : public callfronttest::FrontTest {};

TEST_F(KivoCallCoreTest, TheCallsValuesReadAsTheFrontsTypeStatusAndDirection) {
  EXPECT_EQ(kivo->getCallType(), 1);  // no call
  EXPECT_EQ(kivo->getCallStat(), 0);
  EXPECT_EQ(kivo->getCallDirection(), 2);
  auto call = incomingKivoCall("9");
  const std::pair<int32_t, int32_t> types[] = {{0, 1}, {1, 2}, {2, 0}};
  for (auto [type, front] : types) {
    call->setType(type);
    EXPECT_EQ(kivo->getCallType(), front) << type;
  }
  const std::pair<int32_t, int32_t> states[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4},
                                                {5, 4}, {6, 1}, {7, 5}, {9, 5}};
  for (auto [state, front] : states) {
    call->setState(state);
    EXPECT_EQ(kivo->getCallStat(), front) << state;
  }
  EXPECT_EQ(kivo->getCallDirection(), 2);
  front->terminateCall(9);
  callOnline(5, 2);
  EXPECT_EQ(kivo->getCallDirection(), 1);
  EXPECT_EQ(kivo->getPeerClientType(), 1);
  EXPECT_TRUE(kivo->isVideoSupported());
}

TEST(KivoCallCoreSignal, TheRoundTripTimeGivesTheStrengthBand) {
  const std::pair<int32_t, int> bands[] = {{0, 3},   {250, 3}, {251, 2}, {400, 2}, {500, 2},  {501, 1},
                                           {700, 1}, {749, 1}, {751, 0}, {999, 0}, {1000, 0}, {5000, 0}};
  for (auto [rtt, strength] : bands) EXPECT_EQ(KivoCallCore::signalStrengthOfRtt(rtt), strength) << rtt;
}

TEST_F(KivoCallCoreTest, StrengthTrafficSpeakerAndMuteGoThroughTheAudioController) {
  EXPECT_EQ(kivo->getSignalStrength(), 0);
  EXPECT_EQ(kivo->getNetworkDataTraffic(), 0);
  callfronttest::FakeAudio audio;
  audio.rtt = 400;
  audio.traffic = -5;  // a 32-bit count widened with its sign
  auto call = incomingKivoCall("9");
  EXPECT_EQ(kivo->getSignalStrength(), 3);  // no audio controller yet: 0 ms
  call->setAudio(&audio);
  EXPECT_EQ(kivo->getSignalStrength(), 2);
  EXPECT_EQ(kivo->getNetworkDataTraffic(), -5);
  EXPECT_TRUE(kivo->handsFree(true));
  EXPECT_TRUE(audio.speaker);
  kivo->handsFree(false);
  EXPECT_FALSE(audio.speaker);
  kivo->mute(true);
  EXPECT_TRUE(audio.muted);
  kivo->mute(false);
  EXPECT_FALSE(audio.muted);
}

TEST_F(KivoCallCoreTest, HangUpsReportTheUsersEndUnlessHandledElsewhereOrBusy) {
  // No call: the end is still reported, and the answer is NO.
  EXPECT_FALSE(kivo->hungUp(5));
  EXPECT_EQ(reports.lines, Lines{"end 3"});
  reports.lines.clear();
  for (int reason : {1, 2}) {
    auto call = incomingKivoCall("9");
    reports.lines.clear();
    EXPECT_TRUE(kivo->hungUp(9, reason));
    EXPECT_EQ(call->asked.back(), "hangup " + std::to_string(reason));
    EXPECT_TRUE(reports.lines.empty()) << reason;
    front->terminateCall(9);
  }
  auto call = incomingKivoCall("9");
  kivo->reject(9);
  EXPECT_EQ(call->asked.back(), "hangup 0");
  kivo->accept(9, 3);
  kivo->accept(9, 1);
  EXPECT_EQ(call->asked, (Lines{"uiReady", "hangup 0", "answer voice"}));
  kivo->reqVideoStart();
  kivo->reqVideoStop();
  EXPECT_EQ(call->asked.back(), "reqClose");
}

}  // namespace
