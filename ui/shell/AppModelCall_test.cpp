// A call placed from the started application: the composition root started the media library and logged
// the account in at the mobile link; its client calls a second user in a kivo-call-client process through
// the loopback link server and media server, and the callee hears the caller's voice.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "mobilelink/client/InternalCall.h"
#include "mobilelink/client/KivoMobileClient.h"
#include "mobilelink/client/KivoSdkOptions.h"
#include "platform/audio/AudioHardware.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/device/Application.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/account/core/AuthModel.h"
#include "testing/audio/ToneListener.h"
#include "testing/audio/ToneWav.h"
#include "testing/driver/DriverProcess.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/RefusedServices.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "testing/peers/login/LoginServices.h"
#include "testing/peers/mediaserver/MediaServerPeer.h"
#include "testing/peers/mobilelink/MobileLinkPeer.h"
#include "testing/peers/statcollector/StatCollectorPeer.h"
#include "testing/peers/videoproxy/VideoProxyPeer.h"
#include "ui/shell/AppModel.h"
#include "utils/codec/HashUtils.h"

using platform::Value;

namespace {

constexpr uint32_t kAlice = 10001;  // this process
constexpr uint32_t kBob = 10002;    // the kivo-call-client process
constexpr double kAliceHz = 440;
constexpr double kBobHz = 1000;
// Generous real-time limits: the machine may be loaded and the sanitizers slow.
constexpr auto kLong = std::chrono::seconds(60);

class AppModelCallTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    // The engines and the links run on real time here, as in the product.
    platform::Clock::install(std::make_shared<platform::RealClock>());
    platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
    for (auto [name, hz] : {std::pair{"alice", kAliceHz}, std::pair{"bob", kBobHz}})
      ASSERT_TRUE(kivotest::writeToneWav(home() + "/" + name + "-mic.wav", hz));

    ASSERT_TRUE(peer.start({0, 0, 0}));
    accounts = std::make_unique<kivotest::AccountFrontend>(peer);
    loginServices = std::make_unique<kivotest::LoginServices>(peer, *accounts);
    im = &loginServices->im();
    kivotest::PeerAccount alice;
    alice.username = "alice";
    alice.digest = HashUtils::sha1HexString("pw-alice");
    alice.uid = kAlice;
    alice.passport = "alice";
    accounts->addAccount(alice);
    im->addUser({kAlice, 91001, "alice", {}, {}});

    const uint16_t lbsPort = link.addLbs();
    ASSERT_NE(lbsPort, 0);
    ASSERT_NE(link.addLinkd(), 0);
    link.addUser(std::to_string(kAlice), "");
    link.addUser(std::to_string(kBob), "tok-b");
    ASSERT_TRUE(media.start(2, true));
    ASSERT_TRUE(video.start(2, false));
    link.setProxyPorts({{media.tcpPort()}, media.udpPorts()}, {{}, video.udpPorts()});
    ASSERT_TRUE(link.start());

    Value ports;
    for (uint16_t p : peer.ports()) ports.array().push_back(Value(static_cast<int64_t>(p)));
    Value frontend;
    frontend.set("host", "127.0.0.1");
    frontend.set("ports", ports);
    frontend.set("fallbackAddresses", Value(Value::Array{Value("127.0.0.1")}));
    Value lbs;
    lbs.set("host", "127.0.0.1");
    lbs.set("ports", Value(Value::Array{Value(static_cast<int64_t>(lbsPort))}));
    Value stats;
    stats.set("port", static_cast<int64_t>(collector.port()));
    Value mobilelink;
    mobilelink.set("environments", Value(Value::Array{lbs, lbs, lbs}));
    mobilelink.set("callStatistics", stats);
    Value root;
    root.set("frontend", frontend);
    root.set("mobilelink", mobilelink);
    platform::Configuration::sharedObject().setRoot(root);
    // Every other service of the composition root finds nobody, also while a kivo-peers runs.
    ASSERT_TRUE(refused.applyToConfiguration());

    // Alice's microphone hears her tone; her speaker writes to a file.
    platform::Application::sharedApplication().becomeActive();
    auto& hardware = platform::audio::AudioHardware::sharedObject();
    ASSERT_TRUE(hardware.setCaptureFile(home() + "/alice-mic.wav", true));
    ASSERT_TRUE(hardware.setPlayoutFile(home() + "/alice-speaker.wav"));

    bob = std::make_unique<kivotest::DriverProcess>(std::vector<std::string>{
        KIVO_CALL_CLIENT, "--lbs", std::to_string(lbsPort), "--user", std::to_string(kBob), "--token", "tok-b",
        "--stat", std::to_string(collector.port()), "--home", home() + "/bob", "--mic", home() + "/bob-mic.wav",
        "--wav", home() + "/bob-speaker.wav"});
    ASSERT_TRUE(bob->started());
    ASSERT_TRUE(runUntil([&] { return bob->count("ready") == 1; }, kLong));
    bob->send("login");
    ASSERT_TRUE(runUntil([&] { return bob->count("login ") == 1; }, kLong));
    ASSERT_EQ(bob->linesWith("login "), std::vector<std::string>{"login 200"});
  }

  void TearDown() override {
    if (HasFailure() && bob) {
      std::string said;
      for (const std::string& l : bob->lines()) said += l + " | ";
      ADD_FAILURE() << "bob: " << said;
    }
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    call.reset();
    if (bob) bob->quit();
    bob.reset();
    // The engines stop with the SDK, before the speaker's file is closed and the servers go.
    AppModel::releaseSharedObjects();
    platform::audio::AudioHardware::sharedObject().closePlayout();
    KivoTest::TearDown();
    link.stop();
    media.stop();
    video.stop();
    peer.stop();
    setKivoSdkOptions({});
  }

  bool bobSays(const std::string& prefix) {
    return runUntil([&] { return bob->count(prefix) >= 1; }, kLong);
  }

  kivotest::RefusedServices refused;
  kivotest::FrontendPeer peer;
  std::unique_ptr<kivotest::AccountFrontend> accounts;
  std::unique_ptr<kivotest::LoginServices> loginServices;
  kivotest::ImFrontend* im = nullptr;
  kivotest::MobileLinkPeer link;
  kivotest::MediaServerPeer media;
  kivotest::VideoProxyPeer video;
  kivotest::StatCollectorPeer collector;
  std::unique_ptr<kivotest::DriverProcess> bob;
  std::shared_ptr<Call> call;
};

TEST_F(AppModelCallTest, ACallPlacedFromTheStartedApplicationCarriesVoice) {
  AppModel& app = AppModel::sharedObject();
  bool loggedIn = false;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kLoginSucceededNotification, [&](const platform::Notification&) { loggedIn = true; });
  AuthModel::sharedObject().login("alice", "pw-alice");
  ASSERT_TRUE(runUntil([&] { return loggedIn; }, kLong));
  // The composition root logs the account in at the mobile link.
  ASSERT_TRUE(runUntil([&] { return link.isOnline(link.uidOf(std::to_string(kAlice))); }, kLong));
  // The server counts her online as it answers; a call waits until her own link has read that answer.
  ASSERT_NE(app.client(), nullptr);
  ASSERT_TRUE(runUntil([&] { return app.client()->isStarted(); }, kLong));
  call = app.client()->call(std::to_string(kBob), 0);
  ASSERT_NE(call, nullptr);
  call->uiReady();
  ASSERT_TRUE(bobSays("incoming "));
  EXPECT_EQ(bob->linesWith("incoming ").front(), "incoming " + std::to_string(kAlice) + " 0");
  ASSERT_TRUE(bobSays("mediainit"));
  bob->send("answer 0");
  ASSERT_TRUE(bobSays("established"));
  EXPECT_TRUE(runUntil([&] { return kivotest::hearsTone(home() + "/bob-speaker.wav", kAliceHz, kBobHz); }, kLong))
      << "Bob did not hear alice";
  call->hangup(0);
  EXPECT_TRUE(bobSays("remoteended "));
}

}  // namespace
