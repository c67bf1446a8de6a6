#include "testing/gallery/DrawnTexts.h"

#include <pango/pangocairo.h>

#include <optional>

#include "platform/ui/Controls.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextLayout.h"

namespace kivotest {

namespace {

// What of a text a box draws (see drawnPart), and the box of the ink of the lines it draws, in the box's
// points and cut at the box as the drawing cuts its glyphs (empty when nothing is inked).
struct DrawnLines {
  std::string text;
  platform::Rect ink;
};

DrawnLines drawnLines(const std::string& text, const platform::Font& font, platform::Size box,
                      platform::LineBreakMode mode, platform::TextAlignment alignment) {
  namespace textlayout = platform::textlayout;
  platform::MutexLock guard(textlayout::lock());
  textlayout::Spec spec;
  spec.text = text;
  spec.font = font;
  spec.width = box.width;
  spec.height = box.height;
  spec.mode = mode;
  spec.alignment = alignment;
  const textlayout::LayoutPtr layout = textlayout::makeLayout(nullptr, spec);
  const std::string laidOut = pango_layout_get_text(layout.get());
  const bool ellipsized = pango_layout_is_ellipsized(layout.get());
  // The lines the box holds, as the drawing keeps them: the first always, the next while they fit.
  const double limit = box.height > 0 ? box.height * PANGO_SCALE + 1 : 0;
  std::string drawn;
  platform::Rect ink;
  size_t taken = 0;
  int lines = 0;
  bool cut = false;
  PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
  do {
    PangoRectangle inked, logical;
    pango_layout_iter_get_line_extents(iter, &inked, &logical);
    if (lines > 0 && limit > 0 && logical.y + logical.height > limit) {
      cut = true;
      break;
    }
    if (inked.width > 0 && inked.height > 0) {
      const platform::Rect line(static_cast<float>(inked.x) / PANGO_SCALE, static_cast<float>(inked.y) / PANGO_SCALE,
                                static_cast<float>(inked.width) / PANGO_SCALE,
                                static_cast<float>(inked.height) / PANGO_SCALE);
      ink = ink.isEmpty() ? line : ink.unionWith(line);
    }
    const PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    const auto start = static_cast<size_t>(line->start_index), length = static_cast<size_t>(line->length);
    drawn.append(laidOut, taken, start - taken);  // what lies between lines: a line feed
    for (const GSList* r = line->runs; r; r = r->next) {
      const PangoItem* item = static_cast<const PangoGlyphItem*>(r->data)->item;
      if (item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS)
        drawn += "…";
      else
        drawn.append(laidOut, static_cast<size_t>(item->offset), static_cast<size_t>(item->length));
    }
    taken = start + length;
    ++lines;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  if (box.width > 0 && box.height > 0) ink = ink.intersection(platform::Rect(0, 0, box.width, box.height));
  return {ellipsized || cut ? drawn : text, ink};
}

// A label's text as it draws it, with the ink's box in the label's points; nullopt when it draws none.
std::optional<DrawnLines> labelDrawing(platform::Label& label) {
  // The label draws itself into a recording, which holds its text's box and font as drawn (the shadow's
  // first, then the text's).
  platform::RecordingGraphicsContext recording;
  label.drawRect(recording, label.bounds());
  std::optional<DrawnLines> out;
  for (const auto& op : recording.operations())
    if (op.kind == platform::RecordingGraphicsContext::Kind::Text) {
      out = drawnLines(op.text, op.font, op.rect.size, label.lineBreakMode(), label.textAlignment());
      if (!out->ink.isEmpty()) out->ink = out->ink.offsetBy(op.rect.x(), op.rect.y());
    }
  return out;
}

float areaOf(const platform::Rect& r) { return r.isEmpty() ? 0 : r.width() * r.height(); }

}  // namespace

std::string drawnPart(const std::string& text, const platform::Font& font, platform::Size box,
                      platform::LineBreakMode mode, platform::TextAlignment alignment) {
  return drawnLines(text, font, box, mode, alignment).text;
}

std::vector<std::string> drawnTextsOf(platform::View& view) {
  auto* label = dynamic_cast<platform::Label*>(&view);
  if (!label) return view.visibleTexts();
  const auto drawn = labelDrawing(*label);
  if (!drawn) return {};
  return {drawn->text};
}

std::vector<std::string> readableTextsOf(platform::View& view, const ScreenDriver& driver) {
  auto* label = dynamic_cast<platform::Label*>(&view);
  if (!label) return view.visibleTexts();
  const auto drawn = labelDrawing(*label);
  if (!drawn) return {};
  if (drawn->ink.isEmpty()) return {drawn->text};
  float shown = 0;
  for (const auto& part : driver.shownParts(label, drawn->ink)) shown += areaOf(part);
  if (shown < kReadableShare * areaOf(drawn->ink)) return {};
  return {drawn->text};
}

std::vector<std::string> readableScreenTexts(const ScreenDriver& driver) {
  return driver.screenText(nullptr, [&driver](platform::View& view) { return readableTextsOf(view, driver); });
}

}  // namespace kivotest
