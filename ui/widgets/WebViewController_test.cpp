#include "ui/widgets/WebViewController.h"

#include <gtest/gtest.h>

#include "platform/foundation/Configuration.h"
#include "platform/ui/NavigationController.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/screen/ScreenTest.h"

namespace {

class WebViewControllerTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_TRUE(peer.start());
    peer.respond("/pay", kivotest::HttpResponse::text(200, "<html><title>Pay</title><body>Paid</body></html>",
                                                      "text/html"));
  }
  void TearDown() override {
    ScreenTest::TearDown();
    peer.stop();
  }
  // A stack of `depth` screens whose top is a browser showing the payment page.
  std::shared_ptr<WebViewController> browserOnStack(size_t depth) {
    std::vector<std::shared_ptr<platform::ViewController>> stack;
    for (size_t i = 0; i + 1 < depth; ++i) stack.push_back(std::make_shared<platform::ViewController>());
    auto browser = std::make_shared<WebViewController>(peer.baseUrl() + "/pay", "Pay");
    stack.push_back(browser);
    nav = std::make_shared<platform::NavigationController>();
    nav->setViewControllers(stack, false);
    show(nav);
    EXPECT_TRUE(
        runUntil([&] { return !browser->webView()->isLoading() && !browser->webView()->html().empty(); }));
    return browser;
  }
  kivotest::HttpPeer peer;
  std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(WebViewControllerTest, AddressesWithoutHttpGetThePlainWebScheme) {
  struct Case {
    std::optional<std::string> given;
    std::string opened;
  };
  const Case cases[] = {
      {std::nullopt, WebViewController::kDefaultRegistrationPageUrl},
      {"example.com/a", "http://example.com/a"},
      {"http://example.com", "http://example.com"},
      {"https://example.com", "https://example.com"},
      {"ftp://example.com", "http://ftp://example.com"},
  };
  for (const Case& c : cases) EXPECT_EQ(WebViewController(c.given, "t").url(), c.opened) << c.opened;
  // The registration page is a configuration value.
  platform::Configuration::sharedObject().setRoot(
      platform::Value::fromJson(R"({"web": {"registerUrl": "http://127.0.0.1:1/reg"}})").value());
  EXPECT_EQ(WebViewController(std::nullopt, "t").url(), "http://127.0.0.1:1/reg");
}

TEST_F(WebViewControllerTest, ChannelBridgeIsRefusedAndLeavesToTheRightScreen) {
  for (size_t depth : {3u, 5u}) {
    SCOPED_TRACE(depth);
    int hookCalls = 0;
    WebViewController::setChannelBridgeHook([&] { ++hookCalls; });
    auto browser = browserOnStack(depth);
    EXPECT_EQ(browser->webView()->pageTitle(), "Pay");
    std::vector<platform::ViewController*> before;
    for (auto& vc : nav->viewControllers()) before.push_back(vc.get());

    browser->webView()->navigate("kivobridge://channel?sid=1", platform::WebViewNavigationType::LinkClicked);
    driver.settle();
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(browser->webView()->request().url, peer.baseUrl() + "/pay") << "the bridge load is refused";
    // Five screens: back to the fourth from the top; three: the browser pops itself.
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->topViewController(), before[1]);
  }
}

TEST_F(WebViewControllerTest, OtherLoadsProceedWithoutTheHook) {
  int hookCalls = 0;
  WebViewController::setChannelBridgeHook([&] { ++hookCalls; });
  peer.respond("/next", kivotest::HttpResponse::text(200, "<html><title>Next</title></html>", "text/html"));
  auto browser = browserOnStack(2);
  browser->webView()->navigate(peer.baseUrl() + "/next", platform::WebViewNavigationType::LinkClicked);
  ASSERT_TRUE(runUntil([&] { return browser->webView()->pageTitle() == "Next"; }));
  EXPECT_EQ(hookCalls, 0);
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  // Back returns to the first page.
  driver.settle();
  ASSERT_TRUE(driver.tap(driver.findByText("后退", browser->bottomToolBar()))) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return browser->webView()->pageTitle() == "Pay"; }));
}

TEST_F(WebViewControllerTest, HiddenToolBarGivesThePageTheWholeScreen) {
  auto browser = browserOnStack(1);
  float withBar = browser->webView()->frame().height();
  EXPECT_FALSE(browser->bottomToolBar()->isHidden());
  browser->setHideBottomToolBar(true);
  EXPECT_TRUE(browser->bottomToolBar()->isHidden());
  EXPECT_EQ(browser->webView()->frame().height(), withBar + WebViewController::kToolBarHeight);
  EXPECT_EQ(driver.findByText("刷新"), nullptr);
}

}  // namespace
