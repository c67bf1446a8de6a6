// The account life of the application model against the loopback front end (account, IM and community
// services), the loopback mobile link servers and the loopback plug-in service: the login at start, user
// changes, the per-user models (the plug-in model of an account among them), IM presence, the mobile link login and logout, community notices, the bind-phone reminder and the friend
// search under the manual clock, the icon badge and the local notification.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "mobilelink/client/KivoMobileClient.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/device/AddressBook.h"
#include "platform/device/Application.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "service/account/core/AuthModel.h"
#include "service/http/HTTPCore.h"
#include "service/im/model/AutoSearchNewFriendByPhone.h"
#include "service/im/model/CallModel.h"
#include "service/im/model/CommunityMessageModel.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/PhoneBookModel.h"
#include "service/im/model/UserListModel.h"
#include "service/im/phonebook/PhoneBookContact.h"
#include "service/im/phonebook/PhoneBookContacts.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/live/LiveModel.h"
#include "service/live/LiveRequestNames.h"
#include "service/plugin/PluginModel.h"
#include "service/share/ShareShell.h"
#include "service/share/WeiboShareModel.h"
#include "service/link/TransmitCore.h"
#include "service/shop/EntModel.h"
#include "service/shop/GiftConfigModel.h"
#include "service/storage/channel/PrivateStorage.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/RefusedServices.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/EntertainmentService.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/peers/http/PluginHttp.h"
#include "testing/peers/login/LoginServices.h"
#include "testing/peers/live/LivePeer.h"
#include "testing/peers/mobilelink/MobileLinkPeer.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ConfigModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/richtext/RichTextProviders.h"
#include "utils/codec/HashUtils.h"
#include "utils/database/SystemLog.h"

using platform::Value;

namespace {

constexpr uint32_t kAlice = 10001;
constexpr uint32_t kBob = 10002;
constexpr const char* kAppId = "0b6f1c2e-9a47-4d35-8e21-7c3f5a9d0e14";
constexpr int kImStatusRequest = 334;
constexpr int kImLoginAck = 51;

std::string noticeBody(const std::string& message) {
  return "<platform>all</platform><from_version>0.0.1</from_version><title>News</title><content><message>" +
         message + "</message></content>";
}

class AppModelAccountTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    log = std::make_shared<platform::MemoryLogWriter>();
    platform::Logger::addWriter(log);
    setSystemLogSink([this](const std::string& line) { systemLines.push_back(line); });
    platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
    ASSERT_TRUE(peer.start({0, 0, 0}));
    accounts = std::make_unique<kivotest::AccountFrontend>(peer);
    loginServices = std::make_unique<kivotest::LoginServices>(peer, *accounts);
    im = &loginServices->im();
    for (auto [name, uid] : {std::pair{"alice", kAlice}, std::pair{"bob", kBob}}) {
      kivotest::PeerAccount account;
      account.username = name;
      account.digest = HashUtils::sha1HexString(std::string("pw-") + name);
      account.uid = uid;
      account.passport = name;
      accounts->addAccount(account);
      im->addUser({uid, uid + 90000, name, {}, {}});
      link.addUser(std::to_string(uid), "");
    }
    lbsPort = link.addLbs();
    ASSERT_NE(link.addLinkd(), 0);
    ASSERT_TRUE(link.start());
    ASSERT_TRUE(http.start());
    plugins = std::make_unique<kivotest::PluginHttp>(http);
    ASSERT_TRUE(live.loadDataFile(kivotest::LivePeer::defaultDataFile()));
    ASSERT_TRUE(live.start());
    configure();
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    stopProcess();
    KivoTest::TearDown();
    link.stop();
    plugins.reset();
    http.stop();
    live.stop();
    peer.stop();
    setSystemLogSink(nullptr);
    platform::Logger::removeAllWriters();
  }

  // The configuration of the installation: the loopback front end and mobile link, the application id.
  void configure() {
    Value ports;
    for (uint16_t p : peer.ports()) ports.array().push_back(Value(static_cast<int64_t>(p)));
    Value frontend;
    frontend.set("host", "127.0.0.1");
    frontend.set("ports", ports);
    frontend.set("fallbackAddresses", Value(Value::Array{Value("127.0.0.1")}));
    Value lbs;
    lbs.set("host", "127.0.0.1");
    lbs.set("ports", Value(Value::Array{Value(static_cast<int64_t>(lbsPort))}));
    Value mobilelink;
    mobilelink.set("environments", Value(Value::Array{lbs, lbs, lbs}));
    mobilelink.set("appId", kAppId);
    Value plugin;
    plugin.set("baseUrl", plugins->baseUrl());
    Value liveHosts;
    liveHosts.set("liveHost", live.liveHost());
    liveHosts.set("programHost", live.programHost());
    liveHosts.set("categoryHost", live.categoryHost());
    liveHosts.set("liveWorldHost", live.liveWorldHost());
    Value root;
    root.set("frontend", frontend);
    root.set("mobilelink", mobilelink);
    root.set("plugin", plugin);
    root.set("live", liveHosts);
    platform::Configuration::sharedObject().setRoot(root);
    // Every other service of the composition root finds nobody, also while a kivo-peers runs.
    ASSERT_TRUE(refused.applyToConfiguration());
  }

  // The application started as the process starts it, with what it announces recorded.
  AppModel& start() {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {kLoggedInUserChangeNotification, kLoginSucceededNotification,
                             kAnonymousLoginSucceededNotification, kDelayedFirstTimeLoginNotification,
                             kBuddyRequestChangeNotification, kLogoutNotification})
      center.addObserver(this, name, [this](const platform::Notification& n) {
        seen.push_back(n.name);
        if (n.name == kLoggedInUserChangeNotification) changeTypes.push_back(AppModel::sharedObject().lastLoginType());
        if (n.name == kBuddyRequestChangeNotification && n.sender.get() == &AppModel::sharedObject())
          seen.push_back("reminder");
      });
    return AppModel::sharedObject();
  }
  // What the process does as it ends.
  void stopProcess() {
    platform::UserDefaults::standard().synchronize();
    AppModel::releaseSharedObjects();
  }
  // The process ends and starts again in the same home.
  void restart() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    stopProcess();
    platform::RunLoop::main().reset();
    configure();
    seen.clear();
    changeTypes.clear();
  }

  size_t count(const std::string& name) const { return std::count(seen.begin(), seen.end(), name); }
  bool waitFor(const std::string& name, size_t n = 1) {
    return runUntil([&] { return count(name) >= n; });
  }
  // Logs `name` in from the login screen and waits for the success.
  void login(const std::string& name) {
    runFor(1);  // saved accounts are ordered by the time of their last login
    const size_t before = count(kLoginSucceededNotification);
    AuthModel::sharedObject().login(name, "pw-" + name);
    ASSERT_TRUE(waitFor(kLoginSucceededNotification, before + 1));
  }
  // An earlier run in which alice logged in: she is the first saved account, marked for automatic login.
  void aliceLoggedInBefore() {
    start();
    ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
    login("alice");
    // The IM login is done: the first reminder mark and the community store are settled.
    ASSERT_TRUE(runUntil([] { return ImModel::sharedObject() && ImModel::sharedObject()->loggedIn(); }));
    restart();
  }
  std::vector<std::string> appIdsOf(uint32_t uid) const {
    std::vector<std::string> out;
    for (const auto& [user, appId] : link.lbsLogins())
      if (user == std::to_string(uid)) out.push_back(appId);
    return out;
  }
  bool onLink(uint32_t uid) const { return link.isOnline(link.uidOf(std::to_string(uid))); }
  // Logged in at the link server, and the client knows it (its login is over, not merely under way).
  bool loggedInAtLink(uint32_t uid) const {
    KivoMobileClientImpl* client = AppModel::sharedObject().client();
    return onLink(uid) && client && client->isStarted();
  }
  // The IM states the client sent, in order.
  std::vector<int> imStatuses() const {
    std::vector<int> out;
    for (const auto& r : peer.receivedOfType(kImStatusRequest))
      out.push_back(static_cast<int>(r.proto.notify_online_status_req().state()));
    return out;
  }

  kivotest::RefusedServices refused;
  kivotest::FrontendPeer peer;
  std::unique_ptr<kivotest::AccountFrontend> accounts;
  std::unique_ptr<kivotest::LoginServices> loginServices;
  kivotest::ImFrontend* im = nullptr;
  // The plug-in service offers plug-in 7, enabled for everyone, with one outline (an unread message).
  void offerNews() {
    plugins->setPlugin({7, "Kivo news", "", "News", 1, 300});
    plugins->publish(7, {101, "news 101", 1, 1, "2026-01-01", std::nullopt});
  }
  // The poll requests of one plug-in so far.
  size_t polls(int64_t appId) const {
    size_t n = 0;
    for (const auto& r : plugins->requests("message")) {
      auto it = r.queryParams.find("appId");
      n += it != r.queryParams.end() && it->second == std::to_string(appId);
    }
    return n;
  }
  std::vector<std::string> directoryRequests() const {
    std::vector<std::string> out;
    for (const auto& r : plugins->requests("list")) out.push_back(r.target);
    return out;
  }

  // The live-show service's subscription-content requests so far.
  std::vector<kivotest::LivePeerRequest> subscriptionRequests() const {
    return live.requestsTo("/lv/live/queryLivesAndPrograms");
  }

  kivotest::MobileLinkPeer link;
  kivotest::LivePeer live;
  uint16_t lbsPort = 0;
  kivotest::HttpPeer http;
  std::unique_ptr<kivotest::PluginHttp> plugins;
  std::shared_ptr<platform::MemoryLogWriter> log;
  std::vector<std::string> systemLines;
  std::vector<std::string> seen;
  std::vector<int32_t> changeTypes;
};

TEST_F(AppModelAccountTest, WithoutASavedAccountTheStartIsAGuestLoginThatAnnouncesOneUserChange) {
  AppModel& app = start();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
  EXPECT_EQ(app.privateStorage(), nullptr);
  EXPECT_EQ(changeTypes, (std::vector<int32_t>{2}));
  EXPECT_EQ(app.lastLoginType(), 2);
  // The community store is open for the guest.
  EXPECT_TRUE(CommunityMessageModel::sharedObject().hasStorage());

  AuthModel::sharedObject().anonymousLogin();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification, 2));
  EXPECT_EQ(count(kLoggedInUserChangeNotification), 1u);
  EXPECT_TRUE(appIdsOf(kAlice).empty());  // guests do not log in to the mobile link
}

TEST_F(AppModelAccountTest, ASavedAccountMarkedForAutomaticLoginLogsInHiddenOnlineAndAtTheMobileLink) {
  aliceLoggedInBefore();
  ConfigModel().saveHideLoginStatus("alice", true);
  const size_t statusesBefore = imStatuses().size();
  const size_t linkLoginsBefore = appIdsOf(kAlice).size();

  AppModel& app = start();
  EXPECT_NE(app.privateStorage(), nullptr);  // alice's, opened before her login
  ASSERT_TRUE(waitFor(kLoginSucceededNotification));
  EXPECT_EQ(count(kAnonymousLoginSucceededNotification), 0u);
  EXPECT_EQ(count(kLoggedInUserChangeNotification), 0u);
  EXPECT_EQ(app.lastLoggedInUid(), kAlice);
  EXPECT_NE(app.vipFaceModel(), nullptr);
  // The login went out hidden.
  const auto logins = peer.receivedOfType(KvProtos::KvProto::LOGIN_REQ);
  ASSERT_FALSE(logins.empty());
  EXPECT_EQ(logins.back().proto.login_req().username(), "alice");
  EXPECT_EQ(logins.back().proto.login_req().state_detail(), KvProtos::USER_STATE_DETAIL_HIDDEN);
  ASSERT_TRUE(runUntil([&] { return imStatuses().size() > statusesBefore; }));
  EXPECT_EQ(imStatuses().back(), 0);  // online
  ASSERT_TRUE(runUntil([&] { return appIdsOf(kAlice).size() > linkLoginsBefore && onLink(kAlice); }));
  EXPECT_EQ(appIdsOf(kAlice).back(), kAppId);
  // The secret never reaches the log.
  for (const auto& line : log->lines()) EXPECT_EQ(line.find(kAppId), std::string::npos) << line;
}

TEST_F(AppModelAccountTest, AFirstAccountNotMarkedForAutomaticLoginGivesAGuestLoginEvenWhenALaterOneIs) {
  start();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
  login("alice");
  login("bob");
  // Bob logs out: still the first saved account, no longer logging in automatically; alice is second and is.
  AuthModel::sharedObject().logout();
  ASSERT_TRUE(waitFor(kLogoutNotification));
  const auto& saved = AuthModel::sharedObject().accountList();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0]->username(), "bob");
  EXPECT_FALSE(saved[0]->autoLogin().value_or(false));
  EXPECT_TRUE(saved[1]->autoLogin().value_or(false));
  restart();

  start();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
  EXPECT_EQ(count(kLoginSucceededNotification), 0u);
}

TEST_F(AppModelAccountTest, AnotherUidAnnouncesOneUserChangeAndNewVipFacesLogoutGoesOfflineEverywhere) {
  aliceLoggedInBefore();
  AppModel& app = start();
  ASSERT_TRUE(waitFor(kLoginSucceededNotification));
  const auto firstFaces = app.vipFaceModel();
  ASSERT_NE(firstFaces, nullptr);
  EXPECT_EQ(RichTextProviders::sharedObject().vipFaceModel(), firstFaces) << "the smiley panel shows them";
  ASSERT_TRUE(runUntil([&] { return loggedInAtLink(kAlice); }));

  // Logout: IM offline, and the mobile link client logs out.
  const size_t statusesBefore = imStatuses().size();
  AuthModel::sharedObject().logout();
  ASSERT_TRUE(waitFor(kLogoutNotification));
  ASSERT_TRUE(runUntil([&] { return imStatuses().size() > statusesBefore && !onLink(kAlice); }));
  EXPECT_EQ(imStatuses().back(), 2);
  EXPECT_TRUE(log->contains("kivocall client logout"));
  EXPECT_EQ(app.vipFaceModel(), firstFaces);  // kept across logout

  // The same uid again: nothing rebuilt, no user change.
  login("alice");
  EXPECT_EQ(app.vipFaceModel(), firstFaces);
  EXPECT_EQ(count(kLoggedInUserChangeNotification), 0u);
  ASSERT_TRUE(runUntil([&] { return loggedInAtLink(kAlice); }));

  // Another uid: one user change of an account login, and the VIP faces of the new user.
  AuthModel::sharedObject().logout();
  ASSERT_TRUE(waitFor(kLogoutNotification, 2));
  ASSERT_TRUE(runUntil([&] { return !onLink(kAlice); }));
  platform::UserDefaults::standard().setBool(kCallViaWwanAllowedKey, true);
  login("bob");
  EXPECT_EQ(changeTypes, (std::vector<int32_t>{1}));
  // The call model, built at start, hears of the change: calls over mobile data are asked about again.
  EXPECT_EQ(app.callModel(), &CallModel::sharedObject());
  EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(kCallViaWwanAllowedKey));
  EXPECT_EQ(app.lastLoggedInUid(), kBob);
  EXPECT_NE(app.vipFaceModel(), firstFaces);
  EXPECT_EQ(RichTextProviders::sharedObject().vipFaceModel(), app.vipFaceModel());
  ASSERT_TRUE(runUntil([&] { return onLink(kBob); }));
  EXPECT_EQ(appIdsOf(kBob).back(), kAppId);
}

TEST_F(AppModelAccountTest, TheIMLoginAsksTheLiveServiceForTheSubscriptionContentOfTheUser) {
  // Every answer is counted, the guest's too, which may come before the guest login is told.
  size_t answers = 0;
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kNewMySubscribeContentRequestedNotification,
                     [&](const platform::Notification&) { ++answers; });
  AppModel& app = start();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
  ASSERT_NE(app.liveModel(), nullptr);
  size_t imLogins = 0;
  center.addObserver(this, kImLoggedinNotification, [&](const platform::Notification&) { ++imLogins; });
  // The guest's own requests are answered first: one still on its way when the login replaces the guest's
  // models would never be told.
  HTTPCore& guestHttp = app.liveModel()->httpCore();
  ASSERT_TRUE(runUntil([&] { return guestHttp.taskCount() == 0 && answers == subscriptionRequests().size(); }));
  // The IM login's answer waits until the account login's own requests have been answered (an identical
  // request still waiting would take the IM login's in).
  peer.holdType(kImLoginAck);
  login("alice");
  auto settled = [&] {
    const auto asked = subscriptionRequests();
    return !asked.empty() && asked.back().param("fanUid") == std::to_string(kAlice) && answers == asked.size();
  };
  // Settled once no request of the live service waits or runs (one still on its way to the peer is
  // counted as running) and every one the peer got was answered.
  HTTPCore& liveHttp = app.liveModel()->httpCore();
  auto quiet = [&] { return liveHttp.taskCount() == 0 && settled(); };
  auto told = [&] {
    std::string out = std::to_string(liveHttp.taskCount()) + " running or waiting, " + std::to_string(answers) +
                      " answered; asked for fanUid";
    for (const auto& r : subscriptionRequests()) out += " " + r.param("fanUid");
    return out;
  };
  ASSERT_TRUE(runUntil(quiet)) << told();
  const size_t before = subscriptionRequests().size();
  ASSERT_EQ(imLogins, 0u);

  peer.releaseType(kImLoginAck);
  ASSERT_TRUE(runUntil([&] { return imLogins >= 1 && subscriptionRequests().size() > before; }));
  runFor(1);
  ASSERT_TRUE(runUntil([&] { return liveHttp.taskCount() == 0 && answers == subscriptionRequests().size(); }));
  const auto asked = subscriptionRequests();
  // One request per IM login at most (an identical one still waiting takes the next in).
  EXPECT_LE(asked.size(), before + imLogins);
  for (size_t i = before; i < asked.size(); ++i) EXPECT_EQ(asked[i].param("fanUid"), std::to_string(kAlice));
}

TEST_F(AppModelAccountTest, TheShareModelFollowsTheSignedInUidAndAGuestHasNone) {
  AppModel& app = start();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
  EXPECT_EQ(app.weiboShareModel(), nullptr);  // the start's model went with the guest login
  login("alice");
  const auto alices = app.weiboShareModel();
  ASSERT_NE(alices, nullptr);
  EXPECT_EQ(ShareShell::shareModel(), alices.get());
  login("alice");  // the same uid keeps its model
  EXPECT_EQ(app.weiboShareModel(), alices);
  login("bob");
  ASSERT_NE(app.weiboShareModel(), nullptr);
  EXPECT_NE(app.weiboShareModel(), alices);
  EXPECT_EQ(ShareShell::shareModel(), app.weiboShareModel().get());
  // Logout keeps it; a guest login drops it.
  AuthModel::sharedObject().logout();
  ASSERT_TRUE(waitFor(kLogoutNotification));
  EXPECT_NE(app.weiboShareModel(), nullptr);
  const size_t guests = count(kAnonymousLoginSucceededNotification);
  AuthModel::sharedObject().anonymousLogin();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification, guests + 1));
  EXPECT_EQ(app.weiboShareModel(), nullptr);
  EXPECT_EQ(ShareShell::shareModel(), nullptr);
}

TEST_F(AppModelAccountTest, AStartWithASavedAccountMakesItsShareModelBeforeTheLoginAndKeepsIt) {
  aliceLoggedInBefore();
  AppModel& app = start();
  const auto made = app.weiboShareModel();
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(waitFor(kLoginSucceededNotification));
  EXPECT_EQ(app.weiboShareModel(), made);
}

TEST_F(AppModelAccountTest, OnlyTheLoginEventsThatEndTheLoginLogTheMobileLinkClientOut) {
  aliceLoggedInBefore();
  start();
  ASSERT_TRUE(waitFor(kLoginSucceededNotification));
  ASSERT_TRUE(runUntil([&] { return loggedInAtLink(kAlice); }));
  for (int event : {1, 2, 6, 0}) {
    Value::Dictionary info;
    if (event) info[kLoginEventKey] = Value(event);
    platform::NotificationCenter::defaultCenter().post(kLoginEventNotification, nullptr, Value(info));
  }
  runUntilIdle();
  EXPECT_FALSE(log->contains("kivocall client kick"));
  EXPECT_TRUE(onLink(kAlice));

  // The front end logs the account in elsewhere (event 4).
  ASSERT_TRUE(accounts->kick(4, std::nullopt));
  ASSERT_TRUE(runUntil([&] { return log->contains("kivocall client kick") && !onLink(kAlice); }));
}

TEST_F(AppModelAccountTest, TheFrozenAndDisabledEventsLogTheClientOutToo) {
  aliceLoggedInBefore();
  for (int event : {3, 5}) {
    start();
    ASSERT_TRUE(waitFor(kLoginSucceededNotification));
    ASSERT_TRUE(runUntil([&] { return loggedInAtLink(kAlice); }));
    Value::Dictionary info;
    info[kLoginEventKey] = Value(event);
    platform::NotificationCenter::defaultCenter().post(kLoginEventNotification, nullptr, Value(info));
    ASSERT_TRUE(runUntil([&] { return !onLink(kAlice); })) << event;
    EXPECT_TRUE(log->contains("kivocall client kick")) << event;
    log->clear();
    restart();
  }
}

TEST_F(AppModelAccountTest, CommunityNoticesReachAnAccountUserAndTheBadgeSumsTheUnreadCounts) {
  aliceLoggedInBefore();
  start();
  ASSERT_TRUE(waitFor(kLoginSucceededNotification));
  auto& community = CommunityMessageModel::sharedObject();
  ASSERT_TRUE(runUntil([&] { return community.hasStorage() && community.messageArray().size() == 1; }));
  ASSERT_TRUE(im->pushCommunityNotice(77, noticeBody("for alice")));
  ASSERT_TRUE(runUntil([&] { return community.messageArray().size() == 2; }));
  EXPECT_EQ(community.messageArray()[1]->content(), "for alice");
  // The welcome notice and this one are unread; nothing else is.
  ASSERT_TRUE(runUntil([&] { return platform::Application::sharedApplication().applicationIconBadgeNumber() == 2; }));
  EXPECT_EQ(community.unReadMessageCount(), 2);
  EXPECT_EQ(UserListModel::sharedObject()->getUnreadMsgCountForRecentList(), 0);
}

TEST_F(AppModelAccountTest, AnAccountLoginMakesAPluginModelThatAsksForTheDirectoryAGuestLoginMakesNone) {
  offerNews();
  AppModel& app = start();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
  runUntilIdle();
  EXPECT_EQ(app.pluginModel(), nullptr);
  EXPECT_TRUE(plugins->requests().empty());

  login("alice");
  ASSERT_NE(app.pluginModel(), nullptr);
  // The store opens, then the directory is asked for and the enabled plug-in polled at once.
  ASSERT_TRUE(runUntil([&] { return polls(7) == 1; }));
  EXPECT_EQ(directoryRequests(), (std::vector<std::string>{"/plugin/list?uid=10001"}));
  ASSERT_TRUE(runUntil([&] { return app.pluginModel()->pluginMessageList().size() == 1; }));

  // A guest login afterwards leaves the account's model as it is and asks nothing more.
  const auto held = app.pluginModel();
  AuthModel::sharedObject().anonymousLogin();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification, 2));
  EXPECT_EQ(app.pluginModel(), held);
  EXPECT_EQ(directoryRequests().size(), 1u);
}

TEST_F(AppModelAccountTest, ASecondAccountLoginReplacesThePluginModelAndTheOldPollsNoLongerReachTheService) {
  offerNews();
  plugins->setPlugin({9, "Jokes", "", "Jokes", 0, 300});
  // bob has stopped 7 and enabled 9.
  plugins->setSubscription(kBob, 7, 0);
  plugins->setSubscription(kBob, 9, 1);
  AppModel& app = start();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
  login("alice");
  ASSERT_TRUE(runUntil([&] { return polls(7) == 1; }));
  std::weak_ptr<PluginModel> old = app.pluginModel();

  login("bob");
  ASSERT_NE(app.pluginModel(), nullptr);
  EXPECT_TRUE(old.expired());
  ASSERT_TRUE(runUntil([&] { return polls(9) == 1; }));
  EXPECT_EQ(directoryRequests(), (std::vector<std::string>{"/plugin/list?uid=10001", "/plugin/list?uid=10002"}));
  for (size_t step : {2u, 3u}) {
    runFor(300);
    ASSERT_TRUE(runUntil([&] { return polls(9) == step && HTTPCore::sharedObject().taskCount() == 0; })) << step;
    EXPECT_EQ(polls(7), 1u) << step;
  }
}

TEST_F(AppModelAccountTest, LogoutCancelsThePluginPollsAndDropsTheModel) {
  offerNews();
  AppModel& app = start();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
  login("alice");
  ASSERT_TRUE(runUntil([&] { return polls(7) == 1 && HTTPCore::sharedObject().taskCount() == 0; }));
  std::weak_ptr<PluginModel> held = app.pluginModel();

  AuthModel::sharedObject().logout();
  ASSERT_TRUE(waitFor(kLogoutNotification));
  EXPECT_EQ(app.pluginModel(), nullptr);
  EXPECT_TRUE(held.expired());
  runFor(3000);
  // A poll due in that time would have queued its request.
  EXPECT_EQ(HTTPCore::sharedObject().taskCount(), 0u);
  EXPECT_EQ(polls(7), 1u);
}

TEST_F(AppModelAccountTest, TheBadgeAddsThePluginUnreadCountAndFollowsItsChanges) {
  offerNews();
  AppModel& app = start();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
  login("alice");
  // The first newest outline of plug-in 7 is an unread message.
  ASSERT_TRUE(runUntil([&] { return app.pluginModel() && app.pluginModel()->pluginUnreadMessageCount() == 1; }));
  auto others = [] {
    auto userList = UserListModel::sharedObject();
    return (userList ? userList->getUnreadMsgCountForRecentList() : 0) +
           CommunityMessageModel::sharedObject().unReadMessageCount();
  };
  EXPECT_EQ(app.getIconBadgeNumber(), others() + 1);

  // Marked read: the model announces the change and the badge follows.
  auto& application = platform::Application::sharedApplication();
  application.setApplicationIconBadgeNumber(99);
  app.pluginModel()->markOutlineItemAsReadStateForAppId(7);
  EXPECT_EQ(app.pluginModel()->pluginUnreadMessageCount(), 0u);
  EXPECT_EQ(application.applicationIconBadgeNumber(), others());
}

TEST_F(AppModelAccountTest, TheBindPhoneReminderFiresOnceForTheUserStillLoggedIn) {
  start();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
  login("alice");
  auto& defaults = platform::UserDefaults::standard();
  runFor(AppModel::kFirstLoginReminderDelay - 1);
  EXPECT_EQ(count(kDelayedFirstTimeLoginNotification), 0u);
  runFor(2);
  ASSERT_EQ(count(kDelayedFirstTimeLoginNotification), 1u);
  EXPECT_EQ(count("reminder"), 1u);
  EXPECT_EQ(defaults.stringForKey("SHOW_BAND_MOBILE_PHONE_NOTIFY_10001"), "1");
  EXPECT_EQ(defaults.stringForKey("ALREADY_NOTIFY_BAND_MOBILE_PHONE_10001"), "1");
  EXPECT_TRUE(defaults.boolForKey("kUserDefautsKeyEverLoggedInWithUid10001"));
  // The binding notice is a friend-helper tip of the user list: the badge counts it beside the notices.
  auto userList = UserListModel::sharedObject();
  ASSERT_TRUE(userList);
  runFor(UserListModel::kReloadDelaySeconds + 0.1);
  EXPECT_EQ(userList->getFriendHelperTipCount(), 1);
  ASSERT_TRUE(runUntil([&] { return CommunityMessageModel::sharedObject().hasStorage(); }));
  EXPECT_TRUE(runUntil([&] {
    return platform::Application::sharedApplication().applicationIconBadgeNumber() ==
           userList->getUnreadMsgCountForRecentList() + CommunityMessageModel::sharedObject().unReadMessageCount();
  }));
  EXPECT_GE(userList->getUnreadMsgCountForRecentList(), 1);

  // Marked: a later login schedules none that posts again.
  AuthModel::sharedObject().logout();
  ASSERT_TRUE(waitFor(kLogoutNotification));
  login("alice");
  runFor(AppModel::kFirstLoginReminderDelay + 1);
  EXPECT_EQ(count(kDelayedFirstTimeLoginNotification), 1u);
}

TEST_F(AppModelAccountTest, TheReminderDoesNothingAfterAUserChangeOrWithABoundPhone) {
  start();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
  login("alice");
  AuthModel::sharedObject().logout();
  ASSERT_TRUE(waitFor(kLogoutNotification));
  runFor(600);
  // Bob's phone is bound at the service: the login's phone-book answer says so.
  loginServices->phoneBook().bindNumber(kBob, "13700137000");
  login("bob");
  ASSERT_TRUE(runUntil([] { return PhoneBookModel::sharedObject()->getBindPhone() == "13700137000"; }));
  // Alice's reminder finds bob logged in; bob's finds his phone bound.
  runFor(AppModel::kFirstLoginReminderDelay - 599);
  EXPECT_EQ(count(kDelayedFirstTimeLoginNotification), 0u);
  runFor(600);
  EXPECT_EQ(count(kDelayedFirstTimeLoginNotification), 1u);
  EXPECT_EQ(count("reminder"), 0u);
  EXPECT_NE(std::find_if(systemLines.begin(), systemLines.end(),
                         [](const std::string& l) {
                           return l.find("User Already Bind Mobile,Would not notify") != std::string::npos;
                         }),
            systemLines.end());
  EXPECT_FALSE(platform::UserDefaults::standard().hasKey("ALREADY_NOTIFY_BAND_MOBILE_PHONE_10002"));
}

TEST_F(AppModelAccountTest, TheFriendSearchStartsOnlyWhenItsIntervalHasPassedAndContactsExist) {
  start();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
  login("alice");
  AppModel& app = AppModel::sharedObject();
  auto& auth = AuthModel::sharedObject();
  const std::string key = *auth.getUserPrivateKey("PBK_ENABLE");
  auth.setUserPrefer(std::string("1"), key);
  ASSERT_TRUE(runUntil([&] { return accounts->preference(kAlice, key) == std::optional<std::string>("1"); }));
  auto& defaults = platform::UserDefaults::standard();
  size_t answers = 0;
  platform::NotificationCenter::defaultCenter().addObserver(this, kGetUserPreferNotification,
                                                            [&](const platform::Notification&) { ++answers; });
  const auto ask = [&] {
    const size_t before = answers;
    auth.getUserPrefer(key);
    ASSERT_TRUE(runUntil([&] { return answers > before; }));
  };
  const int64_t now = platform::Clock::current().nowSeconds();

  // No contacts: nothing stored, no search.
  ask();
  EXPECT_FALSE(defaults.hasKey("LAST_SEARCH_MOBILE_PHONE_TIME_10001"));
  EXPECT_EQ(app.autoSearchNewFriendByPhone(), nullptr);

  // Contacts read from the address book earlier, kept in the user's file.
  auto contacts = std::make_shared<PhoneBookContacts>();
  auto contact = std::make_shared<PhoneBookContact>();
  contact->setName(std::string("carol"));
  contact->setPhone(std::string("13800138000"));
  contact->setTag(std::string("13800138000"));
  contacts->setPhoneBookArray({contact});
  // The search reads the address book, which the user lets it.
  platform::AddressBook::setAuthorizationStatus(platform::AddressBookAuthorizationStatus::Authorized);
  PhoneBookModel::sharedObject()->setPhoneBookContacts(contacts);
  PhoneBookModel::sharedObject()->saveContactsToFile();
  struct Case {
    int64_t ago;
    const char* logged;  // the wait logged, or nullptr when the search starts
  };
  for (const Case& c : {Case{300, "time to auto search contact 300"}, Case{600, "time to auto search contact 0"},
                        Case{601, nullptr}}) {
    log->clear();
    defaults.setInteger("LAST_SEARCH_MOBILE_PHONE_TIME_10001", now - c.ago);
    ask();
    if (c.logged) {
      EXPECT_TRUE(log->contains(c.logged)) << c.ago;
      EXPECT_EQ(app.autoSearchNewFriendByPhone(), nullptr) << c.ago;
    } else {
      ASSERT_NE(app.autoSearchNewFriendByPhone(), nullptr);
      EXPECT_TRUE(app.autoSearchNewFriendByPhone()->isWatching());
      EXPECT_EQ(defaults.integerForKey("LAST_SEARCH_MOBILE_PHONE_TIME_10001"), now);
    }
  }
}

TEST_F(AppModelAccountTest, OneLocalNotificationAtATimeWithTheSoundOfItsKind) {
  AppModel& app = start();
  auto& application = platform::Application::sharedApplication();
  Value::Dictionary call;
  call[kLocalNotificationTypeKey] = Value("IncomingCallLocalNotification");
  call[kLocalPushNotificationKey] = Value(3);
  app.addLocalPushNotification(std::string("bob calls"), "answer", Value(call));
  auto scheduled = application.scheduledLocalNotifications();
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(scheduled[0].soundName, "call_ring.mp3");
  EXPECT_EQ(scheduled[0].alertBody, "bob calls");
  EXPECT_EQ(scheduled[0].alertAction, "answer");

  // A message received in the background replaces it.
  Value::Dictionary message;
  message["dispText"] = Value("bob: hi");
  platform::NotificationCenter::defaultCenter().post(kImAddLocalPushNotification, nullptr, Value(message));
  scheduled = application.scheduledLocalNotifications();
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(scheduled[0].soundName, "message.wav");
  EXPECT_EQ(scheduled[0].alertBody, "bob: hi");
  EXPECT_EQ(scheduled[0].userInfo[kLocalNotificationTypeKey].asString(), "IMLocalNotification");
  EXPECT_LE(scheduled[0].fireDate, platform::Clock::current().now());
}

// What the entertainment model asks of the shell reaches it through the root: the signed-in user's id and
// nick, the application delegate's online check (here a stand-in navigator) and the error toast.
class OnlineNavigator : public ShellNavigator {
 public:
  void showFriendOrStrangerInfoByUid(uint32_t) override {}
  bool isOnline(bool showMessage) override {
    asked.push_back(showMessage);
    return online;
  }
  bool online = false;
  std::vector<bool> asked;
};

TEST_F(AppModelAccountTest, TheEntertainmentModelSendsAsTheSignedInUserWhenTheShellSaysItIsOnline) {
  kivotest::EntertainmentService service(peer);
  AppModel& app = start();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
  ASSERT_TRUE(app.entModel());
  ASSERT_TRUE(app.giftConfigModel());
  EXPECT_EQ(app.entModel().get(), TransmitCore::sharedObject().delegate());
  login("alice");

  // Without the delegate nothing is online.
  app.entModel()->sendGift(20, kBob, "bob", 1);
  OnlineNavigator navigator;
  ShellNavigator::setCurrent(&navigator);
  app.entModel()->sendGift(20, kBob, "bob", 2);
  EXPECT_EQ(std::vector<bool>{true}, navigator.asked);
  navigator.online = true;
  app.entModel()->sendGift(20, kBob, "bob", 3);
  ShellNavigator::setCurrent(nullptr);
  ASSERT_TRUE(runUntil([&] { return !service.received().empty(); }));
  const auto gift = kivotest::EntertainmentService::readGiftRequest(service.received().back().payload);
  ASSERT_TRUE(gift);
  EXPECT_EQ(3u, gift->count);
  EXPECT_EQ(kAlice, gift->fromUid);
  EXPECT_EQ(app.myNick().value_or(""), gift->fromNickName);
  EXPECT_EQ(1u, service.received().size());

  // A confirmation address that is no web address fails with the error toast over the application window.
  auto window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
  window->makeKeyAndVisible();
  platform::NotificationCenter::defaultCenter().post(
      kKvBConfirmNotification, nullptr,
      Value(Value::Dictionary{{kKvBConfirmUrlKey, Value("file:///etc/passwd?a=1")}}));
  const ToastView* toast = nullptr;
  for (const auto& v : window->subviews())
    if (auto* t = dynamic_cast<const ToastView*>(v.get())) toast = t;
  ASSERT_TRUE(toast);
  EXPECT_EQ("支付失败，请重试！", toast->text());
  EXPECT_EQ(MessageBox::kErrorIcon, toast->iconName());
  window->setHidden(true);
}

// The entertainment model goes before the gift configuration it holds, and lets the core go.
TEST_F(AppModelAccountTest, TheEntertainmentModelsGoWithTheApplicationModel) {
  AppModel& app = start();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
  std::weak_ptr<EntModel> ent = app.entModel();
  std::weak_ptr<GiftConfigModel> gifts = app.giftConfigModel();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  AppModel::resetSharedObject();
  EXPECT_TRUE(ent.expired());
  EXPECT_TRUE(gifts.expired());
  EXPECT_EQ(nullptr, TransmitCore::sharedObject().delegate());
}

}  // namespace
