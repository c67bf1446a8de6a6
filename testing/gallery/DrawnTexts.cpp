#include "testing/gallery/DrawnTexts.h"

#include <pango/pangocairo.h>

#include "platform/ui/Controls.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextLayout.h"

namespace kivotest {

std::string drawnPart(const std::string& text, const platform::Font& font, platform::Size box,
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
  size_t taken = 0;
  int lines = 0;
  bool cut = false;
  PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    if (lines > 0 && limit > 0 && logical.y + logical.height > limit) {
      cut = true;
      break;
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
  return ellipsized || cut ? drawn : text;
}

std::vector<std::string> drawnTextsOf(platform::View& view) {
  auto* label = dynamic_cast<platform::Label*>(&view);
  if (!label) return view.visibleTexts();
  // The label draws itself into a recording, which holds its text's box and font as drawn (the shadow's
  // first, then the text's).
  platform::RecordingGraphicsContext recording;
  label->drawRect(recording, label->bounds());
  std::vector<std::string> out;
  for (const auto& op : recording.operations())
    if (op.kind == platform::RecordingGraphicsContext::Kind::Text)
      out.assign(1,
                 drawnPart(op.text, op.font, op.rect.size, label->lineBreakMode(), label->textAlignment()));
  return out;
}

}  // namespace kivotest
