// The broadcast shell in the launched application, hosting a stand-in broadcast screen: the quarter turn
// into landscape under both system-version rules, the forwarded appearance, the navigation hooks, the SMS
// invitation with the current channel's share address and its statistics (nothing without SMS), the
// composer closed when it finishes and before a return to the root, and the delegate's incoming-call and
// IM-notice steps with the shell on top.
#include "ui/live/LiveBroadcastShell.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/device/Application.h"
#include "platform/device/DeviceInfo.h"
#include "service/channel/ChannelModel.h"
#include "service/im/model/CallModel.h"
#include "testing/support/live/LiveEntryScreenSupport.h"
#include "ui/im/TalkVC.h"
#include "ui/shell/ShareUtils.h"
#include "ui/shell/navigation/Kivo2NavigationController.h"

namespace {

using platform::Rect;

class LiveEntryShellTest : public livetest::LiveEntryTest {
 protected:
  LiveBroadcastShell& openShell() {
    auto shell = std::make_shared<LiveBroadcastShell>();
    delegate->pushViewController(shell, false);
    driver.settle();
    EXPECT_EQ(top(), shell.get());
    return *shell;
  }
  void joinHall() {
    ASSERT_TRUE(ChannelModel::sharedObject().joinChannel(kTop, 0, 30, false, true));
    ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
    ASSERT_TRUE(runUntil([] { return ChannelModel::sharedObject().sid() == kLobby; }));
  }
  void askForSms() {
    platform::NotificationCenter::defaultCenter().post(kLiveBroadcastSendSMSNotification);
    driver.settle();
  }
  static bool near(float a, float b) { return std::fabs(a - b) < 0.01f; }
  static bool sameRect(const Rect& a, const Rect& b) {
    return near(a.origin.x, b.origin.x) && near(a.origin.y, b.origin.y) && near(a.size.width, b.size.width) &&
           near(a.size.height, b.size.height);
  }
};

TEST_F(LiveEntryShellTest, TheBroadcastViewIsTurnedAQuarterAndFillsTheShellUnderBothVersionRules) {
  launch();
  auto& app = platform::Application::sharedApplication();
  for (const char* version : {"6.1.4", "4.3.3"}) {
    SCOPED_TRACE(version);
    platform::DeviceInfo::currentDevice().setSystemVersion(version);
    app.setStatusBarHidden(false);
    auto& shell = openShell();
    ASSERT_FALSE(hosted.empty());
    auto& screen = *hosted.back();
    const auto& liveView = screen.view();
    EXPECT_EQ(liveView->superview(), shell.liveViewShell.get());
    EXPECT_TRUE(app.isStatusBarHidden());
    const auto turn = platform::AffineTransform::rotation(M_PI / 2);
    EXPECT_TRUE(near(liveView->transform().a, turn.a) && near(liveView->transform().b, turn.b));
    // Landscape inside, the whole portrait shell on screen.
    EXPECT_TRUE(near(liveView->bounds().size.width, 480) && near(liveView->bounds().size.height, 320));
    EXPECT_TRUE(sameRect(liveView->frame(), Rect(0, 0, 320, 480)))
        << liveView->frame().origin.x << "," << liveView->frame().origin.y << " " << liveView->frame().size.width
        << "x" << liveView->frame().size.height;
    // The appearance reaches the broadcast screen with its flag.
    EXPECT_EQ(screen.appearances, std::vector<bool>{false});
    // No navigation bar over the shell, and no swipe back from it.
    EXPECT_TRUE(delegate->navigationController()->isNavigationBarHidden());
    EXPECT_TRUE(shell.forbiddenRightSlidingBack());
    if (std::string(version) == "6.1.4") shot("shell");
    delegate->popViewController(&shell, false);
    driver.settle();
  }
}

TEST_F(LiveEntryShellTest, TheSmsInvitationCarriesTheChannelsShareAddressAndReportsTheLiveState) {
  launch();
  signInAlice();
  joinHall();
  auto& shell = openShell();
  askForSms();
  ASSERT_NE(shell.smsSender(), nullptr);
  auto composers = platform::SmsComposer::presentedComposers();
  ASSERT_EQ(composers.size(), 1u);
  const std::string url = ShareUtils::generateChannelShareUrl(kTop, kLobby);
  EXPECT_EQ(composers[0]->body(), "我正在使用【手机Kivo】现场直播，快来围观我吧。直播链接：" + url);
  EXPECT_NE(url.find("/go.html#1001/1002"), std::string::npos);
  auto& app = platform::Application::sharedApplication();
  EXPECT_FALSE(app.isStatusBarHidden());
  EXPECT_EQ(app.statusBarOrientation(), 1);
  ASSERT_TRUE(waitPacks("sjkivomuster", 1));
  EXPECT_EQ(packs("sjkivomuster")[0].p1(), 6u);
  EXPECT_EQ(packs("sjkivomuster")[0].p2(), 1u) << "no video live in the channel";

  // The user finishes: the composer closes whatever the result.
  ASSERT_TRUE(composers[0]->finish(platform::MessageComposeResult::Cancelled));
  driver.settle();
  EXPECT_EQ(shell.smsSender(), nullptr);
  EXPECT_TRUE(platform::SmsComposer::presentedComposers().empty());

  // During an own live the act says so.
  channels->video().setLiveStart({0, kTop, kLobby, std::string("p-1"), 30, 0, 0});
  auto info = std::make_shared<VideoLiveInfo>();
  info->topSid = kTop;
  ChannelModel::sharedObject().videoLiveStart(info, "web-ticket", false);
  ASSERT_TRUE(runUntil([] { return ChannelModel::sharedObject().videoLiveInfo() != nullptr; }));
  askForSms();
  ASSERT_TRUE(waitPacks("sjkivomuster", 2));
  EXPECT_EQ(packs("sjkivomuster")[1].p2(), 2u);
}

TEST_F(LiveEntryShellTest, WithoutSmsNothingHappensAndAReturnToTheRootClosesTheComposer) {
  launch();
  auto& shell = openShell();
  platform::SmsComposer::setCanSendText(false);
  askForSms();
  EXPECT_EQ(shell.smsSender(), nullptr);
  EXPECT_TRUE(platform::SmsComposer::presentedComposers().empty());
  EXPECT_TRUE(platform::Application::sharedApplication().isStatusBarHidden());

  platform::SmsComposer::setCanSendText(true);
  askForSms();
  askForSms();
  ASSERT_EQ(platform::SmsComposer::presentedComposers().size(), 1u) << "the second replaces the first";
  EXPECT_EQ(platform::SmsComposer::presentedComposers()[0], shell.smsSender());
  auto keep = hosted.back();
  delegate->popToRootViewController(false);
  driver.settle();
  EXPECT_TRUE(platform::SmsComposer::presentedComposers().empty());
  EXPECT_EQ(keep->closed, 1) << "the shell went with the return, and told its screen";
}

TEST_F(LiveEntryShellTest, AnIncomingCallPopsTheShellEndsTheBroadcastAndShowsTheStatusBar) {
  launch();
  signInAlice();
  auto& shell = openShell();
  auto screen = hosted.back();
  auto keep = shell.sharedController();
  const size_t depth = stackSize();
  ASSERT_TRUE(platform::Application::sharedApplication().isStatusBarHidden());
  platform::NotificationCenter::defaultCenter().post(kIncomingCallNotification, CallModel::shared());
  EXPECT_EQ(stackSize(), depth - 1) << "popped at once";
  EXPECT_EQ(screen->closed, 1);
  EXPECT_EQ(shell.liveViewController(), nullptr);
  EXPECT_FALSE(platform::Application::sharedApplication().isStatusBarHidden());
  driver.settle();
  EXPECT_NE(dynamic_cast<TalkVC*>(delegate->navigationController()->presentedViewController()), nullptr);
  // Released once: the shell's end tells nobody again.
  keep.reset();
  EXPECT_EQ(screen->closed, 1);
}

TEST_F(LiveEntryShellTest, AnImNoticeWithTheShellOnTopOpensNoConversation) {
  launch();
  signInAlice();
  auto& shell = openShell();
  auto im = ImModel::sharedObject();
  ASSERT_TRUE(im);
  auto& app = platform::Application::sharedApplication();
  im->setUidInBackground(static_cast<int32_t>(kBobUid));
  platform::LocalNotification notice;
  notice.alertBody = "bob";
  notice.userInfo = platform::Value(platform::Value::Dictionary{
      {kLocalNotificationTypeKey, platform::Value(kImLocalNotificationType)}});
  app.enterBackground();
  app.presentLocalNotificationNow(notice);
  driver.settle();
  ASSERT_TRUE(app.openDeliveredLocalNotification(0));
  driver.settle();
  EXPECT_EQ(im->uidInBackground(), 0);
  EXPECT_EQ(top(), &shell);
}

TEST_F(LiveEntryShellTest, TheShellsEndTellsItsScreenOnce) {
  launch();
  auto shell = std::make_shared<LiveBroadcastShell>();
  shell->view();
  ASSERT_EQ(hosted.size(), 1u);
  auto screen = hosted.back();
  EXPECT_EQ(shell->liveViewController(), screen.get());
  // Appearing again after the broadcast screen went does nothing.
  shell->didPopActionInIos5();
  EXPECT_EQ(screen->closed, 1);
  shell->viewWillAppear(true);
  EXPECT_TRUE(screen->appearances.empty());
  shell.reset();
  EXPECT_EQ(screen->closed, 1);
  // A shell that still holds its screen tells it when it ends.
  auto other = std::make_shared<LiveBroadcastShell>();
  other->view();
  auto second = hosted.back();
  other.reset();
  EXPECT_EQ(second->closed, 1);
}

}  // namespace
