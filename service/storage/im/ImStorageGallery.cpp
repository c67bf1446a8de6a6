// Photo galleries of users and the chat-bubble data of users.
#include <map>

#include "platform/core/Log.h"
#include "service/types/im/RecordText.h"
#include "service/storage/im/ImStorage.h"
#include "service/storage/im/ImStorageRows.h"

using platform::Value;
using namespace imstorage;

// Folds the one-row-per-size layout of ImGallery into one AlbumInfo per pic_id. The map finds a
// picture's entry again, while the list keeps the order in which pictures first turn up; the query
// has no ORDER BY, so that order is not promised. Rows (5, size 0, a), (5, size 1, b), (6, size 0,
// c) give two entries: 5 with url a and thumb url b, and 6 with url c alone. It works on the
// database it is handed and does not go through query().
ImStorage::AlbumList ImStorage::internalQueryAlbumInfoForUser(uint32_t uid, FMDatabase& db) {
  AlbumList album;
  std::map<int64_t, std::shared_ptr<AlbumInfo>> byPicture;
  auto rs = db.executeQuery("SELECT pic_id, size, url from ImGallery where uid=? and type=1", {uid});
  if (!rs) return album;
  while (rs->next()) {
    const int64_t picId = rs->intForColumn("pic_id");
    // Indexing the map makes a null pointer for a picture not met before, and that null is the
    // test for a new one. List and map then share the same object, so a later row of another size
    // completes the entry already in the list.
    auto& entry = byPicture[picId];
    if (!entry) {
      entry = std::make_shared<AlbumInfo>();
      entry->setPicId(picId);
      album.push_back(entry);
    }
    const auto url = textColumn(*rs, rs->columnIndexForName("url"));
    // A row of any other size sets no address, yet its picture still has an entry in the album.
    switch (rs->intForColumn("size")) {
      case 0:
        entry->setUrl(url);
        break;
      case 1:
        entry->setThumbUrl(url);
        break;
      default:
        break;
    }
  }
  rs->close();
  return album;
}

void ImStorage::queryGalleryForUser(uint32_t uid, int32_t type, int32_t sizeType,
                                    std::function<void(std::vector<std::string>)> callback) const {
  // Here the callback is never run, so uid 0 gets a log line rather than an empty list.
  if (uid == 0 || !callback) {
    logError("ImStorage::queryGalleryForUser", "no userInfo or callbackblock in queryGalleryForUser");
    return;
  }
  query<std::vector<std::string>>(
      [uid, type, sizeType](FMDatabase& db) {
        std::vector<std::string> urls;
        auto rs = db.executeQuery("SELECT url from ImGallery where uid=? and type=? and size=?",
                                  {uid, type, static_cast<uint32_t>(sizeType)});
        // A failed query answers with the same empty list as a user without pictures.
        if (!rs) return urls;
        while (rs->next()) urls.push_back(rs->stringForColumnIndex(0));
        rs->close();
        return urls;
      },
      std::move(callback));
}

void ImStorage::addGallery(PictureList pictures) const {
  // Each picture stands alone: a failed insert is logged and the loop goes on, so part of the list
  // may be stored.
  perform(StorageBlock::Plain, [pictures = std::move(pictures)](FMDatabase& db, bool*) {
    for (const auto& picture : pictures) {
      if (!picture) continue;
      if (!db.executeUpdate("INSERT INTO ImGallery (uid, pic_id, url, type, size) VALUES (?, ?, ?, ?, ?)",
                            {optionalValue(picture->uid()), optionalValue(picture->picId()),
                             optionalValue(picture->picUrl()), optionalValue(picture->picType()),
                             optionalValue(picture->sizeType())}))
        logError("ImStorage::addGallery",
                 "Failed to insert data to ImGallery, uid:%s, pic_id:%s, url:%s, error:%s",
                 recordText(picture->uid()).c_str(), recordText(picture->picId()).c_str(),
                 recordText(picture->picUrl()).c_str(), db.lastErrorMessage().c_str());
    }
  });
}

// Removes one size only: after a call with size 0, a size 1 row of the same picture stays and the
// album still lists it.
void ImStorage::removeAllPhoto(int32_t type, int32_t size, uint32_t uid) const {
  perform(StorageBlock::Plain, [type, size, uid](FMDatabase& db, bool*) {
    if (!db.executeUpdate("DELETE FROM ImGallery WHERE uid=? and type=? and size=?",
                          {uid, type, static_cast<uint32_t>(size)}))
      logError("ImStorage::removeAllPhoto", "Failed to delete from ImGallery, error:%s",
               db.lastErrorMessage().c_str());
  });
}

// Matches neither size nor type, so every row of the picture for this user goes at once.
void ImStorage::removeGallery(int64_t picId, uint32_t uid) const {
  perform(StorageBlock::Plain, [picId, uid](FMDatabase& db, bool*) {
    if (!db.executeUpdate("DELETE FROM ImGallery WHERE uid=? and pic_id=?", {uid, picId}))
      logError("ImStorage::removeGallery", "Failed to delete specified picture from ImGallery, error:%s",
               db.lastErrorMessage().c_str());
  });
}

// All or nothing: the first failed row asks for a rollback and answers false, which also undoes
// the users written before it. Null users are skipped, and an empty list answers true. The type 1
// written here is the one queryUserBubleInfos filters on.
void ImStorage::saveUserBubleData(UserInfoList users, ResultCallback callback) const {
  save(
      StorageBlock::Transaction,
      [users = std::move(users)](FMDatabase& db, bool* rollback) {
        for (const auto& user : users) {
          if (!user) continue;
          if (!db.executeUpdate(
                  "INSERT OR REPLACE INTO UserGenerateStoredData (uid, data, type) VALUES (?, ?, 1)",
                  {optionalValue(user->uid()), optionalValue(user->bubbleData())})) {
            logError("ImStorage::saveUserBubleData",
                     "Failed to insert data to UserGenerateStoredData, uid:%s, error:%s",
                     recordText(user->uid()).c_str(), db.lastErrorMessage().c_str());
            *rollback = true;
            return false;
          }
        }
        return true;
      },
      std::move(callback));
}

// Match results by uid, not by position: uids without a row are left out, and the order of the
// request is not kept.
void ImStorage::queryUserBubleInfos(UidList uids, std::function<void(UserInfoList)> callback) const {
  query<UserInfoList>(
      [uids = std::move(uids)](FMDatabase& db) {
        UserInfoList users;
        if (uids.empty()) return users;
        // The placeholders and the bound values both come from uids, so their counts agree: three
        // uids, three marks.
        auto rs = db.executeQuery("SELECT uid, data FROM UserGenerateStoredData WHERE type = 1 AND uid IN (" +
                                      placeholders(uids.size()) + ")",
                                  std::vector<Value>(uids.begin(), uids.end()));
        if (!rs) return users;
        while (rs->next()) {
          auto user = std::make_shared<UserInfo>();
          user->setUid(static_cast<uint32_t>(rs->intForColumn("uid")));
          user->setBubbleData(textColumn(*rs, rs->columnIndexForName("data")));
          users.push_back(std::move(user));
        }
        rs->close();
        return users;
      },
      std::move(callback));
}
