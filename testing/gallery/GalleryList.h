#pragma once
// The gallery's list of screens: each screen with the states it is shown in, and the steps that take the
// launched application from its start to each state.
//
//   screen <id> <title>       a screen, as the index names it
//   state <id> <name>         one of its states (e.g. "guest", "filled"); its picture is <id>.png
//   <verb> [argument]         a step towards that state (kivo-gallery's verbs: the table in Gallery.cpp); the
//                             last one checks what the state names (waits for it on the screen)
//   differs <what and why>    a part of the state's picture that two runs draw differently by nature (a
//                             video's pictures, a count of seconds), as the index says; the rest is the same
//
// Blank lines and lines starting with '#' are left out.
#include <string>
#include <utility>
#include <vector>

namespace kivotest {

struct GalleryStep {
  std::string verb;
  std::string argument;
  int line = 0;
};

struct GalleryState {
  std::string id;
  std::string name;
  int line = 0;
  std::vector<GalleryStep> steps;
  std::vector<std::string> differs;  // what of its picture moves from run to run, and why
};

// A verb a step may use, whether it takes an argument (the rest of its line), whether it checks the screen
// (waits until it shows something: only such a step may end a state), and whether it moves the phone's clock
// ahead of the real time by its argument's seconds (the index says so of the state).
struct GalleryVerb {
  std::string name;
  bool takesArgument = false;
  bool checks = false;
  bool movesClockAhead = false;
};

struct GalleryScreen {
  std::string id;
  std::string title;
  std::vector<GalleryState> states;
};

class GalleryList {
 public:
  // A list whose steps use these verbs.
  explicit GalleryList(std::vector<GalleryVerb> verbs) : verbs_(std::move(verbs)) {}

  // Reads the list; false with the line and why on the first fault.
  bool parse(const std::string& text, std::string* error);
  bool load(const std::string& path, std::string* error);

  const std::vector<GalleryScreen>& screens() const { return screens_; }
  // The state with the id and its screen, or nullptr.
  const GalleryState* state(const std::string& id, const GalleryScreen** screen = nullptr) const;
  // Every state id, in the list's order.
  std::vector<std::string> stateIds() const;
  // The verb of that name, or nullptr.
  const GalleryVerb* verb(const std::string& name) const;
  // The seconds by which the state's steps move the phone's clock ahead of the real time.
  double secondsAhead(const GalleryState& state) const;

 private:
  std::vector<GalleryVerb> verbs_;
  std::vector<GalleryScreen> screens_;
};

}  // namespace kivotest
