// The coin recharge through the screen driver against the loopback gateway: the screen's lists and
// sections, the amount checks, the orders that reach the gateway, the confirmation's wait, the pay page
// and the return to the opener, and the SMS recharge with the composer.
#include <gtest/gtest.h>

#include "platform/device/SmsComposer.h"
#include "platform/ui/Keyboard.h"
#include "service/account/core/AuthModel.h"
#include "service/shop/ShopModel.h"
#include "testing/shop/ShopScreenTest.h"
#include "ui/shop/KNZhiFuBaoRechargeConfirmViewController.h"
#include "ui/shop/KNZhiFuBaoRechargeViewController.h"
#include "ui/shop/KNZhifuRechargeCells.h"
#include "ui/shop/RechargeSMSViewControllers.h"
#include "ui/widgets/WebViewController.h"
#include "utils/timer/TimerUtils.h"

namespace {

using platform::IndexPath;
using Strings = std::vector<std::string>;

class RechargeScreensTest : public kivotest::ShopScreenTest {
 protected:
  void SetUp() override {
    ShopScreenTest::SetUp();
    signIn();
    // What the composition root installs: the end of a payment refreshes the balance.
    WebViewController::setChannelBridgeHook(
        [] { ShopModel::sharedObject().queryBalanceAfterPayment(AuthModel::sharedObject().myUid()); });
  }
  void TearDown() override {
    WebViewController::setChannelBridgeHook(nullptr);
    platform::SmsComposer::reset();
    ShopScreenTest::TearDown();
  }

  // Opens the recharge screen and waits for the products and the balance.
  KNZhiFuBaoRechargeViewController* openRecharge() {
    auto screen = std::static_pointer_cast<KNZhiFuBaoRechargeViewController>(KNRechargeFactory::createRechargeViewCtrl());
    navigator->pushViewController(screen, true);
    recharge = screen.get();
    EXPECT_TRUE(waitFor([&] { return screen->rechargeButton()->isEnabled() && screen->balance() != "查询中..."; }));
    return screen.get();
  }
  platform::TableView& table() { return *recharge->myTableView(); }
  Strings rows(int section) { return rowTexts(table(), section); }
  std::string mark(int section, int row) {
    auto cell = std::dynamic_pointer_cast<KNZhifuRechargeTypeCell>(table().dataSource()->cellForRowAtIndexPath(table(), {section, row}));
    return cell ? cell->markName() : "?";
  }
  bool tapRow(int section, int row) {
    const bool ok = driver.tapRow(&table(), {section, row});
    driver.settle();
    return ok;
  }
  bool next() {
    const bool ok = driver.tap(recharge->rechargeButton());
    driver.settle();
    return ok;
  }
  platform::TextField* customField() {
    auto cell = std::dynamic_pointer_cast<KNZhifuRechargeCustemPayCell>(table().dataSource()->cellForRowAtIndexPath(table(), {3, 0}));
    return cell ? cell->customPayText() : nullptr;
  }
  // Answers the top alert by its button after checking its message.
  void expectAlert(const std::string& message) {
    auto* alert = driver.topAlert();
    ASSERT_NE(alert, nullptr) << "no alert for " << message;
    EXPECT_EQ("错误", alert->title());
    EXPECT_EQ(message, alert->message());
    EXPECT_TRUE(driver.clickAlertButton("OK"));
    driver.settle();
  }

  KNZhiFuBaoRechargeViewController* recharge = nullptr;
};

TEST_F(RechargeScreensTest, BeforeTheProductsArriveTheBalanceIsQueriedAndTheNextStepIsDisabled) {
  auto screen = std::static_pointer_cast<KNZhiFuBaoRechargeViewController>(KNRechargeFactory::createRechargeViewCtrl());
  navigator->pushViewController(screen, false);
  // Nothing has been answered before the main loop turns.
  EXPECT_EQ("查询中...", screen->balance());
  EXPECT_FALSE(screen->rechargeButton()->isEnabled());
  EXPECT_EQ("下一步", screen->rechargeButton()->currentTitle());
  recharge = screen.get();
  EXPECT_EQ(0, table().numberOfRowsInSection(2));
  screenshot("querying");
  ASSERT_TRUE(waitFor([&] { return screen->rechargeButton()->isEnabled() && screen->balance() != "查询中..."; }));
  EXPECT_EQ((Strings{"账号：demo", "余额：12.50 Kv币"}), rows(0));
}

TEST_F(RechargeScreensTest, AmountListsOpenAndCloseAndEachPayTypeKeepsItsListAsLeft) {
  openRecharge();
  EXPECT_EQ((Strings{"支付宝", "银联支付(支持储蓄、信用卡)", "短信支付(支持移动，电信用户)"}), rows(1));
  EXPECT_EQ("cell_selected", mark(1, 0));
  EXPECT_EQ("cell_noselect", mark(1, 2));
  EXPECT_EQ((Strings{"充值10元可获得10Kv币"}), rows(2));
  EXPECT_EQ("cell_arrow_up", mark(2, 0));
  // The cell is held while its mark is looked at.
  auto cell00 = std::dynamic_pointer_cast<KNZhifuRechargeTypeCell>(table().dataSource()->cellForRowAtIndexPath(table(), {2, 0}));
  ASSERT_NE(cell00, nullptr);
  auto* mark00 = cell00->markView();
  EXPECT_EQ(platform::Rect(280, 10, 12, 12), mark00->frame());
  EXPECT_EQ(36, table().rectForRowAtIndexPath({2, 0}).height());
  EXPECT_EQ(20, table().rectForHeaderInSection(0).height());
  EXPECT_EQ(30, table().rectForHeaderInSection(2).height());
  EXPECT_EQ((platform::Size{45, 30}), recharge->rechargeButton()->frame().size);
  screenshot("collapsed");

  ASSERT_TRUE(tapRow(2, 0));
  // The trial product of 0.1 yuan is offered for what it costs and gives, not as 0 yuan for 0 coins.
  EXPECT_EQ((Strings{"充值10元可获得10Kv币", "充值30元可获得30Kv币", "充值0.1元可获得0.1Kv币", "充值其它余额"}), rows(2));
  EXPECT_EQ("cell_arrow_down", mark(2, 0));
  EXPECT_EQ("", mark(2, 1));
  EXPECT_EQ(platform::TableViewRowAnimation::Fade, table().lastUpdates().at(0).animation);
  screenshot("expanded");
  ASSERT_TRUE(tapRow(2, 1));
  EXPECT_EQ((Strings{"充值30元可获得30Kv币"}), rows(2));
  EXPECT_EQ("kvb_30", recharge->currentProductInfo()->productId().value_or(""));

  // SMS: its own list, reset to the first amount, half a coin per yuan.
  ASSERT_TRUE(tapRow(1, 2));
  EXPECT_EQ("cell_selected", mark(1, 2));
  EXPECT_EQ((Strings{"充值5元可获得2.5Kv币"}), rows(2));
  ASSERT_TRUE(tapRow(2, 0));
  EXPECT_EQ((Strings{"充值5元可获得2.5Kv币", "充值10元可获得5.0Kv币", "充值15元可获得7.5Kv币", "充值30元可获得15.0Kv币"}),
            rows(2));
  screenshot("sms-expanded");
  ASSERT_TRUE(tapRow(1, 0));
  EXPECT_EQ((Strings{"充值10元可获得10Kv币"}), rows(2)) << "the product list stays closed, on the first product";
  ASSERT_TRUE(tapRow(1, 2));
  EXPECT_EQ(4, table().numberOfRowsInSection(2)) << "the SMS list stays open";
  EXPECT_EQ(3, table().numberOfSections());

  // The SMS next step takes the chosen SMS amount to the phone-number screen.
  ASSERT_TRUE(tapRow(2, 3));
  EXPECT_EQ((Strings{"充值30元可获得15.0Kv币"}), rows(2));
  ASSERT_TRUE(next());
  auto* phone = topAs<RechargeSMSPhoneInputViewController>();
  ASSERT_NE(phone, nullptr);
  EXPECT_EQ(30u, phone->rechargeMoney());
}

TEST_F(RechargeScreensTest, OtherAmountSectionComesWithTheCheckedAmountAndGoesWithIt) {
  openRecharge();
  ASSERT_TRUE(tapRow(2, 0));
  ASSERT_TRUE(tapRow(2, 3));
  EXPECT_EQ(4, table().numberOfSections());
  EXPECT_EQ((Strings{"", "请选择支付方式", "请选择充值金额", "请输入其它金额"}), recharge->titleForSections());
  EXPECT_EQ((Strings{"充值其它余额"}), rows(2));
  EXPECT_EQ("kvb_10", recharge->currentProductInfo()->productId().value_or("")) << "the product chosen before stays";

  ASSERT_TRUE(next());
  expectAlert("请输入有效金额");

  platform::TextField* field = customField();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(platform::Rect(20, 8, 280, 28), field->frame());
  EXPECT_EQ(platform::KeyboardType::NumberPad, field->keyboardType);
  const float tableY = table().frame().y();
  // The field brings up the number pad: the keys drawn are the ten digits, and they type the amount.
  ASSERT_TRUE(driver.tap(field));
  driver.settle();
  Strings drawnKeys;
  for (const auto& text : driver.drawnTexts())
    if (text.text.size() == 1) drawnKeys.push_back(text.text);
  EXPECT_EQ((Strings{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}), drawnKeys);
  platform::View* keys = driver.findByAccessibilityLabel("keyboard");
  ASSERT_NE(keys, nullptr);
  for (const char* key : {"2", "0", "0", "1"}) ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel(key, keys))) << key;
  EXPECT_EQ("2001", field->text());
  driver.settle();
  EXPECT_LT(table().frame().y(), tableY) << "the table moves up over the keyboard";
  screenshot("custom-amount-keyboard");
  ASSERT_TRUE(next());
  expectAlert("最多充值2000元");

  // 2000 itself goes on, with the product chosen before and the typed amount.
  ASSERT_TRUE(driver.clear(field));
  ASSERT_TRUE(driver.type(field, "2000"));
  ASSERT_TRUE(next());
  ASSERT_NE(topAs<KNZhiFuBaoRechargeConfirmViewController>(), nullptr);
  EXPECT_EQ((Strings{"充值账号：demo", "充值金额：2000 Kv币", "充值方式：支付宝"}),
            rowTexts(*topAs<KNZhiFuBaoRechargeConfirmViewController>()->myTableView(), 0));
  navigator->popViewController(nullptr, false);
  driver.settle();

  // Choosing a product again takes the section and the typed amount away.
  ASSERT_TRUE(tapRow(2, 0));
  ASSERT_TRUE(tapRow(2, 1));
  EXPECT_EQ(3, table().numberOfSections());
  EXPECT_EQ((Strings{"", "请选择支付方式", "请选择充值金额"}), recharge->titleForSections());
  EXPECT_FALSE(recharge->isCheckCustomPay());
  ASSERT_TRUE(tapRow(2, 0));
  ASSERT_TRUE(tapRow(2, 3));
  EXPECT_EQ("", customField()->text());
}

// Each order reaches the gateway with the amount paid equal to the amount shown; the pay page opens in the
// browser and its end queries the balance and goes back to the opener.
TEST_F(RechargeScreensTest, OrdersChargeTheAmountShownAndThePayPageReturnsToTheOpener) {
  struct Case {
    const char* name;
    int payRow;
    int amountRow;         // the row chosen in the opened product list
    const char* typed;     // an amount of the user's own, or nullptr
    const char* amountRowText;
    const char* methodRowText;
    const char* chId;
    const char* payAmount;
    const char* prodName;
    const char* balanceAfter;
  };
  const Case cases[] = {
      {"product-alipay", 0, 1, nullptr, "充值金额：30 Kv币", "充值方式：支付宝", "zfb", "30", "30 Kv coins", "42.50"},
      {"custom-unionpay", 1, 3, "150", "充值金额：150 Kv币", "充值方式：银联支付", "Unionpay", "150", "SmsPay150", "192.50"},
      {"custom-alipay", 0, 3, "88", "充值金额：88 Kv币", "充值方式：支付宝", "zfb", "88", "Kv币 X 88", "280.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gateway->clearRequests();
    openRecharge();
    ASSERT_TRUE(tapRow(1, c.payRow));
    ASSERT_TRUE(tapRow(2, 0));
    ASSERT_TRUE(tapRow(2, c.amountRow));
    if (c.typed) {
      ASSERT_TRUE(driver.type(customField(), c.typed));
    }
    ASSERT_TRUE(next());
    auto* confirm = topAs<KNZhiFuBaoRechargeConfirmViewController>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ((Strings{"充值账号：demo", c.amountRowText, c.methodRowText}), rowTexts(*confirm->myTableView(), 0));
    screenshot(std::string("confirm-") + c.name);

    ASSERT_TRUE(driver.tap(confirm->confirmButton()));
    EXPECT_TRUE(waiting());
    ASSERT_TRUE(waitFor([&] { return topAs<WebViewController>() != nullptr; }));
    EXPECT_FALSE(waiting());
    std::vector<kivotest::PaymentGatewayRequest> requests;
    for (const auto& r : gateway->requests())
      if (r.path == "/ut/wap/recharge.do") requests.push_back(r);
    ASSERT_EQ(1u, requests.size());
    EXPECT_TRUE(requests[0].problems.empty()) << requests[0].problems.front();
    EXPECT_TRUE(requests[0].signVerified);
    EXPECT_EQ(c.chId, requests[0].data.value("chId", ""));
    EXPECT_EQ(c.payAmount, requests[0].data.value("payAmount", ""));
    EXPECT_EQ(c.prodName, requests[0].data.value("prodName", ""));
    EXPECT_EQ("kivobridge://channel", requests[0].data.value("returnUrl", ""));
    EXPECT_EQ("VadaVor", requests[0].data["category"].value("source", ""));
    EXPECT_EQ("快男", requests[0].data["category"].value("desc", ""));

    auto* browser = topAs<WebViewController>();
    EXPECT_TRUE(browser->hideBottomToolBar());
    ASSERT_TRUE(waitFor([&] { return browser->webView()->pageTitle() == "Kivo pay"; }));
    screenshot(std::string("pay-page-") + c.name);
    // The page's confirm link, tapped where it is drawn.
    ASSERT_TRUE(driver.tapInPage(browser->webView(), "确认支付")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return navigator->top() == opener.get(); }));
    EXPECT_EQ(1u, navigator->depth());
    // The screen's balance query, the order, and the balance query at the end of the payment.
    ASSERT_TRUE(waitFor([&] { return gateway->requests().size() == 3; }));
    EXPECT_EQ("/ut/kvb/balance/query.do", gateway->requests().back().path);
    EXPECT_EQ(c.balanceAfter, gateway->balance(kUid));
  }
}

TEST_F(RechargeScreensTest, ConfirmationWaitsThirtyTicksAndStillHandlesALateAnswer) {
  openRecharge();
  ASSERT_TRUE(next());
  auto confirm = std::static_pointer_cast<KNZhiFuBaoRechargeConfirmViewController>(navigator->top()->sharedController());
  gateway->queueFault(kivotest::PaymentFault::Held);
  ASSERT_TRUE(driver.tap(confirm->confirmButton()));
  ASSERT_TRUE(waiting());
  EXPECT_EQ("正在跳转...", navigator->waitingView()->labelText());
  screenshot("waiting");
  const std::string timer = TimerUtils::countdownTimerName(confirm.get(), 1.0);
  runFor(29);
  EXPECT_FALSE(toastShown("系统错误"));
  EXPECT_TRUE(waiting());
  runFor(1);
  EXPECT_TRUE(toastShown("系统错误"));
  EXPECT_FALSE(TimerUtils::sharedObject().isRunning(timer));
  runFor(1.5);
  EXPECT_EQ(1u, driver.findAll<ToastView>().size()) << "shown once";
  // The answer that comes after the time-out still opens the pay page.
  gatewayPeer.openGate(kivotest::PaymentGateway::kHeldGate);
  ASSERT_TRUE(waitFor([&] { return topAs<WebViewController>() != nullptr; }));
}

TEST_F(RechargeScreensTest, ConfirmationShowsTheGatewayFailureAndLeavingStopsTheWait) {
  openRecharge();
  ASSERT_TRUE(next());
  auto confirm = std::static_pointer_cast<KNZhiFuBaoRechargeConfirmViewController>(navigator->top()->sharedController());
  gateway->queueFault(kivotest::PaymentFault::OtherStatus);
  ASSERT_TRUE(driver.tap(confirm->confirmButton()));
  ASSERT_TRUE(waitFor([&] { return toastShown("跳转失败，可能是输入金额太大"); }));
  EXPECT_FALSE(waiting());
  EXPECT_TRUE(logged("error:"));
  EXPECT_EQ(confirm.get(), navigator->top());

  // Leaving while waiting hides the overlay at once and stops the timer.
  gateway->queueFault(kivotest::PaymentFault::Held);
  ASSERT_TRUE(driver.tap(confirm->confirmButton()));
  ASSERT_TRUE(waiting());
  navigator->popViewController(confirm.get(), true);
  driver.settle();
  EXPECT_FALSE(waiting());
  EXPECT_FALSE(TimerUtils::sharedObject().isRunning(TimerUtils::countdownTimerName(confirm.get(), 1.0)));
  // The request is not cancelled: its answer is still handled when it comes.
  gatewayPeer.openGate(kivotest::PaymentGateway::kHeldGate);
  ASSERT_TRUE(waitFor([&] { return topAs<WebViewController>() != nullptr; }));
}

TEST_F(RechargeScreensTest, SmsRechargeShowsTheChargeMessageAndEveryComposerOutcomeReturnsToTheOpener) {
  const platform::MessageComposeResult outcomes[] = {platform::MessageComposeResult::Sent,
                                                     platform::MessageComposeResult::Cancelled,
                                                     platform::MessageComposeResult::Failed};
  for (auto outcome : outcomes) {
    SCOPED_TRACE(static_cast<int>(outcome));
    gateway->clearRequests();
    openRecharge();
    ASSERT_TRUE(tapRow(1, 2));
    ASSERT_TRUE(tapRow(2, 0));
    ASSERT_TRUE(tapRow(2, 1));  // 10 yuan
    ASSERT_TRUE(next());
    auto* phone = topAs<RechargeSMSPhoneInputViewController>();
    ASSERT_NE(phone, nullptr);
    ASSERT_TRUE(driver.tap(phone->confirmButton()));
    driver.settle();
    EXPECT_TRUE(toastShown("输入不能为空"));
    EXPECT_EQ(phone, navigator->top());
    ASSERT_TRUE(driver.type(phone->rechargeNumberInput(), "13800000000"));
    if (outcome == platform::MessageComposeResult::Sent) screenshot("sms-phone-number");
    ASSERT_TRUE(driver.tap(phone->confirmButton()));
    driver.settle();
    auto* confirm = topAs<RechargeSMSConfirmViewController>();
    ASSERT_NE(confirm, nullptr);
    auto* table = driver.find<platform::TableView>(confirm->view().get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ((Strings{"充值账号 : demo", "充值金额 : 5.0币", "扣除话费 : 10元", "支付方式 : 短信支付",
                       "手机号码 : 13800000000"}),
              rowTexts(*table, 0));

    ASSERT_TRUE(driver.tap(confirm->confirmButton()));
    EXPECT_FALSE(confirm->confirmButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return driver.topAlert() != nullptr; }))
        << driver.screenTextJoined() << " | " << (gateway->requests().empty() ? "" : gateway->requests().back().dataText);
    EXPECT_TRUE(confirm->confirmButton()->isEnabled());
    const auto request = gateway->requests().back();
    EXPECT_TRUE(request.problems.empty()) << request.problems.front();
    EXPECT_EQ("Vpay", request.data.value("chId", ""));
    EXPECT_EQ("10", request.data.value("payAmount", ""));
    EXPECT_EQ("13800000000", request.data["userContact"].value("tel", ""));
    // The phone first, the text second, the destination last.
    const std::string content = driver.topAlert()->message().substr(std::string("请用手机:13800000000编辑").size());
    const std::string text = content.substr(0, content.find("发送到"));
    EXPECT_EQ("请用手机:13800000000编辑" + text + "发送到10660000", driver.topAlert()->message());
    EXPECT_EQ(0u, text.find("KV"));
    EXPECT_EQ("取消", driver.topAlert()->buttonTitleAtIndex(0));
    EXPECT_EQ("发送短信", driver.topAlert()->buttonTitleAtIndex(1));
    if (outcome == platform::MessageComposeResult::Sent) screenshot("sms-alert");

    ASSERT_TRUE(driver.clickAlertButton("发送短信"));
    driver.settle();
    auto composers = platform::SmsComposer::presentedComposers();
    ASSERT_EQ(1u, composers.size());
    EXPECT_EQ(text, composers[0]->body());
    EXPECT_EQ((Strings{"10660000"}), composers[0]->recipients());
    ASSERT_TRUE(composers[0]->finish(outcome));
    ASSERT_TRUE(waitFor([&] { return navigator->top() == opener.get(); }));
    EXPECT_TRUE(platform::SmsComposer::presentedComposers().empty());
  }
  EXPECT_EQ(1u, platform::SmsComposer::sentMessages().size());
}

TEST_F(RechargeScreensTest, SmsGatewayFailureShowsItsToastAndTheButtonIsUsableAgain) {
  auto confirm = open(std::make_shared<RechargeSMSConfirmViewController>("13800000000", 15));
  gateway->queueFault(kivotest::PaymentFault::NoDataPair);
  ASSERT_TRUE(driver.tap(confirm->confirmButton()));
  ASSERT_TRUE(waitFor([&] { return toastShown("验证失败"); }));
  EXPECT_TRUE(confirm->confirmButton()->isEnabled());
  EXPECT_EQ(nullptr, driver.topAlert());
}

}  // namespace
