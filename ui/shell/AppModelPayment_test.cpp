// The end of a payment as the started application model wires it: a load of the pay pages' return address
// in the in-app browser starts the balance query of the signed-in user at the loopback payment gateway.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/account/core/AuthModel.h"
#include "service/shop/ShopModel.h"
#include "testing/fixture/RefusedServices.h"
#include "testing/shop/ShopTest.h"
#include "ui/shell/AppModel.h"
#include "ui/widgets/WebViewController.h"

using platform::Value;

namespace {

class AppModelPaymentTest : public kivotest::ShopTest {
 protected:
  void SetUp() override {
    kivotest::ShopTest::SetUp();
    // The installation's front end, for the guest login at start.
    Value ports;
    for (uint16_t p : front.ports()) ports.array().push_back(Value(static_cast<int64_t>(p)));
    Value frontend;
    frontend.set("host", "127.0.0.1");
    frontend.set("ports", ports);
    Value root = platform::Configuration::sharedObject().root();
    root.set("frontend", frontend);
    platform::Configuration::sharedObject().setRoot(root);
    // Every other service of the composition root finds nobody, also while a kivo-peers runs.
    ASSERT_TRUE(refused.applyToConfiguration());
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kWapShopDidRefreshBalanceNotification, [this](const platform::Notification& n) {
          auto balance = std::dynamic_pointer_cast<DecimalNumber>(n.userInfo[kWapShopBalanceKey].asObject());
          refreshed = balance ? balance->stringValue() : "";
        });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    AppModel::releaseSharedObjects();
    kivotest::ShopTest::TearDown();
  }

  // A browser opened on `url`; its page load starts as its view is made.
  static std::shared_ptr<WebViewController> open(const std::string& url) {
    auto browser = std::make_shared<WebViewController>(url, "Pay");
    browser->webView();
    return browser;
  }

  kivotest::RefusedServices refused;
  std::optional<std::string> refreshed;
};

TEST_F(AppModelPaymentTest, TheReturnAddressStartsABalanceQueryForTheSignedInUser) {
  AppModel& app = AppModel::sharedObject();
  ASSERT_TRUE(runUntil([] { return AuthModel::sharedObject().loginType() == LoginTypeAnonymous; }));
  signIn();
  ASSERT_EQ(kUid, app.myUid());

  auto browser = open(WebViewController::kChannelBridgePrefix);
  ASSERT_TRUE(runUntil([&] { return refreshed.has_value(); }, std::chrono::seconds(10)));
  EXPECT_EQ("12.5", *refreshed);
  const auto requests = gateway->requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("/ut/kvb/balance/query.do", requests[0].path);
  EXPECT_EQ(R"({"kivouid":"10001"})", requests[0].dataText);
  EXPECT_TRUE(requests[0].signVerified);
}

}  // namespace
