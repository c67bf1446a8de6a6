// My own profile in the IM model: loaded from the user-information cache, replaced by the server's copy
// after each IM login and sent back when edited; my buddy-confirmation policy; album pictures and the
// portrait uploaded over HTTP. Uploads carry the uid they were started for, so that a completion arriving
// after the signed-in user changed is never applied to the next user.
#include <algorithm>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Paths.h"
#include "service/account/core/AuthModel.h"
#include "service/http/HTTPCore.h"
#include "service/im/core/FileUtilsForIM.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/storage/im/ImStorage.h"
#include "utils/files/FileUtils.h"
#include "utils/image/ImageUtils.h"

namespace {

// Album picture files by size kind: the uploaded picture and the other cached size of the same picture.
constexpr uint32_t kAlbumSizeUploaded = 0;
// Uploading writes only the other size; this one matters when a picture's local files are removed.
constexpr uint32_t kAlbumSizeOther = 3;

// The same limit is passed for width and height. An empty result means the encoding failed, and
// both upload methods then stop before writing a file.
std::optional<std::string> jpegOfImage(const std::shared_ptr<platform::Image>& image, int maxSide) {
  const auto jpeg = ImageUtils::getJPEGRepresentation(ImageUtils::resizeImage(image, maxSide, maxSide));
  if (!jpeg) return std::nullopt;
  return std::string(jpeg->begin(), jpeg->end());
}

bool writeFileInItsDirectory(const std::string& path, const std::string& bytes) {
  const auto slash = path.rfind('/');
  // Keeps the trailing slash: "a/b/c.jpg" asks for directory "a/b/". A path without a slash skips
  // this step. The directory call's outcome is not examined, so the write alone decides the return
  // value.
  if (slash != std::string::npos) platform::Paths::ensureDirectory(path.substr(0, slash + 1));
  return platform::writeFileAtomically(path, bytes);
}

std::string errorText(const platform::Error& error) {
  return error.domain + " " + std::to_string(error.code) + " " + error.description;
}

}  // namespace

// ---- Profile

void ImModel::loadMyInfo() {
  platform::assertMainThread();
  auto users = userInfoModel();
  if (uid_ == 0 || !users) return;
  auto alive = alive_;
  users->loadCachedUserInfo({uid_}, [this, alive](const UserInfoModel::UserInfoList& found) {
    if (*alive) didLoadMyInfo(found);
  });
  // The cache holds an object for my uid from now on (filled in when the store answers): share it at once,
  // so that an IM login before the store's answer has a profile to take its IM id.
  if (!myInfo_) myInfo_ = users->retrieveUserInfo(uid_);
}

// Accepts only an answer with exactly one non-null user. Anything else is treated as no stored
// profile, and a blank one carrying just the uid takes its place, so myInfo_ is non-null
// afterwards.
void ImModel::didLoadMyInfo(const std::vector<std::shared_ptr<UserInfo>>& users) {
  if (users.size() == 1 && users.front()) {
    myInfo_ = users.front();
    return;
  }
  auto mine = std::make_shared<UserInfo>();
  mine->setUid(uid_);
  auto model = userInfoModel();
  auto cached = model ? model->updateUserInfo(mine) : nullptr;
  // The cache's own object is preferred, so that the model and the cache share one instance; the
  // local one serves when the cache is missing or returns null.
  myInfo_ = cached ? cached : mine;
}

// Takes a new copy of my profile only when it carries the same uid as the one held. A copy without
// a uid, or one arriving before any profile is held, is dropped without a notification.
void ImModel::onMyInfoChanged(const std::shared_ptr<UserInfo>& myInfo) {
  platform::assertMainThread();
  if (!myInfo || !myInfo_ || !myInfo->uid() || myInfo->uid() != myInfo_->uid()) return;
  // A copy lacking the IM id would otherwise wipe the known one when it replaces the profile.
  if (!myInfo->imid()) myInfo->setImid(myInfo_->imid());
  auto users = userInfoModel();
  // Without the cache the copy is adopted as it is, and the follow-up queries, which go through
  // that cache, are skipped.
  if (!users) {
    myInfo_ = myInfo;
    post(kMyInfoChangeNotification);
    return;
  }
  auto merged = users->updateUserInfo(myInfo);
  // A null merge result keeps the previous profile, but the queries and the notification below
  // still run.
  if (merged) myInfo_ = merged;
  const uint32_t uid = *myInfo_->uid();
  users->queryUserPortrait({uid});
  users->queryUserAlbum({uid});
  users->queryUserFans(uid);
  users->queryUserFlowers({uid});
  post(kMyInfoChangeNotification);
}

// Sends the profile as it is held now, so edits must be made on myInfo_ beforehand. Observers are
// notified at once, without waiting for the result; a refusal reported to onUpdateMyInfoResult is
// only logged.
void ImModel::updateMyInfo() {
  platform::assertMainThread();
  imCore_->updateMyInfo(myInfo_);
  post(kMyInfoChangeNotification);
}

void ImModel::onUpdateMyInfoResult(int32_t result) {
  platform::assertMainThread();
  if (result != 0) logInfo("ImModel::onUpdateMyInfoResult", "Failed to update my info, result:%d", result);
}

// ---- Buddy-confirmation policy

void ImModel::onMyBuddyConfirmationPolicyChanged(const std::shared_ptr<ImBuddyConfirmationPolicy>& policy) {
  platform::assertMainThread();
  if (policy) myBuddyConfirmationPolicy_ = policy;
}

void ImModel::updateMyBuddyConfirmationPolicy() {
  platform::assertMainThread();
  imCore_->updateMyBuddyConfirmationPolicy(myBuddyConfirmationPolicy_);
  // The flag is cleared on sending, not on the server's answer.
  myBuddyConfirmationPolicyChanged_ = false;
}

void ImModel::onUpdateMyBuddyConfirmationPolicyResult(int32_t result) {
  platform::assertMainThread();
  logInfo("ImModel::onUpdateMyBuddyConfirmationPolicyResult",
          "Update my buddy confirmation policy result: %d", result);
  // A refused edit: the server's policy replaces the local one when it arrives.
  if (result != 0) imCore_->queryMyBuddyConfirmationPolicy();
  auto alive = alive_;
  // Posting is deferred to a later main-queue turn, so observers run after this handler has
  // returned. The model may be released in between, hence the flag check. The result is passed on
  // for both success and refusal.
  platform::dispatchAsyncMain([this, alive, result] {
    if (*alive)
      post(kImUpdateMyBuddyConfirmationPolicyResultNotification,
           platform::Value::Dictionary{{kImUpdateMyBuddyConfirmationPolicyResultKey, result}});
  });
}

// ---- Album

bool ImModel::uploadAlbum(const std::shared_ptr<platform::Image>& image) {
  platform::assertMainThread();
  return uploadAlbumReturningPictureId(image).has_value();
}

// Writes the resized picture under its album name, then starts the upload. A returned id means
// only that the upload has started; the outcome arrives in onUploadAlbumCompleted. Every failure
// before that gives an empty result.
std::optional<uint32_t> ImModel::uploadAlbumReturningPictureId(
    const std::shared_ptr<platform::Image>& image) {
  platform::assertMainThread();
  if (!image) {
    logError("ImModel::uploadAlbum", "Failed to upload album, invalid image");
    return std::nullopt;
  }
  const auto stamp = getAlbumTimeStamp();
  if (!stamp) return std::nullopt;
  // The stamp in whole seconds becomes the picture id, so 1000.7 gives 1000. The same id names the
  // local file and the upload.
  const auto pictureId = static_cast<uint32_t>(stamp->floorSeconds());
  const auto jpeg = jpegOfImage(image, kAlbumMaxSide);
  const auto path = FileUtilsForIM::getAlbumLocalFile(pictureId, kAlbumSizeUploaded, myInfo_.get());
  if (!jpeg || !path || !writeFileInItsDirectory(*path, *jpeg)) {
    logError("ImModel::uploadAlbum", "Failed to upload album, the picture could not be written");
    return std::nullopt;
  }
  // The uid passed here is what ownsUpload compares when the completion arrives.
  if (!httpCore_->uploadAlbumAtPath(*path, pictureId, platform::Value(uid_), true)) {
    logError("ImModel::uploadAlbum", "Failed to upload album");
    return std::nullopt;
  }
  return pictureId;
}

// Completions for another user are dropped silently. For the rest, the result notification is
// posted on success and failure alike, while the album and the profile notification change only on
// success.
void ImModel::onUploadAlbumCompleted(const platform::Notification& notification) {
  platform::assertMainThread();
  const platform::Value& info = notification.userInfo;
  if (!ownsUpload(info)) return;
  const platform::Value& pictureValue = info[kHTTPCoreKeyPictureId];
  // Without a numeric id there is no picture to report on, so not even the result notification is
  // posted.
  if (!pictureValue.isNumber()) {
    logError("ImModel::onUploadAlbumCompleted", "onUploadAlbumCompleted error (null pictureId).");
    return;
  }
  const int64_t pictureId = pictureValue.asInt();
  const auto error = HTTPCoreError::fromUserInfo(info);
  if (error) {
    logError("ImModel::onUploadAlbumCompleted", "Failed to upload album, picture id:%lld, error:%s",
             static_cast<long long>(pictureId), errorText(*error).c_str());
  } else {
    logInfo("ImModel::onUploadAlbumCompleted", "Succeeded to upload album, picture id:%lld",
            static_cast<long long>(pictureId));
    if (myInfo_) {
      // This is a copy, so the change takes effect only through setAlbum. The new picture goes
      // first: album 5, 3 with new id 9 becomes 9, 5, 3. A missing album starts as an empty one.
      auto album = myInfo_->album().value_or(std::vector<int64_t>{});
      album.insert(album.begin(), pictureId);
      myInfo_->setAlbum(std::move(album));
    }
    post(kMyInfoChangeNotification);
  }
  post(kMyAlbumUploadResultNotification,
       platform::Value::Dictionary{{kMyAlbumUploadResultKey, !error},
                                   {kMyAlbumUploadPictureIdKey, pictureId}});
}

// Edits the local list first and then asks the server. An id that is not in the list ends the call
// early, with no notification and no request. Removing 5 from 9, 5, 3 leaves 9, 3.
void ImModel::removeAlbum(uint32_t pictureId) {
  platform::assertMainThread();
  if (!myInfo_) return;
  auto album = myInfo_->album();
  if (!album) return;
  auto it = std::find(album->begin(), album->end(), static_cast<int64_t>(pictureId));
  if (it == album->end()) return;
  album->erase(it);
  myInfo_->setAlbum(std::move(album));
  post(kMyInfoChangeNotification);
  post(kMyAlbumRemovedNotification);
  imCore_->removeAlbum(static_cast<int32_t>(pictureId));
}

// The picture files stay on disk until this call; removeAlbum itself touches only the list.
void ImModel::onAlbumRemoved(int32_t albumId) { removeLocalAlbumFiles(static_cast<uint32_t>(albumId)); }

void ImModel::removeLocalAlbumFiles(uint32_t pictureId) {
  for (uint32_t size : {kAlbumSizeUploaded, kAlbumSizeOther}) {
    const auto path = FileUtilsForIM::getAlbumLocalFile(pictureId, size, myInfo_.get());
    // A size that was never cached is simply skipped.
    if (path && FileUtils::isFileExists(*path)) FileUtils::removeFile(*path);
  }
}

// ---- Portrait

bool ImModel::uploadPortrait(const std::shared_ptr<platform::Image>& image) {
  platform::assertMainThread();
  if (!image) {
    logError("ImModel::uploadPortrait", "Failed to upload portrait, invalid image");
    return false;
  }
  const auto jpeg = jpegOfImage(image, kPortraitMaxSide);
  // The final local name derives from the address the server returns, so the picture waits in a
  // temporary file. Once the upload completes, onUploadPortraitCompleted moves or deletes that
  // file.
  const std::string path = FileUtils::getTempFileName(".jpg");
  if (!jpeg || path.empty() || !writeFileInItsDirectory(path, *jpeg)) {
    logError("ImModel::uploadPortrait", "Failed to upload portrait, the picture could not be written");
    return false;
  }
  if (!httpCore_->uploadPortraitAtPath(path, platform::Value(uid_), true))
    logError("ImModel::uploadPortrait", "Failed to upload portrait");
  return false;
}

void ImModel::onUploadPortraitCompleted(const platform::Notification& notification) {
  platform::assertMainThread();
  const platform::Value& info = notification.userInfo;
  if (!ownsUpload(info)) return;
  // A missing path becomes empty, which turns off every file step below while the profile is still
  // updated.
  const std::string path =
      info[kHTTPCoreKeyUploadPath].isString() ? info[kHTTPCoreKeyUploadPath].asString() : "";
  const auto error = HTTPCoreError::fromUserInfo(info);
  if (error) {
    logError("ImModel::onUploadPortraitCompleted", "Failed to upload portrait, error:%s",
             errorText(*error).c_str());
    if (!path.empty() && FileUtils::isFileExists(path)) FileUtils::removeFile(path);
  } else {
    logInfo("ImModel::onUploadPortraitCompleted", "Succeeded to upload portrait");
    const std::string url =
        info[kHTTPCoreKeyUploadedURL].isString() ? info[kHTTPCoreKeyUploadedURL].asString() : "";
    // The server names the file: a name the shared check refuses is never used as a local path.
    const std::string local = FileUtils::getLocalFileName(kLocalDirectoryUserPortraits, url);
    bool moved = false;
    if (local.empty()) {
      logError("ImModel::onUploadPortraitCompleted", "The uploaded portrait's address gives no local name");
    } else if (!path.empty()) {
      // The target directory must exist before the move.
      platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryUserPortraits));
      moved = FileUtils::moveFile(path, local);
    }
    // Whenever the picture did not reach its final place, the temporary file is deleted so that it
    // does not pile up.
    if (!moved && !path.empty() && FileUtils::isFileExists(path)) FileUtils::removeFile(path);
    if (myInfo_) {
      if (auto portrait = myInfo_->portrait()) {
        // The local file is set only after a successful move, so the portrait never points at a
        // file that was not put there. The remote address is stored either way.
        if (moved) portrait->setLocalFile(local);
        portrait->setRemoteUrl(url);
      }
      // The profile is saved after both portrait fields are set, so the stored copy includes them.
      if (auto store = ImStorage::sharedObject()) store->saveUserInfos({myInfo_});
    }
    // The HTTP upload only stores the picture; this call passes its address to the IM side.
    imCore_->updateMyPortrait(url);
    post(kMyInfoChangeNotification);
  }
  post(kMyPortraitUploadResultNotification,
       platform::Value::Dictionary{{kMyPortraitUploadResultKey, !error}});
}

// On success the portrait is queried again for my uid. A refusal is only logged, and the address
// already stored locally stays.
void ImModel::onUpdateMyPortraitResult(int32_t result) {
  platform::assertMainThread();
  if (result != 0) {
    logInfo("ImModel::onUpdateMyPortraitResult", "Failed to update my portrait, result:%d", result);
    return;
  }
  if (!myInfo_ || !myInfo_->uid()) return;
  if (auto users = userInfoModel()) users->queryUserPortrait({*myInfo_->uid()});
}

// Decides whether a completion belongs to this model. With uid_ 7, a key of 9 is refused; a key of
// 7 is accepted when the signed-in uid is 7 or 0, but refused when it is 8.
bool ImModel::ownsUpload(const platform::Value& userInfo) const {
  const platform::Value& key = userInfo[kHTTPCoreKeyUserTaskKey];
  // uid_ is widened to 64 bits before comparing, so a uid above the signed 32-bit range, such as
  // 3000000000, still matches. A key that is missing or not an integer is refused.
  if (!key.isInt() || key.asInt() != static_cast<int64_t>(uid_)) return false;
  // A replaced model keeps observing until released; it must not speak for the user signed in now.
  const uint32_t signedIn = AuthModel::sharedObject().myUid();
  return signedIn == 0 || signedIn == uid_;
}
