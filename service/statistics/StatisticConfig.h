#pragma once
// The statistics hosts (report host, collectors, click collector, uploader collector), the click report's
// public key and the signing salt, read from the configuration file's "statistics" section.
#include <string>
#include <vector>

// Where the statistics go, and the public key and salt that encipher and sign them, read from the
// configuration's "statistics" section each time they are needed:
//   {"statistics": {"reportHost": "127.0.0.1:18080",            report host of the "p.php" reports
//                   "collectorHost": "127.0.0.1:18080",         collector of the spooled "c.gif" reports,
//                   "collectorFallbackAddresses": [...],        ... tried first, then these (six by default)
//                   "clickCollectorHost": "127.0.0.1:18080",    collector of the "i.gif" click reports
//                   "uploaderCollectorHost": "127.0.0.1:18080", collector of the uploader's "c.gif" events
//                   "clickReportPublicKey": "-----BEGIN PUBLIC KEY-----...",  PEM, 128-bit RSA
//                   "signingSalt": "TrelmoKastrin"}}
// Hosts are "name[:port]" and are reached by plain HTTP. Missing keys take these defaults, which point at
// the loopback HTTP server of kivo-peers.
struct StatisticConfig {
  std::string reportHost;
  std::string collectorHost;
  std::vector<std::string> collectorFallbackAddresses;
  std::string clickCollectorHost;
  std::string uploaderCollectorHost;
  std::string clickReportPublicKey;
  std::string signingSalt;

  static StatisticConfig current();
  static StatisticConfig defaults();

  // "http://<host>" of each road.
  std::string reportBaseUrl() const { return "http://" + reportHost; }
  // The collector host, then each fallback address.
  std::vector<std::string> collectorBaseUrls() const;
  std::string clickCollectorBaseUrl() const { return "http://" + clickCollectorHost; }
  std::string uploaderCollectorBaseUrl() const { return "http://" + uploaderCollectorHost; }
};
