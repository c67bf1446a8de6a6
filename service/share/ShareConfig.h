#pragma once
// The outside platforms' settings (Tencent Weibo, Sina Weibo, QQ Connect, Renren keys and addresses), read
// from the configuration file's "share" section.
#include <string>

// The outside platforms' settings, read from the configuration's "share" section each time they are used:
//   {"share": {"tencentWeibo": {"appKey": "...", "appSecret": "...", "authorizeUrl": "http://.../authorize",
//                               "apiBase": "http://.../api", "redirectUrl": "http://.../m/"}}}
// The defaults point at the loopback open platform of kivo-peers. The keys and secrets are never logged.
struct TencentWeiboConfig {
  std::string appKey;
  std::string appSecret;
  std::string authorizeUrl;  // the OAuth 2 authorize address
  std::string apiBase;       // the API's base address, without a trailing "/"
  std::string redirectUrl;   // where the platform sends the token

  static TencentWeiboConfig current();
  static TencentWeiboConfig defaults();
};

// Sina Weibo, the "sinaWeibo" member of the same section: "appKey", "appSecret", "authorizeUrl",
// "tokenUrl", "apiBase", "redirectUrl" and the official account to follow ("officialUid",
// "officialScreenName").
struct SinaWeiboConfig {
  std::string appKey;
  std::string appSecret;
  std::string authorizeUrl;
  std::string tokenUrl;
  std::string apiBase;  // without a trailing "/"
  std::string redirectUrl;
  std::string officialUid;
  std::string officialScreenName;

  static SinaWeiboConfig current();
  static SinaWeiboConfig defaults();
};

// QQ Connect (QZone), the "qzone" member: "appId", "authorizeUrl", "apiBase", "redirectUrl" (the QQ web
// host's address the token comes back to) and "siteUrl" (the service's mobile web site sent with shares).
struct QQConnectConfig {
  std::string appId;
  std::string authorizeUrl;
  std::string apiBase;  // without a trailing "/"
  std::string redirectUrl;
  std::string siteUrl;

  static QQConnectConfig current();
  static QQConnectConfig defaults();
};

// Renren, the "renren" member: "apiKey", "appId", "dialogUrl" (the login dialog's server address, posted
// to), "apiUrl", "redirectUrl", "ua" (the application value the dialog is sent) and the platform's
// "graphHost" and "widgetHost", whose web cookies a logout deletes.
struct RenrenConfig {
  std::string apiKey;
  std::string appId;
  std::string dialogUrl;
  std::string apiUrl;
  std::string redirectUrl;
  std::string ua;
  std::string graphHost;
  std::string widgetHost;

  static RenrenConfig current();
  static RenrenConfig defaults();
};

// Whether `url` is a navigation to `redirect`: same scheme, host (and port) and path.
bool isRedirectTo(const std::string& url, const std::string& redirect);
// A parameter of the address's query or fragment, percent-decoded; nullopt-like empty flag in `found`.
std::string urlParameter(const std::string& url, const std::string& name, bool* found);
