#include "ui/shell/app/Kivo2AppDelegate.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/device/Reachability.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/account/types/AuthNotifications.h"
#include "service/im/types/ImModelNotifications.h"
#include "service/plugin/PluginModel.h"
#include "service/share/ShareShell.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/channelui/ChannelUiTestSupport.h"
#include "service/im/model/CallModel.h"
#include "ui/im/TalkVC.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ConfigModel.h"
#include "ui/shell/app/SideDeck.h"
#include "ui/shell/navigation/Kivo2NavigationController.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/share/WeiboWebViewController.h"
#include "ui/widgets/MessageBox.h"

namespace {

using platform::Value;

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// The launched application against the loopback front end with its channel service.
class AppDelegateTest : public chanuitest::ChannelUiTest {
 protected:
  void SetUp() override {
    ChannelUiTest::SetUp();
    // The installation's front end is the loopback one.
    Value ports;
    for (uint16_t p : peer.ports()) ports.array().push_back(Value(static_cast<int64_t>(p)));
    Value root = platform::Configuration::sharedObject().root();
    root.set("frontend", Value(Value::Dictionary{{"host", Value("127.0.0.1")}, {"ports", ports}}));
    platform::Configuration::sharedObject().setRoot(root);
    platform::Application::setExitHook([this](int status) { exits.push_back(status); });
  }
  void TearDown() override {
    driver.settle();
    delegate.reset();
    // The application's own shutdown order: the mobile link's threads end before the shared objects go.
    AppModel::releaseSharedObjects();
    platform::Application::setExitHook(nullptr);
    ChannelUiTest::TearDown();
  }

  void launch(const Value& options = Value(), bool waitForGuest = true) {
    delegate = std::make_shared<Kivo2AppDelegate>();
    platform::Application::sharedApplication().launch(delegate.get(), options);
    // The composition root logs in as a guest at start.
    if (waitForGuest && count(kAnonymousLoginSucceededNotification) == 0) {
      ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
    }
  }
  CenterViewController& center() { return *delegate->centerViewController(); }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (auto* t : driver.findAll<ToastView>()) out.push_back(t->text());
    return out;
  }
  bool toastShown(const std::string& text) const {
    for (auto& t : toasts())
      if (t == text) return true;
    return false;
  }
  void failJoin(Value::Dictionary info) {
    platform::NotificationCenter::defaultCenter().post(kChannelJoinFailedNotification, nullptr, Value(std::move(info)));
  }
  // Shots of the screens under the build tree, for review.
  void shot(const std::string& name) {
    driver.settle();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }

  std::shared_ptr<Kivo2AppDelegate> delegate;
  kivotest::ScreenDriver driver;
  std::vector<int> exits;
};

TEST_F(AppDelegateTest, LaunchOnAFreshHomeShowsTheDeckOnTheStartTabAndTheNextLaunchStartsOnTheChosenTab) {
  platform::Application::sharedApplication().setRemoteNotificationDeviceToken({0xde, 0xad, 0xbe, 0xef, 0x01, 0x23});
  launch(Value(), false);
  // The window holds the navigation stack with the drawer, its centre on tab 0 (the live hall's empty
  // container until the live screens come).
  auto* nav = dynamic_cast<platform::NavigationController*>(delegate->window()->rootViewController().get());
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ(nav->topViewController(), delegate->deckViewController());
  EXPECT_EQ(delegate->deckViewController()->centerController(), delegate->centerViewController());
  EXPECT_EQ(center().currentCenterIndex(), 0u);
  EXPECT_TRUE(log->contains("LiveCenterViewController is not built"));
  // The deferred work waits for a later turn.
  EXPECT_EQ(platform::Application::sharedApplication().enabledRemoteNotificationTypes(), 0);
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
  driver.settle();
  EXPECT_EQ(platform::Application::sharedApplication().enabledRemoteNotificationTypes(), 7);
  EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(kUDKeyPushEnabled));
  EXPECT_TRUE(log->contains("Did register remote notification, devToken=<6 bytes, ...0123>"));
  EXPECT_FALSE(log->contains("deadbeef"));
  shot("start");

  ASSERT_TRUE(driver.tap("消息"));
  driver.settle();
  EXPECT_EQ(center().currentCenterIndex(), 1u);
  auto* title = dynamic_cast<Kivo2NavigationTitleView*>(center().navigationItem().titleView.get());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->title(), "消息");
  // The drawer in the stack shows the tab's title view in the bar.
  EXPECT_EQ(delegate->deckViewController()->navigationItem().titleView.get(), title);
  EXPECT_EQ(ConfigModel().loadMainTab(), 1);
  shot("tab1");
  ASSERT_TRUE(driver.tap("好友"));
  driver.settle();
  EXPECT_EQ(center().currentCenterIndex(), 2u);
  shot("tab2");
  ASSERT_TRUE(driver.tap("消息"));
  driver.settle();

  delegate.reset();
  launch();
  driver.settle();
  EXPECT_EQ(center().currentCenterIndex(), 1u);
}

TEST_F(AppDelegateTest, TheDeckRefusesSidesWithoutScreensTheUnreadTipFollowsTheCountsAndTheBarMovesByItsHeight) {
  int64_t unread = 0;
  KivoCenterBarViewController::setUnreadCounter([&unread] { return unread; });
  launch();
  driver.settle();
  auto* deck = delegate->deckViewController();
  EXPECT_FALSE(deck->openSide(platform::DrawerSide::Left, false));
  EXPECT_FALSE(deck->openSide(platform::DrawerSide::Right, false));
  EXPECT_EQ(deck->leftLedge, 0);
  auto* tip = center().kivoCenterBarViewController()->unreadMessageTips.get();
  EXPECT_TRUE(tip->isHidden());
  unread = 3;
  platform::NotificationCenter::defaultCenter().post(kIconBadgeShouldChangeNotification);
  EXPECT_FALSE(tip->isHidden());
  unread = 0;
  platform::NotificationCenter::defaultCenter().post(kPluginMessageCountChangedNotification);
  EXPECT_TRUE(tip->isHidden());
  KivoCenterBarViewController::setUnreadCounter(nullptr);

  float y = center().kivoCenterBarViewContainer->frame().y();
  float h = center().kivoCenterBarViewContainer->frame().height();
  center().hideCenterBarRequestedBy(nullptr, false);
  center().hideCenterBarRequestedBy(nullptr, true);
  EXPECT_EQ(center().kivoCenterBarViewContainer->frame().y(), y + 2 * h);
  center().showCenterBarRequestedBy(nullptr, false);
  center().showCenterBarRequestedBy(nullptr, false);
  EXPECT_EQ(center().kivoCenterBarViewContainer->frame().y(), y);
}

TEST_F(AppDelegateTest, ALaunchWithAnUnknownPushStartsOnTheMessageTab) {
  ConfigModel().saveMainTab(2);
  launch(Value(Value::Dictionary{{platform::kApplicationLaunchOptionsRemoteNotificationKey,
                                  Value(Value::Dictionary{{"msgtype", Value(7)}})}}));
  EXPECT_EQ(center().currentCenterIndex(), 1u);
}

TEST_F(AppDelegateTest, AJoinShowsTheWaitingViewRefusesASecondOneAndEndsIdleOnSuccess) {
  launch();
  loginAlice();
  delegate->joinChannel(static_cast<int32_t>(kTop));
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoining);
  EXPECT_TRUE(delegate->isWaitingViewVisible());
  EXPECT_EQ(delegate->waitingView()->labelText(), L("join_channel"));
  // Refused while the first runs: asked before any turn of the main loop can let the first one end.
  delegate->joinChannel(static_cast<int32_t>(kOther));
  EXPECT_TRUE(log->contains("join channel error on status:4"));
  shot("waiting");
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
  driver.settle();
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
  EXPECT_FALSE(delegate->isWaitingViewVisible());
  EXPECT_TRUE(log->contains("screen ChannelViewController is not in this build"));
  // The channel joined: a join of it only shows the room.
  delegate->joinChannel(static_cast<int32_t>(kTop));
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
}

TEST_F(AppDelegateTest, TheSupportChannelOnlyShowsItsAlert) {
  launch();
  delegate->joinChannel(10);
  ASSERT_NE(driver.topAlert(), nullptr);
  EXPECT_EQ(driver.topAlert()->title(), "客服系统升级");
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
  EXPECT_FALSE(delegate->isWaitingViewVisible());
  ASSERT_TRUE(driver.clickAlertButton("意见反馈"));
  EXPECT_TRUE(log->contains("screen FeedbackViewController is not in this build"));
}

TEST_F(AppDelegateTest, EachFailureReasonEndsTheJoinWithItsWarningAndOneWithoutReasonEndsItToo) {
  launch();
  loginAlice();
  struct Case {
    Value reason;
    std::string text;
  };
  const std::vector<Case> cases = {{Value(2), L("LoginResult_2")},   {Value(3), L("ChannelNonExists")},
                                   {Value(4), L("ChannelDeleted")},  {Value(5), L("ChannelIsFrozen")},
                                   {Value(6), L("ChannelIsFull")},   {Value(-1), L("timeout")},
                                   {Value(9), L("LoginResult_1")},   {Value(), ""}};
  size_t successes = 0;
  bool inTop = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    delegate->joinChannel(static_cast<int32_t>(inTop ? kOther : kTop));
    ASSERT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoining);
    Value::Dictionary info{{kChannelSidKey, Value(kTop)}};
    if (!c.reason.isNone()) info[kReasonKey] = c.reason;
    failJoin(info);
    EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
    EXPECT_FALSE(delegate->isWaitingViewVisible());
    if (!c.text.empty()) {
      EXPECT_TRUE(toastShown(c.text));
    }
    // The real answer arrives later and opens nothing.
    ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification, ++successes));
    ASSERT_TRUE(waitPosted(kSubChannelChangedNotification, successes));
    inTop = !inTop;
  }
  EXPECT_TRUE(log->contains("Join channel error without result."));
  EXPECT_FALSE(log->contains("screen ChannelViewController is not in this build"));
}

TEST_F(AppDelegateTest, AFailureOnAnotherDeviceAsksToPushItOut) {
  launch();
  loginAlice();
  delegate->joinChannel(static_cast<int32_t>(kTop));
  failJoin({{kReasonKey, Value(8)}, {kChannelSidKey, Value(kOther)}});
  ASSERT_NE(driver.topAlert(), nullptr);
  EXPECT_EQ(driver.topAlert()->message(),
            "您在其他设备上已登录频道，是否确认手机端进入2001频道，并将其他设备踢出频道");
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
  ASSERT_TRUE(waitPosted(kSubChannelChangedNotification));
  ASSERT_TRUE(driver.clickAlertButton("确认进入"));
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification, 2));
  driver.settle();
  EXPECT_EQ(channel().topSid(), kOther);
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
}

TEST_F(AppDelegateTest, AJoinWhileTheLinkIsLostWaitsForTheReloginOrIsDroppedAfter30Seconds) {
  launch();
  loginAlice();
  dropLink();
  delegate->joinChannel(static_cast<int32_t>(kTop));
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
  EXPECT_EQ(delegate->delayJoinChannelInfo()[kJoinChannelSidKey].asInt(), kTop);
  EXPECT_TRUE(delegate->isWaitingViewVisible());
  ASSERT_TRUE(waitFor(kLoginSucceededNotification, 2));
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoining);
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
  driver.settle();
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
  EXPECT_FALSE(delegate->isWaitingViewVisible());

  // Now the relogin does not come in time.
  frontend->setAnswerLogins(false);
  dropLink();
  delegate->joinChannel(static_cast<int32_t>(kOther));
  EXPECT_TRUE(delegate->isWaitingViewVisible());
  runFor(31);
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
  EXPECT_TRUE(delegate->delayJoinChannelInfo().isNone());
  EXPECT_FALSE(delegate->isWaitingViewVisible());
  EXPECT_TRUE(toastShown(L("timeout")));
}

TEST_F(AppDelegateTest, ALinkIsFollowedWhenLoggedInAndAtALoginWithinTenSecondsAndDroppedAfter) {
  launch();
  driver.settle();
  // Logged in (the guest): followed at once, then forgotten.
  EXPECT_TRUE(delegate->applicationOpenURLSourceApplicationAnnotation(platform::Application::sharedApplication(),
                                                                     "kivo://channel/1001/1002", "", Value()));
  EXPECT_FALSE(platform::UserDefaults::standard().hasKey(kAppLaunchUrlKey));
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
  EXPECT_EQ(channel().topSid(), kTop);
  ASSERT_TRUE(waitPosted(kSubChannelChangedNotification));

  // A link kept 5 s is followed at the next login; one kept 11 s is dropped.
  delegate->saveLaunchUrl("kivo://channel/2001");
  clock().advanceSeconds(5);
  loginAlice();
  EXPECT_FALSE(platform::UserDefaults::standard().hasKey(kAppLaunchUrlKey));
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification, 2));
  EXPECT_EQ(channel().topSid(), kOther);
  delegate->saveLaunchUrl("kivo://channel/1001");
  clock().advanceSeconds(11);
  delegate->handleLoginSucceeded();
  EXPECT_FALSE(platform::UserDefaults::standard().hasKey(kAppLaunchUrlKey));
  EXPECT_EQ(channel().topSid(), kOther);
}

TEST_F(AppDelegateTest, TheOtherDeviceSheetLogsInAgainOrEndsTheProcess) {
  launch();
  loginAlice();
  driver.settle();
  size_t events = count(kLoginEventNotification);
  auto event = [&] {
    ASSERT_TRUE(frontend->kick(4, std::nullopt));
    ASSERT_TRUE(waitFor(kLoginEventNotification, ++events));
  };
  event();
  ASSERT_NE(driver.topActionSheet(), nullptr);
  EXPECT_EQ(driver.topActionSheet()->title(), "您的账号在另一台设备登陆");
  shot("other-device");
  size_t logins = count(kLoginSucceededNotification);
  ASSERT_TRUE(driver.clickActionSheetButton("重新登录"));
  ASSERT_TRUE(waitFor(kLoginSucceededNotification, logins + 1));
  EXPECT_TRUE(exits.empty());
  event();
  ASSERT_TRUE(driver.clickActionSheetButton("退出"));
  EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(AppDelegateTest, TheKickNoteIsShownWithoutScriptsAndOnlyWebLinksLeaveTheApplication) {
  launch();
  loginAlice();
  ASSERT_TRUE(frontend->kick(3, std::string("<a href=\"http://kivo.example/rules\">违规</a>"
                                            "<a href=\"kivo://channel/10\">频道</a>")));
  ASSERT_TRUE(waitFor(kLoginEventNotification));
  ASSERT_NE(driver.topAlert(), nullptr);
  EXPECT_EQ(driver.topAlert()->title(), "此账号已被禁用");
  auto* web = driver.find<platform::WebView>(driver.topAlert());
  ASSERT_NE(web, nullptr);
  shot("disabled");
  auto& app = platform::Application::sharedApplication();
  EXPECT_TRUE(web->clickLink("频道"));
  EXPECT_TRUE(web->clickLink("违规"));
  driver.settle();
  EXPECT_EQ(app.openedURLs(), std::vector<std::string>{"http://kivo.example/rules"});
  ASSERT_TRUE(driver.clickAlertButton("退出"));
  EXPECT_TRUE(exits.empty());
}

TEST_F(AppDelegateTest, OffWifiACallAsksUntilContinueWasChosenOnce) {
  platform::Reachability::setNetwork(platform::Reachability::Network::Cellular);
  launch();
  loginAlice();
  delegate->call(kBob);
  ASSERT_NE(driver.topAlert(), nullptr);
  EXPECT_EQ(driver.topAlert()->title(), L("warm_tips"));
  ASSERT_TRUE(driver.clickAlertButton(L("continue")));
  EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(kUDKeyCallViaWwanAllowed));
  // Nothing is known of the peer's state.
  EXPECT_TRUE(toastShown(L("call_terminate_unknown")));
  driver.settle(3);
  delegate->call(kBob);
  EXPECT_EQ(driver.topAlert(), nullptr);
  EXPECT_TRUE(toastShown(L("call_terminate_unknown")));
}

TEST_F(AppDelegateTest, AnIncomingCallPresentsTheIncomingCallScreenOverTheNavigation) {
  launch();
  loginAlice();
  platform::NotificationCenter::defaultCenter().post(kIncomingCallNotification, CallModel::shared());
  driver.settle();
  auto* talk = dynamic_cast<TalkVC*>(delegate->navigationController()->presentedViewController());
  ASSERT_NE(talk, nullptr);
  EXPECT_EQ(talk->callDir(), 2);
  EXPECT_EQ(driver.whyUnreachable(talk->panelIncoming()), "");
  shot("incoming-call");
  // Declined with no call under way at the call model: the screen closes at once.
  ASSERT_TRUE(driver.tap(talk->btnReject()));
  driver.settle();
  EXPECT_EQ(delegate->navigationController()->presentedViewController(), nullptr);
}

TEST_F(AppDelegateTest, TheGuestSheetOffersLoginAndRegistration) {
  launch();
  driver.settle();
  EXPECT_TRUE(delegate->isGuest());
  ASSERT_NE(driver.topActionSheet(), nullptr);
  EXPECT_EQ(driver.topActionSheet()->title(), "此功能需要登录后使用");
  ASSERT_TRUE(driver.clickActionSheetButton(L("loginButtonTitle")));
  EXPECT_TRUE(log->contains("screen LoginViewController is not in this build"));
}

}  // namespace

namespace {

TEST_F(AppDelegateTest, TheSharingClientsOpenTheirLoginPageThroughTheLaunchedDelegateAndAlertThroughTheRoot) {
  launch();
  driver.settle();
  auto login = std::make_shared<UIWeiboWebViewDelegate>();
  WeiboLoginRequest request;
  request.url = "http://127.0.0.1:1/oauth2/authorize";
  ShareShell::openLoginPage("新浪微博", request, login);
  driver.settle();
  auto* page = dynamic_cast<WeiboWebViewController*>(delegate->navigationController()->topViewController());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->titleLabel()->text(), "新浪微博");
  EXPECT_EQ(page->delegate(), login);
  page->onBackBtnClicked();
  driver.settle();
  EXPECT_EQ(delegate->navigationController()->topViewController(), delegate->deckViewController());

  ShareShell::showAlert("提示", "QQ空间网络异常", "确定");
  driver.settle();
  platform::AlertView* alert = driver.topAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->className(), "AlertView");
  EXPECT_EQ(alert->title(), "提示");
  EXPECT_EQ(alert->numberOfButtons(), 1);
  // A guest has no share model.
  EXPECT_EQ(ShareShell::shareModel(), nullptr);
  EXPECT_EQ(AppModel::sharedObject().weiboShareModel(), nullptr);
}

}  // namespace
