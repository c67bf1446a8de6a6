// The start-live page and the works player in the launched application: the page's buttons reach the
// delegate's login and registration, an account login over the loopback front end replaces the page by the
// broadcast shell without animation while a guest login leaves it open, and the player loads a recorded
// live from the live-show peer with its indicator (and hides it on a failed load).
#include "ui/live/LiveLoginPage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "platform/device/Application.h"
#include "service/account/core/AuthModel.h"
#include "testing/peers/live/LivePeer.h"
#include "testing/support/live/LiveEntryScreenSupport.h"
#include "ui/live/LiveBroadcastShell.h"
#include "ui/live/WorkPlayViewController.h"
#include "ui/profile/LoginViewController.h"

namespace {

class LiveEntryPagesTest : public livetest::LiveEntryTest {
 protected:
  LiveLoginPage& openPage() {
    auto page = std::make_shared<LiveLoginPage>();
    delegate->pushViewController(page, false);
    driver.settle();
    EXPECT_EQ(top(), page.get());
    return *page;
  }
  platform::NavigationController& nav() { return *delegate->navigationController(); }
};

TEST_F(LiveEntryPagesTest, TheGuestsButtonsOpenTheLoginAndTheRegistration) {
  launch();
  ASSERT_NE(AuthModel::sharedObject().loginType(), LoginTypeUser);
  auto& page = openPage();
  EXPECT_NE(driver.findByText(LiveLoginPage::kTitle), nullptr);
  ASSERT_NE(page.loginBtn, nullptr);
  ASSERT_NE(page.registerBtn, nullptr);
  // Both wear the login button's background, stretched.
  EXPECT_EQ(page.registerBtn->backgroundImageForState(platform::ControlStateNormal),
            page.loginBtn->backgroundImageForState(platform::ControlStateNormal));
  shot("start-live-page");

  ASSERT_TRUE(driver.tap(page.loginBtn.get())) << driver.lastError();
  driver.settle();
  auto* login = topAs<LoginViewController>();
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->requestSpNumberType(), 0);
  delegate->popToViewController(&page, false);
  driver.settle();

  ASSERT_TRUE(driver.tap(page.registerBtn.get())) << driver.lastError();
  driver.settle();
  // The login screen on its registration road (off a mobile network it goes on to the web registration).
  login = nullptr;
  for (const auto& screen : nav().viewControllers())
    if (auto* l = dynamic_cast<LoginViewController*>(screen.get())) login = l;
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->requestSpNumberType(), 1) << "the registration road";
  delegate->popToViewController(&page, false);
  driver.settle();

  // Back: the page goes.
  const size_t depth = stackSize();
  page.onLeftButtonPressed();
  driver.settle();
  EXPECT_EQ(stackSize(), depth - 1);
  EXPECT_EQ(topAs<LiveLoginPage>(), nullptr);
}

TEST_F(LiveEntryPagesTest, AnAccountLoginReplacesThePageByTheShellWithoutAnimation) {
  launch();
  auto& page = openPage();
  const size_t depth = stackSize();
  ASSERT_TRUE(driver.tap(page.loginBtn.get())) << driver.lastError();
  driver.settle();
  ASSERT_NE(topAs<LoginViewController>(), nullptr);

  // As the login screen would: the account model signs alice in.
  const size_t before = count(kLoginSucceededNotification);
  AppModel::sharedObject().authModel()->login("alice", "password");
  ASSERT_TRUE(waitFor(kLoginSucceededNotification, before + 1));
  // At once, with no transition under way: the page and the login above it went, the shell came.
  EXPECT_FALSE(nav().isTransitioning());
  auto* shell = topAs<LiveBroadcastShell>();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(stackSize(), depth);
  EXPECT_TRUE(platform::Application::sharedApplication().isStatusBarHidden());
  for (const auto& screen : nav().viewControllers()) EXPECT_EQ(dynamic_cast<LiveLoginPage*>(screen.get()), nullptr);
  ASSERT_TRUE(waitIm(kImLoggedinNotification));
  driver.settle();
  EXPECT_EQ(topAs<LiveBroadcastShell>(), shell) << "the login screen's own close leaves the shell";
  ASSERT_EQ(hosted.size(), 1u);
}

TEST_F(LiveEntryPagesTest, AGuestLoginLeavesThePageOpen) {
  launch();
  auto& page = openPage();
  auto& auth = *AppModel::sharedObject().authModel();
  const size_t before = count(kAnonymousLoginSucceededNotification);
  auth.logout();
  driver.settle();
  auth.anonymousLogin();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification, before + 1));
  driver.settle();
  EXPECT_EQ(top(), &page);
  // An account login notice while the login type is still not an account's changes nothing either.
  platform::NotificationCenter::defaultCenter().post(kLoginSucceededNotification);
  driver.settle();
  EXPECT_EQ(top(), &page);
  EXPECT_TRUE(hosted.empty());
}

class WorkPlayTest : public livetest::LiveEntryTest {
 protected:
  void SetUp() override {
    LiveEntryTest::SetUp();
    ASSERT_TRUE(live.start());
  }
  void TearDown() override {
    LiveEntryTest::TearDown();
    live.stop();
  }
  kivotest::LivePeer live;
};

TEST_F(WorkPlayTest, TheRecordedLivePlaysWithItsIndicatorWhileLoading) {
  launch();
  // While a page is on its way the indicator turns.
  std::promise<void> release;
  auto released = release.get_future().share();
  http.route("GET", "/records/slow.html", [released](const kivotest::HttpRequest&) {
    released.wait_for(std::chrono::seconds(5));  // bounded, should the test stop early
    return kivotest::HttpResponse::text(200, "<html><body>slow</body></html>", "text/html");
  });
  auto slow = std::make_shared<WorkPlayViewController>();
  slow->urlToPlay = http.baseUrl() + "/records/slow.html";
  delegate->pushViewController(slow, false);
  ASSERT_NE(slow->loadingIndicator, nullptr);
  ASSERT_TRUE(runUntil([&] { return slow->loadingIndicator->isAnimating(); }));
  EXPECT_FALSE(slow->loadingIndicator->isHidden());
  EXPECT_NE(driver.findByText(WorkPlayViewController::kTitle), nullptr);
  release.set_value();
  ASSERT_TRUE(runUntil([&] { return !slow->workPlayWebView->isLoading(); }));
  EXPECT_TRUE(slow->loadingIndicator->isHidden());
  delegate->popViewController(slow.get(), false);
  driver.settle();

  // A recorded live of the live-show service.
  auto player = std::make_shared<WorkPlayViewController>();
  player->urlToPlay = live.baseUrl() + "/records/rec-10001-1.html";
  delegate->pushViewController(player, false);
  ASSERT_NE(player->workPlayWebView, nullptr);
  EXPECT_TRUE(player->workPlayWebView->isLoading());
  ASSERT_TRUE(runUntil([&] { return !player->workPlayWebView->isLoading(); }));
  driver.settle();
  EXPECT_EQ(player->workPlayWebView->request().url, *player->urlToPlay);
  EXPECT_NE(player->workPlayWebView->pageText().find("Recorded live rec-10001-1.html"), std::string::npos);
  EXPECT_FALSE(player->loadingIndicator->isAnimating());
  EXPECT_TRUE(player->loadingIndicator->isHidden());
}

TEST_F(WorkPlayTest, AFailedLoadHidesTheIndicatorAndLeavingStopsALoad) {
  launch();
  auto player = std::make_shared<WorkPlayViewController>();
  player->urlToPlay = "http://127.0.0.1:1/records/gone.html";
  delegate->pushViewController(player, false);
  ASSERT_TRUE(runUntil([&] { return !player->workPlayWebView->isLoading(); }));
  driver.settle();
  EXPECT_TRUE(player->loadingIndicator->isHidden());
  EXPECT_EQ(player->workPlayWebView->pageText(), "");
  EXPECT_EQ(top(), player.get());

  // Without an address nothing loads; a load under way stops when the player leaves.
  auto empty = std::make_shared<WorkPlayViewController>();
  delegate->pushViewController(empty, false);
  EXPECT_FALSE(empty->workPlayWebView->isLoading());
  empty->workPlayWebView->loadRequest(platform::UrlRequest::requestWithURL(live.baseUrl() + "/records/late.html"));
  ASSERT_TRUE(empty->workPlayWebView->isLoading());
  delegate->popViewController(empty.get(), false);
  EXPECT_FALSE(empty->workPlayWebView->isLoading());
}

}  // namespace
