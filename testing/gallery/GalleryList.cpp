#include "testing/gallery/GalleryList.h"

#include <fstream>
#include <set>
#include <sstream>

namespace kivotest {

namespace {

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Splits "verb rest of the line" at its first blank.
void splitWord(const std::string& line, std::string* word, std::string* rest) {
  const auto blank = line.find_first_of(" \t");
  *word = line.substr(0, blank);
  *rest = blank == std::string::npos ? "" : trimmed(line.substr(blank));
}

// Ids name files and anchors: letters, digits, '.', '-' and '_' only.
bool isId(const std::string& id) {
  if (id.empty() || id.size() > 80) return false;
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
  return true;
}

}  // namespace

const std::vector<GalleryList::Verb>& GalleryList::verbs() {
  static const std::vector<Verb> all = {
      {"link", true},      // the application is launched with this link (before "launch")
      {"sim", true},       // the phone holds a SIM of this carrier (its name, e.g. 中国移动)
      {"photo", true},     // the photo picker answers with this picture (a file of testing/kivo-peers/pictures)
      {"launch", false},   // launches the application and waits for its guest sign-in
      {"signin", true},    // signs in as the account (its name is its password) and waits for the answer
      {"wait", true},      // waits until a text on the screen contains the argument
      {"gone", true},      // waits until no text on the screen contains the argument
      {"shown", true},     // waits until a text on the screen is exactly the argument (a count, a number)
      {"tap", true},       // taps the topmost view showing exactly this text
      {"touch", true},     // taps the place of this text, whatever view lies on it
      {"page", true},      // taps the link or button of the web page shown with this text
      {"tapin", true},     // taps the view with this accessibility label
      {"tapat", true},     // taps the screen at "x y" (points)
      {"type", true},      // types into the input being edited (tap its field first)
      {"delete", true},    // presses the keyboard's delete key this many times in the input being edited
      {"return", false},   // presses the keyboard's return key
      {"sms", false},      // sends the text message the application composed (the phone's composer)
      {"send", false},     // presses return in a message input that sends its text on it (the text leaves)
      {"alert", true},     // taps the button of the alert shown
      {"sheet", true},     // taps the button of the action sheet shown
      {"join", true},      // starts joining the channel (its number); the room opens loading
      {"person", true},    // opens the homepage of the user (uid), as a link to them does
      {"call", true},      // calls the user (uid), as a conversation's telephone button does
      {"peer", true},      // a second client signs in as the account (before "launch"), for the far side of calls
      {"ring", true},      // the second client calls the user (uid)
      {"askjoin", true},   // the second client asks to join the group (its id, not its number)
      {"guide", false},    // taps away the room's first-visit guide when it shows
      {"run", true},       // lets this many seconds of the clock pass
      {"idle", true},      // lets this many seconds of real time pass, the phone's clock with it (video)
      {"hold", true},      // the phone is held "landscape" or "portrait" (its accelerometer says so)
      {"freeze", false},   // the service stops answering (its processes are stopped) until the picture
      {"offline", false},  // the phone loses its network
      {"drag", true},      // drags "x y dx dy" (points)
      {"landscape", true}, // the screen turns its interface sideways: its picture is turned "left" or "right"
      {"present", true},   // opens a screen that no road of the application opens: "gift" (the room's gift picker),
                           // "consume" and "payment" (a deduction to confirm, in the room), "authentication"
                           // (the phone verification), "recommend" (the recommended lives)
      {"dump", false},     // writes the visible views to <state>.views (for writing the list's steps)
  };
  return all;
}

bool GalleryList::parse(const std::string& text, std::string* error) {
  screens_.clear();
  std::set<std::string> ids;
  std::istringstream in(text);
  std::string raw;
  int lineNumber = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
    screens_.clear();
    return false;
  };
  while (std::getline(in, raw)) {
    ++lineNumber;
    const std::string line = trimmed(raw);
    if (line.empty() || line[0] == '#') continue;
    std::string word, rest;
    splitWord(line, &word, &rest);
    if (word == "screen" || word == "state") {
      std::string id, name;
      splitWord(rest, &id, &name);
      if (!isId(id)) return fail("\"" + id + "\" is not an id (letters, digits, '.', '-', '_')");
      if (name.empty()) return fail(word + " " + id + " has no name");
      if (word == "screen") {
        screens_.push_back({id, name, {}});
        continue;
      }
      if (screens_.empty()) return fail("state " + id + " before any screen");
      if (!ids.insert(id).second) return fail("state " + id + " is listed twice");
      screens_.back().states.push_back({id, name, {}});
      continue;
    }
    if (screens_.empty() || screens_.back().states.empty()) return fail("step \"" + word + "\" outside a state");
    const Verb* verb = nullptr;
    for (const auto& v : verbs())
      if (word == v.name) verb = &v;
    if (!verb) return fail("unknown step \"" + word + "\"");
    if (verb->takesArgument == rest.empty())
      return fail("step \"" + word + "\" " + (verb->takesArgument ? "needs an argument" : "takes no argument"));
    screens_.back().states.back().steps.push_back({word, rest, lineNumber});
  }
  for (const auto& screen : screens_)
    if (screen.states.empty()) return fail("screen " + screen.id + " has no state");
  return true;
}

bool GalleryList::load(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str(), error);
}

const GalleryState* GalleryList::state(const std::string& id, const GalleryScreen** screen) const {
  for (const auto& s : screens_)
    for (const auto& st : s.states)
      if (st.id == id) {
        if (screen) *screen = &s;
        return &st;
      }
  return nullptr;
}

std::vector<std::string> GalleryList::stateIds() const {
  std::vector<std::string> out;
  for (const auto& s : screens_)
    for (const auto& st : s.states) out.push_back(st.id);
  return out;
}

}  // namespace kivotest
