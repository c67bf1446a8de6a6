/*
 * Keeps gift and prop lists ready for lookup, from memory or disk where possible and by download
 * otherwise. A configuration notice passes each address it holds to checkPropsConfig, which
 * records the file name, tries what is already there and then downloads; a finished download goes
 * through the same loader as a cached file. Both ways end in a completion notification that
 * carries the kind. Single-item lookups read the loaded maps and bring in missing icons as they
 * go. The recorded file names and the item maps are the shared state, and download callbacks check
 * a liveness flag because they can outlast the model.
 */
#include "service/shop/GiftConfigModel.h"

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/foundation/Paths.h"
#include "service/types/channel/ChannelVideoNotifications.h"
#include "service/types/channel/PropsConfigInfo.h"
#include "utils/files/FileUtils.h"
#include "utils/http/HttpGet.h"
#include "utils/http/HttpQueue.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTag = "GiftConfigModel";

// A decimal id not above 4294967295; none for any other text.
std::optional<uint32_t> idFromString(const char* text) {
  // Null stands for an absent attribute, as readItems asks for it, and is refused like empty text.
  if (!text || !*text) return std::nullopt;
  uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    v = v * 10 + uint64_t(*p - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
    // "4294967296" is refused at its last digit, while "007" gives 7.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return uint32_t(v);
}

bool isHttpAddress(const std::string& url) {
  // rfind with position 0 compares only the start of the text. The scheme has to be in lower case.
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// The file name of an address: its last path component, only when it names a file inside its folder.
std::string safeFileName(const std::string& url) {
  std::string path = url;
  // The query and fragment go first, so that a slash inside them is not taken for a path
  // separator: "gifts/b.xml?from=x/y" gives "b.xml".
  const size_t cut = path.find_first_of("?#");
  if (cut != std::string::npos) path.resize(cut);
  const std::string name = FileUtils::parseFileNameFromUrl(path);
  // An empty result means that no usable name exists; callers test for it before they build a
  // path.
  return FileUtils::isSafeFileName(name) ? name : std::string();
}

// Searches from the start after each removal, so a match formed by the removal goes too: taking
// "5.0" out of "55.0.0" leaves "5.0", and then nothing. The part must not be empty, or the loop
// would not end.
void eraseAll(std::string& text, const std::string& part) {
  for (size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
}

}  // namespace

// The paths must be set before the folders are made from them. The observer comes last, so a
// notice finds the model ready.
GiftConfigModel::GiftConfigModel(HTTPCore& /*httpCore*/) {
  initPathes();
  createCacheDirectories();
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kPropsConfigNotifyNotification,
      [this](const platform::Notification& n) { handlePropsConfigNotifyNotification(n); });
}

// Clearing the flag tells pending download steps that the model is gone, and removing the observer
// is needed because its handler holds a bare this.
GiftConfigModel::~GiftConfigModel() {
  *alive_ = false;
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void GiftConfigModel::initPathes() {
  cacheFolderPath_ = platform::Paths::cachesDirectory() + "/com.kivo.mobile.GiftConfig";
  giftImageFolderPath_ = cacheFolderPath_ + "/Image";
  v4GiftImageFolderPath_ = giftImageFolderPath_ + "/v4";
  normalGiftImageFolderPath_ = giftImageFolderPath_ + "/normal";
  specialGiftImageFolderPath_ = giftImageFolderPath_ + "/special";
  freeGiftImageFolderPath_ = giftImageFolderPath_ + "/free";
}

void GiftConfigModel::createCacheDirectories() {
  // Parents come before children, since create_directory makes one level only. A failure is logged
  // and the loop goes on, so the model still works from memory without its folders.
  for (const std::string* dir : {&cacheFolderPath_, &giftImageFolderPath_, &v4GiftImageFolderPath_,
                                 &normalGiftImageFolderPath_, &specialGiftImageFolderPath_, &freeGiftImageFolderPath_}) {
    std::error_code ec;
    if (fs::exists(*dir, ec)) continue;
    if (!fs::create_directory(*dir, ec) || ec)
      logError(kTag, "Failed create folder \"%s\" with error: %s", dir->c_str(), ec.message().c_str());
  }
}

void GiftConfigModel::handlePropsConfigNotifyNotification(const platform::Notification& notification) {
  // A notice without the expected object gives null here and is ignored.
  const auto info = std::dynamic_pointer_cast<PropsConfigInfo>(notification.userInfo[kPropsConfigInfoKey].asObject());
  if (!info) return;
  // The entries point into info, which stays alive for the loop. Kind 1 has no address of its own
  // because its items come in the same file as kind 0.
  const std::pair<const std::optional<std::string>*, int> order[] = {
      {&info->v4Url, GiftConfigTypeV4Paid}, {&info->normalUrl, GiftConfigTypeNormal},
      {&info->specialUrl, GiftConfigTypeSpecial}, {&info->freeUrl, GiftConfigTypeFree}};
  for (const auto& [url, kind] : order)
    if (*url) checkPropsConfig(**url, kind);
}

// Empty when no name is recorded for the kind, which the loader treats as nothing to load.
std::string GiftConfigModel::configFilePath(int configType) const {
  const auto it = configFileNameDict_.find(configType);
  if (it == configFileNameDict_.end() || it->second.empty()) return {};
  return cacheFolderPath_ + "/" + it->second;
}

// The file name serves as the version of a configuration. The same name as before means that the
// loaded items are still good; a new name means that they must be replaced from disk or, failing
// that, by download.
void GiftConfigModel::checkPropsConfig(const std::string& url, int configType) {
  // A name that could reach outside the cache folder is neither stored nor downloaded.
  const std::string fileName = safeFileName(url);
  if (fileName.empty()) {
    logError(kTag, "get config:%s failed:%s", url.c_str(), "unusable file name");
    return;
  }
  bool ok = false;
  // The lookup adds an empty entry for a kind not seen before; fileName is not empty here, so the
  // two cannot match by accident.
  if (configFileNameDict_[configType] == fileName) {
    const auto it = giftConfigDicts_.find(configType);
    // Items in memory settle it without touching the disk.
    ok = (it != giftConfigDicts_.end() && !it->second.empty()) || loadGiftConfitWithType(configType);
  } else {
    // Stored before anything is loaded, because configFilePath and the load after a download find
    // the file through this map. The old items stay available until a load replaces them.
    configFileNameDict_[configType] = fileName;
    ok = FileUtils::isFileExists(configFilePath(configType)) && loadGiftConfitWithType(configType);
  }
  // With a usable copy the notification goes out before this call returns; otherwise it follows
  // the download. A cached file that gives no items also ends up in the download.
  if (ok)
    postCompleted(configType);
  else
    downloadPorpsConfig(hostUrl(url), configType, fileName);
}

// Carries the kind that was asked for. The version-4 file also fills kind 1, but only kind 0 is
// announced.
void GiftConfigModel::postCompleted(int configType) {
  platform::Value::Dictionary info;
  info[kGiftConfigTypeKey] = platform::Value(int64_t(configType));
  platform::NotificationCenter::defaultCenter().post(kGiftConfigCompletedNotification, nullptr,
                                                     platform::Value(std::move(info)));
}

void GiftConfigModel::downloadPorpsConfig(const std::string& url, int configType, const std::string& fileName) {
  if (!isHttpAddress(url)) {
    logError(kTag, "get config:%s failed:%s", url.c_str(), "not an http address");
    return;
  }
  // The target is fixed now, so a later notice with another name does not change where this body
  // is written.
  const std::string path = cacheFolderPath_ + "/" + fileName;
  // A weak reference, so that a pending download does not keep the flag alive after the model.
  std::weak_ptr<bool> alive = alive_;
  HttpQueue::sharedObject().addGetTask(
      [url](const std::shared_ptr<HttpGet>& get) { get->getForUrl(url); },
      [this, alive, url, path, configType](const HttpResponseOpt& response, const HttpDataOpt& data,
                                           const HttpErrorOpt& error) {
        if (!response || response->statusCode != 200 || !data) {
          // Without an error object the status is logged, as 0 when there was no response at all.
          const std::string why = error ? error->description
                                        : "status " + std::to_string(response ? response->statusCode : 0);
          logError(kTag, "get config:%s failed:%s", url.c_str(), why.c_str());
          return;
        }
        const std::string body(data->begin(), data->end());
        // The file is written on a background queue, and the result returns to the main queue
        // before the item maps are changed.
        platform::DispatchQueue::global()->async([this, alive, path, body, configType] {
          const bool written = platform::writeFileAtomically(path, body);
          platform::DispatchQueue::main()->async([this, alive, written, configType] {
            // Must come before any use of this, which may be dangling by now. The expired test
            // comes first because lock would then give a null pointer.
            if (alive.expired() || !*alive.lock()) return;
            if (written) handleDownloadGiftConfigCompleted(configType);
          });
        });
      });
}

// If the new file gives no items, nothing is posted; the next notice with the same name finds
// nothing loaded and downloads again.
void GiftConfigModel::handleDownloadGiftConfigCompleted(int configType) {
  if (loadGiftConfitWithType(configType)) postCompleted(configType);
}

// parentNode must point to a pugi::xml_node, as it is cast without a check. The attribute names
// are passed in because they differ between kinds.
GiftConfigDict GiftConfigModel::readItems(const void* parentNode, int configType, const char* typeAttr,
                                          const char* nameAttr, const char* iconAttr) {
  const pugi::xml_node& parent = *static_cast<const pugi::xml_node*>(parentNode);
  GiftConfigDict items;
  int64_t index = 0;
  for (pugi::xml_node node : parent.children("item")) {
    // An item with a missing or unreadable type is skipped and uses up no index.
    const auto type = idFromString(node.attribute(typeAttr).as_string(nullptr));
    if (!type) continue;
    auto item = std::make_shared<GiftConfigItem>(configType);
    item->setType(*type);
    std::string name = node.attribute(nameAttr).as_string();
    // Only names of kind 2 are changed: "5.0Rose" becomes "Rose".
    if (configType == GiftConfigTypeNormal) eraseAll(name, "5.0");
    item->setName(name);
    const pugi::xml_attribute mobileIcon = node.attribute("PROPS_MOBILE_ICON_PATH");
    // The mobile icon wins whenever the attribute is present, even if it is empty; iconAttr counts
    // only when it is absent.
    item->setRemoteIconURL(mobileIcon ? mobileIcon.as_string() : node.attribute(iconAttr).as_string());
    // For the other kinds price and grade stay 0, and icons are fetched only when an item is
    // looked up.
    if (configType == GiftConfigTypeV4Paid || configType == GiftConfigTypeNormal) {
      item->setPrice(node.attribute("QXT_PROPS_PRICE").as_llong(0));
      item->setGrade(node.attribute("PAID_PROPS_GRADE").as_llong(0));
      refreshGiftImageForConfigItem(item, configType);
    }
    item->setIndex(index++);
    // A repeated type replaces the earlier item and takes the later index: types 7, 8, 7 leave 8
    // with index 1 and 7 with index 2.
    items[*type] = item;
  }
  return items;
}

bool GiftConfigModel::loadGiftConfitWithType(int configType) {
  // Kind 1 cannot be loaded by itself; it is filled when kind 0 is loaded.
  if (configType == GiftConfigTypeV4Free || configType < 0 || configType >= kGiftConfigTypeCount) return false;
  const std::string path = configFilePath(configType);
  if (path.empty()) return false;
  pugi::xml_document doc;
  if (!doc.load_file(path.c_str())) return false;
  const pugi::xml_node root = doc.document_element();
  if (!root) return false;
  // An empty list is not stored, so a file without usable items leaves the previous ones in place
  // and counts as a failed load.
  auto store = [this](int kind, GiftConfigDict items) {
    if (items.empty()) return false;
    giftConfigDicts_[kind] = std::move(items);
    return true;
  };
  switch (configType) {
    case GiftConfigTypeV4Paid: {
      const pugi::xml_node paid = root.child("paid");
      const pugi::xml_node free = root.child("free");
      // Both sections are read whatever the first one gives, and one with items is enough for
      // success. A file with only free items returns true and leaves the paid ones as they were.
      bool any = false;
      if (paid)
        any |= store(GiftConfigTypeV4Paid, readItems(&paid, GiftConfigTypeV4Paid, "PAID_PROPS_TYPE",
                                                     "PAID_PROPS_NAME", "PROPS_MOBILE_ICON_PATH"));
      if (free)
        any |= store(GiftConfigTypeV4Free,
                     readItems(&free, GiftConfigTypeV4Free, "FREE_PROPS_TYPE", "FREE_PROPS_NAME", "FREE_PROPS_ICON"));
      return any;
    }
    case GiftConfigTypeNormal:
      return store(configType, readItems(&root, configType, "PAID_PROPS_TYPE", "PAID_PROPS_NAME",
                                         "PROPS_MOBILE_ICON_PATH"));
    case GiftConfigTypeSpecial:
      return store(configType, readItems(&root, configType, "SPEC_PROPS_TYPE", "SPEC_PROPS_NAME",
                                         "SPEC_PROPS_ICON_PATH"));
    case GiftConfigTypeFree:
      return store(configType,
                   readItems(&root, configType, "FREE_PROPS_TYPE", "FREE_PROPS_NAME", "FREE_PROPS_ICON"));
    default:
      return false;
  }
}

std::string GiftConfigModel::giftImagePathForType(const GiftConfigItem& item, int configType) const {
  const std::string* folder = nullptr;
  switch (configType) {
    case GiftConfigTypeV4Paid:
    // Both version-4 kinds share one folder.
    case GiftConfigTypeV4Free: folder = &v4GiftImageFolderPath_; break;
    case GiftConfigTypeNormal: folder = &normalGiftImageFolderPath_; break;
    case GiftConfigTypeSpecial: folder = &specialGiftImageFolderPath_; break;
    case GiftConfigTypeFree: folder = &freeGiftImageFolderPath_; break;
    default: throw std::invalid_argument("unsupported GiftConfigType value: " + std::to_string(configType));
  }
  const std::string name = safeFileName(item.remoteIconURL());
  return name.empty() ? std::string() : *folder + "/" + name;
}

// Downloads an icon only if the disk has none; it does not load an existing file into the item,
// which configItemWithGiftType does.
void GiftConfigModel::refreshGiftImageForConfigItem(const std::shared_ptr<GiftConfigItem>& item, int configType) {
  if (!item || item->remoteIconURL().empty()) return;
  const std::string path = giftImagePathForType(*item, configType);
  if (path.empty()) return;
  std::error_code ec;
  // An empty file counts as missing. On an error file_size returns a huge value, so the size alone
  // would pass and ec has to be tested too.
  if (fs::exists(path, ec) && fs::file_size(path, ec) > 0 && !ec) return;
  const std::string url = hostUrl(item->remoteIconURL());
  if (!isHttpAddress(url)) return;
  std::weak_ptr<bool> alive = alive_;
  HttpQueue::sharedObject().addGetTask(
      [url](const std::shared_ptr<HttpGet>& get) { get->getForUrl(url); },
      [alive, item, path](const HttpResponseOpt& response, const HttpDataOpt& data, const HttpErrorOpt&) {
        if (alive.expired() || !response || response->statusCode != 200 || !data) return;
        auto image = platform::Image::imageWithData(*data);
        // Data that is not an image stops here, before the write, so it is not kept as a cached
        // icon.
        if (!image) return;
        // Set before the notification, so observers find the icon on the item they receive.
        item->setIcon(image);
        platform::Value::Dictionary info;
        info[kGiftConfigItemKey] = platform::Value(std::static_pointer_cast<platform::Object>(item));
        platform::NotificationCenter::defaultCenter().post(kDownloadGiftImageNotification, nullptr,
                                                           platform::Value(std::move(info)));
        const std::string body(data->begin(), data->end());
        platform::DispatchQueue::global()->async([path, body] { platform::writeFileAtomically(path, body); });
      });
}

std::shared_ptr<GiftConfigItem> GiftConfigModel::configItemWithGiftType(uint32_t giftType, int configType) {
  const auto dict = giftConfigDicts_.find(configType);
  if (dict == giftConfigDicts_.end()) return nullptr;
  const auto it = dict->second.find(giftType);
  if (it == dict->second.end()) return nullptr;
  const auto& item = it->second;
  // The first lookup without an icon tries the disk and then starts a download. The item is
  // returned at once, perhaps still without its icon, which is announced later by the download
  // notification.
  if (!item->icon() && !item->remoteIconURL().empty()) {
    const std::string path = giftImagePathForType(*item, configType);
    if (!path.empty() && FileUtils::isFileExists(path)) item->setIcon(platform::Image::imageWithContentsOfFile(path));
    if (!item->icon()) refreshGiftImageForConfigItem(item, configType);
  }
  return item;
}

std::shared_ptr<GiftConfigItem> GiftConfigModel::giftConfitItemWithGiftType(uint32_t giftType, bool isFree) {
  const std::vector<int> kinds = isFree ? std::vector<int>{GiftConfigTypeV4Free, GiftConfigTypeFree}
                                        : std::vector<int>{GiftConfigTypeV4Paid, GiftConfigTypeNormal,
                                                           GiftConfigTypeSpecial};
  // The first kind that knows the type wins, so a paid item of kind 0 hides one with the same
  // number in kind 2 or 3.
  for (int kind : kinds)
    if (auto item = configItemWithGiftType(giftType, kind)) return item;
  return nullptr;
}

int GiftConfigModel::maxGiftCountWithGiftType(int giftType) {
  const auto item = giftConfitItemWithGiftType(uint32_t(giftType), false);
  if (!item) return 1;
  // Grade 3 allows 1314, 4 allows 520, 5 allows 188 and 6 or more 66. Special props have no grade
  // read, so their 0 falls into the first group.
  if (item->grade() < 4) return 1314;
  if (item->grade() == 4) return 520;
  if (item->grade() == 5) return 188;
  return 66;
}

std::optional<std::vector<uint32_t>> GiftConfigModel::loadGiftTypeArray(uint32_t appVersion) {
  const int kind = appVersion == 4 ? GiftConfigTypeV4Paid : appVersion == 5 ? GiftConfigTypeNormal : -1;
  if (kind < 0) return std::nullopt;
  const auto dict = giftConfigDicts_.find(kind);
  if (dict == giftConfigDicts_.end() || dict->second.empty()) return std::nullopt;
  std::vector<std::shared_ptr<GiftConfigItem>> items;
  // The map is ordered by type number, so the items are copied out to be sorted by index. A file
  // listing 30, 10, 20 is held as 10, 20, 30 and returned as 30, 10, 20.
  for (const auto& [type, item] : dict->second) items.push_back(item);
  std::sort(items.begin(), items.end(),
            [](const auto& a, const auto& b) { return GiftConfigItem::configDictSortCompare(*a, *b); });
  std::vector<uint32_t> types;
  for (const auto& item : items) types.push_back(item->type());
  return types;
}
