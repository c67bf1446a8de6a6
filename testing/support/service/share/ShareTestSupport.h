#pragma once
// Test support of microblog sharing: the account stack signed in against the loopback front end with its
// social service among the services a login meets, and a recorder of the sharing notifications. Included by
// *_test.cpp only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "service/share/ShareStorage.h"
#include "service/share/WeiboShareClients.h"
#include "service/share/WeiboShareModel.h"
#include "testing/peers/login/LoginServices.h"
#include "testing/support/service/account/core/AccountTestSupport.h"

namespace sharetest {

// Counts the model's requests of the outside networks' clients.
class RecordingClients : public WeiboShareClients {
 public:
  int reads = 0;
  int clears = 0;
  void readAllWeiboData() override { ++reads; }
  void clearAllWeiboData() override { ++clears; }
};

inline const std::vector<std::string>& shareNames() {
  static const std::vector<std::string> names = {
      kWeiboShareGetInfoNotification,    kWeiboShareGetPublicInfoNotification, kWeiboShareGetTemplateNotification,
      kWeiboShareBindWeiboNotification,  kWeiboShareUnBindWeiboNotification,   kWeiboShareThumbDownloadedNotification,
  };
  return names;
}

class ShareTest : public accounttest::AccountTest {
 protected:
  static constexpr uint32_t kBobUid = 10002;

  void SetUp() override {
    AccountTest::SetUp();
    loginServices = std::make_unique<kivotest::LoginServices>(peer, *frontend);
    social = &loginServices->social();
    kivotest::PeerAccount bob;
    bob.username = "bob";
    bob.digest = HashUtils::sha1HexString("password");
    bob.uid = kBobUid;
    bob.passport = "bob_pp";
    frontend->addAccount(bob);
    WeiboShareClients::setCurrent(&clients);
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const auto& name : shareNames())
      center.addObserver(&shareSeen, name, [this](const platform::Notification& n) {
        shareSeen.push_back({n.name, n.userInfo});
      });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(&shareSeen);
    WeiboShareClients::setCurrent(nullptr);
    AccountTest::TearDown();
  }

  size_t shareCount(const std::string& name) const {
    size_t n = 0;
    for (const auto& s : shareSeen) n += s.name == name;
    return n;
  }
  const accounttest::Seen* lastShare(const std::string& name) const {
    for (auto it = shareSeen.rbegin(); it != shareSeen.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }
  bool waitShare(const std::string& name, size_t n = 1) {
    return runUntil([&] { return shareCount(name) >= n; });
  }
  bool waitSocial(int socialType, size_t n = 1) {
    return runUntil([&] { return social->requestsOfType(socialType).size() >= n; });
  }
  void loginAs(const std::string& user) {
    const size_t before = count(kLoginSucceededNotification);
    model().login(user, "password");
    ASSERT_TRUE(waitFor(kLoginSucceededNotification, before + 1));
  }
  // The WeiBoInfo objects of a notification's list.
  static std::vector<std::shared_ptr<WeiBoInfo>> infosOf(const platform::Value& list) {
    std::vector<std::shared_ptr<WeiBoInfo>> out;
    for (const auto& v : list.asArray()) out.push_back(std::dynamic_pointer_cast<WeiBoInfo>(v.asObject()));
    return out;
  }

  std::unique_ptr<kivotest::LoginServices> loginServices;
  kivotest::SocialShareService* social = nullptr;
  RecordingClients clients;
  std::vector<accounttest::Seen> shareSeen;
};

}  // namespace sharetest
