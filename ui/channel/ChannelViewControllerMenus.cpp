// The room's answers to the user's own handling: the text entry with the keyboard up, the title bar shown
// and hidden by taps on the background, the menu and what it opens, the switch panel pulled up from the end
// of the chat and the steps through the channel switch list, the favourite state, the room's sheets, and
// the channel tickets and long numbers tapped in the chat.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "media/facade/VideoView.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Keyboard.h"
#include "service/types/account/AuthNotifications.h"
#include "service/channel/ChannelCategoryModel.h"
#include "service/channel/ChannelDirectoryNotifications.h"
#include "service/channel/ChannelModel.h"
#include "service/statistics/StatisticModel.h"
#include "service/storage/live/LiveInfo.h"
#include "ui/channel/ChannelFriendsViewController.h"
#include "ui/channel/ChannelMicqueueViewController.h"
#include "ui/channel/ChannelSpeakerViewController.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelUiNotifications.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/channel/InputChannelMessageView.h"
#include "ui/channel/SubChannelViewController.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/MessageBox.h"

namespace {

constexpr const char* kLogTag = "ChannelViewController";
// The room is laid out on a fixed width of 320 points. Most frames below use this constant and not
// the view's own width, so a change here moves the chat, the input line and the title bar
// together.
constexpr float kWidth = 320;
constexpr const char* kFavoriteImage = "btn_favorite_channel.png";
constexpr const char* kFavoritedImage = "btn_favorited_channel.png";
// Indexed by the button the user picks on the sleep sheet, so the order here must match the
// sheet's buttons, and the bound of 3 in clickedButtonAtIndex() must match the length.
constexpr int32_t kSleepMinutes[] = {30, 60, 90};
constexpr const char* kCopiedToast = "复制成功";

std::string localized(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

ChannelModel& model() { return ChannelModel::sharedObject(); }

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A channel ticket's text read as a channel number: digits only, within 32 bits.
std::optional<uint32_t> channelNumber(const std::string& text) {
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no leading space or sign and stops at the first non-digit. "12ab" gives 12
  // with p short of the end and is refused; "4294967295" is accepted, while "4294967296" comes
  // back as out of range.
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
  return value;
}

// A number worth a menu: more than four characters, every one an ASCII digit.
bool isLongNumber(const std::string& text) {
  // There is no upper bound, because the number stays a string all the way to the sheet and the
  // search pages. "1234" is refused and "12345" passes, as does a number too long for 32 bits.
  return text.size() > 4 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The callbacks hold a bare this, with the room as the observer key, so these registrations have
// to end before the room does.
void ChannelViewController::observeInputAndMenus() {
  auto& center = platform::NotificationCenter::defaultCenter();
  using N = const platform::Notification&;
  center.addObserver(this, kChannelInputRequestNofitification, [this](N) { onInputRequestNotification(); });
  center.addObserver(this, platform::kKeyboardWillShowNotification, [this](N n) { keyboardWasShown(n); });
  center.addObserver(this, platform::kKeyboardWillHideNotification, [this](N n) { keyboardWasHidden(n); });
  center.addObserver(this, kChannelSwitchLiveListChangedNotification, [this](N) { updateSwitchChannelButton(); });
  center.addObserver(this, kLoginSucceededNotification, [this](N) { onLoginSucceeded(); });
  center.addObserver(this, kFavoriteCategoryQueriedNotification, [this](N) { onFavoriteChannelRemoteLoaded(); });
}

// ---------------------------------------------------------------------------------------------------------
// Text input and the keyboard

void ChannelViewController::onInputRequestNotification() {
  platform::assertMainThread();
  if (isGuest()) return;
  showInputView();
}

// Only raises the input line and gives it the focus. The layout around the keyboard happens later,
// in keyboardWasShown(), once the platform announces the keyboard.
void ChannelViewController::showInputView() {
  platform::assertMainThread();
  if (ChannelUiModel::sharedObject().isGuest() || !channelView) return;
  if (!inputView) {
    // Built on first use and kept for later ones. It starts with no height at the chat's lower
    // edge, so the keyboard animation makes it rise from there.
    inputView = std::make_shared<InputChannelMessageView>(
        platform::Rect(0, channelView->frame().size.height, kWidth, 0));
    addSubview(inputView);
    if (inputView->myTextField) inputView->myTextField->setDelegate(this);
  }
  channelView->bringSubviewToFront(inputView.get());
  if (inputView->myTextField) inputView->myTextField->becomeFirstResponder();
}

void ChannelViewController::keyboardWasShown(const platform::Notification& n) {
  platform::assertMainThread();
  // Keyboard notifications reach every observer, whichever field asked for the keyboard. Without
  // the first responder check the room would also rearrange itself for a field on another page.
  if (!inputView || !inputView->myTextField || !inputView->myTextField->isFirstResponder() || !channelView) return;
  // Set before the animation, for two readers: keyboardWasHidden() undoes the layout only if this
  // is set, and updateSwitchChannelButton() leaves the switch panel hidden as long as it is.
  keyboardLayout_ = true;
  if (channelSwitchPane) channelSwitchPane->setHidden(true);
  const auto& info = n.userInfo;
  const float k = std::floor(platform::rectFromValue(info[platform::kKeyboardFrameEndUserInfoKey]).height());
  const double duration = info[platform::kKeyboardAnimationDurationUserInfoKey].asDouble(0);
  // The platform gives the curve as a small number, while the animation options carry it from bit
  // 16 upwards, hence the shift by 16 below. A missing value counts as 0, as does a missing
  // duration.
  const auto curve = static_cast<uint32_t>(info[platform::kKeyboardAnimationCurveUserInfoKey].asInt(0));
  const auto live = ChannelUiModel::sharedObject().getCurrentLiveInfo();
  // Video counts as present when the current live has a non-zero id or the anchor's video status
  // is non-zero. Either one is enough to keep the chat view where it is.
  const bool videoLayout = (live && live->liveId().value_or(0) != 0) || getAnchorVideoStatus() != 0;
  // The height without a keyboard is taken from the stored value and not from the current frame,
  // which may already be shrunk when a second notification arrives for a keyboard of another
  // height.
  const float n0 = static_cast<float>(normalChannelViewHeight_);
  std::weak_ptr<platform::ViewController> weak = sharedController();
  platform::Animations::animateWithDuration(
      duration, 0, (curve << 16) | platform::AnimationOptionBeginFromCurrentState,
      [this, weak, k, n0, videoLayout] {
        // The block holds a bare this, so the weak pointer is tried first. Members may be touched
        // only while the room is still alive.
        if (!weak.lock() || !inputView || !channelView) return;
        if (videoLayout) {
          // With video the chat view does not move, so the input line's place is counted straight
          // from n0: at n0 400, k 216 and a line of 40 it starts at 144 and ends at 184, on the
          // keyboard's top edge.
          inputView->setFrame(platform::Rect(0, n0 - kInputLineHeight - k, kWidth, kInputLineHeight));
          return;
        }
        channelView->setFrame(platform::Rect(0, -kChatTop, channelView->frame().size.width, n0 + kChatTop - k));
        if (channelTextTableView)
          channelTextTableView->setFrame(platform::Rect(0, kChatTop, kWidth, n0 - kInputLineHeight - k));
        inputView->setFrame(platform::Rect(0, n0 + kChatTop - k - kInputLineHeight, kWidth, kInputLineHeight));
        if (inputButtonViewController) inputButtonViewController->view()->setHidden(true);
        // Has to follow the new table frame, as the shorter table would otherwise cut off the
        // newest lines.
        moveChannelTextTableViewToBottomNoAnimate();
      },
      nullptr);
  // A clear button over everything above the input line, so that a tap outside the entry closes
  // the keyboard. It lives only while the keyboard is up, and keyboardWasHidden() drops it.
  if (!hideKeyboardButton_) {
    hideKeyboardButton_ = std::make_shared<platform::Button>(platform::Rect());
    hideKeyboardButton_->setBackgroundColor(platform::Color::clear());
    hideKeyboardButton_->setAccessibilityLabel("RoomHideKeyboard");
    hideKeyboardButton_->addTarget(this, platform::Selector("hideKeyboard", [this] { hideKeyboard(); }),
                                   platform::ControlEventTouchUpInside);
    view()->addSubview(hideKeyboardButton_);
  }
  // Set on each notification and not just at creation, so the button follows a keyboard that
  // changes height while it is up.
  hideKeyboardButton_->setFrame(platform::Rect(0, 0, kWidth, view()->frame().size.height - k - kInputLineHeight));
}

void ChannelViewController::keyboardWasHidden(const platform::Notification& n) {
  platform::assertMainThread();
  // Done before the layout check, so the clear button cannot stay behind and swallow taps when the
  // rest of the method is skipped.
  if (hideKeyboardButton_) {
    hideKeyboardButton_->removeFromSuperview();
    hideKeyboardButton_.reset();
  }
  // The platform tells of the keyboard going after the field has given up the keyboard, so the room
  // remembers that it laid itself out around it.
  if (!keyboardLayout_ || !inputView || !channelView) return;
  // Must be cleared before updateSwitchChannelButton() at the end, which does not touch the switch
  // panel while this is set; otherwise the panel would stay hidden after the keyboard has gone.
  keyboardLayout_ = false;
  const double duration = n.userInfo[platform::kKeyboardAnimationDurationUserInfoKey].asDouble(0);
  const auto curve = static_cast<uint32_t>(n.userInfo[platform::kKeyboardAnimationCurveUserInfoKey].asInt(0));
  const float n0 = static_cast<float>(normalChannelViewHeight_);
  std::weak_ptr<platform::ViewController> weak = sharedController();
  platform::Animations::animateWithDuration(
      duration, 0, curve << 16,
      [this, weak, n0] {
        if (!weak.lock() || !inputView || !channelView) return;
        if (inputButtonViewController) inputButtonViewController->view()->setHidden(false);
        channelView->setFrame(platform::Rect(0, 0, channelView->frame().size.width, n0));
        resizeChannelTextView();
        moveChannelTextTableViewToBottomNoAnimate();
        // Reads the chat view's height after it was put back to n0 above, so the input line folds
        // to zero height exactly at the restored lower edge.
        inputView->setFrame(platform::Rect(0, channelView->frame().size.height, kWidth, 0));
      },
      nullptr);
  updateSwitchChannelButton();
}

bool ChannelViewController::textFieldShouldReturn(platform::TextField& field) {
  platform::assertMainThread();
  // Return on an empty field sends nothing. The keyboard is not closed here in either case.
  if (!field.text().empty() && inputView) inputView->clickSend();
  return true;
}

// Only gives up the focus. The platform then announces that the keyboard is going, and
// keyboardWasHidden() restores the layout.
void ChannelViewController::hideKeyboard() {
  platform::assertMainThread();
  if (inputView && inputView->myTextField && inputView->myTextField->isFirstResponder())
    inputView->myTextField->resignFirstResponder();
}

// ---------------------------------------------------------------------------------------------------------
// The title bar

void ChannelViewController::scheduleHideStatus() {
  auto& loop = platform::RunLoop::main();
  // Drops a countdown that is still running, so that a new call starts the full delay again and
  // two can never be pending. The name must be the same as the selector's below, since it is what
  // the cancel goes by.
  loop.cancelPerforms(this, "delayHideStatus");
  loop.performAfter(this, platform::Selector("delayHideStatus", [this] { delayHideStatus(); }), kHideStatusDelay);
}

// Switches the title bar between shown and hidden. stepChannel() passes null to bring the bar back
// without a tap, which also skips the test for the small video.
void ChannelViewController::imageBgPressed(const platform::GestureRecognizer* tap) {
  platform::assertMainThread();
  // A tap on the small second video brings it to the large surface, and the large one's to the small.
  if (tap && videoView && videoView->auxiliaryVideoDevice() && videoView->auxiliaryVideoDevice()->wrapperView()) {
    const auto& surface = videoView->auxiliaryVideoDevice()->wrapperView();
    const platform::Point at = tap->locationInView(surface.get());
    const platform::Size size = surface->bounds().size;  // its own coordinates, turned or not
    // The edges themselves do not count as a hit. A hit swaps the videos and returns, so the same
    // tap does not move the title bar as well.
    if (at.x > 0 && at.x < size.width && at.y > 0 && at.y < size.height) {
      videoView->switchVideoView();
      return;
    }
  }
  if (!titleBgView) return;
  // The frame tells where the bar is heading, the flag where it last came to rest. At rest and
  // shown, y is 0, hide is true and the flag false, so the tap goes through. While the bar is
  // sliding out, y is no longer 0, so hide is false like the flag, and the tap is dropped below.
  const bool shown = titleBgView->frame().origin.y == 0;
  // In full screen video a hidden bar stays hidden; one that is still shown may be hidden.
  if (!shown && fullScreenVideo_) return;
  const bool hide = shown;
  // The flag changes only when an animation ends, so a tap during one asks for what is already coming.
  if (hide == statusBarHidden_) return;
  if (hide && micqueueViewController && !micqueueViewController->view()->isHidden()) onMicqueueSwitch();
  placeSpeakerRowForVideo();
  std::weak_ptr<platform::ViewController> weak = sharedController();
  platform::Animations::animateWithDuration(
      kTitleBarSeconds, 0, platform::AnimationOptionCurveEaseInOut | platform::AnimationOptionBeginFromCurrentState,
      [this, hide] {
        const float alpha = hide ? 0.0f : 1.0f;
        titleBgView->setFrame(platform::Rect(0, hide ? -kTitleBarHeight : 0, kWidth, kTitleBarHeight));
        titleBgView->setAlpha(hide ? 0.0f : 0.5f);
        for (const auto& v : {videoBtnView, sleepModeIconView, textDisableIconView})
          if (v) v->setAlpha(alpha);
        // The speaker row moves with the bar, folding to no height at kChatTop or opening to 60
        // points at 180. A hidden row is left as it is.
        if (currentSpeakerView && !currentSpeakerView->view()->isHidden())
          currentSpeakerView->view()->setFrame(hide ? platform::Rect(0, kChatTop, kWidth, 0)
                                                    : platform::Rect(0, 180, kWidth, 60));
      },
      [weak](bool) {
        // The completion holds only a weak pointer, so an animation that ends after the room has
        // gone does nothing. The cast is needed because sharedController() hands out the base
        // type.
        if (auto room = std::dynamic_pointer_cast<ChannelViewController>(weak.lock()))
          room->statusBarHideShowAnimationEnd();
      });
  // Only a bar that has just been shown gets a countdown to hide again.
  if (!hide) scheduleHideStatus();
}

void ChannelViewController::statusBarHideShowAnimationEnd() {
  platform::assertMainThread();
  // Taken from the frame and not from the animation's direction, so the flag matches the place
  // where the bar really stopped. Until this runs, imageBgPressed() compares against the old
  // value.
  statusBarHidden_ = titleBgView && titleBgView->frame().origin.y != 0;
}

// ---------------------------------------------------------------------------------------------------------
// The menu

void ChannelViewController::titlePressed() {
  platform::assertMainThread();
  if (menuView && menuView->isHidden())
    showMenuView();
  else
    hideMenuView();
}

void ChannelViewController::showMenuView() {
  platform::assertMainThread();
  if (fullScreenVideo_ || !menuView || !menuView->isHidden()) return;
  auto& channel = model();
  // Worked out anew at each opening, as these states can change while the menu is closed. One
  // limit is enough: with voice on but text off, the button shows as selected.
  if (suspendButton)
    suspendButton->setSelected(channel.isSuspend() || !channel.textEnabled() || !channel.voiceEnabled());
  if (sleepButton) sleepButton->setSelected(ChannelUiModel::sharedObject().sleepModeActive());
  // What is changed between begin and commit belongs to this one animation, so both calls have to
  // stay on the same path, with no return between them.
  platform::Animations::beginAnimations(kShowMenuAnimation);
  platform::Animations::setAnimationDuration(kMenuSeconds);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  platform::Animations::setAnimationBeginsFromCurrentState(true);
  menuView->setHidden(false);
  if (hideMenuViewButton) {
    hideMenuViewButton->setEnabled(true);
    hideMenuViewButton->setHidden(false);
  }
  platform::Animations::commitAnimations();
  // The title bar must not slide away under an open menu. hideMenuView() starts the countdown
  // again.
  platform::RunLoop::main().cancelPerforms(this, "delayHideStatus");
}

void ChannelViewController::hideMenuView() {
  platform::assertMainThread();
  if (fullScreenVideo_ || !menuView || menuView->isHidden()) return;
  platform::Animations::beginAnimations(kHideMenuAnimation);
  platform::Animations::setAnimationDuration(kMenuSeconds);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  menuView->setHidden(true);
  if (hideMenuViewButton) {
    hideMenuViewButton->setEnabled(false);
    hideMenuViewButton->setHidden(true);
  }
  platform::Animations::commitAnimations();
  scheduleHideStatus();
}

// For when a page or sheet is about to cover the room: no animation, no check for full screen
// video, and the title bar's countdown is not started again.
void ChannelViewController::closeMenuAtOnce() {
  if (menuView) menuView->setHidden(true);
  if (hideMenuViewButton) {
    hideMenuViewButton->setEnabled(false);
    hideMenuViewButton->setHidden(true);
  }
}

// ---------------------------------------------------------------------------------------------------------
// The chat's scrolling and the switch panel pull

void ChannelViewController::scrollViewWillBeginDecelerating(platform::ScrollView&) {
  platform::assertMainThread();
  // Takes back a text refresh still waiting under this name, so it does not fire while the chat is
  // coasting after a flick.
  platform::RunLoop::main().cancelPerforms(this, "delayEnableTextRefresh");
}

void ChannelViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
  platform::assertMainThread();
  // Only movement under the user's finger drags the panel along. Scrolling caused by code would
  // otherwise fight the animations that open and close the panel.
  if (!scrollView.isDragging() || !channelSwitchPane || channelSwitchPane->isHidden() || !channelTextTableView) return;
  const float height = scrollView.frame().size.height;
  const float content = scrollView.contentSize().height;
  const float offset = scrollView.contentOffset().y;
  // How far the chat is pulled past its end. With a height of 300 and content of 500, an offset of
  // 230 gives 30. Content shorter than the view has no end to reach, so there the offset itself is
  // the pull. Negative values become 0, which keeps the panel from sinking below the table.
  const float over = content >= height ? std::max(0.0f, offset + height - content) : std::max(0.0f, offset);
  platform::Rect frame = channelSwitchPane->frame();
  frame.origin.y = channelTextTableView->frame().origin.y + channelTextTableView->frame().size.height - over;
  channelSwitchPane->setFrame(frame);
}

void ChannelViewController::scrollViewDidEndDragging(platform::ScrollView& scrollView, bool) {
  platform::assertMainThread();
  if (channelSwitchPane && !channelSwitchPane->isHidden()) {
    const float over =
        scrollView.contentOffset().y + scrollView.frame().size.height - scrollView.contentSize().height;
    if (over >= kSwitchPanePull)
      showSwitchChannelPanel();
    else
      hideSwitchChannelPanel();
  }
  // Runs whether or not there is a panel. If the chat goes on coasting,
  // scrollViewWillBeginDecelerating() can still cancel the wait.
  scheduleTextRefresh(kTextRefreshDelay);
}

void ChannelViewController::showSwitchChannelPanel() {
  platform::assertMainThread();
  if (!channelView || !channelTextTableView || !channelSwitchPane) return;
  const platform::Rect table = channelTextTableView->frame();
  // A clear button over the chat that closes the open panel when tapped. It is made once per
  // opening, and hideSwitchChannelPanel() removes it.
  if (!hiddenSwitchPane_) {
    hiddenSwitchPane_ = std::make_shared<platform::Button>(platform::Rect());
    hiddenSwitchPane_->setBackgroundColor(platform::Color::clear());
    hiddenSwitchPane_->setAccessibilityLabel("RoomHideSwitchPanel");
    hiddenSwitchPane_->addTarget(this, platform::Selector("onHidePaneClicked", [this] { onHidePaneClicked(); }),
                                 platform::ControlEventTouchUpInside);
  }
  // Stops kSwitchPanePull short of the table's end, so the strip at the bottom is not covered by
  // the button.
  hiddenSwitchPane_->setFrame(platform::Rect(0, table.origin.y, kWidth, table.size.height - kSwitchPanePull));
  // The menu's own clear button has to stay above this one, or taps meant to close the menu would
  // close the panel instead. Inserting below it works only if both have the same parent.
  if (hideMenuViewButton && hideMenuViewButton->superview() == channelView.get())
    channelView->insertSubviewBelowSubview(hiddenSwitchPane_, hideMenuViewButton.get());
  else
    channelView->addSubview(hiddenSwitchPane_);
  needSwitchChannelController_ = true;
  const float paneY = channelView->frame().size.height - kSwitchPanePull;
  platform::Animations::animateWithDuration(kSwitchPaneSeconds, [this, paneY] {
    // The inset lets the last chat lines scroll clear of the panel instead of resting behind it.
    if (channelTextTableView) channelTextTableView->setContentInset(platform::EdgeInsets{0, 0, kSwitchPanePull, 0});
    if (channelSwitchPane) {
      platform::Rect frame = channelSwitchPane->frame();
      frame.origin.y = paneY;
      channelSwitchPane->setFrame(frame);
    }
    // Uses the alpha, while the keyboard code uses the hidden flag. The two do not undo each
    // other, so a keyboard closing does not bring the buttons back over an open panel.
    if (inputButtonViewController) inputButtonViewController->view()->setAlpha(0);
  });
}

// Also called after a pull that was too short, when the panel never opened. It then just slides
// the panel back below the chat's edge, and there is no clear button to remove.
void ChannelViewController::hideSwitchChannelPanel() {
  platform::assertMainThread();
  needSwitchChannelController_ = false;
  const float paneY = channelView ? channelView->frame().size.height : 0;
  platform::Animations::animateWithDuration(kSwitchPaneSeconds, [this, paneY] {
    if (channelTextTableView) channelTextTableView->setContentInset(platform::EdgeInsets{0, 0, 0, 0});
    if (channelSwitchPane) {
      platform::Rect frame = channelSwitchPane->frame();
      frame.origin.y = paneY;
      channelSwitchPane->setFrame(frame);
    }
    if (inputButtonViewController) inputButtonViewController->view()->setAlpha(1.0f);
  });
  // Removed at once and not at the end of the animation, so the chat takes touches again straight
  // away.
  if (hiddenSwitchPane_) {
    hiddenSwitchPane_->removeFromSuperview();
    hiddenSwitchPane_.reset();
  }
}

// ---------------------------------------------------------------------------------------------------------
// Next and previous channel

void ChannelViewController::nextChannelPressed() {
  platform::assertMainThread();
  auto* navigator = ShellNavigator::current();
  // The video is stopped before the step is tried, and stepChannel() reopens it if the step does
  // not start. Without a navigator the step counts as not started.
  stopVideoOnly();
  stepChannel(navigator && navigator->joinNextChannel());
}

void ChannelViewController::previousChannelPressed() {
  platform::assertMainThread();
  auto* navigator = ShellNavigator::current();
  stopVideoOnly();
  stepChannel(navigator && navigator->joinLastChannel());
}

void ChannelViewController::stepChannel(bool started) {
  if (started) {
    clearPreviousChannelUiStatus();
    // A countdown left from the previous channel must not hide the bar just as the new one
    // appears. If the bar was already hidden, the call below shows it and starts a fresh
    // countdown.
    platform::RunLoop::main().cancelPerforms(this, "delayHideStatus");
    if (titleBgView && titleBgView->frame().origin.y != 0) imageBgPressed(nullptr);
  } else {
    tryOpenVideo();  // the step's video, closed before it, comes back
  }
  // A failed step keeps the room as it is.
  updateSwitchChannelButton();
}

// One direction is enough for the panel: with only a next channel to join, the panel is available
// and just the previous button is disabled.
void ChannelViewController::updateSwitchChannelButton() {
  platform::assertMainThread();
  auto& ui = ChannelUiModel::sharedObject();
  const bool last = ui.lastChannelJoinable();
  const bool next = ui.nextChannelJoinable();
  if (previousChannel) previousChannel->setEnabled(last);
  if (nextChannelBtn) nextChannelBtn->setEnabled(next);
  // The panel waits below the chat while the list has a step to offer; the keyboard keeps it away.
  if (channelSwitchPane && !keyboardLayout_) channelSwitchPane->setHidden(!(last || next));
}

// Resets only what is drawn. Sleep mode and the text setting are not changed here, just their
// icons.
void ChannelViewController::clearPreviousChannelUiStatus() {
  platform::assertMainThread();
  setBgImageWithoutAnimation(kFreeBackground);
  if (sleepModeIconView) sleepModeIconView->setHidden(true);
  if (textDisableIconView) textDisableIconView->setHidden(true);
}

// ---------------------------------------------------------------------------------------------------------
// Favourites

void ChannelViewController::onFavoriteChannelPressed() {
  platform::assertMainThread();
  auto& channel = model();
  const uint32_t top = channel.topSid();
  // Comes before the early returns, so the button's background is cleared for guests and owners
  // too.
  if (favoriteChannelButton) favoriteChannelButton->setBackgroundColor(platform::Color::clear());
  if (isGuest()) return;
  if (channel.myRole() == ChannelCategoryModel::kOwnerRole) {
    MessageBox::warning(localized("favorite_own_channel_forbidden"));
    return;
  }
  auto& category = ChannelCategoryModel::sharedObject();
  // Adds or removes by the present state, using the channel id read once above. The button's title
  // and picture are not changed here; updateFavoriteChannelButton() does that when the favourites
  // have been queried.
  if (category.isMyFavoriteChannel(top)) {
    category.removeFavorite(top);
    StatisticModel::sharedObject().clickReport(kClickRemoveFavorite);
  } else {
    category.addFavorite(top);
    StatisticModel::sharedObject().clickReport(kClickAddFavorite);
  }
}

void ChannelViewController::updateFavoriteChannelButton() {
  platform::assertMainThread();
  if (!favoriteChannelButton) return;
  const bool favorite = ChannelCategoryModel::sharedObject().isMyFavoriteChannel(model().topSid());
  favoriteChannelButton->setTitle(localized(favorite ? "favorited_channel" : "favorite_channel"),
                                  platform::ControlStateNormal);
  favoriteChannelButton->setImage(platform::imageNamed(favorite ? kFavoritedImage : kFavoriteImage),
                                  platform::ControlStateNormal);
}

void ChannelViewController::onLoginSucceeded() {
  platform::assertMainThread();
  // The answer is picked up through kFavoriteCategoryQueriedNotification, which leads to
  // onFavoriteChannelRemoteLoaded().
  ChannelCategoryModel::sharedObject().queryFavorite();
}

void ChannelViewController::onFavoriteChannelRemoteLoaded() {
  platform::assertMainThread();
  updateFavoriteChannelButton();
}

// ---------------------------------------------------------------------------------------------------------
// Pages and sheets opened from the menu

void ChannelViewController::onChannelUserPressed() {
  platform::assertMainThread();
  closeMenuAtOnce();
  if (auto* navigator = ShellNavigator::current())
    navigator->pushViewControllerFromBottom(std::make_shared<ChannelFriendsViewController>());
}

void ChannelViewController::onSubChannelPressed() {
  platform::assertMainThread();
  if (switchChannelButton) switchChannelButton->setBackgroundColor(platform::Color::clear());
  closeMenuAtOnce();
  if (auto* navigator = ShellNavigator::current())
    navigator->pushViewControllerFromBottom(std::make_shared<SubChannelViewController>());
}

void ChannelViewController::complainButtonPressed() {
  platform::assertMainThread();
  closeMenuAtOnce();
  // Kept in a member because clickedButtonAtIndex() recognises this sheet by its address and not
  // by its title.
  complainActionSheet = std::make_shared<platform::ActionSheet>(
      kComplainSheetTitle, this, localized("cancel"), "",
      std::vector<std::string>{"政治、色情等非法内容", "低俗擦边"});
  complainActionSheet->showInView(view().get());
}

// ---------------------------------------------------------------------------------------------------------
// The sheets

void ChannelViewController::clickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  platform::assertMainThread();
  const std::string title = sheet.title();
  const bool cancel = index == sheet.cancelButtonIndex();
  auto& ui = ChannelUiModel::sharedObject();
  if (title == kSleepTimeSheetTitle) {
    if (cancel) {
      hideMenuView();
    } else if (index >= 0 && index < 3 && !ui.sleepModeActive()) {
      // Minutes times 60: the second button, index 1, gives 60 * 60 = 3600. If sleep mode is
      // already active the choice is ignored.
      ui.activeSleepMode(kSleepMinutes[index] * 60);
      if (sleepButton) sleepButton->setSelected(true);
      if (sleepModeIconView) sleepModeIconView->setHidden(false);
      hideMenuView();
    }
  }
  // Any button but cancel ends the running sleep mode. Cancel leaves both the mode and the menu as
  // they are.
  if (startsWith(title, kSleepActiveSheetPrefix) && !cancel) {
    ui.cancelSleepMode();
    if (sleepModeIconView) sleepModeIconView->setHidden(true);
    if (sleepButton) sleepButton->setSelected(false);
    hideMenuView();
  }
  if (startsWith(title, kListenModeSheetPrefix)) onListenModeSheetClicked(sheet, index);

  if (complainActionSheet && &sheet == complainActionSheet.get()) {
    // No report leaves the phone, so the user is told nothing that would say one was made.
    if (!cancel) logInfo(kLogTag, "complaint about channel %u: %s", model().topSid(), sheet.buttonTitleAtIndex(index).c_str());
  } else if (urlActionSheet && &sheet == urlActionSheet.get()) {
    // The number is copied out before the member is cleared, since the cases below still need it.
    // The reset may release the sheet itself, so sheet must not be used after it; cancel was
    // worked out earlier for that reason.
    const std::string number = trackingURL_;
    trackingURL_.clear();
    urlActionSheet.reset();
    auto* navigator = ShellNavigator::current();
    // Cancel becomes -1 and falls to the default whatever index the platform gives it. The cases
    // 0, 1 and 2 follow the button order set in showOperationMenu().
    switch (cancel ? -1 : index) {
      case 0:
        platform::Pasteboard::generalPasteboard().setString(number);
        MessageBox::show(kCopiedToast);
        break;
      case 1:
        if (navigator) navigator->switchToSearchFriendViewWithSearchID(number);
        break;
      case 2:
        if (navigator) navigator->switchToSearchGroupViewWithSearchID(number);
        break;
      default:
        break;
    }
  }
}

void ChannelViewController::onListenModeSheetClicked(platform::ActionSheet& sheet, int index) {
  platform::assertMainThread();
  if (index == sheet.cancelButtonIndex()) {
    hideMenuView();
    return;
  }
  switch (index) {
    case 0:
      doPauseListen();
      sheet.dismissWithClickedButtonIndex(sheet.cancelButtonIndex(), true);
      hideMenuView();
      StatisticModel::sharedObject().setChannelDisableType(kModeListenPaused);
      break;
    case 1:
      toggleText();
      break;
    case 2:
      toggleVoice();
      break;
    default:
      break;
  }
}

void ChannelViewController::toggleText() {
  auto& channel = model();
  const bool on = !channel.textEnabled();
  channel.setTextEnabled(on);
  if (suspendButton) suspendButton->setSelected(true);
  hideMenuView();
  auto& statistics = StatisticModel::sharedObject();
  // Asks the model again instead of trusting the value just sent, so the statistics report the
  // state it really took. The same mode constant serves both calls: enabling means leaving "text
  // off", disabling means entering it.
  if (channel.textEnabled())
    statistics.setChannelEnableType(kModeTextOff);
  else
    statistics.setChannelDisableType(kModeTextOff);
}

void ChannelViewController::toggleVoice() {
  auto& channel = model();
  channel.setVoiceEnabled(!channel.voiceEnabled());
  const bool on = channel.voiceEnabled();
  // The icon shows only when voice is off and the channel is not suspended. With voice on it is
  // hidden; with voice off and the channel suspended it is hidden as well.
  if (textDisableIconView) textDisableIconView->setHidden(on ? true : channel.isSuspend());
  if (suspendButton) suspendButton->setSelected(true);
  hideMenuView();
  auto& statistics = StatisticModel::sharedObject();
  if (on)
    statistics.setChannelEnableType(kModeVoiceOff);
  else
    statistics.setChannelDisableType(kModeVoiceOff);
}

// ---------------------------------------------------------------------------------------------------------
// Tickets and numbers tapped in the chat

void ChannelViewController::channelTextCellDidClickChannelTicket(ChannelTextCell&, const std::string& ticket) {
  platform::assertMainThread();
  const auto sid = channelNumber(ticket);
  // A ticket that is not a plain number ends here, before the click is counted, so the statistics
  // hold only tickets that could be followed.
  if (!sid) return;
  StatisticModel::sharedObject().clickReport(kClickChannelTicket);
  if (auto* navigator = ShellNavigator::current()) navigator->trackJoinChannel(*sid, model().topSid());
}

void ChannelViewController::channelTextCellDidClickedURL(ChannelTextCell&, const std::string& url) {
  platform::assertMainThread();
  if (!isLongNumber(url)) return;
  // The sheet does not carry the number, so it waits here until clickedButtonAtIndex() reads and
  // clears it. It must be set before the sheet is shown.
  trackingURL_ = url;
  showOperationMenu();
}

void ChannelViewController::showOperationMenu() {
  platform::assertMainThread();
  // A sheet that has not been answered yet is used again. That works because the number lives in
  // trackingURL_, so the old sheet acts on the newest number tapped.
  if (!urlActionSheet)
    urlActionSheet = std::make_shared<platform::ActionSheet>(
        "", this, localized("cancel"), "", std::vector<std::string>{"复制", "添加好友", "添加群"});
  platform::View* window = view() ? view()->window() : nullptr;
  // A view that is not on screen has no window, and then the sheet is left to find its own.
  if (window)
    urlActionSheet->showInView(window);
  else
    urlActionSheet->showInWindow();
}
