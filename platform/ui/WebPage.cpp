/*
 * Turns HTML text into a page that can be laid out, drawn and tapped, with litehtml as the engine.
 * create first passes the text through preparedHtml, which enforces the limits, and then builds a
 * document that calls back into PageContainer for fonts, measuring, pictures and drawing. layout
 * places the elements, and draw, navigationAt and frameOfControl work from those positions.
 * Pictures are not fetched here: the engine's requests are noted, pendingImages lists them, and
 * setImage hands in the results, which take up room at the next layout. A tap only yields a
 * request, which the caller may send.
 */
#include "platform/ui/WebPage.h"

// clang-format off
#include <litehtml/litehtml.h>
#include <litehtml/el_text.h>
// clang-format on

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/core/Log.h"

namespace platform {

namespace {

// What the engine knows of elements before a page's own style: the block and inline elements, headings,
// lists, tables, links and the form controls (drawn as boxes with their values or labels).
constexpr const char* kPageStyle = R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6,
noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, nav, section, article, aside, main, figure,
figcaption, details, summary { display: block }
head, script, style, title, link, meta, noscript, template, base, param, iframe, object, embed, audio, video,
canvas, option, datalist { display: none }
body { margin: 8px; color: black; line-height: 1.25 }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold }
h2 { font-size: 1.5em; margin: .75em 0; font-weight: bold }
h3 { font-size: 1.17em; margin: .83em 0; font-weight: bold }
h4, p, blockquote, ul, fieldset, form, ol, dl, dir, menu { margin: 1.12em 0 }
h4 { font-weight: bold }
h5 { font-size: .83em; margin: 1.5em 0; font-weight: bold }
h6 { font-size: .75em; margin: 1.67em 0; font-weight: bold }
b, strong, th { font-weight: bold }
i, em, cite, var, address { font-style: italic }
pre, tt, code, kbd, samp { font-family: monospace }
pre { white-space: pre }
big { font-size: 1.17em }
small, sub, sup { font-size: .83em }
sub { vertical-align: sub }
sup { vertical-align: super }
s, strike, del { text-decoration: line-through }
u, ins { text-decoration: underline }
center { text-align: center }
blockquote { margin-left: 40px; margin-right: 40px }
ol, ul, dir, menu { padding-left: 40px }
ul { list-style-type: disc }
ol { list-style-type: decimal }
li { display: list-item }
ul ul, ol ul { list-style-type: circle }
dd { margin-left: 40px }
hr { border: 1px inset #999; margin: .5em 0 }
br { display: block }
a:link, a[href] { color: #0645ad; text-decoration: underline }
img { display: inline-block }
table { display: table; border-spacing: 2px; border-collapse: separate }
thead { display: table-header-group; vertical-align: middle }
tbody { display: table-row-group; vertical-align: middle }
tfoot { display: table-footer-group; vertical-align: middle }
tr { display: table-row; vertical-align: inherit }
td, th { display: table-cell; vertical-align: inherit; padding: 1px }
th { text-align: center }
caption { display: table-caption; text-align: center }
input, button, select, textarea { display: inline-block; font-size: 15px; border: 1px solid #8a8a8a;
  padding: 3px 6px; background-color: white; color: black }
input[type=hidden] { display: none }
input[type=submit], input[type=button], input[type=reset], input[type=image], button { background-color: #e6e6e6;
  border-radius: 4px; padding: 5px 12px; text-align: center }
input[type=text], input[type=password], input[type=email], input[type=number], input[type=tel],
input[type=search], input[type=url] { width: 150px; white-space: nowrap }
textarea { width: 200px; white-space: pre-wrap }
option[selected] { display: inline }
)css";

// Works byte by byte, so the result has the length of the input and offsets found in it fit the
// original; preparedHtml relies on that. The cast is needed because tolower is undefined for
// negative values.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The comparison is exact, so callers lower the name first.
bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// A null or nameless element gives an empty string, which matches no tag.
std::string tagOf(const litehtml::element::ptr& el) {
  const char* name = el ? el->get_tagName() : nullptr;
  return name ? lower(name) : std::string();
}

// The default stands in for a missing attribute only; one that is present but empty gives an empty
// string.
std::string attrOf(const litehtml::element::ptr& el, const char* name, const char* def = "") {
  const char* v = el ? el->get_attr(name) : nullptr;
  return v ? std::string(v) : std::string(def);
}

// Presence is what counts, whatever the value, as for the HTML flags disabled and checked.
bool hasAttr(const litehtml::element::ptr& el, const char* name) { return el && el->get_attr(name) != nullptr; }

// The element's text, gathered without recursion.
std::string textOf(const litehtml::element::ptr& root) {
  std::string out;
  // An explicit stack keeps deeply nested pages from using up the call stack. The root must not be
  // null.
  std::vector<litehtml::element::ptr> stack{root};
  while (!stack.empty()) {
    auto el = stack.back();
    stack.pop_back();
    if (el->get_children_count() == 0) {
      std::string t;
      el->get_text(t);
      out += t;
      continue;
    }
    // Children are pushed last to first, so the first is popped first and the text comes out in
    // reading order. The test before the decrement lets the unsigned index count down to 0 and
    // stop.
    for (size_t i = el->get_children_count(); i-- > 0;) stack.push_back(el->get_child(static_cast<int>(i)));
  }
  return out;
}

// Every element below the root, in document order, without recursion.
template <class Visit>
void forEachElement(const litehtml::element::ptr& root, Visit visit) {
  // The walk starts with the root itself, so a visitor that returns false for the root ends the
  // walk at once.
  std::vector<litehtml::element::ptr> stack{root};
  while (!stack.empty()) {
    auto el = stack.back();
    stack.pop_back();
    if (!visit(el)) continue;  // the visitor skips what is inside
    for (size_t i = el->get_children_count(); i-- > 0;) stack.push_back(el->get_child(static_cast<int>(i)));
  }
}

// Encodes each byte by itself, so a character of two UTF-8 bytes becomes two escapes: "a b&é"
// gives "a+b%26%C3%A9".
std::string formEncode(const std::string& s) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned, so that c >> 4 stays within 0 to 15; a negative char would index outside the
  // digits.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A button without a type submits, while an input has to name submit or image. Used both for taps
// and for finding controls by their label.
bool isSubmitControl(const litehtml::element::ptr& el) {
  const std::string tag = tagOf(el);
  if (tag == "button") return lower(attrOf(el, "type", "submit")) == "submit";
  if (tag == "input") return isOneOf(lower(attrOf(el, "type")), {"submit", "image"});
  return false;
}

// The label a control shows: its value, or what the phone's browser writes on it.
std::string controlLabel(const std::string& type, const litehtml::string_map& attributes) {
  auto value = attributes.find("value");
  // Comes before the general use of the value, so that a password's characters are not drawn:
  // "abc" shows as "***".
  if (type == "password") return value == attributes.end() ? "" : std::string(value->second.size(), '*');
  // A given value, even an empty one, goes before the standard labels below.
  if (value != attributes.end()) return value->second;
  if (type == "submit" || type == "image") return "Submit";
  if (type == "reset") return "Reset";
  if (type == "checkbox" || type == "radio") return attributes.count("checked") ? "x" : " ";
  return "";
}

}  // namespace

// A run of spaces is held back as a flag and written as one space when the next character arrives,
// so trailing spaces vanish: "  Sign \n in " becomes "Sign in".
std::string collapseSpaces(const std::string& s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      // Nothing has been written yet at the start, so leading spaces are dropped.
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// ---- the engine's side: fonts, text and drawing on our context ----

class PageContainer : public litehtml::document_container {
 public:
  explicit PageContainer(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {}

  // The document uses this container and the context below. Members are destroyed in reverse
  // order, which would take the context first, so the WebPage destructor resets the document
  // beforehand.
  litehtml::document::ptr document;
  litehtml::context context;
  std::string baseUrl_;
  // The width of the last layout, reported to the engine as the width of the viewport. Until the
  // first layout the engine sees 320.
  float width = 320;
  // The two line decorations travel with the font because draw_text draws them itself.
  struct PageFont {
    Font font;
    bool underline = false;
    bool lineThrough = false;
  };
  // The engine's font handles are positions in this list plus one, so entries must not be removed
  // or reordered.
  std::vector<PageFont> fonts;
  // Each entry is already cut to the one below it, so the last one alone gives the clip in effect.
  std::vector<Rect> clips;
  // Pictures by absolute address: asked for (null until they come), and those that could not be had.
  std::map<std::string, std::shared_ptr<Image>> images;
  // An address in here is neither asked for again nor listed as pending.
  std::set<std::string> failed;

  // The base is itself resolved against the page's address before the source is resolved against
  // it. Without a base, the page's address serves directly.
  std::string absolute(const char* src, const char* base) const {
    std::string b = base && *base ? resolveUrl(baseUrl_, base) : baseUrl_;
    return resolveUrl(b, src ? src : "");
  }

  // The engine passes the handle through untouched; it is the address of the context that draw()
  // gave it.
  static GraphicsContext& gc(litehtml::uint_ptr hdc) { return *reinterpret_cast<GraphicsContext*>(hdc); }
  static Color color(const litehtml::web_color& c) {
    return Color::rgba(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f);
  }
  static Rect rect(const litehtml::position& p) {
    return Rect(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.width), static_cast<float>(p.height));
  }
  // Handle 1 is fonts[0]; 0 and anything past the end give null. The pointer holds only until
  // create_font adds another font, which may move the list.
  const PageFont* fontOf(litehtml::uint_ptr handle) const {
    return handle >= 1 && handle <= fonts.size() ? &fonts[handle - 1] : nullptr;
  }

  // Runs a drawing step inside the clip in effect.
  template <class Draw>
  void clipped(GraphicsContext& c, Draw draw) {
    if (clips.empty()) {
      draw();
      return;
    }
    // Saving and restoring keeps the clip, and any colours the step sets, from reaching later
    // drawing.
    c.saveState();
    c.clipToRect(clips.back());
    draw();
    c.restoreState();
  }

  // The face name and the italic style are ignored: a font is the system font, regular or bold,
  // with bold starting at weight 600. The size is kept within 1 to 200.
  litehtml::uint_ptr create_font(const litehtml::tchar_t* /*faceName*/, int size, int weight,
                                 litehtml::font_style /*italic*/, unsigned int decoration,
                                 litehtml::font_metrics* fm) override {
    PageFont f;
    const float points = static_cast<float>(std::clamp(size, 1, 200));
    f.font = weight >= 600 ? Font::boldSystemFontOfSize(points) : Font::systemFontOfSize(points);
    f.underline = decoration & litehtml::font_decoration_underline;
    f.lineThrough = decoration & litehtml::font_decoration_linethrough;
    if (fm) {
      // Rounded up to whole pixels so that lines are not set too tight. A line height of 19.2
      // gives 20, with 16 above the baseline and 4 below.
      const int height = static_cast<int>(std::ceil(TextMetrics::current().lineHeight(f.font)));
      fm->height = height;
      fm->ascent = static_cast<int>(std::lround(height * 0.8));
      // Taken as the remainder, so that ascent and descent add up to the height however the ascent
      // was rounded.
      fm->descent = height - fm->ascent;
      fm->x_height = static_cast<int>(std::lround(points * 0.5));
      // Asks the engine to draw blanks too, so that an underline or a strike runs on between
      // words.
      fm->draw_spaces = f.underline || f.lineThrough;
    }
    // After the push the size is the handle of the font just added, which leaves 0 free to mean
    // none.
    fonts.push_back(f);
    return fonts.size();
  }
  // Fonts stay until the container goes, since dropping one would shift the handles after it.
  void delete_font(litehtml::uint_ptr /*font*/) override {}

  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle) override {
    const PageFont* f = fontOf(handle);
    if (!f || !text || !*text) return 0;
    auto& metrics = TextMetrics::current();
    const size_t n = std::strlen(text);
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    // Rounded up, so that a word is not given less room than it needs.
    if (!space(text[0]) && !space(text[n - 1])) return static_cast<int>(std::ceil(metrics.sizeOfText(text, f->font).width));
    // Spaces at an end are measured between two marks, as a line drops them when measured alone.
    const float marks = metrics.sizeOfText("||", f->font).width;
    // If "||" is 8 wide and "| |" is 12, the space measures 4. Kerning against the marks could
    // bring the difference below zero, hence the floor at 0.
    const float width = metrics.sizeOfText("|" + std::string(text) + "|", f->font).width - marks;
    return static_cast<int>(std::lround(std::max(0.0f, width)));
  }

  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr handle,
                 litehtml::web_color c, const litehtml::position& pos) override {
    const PageFont* f = fontOf(handle);
    if (!f || !text || !*text) return;
    GraphicsContext& g = gc(hdc);
    clipped(g, [&] {
      g.setFillColor(color(c));
      // A little room on the right: the measured width is rounded, the drawn one is not.
      Rect r = rect(pos);
      g.drawText(text, Rect(r.x(), r.y(), r.width() + f->font.pointSize, r.height()), f->font, LineBreakMode::Clip,
                 TextAlignment::Left);
      g.setStrokeColor(color(c));
      g.setLineWidth(1);
      // Sits 1.5 above the bottom, so the line of width 1 covers the band from 2 to 1 above it and
      // stays in the box. Both lines end at the measured width, without the extra room given to
      // the text.
      if (f->underline) g.strokeLine(Point{r.minX(), r.maxY() - 1.5f}, Point{r.maxX(), r.maxY() - 1.5f});
      if (f->lineThrough) g.strokeLine(Point{r.minX(), r.midY()}, Point{r.maxX(), r.midY()});
    });
  }

  // A CSS inch is 96 pixels or 72 points, so 12 points make 16 pixels.
  int pt_to_px(int pt) const override { return static_cast<int>(std::lround(pt * 96.0 / 72.0)); }
  // The base for em sizes: a first-level heading at 2em comes out at 32.
  int get_default_font_size() const override { return 16; }
  const litehtml::tchar_t* get_default_font_name() const override { return "Helvetica"; }

  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
    GraphicsContext& g = gc(hdc);
    const Rect r = rect(marker.pos);
    clipped(g, [&] {
      g.setFillColor(color(marker.color));
      g.setStrokeColor(color(marker.color));
      switch (marker.marker_type) {
        case litehtml::list_style_type_circle:
          g.strokeEllipse(r);
          break;
        case litehtml::list_style_type_square:
          g.fillRect(r);
          break;
        default:
          g.fillEllipse(r);
          break;
      }
    });
  }

  // Only notes the address; the fetching is left to whoever reads pendingImages. A picture used
  // several times on a page is noted once.
  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool /*redraw*/) override {
    std::string url = absolute(src, baseurl);
    if (images.count(url) || failed.count(url)) return;
    const std::string scheme = urlScheme(url);
    // Other schemes, and addresses beyond the bound, go straight to the failed set. They are not
    // added to images, so they do not use up its places.
    if ((scheme != "http" && scheme != "https") || images.size() >= WebPage::kMaxImages) {
      failed.insert(url);
      return;
    }
    // Null marks a picture as asked for but not here yet.
    images[url] = nullptr;
  }

  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override {
    auto it = images.find(absolute(src, baseurl));
    // A picture that has not come measures 0 by 0. Its real size is used once the page is laid out
    // again after setImage.
    if (it == images.end() || !it->second) {
      sz.width = sz.height = 0;
      return;
    }
    Size s = it->second->size();
    sz.width = static_cast<int>(std::lround(s.width));
    sz.height = static_cast<int>(std::lround(s.height));
  }

  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
    GraphicsContext& g = gc(hdc);
    const Rect box = rect(bg.clip_box);
    clipped(g, [&] {
      if (bg.color.alpha > 0) {
        g.setFillColor(color(bg.color));
        // The top left radius is used for all four corners.
        const int radius = bg.border_radius.top_left_x;
        if (radius > 0) {
          g.beginPath();
          g.addRoundedRect(box, static_cast<float>(radius));
          g.fillPath();
        } else {
          g.fillRect(box);
        }
      }
      // The colour goes first so that the picture lies over it, and a missing picture leaves the
      // colour showing.
      if (bg.image.empty()) return;
      auto it = images.find(absolute(bg.image.c_str(), bg.baseurl.c_str()));
      if (it == images.end() || !it->second) return;
      g.saveState();
      // The picture may be larger than the box or start outside it, so it is cut to the box.
      g.clipToRect(box);
      g.drawImage(it->second, Rect(static_cast<float>(bg.position_x), static_cast<float>(bg.position_y),
                                   static_cast<float>(bg.image_size.width), static_cast<float>(bg.image_size.height)));
      g.restoreState();
    });
  }

  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& drawPos,
                    bool /*root*/) override {
    GraphicsContext& g = gc(hdc);
    const Rect r = rect(drawPos);
    auto visible = [](const litehtml::border& side) {
      return side.width > 0 && side.style != litehtml::border_style_none && side.style != litehtml::border_style_hidden;
    };
    clipped(g, [&] {
      // A rounded border is drawn as one stroke in the top side's colour and width, which needs
      // all four sides visible and the top as wide as the left. Otherwise the sides are drawn one
      // by one with square corners.
      const bool rounded = b.radius.top_left_x > 0 && visible(b.top) && visible(b.left) && visible(b.right) &&
                           visible(b.bottom) && b.top.width == b.left.width;
      if (rounded) {
        const float w = static_cast<float>(b.top.width);
        g.setStrokeColor(color(b.top.color));
        g.setLineWidth(w);
        g.beginPath();
        // A stroke is centred on its path. Moving the path in by half the width, 1 for a width of
        // 2, keeps the whole stroke inside the box.
        g.addRoundedRect(r.insetBy(w / 2, w / 2), static_cast<float>(b.radius.top_left_x));
        g.strokePath();
        return;
      }
      // Each side is a filled strip inside the box: with the bottom edge at 100 and a width of 3,
      // the bottom strip covers 97 to 100. Strips overlap in the corners, where the one drawn
      // later shows, so left and right cover top and bottom.
      if (visible(b.top)) {
        g.setFillColor(color(b.top.color));
        g.fillRect(Rect(r.minX(), r.minY(), r.width(), static_cast<float>(b.top.width)));
      }
      if (visible(b.bottom)) {
        g.setFillColor(color(b.bottom.color));
        g.fillRect(Rect(r.minX(), r.maxY() - static_cast<float>(b.bottom.width), r.width(), static_cast<float>(b.bottom.width)));
      }
      if (visible(b.left)) {
        g.setFillColor(color(b.left.color));
        g.fillRect(Rect(r.minX(), r.minY(), static_cast<float>(b.left.width), r.height()));
      }
      if (visible(b.right)) {
        g.setFillColor(color(b.right.color));
        g.fillRect(Rect(r.maxX() - static_cast<float>(b.right.width), r.minY(), static_cast<float>(b.right.width), r.height()));
      }
    });
  }

  void set_caption(const litehtml::tchar_t* /*caption*/) override {}
  // The page's own base is resolved against the address known so far and replaces it, so later
  // pictures and links follow it. A null or empty base changes nothing.
  void set_base_url(const litehtml::tchar_t* base) override {
    if (base && *base) baseUrl_ = resolveUrl(baseUrl_, base);
  }
  void link(const std::shared_ptr<litehtml::document>& /*doc*/, const litehtml::element::ptr& /*el*/) override {}
  // Taps do not go through the engine; navigationAt finds the link instead.
  void on_anchor_click(const litehtml::tchar_t* /*url*/, const litehtml::element::ptr& /*el*/) override {}
  void set_cursor(const litehtml::tchar_t* /*cursor*/) override {}
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
    if (tt == litehtml::text_transform_uppercase || tt == litehtml::text_transform_capitalize) {
      bool start = true;
      for (auto& ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        // Bytes from 0x80 up belong to longer UTF-8 characters and are left alone. Capitalizing
        // changes just the letters at a start: "hello world" becomes "Hello World".
        if (u < 0x80 && (tt == litehtml::text_transform_uppercase || start)) ch = static_cast<char>(std::toupper(u));
        start = std::isspace(u);
      }
    } else if (tt == litehtml::text_transform_lowercase) {
      for (auto& ch : text)
        if (static_cast<unsigned char>(ch) < 0x80) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
  }
  // Outside style sheets are not loaded: a page's own style elements are.
  void import_css(litehtml::tstring& text, const litehtml::tstring& /*url*/, litehtml::tstring& /*baseurl*/) override {
    text.clear();
  }
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& /*radius*/, bool /*x*/, bool /*y*/) override {
    Rect r = rect(pos);
    // An inner clip can only narrow the outer one, and clipped() applies the last entry alone, so
    // the overlap is worked out here.
    if (!clips.empty()) r = r.intersection(clips.back());
    clips.push_back(r);
  }
  void del_clip() override {
    // A removal without a matching clip is ignored, since popping an empty vector is undefined.
    if (!clips.empty()) clips.pop_back();
  }
  void get_client_rect(litehtml::position& client) const override {
    // The width follows the layout, while the height of the viewport is fixed.
    client = litehtml::position(0, 0, static_cast<int>(width), 480);
  }

  // Returning null leaves the making of the element to the engine, which happens for everything
  // but visible inputs.
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tagName, const litehtml::string_map& attributes,
                                                    const std::shared_ptr<litehtml::document>& doc) override {
    // An input shows its value or label as its content.
    if (!tagName || lower(tagName) != "input") return nullptr;
    // An input without a type is a text field, as in HTML.
    std::string type = "text";
    if (auto it = attributes.find("type"); it != attributes.end()) type = lower(it->second);
    if (type == "hidden") return nullptr;
    auto el = std::make_shared<litehtml::html_tag>(doc);
    std::string label = controlLabel(type, attributes);
    // Keeps an empty field one line high.
    if (label.empty()) label = "\xC2\xA0";
    // The label is an ordinary text child, so the engine measures and draws it, and frameOfControl
    // can find a submit input by it.
    el->appendChild(std::make_shared<litehtml::el_text>(label.c_str(), doc));
    return el;
  }

  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    media.width = static_cast<int>(width);
    media.height = 480;
    media.device_width = 320;
    media.device_height = 480;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 192;
  }
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "zh";
    culture = "CN";
  }
};

// ---- the limits ----

bool WebPage::withinLimits(const std::string& html, const Limits& limits) {
  // Runs the same scan as create, so the two agree on which pages pass.
  return preparedHtml(html, limits).has_value();
}

// Scans the tags once, without building a tree, so that a page over the limits is turned away
// before the engine sees it. Gives nothing when a limit is passed, otherwise the text, changed
// only where a column span was too wide.
std::optional<std::string> WebPage::preparedHtml(const std::string& html, const Limits& limits) {
  if (html.size() > limits.maxBytes) return std::nullopt;
  // These have no content and no closing tag, so counting them as open would make the nesting grow
  // with every line break.
  static const char* const kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                                      "param", "source", "track", "wbr", "keygen", "basefont", "bgsound", "frame"};
  // Elements the parser closes by themselves when the next one of their kind starts.
  static const char* const kSelfClosing[] = {"p", "li", "dt", "dd", "tr", "td", "th", "option", "optgroup", "thead",
                                             "tbody", "tfoot", "colgroup", "rb", "rt", "rp"};
  // Counted separately because an HTML parser reopens formatting elements left open inside the
  // blocks that follow, so a few unclosed ones can multiply.
  static const char* const kFormatting[] = {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small",
                                            "strike", "strong", "tt", "u"};
  // Elements whose content the parser reads as text (outside pictures and formulas, where it reads markup).
  static const char* const kRawText[] = {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                                         "noframes", "plaintext"};
  auto in = [](const std::string& name, const auto& list) {
    return std::any_of(std::begin(list), std::end(list), [&](const char* n) { return name == n; });
  };
  // Used for searching only; its offsets are valid in html, from which the result is copied.
  const std::string l = lower(html);
  int tags = 0, nesting = 0, formatting = 0;
  // Once a picture or a formula has started, every tag is counted, wherever the parser may be.
  bool foreign = false;
  // Cells spanning more columns than the bound: where their span's digits are.
  std::vector<std::pair<size_t, size_t>> wideSpans;
  size_t i = 0;
  while ((i = l.find('<', i)) != std::string::npos) {
    if (l.compare(i, 4, "<!--") == 0) {
      // A comment ends at its first possible close, as the parser ends it: "<!-->" and "<!--->" are empty
      // comments, and "--!>" closes one too.
      if (l.compare(i + 4, 1, ">") == 0 || l.compare(i + 4, 2, "->") == 0) {
        i = l.find('>', i + 4) + 1;
        continue;
      }
      const size_t a = l.find("-->", i + 4), b = l.find("--!>", i + 4);
      // An unclosed comment swallows the rest of the text, so there is nothing left to count.
      if (a == std::string::npos && b == std::string::npos) break;
      // The earlier close wins; a missing one is npos, the largest value, and loses. The 3 and 4
      // are the lengths of the two closing marks.
      i = a < b ? a + 3 : b + 4;
      continue;
    }
    size_t p = i + 1;
    const bool closing = p < l.size() && l[p] == '/';
    if (closing) ++p;
    size_t nameEnd = p;
    while (nameEnd < l.size() && (std::isalnum(static_cast<unsigned char>(l[nameEnd])) || l[nameEnd] == '-')) ++nameEnd;
    // A tag name starts with a letter right after the bracket, so "a < b" and "<!doctype" are
    // stepped over by one character.
    if (nameEnd == p || !std::isalpha(static_cast<unsigned char>(l[p]))) {
      ++i;  // text, a declaration or a processing instruction
      continue;
    }
    const std::string name = l.substr(p, nameEnd - p);
    size_t end = l.find('>', nameEnd);
    // A tag cut off by the end of the text makes no element.
    if (end == std::string::npos) break;
    i = end + 1;
    if (closing) {
      if (!in(name, kVoid) && !in(name, kSelfClosing) && nesting > 0) --nesting;
      if (in(name, kFormatting) && formatting > 0) --formatting;
      continue;
    }
    // Void and self-closing elements count here as well. A page with exactly maxTags opening tags
    // still passes.
    if (++tags > limits.maxTags) return std::nullopt;
    if (name == "td" || name == "th") {
      size_t a = l.find("colspan", nameEnd);
      if (a != std::string::npos && a < end) {
        // Steps over the seven letters of the name, then over the equals sign, quotes and spaces
        // in front of the digits.
        size_t d = a + 7;
        while (d < end && (l[d] == ' ' || l[d] == '=' || l[d] == '"' || l[d] == '\'')) ++d;
        size_t digits = d;
        while (digits < end && std::isdigit(static_cast<unsigned char>(l[digits]))) ++digits;
        const std::string number = l.substr(d, digits - d);
        // The length is tested before the conversion, because stoi throws on a number too large
        // for an int, and it throws on an empty string too.
        if (!number.empty() && (number.size() > 6 || std::stoi(number) > limits.maxColumnSpan))
          wideSpans.emplace_back(d, digits - d);
      }
    }
    if (name == "svg" || name == "math") foreign = true;
    if (!foreign && in(name, kRawText)) {
      size_t close = l.find("</" + name, i);
      if (close == std::string::npos) break;
      i = close;
      continue;
    }
    // These still counted as tags, but a list of 1000 items without closing tags is not 1000
    // levels deep.
    if (in(name, kVoid) || in(name, kSelfClosing)) continue;
    if (++nesting > limits.maxNesting) return std::nullopt;
    if (in(name, kFormatting) && ++formatting > limits.maxOpenFormatting) return std::nullopt;
  }
  // With no span to lower, the text goes on unchanged.
  if (wideSpans.empty()) return html;
  std::string out;
  size_t from = 0;
  // Copies up to the digits, writes the bound in their place and goes on after them: with a bound
  // of 100, colspan="5000" becomes colspan="100". The spans were noted in scan order, so the
  // offsets only rise.
  for (auto& [at, length] : wideSpans) {
    out.append(html, from, at - from);
    out += std::to_string(limits.maxColumnSpan);
    from = at + length;
  }
  out.append(html, from, std::string::npos);
  return out;
}

// ---- the page ----

WebPage::WebPage() = default;
WebPage::~WebPage() {
  // The document goes before the container it draws with.
  if (container_) container_->document.reset();
}

// Gives null both for a page over the limits and when the engine makes no document.
std::unique_ptr<WebPage> WebPage::create(const std::string& html, const std::string& baseUrl, const Limits& limits) {
  auto prepared = preparedHtml(html, limits);
  if (!prepared) return nullptr;
  std::unique_ptr<WebPage> page(new WebPage());
  page->container_ = std::make_unique<PageContainer>(baseUrl);
  // Has to be loaded before the document is made, as the engine applies styles while creating it.
  page->container_->context.load_master_stylesheet(kPageStyle);
  // The engine reads text up to its first zero byte.
  const std::string text = prepared->substr(0, prepared->find('\0'));
  // The engine keeps the addresses of the container and its context. The container is on the heap,
  // so they stay valid for the life of the page.
  page->container_->document = litehtml::document::createFromUTF8(text.c_str(), page->container_.get(),
                                                                  &page->container_->context);
  if (!page->container_->document) return nullptr;
  return page;
}

float WebPage::layout(float width) {
  auto& c = *container_;
  // Set before rendering, since the engine's callbacks read it during the layout. Zero and
  // negative widths become 1, and the upper bound is 4096.
  c.width = std::clamp(width, 1.0f, 4096.0f);
  c.document->render(static_cast<int>(c.width));
  return static_cast<float>(c.document->height());
}

Size WebPage::size() const {
  return Size{static_cast<float>(container_->document->width()), static_cast<float>(container_->document->height())};
}

void WebPage::draw(GraphicsContext& context, const Rect& clip) {
  // The origin is rounded down and the size up, plus one for what the origin lost: x 10.6 with
  // width 20 gives 10 to 31, which covers the end at 30.6. Without the one it would stop at 30.
  litehtml::position p(static_cast<int>(std::floor(clip.x())), static_cast<int>(std::floor(clip.y())),
                       static_cast<int>(std::ceil(clip.width())) + 1, static_cast<int>(std::ceil(clip.height())) + 1);
  // Starts with no clip left over from an earlier drawing.
  container_->clips.clear();
  container_->document->draw(reinterpret_cast<litehtml::uint_ptr>(&context), 0, 0, &p);
  container_->clips.clear();
}

// Finds the element under the point, climbs to a link or submit control and builds the request for
// it. It gives nothing where the point hits neither.
std::optional<WebPage::Navigation> WebPage::navigationAt(Point point) const {
  auto root = container_->document->root();
  if (!root) return std::nullopt;
  // The last element drawn under the point, then its nearest link or submit button.
  litehtml::element::ptr hit;
  forEachElement(root, [&](const litehtml::element::ptr& el) {
    if (!el->is_visible()) return false;
    // The right and bottom edges are excluded, so a point on the border of two neighbours belongs
    // to one of them.
    litehtml::position pos = el->get_placement();
    if (pos.width > 0 && pos.height > 0 && point.x >= pos.x && point.x < pos.right() && point.y >= pos.y &&
        point.y < pos.bottom())
      hit = el;
    return true;
  });
  // Climbing matters because the hit is often a piece of text or a bold run inside the link.
  for (auto el = hit; el; el = el->parent()) {
    const std::string tag = tagOf(el);
    if (tag == "a" && hasAttr(el, "href")) {
      Navigation nav;
      nav.request = UrlRequest::requestWithURL(container_->absolute(attrOf(el, "href").c_str(), nullptr));
      nav.type = WebViewNavigationType::LinkClicked;
      return nav;
    }
    if (!isSubmitControl(el)) continue;
    // A disabled control ends the search, so the tap does not pass to a link around it.
    if (hasAttr(el, "disabled")) return std::nullopt;
    auto form = el->parent();
    while (form && tagOf(form) != "form") form = form->parent();
    // A submit control outside a form has nothing to send.
    if (!form) return std::nullopt;
    // The form's fields, in order, as name=value pairs; of the submit buttons only the one tapped.
    std::string query;
    // Fields without a name are left out, and the separator goes in front of every pair but the
    // first: q=a+b&go=Submit.
    auto add = [&](const std::string& name, const std::string& value) {
      if (name.empty()) return;
      if (!query.empty()) query += '&';
      query += formEncode(name) + "=" + formEncode(value);
    };
    forEachElement(form, [&](const litehtml::element::ptr& field) {
      const std::string t = tagOf(field);
      // The walk passes through other elements, the form itself included, but does not go inside a
      // field.
      if (!isOneOf(t, {"input", "select", "textarea", "button"})) return true;
      if (hasAttr(field, "disabled")) return false;
      const std::string name = attrOf(field, "name");
      if (t == "input") {
        const std::string type = lower(attrOf(field, "type", "text"));
        if (isOneOf(type, {"submit", "image", "button", "reset", "file"})) {
          // Comparing the pointers picks the very control that was tapped, even if another has the
          // same name. A submit input without a value sends the label it shows.
          if (field == el) add(name, attrOf(field, "value", type == "submit" ? "Submit" : ""));
        } else if (type == "checkbox" || type == "radio") {
          // An unchecked box sends nothing at all; a checked one without a value sends "on".
          if (hasAttr(field, "checked")) add(name, attrOf(field, "value", "on"));
        } else {
          add(name, attrOf(field, "value"));
        }
      } else if (t == "button") {
        if (field == el) add(name, attrOf(field, "value"));
      } else if (t == "textarea") {
        add(name, textOf(field));
      } else {
        // The selected option (the last one marked), else the first.
        litehtml::element::ptr chosen;
        forEachElement(field, [&](const litehtml::element::ptr& option) {
          if (tagOf(option) != "option") return true;
          // The first option is taken for a start and then replaced by any marked one: of A, B
          // (marked) and C it is B, and with none marked it stays A.
          if (!chosen || hasAttr(option, "selected")) chosen = option;
          return false;
        });
        // Without a value attribute the option's visible text is sent; an empty value attribute is
        // sent as empty.
        if (chosen) add(name, hasAttr(chosen, "value") ? attrOf(chosen, "value") : collapseSpaces(textOf(chosen)));
      }
      return false;
    });
    const std::string action = attrOf(form, "action");
    std::string url = container_->absolute(action.c_str(), nullptr);
    Navigation nav;
    nav.type = WebViewNavigationType::FormSubmitted;
    // A post carries the fields in its body and leaves the address as it is, query included.
    if (lower(attrOf(form, "method", "get")) == "post") {
      nav.request = UrlRequest::requestWithURL(url);
      nav.request.method = "POST";
      nav.request.body = query;
      nav.request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    } else {
      // The fields replace any query of the action, and its fragment goes too: /find?x=1#top with
      // q=a becomes /find?q=a. Where a mark is missing, find gives npos and substr keeps the whole
      // string.
      url = url.substr(0, url.find('#'));
      url = url.substr(0, url.find('?'));
      nav.request = UrlRequest::requestWithURL(url + "?" + query);
    }
    return nav;
  }
  return std::nullopt;
}

// Finds the first visible link or submit control with this label. Spaces in the page's text are
// collapsed before the exact comparison, so the text passed in must be in that form too.
std::optional<Rect> WebPage::frameOfControl(const std::string& text) const {
  auto root = container_->document->root();
  if (!root) return std::nullopt;
  std::optional<Rect> found;
  forEachElement(root, [&](const litehtml::element::ptr& el) {
    // Once something is found, the elements still on the stack are dropped without being opened.
    if (found) return false;
    if (!el->is_visible()) return false;
    const bool control = (tagOf(el) == "a" && hasAttr(el, "href")) || isSubmitControl(el);
    if (!control || collapseSpaces(textOf(el)) != text) return true;
    // The union of what is drawn of it: an inline link is the boxes of its text.
    Rect frame;
    bool any = false;
    forEachElement(el, [&](const litehtml::element::ptr& part) {
      litehtml::position pos = part->get_placement();
      if (pos.width <= 0 || pos.height <= 0) return true;
      Rect r = PageContainer::rect(pos);
      // The first box is taken as it is; a union with the empty starting rectangle could stretch
      // the frame to the page's corner.
      frame = any ? frame.unionWith(r) : r;
      any = true;
      return true;
    });
    // A match with no drawn box is not reported, and the search goes on to the next control.
    if (any) found = frame;
    return false;
  });
  return found;
}

// The addresses come in the map's sorted order, not in the order of the page. Failed ones are
// still null in the map, so they are filtered out by the set.
std::vector<std::string> WebPage::pendingImages() const {
  std::vector<std::string> out;
  for (auto& [url, image] : container_->images)
    if (!image && !container_->failed.count(url)) out.push_back(url);
  return out;
}

// Returns true only when a picture was stored, which is when a new layout is worthwhile. An
// address the page never asked for is ignored.
bool WebPage::setImage(const std::string& url, std::shared_ptr<Image> image) {
  auto it = container_->images.find(url);
  if (it == container_->images.end()) return false;
  if (!image) {
    // A null picture means it could not be had; noting that takes it off the pending list.
    container_->failed.insert(url);
    return false;
  }
  it->second = std::move(image);
  return true;
}

}  // namespace platform
