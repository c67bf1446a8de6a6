// Portraits and album pictures of the user-information model: local paths when the file is there, else the
// portrait-address query or the download through HTTPCore; large portraits shrunk once after download.
#include <filesystem>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Paths.h"
#include "service/http/HTTPCore.h"
#include "service/im/core/FileUtilsForIM.h"
#include "service/im/model/UserInfoModel.h"
#include "utils/files/FileUtils.h"
#include "utils/image/ImageUtils.h"

namespace {

// Portraits larger than this on both sides are shrunk to fit it.
constexpr int kPortraitMaxPixels = 144;

// A missing portrait, a missing path and an empty path all give nullopt. A returned path says only
// where the file belongs; the callers test whether it exists.
std::optional<std::string> localPortrait(const UserInfo& user) {
  auto portrait = user.portrait();
  if (!portrait) return std::nullopt;
  auto local = portrait->localFile();
  if (!local || local->empty()) return std::nullopt;
  return local;
}

// Downloads land in their folder; it is made when missing.
void ensureParent(const std::string& path) {
  // Cuts at the last slash, so "/p/q/a.jpg" makes "/p/q". A path without a slash has no folder to
  // make and is left alone.
  const auto slash = path.rfind('/');
  if (slash != std::string::npos) platform::Paths::ensureDirectory(path.substr(0, slash));
}

std::string describe(const std::optional<platform::Error>& error) {
  return error ? error->domain + " " + std::to_string(error->code) : std::string("none");
}

// A transfer that never began wrote nothing: the file at its path is an earlier whole download, or the one
// that the same download already running is writing (a second request for it is refused when it would
// begin, and that refusal ends on the next turn, possibly after the running one has finished). Removing the
// file then would take away a picture that is already announced.
bool neverBegan(const std::optional<platform::Error>& error) {
  return error && error->domain == kHTTPCoreErrorDomain && error->code == HTTPCoreErrorCannotStart;
}

}  // namespace

// Returns a path only if the file is on disk now. Otherwise it returns nullopt and starts the step
// that is missing: a store load for an uncached user, a download for a known path without a file,
// or an address query when no path is known. The finished portrait is announced by
// kUserPortraitDownloadedNotification.
std::optional<std::string> UserInfoModel::getUserPortrait(std::optional<uint32_t> uid) {
  platform::assertMainThread();
  if (!uid) return std::nullopt;
  auto cached = retrieveUserInfo(uid);
  if (!cached) {
    auto alive = alive_;
    const uint32_t u = *uid;
    loadCachedUserInfo({u}, [this, alive, u](const UserInfoList& users) {
      if (*alive) afterPortraitStoreLoad(u, false, users);
    });
    return std::nullopt;
  }
  if (auto local = localPortrait(*cached)) {
    if (FileUtils::isFileExists(*local)) return local;
    downloadUserPortrait(cached);
    return std::nullopt;
  }
  requestPortraitAddress(*uid, false);
  return std::nullopt;
}

// Takes the same steps as getUserPortrait, but its downloads go to the temporary directory and its
// address queries are tracked in the channel set.
std::optional<std::string> UserInfoModel::getChannelUserPortrait(std::optional<uint32_t> uid) {
  platform::assertMainThread();
  if (!uid) return std::nullopt;
  auto cached = retrieveUserInfo(uid);
  if (!cached) {
    auto alive = alive_;
    const uint32_t u = *uid;
    loadCachedUserInfo({u}, [this, alive, u](const UserInfoList& users) {
      if (*alive) afterPortraitStoreLoad(u, true, users);
    });
    return std::nullopt;
  }
  if (auto local = localPortrait(*cached)) {
    if (FileUtils::isFileExists(*local)) return local;
    downloadChannelUserPortrait(cached);
    return std::nullopt;
  }
  requestPortraitAddress(*uid, true);
  return std::nullopt;
}

// Continues a portrait request once the store has answered. The caller was already given nullopt,
// so a file that turns out to be on disk has to be announced by notification.
void UserInfoModel::afterPortraitStoreLoad(uint32_t uid, bool channel, const UserInfoList& users) {
  // Just one user was asked for, so any other count, or a null entry, is treated as not found and
  // leads to the address query.
  if (users.size() == 1 && users[0]) {
    const auto& user = users[0];
    if (auto local = localPortrait(*user)) {
      if (FileUtils::isFileExists(*local))
        notifyUserPortraitDownload(user);
      else if (channel)
        downloadChannelUserPortrait(user);
      else
        downloadUserPortrait(user);
      return;
    }
  }
  requestPortraitAddress(uid, channel);
}

void UserInfoModel::requestPortraitAddress(uint32_t uid, bool channel) {
  // Has to be a reference, as the uid is inserted into the member set. queryUserPortrait is not
  // told which kind of portrait was asked for; only the chosen set records it.
  auto& pending = channel ? pendingDownloadChannelUserPortrait_ : pendingDownloadUserPortrait_;
  // insert reports false for a uid that is already waiting, so repeated requests from a redrawn
  // view send one query.
  if (!pending.insert(uid).second) return;
  queryUserPortrait({uid});
}

void UserInfoModel::downloadUserPortrait(const std::shared_ptr<UserInfo>& user) {
  platform::assertMainThread();
  if (!user) return;
  auto portrait = user->portrait();
  if (!portrait || portrait->remoteUrl().value_or("").empty()) return;
  // A path that is already set is kept, so a file that went missing is downloaded again to the
  // same place.
  if (!portrait->localFile()) {
    std::string name = FileUtils::getLocalFileName(kLocalDirectoryUserPortraits, *portrait->remoteUrl());
    if (name.empty()) return;  // an address that names no safe local file
    portrait->setLocalFile(std::move(name));
  }
  ensureParent(*portrait->localFile());
  // The local path must be set on the portrait by now: the completion handler reads it from there
  // to find the file.
  httpCore_->downloadPortrait(portrait, user, platform::Value(), true);
}

void UserInfoModel::downloadChannelUserPortrait(const std::shared_ptr<UserInfo>& user) {
  platform::assertMainThread();
  if (!user) return;
  auto portrait = user->portrait();
  if (!portrait || portrait->remoteUrl().value_or("").empty()) return;
  // Unlike downloadUserPortrait, this picks a new path each time and replaces one the portrait
  // already had.
  std::string name = FileUtils::getLocalFileName(kLocalDirectoryTemporary, *portrait->remoteUrl());
  if (name.empty()) return;
  ensureParent(name);
  // The name is moved away here, so the folder has to be made from it beforehand.
  portrait->setLocalFile(std::move(name));
  httpCore_->downloadPortrait(portrait, user, platform::Value(), true);
}

void UserInfoModel::handleHTTPCoreNotificationDownloadPortraitCompleted(
    const platform::Notification& notification) {
  platform::assertMainThread();
  auto user = std::dynamic_pointer_cast<UserInfo>(notification.userInfo[kHTTPCoreKeyUserInfo].asObject());
  if (!user) return;
  const auto portrait = user->portrait();
  const std::string local = portrait ? portrait->localFile().value_or("") : "";
  if (auto error = HTTPCoreError::fromUserInfo(notification.userInfo)) {
    logError("UserInfoModel", "Failed to download portrait %s for user:%u, error:%s",
             portrait ? portrait->remoteUrl().value_or("").c_str() : "", user->uid().value_or(0),
             describe(error).c_str());
    // What a broken transfer left behind is deleted; otherwise the existence test in
    // getUserPortrait would take it for a finished portrait.
    if (!local.empty() && !neverBegan(error)) FileUtils::removeFile(local);
    return;
  }
  const auto size = ImageUtils::pixelDimensionsForImageAtPath(local);
  // Both sides must exceed the limit: 300 by 200 is shrunk, while 300 by 100 or 144 by 144 is
  // announced as it is.
  if (!(size.width > kPortraitMaxPixels && size.height > kPortraitMaxPixels)) {
    notifyUserPortraitDownload(user);
    return;
  }
  // Shrunk off the main thread; announced on it, also when the scaling failed.
  auto alive = alive_;
  // The background block works only on its copy of the path and touches no member; the model is
  // used again only after the liveness check on the main thread.
  platform::DispatchQueue::global()->async([this, alive, user, local] {
    if (auto image = platform::Image::imageWithContentsOfFile(local)) {
      if (auto small = ImageUtils::resizeImage(image, kPortraitMaxPixels, kPortraitMaxPixels)) {
        // The atomic write replaces the file in one step, so a reader sees either the large or the
        // small picture, never half of one. If loading, scaling or encoding fails, the large file
        // stays.
        if (auto jpeg = ImageUtils::getJPEGRepresentation(small))
          platform::writeFileAtomically(local, std::string(jpeg->begin(), jpeg->end()));
      }
    }
    // notifyUserPortraitDownload asserts the main thread. The flag is tested inside this block,
    // since the model may go away while the block waits in the queue.
    platform::DispatchQueue::main()->async([this, alive, user] {
      if (*alive) notifyUserPortraitDownload(user);
    });
  });
}

void UserInfoModel::notifyUserPortraitDownload(const std::shared_ptr<UserInfo>& user) {
  platform::assertMainThread();
  if (!user) return;
  // Listeners get the cached user where there is one, as the object that was downloaded for can be
  // a different one; without a cache entry the given user is sent.
  auto cached = retrieveUserInfo(user->uid());
  if (!cached) cached = user;
  auto portrait = cached->portrait();
  logInfo("UserInfoModel", "The portrait of user %s has been downloaded to %s",
          cached->nickName().value_or("").c_str(),
          portrait ? portrait->localFile().value_or("").c_str() : "");
  platform::NotificationCenter::defaultCenter().post(
      kUserPortraitDownloadedNotification, weak_from_this().lock(),
      platform::Value::Dictionary{{kUserInfoKeyUser, std::static_pointer_cast<platform::Object>(cached)}});
}

void UserInfoModel::downloadUserAlbum(std::optional<int64_t> pictureId, int32_t size, const std::string& path,
                                      const std::shared_ptr<UserInfo>& user) {
  platform::assertMainThread();
  // All four are needed to start: picture, path, user and the user's uid. The log line prints
  // "(null)" for a missing id, because formatting an absent value is not possible.
  if (!pictureId || path.empty() || !user || !user->uid()) {
    logError("UserInfoModel", "Invalid parameter, picture id:%s, size:%u, path:%s, user:%s",
             pictureId ? std::to_string(*pictureId).c_str() : "(null)", static_cast<unsigned>(size),
             path.c_str(), user && user->uid() ? std::to_string(*user->uid()).c_str() : "(null)");
    return;
  }
  ensureParent(path);
  httpCore_->downloadAlbumWithSavePath(path, pictureId, size, user, platform::Value(), true);
}

void UserInfoModel::handleHTTPCoreNotificationDownloadAlbumCompleted(
    const platform::Notification& notification) {
  platform::assertMainThread();
  const auto& info = notification.userInfo;
  auto user = std::dynamic_pointer_cast<UserInfo>(info[kHTTPCoreKeyUserInfo].asObject());
  const platform::Value& pictureValue = info[kHTTPCoreKeyPictureId];
  const platform::Value& sizeValue = info[kHTTPCoreKeyAlbumSize];
  std::optional<int64_t> pictureId;
  if (pictureValue.isNumber()) pictureId = pictureValue.asInt();
  const auto size = static_cast<uint32_t>(sizeValue.asInt());
  // The path is worked out again from picture, size and user, not read from the notification. The
  // file is found here only if downloadUserAlbum was given that same path.
  const auto local = FileUtilsForIM::getAlbumLocalFile(pictureId, size, user.get());
  if (auto error = HTTPCoreError::fromUserInfo(info)) {
    logError("UserInfoModel", "Failed to download album for user:%u, picture id:%s, size:%u, error:%s",
             user ? user->uid().value_or(0) : 0, pictureId ? std::to_string(*pictureId).c_str() : "(null)",
             size, describe(error).c_str());
    if (local && !neverBegan(error)) FileUtils::removeFile(*local);
    return;
  }
  // Without a path there is no file to check, so nothing is announced.
  if (!local) return;
  std::error_code ec;
  // The error_code form reports a missing file through ec instead of throwing.
  const auto length = std::filesystem::file_size(*local, ec);
  // An empty or unreadable file is removed and not announced, so that no later look on disk takes
  // it for a picture.
  if (ec || length == 0) {
    FileUtils::removeFile(*local);
    return;
  }
  platform::NotificationCenter::defaultCenter().post(
      kUserAlbumDownloadedNotification, weak_from_this().lock(),
      platform::Value::Dictionary{{kUserInfoKeyUser, std::static_pointer_cast<platform::Object>(user)},
                                  {kUserInfoKeyPictureId, static_cast<long long>(*pictureId)},
                                  {kUserInfoKeySize, sizeValue}});
}
