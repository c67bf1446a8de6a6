// The broadcast screen's life: the start request and its answers, the curtain, the channel choice, the
// mic-queue question, the preview, the programme with its tick, stopping, leaving, pause and resume, and the
// service's notices that end the live.
#include "ui/live/LiveBroadcastViewController.h"

#include <cstdio>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Application.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Layouts.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/account/UserInfo.h"
#include "service/channel/ChannelCategoryModel.h"
#include "service/channel/ChannelDirectoryNotifications.h"
#include "service/channel/ChannelModel.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/im/model/CallModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/link/NetworkInfo.h"
#include "service/live/LiveModel.h"
#include "service/live/LiveRequestNames.h"
#include "service/statistics/StatisticModel.h"
#include "service/storage/channel/MyChannelInfo.h"
#include "ui/live/LiveBroadcastLayouts.h"
#include "ui/shell/AlertView.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellConfig.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/MessageBox.h"
#include "utils/date/DateUtils.h"
#include "utils/timer/TimerUtils.h"

namespace {

constexpr const char* kWho = "LiveBroadcastViewController";

// A function-local static, so the opener can be installed before a broadcast screen exists. While
// none is installed, stopping a long live logs that and opens nothing.
LiveBroadcastViewController::WorksWallOpener& worksWallOpener() {
  static LiveBroadcastViewController::WorksWallOpener opener;
  return opener;
}

std::string localized(const char* key) {
  return platform::Bundle::mainBundle().localizedStringForKey(key, "");
}

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

// Writes the value out at once rather than leaving it to a later save; used for the flag and the
// counter that must be remembered between launches.
void storeInteger(const char* key, int64_t value) {
  defaults().setInteger(key, value);
  defaults().synchronize();
}

// The live rules: a page of the service's mobile site (its host is configuration) with the fragment naming
// them.
constexpr const char* kLiveRulesPage = "/zone/notice/index.html#live_rules";

}  // namespace

// The observers are registered here and not when the view loads, so notices can arrive while there
// is no view. That is why the handlers test the outlets for null before using them.
LiveBroadcastViewController::LiveBroadcastViewController()
    : platform::ViewController("LiveBroadcastViewController") {
  registerLiveBroadcastLayouts();
  observe();
  observeSharing();
  observeControls();
  tapRecognizer_ = std::make_shared<platform::TapGestureRecognizer>();
  tapRecognizer_->addTarget(this, [this](platform::GestureRecognizer&) { handleTap(); });
  // One recognizer for each of the three chat tables, since a recognizer belongs to one view;
  // viewDidLoad pairs them by index.
  for (int i = 0; i < 3; ++i) {
    auto r = std::make_shared<platform::TapGestureRecognizer>();
    r->addTarget(this, [this](platform::GestureRecognizer&) { handleTableTap(); });
    tableTapRecognizers_.push_back(r);
  }
  if (auto* stats = AppModel::sharedObject().statisticModel()) stats->enterLiveShow();
}

// Cuts every path by which something could still call this object: the timer, delayed calls, the
// tables' and the alert's delegates, the share engine and the notification observers. Tables and
// alert are shared objects that may outlive the screen, so their pointers to it are cleared
// explicitly.
LiveBroadcastViewController::~LiveBroadcastViewController() {
  stopOneSecondTimer();
  platform::RunLoop::main().cancelPerforms(this);
  stopGiftTask();
  stopNetworkStatusRefreshing();
  for (auto* table :
       {bondingChannelTable.get(), giftTableView.get(), textTableView.get(), friendTableView.get()}) {
    if (!table) continue;
    table->setDelegate(nullptr);
    table->setDataSource(nullptr);
  }
  if (currentAlert_) {
    currentAlert_->setDelegate(nullptr);
    currentAlert_->dismissWithClickedButtonIndex(0, false);
  }
  if (auto* model = channelModel()) model->videoLiveStop();
  WeiboShareEngine::shareEngine().clearDelegate(this);
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// May be null, so callers test the result before use.
ChannelModel* LiveBroadcastViewController::channelModel() const {
  return AppModel::sharedObject().channelModel();
}

// Without an auth model or a token the start request carries an empty string.
std::string LiveBroadcastViewController::webToken() const {
  const auto& auth = AppModel::sharedObject().authModel();
  return auth ? auth->webToken().value_or("") : "";
}

void LiveBroadcastViewController::observe() {
  using N = const platform::Notification&;
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kChannelVideoLiveStartResultNotification,
                     [this](N n) { onVideoLiveStartResult(n.userInfo); });
  center.addObserver(this, kMyChannelListReadNotification, [this](N) { reloadMyChannelsByArray(); });
  center.addObserver(this, kChannelCanTakeMicChangedNotification,
                     [this](N) { onChannelCanTakeMicChanged(); });
  // A notice counts only when it was sent by this screen's own channel model; the gift notice
  // below is filtered the same way.
  center.addObserver(this, kChannelVideoPunishNotification, [this](N n) {
    if (n.sender.get() == static_cast<platform::Object*>(channelModel())) onVideoPunishNotify(n.userInfo);
  });
  center.addObserver(this, kVideoLiveTerminateNotification,
                     [this](N n) { onVideoLiveTerminated(n.userInfo); });
  center.addObserver(this, kVideoLiveLinkBrokenNotification, [this](N) { onVideoLiveLinkBroken(); });
  center.addObserver(this, kLoginStateNotification, [this](N) { handleLoginStateChange(); });
  center.addObserver(this, kIncomingCallNotification, [this](N) { onIncomingCall(); });
  center.addObserver(this, kViewControllerPopToRootNotification, [this](N) { beforePopToRoot(); });
  center.addObserver(this, platform::kApplicationDidEnterBackgroundNotification,
                     [this](N) { onDidEnterBackground(); });
  center.addObserver(this, platform::kApplicationDidBecomeActiveNotification,
                     [this](N) { onDidBecomeActive(); });
  // The audience.
  center.addObserver(this, kChannelMicqueueSingerFlowerChangedNotification,
                     [this](N) { updateOnlineNumAndFlower(); });
  for (const char* name : {kChannelUserListChangedNotification, kChannelOnlineUserCountChangedNotification,
                           kLiveFollowStatusNotification, kFollowLiveRequestedNotification})
    center.addObserver(this, name, [this](N) { channelOnlineInfoChanged(); });
  center.addObserver(this, kChannelNobleListChangedNotification, [this](N) {
    if (friendTableView) friendTableView->reloadData();
  });
  center.addObserver(this, kChannelTextChangedNotification, [this](N) { onChannelTextChanged(); });
  center.addObserver(this, kPropsGiftNotifyNotification, [this](N n) {
    if (n.sender.get() == static_cast<platform::Object*>(channelModel())) onPropsGiftNotify(n.userInfo);
  });
  center.addObserver(this, kHTTPCoreNotificationDownloadVipEmotionCompleted, [this](N n) {
    // An error entry means that the download failed, so there is no new picture and nothing to
    // redraw.
    if (!n.userInfo[kHTTPCoreKeyError].isNull()) return;
    refreshChannelTextTableView();
  });
}

// ---------------------------------------------------------------------------------------------------------
// Opening.

void LiveBroadcastViewController::viewDidLoad() {
  platform::assertMainThread();
  if (startRecordButton) startRecordButton->setEnabled(true);
  setLiveInfoViewHidden(true);
  refreshWeiboButton();
  // The first request names no channel and leaves the mic queue alone. The answer arrives as a
  // notification in onVideoLiveStartResult, which may lead to a second request with a chosen
  // channel or with the queue cleared.
  sendStart(nullptr, false);
  // The curtain covers the unfinished screen until an answer decides what is to be shown.
  if (curtainView) view()->bringSubviewToFront(curtainView.get());
  scheduleStartTimeout();
  if (titleLabel) titleLabel->setDelegate(&titleFieldDelegate_);
  if (bondingChannelTable) {
    bondingChannelTable->layer().cornerRadius = 5;
    bondingChannelTable->setDataSource(this);
    bondingChannelTable->setDelegate(this);
    bondingChannelTable->rowHeight = kChannelRowHeight;
  }
  for (auto* table : {giftTableView.get(), textTableView.get(), friendTableView.get()}) {
    if (!table) continue;
    table->setDataSource(this);
    table->setDelegate(this);
  }
  updateOnlineNumAndFlower();
  updateTopChannelText();
  if (curtainIndicator) curtainIndicator->startAnimating();
  openLiveStatus_ = 0;
  if (!watchListTaken_) takeWatchList();
  platform::TableView* tables[] = {giftTableView.get(), textTableView.get(), friendTableView.get()};
  // Index i joins a table to its recognizer, so both arrays must keep three entries in step.
  for (size_t i = 0; i < 3; ++i)
    if (tables[i]) tables[i]->addGestureRecognizer(tableTapRecognizers_[i]);
}

void LiveBroadcastViewController::viewWillAppear(bool animated) {
  platform::assertMainThread();
  platform::ViewController::viewWillAppear(animated);
  if (curtainIndicator) {
    const auto b = view()->bounds();
    curtainIndicator->setCenter({b.size.width / 2, b.size.height / 2});
  }
  // Back from another screen with a preview: pause, and resume shortly after.
  if (contentView && !contentView->subviews().empty()) {
    // On the first appearance the content view is still empty and this is skipped. Pausing removes
    // the preview, and the delayed resume asks the model for a new one.
    pauseVideo();
    resumeVideoLater();
  }
}

// Drops the outlets so that a later load can connect new ones. The content view and the two record
// buttons are plain pointers and are set to null; the others give up a shared reference.
void LiveBroadcastViewController::viewDidUnload() {
  platform::assertMainThread();
  curtainView.reset();
  curtainLeft.reset();
  curtainRight.reset();
  curtainIndicator.reset();
  contentView = nullptr;
  titleView.reset();
  channelNameLabel.reset();
  closeButton.reset();
  startRecordButton = nullptr;
  stopRecordButton = nullptr;
  cameraView.reset();
  flashLightView.reset();
  liveInfoView.reset();
  liveInfoLabel.reset();
  uploadBtnTipsView.reset();
  bondingChannelView.reset();
  bondingChannelTable.reset();
}

void LiveBroadcastViewController::sendStart(const std::shared_ptr<VideoLiveInfo>& info,
                                            bool kickAllMicqueue) {
  if (auto* model = channelModel()) model->videoLiveStart(info, webToken(), kickAllMicqueue);
}

// Cancels before scheduling, so one timeout is pending at a time and each new start request gets
// the full kStartTimeout. The start result cancels it.
void LiveBroadcastViewController::scheduleStartTimeout() {
  platform::assertMainThread();
  platform::RunLoop::main().cancelPerforms(this, "startVideoTimeout");
  platform::RunLoop::main().performAfter(
      this, platform::Selector("startVideoTimeout", [this] { startVideoTimeout(); }), kStartTimeout);
}

// ---------------------------------------------------------------------------------------------------------
// The start result and the curtain.

void LiveBroadcastViewController::onVideoLiveStartResult(const platform::Value& info) {
  platform::assertMainThread();
  platform::RunLoop::main().cancelPerforms(this, "startVideoTimeout");
  hideWaitingView();
  // An answer without a numeric result is treated as a failed start, not as 0, which would mean
  // success.
  const platform::Value& v = info[kChannelVideoLiveStartResultParamResult];
  const int result = v.isNumber() ? int(v.asInt()) : int(ChannelModel::kLiveStartFailed);
  // Kept for curtainOpened(), which runs after the animation and chooses the next step by this
  // value.
  openLiveStatus_ = result;
  switch (result) {
    case 0:
      updateChannelName();
      bondingWaitAck_ = false;
      // Keeps the device awake during the live; letScreenSleep() undoes it on each way out and on
      // pause.
      platform::Application::sharedApplication().setIdleTimerDisabled(true);
      removeBondingChannelView();
      // The preview is placed before the curtain moves, so the opening curtain uncovers a picture.
      addVideoView();
      if (auto* model = channelModel()) {
        model->querySubChannelAllUserInfos();
        model->queryChannelOnlineCount();
      }
      startCurtainAnimation();
      return;
    case int(ChannelModel::kLiveStartNeedsRoom):
      // The curtain stays shut here: it opens when the user's channels are known, at once or after
      // a query, and the choice is shown behind it.
      checkAndBindChannel();
      return;
    case int(ChannelModel::kLiveStartMicqueueOccupied):
      // The question about the occupied queue is asked in curtainOpened(), once the curtain is
      // away.
      startCurtainAnimation();
      return;
    default:
      break;
  }
  logError(kWho, "error start video with result:%d", result);
  bondingWaitAck_ = false;
  removeBondingChannelView();
  // The screen is left first and the message follows in the window, where it stays visible after
  // the screen has been popped.
  dismissSelf();
  switch (result) {
    case int(ChannelModel::kLiveStartFrozen):
      MessageBox::errorInWindow("账号直播权限被冻结，直播失败。");
      break;
    case int(ChannelModel::kLiveStartCreateFailed):
      MessageBox::errorInWindow("创建直播间失败。");
      break;
    case int(ChannelModel::kLiveStartStorageFull):
      MessageBox::errorInWindow("直播存储空间已满，请先删除部分作品");
      break;
    default:
      MessageBox::errorInWindow("直播开始失败。");
      break;
  }
}

void LiveBroadcastViewController::startVideoTimeout() {
  platform::assertMainThread();
  dismissSelf();
  MessageBox::errorInWindow("连接直播服务器超时，退出直播。");
}

// Slides the two halves apart from wherever they are, by kCurtainOpenX each way. The end of the
// animation reaches curtainOpened() through animationDidStop(). It runs for each answer that keeps
// the screen open, for example once for the channel choice and again when the chosen channel
// starts.
void LiveBroadcastViewController::startCurtainAnimation() {
  refreshBottomAndTableViewFrame();
  platform::Animations::beginAnimations(kCurtainAnimation);
  platform::Animations::setAnimationDuration(0.4);
  platform::Animations::setAnimationDelegate(this);
  if (curtainLeft) curtainLeft->setFrame(platform::Rect(-kCurtainOpenX, 0, 480, 320));
  if (curtainRight) curtainRight->setFrame(platform::Rect(kCurtainOpenX, 0, 480, 320));
  updateChannelName();
  platform::Animations::commitAnimations();
}

// Both animations report to this delegate, so the name tells them apart.
void LiveBroadcastViewController::animationDidStop(const std::string& name, bool /*finished*/,
                                                   void* /*context*/) {
  platform::assertMainThread();
  if (name == kCurtainAnimation)
    curtainOpened();
  else if (name == kHighlightAnimation)
    animationHightImage();
}

void LiveBroadcastViewController::curtainOpened() {
  // The tip appears until the record button has been pressed once: onStartRecordButtonClicked()
  // stores 1 under this key.
  if (defaults().integerForKey(kStartButtonShownKey) == 0 && uploadBtnTipsView)
    uploadBtnTipsView->setHidden(false);
  hideWaitingView();
  if (curtainView) curtainView->setHidden(true);
  switch (openLiveStatus_) {
    case 0: {
      auto* model = channelModel();
      const auto& live = model ? model->videoLiveInfo() : nullptr;
      const int64_t shown = defaults().integerForKey(kMaxViewMessageShowTimesKey);
      // The hint needs a known viewer limit, and the stored counter restricts it to
      // kMaxViewMessageTimes showings across launches. With a limit of 3 it shows at counts 0, 1
      // and 2, and from 3 on it stays away.
      if (live && live->maxViewerCount != 0 && shown < kMaxViewMessageTimes) {
        storeInteger(kMaxViewMessageShowTimesKey, shown + 1);
        char text[160];
        std::snprintf(text, sizeof text, "赶快召集朋友来围观吧（最多%u人）", unsigned(live->maxViewerCount));
        MessageBox::show(text, view().get());
      }
      break;
    }
    case int(ChannelModel::kLiveStartMicqueueOccupied):
      showKickMicQueue();
      break;
    case int(ChannelModel::kLiveStartNeedsRoom):
      showSelectChannel();
      break;
    default: {
      bondingWaitAck_ = false;
      removeBondingChannelView();
      const int code = openLiveStatus_;
      dismissSelf();
      MessageBox::errorInWindow("直播开始失败。" + std::to_string(code));
      break;
    }
  }
  // Cleared once the status has been acted on, so that a later channel list notice does not find
  // "needs room" and run the curtain again.
  openLiveStatus_ = 0;
}

void LiveBroadcastViewController::removeBondingChannelView() {
  if (bondingChannelView) bondingChannelView->removeFromSuperview();
}

// ---------------------------------------------------------------------------------------------------------
// The channel choice and the mic-queue question.

void LiveBroadcastViewController::checkAndBindChannel() {
  // A list that is already loaded is used at once. Otherwise a query goes out, its answer comes to
  // reloadMyChannelsByArray(), and the timeout limits the wait; an earlier timeout is cancelled so
  // that two never run together.
  platform::RunLoop::main().cancelPerforms(this, "queryMyChannelTimeout");
  auto* category = AppModel::sharedObject().channelCategoryModel();
  myChannel_ = category ? category->myOwnChannels() : ChannelCategoryModel::ChannelList{};
  if (!myChannel_.empty()) {
    startCurtainAnimation();
    return;
  }
  if (category) category->queryMyGuild();
  platform::RunLoop::main().performAfter(
      this, platform::Selector("queryMyChannelTimeout", [this] { queryMyChannelTimeout(); }),
      kMyChannelTimeout);
}

void LiveBroadcastViewController::reloadMyChannelsByArray() {
  platform::assertMainThread();
  platform::RunLoop::main().cancelPerforms(this, "queryMyChannelTimeout");
  auto* category = AppModel::sharedObject().channelCategoryModel();
  if (!category) return;
  myChannel_ = category->myOwnChannels();
  // The full list tells whether the channels have arrived, while the rows offer just the user's
  // own ones. An absent or empty full list sends the query again with a fresh timeout.
  const auto& all = category->myChannels();
  if (all && !all->empty()) {
    logError(kWho, "my channels info loaded with current open status:%d", openLiveStatus_);
    // Opens the curtain only while a start is waiting for a room; at other times the notice merely
    // refreshes the stored list.
    if (openLiveStatus_ == int(ChannelModel::kLiveStartNeedsRoom)) startCurtainAnimation();
    return;
  }
  category->queryMyGuild();
  platform::RunLoop::main().performAfter(
      this, platform::Selector("queryMyChannelTimeout", [this] { queryMyChannelTimeout(); }),
      kMyChannelTimeout);
}

void LiveBroadcastViewController::queryMyChannelTimeout() {
  platform::assertMainThread();
  removeBondingChannelView();
  bondingWaitAck_ = false;
  MessageBox::errorInWindow("获取创建频道超时，退出直播。");
  dismissSelf();
}

void LiveBroadcastViewController::showSelectChannel() {
  // Without channels there is nothing to choose from, so the panel stays away.
  if (myChannel_.empty() || !bondingChannelView) return;
  bondingChannelTable->reloadData();
  view()->addSubview(bondingChannelView);
  view()->bringSubviewToFront(bondingChannelView.get());
  bondingChannelView->setHidden(false);
  // Lets the rows react again: didSelectRowAtIndexPath() ignores taps while an earlier choice
  // awaits its answer.
  bondingWaitAck_ = false;
}

// Button 0 gives up and leaves the screen. Button 1 sends the start again with the request to
// clear the queue; both are handled in clickedButtonAtIndex() by this tag.
void LiveBroadcastViewController::showKickMicQueue() {
  auto alert =
      std::make_shared<AlertView>("", "当前麦序已经有人，直播会清空麦序，你要继续直播吗？", alertDelegate(),
                                  "放弃", std::vector<std::string>{localized("flow_confirm")});
  alert->setTag(kAlertKickMicQueue);
  showAlert(alert);
}

// ---------------------------------------------------------------------------------------------------------
// Preview and programme.

void LiveBroadcastViewController::addVideoView() {
  auto* model = channelModel();
  if (!model) return;
  const auto size = view()->bounds().size;
  addPreview(model->createVideoPreview(size, kMediaQuality));
  // The camera is set up only when a preview is really in place; the model may have returned none,
  // which addPreview() ignores.
  if (contentView && !contentView->subviews().empty()) selectRearCameraAndFlashOff();
}

void LiveBroadcastViewController::addPreview(const std::shared_ptr<VideoView>& preview) {
  if (!preview || !contentView) return;
  contentView->addSubview(preview);
}

void LiveBroadcastViewController::onStartRecordButtonClicked() {
  platform::assertMainThread();
  // Remembers the first press, after which curtainOpened() no longer shows the tip.
  storeInteger(kStartButtonShownKey, 1);
  if (uploadBtnTipsView) uploadBtnTipsView->removeFromSuperview();
  auto* model = channelModel();
  if (!model || !model->startVideoRecord()) {
    MessageBox::error("网络不给力，请稍后再试。", view().get());
    return;
  }
  // State 1 goes live at once. State 2 asks first, because the broadcast would use mobile data,
  // and goes on from the alert's confirm button. Other values are reported as no usable network.
  switch (NetworkInfo::sharedObject().networkState()) {
    case 1:
      startLiveBroadcast();
      break;
    case 2: {
      auto alert = std::make_shared<AlertView>("", localized("live_flow_warning"), alertDelegate(),
                                               localized("cancel"),
                                               std::vector<std::string>{localized("flow_confirm")});
      alert->setTag(kAlertMobileData);
      showAlert(alert);
      break;
    }
    default:
      MessageBox::error("网络不给力", view().get());
      break;
  }
}

// Switches the screen from preview to programme: the close button, title and start button give way
// to the stop button and the elapsed time, and the counters begin at zero.
void LiveBroadcastViewController::startLiveBroadcast() {
  if (liveInfoLabel) liveInfoLabel->setText("live: 00:00");
  setLiveInfoViewHidden(false);
  if (closeButton) closeButton->setHidden(true);
  if (titleView) titleView->setHidden(true);
  if (startRecordButton) startRecordButton->setHidden(true);
  if (stopRecordButton) stopRecordButton->setHidden(false);
  recordTimeLong_ = 0;
  hideButtonTimer_ = kHideControlsAfter;
  resetChatThrottle();
  startFriendHighlight();
  // Stops a tick that is still running before starting the new one, so the elapsed time cannot
  // advance twice a second.
  stopOneSecondTimer();
  TimerUtils::startRepeatTimer(1.0, this, platform::Selector("timeOut", [this] { timeOut(); }));
  oneSecondTimerRunning_ = true;
  // Taps on the picture are recognised from here on, once the programme runs.
  if (contentView) contentView->addGestureRecognizer(tapRecognizer_);
}

void LiveBroadcastViewController::stopOneSecondTimer() {
  // The flag makes repeated calls harmless, which matters because several ways out stop the tick.
  // The timer is identified by its interval and owner, so the 1.0 here must match the one in
  // startLiveBroadcast().
  if (!oneSecondTimerRunning_) return;
  TimerUtils::stopRepeatTimer(1.0, this);
  oneSecondTimerRunning_ = false;
}

void LiveBroadcastViewController::timeOut() {
  platform::assertMainThread();
  ++recordTimeLong_;
  ++textUpdatedTime_;
  // A chat redraw that was put off is made up for here, once kTopTextRedrawSeconds ticks have gone
  // by since the counter was last reset.
  if (delayUpdateText_ && textUpdatedTime_ >= kTopTextRedrawSeconds) updateChannelText();
  // Zero means that no countdown runs. The test before the decrement keeps the counter from going
  // below zero, and the controls are hidden in the one tick that takes it from 1 to 0.
  if (hideButtonTimer_ != 0 && --hideButtonTimer_ == 0) {
    if (cameraView) cameraView->setHidden(true);
    if (flashLightView) flashLightView->setHidden(true);
  }
  // Odd seconds show one picture and even seconds the other, which makes the stop button blink.
  if (stopRecordButton)
    stopRecordButton->setImage(platform::imageNamed(recordTimeLong_ % 2 ? kStopImageOn : kStopImageOff),
                               platform::ControlStateNormal);
  // Asks for the audience again every kAudienceQueryPeriod seconds of the programme, besides the
  // query made when the start succeeded.
  if (recordTimeLong_ % kAudienceQueryPeriod == 0) {
    if (auto* model = channelModel()) {
      model->querySubChannelAllUserInfos();
      model->queryChannelOnlineCount();
    }
  }
  if (liveInfoLabel)
    liveInfoLabel->setText("live: " + DateUtils::getDisplayElappsedTime(int32_t(recordTimeLong_)));
}

void LiveBroadcastViewController::onStopRecordButtonClicked() {
  platform::assertMainThread();
  std::string message;
  int tag;
  // A live of exactly kShortLiveSeconds still counts as short. The tag carries the decision to the
  // alert's answer: after a short live the screen just closes, after a long one the works wall
  // opens as well.
  if (recordTimeLong_ <= kShortLiveSeconds) {
    message = "直播不足一分钟，结束将不保存为作品，确认要结束当前直播？";
    tag = kAlertStopShort;
  } else {
    message = "你要结束当前直播？";
    tag = kAlertStopLong;
    if (const auto& live = AppModel::sharedObject().liveModel()) live->setIsLiveBroadCast(true);
  }
  auto alert = std::make_shared<AlertView>("", message, alertDelegate(), localized("cancel"),
                                           std::vector<std::string>{localized("alert_stop")});
  alert->setTag(tag);
  showAlert(alert);
}

// Held by the screen so that beforePopToRoot() and the destructor can detach and dismiss an alert
// that is still open.
void LiveBroadcastViewController::showAlert(std::shared_ptr<AlertView> alert) {
  currentAlert_ = std::move(alert);
  currentAlert_->show();
}

void LiveBroadcastViewController::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  platform::assertMainThread();
  // Read before the reset, since currentAlert_ may be the last owner of the alert.
  const int tag = alert.tag();
  currentAlert_.reset();
  // Refusing to clear the queue, or closing the punishment notice, leaves the screen. Cancelling a
  // stop or the mobile data question changes nothing and the screen stays.
  if (index != 1) {
    if (tag == kAlertKickMicQueue || tag == kAlertPunished) dismissSelf();
    return;
  }
  switch (tag) {
    case kAlertStopLong:
      stopLiveBroadcastAndBackToFriendTab();
      break;
    case kAlertStopShort:
      stopLiveBroadcast();
      break;
    case kAlertMobileData:
      startLiveBroadcast();
      break;
    case kAlertKickMicQueue: {
      auto* model = channelModel();
      // Repeats the start with the live the model already knows, this time asking for the queue to
      // be cleared, and the wait for the answer is timed afresh.
      sendStart(model ? model->videoLiveInfo() : nullptr, true);
      scheduleStartTimeout();
      break;
    }
    case kAlertPunished:
      platform::Application::sharedApplication().openURL("http://" + ShellConfig::current().webSiteDomain +
                                                         kLiveRulesPage);
      break;
    default:
      break;
  }
}

void LiveBroadcastViewController::stopLiveBroadcast() {
  auto* model = channelModel();
  // Reported before the live is stopped, with the channel, the seconds of programme and the top
  // audience count. Without a model the channel is given as 0.
  if (auto* stats = AppModel::sharedObject().statisticModel())
    stats->stopLiveShow(model ? int32_t(model->sid()) : 0, int32_t(recordTimeLong_), topOnlineCount_);
  stopOneSecondTimer();
  setLiveInfoViewHidden(true);
  if (closeButton) closeButton->setHidden(false);
  if (titleView) titleView->setHidden(false);
  letScreenSleep();
  if (model) model->videoLiveStop();
  stopVideoRecord();
  platform::RunLoop::main().cancelPerforms(this, "queryMyChannelTimeout");
  restoreStatusBar();
  // Popped without animation, unlike dismissSelf(): after a long live the works wall is opened
  // directly afterwards.
  if (auto* nav = ShellNavigator::current()) nav->popViewController(nullptr, false);
}

void LiveBroadcastViewController::setWorksWallOpener(WorksWallOpener opener) { worksWallOpener() = std::move(opener); }

void LiveBroadcastViewController::stopLiveBroadcastAndBackToFriendTab() {
  stopLiveBroadcast();
  // The own wall, where the new work shows.
  auto users = UserInfoModel::sharedObject();
  // The owner stays null when there is no user model, and is handed to the opener as it is.
  auto owner = users ? users->retrieveUserInfo(AuthModel::sharedObject().myUid()) : nullptr;
  if (worksWallOpener())
    worksWallOpener()(owner);
  else
    logError(kWho, "no opener of the photo wall is installed, the works screen does not open");
}

// Ends the recording and puts the controls back to their state before the programme. It does not
// leave the screen, so it also serves notices that stop the recording while the screen stays open.
void LiveBroadcastViewController::stopVideoRecord() {
  if (auto* model = channelModel()) model->stopVideoRecord();
  if (titleView) titleView->setHidden(false);
  if (closeButton) closeButton->setHidden(false);
  setLiveInfoViewHidden(true);
  if (stopRecordButton) stopRecordButton->setHidden(true);
  if (startRecordButton) startRecordButton->setHidden(false);
}

// ---------------------------------------------------------------------------------------------------------
// Leaving, pause and resume.

void LiveBroadcastViewController::onCloseButtonClicked() {
  platform::assertMainThread();
  dismissSelf();
}

// The common way out for closing, timeouts, failures and service notices. The live and the
// recording end before the screen is popped.
void LiveBroadcastViewController::dismissSelf() {
  letScreenSleep();
  if (auto* model = channelModel()) model->videoLiveStop();
  stopVideoRecord();
  stopOneSecondTimer();
  // Without a name this cancels every delayed call of the screen, so a start or channel timeout
  // still pending cannot dismiss it a second time.
  platform::RunLoop::main().cancelPerforms(this);
  restoreStatusBar();
  if (auto* nav = ShellNavigator::current()) nav->popViewController(nullptr, true);
}

// Called through the shell's closeByParent when the shell lets the screen go. It ends the live as
// dismissSelf() does, but leaves the status bar and the navigation stack alone, since the shell
// itself is already being taken away.
void LiveBroadcastViewController::closeByParent() {
  platform::assertMainThread();
  letScreenSleep();
  if (auto* model = channelModel()) model->videoLiveStop();
  stopVideoRecord();
  stopOneSecondTimer();
  platform::RunLoop::main().cancelPerforms(this);
}

void LiveBroadcastViewController::beforePopToRoot() {
  platform::assertMainThread();
  if (!currentAlert_) return;
  // Moved out and detached before it is dismissed. Button 0 of the queue question or the
  // punishment notice would otherwise count as an answer and run dismissSelf() in the middle of
  // the pop to the root.
  auto alert = std::move(currentAlert_);
  alert->setDelegate(nullptr);
  alert->dismissWithClickedButtonIndex(0, false);
}

void LiveBroadcastViewController::letScreenSleep() {
  platform::Application::sharedApplication().setIdleTimerDisabled(false);
}

void LiveBroadcastViewController::restoreStatusBar() {
  auto& app = platform::Application::sharedApplication();
  app.setStatusBarOrientation(int(platform::InterfaceOrientation::Portrait), false);
  app.setStatusBarHidden(false);
  // The status bar's return changes the space left for the root view, so that view is laid out at
  // once rather than at some later pass.
  if (auto* window = MessageBox::applicationWindow()) {
    if (const auto& root = window->rootViewController()) {
      root->view()->setNeedsLayout();
      root->view()->layoutIfNeeded();
    }
  }
}

void LiveBroadcastViewController::pauseVideo() {
  if (auto* model = channelModel()) model->videoLivePause();
  // Empties the content view from the last subview backwards. An empty content view is also what
  // tells viewWillAppear() that there is no preview to pause.
  if (contentView)
    while (!contentView->subviews().empty()) contentView->subviews().back()->removeFromSuperview();
  letScreenSleep();
  setLiveInfoViewHidden(true);
  // The controls return to their look before the programme, with the rear camera and flash-off
  // buttons hidden, and the flashlight mode set below agrees with that. After a resume the user
  // has to press start again.
  for (auto* v : std::initializer_list<platform::View*>{closeButton.get(), titleView.get(), startRecordButton,
                                                        cameraView.get(), flashLightView.get(),
                                                        frontCameraButton.get(), flashOpenButton.get()})
    if (v) v->setHidden(false);
  for (auto* v : std::initializer_list<platform::View*>{stopRecordButton, rearCameraButton.get(),
                                                        flashCloseButton.get()})
    if (v) v->setHidden(true);
  if (auto* model = channelModel()) model->setCameraFlashlightMode(0);
  // A programme started after the pause counts its time from zero.
  recordTimeLong_ = 0;
  hideButtonTimer_ = kHideControlsAfter;
  resetChatThrottle();
  stopFriendHighlight(true);
  stopOneSecondTimer();
}

void LiveBroadcastViewController::resumeVideoLater() {
  // The block holds no ownership, so a pending resume does not keep a closed screen alive; if the
  // screen has gone by then, nothing happens.
  std::weak_ptr<platform::Object> weak = weak_from_this();
  platform::DispatchQueue::main()->after(kResumeDelay, [weak, this] {
    if (weak.lock()) resumeVideo();
  });
}

void LiveBroadcastViewController::resumeVideo() {
  auto* model = channelModel();
  // Every return of the application to the foreground schedules a resume, including those with
  // nothing paused; this test lets such calls end here.
  if (!model || model->liveState() != ChannelModel::kLivePaused) return;
  auto preview = model->videoLiveResume(view()->bounds().size, kMediaQuality);
  // No preview means that the camera did not come back, and the screen is left with a message
  // instead of showing an empty picture.
  if (!preview) {
    dismissSelf();
    MessageBox::errorInWindow("重启摄像头失败!");
    return;
  }
  addPreview(preview);
}

void LiveBroadcastViewController::onDidEnterBackground() {
  platform::assertMainThread();
  auto* model = channelModel();
  // Only a running live is paused; in other states going to the background changes nothing here.
  if (model && model->liveState() == ChannelModel::kLiveLiving) pauseVideo();
}

void LiveBroadcastViewController::onDidBecomeActive() {
  platform::assertMainThread();
  resumeVideoLater();
}

// ---------------------------------------------------------------------------------------------------------
// The service's notices.

void LiveBroadcastViewController::onChannelCanTakeMicChanged() {
  platform::assertMainThread();
  auto* model = channelModel();
  // The notice also comes when the right to take the mic is lost, so the model is asked before
  // joining the queue.
  if (!model || !model->canTakeMic()) return;
  const int result = model->joinMicQueu();
  logInfo(kWho, "join mic result: %d", result);
  if (startRecordButton) startRecordButton->setEnabled(true);
}

void LiveBroadcastViewController::onIncomingCall() {
  platform::assertMainThread();
  stopVideoRecord();
}

void LiveBroadcastViewController::onVideoPunishNotify(const platform::Value& info) {
  platform::assertMainThread();
  const platform::Value& mustStop = info[kChannelVideoPunishParamMustStop];
  // Accepts the flag as a boolean or as a number, where 1 means stop and 0 does not; a missing or
  // differently typed value counts as "no stop".
  if (mustStop.isBool() ? mustStop.asBool() : (mustStop.isNumber() && mustStop.asInt() != 0))
    stopVideoRecord();
  // Read after the possible stop. stopVideoRecord() hides the stop button, so a notice that ends
  // the recording gets the title ending in 0, while one that lets a running programme go on gets
  // the title ending in 1.
  const bool living = stopRecordButton && !stopRecordButton->isHidden();
  const platform::Value& message = info[kChannelVideoPunishParamMessage];
  auto alert = std::make_shared<AlertView>(
      localized(living ? "live_punish_alert_titile1" : "live_punish_alert_titile0"),
      message.isString() ? message.asString() : std::string(), alertDelegate(),
      localized("live_punish_alert_backbutton"),
      std::vector<std::string>{localized("live_punish_alert_detailbutton")});
  alert->setTag(kAlertPunished);
  showAlert(alert);
}

void LiveBroadcastViewController::onVideoLiveTerminated(const platform::Value& info) {
  platform::assertMainThread();
  // The general word for an administrator remains in use when the notice has no uid, the user is
  // unknown or the nick is empty. With the nick "bob" a kick reads "直播结束（你被bob从麦上移除）".
  std::string actor = "管理员";
  const platform::Value& admin = info[kVideoLiveTerminateParamAdminUid];
  if (admin.isNumber()) {
    if (auto users = UserInfoModel::sharedObject()) {
      if (auto user = users->retrieveUserInfo(uint32_t(admin.asInt()))) {
        const auto nick = user->nickName();
        if (nick && !nick->empty()) actor = *nick;
      }
    }
  }
  const platform::Value& reasonValue = info[kVideoLiveTerminateParamTerminateReason];
  const uint32_t reason = reasonValue.isNumber() ? uint32_t(reasonValue.asInt()) : 0;
  std::string text;
  switch (reason) {
    case ChannelModel::kLiveTerminatedTimeOver:
      text = "直播结束（麦序时间已结束)";
      break;
    case ChannelModel::kLiveTerminatedKicked:
      text = "直播结束（你被" + actor + "从麦上移除）";
      break;
    case ChannelModel::kLiveTerminatedQueueCleared:
      text = "直播结束（" + actor + "清空麦序）";
      break;
    default:
      logError(kWho, "Unexptected terminate reason: %d", int(reason));
      text = "未知错误";
      break;
  }
  // The text is complete before the screen is left, and the message goes to the window so that it
  // outlasts the pop.
  dismissSelf();
  MessageBox::errorInWindow(text);
}

void LiveBroadcastViewController::onVideoLiveLinkBroken() {
  platform::assertMainThread();
  dismissSelf();
  MessageBox::errorInWindow("直播中断，请在稳定的网络下重试！");
}

// Does not look at the new state: a login notice of whatever content ends the live.
void LiveBroadcastViewController::handleLoginStateChange() {
  platform::assertMainThread();
  dismissSelf();
  MessageBox::errorInWindow("网络异常，直播中断");
}

// ---------------------------------------------------------------------------------------------------------
// The channel choice table's rows.

void LiveBroadcastViewController::didSelectRowAtIndexPath(platform::TableView& table,
                                                          const platform::IndexPath& path) {
  platform::assertMainThread();
  table.deselectRowAtIndexPath(path, false);
  // Other tables share this delegate, and their rows are merely deselected. While a chosen channel
  // awaits its answer further taps are ignored, so one choice sends one start request.
  if (&table != bondingChannelTable.get() || bondingWaitAck_) return;
  // Checks the row against the present list, which a channel notice may have replaced since the
  // table was drawn.
  if (path.row < 0 || size_t(path.row) >= myChannel_.size()) return;
  const auto& chosen = myChannel_[size_t(path.row)];
  auto info = std::make_shared<VideoLiveInfo>();
  // The chosen channel is used both as the room to bind and as the top channel: a sid of 3001 sets
  // both to 3001, and an absent sid gives 0.
  info->bindRoomId = uint32_t(chosen->sid().value_or(0));
  info->topSid = info->bindRoomId;
  sendStart(info, false);
  scheduleStartTimeout();
  // Stays set until the start succeeds or fails, or the choice is shown again.
  bondingWaitAck_ = true;
  // The cell can be null when its row is not on the screen; then just the mark is skipped, and the
  // request has already gone out.
  if (auto* cell = table.cellForRowAtIndexPath(path)) {
    if (auto* container = cell->contentView()->viewWithTag(999)) {
      for (const auto& v : container->subviews())
        if (auto* image = dynamic_cast<platform::ImageView*>(v.get()))
          image->setImage(platform::imageNamed(kChannelChosenImage));
    }
  }
  // Taken down again by hideWaitingView() when the start result arrives.
  switchToWaitingView("绑定频道中......");
}
