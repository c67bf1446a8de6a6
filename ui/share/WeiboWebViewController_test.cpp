#include "ui/share/WeiboWebViewController.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenRenderer.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/service/share/OpenPlatformTestSupport.h"
#include "ui/shell/navigation/Kivo2NavigationController.h"

namespace {

using KvSocProtos::KvSoc;

struct Screen : WeiboShareDelegate {
  std::vector<std::string> calls;
  void LoginErrWithReuslt(const std::optional<platform::Error>&, int t) override { add("LoginErr", t); }
  void LogInFinished(int t) override { add("LogInFinished", t); }
  void add(const char* what, int t) { calls.push_back(std::string(what) + " " + std::to_string(t)); }
};

// A page of its own that records what reaches its delegate.
struct Recorder : UIWeiboWebViewDelegate {
  std::vector<std::string> calls;
  bool shouldStartLoadWithRequest(WeiboLoginPage&, const std::string& url, int) override {
    calls.push_back("should " + url);
    return true;
  }
  void webViewDidStartLoad(WeiboLoginPage&) override { calls.push_back("start"); }
  void webViewDidFinishLoad(WeiboLoginPage&) override { calls.push_back("finish"); }
  void didFailLoadWithError(WeiboLoginPage&, const platform::Error& e) override {
    calls.push_back("fail " + e.domain);
  }
  void switchWebView() override { calls.push_back("switch"); }
};

// The login page in a test window, opened as the application delegate opens it, over the loopback front
// end and the Tencent Weibo open platform.
class WeiboWebViewControllerTest : public sharetest::PlatformLoginTest {
 protected:
  void SetUp() override {
    PlatformLoginTest::SetUp();
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    nav = std::make_shared<platform::NavigationController>();
    nav->setViewControllers({std::make_shared<platform::ViewController>()}, false);
    window->setRootViewController(nav);
    driver.settle();
    ShareShell::setLoginPageOpener([this](const std::string& title, const WeiboLoginRequest& request,
                                          std::shared_ptr<UIWeiboWebViewDelegate> delegate) {
      opened = WeiboWebViewController::open(*nav, title, request, std::move(delegate));
    });
    platform::NotificationCenter::defaultCenter().addObserver(
        &gone, kSinaWeiboUIDispearedNotification, [this](const platform::Notification&) { ++gone; });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(&gone);
    driver.settle();
    opened.reset();
    window.reset();
    platform::RunLoop::main().runUntilIdle();
    PlatformLoginTest::TearDown();
  }
  bool pageLoaded() {
    return runUntil([&] { return opened && !opened->webView()->isLoading() && !opened->webView()->html().empty(); });
  }
  std::string screenshot(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name + ".png";
    return platform::writeScreenPng(path) ? path : "";
  }

  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<WeiboWebViewController> opened;
  kivotest::ScreenDriver driver;
  Screen screen;
  int gone = 0;
};

TEST_F(WeiboWebViewControllerTest, BindingTencentWeiboThroughThePageReachesTheServiceAndCompletes) {
  loginAlice();
  shareModel = std::make_unique<WeiboShareModel>();
  ASSERT_TRUE(waitShare(kWeiboShareGetInfoNotification));
  // The page is held until the waiting screen has been looked at.
  tqq->holdLoginPage("login-page");
  WeiboShareEngine::shareEngine().Bonding(kShareTargetTencentWeibo, &screen);
  ASSERT_TRUE(opened);
  driver.settle();
  EXPECT_EQ(nav->topViewController(), opened.get());
  EXPECT_EQ(opened->titleLabel()->text(), "绑定腾讯微博");
  ASSERT_TRUE(opened->spinner());
  EXPECT_FALSE(screenshot("waiting").empty());
  http.openGate("login-page");
  ASSERT_TRUE(pageLoaded());
  EXPECT_FALSE(opened->spinner());
  driver.settle();
  EXPECT_FALSE(screenshot("platform-page").empty());

  ASSERT_TRUE(opened->webView()->clickLink("授权"));
  ASSERT_TRUE(runUntil([&] { return !screen.calls.empty(); }));
  EXPECT_EQ(screen.calls, std::vector<std::string>{"LogInFinished 1"});
  driver.settle();
  EXPECT_NE(nav->topViewController(), opened.get());
  EXPECT_EQ(gone, 1);
  const auto held = social->accounts(kAliceUid);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_NE(held[0].privateContent.find("\"AccessToken_V2\":\"tqq-token\""), std::string::npos);
  EXPECT_NE(held[0].publicContent.find("\"NickName_V2\":\"QQ友\""), std::string::npos);
}

TEST_F(WeiboWebViewControllerTest, TheRefuseLinkKeepsThePageAndTheBackButtonEndsTheLoginWithoutAReport) {
  WeiboShareEngine::shareEngine().Bonding(kShareTargetTencentWeibo, &screen);
  ASSERT_TRUE(pageLoaded());
  ASSERT_TRUE(opened->webView()->clickLink("拒绝"));
  runUntil([&] { return !opened->webView()->isLoading(); });
  driver.settle();
  EXPECT_EQ(nav->topViewController(), opened.get());
  EXPECT_TRUE(driver.tap(opened->backButton()));
  driver.settle();
  EXPECT_NE(nav->topViewController(), opened.get());
  EXPECT_EQ(gone, 1);
  runFor(0.1);
  EXPECT_TRUE(screen.calls.empty());
  EXPECT_TRUE(social->requestsOfType(KvSoc::SOC_SHARING_BIND_WEIBO_REQ).empty());
}

TEST_F(WeiboWebViewControllerTest, EveryWebViewCallbackIsForwardedWithThePage) {
  http.respond("/login", kivotest::HttpResponse::text(200, "<html><body>hi</body></html>", "text/html"));
  auto recorder = std::make_shared<Recorder>();
  WeiboLoginRequest request;
  request.url = http.baseUrl() + "/login";
  ShareShell::openLoginPage("t", request, recorder);
  ASSERT_TRUE(pageLoaded());
  ASSERT_GE(recorder->calls.size(), 3u);
  EXPECT_EQ(recorder->calls[0], "should " + request.url);
  EXPECT_EQ(recorder->calls[1], "start");
  EXPECT_EQ(recorder->calls.back(), "finish");
  opened->webView()->loadRequest(platform::UrlRequest::requestWithURL("http://127.0.0.1:1/nothing"));
  ASSERT_TRUE(runUntil([&] { return recorder->calls.back().rfind("fail", 0) == 0; }));
  opened->onBackBtnClicked();
  EXPECT_EQ(recorder->calls.back(), "switch");
  EXPECT_FALSE(opened->delegate());
}

// A screen of its own without the navigation bar, as the broadcast screen is.
struct BarlessScreen : platform::ViewController, Kivo2NavigationHooks {
  bool shouldHideNavigationBar() override { return true; }
};

TEST_F(WeiboWebViewControllerTest, OverAScreenWithoutTheNavigationBarThePageKeepsItHiddenAndTheScreenComesBackWhole) {
  auto below = std::make_shared<BarlessScreen>();
  auto kivoNav = std::make_shared<Kivo2NavigationController>(std::make_shared<platform::ViewController>());
  window->setRootViewController(kivoNav);
  kivoNav->pushViewController(below, true);
  driver.settle();
  ASSERT_TRUE(kivoNav->isNavigationBarHidden());
  const platform::Rect whole = below->view()->frame();

  WeiboLoginRequest request;
  request.url = "about:blank";
  opened = WeiboWebViewController::open(*kivoNav, "绑定新浪微博", request, std::make_shared<Recorder>());
  driver.settle();
  EXPECT_TRUE(kivoNav->isNavigationBarHidden()) << "a second bar over the page's own";

  ASSERT_TRUE(driver.tap(opened->backButton()));
  driver.settle();
  EXPECT_EQ(kivoNav->topViewController(), below.get());
  EXPECT_TRUE(kivoNav->isNavigationBarHidden());
  EXPECT_EQ(whole, below->view()->frame());
}

}  // namespace
