#pragma once
// Where kivo-peers listens, and the client configuration that names it.
//
// The fixed plan is the one the client's defaults name, so `make run` works without a configuration. The
// free plan asks the system for every port (port 0), so that tests can run the real application against
// kivo-peers beside other runs; the ports it got are then written as a client configuration (the JSON
// file KIVO_CONFIG names), with every section whose defaults point at kivo-peers.
#include <cstdint>
#include <string>
#include <vector>

namespace kivotest {

// The arena's activity pages on the HTTP peer, and the height their body lays out to (what the page's
// "document.body.scrollHeight;" answers, given to the client's web view in the configuration).
inline constexpr const char* kActivityPagePath = "/activity/arena";
inline constexpr const char* kActivityFullPagePath = "/activity/arena/full";
inline constexpr const char* kActivityPageHeight = "64";

struct PortPlan {
  uint16_t http = 0;
  std::vector<uint16_t> frontend;
  std::vector<uint16_t> mediaTcp, mediaUdp;
  uint16_t live = 0;
  uint16_t paymentGateway = 0;
  uint16_t carrier = 0;  // the carrier's message centre
  bool mobileLinkFixed = true;  // the mobile link's fixed ports (MobileLinkServices), else free ones

  static PortPlan fixed();
  // As many ports of each kind as the fixed plan, all 0.
  static PortPlan free();
};

// The ports kivo-peers got, as bound.
struct BoundPorts {
  uint16_t http = 0;
  std::vector<uint16_t> frontend;
  std::string liveBase;  // "http://127.0.0.1:<port>" of the live-show web service
  uint16_t paymentGateway = 0;
  std::vector<uint16_t> mobileLinkLocation;
  uint16_t callStatistics = 0;
  std::string smsCenter;  // the carrier's message centre, where the phone's texts go
  std::string authorityFile;  // the test authority's certificate, trusted for the payment gateway (a relative path
                              // is taken from the current folder)
  // The stand-in phone's push token, as the phone's push service would give it (the one scripts/run-app gives).
  std::string pushToken = "6b69766f2d72756e207374616e642d696e207075736820746f6b656e20303031";
};

// The client configuration naming the bound ports, as JSON text.
std::string clientConfiguration(const BoundPorts& ports);
// Writes it to path (through a temporary file, so a reader never sees half of it); false on failure.
bool writeClientConfiguration(const std::string& path, const BoundPorts& ports);

}  // namespace kivotest
