#pragma once
// The drawing surface a self-drawing view draws on (paths, fills, strokes, text, images), and the recording
// context that keeps every operation, so that tests of drawing code check what it drew.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextMetrics.h"

namespace platform {

class View;

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// Where a view that draws itself draws. The graphics layer implements it on a real surface; the recording
// context below keeps each operation so that drawing code is tested by what it draws.
class GraphicsContext {
 public:
  virtual ~GraphicsContext() = default;
  virtual void saveState() = 0;
  virtual void restoreState() = 0;
  virtual void concatTransform(const AffineTransform& t) = 0;
  virtual void clipToRect(const Rect& r) = 0;
  // Whether something drawn inside `r` can show: it meets what the context draws on (true when unknown).
  virtual bool mayDraw(const Rect& /*r*/) const { return true; }
  // A view that covers all the context shows with an opaque fill: what is drawn before it is not drawn
  // (the views drawn earlier, and its holders' own drawing), until it is. Views check it as they draw.
  void setCoveringView(const View* view) { covering_ = view; }
  const View* coveringView() const { return covering_; }
  virtual void setFillColor(const Color& c) = 0;
  virtual void setStrokeColor(const Color& c) = 0;
  virtual void setLineWidth(float width) = 0;
  virtual void fillRect(const Rect& r) = 0;
  virtual void strokeRect(const Rect& r) = 0;
  virtual void fillEllipse(const Rect& r) = 0;
  virtual void strokeLine(Point from, Point to) = 0;
  virtual void drawImage(const std::shared_ptr<Image>& image, const Rect& r) = 0;
  virtual void drawText(const std::string& text, const Rect& r, const Font& font, LineBreakMode mode,
                        TextAlignment alignment) = 0;

  // Further state and shapes; a context that only records what views draw may ignore them.
  virtual void setAlpha(float /*alpha*/) {}
  virtual void setLineCap(LineCap /*cap*/) {}
  virtual void setLineJoin(LineJoin /*join*/) {}
  // A shadow under what is drawn next (offset in points, blur radius, colour); a clear colour ends it.
  virtual void setShadow(Size /*offset*/, float /*blur*/, const Color& /*color*/) {}
  // The current path: built by these calls, used up by fill, stroke or clip.
  virtual void beginPath() {}
  virtual void moveToPoint(Point /*p*/) {}
  virtual void addLineToPoint(Point /*p*/) {}
  // An arc around `center` from `startAngle` to `endAngle` (radians, 0 along +x, +pi/2 along +y, which is
  // down the screen); `clockwise` as the screen shows it, that is with growing angles.
  virtual void addArc(Point /*center*/, float /*radius*/, float /*startAngle*/, float /*endAngle*/,
                      bool /*clockwise*/) {}
  virtual void addRect(const Rect& /*r*/) {}
  virtual void addRoundedRect(const Rect& /*r*/, float /*radius*/) {}
  virtual void addEllipseInRect(const Rect& /*r*/) {}
  virtual void closePath() {}
  virtual void fillPath() {}
  virtual void strokePath() {}
  virtual void clipToPath() {}
  virtual void strokeEllipse(const Rect& /*r*/) {}
  // Text on one line from `point` (the top left of its line).
  virtual void drawTextAtPoint(const std::string& /*text*/, Point /*point*/, const Font& /*font*/) {}
  // What is drawn between begin and end is composited as one layer at `alpha`, with the shadow set when
  // it began under it (inside the layer no shadow is drawn).
  virtual void beginTransparencyLayer(float /*alpha*/) {}
  virtual void endTransparencyLayer() {}
  // Paints at once, under what is drawn next, the shadow (as setShadow takes it) of a layer whose drawing
  // covers `box` opaquely and reaches no further than `reach`: the same shadow a layer drawn with it would
  // cast, but from a blurred copy kept between drawings. False when the context cannot tell it so (then
  // the layer is drawn with the shadow set).
  virtual bool paintBoxShadow(const Rect& /*box*/, const Rect& /*reach*/, Size /*offset*/, float /*blur*/,
                              const Color& /*color*/) {
    return false;
  }

 private:
  const View* covering_ = nullptr;
};

class RecordingGraphicsContext : public GraphicsContext {
 public:
  enum class Kind { Save, Restore, Transform, Clip, FillRect, StrokeRect, FillEllipse, Line, Image, Text };
  struct Operation {
    Kind kind;
    Rect rect;           // the rectangle, clip or line end points (origin = from, size = to - from)
    Color color;         // fill or stroke colour in effect
    float lineWidth = 1;
    AffineTransform transform;  // the current transform when the operation was made
    std::string text;
    Font font;
    std::shared_ptr<Image> image;
  };

  void saveState() override;
  void restoreState() override;
  void concatTransform(const AffineTransform& t) override;
  void clipToRect(const Rect& r) override;
  void setFillColor(const Color& c) override { state_.fill = c; }
  void setStrokeColor(const Color& c) override { state_.stroke = c; }
  void setLineWidth(float width) override { state_.lineWidth = width; }
  void fillRect(const Rect& r) override;
  void strokeRect(const Rect& r) override;
  void fillEllipse(const Rect& r) override;
  void strokeLine(Point from, Point to) override;
  void drawImage(const std::shared_ptr<Image>& image, const Rect& r) override;
  void drawText(const std::string& text, const Rect& r, const Font& font, LineBreakMode mode,
                TextAlignment alignment) override;

  const std::vector<Operation>& operations() const { return ops_; }
  std::vector<std::string> texts() const;
  void clear() { ops_.clear(); }

 private:
  struct State {
    Color fill = Color::black();
    Color stroke = Color::black();
    float lineWidth = 1;
    AffineTransform ctm;
  };
  Operation make(Kind kind, const Rect& r, const Color& c) const;
  State state_;
  std::vector<State> stack_;
  std::vector<Operation> ops_;
};

}  // namespace platform
