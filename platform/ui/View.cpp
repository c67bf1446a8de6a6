/*
 * Holds the view tree and carries geometry, layout, redrawing, drawing and touches through it. A
 * setter compares, marks the area the view covers, changes the value and marks the area again;
 * ScreenDamage joins these marks until take() collects them. setNeedsLayout() only raises a flag
 * and queues one pass on the main loop, which walks the shown windows from the top down. A touch
 * enters through the window, goes to the recognizers of the hit view and its holders, then to the
 * view, and from there up the responder chain. Links upwards (superview, window) are raw pointers
 * that are cleared when a view is detached or its holder dies, and the tree belongs to the main
 * thread.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/device/Application.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/CairoGraphicsContext.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ViewController.h"

namespace platform {

// Answers false after reporting the caller, so that the caller can return before it touches the
// tree.
bool checkMainThread(const char* caller) {
  if (RunLoop::isMainThread()) return true;
  logAssert(caller, "view tree used off the main thread");
  return false;
}

// ---- touches and responders ----

Point Touch::locationInView(const View* v) const {
  // Without a view or a window there is nothing to convert between, and the window's coordinates
  // are answered as they are.
  if (!v || !window) return locationInWindow;
  return v->convertPointFromView(locationInWindow, window);
}

Point Touch::previousLocationInView(const View* v) const {
  if (!v || !window) return previousLocationInWindow;
  return v->convertPointFromView(previousLocationInWindow, window);
}

// By default a touch climbs the chain until some responder overrides the method; an override that
// does not call the base ends the climb. With no next responder the touch is dropped.
void Responder::touchesBegan(const TouchSet& t, const Event& e) {
  if (Responder* next = nextResponder()) next->touchesBegan(t, e);
}
void Responder::touchesMoved(const TouchSet& t, const Event& e) {
  if (Responder* next = nextResponder()) next->touchesMoved(t, e);
}
void Responder::touchesEnded(const TouchSet& t, const Event& e) {
  if (Responder* next = nextResponder()) next->touchesEnded(t, e);
}
void Responder::touchesCancelled(const TouchSet& t, const Event& e) {
  if (Responder* next = nextResponder()) next->touchesCancelled(t, e);
}

// ---- windows on screen and the layout pass ----

namespace {

// The window pointers are not owned: the constructor adds one and the destructor takes it out. The
// count starts at 1 because windows() reads an order of 0 as not yet shown.
struct WindowList {
  std::vector<Window*> all;
  Window* key = nullptr;
  uint64_t nextShown = 1;
};

WindowList& windowList() {
  static WindowList list;
  return list;
}

// The layout pass queued on the main loop; reset with the other singletons between tests.
struct LayoutPass {
  bool scheduled = false;
};

// However many views ask for layout before the loop turns, one pass is queued.
void scheduleLayoutPass() {
  auto& pass = SharedObject<LayoutPass>::get("platform.LayoutPass");
  if (pass.scheduled) return;
  pass.scheduled = true;
  RunLoop::main().post([] {
    // The shared objects may have been reset since the block was posted; get() would then make a
    // new one, so it is left alone.
    if (!SharedObject<LayoutPass>::exists()) return;
    // Cleared before the layout runs, so that a view asking again from within its layout gets a
    // further pass.
    SharedObject<LayoutPass>::get("platform.LayoutPass").scheduled = false;
    Window::layoutAll();
  });
}

// The views that are told when they may have come into sight or gone out of it (main thread only).
std::vector<View*>& shownObservers() {
  // Raw pointers too: ~View takes itself out through setObservesShown(false).
  static std::vector<View*> observers;
  return observers;
}

}  // namespace

// ---- View ----

View::View() : View(Rect()) {}

// The frame is not stored; bounds and centre are. A frame of (10, 20, 100, 50) becomes the bounds
// (0, 0, 100, 50) and the centre (60, 45).
View::View(const Rect& frame) {
  bounds_ = Rect(0, 0, frame.width(), frame.height());
  center_ = Point{frame.midX(), frame.midY()};
}

View::~View() {
  setObservesShown(false);
  // A recognizer can outlive its view (its owner keeps it to put on the next view): it no longer names this one.
  for (auto& recognizer : recognizers_)
    if (recognizer->view() == this) recognizer->setView(nullptr);
  // Subviews that someone else still holds live on, so their links to this view and to the window
  // must not stay behind.
  for (auto& sub : subviews_) {
    sub->superview_ = nullptr;
    sub->setWindowRecursively(nullptr);
  }
}

// Null when no shared_ptr owns the view, because the weak pointer then has nothing to lock.
std::shared_ptr<View> View::sharedFromThis() {
  auto self = weak_from_this().lock();
  return std::static_pointer_cast<View>(self);
}

// The bounding box of the transformed bounds about the centre. Bounds of 100 x 40 under a quarter
// turn at the centre (50, 50) give the frame (30, 0, 40, 100).
Rect View::frame() const {
  Rect local(-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height());
  Rect r = transform_.isIdentity() ? local : transform_.apply(local);
  return r.offsetBy(center_.x, center_.y);
}

void View::setFrame(const Rect& frame) {
  noteAnimatedChange("frame");
  if (this->frame() == frame) return;
  // Marked before and after the change, because the place the view leaves has to be drawn again as
  // well as the place it takes.
  setNeedsDisplayWithSubviews();
  center_ = Point{frame.midX(), frame.midY()};
  // The bounds become the size whose transformed rectangle has the frame as its bounding box. That is
  // only defined for a transform that keeps the axes (quarter turns, scales): another keeps its size.
  Size size = frame.size;
  if (!transform_.isIdentity()) {
    const double eps = 1e-6;
    const AffineTransform& t = transform_;
    // Scales only: under a scale of 2, a frame 200 wide needs bounds 100 wide.
    if (std::fabs(t.b) < eps && std::fabs(t.c) < eps && std::fabs(t.a) > eps && std::fabs(t.d) > eps) {
      size = Size{static_cast<float>(frame.width() / std::fabs(t.a)),
                  static_cast<float>(frame.height() / std::fabs(t.d))};
    } else if (std::fabs(t.a) < eps && std::fabs(t.d) < eps && std::fabs(t.b) > eps && std::fabs(t.c) > eps) {
      // A quarter turn swaps the axes, so the width of the bounds comes from the height of the
      // frame and the other way round.
      size = Size{static_cast<float>(frame.height() / std::fabs(t.b)),
                  static_cast<float>(frame.width() / std::fabs(t.c))};
    } else {
      size = bounds_.size;
    }
  }
  Size old = bounds_.size;
  // Only the size is replaced. The origin of the bounds, which says what part of the content
  // shows, stays.
  bounds_.size = size;
  setNeedsDisplayWithSubviews();
  // A mere move asks for no layout, since the subviews lie in the view's own coordinates.
  if (!(old == size)) boundsSizeDidChange(old);
}

// The centre stays where it is, so a new size grows or shrinks the view about its middle, and a
// new origin shifts all that the view holds.
void View::setBounds(const Rect& bounds) {
  noteAnimatedChange("bounds");
  if (bounds_ == bounds) return;
  Size old = bounds_.size;
  bool moved = !(bounds_.origin == bounds.origin);
  setNeedsDisplayWithSubviews();
  bounds_ = bounds;
  setNeedsDisplayWithSubviews();
  if (!(old == bounds.size)) {
    // This asks for layout itself, so the branch below is needed only when the origin alone has
    // changed.
    boundsSizeDidChange(old);
  } else if (moved) {
    setNeedsLayout();
  }
}

void View::setCenter(Point center) {
  noteAnimatedChange("center");
  if (center_ == center) return;
  setNeedsDisplayWithSubviews();
  center_ = center;
  setNeedsDisplayWithSubviews();
}

void View::setTransform(const AffineTransform& t) {
  noteAnimatedChange("transform");
  if (transform_ == t) return;
  setNeedsDisplayWithSubviews();
  transform_ = t;
  setNeedsDisplayWithSubviews();
}

void View::setAlpha(float alpha) {
  noteAnimatedChange("alpha");
  // Clamped before the comparison, so setting 1.5 on an opaque view changes nothing.
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  if (alpha_ == alpha) return;
  const bool wasSeen = alpha_ > 0;
  setNeedsDisplayWithSubviews();
  alpha_ = alpha;
  setNeedsDisplayWithSubviews();
  // Only a step to or from 0 changes whether the view can be seen; going from 0.5 to 0.8 tells
  // nobody.
  if (wasSeen != (alpha_ > 0)) tellShownObservers();
}

void View::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  // A hidden view reaches nowhere, so just one of the two marks counts: this one when the view
  // hides, the one after the change when it shows.
  setNeedsDisplayWithSubviews();
  hidden_ = hidden;
  setNeedsDisplayWithSubviews();
  if (hidden) {
    // A hidden view cannot stay first responder.
    if (Window* w = window()) {
      View* fr = w->firstResponder();
      if (fr && (fr == this || fr->isDescendantOfView(this))) fr->resignFirstResponder();
    }
  }
  tellShownObservers();
}

void View::setBackgroundColor(const Color& color) {
  noteAnimatedChange("backgroundColor");
  if (backgroundColor_ == color) return;
  backgroundColor_ = color;
  setNeedsDisplay();
}

void View::setClipsToBounds(bool clips) {
  if (clipsToBounds_ == clips) return;
  // Clipping decides how far the subviews may draw, so the reach is taken under both settings.
  setNeedsDisplayWithSubviews();
  clipsToBounds_ = clips;
  setNeedsDisplayWithSubviews();
}

void View::setContentMode(ContentMode mode) {
  if (contentMode_ == mode) return;
  // What the mode drew can reach past the bounds (an image view's picture): both drawings are marked.
  setNeedsDisplay();
  contentMode_ = mode;
  setNeedsDisplay();
}

void View::boundsSizeDidChange(Size oldSize) {
  if (autoresizesSubviews_) {
    // The masks are applied at once and layoutSubviews comes later in the pass, so a layout by
    // hand has the last word over the masks.
    for (auto& sub : subviews_) sub->applyAutoresizing(oldSize, bounds_.size);
  }
  setNeedsLayout();
}

// Distributes the change of the superview's size over the flexible parts of each axis, in proportion to
// their current sizes (equally when they are all zero).
void View::applyAutoresizing(Size oldSuper, Size newSuper) {
  if (autoresizingMask_ == AutoresizingNone) return;
  Rect f = frame();
  // Works on one axis and changes pos and len in place. With an old total of 100, pos 20, len 60
  // and a growth of 50, a flexible length and trailing margin share 60 to 20: len grows by 37.5 to
  // 97.5, and the remaining 12.5 falls to the trailing margin.
  auto axis = [](float delta, float oldTotal, float& pos, float& len, bool flexLead, bool flexLen, bool flexTrail) {
    if (delta == 0 || (!flexLead && !flexLen && !flexTrail)) return;
    float lead = pos, trail = oldTotal - pos - len;
    // A margin that is negative, where the view sticks out of its holder, counts as 0 and takes no
    // share of the change.
    float parts[3] = {flexLead ? std::max(lead, 0.0f) : 0, flexLen ? std::max(len, 0.0f) : 0,
                      flexTrail ? std::max(trail, 0.0f) : 0};
    int count = flexLead + flexLen + flexTrail;
    float sum = parts[0] + parts[1] + parts[2];
    auto share = [&](int i, bool flex) -> float {
      if (!flex) return 0;
      // The count is at least 1 here, because an axis with nothing flexible has already returned.
      return sum > 0 ? delta * parts[i] / sum : delta / static_cast<float>(count);
    };
    // The trailing share is not worked out: it is what remains once pos and len are set.
    float dLead = share(0, flexLead), dLen = share(1, flexLen);
    pos += dLead;
    len += dLen;
  };
  float x = f.x(), w = f.width(), y = f.y(), h = f.height();
  axis(newSuper.width - oldSuper.width, oldSuper.width, x, w, autoresizingMask_ & FlexibleLeftMargin,
       autoresizingMask_ & FlexibleWidth, autoresizingMask_ & FlexibleRightMargin);
  axis(newSuper.height - oldSuper.height, oldSuper.height, y, h, autoresizingMask_ & FlexibleTopMargin,
       autoresizingMask_ & FlexibleHeight, autoresizingMask_ & FlexibleBottomMargin);
  // Under a transform the frame is only a bounding box, so the view keeps its size and just its
  // centre follows.
  if (transform_.isIdentity()) {
    setFrame(Rect(x, y, w, h));
  } else {
    setCenter(Point{x + w / 2, y + h / 2});
  }
}

Window* View::window() const { return window_; }

void View::setWindowRecursively(Window* window) {
  // Also ends the walk at once for a subtree that is already in this window.
  if (window_ == window) return;
  // Leaving a window ends the animations while the view still has its old window. After that,
  // willMoveToWindow runs before the link changes, and didMoveToWindow once the subviews have been
  // told.
  if (!window) Animations::endAnimationsOfView(*this);
  willMoveToWindow(window);
  window_ = window;
  for (auto& sub : subviews_) sub->setWindowRecursively(window);
  didMoveToWindow();
}

void View::attach(const std::shared_ptr<View>& view, size_t index) {
  if (!checkMainThread("View::addSubview") || !view || view.get() == this) return;
  // The argument may refer to an entry of a subview list, and taking the view from its old holder
  // may drop the last other owner. This copy keeps it alive through both.
  std::shared_ptr<View> keep = view;
  if (view->superview_ == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    size_t from = static_cast<size_t>(it - subviews_.begin());
    subviews_.erase(it);
    // The index was meant for the list before the removal. Moving A to index 2 in [A, B, C]
    // inserts at 1 after the erase and gives [B, A, C].
    if (index > from) --index;
    subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), keep);
    view->setNeedsDisplayWithSubviews();
    // A change of place under the same holder calls none of the move hooks and asks for no layout.
    return;
  }
  if (view->superview_) view->removeFromSuperview();
  view->willMoveToSuperview(this);
  subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), keep);
  view->superview_ = this;
  // A window's window_ does not point to itself, so a window is known by its type here and in the
  // other places that need the window of any view.
  Window* w = dynamic_cast<Window*>(this) ? static_cast<Window*>(this) : window_;
  view->setWindowRecursively(w);
  view->didMoveToSuperview();
  // Comes after the links are set: without a way up to a shown window the reach would be empty and
  // nothing would be marked.
  view->setNeedsDisplayWithSubviews();
  didAddSubview(view.get());
  view->setNeedsLayout();
  setNeedsLayout();
}

void View::addSubview(const std::shared_ptr<View>& view) { attach(view, subviews_.size()); }

void View::insertSubviewAtIndex(const std::shared_ptr<View>& view, size_t index) { attach(view, index); }

void View::insertSubviewAboveSubview(const std::shared_ptr<View>& view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
  // An unknown sibling puts the view in front of all the others; the same holds for
  // insertSubviewBelowSubview.
  attach(view, it == subviews_.end() ? subviews_.size() : static_cast<size_t>(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelowSubview(const std::shared_ptr<View>& view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
  attach(view, it == subviews_.end() ? subviews_.size() : static_cast<size_t>(it - subviews_.begin()));
}

// The last in the list is drawn last and asked first in hitTest, so a change of order alters both.
// Frames stay, hence no layout.
void View::bringSubviewToFront(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
  if (it == subviews_.end()) return;
  auto keep = *it;
  subviews_.erase(it);
  subviews_.push_back(keep);
  keep->setNeedsDisplayWithSubviews();
}

void View::sendSubviewToBack(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
  if (it == subviews_.end()) return;
  auto keep = *it;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), keep);
  keep->setNeedsDisplayWithSubviews();
}

void View::detachSubview(View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
  if (it == subviews_.end()) return;
  std::shared_ptr<View> keep = *it;  // alive until the calls below are done
  // The hook, the first responder and the touches are dealt with while the view is still in the
  // tree, since they find it through its links.
  willRemoveSubview(view);
  if (Window* w = window_ ? window_ : dynamic_cast<Window*>(this)) {
    View* fr = w->firstResponder();
    if (fr && (fr == view || fr->isDescendantOfView(view))) fr->resignFirstResponder();
    w->cancelTouchesOfView(view, nullptr);
  }
  view->willMoveToSuperview(nullptr);
  // Marked before the links are cut; afterwards the view would have no reach on the screen.
  view->setNeedsDisplayWithSubviews();
  // Looked up again, because the calls above may have changed the list since the first search.
  subviews_.erase(std::find(subviews_.begin(), subviews_.end(), keep));
  view->superview_ = nullptr;
  view->setWindowRecursively(nullptr);
  view->didMoveToSuperview();
  setNeedsLayout();
}

void View::removeFromSuperview() {
  if (!checkMainThread("View::removeFromSuperview")) return;
  if (superview_) superview_->detachSubview(this);
}

// Searches itself first and then each subview in depth, from back to front, so of several views
// with one tag the first on that way is answered.
View* View::viewWithTag(int tag) {
  if (tag_ == tag) return this;
  for (auto& sub : subviews_)
    if (View* v = sub->viewWithTag(tag)) return v;
  return nullptr;
}

// A view counts as its own descendant, which callers use to cover a view and what it holds with
// one test.
bool View::isDescendantOfView(const View* view) const {
  for (const View* v = this; v; v = v->superview_)
    if (v == view) return true;
  return false;
}

void View::setNeedsLayout() {
  // The flag is kept even outside a window; the pass finds it once the view has been attached to
  // one.
  needsLayout_ = true;
  if (window_ || dynamic_cast<Window*>(this)) scheduleLayoutPass();
}

void View::layoutTree() {
  if (needsLayout_) {
    // Cleared first, so that a request made during layoutSubviews is not lost.
    needsLayout_ = false;
    // A controller's view tells its controller first, as the phone does: the screen places by hand what
    // follows its view's size.
    if (controller_) controller_->viewWillLayoutSubviews();
    layoutSubviews();
  }
  auto subs = subviews_;  // layoutSubviews of a child may change the list
  // Holders come before what they hold: a subview resized by the layout above has just been
  // flagged, and is laid out in this same walk. Unflagged views are passed through, as a flagged
  // one may lie beneath them.
  for (auto& sub : subs) sub->layoutTree();
}

void View::layoutIfNeeded() { layoutTree(); }

// By default the view fits the size it has, so sizeToFit leaves an untransformed view alone unless
// a class overrides this.
Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
  Size s = sizeThatFits(bounds_.size);
  Rect f = frame();
  setFrame(Rect(f.x(), f.y(), s.width, s.height));
}

namespace {

// How a subview's coordinates map into its holder's: its bounds' middle at its centre, its transform about it.
AffineTransform intoSuperview(const Rect& bounds, const AffineTransform& transform, Point center) {
  // The steps apply from left to right. For the bounds (0, 10, 100, 40) and the centre (200, 100),
  // the point (50, 30) goes to (0, 0), is transformed there, and lands on (200, 100).
  return AffineTransform::translation(-bounds.x() - bounds.width() / 2, -bounds.y() - bounds.height() / 2)
      .concat(transform)
      .concat(AffineTransform::translation(center.x, center.y));
}

bool castsShadow(const View& view) {
  return view.layer().shadowOpacity > 0 && !view.layer().shadowColor->isClear();
}

// Where a view and all it holds may draw, in its own coordinates (its shadow aside); nullopt when a shadow
// inside it makes that unknown.
std::optional<Rect> drawingReach(const View& view) {
  // Its background and border lie in its bounds; what it clips, too.
  if (view.clipsToBounds()) return view.bounds();
  // Drawn bounds may pass the bounds themselves, so both are joined before the subviews are added.
  Rect reach = view.bounds().unionWith(view.drawnBounds());
  for (const auto& sub : view.subviews()) {
    if (sub->isHidden() || sub->alpha() <= 0) continue;
    if (castsShadow(*sub)) return std::nullopt;
    auto inner = drawingReach(*sub);
    if (!inner) return std::nullopt;
    // Each subview's reach is in its own coordinates and has to be mapped into this view's before
    // the union.
    reach = reach.unionWith(intoSuperview(sub->bounds(), sub->transform(), sub->center()).apply(*inner));
  }
  return reach;
}

// Whether a view's drawing, with all it holds, covers its bounds with an opaque fill.
bool coversItself(const View& view) {
  const Color& background = view.backgroundColor();
  // A pattern may let things show through and rounded corners leave gaps, so only a plain opaque
  // fill with square corners counts.
  if (background.alpha >= 1 && !background.pattern && view.layer().cornerRadius <= 0) return true;
  for (auto it = view.subviews().rbegin(); it != view.subviews().rend(); ++it) {
    const View& sub = **it;
    if (sub.coveringView(view.bounds(), intoSuperview(sub.bounds(), sub.transform(), sub.center()))) return true;
  }
  return false;
}

}  // namespace

// Tells whether drawing the shadow needs the whole layer: true when the layer does not fill its
// square, when its reach is unknown, or when something that shows lies past its bounds.
bool View::castsBlurredShadow() const {
  if (!castsShadow(*this)) return false;
  // As drawHierarchy paints it: from the kept copy when the layer fills its square and draws nothing past
  // it that lies on the screen.
  const bool square = (layer_.cornerRadius <= 0 || !clipsToBounds_) && coversItself(*this);
  const auto reach = square ? drawingReach(*this) : std::nullopt;
  if (!reach) return true;
  const Rect screen = Screen::mainScreen().bounds();
  const Rect box = convertRectToView(bounds_, nullptr);
  const Rect shown = convertRectToView(*reach, nullptr).intersection(screen);
  // The box is grown by 0.01 on each side, so that rounding in the conversions does not count as
  // drawing past the edge.
  return shown.width() > 0 && shown.height() > 0 && !box.insetBy(-0.01f, -0.01f).contains(shown);
}

// Finds a view that fills the whole area with an opaque colour, so that nothing behind it can
// show. `toArea` maps this view's coordinates to those of the area.
const View* View::coveringView(const Rect& area, const AffineTransform& toArea) const {
  // Either of these rules out everything the view holds as well, since it is drawn through the
  // same transparency.
  if (hidden_ || alpha_ < 1) return nullptr;
  if (layer_.shadowOpacity > 0 && !layer_.shadowColor->isClear()) return nullptr;
  // Turned, the view's square is not one in the area.
  if (toArea.b != 0 || toArea.c != 0) return nullptr;
  const Rect own = toArea.apply(bounds_);
  // A view that clips to its bounds: what it holds shows only inside them.
  if (clipsToBounds_ && (layer_.cornerRadius > 0 || !own.contains(area))) return nullptr;
  // From front to back, and before the view's own background: the further forward the covering
  // view lies, the more drawing it spares.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    const View& sub = **it;
    if (const View* found = sub.coveringView(area, intoSuperview(sub.bounds_, sub.transform_, sub.center_).concat(toArea)))
      return found;
  }
  const bool opaque = backgroundColor_.alpha >= 1 && !backgroundColor_.pattern && layer_.cornerRadius <= 0;
  return opaque && own.contains(area) ? this : nullptr;
}

// ---- damage ----

namespace {

// All marks between two takes are joined into one rectangle: (0, 0, 10, 10) and (90, 90, 10, 10)
// become (0, 0, 100, 100). `pictures` stays true only while each mark says so.
struct DamageState {
  Rect area;
  bool whole = false;
  bool pictures = true;
  bool told = false;  // the listener was told since the last take
  std::function<void()> listener;
};

DamageState& damageState() {
  static DamageState state;
  return state;
}

void tellListener(DamageState& d) {
  if (d.told) return;
  // Set before the call, so that damage marked by the listener itself does not call it again.
  // There is one call until the next take().
  d.told = true;
  if (d.listener) d.listener();
}

Rect widened(const Rect& r, float by) { return by > 0 ? r.insetBy(-by, -by) : r; }

Rect joined(const Rect& a, const Rect& b) {
  // An empty rectangle is skipped, so that its origin cannot stretch the union.
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  return a.unionWith(b);
}

}  // namespace

void ScreenDamage::add(const Rect& area, bool pictures) {
  if (area.isEmpty()) return;
  if (!RunLoop::isMainThread()) {
    // From another thread the mark is carried over by value and added later, so damageState() is
    // changed on the main thread alone.
    RunLoop::main().post([area, pictures] { ScreenDamage::add(area, pictures); });
    return;
  }
  DamageState& d = damageState();
  d.area = joined(d.area, area);
  d.pictures = d.pictures && pictures;
  tellListener(d);
}

void ScreenDamage::addWhole() {
  if (!RunLoop::isMainThread()) {
    RunLoop::main().post([] { ScreenDamage::addWhole(); });
    return;
  }
  DamageState& d = damageState();
  d.whole = true;
  d.pictures = false;
  tellListener(d);
}

ScreenDamage::Taken ScreenDamage::take() {
  // Everything goes back to its starting value, `told` included: the listener hears of new damage
  // only after the old has been taken.
  DamageState& d = damageState();
  Taken taken{d.area, d.whole, d.pictures};
  d.area = Rect();
  d.whole = false;
  d.pictures = true;
  d.told = false;
  return taken;
}

bool ScreenDamage::isEmpty() {
  const DamageState& d = damageState();
  return !d.whole && d.area.isEmpty();
}

void ScreenDamage::setListener(std::function<void()> listener) {
  DamageState& d = damageState();
  d.listener = std::move(listener);
  // What was marked before anyone listened is news to the new listener.
  d.told = false;
  if (!isEmpty() && d.listener) tellListener(d);
}

void View::setNeedsDisplay() {
  needsDisplay_ = true;
  // Covers the view's own drawing only. A change that moves or hides what the view holds needs the
  // form with subviews.
  ScreenDamage::add(reachOnScreen(false));
}

void View::setNeedsDisplayWithSubviews() {
  needsDisplay_ = true;
  ScreenDamage::add(reachOnScreen(true));
}

void View::setNeedsDisplayInRect(const Rect& rect) {
  needsDisplay_ = true;
  ScreenDamage::add(reachOnScreenOf(rect));
}

// Adds to `out` where the view may draw, mapped by `toScreen`. Clips and shadows of its holders
// are not known here; screenReach applies them afterwards.
void View::addReach(const AffineTransform& toScreen, bool withSubviews, bool boundsOnly, Rect& out) const {
  if (hidden_ || alpha_ <= 0) return;
  const float shadow = layer_.shadowReach();
  Rect own = toScreen.apply(boundsOnly ? bounds_ : widened(drawnBounds(), kDrawingMargin + shadow));
  if (withSubviews) {
    if (clipsToBounds_) {
      // What it holds shows only inside its bounds, and casts its shadow from there.
      own = joined(own, toScreen.apply(widened(bounds_, kDrawingMargin + shadow)));
    } else {
      Rect held;
      for (const auto& sub : subviews_)
        sub->addReach(intoSuperview(sub->bounds_, sub->transform_, sub->center_).concat(toScreen), true, false, held);
      // The shadow is cast by all the view holds, so the subviews' reach is widened by this view's
      // shadow too.
      own = joined(own, widened(held, shadow));
    }
  }
  out = joined(out, own);
}

Rect View::reachOnScreen(bool withSubviews, bool boundsOnly) const {
  return screenReach(withSubviews, boundsOnly, nullptr);
}

Rect View::reachOnScreenOf(const Rect& part) const {
  if (part.isEmpty()) return Rect();
  return screenReach(false, false, &part);
}

Rect View::screenReach(bool withSubviews, bool boundsOnly, const Rect* part) const {
  // The way up to a shown window: every holder drawn.
  std::vector<const View*> chain{this};
  for (const View* v = superview_; v; v = v->superview_) {
    // One holder that is not drawn hides all below it, so there is nothing to mark.
    if (v->hidden_ || v->alpha_ <= 0) return Rect();
    chain.push_back(v);
  }
  const View* root = chain.back();
  // Views outside a shown window have no place on the screen, and changing them marks nothing.
  if (!dynamic_cast<const Window*>(root) || root->hidden_) return Rect();
  // Each one's coordinates on the screen, from the window down.
  std::vector<AffineTransform> toScreen(chain.size());
  const Rect windowFrame = root->frame();
  toScreen.back() = AffineTransform::translation(windowFrame.x(), windowFrame.y());
  // Starts at the entry before the window, because the test lowers i before the body uses it: with
  // three in the chain, i is 1 and then 0.
  for (size_t i = chain.size() - 1; i-- > 0;) {
    const View* v = chain[i];
    toScreen[i] = intoSuperview(v->bounds_, v->transform_, v->center_).concat(toScreen[i + 1]);
  }
  Rect reach;
  if (!part)
    addReach(toScreen[0], withSubviews, boundsOnly, reach);
  else if (!hidden_ && alpha_ > 0)
    reach = toScreen[0].apply(widened(*part, kDrawingMargin + layer_.shadowReach()));
  // The holders' clips cut it; their shadows, cast by all they hold, widen it.
  for (size_t i = 1; i < chain.size() && !reach.isEmpty(); ++i) {
    const View* holder = chain[i];
    // Goes from the nearest holder outwards. In each, the clip comes before the shadow, because
    // the shadow is cast by what is left after clipping and may fall outside the holder's bounds.
    if (holder->clipsToBounds_) reach = reach.intersection(toScreen[i].apply(holder->bounds_));
    if (!boundsOnly) reach = widened(reach, holder->layer_.shadowReach());
  }
  return reach;
}

// Expects the context to be in this view's coordinates already; the loop over the subviews sets
// that up for each of them.
void View::drawHierarchy(GraphicsContext& context) {
  if (hidden_ || alpha_ <= 0) return;
  // Under a view that covers what the context shows, only the way to it is drawn: not the views before it,
  // nor its holders' own drawing.
  bool beneath = false;
  if (const View* covering = context.coveringView()) {
    if (covering == this) {
      // From here on drawing is normal again: this view, what it holds, and the views after it
      // that lie in front.
      context.setCoveringView(nullptr);
    } else if (covering->isDescendantOfView(this)) {
      beneath = true;
    } else {
      return;
    }
  }
  // A shadow falls past all the view holds; it is drawn wherever it may fall.
  const bool shadowed = layer_.shadowOpacity > 0 && !layer_.shadowColor->isClear();
  const bool shows = shadowed || context.mayDraw(drawnBounds().insetBy(-kDrawingMargin, -kDrawingMargin));
  // A view that does not clip is still walked through when its own drawing is out of the drawn
  // part, since its subviews may lie outside its bounds and within that part.
  if (!shows && clipsToBounds_ && !beneath) return;
  const bool ownDrawing = shows && !beneath;
  context.saveState();
  const bool layered = alpha_ < 1;
  // View and contents are faded as one picture. Faded one by one, overlapping parts would show
  // through each other.
  if (layered) context.beginTransparencyLayer(alpha_);
  // The layer's shadow is cast by everything the layer shows (background, content, subviews, border): they
  // are drawn as one layer that the shadow goes under.
  // A layer that fills its square casts the same shadow whatever it shows: painted from a kept copy, under
  // which the layer is drawn as any other (drawn over at once or one part after another, it comes out alike).
  bool shadowLayer = false;
  if (shadowed) {
    const Color color = layer_.shadowColor->withAlpha(layer_.shadowColor->alpha * layer_.shadowOpacity);
    const bool square = (layer_.cornerRadius <= 0 || !clipsToBounds_) && coversItself(*this);
    const auto reach = square ? drawingReach(*this) : std::nullopt;
    // When the kept copy cannot be used, the layer is drawn as a whole with the shadow set on it,
    // and has to be closed again below.
    if (!reach || !context.paintBoxShadow(bounds_, *reach, layer_.shadowOffset, layer_.shadowRadius, color)) {
      context.setShadow(layer_.shadowOffset, layer_.shadowRadius, color);
      context.beginTransparencyLayer(1);
      shadowLayer = true;
    }
  }
  const float radius = layer_.cornerRadius;
  auto addShape = [&] {
    context.beginPath();
    context.addRoundedRect(bounds_, radius);
  };
  if (ownDrawing && !backgroundColor_.isClear()) {
    context.setFillColor(backgroundColor_);
    if (radius > 0) {
      addShape();
      context.fillPath();
    } else {
      context.fillRect(bounds_);
    }
  }
  // Set after the background and before everything else, so contents, drawing, subviews and border
  // are all cut to the shape.
  if (clipsToBounds_) {
    if (radius > 0) {
      addShape();
      context.clipToPath();
    } else {
      context.clipToRect(bounds_);
    }
  }
  if (ownDrawing) {
    // The layer's contents lie over the background and under what drawRect draws.
    if (layer_.contents) context.drawImage(layer_.contents, bounds_);
    // What the drawing sets (colours, line caps, a clip) ends with it: the subviews are drawn alike whether
    // or not the view's own drawing was in the drawn part of the screen.
    context.saveState();
    drawRect(context, bounds_);
    context.restoreState();
  }
  needsDisplay_ = false;
  for (auto& sub : subviews_) {
    context.saveState();
    context.concatTransform(intoSuperview(sub->bounds_, sub->transform_, sub->center_));
    sub->drawHierarchy(context);
    context.restoreState();
  }
  if (shows && layer_.borderWidth > 0 && !layer_.borderColor->isClear()) {
    // A stroke lies half on each side of its path. Inset by half its width, a border of 2 stays
    // wholly within the bounds, and a corner radius of 8 becomes 7 along the path.
    const float inset = layer_.borderWidth / 2;
    context.setStrokeColor(layer_.borderColor);
    context.setLineWidth(layer_.borderWidth);
    context.beginPath();
    context.addRoundedRect(bounds_.insetBy(inset, inset), std::max(0.0f, radius - inset));
    context.strokePath();
  }
  // Closed in the reverse order of opening: the shadow's layer lies inside the one for the alpha,
  // and both inside the saved state.
  if (shadowLayer) context.endTransparencyLayer();
  if (layered) context.endTransparencyLayer();
  context.restoreState();
}

std::shared_ptr<Image> View::snapshotImage() { return renderViewToImage(*this); }

// The same mapping as intoSuperview, for one point. With the bounds (0, 100, 50, 50) and the
// centre (25, 25), the point (10, 120) becomes (10, 20).
Point View::toSuperview(Point p) const {
  Point q{p.x - bounds_.midX(), p.y - bounds_.midY()};
  if (!transform_.isIdentity()) q = transform_.apply(q);
  return Point{q.x + center_.x, q.y + center_.y};
}

// Undoes toSuperview step by step in reverse, which needs a transform that has an inverse.
Point View::fromSuperview(Point p) const {
  Point q{p.x - center_.x, p.y - center_.y};
  if (!transform_.isIdentity()) q = transform_.inverted().apply(q);
  return Point{q.x + bounds_.midX(), q.y + bounds_.midY()};
}

namespace {
const View* rootOf(const View* v) {
  while (v->superview()) v = v->superview();
  return v;
}
}  // namespace

// Up to the topmost view and into the screen, then down again: views in different windows convert through
// the screen.
Point View::convertPointToView(Point point, const View* view) const {
  Point p = point;
  const View* v = this;
  for (; v->superview_; v = v->superview_) p = v->toSuperview(p);
  // A null view stands for the top of this view's own tree, so the answer is then in the root's
  // coordinates.
  const View* target = view ? view : v;
  if (rootOf(target) != v) {
    // The root's superview coordinates are the screen's, so this step leaves the tree and the
    // target's way down starts from its own root.
    p = v->toSuperview(p);
    return target->convertPointFromScreen(p);
  }
  // Same tree: down from the root to the target.
  std::vector<const View*> chain;
  // The root itself stays out of the chain, as the point is already in its coordinates.
  for (const View* t = target; t != v; t = t->superview_) chain.push_back(t);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
  return p;
}

Point View::convertPointFromScreen(Point p) const {
  std::vector<const View*> chain;
  // Here the root belongs in the chain: its step takes the point from the screen into the window.
  for (const View* t = this; t; t = t->superview_) chain.push_back(t);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
  return p;
}

Point View::convertPointFromView(Point point, const View* view) const {
  const View* source = view ? view : rootOf(this);
  return source->convertPointToView(point, this);
}

Rect View::convertRectToView(const Rect& rect, const View* view) const {
  // Under a turn the corners no longer form an upright rectangle, so the box around all four is
  // answered. Converting there and back may therefore give a larger one.
  Point p[4] = {convertPointToView(Point{rect.minX(), rect.minY()}, view),
                convertPointToView(Point{rect.maxX(), rect.minY()}, view),
                convertPointToView(Point{rect.minX(), rect.maxY()}, view),
                convertPointToView(Point{rect.maxX(), rect.maxY()}, view)};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (auto& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const {
  const View* source = view ? view : rootOf(this);
  return source->convertRectToView(rect, this);
}

bool View::pointInside(Point point, const Event*) const { return bounds_.contains(point); }

View* View::hitTest(Point point, const Event* event) {
  // Stricter than drawing, which stops only at an alpha of 0: a view at 0.005 is drawn but takes
  // no touch.
  if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01f) return nullptr;
  // Comes before the subviews, so one that sticks out of its holder gets no touch there, even
  // where it can be seen.
  if (!pointInside(point, event)) return nullptr;
  // From front to back: of overlapping subviews, the one drawn on top is hit.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    auto sub = *it;  // keep it while testing
    if (View* hit = sub->hitTest(sub->fromSuperview(point), event)) return hit;
  }
  return this;
}

bool View::isFirstResponder() const {
  const Window* w = window_ ? window_ : dynamic_cast<const Window*>(this);
  return w && w->firstResponder() == this;
}

bool View::becomeFirstResponder() {
  if (!checkMainThread("View::becomeFirstResponder")) return false;
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || !window_) return false;
  if (View* current = window_->firstResponder()) {
    // The present responder may refuse, and then keeps its place; this view is not set.
    if (!current->resignFirstResponder()) return false;
  }
  window_->setFirstResponder(this);
  return true;
}

bool View::resignFirstResponder() {
  if (!canResignFirstResponder()) return false;
  if (isFirstResponder()) window_->setFirstResponder(nullptr);
  // Also true for a view that was not first responder: there was nothing left to give up.
  return true;
}

// Skips canResignFirstResponder; endEditing uses it when the polite request has been refused.
void View::forceResignFirstResponder() {
  if (isFirstResponder()) window_->setFirstResponder(nullptr);
}

bool View::endEditing(bool force) {
  Window* w = window_ ? window_ : dynamic_cast<Window*>(this);
  if (!w) return true;
  View* fr = w->firstResponder();
  // True means that no editing goes on under this view, whether or not any had to be ended.
  if (!fr || !fr->isDescendantOfView(this)) return true;
  if (fr->resignFirstResponder()) return true;
  if (force) {
    auto keep = fr->sharedFromThis();  // an input that ends its editing tells its delegate
    fr->forceResignFirstResponder();
    return true;
  }
  return false;
}

// Asks about flags and the tree alone: a view outside the screen's area or behind another one
// still counts as shown.
bool View::isShownOnScreen() const {
  const View* v = this;
  for (;; v = v->superview_) {
    if (v->hidden_ || v->alpha_ <= 0) return false;
    if (!v->superview_) break;
  }
  return dynamic_cast<const Window*>(v) != nullptr;
}

void View::setObservesShown(bool observes) {
  // Repeated calls change nothing, so an observer stands in the list at most once.
  if (observesShown_ == observes) return;
  observesShown_ = observes;
  auto& observers = shownObservers();
  if (observes)
    observers.push_back(this);
  else
    observers.erase(std::remove(observers.begin(), observers.end(), this), observers.end());
}

void View::tellShownObservers() {
  if (shownObservers().empty()) return;
  // An observer told may stop observing, or end another's life: each is looked for again before it is told.
  const std::vector<View*> told = shownObservers();
  for (View* v : told) {
    const auto& now = shownObservers();
    // Only observers in this view's subtree are told, the view itself included; a change here
    // cannot affect the others.
    if (std::find(now.begin(), now.end(), v) == now.end() || !v->isDescendantOfView(this)) continue;
    v->shownMayHaveChanged();
  }
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  if (!recognizer) return;
  // A recognizer serves one view at a time. It is taken from the old one first, as that removal
  // clears its view.
  if (View* old = recognizer->view()) old->removeGestureRecognizer(recognizer.get());
  recognizers_.push_back(recognizer);
  recognizer->setView(this);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
  auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [&](auto& r) { return r.get() == recognizer; });
  if (it == recognizers_.end()) return;
  // Keeps the recognizer alive after the erase, so that its link to the view can still be cleared.
  auto keep = *it;
  recognizers_.erase(it);
  keep->setView(nullptr);
}

Responder* View::nextResponder() const {
  // A controller's view hands on to its controller, and other views to their superview.
  if (controller_) return controller_;
  return superview_;
}

void View::noteAnimatedChange(const char* property) { Animations::noteChange(*this, property); }

// ---- Layer ----

bool Layer::masksToBounds() const { return view_.clipsToBounds(); }
float Layer::shadowReach() const {
  if (shadowOpacity <= 0 || shadowColor->isClear()) return 0;
  // One distance for all four sides, so the larger offset counts: a radius of 4 with an offset of
  // (0, 2) gives 12 + 2 = 14.
  return 3 * shadowRadius + std::max(std::fabs(shadowOffset->width), std::fabs(shadowOffset->height));
}
void Layer::setMasksToBounds(bool masks) { view_.setClipsToBounds(masks); }
void Layer::removeAllAnimations() { Animations::endAnimationsOfView(view_); }
void Layer::addAnimation(const std::shared_ptr<Transition>& transition, const std::string& key) {
  Animations::runTransition(view_, transition, key);
}

// ---- Window ----

struct Window::ActiveTouch {
  std::shared_ptr<Touch> touch;
  // Weak, so a recognizer that dies during the touch is simply passed over.
  std::vector<std::weak_ptr<GestureRecognizer>> recognizers;
  // Once set, the view hears no more of this touch, while the recognizers go on receiving it.
  bool viewCancelled = false;
};

Window::Window() : Window(Screen::mainScreen().bounds()) {}

Window::Window(const Rect& frame) : View(frame) {
  // A window starts out hidden; it is in the list from here on, but windows() leaves it out until
  // it has been shown.
  View::setHidden(true);
  windowList().all.push_back(this);
}

Window::~Window() {
  // Marked while the window still knows its frame, so that what lay beneath it is drawn again.
  if (!isHidden() && shownOrder_) ScreenDamage::add(frame());
  if (observesStatusBar_) NotificationCenter::defaultCenter().removeObserver(this);
  // What may still reach the window goes while the window is whole: the controllers first (a screen that
  // goes resigns its first responder through the window), then the views' link to it. Once this body has
  // run, the window's members are gone, and the views would only be released by the view part of it.
  root_.reset();
  const std::vector<std::shared_ptr<View>> subviews = subviews_;
  for (const auto& sub : subviews) sub->setWindowRecursively(nullptr);
  firstResponder_.reset();
  auto& list = windowList();
  list.all.erase(std::remove(list.all.begin(), list.all.end(), this), list.all.end());
  if (list.key == this) list.key = nullptr;
}

void Window::makeKeyAndVisible() {
  setHidden(false);
  setNeedsDisplayWithSubviews();  // raised over the windows of its level
  // A new, higher number each time puts the window in front of the others of its level, even if it
  // was visible before.
  shownOrder_ = windowList().nextShown++;
  makeKeyWindow();
  setNeedsLayout();
}

void Window::setWindowLevel(float level) {
  if (level_ == level) return;
  level_ = level;
  setNeedsDisplayWithSubviews();
}

void Window::makeKeyWindow() {
  Window* const previous = windowList().key;
  if (previous == this) return;
  // Changed before anyone is told, so that an observer asking isKeyWindow() gets the new answer.
  windowList().key = this;
  // What draws only in the key window (a caret) stops in the window that gave it up and starts in this one.
  if (previous) previous->tellShownObservers();
  tellShownObservers();
}

bool Window::isKeyWindow() const { return windowList().key == this; }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  if (root_ == controller) return;
  // Asks first whether the view is loaded, so that the old controller need not load a view just to
  // have it removed.
  if (root_ && root_->isViewLoaded()) root_->view()->removeFromSuperview();
  root_ = std::move(controller);
  if (!root_) return;
  auto view = root_->view();
  Rect app = Screen::mainScreen().applicationFrame();
  view->setFrame(app);
  view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  // The appearance begins before the view enters the window and ends after it, so the hooks run by
  // addSubview fall between the two.
  root_->beginAppearanceTransition(true, false);
  addSubview(view);
  root_->endAppearanceTransition();
  // The root screen's view keeps filling the application frame as the status bar shows and hides.
  if (!observesStatusBar_) {
    // Registered once per window. The block reads root_ when it runs, so it serves later
    // controllers too, and the destructor takes it out.
    observesStatusBar_ = true;
    NotificationCenter::defaultCenter().addObserver(this, kApplicationDidChangeStatusBarFrameNotification,
                                                    [this](const Notification&) {
                                                      if (root_ && root_->isViewLoaded())
                                                        root_->view()->setFrame(Screen::mainScreen().applicationFrame());
                                                    });
  }
}

View* Window::firstResponder() const {
  auto v = firstResponder_.lock();
  // The window holds its responder weakly: the pointer is null once the view has died, and
  // otherwise lasts only as long as others hold the view.
  return v.get();
}

void Window::setFirstResponder(View* view) {
  if (!view) {
    firstResponder_.reset();
    return;
  }
  auto self = view->sharedFromThis();
  firstResponder_ = self;
}

std::vector<Window*> Window::windows() {
  std::vector<Window*> out;
  for (Window* w : windowList().all)
    if (!w->isHidden() && w->shownOrder_) out.push_back(w);
  // From back to front: by level, then by when each was shown. A window of level 1 comes after all
  // those of level 0, however late these were shown.
  std::stable_sort(out.begin(), out.end(), [](Window* a, Window* b) {
    if (a->level_ != b->level_) return a->level_ < b->level_;
    return a->shownOrder_ < b->shownOrder_;
  });
  return out;
}

Window* Window::keyWindow() { return windowList().key; }

void Window::layoutAll() {
  for (Window* w : windows()) w->layoutTree();
}

void Window::dispatch(const std::shared_ptr<Touch>& touch, TouchPhase phase) {
  std::shared_ptr<ActiveTouch> active;
  for (auto& a : touches_)
    if (a->touch == touch) active = a;
  if (!active) return;
  touch->phase = phase;
  touch->timestamp = static_cast<double>(Clock::current().monotonicMicros()) / 1e6;
  Event event;
  for (auto& a : touches_) event.allTouches.push_back(a->touch);
  event.timestamp = touch->timestamp;
  // Recognisers see the touch first.
  for (auto& weak : active->recognizers) {
    auto r = weak.lock();
    if (!r || !r->isEnabled()) continue;
    r->handleTouch(*touch, event, active->recognizers);
  }
  auto view = touch->view.lock();
  // Read after all the recognizers have seen this phase, so one that recognizes just now already
  // keeps the event from the view.
  bool cancelNow = false;
  for (auto& weak : active->recognizers) {
    auto r = weak.lock();
    if (r && r->hasRecognized() && r->cancelsTouchesInView()) cancelNow = true;
  }
  if (view && !active->viewCancelled) {
    TouchSet set{touch};
    if (cancelNow) {
      active->viewCancelled = true;
      // On Began the view has not heard of the touch yet, so there is nothing to cancel for it.
      if (phase != TouchPhase::Began) view->touchesCancelled(set, event);
    } else {
      switch (phase) {
        case TouchPhase::Began: view->touchesBegan(set, event); break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: view->touchesMoved(set, event); break;
        case TouchPhase::Ended: view->touchesEnded(set, event); break;
        case TouchPhase::Cancelled: view->touchesCancelled(set, event); break;
      }
    }
  }
}

void Window::touchDown(int finger, Point point) {
  if (!checkMainThread("Window::touchDown")) return;
  // A finger that is already down is not counted twice.
  for (auto& a : touches_)
    if (a->touch->identifier == finger) return;
  auto touch = std::make_shared<Touch>();
  touch->identifier = finger;
  // Both places are the same at first, so the touch starts without any movement.
  touch->locationInWindow = touch->previousLocationInWindow = point;
  touch->window = this;
  Event probe;
  View* hit = hitTest(point, &probe);
  // A view with exclusive touch takes no second finger, and takes none while another view is touched.
  if (hit && !touches_.empty()) {
    for (auto& a : touches_) {
      auto other = a->touch->view.lock();
      // The touch is still kept in the list without a view or recognizers, so that its later moves
      // and its end are matched and do nothing.
      if (other && other.get() != hit && (other->isExclusiveTouch() || hit->isExclusiveTouch())) hit = nullptr;
    }
  }
  if (hit) touch->view = hit->sharedFromThis();
  auto active = std::make_shared<ActiveTouch>();
  active->touch = touch;
  // Collected once for the whole touch, from the hit view outwards. The hit view is asked about
  // every recognizer, those of its holders included.
  for (View* v = hit; v; v = v->superview()) {
    for (auto& r : v->gestureRecognizers()) {
      if (!r->isEnabled()) continue;
      if (r->delegate() && !r->delegate()->gestureRecognizerShouldReceiveTouch(*r, *touch)) continue;
      if (!hit->gestureRecognizerShouldBegin(*r)) continue;
      active->recognizers.push_back(r);
    }
  }
  // Must come before the dispatch, which looks the touch up in this list and returns if it is not
  // there.
  touches_.push_back(active);
  dispatch(touch, TouchPhase::Began);
}

void Window::touchMove(int finger, Point point) {
  for (auto& a : touches_) {
    if (a->touch->identifier != finger) continue;
    auto touch = a->touch;
    // The old place is saved before the new one is written; the difference of the two is the
    // movement.
    touch->previousLocationInWindow = touch->locationInWindow;
    touch->locationInWindow = point;
    dispatch(touch, TouchPhase::Moved);
    return;
  }
}

void Window::touchUp(int finger, Point point) {
  for (auto it = touches_.begin(); it != touches_.end(); ++it) {
    if ((*it)->touch->identifier != finger) continue;
    auto active = *it;
    active->touch->previousLocationInWindow = active->touch->locationInWindow;
    active->touch->locationInWindow = point;
    dispatch(active->touch, TouchPhase::Ended);
    // Searched again, since handlers run by the dispatch may have changed the list and made `it`
    // invalid.
    touches_.erase(std::find(touches_.begin(), touches_.end(), active));
    // Told only once the touch has left the list and every handler has seen its end.
    for (auto& weak : active->recognizers)
      if (auto r = weak.lock()) r->touchSequenceEnded(*active->touch);
    return;
  }
}

void Window::touchCancel(int finger) {
  for (auto it = touches_.begin(); it != touches_.end(); ++it) {
    if ((*it)->touch->identifier != finger) continue;
    auto active = *it;
    // The touch keeps its last place, as a cancel brings no new one.
    dispatch(active->touch, TouchPhase::Cancelled);
    touches_.erase(std::find(touches_.begin(), touches_.end(), active));
    for (auto& weak : active->recognizers)
      if (auto r = weak.lock()) r->touchSequenceEnded(*active->touch);
    return;
  }
}

void Window::cancelTouchesOfView(View* view, GestureRecognizer*) {
  for (auto& a : touches_) {
    auto v = a->touch->view.lock();
    if (!v || a->viewCancelled || !(v.get() == view || v->isDescendantOfView(view))) continue;
    // Set before the view is told, so that a call coming back here does not cancel it twice. The
    // touch stays in the list until its finger lifts or is cancelled.
    a->viewCancelled = true;
    Event event;
    event.allTouches.push_back(a->touch);
    a->touch->phase = TouchPhase::Cancelled;
    v->touchesCancelled(TouchSet{a->touch}, event);
  }
}

// ---- Screen ----

Screen& Screen::mainScreen() { return SharedObject<Screen>::get("platform.Screen"); }
void Screen::resetSharedObject() { SharedObject<Screen>::reset(); }

Screen::Screen() {
  Value screen = Configuration::sharedObject().section("screen");
  // Each value is taken on its own: one that is absent or not a number leaves the default
  // standing.
  if (screen["height"].isNumber()) size_.height = static_cast<float>(screen["height"].asDouble());
  if (screen["width"].isNumber()) size_.width = static_cast<float>(screen["width"].asDouble());
  if (screen["scale"].isNumber()) scale_ = static_cast<float>(screen["scale"].asDouble());
}

Rect Screen::statusBarFrame() const {
  float h = static_cast<float>(Application::sharedApplication().statusBarHeight());
  return Rect(0, 0, size_.width, h);
}

Rect Screen::applicationFrame() const {
  float h = statusBarFrame().height();
  // The rest of the screen below the status bar: with a height of 480 and a bar of 20, it starts
  // at 20 and is 460 high.
  return Rect(0, h, size_.width, size_.height - h);
}

}  // namespace platform
