#pragma once
// An image view that shows a picture as a round head through the head mask; the user portraits of the contact
// lists and chat cells draw with it.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

// An image view that shows any picture as a round head: the picture's centred square seen through the
// head-shaped mask "head_mask.png", which is made once for the process.
class RoundImageView : public platform::View {
 public:
  explicit RoundImageView(const platform::Rect& frame = platform::Rect());
  std::string className() const override { return "RoundImageView"; }

  // Masks and shows a picture (nullptr shows nothing).
  void setImage(const std::shared_ptr<platform::Image>& image);
  std::shared_ptr<platform::Image> image() const;
  platform::ImageView* logoImageView() const { return logoImageView_; }
  void setLogoImageView(platform::ImageView* view) { logoImageView_ = view; }

  // The picture as shown: the centred square of `image` through the head mask (the square alone when the
  // mask is missing); nullptr for nullptr.
  static std::shared_ptr<platform::Image> roundImage(const std::shared_ptr<platform::Image>& image);
  static void registerLayouts();
  static constexpr const char* kLayoutName = "RoundImageView";

 private:
  void initViewFromNib();
  platform::ImageView* logoImageView_ = nullptr;
};
