#include "platform/device/InterfaceAddresses.h"

#include <net/if.h>

#include <cstring>

#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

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
    // No local interface plays the Wi-Fi: en0 keeps only its hardware address.
    if (e.name == "en0") EXPECT_EQ(e.family, Family::Link);
    cellular |= e.name == "pdp_ip0" && e.addressText() == "127.0.0.1";
  }
  EXPECT_TRUE(cellular);
}

using Texts = std::vector<std::string>;

// The hardware address of en0 in a list: its link entries' addresses.
Texts wifiHardware(const std::vector<InterfaceAddress>& list) {
  std::vector<std::string> out;
  for (auto& e : list)
    if (e.name == "en0" && e.family == Family::Link) {
      EXPECT_EQ(e.linkType, InterfaceAddress::kLinkTypeEthernet);
      out.push_back(e.addressText());
    }
  return out;
}

class HardwareAddressTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    machineId_ = home() + "/machine-id";
    ASSERT_TRUE(writeFileAtomically(machineId_, "0123456789abcdef0123456789abcdef\n"));
    InterfaceAddresses::setMachineIdentifierFile(machineId_);
  }
  void configure(const std::string& device) {
    Configuration::sharedObject().setRoot(*Value::fromJson("{\"device\": " + device + "}"));
    DeviceInfo::resetSharedObject();
  }
  std::string machineId_;
  kivotest::LogCapture log_;
};

// sha256("kivo en0 hardware address\n0123456789abcdef0123456789abcdef") begins 50277a6d5d40; the first byte
// made unicast and locally administered.
constexpr const char* kDerived = "52277a6d5d40";

TEST_F(HardwareAddressTest, En0HasTheConfiguredTheInterfacesOrTheDerivedAddress) {
  const Bytes own = {0x00, 0x1b, 0x63, 0x84, 0x45, 0xe6};
  const auto ownLink = entry("en0", kUp, Family::Link, own, InterfaceAddress::kLinkTypeEthernet);
  const auto lo = entry("lo0", kUp | IFF_LOOPBACK, Family::IPv4, {127, 0, 0, 1});
  struct Case {
    const char* what;
    std::string device;
    std::vector<InterfaceAddress> list;
    std::string expected;
  };
  const Case cases[] = {
      {"configured, over the interface's own", R"({"macAddress": "02:1A:2b:3c:4d:5e"})", {lo, ownLink},
       "021a2b3c4d5e"},
      {"configured, no interface", R"({"macAddress": "ac-de-48-00-11-22"})", {lo}, "acde48001122"},
      {"the interface's own", "{}", {lo, ownLink}, "001b638445e6"},
      {"only loopback: derived", "{}", {lo}, kDerived},
      {"no usable own address: derived", "{}",
       {entry("en0", kUp, Family::Link, Bytes(6, 0), InterfaceAddress::kLinkTypeEthernet),
        entry("en0", kUp, Family::IPv4, {10, 0, 0, 5})},
       kDerived},
      {"not Ethernet: derived", "{}", {entry("en0", kUp, Family::Link, own, 0)}, kDerived},
  };
  for (const Case& c : cases) {
    configure(c.device);
    EXPECT_EQ(wifiHardware(InterfaceAddresses::giveHardwareAddress(c.list)), Texts{c.expected}) << c.what;
  }
  EXPECT_TRUE(log_->lines().empty());
  // The entries of other interfaces stay as they were.
  configure(R"({"macAddress": "02:1a:2b:3c:4d:5e"})");
  const auto given = InterfaceAddresses::giveHardwareAddress({lo, ownLink});
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(given[0].addressText(), "127.0.0.1");
}

TEST_F(HardwareAddressTest, AMalformedConfiguredAddressIsReportedAndIgnored) {
  const auto ownLink = entry("en0", kUp, Family::Link, {0x00, 0x1b, 0x63, 0x84, 0x45, 0xe6},
                             InterfaceAddress::kLinkTypeEthernet);
  for (const char* value : {R"("01:00:5e:00:00:01")", R"("00:00:00:00:00:00")", R"("02:1a:2b:3c:4d")",
                            R"("02:1a:2b:3c:4d:5e:6f")", R"("02-1a:2b:3c:4d:5e")", R"("02:1a:2b:3c:4d:5g")",
                            R"("021a2b3c4d5e")", R"("")", "12345"}) {
    log_->clear();
    configure(std::string(R"({"macAddress": )") + value + "}");
    EXPECT_EQ(DeviceInfo::currentDevice().macAddress(), std::nullopt) << value;
    EXPECT_EQ(wifiHardware(InterfaceAddresses::giveHardwareAddress({ownLink})), Texts{"001b638445e6"})
        << value;
    EXPECT_EQ(wifiHardware(InterfaceAddresses::giveHardwareAddress({})), Texts{kDerived}) << value;
    const auto lines = log_->lines();
    ASSERT_EQ(lines.size(), 1u) << value;
    EXPECT_NE(lines[0].find("device.macAddress"), std::string::npos) << lines[0];
  }
}

TEST_F(HardwareAddressTest, TheDerivedAddressIsStableAndWithoutAMachineIdComesFromTheVendorIdentifier) {
  // This machine's own list with no local interface playing the Wi-Fi, as with only loopback.
  configure(R"({"interfaces": {"en0": null}})");
  InterfaceAddresses::reset();
  InterfaceAddresses::setMachineIdentifierFile(machineId_);
  EXPECT_EQ(wifiHardware(*InterfaceAddresses::list()), Texts{kDerived});
  const Bytes other = InterfaceAddresses::derivedHardwareAddress("fedcba9876543210fedcba9876543210");
  EXPECT_EQ(entry("en0", 0, Family::Link, other).addressText(), "0a018669fafd");

  // No machine identifier (missing, or not yet made at boot): the vendor identifier kept under the home,
  // the same in the next run.
  for (const char* content : {"", "uninitialized\n"}) {
    if (*content)
      ASSERT_TRUE(writeFileAtomically(machineId_, content));
    else
      std::remove(machineId_.c_str());
    InterfaceAddresses::reset();
    InterfaceAddresses::setMachineIdentifierFile(machineId_);
    DeviceInfo::resetSharedObject();
    const std::string vendor = DeviceInfo::currentDevice().identifierForVendor();
    const std::string expected =
        entry("en0", 0, Family::Link, InterfaceAddresses::derivedHardwareAddress(vendor)).addressText();
    EXPECT_EQ(wifiHardware(*InterfaceAddresses::list()), Texts{expected}) << content;
    EXPECT_NE(expected, kDerived);
    DeviceInfo::resetSharedObject();
    InterfaceAddresses::reset();
    InterfaceAddresses::setMachineIdentifierFile(machineId_);
    EXPECT_EQ(wifiHardware(*InterfaceAddresses::list()), Texts{expected}) << content;
  }
}

}  // namespace
}  // namespace platform
