// Users' pictures from their four sources (session card, singer photo, album photo, portrait), signatures
// and role icons.
#include <cstdio>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/account/UserInfo.h"
#include "service/channel/ChannelModel.h"
#include "service/im/core/FileUtilsForIM.h"
#include "service/im/model/UserInfoModel.h"
#include "ui/channel/ChannelUiModel.h"
#include "utils/files/FileUtils.h"

namespace {

// The full size of an album picture: the one the channel views show.
constexpr uint32_t kAlbumPictureSize = 0;

std::vector<uint32_t> listOf(const std::set<uint32_t>& uids) { return {uids.begin(), uids.end()}; }

// The getters, the downloads and the finished handler take the path from here, so the file that is
// written is the one announced and later looked for.
std::optional<std::string> albumFile(int64_t pictureId, const UserInfo& user) {
  return FileUtilsForIM::getAlbumLocalFile(pictureId, kAlbumPictureSize, &user);
}

// The first entry stands for the whole album: {5, 6} gives 5. An album that is not known and one
// that is empty both give nothing, so callers cannot tell them apart.
std::optional<int64_t> firstAlbumPicture(const UserInfo& user) {
  auto album = user.album();
  if (!album || album->empty()) return std::nullopt;
  return album->front();
}

std::string portraitFile(const UserInfo& user) {
  auto portrait = user.portrait();
  return portrait ? portrait->localFile().value_or("") : "";
}

bool exists(const std::optional<std::string>& path) { return path && FileUtils::isFileExists(*path); }

}  // namespace

// The getters return nothing while a picture is missing, so this is how it reaches the screens
// later. shared_from_this() needs the model to be held by a shared_ptr.
void ChannelUiModel::postPhotoFetched(uint32_t uid, const std::string& path) {
  platform::Value::Dictionary info;
  // Widened to a signed 64-bit number so that a uid above 2147483647 does not turn negative.
  info[kUserPhotoFetchedUidKey] = platform::Value(static_cast<long long>(uid));
  info[kUserPhotoFetchedPathKey] = platform::Value(path);
  platform::NotificationCenter::defaultCenter().post(kUserPhotoFetchedNotification, shared_from_this(),
                                                     platform::Value(std::move(info)));
}

// ---------------------------------------------------------------------------------------------------------
// The getters.

std::optional<std::string> ChannelUiModel::getSessionCardPhoto(uint32_t uid, bool localOnly) {
  // The pending, asked and fetching sets and the timers have no lock; the getters and the
  // notification handlers touch them on the main thread.
  platform::assertMainThread();
  auto& channel = ChannelModel::sharedObject();
  auto user = channel.getUserInfo(uid);
  const std::string url = user ? user->channelCardImageUrl.value_or("") : "";
  if (url.empty()) {
    // localOnly holds back the address query alone; once the address is known the picture is
    // downloaded in either case.
    if (!localOnly) queryChannelSessionCardUrl(uid);
    return std::nullopt;
  }
  // The file is named by the foundation from the address alone; an address that names no file inside the
  // directory gives no name, and nothing is fetched for it.
  const std::string path = FileUtils::getLocalFileName(kLocalDirectorySessionCard, url);
  if (path.empty()) return std::nullopt;
  if (FileUtils::isFileExists(path)) return path;
  // The answer comes through downloadChannelSessionCardFinished, which announces the file if the
  // uid is still in asked. A card whose address was known without a query from here is therefore
  // stored without an announcement.
  channel.downloadChannelSessionCard(url, uid);
  return std::nullopt;
}

// Takes the same steps as getSessionCardPhoto. The difference is in the query: a singer uid
// already in asked is dropped when the batch fires, while a card uid is sent again.
std::optional<std::string> ChannelUiModel::getSingerPhoto(uint32_t uid, bool localOnly) {
  platform::assertMainThread();
  auto& channel = ChannelModel::sharedObject();
  auto user = channel.getUserInfo(uid);
  const std::string url = user ? user->displayImage.value_or("") : "";
  if (url.empty()) {
    if (!localOnly) querySingerPhotoUrls(uid);
    return std::nullopt;
  }
  const std::string path = FileUtils::getLocalFileName(kLocalDirectorySingerPhotos, url);
  if (path.empty()) return std::nullopt;
  if (FileUtils::isFileExists(path)) return path;
  channel.downloadSingerPhoto(url, uid);
  return std::nullopt;
}

// Answers from the record in memory when there is one. Otherwise it returns nothing and has the
// record loaded from the store; a picture then found on disk is reported by notification, because
// the caller has already had its return value.
std::optional<std::string> ChannelUiModel::getAlbumPhoto(uint32_t uid, bool localOnly) {
  platform::assertMainThread();
  auto users = UserInfoModel::sharedObject();
  if (!users) return std::nullopt;
  if (auto user = users->retrieveUserInfo(uid)) {
    const auto picture = firstAlbumPicture(*user);
    if (!picture) {
      // Runs for localOnly callers too. For a user with an empty album the uid stays in asked
      // after the first query, so takeUnasked drops repeated asks until a login moves it back to
      // pending.
      queryAlbumPhotoUrls(uid);
      return std::nullopt;
    }
    auto path = albumFile(*picture, *user);
    if (exists(path)) return path;
    // A uid in asked has a query out, whose answer starts the download in onUserInfoChanged, or is
    // already downloading; starting here as well could fetch the picture twice.
    if (!localOnly && !albumPhotos_.asked.count(uid)) {
      downloadAlbumPhoto(*picture, user);
      // Without this entry downloadAlbumPhotoFinished would ignore the finished file and no screen
      // would hear of it.
      albumPhotos_.asked.insert(uid);
    }
    return std::nullopt;
  }
  // The load may finish after the model is gone, so the callback holds a weak pointer and gives up
  // when it can no longer be locked.
  std::weak_ptr<platform::Object> weak = weak_from_this();
  users->loadCachedUserInfo({uid}, [weak, uid, localOnly](const UserInfoModel::UserInfoList& found) {
    auto self = std::static_pointer_cast<ChannelUiModel>(weak.lock());
    if (!self || found.size() != 1 || !found[0]) return;
    const auto& user = found[0];
    const auto picture = firstAlbumPicture(*user);
    if (!picture) return;
    auto path = albumFile(*picture, *user);
    if (exists(path)) {
      self->postPhotoFetched(uid, *path);
    } else if (!localOnly && !self->albumPhotos_.asked.count(uid)) {
      self->downloadAlbumPhoto(*picture, user);
      self->albumPhotos_.asked.insert(uid);
    }
  });
  return std::nullopt;
}

std::optional<std::string> ChannelUiModel::getPortraitPhoto(uint32_t uid, bool localOnly) {
  platform::assertMainThread();
  auto users = UserInfoModel::sharedObject();
  if (!users) return std::nullopt;
  if (auto user = users->retrieveUserInfo(uid)) {
    const std::string local = portraitFile(*user);
    if (local.empty()) {
      queryPortraitUrl(uid);
      return std::nullopt;
    }
    if (FileUtils::isFileExists(local)) return local;
    if (!localOnly) downloadPortrait(user);
    return std::nullopt;
  }
  std::weak_ptr<platform::Object> weak = weak_from_this();
  users->loadCachedUserInfo({uid}, [weak, uid, localOnly](const UserInfoModel::UserInfoList& found) {
    auto self = std::static_pointer_cast<ChannelUiModel>(weak.lock());
    if (!self) return;
    if (found.size() != 1 || !found[0]) {
      // A user missing from the store is asked about at once, where the album getter waits for
      // another call.
      if (!localOnly) self->queryPortraitUrl(uid);
      return;
    }
    const std::string local = portraitFile(*found[0]);
    if (local.empty()) return;
    if (FileUtils::isFileExists(local))
      self->postPhotoFetched(uid, local);
    else if (!localOnly)
      self->downloadPortrait(found[0]);
  });
  return std::nullopt;
}

// The order of the calls is the order of preference. A source is tried only if the ones before it
// had no file, and a miss can start that source's own query or download, so one call may set four
// of them going. Uid 0 returns before that.
std::optional<std::string> ChannelUiModel::getAnyPhoto(uint32_t uid) {
  platform::assertMainThread();
  if (uid == 0) return std::nullopt;
  if (auto path = getSessionCardPhoto(uid, false)) return path;
  if (auto path = getSingerPhoto(uid, false)) return path;
  if (auto path = getAlbumPhoto(uid, false)) return path;
  return getPortraitPhoto(uid, false);
}

std::optional<std::string> ChannelUiModel::getLocalMicqueueBigPhoto(uint32_t uid) {
  platform::assertMainThread();
  if (auto path = getSessionCardPhoto(uid, false)) return path;
  if (auto path = getSingerPhoto(uid, false)) return path;
  return getAlbumPhoto(uid, false);
}

// ---------------------------------------------------------------------------------------------------------
// Batched queries: a screen filling many rows within a second sends one query per kind.

void ChannelUiModel::arm(Batch& batch, void (ChannelUiModel::*fire)()) {
  // The delay runs from the first uid of a batch and is not extended by later ones: with a delay
  // of one second, asks at 0, 0.09 and 0.81 seconds leave together at 1. The timer handlers reset
  // batch.timer, which lets the next ask arm a new one.
  if (batch.timer && batch.timer->isValid()) return;
  batch.timer = platform::Timer::scheduled(kQueryBatchDelay, false, [this, fire] { (this->*fire)(); });
}

void ChannelUiModel::querySingerPhotoUrls(uint32_t uid) {
  singerPhotos_.pending.insert(uid);
  arm(singerPhotos_, &ChannelUiModel::onStartSingerQuery);
}

void ChannelUiModel::queryChannelSessionCardUrl(uint32_t uid) {
  sessionCards_.pending.insert(uid);
  arm(sessionCards_, &ChannelUiModel::onStartChannelSessionCardQuery);
}

void ChannelUiModel::queryPortraitUrl(uint32_t uid) {
  portraits_.pending.insert(uid);
  arm(portraits_, &ChannelUiModel::onStartPortraitQuery);
}

void ChannelUiModel::queryAlbumPhotoUrls(uint32_t uid) {
  albumPhotos_.pending.insert(uid);
  arm(albumPhotos_, &ChannelUiModel::onStartAlbumQuery);
}

// The user-information model lets go of the questions on the way when the login state changes (their
// answers are lost with the link, and while logged out nothing is asked): once logged in again, everything
// this model asked it for is asked for again, answered or not (it keeps no record of the answers), except
// pictures whose download is under way; an answer for a picture already on disk starts no download.
void ChannelUiModel::onLoginStateChanged(const platform::Notification& n) {
  platform::assertMainThread();
  if (!n.userInfo[kLoginStateLoggedinKey].asBool()) return;
  // These three batches go through UserInfoModel. Singer photos and session cards are asked of
  // ChannelModel and are left as they are.
  askAgain(albumPhotos_, &ChannelUiModel::onStartAlbumQuery);
  askAgain(portraits_, &ChannelUiModel::onStartPortraitQuery);
  askAgain(userInfos_, &ChannelUiModel::onStartUserInfoQuery);
}

// Moves uids from asked back to pending. They have to leave asked, or takeUnasked would drop them
// when the timer fires. With asked {1, 2, 3} and fetching {2}, pending gains 1 and 3 and asked
// keeps 2.
void ChannelUiModel::askAgain(Batch& batch, void (ChannelUiModel::*fire)()) {
  for (auto it = batch.asked.begin(); it != batch.asked.end();) {
    if (batch.fetching.count(*it)) {
      ++it;
      continue;
    }
    batch.pending.insert(*it);
    // The uid is copied to pending first, since erase() invalidates the iterator; its return value
    // is the next element.
    it = batch.asked.erase(it);
  }
  if (!batch.pending.empty()) arm(batch, fire);
}

namespace {

// The waiting uids not yet asked for; they move to the asked-for set.
std::vector<uint32_t> takeUnasked(std::set<uint32_t>& pending, std::set<uint32_t>& asked) {
  // With pending {1, 2, 3} and asked {2} the result is {1, 3}, asked becomes {1, 2, 3} and pending
  // is empty. Uid 2 is dropped because its earlier query still stands.
  std::vector<uint32_t> out;
  for (uint32_t uid : pending)
    if (!asked.count(uid)) out.push_back(uid);
  asked.insert(out.begin(), out.end());
  pending.clear();
  return out;
}

}  // namespace

void ChannelUiModel::onStartSingerQuery() {
  singerPhotos_.timer.reset();
  const auto uids = takeUnasked(singerPhotos_.pending, singerPhotos_.asked);
  if (!uids.empty()) ChannelModel::sharedObject().queryChannelSingerPhoto(uids);
}

void ChannelUiModel::onStartChannelSessionCardQuery() {
  sessionCards_.timer.reset();
  // Cards are asked for again even while one is on the way.
  const auto uids = listOf(sessionCards_.pending);
  sessionCards_.asked.insert(uids.begin(), uids.end());
  sessionCards_.pending.clear();
  if (!uids.empty()) ChannelModel::sharedObject().queryChannelSessionCard(uids);
}

void ChannelUiModel::onStartAlbumQuery() {
  albumPhotos_.timer.reset();
  const auto uids = takeUnasked(albumPhotos_.pending, albumPhotos_.asked);
  auto users = UserInfoModel::sharedObject();
  if (users && !uids.empty()) users->queryUserAlbum(uids);
}

void ChannelUiModel::onStartPortraitQuery() {
  portraits_.timer.reset();
  const auto uids = takeUnasked(portraits_.pending, portraits_.asked);
  auto users = UserInfoModel::sharedObject();
  if (users && !uids.empty()) users->queryUserPortrait(uids);
}

void ChannelUiModel::onStartUserInfoQuery() {
  userInfos_.timer.reset();
  // Each user's information is asked for at most once by this model.
  const auto uids = listOf(userInfos_.pending);
  userInfos_.asked.insert(uids.begin(), uids.end());
  userInfos_.pending.clear();
  auto users = UserInfoModel::sharedObject();
  if (users && !uids.empty()) users->queryUserInfo(uids);
}

// ---------------------------------------------------------------------------------------------------------
// Downloads of the IM pictures and the answers.

void ChannelUiModel::downloadPortrait(const std::shared_ptr<UserInfo>& user) {
  if (!user || !user->uid()) return;
  // asked lets downloadPortraitPhotoFinished announce the file, and fetching keeps askAgain and
  // onUserInfoChanged from starting the portrait over. Both are set before the download call, so a
  // finish reported during it finds them.
  portraits_.asked.insert(*user->uid());
  portraits_.fetching.insert(*user->uid());
  if (auto users = UserInfoModel::sharedObject()) users->downloadUserPortrait(user);
}

void ChannelUiModel::downloadAlbumPhoto(int64_t pictureId, const std::shared_ptr<UserInfo>& user) {
  if (!user || !user->uid()) return;
  auto path = albumFile(pictureId, *user);
  // Leaves before fetching is touched: with no download there is no finished notification to take
  // the uid out again, and it would hold up downloadUserAlbum from then on.
  if (!path || FileUtils::isFileExists(*path)) return;
  albumPhotos_.fetching.insert(*user->uid());
  if (auto users = UserInfoModel::sharedObject())
    users->downloadUserAlbum(pictureId, static_cast<int32_t>(kAlbumPictureSize), *path, user);
}

// The answer to an album query of this model: the user is among those asked for, so his first picture is
// fetched now unless that is under way.
void ChannelUiModel::downloadUserAlbum(const std::shared_ptr<UserInfo>& user) {
  const uint32_t uid = *user->uid();
  const auto picture = firstAlbumPicture(*user);
  if (!picture || albumPhotos_.fetching.count(uid) || exists(albumFile(*picture, *user))) return;
  downloadAlbumPhoto(*picture, user);
  albumPhotos_.asked.insert(uid);
}

void ChannelUiModel::onUserInfoChanged(const platform::Notification& n) {
  platform::assertMainThread();
  const platform::Value& list = n.userInfo[kUserInfoKeyUserList];
  if (list.isArray()) {
    for (const auto& value : list.asArray()) {
      auto user = std::dynamic_pointer_cast<UserInfo>(value.asObject());
      if (!user || !user->uid()) continue;
      const uint32_t uid = *user->uid();
      auto portrait = user->portrait();
      // The portrait must have been asked for here, not be under way, and have a remote address to
      // fetch from. The album needs no such test, as downloadUserAlbum makes its own.
      if (portraits_.asked.count(uid) && !portraits_.fetching.count(uid) && portrait &&
          !portrait->remoteUrl().value_or("").empty())
        downloadPortrait(user);
      if (albumPhotos_.asked.count(uid)) downloadUserAlbum(user);
    }
  }
  // Sent once for the whole list, after the downloads were started, whether or not a signature
  // came with it.
  platform::NotificationCenter::defaultCenter().post(kUserSignatureFetchedNotification);
}

void ChannelUiModel::downloadSingerPhotoFinished(const platform::Notification& n) {
  platform::assertMainThread();
  const platform::Value& uidValue = n.userInfo[kChannelDownloadUidKey];
  if (!uidValue.isNumber()) return;
  const auto uid = static_cast<uint32_t>(uidValue.asInt());
  // Announced only for users asked for here; a picture whose address was known is not.
  if (!singerPhotos_.asked.count(uid)) return;
  const std::string path =
      FileUtils::getLocalFileName(kLocalDirectorySingerPhotos, n.userInfo[kChannelDownloadUrlKey].asString());
  if (path.empty()) return;
  postPhotoFetched(uid, path);
  // With the uid gone, fetching the picture again is silent, and a later address query for this
  // user is no longer held back.
  singerPhotos_.asked.erase(uid);
}

void ChannelUiModel::downloadChannelSessionCardFinished(const platform::Notification& n) {
  platform::assertMainThread();
  const platform::Value& uidValue = n.userInfo[kChannelDownloadUidKey];
  if (!uidValue.isNumber()) return;
  const auto uid = static_cast<uint32_t>(uidValue.asInt());
  if (!sessionCards_.asked.count(uid)) return;
  const std::string path =
      FileUtils::getLocalFileName(kLocalDirectorySessionCard, n.userInfo[kChannelDownloadUrlKey].asString());
  if (path.empty()) return;
  postPhotoFetched(uid, path);
  sessionCards_.asked.erase(uid);
}

void ChannelUiModel::downloadAlbumPhotoFinished(const platform::Notification& n) {
  platform::assertMainThread();
  auto user = std::dynamic_pointer_cast<UserInfo>(n.userInfo[kUserInfoKeyUser].asObject());
  const platform::Value& picture = n.userInfo[kUserInfoKeyPictureId];
  if (!user || !user->uid() || !picture.isNumber()) return;
  const uint32_t uid = *user->uid();
  if (!albumPhotos_.asked.count(uid)) return;
  // Rebuilt from the picture id in the notification, not from the first picture of the album,
  // which may have changed while the download ran.
  auto path = albumFile(picture.asInt(), *user);
  if (!path) return;
  postPhotoFetched(uid, *path);
  albumPhotos_.asked.erase(uid);
  albumPhotos_.fetching.erase(uid);
}

void ChannelUiModel::downloadPortraitPhotoFinished(const platform::Notification& n) {
  platform::assertMainThread();
  auto user = std::dynamic_pointer_cast<UserInfo>(n.userInfo[kUserInfoKeyUser].asObject());
  if (!user || !user->uid()) return;
  const uint32_t uid = *user->uid();
  if (!portraits_.asked.count(uid)) return;
  // The uid leaves both sets before the post, so an observer that asks for the portrait during the
  // notification can start a new request.
  portraits_.asked.erase(uid);
  portraits_.fetching.erase(uid);
  postPhotoFetched(uid, portraitFile(*user));
}

// ---------------------------------------------------------------------------------------------------------
// Signatures.

std::optional<std::string> ChannelUiModel::getSignatureForUser(uint32_t uid) {
  platform::assertMainThread();
  auto users = UserInfoModel::sharedObject();
  if (!users) return std::nullopt;
  if (auto user = users->retrieveUserInfo(uid)) {
    auto signature = user->signature();
    if (signature && !signature->empty()) return signature;
    return std::nullopt;
  }
  // The uid stays in asked after the query went out, so redrawing a row does not ask again;
  // askAgain clears it at the next login.
  if (userInfos_.pending.count(uid) || userInfos_.asked.count(uid)) return std::nullopt;
  userInfos_.pending.insert(uid);
  arm(userInfos_, &ChannelUiModel::onStartUserInfoQuery);
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------
// Role icons.

int32_t ChannelUiModel::getMajia24ImageCol(int32_t role, int32_t gender) {
  // Highest roles first; a role the table does not name shares the last icon.
  static constexpr struct {
    int32_t role;
    int32_t base;
  } kIcons[] = {{1000, 1}, {300, 3},  {255, 5},  {230, 7}, {200, 9},
                {175, 11}, {150, 13}, {100, 15}, {88, 17}, {66, 19}};
  int32_t base = 21;
  for (const auto& icon : kIcons) {
    // Only an exact role matches: 256 does not fall back to 255 but takes 21 or 22.
    if (icon.role == role) {
      base = icon.base;
      break;
    }
  }
  // Role 255 has base 5, which gives 6 for gender 0 and 5 otherwise; role 25 is not in the table
  // and gives 22 or 21.
  return gender == 0 ? base + 1 : base;
}

std::string ChannelUiModel::getMajia24ImageByRole(int32_t role, bool gender) {
  char name[32];
  std::snprintf(name, sizeof name, "majia_image_%d.png", getMajia24ImageCol(role, gender ? 1 : 0));
  return name;
}

std::string ChannelUiModel::maJiaImagePath(const std::shared_ptr<ChannelUserInfo>& user, uint32_t sid) {
  platform::assertMainThread();
  const int32_t role = ChannelModel::sharedObject().getRoleForUser(user, sid);
  // A null user counts as gender 0 and so gets the even icon; a gender of 2 counts as non-zero.
  return getMajia24ImageByRole(role, user && user->gender != 0);
}
