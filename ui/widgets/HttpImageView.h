#pragma once
// A picture view loaded from an address through the resource loader, used by the live rows, VIP faces, albums and
// works.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"

class HttpImageView;

class HttpImageViewDelegate {
 public:
  virtual ~HttpImageViewDelegate() = default;
  // The picture of the view's address has arrived and is shown.
  virtual void didHttpImageDownloaded(HttpImageView& view) = 0;
};

// A picture from an address: shows a default picture at once and replaces it with the address's picture
// when the resource loader has it (fading in when it came from the network). Only the picture of the
// address set last is ever shown.
class HttpImageView : public platform::ImageView {
 public:
  using ImageView::ImageView;
  ~HttpImageView() override;
  std::string className() const override { return "HttpImageView"; }

  // `defaultImage` is a picture name in the bundle, else a file path. With `downloadInWifi` set and the
  // phone not on Wi-Fi only a cached picture is used. No address: only the default picture shows.
  void setImageUrl(const std::optional<std::string>& url, const std::string& defaultImage,
                   bool downloadInWifi);
  const std::optional<std::string>& imageUrl() const { return url_; }
  // Whether the picture of the address set last is shown (not while only the default picture shows).
  bool showsUrlPicture() const { return showsUrlPicture_; }

  HttpImageViewDelegate* delegate() const { return delegate_; }
  void setDelegate(HttpImageViewDelegate* delegate) { delegate_ = delegate; }

  static constexpr double kFadeInDuration = 0.3;

 private:
  void arrived(uint64_t generation, std::shared_ptr<platform::Image> image, bool fromNetwork);
  std::optional<std::string> url_;
  uint64_t generation_ = 0;
  bool showsUrlPicture_ = false;
  HttpImageViewDelegate* delegate_ = nullptr;
};
