#pragma once
// Test support for the account stack: a loopback front end with its account service, the shared model
// pointed at it, every other service of the configuration refused (the launched application reaches only the
// peers a fixture starts), and a recorder of the account notifications. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/device/Application.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/account/core/AuthModel.h"
#include "service/link/ProtoLink.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/RefusedServices.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "utils/codec/HashUtils.h"

namespace accounttest {

// Every notification of interest, in order, with its user info.
struct Seen {
  std::string name;
  platform::Value info;
};

inline const std::vector<std::string>& observedNames() {
  static const std::vector<std::string> names = {
      kLoginStateNotification,
      kLoginSucceededNotification,
      kLoginFailedNotification,
      kAnonymousLoginSucceededNotification,
      kAnonymousLoginFailedNotification,
      kLoginEventNotification,
      kLogoutNotification,
      kRegisterSpNumberQueriedNotification,
      kPhoneUserRegisteredSMSSentNotification,
      kPhoneUserRegisteredNotification,
      kChangePasswordAckNotification,
      kGetUserPreferNotification,
      kSetUserPreferNotification,
      kProtoLinkStateNotification,
  };
  return names;
}

class AccountTest : public kivotest::KivoTest {
 protected:
  static constexpr uint32_t kAliceUid = 10001;

  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(refused.applyToConfiguration());
    log = std::make_shared<platform::MemoryLogWriter>();
    platform::Logger::addWriter(log);
    platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
    ASSERT_TRUE(peer.start({0, 0, 0}));
    frontend = std::make_unique<kivotest::AccountFrontend>(peer);
    kivotest::PeerAccount alice;
    alice.username = "alice";
    alice.digest = HashUtils::sha1HexString("password");
    alice.uid = kAliceUid;
    alice.passport = "alice_pp";
    alice.mobile = "13700137000";
    frontend->addAccount(alice);
    kivotest::PeerProxyLists lists;
    lists.imageDownload = {"http://img1.kv/img/get.php", "nopath"};
    lists.imageUpload = {"http://img1.kv/up/put.php"};
    lists.voiceDownload = {"http://voice.kv/d"};
    lists.pictureDownload = {"http://pic.kv/d.php", "http://pic2.kv/d.php"};
    frontend->setProxyLists(lists);
    kivotest::PeerClientConfig config;
    config.recordUpload = {"http://rec.kv/up"};
    config.recordDownload = {"http://rec.kv/down"};
    config.vipEmotionKey = "vipkey";
    config.vipEmotionProxies = {"http://vip.kv/"};
    config.galleryUpload = {"http://gal.kv/up"};
    config.galleryDownload = {"http://gal.kv/down"};
    config.cmcc = "1069000";
    config.unicom = "1069001";
    config.ctl = "1069002";
    frontend->setClientConfig(config);

    auto& center = platform::NotificationCenter::defaultCenter();
    for (const auto& name : observedNames()) {
      center.addObserver(this, name, [this](const platform::Notification& n) {
        seen.push_back({n.name, n.userInfo});
      });
    }
  }

  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    peer.stop();
    KivoTest::TearDown();
    platform::Logger::removeAllWriters();
  }

  // The shared model, pointed at the loopback front end.
  AuthModel& model() {
    auto& m = AuthModel::sharedObject();
    if (!pointed_) {
      m.setHostName("127.0.0.1", peer.ports());
      pointed_ = true;
    }
    return m;
  }
  ProtoLink& link() { return ProtoLink::sharedObject(); }
  // Launches the application: first the services the fixture has not pointed at peers of its own are refused
  // again, as a fixture may have replaced a whole section of the configuration since the set-up.
  bool launchApplication(platform::ApplicationDelegate* delegate,
                         const platform::Value& options = platform::Value()) {
    EXPECT_TRUE(refused.applyToConfiguration());
    return platform::Application::sharedApplication().launch(delegate, options);
  }

  size_t count(const std::string& name) const {
    size_t n = 0;
    for (const auto& s : seen) n += s.name == name;
    return n;
  }
  const Seen* last(const std::string& name) const {
    for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
      if (it->name == name) return &*it;
    }
    return nullptr;
  }
  bool waitFor(const std::string& name, size_t n = 1) {
    return runUntil([&] { return count(name) >= n; });
  }
  bool waitForRequests(int type, size_t n) {
    return runUntil([&] { return peer.receivedOfType(type).size() >= n; });
  }
  // Waits until the front end has received a request of each type given and has answered every request of
  // the connections still open (FrontendPeer::unanswered): "" then, else what is left unanswered.
  std::string unansweredAfter(const std::vector<int>& types) {
    const bool asked = runUntil([&] {
      for (int type : types)
        if (peer.receivedOfType(type).empty()) return false;
      return true;
    });
    if (!asked) return "not every request asked for came";
    if (runUntil([&] { return peer.unanswered().empty(); })) return "";
    std::string left;
    for (const auto& [name, count] : peer.unanswered()) left += name + " x" + std::to_string(count) + " ";
    return left;
  }
  std::vector<KvProtos::KvProto> requests(int type) const {
    std::vector<KvProtos::KvProto> out;
    for (const auto& r : peer.receivedOfType(type)) out.push_back(r.proto);
    return out;
  }

  // Signs alice in and waits for the success and the configuration answer.
  void loginAlice() {
    model().login("alice", "password");
    ASSERT_TRUE(waitFor(kLoginSucceededNotification));
    ASSERT_TRUE(
        runUntil([] { return !CoreStorage::sharedObject().authStorage()->recordUploadProxies().empty(); }));
  }
  // Ends the front end's side of the signed-in connection and waits until the client sees it.
  void dropLink() {
    auto session = frontend->lastLoginSession();
    ASSERT_TRUE(session);
    peer.closeSession(*session);
    ASSERT_TRUE(runUntil([this] { return !link().isConnected(); }));
  }

  // Every service of the configuration until the fixture points it at a peer of its own.
  kivotest::RefusedServices refused;
  kivotest::FrontendPeer peer;
  std::unique_ptr<kivotest::AccountFrontend> frontend;
  std::shared_ptr<platform::MemoryLogWriter> log;
  std::vector<Seen> seen;

 private:
  bool pointed_ = false;
};

}  // namespace accounttest
