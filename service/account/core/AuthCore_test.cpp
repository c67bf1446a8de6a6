#include "service/account/core/AuthCore.h"

#include "service/link/NetworkInfo.h"
#include "testing/support/service/account/core/AccountTestSupport.h"

namespace accounttest {
namespace {

using KvProtos::KvProto;

class AuthCoreTest : public AccountTest {
 protected:
  AuthCore& core() { return model().authCore(); }
  size_t loginRequests() { return peer.receivedOfType(KvProto::LOGIN_REQ).size(); }
  // Waits for the front end's answer to make the client close the link.
  bool waitForClientClose() {
    return runUntil([this] { return link().state() == kProtoLinkStateIdle; });
  }
};

TEST_F(AuthCoreTest, FirstLoginCarriesNoSessionAndTheSwitches) {
  CoreStorage::sharedObject().setSupportQun(true);
  loginAlice();
  auto req = requests(KvProto::LOGIN_REQ).at(0).login_req();
  EXPECT_EQ("alice", req.username());
  EXPECT_EQ(HashUtils::sha1HexString("password"), req.password());
  EXPECT_FALSE(req.has_uid());
  EXPECT_FALSE(req.has_cookie());
  EXPECT_FALSE(req.has_cookie_key_version());
  EXPECT_EQ("davudar,w", req.from());
  EXPECT_EQ("proxy_proto_5_0", req.protocol_version());
  EXPECT_FALSE(req.has_push_id());
  EXPECT_TRUE(req.ignore_buddy_list());  // IM off asks the front end to leave the buddy list out
  EXPECT_TRUE(req.support_group());
  EXPECT_FALSE(req.support_social_notice());
  EXPECT_TRUE(req.support_video());  // an account login always turns video on
  EXPECT_FALSE(req.has_state_detail());
  EXPECT_EQ("1.0.0", req.app_version());

  // Every login answer brings the proxy configuration query.
  auto config = requests(KvProto::CLIENT_CONFIG_REQ).at(0).client_config_req();
  EXPECT_TRUE(config.has_want_sp_numbers());
  EXPECT_FALSE(config.want_sp_numbers());
  EXPECT_TRUE(config.want_a() && config.want_b() && config.want_c() && config.want_d() && config.want_e());
  EXPECT_FALSE(config.has_want_f() || config.has_want_g());
}

TEST_F(AuthCoreTest, HiddenLoginAndImSwitch) {
  CoreStorage::sharedObject().setLoginHide(true);
  CoreStorage::sharedObject().setSupportIm(true);
  loginAlice();
  auto req = requests(KvProto::LOGIN_REQ).at(0).login_req();
  EXPECT_EQ(KvProtos::USER_STATE_DETAIL_HIDDEN, req.state_detail());
  EXPECT_FALSE(req.ignore_buddy_list());
}

TEST_F(AuthCoreTest, LoginResultsFillTheSharedState) {
  loginAlice();
  auto auth = CoreStorage::sharedObject().authStorage();
  EXPECT_TRUE(CoreStorage::sharedObject().loggedIn());
  EXPECT_EQ(kAliceUid, auth->uid());
  auto cookie = auth->cookie();
  ASSERT_TRUE(cookie);
  EXPECT_EQ("cookie:10001:", std::string(cookie->begin(), cookie->end()).substr(0, 13));
  EXPECT_EQ(7u, auth->cookieKeyVersion());
  EXPECT_EQ("alice_pp", auth->passport());
  EXPECT_EQ((AuthStorage::List{"http://img1.kv/img/get.php", "nopath"}), auth->imageDownloadProxies());
  EXPECT_EQ((AuthStorage::List{"http://pic.kv/d.php?", "http://pic2.kv/d.php?"}),
            auth->pictureDownloadProxies());
  EXPECT_TRUE(auth->voiceUploadProxies().empty());
  // An address without "/" gives no portrait address.
  EXPECT_EQ((AuthStorage::List{"http://img1.kv/img/download_portrait.php?url="}),
            auth->portraitDownloadProxies());
  EXPECT_EQ((AuthStorage::List{"http://img1.kv/up/upload_portrait.php"}), auth->portraitUploadProxies());
  EXPECT_EQ((AuthStorage::List{"http://rec.kv/up"}), auth->recordUploadProxies());
  EXPECT_EQ((AuthStorage::List{"http://rec.kv/down"}), auth->recordDownloadProxies());
  EXPECT_EQ("vipkey", auth->vipEmotionDecodeKey());
  EXPECT_EQ((AuthStorage::List{"http://vip.kv/"}), auth->vipEmotionProxies());
  EXPECT_EQ((AuthStorage::List{"http://gal.kv/up"}), auth->galleryUploadUrl());
  EXPECT_EQ((AuthStorage::List{"http://gal.kv/down"}), auth->galleryDownloadUrl());
  EXPECT_TRUE(auth->galleryRemoveUrl().empty());

  // Secrets stay out of the log.
  ASSERT_TRUE(auth->password());
  for (const auto& line : log->lines()) {
    EXPECT_EQ(std::string::npos, line.find(*auth->password())) << line;
    EXPECT_EQ(std::string::npos, line.find("cookie:10001")) << line;
  }
}

TEST_F(AuthCoreTest, SecretsStayOutOfTheLogAtEveryLevel) {
  struct DebugLevel {
    DebugLevel() { platform::Logger::setMinimumLevel(platform::LogLevel::Debug); }
    ~DebugLevel() { platform::Logger::setMinimumLevel(platform::LogLevel::Info); }
  } debug;
  loginAlice();
  dropLink();
  runFor(0.5);
  ASSERT_TRUE(waitFor(kLoginSucceededNotification, 2));  // the re-login carries uid and cookie
  auto auth = CoreStorage::sharedObject().authStorage();
  ASSERT_TRUE(auth->password() && auth->cookie() && auth->passport());
  const auto cookieBytes = *auth->cookie();
  const std::string cookie(cookieBytes.begin(), cookieBytes.end());
  const auto lines = log->lines();
  EXPECT_FALSE(lines.empty());
  for (const auto& line : lines) {
    EXPECT_EQ(std::string::npos, line.find(*auth->password())) << line;
    EXPECT_EQ(std::string::npos, line.find("cookie:10001")) << line;
    EXPECT_EQ(std::string::npos, line.find(cookie)) << line;
    EXPECT_EQ(std::string::npos, line.find(*auth->passport())) << line;
  }
}

TEST_F(AuthCoreTest, LoginStateIsAnnouncedOncePerChange) {
  loginAlice();
  EXPECT_EQ(1u, count(kLoginStateNotification));
  EXPECT_TRUE(last(kLoginStateNotification)->info[kLoginStateLoggedinKey].asBool());
  core().setLoggedIn(true);
  core().notifyLoginStateChange();
  EXPECT_EQ(1u, count(kLoginStateNotification));
  core().setLoggedIn(false);
  core().setLoggedIn(false);
  EXPECT_EQ(2u, count(kLoginStateNotification));
  EXPECT_FALSE(last(kLoginStateNotification)->info[kLoginStateLoggedinKey].asBool());
}

TEST_F(AuthCoreTest, ReloginHalfASecondAfterTheLinkDrops) {
  loginAlice();
  model().updatePushId("<0a1b 2c3d>");  // sent at once while signed in
  ASSERT_TRUE(runUntil([&] { return frontend->pushIds().size() == 1; }));
  EXPECT_EQ("0a1b2c3d", frontend->pushIds()[0]);
  auto cookie = *CoreStorage::sharedObject().authStorage()->cookie();

  dropLink();
  EXPECT_FALSE(model().loggedIn());
  runFor(0.49);
  EXPECT_EQ(kProtoLinkStateIdle, link().state());
  runFor(0.01);
  EXPECT_NE(kProtoLinkStateIdle, link().state());
  ASSERT_TRUE(waitForRequests(KvProto::LOGIN_REQ, 2));
  auto req = requests(KvProto::LOGIN_REQ).at(1).login_req();
  EXPECT_EQ("alice", req.username());
  EXPECT_EQ(HashUtils::sha1HexString("password"), req.password());
  EXPECT_EQ(kAliceUid, req.uid());
  EXPECT_EQ(std::string(cookie.begin(), cookie.end()), req.cookie());
  EXPECT_EQ(7, req.cookie_key_version());
  EXPECT_EQ("0a1b2c3d", req.push_id());
  ASSERT_TRUE(waitFor(kLoginSucceededNotification, 2));
  EXPECT_TRUE(model().loggedIn());
}

TEST_F(AuthCoreTest, NetworkChangesReconnectOnlyWhileARequestWaits) {
  loginAlice();
  platform::Reachability::setNetwork(platform::Reachability::Network::Cellular);
  ASSERT_TRUE(waitForRequests(KvProto::LOGIN_REQ, 2));
  auto req = requests(KvProto::LOGIN_REQ).at(1).login_req();
  EXPECT_EQ(kAliceUid, req.uid());
  EXPECT_EQ("davudar,2", req.from());
  ASSERT_TRUE(waitFor(kLoginSucceededNotification, 2));

  // Losing the network only closes the link.
  platform::Reachability::setNetwork(platform::Reachability::Network::None);
  ASSERT_TRUE(runUntil([this] { return link().state() == kProtoLinkStateIdle; }));
  runFor(30);
  EXPECT_EQ(kProtoLinkStateIdle, link().state());
  EXPECT_EQ(2u, loginRequests());
}

TEST_F(AuthCoreTest, AMoveToAnotherNetworkOfTheSameKindSignsInAgain) {
  loginAlice();
  const size_t sessions = peer.sessions().size();
  // Still Wi-Fi, but another network: the state notice repeats state 1, and the link is opened anew.
  platform::Reachability::setNetworkFlags(platform::kReachabilityReachable | platform::kReachabilityIsDirect);
  ASSERT_TRUE(waitForRequests(KvProto::LOGIN_REQ, 2));
  EXPECT_GT(peer.sessions().size(), sessions);
  auto req = requests(KvProto::LOGIN_REQ).at(1).login_req();
  EXPECT_EQ(kAliceUid, req.uid());
  EXPECT_EQ("davudar,w", req.from());
  ASSERT_TRUE(waitFor(kLoginSucceededNotification, 2));
  EXPECT_TRUE(model().loggedIn());
}

TEST_F(AuthCoreTest, WithoutANetworkTheLoginWaitsForIt) {
  platform::Reachability::setNetwork(platform::Reachability::Network::None);
  model().login("alice", "password");
  runFor(10);
  EXPECT_EQ(kProtoLinkStateIdle, link().state());
  EXPECT_EQ(AuthCore::PendingLogin, core().pendingRequestType());
  platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
  ASSERT_TRUE(waitFor(kLoginSucceededNotification));
  EXPECT_EQ(1u, loginRequests());
}

TEST_F(AuthCoreTest, RetriedResultsBackOffUpToABound) {
  // Results the core retries without telling the model: each retry waits twice as long, at most 60 s.
  frontend->queueLoginResults({8, 1, 9, 2, 13 - 12, 8, 8, 8});
  model().login("alice", "password");
  const double gaps[] = {1, 2, 4, 8, 16, 32, 60, 60};
  for (size_t i = 0; i < std::size(gaps); ++i) {
    ASSERT_TRUE(waitForRequests(KvProto::LOGIN_REQ, i + 1));
    ASSERT_TRUE(waitForClientClose()) << i;
    // A retry that came stays in its key exchange until the check has seen it.
    peer.holdType(KvProto::EXCHANGE_KEY_ACK);
    runFor(gaps[i] - 0.01);
    ASSERT_EQ(kProtoLinkStateIdle, link().state()) << "retry " << i << " came early";
    runFor(0.01);
    ASSERT_NE(kProtoLinkStateIdle, link().state()) << "retry " << i << " did not come";
    peer.releaseType(KvProto::EXCHANGE_KEY_ACK);
  }
  ASSERT_TRUE(waitFor(kLoginSucceededNotification));
  EXPECT_EQ(9u, loginRequests());
  EXPECT_EQ(0u, count(kLoginFailedNotification));

  // After a success the next drop reconnects after half a second again.
  dropLink();
  runFor(0.5);
  EXPECT_NE(kProtoLinkStateIdle, link().state());
}

TEST_F(AuthCoreTest, AFailedServerSelectionRetriesAfterFiveSeconds) {
  // Nothing listens on the port: every probe fails and the link gives up after 6 + 15 s.
  AuthModel::sharedObject().setHostName("127.0.0.1", {1});
  AuthModel::sharedObject().login("alice", "password");
  EXPECT_EQ(kProtoLinkStateConnectingHost, link().state());
  runFor(6);
  EXPECT_EQ(kProtoLinkStateConnectingFallback, link().state());
  runFor(15);
  EXPECT_EQ(kProtoLinkStateIdle, link().state());
  runFor(4.99);
  EXPECT_EQ(kProtoLinkStateIdle, link().state());
  runFor(0.01);
  EXPECT_EQ(kProtoLinkStateConnectingHost, link().state());
}

TEST_F(AuthCoreTest, AStateNoticeOfAnotherLinkOnlyClearsTheFlag) {
  loginAlice();
  auto other = std::make_shared<ProtoLink>("127.0.0.1", std::vector<uint16_t>{1},
                                           std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1});
  platform::Value info;
  info.set(kProtoLinkStateConnectedKey, false);
  platform::NotificationCenter::defaultCenter().post(kProtoLinkStateNotification, other, info);
  EXPECT_FALSE(model().loggedIn());
  runFor(2);
  EXPECT_TRUE(link().isConnected());
  EXPECT_EQ(1u, loginRequests());
}

TEST_F(AuthCoreTest, TicketClientOpensUnderTheRightName) {
  struct Case {
    const char* typed;
    const char* username;
    const char* passport;
    std::optional<std::string> identity;
    const char* expected;
  } cases[] = {
      {"carol", "carol", "CAROL", std::nullopt, "carol"},  // same name in other case: the name as typed
      {"dave", "dave", "dave_pp", std::nullopt, "dave_pp"},
      {"erin", "erin", "erin_pp", std::string("akra-erin"), "akra-erin"},
  };
  uint32_t uid = 20000;
  for (const auto& c : cases) {
    kivotest::PeerAccount a;
    a.username = c.username;
    a.digest = HashUtils::sha1HexString("pw");
    a.uid = ++uid;
    a.passport = c.passport;
    a.ticketUsername = c.identity;
    frontend->addAccount(a);
  }
  size_t successes = 0;
  for (const auto& c : cases) {
    std::optional<std::string> opened;
    core().setTicketClientFactory([&](const std::optional<platform::Bytes>& ticket,
                                      const std::optional<std::string>& name,
                                      const std::optional<std::string>& digest) {
      opened = name;
      return defaultTicketClientFactory()(ticket, name, digest);
    });
    model().login(c.typed, "pw");
    ASSERT_TRUE(waitFor(kLoginSucceededNotification, ++successes));
    EXPECT_EQ(c.expected, opened);
    // The blob opened: the web token is accepted by the key-distribution side.
    auto token = model().webToken();
    ASSERT_TRUE(token) << c.typed;
    std::string why;
    auto checked = frontend->checkToken(c.expected, *token, &why);
    ASSERT_TRUE(checked) << why;
    EXPECT_EQ("5060", checked->service);
  }
}

TEST_F(AuthCoreTest, ATicketClientThatCannotBeMadeIsLogged) {
  core().setTicketClientFactory([](const auto&, const auto&, const auto&) { return nullptr; });
  loginAlice();
  EXPECT_FALSE(core().hasTicketClient());
  EXPECT_FALSE(model().webToken());
  EXPECT_TRUE(log->contains("init auth parser failed"));
}

TEST_F(AuthCoreTest, ALoginWithoutTicketHasNoTokens) {
  kivotest::PeerAccount a;
  a.username = "frank";
  a.digest = HashUtils::sha1HexString("pw");
  a.uid = 30001;
  a.passport = "frank";
  a.withTicket = false;
  frontend->addAccount(a);
  model().login("frank", "pw");
  ASSERT_TRUE(waitFor(kLoginSucceededNotification));
  EXPECT_FALSE(core().hasTicketClient());
  EXPECT_FALSE(model().tokenForAppId("5060", std::nullopt));
}

}  // namespace
}  // namespace accounttest
