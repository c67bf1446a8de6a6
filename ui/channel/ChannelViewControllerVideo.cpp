// The room's video: the video view made through the channel model, opened by itself where allowed and
// closed when the anchor's stream goes; portrait over the top of the room or full screen when the phone is
// turned sideways (unless the rotation lock holds the display); the status bar and the overlays in full
// screen; the video button group with its blinking hint; and what the video does when the application goes
// to the background and becomes active again.
#include <cmath>

#include "media/facade/VideoView.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Application.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "service/channel/ChannelModel.h"
#include "service/link/NetworkInfo.h"
#include "service/shop/EntModel.h"
#include "service/statistics/StatisticModel.h"
#include "ui/channel/ChannelMicqueueViewController.h"
#include "ui/channel/ChannelSpeakerViewController.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/channel/EntActivityViewController.h"
#include "ui/channel/InputChannelMessageView.h"
#include "ui/shell/AlertView.h"
#include "ui/shell/AppModel.h"

namespace {

ChannelModel& model() { return ChannelModel::sharedObject(); }
ChannelUiModel& ui() { return ChannelUiModel::sharedObject(); }
platform::Application& application() { return platform::Application::sharedApplication(); }
// Read afresh at each use, because the frame changes when the status bar shows or hides. Code that
// needs the new size must change the bar first.
platform::Rect applicationFrame() { return platform::Screen::mainScreen().applicationFrame(); }

// Every other orientation, upside down and unknown included, counts as portrait.
bool sideways(int32_t orientation) {
  return orientation == kDeviceOrientationLandscapeLeft || orientation == kDeviceOrientationLandscapeRight;
}

// The status bar's orientation in full screen follows the display.
int fullScreenStatusBarOrientation() {
  return ui().getCurrentDisplayOrientation() == kDeviceOrientationLandscapeLeft
             ? kDeviceOrientationLandscapeLeft
             : kDeviceOrientationLandscapeRight;
}

// The video of the first two queued users who send one, in queue order.
std::vector<VideoInfo> queuedVideos() {
  std::vector<VideoInfo> out;
  auto info = model().curChannelInfo();
  if (!info) return out;
  // Users without video are passed over and do not use up a place: with 11, 22, 33, 44 queued and
  // video from all but 11, the result is 22 and 33. openVideo and closeVideo share this choice.
  for (uint32_t uid : info->micqueueUsers()) {
    if (auto video = model().getVideoInfoByUid(uid)) out.push_back(*video);
    if (out.size() == 2) break;
  }
  return out;
}

bool hasStream(const VirtualVideoDevice* device) { return device && !device->videoInfo().isEmpty(); }

constexpr const char* kTouchButtonLabel = "VideoTouch";

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Opening and closing

void ChannelViewController::tryOpenVideo() {
  platform::assertMainThread();
  // The gate for opening without the user's tap. A paused channel opens nothing; an application
  // that is not active only records the wish in the automatic-opening flag, for a later call to
  // act on; otherwise that flag decides.
  if (model().isSuspend()) return;
  if (application().applicationState() != platform::ApplicationState::Active) {
    model().setAutoPlayVideo(true);
    return;
  }
  if (model().autoPlayVideo()) openVideoWithDataFlowInquery();
}

// The chat text reaches from its origin to the bottom of the application frame: with a frame 460
// high and an origin of 200 it gets 260. It serves closing as well as opening, so videoView must
// already be set or reset when it is called.
void ChannelViewController::placeChatBelowVideo() {
  setChannelTextViewFrame(
      platform::Rect(0, channelTextOrginY_, kVideoWidth, applicationFrame().height() - channelTextOrginY_));
  placeSpeakerRowForVideo();
}

// The speaker panel folds to no height at the lower edge of the video area while the title bar is away.
// With the video open its row then shows just below the picture, so that the picture is clear and the
// speaker still in sight; without video, or while the speaker queue is open over that place, nothing of
// the folded panel is drawn.
void ChannelViewController::placeSpeakerRowForVideo() {
  if (!currentSpeakerView || !currentSpeakerView->isViewLoaded()) return;
  // The loaded check comes first, so that a list that was never shown is not asked for its view.
  const bool queueOpen = micqueueViewController && micqueueViewController->isViewLoaded() &&
                         !micqueueViewController->view()->isHidden();
  currentSpeakerView->view()->setClipsToBounds(videoView == nullptr || queueOpen);
}

void ChannelViewController::openVideo() {
  platform::assertMainThread();
  // Without a queued user's video there is nothing to open: no empty view covers the room.
  const auto videos = queuedVideos();
  if (videos.empty()) return;
  // An existing view is kept, so calling this again only repeats the requests for the streams.
  if (!videoView) {
    createVideoView();
    placeChatBelowVideo();
  }
  if (!videos.empty()) model().openVideo(videos[0], true);
  if (videos.size() > 1) model().openVideo(videos[1], false);
}

// Works on the queue as it stands now. Both calls are made in any case, with uid 0 for a place
// that has no video. The automatic-opening flag does not survive this, so a caller that wants to
// keep it must save it.
void ChannelViewController::closeVideo() {
  platform::assertMainThread();
  const auto videos = queuedVideos();
  model().closeVideoOfUid(videos.empty() ? 0 : videos[0].getUid());
  model().closeVideoOfUid(videos.size() > 1 ? videos[1].getUid() : 0);
}

// Takes down the view and the streams but leaves the permission to open again, unlike
// removeVideoViewAndCloseVideo. Used for the listening pause, mobile data and the renewed data
// question.
void ChannelViewController::stopVideoOnly() {
  platform::assertMainThread();
  if (videoView) {
    // The parent view holds a reference of its own, so resetting the member alone would leave the
    // picture on the screen.
    videoView->removeFromSuperview();
    videoView.reset();
  }
  application().setIdleTimerDisabled(false);
  ui().stopAccelerometerUpdate();
  // Only the streams stop: the video may open by itself again as before.
  const bool autoPlay = model().autoPlayVideo();
  closeVideo();
  model().releaseVideoView();
  model().setAutoPlayVideo(autoPlay);
  // Comes after videoView is reset, because the speaker row is clipped or not by whether a video
  // view exists.
  placeChatBelowVideo();
}

// Can be called at any time: without a video view it only leaves full screen and stops the
// accelerometer. The automatic-opening flag survives, as stopVideoOnly restores it.
void ChannelViewController::tryCloseVideo() {
  platform::assertMainThread();
  exitFullScreen();
  if (videoView) {
    application().setIdleTimerDisabled(false);
    stopVideoOnly();
  }
  ui().stopAccelerometerUpdate();
}

// The closing for a user who declined the data warning. The automatic-opening flag stays off, so
// tryOpenVideo does nothing in an active application until the flag is set again, for instance on
// reaching Wi-Fi.
void ChannelViewController::removeVideoViewAndCloseVideo() {
  platform::assertMainThread();
  if (auto record = StatisticModel::sharedObject().heartbeatStatisticInfo()) record->setVop(0);
  if (videoView) {
    videoView->removeFromSuperview();
    videoView.reset();
  }
  exitFullScreen();
  closeVideo();  // also stops the video opening by itself
  application().setIdleTimerDisabled(false);
  ui().stopAccelerometerUpdate();
  placeChatBelowVideo();
}

// ---------------------------------------------------------------------------------------------------------
// The video view in its two modes

int ChannelViewController::videoRotationCode() const {
  // Used for full screen only; the portrait paths pass 0 themselves. An orientation other than
  // landscape left gets the same code as landscape right.
  return ui().getCurrentDisplayOrientation() == kDeviceOrientationLandscapeLeft ? 3 : 1;
}

// The window's root view takes the application frame the status bar leaves, as the phone's window does
// when the status bar shows or hides, and lays itself out again.
void ChannelViewController::relayRootView() {
  auto* window = platform::Window::keyWindow();
  // Without a key window or a loaded root view there is nothing to lay out, and the call has no
  // effect.
  if (!window || !window->rootViewController() || !window->rootViewController()->isViewLoaded()) return;
  const auto& root = window->rootViewController()->view();
  // The frame is taken at this moment, so the status bar has to be shown or hidden before the
  // call.
  root->setFrame(applicationFrame());
  root->setNeedsLayout();
  // The layout is forced now instead of in the next pass, because callers go on to size and insert
  // the video view straight away.
  root->layoutIfNeeded();
}

void ChannelViewController::setFullScreenStatusBar() {
  auto& app = application();
  app.setStatusBarOrientation(fullScreenStatusBarOrientation(), false);
  app.setStatusBarHidden(true);
  app.setStatusBarStyle(kStatusBarStyleFullScreen);
}

// Can be repeated after each change of size: the earlier button is found by its label and taken
// off, so that a tap is not handled twice.
void ChannelViewController::addVideoTouchButton() {
  if (!videoView) return;
  // One clear button over the whole screen takes the taps on the full-screen video.
  for (const auto& child : videoView->subviews())
    if (child->accessibilityLabel() == kTouchButtonLabel) child->removeFromSuperview();
  auto touch = std::make_shared<platform::Button>(applicationFrame());
  // The button lies in the video view's own coordinates, so its origin is 0, 0, while the
  // application frame can start below the status bar.
  touch->setFrame(platform::Rect(0, 0, applicationFrame().width(), applicationFrame().height()));
  touch->setBackgroundColor(platform::Color::clear());
  touch->setAccessibilityLabel(kTouchButtonLabel);
  touch->addTarget(this, platform::Selector("onVideoViewTouched", [this] { onVideoViewTouched(); }),
                   platform::ControlEventTouchUpInside);
  videoView->addSubview(touch);
}

namespace {
// In portrait the video belongs behind the room's controls: directly below the view with
// kVideoBelowTag, or at the very back if there is none. The loop ends with the insertion and does
// not walk on over the changed child list.
void insertPortraitVideo(platform::View& channelView, const std::shared_ptr<VideoView>& video) {
  for (const auto& child : channelView.subviews()) {
    if (child->tag() == ChannelViewController::kVideoBelowTag) {
      channelView.insertSubviewBelowSubview(video, child.get());
      return;
    }
  }
  channelView.insertSubviewAtIndex(video, 0);
}

void endEditing(const std::shared_ptr<InputChannelMessageView>& input) {
  if (input && input->myTextField && input->myTextField->isFirstResponder())
    input->myTextField->resignFirstResponder();
}
}  // namespace

// Makes a new view for the mode in fullScreenVideo_, which must be set beforehand. The model may
// give no view; videoView is then null, so callers check it before use.
void ChannelViewController::createVideoView() {
  platform::assertMainThread();
  endEditing(inputView);
  if (videoView) {
    videoView->removeFromSuperview();
    videoView.reset();
  }
  auto& app = application();
  if (fullScreenVideo_) {
    // The bar is hidden and the root laid out before the size is read below; in another order the
    // video would get the frame that still leaves room for the bar.
    setFullScreenStatusBar();
    relayRootView();
    videoView = model().createVideoViewWithSize(applicationFrame().size, videoRotationCode());
    if (!videoView) return;
    videoView->setSupportRotate(true);
    addVideoTouchButton();
    // Added on top of everything in the channel view. The input controls are brought in front of
    // it again by switchAfterDelay.
    if (channelView) channelView->addSubview(videoView);
    placeSpeakerRowForVideo();
    return;
  }
  app.setStatusBarOrientation(kDeviceOrientationPortrait, false);
  app.setStatusBarHidden(false);
  app.setStatusBarStyle(kStatusBarStylePortrait);
  relayRootView();
  // A hiding left over from a tap in full screen must not reach the portrait bar just shown.
  platform::RunLoop::main().cancelPerforms(this, "hideStatusBar");
  videoView = model().createVideoViewWithSize(platform::Size{kVideoWidth, kVideoHeight}, 0);
  if (!videoView) return;
  videoView->setSupportRotate(true);
  if (channelView) insertPortraitVideo(*channelView, videoView);
  placeSpeakerRowForVideo();
}

// Changes mode with the same view, so the streams need not be closed and opened again. The view is
// taken off its parent and put back because its place differs: on top in full screen, behind the
// controls in portrait.
void ChannelViewController::resizeVideoView() {
  platform::assertMainThread();
  endEditing(inputView);
  if (!videoView) {
    createVideoView();
    return;
  }
  auto& app = application();
  auto* navigation = navigationController();
  if (fullScreenVideo_) {
    app.setStatusBarOrientation(fullScreenStatusBarOrientation(), false);
    videoView->removeFromSuperview();
    app.setStatusBarHidden(true);
    app.setStatusBarStyle(kStatusBarStyleFullScreen);
    relayRootView();
    if (navigation) {
      // The navigation view is laid out too before the video gets its new size and is inserted.
      navigation->view()->setNeedsLayout();
      navigation->view()->layoutIfNeeded();
    }
    videoView->changeSize(applicationFrame().size, videoRotationCode());
    addVideoTouchButton();
    if (channelView) channelView->addSubview(videoView);
  } else {
    videoView->removeFromSuperview();
    app.setStatusBarOrientation(kDeviceOrientationPortrait, false);
    app.setStatusBarHidden(false);
    app.setStatusBarStyle(kStatusBarStylePortrait);
    relayRootView();
    if (navigation) {
      navigation->view()->setNeedsLayout();
      navigation->view()->layoutIfNeeded();
    }
    platform::RunLoop::main().cancelPerforms(this, "hideStatusBar");
    videoView->changeSize(platform::Size{kVideoWidth, kVideoHeight}, 0);
    if (channelView) insertPortraitVideo(*channelView, videoView);
  }
  // If the anchor's video is still loading, the waiting text is started again on the view in its
  // new size.
  if (getAnchorVideoStatus() == ChannelUserVideoStatus::kLoading)
    videoView->startWaitingWithText(kVideoLoadingText);
}

// ---------------------------------------------------------------------------------------------------------
// Full screen

void ChannelViewController::switchFullScreen() {
  platform::assertMainThread();
  if (!videoView) return;
  // An open menu or speaker queue keeps the current mode: the flag and the view stay unchanged
  // although the phone was turned.
  if (menuView && !menuView->isHidden()) return;
  if (micqueueViewController && micqueueViewController->isViewLoaded() &&
      !micqueueViewController->view()->isHidden())
    return;
  // The mode is set first, since resizeVideoView and the delayed step both read it from the
  // member.
  fullScreenVideo_ = sideways(ui().getCurrentDisplayOrientation());
  if (fullScreenVideo_) endEditing(inputView);
  hideGiftView();  // parked for the new mode: an open picker never stays across the turned screen
  resizeVideoView();
  platform::RunLoop::main().performAfter(
      this, platform::Selector("switchAfterDelay", [this] { switchAfterDelay(); }), kFullScreenFollowDelay);
  if (alertView_) {
    // With its delegate cleared the alert gives no answer. A data warning dropped this way does
    // not count as answered, so the next opening can ask again.
    alertView_->setDelegate(nullptr);
    alertView_->dismissWithClickedButtonIndex(0, false);
    alertView_.reset();
  }
}

// Reads the mode when it runs, not when it was scheduled, so two quick turns both end with the
// controls in the last mode.
void ChannelViewController::switchAfterDelay() {
  platform::assertMainThread();
  if (inputButtonViewController) {
    if (channelView) channelView->bringSubviewToFront(inputButtonViewController->view().get());
    inputButtonViewController->switchFullScreen(fullScreenVideo_);
  }
  if (entActivityViewController) entActivityViewController->switchFullScreen(fullScreenVideo_);
}

// Puts back what surrounds the video; the size of the video view is not changed here. In portrait
// it returns at once, so the closing paths call it without asking first.
void ChannelViewController::exitFullScreen() {
  platform::assertMainThread();
  if (!fullScreenVideo_) return;
  // The status bar comes back before the root is laid out, so that the root gets the smaller
  // frame.
  ui().restoreStatusBar();
  relayRootView();
  fullScreenVideo_ = false;
  hideGiftView();
  if (inputButtonViewController) inputButtonViewController->switchFullScreen(false);
  resizeEntActivityView();
}

// A tap on the full-screen video shows or hides the status bar and the overlays. A bar brought
// back this way hides again after kStatusBarShownSeconds; the overlays have no such timer and wait
// for the next tap.
void ChannelViewController::onVideoViewTouched() {
  platform::assertMainThread();
  auto& app = application();
  auto& loop = platform::RunLoop::main();
  if (app.isStatusBarHidden()) {
    app.setStatusBarHidden(false);
    loop.performAfter(this, platform::Selector("hideStatusBar", [this] { hideStatusBar(); }),
                      kStatusBarShownSeconds);
  } else if (fullScreenVideo_) {
    // The bar goes now, so the pending hiding is dropped; otherwise it could cut short a bar shown
    // by a later tap.
    loop.cancelPerforms(this, "hideStatusBar");
    app.setStatusBarHidden(true, kStatusBarAnimationSlide);
  }
  if (!fullScreenVideo_ || !inputButtonViewController) return;
  // The overlays fade out together, or back in.
  const bool shown = inputButtonViewController->view()->alpha() == 1.0f;
  // At alpha 1 the overlays count as shown and go to 0, and the entertainment model is told that
  // they are hidden. Any other alpha brings them back to 1.
  const float alpha = shown ? 0.0f : 1.0f;
  platform::Animations::animateWithDuration(kOverlayFadeSeconds, [this, alpha] {
    inputButtonViewController->view()->setAlpha(alpha);
    if (entActivityViewController && entActivityViewController->isViewLoaded())
      entActivityViewController->view()->setAlpha(alpha);
  });
  if (auto ent = AppModel::sharedObject().entModel()) ent->setIsHideEntSuitefullScreen(shown);
}

void ChannelViewController::hideStatusBar() {
  platform::assertMainThread();
  // Tested again because the delay may end after the room has returned to portrait, where the bar
  // must stay.
  if (fullScreenVideo_) application().setStatusBarHidden(true, kStatusBarAnimationSlide);
}

// ---------------------------------------------------------------------------------------------------------
// Turning the phone and the rotation lock

void ChannelViewController::onUiDeviceChangedNotification() {
  platform::assertMainThread();
  auto& orientation = ui();
  // With nobody sending video there is nothing to turn, so the orientation updates stop.
  // refreshVideoBtnState starts them again when a video plays.
  if (!hasCouldPlayedVideo()) {
    orientation.stopAccelerometerUpdate();
    return;
  }
  if (orientation.isRotateLock()) {
    // The display stays; the lock shows so that the user can let it turn.
    if (orientation.getCurrentDisplayOrientation() == orientation.getCurrentOrientation()) return;
    setLockRotateButtonPos();
    return;
  }
  switchFullScreen();
  if (lockRotate) {
    lockRotate->setHidden(true);
    lockRotate->removeFromSuperview();
  }
  // Placed after the switch, because its parent, position and rotation depend on the new mode and
  // on the video's new size.
  setLockRotateButtonPos();
}

// Shows the lock button for the current state and mode, then hides it after kLockShownSeconds. It
// is taken off its old parent first, as it lives in the video view in full screen and in the
// room's view in portrait.
void ChannelViewController::setLockRotateButtonPos() {
  platform::assertMainThread();
  if (!lockRotate) return;
  lockRotate->removeFromSuperview();
  const bool locked = ui().isRotateLock();
  lockRotate->setImage(platform::imageNamed(locked ? kLockNormalPicture : kUnlockNormalPicture),
                       platform::ControlStateNormal);
  lockRotate->setImage(platform::imageNamed(locked ? kLockPressedPicture : kUnlockPressedPicture),
                       platform::ControlStateHighlighted);
  lockRotate->setHidden(false);
  constexpr float kSide = 50;
  if (fullScreenVideo_ && videoView) {
    const platform::Size size = videoView->frame().size;
    const bool left = ui().getCurrentDisplayOrientation() == kDeviceOrientationLandscapeLeft;
    // The rotation is undone before the frame is set, since a frame is not meaningful on a view
    // with a transform.
    lockRotate->setTransform(platform::AffineTransform::identity());
    // The video view keeps portrait axes, so the button itself is turned. Its margin is 52 on
    // either side: with a width of 320 the right-hand place starts at 218 and ends at 268. Half
    // the side, 25, centres it along the height.
    lockRotate->setFrame(platform::Rect(left ? 52 : size.width - 102, size.height / 2 - 25, kSide, kSide));
    lockRotate->setTransform(platform::AffineTransform::rotation(left ? M_PI / 2 : 3 * M_PI / 2));
    videoView->addSubview(lockRotate);
  } else {
    const platform::Size size = view()->frame().size;
    lockRotate->setTransform(platform::AffineTransform::identity());
    // Centred, with its lower edge 62 above the bottom: in a view of 320 by 460 the button starts
    // at 135, 348 and ends at 398.
    lockRotate->setFrame(platform::Rect(size.width / 2 - 25, size.height - 112, kSide, kSide));
    view()->addSubview(lockRotate);
  }
  auto& loop = platform::RunLoop::main();
  // Each showing restarts the countdown, so an earlier timer cannot hide the button too soon.
  loop.cancelPerforms(this, "hideLockRotate");
  loop.performAfter(this, platform::Selector("hideLockRotate", [this] { hideLockRotate(); }),
                    kLockShownSeconds);
}

void ChannelViewController::hideLockRotate() {
  platform::assertMainThread();
  if (lockRotate) lockRotate->setHidden(true);
}

// ---------------------------------------------------------------------------------------------------------
// The video button group

void ChannelViewController::refreshVideoBtnState() {
  // Brings the button group, the waiting sign, the idle timer and the hint in line with the
  // anchor's status. It can be repeated freely: the delayed calls it starts are first cancelled.
  platform::assertMainThread();
  const bool available = hasCouldPlayedVideo();
  if (auto record = StatisticModel::sharedObject().heartbeatStatisticInfo())
    record->setStp(available ? 2 : 1);
  const int status = getAnchorVideoStatus();
  // The hint starts dark each time, which also clears one left lit when the blinking stopped half
  // way.
  if (videoAnimationImage) videoAnimationImage->setAlpha(0);
  if (videoBtnView) videoBtnView->setHidden(!available || status == ChannelUserVideoStatus::kLoading);
  auto& loop = platform::RunLoop::main();
  switch (status) {
    case ChannelUserVideoStatus::kPlaying:
      // The current display orientation is taken over when startAccelerometerUpdate returns true.
      // Only the flag is set here; the view is not resized.
      if (ui().startAccelerometerUpdate()) fullScreenVideo_ = sideways(ui().getCurrentDisplayOrientation());
      if (videoView) videoView->stopWaiting();
      if (videoBtn) videoBtn->setHidden(false);
      if (videoStateImage) {
        videoStateImage->setHidden(false);
        videoStateImage->setImage(platform::imageNamed(kVideoOpenPicture));
      }
      // The phone must not go to sleep over a video that is watched without touching the screen.
      // The closing paths switch the idle timer on again.
      application().setIdleTimerDisabled(true);
      // An origin of 0 means that the title bar is in place, and only then is its hiding
      // scheduled. A refresh before that starts the delay again.
      if (titleBgView && titleBgView->frame().origin.y == 0) {
        loop.cancelPerforms(this, "delayHideStatus");
        loop.performAfter(this, platform::Selector("delayHideStatus", [this] { delayHideStatus(); }),
                          kHideStatusDelay);
      }
      break;
    case ChannelUserVideoStatus::kLoading:
      if (videoView) videoView->startWaitingWithText(kVideoLoadingText);
      if (videoBtnView) videoBtnView->setHidden(true);
      if (videoBtn) videoBtn->setHidden(false);
      if (videoStateImage) videoStateImage->setHidden(true);
      application().setIdleTimerDisabled(true);
      break;
    case ChannelUserVideoStatus::kNone:
      if (videoView) videoView->stopWaiting();
      // The button opens the video whenever there is one to open.
      if (videoBtn) videoBtn->setHidden(!available);
      if (videoStateImage) {
        videoStateImage->setHidden(false);
        videoStateImage->setImage(platform::imageNamed(kVideoClosedPicture));
      }
      // One blinking at a time, however often the group is refreshed.
      loop.cancelPerforms(this, "changeImgToHighlight");
      loop.cancelPerforms(this, "changeImgToNormal");
      // Runs after the group has been shown or hidden above, because the blinking ends at once
      // when the group is hidden.
      changeImgToHighlight();
      break;
    default:
      break;
  }
}

namespace {
// The lambda holds its own reference to the image, so the picture outlives the room's member for
// as long as the animation needs it.
void blink(const std::shared_ptr<platform::ImageView>& image, float alpha, double seconds) {
  platform::Animations::animateWithDuration(
      seconds, 0, platform::AnimationOptionBeginFromCurrentState | platform::AnimationOptionCurveLinear,
      [image, alpha] { image->setAlpha(alpha); }, nullptr);
}
}  // namespace

// One half of the blinking; changeImgToNormal is the other, and each schedules the other after
// kHintStepSeconds. Both test the status and the group first, so the chain ends by itself once a
// video loads or plays or the group is hidden.
void ChannelViewController::changeImgToHighlight() {
  platform::assertMainThread();
  if (getAnchorVideoStatus() != ChannelUserVideoStatus::kNone || !videoBtnView || videoBtnView->isHidden())
    return;
  if (videoAnimationImage) blink(videoAnimationImage, 1.0f, kHintFadeSeconds);
  platform::RunLoop::main().performAfter(
      this, platform::Selector("changeImgToNormal", [this] { changeImgToNormal(); }), kHintStepSeconds);
}

void ChannelViewController::changeImgToNormal() {
  platform::assertMainThread();
  if (getAnchorVideoStatus() != ChannelUserVideoStatus::kNone || !videoBtnView || videoBtnView->isHidden())
    return;
  if (videoAnimationImage) blink(videoAnimationImage, 0.0f, kHintFadeSeconds);
  platform::RunLoop::main().performAfter(
      this, platform::Selector("changeImgToHighlight", [this] { changeImgToHighlight(); }), kHintStepSeconds);
}

// ---------------------------------------------------------------------------------------------------------
// Notifications

void ChannelViewController::onNetworkStateChangeBetweenWifiAnd3G() {
  platform::assertMainThread();
  if (NetworkInfo::sharedObject().networkState() == kNetworkStateWifi) {
    // Set before the call below, which opens only with this flag. Wi-Fi thus also lifts an earlier
    // refusal.
    model().setAutoPlayVideo(true);
    tryOpenVideo();
  } else if (model().autoPlayVideo() && getAnchorVideoStatus() != ChannelUserVideoStatus::kNone) {
    // On mobile data the video stops; the next automatic opening asks first.
    stopVideoOnly();
  }
}

// A stream that arrives does not open by force: tryOpenVideo still weighs the suspension, the
// application's state and the automatic-opening flag.
void ChannelViewController::onChannelVideoStreamArrived() {
  platform::assertMainThread();
  StatisticModel::sharedObject().setChannelStatForVideo(true);
  tryOpenVideo();
}

void ChannelViewController::onChannelMediaOpened() {
  platform::assertMainThread();
  if (model().autoPlayVideo()) {
    if (getAnchorVideoStatus() == ChannelUserVideoStatus::kPlaying) {
      // A video already playing before the user has answered the data warning is stopped, and
      // tryOpenVideo then leads to the question. stopVideoOnly keeps the automatic-opening flag,
      // without which the second call would do nothing. After an answer the video plays on.
      if (!ui().getFlowRateWarningInformed()) {
        stopVideoOnly();
        tryOpenVideo();
      }
    } else {
      tryOpenVideo();
    }
  }
  refreshVideoBtnState();
}

// Follows the anchor's status, but the anchor is only one of up to two senders, so kNone alone
// does not take the view away.
void ChannelViewController::onChannelVideoStatusChanged() {
  platform::assertMainThread();
  const int status = getAnchorVideoStatus();
  if (status == ChannelUserVideoStatus::kNone && videoView) {
    // The video stays while either surface still shows a stream.
    if (!hasStream(videoView->primaryVideoDevice()) && !hasStream(videoView->auxiliaryVideoDevice()))
      tryCloseVideo();
  } else if (status == ChannelUserVideoStatus::kPlaying && !videoView) {
    placeChatBelowVideo();
  }
  // Reads the status anew, so the buttons reflect any closing done just above.
  refreshVideoBtnState();
}

// Gives the system a portrait screen with a visible bar and pauses the video. fullScreenVideo_ is
// not cleared by these lines, so the return can restore the mode; where pausing means closing,
// tryCloseVideo does clear it.
void ChannelViewController::onUIApplicationDidEnterBackgroundNotification() {
  platform::assertMainThread();
  platform::RunLoop::main().cancelPerforms(this, "hideStatusBar");
  ui().pauseAccelerometerUpdate();
  auto& app = application();
  app.setIdleTimerDisabled(false);
  app.setStatusBarHidden(false);
  app.setStatusBarOrientation(kDeviceOrientationPortrait, false);
  relayRootView();
  forbiddenRefreshChannelText_ = true;
  pauseVideo();
}

void ChannelViewController::onUIApplicationWillEnterForegroundNotification() {
  platform::assertMainThread();
  platform::RunLoop::main().cancelPerforms(this, "hideStatusBar");
  scheduleTextRefresh(0.1);
  ui().resumeAccelerometerUpdate();
  // The flag is needed beside the status, because a video closed in order to pause may report
  // kNone and would otherwise not come back.
  if (videoPaused_ || getAnchorVideoStatus() != ChannelUserVideoStatus::kNone) {
    if (fullScreenVideo_) {
      auto& app = application();
      // Undoes the portrait bar set on entering the background; the root is laid out after the bar
      // is hidden, to get the full height.
      app.setStatusBarOrientation(fullScreenStatusBarOrientation(), false);
      app.setStatusBarHidden(true, kStatusBarAnimationSlide);
      relayRootView();
    }
    resumeVideo();
    application().setIdleTimerDisabled(true);
  } else {
    // No video is left to resume, so a remaining view or full-screen mode is cleared away.
    tryCloseVideo();
  }
  auto& channel = model();
  // While listening is paused the pause page covers the room, and the refreshes below are left
  // out.
  if (channel.isSuspend()) return;
  // With position 0 an open speaker-queue list is closed and the chat text comes back. The input
  // controls return too, unless a change of channel is pending.
  if (channel.selfPositionInMicqueue() == 0 && micqueueViewController &&
      !micqueueViewController->view()->isHidden()) {
    micqueueViewController->view()->setHidden(true);
    if (channelTextTableView) channelTextTableView->setAlpha(1.0f);
    if (!needSwitchChannelController_ && inputButtonViewController)
      inputButtonViewController->view()->setAlpha(1.0f);
    // Called after the list is hidden, since an open list keeps the folded speaker row clipped.
    placeSpeakerRowForVideo();
  }
  refreshMicqueueChannelStatusLabel();
  refreshVideoBtnState();
  refreshMicBabyPhoto();
}
