#pragma once
// The call screen of one one-to-one call with optional video: the user follows its progress, answers, mutes or hangs
// up, and sees the talk time and link quality.
#include <memory>
#include <optional>
#include <string>

#include "media/videoengine/GLView.h"
#include "platform/foundation/Date.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/SurfaceView.h"
#include "platform/ui/ViewController.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"

class CallModel;
class UserInfo;

// The screen of one one-to-one call with optional two-way video. It shows the call's progress as the call
// model reports it, hands the user's choices to the call model and the call's video controller, counts the
// talk time, shows the link quality, and when the call ends writes the call record into the conversation
// with the peer and closes itself. Presented modally by the application delegate; main thread only.
class TalkVC : public platform::ViewController, public Kivo2NavigationHooks {
 public:
  static constexpr const char* kLayoutName = "TalkVC";
  static constexpr double kTickSeconds = 1.0;
  static constexpr double kFullScreenAfterVideoSeconds = 6.0;
  static constexpr double kFullScreenAfterTouchSeconds = 3.0;
  // The delayed perform on the main loop that gives the controls up.
  static constexpr const char* kFullScreenOnSelector = "turnFullScreen:YES";
  static constexpr int kCallRecordSubType = 300;
  static constexpr int kAcceptMediaType = 2;

  TalkVC();
  ~TalkVC() override;
  std::string className() const override { return "TalkVC"; }

  // 1 outgoing, 2 incoming; set before the screen is shown.
  void setCallDir(int dir) { callDir_ = dir; }
  int callDir() const { return callDir_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidUnload() override;
  bool shouldAutorotate() const override { return false; }
  bool shouldHideNavigationBar() override { return true; }
  bool forbiddenRightSlidingBack() override { return true; }

  // Touch actions.
  void onBtnAccept();
  void onBtnReject();
  void hangup();
  void switchMic();
  void switchSpeaker();
  void switchCamera();
  void switchVideo();
  void singleTapped();
  void movePreviewView(platform::GestureRecognizer& recognizer);

  // What tests and screenshots read.
  bool isLocalVideoRequest() const { return isLocalVideoRequest_; }
  bool isRemoteVideoRequest() const { return isRemoteVideoRequest_; }
  bool isLocalVideoOn() const { return isLocalVideoOn_; }
  bool isRemoteVideoOn() const { return isRemoteVideoOn_; }
  bool isAudioMute() const { return isAudioMute_; }
  bool isExternalSpeaker() const { return isExternalSpeaker_; }
  bool hasEstablished() const { return hasEstablished_; }
  int tickInterval() const { return tickInterval_; }
  platform::View* remoteView() const { return remoteView_.get(); }
  platform::View* previewView() const { return previewView_.get(); }
  platform::View* userIconContainerView() const { return userIconContainerView_.get(); }
  platform::ImageView* userIconImageView() const { return userIconImageView_.get(); }
  platform::Label* lbName() const { return lbName_.get(); }
  platform::Label* lbInCall() const { return lbInCall_.get(); }
  platform::Label* timerLabel() const { return timerLabel_.get(); }
  platform::ImageView* signalStrengthImageView() const { return signalStrengthImageView_.get(); }
  // The name of the signal picture shown ("" before the first tick).
  const std::string& signalImageName() const { return signalImageName_; }
  platform::Label* videoTipLabel() const { return videoTipLabel_.get(); }
  platform::Label* lbVideoIndicator() const { return lbVideoIndicator_.get(); }
  platform::View* panelIncoming() const { return panelIncoming_.get(); }
  platform::Label* lbIncomingBelow() const { return lbIncomingBelow_.get(); }
  platform::Button* btnAccept() const { return btnAccept_.get(); }
  platform::Button* btnReject() const { return btnReject_.get(); }
  platform::View* panelInCall() const { return panelInCall_.get(); }
  platform::Button* btnOpenCloseVideo() const { return btnOpenCloseVideo_.get(); }
  platform::Button* btnSwitchMute() const { return btnSwitchMute_.get(); }
  platform::Button* btnSwitchSpeaker() const { return btnSwitchSpeaker_.get(); }
  platform::Button* btnHang() const { return btnHang_.get(); }
  platform::Button* btnSwitchCamera() const { return btnSwitchCamera_.get(); }
  platform::View* panelInTalking() const { return panelInTalking_.get(); }
  // The surfaces the call's video controller draws the peer's and the own pictures on, made with the remote
  // and preview views' bounds when the views are first handed over; null before.
  const VideoHostView* remoteVideoHost() const { return remoteVideoHost_.get(); }
  platform::SurfaceView* remotePicture() const { return remotePicture_.get(); }
  platform::SurfaceView* previewPicture() const { return previewPicture_.get(); }
  const VideoHostView* previewVideoHost() const { return previewVideoHost_.get(); }

  // "%02d:%02d" below an hour, "%02d:%02d:%02d" from the hour on.
  static std::string formatTalkTime(int seconds);
  // The picture of a link-quality level (1 red, 2 orange, 3 green, anything else black).
  static std::string signalImageNameForLevel(int level);
  // Whether the video's loudspeaker step turns the loudspeaker on: only while the sound goes to the
  // receiver ("Receiver…" routes) and the loudspeaker is off; it never turns it off.
  static bool shouldTurnLoudspeakerOn(const std::string& route, bool loudspeakerOn);
  static void registerLayouts();

 private:
  void buildViews(platform::View& root);
  void observe();
  void setIncomingInfo();
  void showIncoming();
  void onOutgoingAlerting();
  void onOutgoingCallAccepted();
  void onCallEstablished();
  void onCallReconnecting();
  void onCallTerminatedReason(const platform::Value& userInfo);
  void onFirstIFrameArrive();
  void onReqVideoOpen();
  void onReqVideoClose();
  void startInCallTick();
  void inCallTick();
  void pauseInCallTick();
  void stopInCallTick();
  void refreshCallTimeAndSignalStrength();
  void requestVideoStart();
  void requestVideoStop();
  void startLocalVideo();
  void stopLocalVideo();
  void startRemoteVideo();
  void stopRemoteVideo();
  void resizeVideoView(bool fullScreenPreview);
  void turnFullScreen(bool on);
  void scheduleFullScreen(double seconds);
  void ensureExternalSpeaker();
  void showVideoTip(const std::optional<std::string>& key);
  void setControlsEnabled(bool enabled);
  void dismissSelf();

  bool isLocalVideoRequest_ = false;
  bool isRemoteVideoRequest_ = false;
  bool isLocalVideoOn_ = false;
  bool isRemoteVideoOn_ = false;
  std::optional<platform::Date> inCallTickBase_;
  bool inCallTicking_ = false;
  int tickInterval_ = 0;
  platform::Point prevLocation_;
  bool isAudioMute_ = false;
  bool isExternalSpeaker_ = false;
  bool isAccept_ = false;
  bool isIFrameArrived_ = false;
  bool hasEstablished_ = false;
  std::shared_ptr<CallModel> callModel_;
  int peerProtoType_ = 0;
  std::optional<platform::Date> startVideoTime_;
  int videoIntervalTime_ = 0;
  bool hasSetRemote_ = false;
  int callDir_ = 0;
  bool observing_ = false;
  bool dismissed_ = false;
  std::shared_ptr<UserInfo> peerInfo_;
  std::string signalImageName_;

  std::shared_ptr<platform::View> remoteView_;
  std::shared_ptr<platform::View> previewView_;
  // The pictures the call's video presents: the peer's over the remote view, the own in the preview.
  std::shared_ptr<platform::SurfaceView> remotePicture_;
  std::shared_ptr<platform::SurfaceView> previewPicture_;
  std::shared_ptr<platform::View> userIconContainerView_;
  std::shared_ptr<platform::ImageView> userIconImageView_;
  std::shared_ptr<platform::Label> lbName_;
  std::shared_ptr<platform::Label> lbInCall_;
  std::shared_ptr<platform::Label> timerLabel_;
  std::shared_ptr<platform::ImageView> signalStrengthImageView_;
  std::shared_ptr<platform::Label> videoTipLabel_;
  std::shared_ptr<platform::Label> lbVideoIndicator_;
  std::shared_ptr<platform::Label> lbStat_;
  std::shared_ptr<platform::View> panelIncoming_;
  std::shared_ptr<platform::Label> lbIncomingBelow_;
  std::shared_ptr<platform::Button> btnAccept_;
  std::shared_ptr<platform::Button> btnReject_;
  std::shared_ptr<platform::View> panelInCall_;
  std::shared_ptr<platform::Button> btnOpenCloseVideo_;
  std::shared_ptr<platform::Button> btnSwitchMute_;
  std::shared_ptr<platform::Button> btnSwitchSpeaker_;
  std::shared_ptr<platform::Button> btnHang_;
  std::shared_ptr<platform::Button> btnSwitchCamera_;
  std::shared_ptr<platform::View> panelInTalking_;
  // The video controller draws on host views of its own kind, not on the screen's views: the screen keeps
  // one for each of its two video views, for the life of the screen (the controller keeps pointers to them).
  std::unique_ptr<VideoHostView> remoteVideoHost_;
  std::unique_ptr<VideoHostView> previewVideoHost_;
  std::shared_ptr<platform::LongPressGestureRecognizer> remoteTap_;
  std::shared_ptr<platform::LongPressGestureRecognizer> previewDrag_;
};
