/*
 * Holds cookies in one vector guarded by a mutex and mirrors those with an expiry time to a
 * tab-separated text file. Construction reads that file back, dropping lines that are malformed or
 * expired. Each method that changes the vector does so in an inner block, so the lock is released
 * before it calls save(), which takes the same mutex itself. The engine's text lines and the file
 * share one format, handled by the same parser and writer.
 */
#include "platform/net/CookieStore.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Paths.h"

namespace platform {

namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string stripDomainPrefix(std::string domain) {
  static const std::string kHttpOnly = "#HttpOnly_";
  if (domain.rfind(kHttpOnly, 0) == 0) domain = domain.substr(kHttpOnly.size());
  return domain;
}

// The case-sensitive prefix goes first, then the dot, then case: "#HttpOnly_.Example.com" gives
// "example.com".
std::string bareDomain(const std::string& domain) {
  std::string d = stripDomainPrefix(domain);
  if (!d.empty() && d[0] == '.') d = d.substr(1);
  return lower(d);
}

std::optional<Cookie> parseCookieLine(const std::string& line) {
  std::vector<std::string> f;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) f.push_back(field);
  // getline yields no last field after a trailing tab, so a cookie with an empty value arrives as
  // six fields.
  if (f.size() == 6) f.push_back("");  // an empty value
  if (f.size() != 7) return std::nullopt;
  Cookie c;
  c.httpOnly = f[0].rfind("#HttpOnly_", 0) == 0;
  c.domain = stripDomainPrefix(f[0]);
  c.includeSubdomains = f[1] == "TRUE";
  c.path = f[2];
  c.secure = f[3] == "TRUE";
  c.expires = std::strtoll(f[4].c_str(), nullptr, 10);
  c.name = f[5];
  c.value = f[6];
  if (c.domain.empty() || c.name.empty()) return std::nullopt;
  return c;
}

std::string cookieLine(const Cookie& c) {
  // Must stay the inverse of parseCookieLine: same seven fields, same order, with the prefix
  // carrying httpOnly.
  return (c.httpOnly ? "#HttpOnly_" : "") + c.domain + "\t" + (c.includeSubdomains ? "TRUE" : "FALSE") +
         "\t" + c.path + "\t" + (c.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(c.expires) + "\t" +
         c.name + "\t" + c.value;
}

// Identity for replacing and merging. The leading dot and letter case of the domain don't count;
// path and name must match exactly.
bool sameCookie(const Cookie& a, const Cookie& b) {
  return bareDomain(a.domain) == bareDomain(b.domain) && a.path == b.path && a.name == b.name;
}

}  // namespace

CookieStore& CookieStore::shared() { return SharedObject<CookieStore>::get("platform.CookieStore"); }
void CookieStore::resetSharedObject() { SharedObject<CookieStore>::reset(); }

std::string CookieStore::filePath() {
  return Paths::join(Paths::join(Paths::home(), "Library/Cookies"), "Cookies.txt");
}

CookieStore::CookieStore() {
  std::ifstream in(filePath());
  std::string line;
  int64_t now = Clock::current().nowSeconds();
  while (std::getline(in, line)) {
    // An HttpOnly cookie also starts with '#', so only other '#' lines are skipped as comments.
    if (line.empty() || (line[0] == '#' && line.rfind("#HttpOnly_", 0) != 0)) continue;
    if (auto c = parseCookieLine(line); c && (c->expires == 0 || c->expires > now)) cookies_.push_back(*c);
  }
}

std::vector<Cookie> CookieStore::cookies() const {
  MutexLock lock(mutex_);
  return cookies_;
}

std::vector<Cookie> CookieStore::cookiesForHost(const std::string& host) const {
  MutexLock lock(mutex_);
  std::string h = lower(host);
  std::vector<Cookie> out;
  for (auto& c : cookies_) {
    std::string d = bareDomain(c.domain);
    // The size test comes first so the index below can't wrap. For "shop.example.com" (16) and
    // "example.com" (11), the character at 4 is a dot, so it matches; "notexample.com" (14) has
    // 't' at 2 and doesn't.
    bool sub = h.size() > d.size() && h.compare(h.size() - d.size(), d.size(), d) == 0 &&
               h[h.size() - d.size() - 1] == '.';
    // A cookie without the subdomain flag or a leading dot goes only to its exact host.
    if (h == d || (sub && (c.includeSubdomains || c.domain[0] == '.'))) out.push_back(c);
  }
  return out;
}

void CookieStore::setCookie(const Cookie& cookie) {
  {
    MutexLock lock(mutex_);
    auto it = std::find_if(cookies_.begin(), cookies_.end(), [&](auto& c) { return sameCookie(c, cookie); });
    if (it != cookies_.end()) {
      *it = cookie;
    } else {
      cookies_.push_back(cookie);
    }
  }
  save();
}

size_t CookieStore::deleteCookiesForHost(const std::string& host) {
  size_t removed = 0;
  {
    MutexLock lock(mutex_);
    std::string h = lower(host);
    // Equality, not suffix matching: deleting for "example.com" keeps cookies of
    // "shop.example.com".
    auto end =
        std::remove_if(cookies_.begin(), cookies_.end(), [&](auto& c) { return bareDomain(c.domain) == h; });
    // Counted before erase, which invalidates the iterators.
    removed = static_cast<size_t>(cookies_.end() - end);
    cookies_.erase(end, cookies_.end());
  }
  save();
  return removed;
}

void CookieStore::deleteAllCookies() {
  {
    MutexLock lock(mutex_);
    cookies_.clear();
  }
  save();
}

std::vector<std::string> CookieStore::curlLines() const {
  MutexLock lock(mutex_);
  std::vector<std::string> out;
  for (auto& c : cookies_) out.push_back(cookieLine(c));
  return out;
}

// Applies the lines in order, so a later line for the same cookie wins. Stored cookies that no
// line mentions stay, and unparsable lines are skipped.
void CookieStore::mergeCurlLines(const std::vector<std::string>& lines) {
  {
    MutexLock lock(mutex_);
    int64_t now = Clock::current().nowSeconds();
    for (auto& line : lines) {
      auto c = parseCookieLine(line);
      if (!c) continue;
      auto it = std::find_if(cookies_.begin(), cookies_.end(), [&](auto& o) { return sameCookie(o, *c); });
      // An expired line acts as a deletion. With now at 1000, expires 1000 removes the stored
      // cookie, 1001 replaces it, and 0 is never expired.
      bool expired = c->expires != 0 && c->expires <= now;
      if (it != cookies_.end()) {
        if (expired) {
          cookies_.erase(it);
        } else {
          *it = *c;
        }
      } else if (!expired) {
        cookies_.push_back(*c);
      }
    }
  }
  save();
}

// Persistent cookies go to the file; session cookies live as long as the process.
void CookieStore::save() const {
  std::string path = filePath();
  Paths::ensureDirectory(Paths::join(Paths::home(), "Library/Cookies"));
  // Written beside the target and renamed over it, so a failed open leaves the previous file
  // untouched. The inner block closes and flushes the stream before the rename.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) {
      logError("CookieStore::save", "cannot write the cookie file");
      return;
    }
    out << "# Netscape HTTP Cookie File\n";
    MutexLock lock(mutex_);
    for (auto& c : cookies_)
      if (c.expires != 0) out << cookieLine(c) << "\n";
  }
  std::rename(tmp.c_str(), path.c_str());
}

}  // namespace platform
