/*
 * Runs the screen of a channel room: it listens to notifications, re-reads the shared channel
 * model and lays the result onto views that may be absent at any moment. refreshChannelData is the
 * centre: it builds the child panels for the room's style, fills the status line and picks the
 * background picture, and many handlers end there or in one of the status-line refreshes. Picture
 * changes can run as a two-part fade that shares currentBgUrl_ and bgAnimated_ with the direct
 * setter. The chat table reads from a snapshot of the model's lines, whose refresh is held back
 * while the user scrolls. Observers, delegates and delayed calls hold the bare controller, so they
 * have to be undone before it goes.
 */
#include "ui/channel/ChannelViewController.h"

#include <algorithm>
#include <cmath>

#include "media/facade/VideoView.h"
#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Application.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Layouts.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/types/channel/ChannelText.h"
#include "service/types/channel/ChannelVideoNotifications.h"
#include "service/http/HTTPCoreKeys.h"
#include "ui/channel/ChannelGiftViewController.h"
#include "ui/channel/ChannelGuideController.h"
#include "ui/channel/ChannelMicqueueViewController.h"
#include "ui/channel/ChannelSpeakerListViewController.h"
#include "ui/channel/ChannelSpeakerViewController.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelUiNotifications.h"
#include "ui/channel/ChannelViewLayouts.h"
#include "ui/channel/EntActivityViewController.h"
#include "ui/channel/InputChannelMessageView.h"
#include "ui/shell/AppModel.h"

namespace {

// The empty second argument is the fallback value handed to the bundle's lookup.
std::string localized(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

ChannelModel& model() { return ChannelModel::sharedObject(); }

// Tells the named pictures that ship with the application from photos on disk. Any other name is
// treated as a file path by setBgImageWithoutAnimation, so a new built-in background has to be
// added here too.
bool isResourcePicture(const std::string& name) {
  return name == ChannelViewController::kFreeBackground || name == ChannelViewController::kChairmanBackground ||
         name == ChannelViewController::kEmptyQueueBackground ||
         name == ChannelViewController::kDefaultMicBabyBackground;
}

// Gives an empty list when there is no current channel info, so callers only test for empty before
// they take front(), which they treat as the head of the queue.
std::vector<uint32_t> queueUids() {
  auto info = model().curChannelInfo();
  return info ? info->micqueueUsers() : std::vector<uint32_t>{};
}

// The background fades end here: each animation carries the room it belongs to, so that one ending after
// the room has gone does nothing.
class BgFadeRelay : public platform::AnimationDelegate {
 public:
  // One relay serves every room and lives until the program ends, so an animation still running
  // when its room is destroyed keeps a valid delegate to call.
  static BgFadeRelay& shared() {
    static BgFadeRelay relay;
    return relay;
  }
  // Travels through the animation as a bare pointer. It is allocated where a fade starts and freed
  // in animationDidStop, so each fade needs a context of its own.
  struct Context {
    // Weak, so that a running fade does not keep a closed room alive.
    std::weak_ptr<platform::ViewController> room;
    bool fadeOut = true;
  };
  void animationDidStop(const std::string&, bool, void* context) override {
    // Ownership is taken before the room is checked, so the context is freed on the early return
    // as well.
    std::unique_ptr<Context> c(static_cast<Context*>(context));
    // The locked pointer also keeps the room alive until the handler called below has returned.
    auto room = std::dynamic_pointer_cast<ChannelViewController>(c->room.lock());
    if (!room) return;
    if (c->fadeOut)
      room->onBgFadeOutEnd();
    else
      room->onBgFadeInEnd();
  }
};

}  // namespace

// The recognizer is made here rather than in viewDidLoad, so the same one can be attached again if
// the view is loaded a second time.
ChannelViewController::ChannelViewController() : platform::ViewController("ChannelViewController") {
  registerChannelViewLayouts();
  imageButtonTapRecognizer_ = std::make_shared<platform::TapGestureRecognizer>();
  imageButtonTapRecognizer_->addTarget(this, [this](platform::GestureRecognizer& tap) { imageBgPressed(&tap); });
  initGifts();
}

// Cuts every path that leads back to this object before the members go: delegates, delayed calls,
// the table's data source and the notification observers. A step that drops a child comes after
// the step that clears its delegate, because something else may still hold the child.
ChannelViewController::~ChannelViewController() {
  releaseGifts();
  hideKeyboardButton_.reset();
  hideGiftViewButton_.reset();
  if (inputView && inputView->myTextField) inputView->myTextField->setDelegate(nullptr);
  tryCloseVideo();
  // The delayed selectors capture a bare this; one left pending would run on a destroyed
  // controller.
  platform::RunLoop::main().cancelPerforms(this);
  if (channelTextTableView) {
    channelTextTableView->setDelegate(nullptr);
    channelTextTableView->setDataSource(nullptr);
  }
  channelTextTableView.reset();
  channelText_.clear();
  if (channelPauseViewController) {
    // Asking isViewLoaded first avoids loading a view merely to remove it.
    if (channelPauseViewController->isViewLoaded()) channelPauseViewController->view()->removeFromSuperview();
    channelPauseViewController->stopRefresh();
    channelPauseViewController->setDelegate(nullptr);
    channelPauseViewController.reset();
  }
  if (inputButtonViewController) inputButtonViewController->setDelegate(nullptr);
  inputButtonViewController.reset();
  dismissKeptAlerts();
  // The observer blocks capture a bare this too, so none may stay registered past this point.
  unobserve();
  currentSpeakerView.reset();
  speakerListView.reset();
  micqueueViewController.reset();
  imageButton.reset();
  if (videoView) videoView->removeFromSuperview();
  videoView.reset();
  messageHeightDict_.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Lifecycle

void ChannelViewController::observe() {
  // Registers everything under this as the key, which lets unobserve drop the whole set with one
  // call. Handlers that need the payload take the notification; the others read the current state
  // from the model, so a late or repeated notification still draws what is true now.
  auto& center = platform::NotificationCenter::defaultCenter();
  using N = const platform::Notification&;
  center.addObserver(this, kNetworkStateChangeBetweenWifiAnd3G,
                     [this](N) { onNetworkStateChangeBetweenWifiAnd3G(); });
  center.addObserver(this, kSubChannelChangedNotification, [this](N n) { onSubChannelChanged(n); });
  center.addObserver(this, kSubChannelDetailChangedNotification, [this](N n) { onSubchannelDetailChanged(n.userInfo); });
  center.addObserver(this, kChannelCanTakeMicChangedNotification, [this](N) { onChannelCanTakeMicChanged(); });
  center.addObserver(this, kChannelUserSpeakingChangedNotification, [this](N) { onChannelUserSpeakingChanged(); });
  center.addObserver(this, kChannelMicqueueChangedNotification, [this](N) { onChannelMicqueueChanged(); });
  center.addObserver(this, kChannelFreeTalkUserListChangedNotification,
                     [this](N) { onChannelFreeTalkUserListChanged(); });
  center.addObserver(this, kChannelSessionCardNotification, [this](N) { refreshMicqueueChannelStatusLabel(); });
  center.addObserver(this, kUserPhotoFetchedNotification, [this](N) { onUserPhotoFetched(); });
  center.addObserver(this, kChannelMicqueueMuteNotification, [this](N) { refreshMicqueueChannelStatusLabel(); });
  center.addObserver(this, kMicqueueSwitchNotification, [this](N) { onMicqueueSwitch(); });
  center.addObserver(this, kChannelTextChangedNotification, [this](N n) { onChannelTextChanged(&n); });
  center.addObserver(this, kChannelMediaOpenedNotification, [this](N) { onChannelMediaOpened(); });
  center.addObserver(this, kChannelVideoStreamArrived, [this](N) { onChannelVideoStreamArrived(); });
  center.addObserver(this, kChannelVideoStatusChangedNotification,
                     [this](N) { onChannelVideoStatusChanged(); });
  center.addObserver(this, platform::kApplicationDidEnterBackgroundNotification,
                     [this](N) { onApplicationDidEnterBackground(); });
  center.addObserver(this, platform::kApplicationDidBecomeActiveNotification,
                     [this](N) { onApplicationDidBecomeActive(); });
  center.addObserver(this, kHTTPCoreNotificationDownloadVipEmotionCompleted,
                     [this](N n) { onVipEmotionDownloaded(n.userInfo); });
  // viewWillDisappear drops this one registration and viewDidAppear puts it back, while the others
  // stay in place when the screen is covered.
  center.addObserver(this, kUIDeviceOrientationChangedNotification,
                     [this](N) { onUiDeviceChangedNotification(); });
  center.addObserver(this, kUserSignatureSleepModeNotification, [this](N n) { onSleepModeNotification(n.userInfo); });
  center.addObserver(this, kUserSignatureSleepModeTimeoutNotification, [this](N) { onSleepModeTimeout(); });
  center.addObserver(this, kChannelVideoQueuePositionNotification, [this](N n) { videoQueuePosChanged(n.userInfo); });
  center.addObserver(this, kChannelOnlineUserCountChangedNotification, [this](N) { channelOnlineUserCountChanged(); });
  // Passes false so that a mic-queue room goes through refreshMicBabyPhoto instead of starting its
  // background over.
  center.addObserver(this, kChannelMyRoleChangedNotification, [this](N) { refreshChannelData(false); });
  // The changed user may be the one on show in any style. Each of the three refreshes checks the
  // room's style first, so at most one of them draws.
  center.addObserver(this, kChannelUserInfoNotfication, [this](N) {
    refreshFreeChannelStatusLabel();
    refreshChairmanChannelStatusLabel();
    refreshMicqueueChannelStatusLabel();
  });
  observeInputAndMenus();
  center.addObserver(this, kChannelKickedByOtherClientNotification, [this](N) { onChannelKicked(); });
  center.addObserver(this, kJoinChannelRejectNotification, [this](N) { onJoinChannelReject(); });
  observeGifts();
  center.addObserver(this, kVideoViewReleasedNotification, [this](N) { onVideoViewReleased(); });
}

void ChannelViewController::unobserve() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// Can run again after viewDidUnload, which is why it sets the background state back to its start
// and registers the observers that the unload removed.
void ChannelViewController::viewDidLoad() {
  platform::assertMainThread();
  if (lockRotate) lockRotate->setHidden(true);
  // Stands in until the channel's style is known; refreshChannelData then chooses the real
  // picture.
  currentBgUrl_ = kFreeBackground;
  bgAnimated_ = false;
  observe();
  if (imageButton) imageButton->addGestureRecognizer(imageButtonTapRecognizer_);
  wireVideoButtons();
  if (menuBgImage) {
    if (auto picture = platform::imageNamed(kMenuBackground)) menuBgImage->setImage(picture->stretchableImage(100, 30));
  }
  if (channelTextTableView) {
    // The controller answers for both row contents and scrolling. The scrolling callbacks are what
    // hold the chat refresh back.
    channelTextTableView->setDataSource(this);
    channelTextTableView->setDelegate(this);
  }
}

void ChannelViewController::viewWillAppear(bool) {
  platform::assertMainThread();
  if (lockRotate) lockRotate->layer().cornerRadius = 3.0f;
  if (inputButtonViewController) inputButtonViewController->initFrameByView(fullScreenVideo_);
  // Taken once, while the stored value is still 0, so later appearances keep the first height even
  // if channelView has been resized since. The fraction is cut off.
  if (normalChannelViewHeight_ == 0 && channelView)
    normalChannelViewHeight_ = static_cast<int>(channelView->frame().size.height);
  // Passing true makes a mic-queue room take the photo of the queue's head directly, without a
  // fade.
  refreshChannelData(true);
  // The jump to the last line is left to the run loop, 0.1 s later, rather than made during this
  // call. It does nothing if no chat lines have been taken by then.
  platform::RunLoop::main().performAfter(
      this, platform::Selector("moveChannelTextTableViewToBottomNoAnimate",
                               [this] { moveChannelTextTableViewToBottomNoAnimate(); }),
      0.1);
  auto& channel = model();
  if (channel.isSuspend())
    doPauseListen();
  else
    refreshVideoBtnState();
  // The icon shows in one case only: voice is disabled and the channel is not suspended.
  if (textDisableIconView) textDisableIconView->setHidden(channel.voiceEnabled() ? true : channel.isSuspend());
  if (channelSwitchPane) channelSwitchPane->setHidden(true);
  channelGuideController = ChannelGuideController::controller();
  if (channelGuideController) view()->addSubview(channelGuideController->view());
  updateSwitchChannelButton();
  updateFavoriteChannelButton();
  tryOpenVideo();
  resumeVideo();
  channel.queryChannelOnlineCount();
  switchFullScreen();
}

void ChannelViewController::viewDidAppear(bool) {
  platform::assertMainThread();
  // The banners play while the room is on screen.
  initGiftFlash();
  auto& center = platform::NotificationCenter::defaultCenter();
  // The first appearance follows viewDidLoad, where observe() has already registered this handler.
  // Removing it before adding keeps a single registration, both then and when the screen comes
  // back after viewWillDisappear.
  center.removeObserver(this, kUIDeviceOrientationChangedNotification);
  center.addObserver(this, kUIDeviceOrientationChangedNotification,
                     [this](const platform::Notification&) { onUiDeviceChangedNotification(); });
}

void ChannelViewController::viewWillDisappear(bool) {
  platform::assertMainThread();
  // Names one notification, so only the orientation handler stops. The other handlers go on
  // running while the screen is covered and must not assume it is visible.
  platform::NotificationCenter::defaultCenter().removeObserver(this, kUIDeviceOrientationChangedNotification);
  if (inputView && inputView->myTextField && inputView->myTextField->isFirstResponder())
    inputView->myTextField->resignFirstResponder();
  stopGiftFlash();
  pauseVideo();
  exitFullScreen();
}

// Drops the views that belong to the layout. After this the view members are null until the next
// load, and this is why methods throughout the class test a view before using it.
void ChannelViewController::releaseLayoutViews() {
  for (auto* v : {&channelView, &titleBgView, &videoBtnView, &textDisableIconView, &sleepModeIconView, &menuView,
                  &channelSwitchPane})
    v->reset();
  titleLabel.reset();
  channelUserCountLabel.reset();
  channelCountImg.reset();
  bgImage.reset();
  bgMaskImage.reset();
  imageButton.reset();
  // The table may outlive this reference through its superview, so it must stop calling the
  // controller before it is let go.
  if (channelTextTableView) {
    channelTextTableView->setDataSource(nullptr);
    channelTextTableView->setDelegate(nullptr);
  }
  channelTextTableView.reset();
  videoBtn.reset();
  videoStateImage.reset();
  videoAnimationImage.reset();
  lockRotate.reset();
  sleepModeLabel.reset();
  for (auto* b : {&sleepButton, &suspendButton, &quitChannelButton, &switchChannelButton, &hideMenuViewButton,
                  &previousChannel, &nextChannelBtn, &favoriteChannelButton, &friendsButton})
    b->reset();
  complainButton.reset();
  menuBgImage.reset();
}

void ChannelViewController::viewDidUnload() {
  platform::assertMainThread();
  releaseLayoutViews();
  currentSpeakerView.reset();
  micqueueViewController.reset();
  if (inputButtonViewController) inputButtonViewController->setDelegate(nullptr);
  // Has to be null for the next load: createViewForChannelInput returns early while a bar exists,
  // and the old bar would not be added to the new view.
  inputButtonViewController.reset();
  // Pairs with observe() in viewDidLoad; without it, a second load would register every handler
  // twice.
  unobserve();
}

// ---------------------------------------------------------------------------------------------------------
// Structure

void ChannelViewController::addSubview(const std::shared_ptr<platform::View>& child) {
  platform::assertMainThread();
  // With no channelView the child is left without a superview and nothing is raised.
  if (!channelView) return;
  channelView->addSubview(child);
  // A newly added child lands on top, so the controls are raised again after each addition. The
  // order of the list matters: menuView is raised last and ends above the others. The casts give
  // the list a single element type.
  for (const std::shared_ptr<platform::View>& v : {std::static_pointer_cast<platform::View>(sleepButton), videoBtnView,
                                                   std::static_pointer_cast<platform::View>(hideMenuViewButton), menuView})
    if (v) channelView->bringSubviewToFront(v.get());
}

// Returns -1 when the channel or its detail has not arrived. Callers compare it with a style
// constant, so they do nothing until the detail is there.
int ChannelViewController::currentStyle() const {
  auto info = model().getChannelInfo(model().sid());
  return info && info->detail() ? info->detail()->style : -1;
}

// Redraws the room from the model's info for the current sid. The flag first matters only to the
// mic-queue style, where it decides between placing the head's photo at once and going through
// refreshMicBabyPhoto.
void ChannelViewController::refreshChannelData(bool first) {
  platform::assertMainThread();
  auto& channel = model();
  auto info = channel.getChannelInfo(channel.sid());
  // Without info there is no style to build panels for, so only the title and count change, and
  // the background and any panels stay as they were.
  if (!info) {
    if (titleLabel) titleLabel->setText(localized("IsLoding"));
    if (channelUserCountLabel) channelUserCountLabel->setHidden(true);
    if (channelCountImg) channelCountImg->setHidden(true);
    return;
  }
  createViewForChannelInput();
  // Info can be present before its name is. The title then keeps the loading text and the count
  // stays hidden, but the panels below are still built.
  const bool named = info->name().has_value();
  if (channelUserCountLabel) channelUserCountLabel->setHidden(!named);
  if (channelCountImg) channelCountImg->setHidden(!named);
  if (titleLabel) titleLabel->setText(named ? *info->name() : localized("IsLoding"));
  refreshTittleCount();
  // Comes before the style switch on purpose: createViewForMicqueueChannel may set the bar back to
  // transparent when the queue list is open.
  if (!needSwitchChannelController_ && inputButtonViewController) inputButtonViewController->view()->setAlpha(1.0f);

  const int style = info->detail() ? info->detail()->style : -1;
  switch (style) {
    case kStyleMicqueue: {
      createViewForMicqueueChannel();
      refreshMicqueueChannelStatusLabel();
      if (first) {
        const auto queue = queueUids();
        std::optional<std::string> photo;
        if (!queue.empty()) photo = ChannelUiModel::sharedObject().getLocalMicqueueBigPhoto(queue.front());
        if (photo) {
          currentBgUrl_ = *photo;
          // Records that a head photo has been shown, so that refreshMicBabyPhoto uses a fade for
          // later ones.
          getFirstMicqueue_ = true;
        } else {
          currentBgUrl_ = kEmptyQueueBackground;
        }
      } else {
        // Set before the call because, with an empty queue, refreshMicBabyPhoto redraws whatever
        // currentBgUrl_ names. Without this line the photo of a user who has left the queue would
        // stay up.
        currentBgUrl_ = kEmptyQueueBackground;
        refreshMicBabyPhoto();
      }
      if (currentSpeakerView) {
        currentSpeakerView->updateFlowerAndTimeCount();
        currentSpeakerView->updateMicqueueBtn(true);
      }
      break;
    }
    case kStyleChairman:
      currentBgUrl_ = kChairmanBackground;
      createViewForChairmanChannel();
      refreshChairmanChannelStatusLabel();
      if (currentSpeakerView) currentSpeakerView->updateMicqueueBtn(false);
      break;
    case kStyleFree:
      currentBgUrl_ = kFreeBackground;
      createViewForFreeChannel();
      refreshFreeChannelStatusLabel();
      if (currentSpeakerView) currentSpeakerView->updateMicqueueBtn(false);
      break;
    // An unknown style builds no panel, and the picture already named in currentBgUrl_ is drawn
    // again.
    default:
      break;
  }
  setBgImageWithoutAnimation(currentBgUrl_);
  tryOpenVideo();
}

void ChannelViewController::createViewForChannelInput() {
  platform::assertMainThread();
  // Makes repeated calls from refreshChannelData harmless: the bar is built once and reused.
  if (inputButtonViewController) return;
  inputButtonViewController = std::make_shared<ChannelInputViewController>();
  inputButtonViewController->setDelegate(this);
  inputButtonViewController->initFrameByView(fullScreenVideo_);
  addSubview(inputButtonViewController->view());
  // The chat table gives up the height of the bar, so it has to be measured again once the bar
  // exists.
  resizeChannelTextView();
}

namespace {
// The speaker panel asks the application's live model for the shown person's follow status and follows
// through it.
void prepareChild(ChannelSpeakerViewController& panel) { panel.setLiveModel(AppModel::sharedObject().liveModel()); }
// The fallback for child types that need no preparation. Overload resolution prefers the plain
// function above for the speaker panel.
template <class T>
void prepareChild(T&) {}

// Creates a child on first need and leaves an existing one alone. prepareChild runs before view()
// is first asked for, so whatever the child needs is set by the time its view is loaded.
template <class T>
void ensureChild(ChannelViewController& room, std::shared_ptr<T>& child) {
  if (child) return;
  child = std::make_shared<T>();
  prepareChild(*child);
  room.addSubview(child->view());
}
}  // namespace

void ChannelViewController::createViewForFreeChannel() {
  platform::assertMainThread();
  ensureChild(*this, currentSpeakerView);
  if (speakerListView) {
    // A list kept from earlier use is reset, while a new one needs no reset.
    speakerListView->resetView();
  } else {
    ensureChild(*this, speakerListView);
    speakerListView->view()->setHidden(false);
  }
  // Exactly one of the two panels is visible: the list while somebody speaks, the single-speaker
  // panel with its status text otherwise.
  const bool anyone = !model().freeStyleSpeakingUserList().empty();
  currentSpeakerView->view()->setHidden(anyone);
  speakerListView->view()->setHidden(!anyone);
  // The queue list has no place in this style but may be left over from a mic-queue room, so it is
  // hidden rather than destroyed, and the speaker row is placed again for its absence.
  if (micqueueViewController) {
    micqueueViewController->view()->setHidden(true);
    micqueueViewController->view()->setAlpha(kQueueListAlpha);
    placeSpeakerRowForVideo();
  }
}

void ChannelViewController::createViewForChairmanChannel() {
  platform::assertMainThread();
  ensureChild(*this, currentSpeakerView);
  currentSpeakerView->view()->setHidden(false);
  // This style shows one speaker at a time, so the free-talk list is hidden whether or not anyone
  // is in it.
  if (speakerListView) speakerListView->view()->setHidden(true);
  if (micqueueViewController) {
    micqueueViewController->view()->setHidden(true);
    micqueueViewController->view()->setAlpha(kQueueListAlpha);
    placeSpeakerRowForVideo();
  }
  if (channelTextTableView) channelTextTableView->setAlpha(1.0f);
}

void ChannelViewController::createViewForMicqueueChannel() {
  platform::assertMainThread();
  ensureChild(*this, currentSpeakerView);
  currentSpeakerView->view()->setHidden(false);
  if (speakerListView) speakerListView->view()->setHidden(true);
  if (!micqueueViewController) {
    ensureChild(*this, micqueueViewController);
    // A new list starts hidden; onMicqueueSwitch is what opens it.
    micqueueViewController->view()->setHidden(true);
    micqueueViewController->view()->setAlpha(kQueueListAlpha);
    if (channelTextTableView) channelTextTableView->setAlpha(1.0f);
  }
  if (channelTextTableView) channelTextTableView->setAlpha(1.0f);
  // The input bar and the queue list exclude each other, so the bar is shown only while the list
  // is hidden. While needSwitchChannelController_ is set, the bar's alpha is left as it is.
  if (micqueueViewController->view()->isHidden()) {
    if (needSwitchChannelController_) return;
    if (inputButtonViewController) inputButtonViewController->view()->setAlpha(1.0f);
  } else if (inputButtonViewController) {
    // Made transparent, not hidden. resizeChannelTextView tests isHidden, so the chat table goes
    // on leaving room for the bar.
    inputButtonViewController->view()->setAlpha(0);
  }
}

void ChannelViewController::createViewForPause(bool showCancelSleepMode) {
  platform::assertMainThread();
  // One pause panel at a time: a second call keeps the first panel and ignores the new
  // showCancelSleepMode.
  if (channelPauseViewController) return;
  channelPauseViewController = std::make_shared<ChannelPauseViewController>();
  channelPauseViewController->setNeedShowCancelSleepMode(showCancelSleepMode);
  channelPauseViewController->setDelegate(this);
  channelPauseViewController->startRefresh();
  const auto& pause = channelPauseViewController->view();
  // Only width and height are replaced, taken from the channel view if there is one; the panel
  // keeps its own origin.
  const platform::Size size = channelView ? channelView->frame().size : view()->frame().size;
  pause->setFrame(platform::Rect(pause->frame().origin.x, pause->frame().origin.y, size.width, size.height));
  // Added to the controller's own view and not through addSubview, so it covers channelView
  // together with the controls that addSubview keeps in front.
  view()->addSubview(pause);
}

void ChannelViewController::onMicqueueSwitch() {
  platform::assertMainThread();
  if (!micqueueViewController) return;
  const auto& list = micqueueViewController->view();
  // Flips the list first; every test of isHidden after this line sees the new state.
  list->setHidden(!list->isHidden());
  auto& loop = platform::RunLoop::main();
  if (list->isHidden()) {
    if (channelTextTableView) channelTextTableView->setAlpha(1.0f);
    if (!needSwitchChannelController_ && inputButtonViewController) inputButtonViewController->view()->setAlpha(1.0f);
    // Closing the list may free the screen for the picture, but only after a delay. Opening it
    // again within that time cancels the call below.
    loop.performAfter(this, platform::Selector("delayHideStatus", [this] { delayHideStatus(); }), kHideStatusDelay);
  } else {
    loop.cancelPerforms(this, "delayHideStatus");
    if (inputButtonViewController) inputButtonViewController->view()->setAlpha(0);
    // The list must lie over the controls that addSubview raised.
    if (channelView) channelView->bringSubviewToFront(list.get());
  }
  placeSpeakerRowForVideo();
}

void ChannelViewController::delayHideStatus() {
  platform::assertMainThread();
  // The conditions are checked when the delay ends and not when it was set, since the title bar,
  // menu or video may have changed meanwhile. A title bar away from y = 0 leaves nothing to do.
  if (!titleBgView || titleBgView->frame().origin.y != 0 || statusBarHidden_) return;
  // The bar gives the picture room only while the anchor's video plays and nothing else is open over it.
  const bool queueListAway =
      micqueueViewController && micqueueViewController->isViewLoaded() && micqueueViewController->view()->isHidden();
  const bool menuAway = !menuView || menuView->isHidden();
  // Takes the same path as a tap on the picture; the null tells the handler that no recognizer is
  // behind it.
  if (queueListAway && menuAway && getAnchorVideoStatus() == ChannelUserVideoStatus::kPlaying) imageBgPressed(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Status lines

std::string ChannelViewController::statusText(int style) const {
  auto& channel = model();
  switch (style) {
    case kStyleFree:
      return localized(channel.takeMicStatus() == 4 ? "VisitorVoiceForbidden" : "FreeChannelSpeak");
    case kStyleChairman:
      return localized("ChairmanVoiceOnly");
    // The order sets the priority: a muted queue hides the other reasons, then comes the user's
    // own lack of permission, and the general invitation is left for last.
    case kStyleMicqueue: {
      auto info = channel.curChannelInfo();
      if (info && info->micqueuInfo() && info->micqueuInfo()->isMute()) return localized("ManagerControlledMic");
      if (channel.checkIfCanJoinMicQueu() == 2) return localized("VisitorCantTakeMic");
      return localized("MicQueueAndEmptyQueue");
    }
    default:
      return {};
  }
}

// Works with incomplete data: if the model does not know the user, the panel still gets the uid
// and picture, with no name and no VIP mark.
void ChannelViewController::showSpeaker(uint32_t uid) {
  if (!currentSpeakerView) return;
  auto user = model().getUserInfo(uid);
  auto picture = ChannelUiModel::sharedObject().getPortraitPhoto(uid, false);
  bool vip = user && user->isVip();
  // The user's own record is asked first, then the grades gathered by the queue list. A user whose
  // record says no but whose grade is 3 is shown as VIP; a grade of 0 is the same as no entry.
  if (!vip && user && micqueueViewController) {
    const auto& grades = micqueueViewController->vipInfo();
    auto it = grades.find(user->uid);
    vip = it != grades.end() && it->second != 0;
  }
  std::optional<std::string> name;
  if (user) name = user->nickname;
  currentSpeakerView->updateWithName(name, picture, uid, vip);
}

void ChannelViewController::refreshFreeChannelStatusLabel() {
  platform::assertMainThread();
  if (currentStyle() != kStyleFree || !currentSpeakerView) return;
  // While somebody speaks the list covers this panel, so its text is left alone.
  // onChannelFreeTalkUserListChanged writes it again when the last speaker stops.
  if (!model().freeStyleSpeakingUserList().empty()) return;
  currentSpeakerView->updateViewStatus(statusText(kStyleFree));
}

void ChannelViewController::refreshChairmanChannelStatusLabel() {
  platform::assertMainThread();
  if (currentStyle() != kStyleChairman || !currentSpeakerView) return;
  const auto& speaking = model().speakingUsers();
  if (!speaking.empty()) {
    // If several people speak, the last entry of the model's list is the one shown.
    showSpeaker(speaking.back());
    currentSpeakerView->updateCurrentSpeakerMask(true);
  } else {
    currentSpeakerView->updateViewStatus(statusText(kStyleChairman));
  }
  currentSpeakerView->updateFlowerAndTimeVisibility(false);
}

// Shows, in this order of preference, someone who is speaking, the head of the queue, or the
// status text.
void ChannelViewController::refreshMicqueueChannelStatusLabel() {
  platform::assertMainThread();
  if (currentStyle() != kStyleMicqueue || !currentSpeakerView) return;
  const auto& speaking = model().speakingUsers();
  const auto queue = queueUids();
  if (!speaking.empty()) {
    const uint32_t speaker = speaking.back();
    showSpeaker(speaker);
    currentSpeakerView->updateCurrentSpeakerMask(true);
    // Flowers and time belong to the head of the queue. With queue {7, 9} and speakers {7, 9},
    // user 9 is shown and they are hidden; with speakers {9, 7}, user 7 is shown and they are
    // visible.
    currentSpeakerView->updateFlowerAndTimeVisibility(!queue.empty() && queue.front() == speaker);
    currentSpeakerView->updateFlowerAndTimeCount();
    return;
  }
  // Nobody is speaking from here on, so the mask goes off even though the head of the queue may
  // still be shown.
  currentSpeakerView->updateCurrentSpeakerMask(false);
  if (!queue.empty()) {
    showSpeaker(queue.front());
    currentSpeakerView->updateFlowerAndTimeVisibility(true);
    currentSpeakerView->updateFlowerAndTimeCount();
  } else {
    currentSpeakerView->updateViewStatus(statusText(kStyleMicqueue));
  }
}

void ChannelViewController::refreshTittleCount() {
  platform::assertMainThread();
  auto info = model().curChannelInfo();
  if (channelUserCountLabel && info) channelUserCountLabel->setText(std::to_string(info->count()));
}

// ---------------------------------------------------------------------------------------------------------
// Chat table frame

void ChannelViewController::resizeChannelTextView() {
  platform::assertMainThread();
  if (!channelTextTableView) return;
  // The chat gets what is left under kChatTop after the activity page above it and the input bar
  // below it. If kChatTop were 100, with a screen of 460, a page of 80 and a bar of 40, y would be
  // 100 + 80 = 180 and the height 460 - 100 - 80 - 40 = 240.
  const platform::Rect app = platform::Screen::mainScreen().applicationFrame();
  float y = kChatTop;
  float height = app.height() - kChatTop;
  if (entActivityViewController && entActivityViewController->isViewLoaded() &&
      !entActivityViewController->view()->isHidden()) {
    const float page = entActivityViewController->view()->frame().size.height;
    y += page;
    height -= page;
  }
  if (inputButtonViewController && inputButtonViewController->isViewLoaded() &&
      !inputButtonViewController->view()->isHidden())
    height -= inputButtonViewController->view()->frame().size.height;
  const platform::Rect frame(0, y, app.width(), height);
  channelTextTableView->setFrame(frame);
  channelTextOrginY_ = y;
  setChannelTextViewFrame(frame);
}

void ChannelViewController::setChannelTextViewFrame(const platform::Rect& frame) {
  platform::assertMainThread();
  if (!channelTextTableView) return;
  // While the user is typing, the frame and the scroll position are both left as they are.
  if (inputView && inputView->myTextField && inputView->myTextField->isFirstResponder()) return;
  auto& table = *channelTextTableView;
  // The old height and offset are read before setFrame, since the sums below need the values from
  // before the change.
  const float h0 = table.frame().size.height;
  const float content = table.contentSize().height;
  const float y0 = table.contentOffset().y;
  table.setFrame(frame);
  // Keeps the lowest visible line in place. Content 500 in a table of 300 at offset 200 ends at
  // 500; shrinking to 200 gives d = -100 and offset 300, which ends at 500 again. Growing back
  // gives 300 - 100 = 200, and the offset is never taken below 0.
  const float d = frame.size.height - h0;
  float y = y0;
  if (d > 0) {
    y = std::max(y0 - d, 0.0f);
  } else if (content > h0) {
    // Content that was already taller than the table moves by the change in height.
    y = y0 - d;
  } else if (content > frame.size.height) {
    // Content that used to fit no longer does, so the table goes to its end: content 250 in a new
    // height of 200 gives offset 50.
    y = content - frame.size.height;
  }
  table.setContentOffset(platform::Point{table.contentOffset().x, y});
}

// ---------------------------------------------------------------------------------------------------------
// Background picture

void ChannelViewController::setBgImageWithoutAnimation(const std::string& name) {
  platform::assertMainThread();
  // Recorded even when there is no image view, so the right picture can be drawn once one exists.
  currentBgUrl_ = name;
  if (!bgImage) return;
  bgImage->setImage(isResourcePicture(name) ? platform::imageNamed(name)
                                            : platform::Image::imageWithContentsOfFile(name));
  // Full opacity undoes what a fade may have left; onBgFadeOutEnd lowers it again for its own use.
  bgImage->setAlpha(1.0f);
}

void ChannelViewController::setBgImageWithAnimation(const std::string& name) {
  platform::assertMainThread();
  // The same picture asked for twice does not flicker.
  if (!currentBgUrl_.empty() && currentBgUrl_ == name) return;
  currentBgUrl_ = name;
  // The name is stored before this test. A request made during a fade-out therefore starts no
  // second animation, yet onBgFadeOutEnd reads the newest name and draws that one.
  if (bgAnimated_ || !bgImage) return;
  auto* context = new BgFadeRelay::Context{sharedController(), true};
  platform::Animations::beginAnimations(kBgFadeAnimation, context);
  platform::Animations::setAnimationBeginsFromCurrentState(true);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  platform::Animations::setAnimationDuration(kBgFadeSeconds);
  platform::Animations::setAnimationDelegate(&BgFadeRelay::shared());
  bgImage->setAlpha(0.1f);
  platform::Animations::commitAnimations();
  // Stays set through both halves of the fade and is cleared in onBgFadeInEnd.
  bgAnimated_ = true;
}

void ChannelViewController::onBgFadeOutEnd() {
  platform::assertMainThread();
  // The picture is swapped while it is nearly transparent, which hides the change. The setter also
  // restores full opacity, so alpha goes back to 0.1 below before the fade-in begins.
  setBgImageWithoutAnimation(currentBgUrl_);
  if (!bgImage) {
    // The image view can be released in the middle of a fade. With no second half to come, the
    // flag has to be cleared here, or no later fade could start.
    bgAnimated_ = false;
    return;
  }
  bgImage->setAlpha(0.1f);
  auto* context = new BgFadeRelay::Context{sharedController(), false};
  platform::Animations::beginAnimations(kBgFadeAnimation, context);
  platform::Animations::setAnimationDuration(kBgFadeSeconds);
  platform::Animations::setAnimationDelegate(&BgFadeRelay::shared());
  bgImage->setAlpha(1.0f);
  platform::Animations::commitAnimations();
}

void ChannelViewController::onBgFadeInEnd() {
  platform::assertMainThread();
  bgAnimated_ = false;
}

void ChannelViewController::refreshMicBabyPhoto() {
  platform::assertMainThread();
  const auto queue = queueUids();
  if (!queue.empty()) {
    auto photo = ChannelUiModel::sharedObject().getLocalMicqueueBigPhoto(queue.front());
    if (photo) {
      // The first photo replaces a built-in picture directly; from then on a change of the queue's
      // head is faded.
      if (getFirstMicqueue_) {
        setBgImageWithAnimation(*photo);
      } else {
        setBgImageWithoutAnimation(*photo);
        getFirstMicqueue_ = true;
      }
    } else {
      // The head has no local photo yet. When one is fetched, onUserPhotoFetched comes through
      // here again.
      setBgImageWithoutAnimation(kEmptyQueueBackground);
    }
  } else {
    setBgImageWithoutAnimation(currentBgUrl_);
  }
  // While a fade runs the picture changes when the fade-out ends.
  if (!bgAnimated_) setBgImageWithoutAnimation(currentBgUrl_);
}

// ---------------------------------------------------------------------------------------------------------
// Notification handlers

void ChannelViewController::onSubChannelChanged(const platform::Notification& n) {
  platform::assertMainThread();
  // The result (0 for success) rides as the object and, the same, under the result key.
  const auto& info = n.userInfo;
  // A payload that is no dictionary or lacks the key counts as a failure, so a missing result is
  // not taken for 0.
  const bool succeeded = info.isDictionary() && info.has(kSubChannelChangedResultKey) &&
                         info[kSubChannelChangedResultKey].asInt() == 0;
  if (succeeded) {
    // The old sub-channel's video goes with its view: the screen may sleep again and the readings stop.
    if (videoView) tryCloseVideo();
    refreshChannelData(false);
  }
  // From here on the steps run after a failed change too: pending ticket text, the gift sheet and
  // the activity page are all dropped.
  updateSwitchChannelButton();
  ticketWillSend_.clear();
  if (channelGiftViewController) {
    if (channelGiftViewController->isViewLoaded()) channelGiftViewController->view()->removeFromSuperview();
    // The sheet may be held elsewhere for a moment longer, so it must not be able to call back
    // after it is released here.
    channelGiftViewController->setDelegate(nullptr);
    channelGiftViewController.reset();
  }
  removeEntActivityView();
}

void ChannelViewController::onSubchannelDetailChanged(const platform::Value& info) {
  platform::assertMainThread();
  if (!info.isDictionary() || !info.has(kSidKey)) return;
  // Detail for other sub-channels is ignored, since only the current one is on screen.
  if (static_cast<uint32_t>(info[kSidKey].asInt()) == model().sid()) refreshChannelData(false);
}

void ChannelViewController::onChannelCanTakeMicChanged() {
  platform::assertMainThread();
  if (currentStyle() == kStyleFree) refreshFreeChannelStatusLabel();
}

void ChannelViewController::onChannelUserSpeakingChanged() {
  platform::assertMainThread();
  switch (currentStyle()) {
    case kStyleMicqueue: refreshMicqueueChannelStatusLabel(); break;
    case kStyleChairman: refreshChairmanChannelStatusLabel(); break;
    case kStyleFree: refreshFreeChannelStatusLabel(); break;
    default: break;
  }
}

void ChannelViewController::onChannelMicqueueChanged() {
  platform::assertMainThread();
  auto& channel = model();
  // A suspended room is left as it is.
  if (channel.isSuspend()) return;
  // An open queue list is closed when the user's position reads 0, and the input bar that
  // onMicqueueSwitch had made transparent comes back with it.
  if (channel.selfPositionInMicqueue() == 0 && micqueueViewController && !micqueueViewController->view()->isHidden()) {
    micqueueViewController->view()->setHidden(true);
    if (channelTextTableView) channelTextTableView->setAlpha(1.0f);
    if (!needSwitchChannelController_ && inputButtonViewController) inputButtonViewController->view()->setAlpha(1.0f);
    placeSpeakerRowForVideo();
  }
  refreshMicqueueChannelStatusLabel();
  // Passes true so that a new head's photo is put up directly.
  refreshChannelData(true);
}

void ChannelViewController::onChannelFreeTalkUserListChanged() {
  platform::assertMainThread();
  // Both panels are needed for the swap; they exist together once createViewForFreeChannel has
  // run.
  if (!currentSpeakerView || !speakerListView) return;
  const bool anyone = !model().freeStyleSpeakingUserList().empty();
  currentSpeakerView->view()->setHidden(anyone);
  speakerListView->view()->setHidden(!anyone);
  if (!anyone) currentSpeakerView->updateViewStatus(statusText(kStyleFree));
}

void ChannelViewController::onUserPhotoFetched() {
  platform::assertMainThread();
  if (model().isSuspend()) return;
  // The fetched photo may belong to the person on the speaker panel, and this call picks the
  // refresh for the room's style.
  onChannelUserSpeakingChanged();
  refreshMicBabyPhoto();
}

void ChannelViewController::onSleepModeNotification(const platform::Value& info) {
  platform::assertMainThread();
  // A payload without the time gives an empty text, which clears the label and not just leaves the
  // old time standing.
  const std::string left = info.isDictionary() && info.has(kSleepModeTimeKey) ? info[kSleepModeTimeKey].asString() : "";
  retitleSleepActionSheet(left);
  if (sleepModeLabel) sleepModeLabel->setText(left);
  if (sleepModeIconView) sleepModeIconView->setHidden(false);
}

// The video's handlers also hold the chat refresh back and let it go again.
void ChannelViewController::onApplicationDidEnterBackground() {
  platform::assertMainThread();
  onUIApplicationDidEnterBackgroundNotification();
}

void ChannelViewController::onApplicationDidBecomeActive() {
  platform::assertMainThread();
  onUIApplicationWillEnterForegroundNotification();
}

// ---------------------------------------------------------------------------------------------------------
// Chat text

void ChannelViewController::scheduleTextRefresh(double seconds) {
  auto& loop = platform::RunLoop::main();
  // A new wait replaces the old one, so at most one is pending and the time counts from the latest
  // scroll.
  loop.cancelPerforms(this, "delayEnableTextRefresh");
  loop.performAfter(this, platform::Selector("delayEnableTextRefresh", [this] { delayEnableTextRefresh(); }), seconds);
}

void ChannelViewController::delayEnableTextRefresh() {
  platform::assertMainThread();
  forbiddenRefreshChannelText_ = false;
  // Catches up on lines that arrived while the refresh was held back. With none waiting, the table
  // is not reloaded and the user's place is kept.
  if (textNotShownExist_) onChannelTextChanged(nullptr);
}

void ChannelViewController::scrollViewWillBeginDragging(platform::ScrollView&) {
  platform::assertMainThread();
  forbiddenRefreshChannelText_ = true;
  // A release still pending from the previous scroll would otherwise let new text move the table
  // under the user's finger.
  platform::RunLoop::main().cancelPerforms(this, "delayEnableTextRefresh");
}

void ChannelViewController::scrollViewDidEndDecelerating(platform::ScrollView&) {
  platform::assertMainThread();
  // Leaves three seconds of quiet for reading before new lines may pull the table to its end.
  scheduleTextRefresh(3.0);
}

void ChannelViewController::scrollChatToRow(int row) {
  if (!channelTextTableView || row < 0) return;
  channelTextTableView->scrollToRowAtIndexPath(platform::IndexPath{0, row}, platform::TableViewScrollPosition::Bottom,
                                               false);
}

// The argument is null when the call comes from delayEnableTextRefresh or after an emotion
// download; it is then handled as text not sent by the user.
void ChannelViewController::onChannelTextChanged(const platform::Notification* n) {
  platform::assertMainThread();
  if ((channelTextTableView && channelTextTableView->isDragging()) || forbiddenRefreshChannelText_) {
    // Remembered and not lost: delayEnableTextRefresh looks at this flag when the hold ends.
    textNotShownExist_ = true;
    return;
  }
  // The snapshot is replaced right before the reload, so row count, heights and cells all describe
  // the same list.
  channelText_ = model().channelTexts();
  channelTextTaken_ = true;
  if (channelTextTableView) channelTextTableView->reloadData();
  textNotShownExist_ = false;
  const bool sendByMe = n && n->userInfo.isDictionary() && n->userInfo.has(kChannelTextSendByMeKey) &&
                        n->userInfo[kChannelTextSendByMeKey].asBool();
  if (sendByMe) {
    if (!channelText_.empty()) scrollChatToRow(static_cast<int>(channelText_.size()) - 1);
  } else if (channelTextTableView) {
    const int rows = channelTextTableView->numberOfRowsInSection(0);
    if (rows > 0) scrollChatToRow(rows - 1);
  }
}

void ChannelViewController::onVipEmotionDownloaded(const platform::Value& info) {
  platform::assertMainThread();
  // A failed download brought nothing new to draw; a successful one reloads the chat so that lines
  // using the emotion are built again.
  if (info.isDictionary() && info.has(kHTTPCoreKeyError)) return;
  onChannelTextChanged(nullptr);
}

void ChannelViewController::moveChannelTextTableViewToBottomNoAnimate() {
  platform::assertMainThread();
  if (channelText_.empty()) return;
  scrollChatToRow(static_cast<int>(channelText_.size()) - 1);
}

int ChannelViewController::numberOfRowsInSection(platform::TableView&, int) {
  platform::assertMainThread();
  // The table can ask for rows before any text notification has come, so the first question takes
  // the snapshot itself. Later ones leave it to onChannelTextChanged.
  if (!channelTextTaken_) {
    channelText_ = model().channelTexts();
    channelTextTaken_ = true;
  }
  return static_cast<int>(channelText_.size());
}

float ChannelViewController::heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= channelText_.size()) return kMissingRowHeight;
  const double now = platform::Clock::current().now();
  // The cache is emptied only when it is both old enough and large enough, so a small cache is
  // kept however old it is.
  if (now - lastTimeClearMessageHeightDict_ > kHeightCacheAge && messageHeightDict_.size() > kHeightCacheSize) {
    messageHeightDict_.clear();
    lastTimeClearMessageHeightDict_ = now;
  }
  const auto& line = *channelText_[static_cast<size_t>(indexPath.row)];
  // Keyed by the text of the line, so repeated messages share one measurement.
  if (auto it = messageHeightDict_.find(line.content); it != messageHeightDict_.end()) return it->second;
  // A throwaway cell in measuring mode is laid out just to learn the height; it never enters the
  // table.
  ChannelTextCell cell;
  cell.text->setOnlyCalcuateHeight(true);
  cell.setupForMsg(line);
  const float height = cell.frame().size.height;
  // A height the cell does not report as real is returned but not stored, so the line is measured
  // again the next time.
  if (cell.text->isRealHeight()) messageHeightDict_[line.content] = std::floor(height);
  return height;
}

std::shared_ptr<platform::TableViewCell> ChannelViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  // An index outside the snapshot gets a blank cell, matching the fixed height that
  // heightForRowAtIndexPath gives it.
  if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= channelText_.size())
    return std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
  auto row = tableView.dequeueReusableCellWithIdentifier(kChatCellIdentifier);
  // The chat cell is built and tagged only for a new row. A reused row already carries one, which
  // is found again by the tag below.
  if (!row) {
    row = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kChatCellIdentifier);
    row->selectionStyle = platform::TableViewCellSelectionStyle::None;
    auto cell = std::make_shared<ChannelTextCell>();
    cell->setTag(kChatCellTag);
    row->contentView()->addSubview(cell);
  }
  auto* cell = dynamic_cast<ChannelTextCell*>(row->contentView()->viewWithTag(kChatCellTag));
  // The cast gives null if the tagged view is missing or of another type, and the row is then
  // returned without text.
  if (cell) {
    const auto& line = *channelText_[static_cast<size_t>(indexPath.row)];
    if (line.myColor) cell->titleColor = *line.myColor;
    cell->setupForMsg(line);
    cell->setDelegate(this);
  }
  return row;
}
