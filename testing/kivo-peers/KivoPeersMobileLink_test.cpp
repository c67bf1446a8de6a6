// The mobile link as kivo-peers runs it: the SDK client's defaults (location service, statistics server)
// name kivo-peers' fixed ports, and with those addresses rewritten to the same servers on ports the system
// picks the client logs in as the application does and asks for presence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "mobilelink/client/KivoMobileClient.h"
#include "mobilelink/client/KivoSdkOptions.h"
#include "mobilelink/link/LbsManager.h"
#include "platform/device/Application.h"
#include "platform/foundation/Configuration.h"
#include "testing/fixture/KivoTest.h"
#include "testing/kivo-peers/MobileLinkServices.h"

namespace {

constexpr int32_t kUriFetchAppUserInfo = 513060;  // the presence question at the link server

class Listener : public ClientListener {
 public:
  std::vector<std::string> events;
  bool has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
  void onClientStarted() override { events.push_back("started"); }
  void onClientFailed(int r) override { events.push_back("failed " + std::to_string(r)); }
  void onUserQueryResult(const std::string& u, int s) override {
    events.push_back("state " + u + " " + std::to_string(s));
  }
  void onClientConnecting() override {}
  void onClientDisconnected() override {}
  void onClientKicked() override {}
  void onClientTransmitMsg(int32_t, int) override {}
  void onClientRecv(const std::string&, const std::string&) override {}
  void onSdkIncomingCall(const std::shared_ptr<Call>&) override {}
  void onIncomingGroupCall(const std::shared_ptr<Call>&) override {}
};

class KivoPeersMobileLinkTest : public kivotest::KivoTest {
 protected:
  void TearDown() override {
    KivoMobileSDK::resetSharedObject();  // the client goes before the servers it talks to
    KivoTest::TearDown();
    services.stop();
    setKivoSdkOptions({});
  }
  // The client's location service and statistics server: the servers' ports in place of the defaults.
  void pointTheClientAtTheServers() {
    platform::Value ports;
    for (uint16_t p : services.boundLbsPorts()) ports.array().push_back(platform::Value(static_cast<int64_t>(p)));
    platform::Value lbs;
    lbs.set("host", "127.0.0.1");
    lbs.set("ports", ports);
    platform::Value mobilelink;
    mobilelink.set("environments", platform::Value(platform::Value::Array{lbs, lbs, lbs}));
    platform::Value root;
    root.set("mobilelink", mobilelink);
    platform::Configuration::sharedObject().setRoot(root);
    KivoSdkOptions options;
    options.statServer.port = services.statPort();
    setKivoSdkOptions(options);
  }
  kivotest::MobileLinkServices services{kivotest::MobileLinkServices::Ports::Free};
};

TEST_F(KivoPeersMobileLinkTest, TheClientsDefaultsReachTheServersForALoginAndAPresenceQuery) {
  // The defaults name the ports the servers listen on.
  std::vector<int32_t> lbs(kivotest::MobileLinkServices::lbsPorts().begin(),
                           kivotest::MobileLinkServices::lbsPorts().end());
  EXPECT_EQ(LbsLinkManager::environment(2).ports, lbs);
  EXPECT_EQ(KivoSdkOptions().statServer.primaryHost, "127.0.0.1");
  EXPECT_EQ(KivoSdkOptions().statServer.port, kivotest::MobileLinkServices::kStatPort);

  const int32_t demo = services.addUser(10001);
  services.addUser(10002);
  std::string error;
  ASSERT_TRUE(services.start(&error)) << error << " could not listen";
  pointTheClientAtTheServers();
  EXPECT_EQ(LbsLinkManager::environment(2).ports,
            std::vector<int32_t>(services.boundLbsPorts().begin(), services.boundLbsPorts().end()));
  platform::Application::sharedApplication().becomeActive();

  KivoMobileClientImpl& client = KivoMobileSDK::getSDKClient();
  Listener listener;
  client.addClientListener(&listener);
  int code = -1;
  client.login("kivo", "secret", 0, "10001", "", [&](int c) { code = c; });
  ASSERT_TRUE(runUntil([&] { return listener.has("started") || (code > 0 && code != 200); },
                       std::chrono::seconds(60)))
      << "no login answer";
  EXPECT_EQ(code, 200);
  EXPECT_TRUE(services.link().isOnline(demo));

  client.queryUserState("10001");
  client.queryUserState("10002");  // known, not logged in
  ASSERT_TRUE(runUntil([&] { return listener.has("state 10001 2") && listener.has("state 10002 1"); },
                       std::chrono::seconds(60)))
      << ::testing::PrintToString(listener.events);
  EXPECT_EQ(services.link().countOfUri(kUriFetchAppUserInfo), 2u);
  client.removeClientListener(&listener);
}

TEST_F(KivoPeersMobileLinkTest, AProcessThatEndsWithTheClientSignedInExitsCleanly) {
  // A fresh process that signs the client in and ends without releasing the shared objects, as a program
  // that returns early does: they are destroyed with the process's statics and must not crash.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // What such a process leaves unreleased at its end is what the test is about, not a leak: the child,
  // started again from the beginning in the thread-safe style with this environment, looks for none.
  const char* lsan = std::getenv("LSAN_OPTIONS");
  const std::string kept = lsan ? lsan : "";
  ::setenv("LSAN_OPTIONS", (kept.empty() ? std::string("detect_leaks=0") : kept + ":detect_leaks=0").c_str(), 1);
  EXPECT_EXIT(
      {
        services.addUser(10001);
        std::string error;
        if (!services.start(&error)) std::exit(2);
        pointTheClientAtTheServers();
        platform::Application::sharedApplication().becomeActive();
        KivoMobileClientImpl& client = KivoMobileSDK::getSDKClient();
        Listener listener;
        client.addClientListener(&listener);
        int code = -1;
        client.login("kivo", "secret", 0, "10001", "", [&](int c) { code = c; });
        if (!runUntil([&] { return listener.has("started"); }, std::chrono::seconds(60)) || code != 200)
          std::exit(3);
        client.removeClientListener(&listener);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  if (lsan) {
    ::setenv("LSAN_OPTIONS", kept.c_str(), 1);
  } else {
    ::unsetenv("LSAN_OPTIONS");
  }
}

}  // namespace
