/*
 * Works from a snapshot of the view tree: a walk over the windows lists the views with a visible
 * part in drawing order, and finding, reachability and cover tests read that list. A touch action
 * asks whyUnreachable first, turns a screen point into the window's own coordinates, sends the
 * touches there and runs the main loop between them, so that handlers and timers act as the manual
 * clock moves. Failures go through fail(), which keeps the reason and returns false. Settling runs
 * work that is ready, then decides whether to end a transition early, jump the clock or wait in
 * real time, depending on what other threads and peers still owe.
 */
#include "testing/screen/ScreenDriver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>

#include "platform/core/InFlight.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/ScreenTouches.h"
#include "platform/ui/Ticker.h"

namespace kivotest {

using platform::Point;
using platform::Rect;
using platform::View;
using platform::Window;

namespace {

// One entry of a snapshot. The view is not owned and the rectangle is not updated, so a list of
// these is to be used up before the loop runs again or the tree changes.
struct Seen {
  View* view;
  Rect rect;      // visible part, screen coordinates
  float alpha;    // with the ancestors'
  size_t order;   // drawing order
};

// Converting to no view gives coordinates within the topmost ancestor, so that ancestor's own
// frame origin is added. Bounds that convert to (10, 20) in a window placed at (0, 44) end up at
// (10, 64). Nothing is clipped here.
Rect screenRectOf(const View* v) {
  Rect r = v->convertRectToView(v->bounds(), nullptr);
  const View* root = v;
  while (root->superview()) root = root->superview();
  Rect f = root->frame();
  return r.offsetBy(f.x(), f.y());
}

// Adds a parent before its children and earlier siblings before later ones, so a higher index
// means drawn later, on top. The cover tests in screenText, showingThrough and shownParts rest on
// this order.
void collect(View* v, Rect clip, float alpha, std::vector<Seen>& out) {
  // Leaves out the whole subtree. The limit is on the view's own alpha, not on the product: three
  // nested views of 0.2 are all listed, the innermost with about 0.008.
  if (v->isHidden() || v->alpha() <= 0.01f) return;
  alpha *= v->alpha();
  Rect r = screenRectOf(v);
  Rect visible = r.intersection(clip);
  if (!visible.isEmpty()) out.push_back(Seen{v, visible, alpha, out.size()});
  // Children of a view that does not clip may show outside it, so they get the clip their parent
  // got. For the same reason only a clipping view with no visible part ends the walk; another may
  // have visible children though it has no entry itself.
  Rect childClip = v->clipsToBounds() ? visible : clip;
  if (v->clipsToBounds() && visible.isEmpty()) return;
  auto subs = v->subviews();
  for (auto& s : subs) collect(s.get(), childClip, alpha, out);
}

// Lists the visible views, or those within `inside` when it is given. The filter comes after the
// full walk, so clips and alpha from ancestors outside `inside` still count.
std::vector<Seen> seenViews(View* inside) {
  // What the screen shows is laid out first.
  Window::layoutAll();
  std::vector<Seen> out;
  Rect screen = platform::Screen::mainScreen().bounds();
  for (Window* w : Window::windows()) collect(w, screen, 1, out);
  if (!inside) return out;
  std::vector<Seen> filtered;
  for (auto& s : out)
    if (s.view->isDescendantOfView(inside)) filtered.push_back(s);
  return filtered;
}

// Whether a view hides what lies under it.
bool coversBelow(const Seen& s) {
  // The alpha is the product with the ancestors', so a solid background inside a view at 0.9
  // covers nothing. Only opacity is judged here; callers test whether the rectangle is large
  // enough.
  if (s.alpha < 0.99f) return false;
  const platform::Color& bg = s.view->backgroundColor();
  if (bg.pattern || bg.alpha >= 0.99f) return true;
  // An image view with a picture counts as opaque over its whole rectangle, whatever the pixels
  // are.
  if (auto* iv = dynamic_cast<platform::ImageView*>(s.view)) return iv->displayedImage() != nullptr;
  return false;
}

// Views on one branch of the tree are not taken as covers of each other. Siblings and what they
// contain are.
bool related(const View* a, const View* b) { return a->isDescendantOfView(b) || b->isDescendantOfView(a); }

// Names a view in messages by its class and first visible text only, such as Button 'OK'.
std::string label(const View* v) {
  std::string name = v->className();
  auto texts = v->visibleTexts();
  if (!texts.empty()) name += " '" + texts.front() + "'";
  return name;
}

// Splits UTF-8 by the length its lead byte announces: 0xC3 starts two bytes, 0xF0 four. The text
// must start on a lead byte. A sequence cut off at the end is taken as far as it goes, and a step
// is at least one byte, so the loop ends. A flag emoji is two code points and gives two entries.
std::vector<std::string> codePoints(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    n = std::min(n, text.size() - i);
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

ScreenDriver::ScreenDriver() = default;

// Returns false so that callers can fail in one statement. A later success does not clear the
// message, so lastError() only means something right after a call that returned false.
bool ScreenDriver::fail(const std::string& why) {
  error_ = why;
  return false;
}

std::vector<View*> ScreenDriver::visibleViews(View* inside) const {
  std::vector<View*> out;
  for (auto& s : seenViews(inside)) out.push_back(s.view);
  return out;
}

// The whole text must match: "Save" does not find "Save all". Visible means inside the clips and
// the screen, so a view under another can be returned; whyUnreachable is what notices the cover.
View* ScreenDriver::findByText(const std::string& text, View* inside) const {
  // The topmost match wins: what the user sees in front.
  auto views = visibleViews(inside);
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    for (auto& t : (*it)->visibleTexts())
      if (t == text) return *it;
  }
  return nullptr;
}

View* ScreenDriver::findByTag(int tag, View* inside) const {
  auto views = visibleViews(inside);
  // Goes from the last drawn to the first, so of two views with the same tag the one in front is
  // returned.
  for (auto it = views.rbegin(); it != views.rend(); ++it)
    if ((*it)->tag() == tag) return *it;
  return nullptr;
}

View* ScreenDriver::findByAccessibilityLabel(const std::string& label, View* inside) const {
  auto views = visibleViews(inside);
  for (auto it = views.rbegin(); it != views.rend(); ++it)
    if ((*it)->accessibilityLabel() == label) return *it;
  return nullptr;
}

Window* ScreenDriver::windowForPoint(Point p) const { return platform::windowTakingTouchAt(p); }

// Looks for the most telling reason first: the state of the view and its ancestors, then whether
// any part is on the screen, then what a touch would really hit. Only one point is tried, so a
// view whose middle is covered counts as unreachable even if its edges are free.
std::string ScreenDriver::whyUnreachable(View* view) const {
  if (!view) return "no such view";
  if (!view->window()) return label(view) + " is not in a window";
  for (View* v = view; v; v = v->superview()) {
    if (v->isHidden()) return label(view) + " is hidden" + (v == view ? "" : " (inside a hidden " + v->className() + ")");
    if (v->alpha() < 0.01f) return label(view) + " is transparent";
    // Ancestors are included, so anything inside a disabled control is refused as well.
    if (auto* c = dynamic_cast<platform::Control*>(v); c && !c->isEnabled()) return label(view) + " is disabled";
    // The view's own flag is not a reason to refuse: a label that takes no touches may sit in a
    // button that does. The hit test below decides that case.
    if (v != view && !v->isUserInteractionEnabled()) return label(view) + " is inside " + v->className() + " that takes no touches";
  }
  Rect visible;
  bool found = false;
  for (auto& s : seenViews(nullptr)) {
    if (s.view == view) {
      visible = s.rect;
      found = true;
    }
  }
  if (!found || visible.isEmpty()) return label(view) + " is off the screen";
  // The middle of the visible part, not of the whole frame: a row from 440 to 540 that is cut off
  // at 480 is tried at 460.
  Point p{visible.midX(), visible.midY()};
  Window* w = windowForPoint(p);
  if (!w) return label(view) + " takes no touches";
  // hitTest works in the window's own coordinates, so the window's origin is taken off the screen
  // point.
  View* hit = w->hitTest(Point{p.x - w->frame().x(), p.y - w->frame().y()}, nullptr);
  if (!hit) return label(view) + " takes no touches";
  if (hit == view || hit->isDescendantOfView(view)) return "";
  // A touch that reaches an ancestor (a label inside a button) is the user's touch on it.
  if (view->isDescendantOfView(hit)) return "";
  return label(view) + " is covered by " + label(hit);
}

// Moves the manual clock by `seconds`, then runs what is ready. advance(0) leaves the clock alone
// and only lets the work set off by the last touch finish before the next one.
void ScreenDriver::advance(double seconds) {
  if (seconds > 0) platform::RunLoop::main().runForSeconds(seconds);
  platform::RunLoop::main().runUntilIdle();
}

// Sends one finger's whole touch, with `from` and `to` in screen points. With no steps it is a
// down and an up at one place, and `seconds` is not used. A drag of 100 points over 0.5 s in 10
// steps moves 10 points every 0.05 s, so recognisers see 200 points a second. The window's origin
// is read once, so a window that moves meanwhile does not shift the path.
bool ScreenDriver::touchSequence(Window* window, Point from, Point to, double seconds, int steps, double holdSeconds) {
  // Numbers are not used twice by a driver, so this touch cannot be mixed up with the finger that
  // press() is holding down.
  const int finger = nextFinger_++;
  Point origin = window->frame().origin;
  auto local = [&](Point p) { return Point{p.x - origin.x, p.y - origin.y}; };
  // Handlers run between the touches and may close the window; this reference keeps it alive until
  // the finger is up.
  auto keep = std::static_pointer_cast<Window>(window->sharedFromThis());
  window->touchDown(finger, local(from));
  advance(0);
  Point last = from;
  for (int i = 1; i <= steps; ++i) {
    // The clock moves before the finger does, so the first move already comes one step after the
    // down and a speed can be worked out from it.
    advance(seconds / steps);
    float k = static_cast<float>(i) / static_cast<float>(steps);
    last = Point{from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k};
    window->touchMove(finger, local(last));
    advance(0);
  }
  // Resting comes after the last move. Taps and long presses use it for their length; a drag
  // passes 0 and so lifts at the speed of its last move.
  if (holdSeconds > 0) advance(holdSeconds);
  window->touchUp(finger, local(last));
  advance(0);
  return true;
}

bool ScreenDriver::tap(View* view) {
  std::string why = whyUnreachable(view);
  if (!why.empty()) return fail("cannot tap: " + why);
  Rect r;
  // Takes the same visible part that whyUnreachable tested, so the tap lands on the point found
  // reachable.
  for (auto& s : seenViews(nullptr))
    if (s.view == view) r = s.rect;
  return tapAt(Point{r.midX(), r.midY()});
}

bool ScreenDriver::tap(const std::string& text) {
  View* v = findByText(text);
  if (!v) return fail("cannot tap: no visible \"" + text + "\"");
  return tap(v);
}

// Takes a screen point and does not ask which view is there: whatever the window finds gets the
// touch. Down and up are 0.05 s apart on the clock, with no move between.
bool ScreenDriver::tapAt(Point p) {
  Window* w = windowForPoint(p);
  if (!w) return fail("cannot tap: nothing takes a touch at " + platform::describe(p));
  return touchSequence(w, p, p, 0, 0, 0.05);
}

bool ScreenDriver::tapInPage(platform::WebView* web, const std::string& text) {
  if (!web) return fail("no web view");
  std::string why = whyUnreachable(web);
  if (!why.empty()) return fail("cannot tap in the page: " + why);
  auto frame = web->frameOfControl(text);
  if (!frame) return fail("the page shows no link or button \"" + text + "\"");
  const Rect shown = web->bounds();
  // Compares heights only, so a control cut off at the top or bottom is scrolled to and one
  // outside sideways is not.
  if (frame->minY() < shown.minY() || frame->maxY() > shown.maxY()) {
    auto* scroll = web->scrollView();
    const Point offset = scroll->contentOffset();
    // Brings the control's middle to the middle of the web view. With an offset of 100, a control
    // at 900 and the view's middle at 200, the new offset is 100 + 900 - 200 = 800. Near the ends
    // of the page scrollTo limits the offset, so the control may stop off the middle.
    if (!scrollTo(scroll, Point{offset.x, offset.y + frame->midY() - shown.midY()})) return false;
    // The frame moved with the page, so the earlier one is stale and is asked for again.
    frame = web->frameOfControl(text);
    if (!frame) return fail("the page lost \"" + text + "\" while scrolling");
  }
  return tapAt(web->convertPointToView(Point{frame->midX(), frame->midY()}, nullptr));
}

// The finger rests at one point for `seconds` of the clock, during which the timers of recognisers
// fall due.
bool ScreenDriver::longPress(View* view, double seconds) {
  std::string why = whyUnreachable(view);
  if (!why.empty()) return fail("cannot press: " + why);
  Rect r = screenRectOf(view).intersection(platform::Screen::mainScreen().bounds());
  Point p{r.midX(), r.midY()};
  Window* w = windowForPoint(p);
  if (!w) return fail("cannot press: nothing takes a touch there");
  return touchSequence(w, p, p, 0, 0, seconds);
}

// One finger at a time can be held. The checks come before held_ is filled, so a failed press
// leaves no finger down and needs no lift(). Other gestures may run meanwhile, since they take
// their own finger numbers.
bool ScreenDriver::press(View* view) {
  if (held_) return fail("cannot press: a finger is already down");
  std::string why = whyUnreachable(view);
  if (!why.empty()) return fail("cannot press: " + why);
  Rect r = screenRectOf(view).intersection(platform::Screen::mainScreen().bounds());
  Point p{r.midX(), r.midY()};
  Window* w = windowForPoint(p);
  if (!w) return fail("cannot press: nothing takes a touch there");
  Point origin = w->frame().origin;
  // Shares ownership of the window, which the test may close before lift(). The place is kept in
  // the window's coordinates, so the finger goes up where it went down there even if the window
  // has moved.
  held_ = Held{std::static_pointer_cast<Window>(w->sharedFromThis()), nextFinger_++, Point{p.x - origin.x, p.y - origin.y}};
  w->touchDown(held_->finger, held_->at);
  advance(0);
  return true;
}

bool ScreenDriver::lift() {
  if (!held_) return fail("cannot lift: no finger is down");
  // held_ is emptied before the touch goes up, so while the handlers run no finger counts as held
  // any more.
  Held held = std::move(*held_);
  held_.reset();
  held.window->touchUp(held.finger, held.at);
  advance(0);
  return true;
}

// Only the starting point has to be reachable; the path may leave the view. At least one step is
// made, as without a move the touch would end where it began.
bool ScreenDriver::drag(View* view, float dx, float dy, double seconds, int steps) {
  std::string why = whyUnreachable(view);
  if (!why.empty()) return fail("cannot drag: " + why);
  Rect r = screenRectOf(view).intersection(platform::Screen::mainScreen().bounds());
  Point p{r.midX(), r.midY()};
  Window* w = windowForPoint(p);
  if (!w) return fail("cannot drag: nothing takes a touch there");
  return touchSequence(w, p, Point{p.x + dx, p.y + dy}, seconds, std::max(1, steps), 0);
}

// The fingers stay level and at equal distances from the centre. For scale 2 and a start of 100
// points, each is 50 from the centre at first, 75 halfway and 100 at the end, 200 apart. Only the
// centre is tested for reach, and both fingers go to the window found there.
bool ScreenDriver::pinch(View* view, float scale, float startDistance, double seconds, int steps) {
  std::string why = whyUnreachable(view);
  if (!why.empty()) return fail("cannot pinch: " + why);
  Rect r = screenRectOf(view).intersection(platform::Screen::mainScreen().bounds());
  Point c{r.midX(), r.midY()};
  Window* w = windowForPoint(c);
  if (!w) return fail("cannot pinch: nothing takes a touch there");
  auto keep = std::static_pointer_cast<Window>(w->sharedFromThis());
  Point origin = w->frame().origin;
  const int first = nextFinger_++, second = nextFinger_++;
  auto at = [&](float half, float sign) { return Point{c.x + sign * half - origin.x, c.y - origin.y}; };
  steps = std::max(1, steps);
  // No loop work runs between the two downs, so the gesture starts with both fingers at the same
  // clock time.
  w->touchDown(first, at(startDistance / 2, -1));
  w->touchDown(second, at(startDistance / 2, 1));
  advance(0);
  float half = startDistance / 2;
  for (int i = 1; i <= steps; ++i) {
    advance(seconds / steps);
    float k = static_cast<float>(i) / static_cast<float>(steps);
    half = startDistance / 2 * (1 + (scale - 1) * k);
    w->touchMove(first, at(half, -1));
    w->touchMove(second, at(half, 1));
    advance(0);
  }
  // `half` still holds the distance of the last move, so the fingers lift where they are without a
  // jump.
  w->touchUp(first, at(half, -1));
  w->touchUp(second, at(half, 1));
  advance(0);
  return true;
}

// Offsets are from the middle of the view's on-screen part. Five pairs over 0.5 s make four steps
// of 0.125 s. A single pair puts both fingers down and lifts them again at once, with no move.
bool ScreenDriver::twoFingers(View* view, const std::vector<FingerPair>& path, double seconds, int liftFirstAfter) {
  std::string why = whyUnreachable(view);
  if (!why.empty()) return fail("cannot touch with two fingers: " + why);
  if (path.empty()) return fail("cannot touch with two fingers: no positions given");
  Rect r = screenRectOf(view).intersection(platform::Screen::mainScreen().bounds());
  Point c{r.midX(), r.midY()};
  Window* w = windowForPoint(c);
  if (!w) return fail("cannot touch with two fingers: nothing takes a touch there");
  auto keep = std::static_pointer_cast<Window>(w->sharedFromThis());
  Point origin = w->frame().origin;
  auto at = [&](Point offset) { return Point{c.x + offset.x - origin.x, c.y + offset.y - origin.y}; };
  const int first = nextFinger_++, second = nextFinger_++;
  w->touchDown(first, at(path[0].first));
  w->touchDown(second, at(path[0].second));
  advance(0);
  bool firstDown = true;
  // This is 0 for a single pair, but the loop that divides by it then does not run.
  const size_t steps = path.size() - 1;
  for (size_t i = 1; i < path.size(); ++i) {
    advance(seconds / static_cast<double>(steps));
    if (firstDown) w->touchMove(first, at(path[i].first));
    w->touchMove(second, at(path[i].second));
    advance(0);
    // Steps count from 1, so the default 0 does not match and the first finger stays down to the
    // end; a number past the last step does the same. The lift follows both moves of its step, and
    // the first finger's later positions are ignored.
    if (firstDown && static_cast<int>(i) == liftFirstAfter) {
      w->touchUp(first, at(path[i].first));
      firstDown = false;
      advance(0);
    }
  }
  if (firstDown) w->touchUp(first, at(path.back().first));
  w->touchUp(second, at(path.back().second));
  advance(0);
  return true;
}

// Growing text views and search bars wrap the real input, so that one is returned. Gives null for
// null and for a view that takes no text, which callers turn into a message or a fallback.
platform::TextInputTraits* ScreenDriver::inputOf(View* view) const {
  if (auto* g = dynamic_cast<platform::GrowingTextView*>(view)) return g->internalTextView();
  if (auto* s = dynamic_cast<platform::SearchBar*>(view)) return s->searchField();
  return dynamic_cast<platform::TextInputTraits*>(view);
}

bool ScreenDriver::type(View* input, const std::string& text) {
  auto* traits = inputOf(input);
  if (!traits) return fail("cannot type: " + (input ? input->className() : std::string("nothing")) + " takes no text");
  View* target = dynamic_cast<View*>(traits);
  // An input that is already editing is not tapped again, so no touch disturbs the caret or
  // selection the test has set. After a tap the state is checked again, because an input may
  // decline to start editing.
  if (!target->isFirstResponder()) {
    if (!tap(target)) return false;
    if (!target->isFirstResponder()) return fail("cannot type: " + label(target) + " did not start editing");
  }
  // One insert for each code point, as separate key presses. The loop runs only after the last, so
  // work posted by the inserts waits until the whole text is in.
  for (auto& ch : codePoints(text)) traits->insertText(ch);
  advance(0);
  return true;
}

// Without an input, or with a view that takes no text, the key goes to the input the keyboard is
// serving. No tap is made, so an input passed here is not brought into editing first.
bool ScreenDriver::pressReturn(View* input) {
  platform::TextInputTraits* traits = input ? inputOf(input) : nullptr;
  if (!traits) traits = dynamic_cast<platform::TextInputTraits*>(platform::Keyboard::shared().input());
  if (!traits) return fail("cannot press return: no text input is editing");
  if (!traits->isReturnKeyEnabled()) return fail("cannot press return: the return key is disabled");
  // The loop runs before the result is reported, so what the key set off is done in either case.
  bool ok = traits->pressReturn();
  advance(0);
  return ok ? true : fail("the return key did nothing");
}

// Picks its input as pressReturn does. With `times` of 0 or less nothing is deleted and the call
// still succeeds.
bool ScreenDriver::backspace(View* input, int times) {
  platform::TextInputTraits* traits = input ? inputOf(input) : nullptr;
  if (!traits) traits = dynamic_cast<platform::TextInputTraits*>(platform::Keyboard::shared().input());
  if (!traits) return fail("cannot delete: no text input is editing");
  for (int i = 0; i < times; ++i) traits->deleteBackward();
  advance(0);
  return true;
}

// A text field has a clear of its own, which may refuse. A text view has its whole text selected
// and then deleted in one go.
bool ScreenDriver::clear(View* input) {
  if (auto* field = dynamic_cast<platform::TextField*>(inputOf(input))) {
    if (!field->isFirstResponder() && !tap(field)) return false;
    bool ok = field->clear();
    advance(0);
    return ok ? true : fail("the field refused to clear");
  }
  if (auto* tv = dynamic_cast<platform::TextView*>(inputOf(input))) {
    if (!tv->isFirstResponder() && !tap(tv)) return false;
    // The selection has to come before the delete, which would otherwise act on the old selection.
    // Ranges count UTF-16 units, not bytes or code points: a letter followed by an emoji beyond
    // U+FFFF is 3 units.
    tv->setSelectedRange(platform::Range{0, platform::utf16Count(tv->text())});
    tv->deleteBackward();
    advance(0);
    return true;
  }
  return fail("cannot clear: not a text input");
}

// Sets the offset directly instead of sending touches, but reports a drag around it. Success does
// not mean the exact offset was reached: if the largest allowed is 600, a request for 800 ends at
// 600. A null view is turned down by whyUnreachable.
bool ScreenDriver::scrollTo(platform::ScrollView* sv, Point offset) {
  std::string why = whyUnreachable(sv);
  if (!why.empty()) return fail("cannot scroll: " + why);
  if (!sv->isScrollEnabled()) return fail("cannot scroll: scrolling is off");
  Point lo = sv->minimumContentOffset(), hi = sv->maximumContentOffset();
  Point target{std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
  // As a slow drag that ends where it stops: the delegate hears the drag.
  if (auto* d = sv->delegate()) d->scrollViewWillBeginDragging(*sv);
  sv->setContentOffset(target);
  // The delegate is asked for again because the calls before may have changed it. The false says
  // that no slowing down follows.
  if (auto* d = sv->delegate()) d->scrollViewDidEndDragging(*sv, false);
  advance(0);
  return true;
}

// Succeeds only if the row has a cell afterwards. A row already wholly in view is not scrolled to,
// so the delegate hears no drag for it.
bool ScreenDriver::scrollToRow(platform::TableView* table, const platform::IndexPath& ip) {
  if (!table) return fail("no table");
  Rect r = table->rectForRowAtIndexPath(ip);
  if (r.isEmpty()) return fail("the table has no row " + std::to_string(ip.row) + " in section " + std::to_string(ip.section));
  // The bounds' origin is the scroll offset, so row rectangles and bounds are in the same content
  // coordinates.
  Rect b = table->bounds();
  if (r.y() >= b.y() && r.maxY() <= b.maxY()) return table->cellForRowAtIndexPath(ip) ? true : fail("row not built");
  // Centres the row: for one from 1000 to 1044 in a table 480 high, the offset is 1022 - 240 =
  // 782, within the limits scrollTo sets.
  if (!scrollTo(table, Point{b.x(), r.midY() - b.height() / 2})) return false;
  return table->cellForRowAtIndexPath(ip) ? true : fail("the row's cell was not built");
}

bool ScreenDriver::tapRow(platform::TableView* table, const platform::IndexPath& ip) {
  if (!scrollToRow(table, ip)) return false;
  // The cell is fetched after the scroll, as the row may have had none before.
  return tap(table->cellForRowAtIndexPath(ip));
}

// Swipes once a page, against the direction of travel. A view 320 wide gets a drag of 192 points
// to the left for the next page, six moves of 32 in 0.15 s. If a swipe fails, the pages already
// turned stay turned.
bool ScreenDriver::page(platform::ScrollView* sv, int pages, bool horizontal) {
  for (int i = 0; i < std::abs(pages); ++i) {
    float d = (horizontal ? sv->bounds().width() : sv->bounds().height()) * 0.6f * (pages > 0 ? -1.0f : 1.0f);
    if (!drag(sv, horizontal ? d : 0, horizontal ? 0 : d, 0.15, 6)) return false;
    // Lets the page come to rest, so that the next swipe starts from a still view.
    settle();
  }
  return true;
}

platform::AlertView* ScreenDriver::topAlert() const {
  auto alerts = platform::AlertView::visibleAlerts();
  return alerts.empty() ? nullptr : alerts.back();
}

platform::ActionSheet* ScreenDriver::topActionSheet() const {
  auto sheets = platform::ActionSheet::visibleSheets();
  return sheets.empty() ? nullptr : sheets.back();
}

// Presses the button by a real tap, so a button the user could not reach fails here too.
bool ScreenDriver::clickAlertButtonAtIndex(int index) {
  auto* alert = topAlert();
  if (!alert) return fail("no alert is shown");
  auto* button = alert->buttonAtIndex(index);
  if (!button) return fail("the alert has no button " + std::to_string(index));
  return tap(button);
}

bool ScreenDriver::clickAlertButton(const std::string& title) {
  auto* alert = topAlert();
  if (!alert) return fail("no alert is shown");
  // With equal titles the first button is taken. The index is passed on, so the tap goes to that
  // very button and not to another view with the same text.
  for (int i = 0; i < alert->numberOfButtons(); ++i)
    if (alert->buttonTitleAtIndex(i) == title) return clickAlertButtonAtIndex(i);
  return fail("the alert has no button \"" + title + "\"");
}

bool ScreenDriver::typeIntoAlert(int fieldIndex, const std::string& text) {
  auto* alert = topAlert();
  if (!alert) return fail("no alert is shown");
  auto* field = alert->textFieldAtIndex(fieldIndex);
  if (!field) return fail("the alert has no field " + std::to_string(fieldIndex));
  return type(field, text);
}

bool ScreenDriver::clickActionSheetButton(const std::string& title) {
  auto* sheet = topActionSheet();
  if (!sheet) return fail("no action sheet is shown");
  for (int i = 0; i < sheet->numberOfButtons(); ++i)
    if (sheet->buttonTitleAtIndex(i) == title) return tap(sheet->buttonAtIndex(i));
  return fail("the action sheet has no button \"" + title + "\"");
}

// Empty both when the menu is not shown and when it has no items of its own.
std::vector<std::string> ScreenDriver::menuItemTitles() const {
  std::vector<std::string> out;
  auto& menu = platform::EditMenu::sharedMenuController();
  if (!menu.isMenuVisible()) return out;
  for (auto& item : menu.menuItems) out.push_back(item.title);
  return out;
}

bool ScreenDriver::clickMenuItem(const std::string& title) {
  auto& menu = platform::EditMenu::sharedMenuController();
  if (!menu.isMenuVisible() || !menu.window()) return fail("the edit menu is not shown");
  // Searches the menu's window only, so the same words elsewhere on the screen are not tapped.
  View* item = findByText(title, menu.window());
  if (!item) return fail("the edit menu has no item \"" + title + "\"");
  return tap(item);
}

std::vector<std::string> ScreenDriver::screenText(View* inside) const {
  return screenText(inside, [](View& v) { return v.visibleTexts(); });
}

std::vector<std::string> ScreenDriver::screenText(View* inside, const TextsOf& textsOf) const {
  // Takes the whole screen even when `inside` is given, because what covers a text may lie outside
  // it.
  auto seen = seenViews(nullptr);
  struct Item {
    Rect rect;
    std::vector<std::string> texts;
  };
  std::vector<Item> items;
  for (size_t i = 0; i < seen.size(); ++i) {
    const Seen& s = seen[i];
    if (inside && !s.view->isDescendantOfView(inside)) continue;
    auto texts = textsOf(*s.view);
    if (texts.empty()) continue;
    bool covered = false;
    // One later view has to contain the whole visible part. A text that is partly covered, or
    // covered by two views of half its width each, is still read.
    for (size_t j = i + 1; j < seen.size() && !covered; ++j) {
      const Seen& above = seen[j];
      if (related(above.view, s.view)) continue;
      if (coversBelow(above) && above.rect.contains(s.rect)) covered = true;
    }
    if (!covered) items.push_back(Item{s.rect, texts});
  }
  // Reading order: lines top to bottom (items whose middles fall within a line's height share it), then
  // left to right.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.rect.y() < b.rect.y(); });
  std::vector<std::vector<Item>> lines;
  // The sort by top edge lets each item be compared with the last line only. A line keeps the
  // height of its first item: with that at 100 to 120, an item at 105 to 125 (middle 115) joins,
  // and one at 118 to 138 (middle 128) starts a new line.
  for (auto& item : items) {
    if (!lines.empty()) {
      const Rect& first = lines.back().front().rect;
      if (item.rect.midY() >= first.y() && item.rect.midY() < first.maxY()) {
        lines.back().push_back(item);
        continue;
      }
    }
    lines.push_back({item});
  }
  std::vector<std::string> out;
  for (auto& line : lines) {
    // Stable, so items with the same left edge stay in order from the top.
    std::stable_sort(line.begin(), line.end(), [](const Item& a, const Item& b) { return a.rect.x() < b.rect.x(); });
    for (auto& item : line) out.insert(out.end(), item.texts.begin(), item.texts.end());
  }
  return out;
}

// Reads the finished picture, so whatever is drawn in front of the view is measured too. With no
// view, no picture or no pixel inside, `pixels` is 0 and the defaults stand, darkest 1 and
// lightest 0, so check `pixels` before the rest.
ScreenDriver::DrawnArea ScreenDriver::drawnArea(const View* view, float inset) const {
  DrawnArea area;
  if (!view) return area;
  auto picture = platform::renderScreen(1);
  if (!picture) return area;
  const Rect r = screenRectOf(view);
  // At one pixel a point, rounding inwards keeps only pixels wholly inside: a frame from 10.5 to
  // 20.5 gives columns 11 to 19. The limits to the picture keep pixelAt within range.
  const int x0 = std::max(0, static_cast<int>(std::ceil(r.minX() + inset)));
  const int y0 = std::max(0, static_cast<int>(std::ceil(r.minY() + inset)));
  const int x1 = std::min(picture->pixelWidth(), static_cast<int>(std::floor(r.maxX() - inset)));
  const int y1 = std::min(picture->pixelHeight(), static_cast<int>(std::floor(r.maxY() - inset)));
  double red = 0, green = 0, blue = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = picture->pixelAt(x, y);
      const float cr = ((p >> 16) & 0xFF) / 255.0f, cg = ((p >> 8) & 0xFF) / 255.0f, cb = (p & 0xFF) / 255.0f;
      // The weights add up to 1, so white gives 1; pure green gives 0.587, well below near white.
      const float luminance = 0.299f * cr + 0.587f * cg + 0.114f * cb;
      area.darkest = std::min(area.darkest, luminance);
      area.lightest = std::max(area.lightest, luminance);
      if (luminance > 0.9f) ++area.nearWhitePixels;
      red += cr;
      green += cg;
      blue += cb;
      ++area.pixels;
    }
  }
  if (area.pixels) {
    area.red = static_cast<float>(red / area.pixels);
    area.green = static_cast<float>(green / area.pixels);
    area.blue = static_cast<float>(blue / area.pixels);
  }
  return area;
}

// Records the drawing calls instead of painting pixels. Nothing is tested for covers, so a text
// that something later paints over is in the list as well.
std::vector<ScreenDriver::DrawnText> ScreenDriver::drawnTexts() const {
  platform::Window::layoutAll();
  platform::RecordingGraphicsContext context;
  for (Window* window : Window::windows()) window->drawHierarchy(context);
  std::vector<DrawnText> out;
  for (const auto& op : context.operations())
    if (op.kind == platform::RecordingGraphicsContext::Kind::Text)
      out.push_back({op.text, op.rect, op.font, op.color});
  return out;
}

// An empty result also comes back when the view itself is not on the screen, so a test should make
// sure that it is.
std::vector<std::string> ScreenDriver::showingThrough(const View* view, const View* panel, bool pictures) const {
  if (!panel) panel = view;
  auto seen = seenViews(nullptr);
  size_t at = seen.size();
  for (size_t i = 0; i < seen.size(); ++i)
    if (seen[i].view == view) at = i;
  std::vector<std::string> out;
  if (at == seen.size()) return out;
  for (size_t i = 0; i < at; ++i) {
    const Seen& below = seen[i];
    // The view's own branch and the panel's contents belong to it and are not strangers showing
    // through.
    if (related(below.view, seen[at].view) || below.view->isDescendantOfView(panel)) continue;
    auto shows = below.view->visibleTexts();
    if (auto* iv = dynamic_cast<platform::ImageView*>(below.view); pictures && iv && iv->displayedImage())
      shows.push_back("picture in " + label(iv->superview() ? iv->superview() : iv));
    if (shows.empty()) continue;
    const Rect meet = below.rect.intersection(seen[at].rect);
    // Neighbours that only touch, or overlap by less than a point through rounding, do not count.
    if (meet.isEmpty() || meet.width() < 1 || meet.height() < 1) continue;
    bool hidden = false;
    // Runs up to and including the view, so its own background can hide what is below. Only the
    // shared part has to be covered: for a text from 50 to 150 under a view that starts at 100, a
    // cover from 100 to 200 is enough in width, though the rest of the text still shows.
    for (size_t j = i + 1; j <= at && !hidden; ++j)
      hidden = !related(seen[j].view, below.view) && coversBelow(seen[j]) && seen[j].rect.contains(meet);
    if (!hidden) out.insert(out.end(), shows.begin(), shows.end());
  }
  return out;
}

std::vector<Rect> ScreenDriver::shownParts(const View* view, Rect rect) const {
  const auto seen = seenViews(nullptr);
  size_t at = seen.size();
  for (size_t i = 0; i < seen.size(); ++i)
    if (seen[i].view == view) at = i;
  if (at == seen.size()) return {};
  // In screen points, as screenRectOf places a view: its window's own coordinates moved by the window's frame.
  const View* root = view;
  while (root->superview()) root = root->superview();
  const Rect drawn = view->convertRectToView(rect, nullptr).offsetBy(root->frame().x(), root->frame().y());
  std::vector<Rect> parts;
  if (const Rect inside = drawn.intersection(seen[at].rect); !inside.isEmpty()) parts.push_back(inside);
  // Each opaque view drawn later is cut out of the parts left by those before it, so several
  // partial covers add up here, unlike in screenText.
  for (size_t j = at + 1; j < seen.size() && !parts.empty(); ++j) {
    if (related(seen[j].view, view) || !coversBelow(seen[j])) continue;
    const Rect& cover = seen[j].rect;
    std::vector<Rect> left;
    for (const Rect& p : parts) {
      const Rect meet = p.intersection(cover);
      if (meet.isEmpty()) {
        left.push_back(p);
        continue;
      }
      // What of the part lies above, below, left and right of the cover.
      const Rect pieces[] = {Rect(p.minX(), p.minY(), p.width(), meet.minY() - p.minY()),
                             Rect(p.minX(), meet.maxY(), p.width(), p.maxY() - meet.maxY()),
                             Rect(p.minX(), meet.minY(), meet.minX() - p.minX(), meet.height()),
                             Rect(meet.maxX(), meet.minY(), p.maxX() - meet.maxX(), meet.height())};
      for (const Rect& piece : pieces)
        if (!piece.isEmpty()) left.push_back(piece);
    }
    parts = std::move(left);
  }
  return parts;
}

std::string ScreenDriver::screenTextJoined(const std::string& separator) const {
  std::string out;
  for (auto& t : screenText()) {
    if (!out.empty()) out += separator;
    out += t;
  }
  return out;
}

std::string ScreenDriver::describe(View* inside) const {
  std::ostringstream out;
  auto seen = seenViews(inside);
  for (auto& s : seen) {
    int depth = 0;
    // Counts up to the top of the tree, so the indent stays the same when `inside` narrows the
    // dump or an ancestor has no line of its own.
    for (View* v = s.view->superview(); v; v = v->superview()) ++depth;
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << s.view->className() << " " << platform::describe(s.rect);
    for (auto& t : s.view->visibleTexts()) out << " '" << t << "'";
    if (s.view->tag()) out << " tag=" << s.view->tag();
    if (!s.view->accessibilityLabel().empty()) out << " label=" << s.view->accessibilityLabel();
    std::string state = s.view->stateDescription();
    if (!state.empty()) out << " [" << state << "]";
    if (!s.view->isUserInteractionEnabled()) out << " (no touches)";
    out << "\n";
  }
  return out.str();
}

double ScreenDriver::Pace::realSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
}

// Both are reset together, since the settle compares the clock moved with the real time since the
// same moment.
void ScreenDriver::Pace::restart() {
  begun = std::chrono::steady_clock::now();
  moved = 0;
}

void ScreenDriver::settle(double maxSeconds) {
  Pace pace;
  settle(pace, maxSeconds, nullptr);
}

// Each turn runs ready work, then takes the next step towards quiet. It ends when the condition
// holds, no one-shot timer is left, the next is further off than kShortWork, or the step would go
// over maxSeconds. It does not say which of these it was.
void ScreenDriver::settle(Pace& pace, double maxSeconds, const std::function<bool()>* until) {
  auto& loop = platform::RunLoop::main();
  // A caret's blink or a spinner's turn goes on for ever: the screen settles under it.
  platform::Ticker::Hold beat;
  // One real-time limit for the whole settle, not for each task. Once it has passed, pending tasks
  // no longer hold things up and the timers are dealt with.
  const auto tasksLimit = std::chrono::steady_clock::now() + kEventWait;
  // The clock moved and the transitions ended ahead of it, in this settle.
  double spent = 0;
  // Timers made after the last transition that ended early: a transition among them follows it.
  platform::RunLoop::Id later = 0;
  auto clockNow = [] { return platform::Clock::current().monotonicMicros(); };
  // Bounds the turns, so that work which keeps renewing itself cannot hold the settle for ever.
  // Turns spent waiting count as well.
  for (int guard = 0; guard < 10000; ++guard) {
    loop.runUntilIdle();
    if (until && (*until)()) return;
    // What other threads are doing for the screen comes first (a file read, a decode): it comes as soon as
    // they are done, and the screen depends on it.
    if (platform::InFlight::tasksPending() && std::chrono::steady_clock::now() < tasksLimit) {
      loop.runOnce(kTaskLook);
      continue;
    }
    // A repeating timer (a poll, a flash, a frame) goes on for ever too: it runs as the clock passes it.
    platform::RunLoop::TimerDue next;
    if (!loop.nextOneShotTimer(&next)) break;
    // A timer already overdue gives 0, not a negative wait. Microseconds become seconds: 250000
    // ahead is 0.25.
    const double wait = std::max<double>(0, static_cast<double>(next.monoMicros - clockNow()) / 1e6);
    // Work due soon is an animation, a transition or a next-turn block; later timers are the screen's own.
    if (wait > kShortWork) break;
    // An animation or a transition only draws until its end, which comes at once while no peer owes an
    // answer (its end may read what the answer brings); the clock stays. One that follows another adds its
    // time to the settle's, so that a transition that starts itself again for ever is not followed.
    if (next.endsTransition && !platform::InFlight::answersOwed()) {
      // Two 0.3 s animations started together cost 0.3 once, because the second was made before
      // `later` was taken. A chain of them costs 0.3 each, so with 5 s allowed 16 are run and the
      // next ends the settle.
      const double ahead = next.id > later ? wait : 0;
      if (spent + ahead > maxSeconds) break;
      spent += ahead;
      // Read before the timer runs, so that whatever its end starts has a newer id and counts as
      // following it.
      later = loop.newestId();
      loop.runEarly(next.id);
      continue;
    }
    // Tested before the clock moves, so a step that would pass the limit is not begun.
    if (spent + wait > maxSeconds) break;
    // One who waits for a condition waits for what comes from outside: the clock keeps the real time.
    if (!until && !platform::InFlight::any()) {
      // Nothing can come meanwhile: the clock goes on at once to the next timer, of any kind and anywhere
      // (which may send a request), and the pace starts again from there.
      double step = wait;
      int64_t any = 0;
      // Something nearer shortens the step: with a wait of 0.5 s and other work due in 0.2 s the
      // clock moves 0.2 s and the next turn looks again. Work already due is left out, as it would
      // make the step zero or negative.
      if (loop.nextDueAnywhere(&any) && any > clockNow())
        step = std::min(step, static_cast<double>(any - clockNow()) / 1e6);
      loop.runForSeconds(step);
      spent += step;
      pace.restart();
      continue;
    }
    // An answer is on its way: the clock moves no faster than the real time since the pace began, so that
    // the answer comes before what falls due after it would have.
    const double early = pace.moved + wait - pace.realSeconds();
    // With 0.2 s moved, a wait of 0.3 s and 0.1 s of real time gone, the clock would be 0.4 s
    // early. The loop then waits in real time, at most kTaskLook a turn, and looks again. The
    // added microsecond keeps a tiny remainder from being cut to a wait of zero.
    if (early > 0) {
      loop.runOnce(std::min(kTaskLook, std::chrono::microseconds(static_cast<int64_t>(early * 1e6) + 1)));
      continue;
    }
    loop.runForSeconds(wait);
    pace.moved += wait;
    spent += wait;
  }
  loop.runUntilIdle();
}

// The condition is called many times, so it should be quick and change nothing. It is looked at
// before the time limit, so even a limit of zero gets one settle and one look.
bool ScreenDriver::waitFor(const std::function<bool()>& pred, std::chrono::milliseconds realLimit) {
  auto& loop = platform::RunLoop::main();
  Pace pace;
  // A settle with a condition does not restart the pace, so the limit and the pace are measured
  // from the same moment throughout.
  const auto end = pace.begun + realLimit;
  for (;;) {
    settle(pace, 5, &pred);
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    if (loop.runUntil(pred, std::chrono::milliseconds(50))) return true;
    // The clock catches up with the real time spent, running what fell due in it.
    const double behind = pace.realSeconds() - pace.moved;
    // With 0.35 s of real time gone and the clock moved 0.3 s, the clock runs the missing 0.05 s.
    // This is how timers beyond kShortWork, which the settle leaves alone, get their turn during a
    // wait.
    if (behind > 0) {
      loop.runForSeconds(behind);
      pace.moved += behind;
    }
  }
}

}  // namespace kivotest
