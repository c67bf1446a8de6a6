#include "media/runtime/Utility.h"

#include <arpa/inet.h>

#include <cstdio>

#include "platform/device/InterfaceAddresses.h"
#include "platform/device/ProcessStats.h"
#include "platform/device/Reachability.h"

namespace kivomobile::utility {

std::atomic<int> ownNetworkType{kNetworkNone};
std::atomic<int> peerNetworkType{kNetworkNone};

int getNetworkType() {
  const auto reachability = platform::Reachability::createWithAddress("0.0.0.0");
  if (!reachability) return kNetworkNone;
  uint32_t flags = 0;
  if (!reachability->getFlags(&flags)) return kNetworkNone;
  if (!(flags & platform::kReachabilityReachable)) return kNetworkNone;
  int type = kNetworkNone;
  if (!(flags & platform::kReachabilityConnectionRequired)) type = kNetworkWifi;
  if ((flags & (platform::kReachabilityConnectionOnDemand | platform::kReachabilityConnectionOnTraffic)) &&
      !(flags & platform::kReachabilityInterventionRequired))
    type = kNetworkWifi;
  if (flags & platform::kReachabilityIsWWAN) type = kNetworkCellular;
  return type;
}

int getCpuUsage() { return platform::ProcessStats::cpuUsagePercent(); }

int getMemoryUsage() { return int(platform::ProcessStats::residentKilobytes()); }

int resetNetworkTypes() {
  ownNetworkType = kNetworkNone;
  peerNetworkType = kNetworkNone;
  return kNetworkNone;
}

uint32_t getIPAddress() {
  const auto entries = platform::InterfaceAddresses::list();
  if (!entries) return 0;
  uint32_t wifi = 0, cellular = 0;
  for (const platform::InterfaceAddress& e : *entries) {
    if (e.family != platform::InterfaceAddress::Family::IPv4) continue;
    if (e.name == "en0")
      wifi = e.ipv4();
    else if (e.name == "pdp_ip0")
      cellular = e.ipv4();
  }
  return wifi ? wifi : cellular;
}

const char* ip2str(uint32_t ip) {
  thread_local char text[16];
  const auto* b = reinterpret_cast<const uint8_t*>(&ip);
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

std::string addr_ntoa(uint32_t ip) {
  in_addr addr{};
  addr.s_addr = ip;
  char text[INET_ADDRSTRLEN];
  return inet_ntop(AF_INET, &addr, text, sizeof text) ? std::string(text) : std::string();
}

}  // namespace kivomobile::utility
