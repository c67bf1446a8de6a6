#pragma once
// Text set by pango with the fonts of our own configuration. Measuring (PangoTextMetrics) and drawing
// (CairoGraphicsContext) both build their layouts here, so what is measured is what is drawn.
#include <pango/pangocairo.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/core/ThreadAnnotations.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextMetrics.h"

namespace platform::textlayout {

// The installed family and weight standing for a face name, from the font map file.
struct Face {
  std::string family;
  bool bold = false;
};
Face faceForName(const std::string& name, bool bold);

// Where the font map and the fontconfig configuration are read from: KIVO_FONTS when set, else the
// source tree's folder.
std::string fontsDirectory();

// Pango and fontconfig are not thread-safe: every use holds this lock.
platform::Mutex& lock();

struct LayoutDeleter {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// What a layout is asked for. A width or height of 0 leaves that side open.
struct Spec {
  std::string text;
  Font font;
  float width = 0;
  float height = 0;
  LineBreakMode mode = LineBreakMode::WordWrap;
  TextAlignment alignment = TextAlignment::Left;
  bool singleLine = false;  // line feeds dropped, no wrapping
};

// A layout for drawing with `cr` (its transform taken into account), or for measuring when cr is null.
// Call with lock() held.
LayoutPtr makeLayout(cairo_t* cr, const Spec& spec);

// The same for drawing, kept between drawings: a layout depends on what it is asked for and on the turn and
// scale of `cr` (not on where it draws), so a screen drawn again sets its texts once. The pointer holds
// while lock() is held and until the next call; the layout is not to be changed.
PangoLayout* keptLayout(cairo_t* cr, const Spec& spec);

// The logical size of the lines a user sees: with a height, the lines that fit it (at least one).
Size layoutSize(PangoLayout* layout, float maxHeight);

}  // namespace platform::textlayout
