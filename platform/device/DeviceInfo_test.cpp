#include "platform/device/DeviceInfo.h"

#include <unistd.h>

#include <regex>

#include "platform/foundation/Configuration.h"
#include "testing/fixture/KivoTest.h"

namespace platform {
namespace {

using DeviceInfoTest = kivotest::KivoTest;

TEST_F(DeviceInfoTest, DefaultsDescribeAPhoneWithoutSim) {
  DeviceInfo& d = DeviceInfo::currentDevice();
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(d.name(), host);
  EXPECT_EQ(d.systemName(), "iPhone OS");
  EXPECT_EQ(d.systemVersion(), "6.1.4");
  EXPECT_EQ(d.model(), "iPhone");
  EXPECT_EQ(d.machine(), "iPhone5,2");
  EXPECT_FALSE(d.subscriberCellularProvider().has_value());
  EXPECT_FALSE(d.isProximityMonitoringEnabled());
}

TEST_F(DeviceInfoTest, ConfigurationSetsTheFactsAndTheCarrier) {
  Configuration::sharedObject().setRoot(*Value::fromJson(R"({"device": {
      "name": "Test Phone", "systemName": "iOS", "systemVersion": "5.1", "model": "iPod touch",
      "machine": "iPod5,1", "vendorIdentifier": "0F0F",
      "carrier": {"name": "中国联通", "mcc": "460", "mnc": "01", "iso": "cn", "allowsVOIP": false}}})"));
  DeviceInfo& d = DeviceInfo::currentDevice();
  EXPECT_EQ(d.name(), "Test Phone");
  EXPECT_EQ(d.systemName(), "iOS");
  EXPECT_EQ(d.systemVersion(), "5.1");
  EXPECT_EQ(d.model(), "iPod touch");
  EXPECT_EQ(d.machine(), "iPod5,1");
  EXPECT_EQ(d.identifierForVendor(), "0F0F");
  auto carrier = d.subscriberCellularProvider();
  ASSERT_TRUE(carrier.has_value());
  EXPECT_EQ(*carrier, (Carrier{"中国联通", "460", "01", "cn", false}));

  // A later section with "carrier": null takes the SIM out; absent keys keep their values.
  d.applyConfiguration(*Value::fromJson(R"({"carrier": null, "systemVersion": 7})"));
  EXPECT_FALSE(d.subscriberCellularProvider().has_value());
  EXPECT_EQ(d.systemVersion(), "5.1");  // not a text: ignored
}

TEST_F(DeviceInfoTest, SettersChangeWhatIsReported) {
  DeviceInfo& d = DeviceInfo::currentDevice();
  d.setSubscriberCellularProvider(Carrier{"China Mobile", "460", "00", "cn", true});
  d.setSystemVersion("7.0");
  d.setMachine("iPhone6,1");
  EXPECT_EQ(d.subscriberCellularProvider()->mobileNetworkCode, "00");
  EXPECT_EQ(d.systemVersion(), "7.0");
  EXPECT_EQ(d.machine(), "iPhone6,1");
  d.setSubscriberCellularProvider(std::nullopt);
  EXPECT_FALSE(d.subscriberCellularProvider().has_value());
}

TEST_F(DeviceInfoTest, VendorIdentifierIsMadeOnceAndKeptAcrossRuns) {
  std::string first = DeviceInfo::currentDevice().identifierForVendor();
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
      << first;
  EXPECT_EQ(DeviceInfo::currentDevice().identifierForVendor(), first);
  DeviceInfo::resetSharedObject();  // as a new run of the application
  EXPECT_EQ(DeviceInfo::currentDevice().identifierForVendor(), first);
}

}  // namespace
}  // namespace platform
