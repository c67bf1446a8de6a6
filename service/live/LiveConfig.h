#pragma once
// The hosts of the live-show web service (lives, programmes, categories, live-world totals), read from the
// configuration file's "live" section.
#include <string>

// The four hosts of the live-show web service, read from the configuration's "live" section each time a
// request is built:
//   {"live": {"liveHost": "http://127.0.0.1:18090/lv",        lives, programmes, follows, homepages
//             "programHost": "http://127.0.0.1:18090/pg",     the recommended-programme timeline
//             "categoryHost": "http://127.0.0.1:18090/ct",    the category list
//             "liveWorldHost": "http://127.0.0.1:18090/lw"}}  the live-world totals
// Each is a scheme, host, optional port and optional path prefix (http or https), without a trailing "/".
// Missing keys take these defaults, which point at the loopback live-show service of kivo-peers.
struct LiveConfig {
  std::string liveHost;
  std::string programHost;
  std::string categoryHost;
  std::string liveWorldHost;

  static LiveConfig current();
  static LiveConfig defaults();
};
