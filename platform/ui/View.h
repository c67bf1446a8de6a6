#pragma once
// The view tree every screen is built of: touches and the responder chain, views with their frames, layers,
// drawing and hit-testing, windows and their levels, and the phone's screen of 320 x 480 (or 568) points.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/foundation/Object.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform {

class View;
class Window;
class ViewController;
class GestureRecognizer;
class GraphicsContext;
class Transition;

// The view tree is used on the main thread only; a call from elsewhere is logged as an assertion.
bool checkMainThread(const char* caller);

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, located in its window's coordinates.
class Touch {
 public:
  int identifier = 0;
  TouchPhase phase = TouchPhase::Began;
  Point locationInWindow;
  Point previousLocationInWindow;
  double timestamp = 0;  // monotonic seconds of the platform clock
  int tapCount = 1;
  std::weak_ptr<View> view;  // the view hit when the touch began
  Window* window = nullptr;

  Point locationInView(const View* v) const;
  Point previousLocationInView(const View* v) const;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

struct Event {
  TouchSet allTouches;
  double timestamp = 0;
};

// What can take part in the responder chain: views and controllers. Touches a responder does not handle go
// to the next responder.
class Responder : public Object {
 public:
  virtual Responder* nextResponder() const { return nullptr; }
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual void touchesBegan(const TouchSet& touches, const Event& event);
  virtual void touchesMoved(const TouchSet& touches, const Event& event);
  virtual void touchesEnded(const TouchSet& touches, const Event& event);
  virtual void touchesCancelled(const TouchSet& touches, const Event& event);
};

enum AutoresizingMask : uint32_t {
  AutoresizingNone = 0,
  FlexibleLeftMargin = 1 << 0,
  FlexibleWidth = 1 << 1,
  FlexibleRightMargin = 1 << 2,
  FlexibleTopMargin = 1 << 3,
  FlexibleHeight = 1 << 4,
  FlexibleBottomMargin = 1 << 5,
};

enum class ContentMode {
  ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right,
  TopLeft, TopRight, BottomLeft, BottomRight,
};

// A drawn property kept as a public field (a layer's looks, a control's tint): a change of it marks its view
// for drawing. Read as the value, set by assignment.
template <class T>
class Look {
 public:
  // `laidOut`: the property also says where the view's parts go, and a change asks for a layout pass.
  Look(View& view, T value, bool laidOut = false) : view_(view), value_(std::move(value)), laidOut_(laidOut) {}
  Look(const Look&) = delete;
  Look& operator=(const Look& other) { return *this = other.value_; }
  Look& operator=(T value);
  operator const T&() const { return value_; }
  const T& value() const { return value_; }
  const T* operator->() const { return &value_; }
  friend bool operator==(const Look& look, const T& other) { return look.value_ == other; }
  explicit operator bool() const
    requires requires(const T& v) { static_cast<bool>(v); }
  {
    return static_cast<bool>(value_);
  }

 private:
  View& view_;
  T value_;
  bool laidOut_ = false;
};

// The layer's looks (corner radius, border, shadow) and the animations running on it.
class Layer {
  View& view_;  // first: the looks are made with it

 public:
  explicit Layer(View& view) : view_(view) {}
  Look<float> cornerRadius{view_, 0};
  Look<float> borderWidth{view_, 0};
  Look<Color> borderColor{view_, Color::black()};
  Look<Color> shadowColor{view_, Color::black()};
  Look<float> shadowOpacity{view_, 0};
  Look<Size> shadowOffset{view_, Size{0, -3}};
  Look<float> shadowRadius{view_, 3};
  // An image the layer shows stretched over the view's bounds, above the background and below the view's
  // own drawing and its subviews; none by default.
  Look<std::shared_ptr<Image>> contents{view_, nullptr};
  bool masksToBounds() const;
  void setMasksToBounds(bool masks);
  // How far past the view's bounds its shadow can fall (0 without one).
  float shadowReach() const;

  // Runs a layer transition (push, move in, reveal, fade) over the view's content; `key` is kept.
  void addAnimation(const std::shared_ptr<Transition>& transition, const std::string& key);
  // Ends every animation of the view, which reports finished = NO.
  void removeAllAnimations();
  View& view() const { return view_; }
};

// Where the screen's picture may have changed since the display last took it, in screen points: a view
// whose drawing changes reports here the part of the screen it can reach. The listener is told of the first
// report after each take, so that the one watching draws what was marked without looking for it.
// Main thread only.
class ScreenDamage {
 public:
  // `pictures`: all that changed there is the picture of a video view.
  static void add(const Rect& area, bool pictures = false);
  static void addWhole();
  struct Taken {
    Rect area;
    bool whole = false;
    bool pictures = true;  // every mark was of video pictures alone
    bool isEmpty() const { return !whole && area.isEmpty(); }
  };
  static Taken take();
  static bool isEmpty();
  static void setListener(std::function<void()> listener);
};

class View : public Responder {
 public:
  View();
  explicit View(const Rect& frame);
  ~View() override;
  std::string className() const override { return "View"; }
  std::shared_ptr<View> sharedFromThis();

  // Geometry: the frame is derived from centre, bounds and transform (a transformed view's frame is the
  // bounding box of its transformed bounds).
  Rect frame() const;
  void setFrame(const Rect& frame);
  Rect bounds() const { return bounds_; }
  void setBounds(const Rect& bounds);
  Point center() const { return center_; }
  void setCenter(Point center);
  const AffineTransform& transform() const { return transform_; }
  void setTransform(const AffineTransform& t);

  float alpha() const { return alpha_; }
  void setAlpha(float alpha);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  const Color& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const Color& color);
  bool clipsToBounds() const { return clipsToBounds_; }
  void setClipsToBounds(bool clips);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  Layer& layer() { return layer_; }
  const Layer& layer() const { return layer_; }
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  const std::string& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
  uint32_t autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(uint32_t mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool autoresizes) { autoresizesSubviews_ = autoresizes; }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode mode);

  // The tree. A view keeps its subviews; it knows its superview and window without owning them.
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  Window* window() const;
  void addSubview(const std::shared_ptr<View>& view);
  void insertSubviewAtIndex(const std::shared_ptr<View>& view, size_t index);
  void insertSubviewAboveSubview(const std::shared_ptr<View>& view, const View* sibling);
  void insertSubviewBelowSubview(const std::shared_ptr<View>& view, const View* sibling);
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  void removeFromSuperview();
  // This view or the first descendant (depth first) with the tag.
  View* viewWithTag(int tag);
  bool isDescendantOfView(const View* view) const;
  virtual void didAddSubview(View* /*subview*/) {}
  virtual void willRemoveSubview(View* /*subview*/) {}
  virtual void willMoveToSuperview(View* /*newSuperview*/) {}
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(Window* /*newWindow*/) {}
  virtual void didMoveToWindow() {}

  // Layout: a view marked as needing layout is laid out on the next main-loop turn (or at once by
  // layoutIfNeeded); bounds size changes resize subviews by their masks first.
  void setNeedsLayout();
  void layoutIfNeeded();
  bool needsLayout() const { return needsLayout_; }
  virtual void layoutSubviews() {}
  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();

  // Drawing: drawRect draws the view's own content; drawHierarchy draws it with its visible subviews.
  // setNeedsDisplay says that what the view itself draws changed: the part of the screen it can reach is
  // marked for drawing (ScreenDamage). Every setter of a drawn property calls it; a view drawn from its own
  // state calls it when that state changes. setNeedsDisplayWithSubviews marks what it holds too (a change of
  // place, visibility, opacity or clipping).
  void setNeedsDisplay();
  void setNeedsDisplayWithSubviews();
  // Only a part of what the view draws changed (a caret, in its own coordinates): that part is marked.
  void setNeedsDisplayInRect(const Rect& rect);
  // The part of the screen (points) the view's own drawing can reach, or with all it holds: cut by the
  // holders that clip, widened by the margin and by shadows; empty when it is not on a shown window.
  // `boundsOnly`: its bounds alone, as a video view's pictures.
  Rect reachOnScreen(bool withSubviews, bool boundsOnly = false) const;
  // The part of the screen a part of the view's own drawing (own coordinates) can reach.
  Rect reachOnScreenOf(const Rect& part) const;
  bool needsDisplay() const { return needsDisplay_; }
  virtual void drawRect(GraphicsContext& /*context*/, const Rect& /*rect*/) {}
  // The part of its own coordinates the view's own drawing reaches: its bounds, unless it draws past them.
  virtual Rect drawnBounds() const { return bounds_; }
  // How far past its drawn bounds a view's drawing can still fall: the soft edge of what is drawn at a
  // fraction of a pixel and the shadows of texts.
  static constexpr float kDrawingMargin = 8;
  // Whether the view casts a shadow blurred from what it draws: its layer's, unless that is painted from the
  // kept copy of a square layer's, or one its own drawing sets. A part of the screen drawn alone shows such a
  // shadow as the whole screen does only when it holds the view's whole reach.
  virtual bool castsBlurredShadow() const;
  // Whether what the view draws is clipped to a curve in its bounds: its rounded corners when it clips to
  // them, or a clip its own drawing sets. The curve is cut another way by a part of the screen drawn alone
  // that cuts the view's bounds, and such a part does not come out as the whole screen has it.
  virtual bool clipsToCurve() const { return clipsToBounds_ && layer_.cornerRadius > 0; }
  // Views whose drawing reaches nothing the context can show are not drawn (their subviews still are,
  // unless the view clips to its bounds).
  void drawHierarchy(GraphicsContext& context);
  // The view drawn last, of this one and all it holds, that covers `area` whole with the opaque fill of its
  // background (square, not turned, fully opaque up to here, not cut by a holder): nothing drawn before it
  // shows there. `toArea` maps this view's coordinates into the area's. nullptr when none does.
  const View* coveringView(const Rect& area, const AffineTransform& toArea) const;
  // An image of the view's size at the screen's scale (pixels are drawn by the graphics layer).
  std::shared_ptr<Image> snapshotImage();

  // Coordinates: nullptr means the window's (screen) coordinates.
  Point convertPointToView(Point point, const View* view) const;
  Point convertPointFromView(Point point, const View* view) const;
  Rect convertRectToView(const Rect& rect, const View* view) const;
  Rect convertRectFromView(const Rect& rect, const View* view) const;
  Point convertPointFromScreen(Point point) const;

  // Whether the view can be seen now: it and every view holding it are shown (not hidden, not wholly
  // transparent) up to a window that is shown.
  bool isShownOnScreen() const;

  // Hit testing: hidden, nearly transparent or non-interactive views and points outside take nothing.
  virtual View* hitTest(Point point, const Event* event);
  virtual bool pointInside(Point point, const Event* event) const;
  // Asked when this view is touched, for each recogniser on it or above it.
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& /*recognizer*/) { return true; }

  // First responder.
  bool isFirstResponder() const;
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  virtual bool canResignFirstResponder() const { return true; }
  // Resigns the first responder inside this view; with force even when it would refuse.
  bool endEditing(bool force);

  // Gesture recognisers attached to this view.
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  void removeGestureRecognizer(const GestureRecognizer* recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

  Responder* nextResponder() const override;
  // The controller whose view this is.
  ViewController* viewController() const { return controller_; }
  void setViewController(ViewController* controller) { controller_ = controller; }

  // Texts a user reads on this view itself (labels, titles, field texts); the test driver lists them.
  virtual std::vector<std::string> visibleTexts() const { return {}; }
  // A short state summary for test dumps ("selected", "on", ...).
  virtual std::string stateDescription() const { return {}; }

 protected:
  // Sets a field the view draws from, marking the view when it changes.
  template <class T, class U>
  void setDrawn(T& field, U&& value) {
    if (field == value) return;
    field = std::forward<U>(value);
    setNeedsDisplay();
  }
  // Every animatable property change goes through here so that an open animation records it.
  void noteAnimatedChange(const char* property);
  // A view whose drawing moves by itself (a spinner's turn, a caret's blink) asks to be told when it may
  // have come into sight or gone out of it (isShownOnScreen): when it or a holder is hidden or shown, or its
  // opacity comes to or leaves zero; and when its window becomes the key window or stops being it. A change
  // of window comes as didMoveToWindow.
  void setObservesShown(bool observes);
  virtual void shownMayHaveChanged() {}
  // Gives up being first responder whether or not it would resign (a forced end of editing); an input ends
  // its editing with it.
  virtual void forceResignFirstResponder();
  // Called when this view's bounds size changed.
  virtual void boundsSizeDidChange(Size oldSize);

 private:
  friend class Window;
  void attach(const std::shared_ptr<View>& view, size_t index);
  void detachSubview(View* view);
  void setWindowRecursively(Window* window);
  // Tells the observers in this view (or this view itself) that they may have come into sight or left it.
  void tellShownObservers();
  void applyAutoresizing(Size oldSuperSize, Size newSuperSize);
  // The reach in the root's coordinates of this view (and what it holds) inside `clip` (none when null).
  void addReach(const AffineTransform& toRoot, bool withSubviews, bool boundsOnly, Rect& out) const;
  // reachOnScreen, or with `part` the reach of that part of the view's own drawing.
  Rect screenReach(bool withSubviews, bool boundsOnly, const Rect* part) const;
  void layoutTree();
  Point toSuperview(Point p) const;
  Point fromSuperview(Point p) const;

  Point center_;
  Rect bounds_;
  AffineTransform transform_;
  float alpha_ = 1;
  bool hidden_ = false;
  Color backgroundColor_ = Color::clear();
  bool clipsToBounds_ = false;
  bool opaque_ = true;
  Layer layer_{*this};
  bool userInteractionEnabled_ = true;
  bool exclusiveTouch_ = false;
  bool multipleTouchEnabled_ = false;
  int tag_ = 0;
  std::string accessibilityLabel_;
  uint32_t autoresizingMask_ = AutoresizingNone;
  bool autoresizesSubviews_ = true;
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  View* superview_ = nullptr;
  Window* window_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  ViewController* controller_ = nullptr;
  bool needsLayout_ = true;
  bool needsDisplay_ = true;
  bool observesShown_ = false;
};

template <class T>
Look<T>& Look<T>::operator=(T value) {
  if (value_ == value) return *this;
  // A look can change what a layer's shadow and clip do to all it holds: where it reached and reaches.
  view_.setNeedsDisplayWithSubviews();
  value_ = std::move(value);
  view_.setNeedsDisplayWithSubviews();
  if (laidOut_) view_.setNeedsLayout();
  return *this;
}

// Window levels; a window above the status bar uses its level plus an offset.
inline constexpr float kWindowLevelNormal = 0;
inline constexpr float kWindowLevelStatusBar = 1000;
inline constexpr float kWindowLevelAlert = 2000;

class Window : public View {
 public:
  Window();
  explicit Window(const Rect& frame);
  ~Window() override;
  std::string className() const override { return "Window"; }

  float windowLevel() const { return level_; }
  // A window that only shows something over part of the screen (the keyboard, the edit menu) lets
  // touches on its empty rest reach the windows below.
  bool passesTouchesThrough = false;
  void setWindowLevel(float level);
  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
  // Shows the controller's view filling the window below the status bar (the whole window while the bar
  // is hidden), and keeps it so as the bar shows and hides.
  void setRootViewController(std::shared_ptr<ViewController> controller);

  View* firstResponder() const;
  void setFirstResponder(View* view);

  // Touch input, as the screen delivers it: each finger has an identifier; points are in this window.
  void touchDown(int finger, Point point);
  void touchMove(int finger, Point point);
  void touchUp(int finger, Point point);
  void touchCancel(int finger);
  // Ends touches of a view at once (a recogniser that cancels touches in its view).
  void cancelTouchesOfView(View* view, GestureRecognizer* except);

  // The windows on screen (not hidden), lowest level first; ties keep the order they were shown in.
  static std::vector<Window*> windows();
  static Window* keyWindow();
  // Lays out every view of every window that needs it (the main loop's layout pass).
  static void layoutAll();

 private:
  struct ActiveTouch;
  void dispatch(const std::shared_ptr<Touch>& touch, TouchPhase phase);
  float level_ = kWindowLevelNormal;
  std::shared_ptr<ViewController> root_;
  std::weak_ptr<View> firstResponder_;
  std::vector<std::shared_ptr<ActiveTouch>> touches_;
  uint64_t shownOrder_ = 0;
  bool observesStatusBar_ = false;
};

// The device's screen: 320 × 480 points (320 × 568 on the tall screen) at scale 2.
class Screen {
 public:
  static Screen& mainScreen();
  static void resetSharedObject();
  Screen();  // reads the configuration's "screen" section: "height", "scale"

  Rect bounds() const { return Rect(0, 0, size_.width, size_.height); }
  void setSize(Size size) { size_ = size; }
  void setTallScreen(bool tall) { size_.height = tall ? 568 : 480; }
  bool isTallScreen() const { return size_.height >= 568; }
  float scale() const { return scale_; }
  void setScale(float scale) { scale_ = scale; }
  // The screen without the status bar, as the application object shows it.
  Rect applicationFrame() const;
  Rect statusBarFrame() const;

 private:
  Size size_{320, 480};
  float scale_ = 2;
};

}  // namespace platform
