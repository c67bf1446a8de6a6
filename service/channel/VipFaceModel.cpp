/*
 * Keeps three face lists (built-in, downloaded, downloading) and the parsed catalogue, and moves
 * faces between them as HTTP tasks complete. Faces are matched by store key, not by pointer, so a
 * catalogue face and its record from the store count as the same face. A face download is a chain:
 * downloadFace queues the picture, its completion queues the face file, and that completion
 * records the face in the store and reads the list again. A face stays in the downloading list
 * until endDownload, which closes the chain on success and on failure.
 */
#include "service/channel/VipFaceModel.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "service/channel/ChannelDirectoryNotifications.h"
#include "service/channel/ChannelDirectorySettings.h"
#include "service/http/HTTPCore.h"
#include "service/storage/channel/PrivateStorage.h"
#include "utils/files/FileUtils.h"

namespace {

constexpr const char* kCatalogueFileName = "vipface_catalogue.json";

// A face without a store key matches nothing, not even itself.
bool sameKey(const VipFace& a, const VipFace& b) {
  return a.keyInDatabase() && b.keyInDatabase() && *a.keyInDatabase() == *b.keyInDatabase();
}

bool holds(const VipFaceModel::FaceList& list, const VipFace& face) {
  return std::any_of(list.begin(), list.end(), [&](const auto& f) { return f && sameKey(*f, face); });
}

// Callers use this for its side effect: the folder has to exist before a download writes into it.
std::string faceFolder() {
  const std::string folder = FileUtils::getLocalDirectory(kLocalDirectoryVipFace);
  platform::Paths::ensureDirectory(folder);
  return folder;
}

// The face's store key when it names a plain file, else empty.
std::string safeKey(const VipFace& face) {
  const std::string key = face.keyInDatabase().value_or("");
  return VipFaceCatalogue::isSafeFileName(key) ? key : std::string();
}

}  // namespace

// The core must already be owned by a shared_ptr. Otherwise the lock gives null, core_ stays
// empty, and the catalogue and face downloads return without starting.
VipFaceModel::VipFaceModel(HTTPCore& core, std::shared_ptr<PrivateStorage> storage)
    : core_(std::static_pointer_cast<HTTPCore>(core.weak_from_this().lock())), storage_(std::move(storage)) {
  platform::NotificationCenter::defaultCenter().addObserver(
      this, HTTPCore::completedNotificationNameWithTaskName(kCatalogueTaskName),
      [this](const platform::Notification& n) { onCatalogueDownloaded(n.userInfo); });
  readBuildIn();
  reloadDownloaded();
}

// The observers capture a plain this, so their registrations must not outlive the model.
VipFaceModel::~VipFaceModel() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

std::weak_ptr<VipFaceModel> VipFaceModel::weakSelf() {
  return std::static_pointer_cast<VipFaceModel>(weak_from_this().lock());
}

// The file name is appended directly, which relies on the directory path ending in a separator.
std::string VipFaceModel::cachedCatalogueFile() {
  return FileUtils::getLocalDirectory(kLocalDirectoryVipFace) + kCatalogueFileName;
}

std::string VipFaceModel::pictureFile(const std::string& keyInDatabase) {
  if (!VipFaceCatalogue::isSafeFileName(keyInDatabase)) return {};
  return FileUtils::getLocalFileName(kLocalDirectoryVipFace, keyInDatabase + ".png");
}

// The face file has no extension and the picture adds ".png", so key "101_1" gives two distinct
// files, "101_1" and "101_1.png", in one folder.
std::string VipFaceModel::faceFile(const std::string& keyInDatabase) {
  if (!VipFaceCatalogue::isSafeFileName(keyInDatabase)) return {};
  return FileUtils::getLocalFileName(kLocalDirectoryVipFace, keyInDatabase);
}

void VipFaceModel::readBuildIn() {
  const std::string path = platform::Bundle::mainBundle().pathForResource(kBuildInResource, "json");
  std::string contents;
  if (path.empty() || !platform::readFile(path, &contents)) {
    logError("VipFaceModel::readBuildIn", "no built-in face list");
    return;
  }
  const auto categories = VipFaceCatalogue::parse(contents);
  if (!categories) {
    logError("VipFaceModel::readBuildIn", "malformed built-in face list");
    return;
  }
  for (const auto& c : *categories)
    for (const auto& face : c->vipFaces()) {
      // The parser does not set this flag. getVipFacePng needs it to choose the resource image
      // name over a local path.
      face->setIsBuildInFace(true);
      buildIn_.push_back(face);
    }
}

void VipFaceModel::reloadDownloaded() {
  if (!storage_) return;
  // The constructor reads the list too, before any shared owner exists: the answer (on the main queue,
  // where the model lives and dies) is taken while the model's life token is alive.
  storage_->queryDownloadedVipFaceInfoWithCallbackBlock(
      [this, alive = std::weak_ptr<bool>(alive_)](FaceList faces) {
        // The answer replaces the whole list, so the store has the last word over changes made in
        // memory.
        if (!alive.expired()) downloaded_ = std::move(faces);
      });
}

// ---------------------------------------------------------------------------------------------------------
// The catalogue.

bool VipFaceModel::loadCatalogue(const std::string& path) {
  std::string contents;
  if (!platform::readFile(path, &contents)) return false;
  auto categories = VipFaceCatalogue::parse(contents);
  if (!categories) {
    logError("VipFaceModel::loadCatalogue", "malformed catalogue (%zu bytes) dropped", contents.size());
    return false;
  }
  // Reached only after a successful parse: a bad file leaves the earlier catalogue in place and
  // posts nothing. The assignment comes before the post so that observers find the new categories.
  categories_ = std::move(*categories);
  platform::NotificationCenter::defaultCenter().post(kQueryVipFaceCategoryNotification);
  return true;
}

// With a usable cached file the notification is posted before this returns; otherwise it comes
// later, from onCatalogueDownloaded, or not at all if the download fails.
void VipFaceModel::queryVipFaceCategory() {
  platform::assertMainThread();
  const std::string cached = cachedCatalogueFile();
  if (FileUtils::isFileExists(cached)) {
    if (loadCatalogue(cached)) return;
    FileUtils::removeFile(cached);  // unreadable: fetched again below
  }
  auto core = core_.lock();
  // A non-empty catalogueDownload_ means that a download is under way, so a second query starts
  // nothing and is answered by the notification of the first.
  if (!core || !catalogueDownload_.empty()) return;
  faceFolder();
  platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryTemporary));
  // The download goes to a temporary file, so a partial or malformed body never sits under the
  // cached name.
  const std::string target = FileUtils::getTempFileName(".json");
  const auto id = core->downloadFileWithURL(
      ChannelDirectorySettings::vipFaceCatalogueURL(), false, HTTPByteRange{}, target, platform::Value(),
      std::string(kCatalogueTaskName), std::nullopt, false, platform::Value(), true);
  // Set only when the task was accepted. If it were set after a refusal, no completion would clear
  // it and later queries would stop at the check above.
  if (id) catalogueDownload_ = target;
}

void VipFaceModel::onCatalogueDownloaded(const platform::Value& userInfo) {
  // Copied and cleared first, so that every way out of this method leaves the model ready to query
  // again.
  const std::string downloaded = catalogueDownload_;
  catalogueDownload_.clear();
  // The task name is the same for all models, so a completion may belong to a download that
  // another model started; this one then has no file to take.
  if (downloaded.empty()) return;
  if (userInfo.has(kHTTPCoreKeyError) || !FileUtils::isFileExists(downloaded)) {
    logError("VipFaceModel::onCatalogueDownloaded", "catalogue download failed");
    return;
  }
  // Only a catalogue that parses is kept as the cache.
  if (loadCatalogue(downloaded)) {
    FileUtils::moveFile(downloaded, cachedCatalogueFile());
  } else {
    FileUtils::removeFile(downloaded);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Faces.

bool VipFaceModel::isFaceDownloaded(const VipFace& face) const { return holds(downloaded_, face); }

bool VipFaceModel::isFaceBuildIn(const VipFace& face) const { return holds(buildIn_, face); }

bool VipFaceModel::isFaceDownloading(const VipFace& face) const { return holds(downloading_, face); }

std::string VipFaceModel::getVipFacePng(const VipFace& face) const {
  platform::assertMainThread();
  if (face.isBuildInFace()) return "vipface_" + face.faceId().value_or("") + ".png";
  return pictureFile(face.keyInDatabase().value_or(""));
}

std::string VipFaceModel::getFacePngUrl(const VipFace& face) const {
  platform::assertMainThread();
  return ChannelDirectorySettings::vipFacePictureURL() + face.faceId().value_or("");
}

// Starts the first half of a face download. Nothing is reported to the caller; progress shows
// through isFaceDownloading and isFaceDownloaded.
void VipFaceModel::downloadFace(const std::shared_ptr<VipFace>& face) {
  platform::assertMainThread();
  if (!face) return;
  const std::string key = safeKey(*face);
  // The id is checked as well as the key because it becomes the end of the picture's URL.
  if (key.empty() || !VipFaceCatalogue::isSafeFileName(face->faceId().value_or(""))) {
    logError("VipFaceModel::downloadFace", "face whose id names no plain file refused");
    return;
  }
  auto core = core_.lock();
  // The face stays listed through both downloads, so a repeated call during either one is ignored
  // and does not register a second observer.
  if (!core || isFaceDownloading(*face)) return;
  faceFolder();
  const std::string taskName = pictureTaskName(key);
  auto& center = platform::NotificationCenter::defaultCenter();
  // Observed before the task is queued, so its completion cannot be missed.
  center.addObserver(this, HTTPCore::completedNotificationNameWithTaskName(taskName),
                     [this, face](const platform::Notification&) { onPictureDownloaded(face); });
  // Listed before the task is queued, so that endDownload finds the entry however early it is
  // called.
  downloading_.push_back(face);
  const auto id =
      core->downloadFileWithURL(getFacePngUrl(*face), false, HTTPByteRange{}, pictureFile(key),
                                platform::Value(), taskName, std::nullopt, false, platform::Value(), true);
  if (!id) endDownload(*face);
}

void VipFaceModel::onPictureDownloaded(const std::shared_ptr<VipFace>& face) {
  // The key is worked out again from the face, and the task name with it. The face's store key
  // must therefore not change during a download, or the observer registered under the old name
  // would not be found.
  const std::string key = safeKey(*face);
  platform::NotificationCenter::defaultCenter().removeObserver(
      this, HTTPCore::completedNotificationNameWithTaskName(pictureTaskName(key)));
  auto core = core_.lock();
  // Success is judged by the picture being on disk; the contents of the notification are not
  // looked at.
  if (!core || !FileUtils::isFileExists(pictureFile(key))) {
    logError("VipFaceModel::onPictureDownloaded", "face picture missing, face not fetched");
    endDownload(*face);
    return;
  }
  // The face file goes through the VIP emotion proxies of the login results, then directly.
  HTTPCore::ProxyList proxies = std::vector<std::string>();
  // The first index without a proxy ends the list: with one proxy, index 0 supplies it and index 1
  // stops the loop.
  for (uint32_t i = 0;; ++i) {
    auto proxy = core->vipEmotionDownloadProxyAtIndex(i);
    if (!proxy) break;
    proxies->push_back(*proxy);
  }
  const std::string taskName = faceTaskName(key);
  platform::NotificationCenter::defaultCenter().addObserver(
      this, HTTPCore::completedNotificationNameWithTaskName(taskName),
      [this, face](const platform::Notification&) { onFaceDownloaded(face); });
  // The face file is requested by store key ("101_1"), unlike the picture, which is requested by
  // id alone ("101").
  const auto id = core->downloadFileWithURL(ChannelDirectorySettings::vipFaceFileURL() + key, false,
                                            HTTPByteRange{}, faceFile(key), platform::Value(), taskName,
                                            proxies, true, platform::Value(), true);
  // No completion follows a refused task, so the observer and the downloading entry are undone
  // here.
  if (!id) {
    platform::NotificationCenter::defaultCenter().removeObserver(
        this, HTTPCore::completedNotificationNameWithTaskName(taskName));
    endDownload(*face);
  }
}

void VipFaceModel::onFaceDownloaded(const std::shared_ptr<VipFace>& face) {
  const std::string key = safeKey(*face);
  platform::NotificationCenter::defaultCenter().removeObserver(
      this, HTTPCore::completedNotificationNameWithTaskName(faceTaskName(key)));
  // Recorded only once the file exists, so that the store does not list a face whose file never
  // arrived.
  if (FileUtils::isFileExists(faceFile(key)) && storage_) {
    storage_->addDownloadedVipFaceInfo(*face);
    reloadDownloaded();
  } else {
    logError("VipFaceModel::onFaceDownloaded", "face file missing, face not recorded");
  }
  // The list read again above may be answered later, so for a short time the face can be neither
  // downloading nor downloaded. Code waiting for the result should check both.
  endDownload(*face);
}

void VipFaceModel::endDownload(const VipFace& face) {
  downloading_.erase(std::remove_if(downloading_.begin(), downloading_.end(),
                                    [&](const auto& f) { return f && sameKey(*f, face); }),
                     downloading_.end());
}

void VipFaceModel::deleteVipFace(const std::shared_ptr<VipFace>& face) {
  platform::assertMainThread();
  if (!face) return;
  const std::string key = safeKey(*face);
  // The record is deleted even when the key is unusable; only the file removal below needs a key
  // that can form a path.
  if (storage_) storage_->deleteDownloadedVipFaceInfo(*face);
  if (!key.empty()) {
    FileUtils::removeFile(pictureFile(key));
    FileUtils::removeFile(faceFile(key));
  }
  // Taken out of memory at once, so isFaceDownloaded is false on return without waiting for the
  // store's answer to the reload below.
  downloaded_.erase(std::remove_if(downloaded_.begin(), downloaded_.end(),
                                   [&](const auto& f) { return f && sameKey(*f, *face); }),
                    downloaded_.end());
  reloadDownloaded();
}
