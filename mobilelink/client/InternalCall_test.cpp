/*
 * Checks InternalCall without a real call controller, and with it the texts and codes that say how
 * a call ended. RecordingController stands in for the controller and notes the actions it gets,
 * while NullVideo only lends its address. The later tests leave the call object aside and pin
 * CallDetails, CallFail and the stopreason functions to exact strings and causes.
 */
#include "mobilelink/client/InternalCall.h"

#include <gtest/gtest.h>

#include "testing/fixture/KivoTest.h"

namespace {

// Keeps one string per action in order of arrival, so a single vector comparison checks the order,
// the arguments and that nothing extra was sent. uiReady also records the call id, which shows
// that the call passes itself along.
class RecordingController : public InternalCallListener {
 public:
  std::vector<std::string> actions;
  void uiReady(InternalCall& c) override { actions.push_back("uiReady " + std::to_string(c.callId())); }
  void answer(InternalCall&, bool video) override { actions.push_back(video ? "answer video" : "answer audio"); }
  void hangup(InternalCall&, int reason) override { actions.push_back("hangup " + std::to_string(reason)); }
  void reqRemoteOpenVideo(InternalCall&) override { actions.push_back("open"); }
  void reqRemoteCloseVideo(InternalCall&) override { actions.push_back("close"); }
};

// Does nothing, because the test compares only the pointer and calls none of these methods.
class NullVideo : public VideoController {
 public:
  int32_t peerScreenWidth() const override { return 0; }
  int32_t peerScreenHeight() const override { return 0; }
  void setLocalView(void*, void*) override {}
  void pauseCapture() override {}
  void resumeCapture() override {}
  bool isCapturePaused() const override { return false; }
  void muteVideo() override {}
  void unmuteVideo() override {}
  bool switchCamera() override { return false; }
  void switchViews() override {}
  bool IsPreviewInFront() override { return false; }
  bool IsFirstFrameArrived() const override { return false; }
  std::string getVideoStatusInfo() override { return ""; }
  int32_t getNetworkVideoTraffic() override { return 0; }
  int32_t getVideoRTT() override { return 0; }
  void clearFirstIFrameFlag() override {}
};

using InternalCallTest = kivotest::KivoTest;

TEST_F(InternalCallTest, FreshCallHasUnknownIdentityAndEmptyDetails) {
  InternalCall call;
  EXPECT_EQ(call.callId(), -1);
  EXPECT_EQ(call.remoteUid(), -1);
  EXPECT_EQ(call.sid(), -1);
  EXPECT_EQ(call.callType(), 0);
  EXPECT_EQ(call.callDir(), 1);
  EXPECT_EQ(call.callState(), callstate::kIdle);
  EXPECT_TRUE(call.callListeners().empty());
  // Dereferenced without a null check: a new call already owns a CallDetails, and that in turn has
  // a CallFail.
  EXPECT_EQ(call.callDetails()->callEndCause(), endcause::kUnknown);
  EXPECT_EQ(call.callDetails()->callFail()->failCode(), 0);
}

TEST_F(InternalCallTest, ResetKeepsStateAndDetails) {
  InternalCall call;
  call.setCallId(9);
  call.setSid(4);
  // The values set here differ from the resting ones. The direction rests at 1, so only a 0 can
  // show that reset() puts it back.
  call.setCallDir(0);
  call.setCallType(1);
  call.setCallState(callstate::kEstablished);
  call.callDetails()->setCallEndCause(endcause::kBusy);
  call.reset();
  EXPECT_EQ(call.callId(), -1);
  EXPECT_EQ(call.sid(), -1);
  EXPECT_EQ(call.callDir(), 1);
  EXPECT_EQ(call.callType(), 0);
  EXPECT_EQ(call.callState(), callstate::kEstablished);
  EXPECT_EQ(call.callDetails()->callEndCause(), endcause::kBusy);
}

TEST_F(InternalCallTest, VideoControllerShowsOnlyForVideoCalls) {
  NullVideo video;
  InternalCall call;
  call.setVideoController(&video);
  // The controller is already set, but the getter hides it while the call type is 0. Changing the
  // type to 1 brings out the same pointer, so it was stored all along.
  EXPECT_EQ(call.videoController(), nullptr);
  call.setCallType(1);
  EXPECT_EQ(call.videoController(), &video);
}

TEST_F(InternalCallTest, InCallFollowsTheStates) {
  const struct {
    int state;
    bool connecting, connected;
  } cases[] = {{0, false, false}, {1, false, false}, {2, true, false}, {3, true, false},
               {4, false, true},  {5, true, false},  {6, true, false}, {7, false, false}};
  // One call serves all the cases because the three answers depend on callState_ alone. States 0,
  // 1 and 7 are neither connecting nor connected, and 4 is the only connected one.
  InternalCall call;
  for (const auto& c : cases) {
    call.setCallState(c.state);
    EXPECT_EQ(call.isConnecting(), c.connecting) << c.state;
    EXPECT_EQ(call.isConnected(), c.connected) << c.state;
    EXPECT_EQ(call.isInCall(), c.connecting || c.connected) << c.state;
  }
}

TEST_F(InternalCallTest, ActionsGoToTheControllerAndNowhereWithoutOne) {
  InternalCall call;
  call.uiReady();  // no controller yet: nothing happens
  RecordingController controller;
  call.setInternalCallListener(&controller);
  call.setCallId(5);
  call.uiReady();
  call.answer(true);
  call.hangup(2);
  call.reqRemoteOpenVideo();
  call.reqRemoteCloseVideo();
  EXPECT_EQ(controller.actions,
            (std::vector<std::string>{"uiReady 5", "answer video", "hangup 2", "open", "close"}));
}

TEST_F(InternalCallTest, DetailsDescriptionJoinsCauseAndFail) {
  CallDetails details;
  details.setCallEndCause(endcause::kBusy);
  // The text shows the code without its low byte: 0x1b00 is 6912, and 6912 / 256 gives 27.
  details.callFail()->setFailCode(0x1b00);
  details.callFail()->setFailDesc(stopreason::description(0x1b00));
  EXPECT_EQ(details.description(), "对方忙,failcode is 27 and description is No Desc");
  // 9 has no text of its own, so the cause and the comma after it both disappear and the fail part
  // stands alone.
  details.setCallEndCause(9);
  EXPECT_EQ(details.description(), "failcode is 27 and description is No Desc");
}

TEST_F(InternalCallTest, CallFailShowsTheReasonNumber) {
  CallFail fail;
  fail.setFailCode(0x2900);
  fail.setFailDesc("Remote user was not online");
  EXPECT_EQ(fail.description(), "failcode is 41 and description is Remote user was not online");
  // 255 fits entirely in the low byte, so the number shown is 0. The description text does not
  // depend on the code and stays as it was set.
  fail.setFailCode(255);
  EXPECT_EQ(fail.description(), "failcode is 0 and description is Remote user was not online");
}

TEST_F(InternalCallTest, StopReasonTable) {
  // Each row gives a reason, the flag passed with it, and the expected cause and text. 0x100 and
  // 0x1600 appear twice because the flag decides between kHungUp and kCancelled. 0x2b00 shows that
  // a reason can have a text and still map to kUnknown. 0x123 must not be taken for 0x100, so the
  // low byte counts in the lookup.
  const struct {
    int32_t reason;
    bool establishedOrIncoming;
    int cause;
    const char* desc;
  } cases[] = {
      {0x100, true, endcause::kHungUp, "No Desc"},
      {0x100, false, endcause::kCancelled, "No Desc"},
      {0x1600, false, endcause::kCancelled, "No Desc"},
      {0x1600, true, endcause::kHungUp, "No Desc"},
      {0x300, false, endcause::kBusy, "End for local has a system call"},
      {0xc00, false, endcause::kNoAnswer, "No Desc"},
      {0x1000, false, endcause::kFailed, "Media connection was broken"},
      {0x2200, false, endcause::kDeclined, "No Desc"},
      {0x2800, false, endcause::kFailed, "Remote user was not registerd"},
      {0x2b00, false, endcause::kUnknown, "Call already handled"},
      {0x2100, true, endcause::kUnknown, "No Desc"},  // not in the table
      {0x123, true, endcause::kUnknown, "No Desc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stopreason::endCause(c.reason, c.establishedOrIncoming), c.cause) << std::hex << c.reason;
    EXPECT_EQ(stopreason::description(c.reason), c.desc) << std::hex << c.reason;
  }
}

}  // namespace
