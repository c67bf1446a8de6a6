#pragma once
// A web page laid out and drawn by the HTML engine with our text metrics and drawing context, within bounds
// on size, tags and nesting; what the web view shows and taps through.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/WebView.h"

namespace platform {

class PageContainer;

// A page's text as read: every run of white space one space, none at either end.
std::string collapseSpaces(const std::string& s);

// What a page may hold for the engine to lay it out.
struct WebPageLimits {
  size_t maxBytes = 512 * 1024;
  int maxTags = 8192;
  // Elements still open at one point (implicitly closed ones such as paragraphs and cells not counted).
  int maxNesting = 128;
  // Formatting elements (bold, links, fonts...) open at one point: each block boundary copies them.
  int maxOpenFormatting = 8;
  // A table cell's column span beyond this is taken as this (each spanned column is a cell of every row).
  int maxColumnSpan = 64;
};

// A web page laid out and drawn by the HTML engine (litehtml) with our text metrics and drawing context:
// boxes, text, borders, backgrounds, lists, tables, pictures, the page's own style sheets and a tap's target
// (a link or a form's submit button). It runs no scripts and loads no outside style sheets. Pages beyond the
// engine's limits (size, number of tags, nesting) are refused, so that outside HTML never drives memory,
// time or recursion past a bound.
class WebPage {
 public:
  using Limits = WebPageLimits;
  // nullptr when the HTML is beyond the limits.
  static std::unique_ptr<WebPage> create(const std::string& html, const std::string& baseUrl,
                                         const Limits& limits = WebPageLimits());
  // Whether the HTML stays within the limits (checked in one pass over the text, before any parse).
  static bool withinLimits(const std::string& html, const Limits& limits);
  // The HTML as the engine gets it (column spans bounded), or nullopt when it is beyond the limits.
  static std::optional<std::string> preparedHtml(const std::string& html, const Limits& limits);
  ~WebPage();

  // Lays the page out `width` points wide; answers its height.
  float layout(float width);
  Size size() const;
  // Draws the part of the page inside `clip` (page coordinates) at the context's origin.
  void draw(GraphicsContext& context, const Rect& clip);

  // What a tap at the point (page coordinates) asks for: a link's request, or a submit button's form sent
  // as its method and encoding say; nullopt for anything else.
  struct Navigation {
    UrlRequest request;
    WebViewNavigationType type = WebViewNavigationType::LinkClicked;
  };
  std::optional<Navigation> navigationAt(Point point) const;
  // Where the link (or submit button) with the text is drawn, in page coordinates.
  std::optional<Rect> frameOfControl(const std::string& text) const;

  // The absolute addresses of the pictures the page asked for and that are still missing.
  std::vector<std::string> pendingImages() const;
  // A picture arrived (nullptr: it could not be had); answers whether the layout has to be redone.
  bool setImage(const std::string& url, std::shared_ptr<Image> image);

  static constexpr size_t kMaxImages = 32;

 private:
  WebPage();
  std::unique_ptr<PageContainer> container_;
};

}  // namespace platform
