/*
 * Draws one line of text as two adjoining runs, each in its own colour. The setters store a value
 * and ask for a redraw; drawRect then splits the text through segments, measures the first run and
 * starts the second where it ends. The position is stored as given and held within the text only
 * at the split, so it may be set before the text.
 */
#include "ui/widgets/SegmentColorLabel.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextMetrics.h"
#include "ui/widgets/StringSize.h"

SegmentColorLabel::SegmentColorLabel() { setTextColor(darkTextColor()); }

SegmentColorLabel::SegmentColorLabel(const platform::Rect& frame) : Label(frame) {
  setTextColor(darkTextColor());
}

void SegmentColorLabel::setStartPos(int pos) {
  startPos_ = pos;
  setNeedsDisplay();
}

void SegmentColorLabel::setStartColor(const platform::Color& color) {
  startColor_ = color;
  setNeedsDisplay();
}

void SegmentColorLabel::setEndColor(const platform::Color& color) {
  endColor_ = color;
  setNeedsDisplay();
}

std::pair<std::string, std::string> SegmentColorLabel::segments() const {
  // Splitting by code point keeps multi-byte characters whole. "频道 channel" has 10 of them, so
  // position 2 gives "频道" and " channel", while 40 is held to 10 and leaves the second part empty.
  std::u32string all = platform::utf32FromUtf8(text());
  size_t split = static_cast<size_t>(std::clamp(startPos_, 0, static_cast<int>(all.size())));
  return {platform::utf8FromUtf32(all.substr(0, split)), platform::utf8FromUtf32(all.substr(split))};
}

void SegmentColorLabel::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
  auto [head, tail] = segments();
  platform::Rect b = bounds();
  float lineHeight = platform::TextMetrics::current().lineHeight(font());
  float y = b.y() + (b.height() - lineHeight) / 2;
  // A first part wider than the label is held to the label's width, which leaves no room for the
  // second.
  float headWidth = std::min(safeSizeWithFont(head, font()).width, b.width());
  if (!head.empty()) {
    context.setFillColor(startColor_);
    context.drawText(head, platform::Rect(b.x(), y, headWidth, lineHeight), font(),
                     platform::LineBreakMode::Clip, platform::TextAlignment::Left);
  }
  float rest = b.width() - headWidth;
  if (!tail.empty() && rest > 0) {
    context.setFillColor(endColor_);
    context.drawText(tail, platform::Rect(b.x() + headWidth, y, rest, lineHeight), font(),
                     platform::LineBreakMode::TruncateTail, platform::TextAlignment::Left);
  }
}
