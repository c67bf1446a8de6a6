/*
 * Turns the list's text into screens, states and steps, checking it against the verbs given at
 * construction, and answers lookups on the outcome. load reads a file and passes its text to
 * parse, which goes line by line and attaches each step or "differs" line to the state opened
 * last. A second pass checks what is known only once all lines are read. The list is all or
 * nothing: parse leaves either every screen or, after a fault, none. Lookups hand out pointers
 * into the list's own vectors, so they hold only while the list lives, and those to screens and
 * states only until the next parse.
 */
#include "testing/gallery/GalleryList.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace kivotest {

namespace {

std::string trimmed(const std::string& s) {
  // '\r' counts as blank, so a list with Windows line ends parses the same.
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Splits "verb rest of the line" at its first blank.
void splitWord(const std::string& line, std::string* word, std::string* rest) {
  // With no blank, find_first_of gives npos and substr takes the whole line: "launch" gives the
  // word "launch" and an empty rest, while "tapat 160 276" gives "tapat" and "160 276".
  const auto blank = line.find_first_of(" \t");
  *word = line.substr(0, blank);
  *rest = blank == std::string::npos ? "" : trimmed(line.substr(blank));
}

// Ids name files and anchors: letters, digits, '.', '-' and '_' only.
bool isId(const std::string& id) {
  // The set of characters leaves out '/', so an id such as "../x" is refused and can't name
  // another folder in a picture's path.
  if (id.empty() || id.size() > 80) return false;
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
  return true;
}

}  // namespace

bool GalleryList::parse(const std::string& text, std::string* error) {
  screens_.clear();
  // One set serves the whole list, so a state id is unique across screens and not just within its
  // own.
  std::set<std::string> ids;
  std::istringstream in(text);
  std::string raw;
  int lineNumber = 0;
  // lineNumber is captured by reference, so the message names the line it holds when fail is
  // called. Clearing the screens here keeps a half-read list from being used.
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
      screens_.back().states.push_back({id, name, lineNumber, {}, {}});
      continue;
    }
    // A new screen starts without states, so a step right after a "screen" line is refused even
    // when an earlier screen has states.
    if (screens_.empty() || screens_.back().states.empty()) return fail("step \"" + word + "\" outside a state");
    // Handled before the verb lookup: the line is stored beside the steps, so it may follow the
    // last step without becoming the one that must check.
    if (word == "differs") {
      if (rest.empty()) return fail("differs says not what");
      screens_.back().states.back().differs.push_back(rest);
      continue;
    }
    // this-> is needed because the new variable already hides the method of the same name in its
    // own initializer.
    const GalleryVerb* verb = this->verb(word);
    if (!verb) return fail("unknown step \"" + word + "\"");
    // Equal values mean a fault: true == true is a missing argument, false == false is one too
    // many.
    if (verb->takesArgument == rest.empty())
      return fail("step \"" + word + "\" " + (verb->takesArgument ? "needs an argument" : "takes no argument"));
    screens_.back().states.back().steps.push_back({word, rest, lineNumber});
  }
  for (const auto& screen : screens_)
    if (screen.states.empty()) return fail("screen " + screen.id + " has no state");
  // A state is pictured once its last step has seen what it names: one that ends with an action (a tap, a
  // time let pass) would picture whatever the screen shows at that moment.
  for (const auto& screen : screens_)
    for (const auto& state : screen.states) {
      const GalleryStep* last = state.steps.empty() ? nullptr : &state.steps.back();
      // A state without steps leaves the verb null and falls through to the failure, as does a
      // last step whose verb doesn't check.
      if (const GalleryVerb* verb = last ? this->verb(last->verb) : nullptr; verb && verb->checks) continue;
      // By now lineNumber stands at the end of the text, so it is set back to the last step, or to
      // the state's own line when it has no step.
      lineNumber = last ? last->line : state.line;
      return fail("state " + state.id + (last ? " ends with \"" + last->verb + "\"" : " has no step") +
                  ": its last step must check what it names");
    }
  return true;
}

bool GalleryList::load(const std::string& path, std::string* error) {
  std::ifstream in(path);
  // parse isn't reached here, so screens read earlier stay as they are.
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
        // Written only on a match, so the caller's pointer keeps its old value when the id is
        // unknown.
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

const GalleryVerb* GalleryList::verb(const std::string& name) const {
  for (const auto& v : verbs_)
    if (v.name == name) return &v;
  return nullptr;
}

double GalleryList::secondsAhead(const GalleryState& state) const {
  double seconds = 0;
  for (const auto& step : state.steps)
    if (const GalleryVerb* v = verb(step.verb); v && v->movesClockAhead)
      seconds += std::max(0.0, std::atof(step.argument.c_str()));
  return seconds;
}

}  // namespace kivotest
