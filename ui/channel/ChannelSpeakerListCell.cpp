/*
 * Fills one row from a user record and a speaking entry, and waits for the speaker's photo when
 * the model has no path for it yet. updateCell keeps the entry in suInfo_, and both the photo
 * handler and the portrait tap take the uid from there, so a reused row acts for the speaker it
 * was last given. The photo observer is registered once at a time and goes when a photo is
 * announced for that speaker or the cell is destroyed.
 */
#include "ui/channel/ChannelSpeakerListCell.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelUiNotifications.h"

namespace {
const platform::Color kVipNameColor = platform::Color::rgba(217 / 255.f, 0, 0, 1);
}

ChannelSpeakerListCell::ChannelSpeakerListCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {}

// The photo handler captures this, so it must be unregistered before the cell goes.
ChannelSpeakerListCell::~ChannelSpeakerListCell() { stopObservingPhotos(); }

void ChannelSpeakerListCell::stopObservingPhotos() {
  if (!observingPhotos_) return;
  platform::NotificationCenter::defaultCenter().removeObserver(this, kUserPhotoFetchedNotification);
  observingPhotos_ = false;
}

void ChannelSpeakerListCell::updateCell(const std::shared_ptr<ChannelUserInfo>& user,
                                        const std::shared_ptr<ChannelFreeStyleSpeakingUserInfo>& speaking,
                                        bool isVip) {
  if (nameLabel) nameLabel->setTextColor(isVip ? kVipNameColor : platform::Color::whiteColor());
  suInfo_ = speaking;
  if (iconMaskImageView) {
    if (auto image = iconMaskImageView->backgroundImageForState(platform::ControlStateNormal))
      iconMaskImageView->setBackgroundImage(image->stretchableImage(kMaskCap, kMaskCap), platform::ControlStateNormal);
  }
  // Set on each update so that a reused row does not keep the previous speaker's photo; it stays
  // when user is null. Below, gender 1 gives the male portrait and any other value the female one.
  if (iconImage) iconImage->setImage(platform::imageNamed(kMalePortrait));
  if (user) {
    if (nameLabel) nameLabel->setText(user->nickname);
    if (iconImage) iconImage->setImage(platform::imageNamed(user->gender == 1 ? kMalePortrait : kFemalePortrait));
  } else if (nameLabel) {
    nameLabel->setText("");
  }
  if (!speaking) {
    if (iconMaskImageView) iconMaskImageView->setHidden(true);
    return;
  }
  if (iconMaskImageView) iconMaskImageView->setHidden(!speaking->isSpeaking);
  auto path = ChannelUiModel::sharedObject().getAnyPhoto(static_cast<uint32_t>(speaking->uid));
  if (path && !path->empty()) {
    if (auto image = platform::Image::imageWithContentsOfFile(*path); image && iconImage) iconImage->setImage(image);
    return;
  }
  // The flag keeps a row that is updated again while still waiting from registering twice.
  if (!observingPhotos_) {
    observingPhotos_ = true;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kUserPhotoFetchedNotification,
        [this](const platform::Notification& n) { imageNotification(n.userInfo); });
  }
}

void ChannelSpeakerListCell::imageNotification(const platform::Value& info) {
  // Photos of other users are passed over and the wait goes on.
  if (!suInfo_ || info[kUserPhotoFetchedUidKey].asInt() != suInfo_->uid) return;
  const std::string path = info[kUserPhotoFetchedPathKey].asString();
  if (path.empty()) return;
  if (auto image = platform::Image::imageWithContentsOfFile(path); image && iconImage) iconImage->setImage(image);
  stopObservingPhotos();
}

void ChannelSpeakerListCell::iconButtonPressed() {
  if (suInfo_) ChannelUiModel::sharedObject().switchToUserInfoView(static_cast<uint32_t>(suInfo_->uid));
}
