// How the standard controls without subviews of their own draw themselves: switches, page dots, the
// spinner, picker wheels, table cell separators and web pages (as their text).
#include <algorithm>
#include <cmath>

#include "platform/ui/Controls.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"

namespace platform {

namespace {
constexpr float kPi = 3.14159265f;
}  // namespace

void Switch::drawRect(GraphicsContext& context, const Rect& rect) {
  // A track with a round knob and no words: on, the knob at the right of a track of the tint colour; off,
  // the knob at the left of a light grey track.
  const Rect track = rect.insetBy(0.5f, 0.5f);
  const float radius = track.height() / 2;
  context.setFillColor(on_ ? onTintColor.value() : offTrackColor());
  context.beginPath();
  context.addRoundedRect(track, radius);
  context.fillPath();
  context.setStrokeColor(on_ ? onTintColor->withAlpha(1) : Color::white(0.7f));
  context.setLineWidth(1);
  context.beginPath();
  context.addRoundedRect(track, radius);
  context.strokePath();
  const Rect knob = knobRect();
  context.setFillColor(Color::white(0.98f));
  context.fillEllipse(knob);
  context.setStrokeColor(Color::white(0.65f));
  context.strokeEllipse(knob);
}

void PageControl::drawRect(GraphicsContext& context, const Rect& rect) {
  if (pages_ <= 0 || (hidesForSinglePage && pages_ == 1)) return;
  const float spacing = 16;
  const float dot = 7;
  const float first = rect.midX() - spacing * static_cast<float>(pages_) / 2 + (spacing - dot) / 2;
  for (int i = 0; i < pages_; ++i) {
    context.setFillColor(i == current_ ? currentPageIndicatorTintColor : pageIndicatorTintColor);
    context.fillEllipse(Rect(first + spacing * static_cast<float>(i), rect.midY() - dot / 2, dot, dot));
  }
}

void ActivityIndicatorView::drawRect(GraphicsContext& context, const Rect& rect) {
  const Color base = style_ == ActivityIndicatorStyle::Gray ? Color::gray() : Color::whiteColor();
  const float outer = std::min(rect.width(), rect.height()) / 2;
  const float inner = outer * 0.45f;
  context.setLineWidth(std::max(1.5f, outer / 5));
  context.setLineCap(LineCap::Round);
  const Point c{rect.midX(), rect.midY()};
  // The leading spoke brightest, the ones behind it (anticlockwise) ever fainter.
  const int lead = leadingSpoke();
  for (int i = 0; i < kSpokes; ++i) {
    const float angle = -kPi / 2 + static_cast<float>(i) * kPi / 6;
    const int behind = (lead - i + kSpokes) % kSpokes;
    context.setStrokeColor(base.withAlpha(0.25f + 0.75f * static_cast<float>(kSpokes - 1 - behind) / (kSpokes - 1)));
    context.strokeLine(Point{c.x + inner * std::cos(angle), c.y + inner * std::sin(angle)},
                       Point{c.x + (outer - 1) * std::cos(angle), c.y + (outer - 1) * std::sin(angle)});
  }
}

void PickerView::drawRect(GraphicsContext& context, const Rect& rect) {
  context.setFillColor(Color::white(0.93f));
  context.fillRect(rect);
  const float rowHeight = 44;
  const Rect band(rect.minX(), rect.midY() - rowHeight / 2, rect.width(), rowHeight);
  context.setFillColor(Color::rgba(0.85f, 0.9f, 1));
  context.fillRect(band);
  const int components = numberOfComponents();
  if (components <= 0) return;
  const float width = rect.width() / static_cast<float>(components);
  for (int c = 0; c < components; ++c) {
    const int rows = numberOfRowsInComponent(c);
    const int selected = selectedRowInComponent(c);
    for (int offset = -2; offset <= 2; ++offset) {
      const int row = selected + offset;
      if (row < 0 || row >= rows) continue;
      const Rect cell(rect.minX() + width * static_cast<float>(c), band.minY() + rowHeight * static_cast<float>(offset),
                      width, rowHeight);
      context.setFillColor(offset == 0 ? Color::black() : Color::gray());
      context.drawText(titleForRow(row, c), cell.insetBy(8, 11), Font::boldSystemFontOfSize(18),
                       LineBreakMode::TruncateTail, TextAlignment::Center);
    }
  }
  context.setStrokeColor(Color::white(0.6f));
  context.strokeRect(rect.insetBy(0.5f, 0.5f));
}

void DatePicker::drawRect(GraphicsContext& context, const Rect& rect) {
  context.setFillColor(Color::white(0.93f));
  context.fillRect(rect);
  const float rowHeight = 44;
  const Rect band(rect.minX(), rect.midY() - rowHeight / 2, rect.width(), rowHeight);
  context.setFillColor(Color::rgba(0.85f, 0.9f, 1));
  context.fillRect(band);
  context.setFillColor(Color::black());
  for (const std::string& text : visibleTexts())
    context.drawText(text, band.insetBy(8, 11), Font::boldSystemFontOfSize(18), LineBreakMode::TruncateTail,
                     TextAlignment::Center);
  context.setStrokeColor(Color::white(0.6f));
  context.strokeRect(rect.insetBy(0.5f, 0.5f));
}

void TableViewCell::drawRect(GraphicsContext& context, const Rect& rect) {
  Color color = Color::white(0.88f);
  for (View* v = superview(); v; v = v->superview()) {
    if (auto* table = dynamic_cast<TableView*>(v)) {
      color = table->separatorColor;
      break;
    }
  }
  context.setStrokeColor(color);
  context.setLineWidth(1);
  context.strokeLine(Point{rect.minX(), rect.maxY() - 0.5f}, Point{rect.maxX(), rect.maxY() - 0.5f});
}

void WebView::drawRect(GraphicsContext& context, const Rect& rect) {
  // The view's background (white unless set) is under the page, which the engine draws in the scroll view;
  // a page beyond its limits is shown as its text.
  if (page()) return;
  context.setFillColor(Color::black());
  context.drawText(pageText(), rect.insetBy(8, 8), Font::systemFontOfSize(14), LineBreakMode::WordWrap,
                   TextAlignment::Left);
}

}  // namespace platform
