#pragma once
// The image view of every plug-in picture (logos, outline previews, content pictures), shown from the plug-in's file
// cache or downloaded into it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Controls.h"

class PluginHttpImageView;

class PluginHttpImageViewDelegate {
 public:
  virtual ~PluginHttpImageViewDelegate() = default;
  // A picture was put in place; `isInCache` when it came from the cache without a download.
  virtual void onImageLoad(PluginHttpImageView& view, bool isInCache) = 0;
};

// The image view of every plug-in picture (logos, outline previews, content pictures): the picture from
// the plug-in's file cache, or the placeholder with a spinner while the HTTP transfer service downloads it
// into the cache. One download serves every view showing the same address; a completion for an address the
// view no longer shows is dropped. Content pictures are scaled once to the view's width when they arrive.
// Only http and https addresses are fetched; cache names are digests. Main thread only.
class PluginHttpImageView : public platform::ImageView {
 public:
  enum ImageType : int { kImageTypeLogo = 0, kImageTypePreview = 1, kImageTypeContent = 2 };
  static constexpr const char* kTaskName = "pluginHttpCoreTask";
  static constexpr const char* kImageTypeKey = "ImageTypeKey";
  static constexpr float kActivitySize = 60;

  PluginHttpImageView();
  explicit PluginHttpImageView(const platform::Rect& frame);
  ~PluginHttpImageView() override;
  std::string className() const override { return "PluginHttpImageView"; }

  // setImageUrl:appId:withImageType:
  void setImageUrl(const std::optional<std::string>& url, const std::optional<int64_t>& appId, int type);
  const std::optional<std::string>& imageUrl() const { return imageUrl_; }
  // The cache file of a picture, whether or not it exists.
  static std::string imageFilePath(const std::string& url, int64_t appId, int type);

  void loadImage(const std::string& url, int64_t appId, int type);
  void onLoadImage(const std::string& path, bool loadFromCache);
  void onHttpRequestCompleted(const platform::Notification& notification);

  PluginHttpImageViewDelegate* delegate() const { return delegate_; }
  void setDelegate(PluginHttpImageViewDelegate* delegate) { delegate_ = delegate; }
  const std::optional<std::string>& loadingImage() const { return loadingImage_; }
  void setLoadingImage(std::optional<std::string> name) { loadingImage_ = std::move(name); }
  platform::ActivityIndicatorView* activityView() const { return activityView_.get(); }

 private:
  void setUp();
  void initActivityView();
  void stopSpinner();

  std::optional<std::string> imageUrl_;
  std::shared_ptr<platform::ActivityIndicatorView> activityView_;
  PluginHttpImageViewDelegate* delegate_ = nullptr;
  std::optional<std::string> loadingImage_;
};
