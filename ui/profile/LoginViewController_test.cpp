// The login screen driven through the screen driver in the launched application, against the loopback
// front end's account and IM services, under the manual clock where time matters: typed and saved-account
// logins, the failure and time-out toasts, the saved-account panel, editing, the hidden-login flag and its
// click statistic, leaving as a guest, the hidden back button and the hand-over of failed-login reports.
#include "ui/profile/LoginViewController.h"
#include "ui/profile/ProfileLayouts.h"

#include <gtest/gtest.h>

#include "platform/device/Reachability.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Alerts.h"
#include "testing/support/profile/ProfileScreenTestSupport.h"
#include "ui/shell/ConfigModel.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"

namespace {

using KvProtos::KvProto;

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

constexpr const char* kHideClick = "0x10000868";

class LoginScreenTest : public profiletest::ProfileScreenTest {
 protected:
  // Opens the login screen through the application delegate's login entry.
  LoginViewController& openLogin() {
    delegate->switchToLoginView();
    driver.settle();
    auto* login = topAs<LoginViewController>();
    EXPECT_NE(login, nullptr);
    return *login;
  }
  void typeLogin(LoginViewController& screen, const std::string& name, const std::string& password) {
    ASSERT_TRUE(driver.clear(screen.userNameField()));
    ASSERT_TRUE(driver.type(screen.userNameField(), name));
    ASSERT_TRUE(driver.clear(screen.passwordField()));
    ASSERT_TRUE(driver.type(screen.passwordField(), password));
  }
  bool tapLogin(LoginViewController& screen) { return driver.tap(screen.loginButton_.get()); }
  std::vector<KvProtos::LoginReq> loginRequests() const {
    std::vector<KvProtos::LoginReq> out;
    for (const auto& r : peer.receivedOfType(KvProto::LOGIN_REQ)) out.push_back(r.proto.login_req());
    return out;
  }
  bool waitLoginRequests(size_t n) {
    return runUntil([&] { return loginRequests().size() >= n; });
  }
  const ImSeen& lastPreLogin() const {
    for (auto it = imSeen.rbegin(); it != imSeen.rend(); ++it)
      if (it->name == kPreLoginNotification) return *it;
    return imSeen.front();
  }
  bool loginScreenOnTop() const { return topAs<LoginViewController>() != nullptr; }
  bool waitClosed() {
    return runUntil([&] { return !loginScreenOnTop(); }, std::chrono::seconds(10));
  }
  size_t hideClicks() { return clicksOf(kHideClick); }
  bool waitHideClicks(size_t n) { return waitClicksOf(kHideClick, n); }
  bool hiddenFlag(const std::string& name) {
    return AppModel::sharedObject().configModel()->getHideStatusByUsername(name).value_or(false);
  }
  platform::TableViewCell* panelRow(LoginViewController& screen, int row) {
    return screen.selectUserTable()->cellForRowAtIndexPath(platform::IndexPath::forRow(row, 0));
  }

};

TEST_F(LoginScreenTest, WithoutSavedAccountsTheFieldsAreEmptyAndThePanelNeverOpens) {
  launch();
  auto& screen = openLogin();
  EXPECT_EQ(screen.userNameField()->text(), "");
  EXPECT_EQ(screen.passwordField()->text(), "");
  EXPECT_FALSE(screen.checkBox()->isSelected());
  ASSERT_TRUE(driver.tap(screen.selectUserButton_.get()));
  driver.settle();
  EXPECT_TRUE(screen.selectUserPanel()->isHidden());
  shot("empty");
  // An empty field is refused with its toast.
  ASSERT_TRUE(tapLogin(screen));
  EXPECT_TRUE(toastShown("请输入用户名和密码！"));
  EXPECT_TRUE(loginRequests().empty());
}

TEST_F(LoginScreenTest, ATypedLoginSendsTheDigestWithTheChosenHiddenFlagAndTheIMLoginClosesTheScreen) {
  launch();
  auto& screen = openLogin();
  const size_t preLogins = imCount(kPreLoginNotification);
  typeLogin(screen, "alice", "password");
  ASSERT_TRUE(driver.tap(screen.checkBox()));
  ASSERT_TRUE(screen.checkBox()->isSelected());
  // The front end holds its answer while the waiting view shows.
  frontend->setAnswerLogins(false);
  ASSERT_TRUE(tapLogin(screen));
  EXPECT_TRUE(waiting());
  EXPECT_EQ(waitingText(), "正在登录");
  EXPECT_TRUE(screen.isLoginTimerRunning());
  ASSERT_EQ(imCount(kPreLoginNotification), preLogins + 1);
  EXPECT_EQ(lastPreLogin().info[kPreLoginMethodKey].asInt(), 1);
  shot("waiting");
  ASSERT_TRUE(waitLoginRequests(1));
  const auto request = loginRequests().front();
  EXPECT_EQ(request.username(), "alice");
  EXPECT_EQ(request.password(), HashUtils::sha1HexString("password"));
  EXPECT_EQ(request.state_detail(), KvProtos::USER_STATE_DETAIL_HIDDEN);
  EXPECT_TRUE(hiddenFlag("alice"));
  driver.settle();
  EXPECT_TRUE(waiting());
  // The front end answers the login as the client sends it again on a new connection.
  frontend->setAnswerLogins(true);
  for (const auto& s : peer.sessions())
    if (s.open) peer.closeSession(s.id);
  ASSERT_TRUE(runUntil([&] { return !link().isConnected(); }));
  runFor(1);
  ASSERT_TRUE(waitClosed());
  driver.settle();
  EXPECT_FALSE(waiting());
  // The held login and its replay: the IM login completes with the IM id stored right after its notice, so
  // nothing logs in again.
  EXPECT_EQ(loginRequests().size(), 2u);
  EXPECT_EQ(stackSize(), 1u);
  EXPECT_EQ(AppModel::sharedObject().authModel()->loginType(), LoginTypeUser);
  EXPECT_FALSE(log->contains(HashUtils::sha1HexString("password")));
  // The box ticked once is reported once, with that login.
  EXPECT_TRUE(waitHideClicks(1)) << allClicks();

  // The next login from a new screen (the saved account with its stored digest) reports nothing more.
  auto& again = openLogin();
  EXPECT_EQ(again.userNameField()->text(), "alice");
  EXPECT_EQ(again.passwordField()->text(), LoginViewController::kStoredPasswordMask);
  EXPECT_TRUE(again.checkBox()->isSelected());
  const size_t before = loginRequests().size();
  ASSERT_TRUE(tapLogin(again));
  ASSERT_TRUE(waitLoginRequests(before + 1));
  EXPECT_EQ(loginRequests()[before].password(), HashUtils::sha1HexString("password"));
  ASSERT_TRUE(waitClosed());
  EXPECT_EQ(hideClicks(), 1u);
  EXPECT_EQ(allClicks(), 1u);
}

TEST_F(LoginScreenTest, EachFailureCodeShowsItsToastAndTheScreenStays) {
  launch();
  auto& screen = openLogin();
  for (int code : {3, 4, 5, 6, 7, 10, 11, 12}) {
    SCOPED_TRACE(code);
    frontend->queueLoginResults({code});
    const size_t requests = loginRequests().size();
    typeLogin(screen, "alice", "password");
    ASSERT_TRUE(tapLogin(screen));
    ASSERT_TRUE(waitLoginRequests(requests + 1));
    const std::string text = L("LoginResult_" + std::to_string(code));
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(runUntil([&] { return toastShown(text); }));
    driver.settle();
    EXPECT_TRUE(loginScreenOnTop());
    EXPECT_EQ(stackSize(), 2u);  // the delegate pushed no second login screen
    EXPECT_EQ(toasts().size(), 1u) << ::testing::PrintToString(toasts());
    EXPECT_FALSE(waiting());
    EXPECT_FALSE(screen.isLoginTimerRunning());
    clearToasts();
  }
}

TEST_F(LoginScreenTest, NoAnswerWithinFifteenSecondsShowsTheTimeOutAndALaterSuccessStillClosesTheScreen) {
  launch();
  auto& screen = openLogin();
  frontend->setAnswerLogins(false);
  typeLogin(screen, "alice", "password");
  ASSERT_TRUE(tapLogin(screen));
  ASSERT_TRUE(waitLoginRequests(1));
  runFor(LoginViewController::kLoginTimeout - 0.5);
  EXPECT_TRUE(toasts().empty());
  runFor(1);
  EXPECT_TRUE(toastShown("登录超时"));
  EXPECT_FALSE(waiting());
  EXPECT_TRUE(loginScreenOnTop());

  // The request was not withdrawn: once the front end answers the replayed login, the screen closes.
  frontend->setAnswerLogins(true);
  for (const auto& s : peer.sessions())
    if (s.open) peer.closeSession(s.id);
  ASSERT_TRUE(runUntil([&] { return !link().isConnected(); }));
  runFor(1);
  ASSERT_TRUE(waitClosed());
  EXPECT_EQ(AppModel::sharedObject().authModel()->loginType(), LoginTypeUser);
}

TEST_F(LoginScreenTest, WithoutNetworkTheTimeOutSaysSo) {
  launch();
  auto& screen = openLogin();
  frontend->setAnswerLogins(false);
  typeLogin(screen, "alice", "password");
  ASSERT_TRUE(tapLogin(screen));
  ASSERT_TRUE(waitLoginRequests(1));
  platform::Reachability::setNetwork(platform::Reachability::Network::None);
  runFor(LoginViewController::kLoginTimeout + 1);
  EXPECT_TRUE(toastShown(L("NetWorkUnAvailable")));
  EXPECT_FALSE(toastShown("登录超时"));
  // And a login without network is refused before anything is sent.
  clearToasts();
  ASSERT_TRUE(tapLogin(screen));
  EXPECT_TRUE(toastShown("没有找到可用网络，请检查网络连接"));
  EXPECT_EQ(loginRequests().size(), 1u);
}

TEST_F(LoginScreenTest, TheMobileNumberOfAPhoneRegisteredAccountLogsInWithItsUserName) {
  kivotest::PeerAccount phone;
  phone.username = "13900139000";
  phone.digest = HashUtils::sha1HexString("phonepw");
  phone.uid = 10009;
  phone.passport = "13900139000kivo";
  phone.mobile = "13900139000";
  frontend->addAccount(phone);
  im->addUser({10009, 101009, "phone", {}, {}});
  launch();
  saveAccount("13900139000", "phonepw");
  auto saved = AppModel::sharedObject().authModel()->accountList().front();
  ASSERT_TRUE(saved->isPhoneRegister().value_or(false));
  const std::string username = saved->username().value_or("");
  ASSERT_NE(username, "13900139000");

  auto& screen = openLogin();
  EXPECT_EQ(screen.userNameField()->text(), "13900139000");  // its display name
  // The field still shows the stored password: the stored digest goes with the account's user name.
  const size_t before = loginRequests().size();
  ASSERT_TRUE(tapLogin(screen));
  ASSERT_TRUE(waitLoginRequests(before + 1));
  EXPECT_EQ(loginRequests()[before].username(), username);
  EXPECT_EQ(loginRequests()[before].password(), HashUtils::sha1HexString("phonepw"));
  ASSERT_TRUE(waitClosed());

  // Typed again with the password typed: the same user name, the typed password's digest.
  auto& typed = openLogin();
  typeLogin(typed, "13900139000", "phonepw");
  const size_t next = loginRequests().size();
  ASSERT_TRUE(tapLogin(typed));
  ASSERT_TRUE(waitLoginRequests(next + 1));
  EXPECT_EQ(loginRequests()[next].username(), username);
  EXPECT_EQ(loginRequests()[next].password(), HashUtils::sha1HexString("phonepw"));
  ASSERT_TRUE(waitClosed());
}

TEST_F(LoginScreenTest, EditingTheNameEmptiesThePasswordClearsTheBoxAndEndingTheEditLoadsTheNamesFlag) {
  launch();
  saveAccount("alice", "password");
  AppModel::sharedObject().configModel()->saveHideLoginStatus("alice", true);
  auto& screen = openLogin();
  ASSERT_EQ(screen.userNameField()->text(), "alice");
  ASSERT_TRUE(screen.checkBox()->isSelected());
  ASSERT_TRUE(screen.hashedPassword());

  ASSERT_TRUE(driver.type(screen.userNameField(), "x"));
  EXPECT_EQ(screen.userNameField()->text(), "alicex");
  EXPECT_EQ(screen.passwordField()->text(), "");
  EXPECT_FALSE(screen.hashedPassword());
  EXPECT_FALSE(screen.checkBox()->isSelected());
  screen.userNameField()->resignFirstResponder();
  EXPECT_FALSE(screen.checkBox()->isSelected());  // "alicex" has no flag

  ASSERT_TRUE(driver.tap(screen.userNameField()));
  ASSERT_TRUE(driver.backspace(screen.userNameField()));
  EXPECT_FALSE(screen.checkBox()->isSelected());
  screen.userNameField()->resignFirstResponder();
  EXPECT_TRUE(screen.checkBox()->isSelected());  // "alice" is hidden

  // Editing the password alone forgets the stored digest too.
  auto& other = openLogin();
  ASSERT_TRUE(other.hashedPassword());
  ASSERT_TRUE(driver.tap(other.passwordField()));
  ASSERT_TRUE(driver.backspace(other.passwordField()));
  EXPECT_FALSE(other.hashedPassword());
}

TEST_F(LoginScreenTest, ThePanelListsTheEightMostRecentAccountsWithBackgroundsByPositionAndTheCurrentOneMarked) {
  std::vector<std::string> names;
  for (int i = 0; i < 9; ++i) {
    kivotest::PeerAccount a;
    a.username = "user" + std::to_string(i);
    a.digest = HashUtils::sha1HexString("pw" + std::to_string(i));
    a.uid = 20000 + i;
    a.passport = a.username;
    frontend->addAccount(a);
    im->addUser({a.uid, 120000u + i, a.username, {}, {}});
    names.push_back(a.username);
  }
  launch();
  for (int i = 0; i < 9; ++i) saveAccount(names[i], "pw" + std::to_string(i));
  auto& screen = openLogin();
  // A refused login of user3 leaves it the current account.
  frontend->queueLoginResults({3});
  typeLogin(screen, "user3", "pw3");
  ASSERT_TRUE(tapLogin(screen));
  ASSERT_TRUE(runUntil([&] { return toastShown(L("LoginResult_3")); }));
  auto current = AppModel::sharedObject().authModel()->username();
  ASSERT_EQ(current, "user3");
  driver.settle();
  ASSERT_TRUE(driver.tap(screen.selectUserButton_.get())) << driver.lastError();
  driver.settle();
  ASSERT_FALSE(screen.selectUserPanel()->isHidden());
  auto* table = screen.selectUserTable();
  ASSERT_EQ(table->numberOfRowsInSection(0), 8);
  // Most recent first: the refused user3 moved to the head.
  const auto accounts = AppModel::sharedObject().authModel()->accountList();
  ASSERT_EQ(accounts.size(), 9u);
  EXPECT_EQ(accounts[0]->username(), "user3");
  EXPECT_EQ(accounts[8]->username(), "user0");
  for (int row = 0; row < 8; ++row) {
    ASSERT_TRUE(driver.scrollToRow(table, platform::IndexPath::forRow(row, 0)));
    auto* cell = panelRow(screen, row);
    ASSERT_NE(cell, nullptr);
    const char* expected = row == 0 ? "bg_login_selectuser_top.png"
                                    : row == 7 ? "bg_login_selectuser_bottom.png" : "bg_login_selectuser_mid.png";
    EXPECT_EQ(cell->backgroundView()->accessibilityLabel(), expected) << row;
    const std::string name = accounts[row]->username().value_or("");
    EXPECT_EQ(cell->textLabel()->text(), name) << row;
    const bool isCurrent = name == *current;
    EXPECT_EQ(cell->accessoryType == platform::TableViewCellAccessoryType::Checkmark, isCurrent) << row;
  }
  ASSERT_TRUE(driver.scrollToRow(table, platform::IndexPath::forRow(0, 0)));
  clearToasts();
  shot("panel");
}

TEST_F(LoginScreenTest, RowBackgroundsFollowTheNumberOfAccounts) {
  struct Case {
    size_t accounts, row;
    const char* background;
  };
  const Case cases[] = {
      {1, 0, "bg_login_selectuser_line.png"},   {2, 0, "bg_login_selectuser_top.png"},
      {2, 1, "bg_login_selectuser_bottom.png"}, {3, 1, "bg_login_selectuser_mid.png"},
      {12, 6, "bg_login_selectuser_mid.png"},   {12, 7, "bg_login_selectuser_bottom.png"},
  };
  for (const auto& c : cases) EXPECT_STREQ(selectUserRowBackground(c.accounts, c.row), c.background) << c.accounts << "/" << c.row;
}

TEST_F(LoginScreenTest, ChoosingASavedAccountLogsInWithItsDigestAndKeepsTheBoxForTheSameAccount) {
  launch();
  saveAccount("alice", "password");
  saveAccount("bob", "bobpass");
  AppModel::sharedObject().configModel()->saveHideLoginStatus("alice", true);
  auto& screen = openLogin();
  ASSERT_EQ(screen.userNameField()->text(), "bob");
  EXPECT_FALSE(screen.checkBox()->isSelected());

  // alice, refused once: her flag is loaded and sent; the screen stays.
  frontend->queueLoginResults({3});
  ASSERT_TRUE(driver.tap(screen.selectUserButton_.get()));
  driver.settle();
  ASSERT_TRUE(driver.tapRow(screen.selectUserTable(), platform::IndexPath::forRow(1, 0)));
  EXPECT_TRUE(screen.selectUserPanel()->isHidden());
  EXPECT_EQ(screen.userNameField()->text(), "alice");
  EXPECT_TRUE(screen.checkBox()->isSelected());
  ASSERT_TRUE(waitLoginRequests(1));
  EXPECT_EQ(loginRequests()[0].username(), "alice");
  EXPECT_EQ(loginRequests()[0].password(), HashUtils::sha1HexString("password"));
  ASSERT_TRUE(runUntil([&] { return toastShown(L("LoginResult_3")); }));
  clearToasts();

  // The user unticks the box and chooses alice again: the box is kept, and the flag saved with it.
  ASSERT_TRUE(driver.tap(screen.checkBox()));
  ASSERT_FALSE(screen.checkBox()->isSelected());
  ASSERT_TRUE(driver.tap(screen.selectUserButton_.get()));
  driver.settle();
  ASSERT_TRUE(driver.tapRow(screen.selectUserTable(), platform::IndexPath::forRow(0, 0)));
  EXPECT_FALSE(screen.checkBox()->isSelected());
  EXPECT_FALSE(hiddenFlag("alice"));
  ASSERT_TRUE(waitLoginRequests(2));
  EXPECT_NE(loginRequests()[1].state_detail(), KvProtos::USER_STATE_DETAIL_HIDDEN);
  ASSERT_TRUE(waitClosed());
  // No click statistic on this road.
  EXPECT_EQ(hideClicks(), 0u);
}

TEST_F(LoginScreenTest, DeletingTheAccountInTheFieldEmptiesTheFieldsAndDeletingTheLastClosesThePanel) {
  launch();
  saveAccount("alice", "password");
  saveAccount("bob", "bobpass");
  auto& screen = openLogin();
  ASSERT_EQ(screen.userNameField()->text(), "bob");
  ASSERT_TRUE(driver.tap(screen.selectUserButton_.get()));
  driver.settle();
  auto* table = screen.selectUserTable();
  EXPECT_TRUE(table->isEditing());

  // alice (not in the field): the fields stay.
  ASSERT_TRUE(table->swipeToDelete(platform::IndexPath::forRow(1, 0)));
  ASSERT_TRUE(driver.tap("删除"));
  EXPECT_EQ(table->numberOfRowsInSection(0), 1);
  EXPECT_EQ(screen.userNameField()->text(), "bob");
  EXPECT_FALSE(screen.selectUserPanel()->isHidden());

  // bob, the last and in the field: the fields empty and the panel closes.
  ASSERT_TRUE(table->swipeToDelete(platform::IndexPath::forRow(0, 0)));
  ASSERT_TRUE(driver.tap("删除"));
  EXPECT_EQ(screen.userNameField()->text(), "");
  EXPECT_EQ(screen.passwordField()->text(), "");
  EXPECT_TRUE(screen.selectUserPanel()->isHidden());
  EXPECT_TRUE(AppModel::sharedObject().authModel()->accountList().empty());
  ASSERT_TRUE(driver.tap(screen.selectUserButton_.get()));
  EXPECT_TRUE(screen.selectUserPanel()->isHidden());
}

TEST_F(LoginScreenTest, OpeningTheScreenLogsTheAccountOutAndLeavingLogsInAsAGuestAndReportsTheTickedBox) {
  launch();
  saveAccount("alice", "password");
  auto& auth = *AppModel::sharedObject().authModel();
  auth.loginWithExistingUser("alice");
  ASSERT_TRUE(waitFor(kLoginSucceededNotification, 2));
  ASSERT_TRUE(runUntil([&] { return auth.loggedIn(); }));
  const int logouts = frontend->logoutCount();
  auto& screen = openLogin();
  ASSERT_TRUE(runUntil([&] { return frontend->logoutCount() > logouts; }));
  EXPECT_FALSE(auth.loggedIn());

  ASSERT_TRUE(driver.tap(screen.checkBox()));
  const size_t guests = count(kAnonymousLoginSucceededNotification);
  // The back button of the navigation bar.
  auto* item = dynamic_cast<Kivo2NavigationBarButtonItem*>(screen.navigationItem().leftBarButtonItem.get());
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(driver.tap(item->internalView().get()));
  driver.settle();
  EXPECT_FALSE(loginScreenOnTop());
  ASSERT_TRUE(waitFor(kAnonymousLoginSucceededNotification, guests + 1));
  EXPECT_EQ(auth.loginType(), LoginTypeAnonymous);
  EXPECT_TRUE(waitHideClicks(1));
}

TEST_F(LoginScreenTest, TheOtherDeviceSheetOpensTheScreenWithoutBackButtonAndTheSwipeBackIsRefused) {
  launch();
  platform::NotificationCenter::defaultCenter().post(
      kLoginEventNotification, nullptr, platform::Value(platform::Value::Dictionary{{kLoginEventKey, platform::Value(4)}}));
  driver.settle();
  ASSERT_TRUE(driver.clickActionSheetButton("切换账号"));
  driver.settle();
  auto* screen = topAs<LoginViewController>();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->hideBackBtn());
  EXPECT_TRUE(screen->navigationItem().hidesBackButton);
  EXPECT_EQ(screen->navigationItem().leftBarButtonItem, nullptr);
  EXPECT_TRUE(screen->forbiddenRightSlidingBack());
  // A swipe from the left edge does not go back.
  driver.drag(screen->view().get(), 200, 0);
  driver.settle();
  EXPECT_EQ(topAs<LoginViewController>(), screen);
}

TEST_F(LoginScreenTest, WhileALoginScreenExistsItAloneReportsFailuresAndTheDelegateAgainAfterItHasGone) {
  launch();
  auto fail = [] {
    platform::NotificationCenter::defaultCenter().post(
        kLoginFailedNotification, nullptr, platform::Value(platform::Value::Dictionary{{kLoginResultKey, platform::Value(5)}}));
  };
  {
    openLogin();
    fail();
    driver.settle();
    EXPECT_EQ(toasts().size(), 1u) << ::testing::PrintToString(toasts());
    EXPECT_EQ(stackSize(), 2u);
    clearToasts();
    delegate->popViewController(nullptr, false);
    driver.settle();
  }
  ASSERT_EQ(stackSize(), 1u);
  fail();
  driver.settle();
  EXPECT_TRUE(toastShown(L("LoginResult_5")));
  // The delegate's own report opens a login screen.
  EXPECT_TRUE(loginScreenOnTop());
}

}  // namespace
