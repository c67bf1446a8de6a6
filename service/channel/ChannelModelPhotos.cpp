// Session cards and singer photos in the channel room: their addresses from the front end and the public
// store, and their downloads.
#include <set>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Paths.h"
#include "service/channel/ChannelModel.h"
#include "service/storage/channel/PublicStorage.h"
#include "utils/files/FileUtils.h"
#include "utils/http/HttpGet.h"
#include "utils/http/HttpQueue.h"

namespace {

platform::Value number(int64_t v) { return platform::Value(static_cast<long long>(v)); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Session cards.

bool ChannelModel::queryChannelSessionCard(const std::vector<uint32_t>& uids) {
  platform::assertMainThread();
  // The return value says only whether the request was sent; the cards arrive in onSessionCardAck.
  return core_->wrapper().sendSessionCardReq(uids);
}

void ChannelModel::onSessionCardAck(const KvProtos::SessionCardAck& m) {
  platform::assertMainThread();
  for (const auto& card : m.cards()) {
    if (!card.has_uid() || card.image_urls_size() == 0) continue;
    auto user = roomUser(card.uid());
    const std::string& url = card.image_urls(0);
    // An address the record already holds is passed over, so an answer repeating known cards sets
    // off no notification. Otherwise there is one for each changed card.
    if (user->channelCardImageUrl == url) continue;
    user->channelCardImageUrl = url;
    post(kChannelSessionCardNotification);
  }
}

void ChannelModel::onSingerCardPush(const KvProtos::SingerCardPush& m) {
  platform::assertMainThread();
  // The push is only logged; it changes no record.
  logDebug("ChannelModel::onSingerCardPush", "singer card of %u with %d photos", m.has_uid() ? m.uid() : 0,
           m.photo_urls_size());
}

// ---------------------------------------------------------------------------------------------------------
// Singer photos.

bool ChannelModel::queryChannelSingerPhoto(const std::vector<uint32_t>& uids) {
  platform::assertMainThread();
  // A connection is asked for up front, even if the store might know all the singers, because
  // those it does not know must be requested from the front end.
  if (uids.empty() || !core_->wrapper().link().isConnected()) return false;
  std::weak_ptr<platform::Object> weak = weak_from_this();
  PublicStorage::sharedObject().queryChannelSingerPhotoes(
      uids, [weak, this](PublicStorage::PhotoMap photos, std::vector<uint32_t> missing) {
        // The store's answer may come after the model has gone, so the weak pointer is tested
        // before any member is used.
        if (weak.expired()) return;
        // Both branches can run for one query: of 5 singers with 3 in the store, three are shown
        // now and two are requested, to arrive in onSingerPhotoAck. The false keeps stored
        // addresses from being saved again with a new life span.
        if (!photos.empty()) fillSingerPhotos(photos, false);
        if (!missing.empty() && !core_->wrapper().sendSingerPhotoReq(missing))
          logError("ChannelModel::queryChannelSingerPhoto", "singer photo request for %zu users not sent",
                   missing.size());
      });
  return true;
}

void ChannelModel::onSingerPhotoAck(const KvSocProtos::SingerPhotoAck& m) {
  platform::assertMainThread();
  // A copy, walked in order: a singer named twice keeps his last addresses.
  const KvSocProtos::SingerPhotoAck answer = m;
  std::map<uint32_t, std::vector<std::string>> photos;
  for (const auto& info : answer.photos()) {
    // A singer listed without addresses is passed over, so such an entry does not wipe what an
    // earlier one in the same answer gave him.
    if (!info.has_uid() || info.photo_urls_size() == 0) continue;
    photos[info.uid()].assign(info.photo_urls().begin(), info.photo_urls().end());
  }
  if (!photos.empty()) fillSingerPhotos(photos, true);
}

// Shows the first address of each singer, stores the answer when it came from the front end, and tells the
// room which records changed.
void ChannelModel::fillSingerPhotos(const std::map<uint32_t, std::vector<std::string>>& photos, bool store) {
  platform::Value::Array values;
  for (const auto& [uid, urls] : photos) {
    if (urls.empty()) continue;
    auto user = roomUser(uid);
    user->displayImage = urls.front();
    // The notification carries the shared records from users_, not copies, so receivers see the
    // new image address on the objects they may already hold.
    values.push_back(platform::Value(std::static_pointer_cast<platform::Object>(user)));
  }
  // All the addresses are stored, although only the first one is shown.
  if (store) PublicStorage::sharedObject().saveChannelSingerPhotoes(photos, kSingerPhotoLifeSpan);
  platform::Value::Dictionary info;
  info[kChannelUserInfoValues] = platform::Value(std::move(values));
  post(kChannelUserInfoNotfication, platform::Value(std::move(info)));
}

// ---------------------------------------------------------------------------------------------------------
// Downloads.

void ChannelModel::downloadSingerPhoto(const std::string& url, uint32_t uid) {
  platform::assertMainThread();
  download(kLocalDirectorySingerPhotos, url, uid, kChannelSingerPhotoDownloadedNotification);
}

void ChannelModel::downloadChannelSessionCard(const std::string& url, uint32_t uid) {
  platform::assertMainThread();
  download(kLocalDirectorySessionCard, url, uid, kChannelSessionCardDownloadNotification);
}

// Both downloads go through here: the kind picks the directory, and the notification name tells
// the screens which of the two has arrived.
void ChannelModel::download(int kind, const std::string& url, uint32_t uid, const char* notification) {
  // The file is named after the server's address; a name that would leave its directory is never written.
  const std::string path = FileUtils::getLocalFileName(kind, url);
  if (path.empty()) {
    logError("ChannelModel::download", "no local name for the download of user %u, dropped", uid);
    return;
  }
  std::weak_ptr<platform::Object> weak = weak_from_this();
  // The callback runs later, so it gets its own copy of the name instead of the caller's pointer.
  const std::string name = notification;
  HttpQueue::sharedObject().addGetTask(
      [url](const std::shared_ptr<HttpGet>& get) { get->getForUrl(url); },
      [weak, kind, path, url, uid, name](const HttpResponseOpt& response, const HttpDataOpt& data,
                                         const HttpErrorOpt&) {
        auto self = weak.lock();
        if (!self) return;
        // Any status but 200 ends the download without a notification. The log shows 0 when there
        // was no response at all.
        if (!response || response->statusCode != 200) {
          logInfo("ChannelModel::download", "download for user %u failed, status %d", uid,
                  response ? response->statusCode : 0);
          return;
        }
        // The directory may not exist before the first download of its kind, so it is made before
        // the write.
        platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kind));
        const platform::Bytes body = data.value_or(platform::Bytes());
        // The atomic write keeps a reader from seeing half a file, and the notification follows
        // only after it, so receivers find the file in place.
        if (!platform::writeFileAtomically(path, std::string(body.begin(), body.end()))) {
          logError("ChannelModel::download", "cannot write the download of user %u", uid);
          return;
        }
        platform::Value::Dictionary info;
        info[kChannelDownloadUidKey] = number(uid);
        info[kChannelDownloadUrlKey] = platform::Value(url);
        platform::NotificationCenter::defaultCenter().post(name, self, platform::Value(std::move(info)));
      });
}
