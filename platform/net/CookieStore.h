#pragma once
// The cookies the web views share, and the file under the app home that keeps them.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/ThreadAnnotations.h"

namespace platform {

// One cookie of the shared store.
struct Cookie {
  std::string domain;  // as the cookie engine keeps it: a leading dot for domain cookies
  bool includeSubdomains = false;
  std::string path = "/";
  bool secure = false;
  int64_t expires = 0;  // seconds since 1970; 0 for a session cookie
  std::string name;
  std::string value;
  bool httpOnly = false;
};

// The cookies every web view shares: set by answers through UrlTransfer's cookie engine, sent with later
// requests by host and path, kept in a file under the app home. Values are never logged.
class CookieStore {
 public:
  static CookieStore& shared();
  static void resetSharedObject();
  CookieStore();

  std::vector<Cookie> cookies() const;
  // The cookies whose domain is the host or a domain the host belongs to.
  std::vector<Cookie> cookiesForHost(const std::string& host) const;
  void setCookie(const Cookie& cookie);
  // Deletes the cookies set for the host itself (with or without a leading dot); answers how many.
  size_t deleteCookiesForHost(const std::string& host);
  void deleteAllCookies();
  static std::string filePath();

  // Netscape cookie-file lines, as UrlTransfer's cookie engine reads and writes them.
  std::vector<std::string> curlLines() const;
  void mergeCurlLines(const std::vector<std::string>& lines);

 private:
  void save() const;
  mutable Mutex mutex_;
  std::vector<Cookie> cookies_ GUARDED_BY(mutex_);
};

}  // namespace platform
