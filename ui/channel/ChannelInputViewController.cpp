/*
 * Lays out and refreshes the channel room's button bar from the shared channel state.
 * Notifications and a repeating timer lead to the refresh methods, which choose the visible
 * buttons from the channel style, the user's place in the speaker queue and the flower count.
 * relayoutViewButtons() then closes the gaps and has the need for the timer decided again. Presses
 * and drags go out to the channel model, the delegate or the notification center. Everything here
 * belongs on the main thread.
 */
#include "ui/channel/ChannelInputViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "service/account/core/AuthModel.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelGiftsNotifications.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/shop/EntModel.h"
#include "ui/channel/ChannelInputLayouts.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelUiNotifications.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/CircleAnimationView.h"
#include "utils/timer/TimerUtils.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kStyleFree = 0;
constexpr int32_t kStyleChairman = 1;
constexpr const char* kRefreshSelector = "refreshButtonView";

// Gives -1 without a current channel or its detail. That matches neither style constant, so the
// ordinary queue checks apply.
int32_t currentStyle() {
  auto info = ChannelModel::sharedObject().curChannelInfo();
  return info && info->detail() ? info->detail()->style : -1;
}

size_t currentQueueLength() {
  auto info = ChannelModel::sharedObject().curChannelInfo();
  return info ? info->micqueueUsers().size() : 0;
}

platform::Rect applicationFrame() { return platform::Screen::mainScreen().applicationFrame(); }

void hide(const std::shared_ptr<platform::View>& view, bool hidden) {
  if (view) view->setHidden(hidden);
}

// A missing outlet counts as hidden, so comparing before and after a refresh sees no change when
// the view is unloaded.
bool isHidden(const std::shared_ptr<platform::View>& view) { return !view || view->isHidden(); }

}  // namespace

ChannelInputViewController::ChannelInputViewController()
    : ChannelInputViewController(AppModel::sharedObject().entModel()) {}

ChannelInputViewController::ChannelInputViewController(std::shared_ptr<EntModel> ent)
    : platform::ViewController("ChannelInputViewController"), ent_(std::move(ent)) {
  // The base class has only been given the layout's name so far; the layout must be registered
  // before the view is first asked for.
  registerChannelInputLayouts();
}

ChannelInputViewController::~ChannelInputViewController() {
  // The observers and the timer's selector capture this as a raw pointer, so both must be gone
  // before the object is.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  stopUpdateTimer();
}

void ChannelInputViewController::viewDidLoad() {
  platform::assertMainThread();
  speakAllowed = true;
  // Read before any full-screen layout clears the background, so that leaving full screen can
  // restore it.
  stripColor_ = view()->backgroundColor();
  hide(giftButton, true);
  observe();
  if (flowerAnimationView) {
    flowerAnimationView->setForegroundImageName(kFlowerImage);
    flowerAnimationView->setBackgroundImageName(kFlowerGreyImage);
  }
  if (micAnimationView) {
    micAnimationView->setForegroundImageName(kMicImage);
    micAnimationView->setBackgroundImageName(kMicWaitingImage);
  }
}

void ChannelInputViewController::viewDidUnload() {
  platform::assertMainThread();
  // Done while the outlet still holds the flower group, because the recogniser is detached through
  // the view it sits on.
  removePanAction();
  inputMessageButton.reset();
  flowerView.reset();
  sendFlowerButton.reset();
  flowerAnimationView.reset();
  flowerCountLabel.reset();
  giftButton.reset();
  speakView.reset();
  speakButton.reset();
  speakLight.reset();
  micAnimationView.reset();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  stopUpdateTimer();
}

// Channel, style and queue changes lay out the whole bar, since they can change which groups show;
// the microphone notifications go only to the speak group.
void ChannelInputViewController::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kSubChannelChangedNotification, [this](const auto&) {
    setGiftButtonHidden(true);
    initFrameByView();
    tryStartUpdateTimer();
  });
  center.addObserver(this, kSubChannelDetailChangedNotification, [this](const auto&) {
    initFrameByView();
    tryStartUpdateTimer();
  });
  center.addObserver(this, kChannelUserSpeakingChangedNotification,
                     [this](const auto&) { refreshSpeakViewStyle(); });
  center.addObserver(this, kChannelMicqueueChangedNotification, [this](const auto&) { initFrameByView(); });
  center.addObserver(this, kChannelCanTakeMicChangedNotification,
                     [this](const auto&) { refreshSpeakViewStyle(); });
  center.addObserver(this, kChannelAvailiableFlowerChangedNofitification,
                     [this](const auto&) { refreshSpeakViewStyle(); });
  center.addObserver(this, kChannelFlowerAppEnableChangedNotification, [this](const auto&) {
    setFlowerviewShowStyle();
    tryStartUpdateTimer();
  });
  center.addObserver(this, kChannelGiftEnabledNotification,
                     [this](const auto&) { setGiftButtonHidden(false); });
}

void ChannelInputViewController::initFrameByView(bool fullScreen) {
  platform::assertMainThread();
  isFullScreen_ = fullScreen;
  initFrameByView();
}

void ChannelInputViewController::switchFullScreen(bool fullScreen) {
  platform::assertMainThread();
  isFullScreen_ = fullScreen;
  platform::Animations::animateWithDuration(0.25, [this] { initFrameByView(); });
}

// The order matters: the bar's own frame, then which groups show, then the chairman rule, then the
// slots. Later steps overrule earlier ones: a guest's flower group shown by setFlowerViewStatus()
// is hidden again when there is no channel node.
void ChannelInputViewController::initFrameByView() {
  platform::assertMainThread();
  auto& channel = ChannelModel::sharedObject();
  auto node = channel.getChannelInfo(channel.sid());
  const auto& root = view();
  if (isFullScreen_) {
    const int orientation = ChannelUiModel::sharedObject().getCurrentDisplayOrientation();
    // An orientation without a case gets the present transform and frame back, so the bar stays
    // where it is.
    root->setTransform(transformToOrientation(orientation, root->transform()));
    root->setFrame(frameToOrientation(orientation, root->frame()));
    hide(inputMessageButton, true);
    // Over the full-screen picture only the buttons show: the strip's ground would hide its edge.
    root->setBackgroundColor(platform::Color::clear());
    if (ent_ && ent_->isHideEntSuitefullScreen()) root->setAlpha(0);
    laidOutFullScreen_ = true;
  } else {
    const platform::Rect app = applicationFrame();
    // Back from full screen the bar shows again. Otherwise it keeps the alpha its room gave it: the room
    // fades it out under the open speaker queue and the channel switcher, and a queue change must not
    // bring it back through them.
    if (laidOutFullScreen_) root->setAlpha(1);
    laidOutFullScreen_ = false;
    root->setTransform(platform::AffineTransform::identity());
    root->setFrame(platform::Rect(0, app.height() - kBarHeight, app.width(), kBarHeight));
    root->setBackgroundColor(stripColor_);
    hide(inputMessageButton, false);
  }
  setFlowerViewStatus();
  if (node) {
    refreshSpeakViewStyle();
    refreshGiftButtonShowStyle();
  } else {
    hide(speakView, true);
    hide(flowerView, true);
    setGiftButtonHidden(true);
  }
  // Comes after the refresh calls because they may just have shown the flower group.
  if (currentStyle() == kStyleChairman) {
    hide(sendFlowerButton, true);
    hide(flowerView, true);
    setGiftButtonHidden(true);
  }
  // Needed even if nothing above asked for it: setFlowerViewStatus() can hide or show the group
  // without placing the buttons again.
  relayoutViewButtons();
}

// Works in portrait coordinates, so in landscape the bar is a column along one side. With a 320 by
// 460 application frame and a bar height of 56, landscape right gives x = 320 - 56 = 264, y = 0,
// width 56 and height 460.
platform::Rect ChannelInputViewController::frameToOrientation(int orientation,
                                                              const platform::Rect& originFrame) const {
  platform::assertMainThread();
  const platform::Rect app = applicationFrame();
  switch (orientation) {
    case kDeviceOrientationPortraitUpsideDown:
      return platform::Rect(0, app.height() - kBarHeight, app.width(), kBarHeight);
    case kDeviceOrientationLandscapeLeft:
      return platform::Rect(0, 0, kBarHeight, app.height());
    case kDeviceOrientationLandscapeRight:
      return platform::Rect(app.width() - kBarHeight, 0, kBarHeight, app.height());
    default:
      return originFrame;
  }
}

// Has to keep the same cases as frameToOrientation(): the quarter turn belongs to the left edge,
// the three-quarter turn to the right one.
platform::AffineTransform ChannelInputViewController::transformToOrientation(
    int orientation, const platform::AffineTransform& originTransform) const {
  platform::assertMainThread();
  switch (orientation) {
    case kDeviceOrientationPortraitUpsideDown:
      return platform::AffineTransform::identity();
    case kDeviceOrientationLandscapeLeft:
      return platform::AffineTransform::rotation(kPi / 2);
    case kDeviceOrientationLandscapeRight:
      return platform::AffineTransform::rotation(3 * kPi / 2);
    default:
      return originTransform;
  }
}

// Packs the shown buttons without gaps. Size and y come from the message button; without it
// nothing is placed, though the timer is still decided. A 320 wide bar with 44 wide buttons has
// slots at 264, 208, 152 and 96; with flowers and gift hidden, the message button takes 264 and
// the speak group 208.
void ChannelInputViewController::relayoutViewButtons() {
  platform::assertMainThread();
  if (inputMessageButton) {
    const platform::Rect frame = view()->frame();
    // In landscape full screen the bar stands upright, so the buttons run along its height.
    const float length = isFullScreen_ ? frame.height() : frame.width();
    const float size = inputMessageButton->frame().width();
    const float y = inputMessageButton->frame().origin.y;
    const float base = length - kSlotBase;
    const float step = size + kSlotGap;
    const float slots[4] = {base + 3 * step, base + 2 * step, base + step, base};
    // Each member takes the next free slot from the far end; a hidden one is placed there but keeps it free.
    size_t next = 0;
    const std::shared_ptr<platform::View> members[4] = {inputMessageButton, flowerView, giftButton,
                                                        speakView};
    for (const auto& member : members) {
      if (!member) continue;
      member->setFrame(platform::Rect(slots[next], y, size, size));
      if (!member->isHidden()) ++next;
    }
  }
  tryStartUpdateTimer();
}

bool ChannelInputViewController::isLoggedInGuest() const {
  auto& auth = AuthModel::sharedObject();
  return auth.loginType() == LoginTypeAnonymous && auth.loggedIn();
}

// The first matching case wins: a free channel hides the group, a logged-in guest gets the bare
// send button whatever the queue, a user with nobody to give to loses the group, and the rest see
// the growing pie or the ready count. The first two cases place the buttons themselves; the others
// leave that to the caller.
void ChannelInputViewController::setFlowerViewStatus() {
  platform::assertMainThread();
  auto& channel = ChannelModel::sharedObject();
  if (currentStyle() == kStyleFree) {
    hide(flowerView, true);
    hide(sendFlowerButton, true);
    if (flowerAnimationView) flowerAnimationView->setMPercent(0);
    hide(flowerAnimationView, true);
    hide(flowerCountLabel, true);
    relayoutViewButtons();
    return;
  }
  if (isLoggedInGuest()) {
    hide(flowerView, false);
    hide(sendFlowerButton, false);
    if (flowerAnimationView) flowerAnimationView->setMPercent(0);
    hide(flowerAnimationView, true);
    hide(flowerCountLabel, true);
    relayoutViewButtons();
    return;
  }
  // Position 0 is the user's own turn, and flowers go to the speaker, so he would be giving to
  // himself; an empty queue has no receiver.
  const bool shown =
      channel.flowerAppEnabled() && channel.selfPositionInMicqueue() != 0 && currentQueueLength() > 0;
  if (!shown) {
    hide(flowerView, true);
    return;
  }
  hide(flowerView, false);
  const double count = channel.flowerCount();
  // Whole numbers are flowers ready to send; below 1 the fraction is the growth of the next one.
  // At 0.37 the pie stands at 37 and the label shows 0; at 3.9 the pie is hidden and the label
  // shows 3.
  if (count < 1) {
    hide(sendFlowerButton, true);
    if (flowerAnimationView) {
      flowerAnimationView->setMPercent(static_cast<int>(count * 100));
      flowerAnimationView->setNeedsDisplay();
    }
    hide(flowerAnimationView, false);
    if (flowerCountLabel) flowerCountLabel->setText("0");
    hide(flowerCountLabel, false);
  } else {
    hide(sendFlowerButton, false);
    if (flowerAnimationView) flowerAnimationView->setMPercent(0);
    hide(flowerAnimationView, true);
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(count));
    if (flowerCountLabel) flowerCountLabel->setText(text);
    hide(flowerCountLabel, false);
  }
}

void ChannelInputViewController::setFlowerviewShowStyle() {
  platform::assertMainThread();
  const bool wasHidden = isHidden(flowerView);
  setFlowerViewStatus();
  // A tick that only moves the count or the pie leaves the slots alone.
  if (wasHidden != isHidden(flowerView)) relayoutViewButtons();
}

void ChannelInputViewController::setSpeakButtonImage() {
  if (!speakButton) return;
  speakButton->setBackgroundImage(
      platform::imageNamed(speakButton->isSelected() ? kMicSpeakingImage : kMicImage),
      platform::ControlStateNormal);
}

// Resets the light and the button, then picks one of three states: the button for a chorus member
// or a user who may take the microphone, the waiting pie for the next in the queue, nothing for
// others. speakAllowed does not hold back a chorus member.
void ChannelInputViewController::refreshSpeakViewStyle() {
  platform::assertMainThread();
  if (!speakView || !speakButton || !speakLight) return;
  auto& channel = ChannelModel::sharedObject();
  // Both are read before the reset below overwrites them: the light flips from its earlier state,
  // and the buttons are placed again only if the group came or went.
  const bool speakWasHidden = speakView->isHidden();
  const bool lightWasHidden = speakLight->isHidden();
  const bool canTakeMic = channel.canTakeMic();
  const bool speaking = channel.isUserSpeaking(ChannelUiModel::sharedObject().myUid());
  bool first = false;
  bool next = false;
  if (currentQueueLength() > 0) {
    const int position = channel.selfPositionInMicqueue();
    first = position == 0;
    next = position == 1;
  }
  speakLight->setHidden(true);
  speakButton->setSelected(false);
  if (isMeInMultiMic() || (canTakeMic && speakAllowed)) {
    speakView->setHidden(false);
    speakButton->setHidden(false);
    hide(micAnimationView, true);
    speakButton->setSelected(speaking);
    if (isMeInMultiMic()) tryStartUpdateTimer();
  } else if (next && speakAllowed) {
    speakView->setHidden(false);
    speakLight->setHidden(true);
    speakButton->setHidden(true);
    hide(micAnimationView, false);
  } else {
    speakView->setHidden(true);
  }
  // For a user at the front who is not speaking, each refresh flips the light, as the timer's tick
  // does in refreshButtonView().
  if (first && !speaking) speakLight->setHidden(!lightWasHidden);
  setSpeakButtonImage();
  if (speakWasHidden != speakView->isHidden()) relayoutViewButtons();
}

void ChannelInputViewController::refreshGiftButtonShowStyle() {
  platform::assertMainThread();
  hide(giftButton, true);
}

void ChannelInputViewController::setGiftButtonHidden(bool hidden) {
  platform::assertMainThread();
  if (!giftButton || giftButton->isHidden() == hidden) return;
  refreshGiftButtonShowStyle();
  relayoutViewButtons();
}

bool ChannelInputViewController::isMeInMultiMic() const {
  platform::assertMainThread();
  const uint32_t me = AuthModel::sharedObject().myUid();
  const auto& chorus = ChannelModel::sharedObject().sessionChorusList();
  return std::find(chorus.begin(), chorus.end(), me) != chorus.end();
}

// One tick of the timer: the flowers first, then the blinking light for the front of the queue and
// chorus members, or the pie for the next in line. It ends by deciding about the timer again, so
// the ticks stop once they are no longer needed.
void ChannelInputViewController::refreshButtonView() {
  platform::assertMainThread();
  setFlowerviewShowStyle();
  auto& channel = ChannelModel::sharedObject();
  const int position = channel.selfPositionInMicqueue();
  if (position == 0 || isMeInMultiMic()) {
    if (speakButton && speakLight && !speakButton->isSelected())
      speakLight->setHidden(!speakLight->isHidden());
  } else if (position == 1) {
    auto info = channel.curChannelInfo();
    // The pie covers at most the last kPieTurnSeconds, thirty by the tests. A 60 s turn with 15 s
    // left gives total 30 and (1 - 15 / 30) * 100 = 50; a 20 s turn with 5 s left gives 75. With
    // more than thirty seconds left, shown equals total and the pie stays at 0. A turn of 0 s
    // gives 0 without dividing.
    const double total = info ? std::min<double>(info->micqueuInfo()->totoalTime, kPieTurnSeconds) : 0;
    const double remain = info ? info->micqueuInfo()->remainTime() : 0;
    const double shown = std::min(std::trunc(total), remain);
    const int percent = total > 0 ? static_cast<int>((1 - shown / total) * 100) : 0;
    if (micAnimationView) {
      micAnimationView->setMPercent(percent);
      if (!isHidden(speakView) && !micAnimationView->isHidden()) micAnimationView->setNeedsDisplay();
    }
  }
  tryStartUpdateTimer();
}

// Ticks are needed by the first two in the queue and wherever flowers are enabled. For a logged-in
// guest the timer is neither started nor stopped here.
void ChannelInputViewController::tryStartUpdateTimer() {
  platform::assertMainThread();
  if (isLoggedInGuest()) return;
  auto& channel = ChannelModel::sharedObject();
  const int position = channel.selfPositionInMicqueue();
  if (position == 0 || position == 1 || channel.flowerAppEnabled()) {
    TimerUtils::startRepeatTimer(kRefreshInterval, this,
                                 platform::Selector(kRefreshSelector, [this] { refreshButtonView(); }));
  } else {
    stopUpdateTimer();
  }
}

// Interval and owner are the same pair that startRepeatTimer() gets, so change both calls
// together.
void ChannelInputViewController::stopUpdateTimer() { TimerUtils::stopRepeatTimer(kRefreshInterval, this); }

void ChannelInputViewController::inputMessagePressed() {
  platform::assertMainThread();
  platform::NotificationCenter::defaultCenter().post(kChannelInputRequestNofitification, nullptr);
}

void ChannelInputViewController::speakButtonPressed() {
  platform::assertMainThread();
  ShellNavigator* navigator = ShellNavigator::current();
  // Without a navigator nothing happens, as for a guest. isGuest() is asked once per tap, which
  // the tests count.
  if (!navigator || navigator->isGuest()) return;
  if (!speakButton) return;
  auto& channel = ChannelModel::sharedObject();
  // The selected state decides between stopping and starting, so it must keep in step with the
  // channel; refreshSpeakViewStyle() sets it from there.
  if (speakButton->isSelected()) {
    channel.stopSpeak();
    speakButton->setSelected(false);
    speakButton->setBackgroundImage(platform::imageNamed(kMicImage), platform::ControlStateNormal);
    return;
  }
  if (!channel.startSpeak()) return;
  speakButton->setSelected(true);
  hide(speakLight, true);
  speakButton->setBackgroundImage(platform::imageNamed(kMicSpeakingImage), platform::ControlStateNormal);
}

void ChannelInputViewController::sendFlowerButtonPressed() {
  platform::assertMainThread();
  if (delegate_) delegate_->flowerButtonPressed();
}

void ChannelInputViewController::giftButtonPressed() {
  platform::assertMainThread();
  if (delegate_) delegate_->giftButtonPressed();
}

void ChannelInputViewController::addPanAction() {
  platform::assertMainThread();
  // Installing twice must not leave two recognisers, or one drag would send the flowers twice.
  removePanAction();
  if (!flowerView) return;
  panRecognizer = std::make_shared<platform::PanGestureRecognizer>();
  panRecognizer->addTarget(this, [this](platform::GestureRecognizer& r) { handlePan(r); });
  flowerView->addGestureRecognizer(panRecognizer);
}

void ChannelInputViewController::removePanAction() {
  platform::assertMainThread();
  if (!panRecognizer) return;
  if (auto* owner = panRecognizer->view()) owner->removeGestureRecognizer(panRecognizer.get());
  panRecognizer.reset();
}

// Posts the bar's origin plus the drag distance and the number of whole flowers as one array. A
// bar at (0, 404) dragged by (-40, -120) reports (-40, 284). With less than one flower ready the
// drag posts and sends nothing.
void ChannelInputViewController::handlePan(platform::GestureRecognizer& recognizer) {
  platform::assertMainThread();
  auto& channel = ChannelModel::sharedObject();
  const double count = channel.flowerCount();
  if (count < 1) return;
  auto* pan = dynamic_cast<platform::PanGestureRecognizer*>(&recognizer);
  if (!pan) return;
  const platform::Point translation = pan->translationInView(view().get());
  const platform::Rect frame = view()->frame();
  const int flowers = static_cast<int>(count);
  platform::Value::Array position{platform::Value(static_cast<double>(frame.origin.x + translation.x)),
                                  platform::Value(static_cast<double>(frame.origin.y + translation.y)),
                                  platform::Value(flowers)};
  auto& center = platform::NotificationCenter::defaultCenter();
  switch (recognizer.state()) {
    case platform::GestureState::Changed:
      center.post(kChannelInputSendFlowerDragPosRefresh, nullptr, platform::Value(std::move(position)));
      break;
    case platform::GestureState::Ended:
    case platform::GestureState::Cancelled:
    case platform::GestureState::Failed:
      // Sending comes before the refresh, so the group is drawn from the count left afterwards;
      // the posted array still carries the number read before sending.
      channel.sendFlower(static_cast<uint32_t>(flowers));
      setFlowerviewShowStyle();
      center.post(kChannelInputSendFlowerDragFlowerEnd, nullptr, platform::Value(std::move(position)));
      break;
    default:
      break;
  }
}
