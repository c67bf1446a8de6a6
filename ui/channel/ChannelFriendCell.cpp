/*
 * Keeps a row's portrait current: the cell listens for portrait downloads from its construction to
 * its destruction and loads the stored file when the announced user is its own.
 */
#include "ui/channel/ChannelFriendCell.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/types/account/UserInfo.h"

ChannelFriendCell::ChannelFriendCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kUserPortraitDownloadedNotification,
      [this](const platform::Notification& n) { portraitDownload(n.userInfo); });
}

ChannelFriendCell::~ChannelFriendCell() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void ChannelFriendCell::portraitDownload(const platform::Value& info) {
  auto user = std::dynamic_pointer_cast<UserInfo>(info[kUserInfoKeyUser].asObject());
  // The notification comes for other users too, so the uid must match the one the row holds now,
  // which setUid() may have changed since.
  if (!user || !user->uid() || *user->uid() != uid_ || !iconImage) return;
  auto path = UserInfoModel::sharedObject()->getChannelUserPortrait(uid_);
  if (!path) return;
  if (auto image = platform::Image::imageWithContentsOfFile(*path)) iconImage->setImage(image);
}
