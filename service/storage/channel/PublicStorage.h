#pragma once
// The device's shared channel store ("public_to_changename.db"): the recommended channel directory, other
// users' guild channels, basic channel facts and singer photo addresses.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "service/storage/base/BaseStorage.h"
#include "service/storage/channel/MyChannelInfo.h"
#include "service/storage/channel/RecommendCategoryInfo.h"
#include "service/storage/channel/RecommendChannelInfo.h"

class ChannelSearchInfo;
class LivePublicStorage;
class ShareStorage;  // the social-account store of the sharing feature; only held here

inline constexpr const char* kUserDefaultRecommendCategoryDetailLastQueriedDict =
    "kUserDefaultRecommendCategoryDetailLastQueriedDict";
inline constexpr const char* kUserDefaultRecommendCategoriesLastModified =
    "kUserDefaultRecommendCategoriesLastModified";

// The store every user of the device shares ("public_to_changename.db", schema version 3): the recommended
// channel directory, other users' guild channels as last seen, basic channel facts and singer photo
// addresses with an expiry. When the directory was last fetched is kept in the user defaults. Database
// operations return at once and answer on the main queue; the last-queried operations work on the user
// defaults at once.
class PublicStorage : public BaseStorage {
 public:
  using ChannelList = std::vector<std::shared_ptr<MyChannelInfo>>;
  using CategoryList = std::vector<std::shared_ptr<RecommendCategoryInfo>>;
  using RecommendChannelList = std::vector<std::shared_ptr<RecommendChannelInfo>>;
  using ResultCallback = std::function<void(bool)>;
  using PhotoMap = std::map<uint32_t, std::vector<std::string>>;

  static constexpr int kSchemaVersion = 3;

  // The one store, over the public file of the database directory; made on the first call.
  static PublicStorage& sharedObject();
  static void resetSharedObject();

  // A store over the public file of the database directory.
  PublicStorage();
  // A store over `path`: opens the file (creating it) and queues the migration.
  explicit PublicStorage(const std::string& path);
  std::string className() const override { return "PublicStorage"; }

  // Singer photos: each singer's addresses, valid for `validLifeSpan` seconds from now. Only one photo per
  // singer is kept (the first of its list).
  void saveChannelSingerPhotoes(const PhotoMap& photos, uint32_t validLifeSpan) const;
  // Answers the still valid addresses of each asked singer and the singers without one.
  void queryChannelSingerPhotoes(
      const std::vector<uint32_t>& uids,
      std::function<void(PhotoMap photos, std::vector<uint32_t> missing)> callback) const;

  // Recommended categories. A save answers (stored, failed); a record with an absent field is not stored.
  void queryRecommendCategoriesWithCallbackBlock(std::function<void(CategoryList)> callback) const;
  void saveRecommendCategories(
      CategoryList categories,
      std::function<void(CategoryList stored, CategoryList failed)> callback = nullptr) const;
  void clearRecommendCategoriesWithCallbackBlock(ResultCallback callback = nullptr) const;

  // The recommended channels of one category. A save stores only channels whose category is stored.
  void queryRecommendCategoryDetail(uint32_t categoryId,
                                    std::function<void(RecommendChannelList)> callback) const;
  void clearRecommendCategoriesDetail(uint32_t categoryId, ResultCallback callback = nullptr) const;
  void saveRecommendCategoryDetail(
      RecommendChannelList channels,
      std::function<void(RecommendChannelList stored, RecommendChannelList failed)> callback = nullptr) const;

  // When the channels of a category, and the category list, were last fetched (user defaults).
  std::optional<platform::Date> getRecommendCategoryDetailLastQueried(uint32_t categoryId) const;
  void setRecommendCategoryDetailLastQueried(uint32_t categoryId, const platform::Date& date) const;
  std::optional<platform::Value> getRecommendCategoryLastQueried() const;
  void setRecommendCategoryLastQueried(const platform::Value& mark) const;

  // Another user's guild and favourite channels, and saving that user's guilds (answers (given, failed)).
  void queryUserChannelWithCallback(uint32_t uid, std::function<void(ChannelList)> callback) const;
  void saveUserGuilds(uint32_t uid, ChannelList channels,
                      std::function<void(ChannelList given, ChannelList failed)> callback = nullptr) const;

  // Channel facts.
  void saveChannelUrl(const std::optional<std::string>& url, int32_t sid) const;
  void saveChannelInfoArrayBySearch(const std::vector<std::shared_ptr<ChannelSearchInfo>>& channels) const;

  // References held for others; no behaviour here.
  const std::shared_ptr<LivePublicStorage>& liveStorage() const { return liveStorage_; }
  void setLiveStorage(std::shared_ptr<LivePublicStorage> v) { liveStorage_ = std::move(v); }
  const std::shared_ptr<ShareStorage>& shareStorage() const { return shareStorage_; }
  void setShareStorage(std::shared_ptr<ShareStorage> v) { shareStorage_ = std::move(v); }

  // The schema steps.
  static bool upgradeToVersion1(FMDatabase& db);
  static bool upgradeToVersion2(FMDatabase& db);
  static bool upgradeToVersion3(FMDatabase& db);

 private:
  std::shared_ptr<LivePublicStorage> liveStorage_;
  std::shared_ptr<ShareStorage> shareStorage_;
};
