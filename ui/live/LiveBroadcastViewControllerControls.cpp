// The broadcast screen's own controls: camera and flash, the controls hidden during a programme and brought
// back by a tap on the preview, the network indicator, the title row with its editing, and the waiting view.
#include <cstdio>

#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "platform/text/Utf16.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/types/channel/ChannelVideoNotifications.h"
#include "service/link/NetworkInfo.h"
#include "ui/live/LiveBroadcastViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/widgets/MessageBox.h"
#include "utils/timer/TimerUtils.h"

namespace {

// The selector of the indicator's refresh task.
platform::Selector networkTaskSelector(LiveBroadcastViewController* screen) {
  return platform::Selector("handleNetworkStatusRefreshingTask",
                            [screen] { screen->handleNetworkStatusRefreshingTask(); });
}

// A missing button is skipped, so the handlers below need no null checks of their own. The flag is
// inverted on the way: shown true becomes setHidden(false).
void show(const std::shared_ptr<platform::Button>& button, bool shown) {
  if (button) button->setHidden(!shown);
}

}  // namespace

void LiveBroadcastViewController::observeControls() {
  // Both notifications end in the same full redraw of the title row. The handlers hold a bare
  // this, so the registrations must be gone before the screen is destroyed.
  auto& center = platform::NotificationCenter::defaultCenter();
  for (const char* name : {kSubChannelChangedNotification, kSubChannelDetailChangedNotification})
    center.addObserver(this, name, [this](const platform::Notification&) { updateChannelName(); });
}

// ---------------------------------------------------------------------------------------------------------
// Camera and flash: a switch the channel model refuses changes no button.

void LiveBroadcastViewController::onFrontCamareButtonClicked() {
  platform::assertMainThread();
  auto* model = channelModel();
  // The argument 1 selects the front camera and 0 the rear one. The visible button names the
  // camera one can change to, so the front button goes away once the front camera is on.
  if (!model || !model->switchCamera(1)) return;
  show(frontCameraButton, false);
  show(rearCameraButton, true);
  // The front camera has no flash.
  model->setCameraFlashlightMode(0);
  // The result of the flash request is not looked at: the three flash buttons disappear with the
  // front camera in either case.
  show(flashCloseButton, false);
  show(flashAutoButton, false);
  show(flashOpenButton, false);
}

void LiveBroadcastViewController::onRearCameraButtonClicked() {
  platform::assertMainThread();
  auto* model = channelModel();
  if (!model || !model->switchCamera(0)) return;
  show(frontCameraButton, true);
  show(rearCameraButton, false);
  // No flash mode is set here. The change to the front camera already asked for mode 0, so the
  // rear camera comes back offering to open the flash, not to close it.
  show(flashCloseButton, false);
  show(flashOpenButton, true);
}

void LiveBroadcastViewController::onFlashCloseButtonClicked() {
  platform::assertMainThread();
  auto* model = channelModel();
  if (!model || !model->setCameraFlashlightMode(0)) return;
  show(flashCloseButton, false);
  show(flashOpenButton, true);
}

void LiveBroadcastViewController::onFlashAutoButtonClicked() {
  platform::assertMainThread();
  auto* model = channelModel();
  if (!model || !model->setCameraFlashlightMode(2)) return;
  show(flashCloseButton, false);
  show(flashAutoButton, false);
  show(flashOpenButton, true);
}

void LiveBroadcastViewController::onFlashOpenButtonClicked() {
  platform::assertMainThread();
  auto* model = channelModel();
  // Mode 1 turns the flash on and mode 0 turns it off. The close and open buttons swap only after
  // the model accepts, so the visible one offers the opposite of the current mode.
  if (!model || !model->setCameraFlashlightMode(1)) return;
  show(flashCloseButton, true);
  show(flashOpenButton, false);
}

// The two requests are independent: a refused camera change does not stop the flash from being
// turned off, and each pair of buttons follows its own answer.
void LiveBroadcastViewController::selectRearCameraAndFlashOff() {
  auto* model = channelModel();
  if (!model) return;
  if (model->switchCamera(0)) {
    show(frontCameraButton, true);
    show(rearCameraButton, false);
  }
  if (model->setCameraFlashlightMode(0)) {
    show(flashCloseButton, false);
    show(flashOpenButton, true);
  }
}

// While a programme runs, a tap on the preview hides the counting controls at once, or brings hidden ones
// back for another few seconds.
void LiveBroadcastViewController::handleTap() {
  platform::assertMainThread();
  // A recordTimeLong_ of 0 means no programme is running, and the tap is ignored. Both views must
  // exist, because they are hidden and shown together and cameraView alone is asked for the state
  // of the pair.
  if (recordTimeLong_ == 0 || !cameraView || !flashLightView) return;
  const bool hidden = cameraView->isHidden();
  // A tap acts in two states only: visible with the countdown running, and hidden with it at 0.
  // Setting the timer to 0 while hiding is what lets the next tap reach the second branch; the
  // remaining combinations change nothing.
  if (!hidden && hideButtonTimer_ != 0) {
    cameraView->setHidden(true);
    flashLightView->setHidden(true);
    hideButtonTimer_ = 0;
  } else if (hidden && hideButtonTimer_ == 0) {
    cameraView->setHidden(false);
    flashLightView->setHidden(false);
    hideButtonTimer_ = kHideControlsAfter;
  }
}

// ---------------------------------------------------------------------------------------------------------
// The network indicator.

const char* LiveBroadcastViewController::networkStatusImageName(int networkState, int strength) {
  static constexpr const char* kMobile[] = {"3g01.png", "3g02.png", "3g04.png", "3g05.png"};
  static constexpr const char* kWifi[] = {"xinhao_icon01.png", "xinhao_icon01.png", "xinhao_icon02.png",
                                          "xinhao_icon03.png"};
  // The check guards both table lookups, so each table must keep exactly four entries for
  // strengths 0 to 3. State 1 with strength 0 or 1 gives xinhao_icon01.png, state 2 with strength
  // 2 gives 3g04.png, and strength 4 or an unlisted state gives null, which clears the indicator.
  if (strength < 0 || strength > 3) return nullptr;
  switch (networkState) {
    case 2:
      return kMobile[strength];
    case 1:
      return kWifi[strength];
    default:
      return nullptr;
  }
}

void LiveBroadcastViewController::setLiveInfoViewHidden(bool hidden) {
  // A call that changes nothing returns here, so repeated calls neither redraw the indicator nor
  // touch its task.
  if (!liveInfoView || liveInfoView->isHidden() == hidden) return;
  liveInfoView->setHidden(hidden);
  if (hidden) {
    stopNetworkStatusRefreshing();
    return;
  }
  networkState_ = 0;
  networkSignalStrength_ = 0;
  fetchNetworkStatus();
  // The flag is forced because the fetch compares with the zeros just set: a real status of 0 and
  // 0 would count as unchanged, and the image from the last showing would stay. It must be set
  // before the refresh, which consumes it.
  networkStatusChanged_ = true;
  refreshNetworkStatus();
  // The stored id marks a running task, so a second one is not started beside it.
  if (!networkStatusRefreshingTaskId_)
    networkStatusRefreshingTaskId_ =
        TimerUtils::startRepeatedTaskWithDelegate(this, networkTaskSelector(this), kNetworkRefreshInterval);
}

void LiveBroadcastViewController::stopNetworkStatusRefreshing() {
  if (!networkStatusRefreshingTaskId_) return;
  TimerUtils::stopRepeatedTaskWithTaskId(networkStatusRefreshingTaskId_);
  // Clearing the id is what allows the next showing to start the task again. The task calls the
  // screen through a bare pointer, so it must be stopped before the screen goes away.
  networkStatusRefreshingTaskId_.reset();
}

void LiveBroadcastViewController::handleNetworkStatusRefreshingTask() {
  platform::assertMainThread();
  fetchNetworkStatus();
  refreshNetworkStatus();
}

bool LiveBroadcastViewController::networkStatusChanged() {
  platform::assertMainThread();
  // Reading the flag also clears it, so one change leads to one redraw. A second caller would take
  // the change away from refreshNetworkStatus.
  const bool changed = networkStatusChanged_;
  networkStatusChanged_ = false;
  return changed;
}

void LiveBroadcastViewController::fetchNetworkStatus() {
  const int state = NetworkInfo::sharedObject().networkState();
  auto* model = channelModel();
  const int strength = model ? model->getLivingVideoSignalStrength() : 0;
  // The flag is only raised here, never lowered, so a change found by one fetch survives further
  // fetches until a refresh reads it. Without a channel model the strength counts as 0.
  if (state != networkState_ || strength != networkSignalStrength_) networkStatusChanged_ = true;
  networkState_ = state;
  networkSignalStrength_ = strength;
}

void LiveBroadcastViewController::refreshNetworkStatus() {
  // The flag is read first, so a pending change is used up even when the image view is missing.
  if (!networkStatusChanged() || !wifiStatusImg) return;
  const char* name = networkStatusImageName(networkState_, networkSignalStrength_);
  wifiStatusImg->setImage(name ? platform::imageNamed(name) : nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// The title row: the channel's number and the live's name, which the broadcaster may change.

void LiveBroadcastViewController::updateChannelName() {
  platform::assertMainThread();
  auto* model = channelModel();
  if (!model || !channelIDLabel || !titleLabel || !channelNameLabel) return;
  auto info = model->getChannelInfo(model->sid());
  // The field lies over the name label in the same frame, so it is emptied whenever the label is
  // redrawn; otherwise two texts would overlap.
  titleLabel->setText("");
  if (info) {
    char id[32];
    // The longest result is "ID:" with ten digits and the terminator, 14 bytes, well within the
    // buffer.
    std::snprintf(id, sizeof id, "ID:%u", unsigned(model->sid()));
    channelIDLabel->setText(id);
    channelIDLabel->sizeToFit();
    // The width is read after sizeToFit, since the title starts where the number ends. With a
    // width of 60 the number spans 5 to 65 and the title starts at 70; its right edge is 70 +
    // kTitleRowWidth - 60, so it stays at kTitleRowWidth + 10 whatever the number's length.
    const float w = channelIDLabel->frame().size.width;
    channelIDLabel->setFrame(platform::Rect(5, 5, w, 30));
    titleLabel->setFrame(platform::Rect(w + 10, 5, kTitleRowWidth - w, 30));
    channelNameLabel->setFrame(titleLabel->frame());
    channelNameLabel->setText(info->name().value_or(""));
  } else {
    // Until the channel's info is there, the number shrinks to zero width and the title takes the
    // whole row with a localized placeholder.
    titleLabel->setFrame(platform::Rect(5, 5, kTitleRowWidth, 30));
    channelIDLabel->setFrame(platform::Rect(5, 5, 0, 30));
    channelNameLabel->setFrame(titleLabel->frame());
    channelNameLabel->setText(platform::Bundle::mainBundle().localizedStringForKey("IsLoding", ""));
  }
}

bool LiveBroadcastViewController::TitleFieldDelegate::textFieldShouldBeginEditing(
    platform::TextField& field) {
  return screen_.titleFieldShouldBeginEditing(field);
}

bool LiveBroadcastViewController::TitleFieldDelegate::textFieldShouldReturn(platform::TextField& field) {
  return screen_.titleFieldShouldReturn(field);
}

bool LiveBroadcastViewController::titleFieldShouldBeginEditing(platform::TextField& field) {
  auto* model = channelModel();
  if (model && model->getChannelInfo(model->sid()) && channelNameLabel) {
    // The shown name moves from the label into the field, and the label is blanked so that it does
    // not show through. The saved copy later tells titleFieldShouldReturn whether anything was
    // changed.
    oldTitleText_ = channelNameLabel->text();
    field.setText(oldTitleText_);
    channelNameLabel->setText("");
  } else {
    field.setText("");
    oldTitleText_.clear();
  }
  return true;
}

bool LiveBroadcastViewController::titleFieldShouldReturn(platform::TextField& field) {
  if (&field != titleLabel.get()) return true;
  const std::string text = field.text();
  // An unchanged name skips the length check and the request; the code below just puts it back
  // into the label.
  if (text != oldTitleText_) {
    // Length is counted in UTF-16 units, not bytes, and both limits are allowed values. A common
    // Chinese character counts as 1, an emoji outside the basic plane as 2.
    const size_t length = utf16Length(text);
    if (length < kMinTitleLength || length > kMaxTitleLength) {
      MessageBox::warning(kTitleLengthWarning, view().get());
      // Returning before the field gives up focus keeps the typed text in place, so the user can
      // correct it. Nothing has been sent.
      return true;
    }
    auto& center = platform::NotificationCenter::defaultCenter();
    // The earlier registration is dropped first, so repeated submissions leave one handler and one
    // result message each. It is registered before the request goes out, so the answer cannot be
    // missed.
    center.removeObserver(this, kUpdateVideoLiveDescriptionResultNotification);
    center.addObserver(
        this, kUpdateVideoLiveDescriptionResultNotification,
        [this](const platform::Notification& n) { updateVideoLiveDescriptionNotification(n.userInfo); });
    if (auto* model = channelModel()) model->updateVideoLiveDescription(text, std::nullopt);
    switchToWaitingView("正在提交，请稍候");
  }
  field.resignFirstResponder();
  // The label takes the typed name at once, before the answer arrives. The result handler redraws
  // the row from the channel's own data.
  if (channelNameLabel) channelNameLabel->setText(text);
  field.setText("");
  return true;
}

void LiveBroadcastViewController::updateVideoLiveDescriptionNotification(const platform::Value& info) {
  platform::assertMainThread();
  hideWaitingView();
  const platform::Value& result = info[kUpdateVideoLiveDescriptionResultParamResult];
  // Only a numeric 0 is success. A missing or non-numeric result counts as a failure, and asInt is
  // reached only for a number.
  if (!result.isNumber() || result.asInt() != 0) {
    MessageBox::warning("修改失败", view().get());
  } else {
    MessageBox::show("修改成功", view().get());
  }
  // Redrawn either way: after a refusal the channel holds the old name again, and the row must not go on
  // showing the refused one.
  updateChannelName();
}

// ---------------------------------------------------------------------------------------------------------
// The waiting view: one progress overlay over the screen, put on top each time it shows.

void LiveBroadcastViewController::switchToWaitingView(const std::string& text, float yOffset) {
  // The overlay is created on first use with the view's bounds at that moment and then reused, so
  // a later call replaces the text rather than stacking a second overlay.
  if (!hud_) hud_ = std::make_shared<platform::ProgressHud>(view()->bounds());
  // Removing and adding again puts the overlay above any subview added since it was last shown.
  hud_->removeFromSuperview();
  view()->addSubview(hud_);
  hud_->setYOffset(yOffset);
  hud_->setLabelText(text);
  hud_->dimBackground = true;
  hud_->show(true);
}

void LiveBroadcastViewController::switchToWaitingView(const std::string& text) {
  switchToWaitingView(text, 0);
}

void LiveBroadcastViewController::hideWaitingView() {
  // Calling this before any waiting view was shown does nothing.
  if (hud_) hud_->hide(false);
}
