#pragma once
// The graphics context that really draws, with cairo into a bitmap, and the off-screen image contexts
// (begin, draw, take the image, end) that screens use to make pictures and that render views to images.
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/GraphicsContext.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;
typedef struct _PangoLayout PangoLayout;

namespace platform {

class View;

// A drawing context over a bitmap of a size in points and a scale (pixels per point), drawn by cairo.
// Starts transparent (white when opaque); image() yields what was drawn so far.
class CairoGraphicsContext : public GraphicsContext {
 public:
  CairoGraphicsContext(Size size, float scale, bool opaque = false);
  ~CairoGraphicsContext() override;
  CairoGraphicsContext(const CairoGraphicsContext&) = delete;
  CairoGraphicsContext& operator=(const CairoGraphicsContext&) = delete;

  void saveState() override;
  void restoreState() override;
  void concatTransform(const AffineTransform& t) override;
  void clipToRect(const Rect& r) override;
  bool mayDraw(const Rect& r) const override;
  void setFillColor(const Color& c) override { state_.fill = c; }
  void setStrokeColor(const Color& c) override { state_.stroke = c; }
  void setLineWidth(float width) override;
  void fillRect(const Rect& r) override;
  void strokeRect(const Rect& r) override;
  void fillEllipse(const Rect& r) override;
  void strokeLine(Point from, Point to) override;
  void drawImage(const std::shared_ptr<Image>& image, const Rect& r) override;
  void drawText(const std::string& text, const Rect& r, const Font& font, LineBreakMode mode,
                TextAlignment alignment) override;

  void setAlpha(float alpha) override { state_.alpha = alpha; }
  void setLineCap(LineCap cap) override;
  void setLineJoin(LineJoin join) override;
  void setShadow(Size offset, float blur, const Color& color) override;
  void beginPath() override;
  void moveToPoint(Point p) override;
  void addLineToPoint(Point p) override;
  void addArc(Point center, float radius, float startAngle, float endAngle, bool clockwise) override;
  void addRect(const Rect& r) override;
  void addRoundedRect(const Rect& r, float radius) override;
  void addEllipseInRect(const Rect& r) override;
  void closePath() override;
  void fillPath() override;
  void strokePath() override;
  void clipToPath() override;
  void strokeEllipse(const Rect& r) override;
  void drawTextAtPoint(const std::string& text, Point point, const Font& font) override;
  void beginTransparencyLayer(float alpha) override;
  void endTransparencyLayer() override;
  bool paintBoxShadow(const Rect& box, const Rect& reach, Size offset, float blur, const Color& color) override;
  // The whole picture this drawing is a part of, in the coordinates in force (a drawing of a clip of the
  // screen names the screen): a shadow is cast by what lies inside it, wherever the drawing is cut.
  // The context's own size until it is set.
  void setWholeArea(const Rect& area);
  // How many blurred copies of box shadows were made since the start (each kept until a shadow of another
  // size or blur has taken its place).
  static uint64_t boxShadowsMade();

  Size size() const { return size_; }
  float scale() const { return scale_; }
  // What was drawn, as an image of the context's scale.
  std::shared_ptr<Image> image();
  // The same, handing over the pixels drawn on without copying them: the context draws nothing after.
  std::shared_ptr<Image> takeImage();

 private:
  struct State {
    Color fill = Color::black();
    Color stroke = Color::black();
    float alpha = 1;
    Size shadowOffset;
    float shadowBlur = 0;
    Color shadowColor;
    // The clip set so far, in device pixels, while it is a rectangle of whole pixels (else not exact).
    bool clipExact = true;
    int clipX0 = INT32_MIN / 2, clipY0 = INT32_MIN / 2, clipX1 = INT32_MAX / 2, clipY1 = INT32_MAX / 2;
  };
  // The device rectangle a rectangle of user space covers, when it is a rectangle there too.
  bool deviceBox(const Rect& r, double& x0, double& y0, double& x1, double& y1) const;
  void setSource(const Color& c);
  // Runs a drawing step, with the shadow under it when one is set. The step leaves the path it draws.
  template <class Draw>
  void withShadow(Draw draw);
  // Paints what lies in `box` (user space) with `paint(cr)` on tiles of its own laid on through the clip, so
  // that it comes out alike wherever the drawing starts; straight when the drawing is turned or mirrored.
  template <class Paint>
  void inTiles(const Rect& box, Paint paint);
  static constexpr double kTile = 256;  // pixels
  // Fills or strokes the current path with the current source. A path with curves or slanted lines is set
  // on tiles (see inTiles): cut by a clip, its edges come out a level otherwise where the clip cuts it
  // elsewhere, so a part of the screen drawn alone would not match the whole. Straight ones are exact.
  void paintPath(bool stroke);
  // Whether `box` (user space) lies unturned on whole pixels and measures that many of them, or two, four
  // or eight times that many, each way.
  bool onWholePixels(const Rect& box, double pixelWidth, double pixelHeight) const;
  // The part `from` (points) of an image stretched into `to`.
  void drawImageSlice(cairo_surface_t* surface, const Image& image, const Rect& from, const Rect& to);
  // Shows a layout at the current point with the current source.
  void showLayout(PangoLayout* layout);
  // The whole image drawn into `r` from a copy at that size (kept once it has been drawn there before); false
  // when it is not drawn so.
  bool drawRendition(const std::shared_ptr<Image>& image, cairo_surface_t* surface, const Rect& r);
  // A shadow's deviation and offset in device pixels.
  double shadowInPixels(Size offset, float blur, double* dx, double* dy) const;
  // Paints the blurred coverage of a drawn group in the shadow colour, offset, under what is drawn next.
  void paintShadow(cairo_pattern_t* content, Size offset, float blur, const Color& color, float alpha);

  Size size_;
  float scale_;
  cairo_surface_t* surface_ = nullptr;
  Bytes pixels_;  // what surface_ draws on, rows of width × 4 bytes
  cairo_t* cr_ = nullptr;
  State state_;
  std::vector<State> stack_;
  bool pathCurved_ = false;  // the current path has an arc or a slanted line
  int wholeX0_ = 0, wholeY0_ = 0, wholeX1_ = 0, wholeY1_ = 0;  // setWholeArea's, in device pixels
  struct Layer {
    float alpha = 1;
    Size shadowOffset;
    float shadowBlur = 0;
    Color shadowColor;
    State state;  // as the layer began: the clip set inside it ends with it
  };
  std::vector<Layer> layers_;
};

// Off-screen drawing as the platform offers it: begin an image context of a size and scale (0 = the
// screen's), draw into the current context, take the image, end the context. Contexts nest.
void beginImageContext(Size size, bool opaque, float scale);
// The context drawn into now: the innermost image context, or the one a view is drawn into; nullptr
// when there is none.
GraphicsContext* currentGraphicsContext();
std::shared_ptr<Image> imageFromCurrentImageContext();
void endImageContext();

// Makes `context` the current one while a view draws into it (current again at the end of the scope).
class CurrentContextScope {
 public:
  explicit CurrentContextScope(GraphicsContext& context);
  ~CurrentContextScope();
  CurrentContextScope(const CurrentContextScope&) = delete;
  CurrentContextScope& operator=(const CurrentContextScope&) = delete;
};

// Draws a view with its subviews into an image of its bounds' size at `scale` (0 = the screen's).
std::shared_ptr<Image> renderViewToImage(View& view, float scale = 0);

}  // namespace platform
