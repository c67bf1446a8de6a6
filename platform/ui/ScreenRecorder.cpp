/*
 * Watches the screen from a timed task on the main loop and writes files when what is shown
 * changes. Each tick runs check(), which does nothing while an animation runs, then refreshes
 * texts.txt if the texts differ, and lastly compares a short signature of screens, alerts, sheets
 * and keyboard with the one kept by the last capture(). A difference leads to a numbered PNG and a
 * line in screens.txt. Separately, screenContent() walks the view trees and describes each visible
 * view in a line of text, for callers that need finer changes than check() looks for.
 */
#include "platform/ui/ScreenRecorder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/ViewController.h"

namespace platform {

namespace {

ViewController* topOf(ViewController* vc) {
  // A presented screen wins over a navigation stack, so a navigation controller that presents a
  // modal screen yields the modal one. The limit of 64 steps ends the walk even if controllers
  // refer to each other in a circle.
  for (int depth = 0; vc && depth < 64; ++depth) {
    if (vc->presentedViewController()) {
      vc = vc->presentedViewController();
    } else if (auto* nav = dynamic_cast<NavigationController*>(vc); nav && nav->topViewController()) {
      vc = nav->topViewController();
    } else {
      break;
    }
  }
  return vc;
}

// The screens shown inside a screen (a tab, a side of a drawer, a child screen): the visible views that are
// a controller's own view, in drawing order. A hidden or transparent view shows nothing of what it holds.
void collectShownScreens(const View& view, const ViewController* top, std::string& out) {
  if (view.isHidden() || view.alpha() <= 0.01f) return;
  if (const ViewController* screen = view.viewController(); screen && screen != top) {
    // The address tells two screens of the same class apart, so replacing one by another still
    // changes the signature.
    char id[32];
    std::snprintf(id, sizeof id, "@%p", static_cast<const void*>(screen));
    out += "+" + screen->className() + id;
  }
  for (auto& sub : view.subviews()) collectShownScreens(*sub, top, out);
}

void collectSheetsAndAlerts(const View& view, std::string& out) {
  if (view.isHidden()) return;
  if (auto* alert = dynamic_cast<const AlertView*>(&view)) out += "|alert:" + alert->title();
  if (dynamic_cast<const ActionSheet*>(&view)) out += "|sheet";
  for (auto& sub : view.subviews()) collectSheetsAndAlerts(*sub, out);
}

// Where on the screen a view's own drawing can reach: its drawn bounds and its layer's shadow.
Rect drawnRect(const View& view, Point windowOrigin, const Rect& frame) {
  const Rect drawn = view.drawnBounds();
  const Rect r = drawn == view.bounds() ? frame
                                        : view.convertRectToView(drawn, nullptr).offsetBy(windowOrigin.x, windowOrigin.y);
  const float margin = View::kDrawingMargin + view.layer().shadowReach();
  // Negative insets grow the rectangle by the margin on each side.
  return r.insetBy(-margin, -margin);
}

// A line is written many times a second: numbers go in as printf's "%.Nf" and "%p" write them, without it.
class LineWriter {
 public:
  void text(std::string_view t) { out_ += t; }
  void number(float value, int precision) {
    // Most places are whole points or halves: a value that is whole in units of its last digit is written
    // from that whole number, as "%.Nf" writes it.
    static constexpr double kUnits[] = {1, 10, 100, 1000};
    if (precision >= 0 && precision <= 3) {
      // A float has 24 significant bits, and times at most 1000 it fits a double's 53, so the
      // product is exact and no value that needs rounding passes the test below. NaN fails the
      // comparison with its floor and infinity fails the 1e15 limit; both go to to_chars.
      const double units = double(value) * kUnits[precision];
      if (units == std::floor(units) && std::fabs(units) < 1e15) {
        const uint64_t whole = uint64_t(std::fabs(units));
        char digits[32];
        char* end = digits;
        // The sign bit is asked rather than value < 0, so that negative zero keeps its minus as in
        // printf.
        if (std::signbit(value)) *end++ = '-';
        end = std::to_chars(end, digits + sizeof digits, whole / uint64_t(kUnits[precision])).ptr;
        if (precision > 0) {
          *end++ = '.';
          uint64_t rest = whole % uint64_t(kUnits[precision]);
          // Digits are filled from the last one back, so zeros are written too. At precision 2,
          // 12.5 is 1250 units: 12 before the point, rest 50, giving "12.50"; 12 has rest 0 and
          // gives "12.00".
          for (int i = precision - 1; i >= 0; --i) {
            end[i] = char('0' + rest % 10);
            rest /= 10;
          }
          end += precision;
        }
        out_.append(digits, end);
        return;
      }
    }
    char digits[64];
    const auto done = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
    out_.append(digits, done.ec == std::errc() ? done.ptr : digits);
  }
  void address(const void* p) {
    if (!p) {
      out_ += "(nil)";
      return;
    }
    // Two hex digits per byte after the prefix: the widest address fills the array exactly, and no
    // terminator is needed because the end is passed to append.
    char digits[2 + 2 * sizeof(void*)] = {'0', 'x'};
    const auto done = std::to_chars(digits + 2, digits + sizeof digits, reinterpret_cast<uintptr_t>(p), 16);
    out_.append(digits, done.ptr);
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// One line per visible view: identity, place on the screen, scrolled offset, opacity, colour, the pictures
// it shows, its texts and its state. What it draws shows only inside `clip` (its holders' that clip to
// their bounds; none when null), and so is where its drawing reaches.
void appendViewContent(const View& view, Point windowOrigin, int depth, std::vector<ScreenContent::Line>& out,
                       const Rect* clip) {
  // Returning here drops the whole subtree, with the same opacity limit as collectShownScreens().
  if (view.isHidden() || view.alpha() <= 0.01f) return;
  const Rect r = view.convertRectToView(view.bounds(), nullptr).offsetBy(windowOrigin.x, windowOrigin.y);
  const Rect b = view.bounds();
  const Color& bg = view.backgroundColor();
  const Image* picture = nullptr;
  if (auto* imageView = dynamic_cast<const ImageView*>(&view)) picture = imageView->displayedImage().get();
  // "<address> <class> x,y,w,h bx,by a<alpha> c<r>,<g>,<b>,<a>,<pattern> l<contents> i<picture>"
  LineWriter line;
  line.address(&view);
  line.text(" ");
  line.text(view.className());
  const float place[] = {r.x(), r.y(), r.width(), r.height(), b.x(), b.y()};
  for (size_t i = 0; i < 6; ++i) {
    line.text(i == 0 || i == 4 ? " " : ",");
    line.number(place[i], 2);
  }
  line.text(" a");
  line.number(view.alpha(), 3);
  const float colour[] = {bg.red, bg.green, bg.blue, bg.alpha};
  for (size_t i = 0; i < 4; ++i) {
    line.text(i == 0 ? " c" : ",");
    line.number(colour[i], 3);
  }
  line.text(",");
  // Pictures are identified by address, so exchanging one changes the line without any pixels
  // being read.
  line.address(bg.pattern.get());
  line.text(" l");
  line.address(view.layer().contents.value().get());
  line.text(" i");
  line.address(picture);
  ScreenContent::Line entry{&view, depth, drawnRect(view, windowOrigin, r), r, line.take()};
  // Only the rectangles are cut to the holders' clip; the text above keeps the uncut place. The
  // view's own clipping does not apply to its own entry, just to its subviews.
  if (clip) {
    entry.drawn = entry.drawn.intersection(*clip);
    entry.bounds = entry.bounds.intersection(*clip);
  }
  for (auto& text : view.visibleTexts()) entry.text += " \"" + text + "\"";
  const std::string state = view.stateDescription();
  if (!state.empty()) entry.text += " [" + state + "]";
  out.push_back(std::move(entry));
  // Declared outside the condition because subClip may point to it during the recursion below.
  // Clips narrow on the way down: a holder's clip of 0,0,100,100 and a clipping view at
  // 50,50,100,100 leave 50,50,50,50 for the subviews.
  Rect inside;
  if (view.clipsToBounds()) inside = clip ? r.intersection(*clip) : r;
  const Rect* subClip = view.clipsToBounds() ? &inside : clip;
  for (auto& sub : view.subviews()) appendViewContent(*sub, windowOrigin, depth + 1, out, subClip);
}

// Makes a class name fit for a file name: "A/B" becomes "A_B", so a separator cannot point into
// another folder.
std::string sanitized(std::string name) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  return name.empty() ? "Screen" : name;
}

}  // namespace

ScreenRecorder::ScreenRecorder(std::string directory) : directory_(std::move(directory)) {
  std::error_code ec;
  // With an error code the call reports failure without throwing; a folder that could not be made
  // shows up later as logged write errors.
  std::filesystem::create_directories(directory_, ec);
}

// The pending task holds a bare `this`, so it has to be cancelled before the object goes away.
ScreenRecorder::~ScreenRecorder() { stop(); }

void ScreenRecorder::start(double interval) {
  interval_ = interval;
  // Starting a running recorder adds no second task; the new interval is used from the next
  // schedule() on.
  if (running_) return;
  running_ = true;
  schedule();
}

void ScreenRecorder::stop() {
  if (running_ && timer_) RunLoop::main().cancel(timer_);
  running_ = false;
  timer_ = 0;
}

void ScreenRecorder::schedule() {
  timer_ = RunLoop::main().postRepeatingAfter(interval_, [this] {
    // The id belongs to the task now running, so it is cleared first: 0 means there is nothing for
    // stop() to cancel.
    timer_ = 0;
    if (!running_) return;
    check();
    schedule();
  });
}

std::string ScreenRecorder::topScreenName() {
  ViewController* top = nullptr;
  for (Window* window : Window::windows()) {
    if (window->windowLevel() >= kWindowLevelStatusBar - 1) continue;  // the keyboard and alerts
    // No break: a later window replaces an earlier one, and windows() is also the order in which
    // the renderer paints, so the frontmost match wins.
    if (window->rootViewController()) top = topOf(window->rootViewController().get());
  }
  return top ? top->className() : "Screen";
}

// Builds a string such as "|TabsViewController@0x10+LiveTab@0x20|keyboard". It stays empty while
// there are no windows with a root controller, no alerts or sheets and no keyboard.
std::string ScreenRecorder::screenSignature() {
  std::string sig;
  for (Window* window : Window::windows()) {
    if (window->windowLevel() < kWindowLevelStatusBar - 1 && window->rootViewController()) {
      ViewController* top = topOf(window->rootViewController().get());
      char id[32];
      std::snprintf(id, sizeof id, "@%p", static_cast<const void*>(top));
      sig += "|" + (top ? top->className() : std::string("none")) + id;
      // A top screen whose view is not loaded adds its name alone.
      if (top && top->isViewLoaded()) collectShownScreens(*top->view(), top, sig);
    }
    // Done for windows of every level, since alerts may sit in those skipped above.
    collectSheetsAndAlerts(*window, sig);
  }
  if (Keyboard::shared().isVisible()) sig += "|keyboard";
  return sig;
}

bool ScreenRecorder::isSettled() { return Animations::runningCount() == 0; }

std::string ScreenContent::signature() const {
  // Adds up the exact length first, one extra per line for its break, so the string is allocated
  // once.
  size_t size = head.size() + tail.size();
  for (const auto& line : lines) size += line.text.size() + 1;
  std::string out;
  out.reserve(size);
  out += head;
  for (const auto& line : lines) {
    out += '\n';
    out += line.text;
  }
  out += tail;
  return out;
}

ScreenContent ScreenRecorder::screenContent() {
  ScreenContent content;
  content.head = screenSignature();
  for (Window* window : Window::windows()) {
    const Rect f = window->frame();
    appendViewContent(*window, f.origin, 0, content.lines, nullptr);
  }
  if (!Screen::mainScreen().statusBarFrame().isEmpty()) {
    // Whole minutes since the clock's zero: 119999999 microseconds give 1 and 120000000 give 2.
    // The bar shows hours and minutes, so finer time would report changes nobody sees.
    content.tail = "|bar@" + std::to_string(Clock::current().wallMicros() / 60000000);
  }
  return content;
}

std::string ScreenRecorder::screenContentSignature() { return screenContent().signature(); }

bool ScreenRecorder::check() {
  if (!isSettled()) return false;
  const std::vector<std::string> texts = visibleScreenTexts();
  // Comes before the signature test, so texts that change within one screen reach the file without
  // a new PNG. The flag lets the first settled check write the file even when there are no texts,
  // which would equal the empty lastTexts_.
  if (!textsWritten_ || texts != lastTexts_) writeTexts(texts);
  std::string sig = screenSignature();
  if (sig.empty() || sig == lastSignature_) return false;
  // capture() stores the new signature only on success, so after a failed write the next check
  // tries again.
  return !capture().empty();
}

// Written beside and renamed over the old file, so that a reader never sees half of it.
void ScreenRecorder::writeTexts(const std::vector<std::string>& texts) {
  const std::string path = directory_ + "/texts.txt";
  {
    std::ofstream out(path + ".new", std::ios::trunc);
    for (const auto& text : texts) {
      std::string flat;
      // Line breaks and tabs become spaces, which keeps each text on one line.
      for (char c : text) flat.push_back(c == '\n' || c == '\t' ? ' ' : c);
      out << flat << '\n';
    }
    if (!out) {
      logError("ScreenRecorder", "cannot write %s", path.c_str());
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(path + ".new", path, ec);
  if (ec) {
    logError("ScreenRecorder", "cannot write %s", path.c_str());
    return;
  }
  // Remembered only after the rename worked; the early returns leave the old values, so the next
  // settled check writes again.
  lastTexts_ = texts;
  textsWritten_ = true;
}

std::string ScreenRecorder::capture() {
  char prefix[16];
  // Numbers come from the files written so far, padded to three digits: "001-", later "1000-". A
  // failed write adds no entry, so its number is used again.
  std::snprintf(prefix, sizeof prefix, "%03zu-", files_.size() + 1);
  const std::string name = prefix + sanitized(topScreenName()) + ".png";
  if (!writeScreenPng(directory_ + "/" + name)) {
    logError("ScreenRecorder", "cannot write %s", name.c_str());
    return "";
  }
  // Also set for a capture on request, so the next check() does not write the same screen twice.
  lastSignature_ = screenSignature();
  files_.push_back(name);
  std::ofstream list(directory_ + "/screens.txt", std::ios::app);
  DateFormatter formatter("yyyy-MM-dd HH:mm:ss");
  list << name << '\t' << formatter.stringFromDate(Date::now()) << '\t';
  bool first = true;
  for (const auto& text : visibleScreenTexts()) {
    std::string flat;
    // Tabs separate the name, time and texts columns and a line break ends the entry, so neither
    // may remain inside a text.
    for (char c : text) flat.push_back(c == '\n' || c == '\t' ? ' ' : c);
    list << (first ? "" : " | ") << flat;
    first = false;
  }
  list << '\n';
  return name;
}

}  // namespace platform
