// The programme timeline of a busy day: 200 programmes at 90 start times arranged into picture rows and slot
// rows, every slot row laid out with its subscribe controls and drawn through CairoGraphicsContext (time
// line, boxed time, stretched bubble, names, repeat days, separators) at the double scale, beside cairo and
// pango drawing the same pictures, boxes, texts and lines on image surfaces of the same sizes. The
// timeline's own work (the arranging, the repeat texts, the items' placing, the context's state) should
// stay small next to the drawing. Reports project_ns, raw_ns (per day drawn) and their ratio.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "PairedBench.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/CairoGraphicsContext.h"
#include "platform/ui/PangoTextMetrics.h"
#include "ui/directory/NeoRecommendLiveTableView.h"

namespace {

constexpr int kProgrammes = 200;
constexpr int kStartTimes = 90;
// Twice the points in pixels, the same factor as the @2x pictures, so dividing a picture's pixel
// size by it gives its size in points.
constexpr float kScale = 2;
constexpr float kRowWidth = 320;

// Spreads the programmes round-robin over the start times: 0, 90 and 180 share slot 0, while 20
// and 110 share slot 20. Slots 0 to 19 therefore hold three programmes and slots 20 to 89 hold
// two. As 90 is a multiple of 5, programmes that share a slot also share their cycle string.
// Nothing is random, so every run draws the same day.
LiveModel::Timeline dayOfProgrammes() {
  static const char* kCycles[] = {"1,2,3,4,5,6,0", "1,3,5", "6,0", "1,2,3,4,5", "2,4"};
  LiveModel::Timeline day;
  for (int i = 0; i < kProgrammes; ++i) {
    auto p = std::make_shared<NeoRecommendProgramInfo>();
    p->setAid(5000 + i);
    p->setSid(7000 + i % 13);
    p->setName("programme number " + std::to_string(i) + " of the day");
    p->setSubNum((i * 37) % 101);
    p->setUsers((i * 53) % 997);
    p->setStatus(i % 40 == 0 ? 1 : 0);
    p->setSub(i % 7 == 0 ? 1 : 0);
    p->setCycleDate(std::string(kCycles[i % 5]));
    const int slot = i % kStartTimes;
    char time[16];
    // Six slots of ten minutes fill an hour from 06:00:00 on; slot 89 gives 6 + 14 and 5 * 10,
    // which is 20:50:00. The zero padding makes text order equal time order.
    std::snprintf(time, sizeof time, "%02d:%02d:00", 6 + slot / 6, (slot % 6) * 10);
    p->setFromTime(std::string(time));
    day.push_back(p);
  }
  return day;
}

// The raw twin: what a slot row draws, with cairo and pango alone.
class RawTimeline {
 public:
  RawTimeline() {
    const std::string dir = platform::Bundle::mainBundle().resourcePath() + "/";
    timeline_ = cairo_image_surface_create_from_png((dir + "wonderworld_newrecommend_timeline@2x.png").c_str());
    bubble_ = cairo_image_surface_create_from_png((dir + "wonderworld_newrecommend_liveitem_bubble@2x.png").c_str());
  }
  ~RawTimeline() {
    cairo_surface_destroy(timeline_);
    cairo_surface_destroy(bubble_);
  }
  // A failed PNG load gives a surface in an error state, not a null pointer, so the status tells
  // whether both pictures arrived. It must hold before draw(), which paints from both.
  bool ok() const {
    return cairo_surface_status(timeline_) == CAIRO_STATUS_SUCCESS && cairo_surface_status(bubble_) == CAIRO_STATUS_SUCCESS;
  }

  struct Row {
    std::string time;
    std::vector<std::pair<std::string, std::string>> programmes;  // name, repeat text
    float height;
    bool last;
  };

  // Draws one row onto a fresh surface, back to front: line picture, white box, time, bubble,
  // texts, separators. Coordinates are points, since the context is scaled once at the start.
  void draw(const Row& row) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kRowWidth * kScale),
                                                          static_cast<int>(row.height * kScale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, kScale, kScale);
    // Created after cairo_scale because the layout takes up the context's transformation at this
    // moment.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // In the last row the whole picture is squeezed into 57 points, not cropped, so the line ends
    // there instead of running to the row's bottom.
    image(cr, timeline_, 21, 0, 6, row.last ? 57 : row.height);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 3, 26, 41, 18);
    cairo_fill(cr);
    // The time in the time line's picture as a pattern.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(timeline_);
    // Without repetition, glyph parts lying outside the picture's area would be painted
    // transparent.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    // A pattern matrix maps user space to the pattern, so a scale of 2 makes one point step over
    // two picture pixels.
    cairo_matrix_init_scale(&m, kScale, kScale);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr, pattern);
    text(cr, layout, row.time, 3.5, 25, 41, 14, "Helvetica Light", 16, false);
    cairo_pattern_destroy(pattern);
    // Starts at 3 and is 2 points taller than the row, so its lowest 5 points fall outside the
    // surface and are cut off.
    stretched(cr, bubble_, 46, 3, 270, row.height + 2, 30, 60);
    for (size_t k = 0; k < row.programmes.size(); ++k) {
      const double top = 60.0 * static_cast<double>(k);
      cairo_set_source_rgb(cr, 0, 0, 0);
      text(cr, layout, row.programmes[k].first, 60, 16 + top, 140, 22, "Helvetica Bold", 16, true);
      cairo_set_source_rgb(cr, 0.33, 0.33, 0.33);
      text(cr, layout, row.programmes[k].second, 60, 40 + top, 140, 20, "Helvetica", 14, true);
    }
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    cairo_set_line_width(cr, 1);
    // One line fewer than programmes: three programmes give lines at y 68 and 128. Comparing k + 1
    // avoids the unsigned wrap of size() - 1 when the row is empty.
    for (size_t k = 0; k + 1 < row.programmes.size(); ++k) {
      const double y = 68 + 60.0 * static_cast<double>(k);
      cairo_move_to(cr, 53, y);
      cairo_line_to(cr, 313, y);
      cairo_stroke(cr);
    }
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
  }

 private:
  static void image(cairo_t* cr, cairo_surface_t* s, double x, double y, double w, double h) {
    const double sw = cairo_image_surface_get_width(s), sh = cairo_image_surface_get_height(s);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    // The divisor is the size in pixels, so the whole picture fills w by h points whatever its
    // resolution.
    cairo_scale(cr, w / sw, h / sh);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  // Nine slices: corners kept, edges and middle stretched (caps in points).
  static void stretched(cairo_t* cr, cairo_surface_t* s, double x, double y, double w, double h, double left,
                        double top) {
    const double sw = cairo_image_surface_get_width(s) / kScale, sh = cairo_image_surface_get_height(s) / kScale;
    // Leaves a middle exactly one point wide and high to stretch. A picture 62 points wide with a
    // left cap of 30 has a right cap of 31; drawn 270 wide, its middle point covers 30 to 239.
    const double right = sw - left - 1, bottom = sh - top - 1;
    const double xs[] = {0, left, sw - right, sw}, ys[] = {0, top, sh - bottom, sh};
    const double dx[] = {0, left, w - right, w}, dy[] = {0, top, h - bottom, h};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const double fw = xs[i + 1] - xs[i], fh = ys[j + 1] - ys[j];
        const double tw = dx[i + 1] - dx[i], th = dy[j + 1] - dy[j];
        // Skips slices without area, which would divide by zero below, and a middle that turns
        // negative when the target is smaller than its two caps.
        if (fw <= 0 || fh <= 0 || tw <= 0 || th <= 0) continue;
        cairo_save(cr);
        cairo_rectangle(cr, x + dx[i], y + dy[j], tw, th);
        cairo_clip(cr);
        cairo_translate(cr, x + dx[i], y + dy[j]);
        // The source is in pixels, hence the extra division by kScale. A corner has tw equal to
        // fw, so its scale is 1/2, which cancels the context's 2 and copies it pixel for pixel.
        cairo_scale(cr, tw / fw / kScale, th / fh / kScale);
        cairo_set_source_surface(cr, s, -xs[i] * kScale, -ys[j] * kScale);
        cairo_paint(cr);
        cairo_restore(cr);
      }
    }
  }
  // Paints with whatever source is current, so the caller sets colour or pattern first. The layout
  // is shared between calls; font, width, ellipsis and text are all set anew so that nothing
  // carries over.
  static void text(cairo_t* cr, PangoLayout* layout, const std::string& s, double x, double y, double w, double h,
                   const char* family, double size, bool ellipsize) {
    PangoFontDescription* font = pango_font_description_from_string(family);
    // An absolute size is not converted by the font resolution: 16 means 16 user units, which is
    // 32 pixels here.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // The width is needed for the ellipsis; without one, longer text wraps, and the clip below
    // hides what leaves the box.
    pango_layout_set_width(layout, static_cast<int>(w * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, ellipsize ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    pango_layout_set_text(layout, s.c_str(), -1);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
  }

  cairo_surface_t* timeline_;
  cairo_surface_t* bubble_;
};

void BM_TimelineOfADayBesideCairo(benchmark::State& state) {
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  RawTimeline raw;
  if (!raw.ok()) {
    state.SkipWithError("the timeline's pictures are missing");
    return;
  }
  const LiveModel::Timeline day = dayOfProgrammes();
  // The list arranges without asking anything of a model.
  auto list = RecommendChannelTableView::create<NeoRecommendLiveTableView>(platform::Rect(0, 0, kRowWidth, 480), nullptr);
  auto cell = std::make_shared<NeoRecommendProgrammeCell>();
  // Times, names, repeat texts and heights are worked out once, before the timing, so the raw side
  // is charged for drawing alone, while the project side arranges the day again in every run.
  std::vector<RawTimeline::Row> rawRows;
  list->arrangeProgrammes(day);
  for (size_t i = 0; i < list->sortedKeys().size(); ++i) {
    const auto& key = list->sortedKeys()[i];
    const auto& slot = list->programmeDictionaryByTime().at(key);
    RawTimeline::Row row{programmeSlotTimeText(key), {}, NeoRecommendProgrammeCell::heightForProgrammeCount(slot.size()),
                         i + 1 == list->sortedKeys().size()};
    for (const auto& p : slot) row.programmes.emplace_back(p->name().value_or(""), programmeRepeatText(p->cycleDate()));
    rawRows.push_back(std::move(row));
  }

  kivobench::runPaired(
      state, 1,
      [&] {
        list->arrangeProgrammes(day);
        const auto& keys = list->sortedKeys();
        for (size_t i = 0; i < keys.size(); ++i) {
          const auto& slot = list->programmeDictionaryByTime().at(keys[i]);
          const float h = NeoRecommendProgrammeCell::heightForProgrammeCount(slot.size());
          // One cell serves all rows, so frame, truncation flag and programmes are replaced before
          // each draw; otherwise the previous row's values would remain. The frame comes first, as
          // bounds() is read for drawing.
          cell->setFrame(platform::Rect(0, 0, kRowWidth, h));
          cell->setShouldTruncateTimeline(i + 1 == keys.size());
          cell->setProgrammes(slot, keys[i]);
          // A new context per row, inside the timed part, matches the surface that the raw side
          // creates for each row.
          platform::CairoGraphicsContext context(platform::Size{kRowWidth, h}, kScale);
          cell->drawRect(context, cell->bounds());
        }
      },
      [&] {
        for (const auto& row : rawRows) raw.draw(row);
      });
  state.counters["slot_rows"] = static_cast<double>(rawRows.size());
  state.counters["picture_rows"] = static_cast<double>(list->focalizeProgrammes().size());
}
BENCHMARK(BM_TimelineOfADayBesideCairo)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
