#pragma once
// The service addresses of the application shell (web site, feedback, downloads, store id) and the mobile link's
// application login, read from the configuration.
#include <cstdint>
#include <string>

// The service addresses of the application shell, read from the configuration's "shell" section each time
// they are needed:
//   {"shell": {"webSiteDomain": "127.0.0.1:18080",        host (and port) of the web site whose links
//                                                          point into the service
//              "feedbackHost": "http://127.0.0.1:18080",  where feedback is posted ("/post.action")
//              "downloadHost": "http://127.0.0.1:18080",  where the version file lies ("/m/iphone_update") and
//                                                          the download page invitations name ("/m/download")
//              "urlExistsTimeoutSeconds": 5,              longest wait of the blocking existence check
//              "appStoreId": "100000001"}}                the application's id in the store (digits),
//                                                          named by the review link
// Hosts are a scheme (http or https), a host, an optional port and an optional path prefix, without a
// trailing "/". Missing or unusable values take these defaults, which point at the loopback HTTP server of
// kivo-peers.
struct ShellConfig {
  std::string webSiteDomain;
  std::string feedbackHost;
  std::string downloadHost;
  double urlExistsTimeoutSeconds = 5;
  std::string appStoreId;

  static ShellConfig current();
  static ShellConfig defaults();

  std::string feedbackUrl() const { return feedbackHost + "/post.action"; }
  std::string versionFileUrl() const { return downloadHost + "/m/iphone_update"; }
  std::string downloadPageUrl() const { return downloadHost + "/m/download"; }
  // The store's page of the application's reviews.
  std::string appReviewUrl() const {
    return "itms-apps://itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=" +
           appStoreId;
  }
};

// What the application logs in to the mobile link with, and where the calls' statistics go, read from the
// configuration's "mobilelink" section (whose "environments" the mobile link reads itself):
//   {"mobilelink": {"appId": "...",          the application's id at the mobile link (36 characters)
//                   "appSecret": "...",      its secret (never logged)
//                   "callStatistics": {"host": "127.0.0.1", "secondHost": "", "port": 6666}}}
// Missing or unusable values take the defaults, which the loopback link server of kivo-peers accepts and
// whose call statistics collector they name.
struct MobileLinkAppConfig {
  std::string appId;
  std::string appSecret;
  std::string statHost;
  std::string statSecondHost;
  int32_t statPort = 6666;

  static MobileLinkAppConfig current();
  static MobileLinkAppConfig defaults();
};
