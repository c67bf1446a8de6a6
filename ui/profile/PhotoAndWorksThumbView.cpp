/*
 * Draws a pill-shaped badge with an icon and a count; a changed count asks for a redraw, and the
 * width calculation and the drawing use the same text and font size, so they have to change
 * together.
 */
#include "ui/profile/PhotoAndWorksThumbView.h"

#include "platform/ui/Controls.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextMetrics.h"

namespace {

std::string countText(uint32_t count) { return std::to_string(count); }

}  // namespace

PhotoAndWorksThumbView::PhotoAndWorksThumbView(const platform::Rect& frame) : View(frame) {
  setClipsToBounds(true);
}

void PhotoAndWorksThumbView::setPhotoAndWorksTotalCount(uint32_t count) {
  if (count == photoAndWorksTotalCount_) return;
  photoAndWorksTotalCount_ = count;
  setNeedsDisplay();
}

float PhotoAndWorksThumbView::safeWithForTotalCount(uint32_t count) {
  // drawRect uses 34 of the 40 for the icon and margins, so a text 15 wide gives a badge of 55 and
  // a text box of 21.
  return platform::TextMetrics::current()
             .sizeOfText(countText(count), platform::Font::systemFontOfSize(kFontSize))
             .width +
         40;
}

void PhotoAndWorksThumbView::layoutSubviews() {
  View::layoutSubviews();
  setClipsToBounds(true);
  // Half the height makes the ends full semicircles, so the radius has to follow each new height.
  layer().cornerRadius = bounds().size.height / 2;
}

void PhotoAndWorksThumbView::drawRect(platform::GraphicsContext& context, const platform::Rect& rect) {
  context.setFillColor(platform::Color::black());
  context.fillRect(rect);
  if (auto icon = platform::imageNamed(kIcon)) context.drawImage(icon, platform::Rect(8, 2, 16, 16));
  context.setFillColor(platform::Color::rgba(0.8f, 0.8f, 0.8f, 1));
  context.drawText(countText(photoAndWorksTotalCount_), platform::Rect(26, 2, bounds().size.width - 34, 16),
                   platform::Font::systemFontOfSize(kFontSize), platform::LineBreakMode::WordWrap,
                   platform::TextAlignment::Right);
}
