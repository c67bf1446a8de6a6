/*
 * Takes a picture address through three steps: setImageUrl records it and puts up the placeholder,
 * loadImage uses the cache file or starts a transfer, and onLoadImage puts the picture in place.
 * Transfers report back through a notification shared by all these views, so
 * onHttpRequestCompleted compares the address with imageUrl_. Content pictures go through a
 * background queue for scaling before they return to the main queue.
 */
#include "ui/plugin/PluginHttpImageView.h"

#include <climits>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Paths.h"
#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/plugin/PluginModel.h"
#include "utils/codec/HashUtils.h"
#include "utils/files/FileUtils.h"
#include "utils/image/ImageUtils.h"

namespace {

// Searching backwards from position 0 can match only at the very start, so this is a prefix test.
bool isWebAddress(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

}  // namespace

PluginHttpImageView::PluginHttpImageView() { setUp(); }

PluginHttpImageView::PluginHttpImageView(const platform::Rect& frame) : ImageView(frame) { setUp(); }

PluginHttpImageView::~PluginHttpImageView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void PluginHttpImageView::setUp() {
  // The handler captures a bare this, which is why the destructor has to remove the observer.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, HTTPCore::completedNotificationNameWithTaskName(kTaskName),
      [this](const platform::Notification& n) { onHttpRequestCompleted(n); });
  initActivityView();
}

void PluginHttpImageView::initActivityView() {
  if (activityView_) return;
  activityView_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::Gray);
  const platform::Rect f = frame();
  // In a view 100 wide the spinner starts at (100 - 60) / 2 = 20; the flexible margins below keep
  // it centred when the view is resized.
  activityView_->setFrame(platform::Rect((f.width() - kActivitySize) / 2, (f.height() - kActivitySize) / 2,
                                         kActivitySize, kActivitySize));
  activityView_->setAutoresizingMask(platform::FlexibleLeftMargin | platform::FlexibleRightMargin |
                                     platform::FlexibleTopMargin | platform::FlexibleBottomMargin);
  activityView_->setHidesWhenStopped(true);
  addSubview(activityView_);
}

// No separator is added, so the directory must end in a slash. The type suffix keeps a logo and a
// preview of one address in separate files.
std::string PluginHttpImageView::imageFilePath(const std::string& url, int64_t appId, int type) {
  return PluginModel::imageDirectoryForAppId(appId) + HashUtils::md5HexString(url) + "_" + std::to_string(type);
}

void PluginHttpImageView::setImageUrl(const std::optional<std::string>& url, const std::optional<int64_t>& appId,
                                      int type) {
  platform::assertMainThread();
  if (!url || !appId) return;
  // A repeated address returns before the picture is touched, so a loaded one does not flicker
  // back to the placeholder and a failed one is not fetched again.
  if (imageUrl_ == url) return;
  imageUrl_ = url;
  setImage(loadingImage_ ? platform::imageNamed(*loadingImage_) : nullptr);
  // Must start before loadImage, which stops it again before returning when the file is cached;
  // the other way round it would spin over a finished picture.
  activityView_->startAnimating();
  loadImage(*url, *appId, type);
}

void PluginHttpImageView::loadImage(const std::string& url, int64_t appId, int type) {
  platform::assertMainThread();
  const std::string directory = PluginModel::imageDirectoryForAppId(appId);
  if (directory.empty() || !platform::Paths::ensureDirectory(directory))
    logInfo("PluginHttpImageView::loadImage", "create plugin image cache directory fail!");
  const std::string path = imageFilePath(url, appId, type);
  if (FileUtils::isFileExists(path)) {
    onLoadImage(path, true);
    return;
  }
  // The address comes from the plug-in service: only web addresses are fetched.
  if (!isWebAddress(url)) {
    logInfo("PluginHttpImageView::loadImage", "not a web address; the placeholder stays");
    stopSpinner();
    return;
  }
  // The type travels with the transfer and comes back in the notification, where it decides
  // whether the picture is scaled.
  platform::Value::Dictionary key{{kImageTypeKey, platform::Value(static_cast<int64_t>(type))}};
  HTTPCore::sharedObject().downloadFileWithURL(url, false, HTTPByteRange{}, path, platform::Value(),
                                               std::string(kTaskName), {}, false,
                                               platform::Value(std::move(key)), true);
}

void PluginHttpImageView::onHttpRequestCompleted(const platform::Notification& notification) {
  platform::assertMainThread();
  const platform::Value& info = notification.userInfo;
  const platform::Value& url = info[kHTTPCoreKeyDownloadURL];
  if (!url.isString() || !imageUrl_ || url.asString() != *imageUrl_) return;
  if (HTTPCoreError::fromUserInfo(info)) {
    stopSpinner();
    return;
  }
  const std::string path = info[kHTTPCoreKeyDownloadPath].asString();
  const int64_t type = info[kHTTPCoreKeyUserTaskKey][kImageTypeKey].asInt(-1);
  if (type != kImageTypeContent) {
    onLoadImage(path, false);
    return;
  }
  // Scaled once to the view's width, never enlarged, and kept as JPEG in place of the download.
  const int width = static_cast<int>(frame().width());
  const std::string address = url.asString();
  std::weak_ptr<platform::Object> weak = weak_from_this();
  platform::DispatchQueue::global()->async([weak, path, width, address] {
    // A file that cannot be decoded or encoded again stays as downloaded, and onLoadImage still
    // runs on it.
    if (auto image = platform::Image::imageWithContentsOfFile(path)) {
      auto scaled = ImageUtils::resizeImage(image, width, INT32_MAX);
      if (auto jpeg = scaled ? scaled->jpegRepresentation(1.0) : std::nullopt)
        platform::writeFileAtomically(path, std::string(jpeg->begin(), jpeg->end()), 0644);
    }
    platform::DispatchQueue::main()->async([weak, path, address] {
      auto view = std::static_pointer_cast<PluginHttpImageView>(weak.lock());
      // While the scaling ran, the view may have gone or been given another address.
      if (view && view->imageUrl_ == address) view->onLoadImage(path, false);
    });
  });
}

void PluginHttpImageView::onLoadImage(const std::string& path, bool loadFromCache) {
  platform::assertMainThread();
  setImage(platform::Image::imageWithContentsOfFile(path));
  stopSpinner();
  // The delegate is a bare pointer, so it must outlive the view or be reset with setDelegate.
  if (delegate_) delegate_->onImageLoad(*this, loadFromCache);
}

void PluginHttpImageView::stopSpinner() {
  if (activityView_) activityView_->stopAnimating();
}
