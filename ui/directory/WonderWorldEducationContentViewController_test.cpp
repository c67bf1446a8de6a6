// The live world's education content in the launched application: the course pages of the loopback
// education service opened with the account's education ticket, their tabs and pages, the links that join a
// bought course's channel or buy a course through the real pay web page, and the pay page's way back to the
// course market; beside them the link rules on their own.
#include "ui/directory/WonderWorldEducationContentViewController.h"

#include <gtest/gtest.h>

#include "testing/support/directory/EducationPagesTestSupport.h"
#include "ui/channel/ChannelViewController.h"

namespace {

using Screen = WonderWorldEducationContentViewController;

// The live world as the content screen sees it: it records the full-screen requests.
class TestWorld : public WonderWorldContentViewControllerDelegate {
 public:
  void contentViewControllerRequestToEnterFullScreenMode(WonderWorldContentViewControllerProtocol&,
                                                         unsigned) override {
    ++enters;
  }
  void contentViewControllerRequestToExitFullScreenMode(WonderWorldContentViewControllerProtocol&) override {
    ++exits;
  }
  int enters = 0;
  int exits = 0;
};

std::shared_ptr<LiveCategory> category(int64_t id) {
  auto c = std::make_shared<LiveCategory>();
  c->setCateId(id);
  c->setCateName(std::string("课程"));
  return c;
}

class EducationContentTest : public directorytest::EducationPagesTest {
 protected:
  std::shared_ptr<Screen> openEducation() {
    auto screen = std::make_shared<Screen>();
    screen->setWonderWorldContentViewControllerDelegate(&world);
    showInHost(screen);
    screen->reloadWithLiveCategory(category(1007));
    driver.settle();
    return screen;
  }
  int requestsOf(const std::string& path) const {
    int n = 0;
    for (const auto& r : http.requests()) n += r.path == path;
    return n;
  }
  TestWorld world;
};

TEST_F(EducationContentTest, TheEducationCategoryOpensTheCourseMarketWithTheAccountsEducationTicket) {
  loginAlice();
  driver.settle();
  const std::string token = educationToken();
  ASSERT_FALSE(token.empty());
  auto screen = openEducation();
  EXPECT_EQ(screen->categoryTabView()->currentSelectedTag(), Screen::kCourseMarketId);
  ASSERT_TRUE(waitForPage(screen->courseMarketWebView(), "/ostrelb/courseMarket"));
  const std::string url = screen->courseMarketWebView()->request().url;
  // The ticket is the first parameter, right after the "?", percent-encoded; the page reads it decoded.
  EXPECT_EQ(url.rfind(http.baseUrl() + "/ostrelb/courseMarket?ticket=", 0), 0u) << url;
  // The page got the account's education token as the ticket client made it.
  ASSERT_EQ(education->tickets().size(), 1u);
  EXPECT_EQ(education->tickets().back(), ticketOf(url));
  EXPECT_EQ(education->acceptedTickets(), 1);
  EXPECT_NE(url.find("%25"), std::string::npos) << "the token's own escapes are escaped again";
  EXPECT_NE(screen->courseMarketWebView()->pageText().find("欢迎回来"), std::string::npos);
  // The second page waits for its tab; the screen never asks for full-screen mode.
  EXPECT_TRUE(screen->courseBoughtWebView()->request().url.empty());
  EXPECT_EQ(world.enters + world.exits, 0);
  const std::string sent = ticketOf(url);
  EXPECT_TRUE(logFree(sent.substr(0, 40)));
  EXPECT_TRUE(logFree(HttpUtils::urlEncode(sent).substr(0, 40)));
  shot("course-market");
}

TEST_F(EducationContentTest, AGuestsPagesOpenWithTicketZero) {
  auto screen = openEducation();
  ASSERT_TRUE(waitForPage(screen->courseMarketWebView(), "/ostrelb/courseMarket"));
  EXPECT_EQ(ticketOf(screen->courseMarketWebView()->request().url), "0");
  EXPECT_EQ(education->acceptedTickets(), 0);
  EXPECT_NE(screen->courseMarketWebView()->pageText().find("游客请先登录"), std::string::npos);
}

TEST_F(EducationContentTest, AnotherCategoryIsLoggedAndShowsNothing) {
  auto screen = std::make_shared<Screen>();
  showInHost(screen);
  screen->reloadWithLiveCategory(category(1008));
  driver.settle();
  EXPECT_TRUE(
      log->contains("[Error] WonderWorldEducationContentViewController::reloadWithLiveCategory liveCategory "
                    "mismatched(1008 vs. 1007)."));
  EXPECT_EQ(screen->categoryTabView()->currentSelectedTag(), LiveSubCategoryTabView::kNoSelection);
  EXPECT_TRUE(screen->courseMarketWebView()->request().url.empty());
  EXPECT_EQ(requestsOf("/ostrelb/courseMarket"), 0);
}

TEST_F(EducationContentTest, TappingAndSwipingChooseThePagesAndEachChoiceLoadsItsPageAgain) {
  loginAlice();
  driver.settle();
  auto screen = openEducation();
  ASSERT_TRUE(waitForPage(screen->courseMarketWebView(), "/ostrelb/courseMarket"));
  auto* pages = screen->contentContainer();
  EXPECT_TRUE(pages->pagingEnabled);
  EXPECT_EQ(pages->contentSize().width, 2 * pages->frame().size.width);
  EXPECT_EQ(screen->courseBoughtWebView()->frame().origin.x, screen->pageWidth());
  EXPECT_EQ(pages->frame().origin.y, Screen::kTabHeight - 1);
  EXPECT_EQ(pages->frame().size.height,
            screen->view()->bounds().size.height - Screen::kTabHeight - Screen::kBottomBarHeight);
  // A page's own scrolling chooses nothing.
  auto* inner = innerScrollView(*screen->courseMarketWebView());
  ASSERT_EQ(inner, screen->courseMarketWebView()->scrollView());
  EXPECT_EQ(inner->delegate(), screen.get());
  inner->setContentOffset(platform::Point{screen->pageWidth(), 0});
  screen->scrollViewDidEndDecelerating(*inner);
  EXPECT_EQ(screen->categoryTabView()->currentSelectedTag(), Screen::kCourseMarketId);
  // A tap on the second tab scrolls to it and loads it.
  ASSERT_TRUE(driver.tap(screen->categoryTabView()->tabButton(Screen::kCourseBoughtId)))
      << driver.lastError();
  driver.settle();
  EXPECT_EQ(pages->contentOffset().x, screen->pageWidth());
  ASSERT_TRUE(waitForPage(screen->courseBoughtWebView(), "/ostrelb/myCourse"));
  EXPECT_EQ(education->tickets().back(), ticketOf(screen->courseBoughtWebView()->request().url));
  EXPECT_EQ(education->acceptedTickets(), 2);
  shot("my-courses");
  // Swiping back chooses the market and loads it again, with a fresh ticket.
  const int marketLoads = requestsOf("/ostrelb/courseMarket");
  ASSERT_TRUE(driver.page(pages, -1)) << driver.lastError();
  driver.settle();
  EXPECT_EQ(screen->categoryTabView()->currentSelectedTag(), Screen::kCourseMarketId);
  ASSERT_TRUE(runUntil([&] { return requestsOf("/ostrelb/courseMarket") == marketLoads + 1; }));
  // Swiping forward again chooses my courses.
  ASSERT_TRUE(driver.page(pages, 1)) << driver.lastError();
  driver.settle();
  EXPECT_EQ(screen->categoryTabView()->currentSelectedTag(), Screen::kCourseBoughtId);
  ASSERT_TRUE(runUntil([&] { return requestsOf("/ostrelb/myCourse") == 2; }));
}

TEST_F(EducationContentTest, ACourseChannelLinkJoinsItsChannelAndTheLookAlikesLoadAsPages) {
  loginAlice();
  driver.settle();
  auto screen = openEducation();
  ASSERT_TRUE(driver.tap(screen->categoryTabView()->tabButton(Screen::kCourseBoughtId)))
      << driver.lastError();
  auto* web = screen->courseBoughtWebView();
  ASSERT_TRUE(waitForPage(web, "/ostrelb/myCourse"));
  const std::string shown = web->request().url;
  // Another path, or the address only in the query: plain pages.
  for (const char* link : {"课堂列表", "课堂介绍"}) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(web->clickLink(link));
    ASSERT_TRUE(runUntil([&] { return !web->isLoading() && web->request().url != shown; }));
    EXPECT_EQ(channel().sid(), 0u);
    web->goBack();
    ASSERT_TRUE(waitForPage(web, "/ostrelb/myCourse"));
  }
  // Nothing after "opensid=": the page loads it.
  ASSERT_TRUE(web->clickLink("空课堂"));
  ASSERT_TRUE(runUntil(
      [&] { return !web->isLoading() && web->request().url.find("opensid=") != std::string::npos; }));
  web->goBack();
  ASSERT_TRUE(waitForPage(web, "/ostrelb/myCourse"));
  // The course's channel: joined through the application at the front end; the page stays.
  const std::string course = web->request().url;
  ASSERT_TRUE(web->clickLink("进入课堂"));
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
  ASSERT_TRUE(runUntil([&] { return channel().topSid() == kTop; }));
  driver.settle();
  EXPECT_EQ(web->request().url, course);
  EXPECT_TRUE(dynamic_cast<ChannelViewController*>(delegate->topViewController()));
}

TEST_F(EducationContentTest, ABuyingLinkOpensThePayPageWhoseReturnToTheMarketClosesIt) {
  loginAlice();
  driver.settle();
  auto screen = openEducation();
  auto* market = screen->courseMarketWebView();
  ASSERT_TRUE(waitForPage(market, "/ostrelb/courseMarket"));
  const std::string shown = market->request().url;
  // Look-alikes of the buying address load in the page itself.
  for (const char* link : {"别处购买", "全部购买", "推荐购买"}) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(market->clickLink(link));
    ASSERT_TRUE(runUntil([&] { return !market->isLoading() && market->request().url != shown; }));
    EXPECT_FALSE(screen->rechargeWebViewController());
    EXPECT_EQ(delegate->topViewController(), host.get());
    market->goBack();
    ASSERT_TRUE(waitForPage(market, "/ostrelb/courseMarket"));
  }
  // The course's buying link, tapped where the page draws it.
  ASSERT_TRUE(driver.tapInPage(market, "购买吉他入门")) << driver.lastError();
  driver.settle();
  auto* pay = screen->rechargeWebViewController();
  ASSERT_TRUE(pay);
  EXPECT_EQ(delegate->topViewController(), pay);
  EXPECT_EQ(pay->mTitle(), "购买课程");
  ASSERT_TRUE(runUntil([&] { return !pay->webView()->isLoading() && !pay->webView()->html().empty(); }));
  EXPECT_EQ(pay->webView()->request().url, http.baseUrl() + "/ostrelb/recharge?course=7");
  EXPECT_EQ(market->request().url, shown);
  shot("pay-page");
  // The user turns to my courses meanwhile; paying ends at the market, which closes the page and shows the
  // market again, loaded afresh.
  screen->categoryTabView()->setSelectedCategoryId(Screen::kCourseBoughtId);
  const int marketLoads = requestsOf("/ostrelb/courseMarket");
  ASSERT_TRUE(driver.tapInPage(pay->webView(), "支付完成")) << driver.lastError();
  driver.settle();
  EXPECT_FALSE(screen->rechargeWebViewController());
  EXPECT_EQ(delegate->topViewController(), host.get());
  EXPECT_EQ(screen->categoryTabView()->currentSelectedTag(), Screen::kCourseMarketId);
  ASSERT_TRUE(runUntil([&] { return requestsOf("/ostrelb/courseMarket") == marketLoads + 1; }));
  // The pay page's addresses are logged without their queries; the ticket never.
  EXPECT_TRUE(log->contains("ZFB:" + http.baseUrl() + "/ostrelb/recharge"));
  EXPECT_TRUE(log->contains("ZFB:" + http.baseUrl() + "/ostrelb/courseMarket"));
  EXPECT_TRUE(logFree("course=7"));
  EXPECT_TRUE(logFree("paid=1"));
  EXPECT_TRUE(logFree(education->tickets().back().substr(0, 40)));
}

TEST_F(EducationContentTest, PayingFromTheMarketTabClosesThePayPageWithoutReloadingTheMarket) {
  auto screen = openEducation();
  ASSERT_TRUE(waitForPage(screen->courseMarketWebView(), "/ostrelb/courseMarket"));
  ASSERT_TRUE(screen->courseMarketWebView()->clickLink("购买吉他入门"));
  driver.settle();
  auto* pay = screen->rechargeWebViewController();
  ASSERT_TRUE(pay);
  ASSERT_TRUE(runUntil([&] { return !pay->webView()->isLoading() && !pay->webView()->html().empty(); }));
  const int marketLoads = requestsOf("/ostrelb/courseMarket");
  ASSERT_TRUE(pay->webView()->clickLink("支付完成"));
  driver.settle();
  EXPECT_FALSE(screen->rechargeWebViewController());
  EXPECT_EQ(delegate->topViewController(), host.get());
  EXPECT_EQ(requestsOf("/ostrelb/courseMarket"), marketLoads);
}

// ---- the link rules on their own ----

struct LinkCase {
  const char* url;
  bool recharge;
  std::optional<int32_t> channel;
  bool market;
};

TEST(EducationLinkRulesTest, LinksAreTheServicesPagesOnlyByTheirSchemeHostPortAndPath) {
  const EducationPages pages("http://edu.kivo.test:8080");
  const LinkCase cases[] = {
      {"http://edu.kivo.test:8080/ostrelb/recharge", true, std::nullopt, false},
      {"HTTP://EDU.kivo.test:8080/ostrelb/recharge?course=7#top", true, std::nullopt, false},
      {"http://edu.kivo.test/ostrelb/recharge", false, std::nullopt, false},            // another port
      {"https://edu.kivo.test:8080/ostrelb/recharge", false, std::nullopt, false},      // another scheme
      {"http://edu.kivo.test.evil:8080/ostrelb/recharge", false, std::nullopt, false},  // another host
      {"http://edu.kivo.test:8080@evil/ostrelb/recharge", false, std::nullopt, false},  // a user part
      {"http://edu.kivo.test:8080/ostrelb/rechargeAll", false, std::nullopt, false},
      {"http://evil/x?u=http://edu.kivo.test:8080/ostrelb/recharge", false, std::nullopt, false},
      {"http://edu.kivo.test:8080/ostrelb/myCourse?opensid=12345", false, 12345, false},
      {"http://edu.kivo.test:8080/ostrelb/myCourse?opensid=12345&from=list", false, 12345, false},
      {"http://edu.kivo.test:8080/ostrelb/myCourse?ticket=x&opensid=7", false, 7, false},
      {"http://edu.kivo.test:8080/ostrelb/myCourse?opensid=2147483647", false, 2147483647, false},
      {"http://edu.kivo.test:8080/ostrelb/myCourse?opensid=", false, std::nullopt, false},
      {"http://edu.kivo.test:8080/ostrelb/myCourse?opensid=0", false, std::nullopt, false},
      {"http://edu.kivo.test:8080/ostrelb/myCourse?opensid=2147483648", false, std::nullopt, false},
      {"http://edu.kivo.test:8080/ostrelb/myCourse?opensid=12a", false, std::nullopt, false},
      {"http://edu.kivo.test:8080/ostrelb/myCourse?opensid=-5", false, std::nullopt, false},
      {"http://edu.kivo.test:8080/ostrelb/myCourse/x?opensid=5", false, std::nullopt, false},
      {"http://evil/ostrelb/myCourse?opensid=5", false, std::nullopt, false},
      {"http://edu.kivo.test:8080/ostrelb/courseMarket", false, std::nullopt, true},
      {"http://edu.kivo.test:8080/ostrelb/courseMarket?paid=1", false, std::nullopt, true},
      {"http://evil/pay?next=http://edu.kivo.test:8080/ostrelb/courseMarket", false, std::nullopt, false},
      {"http://edu.kivo.test:8080x/ostrelb/recharge", false, std::nullopt, false},  // a broken port
      {"http://:8080/ostrelb/recharge", false, std::nullopt, false},                // no host
      {"http://edu.kivo.test:8080", false, std::nullopt, false},
      {"http://", false, std::nullopt, false},
      {"not an address", false, std::nullopt, false},
      {"", false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(pages.isRechargeLink(c.url), c.recharge);
    EXPECT_EQ(pages.courseChannelId(c.url), c.channel);
    EXPECT_EQ(pages.isCourseMarket(c.url), c.market);
  }
  // A base with a path prefix: the pages lie under it.
  const EducationPages prefixed("https://kivo.test/edu");
  EXPECT_TRUE(prefixed.isRechargeLink("https://kivo.test:443/edu/ostrelb/recharge"));
  EXPECT_FALSE(prefixed.isRechargeLink("https://kivo.test/ostrelb/recharge"));
}

TEST(EducationLinkRulesTest, PageAddressesCarryTheTicketPercentEncodedAndLogsShowNoQuery) {
  const EducationPages pages("http://edu.kivo.test");
  EXPECT_EQ(pages.courseMarketUrl("a+b/c=&d"),
            "http://edu.kivo.test/ostrelb/courseMarket?ticket=a%2Bb%2Fc%3D%26d");
  EXPECT_EQ(pages.courseBoughtUrl("0"), "http://edu.kivo.test/ostrelb/myCourse?ticket=0");
  std::string url = "http://x/p?a=1";
  EducationPages::addUrlParam(url, "b", "2 3");
  EXPECT_EQ(url, "http://x/p?a=1&b=2%203");
  EXPECT_EQ(EducationPages::withoutQuery("http://x/p?ticket=s#f"), "http://x/p");
  EXPECT_EQ(EducationPages::withoutQuery("http://x/p#f?x"), "http://x/p");
}

TEST(EducationLinkRulesTest, TheBaseAddressIsConfigurationWithTheLoopbackDefault) {
  struct Case {
    platform::Value value;
    std::string host;
  };
  const std::string fallback = EducationConfig::defaults().host;
  const Case cases[] = {{platform::Value("https://edu.kivo.test/"), "https://edu.kivo.test"},
                        {platform::Value("ftp://edu.kivo.test"), fallback},
                        {platform::Value("http://edu.kivo.test?x=1"), fallback},
                        {platform::Value(static_cast<int64_t>(5)), fallback}};
  const platform::Value saved = platform::Configuration::sharedObject().root();
  for (const auto& c : cases) {
    platform::Value root = saved;
    root.set("education", platform::Value(platform::Value::Dictionary{{"host", c.value}}));
    platform::Configuration::sharedObject().setRoot(root);
    EXPECT_EQ(EducationConfig::current().host, c.host);
  }
  platform::Configuration::sharedObject().setRoot(saved);
  EXPECT_EQ(fallback, "http://127.0.0.1:18080");
}

}  // namespace
