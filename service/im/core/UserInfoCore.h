#pragma once
// The user-information core between the user-information model and its wrapper: profile, presence,
// portrait, album, channel, flower, fan, VIP, ticket and store queries down, answers up unchanged.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "service/types/account/CoreStorage.h"
#include "service/im/core/UserInfoWrapper.h"

// What the user-information core reports to the user-information model: the wrapper's answers under the
// same names (the square portraits as onUserPortraitQueried). Every operation is optional. Main thread.
class UserInfoCoreDelegate {
 public:
  virtual ~UserInfoCoreDelegate() = default;

  virtual void onUserInfoQueried(const UserInfoList& /*users*/) {}
  virtual void onUserRemarkQueried(const UserInfoList& /*users*/) {}
  virtual void onUserStatusChanged(const UserInfoList& /*users*/) {}
  virtual void onUserImidQueried(const UserInfoList& /*users*/) {}
  virtual void onUserPortraitQueried(const UserInfoList& /*users*/) {}
  virtual void onUserDetailQueried(const std::shared_ptr<UserInfo>& /*user*/) {}
  virtual void onUserAlbumQueried(const UserInfoList& /*users*/) {}
  virtual void onUserChannelChanged(const std::shared_ptr<UserInfo>& /*user*/) {}
  virtual void onUserChannelQueried(const UserInfoList& /*users*/) {}
  virtual void onUserLastLogoutQueried(const UserInfoList& /*users*/) {}
  virtual void onImUpdateRemarkAck(int32_t /*uid*/, int32_t /*result*/) {}
  virtual void onUserFlowerCountQueried(const UserInfoList& /*users*/) {}
  virtual void onUserFansCountQueried(const std::shared_ptr<UserInfo>& /*user*/) {}
  virtual void onUserVipList(const UserInfoList& /*users*/) {}
  virtual void onUserVipChanged(const std::shared_ptr<UserInfo>& /*user*/) {}
  virtual void onGetTicketAck(const std::shared_ptr<UserTicket>& /*ticket*/) {}
  virtual void onGetImGenericStoreAck(bool /*success*/, uint32_t /*seq*/, const UserInfoList& /*users*/,
                                      uint32_t /*type*/) {}
  virtual void onImGenericStoreUpdated(uint32_t /*uid*/, const std::string& /*data*/, uint32_t /*type*/) {}
};

// The user-information facade between the model and the wrapper: requests go down unchanged, answers come
// up unchanged. It hands the model the signed-in user's id and photo-album addresses, read from the login
// results on every call so they follow re-logins. It keeps no user information. Main thread, except the
// address getters, which any thread may call.
class UserInfoCore : private UserInfoWrapperDelegate {
 public:
  using UidList = UserInfoWrapper::UidList;
  using UrlList = std::vector<std::string>;

  UserInfoCore();
  // With a link of one's own (tests).
  explicit UserInfoCore(std::shared_ptr<ProtoLink> link);
  ~UserInfoCore() override;
  UserInfoCore(const UserInfoCore&) = delete;
  UserInfoCore& operator=(const UserInfoCore&) = delete;

  UserInfoCoreDelegate* delegate() const { return delegate_.load(); }
  void setDelegate(UserInfoCoreDelegate* delegate) { delegate_.store(delegate); }

  uint32_t uid() const;
  UrlList uploadGalleryUrls() const EXCLUDES(mutex_);
  UrlList downloadGalleryUrls() const EXCLUDES(mutex_);
  UrlList galleryRemoveUrl() const EXCLUDES(mutex_);

  bool queryUserInfo(const UidList& uids) { return wrapper_->queryUserInfo(uids); }
  void queryUserRemark(const UidList& uids) { wrapper_->queryUserRemark(uids); }
  void queryUserStatus(const UidList& uids) { wrapper_->queryUserStatus(uids); }
  void queryUserImid(const UidList& uids) { wrapper_->queryUserImid(uids); }
  bool queryUserPortrait(const UidList& uids) { return wrapper_->queryUserPortrait1x1(uids); }
  void queryUserDetail(uint32_t uid) { wrapper_->queryUserDetail(uid); }
  void queryUserAlbum(const UidList& uids) { wrapper_->queryUserAlbum(uids); }
  void queryUserLastLogoutTime(const UidList& uids) { wrapper_->queryUserLastLogoutTime(uids); }
  void queryUserChannel(const UidList& uids) { wrapper_->queryUserChannel(uids); }
  void queryUserFlowers(const UidList& uids) { wrapper_->queryUserFlowers(uids); }
  void queryUserFans(uint32_t uid) { wrapper_->queryUserFans(uid); }
  void queryUserVipInfo(const UidList& uids) { wrapper_->queryUserVipInfo(uids); }
  bool getTicket(uint32_t imid) { return wrapper_->getTicket(imid); }
  bool getUserTickets(const UidList& uids) { return wrapper_->getUserTickets(uids); }
  void updateRemark(int32_t uid, const std::string& remark) { wrapper_->updateRemark(uid, remark); }
  void getImGenericStore(const UidList& uids, uint32_t seq, uint32_t type) {
    wrapper_->getImGenericStore(uids, seq, type);
  }

  UserInfoWrapper& wrapper() { return *wrapper_; }

 private:
  // UserInfoWrapperDelegate: passed up unchanged.
  void onUserInfoQueried(const UserInfoList& users) override;
  void onUserRemarkQueried(const UserInfoList& users) override;
  void onUserStatusChanged(const UserInfoList& users) override;
  void onUserImidQueried(const UserInfoList& users) override;
  void onUserPortrait1x1Queried(const UserInfoList& users) override;
  void onUserDetailQueried(const std::shared_ptr<UserInfo>& user) override;
  void onUserAlbumQueried(const UserInfoList& users) override;
  void onUserChannelChanged(const std::shared_ptr<UserInfo>& user) override;
  void onUserChannelQueried(const UserInfoList& users) override;
  void onUserLastLogoutQueried(const UserInfoList& users) override;
  void onImUpdateRemarkAck(int32_t uid, int32_t result) override;
  void onUserFlowerCountQueried(const UserInfoList& users) override;
  void onUserFansCountQueried(const std::shared_ptr<UserInfo>& user) override;
  void onUserVipList(const UserInfoList& users) override;
  void onUserVipChanged(const std::shared_ptr<UserInfo>& user) override;
  void onGetTicketAck(const std::shared_ptr<UserTicket>& ticket) override;
  void onGetImGenericStoreAck(bool success, uint32_t seq, const UserInfoList& users, uint32_t type) override;
  void onImGenericStoreUpdated(uint32_t uid, const std::string& data, uint32_t type) override;

  std::unique_ptr<UserInfoWrapper> wrapper_;
  std::shared_ptr<CoreStorage> storage_;
  std::atomic<UserInfoCoreDelegate*> delegate_{nullptr};
  // Serialises the three address reads against each other.
  mutable platform::Mutex mutex_;
};
