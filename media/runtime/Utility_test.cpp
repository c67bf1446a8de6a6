#include "media/runtime/Utility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/device/InterfaceAddresses.h"
#include "platform/device/ProcessStats.h"
#include "platform/device/Reachability.h"
#include "testing/fixture/KivoTest.h"

namespace {

namespace util = kivomobile::utility;
using platform::InterfaceAddress;

uint32_t fromBytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

InterfaceAddress entry(const char* name, InterfaceAddress::Family family, platform::Bytes address) {
  InterfaceAddress e;
  e.name = name;
  e.family = family;
  e.address = std::move(address);
  return e;
}

class UtilityTest : public kivotest::KivoTest {};

TEST_F(UtilityTest, DottedText) {
  EXPECT_STREQ(util::ip2str(fromBytes(192, 168, 1, 20)), "192.168.1.20");
  EXPECT_STREQ(util::ip2str(0), "0.0.0.0");
  EXPECT_STREQ(util::ip2str(0xFFFFFFFF), "255.255.255.255");
  EXPECT_EQ(util::addr_ntoa(fromBytes(10, 0, 0, 1)), "10.0.0.1");
  // Each thread has its own buffer.
  const char* mine = util::ip2str(fromBytes(1, 2, 3, 4));
  std::thread([] { util::ip2str(fromBytes(9, 9, 9, 9)); }).join();
  EXPECT_STREQ(mine, "1.2.3.4");
}

TEST_F(UtilityTest, OwnAddressPrefersWifiAndIgnoresIPv6) {
  using F = InterfaceAddress::Family;
  const auto wifi = entry("en0", F::IPv4, {192, 168, 1, 20});
  const auto cell = entry("pdp_ip0", F::IPv4, {10, 1, 2, 3});
  const auto wifi6 = entry("en0", F::IPv6, platform::Bytes(16, 0xFE));
  const auto lo = entry("lo0", F::IPv4, {127, 0, 0, 1});

  platform::InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{lo, cell, wifi});
  EXPECT_EQ(util::getIPAddress(), fromBytes(192, 168, 1, 20));
  platform::InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{wifi6, cell, lo});
  EXPECT_EQ(util::getIPAddress(), fromBytes(10, 1, 2, 3));
  platform::InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{wifi6, lo});
  EXPECT_EQ(util::getIPAddress(), 0u);
  platform::InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{cell});
  platform::InterfaceAddresses::setListingFails(true);
  EXPECT_EQ(util::getIPAddress(), 0u);
}

TEST_F(UtilityTest, NetworkTypeFromReachabilityFlags) {
  using namespace platform;
  struct Case {
    uint32_t flags;
    int type;
  } cases[] = {
      {0, 5},
      {kReachabilityConnectionRequired, 5},  // not reachable
      {kReachabilityReachable, 1},
      {kReachabilityReachable | kReachabilityConnectionRequired, 5},
      {kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityConnectionOnDemand, 1},
      {kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityConnectionOnTraffic, 1},
      {kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityConnectionOnTraffic |
           kReachabilityInterventionRequired,
       5},
      {kReachabilityReachable | kReachabilityIsWWAN, 6},
      {kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityIsWWAN, 6},
  };
  for (const Case& c : cases) {
    Reachability::setNetworkFlags(c.flags);
    EXPECT_EQ(util::getNetworkType(), c.type) << std::hex << c.flags;
  }
  Reachability::setNetwork(Reachability::Network::Wifi);
  EXPECT_EQ(util::getNetworkType(), 1);
  Reachability::setNetwork(Reachability::Network::Cellular);
  EXPECT_EQ(util::getNetworkType(), 6);
  Reachability::setNetwork(Reachability::Network::None);
  EXPECT_EQ(util::getNetworkType(), 5);
}

TEST_F(UtilityTest, ProcessLoadAndRememberedNetworkTypes) {
  platform::ProcessStats::setOverride(135, 20480);
  EXPECT_EQ(util::getCpuUsage(), 135);
  EXPECT_EQ(util::getMemoryUsage(), 20480);
  platform::ProcessStats::setOverride(std::nullopt, std::nullopt);
  EXPECT_GT(util::getMemoryUsage(), 0);  // this process's own resident memory

  util::ownNetworkType = 1;
  util::peerNetworkType = 6;
  EXPECT_EQ(util::resetNetworkTypes(), 5);
  EXPECT_EQ(util::ownNetworkType.load(), 5);
  EXPECT_EQ(util::peerNetworkType.load(), 5);
}

}  // namespace
