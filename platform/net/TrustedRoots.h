#pragma once
// The trusted roots every HTTPS client of the application verifies against (the HTTP task queue, the transfer
// service, the web view): the system's plus the PEM files of the configuration's "tls" section.
#include <string>
#include <vector>

#include <curl/curl.h>

namespace platform {

// The one trusted-roots setting of every HTTP client of the application (the HTTP task queue, the HTTP
// transfer service, the web view): HTTPS peers are always verified, against the system's roots plus the
// certificates of the PEM files named by the configuration's "tls" section:
//   {"tls": {"trustedRoots": ["/path/to/authority.pem", ...]}}
// A relative path is taken from the configuration file's folder. No setting turns verification off: a
// file that cannot be read or holds no certificate is reported and adds nothing.
class TrustedRoots {
 public:
  // The PEM files named now by the configuration.
  static std::vector<std::string> configuredFiles();
  // Sets a transfer up to verify its peer and host name, trusting the system's and the configured roots.
  static void applyTo(CURL* curl);
};

}  // namespace platform
