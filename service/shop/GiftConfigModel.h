#pragma once
// The gift and props configuration: the XML files the channel service announces in its props configuration
// notice, kept in the caches folder "com.kivo.mobile.GiftConfig" with the items' icons, read into
// GiftConfigItem records per configuration kind.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Image.h"

class HTTPCore;

inline constexpr const char* kGiftConfigCompletedNotification = "GiftConfigCompletedNotification";
inline constexpr const char* kGiftConfigTypeKey = "ConfigType";
inline constexpr const char* kDownloadGiftImageNotification = "DownloadGiftImage";
inline constexpr const char* kGiftConfigItemKey = "ConfigItem";

// Configuration kinds: 0 paid and 1 free props of the version-4 list (one file), 2 normal paid props,
// 3 special props, 4 free props.
enum GiftConfigType : int {
  GiftConfigTypeV4Paid = 0,
  GiftConfigTypeV4Free = 1,
  GiftConfigTypeNormal = 2,
  GiftConfigTypeSpecial = 3,
  GiftConfigTypeFree = 4,
};
inline constexpr int kGiftConfigTypeCount = 5;

// One gift or prop; made only for its kind.
class GiftConfigItem : public platform::Object {
 public:
  explicit GiftConfigItem(int giftConfigType) : giftConfigType_(giftConfigType) {}
  std::string className() const override { return "GiftConfigItem"; }

  uint32_t type() const { return type_; }
  void setType(uint32_t v) { type_ = v; }
  const std::string& name() const { return name_; }
  void setName(const std::string& v) { name_ = v; }
  int64_t price() const { return price_; }
  void setPrice(int64_t v) { price_ = v; }
  int64_t grade() const { return grade_; }
  void setGrade(int64_t v) { grade_ = v; }
  int64_t index() const { return index_; }
  void setIndex(int64_t v) { index_ = v; }
  const std::shared_ptr<platform::Image>& icon() const { return icon_; }
  void setIcon(std::shared_ptr<platform::Image> v) { icon_ = std::move(v); }
  const std::string& remoteIconURL() const { return remoteIconURL_; }
  void setRemoteIconURL(const std::string& v) { remoteIconURL_ = v; }
  int giftConfigType() const { return giftConfigType_; }

  // Orders by index: true (the first comes first) only when its index is smaller.
  static bool configDictSortCompare(const GiftConfigItem& a, const GiftConfigItem& b) { return a.index_ < b.index_; }

 private:
  uint32_t type_ = 0;
  std::string name_;
  int64_t price_ = 0;
  int64_t grade_ = 0;
  int64_t index_ = 0;
  std::shared_ptr<platform::Image> icon_;
  std::string remoteIconURL_;
  const int giftConfigType_;
};

using GiftConfigDict = std::map<uint32_t, std::shared_ptr<GiftConfigItem>>;

class GiftConfigModel : public platform::Object {
 public:
  // The HTTP transfer service must exist when the model is made; it is not kept (downloads go through the
  // HTTP task queue).
  explicit GiftConfigModel(HTTPCore& httpCore);
  ~GiftConfigModel() override;
  std::string className() const override { return "GiftConfigModel"; }

  // Free items from kind 1 then 4; paid items from kind 0, then 2, then 3.
  std::shared_ptr<GiftConfigItem> giftConfitItemWithGiftType(uint32_t giftType, bool isFree);
  // The item of one kind, its icon brought in from the cache or refreshed on the way.
  std::shared_ptr<GiftConfigItem> configItemWithGiftType(uint32_t giftType, int configType);
  // The largest count of one sending by the paid item's grade; 1 without a paid item.
  int maxGiftCountWithGiftType(int giftType);
  // The gift types of the application version's list (4: kind 0, 5: kind 2) in index order; none while
  // that configuration is not loaded or for any other version.
  std::optional<std::vector<uint32_t>> loadGiftTypeArray(uint32_t appVersion);
  std::string hostUrl(const std::string& url) const { return url; }

  const std::string& cacheFolderPath() const { return cacheFolderPath_; }
  const std::string& giftImageFolderPath() const { return giftImageFolderPath_; }
  const std::string& v4GiftImageFolderPath() const { return v4GiftImageFolderPath_; }
  const std::string& normalGiftImageFolderPath() const { return normalGiftImageFolderPath_; }
  const std::string& specialGiftImageFolderPath() const { return specialGiftImageFolderPath_; }
  const std::string& freeGiftImageFolderPath() const { return freeGiftImageFolderPath_; }
  const std::map<int, std::string>& configFileNameDict() const { return configFileNameDict_; }
  void setConfigFileNameDict(std::map<int, std::string> names) { configFileNameDict_ = std::move(names); }
  const std::map<int, GiftConfigDict>& giftConfigDicts() const { return giftConfigDicts_; }

  // The notice's handling and its steps (public for the composition root's tests).
  void handlePropsConfigNotifyNotification(const platform::Notification& notification);
  void checkPropsConfig(const std::string& url, int configType);
  bool loadGiftConfitWithType(int configType);
  // The icon path of an item of a kind; empty when the icon address yields no safe file name. Throws
  // std::invalid_argument for a kind outside 0 to 4.
  std::string giftImagePathForType(const GiftConfigItem& item, int configType) const;
  void refreshGiftImageForConfigItem(const std::shared_ptr<GiftConfigItem>& item, int configType);

 private:
  void initPathes();
  void createCacheDirectories();
  void downloadPorpsConfig(const std::string& url, int configType, const std::string& fileName);
  void handleDownloadGiftConfigCompleted(int configType);
  GiftConfigDict readItems(const void* parent, int configType, const char* typeAttr, const char* nameAttr,
                           const char* iconAttr);
  std::string configFilePath(int configType) const;
  void postCompleted(int configType);

  std::string cacheFolderPath_, giftImageFolderPath_, v4GiftImageFolderPath_, normalGiftImageFolderPath_,
      specialGiftImageFolderPath_, freeGiftImageFolderPath_;
  std::map<int, std::string> configFileNameDict_;
  std::map<int, GiftConfigDict> giftConfigDicts_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
