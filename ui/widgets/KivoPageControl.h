#pragma once
// A page control with picture dots, under the room's gift picker and the smiley panel.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"

// A page control whose dots are image views: the current page's dot shows the "normal" image and the
// other dots the "highlighted" one.
class KivoPageControl : public platform::PageControl {
 public:
  using PageControl::PageControl;
  std::string className() const override { return "KivoPageControl"; }

  void setImagePageStateNormal(std::shared_ptr<platform::Image> image);
  void setImagePageStateHighlighted(std::shared_ptr<platform::Image> image);
  const std::shared_ptr<platform::Image>& imagePageStateNormal() const { return currentImage_; }
  const std::shared_ptr<platform::Image>& imagePageStateHighlighted() const { return otherImage_; }
  void setNumberOfPages(int pages);
  void setCurrentPage(int page);

  // The dot of a page, or nullptr.
  platform::ImageView* dotAt(int page) const;
  void layoutSubviews() override;
  void drawRect(platform::GraphicsContext&, const platform::Rect&) override {}

 protected:
  void didTapInside(platform::Point point) override;

 private:
  void updateDots();
  std::shared_ptr<platform::Image> currentImage_;
  std::shared_ptr<platform::Image> otherImage_;
  std::vector<std::shared_ptr<platform::ImageView>> dots_;
};
