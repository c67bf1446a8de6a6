#include "ui/widgets/KivoPageControl.h"

void KivoPageControl::setImagePageStateNormal(std::shared_ptr<platform::Image> image) {
  currentImage_ = std::move(image);
  updateDots();
}

void KivoPageControl::setImagePageStateHighlighted(std::shared_ptr<platform::Image> image) {
  otherImage_ = std::move(image);
  updateDots();
}

void KivoPageControl::setNumberOfPages(int pages) {
  PageControl::setNumberOfPages(pages);
  updateDots();
}

void KivoPageControl::setCurrentPage(int page) {
  PageControl::setCurrentPage(page);
  updateDots();
}

void KivoPageControl::didTapInside(platform::Point point) {
  PageControl::didTapInside(point);
  updateDots();
}

platform::ImageView* KivoPageControl::dotAt(int page) const {
  return page >= 0 && page < static_cast<int>(dots_.size()) ? dots_[page].get() : nullptr;
}

void KivoPageControl::updateDots() {
  int pages = std::max(numberOfPages(), 0);
  while (static_cast<int>(dots_.size()) > pages) {
    dots_.back()->removeFromSuperview();
    dots_.pop_back();
  }
  while (static_cast<int>(dots_.size()) < pages) {
    auto dot = std::make_shared<platform::ImageView>();
    dot->setUserInteractionEnabled(false);
    addSubview(dot);
    dots_.push_back(dot);
  }
  for (int i = 0; i < pages; ++i) dots_[i]->setImage(i == currentPage() ? currentImage_ : otherImage_);
  setNeedsLayout();
}

void KivoPageControl::layoutSubviews() {
  // Dots 16 points apart, centred, as the plain page control places its own.
  constexpr float kSpacing = 16;
  platform::Rect b = bounds();
  float left = b.midX() - kSpacing * static_cast<float>(dots_.size()) / 2;
  for (size_t i = 0; i < dots_.size(); ++i) {
    platform::Size size = dots_[i]->image() ? dots_[i]->image()->size() : platform::Size{7, 7};
    float cx = left + kSpacing * (static_cast<float>(i) + 0.5f);
    dots_[i]->setFrame(
        platform::Rect(cx - size.width / 2, b.midY() - size.height / 2, size.width, size.height));
  }
}
