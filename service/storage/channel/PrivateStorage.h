#pragma once
// The signed-in user's channel store ("<uid>_Others.db"): favourite, guild and visited channels, searched
// channels and keywords, sub-channel passwords, downloaded VIP faces and karaoke search keys.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "service/storage/base/BaseStorage.h"
#include "service/storage/channel/ChannelIdPassword.h"
#include "service/storage/channel/MyChannelInfo.h"
#include "service/storage/channel/VipFace.h"

class ChannelBaseInfo;
class ChannelSearchInfo;

// The signed-in user's own store of channel-directory state: favourite, guild and recently visited
// channels (one channel_info row per channel, with a flag per list), searched channels and keywords,
// remembered sub-channel passwords, downloaded VIP faces and karaoke search keys. One file per user id
// ("<uid>_Others.db"), schema version 3. Every operation returns at once; answers come on the main queue
// (the two keyword and searched-channel queries answer on the queue the caller names).
class PrivateStorage : public BaseStorage {
 public:
  using ChannelList = std::vector<std::shared_ptr<MyChannelInfo>>;
  using ChannelListCallback = std::function<void(ChannelList)>;
  using ListSaveCallback = std::function<void(ChannelList given, ChannelList failed)>;
  using TextsCallback = std::function<void(std::vector<std::string>)>;
  using ResultCallback = std::function<void(bool)>;

  static constexpr int kSchemaVersion = 3;

  // The store of the user AuthModel::myUid names now; a new store over that user's file when the id
  // changed since the store in place was built.
  static std::shared_ptr<PrivateStorage> sharedObject();
  // The same for a given user id (the file "<uid>_Others.db" in the database directory).
  static std::shared_ptr<PrivateStorage> sharedObjectForUid(uint32_t uid);
  static void resetSharedObject();

  std::string className() const override { return "PrivateStorage"; }

  // Karaoke search keys.
  void queryMusicSearchHistoryWithCallbackBlock(TextsCallback callback) const;
  void addMusicSearchHistory(const std::string& key, ResultCallback callback = nullptr) const;
  void clearMusicSearchHistoryWithCallbackBlock(ResultCallback callback = nullptr) const;

  // Favourites: channels flagged is_favorite.
  void queryFavoritesWithCallbackBlock(ChannelListCallback callback) const;
  void clearFavoritesWithCallbackBlock(ResultCallback callback = nullptr) const;
  // Replaces the favourites with `channels` (other rows keep their other flags).
  void saveFavorites(ChannelList channels, ListSaveCallback callback = nullptr) const;

  // Guilds: channels flagged is_guild, with the user's role and contribution.
  void queryGuildsWithCallbackBlock(ChannelListCallback callback) const;
  void clearGuildsWithCallbackBlock(ResultCallback callback = nullptr) const;
  void saveGuilds(ChannelList channels, ListSaveCallback callback = nullptr) const;

  // Channels picked from search results: the 4 first searched most recently, answered on `queue` (the main
  // queue when none is given).
  void querySearchChannelHisWithCallbackBlock(std::function<void(std::vector<int32_t>)> callback,
                                              std::shared_ptr<platform::DispatchQueue> queue) const;
  void deleteSearchChannelHistoryBySid(int32_t sid) const;
  void addSearchChannelHistoryBySid(int32_t sid) const;

  // Search keywords: the 20 used most recently, answered on `queue` (the main queue when none is given).
  void querySearchChannelKeywordsWithCallbackBlock(TextsCallback callback,
                                                   std::shared_ptr<platform::DispatchQueue> queue) const;
  void deleteSearchChannelKeywords(const std::string& keywords) const;
  void addSearchChannelKeywords(const std::string& keywords) const;

  // Recently visited channels.
  void removeChannelHistoryWithCallBack(ResultCallback callback, int32_t sid) const;
  void addChannelHistory(int32_t sid) const;
  void queryRecentChannelWithCallbackBlock(ChannelListCallback callback) const;

  // Channel facts.
  void saveChannelInfoArrayBySearch(const std::vector<std::shared_ptr<ChannelSearchInfo>>& channels) const;
  void saveChannelUrl(const std::optional<std::string>& url, int32_t sid) const;
  void saveChannelInfoByBaseInfo(const std::shared_ptr<ChannelBaseInfo>& info, int32_t asid) const;
  void updateChannelOnlineCountByMyChannelList(const ChannelList& channels) const;
  // Guild and favourite channels, guilds by role first.
  void queryMyChannelWithCallbackBlock(ChannelListCallback callback) const;

  // Sub-channel passwords (a sub-channel may have several rows).
  void querySubChannelPasswordWithCallbackBlock(
      std::function<void(std::vector<std::shared_ptr<ChannelIdPassword>>)> callback) const;
  void addSubChannelPassword(const ChannelIdPassword& password) const;
  void setSubChannelPassword(const ChannelIdPassword& password) const;

  // Downloaded VIP faces, keyed by keyInDatabase.
  void addDownloadedVipFaceInfo(const VipFace& face) const;
  void deleteDownloadedVipFaceInfo(const VipFace& face) const;
  void queryDownloadedVipFaceInfoWithCallbackBlock(
      std::function<void(std::vector<std::shared_ptr<VipFace>>)> callback) const;

  // The schema steps.
  static bool upgradeToVersion1(FMDatabase& db);
  static bool upgradeToVersion2(FMDatabase& db);
  static bool upgradeToVersion3(FMDatabase& db);

  // A store over `path`: opens the file (creating it) and queues the migration.
  explicit PrivateStorage(const std::string& path);
};
