// The display's frame: one settled screen (a label, a button, a text field and a table of rows on a
// coloured background, with the status bar) drawn through the views and encoded as the display's PNG,
// beside cairo and pango drawing the same shapes and texts on an image surface and writing it as PNG
// directly (cairo's own PNG writer, libpng's default compression; the display encodes in libpng's fast mode).
// Reports project_ns, raw_ns (per frame), their ratio (goal: within 1.3), the bytes of each frame and where
// the project's time goes (project_draw_ns, project_encode_ns).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "PairedBench.h"
#include "platform/display/ScreenFrame.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"

namespace {

using platform::Color;
using platform::Rect;

// The table's 260 points hold 5.9 rows of 44, so a sixth row shows cut off: it spans 440 to 484 on
// a screen 480 points high. The raw twin draws exactly these six, while the table view is told of
// 50.
constexpr int kRows = 6;
constexpr float kRowHeight = 44;

class Rows : public platform::TableViewDataSource {
 public:
  int numberOfRowsInSection(platform::TableView&, int) override { return 50; }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                  const platform::IndexPath& path) override {
    // A dequeued cell may still carry another row's text, so the text is set below on both paths,
    // reused or new. Rows count from 0, so row 0 reads "Row 1", as in the raw twin.
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "row");
    cell->textLabel()->setText("Row " + std::to_string(path.row + 1));
    return cell;
  }
};

// The raw twin: the same screen with cairo and pango alone.
struct RawScreen {
  // Draws in the cairo source colour current at the call, so callers set that first. x and y are
  // the layout's top left corner, not the baseline. One layout serves all texts; font and text are
  // replaced on each call.
  static void text(cairo_t* cr, PangoLayout* layout, const std::string& s, double x, double y, double size) {
    PangoFontDescription* font = pango_font_description_from_string("Helvetica");
    // An absolute size is in Pango units and skips the point to pixel conversion by resolution: 17
    // becomes 17 * 1024 = 17408, which is 17 user units, or 34 pixels after the scale of 2.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    // The layout keeps its own copy of the description, so this one can go at once.
    pango_font_description_free(font);
    pango_layout_set_text(layout, s.c_str(), -1);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
  }
  // Builds surface, context and layout anew on each call, so their creation is part of the raw
  // time. Only the caller's buffer is kept between calls.
  static size_t draw(std::vector<unsigned char>& png) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 640, 960);
    cairo_t* cr = cairo_create(surface);
    // From here coordinates are in points: 640 x 960 pixels become 320 x 480.
    cairo_scale(cr, 2, 2);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    text(cr, layout, "Not tapped", 20, 44, 17);
    cairo_rectangle(cr, 20, 100, 120, 44);
    cairo_rectangle(cr, 20, 160, 280, 32);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_rectangle(cr, 20.5, 160.5, 279, 31);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, layout, "Tap me", 55, 111, 17);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 220, 320, 260);
    cairo_fill(cr);
    for (int i = 0; i < kRows; ++i) {
      cairo_set_source_rgb(cr, 0, 0, 0);
      text(cr, layout, "Row " + std::to_string(i + 1), 10, 220 + i * kRowHeight + 10, 20);
      cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
      // A one point separator on the last point of the row: at 263 for the first. The sixth falls
      // at 483, below the surface, and is clipped.
      cairo_rectangle(cr, 10, 220 + (i + 1) * kRowHeight - 1, 310, 1);
      cairo_fill(cr);
    }
    // The status bar comes last so that it lies over whatever was painted before it.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, 320, 20);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    text(cr, layout, "12:00", 145, 3, 12);
    g_object_unref(layout);
    cairo_destroy(cr);
    // The writer below only appends, so without this each frame would add to the one before and
    // the size returned would grow. Clearing keeps the capacity for the next frame.
    png.clear();
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
          auto* out = static_cast<std::vector<unsigned char>*>(closure);
          out->insert(out->end(), data, data + length);
          return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png.size();
  }
};

void BM_DisplayFrameBesideCairo(benchmark::State& state) {
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  auto window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
  window->setBackgroundColor(Color::rgba(0.2f, 0.4f, 0.6f));
  window->makeKeyAndVisible();
  auto label = std::make_shared<platform::Label>(Rect(20, 40, 280, 30));
  label->setText("Not tapped");
  label->setTextColor(Color::whiteColor());
  window->addSubview(label);
  auto button = std::make_shared<platform::Button>(Rect(20, 100, 120, 44));
  button->setTitle("Tap me", platform::ControlStateNormal);
  button->setBackgroundColor(Color::whiteColor());
  button->setTitleColor(Color::black(), platform::ControlStateNormal);
  window->addSubview(button);
  auto field = std::make_shared<platform::TextField>(Rect(20, 160, 280, 32));
  field->borderStyle = platform::TextBorderStyle::RoundedRect;
  field->setBackgroundColor(Color::whiteColor());
  window->addSubview(field);
  // The table gets a plain pointer to this object. Declared before the table, it is destroyed
  // after the local reference to it.
  Rows rows;
  auto table = std::make_shared<platform::TableView>(Rect(0, 220, 320, 260));
  table->setDataSource(&rows);
  table->setBackgroundColor(Color::whiteColor());
  window->addSubview(table);
  table->reloadData();

  // Both are overwritten on each run, so the counters report the last frame of each side; a frame
  // that could not be made counts as 0 bytes.
  size_t projectBytes = 0, rawBytes = 0;
  std::vector<unsigned char> rawPng;
  kivobench::runPaired(
      state, 5,
      [&] {
        auto frame = platform::encodeScreenFrame();
        projectBytes = frame ? frame->size() : 0;
      },
      [&] { rawBytes = RawScreen::draw(rawPng); });
  // Where the project's time goes: drawing the views, and encoding the drawn image.
  std::vector<double> drawNs, encodeNs;
  // A separate pass after the paired runs, so the extra clock reads don't touch the compared
  // times. The middle reading ends the drawing and starts the encoding.
  for (int i = 0; i < 10; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto image = platform::renderScreen();
    const auto drawn = std::chrono::steady_clock::now();
    auto png = platform::imagecodecs::encodePng(image->format(), image->pixelWidth(), image->pixelHeight(),
                                                image->pixels(), true);
    const auto encoded = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(png);
    drawNs.push_back(std::chrono::duration<double, std::nano>(drawn - start).count());
    encodeNs.push_back(std::chrono::duration<double, std::nano>(encoded - drawn).count());
  }
  // Each list gets its own median, so the two need not add up exactly to the paired project time.
  state.counters["project_draw_ns"] = kivobench::medianOf(drawNs);
  state.counters["project_encode_ns"] = kivobench::medianOf(encodeNs);
  state.counters["project_bytes_per_frame"] = static_cast<double>(projectBytes);
  state.counters["raw_bytes_per_frame"] = static_cast<double>(rawBytes);
  // The window is let go while the text metrics are still installed.
  window.reset();
  platform::TextMetrics::install(nullptr);
}
// The iteration count is fixed, so the library does not search for one by repeating the whole
// setup.
BENCHMARK(BM_DisplayFrameBesideCairo)->Iterations(20);

}  // namespace
