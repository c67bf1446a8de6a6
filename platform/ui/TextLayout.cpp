/*
 * Turns a text specification into a Pango layout and measures it. Font names go through a table
 * read from fontmap.txt to a family and weight, and the families are resolved by a Pango font map
 * configured from fonts.conf; both files are loaded once, on first use, from the fonts directory.
 * Drawing goes through a cache that builds a layout when no kept one matches. The cache and Pango
 * objects are shared, and no function here takes the mutex that lock() returns, so callers must
 * serialise their use themselves.
 */
#include "platform/ui/TextLayout.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <list>
#include <map>
#include <string_view>
#include <unordered_map>

#include "platform/core/Log.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform::textlayout {

namespace {

// Carriage return counts as blank, so a file with CRLF line ends parses like one with LF.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

struct FontMap {
  std::map<std::string, Face> faces;
  Face fallback{"sans-serif", false};
};

// Each entry has the form name|family|bold: "Title|Serif|bold" maps Title to bold Serif. Any third
// field other than "bold" means regular, but its separator is required, so "Title|Serif" is
// skipped while "Title|Serif|" is accepted. The name "*" sets the fallback, and a later duplicate
// replaces an earlier entry.
FontMap loadFontMap(const std::string& path) {
  FontMap map;
  std::ifstream in(path);
  if (!in) {
    logError("textlayout", "font map %s cannot be read; the default sans-serif family is used", path.c_str());
    return map;
  }
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t a = line.find('|');
    size_t b = a == std::string::npos ? a : line.find('|', a + 1);
    if (b == std::string::npos) continue;
    std::string name = trim(line.substr(0, a));
    Face face{trim(line.substr(a + 1, b - a - 1)), trim(line.substr(b + 1)) == "bold"};
    if (name.empty() || face.family.empty()) continue;
    if (name == "*")
      map.fallback = face;
    else
      map.faces[name] = face;
  }
  return map;
}

const FontMap& fontMapFile() {
  static const FontMap map = loadFontMap(fontsDirectory() + "/fontmap.txt");
  return map;
}

PangoFontMap* fontMap() {
  static PangoFontMap* map = [] {
    PangoFontMap* fm = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    const std::string path = fontsDirectory() + "/fonts.conf";
    FcConfig* config = FcConfigCreate();
    if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) &&
        FcConfigBuildFonts(config)) {
      pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fm), config);
    } else {
      logError("textlayout", "font configuration %s cannot be loaded; the system's is used", path.c_str());
    }
    // The font map holds its own reference to the configuration, so this drops just the local one;
    // on failure it frees the unused object.
    FcConfigDestroy(config);
    return fm;
  }();
  return map;
}

cairo_font_options_t* fontOptions() {
  static cairo_font_options_t* options = [] {
    cairo_font_options_t* o = cairo_font_options_create();
    // Without metric hinting, advances are not rounded to whole device pixels, so line widths stay
    // proportional when the text is scaled.
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    return o;
  }();
  return options;
}

}  // namespace

std::string fontsDirectory() {
  // An empty variable counts as unset. The path must be set before the first layout, because the
  // loaded maps are never read again.
  if (const char* env = std::getenv("KIVO_FONTS"); env && *env) return env;
#ifdef KIVO_SOURCE_FONTS_DIR
  return KIVO_SOURCE_FONTS_DIR;
#else
  return "fonts";
#endif
}

Face faceForName(const std::string& name, bool bold) {
  const FontMap& map = fontMapFile();
  auto it = map.faces.find(name);
  Face face = it != map.faces.end() ? it->second : map.fallback;
  // The caller can add bold but cannot remove it from a face the table marks bold.
  face.bold = face.bold || bold;
  return face;
}

platform::Mutex& lock() {
  static platform::Mutex m;
  return m;
}

// A null cr is accepted: the layout is then built without the target's transformation and
// resolution. The caller owns the result.
LayoutPtr makeLayout(cairo_t* cr, const Spec& spec) {
  PangoContext* context = pango_font_map_create_context(fontMap());
  if (cr) pango_cairo_update_context(cr, context);
  pango_cairo_context_set_font_options(context, fontOptions());
  LayoutPtr layout(pango_layout_new(context));
  // The layout keeps its own reference to the context.
  g_object_unref(context);

  std::string text = spec.text;
  // Line breaks are removed, not replaced by a space: "a\nb" becomes "ab".
  if (spec.singleLine) {
    std::string flat;
    for (char c : text)
      if (c != '\n' && c != '\r') flat.push_back(c);
    text = std::move(flat);
  }
  pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));

  Face face = faceForName(spec.font.name, spec.font.bold);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, face.family.c_str());
  pango_font_description_set_weight(desc, face.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // One point is one unit of the user space.
  pango_font_description_set_absolute_size(desc, std::max(1.0f, spec.font.pointSize) * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), desc);
  pango_font_description_free(desc);

  // With no positive width there is nothing to wrap, ellipsize or align against, so the text keeps
  // its natural width.
  if (spec.width > 0) {
    pango_layout_set_width(layout.get(), static_cast<int>(spec.width * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(),
                          spec.mode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
    if (spec.mode == LineBreakMode::TruncateHead) ellipsize = PANGO_ELLIPSIZE_START;
    if (spec.mode == LineBreakMode::TruncateMiddle) ellipsize = PANGO_ELLIPSIZE_MIDDLE;
    if (spec.mode == LineBreakMode::TruncateTail) ellipsize = PANGO_ELLIPSIZE_END;
    if (ellipsize != PANGO_ELLIPSIZE_NONE && (spec.height > 0 || spec.singleLine)) {
      pango_layout_set_ellipsize(layout.get(), ellipsize);
      // Pango reads a positive height as a limit in its units and a negative one as a count of
      // lines per paragraph, so -1 means one line.
      pango_layout_set_height(layout.get(), spec.singleLine ? -1 : static_cast<int>(spec.height * PANGO_SCALE));
      // A box lower than two lines holds one: pango then ellipsizes only when asked for one line.
      PangoRectangle first;
      pango_layout_line_get_extents(pango_layout_get_line_readonly(layout.get(), 0), nullptr, &first);
      if (!spec.singleLine && first.height * 2 > spec.height * PANGO_SCALE) pango_layout_set_height(layout.get(), -1);
    }
    PangoAlignment a = PANGO_ALIGN_LEFT;
    if (spec.alignment == TextAlignment::Center) a = PANGO_ALIGN_CENTER;
    if (spec.alignment == TextAlignment::Right) a = PANGO_ALIGN_RIGHT;
    pango_layout_set_alignment(layout.get(), a);
  }
  return layout;
}

// The returned pointer is borrowed from the cache and stays valid until its entry is evicted, so
// it must not be unreferenced or kept across later calls. Here cr must not be null, as its matrix
// is part of the key.
PangoLayout* keptLayout(cairo_t* cr, const Spec& spec) {
  // The layouts drawn last: a screen's texts come back at once, a text that changes at every drawing (a
  // counter) pushes out only the oldest.
  constexpr size_t kKeptLayouts = 128;
  using Kept = std::list<std::pair<std::string, LayoutPtr>>;
  static Kept order;  // the newest first
  static std::unordered_map<std::string_view, Kept::iterator> byKey;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // The translation is left out, so the same text drawn at another position finds its kept layout.
  const double turn[] = {m.xx, m.yx, m.xy, m.yy};
  const float box[] = {spec.font.pointSize, spec.width, spec.height};
  std::string key(reinterpret_cast<const char*>(turn), sizeof turn);
  key.append(reinterpret_cast<const char*>(box), sizeof box);
  key.push_back(char(int(spec.mode)));
  key.push_back(char(int(spec.alignment)));
  key.push_back(char((spec.font.bold ? 1 : 0) | (spec.singleLine ? 2 : 0)));
  key += spec.font.name;
  // The zero byte keeps name "ab" with text "c" apart from name "a" with text "bc".
  key.push_back('\0');
  key += spec.text;
  if (auto found = byKey.find(key); found != byKey.end()) {
    // Splicing moves the node without copying it, so the iterator and the string view in the index
    // remain valid.
    order.splice(order.begin(), order, found->second);
    return found->second->second.get();
  }
  if (order.size() >= kKeptLayouts) {
    // The index key is a view into the string of the list node, so it must be erased before the
    // node is destroyed.
    byKey.erase(order.back().first);
    order.pop_back();
  }
  order.emplace_front(std::move(key), makeLayout(cr, spec));
  // The view is taken from the stored string, since the local key has been moved from.
  byKey.emplace(order.front().first, order.begin());
  return order.front().second.get();
}

Size layoutSize(PangoLayout* layout, float maxHeight) {
  if (pango_layout_get_character_count(layout) == 0) return Size{0, 0};
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  int width = 0;
  int bottom = 0;
  int lines = 0;
  // One extra Pango unit absorbs rounding: a maxHeight of 20 gives 20 * 1024 + 1 = 20481. Zero or
  // less means no limit.
  const double limit = maxHeight > 0 ? maxHeight * PANGO_SCALE + 1 : 0;
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    // The first line is counted even when it is taller than the limit, so non-empty text does not
    // measure as zero lines.
    if (lines > 0 && limit > 0 && logical.y + logical.height > limit) break;
    width = std::max(width, logical.width);
    bottom = logical.y + logical.height;
    ++lines;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  return Size{static_cast<float>(width) / PANGO_SCALE, static_cast<float>(bottom) / PANGO_SCALE};
}

}  // namespace platform::textlayout
