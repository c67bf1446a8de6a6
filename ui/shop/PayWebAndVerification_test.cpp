// The pay web page with its delegate against loopback pages, and the phone verification screens with
// their countdown and waits under the manual clock.
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "testing/fakes/navigator/FakeShellNavigator.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/screen/ScreenTest.h"
#include "ui/shop/KNAuthenticationViewControllers.h"
#include "ui/shop/PurchaseTableViewCell.h"
#include "ui/shop/ZFBWebViewController.h"
#include "ui/widgets/MessageBox.h"

namespace {

class ShopScreensTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    opener = std::make_shared<platform::ViewController>();
    navigator = std::make_unique<kivotest::FakeShellNavigator>(*window, opener);
    driver.settle();
  }
  void TearDown() override {
    driver.settle();
    navigator.reset();
    ScreenTest::TearDown();
  }
  bool toastShown(const std::string& text) const {
    for (auto* t : driver.findAll<ToastView>())
      if (t->text() == text) return true;
    return false;
  }
  bool waiting() const { return navigator->waitingView() != nullptr; }

  std::shared_ptr<platform::ViewController> opener;
  std::unique_ptr<kivotest::FakeShellNavigator> navigator;
};

// ---- The coin offer row.

class OfferRowDelegate : public PurchaseTableViewCellProtocol {
 public:
  void onClick(uint32_t index) override { clicks.push_back(index); }
  std::vector<uint32_t> clicks;
};

TEST_F(ShopScreensTest, OfferRowIsCentredAtItsWidthAndHandsItsIndexBack) {
  auto screen = std::make_shared<platform::ViewController>();
  navigator->pushViewController(screen, false);
  driver.settle();
  auto cell = std::make_shared<PurchaseTableViewCell>("purchase");
  screen->view()->addSubview(cell);
  cell->setFrame(platform::Rect(0, 40, 320, 40));
  EXPECT_EQ(platform::Rect(15, 40, 290, 40), cell->frame());
  cell->setKvBi("100 Kv币");
  cell->setPay("6");
  EXPECT_EQ("¥ 6", cell->payLabel()->text());
  OfferRowDelegate delegate;
  cell->setDelegate(&delegate);
  cell->setIndex(4);
  ASSERT_TRUE(driver.tap("获得"));
  EXPECT_EQ(std::vector<uint32_t>{4}, delegate.clicks);
}

// ---- Pay web page.

class PayPageDelegate : public ZFBWebViewControllerDelegate {
 public:
  std::optional<bool> shouldStartLoadWithRequest(ZFBWebViewController&, const platform::UrlRequest& request,
                                                 platform::WebViewNavigationType) override {
    asked.push_back(request.url);
    return request.url.find("/refused") == std::string::npos;
  }
  std::vector<std::string> asked;
};

// A delegate that does not decide.
class SilentDelegate : public ZFBWebViewControllerDelegate {};

class PayWebPageTest : public ShopScreensTest {
 protected:
  void SetUp() override {
    ShopScreensTest::SetUp();
    ASSERT_TRUE(pages.start());
    auto page = [](const std::string& title, const std::string& links) {
      return kivotest::HttpResponse::text(200, "<html><head><title>" + title + "</title></head><body>" + links + "</body></html>",
                                          "text/html; charset=utf-8");
    };
    pages.respond("/course", page("课程", "<a href=\"/recharge\">充值</a>"));
    pages.respond("/recharge", page("充值页", "<a href=\"/refused\">支付</a> <a href=\"/done\">完成</a>"));
    pages.respond("/refused", page("不该打开", ""));
    pages.respond("/done", page("完成页", ""));
  }
  void TearDown() override {
    ShopScreensTest::TearDown();
    pages.stop();
  }
  std::shared_ptr<ZFBWebViewController> openPage(ZFBWebViewControllerDelegate* delegate) {
    auto page = std::make_shared<ZFBWebViewController>();
    page->setMTitle("购买课程");
    page->setDelegate(delegate);
    navigator->pushViewController(page, true);
    driver.settle();
    page->loadRequest(platform::UrlRequest::requestWithURL(pages.baseUrl() + "/course"));
    return page;
  }
  bool loaded(ZFBWebViewController& page, const std::string& title) {
    const bool ok = runUntil([&] { return !page.webView()->isLoading() && page.webView()->pageTitle() == title; });
    driver.settle();
    return ok;
  }
  kivotest::HttpPeer pages;
};

TEST_F(PayWebPageTest, DelegateDecidesEachLoadAndARefusedLoadKeepsThePage) {
  PayPageDelegate delegate;
  auto page = openPage(&delegate);
  ASSERT_TRUE(loaded(*page, "课程"));
  ASSERT_TRUE(page->webView()->clickLink("充值"));
  ASSERT_TRUE(loaded(*page, "充值页"));
  EXPECT_FALSE(page->loadingIndicator()->isAnimating());
  screenshot("pay-web-page");

  ASSERT_TRUE(page->webView()->clickLink("支付"));
  driver.settle();
  EXPECT_FALSE(page->webView()->isLoading());
  EXPECT_FALSE(page->loadingIndicator()->isAnimating()) << "a refused load does not spin";
  EXPECT_EQ("充值页", page->webView()->pageTitle());
  EXPECT_EQ(0u, [&] {
    size_t n = 0;
    for (const auto& r : pages.requests()) n += r.path == "/refused";
    return n;
  }());
  EXPECT_EQ(pages.baseUrl() + "/refused", delegate.asked.back());
}

TEST_F(PayWebPageTest, WithoutTheDelegatesAnswerEveryLoadGoesOnAndBackAndForwardStopAtTheEnds) {
  SilentDelegate silent;
  for (ZFBWebViewControllerDelegate* delegate : {static_cast<ZFBWebViewControllerDelegate*>(&silent),
                                                 static_cast<ZFBWebViewControllerDelegate*>(nullptr)}) {
    auto page = openPage(delegate);
    ASSERT_TRUE(loaded(*page, "课程"));
    page->webViewBack();  // nothing before the first page
    driver.settle();
    EXPECT_EQ("课程", page->webView()->pageTitle());
    ASSERT_TRUE(page->webView()->clickLink("充值"));
    ASSERT_TRUE(loaded(*page, "充值页"));
    ASSERT_TRUE(page->webView()->clickLink("支付"));
    ASSERT_TRUE(loaded(*page, "不该打开"));
    page->webViewForward();  // nothing after the last page
    driver.settle();
    EXPECT_EQ("不该打开", page->webView()->pageTitle());
    page->webViewBack();
    ASSERT_TRUE(loaded(*page, "充值页"));
    page->webViewForward();
    ASSERT_TRUE(loaded(*page, "不该打开"));
    page->webViewReload();
    ASSERT_TRUE(loaded(*page, "不该打开"));
    navigator->popViewController(nullptr, false);
    driver.settle();
  }
}

// ---- Phone verification.

TEST(KNAuthenticationRuleTest, NumberRule) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"13800000000", true}, {"1380000000", false}, {"23800000000", false},
      {"", false},           {std::nullopt, false}, {"138000000000", false},
  };
  for (const auto& [text, valid] : cases)
    EXPECT_EQ(valid, KNAuthenticationViewController::validatePhoneNumber(text)) << text.value_or("(none)");
}

class PhoneVerificationTest : public ShopScreensTest {
 protected:
  void SetUp() override {
    ShopScreensTest::SetUp();
    phone = std::make_shared<KNAuthenticationViewController>();
    navigator->pushViewController(phone, true);
    driver.settle();
  }
  void TearDown() override {
    phone.reset();
    ShopScreensTest::TearDown();
  }
  void enter(const std::string& number) {
    ASSERT_TRUE(driver.clear(phone->inputPNumber())) << driver.lastError();
    ASSERT_TRUE(driver.type(phone->inputPNumber(), number));
    ASSERT_TRUE(phone->nextStepButton()->isEnabled());
    ASSERT_TRUE(driver.tap(phone->nextStepButton()));
    driver.settle(0.1);
  }
  std::shared_ptr<KNAuthenticationViewController> phone;
};

TEST_F(PhoneVerificationTest, WrongNumberIsRefusedAndAValidOneWaitsUntilItsTimeOut) {
  EXPECT_FALSE(phone->nextStepButton()->isEnabled()) << "an empty field";
  enter("2380000000");
  EXPECT_TRUE(toastShown("输入正确的手机号码！"));
  EXPECT_TRUE(phone->nextStepButton()->isEnabled());
  EXPECT_FALSE(waiting());
  runFor(3);

  enter("13800000000");
  ASSERT_TRUE(waiting());
  EXPECT_EQ("正在验证...", navigator->waitingView()->labelText());
  EXPECT_EQ(120, phone->time());
  screenshot("phone-step-waiting");
  runFor(28.5);
  EXPECT_TRUE(waiting());
  EXPECT_FALSE(toastShown("系统错误"));
  runFor(1.5);
  EXPECT_FALSE(waiting());
  EXPECT_TRUE(toastShown("系统错误"));
  EXPECT_EQ(90, phone->time()) << "the countdown runs on";
}

TEST_F(PhoneVerificationTest, SameNumberWithinTheCountdownOpensTheCodeStepWhoseResendButtonFollowsIt) {
  enter("13800000000");
  runFor(31);  // past the wait's time-out
  enter("13800000000");
  auto* code = dynamic_cast<KNAuthCodeViewController*>(navigator->top());
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code, phone->knAuthCodeViewController());
  EXPECT_EQ("验证码已发送到13800000000", code->labelPhoneTips()->text());
  EXPECT_FALSE(code->completeButton()->isEnabled());
  screenshot("code-step");

  runFor(84);  // 5 seconds left
  EXPECT_EQ(5, phone->time());
  EXPECT_EQ("重发验证码 (5)", code->btnResend()->currentTitle());
  EXPECT_FALSE(code->btnResend()->isUserInteractionEnabled());
  runFor(5);
  EXPECT_EQ(0, phone->time());
  EXPECT_EQ("重发验证码", code->btnResend()->currentTitle());
  EXPECT_EQ(platform::Color::black(), code->btnResend()->titleColorForState(platform::ControlStateNormal));
  ASSERT_TRUE(driver.tap(code->btnResend()));
  EXPECT_EQ("", code->btnResend()->currentTitle());
  EXPECT_FALSE(code->btnResend()->isUserInteractionEnabled());
  EXPECT_EQ(120, phone->time());

  // The code step waits 30 ticks for its answer.
  ASSERT_TRUE(driver.type(code->authCodeInput(), "123456"));
  ASSERT_TRUE(code->completeButton()->isEnabled());
  ASSERT_TRUE(driver.tap(code->completeButton()));
  ASSERT_TRUE(waiting());
  runFor(29);
  EXPECT_FALSE(toastShown("验证码发送超时"));
  runFor(1);
  EXPECT_TRUE(toastShown("验证码发送超时"));
  EXPECT_FALSE(waiting());

  // Back on the phone step, the code step is forgotten; another number starts a new countdown.
  navigator->popViewController(nullptr, false);
  driver.settle(0.1);
  EXPECT_EQ(nullptr, phone->knAuthCodeViewController());
  runFor(10);
  EXPECT_EQ(80, phone->time());  // 120 at the resend, 30 + 10 seconds since
  enter("13900000000");
  EXPECT_EQ(120, phone->time());
  EXPECT_EQ(phone.get(), navigator->top());
}

TEST_F(PhoneVerificationTest, FinishNoticePopsThePhoneStep) {
  platform::NotificationCenter::defaultCenter().post(kKNAuthenticationFinishNotification);
  driver.settle();
  EXPECT_EQ(opener.get(), navigator->top());
}

}  // namespace
