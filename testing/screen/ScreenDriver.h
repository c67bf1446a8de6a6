#pragma once
// How screen tests act as a person on a screen: find what is visible, tap, type, drag, pinch, scroll and
// answer alerts, refusing what a person could not reach, and read the screen's texts.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "testing/fixture/KivoTest.h"

namespace kivotest {

// Drives screens as a user does: finds what is visible, taps, types, scrolls, answers alerts and reads
// the screen. It refuses to act on what a user could not reach and says why (lastError()). Touch
// sequences are timed on the manual clock, so the speeds recognisers see are what the sequence implies.
class ScreenDriver {
 public:
  ScreenDriver();

  // ---- finding (in the visible tree of the windows, or inside a view) ----
  platform::View* findByText(const std::string& text, platform::View* inside = nullptr) const;
  platform::View* findByTag(int tag, platform::View* inside = nullptr) const;
  platform::View* findByAccessibilityLabel(const std::string& label, platform::View* inside = nullptr) const;
  // Views of a class (by dynamic type), in drawing order.
  template <class T>
  std::vector<T*> findAll(platform::View* inside = nullptr) const {
    std::vector<T*> out;
    for (platform::View* v : visibleViews(inside))
      if (auto* t = dynamic_cast<T*>(v)) out.push_back(t);
    return out;
  }
  template <class T>
  T* find(platform::View* inside = nullptr, size_t index = 0) const {
    auto all = findAll<T>(inside);
    return index < all.size() ? all[index] : nullptr;
  }
  // Every visible view (not hidden or transparent, on the screen), in drawing order.
  std::vector<platform::View*> visibleViews(platform::View* inside = nullptr) const;
  // Why a user could not touch the view ("" when they can).
  std::string whyUnreachable(platform::View* view) const;

  // ---- touching ----
  bool tap(platform::View* view);
  bool tap(const std::string& text);
  bool tapAt(platform::Point screenPoint);
  bool longPress(platform::View* view, double seconds = 1.0);
  // Puts a finger down on the view's centre and keeps it there, while the test does other things, until
  // lift() takes it up at the same place.
  bool press(platform::View* view);
  bool lift();
  // Drags from the view's centre by (dx, dy) over `seconds`, in `steps` moves, then lifts.
  bool drag(platform::View* view, float dx, float dy, double seconds = 0.5, int steps = 10);
  // Two fingers on the view's centre, `startDistance` points apart side by side, move apart or together
  // until their distance is `scale` times that over `seconds`, then lift.
  bool pinch(platform::View* view, float scale, float startDistance = 100, double seconds = 0.5, int steps = 10);
  // Two fingers placed by offsets from the view's centre: down at path[0], moved through each later pair
  // in turn (one move of each finger a step, the steps spread over `seconds`), then lifted. With
  // `liftFirstAfter` = k (0 < k < path size) the first finger lifts after step k and the second goes on
  // alone through the rest of its path.
  struct FingerPair {
    platform::Point first;
    platform::Point second;
  };
  bool twoFingers(platform::View* view, const std::vector<FingerPair>& path, double seconds = 0.5,
                  int liftFirstAfter = 0);
  // Taps the link or submit button a web page draws with the text, scrolling the page to it first.
  bool tapInPage(platform::WebView* web, const std::string& text);
  // A quick drag (0.1 s).
  bool flick(platform::View* view, float dx, float dy) { return drag(view, dx, dy, 0.1, 5); }

  // ---- typing ----
  // Taps the input, then types each character through its delegate.
  bool type(platform::View* input, const std::string& text);
  bool pressReturn(platform::View* input = nullptr);
  bool clear(platform::View* input);
  bool backspace(platform::View* input = nullptr, int times = 1);

  // ---- scrolling ----
  bool scrollToRow(platform::TableView* table, const platform::IndexPath& indexPath);
  bool tapRow(platform::TableView* table, const platform::IndexPath& indexPath);
  bool scrollTo(platform::ScrollView* scrollView, platform::Point offset);
  // Swipes a paging scroll view by whole pages (positive: towards later pages).
  bool page(platform::ScrollView* scrollView, int pages, bool horizontal = true);

  // ---- alerts, sheets, the edit menu ----
  platform::AlertView* topAlert() const;
  platform::ActionSheet* topActionSheet() const;
  bool clickAlertButton(const std::string& title);
  bool clickAlertButtonAtIndex(int index);
  bool typeIntoAlert(int fieldIndex, const std::string& text);
  bool clickActionSheetButton(const std::string& title);
  bool clickMenuItem(const std::string& title);
  std::vector<std::string> menuItemTitles() const;

  // ---- reading ----
  // The texts a user reads, in reading order, without hidden, transparent and covered ones.
  std::vector<std::string> screenText(platform::View* inside = nullptr) const;
  // The same, with each view's texts as `textsOf` gives them (instead of its visible texts).
  using TextsOf = std::function<std::vector<std::string>(platform::View&)>;
  std::vector<std::string> screenText(platform::View* inside, const TextsOf& textsOf) const;
  std::string screenTextJoined(const std::string& separator = " | ") const;
  // What the drawn screen (every window and the status bar, drawn at one pixel a point) shows inside a
  // view's frame, less `inset` points on each side: the darkest and lightest luminance (0 black, 1 white),
  // how many pixels are near white (luminance above 0.9) and the mean colour (0..1).
  struct DrawnArea {
    int pixels = 0;
    int nearWhitePixels = 0;
    float darkest = 1;
    float lightest = 0;
    float red = 0, green = 0, blue = 0;
  };
  DrawnArea drawnArea(const platform::View* view, float inset = 0) const;
  // The texts the windows draw now, in drawing order, as they are handed to the drawing: the text, the
  // rectangle it is drawn into (in the drawing view's own points), its font and colour.
  struct DrawnText {
    std::string text;
    platform::Rect rect;
    platform::Font font;
    platform::Color color;
  };
  std::vector<DrawnText> drawnTexts() const;
  // What of the views outside a panel (by default the view itself) shows through the view: their texts
  // (and, when asked, their pictures, named "picture in <view>") drawn before it and meeting its visible
  // part, with no opaque view (the view's own background included) between them and it over the part where
  // they meet. A view on a solid ground shows nothing.
  std::vector<std::string> showingThrough(const platform::View* view, const platform::View* panel = nullptr,
                                          bool pictures = false) const;
  // What shows on the screen of a rectangle (in the view's own points) that the view draws into: the parts
  // of it inside the view's visible part, less what the opaque views drawn after it cover (its ancestors
  // and descendants left aside, as screenText judges covers), in screen points and not overlapping. None
  // when the view is not on the screen.
  std::vector<platform::Rect> shownParts(const platform::View* view, platform::Rect rect) const;
  // A dump of the visible tree for failure messages.
  std::string describe(platform::View* inside = nullptr) const;

  // Runs the main loop until animations, transitions and next-turn work are done (at most maxSeconds of
  // the clock); what repeats for ever (a caret's blink, a repeating timer's turns) is not waited for. Work
  // of other threads whose results come to the main loop (platform::InFlight's tasks) is waited for in real
  // time. While no peer owes an answer, an animation or a transition, which only draws, ends at once
  // without moving the clock, and a short timer is jumped to once nothing at all is in flight; while an
  // answer is owed the clock never runs ahead of the real time, so that the answer comes first as it would
  // on the phone. Owed are: each request of the front-end link until its own answer, its time-out or the
  // end of its connection (several on one connection each count), each HTTP transfer, each connection
  // being made; pending is every block posted to the main loop, from any thread, until it runs. The jump
  // cannot see, and so may overtake: what a peer sends unasked (pushes, notices), an answer other than the
  // one named after its request, answers after the first to one request, an answer that comes after the
  // peer answered a later request or after its time-out, the entertainment transmits, media over UDP and
  // the media library's own sockets, the call link's socket thread, a media thread's work before it posts
  // to the main loop, and the in-process peers' own delays before what they send unasked.
  void settle(double maxSeconds = 5);
  // Runs the main loop, settling the screen, until pred holds (looked at before each move of the clock) or
  // realLimit of real time has passed; the clock moves on with the real time spent, never ahead of it (what
  // the wait is for may come from where nothing says it is on its way). Whether pred held.
  bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds realLimit = kEventWait);

  const std::string& lastError() const { return error_; }

 private:
  bool fail(const std::string& why);
  platform::Window* windowForPoint(platform::Point p) const;
  bool touchSequence(platform::Window* window, platform::Point from, platform::Point to, double seconds, int steps,
                     double holdSeconds);
  void advance(double seconds);
  // The real time a settle or wait began at (or last moved the clock ahead, with nothing in flight), and
  // the clock it has moved since.
  struct Pace {
    std::chrono::steady_clock::time_point begun = std::chrono::steady_clock::now();
    double moved = 0;
    double realSeconds() const;
    void restart();
  };
  // Work due within this is the screen's next work (an animation, a transition, a next-turn block).
  static constexpr double kShortWork = 0.6;
  // How long a settle waits at most before it looks again at what is in flight.
  static constexpr std::chrono::microseconds kTaskLook{2000};
  // Settles on the pace's time; with `until`, only until it holds.
  void settle(Pace& pace, double maxSeconds, const std::function<bool()>* until);
  platform::TextInputTraits* inputOf(platform::View* view) const;
  std::string error_;
  int nextFinger_ = 1;
  struct Held {
    std::shared_ptr<platform::Window> window;
    int finger = 0;
    platform::Point at;
  };
  std::optional<Held> held_;
};

}  // namespace kivotest
