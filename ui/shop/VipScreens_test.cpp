// The VIP purchase through the screen driver against the loopback offer file and gateway, and the VIP
// privileges and check-in pages against the loopback VIP site and the account service's authentication
// page.
#include <gtest/gtest.h>

#include "kivo_cs.pb.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/account/core/AuthModel.h"
#include "testing/shop/ShopScreenTest.h"
#include "ui/shell/navigation/Kivo2NavigationController.h"
#include "ui/shop/KNZhifuRechargeCells.h"
#include "ui/shop/VIPRechargeConfirmViewController.h"
#include "ui/shop/VIPRechargeViewController.h"
#include "ui/shop/VIPWebViewControllers.h"
#include "ui/widgets/WebViewController.h"

namespace {

using Strings = std::vector<std::string>;

// `table()` and `mark()` dereference `purchase`, so a test has to set it before using them.
class VipScreensTest : public kivotest::ShopScreenTest {
 protected:
  VIPRechargeViewController* openPurchase() {
    auto screen = open(std::make_shared<VIPRechargeViewController>());
    purchase = screen.get();
    EXPECT_TRUE(waitFor([&] { return screen->confirmButton()->isEnabled() && screen->balance() != "正在查询余额"; }));
    return screen.get();
  }
  platform::TableView& table() { return *purchase->tableView(); }
  // Reads the arrow of a row in the offer section. A cell of another type gives "?", which makes
  // the comparison fail instead of dereferencing null.
  std::string mark(int row) {
    auto cell = std::dynamic_pointer_cast<KNZhifuRechargeTypeCell>(table().dataSource()->cellForRowAtIndexPath(table(), {2, row}));
    return cell ? cell->markName() : "?";
  }
  bool tapRow(int section, int row) {
    const bool ok = driver.tapRow(&table(), {section, row});
    driver.settle();
    return ok;
  }
  // The statistics packs the front end received.
  std::vector<KvProtos::StatisticsPack> packs() const {
    // One upload message can carry several packs, so they are flattened and later counts compare
    // packs, not messages.
    std::vector<KvProtos::StatisticsPack> out;
    for (const auto& r : front.receivedOfType(KvProtos::KvProto::UPLOAD_STATISTICS))
      for (const auto& p : r.proto.upload_statistics().packs()) out.push_back(p);
    return out;
  }

  VIPRechargeViewController* purchase = nullptr;
};

TEST_F(VipScreensTest, OfferListOpensAndClosesAndTheOrderOpensThePayPage) {
  signIn();
  // The screen is pushed by hand, without waiting, so that its state before the answers can be
  // checked: button disabled and no offer rows.
  auto screen = std::make_shared<VIPRechargeViewController>();
  navigator->pushViewController(screen, false);
  EXPECT_FALSE(screen->confirmButton()->isEnabled());
  EXPECT_EQ(0, screen->tableView()->numberOfRowsInSection(2));
  screen->setEnteranceType(3);
  purchase = screen.get();
  // The offers and the balance are awaited together: the button stands for the offers, and the
  // balance text must have left its "querying" placeholder.
  ASSERT_TRUE(waitFor([&] { return screen->confirmButton()->isEnabled() && screen->balance() != "正在查询余额"; }));
  EXPECT_EQ((Strings{"帐户 : demo", "余额 : 12.50 Kv币"}), rowTexts(table(), 0));
  EXPECT_EQ((Strings{"支付宝", "银联支付(支持储蓄、信用卡)"}), rowTexts(table(), 1));
  EXPECT_EQ((Strings{"一个月会员"}), rowTexts(table(), 2));
  EXPECT_EQ("cell_arrow_down", mark(0));
  screenshot("collapsed");
  ASSERT_TRUE(tapRow(2, 0));
  EXPECT_EQ((Strings{"一个月会员", "三个月会员", "一年会员"}), rowTexts(table(), 2));
  EXPECT_EQ("cell_arrow_up", mark(0));
  screenshot("expanded");
  // Row 2 of the open list is the third offer. Choosing it closes the list again, and the single
  // row left shows the choice instead of the first offer.
  ASSERT_TRUE(tapRow(2, 2));
  EXPECT_EQ((Strings{"一年会员"}), rowTexts(table(), 2));
  ASSERT_TRUE(tapRow(1, 1));
  EXPECT_EQ((Strings{"一年会员"}), rowTexts(table(), 2)) << "the pay type keeps the chosen offer";

  ASSERT_TRUE(driver.tap(screen->confirmButton()));
  driver.settle();
  auto* confirm = topAs<VIPRechargeConfirmViewController>();
  ASSERT_NE(confirm, nullptr);
  auto* confirmTable = driver.find<platform::TableView>(confirm->view().get());
  ASSERT_NE(confirmTable, nullptr);
  // The choices made by row index arrive here as text: offer row 2 is the one-year membership, and
  // pay row 1 is the bank card payment, shown without its bracketed note.
  EXPECT_EQ((Strings{"充值账号 : demo", "会员时长 : 一年会员", "充值方式 : 银联支付"}), rowTexts(*confirmTable, 0));
  EXPECT_EQ("确认", confirm->confirmButton()->currentTitle());
  EXPECT_EQ((platform::Size{45, 30}), confirm->confirmButton()->frame().size);
  screenshot("confirmation");

  std::vector<platform::Notification> refreshes;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kUserVipRefreshNotification, [&](const platform::Notification& n) { refreshes.push_back(n); });
  // Earlier gateway traffic is dropped so that the order is the only request counted below and can
  // be read as requests[0].
  gateway->clearRequests();
  // The entrance type reached the statistics over the link.
  ASSERT_TRUE(runUntil([&] {
    // The value looked for is the 3 given to setEnteranceType above.
    for (const auto& p : packs())
      if (p.p1() == 3) return true;
    return false;
  }));
  // Counted only after the entrance pack has arrived; otherwise that pack, coming late, could pass
  // for the report of the order at the end.
  const size_t packsBeforeOrder = packs().size();
  ASSERT_TRUE(driver.tap(confirm->confirmButton()));
  // Nothing runs between the tap and this check, so the notification must have been posted during
  // the tap itself.
  ASSERT_EQ(1u, refreshes.size()) << "posted when the order is placed, before its answer";
  EXPECT_EQ(confirm, refreshes[0].sender.get());
  EXPECT_FALSE(confirm->confirmButton()->isEnabled());
  ASSERT_TRUE(waitFor([&] { return topAs<WebViewController>() != nullptr; }));
  const auto requests = gateway->requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("/ut/pay.do", requests[0].path);
  EXPECT_EQ("108", requests[0].appId);
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(requests[0].problems.empty()) << requests[0].problems.front();
  EXPECT_TRUE(requests[0].signVerified);
  // Follows the earlier taps into the order: pay row 1 gives "Unionpay", and the third offer gives
  // the amount 100 and the product "vip_year".
  EXPECT_EQ("Unionpay", requests[0].data.value("chId", ""));
  EXPECT_EQ("100", requests[0].data.value("amount", ""));
  EXPECT_EQ("RMB", requests[0].data.value("payUnit", ""));
  EXPECT_EQ("vip_year", requests[0].data.value("prodId", ""));
  EXPECT_EQ("一年会员", requests[0].data.value("prodDesc", ""));
  EXPECT_NE(std::string::npos, requests[0].data.value("category", "").find("\"desc\":\"30\""));
  // The web screen is on top before its page has loaded, so the title is awaited separately.
  ASSERT_TRUE(waitFor([&] { return topAs<WebViewController>()->webView()->pageTitle() == "Kivo pay"; }));
  screenshot("pay-page");
  // The amount's report followed over the link.
  EXPECT_TRUE(runUntil([&] { return packs().size() > packsBeforeOrder; }));
}

TEST_F(VipScreensTest, FailedOrderShowsItsToastAndKeepsTheButtonDisabledUntilTheScreenShowsAgain) {
  // Without a signed-in user the order fails at once; the refresh is posted all the same.
  auto product = std::make_shared<ShopProductInfo>();
  // The product is filled in by hand, so the confirmation can be opened without the purchase
  // screen or an offer file.
  product->setName("一个月会员");
  product->setPrice(DecimalNumber::fromString("10"));
  product->setCurrencyCode("RMB");
  product->setProductId("vip_month");
  auto confirm = open(std::make_shared<VIPRechargeConfirmViewController>(product, 0));
  int refreshes = 0;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kUserVipRefreshNotification, [&](const platform::Notification&) { ++refreshes; });
  ASSERT_TRUE(driver.tap(confirm->confirmButton()));
  ASSERT_TRUE(waitFor([&] { return toastShown("开通失败"); }));
  EXPECT_EQ(1, refreshes);
  EXPECT_FALSE(confirm->confirmButton()->isEnabled());
  // The order ended before reaching the gateway, which shows that the toast does not come from a
  // gateway answer.
  EXPECT_TRUE(gateway->requests().empty());
  // Another screen over it and back: the button is usable again.
  open(std::make_shared<platform::ViewController>());
  navigator->popViewController(nullptr, false);
  driver.settle();
  EXPECT_TRUE(confirm->confirmButton()->isEnabled());
}

TEST_F(VipScreensTest, OfferFileFailuresShowTheirToastAndKeepTheButtonDisabled) {
  struct Case {
    const char* name;
    std::string body;
    int status;
  };
  // The first case serves a good file, so only the status can cause the failure. In the last one
  // the offer has no id, so the reader skips it and the empty result is treated like a failed
  // download.
  const Case cases[] = {
      {"status 404", kivotest::VipSiteHttp::defaultOfferFile(), 404},
      {"not XML", "<config><product>", 200},
      {"no complete offer", "<c><product><kivovip name=\"a\" money=\"1\" vip_days=\"30\"/></product></c>", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the screen opens, because the screen fetches the file on its own.
    vipSite->setOfferFile(c.body, c.status);
    auto screen = open(std::make_shared<VIPRechargeViewController>());
    ASSERT_TRUE(waitFor([&] { return toastShown("获取不到优惠列表,请重试一次"); }));
    EXPECT_FALSE(screen->confirmButton()->isEnabled());
    EXPECT_EQ(0, screen->tableView()->numberOfRowsInSection(2));
    navigator->popViewController(nullptr, false);
    // The cases wait for the same text, so a toast left over from one case would end the wait of
    // the next too early.
    runFor(3);  // the toast goes
  }
}

TEST_F(VipScreensTest, OfferFileReaderKeepsCompleteOffersInOrderAndSkipsTheRest) {
  // Of the four elements two survive: the second lacks vip_days and the third has another element
  // name. The attributes vip_days and id come back under the keys vipDays and vipId.
  const std::string file =
      "<root><product>"
      "<kivovip name=\"月\" money=\"10\" vip_days=\"30\" id=\"m\"/>"
      "<kivovip name=\"缺\" money=\"20\" id=\"x\"/>"
      "<other name=\"o\" money=\"1\" vip_days=\"1\" id=\"o\"/>"
      "<kivovip name=\"年\" money=\"100\" vip_days=\"365\" id=\"y\"/>"
      "</product></root>";
  const auto offers = VIPRechargeViewController::parserXML(file);
  // Stops the test here on a wrong count, since the lines below index both offers.
  ASSERT_EQ(2u, offers.size());
  EXPECT_EQ("月", offers[0].at("name").asString());
  EXPECT_EQ("30", offers[0].at("vipDays").asString());
  EXPECT_EQ("y", offers[1].at("vipId").asString());
  EXPECT_EQ("100", offers[1].at("money").asString());
  // Every prefix of a good file reads without harm.
  const std::string good = kivotest::VipSiteHttp::defaultOfferFile();
  // Cuts the file at each length from 0 to one short of the whole. A cut file may yield some
  // offers or none, but not more than the three the full file holds.
  for (size_t n = 0; n < good.size(); ++n) EXPECT_LE(VIPRechargeViewController::parserXML(good.substr(0, n)).size(), 3u);
  EXPECT_TRUE(VIPRechargeViewController::parserXML("").empty());
  EXPECT_TRUE(VIPRechargeViewController::parserXML("<root/>").empty());
}

TEST_F(VipScreensTest, PrivilegesPagePayLinkTakesItsPlaceWithThePurchaseScreen) {
  signIn();
  // The pages are held back before the screen opens, so the loading state lasts until the gate
  // opens and can be checked.
  vipSite->holdPages("vip-pages");
  auto page = open(std::make_shared<VIPWebIntroduceViewController>());
  ASSERT_TRUE(waitFor([&] { return http.requestCount() > 0 && page->isProgressShown(); }));
  screenshot("privileges-loading");
  http.openGate("vip-pages");
  ASSERT_TRUE(waitFor([&] { return page->vipIntroduceView()->pageTitle() == "会员特权"; }));
  EXPECT_FALSE(page->isProgressShown());
  screenshot("privileges");
  // A link that holds the pay mark without ending with it loads as usual.
  ASSERT_TRUE(page->vipIntroduceView()->clickLink("开通帮助"));
  ASSERT_TRUE(waitFor([&] { return !page->vipIntroduceView()->isLoading(); }));
  // The last eight characters of this address are "pay-help", not "#gotopay", so the delegate lets
  // it load and the page stays on top.
  EXPECT_NE(std::string::npos, page->vipIntroduceView()->request().url.find("#gotopay-help"));
  EXPECT_EQ(page.get(), navigator->top());

  ASSERT_TRUE(page->vipIntroduceView()->clickLink("立即开通"));
  driver.settle();
  ASSERT_NE(topAs<VIPRechargeViewController>(), nullptr);
  // The two are the opener and the purchase screen; had the page stayed underneath, the depth
  // would be 3.
  EXPECT_EQ(2u, navigator->depth()) << "the page left the stack";
  navigator->popViewController(nullptr, true);
  driver.settle();
  EXPECT_EQ(opener.get(), navigator->top());
}

TEST_F(VipScreensTest, CheckInPageShowsOnlyItsIndicatorUntilTheCheckInPageHasLoaded) {
  signIn();
  vipSite->holdPages("vip-pages");
  auto page = open(std::make_shared<VipSignViewController>());
  // The authentication page loads behind the hidden page; the bar shows the spinning indicator.
  ASSERT_NE(page->webView(), nullptr);
  ASSERT_TRUE(waitFor([&] { return http.requestCount() > 0 && page->loadingIndicator() != nullptr; }))
      << "no authentication load: " << logged("Could not get ticket");
  // The web view was hidden when the authentication load started, and the closed gate keeps it in
  // that state.
  EXPECT_TRUE(page->webView()->isHidden());
  EXPECT_TRUE(page->loadingIndicator()->isAnimating());
  screenshot("check-in-authenticating");
  http.openGate("vip-pages");
  ASSERT_TRUE(waitFor([&] { return page->webView()->pageTitle() == "会员签到"; }));
  EXPECT_FALSE(page->webView()->isHidden());
  EXPECT_EQ(1.0f, page->webView()->alpha());
  EXPECT_EQ(nullptr, page->loadingIndicator());
  // The site took the ticket exactly once, so the page was reached through a single
  // authentication.
  EXPECT_EQ(1, vipSite->acceptedTickets());
  screenshot("check-in");
  // No swipe back from this page; the address with the ticket never reaches the log.
  EXPECT_TRUE(page->forbiddenRightSlidingBack());
  const auto ticket = AuthModel::sharedObject().tokenForAppId(VipSignViewController::kAppId, std::nullopt);
  ASSERT_TRUE(ticket);
  // Asks for the ticket again to have its text to search for. The path is searched as well, which
  // would reveal a logged address whatever ticket it held.
  EXPECT_FALSE(logged(*ticket));
  EXPECT_FALSE(logged("authentication.do"));
}

TEST_F(VipScreensTest, CheckInPageWithoutATicketStaysEmptyAndLogsOneLine) {
  // No signIn() comes first, so there is no ticket to be had.
  auto page = open(std::make_shared<VipSignViewController>());
  // There is no event to wait for when nothing should happen; the second gives an unwanted load
  // time to show up.
  runFor(1);
  EXPECT_TRUE(logged("[VipSignViewController] Could not get ticket for appId:5034."));
  EXPECT_TRUE(page->webView()->request().url.empty());
  // Refused tickets count too, so a request sent with an empty or bad ticket would also be
  // noticed.
  EXPECT_EQ(0, vipSite->acceptedTickets() + vipSite->refusedTickets());
  EXPECT_TRUE(toasts().empty());
}

}  // namespace
