#pragma once
// The fixture of the mobile link's end-to-end tests: the loopback location service and link servers on
// real sockets, the location environment pointed at them, the Wi-Fi time-out profile and a manual clock.
// Also a host thread for the link loop and a user with a link of its own, for the tests of the link on a
// thread of its own.
#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "mobilelink/link/LbsManager.h"
#include "mobilelink/link/LinkdManager.h"
#include "mobilelink/link/TransparentTransmitter.h"
#include "mobilelink/sdk/LinkQueue.h"
#include "mobilelink/sdk/LinkRegistry.h"
#include "mobilelink/util/SdkUtil.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"
#include "testing/net/RefusedPort.h"
#include "testing/peers/mobilelink/MobileLinkPeer.h"

// Hosts the link loop on a thread of its own, as the SDK's request thread does, while it lives.
class LinkHostThread : public LinkQueue::Host {
 public:
  LinkHostThread() : thread_("link-host") {
    thread_.start();
    LinkQueue::install(this);
  }
  ~LinkHostThread() override {
    LinkQueue::uninstall(this);
    thread_.stop();
  }
  platform::RunLoop* hostLoop() override { return &thread_.runLoop(); }
  bool isHostThread() const override { return thread_.isCurrent(); }
  bool performOnHost(platform::Block block, bool wait) override {
    thread_.perform(std::move(block), wait);
    return true;
  }

 private:
  platform::Thread thread_;
};

// A user with a link of its own: record, location service, link-server manager and transmitter. With a host
// thread installed it is made and dropped on the link loop. Received texts are kept under a lock, with
// whether each arrived on the link loop.
struct LinkUser : TransparentTrasmitterDelegate {
  LinkUser(const std::string& home, const std::string& name, const std::string& token)
      : config(platform::Paths::join(home, name + ".dat")), lbs(&config), linkd(&config, &lbs),
        trasmitter(&linkd, &config) {
    config.userData().name = name;
    config.userData().token = token;
    config.userData().appIdStr = "app";
    config.userData().appSecret = "secret";
    trasmitter.setDelegate(this);
  }
  ~LinkUser() override { trasmitter.setDelegate(nullptr); }
  void onTransmitMessageRes(int32_t, int) override {}
  void onRecvTransmitMessage(const std::string& from, const std::string& msg) override {
    std::lock_guard<std::mutex> lock(mutex);
    texts.emplace_back(from, msg);
    allOnLinkLoop = allOnLinkLoop && LinkQueue::isCurrent();
  }
  std::vector<std::pair<std::string, std::string>> receivedTexts() {
    std::lock_guard<std::mutex> lock(mutex);
    return texts;
  }

  KivoConfig config;
  LbsManager lbs;
  LinkdManager linkd;
  TransparentTrasmitter trasmitter;
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> texts;
  bool allOnLinkLoop = true;
};

class MobileLinkTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    KivoEnv::setWifi();
    lbsPort = peer.addLbs();
    linkdPort = peer.addLinkd();
    annUid = peer.addUser("ann", "tok-a");
    bobUid = peer.addUser("bob", "tok-b");
    LbsLinkManager::setEnvironment(2, {"127.0.0.1", "127.0.0.1", {lbsPort}});
    peer.start();
  }
  void TearDown() override {
    // The managers go before the servers, so that no closing link reaches a listener of the test body.
    LinkdManager::resetSharedObject();
    LbsManager::resetSharedObject();
    peer.stop();
    KivoTest::TearDown();
    LbsLinkManager::resetEnvironments();
    KivoEnv::setWwan();
    Debug::setDebug(false);
  }
  // A port on 127.0.0.1 where nothing listens (held refused for the whole process).
  static uint16_t deadPort() { return kivotest::refusedPort(); }
  // The auth type a location login asked for.
  static int32_t authTypeOf(const kivotest::MlReceived& login) {
    kivotest::MlReader r(login.body);
    std::string skipped;
    int32_t authType = 0;
    r.bytes16(&skipped);  // application id
    r.bytes16(&skipped);  // secret
    r.i32(&authType);
    return authType;
  }
  static double clockSeconds() { return static_cast<double>(platform::Clock::current().monotonicMicros()) / 1e6; }
  // Moves the clock to `seconds` of monotonic time in steps of at most 5 s; between steps the socket thread's
  // own timer feeds its watchdog, as it would in real time, so a long wait never looks like a stuck thread.
  void runClockTo(double seconds) {
    while (clockSeconds() < seconds) {
      runFor(std::min(5.0, seconds - clockSeconds()));
      runUntil([] { return KivoEnv::netWatchDog().count() <= 1; });
    }
  }
  void setUser(const std::string& name, const std::string& token) {
    auto& data = KivoConfig::sharedInstance().userData();
    data.name = name;
    data.token = token;
    data.appIdStr = "app";
    data.appSecret = "secret";
  }

  kivotest::MobileLinkPeer peer;
  uint16_t lbsPort = 0;
  uint16_t linkdPort = 0;
  int32_t annUid = 0;
  int32_t bobUid = 0;
};
