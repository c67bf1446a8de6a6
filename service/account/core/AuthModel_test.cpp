#include "service/account/core/AuthModel.h"

#include "platform/core/Dispatch.h"
#include "platform/device/Application.h"
#include "platform/device/DeviceInfo.h"
#include "platform/device/InterfaceAddresses.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "testing/support/service/account/core/AccountTestSupport.h"

namespace accounttest {
namespace {

using KvProtos::KvProto;

std::string accountStorePath() { return platform::Paths::cachesDirectory() + "/dbs/public.db"; }

std::shared_ptr<LoggedInAccount> savedAccount(uint32_t uid, const std::string& name,
                                              const std::string& password, bool autoLogin, double lastLogin) {
  auto a = std::make_shared<LoggedInAccount>();
  a->setUid(uid);
  a->setUsername(name);
  a->setPassword(HashUtils::sha1HexString(password));
  a->setAutoLogin(autoLogin);
  a->setNeedSetPassword(false);
  a->setLastLoginTime(platform::Date::dateWithTimeIntervalSince1970(lastLogin));
  return a;
}

class AuthModelTest : public AccountTest {
 protected:
  // Accounts an earlier run saved, written before the model loads them.
  void seed(const std::vector<std::shared_ptr<LoggedInAccount>>& accounts) {
    ASSERT_TRUE(platform::Paths::ensureDirectory(platform::Paths::cachesDirectory() + "/dbs/"));
    AuthDBStorage store(accountStorePath());
    for (const auto& a : accounts) store.saveAccount(a);
    store.loggedInAccoutList();  // waits for the saves
  }
  // What the store holds once the model's writes are done.
  AuthDBStorage::AccountList stored() {
    platform::DispatchQueue::drainAll();
    AuthDBStorage store(accountStorePath());
    return store.loggedInAccoutList();
  }
  size_t loginRequests() { return peer.receivedOfType(KvProto::LOGIN_REQ).size(); }
};

TEST_F(AuthModelTest, LoginSucceedsAndSavesTheAccount) {
  loginAlice();
  // The logged-in state is announced before the model's own notification.
  ASSERT_GE(seen.size(), 2u);
  std::vector<std::string> order;
  for (const auto& s : seen) {
    if (s.name == kLoginStateNotification || s.name == kLoginSucceededNotification) order.push_back(s.name);
  }
  EXPECT_EQ((std::vector<std::string>{kLoginStateNotification, kLoginSucceededNotification}), order);
  EXPECT_EQ(LoginTypeUser, model().loginType());
  EXPECT_EQ("alice", model().username());
  EXPECT_EQ("alice_pp", model().passport());
  EXPECT_EQ(kAliceUid, model().myUid());

  ASSERT_EQ(1u, model().accountList().size());
  auto a = model().accountList()[0];
  EXPECT_EQ(kAliceUid, a->uid());
  EXPECT_EQ(HashUtils::sha1HexString("password"), a->password());
  EXPECT_EQ(true, a->autoLogin());
  EXPECT_EQ(false, a->needSetPassword());
  EXPECT_EQ(platform::Date::now(), a->lastLoginTime());

  auto rows = stored();
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("alice", rows[0]->username());
  EXPECT_EQ("alice_pp", rows[0]->passport());
  EXPECT_EQ(HashUtils::sha1HexString("password"), rows[0]->password());
  EXPECT_EQ(true, rows[0]->autoLogin());
}

TEST_F(AuthModelTest, AKickStopsTheAutomaticRelogin) {
  loginAlice();
  ASSERT_TRUE(frontend->kick(4, std::string("signed in on another phone")));
  ASSERT_TRUE(waitFor(kLoginEventNotification));
  const Seen* event = last(kLoginEventNotification);
  EXPECT_EQ(4, event->info[kLoginEventKey].asInt());
  EXPECT_EQ("signed in on another phone", event->info[kLoginEventKickNoteKey].asString());
  EXPECT_EQ(LoginTypeInvalid, model().loginType());
  EXPECT_FALSE(model().loggedIn());
  EXPECT_EQ(false, model().accountList()[0]->autoLogin());
  EXPECT_TRUE(link().isConnected());  // the link stays open

  dropLink();
  runFor(60);
  EXPECT_EQ(1u, loginRequests());
  EXPECT_EQ(kProtoLinkStateIdle, link().state());
  // Coming back to the foreground does not sign the kicked account in either.
  platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillEnterForegroundNotification);
  EXPECT_FALSE(model().tryRelogin());
  EXPECT_TRUE(log->contains("relogin failed because login type is LoginTypeInvalid"));
  runFor(5);
  EXPECT_EQ(kProtoLinkStateIdle, link().state());
  EXPECT_EQ(false, stored().at(0)->autoLogin());
}

TEST_F(AuthModelTest, AKickWithoutNoteHasNoNoteKey) {
  loginAlice();
  ASSERT_TRUE(frontend->kick(3, std::nullopt));
  ASSERT_TRUE(waitFor(kLoginEventNotification));
  EXPECT_EQ(3, last(kLoginEventNotification)->info[kLoginEventKey].asInt());
  EXPECT_FALSE(last(kLoginEventNotification)->info.has(kLoginEventKickNoteKey));
}

TEST_F(AuthModelTest, LogoutClearsThePushIdFirstAndEndsTheSession) {
  loginAlice();
  model().logout();
  EXPECT_EQ(1u, count(kLogoutNotification));
  EXPECT_EQ(LoginTypeInvalid, model().loginType());
  EXPECT_EQ(0u, CoreStorage::sharedObject().authStorage()->uid());
  EXPECT_EQ(false, model().accountList()[0]->autoLogin());
  ASSERT_TRUE(waitForRequests(KvProto::LOGOUT_REQ, 1));
  std::vector<int> tail;
  for (const auto& r : peer.received()) {
    if (r.proto.type() == KvProto::UPDATE_PUSH_ID_EVENT || r.proto.type() == KvProto::LOGOUT_REQ) {
      tail.push_back(r.proto.type());
    }
  }
  EXPECT_EQ((std::vector<int>{KvProto::UPDATE_PUSH_ID_EVENT, KvProto::LOGOUT_REQ}), tail);
  EXPECT_EQ("", requests(KvProto::UPDATE_PUSH_ID_EVENT).back().update_push_id_event().push_id());

  dropLink();
  runFor(30);
  EXPECT_EQ(1u, loginRequests());
  EXPECT_EQ(false, stored().at(0)->autoLogin());
}

TEST_F(AuthModelTest, ALogoutCancelsTheReconnectQueuedBeforeIt) {
  loginAlice();
  dropLink();  // a reconnect is now due in half a second
  model().logout();
  runFor(10);
  EXPECT_EQ(kProtoLinkStateIdle, link().state());
  EXPECT_EQ(1u, loginRequests());
}

// A login answer the front end still had on its way when the session ended: a success must not sign the
// user in again, a retried result must not reopen the link.
struct LateAnswer {
  const char* name;
  int result;  // what the held answer says
  bool kick;   // the session ends by a login event instead of a logout
};

class LateLoginAnswerTest : public AuthModelTest, public ::testing::WithParamInterface<LateAnswer> {};

TEST_P(LateLoginAnswerTest, IsIgnoredAndNothingReconnects) {
  const LateAnswer& c = GetParam();
  if (c.result != 0) frontend->queueLoginResults({c.result});
  peer.holdType(KvProto::LOGIN_ACK);
  model().login("alice", "password");
  ASSERT_TRUE(waitForRequests(KvProto::LOGIN_REQ, 1));  // answered, and held
  if (c.kick) {
    ASSERT_TRUE(frontend->kick(4, std::nullopt));
    ASSERT_TRUE(waitFor(kLoginEventNotification));
  } else {
    model().logout();
    ASSERT_TRUE(waitForRequests(KvProto::LOGOUT_REQ, 1));
  }
  const size_t sessions = peer.sessions().size();
  auto session = peer.latestKeyedSession();
  ASSERT_TRUE(session);

  peer.releaseType(KvProto::LOGIN_ACK);
  // The client answers a heartbeat sent after the login answer only once it has read that answer.
  ASSERT_TRUE(peer.sendHeartBeat(*session, 77));
  ASSERT_TRUE(runUntil([&] {
    for (const auto& r : peer.receivedOfType(KvProto::HEART_BEAT_ACK))
      if (r.proto.heart_beat_ack().number() == 77) return true;
    return false;
  }));
  runFor(120);

  EXPECT_FALSE(model().loggedIn());
  EXPECT_EQ(LoginTypeInvalid, model().loginType());
  EXPECT_EQ(0u, count(kLoginSucceededNotification));
  EXPECT_EQ(0u, count(kLoginFailedNotification));
  for (const auto& s : seen) {
    if (s.name == kLoginStateNotification) {
      EXPECT_FALSE(s.info[kLoginStateLoggedinKey].asBool());
    }
  }
  EXPECT_EQ(0u, CoreStorage::sharedObject().authStorage()->uid());
  EXPECT_TRUE(model().accountList().empty());
  EXPECT_TRUE(stored().empty());
  // No configuration query, no new connection, no second login.
  EXPECT_TRUE(requests(KvProto::CLIENT_CONFIG_REQ).empty());
  EXPECT_TRUE(link().isConnected());
  EXPECT_EQ(sessions, peer.sessions().size());
  EXPECT_EQ(1u, loginRequests());
}

INSTANTIATE_TEST_SUITE_P(AfterTheSessionEnded, LateLoginAnswerTest,
                         ::testing::Values(LateAnswer{"SuccessAfterLogout", 0, false},
                                           LateAnswer{"RetriedResultAfterLogout", 8, false},
                                           LateAnswer{"SuccessAfterKick", 0, true},
                                           LateAnswer{"RetriedResultAfterKick", 8, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthModelTest, GuestLogin) {
  model().anonymousLogin();
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification));
  EXPECT_EQ(LoginTypeAnonymous, model().loginType());
  EXPECT_TRUE(model().loggedIn());
  EXPECT_GE(CoreStorage::sharedObject().authStorage()->uid(), 0x70000000u);
  auto req = requests(KvProto::GUEST_LOGIN_REQ).at(0).guest_login_req();
  EXPECT_EQ("davudar,w", req.from());
  EXPECT_EQ("proxy_proto_5_0", req.protocol_version());
  EXPECT_EQ("1.0.0", req.app_version());
  EXPECT_FALSE(req.support_social_notice());
  EXPECT_FALSE(req.has_number());
  EXPECT_TRUE(model().accountList().empty());                          // guests are not saved
  EXPECT_FALSE(peer.waitForType(KvProto::CLIENT_CONFIG_REQ, 1, 100));  // only account logins ask for proxies

  // Logging out of a guest session does nothing at all.
  model().logout();
  EXPECT_EQ(0u, count(kLogoutNotification));
  EXPECT_EQ(LoginTypeAnonymous, model().loginType());

  // A dropped guest session signs in again as a guest.
  dropLink();
  runFor(0.5);
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification, 2));
  EXPECT_EQ(2u, requests(KvProto::GUEST_LOGIN_REQ).size());
  EXPECT_EQ(0u, loginRequests());
}

TEST_F(AuthModelTest, GuestLoginFailures) {
  frontend->queueGuestLoginResults({1, 5});
  model().anonymousLogin();
  ASSERT_TRUE(waitForRequests(KvProto::GUEST_LOGIN_REQ, 1));
  ASSERT_TRUE(runUntil([this] { return link().state() == kProtoLinkStateIdle; }));
  runFor(1);  // result 1 is retried after the back-off
  ASSERT_TRUE(waitFor(kAnonymousLoginFailedNotification));
  EXPECT_EQ(5, last(kAnonymousLoginFailedNotification)->info[kLoginResultKey].asInt());
  runFor(30);
  EXPECT_EQ(2u, requests(KvProto::GUEST_LOGIN_REQ).size());
}

TEST_F(AuthModelTest, FinalFailuresReachTheModelAndTurnAutomaticLoginOff) {
  loginAlice();
  const int finals[] = {3, 4, 5, 6, 7, 10, 11, 12};
  size_t n = 0;
  for (int result : finals) {
    frontend->queueLoginResults({result});
    model().login("alice", "password");
    ASSERT_TRUE(waitFor(kLoginFailedNotification, ++n)) << result;
    EXPECT_EQ(result, last(kLoginFailedNotification)->info[kLoginResultKey].asInt());
  }
  auto failedAt = platform::Date::now();
  runFor(30);  // none of them is retried
  EXPECT_EQ(1u + std::size(finals), loginRequests());
  auto a = model().accountList().at(0);
  EXPECT_EQ(false, a->autoLogin());
  EXPECT_EQ(failedAt, a->lastLoginTime());
  EXPECT_EQ(false, stored().at(0)->autoLogin());
  EXPECT_FALSE(model().tryRelogin());
}

TEST_F(AuthModelTest, AFailedLoginOfAnUnsavedNameChangesNoRecord) {
  loginAlice();
  model().login("bob", "whatever");  // the front end knows no bob
  ASSERT_TRUE(waitFor(kLoginFailedNotification));
  EXPECT_EQ(4, last(kLoginFailedNotification)->info[kLoginResultKey].asInt());
  ASSERT_EQ(1u, model().accountList().size());
  EXPECT_EQ(true, model().accountList()[0]->autoLogin());

  model().login("alice", "wrong");
  ASSERT_TRUE(waitFor(kLoginFailedNotification, 2));
  EXPECT_EQ(3, last(kLoginFailedNotification)->info[kLoginResultKey].asInt());
  EXPECT_EQ(false, model().accountList()[0]->autoLogin());
}

TEST_F(AuthModelTest, ANameInOtherLetterCaseUpdatesTheSavedRecord) {
  seed({savedAccount(kAliceUid, "alice", "password", true, 100)});
  model().login("ALICE", "password");
  ASSERT_TRUE(waitFor(kLoginSucceededNotification));
  ASSERT_EQ(1u, model().accountList().size());
  EXPECT_EQ("ALICE", model().accountList()[0]->username());
  auto rows = stored();
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("ALICE", rows[0]->username());
}

TEST_F(AuthModelTest, SavedAccountsSignInAgain) {
  seed({savedAccount(kAliceUid, "alice", "password", true, 200), savedAccount(42, "old", "x", false, 100)});
  platform::Reachability::setNetwork(platform::Reachability::Network::None);
  // Before any login the uid is the first saved account's, as it signs in by itself.
  EXPECT_EQ(kAliceUid, model().myUid());
  EXPECT_EQ("PBK_ENABLE_10001", model().getUserPrivateKey("PBK_ENABLE"));
  EXPECT_FALSE(model().tryRelogin());  // nothing was started yet
  model().reloginWithCurrentUser();
  EXPECT_TRUE(log->contains("relogin using first found account"));
  platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
  ASSERT_TRUE(waitFor(kLoginSucceededNotification));
  EXPECT_EQ("alice", requests(KvProto::LOGIN_REQ).at(0).login_req().username());
}

TEST_F(AuthModelTest, TryReloginRefusalsAndTheSavedAccountPath) {
  seed({savedAccount(kAliceUid, "alice", "password", true, 200)});
  loginAlice();
  EXPECT_FALSE(model().tryRelogin());
  EXPECT_TRUE(log->contains("try to relogin but already logged in"));
  dropLink();
  // Signed out by the drop, still a user login: the first saved account signs in again.
  EXPECT_TRUE(model().tryRelogin());
  ASSERT_TRUE(waitFor(kLoginSucceededNotification, 2));
}

TEST_F(AuthModelTest, MyUidFallsBackToTheSavedAccounts) {
  platform::Reachability::setNetwork(platform::Reachability::Network::None);
  EXPECT_EQ(0u, model().myUid());
  EXPECT_FALSE(model().getUserPrivateKey("k"));
  EXPECT_TRUE(log->contains("Get user private key failed, public key: k, uid: 0"));
  EXPECT_FALSE(model().isPhoneRegister());
  EXPECT_FALSE(model().mobile());
}

TEST_F(AuthModelTest, MyUidOfASavedAccountWithoutAutomaticLogin) {
  seed({savedAccount(7, "first", "x", false, 300), savedAccount(8, "second", "y", true, 200)});
  platform::Reachability::setNetwork(platform::Reachability::Network::None);
  EXPECT_EQ(0u, model().myUid());
  model().loginWithExistingUser("SECOND");  // found without regard to case
  EXPECT_EQ("second", model().username());
  EXPECT_EQ(HashUtils::sha1HexString("y"), model().authCore().digestedPassword());
  EXPECT_EQ(8u, model().myUid());  // the saved account of the current user name
  model().loginWithExistingUser("nobody");
  EXPECT_EQ("second", model().username());
}

TEST_F(AuthModelTest, SavedAccountLookupAndRemoval) {
  seed({savedAccount(7, "Seven", "x", true, 300), savedAccount(8, "eight", "y", true, 200)});
  platform::Reachability::setNetwork(platform::Reachability::Network::None);
  EXPECT_EQ("Seven", model().locateAccount(7)->username());
  EXPECT_FALSE(model().locateAccount(9));
  EXPECT_EQ(7u, model().locateAccountForUserName("seven")->uid());
  EXPECT_FALSE(model().locateAccountForUserName("nine"));

  EXPECT_FALSE(model().removeAccount(std::make_shared<LoggedInAccount>()));  // no uid
  EXPECT_EQ(2u, model().accountList().size());
  auto byUid = std::make_shared<LoggedInAccount>();
  byUid->setUid(7);
  EXPECT_TRUE(model().removeAccount(byUid));
  ASSERT_EQ(1u, model().accountList().size());
  EXPECT_EQ(8u, model().accountList()[0]->uid());
  auto rows = stored();
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(8u, rows[0]->uid());
}

TEST_F(AuthModelTest, UpdateMyInfoKeepsGenderAndPortrait) {
  auto withPortrait = savedAccount(7, "seven", "x", true, 300);
  auto portrait = std::make_shared<RemoteFile>();
  portrait->setRemoteUrl("http://old/p.jpg");
  withPortrait->setPortrait(portrait);
  seed({withPortrait, savedAccount(8, "eight", "y", true, 200)});
  platform::Reachability::setNetwork(platform::Reachability::Network::None);

  UserInfo info;
  info.setUid(7);
  info.setGender(1);
  auto newPortrait = std::make_shared<RemoteFile>();
  newPortrait->setRemoteUrl("http://new/p.jpg");
  info.setPortrait(newPortrait);
  model().updateMyInfo(info);
  info.setUid(8);
  model().updateMyInfo(info);  // no portrait record: only the gender is kept
  auto rows = stored();
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(1, rows[0]->gender());
  EXPECT_EQ("http://new/p.jpg", rows[0]->portrait()->remoteUrl());
  EXPECT_EQ(1, rows[1]->gender());
  EXPECT_FALSE(rows[1]->portrait());
}

TEST_F(AuthModelTest, PushIdIsTheBareHexOfTheDeviceToken) {
  platform::Reachability::setNetwork(platform::Reachability::Network::None);
  model().updatePushId("<0a1b2c3d 4e5f6a7b>");
  EXPECT_EQ("0a1b2c3d4e5f6a7b", CoreStorage::sharedObject().authStorage()->pushId());
  model().updatePushId(std::nullopt);
  EXPECT_FALSE(CoreStorage::sharedObject().authStorage()->pushId());
}

TEST_F(AuthModelTest, ThePushIdIsCarriedIntoTheNextAccountLoginOnly) {
  platform::Reachability::setNetwork(platform::Reachability::Network::None);
  model().updatePushId("<abcd>");
  model().login("alice", "password");
  EXPECT_EQ("abcd", CoreStorage::sharedObject().authStorage()->pushId());
  model().anonymousLogin();
  EXPECT_FALSE(CoreStorage::sharedObject().authStorage()->pushId());
}

// One-key registration by text message, then the first password.

class RegistrationTest : public AuthModelTest {
 protected:
  void SetUp() override {
    AuthModelTest::SetUp();
    platform::DeviceInfo::currentDevice().setSubscriberCellularProvider(
        platform::Carrier{"中国移动", "460", "00", "cn", true});
    platform::InterfaceAddress en0;
    en0.name = "en0";
    en0.family = platform::InterfaceAddress::Family::Link;
    en0.linkType = platform::InterfaceAddress::kLinkTypeEthernet;
    en0.address = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    platform::InterfaceAddresses::setOverride(std::vector<platform::InterfaceAddress>{en0});
  }

  std::string expectedText() {
    return "Kivo 021122334455 " + std::to_string(clock().nowSeconds()) + " (请勿修改此短信)";
  }

  // Asks for the SP number and sends the registration text; answers the composer's text.
  std::string sendRegistrationText(
      platform::MessageComposeResult outcome = platform::MessageComposeResult::Sent) {
    EXPECT_TRUE(model().queryRegisterSpNumber());
    EXPECT_TRUE(waitFor(kRegisterSpNumberQueriedNotification));
    EXPECT_EQ("1069000", last(kRegisterSpNumberQueriedNotification)->info[kRegisterSpNumberKey].asString());
    EXPECT_TRUE(model().registerPhoneUser(std::make_shared<platform::Object>(), "1069000"));
    auto composers = platform::SmsComposer::presentedComposers();
    EXPECT_EQ(1u, composers.size());
    if (composers.empty()) return "";
    EXPECT_EQ(std::vector<std::string>{"1069000"}, composers[0]->recipients());
    std::string body = composers[0]->body();
    EXPECT_EQ(expectedText(), body);
    composers[0]->finish(outcome);
    runUntilIdle();
    EXPECT_TRUE(platform::SmsComposer::presentedComposers().empty());
    return body;
  }
};

TEST_F(RegistrationTest, RegisterSignInAndSetThePassword) {
  std::string body = sendRegistrationText();
  EXPECT_EQ(1u, count(kPhoneUserRegisteredSMSSentNotification));
  ASSERT_TRUE(frontend->receiveRegistrationText("1069000", body, "13800138000"));
  std::string stamp = std::to_string(clock().nowSeconds());

  runFor(5.9);
  EXPECT_TRUE(requests(KvProto::QUERY_USER_PASS_REQ).empty());
  runFor(0.1);
  ASSERT_TRUE(waitFor(kPhoneUserRegisteredNotification));
  auto req = requests(KvProto::QUERY_USER_PASS_REQ).at(0).query_user_pass_req();
  EXPECT_EQ("021122334455", req.device_id());
  EXPECT_EQ(stamp, req.register_time());
  EXPECT_EQ("1069000", req.sp_number());
  EXPECT_EQ(KvProtos::QueryUserPassReq::PLATFROM_THIS_CLIENT, req.platform());
  EXPECT_EQ("46000", req.carrier_code());
  const Seen* result = last(kPhoneUserRegisteredNotification);
  EXPECT_EQ(0, result->info[kPhoneUserRegisteredResultKey].asInt());
  EXPECT_EQ("13800138000", result->info[kPhoneUserRegisteredUsernameKey].asString());

  auto record = model().accountList().at(0);
  auto server = frontend->account("13800138000");
  ASSERT_TRUE(server);
  EXPECT_EQ("13800138000", record->username());
  EXPECT_EQ(server->digest, record->password());  // the clear password never stays
  EXPECT_EQ(false, record->autoLogin());
  EXPECT_EQ(true, record->needSetPassword());
  EXPECT_EQ(true, record->isPhoneRegister());
  EXPECT_EQ("13800138000", record->mobile());
  EXPECT_TRUE(model().isPhoneRegister());
  EXPECT_TRUE(stored().empty());  // kept in memory until the login saves it

  // The answer settled the text: no time-out follows.
  runFor(100);
  EXPECT_EQ(1u, count(kPhoneUserRegisteredNotification));
  EXPECT_EQ(1u, requests(KvProto::QUERY_USER_PASS_REQ).size());

  model().loginWithExistingUser("13800138000");
  ASSERT_TRUE(waitFor(kLoginSucceededNotification));
  EXPECT_EQ(server->uid, model().myUid());
  auto rows = stored();
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(server->uid, rows[0]->uid());
  EXPECT_EQ("13800138000kivo", rows[0]->passport());
  EXPECT_EQ(true, rows[0]->needSetPassword());

  // The first password, then a change with a wrong code.
  std::string digest = HashUtils::sha1HexString("new secret");
  model().changePassword(digest, "13800138000", "verify", 0x0100007F);
  ASSERT_TRUE(waitFor(kChangePasswordAckNotification));
  EXPECT_EQ(0, last(kChangePasswordAckNotification)->info[kChangePasswordResultKey].asInt());
  auto change = requests(KvProto::CHANGE_PASSWORD_REQ).at(0).change_password_req();
  EXPECT_EQ(digest, change.new_password());
  EXPECT_EQ("13800138000", change.mobile());
  EXPECT_EQ("verify", change.verify_code());
  EXPECT_EQ(0x0100007Fu, change.lan_ip());
  EXPECT_EQ(digest, frontend->account("13800138000")->digest);
  EXPECT_EQ(digest, model().accountList()[0]->password());
  EXPECT_EQ(false, model().accountList()[0]->needSetPassword());
  EXPECT_EQ(digest, stored().at(0)->password());

  model().changePassword(HashUtils::sha1HexString("other"), "13800138000", "wrong", 0);
  ASSERT_TRUE(waitFor(kChangePasswordAckNotification, 2));
  EXPECT_EQ(2, last(kChangePasswordAckNotification)->info[kChangePasswordResultKey].asInt());
  EXPECT_EQ(digest, model().accountList()[0]->password());
  EXPECT_EQ(digest, stored().at(0)->password());
}

TEST_F(RegistrationTest, ARegistrationDoesNotOverwriteTheSignedInAccount) {
  loginAlice();
  std::string body = sendRegistrationText();
  ASSERT_TRUE(frontend->receiveRegistrationText("1069000", body, "13900139000"));
  runFor(6);
  ASSERT_TRUE(waitFor(kPhoneUserRegisteredNotification));
  ASSERT_EQ(2u, model().accountList().size());
  EXPECT_EQ("13900139000", model().accountList()[0]->username());
  EXPECT_FALSE(model().accountList()[0]->uid());
  EXPECT_EQ("alice", model().accountList()[1]->username());
  EXPECT_EQ(HashUtils::sha1HexString("password"), model().accountList()[1]->password());
}

TEST_F(RegistrationTest, CancellingTheTextEndsTheRegistration) {
  sendRegistrationText(platform::MessageComposeResult::Cancelled);
  ASSERT_EQ(1u, count(kPhoneUserRegisteredNotification));
  EXPECT_EQ(1, last(kPhoneUserRegisteredNotification)->info[kPhoneUserRegisteredResultKey].asInt());
  EXPECT_EQ("", last(kPhoneUserRegisteredNotification)->info[kPhoneUserRegisteredUsernameKey].asString());
  runFor(100);
  EXPECT_TRUE(requests(KvProto::QUERY_USER_PASS_REQ).empty());
  EXPECT_EQ(1u, count(kPhoneUserRegisteredNotification));
  EXPECT_EQ(0u, count(kPhoneUserRegisteredSMSSentNotification));
}

TEST_F(RegistrationTest, ATextThatFailsEndsTheRegistration) {
  sendRegistrationText(platform::MessageComposeResult::Failed);
  EXPECT_EQ(2, last(kPhoneUserRegisteredNotification)->info[kPhoneUserRegisteredResultKey].asInt());
  EXPECT_TRUE(log->contains("Failed to send the register text message"));
}

TEST_F(RegistrationTest, AFrontEndFailureIsResultThree) {
  sendRegistrationText();  // the text never reaches the front end
  runFor(6);
  ASSERT_TRUE(waitFor(kPhoneUserRegisteredNotification));
  EXPECT_EQ(3, last(kPhoneUserRegisteredNotification)->info[kPhoneUserRegisteredResultKey].asInt());
  runFor(100);
  EXPECT_EQ(1u, count(kPhoneUserRegisteredNotification));
}

TEST_F(RegistrationTest, NoAnswerTimesOutAfterNinetySeconds) {
  peer.dropType(KvProto::QUERY_USER_PASS_ACK);
  sendRegistrationText();
  runFor(6);
  ASSERT_TRUE(waitForRequests(KvProto::QUERY_USER_PASS_REQ, 1));
  runFor(83.9);
  EXPECT_EQ(0u, count(kPhoneUserRegisteredNotification));
  runFor(0.1);
  ASSERT_EQ(1u, count(kPhoneUserRegisteredNotification));
  EXPECT_EQ(4, last(kPhoneUserRegisteredNotification)->info[kPhoneUserRegisteredResultKey].asInt());
  EXPECT_EQ(1u, requests(KvProto::QUERY_USER_PASS_REQ).size());  // a single query per text
}

TEST_F(RegistrationTest, RefusalsBeforeTheComposer) {
  EXPECT_FALSE(model().registerPhoneUser(nullptr, "1069000"));
  EXPECT_TRUE(log->contains("Invalid view controller for registering the phone user"));
  EXPECT_FALSE(model().registerPhoneUser(std::make_shared<platform::Object>(), ""));
  EXPECT_TRUE(log->contains("Invalid register sp number:"));
  platform::SmsComposer::setCanSendText(false);
  EXPECT_FALSE(model().queryRegisterSpNumber());
  EXPECT_TRUE(log->contains("Cannot send text message from this device"));
  EXPECT_TRUE(platform::SmsComposer::presentedComposers().empty());
  EXPECT_TRUE(seen.empty());
}

TEST_F(RegistrationTest, WithoutASimTheSpNumberIsEmpty) {
  platform::DeviceInfo::currentDevice().setSubscriberCellularProvider(std::nullopt);
  EXPECT_TRUE(model().queryRegisterSpNumber());
  ASSERT_TRUE(waitFor(kRegisterSpNumberQueriedNotification));
  EXPECT_EQ("", last(kRegisterSpNumberQueriedNotification)->info[kRegisterSpNumberKey].asString());
  EXPECT_TRUE(log->contains("Invalid carrier type:3"));
  EXPECT_TRUE(requests(KvProto::CLIENT_CONFIG_REQ).at(0).client_config_req().want_sp_numbers());
}

// Preferences kept at the front end and mirrored in the user defaults.

TEST_F(AuthModelTest, PreferencesRoundTrip) {
  loginAlice();
  auto key = model().getUserPrivateKey("PBK_ENABLE");
  ASSERT_EQ("PBK_ENABLE_10001", key);
  auto& defaults = platform::UserDefaults::standard();

  model().setUserPrefer("1", key);
  ASSERT_TRUE(waitFor(kSetUserPreferNotification));
  EXPECT_EQ(0, last(kSetUserPreferNotification)->info[kSetUserPreferParamResult].asInt());
  EXPECT_EQ(*key, last(kSetUserPreferNotification)->info[kSetUserPreferParamKey].asString());
  EXPECT_EQ("1", defaults.stringForKey(*key));
  EXPECT_EQ("1", frontend->preference(kAliceUid, *key));

  defaults.removeObject(*key);
  model().getUserPrefer(key);
  ASSERT_TRUE(waitFor(kGetUserPreferNotification));
  EXPECT_EQ(0, last(kGetUserPreferNotification)->info[kGetUserPreferParamResult].asInt());
  EXPECT_EQ("1", model().getCachedUserPrefer(*key));

  // A refused set reaches the observers translated and leaves the defaults alone.
  frontend->queueSetPreferResults({3});
  model().setUserPrefer("0", key);
  ASSERT_TRUE(waitFor(kSetUserPreferNotification, 2));
  EXPECT_EQ(4, last(kSetUserPreferNotification)->info[kSetUserPreferParamResult].asInt());
  EXPECT_EQ("1", model().getCachedUserPrefer(*key));

  // A key the front end has no value for is removed from the defaults.
  defaults.setString("PBK_OTHER_10001", "stale");
  model().getUserPrefer(std::string("PBK_OTHER_10001"));
  ASSERT_TRUE(waitFor(kGetUserPreferNotification, 2));
  EXPECT_EQ(0, last(kGetUserPreferNotification)->info[kGetUserPreferParamResult].asInt());
  EXPECT_FALSE(model().getCachedUserPrefer("PBK_OTHER_10001"));

  frontend->queueGetPreferResults({1});
  model().getUserPrefer(key);
  ASSERT_TRUE(waitFor(kGetUserPreferNotification, 3));
  EXPECT_EQ(2, last(kGetUserPreferNotification)->info[kGetUserPreferParamResult].asInt());
  EXPECT_EQ("1", model().getCachedUserPrefer(*key));

  // Absent keys send nothing.
  size_t sets = requests(KvProto::SET_USER_PREFER_REQ).size();
  model().setUserPrefer("1", std::nullopt);
  model().getUserPrefer(std::nullopt);
  model().setUserPrefer(std::nullopt, key);  // the wrapper drops a set without value
  EXPECT_FALSE(peer.waitForType(KvProto::SET_USER_PREFER_REQ, sets + 1, 100));
}

}  // namespace
}  // namespace accounttest
