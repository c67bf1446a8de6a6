#pragma once
// The user-information model of the signed-in account: one cached UserInfo per uid that every query answer is
// merged into, saved and announced, plus portrait, album and photo gallery transfers for the profile screens.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Image.h"
#include "service/types/account/AlbumInfo.h"
#include "service/types/account/PictureInfo.h"
#include "service/types/account/UserInfo.h"
#include "service/types/account/UserTicket.h"
#include "service/im/core/UserInfoCore.h"
#include "service/im/model/UserInfoModelNotifications.h"

class HTTPCore;
class ImMsgUserInfoHelper;

// The signed-in account's cache of user information and the one road by which screens and the other IM
// models ask the IM service about users. One UserInfo object per uid: every answer of the user-information
// core is merged into it in place (so every holder sees the change), saved to the IM store and announced
// with a notification. It also downloads portraits and album pictures and talks to the photo gallery web
// service. One model per signed-in uid (sharedObject). Main thread only, except sharedObject.
class UserInfoModel : public platform::Object, public UserInfoCoreDelegate {
 public:
  using UidList = std::vector<uint32_t>;
  using UserInfoList = std::vector<std::shared_ptr<UserInfo>>;
  using UserInfoListBlock = std::function<void(const UserInfoList&)>;
  using QueryBlock = std::function<void()>;
  // Gallery upload result: success and the full picture's address (none on failure).
  using GalleryUploadBlock = std::function<void(bool success, const std::optional<std::string>& url)>;

  // The model of the uid AuthModel::myUid answers: a new one (replacing the old) when that uid changed and
  // is not 0; while it is 0 the last model stays (nullptr when there was none).
  static std::shared_ptr<UserInfoModel> sharedObject();
  static void resetSharedObject();

  // With a core over the shared front-end link.
  UserInfoModel();
  // With a core of the caller's (tests).
  explicit UserInfoModel(std::unique_ptr<UserInfoCore> core);
  ~UserInfoModel() override;
  UserInfoModel(const UserInfoModel&) = delete;
  UserInfoModel& operator=(const UserInfoModel&) = delete;
  std::string className() const override { return "UserInfoModel"; }

  // ---- Cache
  std::shared_ptr<UserInfo> retrieveUserInfo(std::optional<uint32_t> uid) const;
  std::shared_ptr<UserInfo> locateCachedUserInfo(std::optional<uint32_t> uid) const;
  // Puts the object into the cache under its uid (a default status when it has none); refused without uid.
  void cacheUserInfo(const std::shared_ptr<UserInfo>& user);
  // Merges a complete record (absent fields leave the cached ones), saves and returns the cached object.
  std::shared_ptr<UserInfo> updateUserInfo(const std::shared_ptr<UserInfo>& user);
  // Makes sure every uid has a cached object, filling missing ones from the IM store; cached values win.
  void loadCachedUserInfo(const UidList& uids, UserInfoListBlock callback = nullptr);
  // Loads the cached objects, then runs the block at once while logged in.
  void executeQuery(const UidList& uids, const QueryBlock& block);
  // Saves a non-empty list and posts `name` with it under "UserList".
  void notifyUserInfoChange(const std::string& name, const UserInfoList& users);
  uint32_t myUid() const;
  bool loggedIn() const { return loggedIn_; }

  // ---- Queries (answers arrive through the UserInfoCoreDelegate operations)
  // Information and portrait addresses: each uid at most once per 60 s window.
  void queryUserInfo(const UidList& uids);
  void queryUserPortrait(const UidList& uids);
  void queryUserRemark(const UidList& uids);
  void queryUserStatus(const UidList& uids);
  void queryUserImid(const UidList& uids);
  void queryUserAlbum(const UidList& uids);
  void queryUserLastLogoutTime(const UidList& uids);
  void queryUserDetail(std::optional<uint32_t> uid);
  void queryUserFans(std::optional<uint32_t> uid);
  void queryUserFlowers(const UidList& uids);
  void queryUserVipInfo(const UidList& uids);
  void queryUserCurrentChannel(const UidList& uids);
  // The chat-bubble choices, in batches named by their first uid.
  void queryUserImGenericStore(const UidList& uids);
  void updateRemark(int32_t uid, const std::string& remark);

  std::shared_ptr<UserInfo> updateUserChannelInfo(const std::shared_ptr<UserInfo>& user);
  std::shared_ptr<UserInfo> updateUserLastLogoutInfo(const std::shared_ptr<UserInfo>& user);
  // A buddy whose message just showed him online: announced now, his true status asked again later.
  void changeUserImHideStatus(const std::shared_ptr<UserInfo>& user);

  // ---- UserInfoCoreDelegate
  void onUserInfoQueried(const UserInfoList& users) override;
  void onUserRemarkQueried(const UserInfoList& users) override;
  void onUserStatusChanged(const UserInfoList& users) override;
  void onUserImidQueried(const UserInfoList& users) override;
  void onUserPortraitQueried(const UserInfoList& users) override;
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

  // ---- Observers
  void handleLoginStateNotification(const platform::Notification& notification);
  void onLoginSucceeded();

  // ---- Portraits and album pictures
  // The local portrait path when the file is there; otherwise nullopt after starting what is missing.
  std::optional<std::string> getUserPortrait(std::optional<uint32_t> uid);
  std::optional<std::string> getChannelUserPortrait(std::optional<uint32_t> uid);
  void downloadUserPortrait(const std::shared_ptr<UserInfo>& user);
  void downloadChannelUserPortrait(const std::shared_ptr<UserInfo>& user);
  void downloadUserAlbum(std::optional<int64_t> pictureId, int32_t size, const std::string& path,
                         const std::shared_ptr<UserInfo>& user);
  void handleHTTPCoreNotificationDownloadPortraitCompleted(const platform::Notification& notification);
  void handleHTTPCoreNotificationDownloadAlbumCompleted(const platform::Notification& notification);
  void notifyUserPortraitDownload(const std::shared_ptr<UserInfo>& user);

  // ---- Photo gallery
  void queryGalleryForUser(uint32_t uid, int32_t type, int32_t sizeType);
  void uploadGallery(const std::shared_ptr<platform::Image>& image, GalleryUploadBlock result);
  void cancelUploadGallery();
  void removeGallery(std::optional<int64_t> picId);
  // The picture when its local copy exists; otherwise nullptr after starting its download.
  std::shared_ptr<platform::Image> getImageForGallery(const std::string& url);

  UserInfoCore& userInfoCore() { return *userInfoCore_; }
  ImMsgUserInfoHelper& imMsgUserListHelper() { return *imMsgUserListHelper_; }

 private:
  void internalQueryGalleryForUser(uint32_t uid, int32_t type, int32_t sizeType);
  void uploadUsingMultipartPost(const std::string& path, const std::shared_ptr<UserTicket>& ticket,
                                GalleryUploadBlock result);
  void internalRemoveGallery();
  void requestTicket();
  bool hasValidTicket() const;
  void finishPendingUpload(bool success, const std::optional<std::string>& url);
  void answerStoreRows(const UserInfoList& rows, const UserInfoListBlock& callback, UserInfoList result);
  void answerStoreBubbles(const UserInfoList& rows);
  void afterPortraitStoreLoad(uint32_t uid, bool channel, const UserInfoList& users);
  void requestPortraitAddress(uint32_t uid, bool channel);
  bool throttle(std::set<uint32_t>& pending, int32_t& windowEnd, UidList& uids);
  void observe();

  std::unique_ptr<UserInfoCore> userInfoCore_;
  HTTPCore* httpCore_ = nullptr;
  std::map<uint32_t, std::shared_ptr<UserInfo>> userInfoMap_;
  bool loggedIn_ = false;
  std::map<uint32_t, UidList> queryUserGenericStore_;
  std::map<uint32_t, uint32_t> queryingListUserGenericStore_;
  std::set<uint32_t> pendingQueryUserInfo_;
  std::set<uint32_t> pendingQueryUserPortrait_;
  std::set<uint32_t> pendingDownloadUserPortrait_;
  std::set<uint32_t> pendingDownloadChannelUserPortrait_;
  std::optional<std::string> pendingUploadGalleryFile_;
  GalleryUploadBlock pendingUploadBlock_;
  std::set<int64_t> pendingDeletingGallery_;
  int32_t timeToClearPendingQueryUserInfo_ = 0;
  int32_t timeToClearPendingQueryUserPortrait_ = 0;
  std::unique_ptr<ImMsgUserInfoHelper> imMsgUserListHelper_;
  std::shared_ptr<UserTicket> myTicket_;
  // Whether the held ticket was refused by the gallery (401): such a ticket counts as not valid.
  bool myTicketRefused_ = false;
  // The pending upload and one removal are on the wire: a ticket arriving meanwhile sends neither again.
  bool uploadInFlight_ = false;
  bool removalInFlight_ = false;
  // Answers of requests still in flight check this to learn that the model is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
