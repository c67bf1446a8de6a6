/*
 * Checks the port plans and the configuration made from bound ports, mostly through the client's
 * own settings readers and not by comparing JSON text. PortPlanTest installs a generated
 * configuration as the shared one before each test, so the readers called afterwards answer from
 * it. The last test starts from a partly filled configuration and checks that RefusedServices
 * fills the gaps with a port nobody listens on, leaving alone what was already set.
 */
#include "testing/kivo-peers/PortPlan.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "mobilelink/link/LbsManager.h"
#include "platform/foundation/Configuration.h"
#include "service/channel/ChannelDirectorySettings.h"
#include "service/http/HTTPCoreSettings.h"
#include "service/live/LiveConfig.h"
#include "service/plugin/PluginConfig.h"
#include "service/shop/ShopConfig.h"
#include "service/statistics/StatisticConfig.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/RefusedServices.h"

namespace kivotest {
namespace {

// Each port number is used once, so a value that lands in the wrong entry shows up as a wrong
// number. The push token is not set and keeps the default of BoundPorts.
BoundPorts somePorts() {
  BoundPorts ports;
  ports.http = 41001;
  ports.frontend = {41010, 41011, 41012};
  ports.liveBase = "http://127.0.0.1:41020";
  ports.paymentGateway = 41030;
  ports.mobileLinkLocation = {41040, 41041, 41042};
  ports.callStatistics = 41050;
  ports.authorityFile = "/tmp/run/authority.pem";
  return ports;
}

// Takes the configuration through its JSON text, as a client reading the file would, so a value
// lost in writing or parsing fails here too.
class PortPlanTest : public KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    auto parsed = platform::Value::fromJson(clientConfiguration(somePorts()));
    // Ends SetUp before parsed is dereferenced when the text is not valid JSON.
    ASSERT_TRUE(parsed && parsed->isDictionary());
    root_ = *parsed;
    platform::Configuration::sharedObject().setRoot(root_);
  }
  platform::Value root_;
};

TEST(PortPlan, TheFreePlanAsksForAsManyPortsAsTheFixedOneAllChosenByTheSystem) {
  const PortPlan fixed = PortPlan::fixed(), free = PortPlan::free();
  EXPECT_EQ(fixed.http, 18080);
  EXPECT_EQ(fixed.frontend.size(), 7u);
  EXPECT_TRUE(fixed.mobileLinkFixed);
  EXPECT_FALSE(free.mobileLinkFixed);
  EXPECT_EQ(free.frontend.size(), fixed.frontend.size());
  EXPECT_EQ(free.mediaTcp.size(), fixed.mediaTcp.size());
  EXPECT_EQ(free.mediaUdp.size(), fixed.mediaUdp.size());
  for (const auto* list : {&free.frontend, &free.mediaTcp, &free.mediaUdp})
    for (uint16_t port : *list) EXPECT_EQ(port, 0);
  // The ports are unsigned and add up as int, so the sum is 0 only if all three are 0.
  EXPECT_EQ(free.http + free.live + free.paymentGateway, 0);
}

// The client's own readers find the bound ports, so no default port of the loopback peers is used.
TEST_F(PortPlanTest, TheClientsSettingsNameTheBoundPorts) {
  EXPECT_EQ(HTTPCoreSettings::portraitUploadPort(), 41001u);
  EXPECT_EQ(HTTPCoreSettings::channelDirectoryURL(), "http://127.0.0.1:41001");
  EXPECT_EQ(ChannelDirectorySettings::onlineCountURL(), "http://127.0.0.1:41001/channel/online_count");
  EXPECT_EQ(LiveConfig::current().liveHost, "http://127.0.0.1:41020/lv");
  EXPECT_EQ(LiveConfig::current().liveWorldHost, "http://127.0.0.1:41020/lw");
  EXPECT_EQ(ShopConfig::current().gatewayHost, "https://127.0.0.1:41030");
  EXPECT_EQ(ShopConfig::current().productListHost, "http://127.0.0.1:41001");
  EXPECT_EQ(StatisticConfig::current().collectorHost, "127.0.0.1:41001");
  EXPECT_EQ(PluginConfig::current().baseUrl, "http://127.0.0.1:41001/plugin");
  // The client picks an environment by index, so all three must lead to the same bound ports.
  for (uint32_t index = 0; index < 3; ++index) {
    const LbsEnvironment env = LbsLinkManager::environment(index);
    EXPECT_EQ(env.host, "127.0.0.1") << index;
    EXPECT_EQ(env.ports, (std::vector<int32_t>{41040, 41041, 41042})) << index;
  }
}

TEST_F(PortPlanTest, TheFrontEndTheCallStatisticsAndTheTrustedAuthorityAreNamed) {
  const platform::Value& frontend = root_["frontend"];
  EXPECT_EQ(frontend["host"].asString(), "127.0.0.1");
  // Stops the test before at(2) if the list is shorter than the three ports given.
  ASSERT_EQ(frontend["ports"].size(), 3u);
  EXPECT_EQ(frontend["ports"].at(2).asInt(), 41012);
  EXPECT_EQ(frontend["fallbackPorts"].at(0).asInt(), 41010);
  EXPECT_EQ(frontend["fallbackAddresses"].size(), 3u);
  EXPECT_EQ(root_["mobilelink"]["callStatistics"]["port"].asInt(), 41050);
  EXPECT_EQ(root_["http"]["attachmentPort"].asInt(), 41001);
  // The path given is already absolute and normal, so it comes through unchanged on any current
  // folder.
  EXPECT_EQ(root_["tls"]["trustedRoots"].at(0).asString(), "/tmp/run/authority.pem");
  EXPECT_FALSE(root_["device"]["pushToken"].asString().empty());
}

// A test's configuration names the refused port for every service it did not point at a peer of its own.
class RefusedServicesTest : public KivoTest {};

TEST_F(RefusedServicesTest, EveryServiceTheTestDidNotPointAtAPeerNamesTheRefusedPort) {
  platform::Value root;
  root.set("statistics",
           platform::Value(platform::Value::Dictionary{{"reportHost", platform::Value("127.0.0.1:41001")}}));
  // Names a host and ports but no fallbacks, so that a fallback added later can be noticed.
  root.set("frontend",
           platform::Value(platform::Value::Dictionary{
               {"host", platform::Value("127.0.0.1")},
               {"ports", platform::Value(platform::Value::Array{platform::Value(int64_t{41010})})}}));
  // Has to come before applyToConfiguration(), which works on the shared configuration and needs
  // to find the test's own entries there.
  platform::Configuration::sharedObject().setRoot(root);
  RefusedServices refused;
  ASSERT_TRUE(refused.applyToConfiguration());
  const std::string port = std::to_string(refused.port());
  EXPECT_EQ(HTTPCoreSettings::channelDirectoryURL(), refused.url());
  EXPECT_EQ(ChannelDirectorySettings::onlineCountURL(), refused.url() + "/channel/online_count");
  EXPECT_EQ(LiveConfig::current().liveHost, refused.url() + "/lv");
  EXPECT_EQ(ShopConfig::current().gatewayHost, "https://127.0.0.1:" + port);
  EXPECT_EQ(PluginConfig::current().baseUrl, refused.url() + "/plugin");
  EXPECT_EQ(StatisticConfig::current().collectorHost, "127.0.0.1:" + port);
  for (uint32_t index = 0; index < 3; ++index)
    EXPECT_EQ(LbsLinkManager::environment(index).ports, std::vector<int32_t>{refused.port()}) << index;
  // What the test said is kept: its statistics host, and its front end whole (its fallbacks follow its
  // ports).
  const platform::Value now = platform::Configuration::sharedObject().root();
  // The statistics section is filled entry by entry: reportHost keeps 41001 while collectorHost,
  // checked above, got the refused port. The front end is treated as a whole, so its missing
  // fallbackPorts stay missing.
  EXPECT_EQ(StatisticConfig::current().reportHost, "127.0.0.1:41001");
  EXPECT_EQ(now["frontend"]["ports"].at(0).asInt(), 41010);
  EXPECT_TRUE(now["frontend"]["fallbackPorts"].isNone());
  // Nobody answers there.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(refused.port());
  EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Tells a port without a listener from other ways to fail, such as a timeout. errno is read
  // before close(), which could change it.
  EXPECT_EQ(errno, ECONNREFUSED);
  ::close(fd);
}

}  // namespace
}  // namespace kivotest
