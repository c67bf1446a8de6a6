/*
 * Finds the pictures that chat markup refers to and reports each one as an ElementPicture with a
 * state. VipEmotionResolver goes from key to catalogue entry to local file, starts a download when
 * the file is missing, and finishes the work when the notification centre reports completion.
 * Three tables carry the state between those two moments: decoded images, running downloads by
 * path, and failed keys. PictureResolver keeps nothing and downloads nothing; it looks at the
 * local file anew on each call.
 */
#include "ui/widgets/richtext/MarkupResources.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/core/Log.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "service/types/account/AuthStorage.h"
#include "service/types/account/CoreStorage.h"
#include "service/types/account/RemoteFile.h"
#include "service/channel/ChannelDirectorySettings.h"
#include "service/channel/VipFaceCatalogue.h"
#include "service/channel/VipFaceModel.h"
#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreKeys.h"
#include "ui/widgets/GifDecoder.h"
#include "ui/widgets/richtext/RichTextProviders.h"
#include "utils/files/FileUtils.h"
#include "utils/image/ImageUtils.h"

namespace {

// The first match wins, in the order downloaded, built-in, categories, so a key present in several
// places yields the downloaded face. Faces without a key are passed over.
std::shared_ptr<VipFace> faceForKey(const VipFaceModel& model, const std::string& key) {
  auto match = [&](const std::shared_ptr<VipFace>& f) { return f && f->key() && *f->key() == key; };
  for (const auto* list : {&model.vipFacesDownloaded(), &model.vipFacesBuildIn()}) {
    auto it = std::find_if(list->begin(), list->end(), match);
    if (it != list->end()) return *it;
  }
  if (const auto& categories = model.vipFaceCategories()) {
    for (const auto& c : *categories) {
      auto it = std::find_if(c->vipFaces().begin(), c->vipFaces().end(), match);
      if (it != c->vipFaces().end()) return *it;
    }
  }
  return nullptr;
}

}  // namespace

// GIF87a and GIF89a share these four bytes. A missing file, or one shorter than four bytes, fails
// the read and counts as no GIF.
bool isGifFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[4] = {};
  return in.read(head, 4) && std::string(head, 4) == "GIF8";
}

std::shared_ptr<platform::Image> decodePicture(const platform::Bytes& data) {
  if (data.size() >= 4 && std::equal(data.begin(), data.begin() + 4, "GIF8")) {
    // Data with the GIF mark is not tried as another format: a GIF that yields no frame gives
    // nullptr.
    auto gif = decodeGif(data);
    return gif && !gif->frames.empty() ? gif->frames.front() : nullptr;
  }
  return platform::Image::imageWithData(data);
}

// ---------------------------------------------------------------------------------------------------------

VipEmotionResolver& VipEmotionResolver::sharedObject() {
  return platform::SharedObject<VipEmotionResolver>::get("VipEmotionResolver");
}

void VipEmotionResolver::resetSharedObject() { platform::SharedObject<VipEmotionResolver>::reset(); }

VipEmotionResolver::VipEmotionResolver() {
  // The callback captures this, so the observer has to be removed in the destructor, or a late
  // notification would reach a dead object.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kHTTPCoreNotificationDownloadVipEmotionCompleted,
      [this](const platform::Notification& n) { onDownloadCompleted(n.userInfo); });
}

VipEmotionResolver::~VipEmotionResolver() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<platform::Image> VipEmotionResolver::decode(const std::string& path) const {
  auto auth = CoreStorage::sharedObject().authStorage();
  const std::string key = auth ? auth->vipEmotionDecodeKey().value_or("") : "";
  const platform::Bytes plain = ImageUtils::decodeTEA(path, key);
  // Empty output and an undecodable picture both end as nullptr, which the callers record as a
  // failure.
  return plain.empty() ? nullptr : decodePicture(plain);
}

ElementPicture VipEmotionResolver::resolve(const std::string& key, bool download) {
  ElementPicture out;
  if (auto it = decoded_.find(key); it != decoded_.end()) {
    out.state = ElementState::Ready;
    out.image = it->second;
    out.size = it->second->size();
    return out;
  }
  // Nothing takes a key out of failed_, so a failed emotion is not tried again by this object.
  if (failed_.count(key)) {
    out.state = ElementState::Failed;
    return out;
  }
  const auto& model = RichTextProviders::sharedObject().vipFaceModel();
  const auto face = model ? faceForKey(*model, key) : nullptr;
  if (!face) return out;  // not in the catalogue (yet)
  const std::string storeKey = face->keyInDatabase().value_or("");
  const std::string address = ChannelDirectorySettings::vipFaceFileURL() + storeKey;
  // A store key that is refused and an address without a local name both leave the path empty and
  // end as Refused.
  out.path = VipFaceCatalogue::isSafeFileName(storeKey)
                 ? FileUtils::getLocalFileName(kLocalDirectoryAttachments, address)
                 : std::string();
  if (out.path.empty()) {
    out.state = ElementState::Refused;
    return out;
  }
  // A file whose path is still in downloads_ may be half written, so it is not read but reported
  // as Loading further down.
  if (FileUtils::isFileExists(out.path) && !downloads_.count(out.path)) {
    if (auto image = decode(out.path)) {
      decoded_[key] = image;
      out.state = ElementState::Ready;
      out.image = image;
      out.size = image->size();
    } else {
      logError("VipEmotionResolver::resolve", "a VIP emotion file does not decipher");
      failed_.insert(key);
      out.state = ElementState::Failed;
    }
    return out;
  }
  if (downloads_.count(out.path)) {
    out.state = ElementState::Loading;
    return out;
  }
  if (!download) return out;
  platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryAttachments));
  auto file = std::make_shared<RemoteFile>();
  file->setRemoteUrl(address);
  file->setLocalFile(out.path);
  // Entered before the request, so that a completion reported during the call already finds its
  // key.
  downloads_[out.path] = key;
  if (!HTTPCore::sharedObject().downloadVipEmotion(file, platform::Value(key), true)) {
    // A request that was not accepted must leave no entry, or the key would stay Loading and not
    // be requested again.
    downloads_.erase(out.path);
    return out;
  }
  out.state = ElementState::Loading;
  return out;
}

// Completions are matched by path, and a path that is not in downloads_ is ignored. A matched one
// ends with its key in decoded_ or in failed_.
void VipEmotionResolver::onDownloadCompleted(const platform::Value& info) {
  const std::string path =
      info[kHTTPCoreKeyDownloadPath].isString() ? info[kHTTPCoreKeyDownloadPath].asString() : "";
  auto it = downloads_.find(path);
  if (it == downloads_.end()) return;
  // Copied first, because erasing the entry invalidates the iterator.
  const std::string key = it->second;
  downloads_.erase(it);
  if (info.has(kHTTPCoreKeyError) || !FileUtils::isFileExists(path)) {
    // failed_ lives only in memory, so a leftover file would be taken for a finished download by a
    // later resolver.
    FileUtils::removeFile(path);
    failed_.insert(key);
    return;
  }
  if (auto image = decode(path)) {
    decoded_[key] = image;
  } else {
    logError("VipEmotionResolver::onDownloadCompleted", "a downloaded VIP emotion does not decipher");
    FileUtils::removeFile(path);
    failed_.insert(key);
  }
}

// ---------------------------------------------------------------------------------------------------------

std::string PictureResolver::localPath(int kind, const std::string& address) {
  return FileUtils::getLocalFileName(kind, address);
}

// Halves the pixels to points, then shrinks but never enlarges: 480x240 pixels become 240x120
// points, the scale is 0.5, and the result is 120x60. Each side stays at least 1.
platform::Size PictureResolver::displaySize(int pixelWidth, int pixelHeight) {
  float w = std::max(1, pixelWidth) / 2.0f;
  float h = std::max(1, pixelHeight) / 2.0f;
  const float scale = std::min(1.0f, kMaxSide / std::max(w, h));
  return platform::Size{std::max(1.0f, std::floor(w * scale)), std::max(1.0f, std::floor(h * scale))};
}

// Fills in the size but not the image. When there is no file yet, the state is Missing and the
// path tells where the file would be.
ElementPicture PictureResolver::resolve(int kind, const std::string& address) {
  ElementPicture out;
  out.path = localPath(kind, address);
  if (out.path.empty()) {
    out.state = ElementState::Refused;
    return out;
  }
  if (!FileUtils::isFileExists(out.path)) return out;
  const auto pixels = platform::Image::pixelSizeOfFile(out.path);
  out.isGif = isGifFile(out.path);
  if (pixels) {
    out.state = ElementState::Ready;
    out.size = displaySize(pixels->width, pixels->height);
  } else if (out.isGif) {
    // When no pixel size can be had from a GIF file, its first frame is decoded just to measure
    // it.
    std::string data;
    if (platform::readFile(out.path, &data)) {
      if (auto image = decodePicture(platform::Bytes(data.begin(), data.end()))) {
        out.state = ElementState::Ready;
        out.size = displaySize(image->pixelWidth(), image->pixelHeight());
      }
    }
    if (out.state != ElementState::Ready) out.state = ElementState::Failed;
  } else {
    out.state = ElementState::Failed;
  }
  return out;
}
