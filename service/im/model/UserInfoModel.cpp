#include "service/im/model/UserInfoModel.h"

#include "service/im/model/ImMsgUserInfoHelper.h"

std::shared_ptr<UserInfoModel> UserInfoModel::sharedObject() { return nullptr; }
void UserInfoModel::resetSharedObject() {}

UserInfoModel::UserInfoModel() : UserInfoModel(std::make_unique<UserInfoCore>()) {}

UserInfoModel::UserInfoModel(std::unique_ptr<UserInfoCore> core)
    : userInfoCore_(std::move(core)),
      imMsgUserListHelper_(
          std::make_unique<ImMsgUserInfoHelper>([this](uint32_t uid) { queryUserStatus({uid}); })) {
  userInfoCore_->setDelegate(this);
}

UserInfoModel::~UserInfoModel() {
  *alive_ = false;
  userInfoCore_->setDelegate(nullptr);
}

std::shared_ptr<UserInfo> UserInfoModel::retrieveUserInfo(std::optional<uint32_t>) const { return nullptr; }
std::shared_ptr<UserInfo> UserInfoModel::locateCachedUserInfo(std::optional<uint32_t>) const {
  return nullptr;
}
void UserInfoModel::cacheUserInfo(const std::shared_ptr<UserInfo>&) {}
std::shared_ptr<UserInfo> UserInfoModel::updateUserInfo(const std::shared_ptr<UserInfo>& user) {
  return user;
}
void UserInfoModel::loadCachedUserInfo(const UidList&, UserInfoListBlock) {}
void UserInfoModel::executeQuery(const UidList&, const QueryBlock&) {}
void UserInfoModel::notifyUserInfoChange(const std::string&, const UserInfoList&) {}
uint32_t UserInfoModel::myUid() const { return userInfoCore_->uid(); }

void UserInfoModel::queryUserInfo(const UidList&) {}
void UserInfoModel::queryUserPortrait(const UidList&) {}
void UserInfoModel::queryUserRemark(const UidList&) {}
void UserInfoModel::queryUserStatus(const UidList&) {}
void UserInfoModel::queryUserImid(const UidList&) {}
void UserInfoModel::queryUserAlbum(const UidList&) {}
void UserInfoModel::queryUserLastLogoutTime(const UidList&) {}
void UserInfoModel::queryUserDetail(std::optional<uint32_t>) {}
void UserInfoModel::queryUserFans(std::optional<uint32_t>) {}
void UserInfoModel::queryUserFlowers(const UidList&) {}
void UserInfoModel::queryUserVipInfo(const UidList&) {}
void UserInfoModel::queryUserCurrentChannel(const UidList&) {}
void UserInfoModel::queryUserImGenericStore(const UidList&) {}
void UserInfoModel::updateRemark(int32_t, const std::string&) {}
std::shared_ptr<UserInfo> UserInfoModel::updateUserChannelInfo(const std::shared_ptr<UserInfo>& user) {
  return user;
}
std::shared_ptr<UserInfo> UserInfoModel::updateUserLastLogoutInfo(const std::shared_ptr<UserInfo>& user) {
  return user;
}
void UserInfoModel::changeUserImHideStatus(const std::shared_ptr<UserInfo>&) {}

void UserInfoModel::onUserInfoQueried(const UserInfoList&) {}
void UserInfoModel::onUserRemarkQueried(const UserInfoList&) {}
void UserInfoModel::onUserStatusChanged(const UserInfoList&) {}
void UserInfoModel::onUserImidQueried(const UserInfoList&) {}
void UserInfoModel::onUserPortraitQueried(const UserInfoList&) {}
void UserInfoModel::onUserDetailQueried(const std::shared_ptr<UserInfo>&) {}
void UserInfoModel::onUserAlbumQueried(const UserInfoList&) {}
void UserInfoModel::onUserChannelChanged(const std::shared_ptr<UserInfo>&) {}
void UserInfoModel::onUserChannelQueried(const UserInfoList&) {}
void UserInfoModel::onUserLastLogoutQueried(const UserInfoList&) {}
void UserInfoModel::onImUpdateRemarkAck(int32_t, int32_t) {}
void UserInfoModel::onUserFlowerCountQueried(const UserInfoList&) {}
void UserInfoModel::onUserFansCountQueried(const std::shared_ptr<UserInfo>&) {}
void UserInfoModel::onUserVipList(const UserInfoList&) {}
void UserInfoModel::onUserVipChanged(const std::shared_ptr<UserInfo>&) {}
void UserInfoModel::onGetTicketAck(const std::shared_ptr<UserTicket>&) {}
void UserInfoModel::onGetImGenericStoreAck(bool, uint32_t, const UserInfoList&, uint32_t) {}
void UserInfoModel::onImGenericStoreUpdated(uint32_t, const std::string&, uint32_t) {}

void UserInfoModel::handleLoginStateNotification(const platform::Notification&) {}
void UserInfoModel::onLoginSucceeded() {}

std::optional<std::string> UserInfoModel::getUserPortrait(std::optional<uint32_t>) { return std::nullopt; }
std::optional<std::string> UserInfoModel::getChannelUserPortrait(std::optional<uint32_t>) {
  return std::nullopt;
}
void UserInfoModel::downloadUserPortrait(const std::shared_ptr<UserInfo>&) {}
void UserInfoModel::downloadChannelUserPortrait(const std::shared_ptr<UserInfo>&) {}
void UserInfoModel::downloadUserAlbum(std::optional<int64_t>, int32_t, const std::string&,
                                      const std::shared_ptr<UserInfo>&) {}
void UserInfoModel::handleHTTPCoreNotificationDownloadPortraitCompleted(const platform::Notification&) {}
void UserInfoModel::handleHTTPCoreNotificationDownloadAlbumCompleted(const platform::Notification&) {}
void UserInfoModel::notifyUserPortraitDownload(const std::shared_ptr<UserInfo>&) {}

void UserInfoModel::queryGalleryForUser(uint32_t, int32_t, int32_t) {}
void UserInfoModel::uploadGallery(const std::shared_ptr<platform::Image>&, GalleryUploadBlock) {}
void UserInfoModel::cancelUploadGallery() {}
void UserInfoModel::removeGallery(std::optional<int64_t>) {}
std::shared_ptr<platform::Image> UserInfoModel::getImageForGallery(const std::string&) { return nullptr; }
