// The password change opened from the set-password tip in the launched application, driven through the
// screen driver against the loopback account service: the password rules in their order, the mismatch
// check, the digest sent with the mobile number, the fixed verification code and the local address, the
// result codes, and showing and hiding the passwords.
#include "ui/profile/ChangePasswordController.h"

#include <gtest/gtest.h>

#include "platform/ui/Keyboard.h"
#include "service/im/model/LoginUtils.h"
#include "testing/support/profile/ProfileScreenTestSupport.h"
#include "ui/shell/SetPasswordTipView.h"

namespace {

using KvProtos::KvProto;

constexpr const char* kPhone = "13900139000";

class ChangePasswordTest : public profiletest::ProfileScreenTest {
 protected:
  void SetUp() override {
    ProfileScreenTest::SetUp();
    // A phone-registered account: its passport carries the mobile number.
    kivotest::PeerAccount phone;
    phone.username = kPhone;
    phone.digest = HashUtils::sha1HexString("phonepw");
    phone.uid = 10009;
    phone.passport = std::string(kPhone) + "kivo";
    phone.mobile = kPhone;
    frontend->addAccount(phone);
    im->addUser({10009, 101009, "phone", {}, {}});
  }

  // Signs the phone account in and opens the screen through the set-password tip's button.
  ChangePasswordController& open() {
    auto& auth = *AppModel::sharedObject().authModel();
    auth.login(kPhone, "phonepw");
    EXPECT_TRUE(waitFor(kLoginSucceededNotification));
    EXPECT_TRUE(runUntil([&] { return auth.loggedIn(); }));
    SetPasswordTipView tip;
    tip.setButtonPressed();
    driver.settle();
    auto* screen = topAs<ChangePasswordController>();
    EXPECT_NE(screen, nullptr);
    return *screen;
  }
  void enter(ChangePasswordController& screen, const std::string& first, const std::string& second) {
    screen.passwordTextField->setText(first);
    screen.repeatPasswordTextField->setText(second);
  }
  bool submit(ChangePasswordController& screen) { return driver.tap(screen.submitButton.get()); }
  size_t changeRequests() const { return peer.receivedOfType(KvProto::CHANGE_PASSWORD_REQ).size(); }
};

TEST_F(ChangePasswordTest, EachRuleGivesItsMessageInOrderAndAcceptablePasswordsPass) {
  struct Case {
    const char* password;
    const char* message;  // nullptr: accepted
  };
  const Case cases[] = {
      {"", "密码不能为空"},
      {"abcd5", "密码必须在6－20字符"},
      {"abcdefghij0123456789x", "密码必须在6－20字符"},
      {"中文", "密码必须在6－20字符"},  // the length rule comes first
      {"abc中文def", "密码不能使用中文或全角符号"},
      {"abcdef１", "密码不能使用中文或全角符号"},
      {"123456", "密码不得全部为数字"},  // ascending, but all digits first
      {"111111", "密码不得全部为数字"},
      {"aaaaaa", "密码不得所有字符一样"},
      {"abcdef", "密码不得是顺序字"},
      {"fedcba", nullptr},
      {"abcdeg", nullptr},
      {"abc de", nullptr},
      {"caf\xC3\xA9\xC3\xA9x", nullptr},  // Latin-1 letters
      {"a1b2c3", nullptr},
      {"abcdefghij012345678x", nullptr},  // 20
  };
  for (const auto& c : cases) {
    const auto got = ChangePasswordController::verifyPassword(std::string(c.password));
    if (c.message) EXPECT_EQ(got, std::optional<std::string>(c.message)) << c.password;
    else EXPECT_FALSE(got) << c.password << ": " << got.value_or("");
  }
  EXPECT_EQ(ChangePasswordController::verifyPassword(std::nullopt), std::optional<std::string>("密码不能为空"));

  // Through the screen: the refused ones are toasts and nothing is sent.
  launch();
  auto& screen = open();
  for (const auto& c : cases) {
    if (!c.message) continue;
    enter(screen, c.password, c.password);
    ASSERT_TRUE(submit(screen));
    EXPECT_TRUE(toastShown(c.message)) << c.password;
    clearToasts();
  }
  EXPECT_EQ(changeRequests(), 0u);
}

TEST_F(ChangePasswordTest, ThePasswordFieldTakesTheKeyboardWhenTheScreenIsShown) {
  launch();
  auto& screen = open();
  EXPECT_TRUE(screen.passwordTextField->isFirstResponder());
  ASSERT_EQ(platform::Keyboard::shared().input(), screen.passwordTextField.get());
  // What is typed goes into the field and is drawn hidden.
  ASSERT_TRUE(driver.type(platform::Keyboard::shared().input(), "kivo2013"));
  driver.settle();
  EXPECT_EQ(screen.passwordTextField->text(), "kivo2013");
  bool drawnInClear = false;
  for (const auto& text : driver.drawnTexts()) drawnInClear = drawnInClear || text.text.find("kivo2013") != std::string::npos;
  EXPECT_FALSE(drawnInClear);
}

TEST_F(ChangePasswordTest, DifferentEntriesGiveTheMismatchToastEvenWhenBothBreakTheRules) {
  launch();
  auto& screen = open();
  enter(screen, "111", "222");
  ASSERT_TRUE(submit(screen));
  EXPECT_TRUE(toastShown("两次输入密码不一致！"));
  EXPECT_EQ(changeRequests(), 0u);
}

TEST_F(ChangePasswordTest, ASubmissionSendsTheDigestAndEachResultShowsItsToastClosingOnSuccess) {
  launch();
  auto& screen = open();
  shot("password-change");
  struct Case {
    int result;
    const char* toast;
  };
  const Case refused[] = {{1, "服务器错误，请稍候再试"},
                          {2, "验证码错误，请重新获取验证码"},
                          {3, "无效的密码，请重新设置密码"},
                          {4, "无效的用户名，请重新设置用户名"}};
  for (const auto& c : refused) {
    frontend->queueChangePasswordResults({c.result});
    const size_t before = changeRequests();
    enter(screen, "newpass1", "newpass1");
    ASSERT_TRUE(submit(screen));
    ASSERT_TRUE(runUntil([&] { return toastShown(c.toast); })) << c.result;
    EXPECT_EQ(changeRequests(), before + 1);
    EXPECT_EQ(topAs<ChangePasswordController>(), &screen) << c.result;
    EXPECT_EQ(screen.passwordTextField->text(), "newpass1");
    clearToasts();
  }

  // A code the service's answers do not name (the account model passes any number on).
  platform::NotificationCenter::defaultCenter().post(
      kChangePasswordAckNotification, nullptr,
      platform::Value(platform::Value::Dictionary{{kChangePasswordResultKey, platform::Value(9)}}));
  EXPECT_TRUE(toastShown("未知错误"));
  EXPECT_EQ(topAs<ChangePasswordController>(), &screen);
  clearToasts();

  enter(screen, "newpass1", "newpass1");
  ASSERT_TRUE(submit(screen));
  ASSERT_TRUE(runUntil([&] { return toastShown("密码更改成功"); }));
  const auto request = peer.receivedOfType(KvProto::CHANGE_PASSWORD_REQ).back().proto.change_password_req();
  EXPECT_EQ(request.new_password(), HashUtils::sha1HexString("newpass1"));
  EXPECT_EQ(request.mobile(), kPhone);
  EXPECT_EQ(request.verify_code(), "verify");
  EXPECT_EQ(static_cast<int32_t>(request.lan_ip()), LoginUtils::getIntLocalIp());
  driver.settle();
  EXPECT_EQ(topAs<ChangePasswordController>(), nullptr);
  // The account service keeps the new digest, and so does the saved account.
  EXPECT_EQ(frontend->account(kPhone)->digest, HashUtils::sha1HexString("newpass1"));
  EXPECT_EQ(AppModel::sharedObject().authModel()->accountList().front()->password(), HashUtils::sha1HexString("newpass1"));
  EXPECT_FALSE(log->contains(HashUtils::sha1HexString("newpass1")));
}

TEST_F(ChangePasswordTest, ShowingAndHidingThePasswordsKeepsTheTypedTexts) {
  launch();
  auto& screen = open();
  ASSERT_TRUE(driver.type(screen.passwordTextField.get(), "secret1"));
  ASSERT_TRUE(driver.type(screen.repeatPasswordTextField.get(), "secret2"));
  EXPECT_TRUE(screen.passwordTextField->secureTextEntry);
  // The check box says what it does.
  EXPECT_EQ(driver.screenText(screen.showPasswordButton.get()), std::vector<std::string>{"显示密码"});
  ASSERT_TRUE(driver.tap(screen.showPasswordButton.get()));
  EXPECT_TRUE(screen.shouldShowPassword());
  EXPECT_FALSE(screen.passwordTextField->secureTextEntry);
  EXPECT_FALSE(screen.repeatPasswordTextField->secureTextEntry);
  ASSERT_NE(screen.showPasswordButton->imageForState(platform::ControlStateNormal), nullptr);
  EXPECT_EQ(screen.showPasswordButton->imageForState(platform::ControlStateNormal)->pixels(),
            platform::imageNamed(ChangePasswordController::kShownImage)->pixels());
  EXPECT_TRUE(screen.passwordTextField->isFirstResponder());
  ASSERT_TRUE(driver.tap(screen.showPasswordButton.get()));
  EXPECT_TRUE(screen.passwordTextField->secureTextEntry);
  EXPECT_TRUE(screen.repeatPasswordTextField->secureTextEntry);
  EXPECT_EQ(screen.passwordTextField->text(), "secret1");
  EXPECT_EQ(screen.repeatPasswordTextField->text(), "secret2");
}

TEST_F(ChangePasswordTest, SubmittingWhileNotLoggedInSendsNothing) {
  launch();
  auto& screen = open();
  AppModel::sharedObject().authModel()->logout();
  driver.settle();
  enter(screen, "newpass1", "newpass1");
  ASSERT_TRUE(submit(screen));
  driver.settle();
  EXPECT_EQ(changeRequests(), 0u);
  EXPECT_TRUE(toasts().empty());
}

}  // namespace
