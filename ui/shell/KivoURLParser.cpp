#include "ui/shell/KivoURLParser.h"

#include <mutex>
#include <regex>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/ThreadAnnotations.h"
#include "ui/shell/ShellConfig.h"

namespace {

constexpr uint64_t kMaximumId = 4294967295ULL;

// The compiled patterns, built on first use and again only when the configured web-site domain changes.
struct Patterns {
  std::string domain;
  std::optional<std::regex> site;
  std::optional<std::regex> channel;
  std::optional<std::regex> user;
  std::optional<std::regex> show;
};

std::string escapeForRegex(const std::string& text) {
  static const std::string kSpecial = R"(\^$.|?*+()[]{})";
  std::string out;
  for (char c : text) {
    if (kSpecial.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

std::optional<std::regex> compile(const std::string& pattern, std::regex::flag_type flags, const char* name) {
  try {
    return std::regex(pattern, flags);
  } catch (const std::regex_error& e) {
    logError("+[KivoURLParser initialize]", "Failed to create %s: %s", name, e.what());
    return std::nullopt;
  }
}

std::shared_ptr<const Patterns> patterns() {
  static platform::Mutex mutex;
  static std::shared_ptr<const Patterns> cached;
  const std::string domain = ShellConfig::current().webSiteDomain;
  platform::MutexLock lock(mutex);
  if (!cached || cached->domain != domain) {
    const auto ecma = std::regex::ECMAScript;
    auto built = std::make_shared<Patterns>();
    built->domain = domain;
    built->site = compile("^(https?://)?(www\\.)?" + escapeForRegex(domain) + "/", ecma | std::regex::icase,
                          "KivoURLRegex");
    built->channel = compile(R"(^#([1-9]\d{0,9})\/([1-9]\d{0,9})$)", ecma, "KivoURLChannelReqestRegex");
    built->user = compile(R"(^u\/([1-9]\d{0,9})$)", ecma, "KivoURLKivoerRequestRegex");
    built->show = compile(R"(^p\/([1-9]\d{0,9})$)", ecma, "KivoURLShowRequestRegex");
    cached = std::move(built);
  }
  return cached;
}

}  // namespace

std::optional<int64_t> KivoURLParser::idFromString(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // No minimum, but a magnitude past the unsigned 32-bit range cannot be a usable number either way.
    if (value > kMaximumId) return std::nullopt;
  }
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

bool KivoURLParser::recognise(int32_t kind, const std::string& path) {
  const auto p = patterns();
  const std::optional<std::regex>& pattern =
      kind == kURLTypeChannel ? p->channel : (kind == kURLTypeUser ? p->user : p->show);
  if (!pattern) return false;
  std::vector<std::smatch> matches;
  for (auto it = std::sregex_iterator(path.begin(), path.end(), *pattern); it != std::sregex_iterator(); ++it)
    matches.push_back(*it);
  if (matches.size() != 1) return false;
  const std::smatch& m = matches.front();
  std::vector<uint32_t> ids;
  for (size_t group = 1; group < m.size(); ++group) {
    const auto id = idFromString(m[group].str());
    if (!id || *id < 0) return true;  // matched, but the number does not read: no kind, no result
    ids.push_back(static_cast<uint32_t>(*id));
  }
  if (kind == kURLTypeChannel && ids.size() == 2) {
    auto r = std::make_shared<KivoURLParserChannelResult>();
    r->setChannelId(ids[0]);
    r->setSubchannelId(ids[1]);
    result_ = r;
  } else if (kind == kURLTypeUser && ids.size() == 1) {
    auto r = std::make_shared<KivoURLParserKivoerResult>();
    r->setImId(ids[0]);
    result_ = r;
  } else if (kind == kURLTypeShow && ids.size() == 1) {
    auto r = std::make_shared<KivoURLParserShowResult>();
    r->setShowId(ids[0]);
    result_ = r;
  } else {
    return true;
  }
  URLType_ = kind;
  return true;
}

void KivoURLParser::parseString(const std::string& text) {
  URLType_ = kURLTypeNone;
  result_.reset();
  const auto p = patterns();
  if (!p->site) return;
  std::smatch prefix;
  if (!std::regex_search(text, prefix, *p->site)) return;
  const std::string path = text.substr(static_cast<size_t>(prefix.length(0)));
  const int32_t hint = URLTypeHint_;
  const bool hinted = hint == kURLTypeChannel || hint == kURLTypeUser || hint == kURLTypeShow;
  if (hinted && recognise(hint, path)) return;
  for (int32_t kind : {kURLTypeChannel, kURLTypeUser, kURLTypeShow}) {
    if (hinted && kind == hint) continue;
    if (recognise(kind, path)) return;
  }
}
