// The raw side of the first screen on the page: a program linked with the same libraries as kivo that draws
// one screen-sized picture with cairo and pango (a background and lines of text) and writes it as PNG into
// memory, then says "png: <bytes>" on standard output and waits for its standard input to close.
// usage: kivo_display_first_png WIDTH HEIGHT (pixels)
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 0, height = argc > 2 ? std::atoi(argv[2]) : 0;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
    std::fprintf(stderr, "usage: kivo_display_first_png WIDTH HEIGHT\n");
    return 2;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
  cairo_rectangle(cr, 0, 0, width, height / 10.0);
  cairo_fill(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans 24px");
  pango_layout_set_font_description(layout, font);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  for (int line = 0; line < 12; ++line) {
    const std::string text = "Kivo line " + std::to_string(line + 1) + " of the first screen";
    pango_layout_set_text(layout, text.c_str(), -1);
    cairo_move_to(cr, 24, height / 10.0 + 24 + line * 64);
    pango_cairo_show_layout(cr, layout);
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(surface, append, &png);
  cairo_surface_destroy(surface);
  std::printf("png: %zu\n", png.size());
  std::fflush(stdout);
  // Ended by its starter, as kivo is.
  while (std::getchar() != EOF) {
  }
  return 0;
}
