#include "platform/device/InterfaceAddresses.h"

#include <net/if.h>

#include <cstring>

#include "platform/foundation/Configuration.h"
#include "testing/fixture/KivoTest.h"

namespace platform {
namespace {

using Family = InterfaceAddress::Family;

InterfaceAddress entry(const std::string& name, unsigned flags, Family family, Bytes address, int linkType = 0) {
  InterfaceAddress e;
  e.name = e.systemName = name;
  e.flags = flags;
  e.family = family;
  e.address = std::move(address);
  e.linkType = linkType;
  return e;
}

constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

// What a machine might list: loopback, a wired interface with its hardware address, a down wireless one.
std::vector<InterfaceAddress> machineList() {
  return {entry("lo", kUp | IFF_LOOPBACK, Family::IPv4, {127, 0, 0, 1}),
          entry("eth0", kUp, Family::Link, {0x02, 0x42, 0xac, 0x11, 0x00, 0x02}, InterfaceAddress::kLinkTypeEthernet),
          entry("eth0", kUp, Family::IPv4, {10, 0, 0, 5}),
          entry("wlan1", 0, Family::IPv4, {192, 168, 1, 20}),
          entry("en0", kUp, Family::IPv4, {172, 16, 0, 1})};
}

std::vector<std::string> names(const std::vector<InterfaceAddress>& list) {
  std::vector<std::string> out;
  for (auto& e : list) out.push_back(e.name + "=" + e.addressText());
  return out;
}

TEST(InterfaceAddressMapping, RenamesLocalInterfacesAsThePhoneNamesThem) {
  struct Case {
    std::map<std::string, std::string> mapping;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Default: en0 is the first non-loopback interface up with IPv4; a local "en0" is hidden.
      {{{"en0", "auto"}, {"lo0", "lo"}},
       {"lo0=127.0.0.1", "en0=0242ac110002", "en0=10.0.0.5", "wlan1=192.168.1.20"}},
      {{{"en0", "wlan1"}, {"pdp_ip0", "eth0"}},
       {"lo=127.0.0.1", "pdp_ip0=0242ac110002", "pdp_ip0=10.0.0.5", "en0=192.168.1.20"}},
      // No Wi-Fi at all.
      {{{"en0", ""}}, {"lo=127.0.0.1", "eth0=0242ac110002", "eth0=10.0.0.5", "wlan1=192.168.1.20"}},
      {{}, {"lo=127.0.0.1", "eth0=0242ac110002", "eth0=10.0.0.5", "wlan1=192.168.1.20", "en0=172.16.0.1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(InterfaceAddresses::applyMapping(machineList(), c.mapping)), c.expected);

  // Nothing up: "auto" finds no Wi-Fi.
  auto down = machineList();
  for (auto& e : down) e.flags &= ~static_cast<unsigned>(IFF_UP);
  for (auto& e : InterfaceAddresses::applyMapping(down, {{"en0", "auto"}})) EXPECT_NE(e.name, "en0");
}

TEST(InterfaceAddressText, FormatsEachFamily) {
  auto v4 = entry("en0", kUp, Family::IPv4, {192, 168, 1, 20});
  EXPECT_EQ(v4.addressText(), "192.168.1.20");
  const uint8_t inMemory[4] = {192, 168, 1, 20};
  const uint32_t value = v4.ipv4();
  EXPECT_EQ(std::memcmp(&value, inMemory, 4), 0);
  EXPECT_EQ(entry("x", 0, Family::IPv4, {255, 255, 255, 255}).addressText(), "255.255.255.255");
  Bytes v6(16, 0);
  v6[15] = 1;
  EXPECT_EQ(entry("lo0", 0, Family::IPv6, v6).addressText(), "::1");
  EXPECT_EQ(entry("lo0", 0, Family::IPv6, v6).ipv4(), 0u);
  EXPECT_EQ(entry("en0", 0, Family::Link, {0, 0x1b, 0x63, 0x84, 0x45, 0xe6}, 6).addressText(), "001b638445e6");
}

class InterfaceAddressesTest : public kivotest::KivoTest {};

TEST_F(InterfaceAddressesTest, ListsThisMachineWithLoopbackAsLo0) {
  auto list = InterfaceAddresses::list();
  ASSERT_TRUE(list.has_value());
  bool loopback = false;
  for (auto& e : *list) {
    EXPECT_FALSE(e.name.empty());
    if (e.name == "lo0" && e.family == Family::IPv4) {
      EXPECT_EQ(e.addressText(), "127.0.0.1");
      EXPECT_TRUE(e.isLoopback());
      loopback = true;
    }
    if (e.name == "en0" && e.family == Family::IPv4) {
      EXPECT_TRUE(e.isUp());
      EXPECT_FALSE(e.isLoopback());
    }
  }
  EXPECT_TRUE(loopback);
}

TEST_F(InterfaceAddressesTest, OverrideFailureAndConfiguration) {
  InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{entry("pdp_ip0", kUp, Family::IPv4, {10, 1, 2, 3})});
  ASSERT_EQ(InterfaceAddresses::list()->size(), 1u);
  EXPECT_EQ(InterfaceAddresses::list()->at(0).name, "pdp_ip0");
  InterfaceAddresses::setListingFails(true);
  EXPECT_FALSE(InterfaceAddresses::list().has_value());
  InterfaceAddresses::reset();

  Configuration::sharedObject().setRoot(
      *Value::fromJson(R"({"device": {"interfaces": {"en0": null, "pdp_ip0": "lo", "lo0": null}}})"));
  InterfaceAddresses::reset();
  auto mapping = InterfaceAddresses::nameMapping();
  EXPECT_EQ(mapping["en0"], "");
  EXPECT_EQ(mapping["pdp_ip0"], "lo");
  bool cellular = false;
  auto list = InterfaceAddresses::list();
  ASSERT_TRUE(list.has_value());
  for (auto& e : *list) {
    EXPECT_NE(e.name, "en0");
    cellular |= e.name == "pdp_ip0" && e.addressText() == "127.0.0.1";
  }
  EXPECT_TRUE(cellular);
}

}  // namespace
}  // namespace platform
