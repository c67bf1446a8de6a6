#pragma once
// The count badge over the photo-and-works thumbnail in a homepage's header, with the number of photos and works.
#include <cstdint>
#include <string>

#include "platform/ui/View.h"

// The count badge laid over the photo-and-works thumbnail: a black pill with the works icon and the number
// of photos and works, right-aligned in light grey.
class PhotoAndWorksThumbView : public platform::View {
 public:
  explicit PhotoAndWorksThumbView(const platform::Rect& frame = platform::Rect());
  std::string className() const override { return "PhotoAndWorksThumbView"; }

  uint32_t photoAndWorksTotalCount() const { return photoAndWorksTotalCount_; }
  // Redraws only when the count changes.
  void setPhotoAndWorksTotalCount(uint32_t count);
  // The width the badge needs for the count: the width of its text in the badge's font, plus 40.
  static float safeWithForTotalCount(uint32_t count);

  void layoutSubviews() override;
  void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;

  static constexpr const char* kIcon = "icon_works.png";
  static constexpr float kFontSize = 13;

 private:
  uint32_t photoAndWorksTotalCount_ = 0;
};
