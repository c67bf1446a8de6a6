#include "service/im/core/UserInfoCore.h"

#include "service/types/account/AuthStorage.h"

UserInfoCore::UserInfoCore()
    : wrapper_(std::make_unique<UserInfoWrapper>(static_cast<UserInfoWrapperDelegate*>(this))),
      storage_(CoreStorage::shared()) {}

UserInfoCore::UserInfoCore(std::shared_ptr<ProtoLink> link)
    : wrapper_(
          std::make_unique<UserInfoWrapper>(std::move(link), static_cast<UserInfoWrapperDelegate*>(this))),
      storage_(CoreStorage::shared()) {}

UserInfoCore::~UserInfoCore() { wrapper_->setDelegate(nullptr); }

uint32_t UserInfoCore::uid() const {
  auto auth = storage_->authStorage();
  return auth ? auth->uid() : 0;
}

UserInfoCore::UrlList UserInfoCore::uploadGalleryUrls() const {
  platform::MutexLock lock(mutex_);
  auto auth = storage_->authStorage();
  return auth ? auth->galleryUploadUrl() : UrlList{};
}

UserInfoCore::UrlList UserInfoCore::downloadGalleryUrls() const {
  platform::MutexLock lock(mutex_);
  auto auth = storage_->authStorage();
  return auth ? auth->galleryDownloadUrl() : UrlList{};
}

UserInfoCore::UrlList UserInfoCore::galleryRemoveUrl() const {
  platform::MutexLock lock(mutex_);
  auto auth = storage_->authStorage();
  return auth ? auth->galleryRemoveUrl() : UrlList{};
}

// Each answer goes to the model as it is; without a model it is dropped.
#define KIVO_USER_PASS(call)                 \
  do {                                       \
    if (auto* d = delegate_.load()) d->call; \
  } while (0)

void UserInfoCore::onUserInfoQueried(const UserInfoList& users) { KIVO_USER_PASS(onUserInfoQueried(users)); }
void UserInfoCore::onUserRemarkQueried(const UserInfoList& users) {
  KIVO_USER_PASS(onUserRemarkQueried(users));
}
void UserInfoCore::onUserStatusChanged(const UserInfoList& users) {
  KIVO_USER_PASS(onUserStatusChanged(users));
}
void UserInfoCore::onUserImidQueried(const UserInfoList& users) { KIVO_USER_PASS(onUserImidQueried(users)); }
void UserInfoCore::onUserPortrait1x1Queried(const UserInfoList& users) {
  KIVO_USER_PASS(onUserPortraitQueried(users));
}
void UserInfoCore::onUserDetailQueried(const std::shared_ptr<UserInfo>& user) {
  KIVO_USER_PASS(onUserDetailQueried(user));
}
void UserInfoCore::onUserAlbumQueried(const UserInfoList& users) {
  KIVO_USER_PASS(onUserAlbumQueried(users));
}
void UserInfoCore::onUserChannelChanged(const std::shared_ptr<UserInfo>& user) {
  KIVO_USER_PASS(onUserChannelChanged(user));
}
void UserInfoCore::onUserChannelQueried(const UserInfoList& users) {
  KIVO_USER_PASS(onUserChannelQueried(users));
}
void UserInfoCore::onUserLastLogoutQueried(const UserInfoList& users) {
  KIVO_USER_PASS(onUserLastLogoutQueried(users));
}
void UserInfoCore::onImUpdateRemarkAck(int32_t uid, int32_t result) {
  KIVO_USER_PASS(onImUpdateRemarkAck(uid, result));
}
void UserInfoCore::onUserFlowerCountQueried(const UserInfoList& users) {
  KIVO_USER_PASS(onUserFlowerCountQueried(users));
}
void UserInfoCore::onUserFansCountQueried(const std::shared_ptr<UserInfo>& user) {
  KIVO_USER_PASS(onUserFansCountQueried(user));
}
void UserInfoCore::onUserVipList(const UserInfoList& users) { KIVO_USER_PASS(onUserVipList(users)); }
void UserInfoCore::onUserVipChanged(const std::shared_ptr<UserInfo>& user) {
  KIVO_USER_PASS(onUserVipChanged(user));
}
void UserInfoCore::onGetTicketAck(const std::shared_ptr<UserTicket>& ticket) {
  KIVO_USER_PASS(onGetTicketAck(ticket));
}
void UserInfoCore::onGetImGenericStoreAck(bool success, uint32_t seq, const UserInfoList& users,
                                          uint32_t type) {
  KIVO_USER_PASS(onGetImGenericStoreAck(success, seq, users, type));
}
void UserInfoCore::onImGenericStoreUpdated(uint32_t uid, const std::string& data, uint32_t type) {
  KIVO_USER_PASS(onImGenericStoreUpdated(uid, data, type));
}

#undef KIVO_USER_PASS
