#include "utils/device/LocalAddresses.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>

#include "platform/device/InterfaceAddresses.h"
#include "testing/fixture/KivoTest.h"

namespace {

using platform::InterfaceAddress;

InterfaceAddress v4(const std::string& name, const char* dotted, bool up = true) {
  InterfaceAddress e;
  e.name = name;
  e.family = InterfaceAddress::Family::IPv4;
  e.flags = up ? IFF_UP : 0;
  e.address.resize(4);
  inet_pton(AF_INET, dotted, e.address.data());
  return e;
}

class LocalAddressesTest : public kivotest::KivoTest {
 protected:
  void TearDown() override {
    platform::InterfaceAddresses::reset();
    ClearLocalAddressTables();
    KivoTest::TearDown();
  }
};

TEST_F(LocalAddressesTest, RecordsUpInterfacesOnceInSystemOrder) {
  InterfaceAddress v6;
  v6.name = "en0";
  v6.family = InterfaceAddress::Family::IPv6;
  v6.flags = IFF_UP;
  v6.address.assign(16, 1);
  platform::InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{
      v4("lo0", "127.0.0.1"),
      v6,
      v4("en0", "192.168.1.20"),
      v4("en0", "192.168.1.21"),     // a second address of the same interface
      v4("en2", "10.0.0.5", false),  // down
      v4("en3:1", "172.16.0.9"),
  });
  CollectLocalIPv4Addresses();
  ASSERT_EQ(LocalAddressCount(), 3);
  EXPECT_EQ(LocalInterfaceName(0), "lo0");
  EXPECT_EQ(LocalAddressText(0), "127.0.0.1");
  EXPECT_EQ(LocalInterfaceName(1), "en0");
  EXPECT_EQ(LocalAddressText(1), "192.168.1.20");
  EXPECT_EQ(LocalIPv4Address(1), inet_addr("192.168.1.20"));
  EXPECT_EQ(LocalInterfaceName(2), "en3");
  EXPECT_EQ(LocalAddressText(3), "");
  EXPECT_EQ(LocalIPv4Address(-1), 0u);

  ClearLocalAddressTables();
  EXPECT_EQ(LocalAddressCount(), 0);
  EXPECT_EQ(LocalInterfaceName(0), "");
}

TEST_F(LocalAddressesTest, FailedListingLeavesTheTablesEmpty) {
  platform::InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{v4("en0", "10.1.1.1")});
  CollectLocalIPv4Addresses();
  ASSERT_EQ(LocalAddressCount(), 1);
  platform::InterfaceAddresses::setListingFails(true);
  testing::internal::CaptureStderr();
  CollectLocalIPv4Addresses();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ioctl error"), std::string::npos);
  EXPECT_EQ(LocalAddressCount(), 0);
}

TEST_F(LocalAddressesTest, KeepsAtMostThirtyTwoEntries) {
  std::vector<InterfaceAddress> many;
  for (int i = 0; i < 40; ++i) many.push_back(v4("en" + std::to_string(i), "10.0.0.1"));
  platform::InterfaceAddresses::setOverride(many);
  CollectLocalIPv4Addresses();
  EXPECT_EQ(LocalAddressCount(), kMaxLocalAddresses);
  EXPECT_EQ(LocalInterfaceName(31), "en31");
}

TEST_F(LocalAddressesTest, ThisMachineListsItsLoopback) {
  CollectLocalIPv4Addresses();
  ASSERT_GE(LocalAddressCount(), 1);
  bool loopback = false;
  for (int i = 0; i < LocalAddressCount(); ++i) loopback |= LocalAddressText(i) == "127.0.0.1";
  EXPECT_TRUE(loopback);
}

}  // namespace
