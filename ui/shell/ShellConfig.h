#pragma once
#include <string>

// The service addresses of the application shell, read from the configuration's "shell" section each time
// they are needed:
//   {"shell": {"webSiteDomain": "127.0.0.1:18080",        host (and port) of the web site whose links
//                                                          point into the service
//              "feedbackHost": "http://127.0.0.1:18080",  where feedback is posted ("/post.action")
//              "downloadHost": "http://127.0.0.1:18080",  where the version file lies ("/m/iphone_update")
//              "urlExistsTimeoutSeconds": 5}}             longest wait of the blocking existence check
// Hosts are a scheme (http or https), a host, an optional port and an optional path prefix, without a
// trailing "/". Missing or unusable values take these defaults, which point at the loopback HTTP server of
// kivo-peers.
struct ShellConfig {
  std::string webSiteDomain;
  std::string feedbackHost;
  std::string downloadHost;
  double urlExistsTimeoutSeconds = 5;

  static ShellConfig current();
  static ShellConfig defaults();

  std::string feedbackUrl() const { return feedbackHost + "/post.action"; }
  std::string versionFileUrl() const { return downloadHost + "/m/iphone_update"; }
};
