// The end of a payment in the in-app browser: the pay page's confirmation leads to the return address
// "kivobridge://channel", whose load the browser refuses and hands to the hook the composition root
// installs, which starts the balance query of the signed-in user at the loopback payment gateway.
#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/NavigationController.h"
#include "service/account/core/AuthModel.h"
#include "service/shop/ShopModel.h"
#include "testing/screen/ScreenTest.h"
#include "testing/shop/ShopTest.h"
#include "ui/shell/LogExt.h"
#include "ui/widgets/WebViewController.h"

namespace {

class WebViewPaymentTest : public kivotest::ShopFixture<kivotest::ScreenTest> {
 protected:
  void SetUp() override {
    ShopFixture::SetUp();
    LogExt::prepareForLogging();  // the application's logging, as it is set up at start
  }
  void TearDown() override {
    platform::Logger::flush();
    platform::Logger::removeAllWriters();
    platform::Logger::setFormatter(nullptr);
    ShopFixture::TearDown();
  }
};

TEST_F(WebViewPaymentTest, TheChannelBridgeStartsABalanceQueryForTheSignedInUser) {
  signIn();
  // What the composition root installs.
  WebViewController::setChannelBridgeHook(
      [] { ShopModel::sharedObject().queryBalanceAfterPayment(AuthModel::sharedObject().myUid()); });
  std::optional<std::string> refreshed;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kWapShopDidRefreshBalanceNotification, [&](const platform::Notification& n) {
        auto balance = std::dynamic_pointer_cast<DecimalNumber>(n.userInfo[kWapShopBalanceKey].asObject());
        refreshed = balance ? balance->stringValue() : "";
      });

  ShopProductInfo product;
  product.setProductId("kvb_10");
  product.setName("10 Kv coins");
  product.setPrice(DecimalNumber::fromString("10.00"));
  product.setCurrencyCode("CNY");
  std::string payUrl;
  ShopModel::sharedObject().buyProduct(
      product, 1, kUid, "recharge", "coins", std::string(WebViewController::kChannelBridgePrefix),
      [&](const std::string& url, const std::string&) { payUrl = url; }, [](const platform::Error&) {});
  ASSERT_TRUE(runUntil([&] { return !payUrl.empty(); }));
  std::vector<std::string> signs{gateway->requests().at(0).sign};
  gateway->clearRequests();

  auto nav = std::make_shared<platform::NavigationController>();
  auto below = std::make_shared<platform::ViewController>();
  auto browser = std::make_shared<WebViewController>(payUrl, "Pay");
  nav->setViewControllers({below, browser}, false);
  show(nav);
  ASSERT_TRUE(runUntil([&] { return browser->webView()->pageTitle() == "Kivo pay"; }));
  ASSERT_TRUE(browser->webView()->clickLink("确认支付"));
  ASSERT_TRUE(runUntil([&] { return refreshed.has_value(); }, std::chrono::seconds(10)));

  EXPECT_EQ("22.5", *refreshed);  // 12.5 before, and ten coins for ten yuan
  const auto requests = gateway->requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("/ut/kvb/balance/query.do", requests[0].path);
  EXPECT_EQ(R"({"kivouid":"10001"})", requests[0].dataText);
  EXPECT_TRUE(requests[0].signVerified);
  driver.settle();
  EXPECT_EQ(below.get(), nav->topViewController()) << "the browser leaves after the payment";

  // The day's log shows both gateway addresses with the sign masked, and neither sign.
  signs.push_back(requests[0].sign);
  platform::Logger::flush();
  std::string dayLog;
  ASSERT_TRUE(platform::readFile(LogExt::loggingFilePath(), &dayLog));
  size_t at = 0;
  int addresses = 0;
  while ((at = dayLog.find("urlString:" + gatewayPeer.baseUrl(), at)) != std::string::npos) {
    const std::string line = dayLog.substr(at, dayLog.find('\n', at) - at);
    EXPECT_NE(std::string::npos, line.find("&sign=***")) << line;
    ++addresses;
    ++at;
  }
  EXPECT_EQ(2, addresses);
  for (const auto& sign : signs) {
    ASSERT_FALSE(sign.empty());
    EXPECT_EQ(std::string::npos, dayLog.find(sign));
  }
}

}  // namespace
