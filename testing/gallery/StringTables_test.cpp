// The application's string tables against the code that reads them: every key the code looks up has a text
// in the development region's table, which a phone on which no language was chosen shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The source with its comments blanked out (string and character literals kept as they are).
std::string withoutComments(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"' || s[i] == '\'') {
      const char quote = s[i];
      for (++i; i < s.size() && s[i] != quote; ++i)
        if (s[i] == '\\') ++i;
    } else if (s.compare(i, 2, "//") == 0) {
      for (; i < s.size() && s[i] != '\n'; ++i) out[i] = ' ';
    } else if (s.compare(i, 2, "/*") == 0) {
      const size_t end = s.find("*/", i + 2);
      const size_t stop = end == std::string::npos ? s.size() : end + 2;
      for (; i < stop; ++i)
        if (out[i] != '\n') out[i] = ' ';
      --i;
    }
  }
  return out;
}

// The position after the literal that starts at i (a '"').
size_t skipLiteral(const std::string& s, size_t i) {
  for (++i; i < s.size() && s[i] != '"'; ++i)
    if (s[i] == '\\') ++i;
  return i + 1;
}

// Whether s[i] is the quote of a character literal ('"').
bool inCharLiteral(const std::string& s, size_t i) { return i > 0 && s[i - 1] == '\'' && i + 1 < s.size() && s[i + 1] == '\''; }

// The text from `from` up to the first top-level character of `stops` (or the closing bracket of the
// enclosing pair).
std::string expressionAt(const std::string& s, size_t from, const std::string& stops) {
  int depth = 0;
  size_t i = from;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"' && !inCharLiteral(s, i)) {
      i = skipLiteral(s, i);
      continue;
    }
    if (c == '\'' && i + 2 < s.size()) {
      i += s[i + 1] == '\\' ? 4 : 3;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') ++depth;
    else if (c == ')' || c == ']' || c == '}') {
      if (depth == 0) break;
      --depth;
    } else if (depth == 0 && stops.find(c) != std::string::npos) {
      break;
    }
    ++i;
  }
  return s.substr(from, i - from);
}

struct Literal {
  std::string text;
  bool prefix;  // followed by '+': the start of a key the code completes
};

std::vector<Literal> literalsIn(const std::string& expression) {
  std::vector<Literal> out;
  for (size_t i = 0; i < expression.size();) {
    if (expression[i] != '"' || inCharLiteral(expression, i)) {
      ++i;
      continue;
    }
    const size_t end = skipLiteral(expression, i);
    size_t before = i;
    while (before > 0 && std::isspace(static_cast<unsigned char>(expression[before - 1]))) --before;
    if (before > 0 && expression[before - 1] == '+') {  // a piece appended to a key, not a key
      i = end;
      continue;
    }
    Literal literal{expression.substr(i + 1, end - i - 2), false};
    size_t next = end;
    while (next < expression.size() && std::isspace(static_cast<unsigned char>(expression[next]))) ++next;
    literal.prefix = next < expression.size() && expression[next] == '+';
    out.push_back(std::move(literal));
    i = end;
  }
  return out;
}

std::vector<std::string> identifiersIn(const std::string& expression) {
  std::vector<std::string> out;
  for (size_t i = 0; i < expression.size();) {
    if (expression[i] == '"') {
      i = skipLiteral(expression, i);
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(expression[i])) || expression[i] == '_') {
      size_t end = i;
      while (end < expression.size() && isIdentifierChar(expression[end])) ++end;
      out.push_back(expression.substr(i, end - i));
      i = end;
      continue;
    }
    ++i;
  }
  return out;
}

// Every place `name(` is written as a whole identifier, with the position of its '('.
std::vector<size_t> callsOf(const std::string& s, const std::string& name) {
  std::vector<size_t> out;
  for (size_t at = s.find(name); at != std::string::npos; at = s.find(name, at + 1)) {
    if (at > 0 && isIdentifierChar(s[at - 1])) continue;
    size_t open = at + name.size();
    while (open < s.size() && s[open] == ' ') ++open;
    if (open < s.size() && s[open] == '(') out.push_back(open);
  }
  return out;
}

struct Source {
  std::string path;
  std::string text;
};

// A function or lambda body of a source: its parameter list's '(' and its braces.
struct Body {
  size_t open;   // '(' of the parameters
  size_t begin;  // '{'
  size_t end;    // '}'
};

size_t matchingOpen(const std::string& s, size_t close) {
  int depth = 0;
  for (size_t i = close + 1; i-- > 0;) {
    if (s[i] == ')') ++depth;
    else if (s[i] == '(' && --depth == 0) return i;
  }
  return std::string::npos;
}

// The name of the function whose parameter list opens at `open`: "name(" or a lambda "auto name = [...](".
std::string functionNameBefore(const std::string& s, size_t open) {
  size_t end = open;
  while (end > 0 && s[end - 1] == ' ') --end;
  if (end > 0 && s[end - 1] == ']') {
    const size_t capture = s.rfind('[', end - 1);
    if (capture == std::string::npos) return {};
    end = capture;
    while (end > 0 && s[end - 1] == ' ') --end;
    if (end == 0 || s[end - 1] != '=') return {};
    --end;
    while (end > 0 && s[end - 1] == ' ') --end;
  }
  size_t start = end;
  while (start > 0 && isIdentifierChar(s[start - 1])) --start;
  return s.substr(start, end - start);
}

// Every body "(...) [const|override|mutable|noexcept|-> T] {...}" of functions and lambdas (not of if, for,
// while, switch or catch).
std::vector<Body> bodiesOf(const std::string& s) {
  std::vector<Body> out;
  std::vector<size_t> open;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"' && !inCharLiteral(s, i)) {
      i = skipLiteral(s, i) - 1;
    } else if (c == '{') {
      open.push_back(i);
    } else if (c == '}' && !open.empty()) {
      const size_t begin = open.back();
      open.pop_back();
      size_t close = begin;
      while (close > 0 && std::isspace(static_cast<unsigned char>(s[close - 1]))) --close;
      // Skip the qualifiers and a trailing return type.
      for (int guard = 0; guard < 4 && close > 0 && s[close - 1] != ')'; ++guard) {
        size_t word = close;
        while (word > 0 && (isIdentifierChar(s[word - 1]) || s[word - 1] == ':' || s[word - 1] == '<' ||
                            s[word - 1] == '>' || s[word - 1] == '-' || s[word - 1] == '*' || s[word - 1] == '&'))
          --word;
        if (word == close) break;
        close = word;
        while (close > 0 && std::isspace(static_cast<unsigned char>(s[close - 1]))) --close;
      }
      if (close == 0 || s[close - 1] != ')') continue;
      const size_t paren = matchingOpen(s, close - 1);
      if (paren == std::string::npos) continue;
      const std::string name = functionNameBefore(s, paren);
      if (name == "if" || name == "for" || name == "while" || name == "switch" || name == "catch") continue;
      out.push_back({paren, begin, i});
    }
  }
  return out;
}

struct LookupFunction {
  size_t index;  // the key's argument
};

class LookedUpKeys {
 public:
  explicit LookedUpKeys(std::vector<Source> sources) : sources_(std::move(sources)) {
    for (size_t f = 0; f < sources_.size(); ++f) {
      bodies_.push_back(bodiesOf(sources_[f].text));
      for (const auto& b : bodies_.back()) functions_[functionNameBefore(sources_[f].text, b.open)].push_back({f, &b - &bodies_.back()[0]});
    }
    shared_["localizedStringForKey"] = {0};
    // A function that hands one of its parameters to a lookup as the key is a lookup itself.
    for (bool grown = true; grown;) {
      grown = false;
      for (size_t f = 0; f < sources_.size(); ++f) grown = findLookupFunctions(f) || grown;
    }
    for (size_t f = 0; f < sources_.size(); ++f) collect(f);
  }

  std::map<std::string, std::set<std::string>> keys;      // key -> files
  std::map<std::string, std::set<std::string>> prefixes;  // start of a composed key -> files
  std::vector<std::string> unresolved;                     // "file: argument"

 private:
  struct Call {
    size_t open;
    std::string argument;
  };

  std::map<std::string, LookupFunction> visible(size_t f) const {
    auto all = shared_;
    if (auto it = local_.find(sources_[f].path); it != local_.end())
      for (const auto& [name, fn] : it->second) all.emplace(name, fn);
    return all;
  }

  // Whether the parentheses at `open` are a parameter list: of a body, or of a declaration.
  bool isParameterList(size_t f, size_t open) const {
    for (const auto& b : bodies_[f])
      if (b.open == open) return true;
    const std::string& s = sources_[f].text;
    const std::string inside = expressionAt(s, open + 1, "");
    const size_t after = s.find_first_not_of(" \n", open + 1 + inside.size() + 1);
    if (after == std::string::npos || (s[after] != ';' && s.compare(after, 5, "const") != 0)) return false;
    return inside.find_first_of("\"(?") == std::string::npos && identifiersIn(inside).size() >= 2;
  }

  std::vector<Call> lookups(size_t f) const {
    std::vector<Call> out;
    const std::string& s = sources_[f].text;
    for (const auto& [name, fn] : visible(f)) {
      for (size_t open : callsOf(s, name)) {
        if (isParameterList(f, open)) continue;
        size_t from = open + 1;
        for (size_t skipped = 0; skipped < fn.index; ++skipped) from += expressionAt(s, from, ",").size() + 1;
        if (from >= s.size()) continue;
        out.push_back({open, trimmed(expressionAt(s, from, ","))});
      }
    }
    return out;
  }

  // The innermost body holding `at`.
  const Body* enclosing(size_t f, size_t at) const {
    const Body* best = nullptr;
    for (const auto& b : bodies_[f])
      if (b.begin < at && at < b.end && (!best || b.begin > best->begin)) best = &b;
    return best;
  }

  // The position among the parameters of `body` of a parameter named `name`, if it is one.
  std::optional<size_t> parameterIndex(size_t f, const Body& body, const std::string& name) const {
    const std::string& s = sources_[f].text;
    const std::string parameters = expressionAt(s, body.open + 1, "");
    size_t index = 0, start = 0;
    for (size_t i = 0; i <= parameters.size(); ++i) {
      if (i == parameters.size() || (parameters[i] == ',' && expressionAt(parameters, start, ",").size() == i - start)) {
        const auto ids = identifiersIn(parameters.substr(start, i - start));
        // The parameter's name is its last identifier before any default.
        std::string piece = parameters.substr(start, i - start);
        piece = piece.substr(0, piece.find('='));
        const auto names = identifiersIn(piece);
        if (!names.empty() && names.back() == name) return index;
        ++index;
        start = i + 1;
      }
    }
    return std::nullopt;
  }

  bool findLookupFunctions(size_t f) {
    bool grown = false;
    const Source& source = sources_[f];
    for (const auto& call : lookups(f)) {
      const Body* body = enclosing(f, call.open);
      if (!body || !isPlainName(call.argument)) continue;
      std::string name = call.argument;
      if (name.ends_with("->c_str()") || name.ends_with(".c_str()")) name = name.substr(0, name.find_first_of("-."));
      const auto index = parameterIndex(f, *body, name);
      if (!index) continue;
      const std::string function = functionNameBefore(source.text, body->open);
      if (function.empty()) continue;
      // A member function (Class::name) is called from its own file; a free one declared in its header from
      // anywhere.
      const size_t at = body->open - function.size();
      const bool member = at >= 2 && source.text.compare(at - 2, 2, "::") == 0;
      const bool shared = source.path.ends_with(".h") || (!member && declaredInHeader(source.path, function));
      auto& scope = shared ? shared_ : local_[source.path];
      grown = scope.emplace(function, LookupFunction{*index}).second || grown;
    }
    return grown;
  }

  static bool isPlainName(const std::string& argument) {
    for (char c : argument)
      if (!isIdentifierChar(c) && c != '-' && c != '>' && c != '.' && c != '(' && c != ')' && c != '*') return false;
    return !argument.empty() && argument.front() != '"';
  }

  bool declaredInHeader(const std::string& path, const std::string& function) const {
    const std::string header = path.substr(0, path.rfind('.')) + ".h";
    for (const auto& s : sources_)
      if (s.path == header) return !callsOf(s.text, function).empty();
    return false;
  }

  static std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \n\t");
    const size_t e = s.find_last_not_of(" \n\t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  }

  void collect(size_t f) {
    for (const auto& call : lookups(f)) {
      if (call.argument.empty() || call.argument == "std::nullopt") continue;
      const Body* body = enclosing(f, call.open);
      // The lookups inside a lookup function pass its parameter on: its callers give the keys.
      if (body && body->open == call.open) continue;
      if (body && isPlainName(call.argument)) {
        std::string name = call.argument.substr(0, call.argument.find_first_of("-.*("));
        if (name.empty() && call.argument.front() == '*') name = call.argument.substr(1);
        if (parameterIndex(f, *body, name)) continue;
      }
      resolve(f, call.argument, body);
    }
  }

  // The keys an argument can be: its literals, else what the names in it are given.
  void resolve(size_t f, const std::string& expression, const Body* body) {
    if (take(f, expression, body, 0)) return;
    unresolved.push_back(sources_[f].path + ": " + expression);
  }

  bool take(size_t f, const std::string& expression, const Body* body, int depth) {
    // A value given to a name counts when it is literals, names or a "...Key" function's answer, not what
    // another call makes.
    if (depth > 0) {
      for (size_t open = expression.find('('); open != std::string::npos; open = expression.find('(', open + 1))
        if (const std::string fn = functionNameBefore(expression, open); !fn.ends_with("Key") && fn != "to_string")
          return false;
    }
    const auto literals = literalsIn(expression);
    for (const auto& l : literals)
      if (!l.text.empty()) (l.prefix ? prefixes : keys)[l.text].insert(sources_[f].path);
    if (!literals.empty()) return true;
    if (depth > 3) return false;
    bool found = false;
    for (const auto& name : identifiersIn(expression)) {
      if (name == "std" || name == "string" || name == "c_str" || name == "value_or") continue;
      found = resolveName(f, name, body, depth) || found;
    }
    return found;
  }

  // A name's values: the literals it is given in the same body (`name = ...`, `name{...}`, the `: {...}` of
  // a range loop), a constant's ("kName = ...") in the file or else in its header, or the literals a function
  // named "...Key" returns, wherever it is defined.
  bool resolveName(size_t f, const std::string& name, const Body* body, int depth) {
    const bool constant = name.size() > 1 && name[0] == 'k' && std::isupper(static_cast<unsigned char>(name[1]));
    bool found = resolveNameIn(f, name, constant || !body ? nullptr : body, body, depth);
    if (!found && constant && !sources_[f].path.ends_with(".h")) {
      const std::string header = sources_[f].path.substr(0, sources_[f].path.rfind('.')) + ".h";
      for (size_t g = 0; g < sources_.size(); ++g)
        if (sources_[g].path == header) found = resolveNameIn(g, name, nullptr, nullptr, depth);
    }
    if (found || !name.ends_with("Key")) return found;
    const auto it = functions_.find(name);
    if (it == functions_.end()) return found;
    for (const auto& [g, index] : it->second) {
      const Body& b = bodies_[g][index];
      const std::string text = sources_[g].text.substr(b.begin, b.end - b.begin);
      for (size_t r = text.find("return "); r != std::string::npos; r = text.find("return ", r + 1))
        found = take(g, expressionAt(text, r + 7, ";"), nullptr, depth + 1) || found;
    }
    return found;
  }

  // The literals `name` is given in file f, within `within` (the whole file when null).
  bool resolveNameIn(size_t f, const std::string& name, const Body* within, const Body* body, int depth) {
    bool found = false;
    const std::string& s = sources_[f].text;
    const size_t from = within ? within->open : 0, to = within ? within->end : s.size();
    for (size_t at = s.find(name, from); at != std::string::npos && at < to; at = s.find(name, at + 1)) {
      if ((at > 0 && isIdentifierChar(s[at - 1])) || isIdentifierChar(s[at + name.size()])) continue;
      size_t next = at + name.size();
      while (next < s.size() && s[next] == ' ') ++next;
      if (next + 1 >= s.size()) continue;
      if (s[next] == '=' && s[next + 1] != '=') {
        found = take(f, expressionAt(s, next + 1, ";,"), body, depth + 1) || found;
      } else if (s[next] == '{') {
        found = take(f, expressionAt(s, next + 1, ""), body, depth + 1) || found;
      } else if (s[next] == ':' && s[next + 1] != ':') {
        size_t list = next + 1;
        while (list < s.size() && s[list] == ' ') ++list;
        if (list < s.size() && s[list] == '{') found = take(f, expressionAt(s, list + 1, ""), body, depth + 1) || found;
      }
    }
    return found;
  }

  std::vector<Source> sources_;
  std::vector<std::vector<Body>> bodies_;
  std::map<std::string, std::vector<std::pair<size_t, size_t>>> functions_;  // name -> (file, body)
  std::map<std::string, LookupFunction> shared_;
  std::map<std::string, std::map<std::string, LookupFunction>> local_;
};

std::vector<Source> productSources() {
  std::vector<Source> out;
  const fs::path root(KIVO_SOURCE_ROOT);
  for (const char* folder : {"app", "ui", "service", "utils", "mobilelink", "media"}) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root / folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!it->is_regular_file() || name.ends_with("_test.cpp")) continue;
      if (!name.ends_with(".cpp") && !name.ends_with(".h")) continue;
      const std::string text = readAll(it->path());
      out.push_back({fs::relative(it->path(), root).string(), withoutComments(text)});
    }
  }
  return out;
}

platform::Value::Dictionary table(const std::string& localization, const std::string& name) {
  const auto value =
      platform::Value::fromJson(readAll(fs::path(KIVO_SOURCE_ROOT) / "resources/strings" / localization / (name + ".json")));
  return value && value->isDictionary() ? value->asDictionary() : platform::Value::Dictionary{};
}

bool hasText(const platform::Value::Dictionary& t, const std::string& key) {
  const auto it = t.find(key);
  return it != t.end() && it->second.isString() && !it->second.asString().empty();
}

TEST(StringTables, EveryKeyTheCodeLooksUpHasAChineseText) {
  const LookedUpKeys found(productSources());
  EXPECT_TRUE(found.unresolved.empty()) << "looked up with keys the scan cannot follow: " << [&] {
    std::string all;
    for (const auto& u : found.unresolved) all += "\n  " + u;
    return all;
  }();
  // Both tables are read; a key is in one of them ("text" is named by its lookups).
  const auto localizable = table("zh-Hans", "Localizable");
  const auto text = table("zh-Hans", "text");
  // The scan follows literals, the texts a name is given and the texts a function returns.
  for (const char* seen : {"cancel", "FreeChannelSpeak", "addfriend_tip", "QueryImUserInfoResultNonexistent"})
    EXPECT_TRUE(found.keys.count(seen)) << seen;
  EXPECT_TRUE(found.prefixes.count("LoginResult_"));
  for (const auto& [key, files] : found.keys)
    EXPECT_TRUE(hasText(localizable, key) || hasText(text, key)) << "\"" << key << "\" (" << *files.begin() << ")";
  // A composed key ("LoginResult_" with the service's result) has its family in the table.
  for (const auto& [prefix, files] : found.prefixes) {
    bool any = false;
    for (const auto& [key, value] : localizable) any = any || key.rfind(prefix, 0) == 0;
    EXPECT_TRUE(any) << "no key starting with \"" << prefix << "\" (" << *files.begin() << ")";
  }
}

// The free-talk line of a room tells how its microphone button works: a tap takes the microphone and a
// second tap gives it back.
TEST(StringTables, TheFreeTalkLineSaysToTapTheMicrophone) {
  const auto chinese = table("zh-Hans", "Localizable");
  ASSERT_TRUE(hasText(chinese, "FreeChannelSpeak"));
  const std::string text = chinese.at("FreeChannelSpeak").asString();
  EXPECT_NE(text.find("点击话筒"), std::string::npos) << text;
  EXPECT_EQ(text.find("按住"), std::string::npos) << text;
}

// The other tables hold no key that the development region's lacks, so that a composed key found in English
// is there in Chinese too.
TEST(StringTables, EveryTableKeyHasAChineseText) {
  for (const std::string name : {"Localizable", "text"}) {
    const auto chinese = table("zh-Hans", name);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(KIVO_SOURCE_ROOT) / "resources/strings", ec)) {
      const std::string localization = entry.path().filename().string();
      for (const auto& [key, value] : table(localization, name))
        EXPECT_TRUE(hasText(chinese, key)) << localization << "/" << name << ": \"" << key << "\"";
    }
  }
}

}  // namespace
