/*
 * Builds each outside platform's settings in two steps, a complete built-in set first and then the
 * configuration's non-empty strings laid over it, and picks login addresses apart. Every current()
 * reads the configuration anew and returns its own copy, so nothing is cached here. isRedirectTo()
 * and urlParameter() both rest on split(), the first to recognise the address a login returns to,
 * the second to take a value out of such an address.
 */
#include "service/share/ShareConfig.h"

#include "platform/foundation/Configuration.h"
#include "utils/http/HttpUtils.h"

namespace {

// A missing, non-string or empty value gives the fallback, so the configuration can replace a
// setting but cannot blank it.
std::string stringOr(const platform::Value& section, const char* key, const std::string& fallback) {
  const auto& v = section[key];
  return v.isString() && !v.asString().empty() ? v.asString() : fallback;
}

struct UrlPieces {
  std::string scheme, authority, path, query, fragment;
};

UrlPieces split(const std::string& url) {
  UrlPieces p;
  std::string rest = url;
  auto hash = rest.find('#');
  if (hash != std::string::npos) {
    p.fragment = rest.substr(hash + 1);
    rest.resize(hash);
  }
  auto q = rest.find('?');
  if (q != std::string::npos) {
    p.query = rest.substr(q + 1);
    rest.resize(q);
  }
  auto colon = rest.find("://");
  if (colon == std::string::npos) {
    p.path = rest;
    return p;
  }
  p.scheme = rest.substr(0, colon);
  rest = rest.substr(colon + 3);
  auto slash = rest.find('/');
  p.authority = slash == std::string::npos ? rest : rest.substr(0, slash);
  p.path = slash == std::string::npos ? "/" : rest.substr(slash);
  for (auto& c : p.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto& c : p.authority) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return p;
}

}  // namespace

// The initialiser is positional and all members are strings, so its order must follow the
// struct's; swapped values would still compile. The same holds for the other defaults().
TencentWeiboConfig TencentWeiboConfig::defaults() {
  return {"801184731", "6c1ea2b3d6a3f47ab1e5b6d1c94d3a8f",
          "http://127.0.0.1:18080/openplatform/tqq/cgi-bin/oauth2/authorize",
          "http://127.0.0.1:18080/openplatform/tqq/api", "http://127.0.0.1:18080/m/"};
}

TencentWeiboConfig TencentWeiboConfig::current() {
  auto c = defaults();
  const auto section = platform::Configuration::sharedObject().section("share")["tencentWeibo"];
  c.appKey = stringOr(section, "appKey", c.appKey);
  c.appSecret = stringOr(section, "appSecret", c.appSecret);
  c.authorizeUrl = stringOr(section, "authorizeUrl", c.authorizeUrl);
  c.apiBase = stringOr(section, "apiBase", c.apiBase);
  while (!c.apiBase.empty() && c.apiBase.back() == '/') c.apiBase.pop_back();
  // The redirect address keeps its trailing slash: isRedirectTo() compares paths exactly, and
  // "/m/" is not "/m".
  c.redirectUrl = stringOr(section, "redirectUrl", c.redirectUrl);
  return c;
}

SinaWeiboConfig SinaWeiboConfig::defaults() {
  return {"3177453081", "d5a1e4f3b2c6978a0e1f2d3c4b5a6978",
          "http://127.0.0.1:18080/openplatform/sina/oauth2/authorize",
          "http://127.0.0.1:18080/openplatform/sina/oauth2/access_token",
          "http://127.0.0.1:18080/openplatform/sina/2",
          "http://127.0.0.1:18080/m/sina",
          "2012345678",
          "Kivo官方微博"};
}

SinaWeiboConfig SinaWeiboConfig::current() {
  auto c = defaults();
  const auto section = platform::Configuration::sharedObject().section("share")["sinaWeibo"];
  c.appKey = stringOr(section, "appKey", c.appKey);
  c.appSecret = stringOr(section, "appSecret", c.appSecret);
  c.authorizeUrl = stringOr(section, "authorizeUrl", c.authorizeUrl);
  c.tokenUrl = stringOr(section, "tokenUrl", c.tokenUrl);
  c.apiBase = stringOr(section, "apiBase", c.apiBase);
  while (!c.apiBase.empty() && c.apiBase.back() == '/') c.apiBase.pop_back();
  c.redirectUrl = stringOr(section, "redirectUrl", c.redirectUrl);
  c.officialUid = stringOr(section, "officialUid", c.officialUid);
  c.officialScreenName = stringOr(section, "officialScreenName", c.officialScreenName);
  return c;
}

QQConnectConfig QQConnectConfig::defaults() {
  return {"100378254", "http://127.0.0.1:18080/openplatform/qzone/oauth2.0/authorize",
          "http://127.0.0.1:18080/openplatform/qzone", "http://127.0.0.1:18080/m/qzone", "http://127.0.0.1:18080/m/"};
}

QQConnectConfig QQConnectConfig::current() {
  auto c = defaults();
  const auto section = platform::Configuration::sharedObject().section("share")["qzone"];
  c.appId = stringOr(section, "appId", c.appId);
  c.authorizeUrl = stringOr(section, "authorizeUrl", c.authorizeUrl);
  c.apiBase = stringOr(section, "apiBase", c.apiBase);
  while (!c.apiBase.empty() && c.apiBase.back() == '/') c.apiBase.pop_back();
  c.redirectUrl = stringOr(section, "redirectUrl", c.redirectUrl);
  c.siteUrl = stringOr(section, "siteUrl", c.siteUrl);
  return c;
}

RenrenConfig RenrenConfig::defaults() {
  return {"9a2b4c6d8e0f1a3b5c7d9e1f2a4b6c8d", "163421",
          "http://127.0.0.1:18080/openplatform/renren/oauth/authorize",
          "http://127.0.0.1:18080/openplatform/renren/restserver.do", "http://127.0.0.1:18080/m/renren",
          "18fa0b52c7e94d3a96b1e2f4c8d7a605", "127.0.0.1", "localhost"};
}

RenrenConfig RenrenConfig::current() {
  auto c = defaults();
  const auto section = platform::Configuration::sharedObject().section("share")["renren"];
  c.apiKey = stringOr(section, "apiKey", c.apiKey);
  c.appId = stringOr(section, "appId", c.appId);
  c.dialogUrl = stringOr(section, "dialogUrl", c.dialogUrl);
  c.apiUrl = stringOr(section, "apiUrl", c.apiUrl);
  c.redirectUrl = stringOr(section, "redirectUrl", c.redirectUrl);
  c.ua = stringOr(section, "ua", c.ua);
  c.graphHost = stringOr(section, "graphHost", c.graphHost);
  c.widgetHost = stringOr(section, "widgetHost", c.widgetHost);
  return c;
}

bool isRedirectTo(const std::string& url, const std::string& redirect) {
  const auto a = split(url);
  const auto b = split(redirect);
  // An address without a scheme never matches, even against an equally scheme-less redirect. Query
  // and fragment stay out of the comparison, since the answer's parameters arrive there.
  return !a.scheme.empty() && a.scheme == b.scheme && a.authority == b.authority && a.path == b.path;
}

std::string urlParameter(const std::string& url, const std::string& name, bool* found) {
  *found = false;
  const auto parts = split(url);
  for (const auto* list : {&parts.query, &parts.fragment}) {
    size_t start = 0;
    while (start <= list->size()) {
      auto end = list->find('&', start);
      if (end == std::string::npos) end = list->size();
      const auto pair = list->substr(start, end - start);
      const auto eq = pair.find('=');
      // Without a '=' eq is npos and substr() takes the whole piece, so a bare "a" counts as found
      // with an empty value.
      if (pair.substr(0, eq) == name) {
        *found = true;
        if (eq == std::string::npos) return {};
        // A value that does not decode comes back empty with *found still set.
        return HttpUtils::urlDecode(pair.substr(eq + 1)).value_or(std::string());
      }
      start = end + 1;
    }
  }
  return {};
}
