#include "ui/app/Kivo2AppDelegate.h"
#include "ui/im/MessagesViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "platform/device/Reachability.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/ScreenTouches.h"
#include "platform/ui/TextInput.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/live/LiveModel.h"
#include "service/plugin/PluginModel.h"
#include "service/share/ShareShell.h"
#include "service/live/LiveModel.h"
#include "media/facade/RingUtil.h"
#include "platform/audio/AudioFilePlayer.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/CommunityMessageModel.h"
#include "service/im/model/UserListModel.h"
#include "service/storage/im/ImStorage.h"
#include "service/types/im/KivoCallStat.h"
#include "testing/support/service/statistics/StatisticTestSupport.h"
#include "testing/peers/http/ShellHttp.h"
#include "testing/peers/im/ImFrontend.h"
#include "testing/support/service/im/core/ImTestSupport.h"
#include "service/account/core/AuthWrapper.h"
#include "testing/fixture/ReadOnlyBind.h"
#include "testing/fixture/SmallFileSystem.h"
#include "utils/files/FileUtils.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/channelui/ChannelUiTestSupport.h"
#include "service/im/model/LoginUtils.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/profile/FeedbackViewController.h"
#include "ui/profile/LoginViewController.h"
#include "service/im/model/CallModel.h"
#include "ui/im/ImConversation2ViewController.h"
#include "ui/im/MessageCell.h"
#include "ui/im/TalkVC.h"
#include "ui/im/VipFaceRootController.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ConfigModel.h"
#include "ui/app/SideDeck.h"
#include "ui/profile/MyPersonalCenterViewController.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationController.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/directory/MySubscribeViewController.h"
#include "ui/im/FriendListViewCell.h"
#include "ui/im/FriendListViewController.h"
#include "ui/share/WeiboWebViewController.h"
#include "ui/widgets/MessageBox.h"
#include "ui/im/SearchNewFriendOrGroupByKivoViewController.h"
#include "ui/profile/BuddyVerifySettingsViewController.h"
#include "ui/widgets/WebViewController.h"
#include "ui/widgets/richtext/RichTextProviders.h"
#include "utils/date/DateUtils.h"

namespace {

using platform::Value;

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }
std::string fill(std::string format, const std::string& value) {
  if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, value);
  return format;
}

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
    // The version file and the statistics reports go to the test's own HTTP peer.
    shellHttp = std::make_unique<kivotest::ShellHttp>(http);
    for (const char* path : {"/p.php", "/c.gif", "/i.gif"}) http.respond(path, kivotest::HttpResponse::text(200, ""));
    root.set("shell", Value(Value::Dictionary{{"downloadHost", Value(http.baseUrl())}}));
    platform::Configuration::sharedObject().setRoot(root);
    stattest::pointStatisticsAt("127.0.0.1:" + std::to_string(http.port()));
    platform::Application::setExitHook([this](int status) { exits.push_back(status); });
    // The phone's push service hands out a token.
    platform::Application::sharedApplication().setRemoteNotificationDeviceToken({0x0a, 0x1b, 0x2c, 0x3d});
  }
  void TearDown() override {
    driver.settle();
    delegate.reset();
    // The application's own shutdown order: the mobile link's threads end before the shared objects go.
    AppModel::releaseSharedObjects();
    platform::Application::setExitHook(nullptr);
    ChannelUiTest::TearDown();
    shellHttp.reset();
  }

  void launch(const Value& options = Value(), bool waitForGuest = true) {
    delegate = std::make_shared<Kivo2AppDelegate>();
    launchApplication(delegate.get(), options);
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

  // The requests the HTTP peer took on a path (and of an act of the statistics reports).
  size_t httpRequests(const std::string& path, const std::string& act = "") const {
    size_t n = 0;
    for (const auto& r : http.requests())
      n += r.path == path && (act.empty() || (r.queryParams.count("act") && r.queryParams.at("act") == act));
    return n;
  }
  // A push of the live service about the hall's lobby.
  static Value pushPayload(int type) {
    return Value(Value::Dictionary{{"msgtype", Value(type)},
                                   {"sid", Value(std::to_string(kTop))},
                                   {"subsid", Value(std::to_string(kLobby))},
                                   {"live_category", Value(3)},
                                   {"zhubo_uid", Value("10002")}});
  }
  // Bob among alice's buddies in the IM service (before she signs in).
  void withIm() {
    im = &loginServices->im();
    im->addUser({kAliceUid, 101001, "alice", {{1, "friends", {kBob}}}, {}});
    im->addUser({kBob, 102002, "bob", {{1, "friends", {kAliceUid}}}, {}});
  }

  std::shared_ptr<Kivo2AppDelegate> delegate;
  kivotest::ScreenDriver driver;
  std::vector<int> exits;
  std::unique_ptr<kivotest::ShellHttp> shellHttp;
  kivotest::ImFrontend* im = nullptr;
};

// A tab screen that brings a left side screen of the given width, as the live hall does.
class SideBringingScreen : public platform::ViewController,
                           public DetailCenterViewControllerProtocol,
                           public Kivo2NavigationHooks {
 public:
  explicit SideBringingScreen(float leftWidth) : leftWidth_(leftWidth) {
    left_ = std::make_shared<platform::ViewController>();
    auto label = std::make_shared<platform::Label>(platform::Rect(10, 10, 200, 30));
    label->setText("分类");
    left_->view()->setBackgroundColor(platform::Color::white(0.85f));
    left_->view()->addSubview(label);
    navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle("直播大厅");
  }
  DetailCenterInfo detailCenterInfo() override {
    DetailCenterInfo info;
    info.centerViewController = sharedController();
    info.leftViewController = left_;
    info.leftViewWidth = leftWidth_;
    return info;
  }
  void leftSideBarWillOpen() override { ++sideWillOpen; }
  int sideWillOpen = 0;

 private:
  float leftWidth_;
  std::shared_ptr<platform::ViewController> left_;
};

TEST_F(AppDelegateTest, LaunchOnAFreshHomeShowsTheDeckOnTheStartTabAndTheNextLaunchStartsOnTheChosenTab) {
  platform::Application::sharedApplication().setRemoteNotificationDeviceToken({0xde, 0xad, 0xbe, 0xef, 0x01, 0x23});
  launch(Value(), false);
  // The window holds the navigation stack with the drawer, its centre on tab 0, the live hall.
  auto* nav = dynamic_cast<platform::NavigationController*>(delegate->window()->rootViewController().get());
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ(nav->topViewController(), delegate->deckViewController());
  EXPECT_EQ(delegate->deckViewController()->centerController(), delegate->centerViewController());
  EXPECT_EQ(center().currentCenterIndex(), 0u);
  EXPECT_EQ(center().currentCenterViewController(), center().liveCenterViewController().get());
  EXPECT_EQ(center().liveCenterViewController()->className(), "LiveCenterViewController");
  // The hall lends the drawer its category list, 230 points wide.
  ASSERT_NE(center().leftSidebarController()->internalViewController(), nullptr);
  EXPECT_EQ(center().leftSidebarController()->internalViewController()->className(), "LiveCategoryViewController");
  EXPECT_EQ(delegate->deckViewController()->leftLedge, 320 - 230);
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
  ASSERT_TRUE(driver.tap("个人中心"));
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

// What the signed-in application asks of the front end at its login (the other clients, the bound number,
// the bound outside accounts) the fixture's front end answers, so that no screen waits for an answer that
// never comes.
TEST_F(AppDelegateTest, EveryRequestOfALoginIsAnswered) {
  launch();
  loginAlice();
  driver.settle();
  EXPECT_EQ(unansweredAfter({KvProtos::KvProto::GET_ONLINE_STATUS_REQ, KvProtos::KvProto::GET_BIND_MOBILE_REQ,
                             KvProtos::KvProto::TRANSMIT_DATA_SEND}),
            "");
}

TEST_F(AppDelegateTest, TheLaunchGivesTheSmileyPanelTheVipFaceCatalogueAndTheTip) {
  launch();
  auto& screens = RichTextProviders::sharedObject().vipFaceScreens();
  EXPECT_TRUE(std::dynamic_pointer_cast<VipFaceRootController>(screens.makeVipFaceRootController()));
  EXPECT_TRUE(std::dynamic_pointer_cast<NotVipTipView>(screens.makeNotVipTipView(nullptr)));
}

TEST_F(AppDelegateTest, ThePersonalTabShowsTheOwnHomepageMadeOnceAndTellsItWhenItIsShown) {
  launch();
  driver.settle();
  // The bar's right button names the screen it shows.
  EXPECT_EQ(driver.findByText("好友"), nullptr);
  ASSERT_TRUE(driver.tap("个人中心"));
  driver.settle();
  EXPECT_EQ(center().currentCenterIndex(), kPersonalCenterIndex);
  auto* homepage = dynamic_cast<MyPersonalCenterViewController*>(center().currentCenterViewController());
  ASSERT_NE(homepage, nullptr);
  EXPECT_TRUE(homepage->viewIsAppeared());
  // In the tab's container, with the login panel for the guest and its title in the bar.
  EXPECT_EQ(homepage->view()->superview(), center().centerContainerGroup[kPersonalCenterIndex].get());
  EXPECT_EQ(homepage->loginRegisterView->superview(), homepage->view().get());
  EXPECT_EQ(center().navigationItem().titleView, homepage->navigationItem().titleView);
  shot("personal_tab");

  center().setCurrentCenterIndex(kMessageCenterIndex);
  driver.settle();
  EXPECT_FALSE(homepage->viewIsAppeared());
  center().setCurrentCenterIndex(kPersonalCenterIndex);
  driver.settle();
  EXPECT_EQ(center().currentCenterViewController(), homepage);
  EXPECT_EQ(center().personalCenterViewController().get(), homepage);
}

TEST_F(AppDelegateTest, TheDeckRefusesSidesWithoutScreensTheUnreadTipFollowsTheCountsAndTheBarMovesByItsHeight) {
  int64_t unread = 0;
  KivoCenterBarViewController::setUnreadCounter([&unread] { return unread; });
  // The message tab brings no side screens.
  ConfigModel().saveMainTab(1);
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
  // The join ends in the room, pushed once; the room shows the joined sub-channel.
  auto rooms = [&] {
    size_t n = 0;
    for (const auto& c : delegate->navigationController()->viewControllers())
      n += dynamic_cast<ChannelViewController*>(c.get()) != nullptr;
    return n;
  };
  auto* room = dynamic_cast<ChannelViewController*>(delegate->navigationController()->topViewController());
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(rooms(), 1u);
  ASSERT_TRUE(runUntil([&] { return channel().curChannelInfo() && channel().curChannelInfo()->detail(); }));
  driver.settle(0.3);
  EXPECT_EQ(room->titleLabel->text(), "Lobby");
  shot("room");
  // The channel joined: a join of it only shows the room, the one already on the stack.
  delegate->joinChannel(static_cast<int32_t>(kTop));
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
  driver.settle(0.3);
  EXPECT_EQ(rooms(), 1u);
}

TEST_F(AppDelegateTest, TheSupportChannelOnlyShowsItsAlert) {
  launch();
  delegate->joinChannel(10);
  ASSERT_NE(driver.topAlert(), nullptr);
  EXPECT_EQ(driver.topAlert()->title(), "客服系统升级");
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
  EXPECT_FALSE(delegate->isWaitingViewVisible());
  ASSERT_TRUE(driver.clickAlertButton("意见反馈"));
  driver.settle();
  EXPECT_NE(dynamic_cast<FeedbackViewController*>(delegate->topViewController()), nullptr);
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
  for (const auto& c : delegate->navigationController()->viewControllers())
    EXPECT_EQ(dynamic_cast<ChannelViewController*>(c.get()), nullptr);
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

// How room comes back after messages were sent on a full phone: while the application runs, or after the
// user quit it while the phone was still full. The same when the store refuses for another reason: its
// folder turned read-only under it.
enum class RoomReturns { WhileRunning, AfterAQuit };
enum class Refusal { FullPhone, ReadOnlyFolder };

class AppDelegateFullPhoneTest : public AppDelegateTest,
                                 public ::testing::WithParamInterface<std::tuple<Refusal, RoomReturns>> {};

TEST_P(AppDelegateFullPhoneTest, MessagesTheStoreRefusesAreStoredOnceItTakesWritesAgainAndTheUserIsToldOnce) {
  const auto [refusal, returns] = GetParam();
  // The database directory is a small file system of its own, filled up (or made read-only) once alice is
  // signed in.
  const std::string folder = home() + "/Library/Caches/dbs";
  kivotest::SmallFileSystem disk(2 * 1024 * 1024, folder);
  if (!disk.mounted()) GTEST_SKIP() << disk.error();
  std::unique_ptr<kivotest::ReadOnlyBind> readOnly;
  withIm();
  launch();
  loginAlice();
  // Alice's buddy list read and answered: her store is open and holds its tables.
  ASSERT_TRUE(runUntil([] {
    auto im = ImModel::sharedObject();
    return im && im->isFriendUid(kBob);
  }));
  auto store = ImStorage::sharedObject();
  ASSERT_TRUE(runUntil([&] { return store->migrationReport().outcome != MigrationOutcome::Pending; }));
  driver.settle();
  platform::DispatchQueue::drainAll();
  if (refusal == Refusal::FullPhone) {
    ASSERT_EQ(disk.fill(), 0u);
  } else {
    readOnly = std::make_unique<kivotest::ReadOnlyBind>(folder);
    if (!readOnly->bound()) GTEST_SKIP() << readOnly->error();
  }

  auto bob = std::make_shared<ImUserInfo>();
  bob->setBaseInfo(std::make_shared<UserInfo>());
  bob->baseInfo()->setUid(kBob);
  auto model = ImModel::sharedObject();
  auto first = model->sendTextMessage(std::string("full-1"), bob);
  ASSERT_TRUE(first);
  ASSERT_TRUE(runUntil([&] { return driver.topAlert() != nullptr; }));
  EXPECT_EQ(driver.topAlert()->message(), L(refusal == Refusal::FullPhone ? Kivo2AppDelegate::kStorageFullText
                                                                          : Kivo2AppDelegate::kStorageRefusedText));
  shot(refusal == Refusal::FullPhone ? "storage-full" : "storage-refused");
  ASSERT_TRUE(driver.clickAlertButton("确定"));
  runFor(1.1);
  auto second = model->sendTextMessage(std::string("full-2"), bob);
  ASSERT_TRUE(second);
  ASSERT_TRUE(runUntil([&] { return first->msgState() >= 201 && second->msgState() >= 201; }))
      << first->msgState().value_or(-1) << " " << second->msgState().value_or(-1);
  driver.settle();
  EXPECT_EQ(driver.topAlert(), nullptr) << "told once";
  EXPECT_EQ(store->keptMessageCount(), 2u);
  const std::vector<std::pair<std::string, int32_t>> shown{{"full-1", first->msgState().value_or(0)},
                                                          {"full-2", second->msgState().value_or(0)}};

  const auto lift = [&] {
    disk.release();
    readOnly.reset();
  };
  if (returns == RoomReturns::WhileRunning) {
    lift();
    runFor(ImKeptMessages::kRetrySeconds);
    ASSERT_TRUE(runUntil([&] { return store->keptMessageCount() == 0; }));
  } else {
    // The user quits while the phone is still full, in the application's own order; room is made before
    // the next start.
    store.reset();
    model.reset();
    platform::DispatchQueue::drainAll();
    delegate->applicationWillTerminate(platform::Application::sharedApplication());
    delegate.reset();
    AppModel::releaseSharedObjects();
    lift();
  }
  // The history as the next start reads it from the file: every message shown, once.
  std::vector<std::pair<std::string, int32_t>> stored;
  ImStorage file(FileUtils::getImDatabaseName(kAliceUid));
  for (const auto& m : file.queryImMessagesAndWait(bob, nullptr, 20))
    stored.emplace_back(m->msgText().value_or(""), m->msgState().value_or(0));
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, shown);
}

INSTANTIATE_TEST_SUITE_P(Room, AppDelegateFullPhoneTest,
                         ::testing::Combine(::testing::Values(Refusal::FullPhone, Refusal::ReadOnlyFolder),
                                            ::testing::Values(RoomReturns::WhileRunning, RoomReturns::AfterAQuit)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Refusal::FullPhone ? "" : "ReadOnly") +
                                  (std::get<1>(info.param) == RoomReturns::WhileRunning ? "WhileRunning"
                                                                                        : "AfterAQuit");
                         });

// The notice that the store refuses the messages says why, and whether a quit loses them, in the phone's
// language.
TEST_F(AppDelegateTest, TheStoreRefusalNoticeSaysWhyAndWhetherAQuitLosesTheMessagesInEitherLanguage) {
  launch();
  // Kept in the reserve, a quit loses nothing; else it loses the new ones.
  struct Case {
    bool diskFull, keptOnDisk;
    const char* locale;
    const char* begins;
    const char* ends;
  } cases[] = {
      {true, true, "zh_CN", "手机存储空间已满", "退出应用也不会丢失"},
      {false, true, "zh_CN", "聊天记录暂时无法写入手机存储", "退出应用也不会丢失"},
      {false, false, "zh_CN", "聊天记录暂时无法写入手机存储", "会丢失新的聊天记录"},
      {true, false, "en_US", "The phone's storage is full", "loses new chat messages"},
      {false, true, "en_US", "Chat messages cannot be written", "quitting the app does not lose them"},
      {false, false, "en_US", "Chat messages cannot be written", "loses new chat messages"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + (c.diskFull ? " full" : " refused") + (c.keptOnDisk ? " kept" : ""));
    platform::Locale::setCurrentLocale(platform::Locale(c.locale));
    platform::NotificationCenter::defaultCenter().post(
        kImStorageFullNotification, nullptr,
        Value(Value::Dictionary{{kImStorageFullKeptOnDiskKey, Value(c.keptOnDisk)},
                                {kImStorageFullDiskFullKey, Value(c.diskFull)}}));
    ASSERT_TRUE(runUntil([&] { return driver.topAlert() != nullptr; }));
    const std::string text = driver.topAlert()->message();
    EXPECT_EQ(text.rfind(c.begins, 0), 0u) << text;
    const std::string ends = c.ends;
    EXPECT_TRUE(text.size() >= ends.size() && text.compare(text.size() - ends.size(), ends.size(), ends) == 0)
        << text;
    ASSERT_TRUE(driver.clickAlertButton(L("confirm")));
    driver.settle();
  }
}

// How the application leaves the screen right after the user typed: it ends, or goes to the background
// (where the system may end it without a word); with room on the phone or with the phone full.
enum class Leaving { Quits, GoesToTheBackground };

class AppDelegateQuickLeaveTest : public AppDelegateTest,
                                  public ::testing::WithParamInterface<std::tuple<Leaving, bool>> {};

TEST_P(AppDelegateQuickLeaveTest, ATextWaitingForItsTurnIsSentAndStoredWhenTheApplicationLeavesWithinTheSecond) {
  const auto [leaving, full] = GetParam();
  kivotest::SmallFileSystem disk(2 * 1024 * 1024, home() + "/Library/Caches/dbs");
  if (!disk.mounted()) GTEST_SKIP() << disk.error();
  withIm();
  launch();
  loginAlice();
  ASSERT_TRUE(runUntil([] {
    auto im = ImModel::sharedObject();
    return im && im->isFriendUid(kBob);
  }));
  auto store = ImStorage::sharedObject();
  ASSERT_TRUE(runUntil([&] { return store->migrationReport().outcome != MigrationOutcome::Pending; }));
  auto screen = ImConversation2ViewController::conversationWithPeerId(kBob, true);
  ASSERT_NE(screen, nullptr);
  delegate->pushViewController(screen, false);
  driver.settle();
  platform::DispatchQueue::drainAll();
  if (full) ASSERT_EQ(disk.fill(), 0u);

  // Two texts within one second: the first goes out, the second is shown and waits for its second.
  auto* input = screen->messageInput();
  ASSERT_NE(input, nullptr);
  for (const char* text : {"quick-1", "quick-2"}) {
    ASSERT_TRUE(driver.type(input, text));
    driver.pressReturn(input);
    EXPECT_EQ(input->text(), "") << text;
  }
  ASSERT_TRUE(runUntil([&] { return im->offlineCount(kBob) == 1; }));
  EXPECT_EQ(screen->imConversation()->messageList().size(), 2u);

  // The application leaves within that second; the clock stands still from here on.
  auto& app = platform::Application::sharedApplication();
  if (leaving == Leaving::Quits)
    delegate->applicationWillTerminate(app);
  else
    app.enterBackground();
  ASSERT_TRUE(runUntil([&] { return im->offlineCount(kBob) == 2; })) << "the waiting text reached the service";
  const auto& sent = screen->imConversation()->messageList();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent.back()->msgText(), "quick-2");
  EXPECT_GT(sent.back()->sendTime()->timeIntervalSinceDate(*sent.front()->sendTime()), 1.0)
      << "stamped a second apart, as the model stamps every message";
  EXPECT_NE(sent.back()->msgId(), sent.front()->msgId());
  // The turn it waited for comes and finds nothing left to send: it is not sent twice.
  runFor(2);
  EXPECT_EQ(screen->imConversation()->messageList().size(), 2u);

  // The process ends (from the background the system ends it without a word); on a full phone the reserve
  // holds both texts by then, so that even a kill loses neither. Room is made before the next start.
  platform::DispatchQueue::drainAll();
  if (full) {
    EXPECT_EQ(store->keptMessageCount(), 2u);
    std::ifstream in(ImStorage::keptMessagesPath(FileUtils::getImDatabaseName(kAliceUid)), std::ios::binary);
    const platform::Bytes reserve((std::istreambuf_iterator<char>(in)), {});
    const auto copy = ImKeptMessagesFile::parse(reserve, reserve.size());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->contents.messages.size(), 2u);
  }
  store.reset();
  screen.reset();
  platform::DispatchQueue::drainAll();
  delegate.reset();
  AppModel::releaseSharedObjects();
  disk.release();
  std::vector<std::string> stored;
  ImStorage file(FileUtils::getImDatabaseName(kAliceUid));
  auto bob = std::make_shared<ImUserInfo>();
  bob->setBaseInfo(std::make_shared<UserInfo>());
  bob->baseInfo()->setUid(kBob);
  for (const auto& m : file.queryImMessagesAndWait(bob, nullptr, 20)) stored.push_back(m->msgText().value_or(""));
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::string>{"quick-1", "quick-2"}));
}

INSTANTIATE_TEST_SUITE_P(Leaving, AppDelegateQuickLeaveTest,
                         ::testing::Combine(::testing::Values(Leaving::Quits, Leaving::GoesToTheBackground),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Leaving::Quits ? "Quits" : "GoesToTheBackground") +
                                  (std::get<1>(info.param) ? "OnAFullPhone" : "WithRoom");
                         });

// Alice and bob against the loopback IM service, alice on the application, bob on a client of his own
// beside it; alice quits and starts again.
class AppDelegateQuitTest : public AppDelegateTest {
 protected:
  // Bob's client keeps every message that reaches him; with readAtOnce he reads each as it comes, as a person
  // whose conversation with alice is open.
  struct BobClient : imtest::Recorder {
    void onImMessagesArrived(const ImMessageList& list) override {
      imtest::Recorder::onImMessagesArrived(list);
      all.insert(all.end(), list.begin(), list.end());
      if (readAtOnce) read(list);
    }
    void read(const ImMessageList& list) {
      core->markImMessagesReceived(list);
      core->markImMessagesRead(list);
    }
    std::shared_ptr<ProtoLink> link;
    std::unique_ptr<ImCore> core;
    std::unique_ptr<AuthWrapper> auth;
    ImMessageList all;
    bool readAtOnce = false;
  };

  void SetUp() override {
    AppDelegateTest::SetUp();
    withIm();
    kivotest::PeerAccount bobAccount;
    bobAccount.username = "bob";
    bobAccount.digest = "pw-bob";
    bobAccount.uid = kBob;
    bobAccount.passport = "bob";
    frontend->addAccount(bobAccount);
  }
  void TearDown() override {
    signOutBob();
    screen.reset();
    AppDelegateTest::TearDown();
  }

  // Alice signed in, with bob among her buddies.
  void startAndSignInAlice() {
    launch();
    loginAlice();
    ASSERT_TRUE(runUntil([] {
      auto im = ImModel::sharedObject();
      return im && im->isFriendUid(kBob);
    }));
  }
  void signInBob() {
    bob = std::make_unique<BobClient>();
    bob->link =
        std::make_shared<ProtoLink>("127.0.0.1", peer.ports(), std::vector<std::string>{"127.0.0.1"}, peer.ports());
    bob->core = std::make_unique<ImCore>(bob->link);
    bob->core->setDelegate(bob.get());
    bob->auth = std::make_unique<AuthWrapper>(bob->link);
    ASSERT_TRUE(bob->link->connect());
    ASSERT_TRUE(runUntil([&] { return bob->link->isConnected(); }));
    bob->auth->login("bob", "pw-bob", false, "kivo-test", std::nullopt, 0, std::nullopt, 0, false, true, false,
                     false);
    ASSERT_TRUE(runUntil([&] { return bob->has("loggedin"); }));
    // The account core takes any link's state notice as its own: bob's connection cleared alice's signed-in
    // flag while her own link stayed signed in.
    if (!AuthModel::sharedObject().authCore().loggedIn()) AuthModel::sharedObject().authCore().setLoggedIn(true);
  }
  void signOutBob() {
    if (!bob) return;
    bob->core.reset();
    bob->auth.reset();
    bob->link->disconnect();
    bob.reset();
  }
  // The ids of alice's messages that bob's client has said he read.
  size_t readByBob() const {
    size_t n = 0;
    for (const auto& r : peer.receivedOfType(64)) n += r.proto.im_msg_local_read().ids_size();
    return n;
  }

  // Alice's conversation with bob on the screen, and texts typed into it `gap` seconds apart.
  void openBob() {
    screen = ImConversation2ViewController::conversationWithPeerId(kBob, true);
    ASSERT_NE(screen, nullptr);
    delegate->pushViewController(screen, false);
    driver.settle();
  }
  void typeTexts(const std::vector<std::string>& texts, const std::vector<double>& gaps) {
    auto* input = screen->messageInput();
    ASSERT_NE(input, nullptr);
    for (size_t i = 0; i < texts.size(); ++i) {
      ASSERT_TRUE(driver.type(input, texts[i]));
      driver.pressReturn(input);
      runFor(gaps[i]);
    }
  }

  // The application ends as the process ends it.
  void quit() {
    installation = platform::Configuration::sharedObject().root();
    auto& app = platform::Application::sharedApplication();
    delegate->applicationWillTerminate(app);
    app.setDelegate(nullptr);
    platform::DispatchQueue::drainAll();
    screen.reset();
    delegate.reset();
    AppModel::releaseSharedObjects();
  }
  // The next start signs alice in again; what the service kept for her arrives.
  void startAgain() {
    platform::RunLoop::main().reset();
    platform::Configuration::sharedObject().setRoot(installation);
    platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
    launch(Value(), false);
    ASSERT_TRUE(runUntil([] {
      auto im = ImModel::sharedObject();
      return im && im->loggedIn() && im->isFriendUid(kBob);
    }));
  }
  // Alice's stored messages with bob, text and state, in the order of their texts.
  std::vector<std::pair<std::string, int32_t>> storedStates() const {
    auto bobUser = std::make_shared<ImUserInfo>();
    bobUser->setBaseInfo(std::make_shared<UserInfo>());
    bobUser->baseInfo()->setUid(kBob);
    std::vector<std::pair<std::string, int32_t>> out;
    for (const auto& m : ImStorage::sharedObject()->queryImMessagesAndWait(bobUser, nullptr, 20))
      out.emplace_back(m->msgText().value_or(""), m->msgState().value_or(0));
    std::sort(out.begin(), out.end());
    return out;
  }
  // After the next start every text is stored read, and its bubble on the conversation screen says so.
  void expectAllReadAfterTheNextStart(const std::vector<std::string>& texts) {
    std::vector<std::pair<std::string, int32_t>> read;
    for (const auto& t : texts) read.emplace_back(t, ImMessageStateReadByPeer);
    if (!runUntil([&] { return storedStates() == read; }))
      for (const auto& [text, state] : storedStates()) ADD_FAILURE() << text << " stays " << state;
    openBob();
    ASSERT_TRUE(runUntil([&] { return screen->messageList().size() == texts.size(); }));
    driver.settle();
    for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
      auto* cell = dynamic_cast<MessageCell*>(screen->messagesTableView()->cellForRowAtIndexPath({0, i}));
      ASSERT_NE(cell, nullptr) << texts[i] << " is on the screen";
      EXPECT_EQ(cell->messageText(), texts[i]);
      ASSERT_NE(cell->outgoingStatusLabel(), nullptr);
      EXPECT_FALSE(cell->outgoingStatusLabel()->isHidden()) << texts[i];
      EXPECT_EQ(cell->outgoingStatusLabel()->text(), "已读") << texts[i];
    }
  }

  std::unique_ptr<BobClient> bob;
  std::shared_ptr<ImConversation2ViewController> screen;
  Value installation;
};

// Three texts 0.2 s apart and a quit 0.1 s after the last: bob's receipt of the first is on its way as the
// application ends, and he reads the two others once it has ended. After the next start all three show
// read.
TEST_F(AppDelegateQuitTest, ReceiptsOnTheirWayAtAQuitAndThoseSentAfterItBothShowAfterTheNextStart) {
  startAndSignInAlice();
  signInBob();
  openBob();
  typeTexts({"quit-1", "quit-2", "quit-3"}, {0.2, 0.2, 0.1});
  // Bob has the first and reads it just before alice quits: the notice that he read it is on its way to her,
  // a little ahead of the answer to her offline notice, as on a network that takes its time.
  ASSERT_TRUE(runUntil([&] { return bob->all.size() == 1; }));
  peer.delayType(65, 300);
  peer.delayType(335, 300);
  bob->read(bob->all);
  ASSERT_TRUE(runUntil([&] { return readByBob() == 1; }));

  quit();
  // Bob reads the two others after that.
  ASSERT_TRUE(runUntil([&] { return bob->all.size() == 3; }));
  bob->read(ImMessageList(bob->all.begin() + 1, bob->all.end()));
  ASSERT_TRUE(runUntil([&] { return readByBob() == 3; }));
  signOutBob();

  startAgain();
  expectAllReadAfterTheNextStart({"quit-1", "quit-2", "quit-3"});
}

// Bob reads each text as it reaches him. The two texts still waiting for their seconds go out at the quit,
// so he reads them while alice's application waits for the answer to its offline notice: his receipts reach
// the service after that notice, while her link is still open though nobody reads it any more, and come
// to her after the next start.
TEST_F(AppDelegateQuitTest, ReceiptsMadeWhileTheApplicationEndsAreKeptForTheNextSignIn) {
  startAndSignInAlice();
  signInBob();
  bob->readAtOnce = true;
  openBob();
  typeTexts({"quit-1", "quit-2", "quit-3"}, {0.2, 0.2, 0.1});
  ASSERT_TRUE(runUntil([&] { return readByBob() == 1; }));
  // The answer to the offline notice and the receipts take their time on the way to alice.
  peer.delayType(65, 300);
  peer.delayType(335, 300);

  quit();
  ASSERT_TRUE(runUntil([&] { return readByBob() == 3; }));
  signOutBob();

  startAgain();
  expectAllReadAfterTheNextStart({"quit-1", "quit-2", "quit-3"});
}

// Alice quits right after she signed in: the service has not answered her online notice yet. It answers
// that notice when the offline one comes, then sends bob's receipt and its answer to the offline notice,
// both a little later. The quit waits for the answer to its own notice and takes the receipt in.
TEST_F(AppDelegateQuitTest, TheQuitsWaitEndsOnTheAnswerToItsOfflineNoticeNotOnAnEarlierOne) {
  // Shared with the service's thread, which may outlive this test's locals.
  struct Script {
    std::atomic<uint32_t> textId{0};
    std::atomic<int> onlineNotices{0};
  };
  auto script = std::make_shared<Script>();
  peer.onType(334, [script](const KvProtos::KvProto& in, kivotest::FrontendSession& session) {
    KvProtos::KvProto answer;
    answer.set_type(static_cast<KvProtos::KvProto::Type>(335));
    answer.mutable_notify_online_status_ack();
    if (in.notify_online_status_req().state() != KvProtos::USER_STATE_DETAIL_OFFLINE) {
      ++script->onlineNotices;
      return;
    }
    for (; script->onlineNotices > 0; --script->onlineNotices) session.send(answer);
    KvProtos::KvProto receipt;
    receipt.set_type(static_cast<KvProtos::KvProto::Type>(65));
    auto* id = receipt.mutable_im_msg_peer_read()->add_ids();
    id->set_msg_id(script->textId);
    id->set_peer_uid(kBob);
    kivotest::FrontendSendOptions later;
    later.delayMs = 300;
    session.send(receipt, later);
    session.send(answer, later);
  });
  startAndSignInAlice();
  openBob();
  typeTexts({"before-quit"}, {0});
  const auto text = screen->imConversation()->messageList().back();
  ASSERT_TRUE(runUntil([&] { return text->msgState() == ImMessageStateOnServer; }));
  script->textId = text->msgId().value_or(0);
  ASSERT_EQ(script->onlineNotices, 1) << "the online notice of the sign-in is not answered yet";

  quit();
  EXPECT_EQ(text->msgState(), ImMessageStateReadByPeer);
  EXPECT_EQ(script->onlineNotices, 0);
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

TEST_F(AppDelegateTest, TheWaitingViewLiesOverTheKeyboardTakesEveryTapAndLetsThemThroughOnceHidden) {
  launch();
  driver.settle();
  delegate->switchToLoginView();
  driver.settle();
  auto* field = driver.find<platform::TextField>();
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(driver.tap(field)) << driver.lastError();
  driver.settle();
  auto& keyboard = platform::Keyboard::shared();
  ASSERT_TRUE(keyboard.isVisible());
  platform::Window* key = platform::Window::keyWindow();

  delegate->switchToWaitingView("发布中...");
  driver.settle();
  ASSERT_TRUE(delegate->isWaitingViewVisible());
  platform::View* hud = delegate->waitingView();
  // Its label reads whole, and it dims the keys too: on the keys the overlay is what a touch meets.
  const auto read = driver.screenText();
  EXPECT_NE(std::find(read.begin(), read.end(), "发布中..."), read.end()) << driver.screenTextJoined();
  const platform::Rect keys = keyboard.frame();
  const platform::Point onKeys{keys.midX(), keys.midY()};
  platform::Window* top = platform::windowTakingTouchAt(onKeys);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->hitTest(platform::Point{onKeys.x - top->frame().x(), onKeys.y - top->frame().y()}, nullptr), hud);
  auto* keysView = driver.find<platform::KeyboardKeysView>(keyboard.window());
  platform::View* qKey = keysView ? keysView->keyNamed("q") : nullptr;
  ASSERT_NE(qKey, nullptr);
  const platform::Rect qFrame = qKey->convertRectToView(qKey->bounds(), nullptr);
  const platform::Point onQ{qFrame.midX(), qFrame.midY()};
  driver.tapAt(onQ);
  driver.settle();
  EXPECT_EQ(field->text(), "");
  // The typing stays where it was.
  EXPECT_EQ(platform::Window::keyWindow(), key);

  // Hidden, it lets the touches through to the keys again.
  delegate->hideWaitingView();
  driver.settle();
  EXPECT_FALSE(delegate->isWaitingViewVisible());
  ASSERT_TRUE(driver.tapAt(onQ)) << driver.lastError();
  driver.settle();
  EXPECT_EQ(field->text(), "q");
}

TEST_F(AppDelegateTest, TheGuestSheetOffersLoginAndRegistration) {
  launch();
  driver.settle();
  EXPECT_TRUE(delegate->isGuest());
  ASSERT_NE(driver.topActionSheet(), nullptr);
  EXPECT_EQ(driver.topActionSheet()->title(), "此功能需要登录后使用");
  ASSERT_TRUE(driver.clickActionSheetButton(L("loginButtonTitle")));
  driver.settle();
  auto* login = dynamic_cast<LoginViewController*>(delegate->topViewController());
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->requestSpNumberType(), 0);
  EXPECT_FALSE(login->hideBackBtn());
  delegate->popToRootViewController(false);
  driver.settle();
  // The registration entry opens the login screen and starts the one-key registration on it: this phone
  // has no SIM, so the web registration page opens over the login screen.
  EXPECT_TRUE(delegate->isGuest());
  ASSERT_TRUE(driver.clickActionSheetButton(LoginUtils::getRegTextByPlatform()));
  driver.settle();
  auto* page = dynamic_cast<WebViewController*>(delegate->topViewController());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->url(), WebViewController::registrationPageUrl());
  EXPECT_TRUE(page->hideBottomToolBar());
  const auto& stack = delegate->navigationController()->viewControllers();
  ASSERT_GE(stack.size(), 2u);
  login = dynamic_cast<LoginViewController*>(stack[stack.size() - 2].get());
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->requestSpNumberType(), 1);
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

TEST_F(AppDelegateTest, ALiveNoticePushOpensMySubscriptions) {
  launch();
  driver.settle();
  auto& app = platform::Application::sharedApplication();
  app.enterBackground();
  runFor(2);
  app.receiveRemoteNotification(Value(Value::Dictionary{{"msgtype", Value(1)}, {"sid", Value("1001")},
                                                        {"subsid", Value("1003")}, {"live_category", Value("11")},
                                                        {"zhubo_uid", Value("20001")}}));
  ASSERT_TRUE(app.openDeliveredRemoteNotification(0));
  driver.settle();
  auto* screen = dynamic_cast<MySubscribeViewController*>(delegate->navigationController()->topViewController());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->liveModel(), AppModel::sharedObject().liveModel());
  // A guest's list is inert.
  ASSERT_NE(screen->tableViewSubscribe, nullptr);
  EXPECT_FALSE(screen->tableViewSubscribe->isUserInteractionEnabled());
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
  shot("my-subscriptions");
}

TEST_F(AppDelegateTest, AnAnnouncedLiveOpensMySubscriptionsAndJoinsTheLive) {
  launch();
  driver.settle();
  auto live = std::make_shared<LiveInfo>();
  live->setSid(static_cast<int64_t>(kTop));
  live->setSubSid(static_cast<int64_t>(kTop));
  live->setLiveId(20001);
  const auto& liveModel = AppModel::sharedObject().liveModel();
  ASSERT_NE(liveModel, nullptr);
  liveModel->setLiveNotifiedInBackground(live);
  auto& app = platform::Application::sharedApplication();
  app.enterBackground();
  platform::LocalNotification notice;
  notice.alertBody = "live";
  notice.userInfo = Value(Value::Dictionary{{kLocalNotificationTypeKey, Value(kLiveLocalNotificationType)}});
  app.presentLocalNotificationNow(notice);
  driver.settle();
  ASSERT_EQ(app.deliveredLocalNotifications().size(), 1u);
  ASSERT_TRUE(app.openDeliveredLocalNotification(0));
  EXPECT_NE(dynamic_cast<MySubscribeViewController*>(delegate->navigationController()->topViewController()), nullptr);
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoining);
  EXPECT_EQ(liveModel->liveNotifiedInBackground(), nullptr);
}

}  // namespace

namespace {

TEST_F(AppDelegateTest, TheGuestLoginChangesTheMessageCentresSubtitleAndOnlyAnAccountGetsTheContactsButton) {
  ConfigModel().saveMainTab(1);
  launch(Value(), false);
  auto* title =
      dynamic_cast<Kivo2NavigationTitleWithOnlineStatusView*>(center().navigationItem().titleView.get());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->subTitle(), L("logging"));
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
  driver.settle();
  // Signed in it reads online, until the answer about the account's other clients names none but this phone.
  ASSERT_TRUE(driver.waitFor([&] { return title->subTitle() == "iPhone登录"; })) << title->subTitle();
  EXPECT_NE(driver.screenTextJoined().find("iPhone登录"), std::string::npos);
  auto* deck = delegate->deckViewController();
  EXPECT_EQ(deck->navigationItem().rightBarButtonItem, nullptr);
  shot("guest");

  // An account login brings the contacts button into the bar on the next turn; a logout takes it away.
  loginAlice();
  driver.settle();
  auto* contacts = center().messageCenterViewController()->contractsButton();
  ASSERT_NE(deck->navigationItem().rightBarButtonItem, nullptr);
  auto* item = dynamic_cast<Kivo2NavigationBarButtonItem*>(deck->navigationItem().rightBarButtonItem.get());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->internalView().get(), contacts);
  // The contacts button brings the buddy list in from the bottom; its close button takes it away.
  ASSERT_TRUE(driver.tap(contacts)) << driver.lastError();
  driver.settle();
  auto* buddies = dynamic_cast<FriendListViewController*>(delegate->topViewController());
  ASSERT_NE(buddies, nullptr);
  ASSERT_TRUE(driver.tap(buddies->closeButton.get())) << driver.lastError();
  driver.settle();
  EXPECT_EQ(delegate->topViewController(), deck);
  AuthModel::sharedObject().logout();
  EXPECT_NE(deck->navigationItem().rightBarButtonItem, nullptr);
  driver.settle();
  EXPECT_EQ(deck->navigationItem().rightBarButtonItem, nullptr);
}

TEST_F(AppDelegateTest, TheMessageCentreShowsTheRecentListAtItsFullSizeWithThePictureWhileItIsEmpty) {
  ConfigModel().saveMainTab(1);
  // Before the guest login's answer: any login, a guest's too, brings the welcome notice.
  peer.holdType(KvProtos::KvProto::GUEST_LOGIN_ACK);
  launch(Value(), false);
  driver.settle();
  auto* centre = center().messageCenterViewController().get();
  ASSERT_NE(centre, nullptr);
  auto* list = dynamic_cast<MessagesViewController*>(centre->messagesViewControllerInternal());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->view()->superview(), centre->view().get());
  EXPECT_EQ(list->view()->frame(), centre->view()->bounds());
  EXPECT_TRUE(list->recentList().empty());
  ASSERT_NE(list->noMsgTipView(), nullptr);
  EXPECT_EQ(list->tableView()->tableHeaderView(), list->noMsgTipView());
  shot("empty");
  peer.releaseType(KvProtos::KvProto::GUEST_LOGIN_ACK);
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));

  // The welcome notice is the first entry: the picture goes.
  loginAlice();
  ASSERT_TRUE(runUntil([&] { return !list->recentList().empty(); }));
  driver.settle();
  EXPECT_EQ(list->noMsgTipView(), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<TeamAssistantCell>(list->recentList().back()), nullptr);
  shot("account");
}

TEST_F(AppDelegateTest, TheDeferredTaskFetchesTheVersionFileOnceADayAndReportsTheInstallOnce) {
  auto& defaults = platform::UserDefaults::standard();
  // The version file's answer is in once its time is stored.
  auto fetched = [&](size_t files) {
    ASSERT_TRUE(runUntil([&] {
      return httpRequests("/m/iphone_update") == files &&
             defaults.integerForKey(kUDKeyAppUpdateCheckTimestamp) == clock().nowSeconds();
    }));
    driver.settle();
    platform::DispatchQueue::drainAll();
  };
  launch();
  fetched(1);
  EXPECT_EQ(httpRequests("/m/iphone_update"), 1u);
  EXPECT_EQ(httpRequests("/p.php", "install"), 1u);
  // The first start only notes the version it runs; the published version is the running one: no alert.
  EXPECT_EQ(httpRequests("/p.php", "update"), 0u);
  EXPECT_EQ(driver.topAlert(), nullptr);

  // A start within the day asks for nothing (the day counts from the stored time: the screens' timers may
  // have moved the clock since).
  const int64_t stamp = defaults.integerForKey(kUDKeyAppUpdateCheckTimestamp);
  clock().advanceSeconds(stamp + 86399 - clock().nowSeconds());
  delegate.reset();
  launch();
  driver.settle();
  platform::DispatchQueue::drainAll();
  EXPECT_EQ(httpRequests("/m/iphone_update"), 1u);
  EXPECT_EQ(httpRequests("/p.php", "install"), 1u);

  // A day after the file came it is fetched again; the install stays reported once.
  clock().advanceSeconds(std::max<int64_t>(0, stamp + 86400 - clock().nowSeconds()));
  delegate.reset();
  launch();
  fetched(2);
  EXPECT_EQ(httpRequests("/m/iphone_update"), 2u);
  EXPECT_EQ(httpRequests("/p.php", "install"), 1u);
}

TEST_F(AppDelegateTest, ANewerVersionIsOfferedAndOnlyAWebInstallAddressIsOpened) {
  struct Case {
    std::string file;
    std::string message;
    std::string opened;
  };
  const std::vector<Case> cases = {
      {R"({"ikivo_version":"9.9.9","ikivo_down_url":"https://dl.kivo.example/kivo","ikivo_update_txt":"新版本：更稳定"})",
       "新版本：更稳定", "https://dl.kivo.example/kivo"},
      // No text: the question with the version; an address that is no web address gives the store page.
      {R"({"ikivo_version":"9.9.10","ikivo_down_url":"kivo://channel/10"})", "",
       Kivo2AppDelegate::kAppStoreUrl},
  };
  auto& defaults = platform::UserDefaults::standard();
  auto& app = platform::Application::sharedApplication();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].file);
    defaults.removeObject(kUDKeyAppUpdateCheckTimestamp);
    defaults.removeObject(kUDKeyAppUpdateText);
    shellHttp->setVersionFile(cases[i].file);
    delegate.reset();
    launch();
    ASSERT_TRUE(runUntil([&] {
      driver.settle(0.1);
      return driver.topAlert() != nullptr;
    }));
    EXPECT_EQ(driver.topAlert()->title(), L("app_name"));
    EXPECT_EQ(driver.topAlert()->message(), cases[i].message.empty() ? fill(L("latest_version_update_query"), "9.9.10")
                                                                     : cases[i].message);
    if (i == 0) shot("new-version");
    ASSERT_TRUE(driver.clickAlertButton(L("update")));
    ASSERT_EQ(app.openedURLs().size(), i + 1);
    EXPECT_EQ(app.openedURLs().back(), cases[i].opened);
    // The alert tells its delegate, the application's, when its dismissal has ended: before that one goes.
    driver.settle();
  }
}

TEST_F(AppDelegateTest, ATabWithALeftScreenOpensToItsLedgeATapOnTheCentreClosesItAndAPushedScreenKeepsItShut) {
  ConfigModel().saveMainTab(1);
  launch();
  driver.settle();
  auto live = std::make_shared<SideBringingScreen>(230);
  center().setLiveCenterViewController(live);
  ASSERT_TRUE(driver.tap("直播"));
  driver.settle();
  auto* deck = delegate->deckViewController();
  ASSERT_EQ(center().currentCenterIndex(), 0u);
  auto* title = dynamic_cast<Kivo2NavigationTitleView*>(deck->navigationItem().titleView.get());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->title(), "直播大厅");
  EXPECT_EQ(deck->leftLedge, 320 - 230);
  EXPECT_EQ(deck->rightLedge, 0);

  // The user drags the centre aside: the left screen opens as wide as the tab asks.
  ASSERT_TRUE(driver.drag(center().view().get(), 200, 0)) << driver.lastError();
  driver.settle();
  ASSERT_EQ(deck->openSide(), platform::DrawerSide::Left);
  EXPECT_EQ(center().view()->superview()->frame().x(), 230);
  EXPECT_EQ(live->sideWillOpen, 1);
  EXPECT_NE(driver.findByText("分类"), nullptr);
  ASSERT_NE(delegate->navigationBarTapper(), nullptr);
  shot("side-open");

  // A tap on the ledge of the centre closes it, and the bar's tapper goes.
  ASSERT_TRUE(driver.tapAt(platform::Point{230 + 45, 300})) << driver.lastError();
  driver.settle();
  EXPECT_EQ(deck->openSide(), platform::DrawerSide::None);
  EXPECT_EQ(center().view()->superview()->frame().x(), 0);
  EXPECT_EQ(delegate->navigationBarTapper(), nullptr);

  // A tap on the navigation bar closes an open side too.
  ASSERT_TRUE(deck->openSide(platform::DrawerSide::Left, false));
  driver.settle();
  ASSERT_NE(delegate->navigationBarTapper(), nullptr);
  ASSERT_TRUE(driver.tap(delegate->navigationBarTapper())) << driver.lastError();
  driver.settle();
  EXPECT_EQ(deck->openSide(), platform::DrawerSide::None);

  // With a screen pushed over the deck no side opens.
  delegate->pushViewController(std::make_shared<platform::ViewController>(), false);
  driver.settle();
  EXPECT_FALSE(deck->openSide(platform::DrawerSide::Left, false));
  delegate->popViewController(nullptr, false);
  driver.settle();

  // The message tab brings no side: the ledge goes and the drawer refuses.
  ASSERT_TRUE(driver.tap("消息"));
  driver.settle();
  EXPECT_EQ(deck->leftLedge, 0);
  EXPECT_FALSE(deck->openSide(platform::DrawerSide::Left, false));
  EXPECT_EQ(center().liveCenterViewController(), live);
}

// The switch list of the hall: the hall joined through the delegate, then one recommended show of the other
// channel after it.
class AppDelegateSwitchTest : public AppDelegateTest {
 protected:
  void inHallWithNextShow() {
    launch();
    loginAlice();
    delegate->joinChannel(static_cast<int32_t>(kTop));
    ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
    ASSERT_TRUE(waitPosted(kSubChannelChangedNotification));
    driver.settle();
    ASSERT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
    recommend({chanuitest::live(kOther, kOther, 77)});
    ASSERT_TRUE(ui().nextChannelJoinable());
  }
  // Starts the switch to the next show and waits until the front end has its request, unanswered.
  void switchUnanswered() {
    const size_t joins = peer.receivedOfType(KvProtos::KvProto::JOIN_SESSION_REQ).size();
    channels->setAnswerJoins(false);
    ASSERT_TRUE(delegate->joinNextChannel());
    ASSERT_TRUE(waitForRequests(KvProtos::KvProto::JOIN_SESSION_REQ, joins + 1));
    channels->setAnswerJoins(true);
  }
};

TEST_F(AppDelegateSwitchTest, ASwitchWithoutAnswerGoesBackToTheHallAfter30Seconds) {
  inHallWithNextShow();
  switchUnanswered();
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinSwitching);
  EXPECT_EQ(delegate->waitingView()->labelText(), L("join_channel"));
  EXPECT_FALSE(delegate->joinNextChannel());
  EXPECT_FALSE(delegate->joinLastChannel());
  runFor(29.9);
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinSwitching);
  // The channel model's own 30 s join time-out ends the switch first: the way back to the hall, whose
  // answer is held until the going-back state has been seen.
  peer.holdType(KvProtos::KvProto::JOIN_SESSION_ACK);
  runFor(0.2);
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinGoingBack);
  EXPECT_TRUE(delegate->isWaitingViewVisible());
  EXPECT_EQ(delegate->waitingView()->labelText(), "换台失败，正在进入之前的直播...");
  EXPECT_FALSE(toastShown("切换频道超时，准备返回原频道"));
  peer.releaseType(KvProtos::KvProto::JOIN_SESSION_ACK);
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification, 2));
  driver.settle();
  EXPECT_EQ(channel().topSid(), kTop);
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
  EXPECT_FALSE(delegate->isWaitingViewVisible());
}

TEST_F(AppDelegateSwitchTest, TheSwitchTimeOutWarnsAndGoesBackAndAFailedWayBackEndsWithTheReason) {
  inHallWithNextShow();
  switchUnanswered();
  // The switch's own time-out, due with the channel model's join time-out, here first.
  delegate->switchChannelTimeout();
  EXPECT_TRUE(toastShown("切换频道超时，准备返回原频道"));
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinGoingBack);
  EXPECT_EQ(delegate->waitingView()->labelText(), L("join_channel"));
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification, 2));
  driver.settle();
  EXPECT_EQ(channel().topSid(), kTop);
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
  EXPECT_FALSE(delegate->isWaitingViewVisible());
  runFor(31);
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);

  // The show does not exist and neither does the way back: the reason's warning.
  channels->queueJoinResults({3, 3});
  ASSERT_TRUE(delegate->joinNextChannel());
  ASSERT_TRUE(waitPosted(kChannelJoinFailedNotification, 1));
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinGoingBack);
  EXPECT_EQ(delegate->waitingView()->labelText(), "换台失败，正在进入之前的直播...");
  ASSERT_TRUE(waitPosted(kChannelJoinFailedNotification, 2));
  driver.settle();
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
  EXPECT_FALSE(delegate->isWaitingViewVisible());
  EXPECT_TRUE(toastShown(L("ChannelNonExists")));
}

TEST_F(AppDelegateSwitchTest, AJumpEndsOnItsAnswerOrGoesBackAndIsNotCutBySwitchTimeOut) {
  inHallWithNextShow();
  EXPECT_TRUE(delegate->trackJoinChannel(kOther, kTop));
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinTracking);
  EXPECT_FALSE(delegate->trackJoinChannel(kTop, kOther));
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification, 2));
  driver.settle();
  EXPECT_EQ(channel().topSid(), kOther);
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);

  // The jump back to the hall fails: the way back into the channel it came from.
  channels->queueJoinResults({6});
  EXPECT_TRUE(delegate->trackJoinChannel(kTop, kOther));
  delegate->switchChannelTimeout();
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinTracking);
  ASSERT_TRUE(waitPosted(kChannelJoinFailedNotification));
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinGoingBack);
  EXPECT_EQ(delegate->waitingView()->labelText(), "跳转频道失败，正在进入之前的频道...");
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification, 3));
  driver.settle();
  EXPECT_EQ(channel().topSid(), kOther);
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
  EXPECT_FALSE(delegate->isWaitingViewVisible());
}

TEST_F(AppDelegateSwitchTest, AFollowIntoTheJoinedChannelWaitsForTheSubChannelMove) {
  inHallWithNextShow();
  constexpr uint32_t kFriend = 20002;
  channels->setUserPlace(kFriend, kTop, kDeep);
  delegate->joinChannelWithSid(static_cast<int32_t>(kTop), static_cast<int32_t>(kFriend));
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoining);
  EXPECT_EQ(delegate->waitingView()->labelText(), L("waitintentersubchannel"));
  const size_t moves = countOf(kSubChannelChangedNotification);
  ASSERT_TRUE(waitPosted(kSubChannelChangedNotification, moves + 1));
  driver.settle();
  EXPECT_EQ(channel().sid(), kDeep);
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
  EXPECT_FALSE(delegate->isWaitingViewVisible());

  // He is elsewhere: the follow's error ends it as well.
  channels->setUserPlace(kFriend, 4242, 1);
  delegate->joinChannelWithSid(static_cast<int32_t>(kTop), static_cast<int32_t>(kFriend));
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoining);
  ASSERT_TRUE(waitPosted(kChannelFollowChangeSubErrorNotification));
  driver.settle();
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
  EXPECT_FALSE(delegate->isWaitingViewVisible());
  // 0 and -1 are no channels.
  delegate->joinChannelWithSid(0, static_cast<int32_t>(kFriend));
  delegate->joinChannelWithSid(-1, static_cast<int32_t>(kFriend));
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
}

}  // namespace

namespace {

TEST_F(AppDelegateTest, PushesAtLaunchOpenTheirScreenOrJoinTheShowAfterTwoAndAHalfSeconds) {
  ConfigModel().saveMainTab(2);
  launch(Value(Value::Dictionary{{platform::kApplicationLaunchOptionsRemoteNotificationKey, pushPayload(1)}}));
  driver.settle();
  // Handled: the start tab stays.
  EXPECT_EQ(center().currentCenterIndex(), 2u);
  EXPECT_NE(dynamic_cast<MySubscribeViewController*>(delegate->navigationController()->topViewController()), nullptr);

  delegate.reset();
  launch(Value(Value::Dictionary{{platform::kApplicationLaunchOptionsRemoteNotificationKey, pushPayload(2)}}));
  runFor(2.4);
  EXPECT_EQ(countOf(kChannelStartJoinNotification), 0u);
  runFor(0.2);
  EXPECT_EQ(countOf(kChannelStartJoinNotification), 1u);
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
  ASSERT_TRUE(waitPosted(kSubChannelChangedNotification));
  driver.settle();
  EXPECT_EQ(channel().topSid(), kTop);
  EXPECT_EQ(channel().sid(), kLobby);
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
}

TEST_F(AppDelegateTest, APushOpenedWhileInactiveIsHandledAndOneWhileActiveIsIgnored) {
  launch();
  driver.settle();
  auto& app = platform::Application::sharedApplication();
  ASSERT_EQ(app.applicationState(), platform::ApplicationState::Active);
  // While active nothing opens.
  app.receiveRemoteNotification(pushPayload(2));
  runFor(3);
  EXPECT_EQ(countOf(kChannelStartJoinNotification), 0u);
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);

  // In the background the notice waits until the user opens it; the show is joined a second later.
  app.enterBackground();
  app.receiveRemoteNotification(pushPayload(2));
  clock().advanceSeconds(5);
  ASSERT_TRUE(app.openDeliveredRemoteNotification(0));
  runFor(0.9);
  EXPECT_EQ(countOf(kChannelStartJoinNotification), 0u);
  runFor(0.2);
  EXPECT_EQ(countOf(kChannelStartJoinNotification), 1u);
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
  driver.settle();
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);

  // A live-notice push opens the subscriptions screen.
  app.enterBackground();
  app.receiveRemoteNotification(pushPayload(1));
  clock().advanceSeconds(5);
  ASSERT_TRUE(app.openDeliveredRemoteNotification(0));
  driver.settle();
  EXPECT_NE(dynamic_cast<MySubscribeViewController*>(delegate->navigationController()->topViewController()), nullptr);
}

TEST_F(AppDelegateTest, LocalNoticesOpenTheConversationJoinTheNotifiedShowOrRing) {
  withIm();
  launch();
  loginAlice();
  driver.settle();
  auto& app = platform::Application::sharedApplication();
  auto open = [&](const std::string& type) {
    platform::LocalNotification notice;
    notice.alertBody = type;
    notice.userInfo = Value(Value::Dictionary{{kLocalNotificationTypeKey, Value(type)}});
    app.enterBackground();
    app.presentLocalNotificationNow(notice);
    driver.settle();
    ASSERT_TRUE(app.openDeliveredLocalNotification(0));
  };
  // A message that came in the background: its conversation.
  auto im = ImModel::sharedObject();
  ASSERT_TRUE(im);
  ASSERT_TRUE(runUntil([&] { return im->isFriendUid(kBob); }));
  im->setUidInBackground(static_cast<int32_t>(kBob));
  open(kImLocalNotificationType);
  auto* conversation =
      dynamic_cast<ImConversation2ViewController*>(delegate->navigationController()->topViewController());
  ASSERT_NE(conversation, nullptr);
  EXPECT_EQ(conversation->peerId(), kBob);
  EXPECT_EQ(im->uidInBackground(), 0);
  // A second notice for the same peer brings that conversation back instead of opening another.
  const size_t depth = delegate->navigationController()->viewControllers().size();
  im->setUidInBackground(static_cast<int32_t>(kBob));
  open(kImLocalNotificationType);
  EXPECT_EQ(delegate->navigationController()->topViewController(), conversation);
  EXPECT_EQ(delegate->navigationController()->viewControllers().size(), depth);

  // A show notified in the background: the subscriptions screen and the show's channel.
  auto lives = AppModel::sharedObject().liveModel();
  ASSERT_TRUE(lives);
  lives->setLiveNotifiedInBackground(chanuitest::live(kTop, kLobby));
  open(kLiveLocalNotificationType);
  EXPECT_EQ(lives->liveNotifiedInBackground(), nullptr);
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoining);
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
  driver.settle();
  EXPECT_EQ(channel().topSid(), kTop);
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);

  // An incoming call's notice rings.
  const size_t played = platform::audio::AudioFilePlayer::playLog().size();
  open(kIncomingCallLocalNotificationType);
  ASSERT_EQ(platform::audio::AudioFilePlayer::playLog().size(), played + 1);
  EXPECT_EQ(platform::audio::AudioFilePlayer::playLog().back().path,
            platform::Bundle::mainBundle().pathForResource("call_ring", "mp3"));
  RingUtil::stopRing();

  // Without its background record, or of another type, a notice does nothing.
  open(kImLocalNotificationType);
  open(kLiveLocalNotificationType);
  open("OtherNotification");
  EXPECT_EQ(delegate->joinStatus(), Kivo2AppDelegate::kJoinIdle);
  EXPECT_EQ(platform::audio::AudioFilePlayer::playLog().size(), played + 1);
}

TEST_F(AppDelegateTest, TheFrozenAlertShowsItsKickNoteOverTheMainScreen) {
  launch();
  loginAlice();
  delegate->pushViewController(std::make_shared<platform::ViewController>(), false);
  driver.settle();
  ASSERT_TRUE(frontend->kick(5, std::string("<b>发布违规内容</b>")));
  ASSERT_TRUE(waitFor(kLoginEventNotification));
  driver.settle();
  ASSERT_NE(driver.topAlert(), nullptr);
  EXPECT_EQ(driver.topAlert()->title(), "此账号已被冻结");
  auto* web = driver.find<platform::WebView>(driver.topAlert());
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->html(), "\r\n你因涉嫌<b>发布违规内容</b>\r\n");
  EXPECT_NE(web->pageText().find("发布违规内容"), std::string::npos);
  EXPECT_EQ(delegate->topViewController(), delegate->deckViewController());
  shot("frozen");
  ASSERT_TRUE(driver.clickAlertButton("切换账号"));
  EXPECT_EQ(driver.topAlert(), nullptr);
  EXPECT_TRUE(exits.empty());
}

TEST_F(AppDelegateTest, AFailedLoginShowsItsResultAndAsksForTheLoginScreen) {
  launch();
  driver.settle();
  model().login("alice", "not-her-password");
  ASSERT_TRUE(waitFor(kLoginFailedNotification));
  const int64_t result = last(kLoginFailedNotification)->info[kLoginResultKey].asInt();
  EXPECT_TRUE(toastShown(L("LoginResult_" + std::to_string(result)))) << result;
  EXPECT_TRUE(log->contains("Login failed:" + std::to_string(result)));
  driver.settle();
  EXPECT_NE(dynamic_cast<LoginViewController*>(delegate->topViewController()), nullptr);
  shot("login-failed");
}

TEST_F(AppDelegateTest, OnWifiACallStartsAtOnceAndAnOfflinePeerGetsItsToast) {
  withIm();
  launch();
  loginAlice();
  // Bob's buddy record arrives, then his status, which says he is offline (until then it says nothing).
  ASSERT_TRUE(runUntil([] {
    auto users = UserInfoModel::sharedObject();
    auto bob = users ? users->retrieveUserInfo(kBob) : nullptr;
    return bob && bob->status() && (bob->status()->state() == 1 || bob->status()->state() == 2);
  }));
  // At once, before a later answer about him can come in.
  delegate->call(kBob);
  EXPECT_EQ(driver.topAlert(), nullptr);
  EXPECT_TRUE(toastShown(L("call_peer_is_not_online")));
  EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(kCallCrashKey));
  EXPECT_FALSE(log->contains("TalkVC"));

  ASSERT_TRUE(directory->pushStatus(kAliceUid, kBob, 0));
  ASSERT_TRUE(runUntil([] { return UserInfoModel::sharedObject()->retrieveUserInfo(kBob)->status()->isOnline(); }));
  delegate->call(kBob);
  EXPECT_EQ(driver.topAlert(), nullptr);
  EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(kCallCrashKey));
  // The call model placed the call: the call screen is what opens.
  EXPECT_NE(dynamic_cast<TalkVC*>(delegate->navigationController()->presentedViewController()), nullptr);
}

TEST_F(AppDelegateTest, TheConversationsCallButtonCallsAPeerWhoJustWroteThroughTheDelegate) {
  withIm();
  launch();
  loginAlice();
  ASSERT_TRUE(runUntil([] {
    auto users = UserInfoModel::sharedObject();
    auto bob = users ? users->retrieveUserInfo(kBob) : nullptr;
    return bob && bob->status();
  }));
  ASSERT_TRUE(directory->pushStatus(kAliceUid, kBob, 0));
  ASSERT_TRUE(runUntil([] { return UserInfoModel::sharedObject()->retrieveUserInfo(kBob)->status()->isOnline(); }));
  // Bob wrote a minute ago.
  auto note = std::make_shared<ImMessage>();
  note->setMsgId(77);
  note->setPeerId(kBob);
  note->setMsgDirection(-1);
  note->setMsgType(ImMessageTypeChat);
  note->setMsgSubType(ImMessageSubTypeText);
  note->setMsgText(std::string("call me"));
  note->setSendTime(platform::Date::dateWithTimeIntervalSince1970(platform::Date::now().timeIntervalSince1970() - 60));
  note->setMsgStateDirectly(102);
  bool saved = false;
  ImStorage::sharedObject()->saveImMessages({note}, [&](bool) { saved = true; });
  ASSERT_TRUE(runUntil([&] { return saved; }));

  auto screen = ImConversation2ViewController::conversationWithPeerId(kBob, true);
  ASSERT_NE(screen, nullptr);
  delegate->pushViewController(screen, false);
  ASSERT_TRUE(runUntil([&] { return screen->messageList().size() == 1; }));
  driver.settle();
  ASSERT_TRUE(driver.tap(screen->callButton())) << driver.lastError();
  driver.settle();
  EXPECT_NE(dynamic_cast<TalkVC*>(delegate->navigationController()->presentedViewController()), nullptr)
      << "the call model placed the call and the call screen opened";
}

TEST_F(AppDelegateTest, TheInAppBrowserOpensWithoutItsToolBar) {
  launch();
  driver.settle();
  Kivo2AppDelegate::switchToWebView(http.baseUrl() + "/m/notice", "公告");
  driver.settle();
  auto* page = dynamic_cast<WebViewController*>(delegate->topViewController());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->url(), http.baseUrl() + "/m/notice");
  EXPECT_TRUE(page->hideBottomToolBar());
}

TEST_F(AppDelegateTest, TheNumberOpenersShowTheSearchScreenWithTheNumberSearched) {
  launch();
  driver.settle();
  delegate->switchToSearchFriendViewWithSearchID("103003");
  EXPECT_EQ(dynamic_cast<SearchNewFriendOrGroupByKivoViewController*>(delegate->topViewController()), nullptr);
  driver.settle();  // on the next turn
  auto* users = dynamic_cast<SearchNewFriendOrGroupByKivoViewController*>(delegate->topViewController());
  ASSERT_NE(users, nullptr);
  EXPECT_EQ(users->searchType(), SearchNewFriendOrGroupByKivoViewController::kSearchUsers);
  EXPECT_EQ(users->inputTextField->text(), "103003");
  delegate->switchToSearchGroupViewWithSearchID("880100");
  driver.settle();
  auto* groups = dynamic_cast<SearchNewFriendOrGroupByKivoViewController*>(delegate->topViewController());
  ASSERT_NE(groups, nullptr);
  EXPECT_NE(groups, users);
  EXPECT_EQ(groups->searchType(), SearchNewFriendOrGroupByKivoViewController::kSearchGroups);
  EXPECT_EQ(groups->inputTextField->text(), "880100");
}

TEST_F(AppDelegateTest, TheFriendAssistantsVerificationButtonOpensTheBuddyVerificationSettings) {
  launch();
  driver.settle();
  delegate->switchToBuddyVerifySettings();
  driver.settle();
  EXPECT_NE(dynamic_cast<BuddyVerifySettingsViewController*>(delegate->topViewController()), nullptr);
}

}  // namespace

TEST_F(AppDelegateTest, TheRecentListShowsTheTimesOfTheMomentItIsAboutToAppear) {
  withIm();
  ConfigModel().saveMainTab(1);
  launch();
  loginAlice();
  // Bob's status as the service answers it (online; the cached default says offline), and the user list's
  // rebuild that follows it.
  ASSERT_TRUE(runUntil([] {
    auto users = UserInfoModel::sharedObject();
    auto bob = users ? users->retrieveUserInfo(kBob) : nullptr;
    return bob && bob->status() && bob->status()->isOnline();
  }));
  ASSERT_TRUE(runUntil([] {
    auto list = UserListModel::sharedObject();
    return list && list->totalBuddyCount() == 1 && !CommunityMessageModel::sharedObject().messageArray().empty();
  }));
  runFor(UserListModel::kReloadDelaySeconds);
  driver.settle();
  // Alice writes to bob and comes back to the message centre.
  auto conversation = ImConversation2ViewController::conversationWithPeerId(kBob, true);
  ASSERT_NE(conversation, nullptr);
  delegate->pushViewController(conversation, false);
  driver.settle();
  ASSERT_TRUE(driver.type(conversation->messageInput(), "hi")) << driver.lastError();
  driver.pressReturn(conversation->messageInput());
  driver.settle();
  ASSERT_EQ(conversation->messageList().size(), 1u);
  const auto sent = std::dynamic_pointer_cast<ImMessage>(conversation->messageList().front());
  ASSERT_TRUE(sent && sent->sendTime());
  const auto sentAt = static_cast<int32_t>(sent->sendTime()->timeIntervalSince1970());
  delegate->popViewController(conversation.get(), false);
  // The message has gone out; the service's receipt comes back over the sockets and the stored message from
  // the database queue as bob's last one, both in real time while the clock stands. The row shows it at
  // once; the user list's rebuild and the read mark's come on the clock in the seconds after it.
  ASSERT_TRUE(runUntil([] { return ImModel::sharedObject()->msgsInSendingCount() == 0; }));
  ASSERT_TRUE(runUntil([&] { return driver.findByText("hi") != nullptr; })) << driver.screenTextJoined();
  runForInSteps(5, 0.5, std::chrono::milliseconds(5));
  driver.settle();
  auto* list = dynamic_cast<MessagesViewController*>(center().messageCenterViewController()->messagesViewControllerInternal());
  ASSERT_NE(list, nullptr);
  auto* row = dynamic_cast<FriendListViewCell*>(list->tableView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(row && row->timeLabel);
  const std::string first = row->timeLabel->text();
  EXPECT_NE(first.find(L("second") + L("before")), std::string::npos) << first;
  ASSERT_NE(driver.findByText(first), nullptr) << driver.screenTextJoined();

  // Minutes pass on the list without a change of its models: the row keeps the time it was drawn with.
  runForInSteps(300, 5, std::chrono::milliseconds(1));
  driver.settle();
  EXPECT_NE(driver.findByText(first), nullptr) << driver.screenTextJoined();
  const std::string later = DateUtils::getDisplayTime(sentAt, true);
  EXPECT_EQ(later, "5" + L("minute") + L("before"));

  // The buddy list comes and goes without any notice; the list is about to appear again and is rebuilt.
  ASSERT_TRUE(driver.tap(center().messageCenterViewController()->contractsButton())) << driver.lastError();
  driver.settle();
  auto* buddies = dynamic_cast<FriendListViewController*>(delegate->topViewController());
  ASSERT_NE(buddies, nullptr);
  ASSERT_TRUE(driver.tap(buddies->closeButton.get())) << driver.lastError();
  driver.settle();
  EXPECT_NE(driver.findByText(later), nullptr) << driver.screenTextJoined();
  EXPECT_EQ(driver.findByText(first), nullptr);
  shot("five-minutes-on");

  // Selecting the tab again is an appearance too.
  runForInSteps(3600, 10, std::chrono::milliseconds(1));
  center().setCurrentCenterIndex(2);
  driver.settle();
  center().setCurrentCenterIndex(1);
  driver.settle();
  EXPECT_NE(driver.findByText("1" + L("hour") + L("before")), nullptr) << driver.screenTextJoined();
}
