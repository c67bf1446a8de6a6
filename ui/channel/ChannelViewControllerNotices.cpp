// The room's listening mode (pausing and resuming), sleep mode, quitting the channel, its answers to the
// channel service's notices (a refused join, the account entering the channel from a computer, the video
// queue, the user count) and the dispatcher of the alerts the room keeps.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelUserVideoStatus.h"
#include "service/im/model/ImModel.h"
#include "service/shop/EntModel.h"
#include "service/statistics/StatisticModel.h"
#include "ui/channel/ChannelMicqueueViewController.h"
#include "ui/channel/ChannelSpeakerViewController.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/shell/AppModel.h"
#include "service/shop/EntModel.h"
#include "ui/shell/AlertView.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/MessageBox.h"

namespace {

// The statistics bit of the listening pause.
constexpr int32_t kPauseStatisticBit = 8;

constexpr const char* kListenSheetTitle = "选择省流量模式";
constexpr const char* kPauseEntry = "暂停收听（挂机）";
constexpr const char* kTextOffEntry = "关闭文字";
constexpr const char* kTextOnEntry = "开启文字";
constexpr const char* kVoiceOffEntry = "关闭声音";
constexpr const char* kVoiceOnEntry = "开启声音";
constexpr const char* kSleepOnSheetTitle = "睡眠模式已开启";
// This title also serves as a marker: retitleSleepActionSheet recognises the sheet of an active
// sleep mode by a title that begins with these words.
constexpr const char* kSleepOffEntry = "关闭睡眠模式";
constexpr const char* kSleepOffSheetTitle = "到达设定的时间后将自动退出频道";
constexpr const char* kSleepEntries[3] = {"30分钟", "60分钟", "90分钟"};
constexpr const char* kKickedFormat = "您已在电脑端登录频道%s，手机端已退出频道。";
constexpr const char* kKickedButton = "我知道了";
// The label is compared as well as shown: clickedButtonAtIndex opens the video only when the
// pressed button carries exactly this text.
constexpr const char* kContinueVideoButton = "继续观看";
constexpr const char* kVipSkipsQueueToast = "您是尊敬的Kivo会员，可以免排队进入观看";
constexpr const char* kQueueFullFormat = "看视频的队列已满，您排在第%u位";
constexpr const char* kQueueTurnToast = "您已经排到，可以观看视频了。";

// Where the current speaker's panel sits while listening, and where it folds to while paused.
const platform::Rect kSpeakerShownFrame(0, 180, 320, 60);
// The zero height is what animateListeningViews reads as "folded", so a folded frame with any
// height left would not be unfolded on resuming.
const platform::Rect kSpeakerFoldedFrame(0, 223, 320, 0);

std::string localized(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

ChannelModel& model() { return ChannelModel::sharedObject(); }

// Without channel info the list comes back empty, so the loops over it find no anchor and no video
// instead of needing a check of their own.
std::vector<uint32_t> queueUids() {
  auto info = model().curChannelInfo();
  return info ? info->micqueueUsers() : std::vector<uint32_t>{};
}

// A missing navigator counts as a guest, so the caller needs no null check of its own.
bool isGuestOfShell() {
  auto* navigator = ShellNavigator::current();
  return !navigator || navigator->isGuest();
}

// The localised format's one text placeholder filled.
std::string fillText(std::string format, const std::string& text) {
  // Both marks are two characters long, which is the 2 in the replacement. Only the first mark
  // found is filled: "left %@" with "5" gives "left 5". A format with neither mark comes back
  // unchanged.
  for (const char* mark : {"%@", "%s"}) {
    if (auto at = format.find(mark); at != std::string::npos) return format.replace(at, 2, text);
  }
  return format;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Listening

void ChannelViewController::onPauseListen() {
  platform::assertMainThread();
  if (isGuestOfShell()) return;
  auto& channel = model();
  // The text and voice entries name the change they offer, not the present state: while text is
  // on, the entry reads as switching it off. The sheet is built anew at each opening, so the
  // labels follow the model. It is kept in a member so that leaving the room can detach and
  // dismiss it.
  currentActionSheet = std::make_shared<platform::ActionSheet>(
      kListenSheetTitle, this, localized("cancel"), "",
      std::vector<std::string>{kPauseEntry, channel.textEnabled() ? kTextOffEntry : kTextOnEntry,
                               channel.voiceEnabled() ? kVoiceOffEntry : kVoiceOnEntry});
  currentActionSheet->showInView(channelView ? channelView.get() : view().get());
}

// Suspends the channel, stops a loading or playing video and covers the room with the pause page.
// onChannelPauseViewResumeChannelClicked undoes these steps, but a sleep mode cancelled here is
// not started again there.
void ChannelViewController::doPauseListen() {
  platform::assertMainThread();
  auto& ui = ChannelUiModel::sharedObject();
  if (ui.isGuest()) return;
  // Read before the cancelling below, because createViewForPause still has to be told whether
  // sleep mode was running.
  const bool sleeping = ui.sleepModeActive();
  if (sleeping) {
    ui.cancelSleepMode();
    if (sleepModeIconView) sleepModeIconView->setHidden(true);
  }
  auto& channel = model();
  channel.setIsSuspend(true);
  channel.setShowSuspendTip(true);
  // stopVideoOnly puts the automatic-opening flag back as it was, so a video stopped by the pause
  // can open again through tryOpenVideo on resuming.
  if (getAnchorVideoStatus() != ChannelUserVideoStatus::kNone) stopVideoOnly();
  createViewForPause(sleeping);
  animateListeningViews(true);
}

void ChannelViewController::onChannelPauseViewResumeChannelClicked() {
  platform::assertMainThread();
  StatisticModel::sharedObject().setChannelEnableType(kPauseStatisticBit);
  auto& channel = model();
  // The suspension has to be lifted before tryOpenVideo further down, which returns at once while
  // the channel is suspended.
  channel.setIsSuspend(false);
  channel.setShowSuspendTip(false);
  if (textDisableIconView) textDisableIconView->setHidden(channel.voiceEnabled() ? true : channel.isSuspend());
  tryOpenVideo();
  if (channelPauseViewController) {
    if (channelPauseViewController->isViewLoaded()) channelPauseViewController->view()->removeFromSuperview();
    channelPauseViewController->stopRefresh();
    // The delegate is cleared before the reference is dropped, so that a page still held elsewhere
    // cannot call back into the room.
    channelPauseViewController->setDelegate(nullptr);
    channelPauseViewController.reset();
  }
  animateListeningViews(false);
}

// Pausing folds the current speaker's panel away and fades the speaker-queue list out; resuming brings
// them back. The activity page goes while paused (it is asked for again on resuming).
void ChannelViewController::animateListeningViews(bool paused) {
  if (auto ent = AppModel::sharedObject().entModel()) ent->setIsSuspend(paused);
  platform::Animations::beginAnimations(kChannelBgAnimation);
  platform::Animations::setAnimationDuration(kChannelBgAnimationSeconds);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  // A resume pressed while the pause is still fading starts from what is on the screen at that
  // moment, without a jump to the end state.
  platform::Animations::setAnimationBeginsFromCurrentState(true);
  if (currentSpeakerView && !currentSpeakerView->view()->isHidden()) {
    const auto& panel = currentSpeakerView->view();
    // The frame itself tells whether the panel is folded, so a second call with the same argument
    // leaves the panel as it is.
    const bool folded = panel->frame().size.height == 0;
    if (paused && !folded) {
      panel->setFrame(kSpeakerFoldedFrame);
      panel->setAlpha(0);
    } else if (!paused && folded) {
      panel->setFrame(kSpeakerShownFrame);
      panel->setAlpha(1.0f);
    }
  }
  if (micqueueViewController && !micqueueViewController->view()->isHidden()) {
    const auto& list = micqueueViewController->view();
    // Unlike the panel, the list is toggled without looking at the argument: at kQueueListAlpha it
    // goes to 0, at any other value it goes to kQueueListAlpha. Pausing and resuming therefore
    // have to alternate. The exact comparison works because the alpha is set from the same
    // constant.
    list->setAlpha(list->alpha() == kQueueListAlpha ? 0.0f : kQueueListAlpha);
  }
  if (paused) removeEntActivityView();
  platform::Animations::commitAnimations();
}

// Only the screen is popped; the suspend flag is not touched here, so going back is not the same
// as resuming.
void ChannelViewController::onChannelPauseViewBackClicked() {
  platform::assertMainThread();
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, true);
}

// ---------------------------------------------------------------------------------------------------------
// Sleep mode

void ChannelViewController::onSleepMode() {
  platform::assertMainThread();
  // An active sleep mode offers just the entry that ends it; otherwise the three durations are
  // offered. The different titles let retitleSleepActionSheet tell the two sheets apart.
  if (ChannelUiModel::sharedObject().sleepModeActive()) {
    sleepActionSheet = std::make_shared<platform::ActionSheet>(kSleepOnSheetTitle, this, localized("cancel"), "",
                                                                std::vector<std::string>{kSleepOffEntry});
  } else {
    sleepActionSheet = std::make_shared<platform::ActionSheet>(
        kSleepOffSheetTitle, this, localized("cancel"), "",
        std::vector<std::string>{kSleepEntries[0], kSleepEntries[1], kSleepEntries[2]});
  }
  sleepActionSheet->showInView(channelView ? channelView.get() : view().get());
}

// While the sheet of an active sleep mode is open its title tells the time left.
void ChannelViewController::retitleSleepActionSheet(const std::string& left) {
  if (!sleepActionSheet || !sleepActionSheet->isVisible()) return;
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test. The sheet offering the durations fails it and keeps its title. A new title is
  // tested the same way on the next call.
  if (sleepActionSheet->title().rfind(kSleepOnSheetTitle, 0) != 0) return;
  sleepActionSheet->setTitle(fillText(localized("SleepActionSheed"), left));
}

// The end of the sleep time takes the same way out as the user's own quitting, including the
// closing of the video and of open sheets.
void ChannelViewController::onSleepModeTimeout() {
  platform::assertMainThread();
  if (sleepModeIconView) sleepModeIconView->setHidden(true);
  onExitChannel();
}

// ---------------------------------------------------------------------------------------------------------
// Quitting

void ChannelViewController::dismissSheet(std::shared_ptr<platform::ActionSheet>& sheet) {
  if (!sheet) return;
  // The delegate goes first: the dismissal below names the cancel button, and the room must not
  // receive that as an answer from the user. The sheet is passed by reference, so the reset clears
  // the caller's member itself.
  sheet->setDelegate(nullptr);
  sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), true);
  sheet.reset();
}

// The common way out for the user, the sleep timer and a refused join. Sheets, video, observers
// and delayed calls are dealt with while the channel is still joined; then the channel is quit and
// the screen popped.
void ChannelViewController::onExitChannel() {
  platform::assertMainThread();
  if (quitChannelButton) quitChannelButton->setBackgroundColor(platform::Color::clear());
  dismissSheet(currentActionSheet);
  dismissSheet(sleepActionSheet);
  // Closing looks up the streams to stop through the current channel's speaker queue, so it runs
  // before quitChannel.
  tryCloseVideo();
  unobserve();
  // Without a selector name this drops every delayed call of the room. Their lambdas hold a plain
  // pointer to it and must not run after it is gone.
  platform::RunLoop::main().cancelPerforms(this);
  // The same text is logged when the sleep timer or a refused join led here, so the line alone
  // does not prove a tap.
  logInfo("ChannelViewController::onExitChannel", "quit channel with user clicked quit in channel");
  auto& ui = ChannelUiModel::sharedObject();
  ui.quitChannel();
  ui.cancelSleepMode();
  model().statClear();
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, true);
}

void ChannelViewController::onJoinChannelReject() {
  platform::assertMainThread();
  onExitChannel();
}

void ChannelViewController::onChannelKicked() {
  platform::assertMainThread();
  // A repeated notice changes nothing while the first alert stands. The tag is optional, and an
  // alert without one compares unequal.
  if (alertView_ && alertView_->iTag() == kKickedAlertTag) return;
  // snprintf cuts a long channel title to fit and still ends the text with a null.
  char message[512];
  std::snprintf(message, sizeof message, kKickedFormat, titleLabel ? titleLabel->text().c_str() : "");
  auto alert = std::make_shared<AlertView>("", message, this, kKickedButton);
  alert->setITag(kKickedAlertTag);
  alertView_ = alert;
  // The alert appears after the room has left full screen. The room itself stays until the button
  // is pressed, when clickedButtonAtIndex goes through backPressed.
  exitFullScreen();
  alert->show();
}

// ---------------------------------------------------------------------------------------------------------
// The anchor and the video queue

uint32_t ChannelViewController::getAnchorUserId() const {
  platform::assertMainThread();
  // The anchor is the first user in queue order who has video info, not simply the head of the
  // queue: with 11, 22, 33 queued and video from 22 and 33, the answer is 22. Zero means that
  // nobody sends video.
  for (uint32_t uid : queueUids())
    if (model().getVideoInfoByUid(uid)) return uid;
  return 0;
}

bool ChannelViewController::hasCouldPlayedVideo() const {
  platform::assertMainThread();
  return getAnchorUserId() != 0;
}

// kNone covers two cases, no anchor at all and an anchor without a status yet. Callers that must
// tell them apart ask hasCouldPlayedVideo as well.
int ChannelViewController::getAnchorVideoStatus() const {
  platform::assertMainThread();
  const uint32_t anchor = getAnchorUserId();
  if (anchor == 0) return ChannelUserVideoStatus::kNone;
  auto status = model().getChannelUserVideoStatus(anchor);
  return status ? status->videoStatus : ChannelUserVideoStatus::kNone;
}

// Opens the video at once if the user has already answered the data warning, else asks first. The
// answer arrives in clickedButtonAtIndex.
void ChannelViewController::openVideoWithDataFlowInquery() {
  platform::assertMainThread();
  if (auto record = StatisticModel::sharedObject().heartbeatStatisticInfo()) record->setVop(1);
  if (ChannelUiModel::sharedObject().getFlowRateWarningInformed()) {
    openVideo();
    return;
  }
  // One kept alert at a time: a second request while a question is open is dropped.
  if (alertView_) return;
  // Asked only when there is video to watch and the room is what the user sees.
  int withVideo = 0;
  for (uint32_t uid : queueUids()) {
    // Only zero or not zero matters below, so counting stops at two at the latest.
    if (model().getVideoInfoByUid(uid) && ++withVideo == 2) break;
  }
  auto* navigation = navigationController();
  if (withVideo == 0 || !navigation || navigation->topViewController() != this) return;
  auto alert = std::make_shared<AlertView>("", localized("flow_warning"), this, localized("cancel"),
                                           std::vector<std::string>{kContinueVideoButton});
  alert->setITag(kFlowWarningAlertTag);
  alertView_ = alert;
  alert->show();
}

// System versions 5.x cannot hold a paused stream: the video is closed and opened again instead.
bool ChannelViewController::closesVideoToPause() {
  // atof reads the leading number and stops at the second dot: "5.1.1" gives 5.1 and true, "6.0"
  // gives false. Text without a number gives 0 and so false.
  const double version = std::atof(platform::DeviceInfo::currentDevice().systemVersion().c_str());
  return version >= 5.0 && version < 6.0;
}

void ChannelViewController::pauseVideo() {
  platform::assertMainThread();
  if (getAnchorVideoStatus() == ChannelUserVideoStatus::kNone) return;
  // The flag remembers that there was a video. After a closing the status may no longer show it,
  // and the return to the foreground decides by this flag whether to resume.
  videoPaused_ = true;
  if (closesVideoToPause())
    tryCloseVideo();
  else
    model().pauseVideo();
}

// On the versions that closed the video, reopening passes through tryOpenVideo and its conditions:
// not suspended, application active, automatic opening allowed.
void ChannelViewController::resumeVideo() {
  platform::assertMainThread();
  videoPaused_ = false;
  if (closesVideoToPause())
    tryOpenVideo();
  else
    model().resumeVideo();
}

void ChannelViewController::videoQueuePosChanged(const platform::Value& info) {
  platform::assertMainThread();
  // Keeps a notice without a position apart from a real position 0; only the latter means that it
  // is the user's turn.
  const bool known = info.isDictionary() && info.has(kChannelVideoQueuePositionParamPosition);
  const auto position = known ? static_cast<uint32_t>(info[kChannelVideoQueuePositionParamPosition].asInt()) : 0u;
  const int status = getAnchorVideoStatus();
  if (known && position == 0) {
    if (status != ChannelUserVideoStatus::kNone) return;
    MessageBox::show(kQueueTurnToast);
    tryOpenVideo();
    return;
  }
  // Still waiting: a VIP member skips the queue.
  auto im = ImModel::sharedObject();
  auto me = im ? im->myInfo() : nullptr;
  // Own info, a grade in it and a grade above 0 are all needed; anything missing counts as no VIP.
  const bool vip = me && me->vipGrade() && *me->vipGrade() > 0;
  if (vip) {
    if (status != ChannelUserVideoStatus::kNone) return;
    MessageBox::show(kVipSkipsQueueToast);
    tryOpenVideo();
    return;
  }
  // An ordinary user sent back to waiting loses a video that is loading or playing.
  if (status != ChannelUserVideoStatus::kNone) tryCloseVideo();
  // The format takes 42 bytes in UTF-8 and a 32-bit position at most 10 digits, so the text with
  // its closing null needs 53 of the 128.
  char text[128];
  std::snprintf(text, sizeof text, kQueueFullFormat, position);
  MessageBox::show(text);
}

void ChannelViewController::channelOnlineUserCountChanged() {
  platform::assertMainThread();
  refreshTittleCount();
}

// ---------------------------------------------------------------------------------------------------------
// Alerts

void ChannelViewController::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  platform::assertMainThread();
  auto* tagged = dynamic_cast<AlertView*>(&alert);
  // An alert of another class or without a tag becomes 0 and falls to the default, where the kept
  // alert is merely let go.
  switch (tagged && tagged->iTag() ? *tagged->iTag() : 0) {
    case kFlowWarningAlertTag:
      // Set for either answer, so that a refusal also counts as having been told. Later openings
      // skip the question.
      ChannelUiModel::sharedObject().setFlowRateWarningInformed();
      if (index != alert.cancelButtonIndex() && alert.buttonTitleAtIndex(index) == kContinueVideoButton) {
        platform::RunLoop::main().cancelPerforms(this);
        // Consent also switches automatic opening on; openVideo is then called directly, since the
        // question has just been answered.
        model().setAutoPlayVideo(true);
        openVideo();
      } else {
        removeVideoViewAndCloseVideo();
      }
      break;
    case kKickedAlertTag:
      // Pops the screen without the quitChannel call that onExitChannel makes.
      backPressed();
      break;
    default:
      break;
  }
  alertView_.reset();
}

// Drops the alert and both sheets at once, without animation and without an answer: each delegate
// is cleared before the dismissal.
void ChannelViewController::dismissKeptAlerts() {
  if (alertView_) {
    alertView_->setDelegate(nullptr);
    alertView_->dismissWithClickedButtonIndex(0, false);
    alertView_.reset();
  }
  // The loop runs over pointers to the members, so the reset empties the members and not copies of
  // them.
  for (auto* sheet : {&currentActionSheet, &sleepActionSheet}) {
    if (!*sheet) continue;
    (*sheet)->setDelegate(nullptr);
    (*sheet)->dismissWithClickedButtonIndex(0, false);
    sheet->reset();
  }
}
