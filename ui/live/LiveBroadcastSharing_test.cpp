// The broadcast screen's sharing and invitations in the launched application: the call-friend panel, the
// social buttons by binding state, a tap that binds first and a second tap that shares the live's address
// on the loopback Sina Weibo platform, the binding results, the text message composed by the real shell;
// and the buddy invitation screen against the loopback IM service, with the buddies' own clients receiving
// the message; and the small binding screen on a test host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/device/Application.h"
#include "platform/device/SmsComposer.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/channel/ChannelModel.h"
#include "service/im/model/UserListModel.h"
#include "service/share/ShareStorage.h"
#include "service/share/WeiboShareEngine.h"
#include "testing/fakes/navigator/FakeShellNavigator.h"
#include "testing/peers/openplatform/SinaWeiboPlatform.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/support/live/LiveBroadcastScreenSupport.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"
#include "ui/live/BroadcastInviteViewController.h"
#include "ui/live/LiveBroadcastInviteFriendViewController.h"
#include "ui/live/LiveBroadcastShell.h"
#include "ui/live/LiveBroadcastViewController.h"
#include "ui/share/WeiboWebViewController.h"
#include "ui/shell/ShareUtils.h"
#include "ui/widgets/MessageBox.h"

namespace {

using Screen = LiveBroadcastViewController;

// A stored, unexpired Sina Weibo login, as a finished binding leaves it.
void storeSinaLogin() {
  // The same user id, 5501, goes into the private and the public record, and it is the account
  // that SetUp registers on the loopback platform, so the stored login and the platform's own data
  // agree.
  auto& storage = ShareStorage::shareInst();
  // 86400 seconds is one day past the platform clock's present time, which keeps the login
  // unexpired for the length of a test.
  const auto expiry = int64_t(platform::Clock::current().now()) + 86400;
  storage.saveWeiboPrivateInfo(kWeiboAccountSina,
                               ShareStorage::formatText({{kWeiboTextUserId, "5501"},
                                                         {kWeiboTextAccessToken, "sina-token"},
                                                         {kWeiboTextExpireTime, ShareStorage::expiryText(expiry)}}));
  storage.saveWeiboPublicInfo(kWeiboAccountSina, ShareStorage::formatText({{kWeiboTextNickName, "alice_wb"},
                                                                          {kWeiboTextUserId, "5501"}}));
  // The engine rereads the storage after both records are written; a reread between the two saves
  // would find the token without the nickname.
  WeiboShareEngine::shareEngine().readAllWeiboData();
}

// Fixture that points the share configuration at a loopback Sina platform and opens the broadcast
// screen in one of two ways: alone on the base fixture's host, or inside a real
// LiveBroadcastShell. The tests reach the screen through s(), which hides the difference.
class LiveSharingTest : public livetest::LiveBroadcastScreenTest {
 protected:
  void SetUp() override {
    LiveBroadcastScreenTest::SetUp();
    // The server starts first because the addresses put into the configuration below point at it.
    ASSERT_TRUE(http.start());
    sina = std::make_unique<kivotest::SinaWeiboPlatform>(http);
    sina->setAccount("5501", "alice_wb");
    platform::Value settings;
    settings.set("authorizeUrl", sina->authorizeUrl());
    settings.set("tokenUrl", sina->tokenUrl());
    settings.set("apiBase", sina->apiBase());
    settings.set("redirectUrl", http.baseUrl() + "/m/sina");
    // The configuration is read, changed and written back whole: replacing just share.sinaWeibo
    // keeps the other settings, including other entries under share, as they were.
    platform::Value root = platform::Configuration::sharedObject().root();
    platform::Value share = root["share"];
    share.set("sinaWeibo", settings);
    root.set("share", share);
    platform::Configuration::sharedObject().setRoot(root);
  }
  // The fixture gives up its shell before the base class takes the rest down. The composers are
  // reset last, so that the next test counts presented composers from zero; the text message test
  // expects exactly one.
  void TearDown() override {
    driver.settle();
    shell.reset();
    LiveBroadcastScreenTest::TearDown();
    platform::SmsComposer::reset();
  }

  // The started broadcast screen, in the real shell when asked.
  void openLive(bool inShell = false) {
    if (!inShell) {
      openStarted();
      return;
    }
    // The answer is arranged before the push, because pushing loads the shell's view, which makes
    // the broadcast screen, and that screen sends its start request while its own view loads.
    answerStart(0);
    shell = std::make_shared<LiveBroadcastShell>();
    delegate->pushViewController(shell, false);
    driver.settle(0.1);
    // The shell makes its screen in viewDidLoad, so there is nothing to fetch until the push has
    // loaded the view. The cast gives null if a screen maker supplied another class.
    live = dynamic_cast<Screen*>(shell->liveViewController());
    ASSERT_NE(live, nullptr);
    // The start result alone is not enough: the channel model must also report the live's channel,
    // since the share address is built from its ids. The half second that follows outlasts the 0.4
    // s curtain animation, so the controls are uncovered before a test taps them.
    ASSERT_TRUE(waitPosted(kChannelVideoLiveStartResultNotification));
    ASSERT_TRUE(runUntil([&] { return channel().sid() == kLiveSub; }));
    runFor(0.5);
    driver.settle(0.1);
  }
  // The shell's screen wins when there is one; otherwise this is the screen the base fixture
  // opened by openStarted().
  Screen& s() { return live ? *live : *screen; }
  // The network's login page opened by a binding; the user goes back from it.
  void leaveLoginPage(platform::ViewController* below = nullptr) {
    driver.settle();
    auto* page = dynamic_cast<WeiboWebViewController*>(delegate->topViewController());
    ASSERT_NE(page, nullptr) << "no login page";
    ASSERT_TRUE(driver.tap(page->backButton())) << driver.lastError();
    driver.settle(0.5);
    // Without an argument the screen expected under the login page is the shell if one was opened,
    // else the base fixture's host. A test that pushes a page of its own has to name it.
    if (!below) below = shell ? static_cast<platform::ViewController*>(shell.get()) : host.get();
    ASSERT_EQ(delegate->topViewController(), below);
  }
  // Returns void because gtest's ASSERT macros need that; a failed assertion here ends this
  // helper.
  void openPanel() {
    ASSERT_TRUE(driver.tap(s().callFriendButton.get())) << driver.lastError();
    ASSERT_FALSE(s().callFriendPanel->isHidden());
  }
  // Named images are cached: the same name gives the same picture.
  static bool shows(platform::Button* b, const char* image) {
    auto picture = b->imageForState(platform::ControlStateNormal);
    return picture && picture == platform::imageNamed(image);
  }
  // Built as the shell builds it for the text message, from the ids the channel model holds at the
  // time of the call, so it is meaningful once the live has joined its channel.
  std::string liveUrl() const {
    return ShareUtils::generateChannelShareUrl(ChannelModel::sharedObject().topSid(), ChannelModel::sharedObject().sid());
  }

  // Declared before the platform object that is built on it: members are destroyed in reverse
  // order, so the server outlives the platform.
  kivotest::HttpPeer http;
  std::unique_ptr<kivotest::SinaWeiboPlatform> sina;
  std::shared_ptr<LiveBroadcastShell> shell;
  // Not owned: it points at the screen the shell hosts and is null when the screen was opened
  // without a shell.
  Screen* live = nullptr;
};

// Walks the panel twice, first with no login stored and then with one. What the second opening
// shows must come from the stored state, since the screen itself is not told about the new login.
TEST_F(LiveSharingTest, ThePanelShowsEachNetworkByItsBindingAndClosesForEachAction) {
  openLive();
  openPanel();
  EXPECT_TRUE(s().friendView->isHidden());
  EXPECT_TRUE(s().screenButton->isHidden());
  const std::pair<platform::Button*, const char*> unbound[] = {
      {s().sinaWeiboButton.get(), "icon_sina_hui.png"},
      {s().tercentWeiboBtn.get(), "icon_tencent_hui.png"},
      {s().QQZoneWeiboBtn.get(), "icon_kongjian_hui.png"},
      {s().renrenWeiboBtn.get(), "icon_renren_hui.png"}};
  for (auto [button, image] : unbound) EXPECT_TRUE(shows(button, image)) << image;
  shot("call_friend_panel");
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("LiveCallFriendClose", s().view().get())));
  EXPECT_TRUE(s().callFriendPanel->isHidden());

  // A binding stored meanwhile shows when the panel opens again.
  storeSinaLogin();
  openPanel();
  EXPECT_TRUE(shows(s().sinaWeiboButton.get(), "icon_sina.png"));
  // One network was bound, so one picture changes; Tencent's stays on the unbound picture, which
  // shows that each button follows its own network.
  EXPECT_TRUE(shows(s().tercentWeiboBtn.get(), "icon_tencent_hui.png"));
}

// Follows one network from the first tap to the sent share. The first tap must open the login page
// and send nothing; once a login is stored, the same button must send the invitation and report it
// to the statistics.
TEST_F(LiveSharingTest, AnUnboundNetworkBindsFirstAndASecondTapSharesTheLiveAddress) {
  openLive();
  openPanel();
  auto& engine = WeiboShareEngine::shareEngine();
  auto& app = platform::Application::sharedApplication();
  ASSERT_TRUE(driver.tap(s().sinaWeiboButton.get()));
  EXPECT_TRUE(s().callFriendPanel->isHidden());
  // The same value the shell sets before it presents the message composer.
  EXPECT_EQ(app.statusBarOrientation(), 1);
  // The registered delegate proves that the binding began. It is kept because the test later plays
  // the engine's part and reports the end of the binding through it.
  WeiboShareDelegate* bindingFor = engine.delegateOf(kShareTargetSinaWeibo);
  ASSERT_NE(bindingFor, nullptr) << "the binding did not start";
  EXPECT_TRUE(sina->calls().empty()) << "nothing is shared before the binding";

  // The user leaves the authorisation page: the status bar hides again.
  app.setStatusBarHidden(false);
  leaveLoginPage();
  // The status bar was shown by hand just before leaving, so finding it hidden here proves that
  // coming back to the broadcast screen hid it.
  EXPECT_TRUE(app.isStatusBarHidden());

  // The binding ends (as the engine reports the service's answer), the stored login now present.
  storeSinaLogin();
  // The login is stored before the success is reported, the order a finished binding has; the next
  // tap on the button then finds the network bound.
  bindingFor->LogInFinished(kShareTargetSinaWeibo);
  EXPECT_TRUE(toastShown("绑定成功"));

  openPanel();
  ASSERT_TRUE(driver.tap(s().sinaWeiboButton.get()));
  // The share travels over HTTP to the loopback server, so the test runs the loop until the call
  // arrives instead of looking at once.
  ASSERT_TRUE(runUntil([&] { return !sina->calls().empty(); }));
  const auto call = sina->calls().back();
  EXPECT_EQ(call.method, "statuses/upload.json");
  EXPECT_EQ(call.params.at("status"), "我正在使用##手机Kivo##现场直播，快来围观我吧。直播链接：" + liveUrl());
  // The expected status above is built with liveUrl() too, so that comparison would also hold for
  // an address with wrong ids. This fixed fragment pins the ids themselves.
  EXPECT_NE(liveUrl().find("/go.html#3001/3002"), std::string::npos);
  EXPECT_FALSE(call.params.at("pic").empty()) << "the application picture goes with it";
  ASSERT_TRUE(runUntil([&] { return toastShown("邀请已发送"); }));
  ASSERT_TRUE(waitPacks("sjkivomuster", 1));
  // 3 is the figure the statistics use for type 0, as the table in
  // EachNetworksSentInvitationIsCountedUnderItsOwnFigure lists it.
  EXPECT_EQ(packs("sjkivomuster")[0].p1(), 3u);
  EXPECT_EQ(packs("sjkivomuster")[0].p2(), 2u) << "the channel model holds the live";
}

// The four networks are numbered 0 to 3, so type 4 is the first unknown one. It is tried before
// Renren, because a failure toast from Renren would still be on the screen and spoil the check
// that nothing appears.
TEST_F(LiveSharingTest, AFailedBindingShowsItsToastOnlyForAKnownNetwork) {
  openLive();
  openPanel();
  ASSERT_TRUE(driver.tap(s().renrenWeiboBtn.get()));
  WeiboShareDelegate* d = WeiboShareEngine::shareEngine().delegateOf(kShareTargetRenren);
  ASSERT_NE(d, nullptr);
  leaveLoginPage();
  d->LoginErrWithReuslt(std::nullopt, 4);
  EXPECT_FALSE(toastShown("绑定失败"));
  d->LoginErrWithReuslt(std::nullopt, kShareTargetRenren);
  EXPECT_TRUE(toastShown("绑定失败"));
}

// Reports successes straight to the delegate. The callback carries the network's type, so the one
// delegate registered through the Renren button can stand for each of them.
TEST_F(LiveSharingTest, EachNetworksSentInvitationIsCountedUnderItsOwnFigure) {
  openLive();
  openPanel();
  ASSERT_TRUE(driver.tap(s().renrenWeiboBtn.get()));
  WeiboShareDelegate* d = WeiboShareEngine::shareEngine().delegateOf(kShareTargetRenren);
  ASSERT_NE(d, nullptr);
  leaveLoginPage();
  // Pairs of network type and the first figure reported for it. The figures do not follow the
  // types' order, for instance type 0 gives 3 and type 2 gives 2; an unknown type such as 7 is
  // still reported, with figure 0.
  const std::pair<int, uint32_t> figures[] = {{0, 3}, {1, 5}, {2, 2}, {3, 4}, {7, 0}};
  for (auto [type, p1] : figures) d->SendWeibFinished(type);
  EXPECT_TRUE(toastShown("邀请已发送"));
  ASSERT_TRUE(waitPacks("sjkivomuster", std::size(figures)));
  const auto reported = packs("sjkivomuster");
  // The reports are compared by position, so this also checks that they leave in the order the
  // successes came in.
  for (size_t i = 0; i < std::size(figures); ++i) {
    EXPECT_EQ(reported[i].p1(), figures[i].second) << "type " << figures[i].first;
    EXPECT_EQ(reported[i].p2(), 2u);
  }
  // A failed share shows nothing.
  runFor(MessageBox::kDuration + MessageBox::kFadeDuration + 0.5);
  // The wait above lets the toasts of the successful shares fade; without it toasts() would still
  // hold them and the check for an empty list would fail.
  d->SendWeiboWithResult(std::nullopt, kShareTargetRenren);
  EXPECT_TRUE(toasts().empty());
}

// Needs the real shell: the broadcast screen just posts the request, and it is the shell that
// observes it and presents the composer.
TEST_F(LiveSharingTest, TheSmsButtonMakesTheShellComposeTheInvitation) {
  openLive(true);
  openPanel();
  ASSERT_TRUE(driver.tap(s().smsButton.get()));
  driver.settle();
  EXPECT_TRUE(s().callFriendPanel->isHidden());
  auto composers = platform::SmsComposer::presentedComposers();
  // Exactly one, since the shell closes a composer it still holds before it opens the next.
  ASSERT_EQ(composers.size(), 1u);
  EXPECT_EQ(composers[0]->body(), LiveBroadcastShell::invitationText(liveUrl()));
}

TEST_F(LiveSharingTest, TheBuddyButtonPushesTheInviteScreen) {
  openLive(true);
  openPanel();
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("LiveInviteBuddies", s().view().get())));
  driver.settle();
  EXPECT_TRUE(s().callFriendPanel->isHidden());
  auto* invite = dynamic_cast<LiveBroadcastInviteFriendViewController*>(delegate->topViewController());
  ASSERT_NE(invite, nullptr);
  // Turned over the whole screen with nothing over it: both bar buttons are drawn whole, on the screen's
  // dark bar, not under the light navigation bar nor past the screen's edge.
  for (const platform::Button* button : {invite->backButton.get(), invite->inviteButton.get()}) {
    const auto drawn = driver.drawnArea(button);
    // 60 by 32 is 1920 pixels, the whole button; a smaller number would mean that something covers
    // or clips it. Fewer than a quarter of them, 480, may be near white, which a light bar lying
    // behind or over the button would exceed.
    EXPECT_EQ(drawn.pixels, 60 * 32) << button->accessibilityLabel();
    EXPECT_LT(drawn.nearWhitePixels, drawn.pixels / 4) << button->accessibilityLabel();
  }
}

// The binding screen on a test host: no screen of the application opens it.
TEST_F(LiveSharingTest, TheBindingScreenBindsSinaOnlyWhileUnboundAndChecksAfterTheBinding) {
  // The binding screen is a child of a plain page and fills a 240 by 140 rectangle of it. The page
  // is what lies on the navigation stack, hence leaveLoginPage(page.get()) further down.
  auto page = std::make_shared<platform::ViewController>();
  delegate->pushViewController(page, false);
  auto invite = std::make_shared<BroadcastInviteViewController>();
  page->addChildViewController(invite);
  page->view()->addSubview(invite->view());
  invite->view()->setFrame(platform::Rect(40, 120, 240, 140));
  driver.settle();
  auto& engine = WeiboShareEngine::shareEngine();
  for (int t = 0; t < 4; ++t) EXPECT_FALSE(invite->notBound(t)) << "nothing is known before the refresh";
  // With the flag still false the button counts the network as bound, so the tap must start
  // nothing and no delegate appears.
  ASSERT_TRUE(driver.tap(invite->sinaButton.get()));
  EXPECT_EQ(engine.delegateOf(kShareTargetSinaWeibo), nullptr);

  invite->refreshWeiboStatus();
  // No login is stored yet, so the refresh marks each of the four networks, 0 to 3, as unbound,
  // and the Sina button becomes active.
  for (int t = 0; t < 4; ++t) EXPECT_TRUE(invite->notBound(t));
  ASSERT_TRUE(driver.tap(invite->sinaButton.get()));
  EXPECT_EQ(engine.delegateOf(kShareTargetSinaWeibo), invite.get());
  leaveLoginPage(page.get());

  // Success for an unknown type: the toast, no check.
  invite->LogInFinished(4);
  EXPECT_TRUE(toastShown("绑定成功"));
  runFor(MessageBox::kDuration + MessageBox::kFadeDuration + 0.5);
  // Success for Sina Weibo: the flag clears 0.2 s later, once the engine holds the login.
  storeSinaLogin();
  invite->LogInFinished(kShareTargetSinaWeibo);
  // Right after the success the flag is still set, because the check of the engine runs after
  // kCheckDelay. The extra 0.05 s below puts the next look just past that moment.
  EXPECT_TRUE(invite->notBound(kShareTargetSinaWeibo));
  runFor(BroadcastInviteViewController::kCheckDelay + 0.05);
  EXPECT_FALSE(invite->notBound(kShareTargetSinaWeibo));
  // Confirming Sina must not clear another network's flag.
  EXPECT_TRUE(invite->notBound(kShareTargetRenren));
  // A success the engine does not confirm leaves the flag.
  invite->LogInFinished(kShareTargetRenren);
  runFor(BroadcastInviteViewController::kCheckDelay + 0.05);
  // The toast is given on the reported success, but the flag follows what the engine holds, and no
  // Renren login was stored.
  EXPECT_TRUE(invite->notBound(kShareTargetRenren));
  runFor(MessageBox::kDuration + MessageBox::kFadeDuration + 0.5);
  invite->LoginErrWithReuslt(std::nullopt, 4);
  EXPECT_FALSE(toastShown("绑定失败"));
  invite->LoginErrWithReuslt(std::nullopt, kShareTargetQZone);
  EXPECT_TRUE(toastShown("绑定失败"));
  shot("invite_binding");
  ASSERT_TRUE(driver.tap(invite->closeButton.get())) << driver.lastError();
  EXPECT_TRUE(invite->view()->isHidden());
  delegate->popViewController(page.get(), false);
  driver.settle();
}

// ---------------------------------------------------------------------------------------------------------
// The buddy invitation screen: alice with three buddies, each signed in on a client of his own.

constexpr uint32_t kDave = 10004;

// Fixture with four users on the loopback service: Alice, who invites, and Bob, Carol and Dave,
// who receive on their own clients. The base class brings the first three; Dave is added here.
// signInAndOpen() does the rest, and the tests then look at both ends of the conversation.
class LiveInviteFriendTest : public immodeltest::ImModelTest {
 protected:
  void SetUp() override {
    ImModelTest::SetUp();
    // Dave has to exist in three places under the same uid: the IM service for messages, the front
    // end for signing in, and the directory for the nick that names his row.
    im->addUser({kDave, 104004, "dave", {{1, "friends", {immodeltest::kAlice}}}, {}});
    kivotest::PeerAccount dave;
    dave.username = "dave";
    dave.digest = "pw-dave";
    dave.uid = kDave;
    dave.passport = "dave";
    frontend->addAccount(dave);
    kivotest::PeerDirectoryUser daveInfo;
    daveInfo.uid = kDave;
    daveInfo.nick = "dave";
    directory->addUser(daveInfo);
    // The friendship is set from both sides: Dave's record above lists Alice, and this gives Alice
    // one group with the three buddies, hence the three rows the tests count on.
    im->setGroups(immodeltest::kAlice, {{1, "friends", {immodeltest::kBob, immodeltest::kCarol, kDave}}});
    // The user list is fetched when the login succeeds and kept by the fixture. The address of the
    // member serves as the observer's identity, and TearDown removes the observer by that same
    // address.
    platform::NotificationCenter::defaultCenter().addObserver(
        &userList, kLoginSucceededNotification,
        [this](const platform::Notification&) { userList = UserListModel::sharedObject(); });
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
  }
  // The navigator was built on the window, so it goes first. The observer is removed before the
  // list is released, or a late login notice could fill the pointer again.
  void TearDown() override {
    driver.settle();
    shell.reset();
    window.reset();
    platform::NotificationCenter::defaultCenter().removeObserver(&userList);
    userList.reset();
    ImModelTest::TearDown();
  }

  // Brings the invite screen up with its three rows ready. The order matters: buddies, then Alice,
  // then the names, then the screen.
  void signInAndOpen() {
    // The buddies sign in before Alice, so their clients are there to receive by the time she can
    // send.
    for (const char* name : {"bob", "carol", "dave"}) signInPeer(name);
    accounttest::AccountTest::model();
    signInAlice();
    ASSERT_TRUE(userList);
    // The buddies and their names (the directory's answers) are known before the screen draws its rows.
    ASSERT_TRUE(runUntil([&] {
      // A buddy counts as ready when the model knows him and his display name is filled; an absent
      // name and an empty one both mean waiting on.
      for (uint32_t uid : {immodeltest::kBob, immodeltest::kCarol, kDave}) {
        auto buddy = imModel->findFriendByUid(uid);
        if (!buddy || buddy->getDispName().value_or("").empty()) return false;
      }
      return true;
    }));
    settleStore();
    // The user list rebuilds its sections after a delay, so the test waits for that delay and half
    // a second more before it counts the section's rows.
    runFor(UserListModel::kReloadDelaySeconds + 0.5);
    auto section = userList->friendSection();
    ASSERT_TRUE(section && section->dataArray().size() == 3);
    root = std::make_shared<platform::ViewController>();
    shell = std::make_unique<kivotest::FakeShellNavigator>(*window, root);
    screen = std::make_shared<LiveBroadcastInviteFriendViewController>();
    shell->pushViewController(screen, false);
    driver.settle();
    ASSERT_EQ(shell->top(), screen.get());
  }
  std::vector<std::string> rowTexts() {
    std::vector<std::string> out;
    auto* table = screen->friendListViewController.get();
    // Asks the table for its rows and cells rather than the model, so the result is what the
    // screen shows. A row without a cell yields "?", which keeps the count right and makes the
    // comparison fail visibly.
    for (int r = 0; r < table->numberOfRowsInSection(0); ++r) {
      auto cell = table->cellForRowAtIndexPath({0, r});
      out.push_back(cell ? cell->textLabel()->text() : "?");
    }
    return out;
  }
  std::vector<std::string> textsReceived(immodeltest::PeerClient& client) {
    std::vector<std::string> out;
    // A message without text gives an empty string instead of being dropped, so the length of the
    // result is the number of messages received.
    for (const auto& m : client.im.lastMessages) out.push_back(m->msgText().value_or(""));
    return out;
  }

  std::shared_ptr<UserListModel> userList;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::ViewController> root;
  std::unique_ptr<kivotest::FakeShellNavigator> shell;
  std::shared_ptr<LiveBroadcastInviteFriendViewController> screen;
  kivotest::ScreenDriver driver;
};

// Covers the choice of rows, the immediate return to the screen below, and the sending that goes
// on afterwards.
TEST_F(LiveInviteFriendTest, ThreeChosenBuddiesReceiveTheSameInvitationAndTheScreenPops) {
  signInAndOpen();
  EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::Portrait));
  EXPECT_EQ(screen->supportedInterfaceOrientations(), 16);
  // In a rotation matrix b is the sine of the angle, which is 1 for a quarter turn; the tolerance
  // allows for floating-point rounding.
  EXPECT_TRUE(std::fabs(screen->view()->transform().b - 1) < 1e-6) << "turned a quarter";
  auto rows = rowTexts();
  ASSERT_EQ(rows.size(), 3u);
  // Sorted first, because the test checks who is listed and not in which order.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"bob", "carol", "dave"}));
  auto* table = screen->friendListViewController.get();
  // A row tapped twice is not chosen.
  ASSERT_TRUE(driver.tapRow(table, {0, 1}));
  // The second tap takes the choice back, so the later round of single taps starts from nothing
  // and ends with exactly three.
  ASSERT_TRUE(driver.tapRow(table, {0, 1}));
  EXPECT_TRUE(screen->selectedRows().empty());
  for (int r = 0; r < 3; ++r) ASSERT_TRUE(driver.tapRow(table, {0, r})) << driver.lastError();
  EXPECT_EQ(screen->selectedRows().size(), 3u);
  driver.settle();
  const std::string dir = std::string(KIVO_SCREENS_DIR) + "/LiveInviteFriendTest";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(platform::writeScreenPng(dir + "/invite_screen.png"));
  ASSERT_TRUE(driver.tap(screen->inviteButton.get()));
  // The expected text is computed from the same channel ids the screen uses, and each buddy must
  // get it unchanged.
  const std::string text = LiveBroadcastInviteFriendViewController::inviteText(
      ShareUtils::generateChannelShareUrl(ChannelModel::sharedObject().topSid(), ChannelModel::sharedObject().sid()));
  EXPECT_NE(text.find("直播链接:http"), std::string::npos) << "an ASCII colon before the address";
  driver.settle();
  EXPECT_EQ(shell->top(), root.get()) << "the screen pops at once";
  // The fixture drops its reference while messages are still waiting to be sent, so the sending
  // has to go on without the fixture keeping the screen alive.
  screen.reset();
  // One message a second, as the IM model takes them.
  runFor(3 * LiveBroadcastInviteFriendViewController::kSendSpacing);
  for (auto& peerClient : peers) {
    ASSERT_TRUE(runUntil([&] { return !textsReceived(*peerClient).empty(); }));
    // Compares the whole list: one message with the right text passes, a second copy of it fails.
    EXPECT_EQ(textsReceived(*peerClient), std::vector<std::string>{text});
  }
}

// The button without a choice still closes the screen.
TEST_F(LiveInviteFriendTest, NoChoicePopsWithoutSending) {
  signInAndOpen();
  ASSERT_TRUE(driver.tap(screen->inviteButton.get()));
  driver.settle();
  EXPECT_EQ(shell->top(), root.get());
  // Looks at both ends, Alice's stored messages and the buddies' clients, so a message that was
  // stored but not delivered would be noticed too.
  for (uint32_t uid : {immodeltest::kBob, immodeltest::kCarol, kDave}) EXPECT_TRUE(storedMessages(uid).empty());
  for (auto& peerClient : peers) EXPECT_TRUE(textsReceived(*peerClient).empty());
}

}  // namespace
