/*
 * Drives the panel from two sides: the room pushes in a person, a status line or a button state,
 * while notifications observed since viewDidLoad bring counts, follow answers and chorus changes.
 * Counts and the chorus list are read from ChannelModel at each refresh, and text is set before
 * layoutFlowerAndTime measures it and places the flowers, time and chorus mark in a row. uid_ ties
 * the follow logic together: it decides when a status is asked for, and answers carrying another
 * id are dropped. Outlets are checked for null before use, so a layout may leave some unconnected.
 */
#include "ui/channel/ChannelSpeakerViewController.h"

#include <cmath>

#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "service/account/core/AuthModel.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/live/LiveModel.h"
#include "service/statistics/StatisticModel.h"
#include "ui/channel/ChannelSpeakerLayouts.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/MessageBox.h"

namespace {

const platform::Color kVipNameColor = platform::Color::rgba(217 / 255.f, 0, 0, 1);
constexpr float kTimeImageGap = 10;   // after the flower count
constexpr float kTimeLabelOffset = 15;  // from the time image's left edge
constexpr float kChorusLabelGap = 5;  // after the time

std::string localized(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

std::string number(uint32_t value) { return std::to_string(static_cast<int>(value)); }

void setX(platform::View& view, float x) {
  auto frame = view.frame();
  frame.origin.x = x;
  view.setFrame(frame);
}

// Keeps the label's height and sets its width to the text's, measured against a roomy 1000 points.
// Rounding up, say from 23.2 to 24, keeps the last glyph from being cut.
void fitWidth(platform::Label& label) {
  auto frame = label.frame();
  frame.size.width = std::ceil(label.sizeThatFits({1000, frame.size.height}).width);
  label.setFrame(frame);
}

// The live id in follow notifications is the followed person's uid, so callers compare it directly
// with uid_.
uint32_t liveIdOf(const platform::Value& info) { return static_cast<uint32_t>(info[kLiveID].asInt()); }

}  // namespace

ChannelSpeakerViewController::ChannelSpeakerViewController()
    : platform::ViewController("ChannelSpeakerViewController") {
  // Registered before the view is first loaded, as loading it needs the layout.
  registerChannelSpeakerLayouts();
}

ChannelSpeakerViewController::~ChannelSpeakerViewController() {
  // The observers capture a bare this, so they must be gone before the object is.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (multiMicAlert_) {
    // Gone without an answer: the invitation is left unanswered.
    multiMicAlert_->setDelegate(nullptr);
    // Index 0 is the refuse button, which clickedButtonAtIndex would answer with a refusal; that
    // is why the delegate is cleared first.
    multiMicAlert_->dismissWithClickedButtonIndex(0, false);
  }
}

// Each count handler sets its text first and lays out after, since positions depend on the text
// widths. The handlers stay registered until the destructor removes them.
void ChannelSpeakerViewController::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kChannelMicqueueSingerFlowerChangedNotification, [this](const auto&) {
    updateFlowerCount();
    layoutFlowerAndTime();
  });
  center.addObserver(this, kChannelMicqueueTimeChangedNotification, [this](const auto&) {
    updateTimeCount(true);
    layoutFlowerAndTime();
  });
  center.addObserver(this, kLiveFollowStatusNotification,
                     [this](const platform::Notification& n) { onFollowStatus(n.userInfo); });
  center.addObserver(this, kFollowLiveRequestedNotification,
                     [this](const platform::Notification& n) { onFollowResult(n.userInfo); });
  center.addObserver(this, kCancelFollowLiveRequestedNotification,
                     [this](const platform::Notification& n) { onCancelFollowResult(n.userInfo); });
  center.addObserver(this, kSessionChorusInviteNotification, [this](const auto&) { onChorusInvite(); });
  center.addObserver(this, kSessionChorusListChanged, [this](const auto&) { updateMultiMicLabel(); });
  center.addObserver(this, kChannelMicqueueChangedNotification, [this](const auto&) { updateMultiMicLabel(); });
}

void ChannelSpeakerViewController::viewDidLoad() {
  platform::assertMainThread();
  view()->setFrame(platform::Rect(0, 180, 320, 60));
  if (iconImage) {
    auto& layer = iconImage->layer();
    // Half the width as radius turns a square picture into a circle; clipping cuts the image to
    // it.
    layer.cornerRadius = iconImage->frame().size.width / 2;
    layer.borderWidth = 0;
    layer.borderColor = platform::Color::whiteColor();
    iconImage->setClipsToBounds(true);
  }
  observe();
  if (speakingBtn) {
    auto image = platform::imageNamed(kSpeakingMaskImage);
    auto stretched = image ? image->stretchableImage(8, 8) : nullptr;
    speakingBtn->setBackgroundImage(stretched, platform::ControlStateNormal);
    // The same image for the pressed state, so that touching the mask does not change its look.
    speakingBtn->setBackgroundImage(stretched, platform::ControlStateHighlighted);
  }
  if (followSpeakerButton) followSpeakerButton->setHidden(true);
  if (multiMicLabel) multiMicLabel->setHidden(true);
  // Notifications only announce changes; a chorus already running when the panel loads is picked
  // up here.
  updateMultiMicLabel();
}

// Shows a person in place of the status line. The speaking mask is left as it is, and the counts
// keep their old text until updateFlowerAndTimeCount is called.
void ChannelSpeakerViewController::updateWithName(const std::optional<std::string>& name,
                                                  const std::optional<std::string>& url, uint32_t uid, bool isVip) {
  platform::assertMainThread();
  // Called for its effect: it loads the view, so that the outlets are connected before they are
  // tested below.
  view();
  if (nameLabel) {
    if (name) {
      nameLabel->setText(*name);
      nameLabel->setTextColor(isVip ? kVipNameColor : platform::Color::whiteColor());
    } else {
      nameLabel->setText(kLoadingName);
    }
    nameLabel->setHidden(false);
  }
  if (iconImage) {
    std::shared_ptr<platform::Image> picture;
    if (url) picture = platform::Image::imageWithContentsOfFile(*url);
    // A path that cannot be read as an image falls back to the default face, just as a missing
    // path does.
    iconImage->setImage(picture ? picture : platform::imageNamed(kDefaultFaceImage));
  }
  if (iconViewGroup) iconViewGroup->setHidden(false);
  // Flowers are hidden in two ways: the hidden flag by the room's wishes, alpha by
  // layoutFlowerAndTime when there are none to show. Both are reset here.
  for (const auto& v : {std::static_pointer_cast<platform::View>(flowerImage),
                        std::static_pointer_cast<platform::View>(flowerLabel)}) {
    if (!v) continue;
    v->setAlpha(1);
    v->setHidden(false);
  }
  if (timeImage) timeImage->setHidden(false);
  if (timeLabel) timeLabel->setHidden(false);
  if (statusLabel) statusLabel->setHidden(true);

  const uint32_t me = AuthModel::sharedObject().myUid();
  if (followSpeakerButton) followSpeakerButton->setHidden(uid == 0 || uid == me);
  // Asks once per change of person: bob, bob, alice, bob gives two requests for bob, where alice
  // is the signed-in user. The button stays disabled until onFollowStatus accepts the answer,
  // which needs uid_ to be set already. The live model has to be given before the person, as
  // repeating the same uid asks nothing.
  if (uid != uid_) {
    if (followSpeakerButton) followSpeakerButton->setEnabled(false);
    uid_ = uid;
    if (uid != 0 && uid != me && liveModel_) liveModel_->requestLiveFollowStatus(static_cast<int>(uid));
  }
}

// Leaves uid_ alone, so showing the same person again sends no new status request. The queue
// button and the chorus mark are not hidden: they do not depend on who is shown.
void ChannelSpeakerViewController::updateViewStatus(const std::string& text) {
  platform::assertMainThread();
  view();
  if (statusLabel) {
    statusLabel->setText(text);
    statusLabel->setHidden(false);
  }
  for (const auto& v : {std::static_pointer_cast<platform::View>(nameLabel),
                        std::static_pointer_cast<platform::View>(speakingBtn),
                        std::static_pointer_cast<platform::View>(iconViewGroup),
                        std::static_pointer_cast<platform::View>(flowerImage),
                        std::static_pointer_cast<platform::View>(flowerLabel),
                        std::static_pointer_cast<platform::View>(timeImage),
                        std::static_pointer_cast<platform::View>(timeLabel),
                        std::static_pointer_cast<platform::View>(followSpeakerButton)})
    if (v) v->setHidden(true);
}

// updateViewStatus hides the mask and updateWithName does not bring it back, so the room calls
// this for a new speaker.
void ChannelSpeakerViewController::updateCurrentSpeakerMask(bool speaking) {
  platform::assertMainThread();
  view();
  if (speakingBtn) speakingBtn->setHidden(!speaking);
}

// Alpha returns to 1 here; the next layoutFlowerAndTime decides again whether the flowers are
// seen.
void ChannelSpeakerViewController::updateFlowerAndTimeVisibility(bool visible) {
  platform::assertMainThread();
  view();
  if (flowerImage) flowerImage->setAlpha(1);
  if (flowerLabel) flowerLabel->setAlpha(1);
  for (const auto& v : {std::static_pointer_cast<platform::View>(flowerImage),
                        std::static_pointer_cast<platform::View>(flowerLabel),
                        std::static_pointer_cast<platform::View>(timeImage),
                        std::static_pointer_cast<platform::View>(timeLabel)})
    if (v) v->setHidden(!visible);
}

void ChannelSpeakerViewController::updateMicqueueBtn(bool enabled) {
  platform::assertMainThread();
  view();
  if (micqueueBtn) micqueueBtn->setEnabled(enabled);
  if (btnImage) btnImage->setImage(enabled ? platform::imageNamed(kMicqueueArrowImage) : nullptr);
}

// The full refresh, and the one path that writes the manager's mark: it has to be called when the
// queue's mute state changes, because the time notification does not set the mark.
void ChannelSpeakerViewController::updateFlowerAndTimeCount() {
  platform::assertMainThread();
  view();
  updateFlowerCount();
  updateTimeCount(false);
  layoutFlowerAndTime();
}

// False while there is no channel or queue information, so the plain counts are shown then.
bool ChannelSpeakerViewController::isAdminControlled() const {
  auto info = ChannelModel::sharedObject().curChannelInfo();
  return info && info->micqueuInfo() && info->micqueuInfo()->isMute();
}

void ChannelSpeakerViewController::updateFlowerCount() {
  platform::assertMainThread();
  if (flowerLabel) flowerLabel->setText(number(ChannelModel::sharedObject().firstMicqueueFlowerCount()));
}

void ChannelSpeakerViewController::updateTimeCount(bool fromNotification) {
  platform::assertMainThread();
  if (!timeLabel) return;
  if (isAdminControlled()) {
    // A time notification during a manager's hold changes nothing, so the countdown cannot
    // overwrite the mark.
    if (!fromNotification) timeLabel->setText(kAdminControlText);
    return;
  }
  timeLabel->setText(number(ChannelModel::sharedObject().firstMicqueueRemainTime()));
}

// Places the row from left to right, each item from the one before, so the order of steps matters.
// With a flower label ending at 50, the time image goes to 60 and the time label to 75; if that
// label is 20 wide, the chorus mark starts at 100.
void ChannelSpeakerViewController::layoutFlowerAndTime() {
  if (!flowerImage || !flowerLabel || !timeImage || !timeLabel) return;
  if (!isAdminControlled() && ChannelModel::sharedObject().firstMicqueueFlowerCount() > 0) {
    flowerImage->setAlpha(1);
    flowerLabel->setAlpha(1);
    fitWidth(*flowerLabel);
    setX(*timeImage, flowerLabel->frame().maxX() + kTimeImageGap);
  } else {
    // Hidden through alpha, leaving the hidden flag to the room; the time image moves into the
    // flowers' place.
    flowerImage->setAlpha(0);
    flowerLabel->setAlpha(0);
    setX(*timeImage, flowerImage->frame().origin.x);
  }
  setX(*timeLabel, timeImage->frame().origin.x + kTimeLabelOffset);
  fitWidth(*timeLabel);
  if (multiMicLabel) setX(*multiMicLabel, timeLabel->frame().maxX() + kChorusLabelGap);
}

// The mark shows exactly while the chorus list has members.
void ChannelSpeakerViewController::updateMultiMicLabel() {
  platform::assertMainThread();
  if (multiMicLabel) multiMicLabel->setHidden(ChannelModel::sharedObject().sessionChorusList().empty());
}

// ---- Following ----

void ChannelSpeakerViewController::followSpeakerPressed() {
  platform::assertMainThread();
  auto* navigator = ShellNavigator::current();
  if (!navigator || navigator->isGuest()) return;
  // Selected means already followed, so the tap unfollows. The button is not changed here; it
  // switches when the answer arrives.
  if (followSpeakerButton && followSpeakerButton->isSelected()) {
    if (liveModel_) liveModel_->requestCancelFollowLive(static_cast<int>(uid_));
    return;
  }
  // Counted at the tap, whatever the answer turns out to be; unfollowing is not counted.
  StatisticModel::sharedObject().followForType(kFollowStatisticType, static_cast<int32_t>(uid_));
  if (liveModel_) liveModel_->requestFollowLive(static_cast<int>(uid_));
}

void ChannelSpeakerViewController::onFollowStatus(const platform::Value& info) {
  platform::assertMainThread();
  // Drops answers for a person shown earlier, and those without status data, which leave the
  // button disabled.
  if (liveIdOf(info) != uid_ || !info.has(kLiveFollowStatusData)) return;
  auto status = std::dynamic_pointer_cast<FollowStatus>(info[kLiveFollowStatusData].asObject());
  if (!followSpeakerButton) return;
  followSpeakerButton->setEnabled(true);
  // Data of another type counts as not followed, but the button still becomes usable.
  followSpeakerButton->setSelected(status && status->followed());
}

void ChannelSpeakerViewController::onFollowResult(const platform::Value& info) {
  platform::assertMainThread();
  if (liveIdOf(info) != uid_) return;
  // Too many followed (-99) and other errors such as -5 warn and leave the button as it was.
  // Already followed (-100) falls through to the success path, as the wanted state is reached.
  if (auto error = LiveModel::requestErrorOf(info)) {
    if (error->code == kFollowTooMany) {
      MessageBox::warning(localized("add_fan_too_many"));
      return;
    }
    if (error->code != kAlreadyFollowed) {
      MessageBox::warning(localized("add_fan_error"));
      return;
    }
  }
  MessageBox::show(localized("add_fan"));
  if (followSpeakerButton) {
    followSpeakerButton->setEnabled(true);
    followSpeakerButton->setSelected(true);
  }
}

void ChannelSpeakerViewController::onCancelFollowResult(const platform::Value& info) {
  platform::assertMainThread();
  if (liveIdOf(info) != uid_) return;
  // Already unfollowed (-101) passes as success; any other error leaves the button selected.
  if (auto error = LiveModel::requestErrorOf(info); error && error->code != kAlreadyUnfollowed) {
    MessageBox::warning(localized("del_fan_error"));
    return;
  }
  MessageBox::error(localized("del_fan"));
  if (followSpeakerButton) {
    followSpeakerButton->setEnabled(true);
    followSpeakerButton->setSelected(false);
  }
}

// ---- Profile, queue and chorus ----

void ChannelSpeakerViewController::showSpeakerDetail() {
  platform::assertMainThread();
  // Zero means no person has been set, so there is no profile to open.
  if (uid_ != 0) ChannelUiModel::sharedObject().switchToUserInfoView(uid_);
}

void ChannelSpeakerViewController::showMicqueuPressed() {
  platform::assertMainThread();
  platform::NotificationCenter::defaultCenter().post(kMicqueueSwitchNotification);
}

// The inviter is taken to be the first in the speaker queue; the notification's own content is not
// used. If his record is not known, the name in the message is empty.
void ChannelSpeakerViewController::onChorusInvite() {
  platform::assertMainThread();
  auto& channel = ChannelModel::sharedObject();
  auto info = channel.curChannelInfo();
  const uint32_t first = info ? info->topMicqueueUid() : 0;
  auto user = channel.getUserInfo(first);
  const std::string nickname = user ? user->nickname : std::string();
  std::string message = kChorusInviteFormat;
  // The format must contain %s: without it find returns npos and replace throws. For bob, the two
  // characters give way to "bob".
  message.replace(message.find("%s"), 2, nickname);
  multiMicAlert_ = std::make_shared<platform::AlertView>("", message, this, kChorusRefuse,
                                                         std::vector<std::string>{kChorusAgree});
  multiMicAlert_->setTag(kChorusAlertTag);
  multiMicAlert_->show();
}

// Button indexes and response codes run opposite ways: agreeing is button 1 and sends 0, refusing
// is button 0 and sends 1.
void ChannelSpeakerViewController::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  platform::assertMainThread();
  if (alert.tag() != kChorusAlertTag) return;
  if (index == 1) {
    ChannelModel::sharedObject().sendResponseToChorusInvite(0);
    StatisticModel::sharedObject().clickReport(kChorusAgreeClick);
  } else if (index == 0) {
    ChannelModel::sharedObject().sendResponseToChorusInvite(1);
    StatisticModel::sharedObject().clickReport(kChorusRefuseClick);
  }
  // A later invitation may have replaced the stored alert, so only the alert that was answered is
  // released.
  if (multiMicAlert_.get() == &alert) multiMicAlert_.reset();
}
