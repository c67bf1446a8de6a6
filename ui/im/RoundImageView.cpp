/*
 * Shows a picture as its centred square seen through a shared mask, in one inner image view that
 * fills the control. Construction registers the layout if needed, loads it and keeps a pointer to
 * its image view. Each picture given to setImage goes through roundImage first, so image() returns
 * the processed picture and not the one passed in.
 */
#include "ui/im/RoundImageView.h"

#include <algorithm>

#include "platform/graphics/ImageEditing.h"
#include "platform/ui/Layouts.h"

namespace {

// The mask of every round picture, made on first use on the main thread and kept for the process.
const std::shared_ptr<platform::Image>& headMask() {
  static std::shared_ptr<platform::Image> mask = platform::imageNamed("head_mask.png");
  return mask;
}

}  // namespace

void RoundImageView::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object*) {
    auto logo = std::make_shared<platform::ImageView>(platform::Rect(0, 0, 50, 50));
    logo->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    logo->setContentMode(platform::ContentMode::ScaleToFill);
    return platform::Layouts::Objects{logo};
  });
}

RoundImageView::RoundImageView(const platform::Rect& frame) : View(frame) { initViewFromNib(); }

void RoundImageView::initViewFromNib() {
  registerLayouts();
  auto objects = platform::Layouts::loadNibNamed(kLayoutName, this);
  auto logo = platform::Layouts::first<platform::ImageView>(objects);
  if (!logo) return;
  // The layout's 50 by 50 frame is just a starting size; from here the flexible width and height
  // make the picture follow this view.
  logo->setFrame(bounds());
  addSubview(logo);
  logoImageView_ = logo.get();
}

std::shared_ptr<platform::Image> RoundImageView::roundImage(const std::shared_ptr<platform::Image>& image) {
  if (!image) return nullptr;
  std::shared_ptr<platform::Image> square = image;
  const int w = image->pixelWidth();
  const int h = image->pixelHeight();
  if (w != h) {
    const int m = std::min(w, h);
    // A 100 by 60 picture gives m = 60 and the crop (20, 0, 60, 60), cutting 20 pixels from either
    // side.
    square = platform::croppedImage(*image, platform::PixelRect{(w - m) / 2, (h - m) / 2, m, m});
    if (!square) return nullptr;
  }
  const auto& mask = headMask();
  if (!mask) return square;
  auto masked = platform::maskedImage(*square, *mask);
  // Failed masking falls back to the plain square, whereas a failed crop above gives nullptr.
  return masked ? masked : square;
}

void RoundImageView::setImage(const std::shared_ptr<platform::Image>& image) {
  if (logoImageView_) logoImageView_->setImage(roundImage(image));
}

std::shared_ptr<platform::Image> RoundImageView::image() const {
  return logoImageView_ ? logoImageView_->image() : nullptr;
}
