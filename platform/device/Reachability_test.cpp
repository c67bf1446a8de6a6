#include "platform/device/Reachability.h"

#include <net/if.h>

#include "platform/core/Singletons.h"
#include "platform/foundation/Configuration.h"
#include "testing/fixture/KivoTest.h"

namespace platform {
namespace {

class ReachabilityTest : public kivotest::KivoTest {
 protected:
  std::shared_ptr<Reachability> watched(std::vector<uint32_t>* seen) {
    auto r = Reachability::createWithName("www.example.com");
    EXPECT_TRUE(r->setCallback([seen](Reachability&, uint32_t flags) { seen->push_back(flags); }));
    EXPECT_TRUE(r->scheduleWithMainQueue());
    return r;
  }
};

TEST_F(ReachabilityTest, WifiByDefault) {
  auto r = Reachability::createWithName("www.example.com");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->target(), "www.example.com");
  uint32_t flags = 0xffff;
  ASSERT_TRUE(r->getFlags(&flags));
  EXPECT_EQ(flags, kReachabilityReachable);
  EXPECT_FALSE(r->getFlags(nullptr));
}

TEST_F(ReachabilityTest, RefusesEmptyNamesAndNonNumericAddresses) {
  EXPECT_EQ(Reachability::createWithName(""), nullptr);
  EXPECT_NE(Reachability::createWithAddress("0.0.0.0"), nullptr);
  EXPECT_NE(Reachability::createWithAddress("::1"), nullptr);
  EXPECT_EQ(Reachability::createWithAddress("localhost"), nullptr);
}

TEST_F(ReachabilityTest, ChangesReachScheduledTargetsOncePerChangeOnALaterTurn) {
  std::vector<uint32_t> seen, other;
  auto r = watched(&seen);
  auto quiet = Reachability::createWithName("quiet.example.com");
  quiet->setCallback([&](Reachability&, uint32_t f) { other.push_back(f); });  // never scheduled

  Reachability::setNetwork(Reachability::Network::Cellular);
  EXPECT_TRUE(seen.empty());  // not inside the call
  runUntilIdle();
  EXPECT_EQ(seen, std::vector<uint32_t>{kReachabilityReachable | kReachabilityIsWWAN});
  uint32_t flags = 0;
  quiet->getFlags(&flags);
  EXPECT_EQ(flags, kReachabilityReachable | kReachabilityIsWWAN);

  Reachability::setNetwork(Reachability::Network::Cellular);  // no change
  Reachability::setNetworkFlags(kReachabilityReachable | kReachabilityIsDirect);
  Reachability::setNetwork(Reachability::Network::None);
  runUntilIdle();
  EXPECT_EQ(seen, (std::vector<uint32_t>{kReachabilityReachable | kReachabilityIsWWAN,
                                         kReachabilityReachable | kReachabilityIsDirect, 0u}));
  EXPECT_TRUE(other.empty());

  r->unschedule();
  Reachability::setNetwork(Reachability::Network::Wifi);
  runUntilIdle();
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ReachabilityTest, DroppedTargetHearsNothing) {
  std::vector<uint32_t> seen;
  auto r = watched(&seen);
  Reachability::setNetwork(Reachability::Network::None);
  r.reset();
  runUntilIdle();
  EXPECT_TRUE(seen.empty());
}

TEST_F(ReachabilityTest, ConfigurationChoosesTheNetwork) {
  struct Case {
    const char* network;
    uint32_t flags;
  };
  for (const Case& c : {Case{"cellular", kReachabilityReachable | kReachabilityIsWWAN}, Case{"none", 0u},
                        Case{"wifi", kReachabilityReachable}, Case{"carrier pigeon", kReachabilityReachable}}) {
    Singletons::resetAll();
    Configuration::sharedObject().setRoot(
        *Value::fromJson(std::string(R"({"device": {"network": ")") + c.network + "\"}}"));
    EXPECT_EQ(Reachability::networkFlags(), c.flags) << c.network;
  }
}

InterfaceAddress iface(const std::string& name, unsigned flags, InterfaceAddress::Family family, Bytes address) {
  InterfaceAddress e;
  e.name = e.systemName = name;
  e.flags = flags;
  e.family = family;
  e.address = std::move(address);
  return e;
}

TEST(ReachabilityFlags, FollowTheInterfacesThatAreUp) {
  using F = InterfaceAddress::Family;
  const unsigned up = IFF_UP | IFF_RUNNING;
  auto lo = iface("lo0", up | IFF_LOOPBACK, F::IPv4, {127, 0, 0, 1});
  auto wifi = iface("en0", up, F::IPv4, {192, 168, 1, 20});
  auto wifiDown = iface("en0", 0, F::IPv4, {192, 168, 1, 20});
  auto cell = iface("pdp_ip0", up, F::IPv4, {10, 20, 30, 40});
  auto hw = iface("en0", up, F::Link, {2, 0, 0, 0, 0, 1});
  Bytes linkLocal(16, 0);
  linkLocal[0] = 0xfe;
  linkLocal[1] = 0x80;
  Bytes global(16, 0);
  global[0] = 0x20;
  global[1] = 0x01;
  const uint32_t kWifi = kReachabilityReachable;
  const uint32_t kCell = kReachabilityReachable | kReachabilityIsWWAN;
  struct Case {
    std::vector<InterfaceAddress> list;
    uint32_t flags;
  };
  const Case cases[] = {
      {{}, 0},
      {{lo}, 0},
      {{lo, hw}, 0},
      {{lo, wifiDown}, 0},
      {{lo, wifi}, kWifi},
      {{lo, cell}, kCell},
      {{cell, wifi}, kWifi},
      {{iface("en0", up, F::IPv6, linkLocal)}, 0},
      {{iface("en0", up, F::IPv6, global)}, kWifi},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Reachability::flagsForInterfaces(cases[i].list), cases[i].flags) << "case " << i;
}

TEST_F(ReachabilityTest, ProbingReadsTheInterfaces) {
  using F = InterfaceAddress::Family;
  InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{
      iface("lo0", IFF_UP | IFF_LOOPBACK, F::IPv4, {127, 0, 0, 1}), iface("pdp_ip0", IFF_UP, F::IPv4, {10, 0, 0, 9})});
  std::vector<uint32_t> seen;
  auto r = watched(&seen);
  Reachability::setProbing(true);
  EXPECT_TRUE(Reachability::isProbing());
  EXPECT_EQ(Reachability::networkFlags(), kReachabilityReachable | kReachabilityIsWWAN);
  runUntilIdle();
  EXPECT_EQ(seen, std::vector<uint32_t>{kReachabilityReachable | kReachabilityIsWWAN});
  Reachability::setProbing(false);
  EXPECT_FALSE(Reachability::isProbing());

  // This machine, as it is.
  InterfaceAddresses::setOverride(std::nullopt);
  Reachability::setProbing(true);
  EXPECT_EQ(Reachability::networkFlags(), Reachability::flagsForInterfaces(*InterfaceAddresses::list()));
}

}  // namespace
}  // namespace platform
