#pragma once
// The screenshot recorder the application runs with a screenshot folder: a PNG of the whole screen each time
// what is shown settles after a change, a listing of them, and "texts.txt" with what the screen reads now.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform {

// What the screen shows, a line per visible view in drawing order, as screenContentSignature() writes it,
// with each view's depth in its window's tree and the rectangle of the screen its own drawing can reach
// (its frame, what an image drawn past its bounds covers, its shadow), for telling where two differ.
struct ScreenContent {
  struct Line {
    const void* view = nullptr;
    int depth = 0;
    Rect drawn;
    Rect bounds;  // the view's bounds on the screen (their bounding box when turned)
    std::string text;  // the signature's line, without its line break
  };
  std::string head;  // screenSignature()
  std::vector<Line> lines;
  std::string tail;  // the status bar's minute
  // head, every line after a line break, then tail.
  std::string signature() const;
};

// Writes the whole screen to numbered PNG files named after the top screen's class
// ("003-MessageCenterViewController.png") when it has settled after a change of what is shown (the top
// screen, a modal screen, a screen shown inside one such as a tab or a drawer's side, an alert, an action
// sheet, the keyboard), or on request; keeps "screens.txt"
// listing each file with the clock time and the texts the screen shows. Nothing is written while nothing
// changes. Beside them, "texts.txt" always holds the texts the screen shows now, one a line: it is
// rewritten whenever they change, also within one screen (a list that fills, a title that arrives), for
// watchers that wait on what a person would read. Main thread only.
class ScreenRecorder {
 public:
  // `directory` is created when missing.
  explicit ScreenRecorder(std::string directory);
  ~ScreenRecorder();
  ScreenRecorder(const ScreenRecorder&) = delete;
  ScreenRecorder& operator=(const ScreenRecorder&) = delete;

  // Looks at the screen every `interval` seconds of the main loop (kept above the length of an
  // animation, so that a test driver settling the screen does not wait on it) until stop().
  void start(double interval = 0.7);
  void stop();

  // Writes the screen when what is shown differs from what was last written and no animation runs, and
  // "texts.txt" when the texts shown differ from those it holds. Returns true when a screen was written.
  bool check();
  // Writes the screen now; the file's name, or "" when it cannot be written.
  std::string capture();

  const std::vector<std::string>& files() const { return files_; }
  const std::string& directory() const { return directory_; }
  // What is shown, as compared between checks ("" before anything is on screen).
  static std::string screenSignature();
  // The signature and, after it, what every visible view shows (place, colour, texts, state, pictures)
  // and the status bar's minute: it differs whenever the screen's picture does, for watchers of each change.
  static std::string screenContentSignature();
  // The same, line by line.
  static ScreenContent screenContent();
  // Whether the screen has settled: no animation runs.
  static bool isSettled();
  // The class of the screen a user looks at: the top of the frontmost normal window's controllers.
  static std::string topScreenName();

 private:
  void schedule();
  void writeTexts(const std::vector<std::string>& texts);
  std::string directory_;
  std::string lastSignature_;
  std::vector<std::string> lastTexts_;
  bool textsWritten_ = false;
  std::vector<std::string> files_;
  double interval_ = 0;
  uint64_t timer_ = 0;
  bool running_ = false;
};

}  // namespace platform
