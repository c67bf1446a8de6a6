#include "ui/widgets/HttpImageView.h"

#include "platform/ui/Animation.h"
#include "service/link/NetworkInfo.h"
#include "ui/widgets/ResourceLoader.h"

HttpImageView::~HttpImageView() = default;

void HttpImageView::setImageUrl(const std::optional<std::string>& url, const std::string& defaultImage,
                                bool downloadInWifi) {
  const uint64_t generation = ++generation_;
  url_ = url;
  showsUrlPicture_ = false;
  auto fallback = platform::imageNamed(defaultImage);
  if (!fallback && !defaultImage.empty()) fallback = platform::Image::imageWithContentsOfFile(defaultImage);
  setImage(fallback);
  setAlpha(1);
  if (!url || url->empty()) return;
  const bool cacheOnly = downloadInWifi && NetworkInfo::sharedObject().networkState() != kNetworkStateWifi;
  std::weak_ptr<View> weak = sharedFromThis();
  ResourceLoader::loadResourceWithURL(
      *url, cacheOnly, [weak, generation](std::shared_ptr<platform::Image> image, bool fromNetwork) {
        if (auto self = std::static_pointer_cast<HttpImageView>(weak.lock()))
          self->arrived(generation, std::move(image), fromNetwork);
      });
}

void HttpImageView::arrived(uint64_t generation, std::shared_ptr<platform::Image> image, bool fromNetwork) {
  if (generation != generation_ || !image) return;
  setImage(std::move(image));
  showsUrlPicture_ = true;
  if (fromNetwork) {
    setAlpha(0);
    platform::Animations::animateWithDuration(kFadeInDuration, [this] { setAlpha(1); });
  }
  setNeedsDisplay();
  if (delegate_) delegate_->didHttpImageDownloaded(*this);
}
