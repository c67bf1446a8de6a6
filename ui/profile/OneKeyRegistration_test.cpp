// One-key registration and the password reset by text message, driven through the screen driver in the
// launched application: the carrier check, the service-number query with its 30 s time-out under the
// manual clock, the confirmation, the composer stand-in whose carrier delivers the text to the loopback
// account service, the registration and the new account's login, the result screen and the web
// registration page.
#include <gtest/gtest.h>

#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Bundle.h"
#include "testing/support/profile/ProfileScreenTestSupport.h"
#include "ui/profile/LoginViewController.h"
#include "ui/profile/OneKeyRegOk.h"
#include "ui/widgets/WebViewController.h"
#include "utils/text/Utf16.h"

namespace {

using KvProtos::KvProto;

// Looks up a text in the application's own language table, so the expected titles follow the
// language the tests run in.
std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

constexpr const char* kRegisterText =
    "手机Kivo需要向服务器发送一条短信来完成注册，注册免费，只需要向运营商支付普通短信费，是否注册？";
constexpr const char* kResetText =
    "重置密码（仅支持一键注册账号）：手机Kivo需要发送一条短信完成验证，仅需向运营商支付普通短信费，是否发送？";
// The sender's number the result screen has to show after its account prefix.
constexpr const char* kPhone = "13800138000";

// Each test starts on a phone whose carrier the registration serves and whose texts reach the
// account service. The tests call launch() themselves, after this set-up, and may change the
// carrier or silence the service before opening a screen.
class OneKeyRegistrationTest : public profiletest::ProfileScreenTest {
 protected:
  void SetUp() override {
    ProfileScreenTest::SetUp();
    platform::DeviceInfo::currentDevice().setSubscriberCellularProvider(
        platform::Carrier{"中国移动", "460", "00", "cn", true});
    // The carrier hands each sent text to the account service, from this phone's number.
    platform::SmsComposer::setCarrier([this](const platform::SentTextMessage& m) {
      // Only the first recipient counts, and a text without one is dropped. The sender goes along
      // because the service registers the account under that number.
      if (!m.recipients.empty()) frontend->receiveRegistrationText(m.recipients.front(), m.body, m.sender);
    });
  }

  platform::AlertView* alert() const { return driver.topAlert(); }
  // Compares the message, not the title, and gives false when the wait runs out, so the caller
  // decides whether that ends the test.
  bool waitAlert(const std::string& message) {
    return runUntil([&] { return alert() && alert()->message() == message; });
  }
  // Sends the composed text as the user would, and waits for the service's account and its login.
  void sendComposedText() {
    // A failed ASSERT here leaves only this helper, not the test that called it. The callers go on
    // and then fail at their own next wait.
    ASSERT_EQ(platform::SmsComposer::presentedComposers().size(), 1u);
    auto composer = platform::SmsComposer::presentedComposers().front();
    EXPECT_EQ(composer->recipients(), std::vector<std::string>{"1069000"});
    // Searching backwards from position 0 can only match at the start, so this checks a prefix: a
    // body beginning with "Kivo " gives 0, and one with the word further on gives npos.
    EXPECT_EQ(composer->body().rfind("Kivo ", 0), 0u);
    ASSERT_TRUE(composer->finish(platform::MessageComposeResult::Sent));
    driver.settle();
    EXPECT_TRUE(waiting());
    EXPECT_EQ(waitingText(), "正在注册...");
    // The account model asks for the registered account 6 s later.
    const size_t queries = peer.receivedOfType(KvProto::QUERY_USER_PASS_REQ).size();
    // Goes just past the delay, so the query is due. The count was taken before that, so a query
    // sent earlier cannot satisfy the wait below.
    runFor(AuthModel::kRegisteredUserQueryDelay + 0.1);
    ASSERT_TRUE(runUntil([&] { return peer.receivedOfType(KvProto::QUERY_USER_PASS_REQ).size() > queries; }));
  }
  // Waits in two steps of up to ten seconds, first for the screen and then for the login, and
  // gives null when either runs out.
  OneKeyRegOk* waitResultScreen() {
    if (!runUntil([&] { return topAs<OneKeyRegOk>() != nullptr; }, std::chrono::seconds(10))) return nullptr;
    // The new account's IM login, with its IM id: confirming waits for it.
    auto& auth = *AppModel::sharedObject().authModel();
    // Both conditions matter: while loggedIn() is false, onSubmit takes its relogin branch, and a
    // test that confirms would see neither a profile update nor the return to the root.
    if (!runUntil([&] { return imCount(kImLoggedinNotification) >= 1 && auth.loggedIn(); }, std::chrono::seconds(10)))
      return nullptr;
    runFor(0.3);  // the account line comes 0.2 s after the push
    driver.settle();
    return topAs<OneKeyRegOk>();
  }
  WebViewController* webPage() const { return topAs<WebViewController>(); }
  // The profile update the IM service took last.
  std::optional<KvProtos::UpdateMyInfoReq> lastProfileUpdate() const {
    // 89 is the type number under which the test peer files the profile updates; the body is read
    // as update_my_info_req below.
    auto updates = peer.receivedOfType(89);
    if (updates.empty()) return std::nullopt;
    return updates.back().proto.update_my_info_req();
  }
  // Registers through the whole road and answers the result screen.
  OneKeyRegOk* registerToResultScreen() {
    // Gives null at the first step that fails, so a test needs one check on the result. Failures
    // inside sendComposedText are recorded but do not stop the steps here.
    delegate->switchToRegisterView();
    driver.settle();
    if (!waitAlert(kRegisterText)) return nullptr;
    if (!driver.clickAlertButton("发送短信")) return nullptr;
    driver.settle();
    sendComposedText();
    return waitResultScreen();
  }
};

// Walks the whole successful road once and checks the state at each stage: the query, the
// confirmation, the text, the saved account, the chosen profile and what the service receives.
TEST_F(OneKeyRegistrationTest, TheServiceNumberOpensTheConfirmationTheTextRegistersAndTheResultScreenConfirmsTheProfile) {
  launch();
  delegate->switchToRegisterView();
  // Before the main loop runs again (the service's answer comes on a later turn).
  auto* login = topAs<LoginViewController>();
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(login->isOneKeyRegisting());
  // 1 asks for the registration's service number; the password reset below uses 2.
  EXPECT_EQ(login->requestSpNumberType(), 1);
  EXPECT_TRUE(waiting());
  EXPECT_EQ(waitingText(), "正在查询服务号码...");
  EXPECT_TRUE(login->isSpTimerRunning());
  ASSERT_TRUE(waitAlert(kRegisterText));
  EXPECT_FALSE(waiting());
  // The timer has to stop with the answer, since its end is what raises the failure alert in the
  // time-out test.
  EXPECT_FALSE(login->isSpTimerRunning());
  EXPECT_EQ(alert()->buttonTitleAtIndex(alert()->cancelButtonIndex()), L("cancel"));
  shot("confirmation");
  ASSERT_TRUE(driver.clickAlertButton("发送短信"));
  driver.settle();
  sendComposedText();

  auto* result = waitResultScreen();
  // On failure, prints the screen that is on top instead and the collected log, which shows where
  // the road stopped.
  ASSERT_NE(result, nullptr) << (top() ? top()->className() : "none") << "\n" << ::testing::PrintToString(log->lines());
  EXPECT_TRUE(delegate->navigationController()->isNavigationBarHidden());
  EXPECT_TRUE(result->forbiddenRightSlidingBack());
  EXPECT_EQ(result->mLabUserName->text(), std::string("账号：") + kPhone);
  EXPECT_TRUE(result->isGirl());
  // The new account is signed in and saved first, marked as registered by phone.
  auto& auth = *AppModel::sharedObject().authModel();
  EXPECT_EQ(auth.loginType(), LoginTypeUser);
  ASSERT_FALSE(auth.accountList().empty());
  EXPECT_TRUE(auth.accountList().front()->isPhoneRegister().value_or(false));
  EXPECT_FALSE(login->isOneKeyRegisting());
  shot("result");

  ASSERT_TRUE(driver.type(result->mNickname.get(), "小明"));
  ASSERT_TRUE(driver.tap(result->mBoy.get()));
  EXPECT_FALSE(result->isGirl());
  // Counted before the tap, so that only an update caused by this confirmation ends the wait
  // below.
  const size_t updates = peer.receivedOfType(89).size();
  ASSERT_TRUE(driver.tap(result->mBtnOk.get()));
  driver.settle();
  // Checked before the update is awaited: onSubmit goes back to the root right after asking for
  // the update, without waiting for the service.
  EXPECT_EQ(stackSize(), 1u);  // back to the root
  ASSERT_TRUE(runUntil([&] { return peer.receivedOfType(89).size() > updates; }));
  auto update = lastProfileUpdate();
  ASSERT_TRUE(update);
  EXPECT_EQ(update->detail().im_user_info().user_info().nick_name(), "小明");
  // The boy button was tapped, and onSubmit sends 1 for a boy and 0 for a girl.
  EXPECT_EQ(update->detail().im_user_info().user_info().gender(), 1);
}

// Covers the two limits of the nick: more than 20 units, stopped while typing and again at
// confirmation, and none at all, replaced by the default name.
TEST_F(OneKeyRegistrationTest, AnEmptyNickGivesTheDefaultNameAndTheDefaultGenderAndALongNickIsRefused) {
  launch();
  auto* result = registerToResultScreen();
  ASSERT_NE(result, nullptr);
  // Typing stops at 20 characters; deleting is always allowed.
  const std::string twenty = "一二三四五六七八九十一二三四五六七八九十";
  // Types 21 characters of one UTF-16 unit each. The last meets a field already holding 20, so the
  // delegate refuses it.
  ASSERT_TRUE(driver.type(result->mNickname.get(), twenty + "多"));
  EXPECT_EQ(result->mNickname->text(), twenty);
  // The field is full here, so this shows that an empty replacement still passes; 19 units remain.
  ASSERT_TRUE(driver.backspace(result->mNickname.get()));
  EXPECT_EQ(utf16Length(result->mNickname->text()), 19u);
  // A pasted 25-character nick is refused at confirmation, and the screen stays.
  result->mNickname->setText(twenty + "甲乙丙丁戊");
  // The field now holds 20 + 5 = 25 units, as setting the text directly does not go through the
  // typing limit. The count serves both the refusal and the accepted update further down.
  const size_t updates = peer.receivedOfType(89).size();
  ASSERT_TRUE(driver.tap(result->mBtnOk.get()));
  EXPECT_TRUE(toastShown("姓名不要超过20字符"));
  // Comparing the pointer shows that the very same screen stayed, not a new one of its type.
  EXPECT_EQ(topAs<OneKeyRegOk>(), result);
  EXPECT_EQ(peer.receivedOfType(89).size(), updates);

  result->mNickname->setText("");
  ASSERT_TRUE(driver.tap(result->mBtnOk.get()));
  driver.settle();
  EXPECT_EQ(stackSize(), 1u);
  ASSERT_TRUE(runUntil([&] { return peer.receivedOfType(89).size() > updates; }));
  auto update = lastProfileUpdate();
  ASSERT_TRUE(update);
  EXPECT_EQ(update->detail().im_user_info().user_info().nick_name(), OneKeyRegOk::kDefaultNick);
  // Neither gender button was tapped, so the initial choice, girl, is sent as 0.
  EXPECT_EQ(update->detail().im_user_info().user_info().gender(), 0);
}

// Two obstacles in one launch, with different outcomes: an unserved carrier leads to the web page,
// a device without texting only to a toast on the login screen.
TEST_F(OneKeyRegistrationTest, WhereTheTextRoadIsNotPossibleTheWebRegistrationPageOrTheToastTakesOver) {
  launch();
  // A carrier the registration does not serve: the web page at once.
  platform::DeviceInfo::currentDevice().setSubscriberCellularProvider(platform::Carrier{"Other", "310", "26", "us", true});
  delegate->switchToRegisterView();
  driver.settle();
  ASSERT_NE(webPage(), nullptr);
  EXPECT_EQ(webPage()->url(), WebViewController::registrationPageUrl());
  EXPECT_TRUE(webPage()->hideBottomToolBar());
  // Configuration requests for other purposes are allowed; what must not appear is a latest one
  // asking for service numbers.
  EXPECT_TRUE(peer.receivedOfType(KvProto::CLIENT_CONFIG_REQ).empty() ||
              !peer.receivedOfType(KvProto::CLIENT_CONFIG_REQ).back().proto.client_config_req().want_sp_numbers());
  // Clears the web page from the stack, so the second half starts from the root.
  delegate->popToRootViewController(false);
  driver.settle();

  // A device without text messages: its toast, and the road ends.
  platform::DeviceInfo::currentDevice().setSubscriberCellularProvider(platform::Carrier{"中国移动", "460", "00", "cn", true});
  // The carrier is a served one again, so only the missing text function can stop the road this
  // time.
  platform::SmsComposer::setCanSendText(false);
  delegate->switchToRegisterView();
  driver.settle();
  EXPECT_TRUE(toastShown("该手机无短信功能\n请核对"));
  ASSERT_NE(topAs<LoginViewController>(), nullptr);
  EXPECT_FALSE(topAs<LoginViewController>()->isOneKeyRegisting());
}

TEST_F(OneKeyRegistrationTest, ASilentServiceNumberEndsInTheFailureAlertAfterThirtySecondsAndItsOrdinaryRegistration) {
  launch();
  // Has to come before the screen opens, because opening it sends the query at once.
  frontend->setAnswerSpNumberQueries(false);
  delegate->switchToRegisterView();
  driver.settle();
  auto* login = topAs<LoginViewController>();
  ASSERT_NE(login, nullptr);
  // Makes sure the query really reached the service; otherwise the time-out could come from a
  // request never sent. The loop looks at all requests, since others of this type may ask for
  // something else.
  ASSERT_TRUE(runUntil([&] {
    for (const auto& r : peer.receivedOfType(KvProto::CLIENT_CONFIG_REQ))
      if (r.proto.client_config_req().want_sp_numbers()) return true;
    return false;
  }));
  // Stops half a second short of the limit, at 29.5 s of the 30, where nothing may have happened
  // yet. One more second crosses it, so the two checks pin the time-out from both sides.
  runFor(LoginViewController::kSpNumberTimeout - 0.5);
  EXPECT_EQ(alert(), nullptr);
  EXPECT_TRUE(waiting());
  runFor(1);
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->title(), "注册失败");
  EXPECT_EQ(alert()->message(), "您可以稍后重试，也可以立即使用普通方式注册");
  EXPECT_FALSE(waiting());
  shot("failure-alert");
  ASSERT_TRUE(driver.clickAlertButton("使用普通注册"));
  driver.settle();
  ASSERT_NE(webPage(), nullptr);
  EXPECT_EQ(webPage()->title(), L("register"));
  EXPECT_FALSE(login->isOneKeyRegisting());
}

// Cancelling must leave the login screen usable: a saved account chosen afterwards logs in and
// closes it like an ordinary login.
TEST_F(OneKeyRegistrationTest, AfterACancelledRoadASavedAccountLoginClosesTheScreen) {
  launch();
  // Saved before the screen opens, so that the account list has a row to tap.
  saveAccount("alice", "password");
  delegate->switchToRegisterView();
  driver.settle();
  auto* login = topAs<LoginViewController>();
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(waitAlert(kRegisterText));
  ASSERT_TRUE(driver.clickAlertButton(L("cancel")));
  driver.settle();
  EXPECT_FALSE(login->isOneKeyRegisting());

  ASSERT_TRUE(driver.tap(login->selectUserButton_.get()));
  driver.settle();
  // Row 0 is expected to be alice; the user name check at the end confirms it.
  ASSERT_TRUE(driver.tapRow(login->selectUserTable(), platform::IndexPath::forRow(0, 0)));
  ASSERT_TRUE(runUntil([&] { return topAs<LoginViewController>() == nullptr; }, std::chrono::seconds(10)));
  EXPECT_EQ(AppModel::sharedObject().authModel()->username(), "alice");
}

// Cancelling in the composer, after the confirmation was accepted, counts as a failed
// registration. It raises the same alert as the time-out, and postponing returns to the same login
// screen.
TEST_F(OneKeyRegistrationTest, ARegistrationEndingWithoutAnAccountShowsTheFailureAlertOnlyWhileTheScreenIsShown) {
  launch();
  delegate->switchToRegisterView();
  driver.settle();
  auto* login = topAs<LoginViewController>();
  ASSERT_TRUE(waitAlert(kRegisterText));
  ASSERT_TRUE(driver.clickAlertButton("发送短信"));
  driver.settle();
  ASSERT_EQ(platform::SmsComposer::presentedComposers().size(), 1u);
  platform::SmsComposer::presentedComposers().front()->finish(platform::MessageComposeResult::Cancelled);
  driver.settle();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->title(), "注册失败");
  EXPECT_FALSE(login->isOneKeyRegisting());
  ASSERT_TRUE(driver.clickAlertButton("稍后重试"));
  driver.settle();
  EXPECT_EQ(topAs<LoginViewController>(), login);
}

// The reset shares the text and account query steps with the registration, including the waiting
// text checked in sendComposedText, but ends at the root without passing through the result
// screen.
TEST_F(OneKeyRegistrationTest, ThePasswordResetRoadClosesTheLoginScreenAfterItsLogin) {
  launch();
  delegate->switchToLoginView();
  driver.settle();
  auto* login = topAs<LoginViewController>();
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(driver.tap("找回密码"));
  EXPECT_EQ(login->requestSpNumberType(), 2);
  ASSERT_TRUE(waitAlert(kResetText));
  ASSERT_TRUE(driver.clickAlertButton("发送短信"));
  driver.settle();
  sendComposedText();
  ASSERT_TRUE(runUntil([&] { return topAs<LoginViewController>() == nullptr; }, std::chrono::seconds(10)));
  driver.settle();
  EXPECT_EQ(stackSize(), 1u);
  EXPECT_EQ(AppModel::sharedObject().authModel()->loginType(), LoginTypeUser);
}

// Unlike the registration, which offers another way in an alert, a reset without an answer ends in
// a toast only.
TEST_F(OneKeyRegistrationTest, ASilentResetServiceNumberGivesItsToast) {
  launch();
  frontend->setAnswerSpNumberQueries(false);
  delegate->switchToLoginView();
  driver.settle();
  ASSERT_TRUE(driver.tap("找回密码"));
  // One second past the limit, so the time-out has certainly fired.
  runFor(LoginViewController::kSpNumberTimeout + 1);
  EXPECT_TRUE(toastShown("获取服务号失败，请稍后重试"));
  EXPECT_EQ(alert(), nullptr);
}

}  // namespace
