// Binding the mobile number in the launched application with alice signed in, against the loopback
// phone-book service and account preferences: the number rule, the code request and its answers, the
// code screen's countdown, the code check, re-binding a number bound elsewhere, switching matching on and
// where each aim leads, and the time-outs.
#include "ui/im/BindMobileViewControllers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testing/fixture/LogCapture.h"
#include "testing/support/im/PhoneBookScreenTestSupport.h"
#include "ui/im/SearchNewFriendByPhoneViewController.h"

namespace {

using namespace phonebooktest;

// Every test starts signed in, with the stack depth taken before the binding opens. The number
// screen, the code screen and the friends list replace one another, so the flow stays at base + 1,
// and a finished binding with aim 1 is back at base.
class BindMobileTest : public PhoneBookScreenTest {
 protected:
  void SetUp() override {
    PhoneBookScreenTest::SetUp();
    launchAndSignIn();
    base = stackSize();
  }
  // Both lookups give null while another kind of screen is on top, so tests use them to wait for a
  // screen and to assert that one stayed.
  BindMobileInputViewController* numberScreen() const { return topAs<BindMobileInputViewController>(); }
  BindMobileVerifyViewController* codeScreen() const { return topAs<BindMobileVerifyViewController>(); }

  void open(int32_t aim) {
    BindMobileInputViewController::showBindViewWithAim(aim);
    driver.settle();
  }
  // Types a number on the number screen and asks for the next step.
  void enterNumber(const std::string& number) {
    auto* screen = numberScreen();
    // A failed ASSERT returns from this helper only and the calling test runs on, so the check
    // protects just the dereferences below.
    ASSERT_NE(screen, nullptr);
    // The field may still hold the number of an earlier attempt, or the bound number filled in by
    // the screen, so it is emptied before typing.
    screen->phoneNumberTextField->setText("");
    ASSERT_TRUE(driver.tap(screen->phoneNumberTextField.get()));
    ASSERT_TRUE(driver.type(screen->phoneNumberTextField.get(), number));
    ASSERT_TRUE(driver.tap(screen->nextStepButton.get())) << driver.lastError();
    driver.settle();
  }
  // From the number screen to the code screen with a code sent to the number.
  // The answer is held until the number screen has settled, and the code screen settles for less than the
  // countdown's first second, so that the countdown starts at a known time whatever else the screens keep
  // running.
  void reachCodeScreen(const std::string& number = kAliceNumber) {
    // Counting from the requests already sent lets the helper run later in a test: after one
    // timed-out request it waits for the second.
    const size_t asked = requests(kStartVerifyPhoneReq);
    // The hold has to be in place before the number is entered, because enterNumber settles and
    // the answer could otherwise arrive within that time.
    peer.holdType(kStartVerifyPhoneAck);
    enterNumber(number);
    ASSERT_TRUE(waitRequests(kStartVerifyPhoneReq, asked + 1));
    peer.releaseType(kStartVerifyPhoneAck);
    ASSERT_TRUE(runUntil([&] { return codeScreen() != nullptr; }));
    driver.settle(0.5);
  }
  void enterCode(const std::string& code) {
    auto* screen = codeScreen();
    ASSERT_NE(screen, nullptr);
    screen->verifyCodeTextField->setText(code);
    ASSERT_TRUE(driver.tap(screen->associateButton.get())) << driver.lastError();
    driver.settle();
  }
  // Call this only while the code screen is on top; the pointer is not checked.
  std::string refetchTitle() const { return codeScreen()->refetchVerifyCodeButton->titleForState(platform::ControlStateNormal); }

  size_t base = 0;
};

TEST(BindMobileNumberRule, ElevenCharactersBeginningWithOne) {
  // Only the length and the first character count: "1abcdefghij" passes without being a number,
  // while 10 and 12 characters fail, as does an 11-character number beginning with 2.
  const std::pair<const char*, bool> cases[] = {
      {"13500135000", true}, {"1abcdefghij", true}, {"23500135000", false},
      {"1350013500", false}, {"135001350001", false}, {"", false}};
  for (const auto& [number, valid] : cases) EXPECT_EQ(BindMobileInputViewController::validatePhoneNumber(number), valid) << number;
}

TEST_F(BindMobileTest, ANumberOfTheWrongFormIsRefusedWithoutARequest) {
  open(1);
  ASSERT_NE(numberScreen(), nullptr);
  EXPECT_EQ(topTitle(), text("pbk_input_your_mobile"));
  // The length is right here, so the refusal comes from the first digit alone.
  enterNumber("23500135000");
  EXPECT_TRUE(toastShown(text("pbk_input_correct_mobile")));
  EXPECT_NE(numberScreen(), nullptr);
  EXPECT_FALSE(waiting());
  EXPECT_EQ(requests(kStartVerifyPhoneReq), 0u);
}

TEST_F(BindMobileTest, TheRightCodeSwitchesMatchingOnAndGoesBackWithAimOne) {
  // The capture starts before the flow opens, so the check at the end covers the lines logged by
  // both screens.
  kivotest::LogCapture log;
  open(1);
  shot("number");
  // With the answer held back the waiting state lasts long enough to be examined.
  peer.holdType(kStartVerifyPhoneAck);
  enterNumber(kAliceNumber);
  ASSERT_TRUE(waitRequests(kStartVerifyPhoneReq, 1));
  EXPECT_TRUE(waiting());
  EXPECT_EQ(waitingText(), text("pbk_querying_verify_code"));
  peer.releaseType(kStartVerifyPhoneAck);
  ASSERT_TRUE(runUntil([&] { return codeScreen() != nullptr; }));
  driver.settle(0.5);
  // The code screen replaced the number screen.
  EXPECT_EQ(stackSize(), base + 1);
  EXPECT_FALSE(waiting());
  EXPECT_EQ(topTitle(), text("associate_phonenumber"));
  EXPECT_EQ(codeScreen()->msgSentLabel->text(), text("message_sent_to", kAliceNumber));
  EXPECT_FALSE(codeScreen()->refetchVerifyCodeButton->isEnabled());
  EXPECT_EQ(refetchTitle(), text("pbk_resent_verify_code_count_down", 120));
  runFor(30);
  // 120 s less the 30 s just run; the half second spent settling does not complete another tick.
  EXPECT_EQ(refetchTitle(), text("pbk_resent_verify_code_count_down", 90));
  shot("code");

  const auto code = phoneBookService->smsCode(kAliceNumber);
  ASSERT_TRUE(code);
  // The code is whatever the service generated, so the wrong one is chosen to differ from it:
  // "654321" if the real code happens to be "123456", otherwise "123456".
  enterCode(*code == "123456" ? "654321" : "123456");
  ASSERT_TRUE(runUntil([&] { return toastShown(text("pbk_code_verify_error")); }));
  EXPECT_NE(codeScreen(), nullptr);
  EXPECT_FALSE(waiting());

  clearToasts();
  enterCode(*code);
  ASSERT_TRUE(runUntil([&] { return stackSize() == base; }));
  driver.settle();
  EXPECT_TRUE(toastShown(text("pbk_enable_success")));
  // The binding has to show up in three places: the number at the phone-book service, the
  // preference at the account service, and the copy stored by the client.
  EXPECT_EQ(phoneBookService->boundNumber(kAliceUid), kAliceNumber);
  EXPECT_EQ(frontend->preference(kAliceUid, matchingKey()), "1");
  EXPECT_EQ(storedMatching(), "1");
  // The countdown lives in the model and outlasts a screen, so success must end it. Otherwise the
  // next entry would open the code screen, and a delegate left behind would point at a screen that
  // is gone.
  EXPECT_EQ(phoneBook()->bindVerifyCountdownNumber(), 0u);
  EXPECT_EQ(phoneBook()->bindVerifyCountdownDelegate(), nullptr);
  // Neither the number nor the code is written to the log.
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find(kAliceNumber), std::string::npos) << line;
    EXPECT_EQ(line.find(*code), std::string::npos) << line;
  }
}

TEST_F(BindMobileTest, WithAimZeroTheBindingGoesOnToThePhoneBookFriends) {
  open(0);
  reachCodeScreen();
  enterCode(*phoneBookService->smsCode(kAliceNumber));
  ASSERT_TRUE(runUntil([&] { return topAs<SearchNewFriendByPhoneViewController>() != nullptr; }));
  driver.settle();
  // The friends list replaced the code screen.
  EXPECT_EQ(stackSize(), base + 1);
  // The success toast belongs to the return with aim 1; with aim 0 the friends list itself
  // follows.
  EXPECT_FALSE(toastShown(text("pbk_enable_success")));
  EXPECT_EQ(storedMatching(), "1");
}

TEST_F(BindMobileTest, TheCountdownEnablesAskingAgainAtZero) {
  open(1);
  reachCodeScreen();
  // The code screen has used about half a second so far, so 119 s more leave the title at 1, and
  // the next second brings the count to zero.
  runFor(119);
  EXPECT_EQ(refetchTitle(), text("pbk_resent_verify_code_count_down", 1));
  EXPECT_FALSE(codeScreen()->refetchVerifyCodeButton->isEnabled());
  runFor(1);
  EXPECT_EQ(refetchTitle(), text("pbk_resent_verify_code"));
  EXPECT_TRUE(codeScreen()->refetchVerifyCodeButton->isEnabled());
  EXPECT_TRUE(toastShown(text("pbk_code_verify_timeout")));

  // Asking again restarts the countdown; a refused request leaves the button disabled.
  ASSERT_TRUE(driver.tap(codeScreen()->refetchVerifyCodeButton.get()));
  ASSERT_TRUE(runUntil([&] { return !waiting(); }));
  driver.settle();
  EXPECT_EQ(refetchTitle(), text("pbk_resent_verify_code_count_down", 120));
  // The second countdown must run out as well, since the button takes no tap before that.
  runFor(120);
  phoneBookService->queueResults(kStartVerifyPhoneAck, {3});
  ASSERT_TRUE(driver.tap(codeScreen()->refetchVerifyCodeButton.get()));
  ASSERT_TRUE(runUntil([&] { return toastShown(text("pbk_verify_mobile_cool_down")); }));
  EXPECT_FALSE(codeScreen()->refetchVerifyCodeButton->isEnabled());
}

// While the countdown runs the button is disabled and drawn lighter; its title stays readable on it.
TEST_F(BindMobileTest, TheCountdownTitleIsReadableOnTheDisabledButton) {
  open(1);
  reachCodeScreen();
  auto* button = codeScreen()->refetchVerifyCodeButton.get();
  ASSERT_FALSE(button->isEnabled());
  // A weighted brightness whose weights add up to 1, so a grey keeps its own value. On a 0.8 grey
  // button a white title differs by only 0.2 and fails the 0.35 limit below, while a 0.4 grey
  // title differs by 0.4 and passes.
  const auto luminance = [](float r, float g, float b) { return 0.3f * r + 0.59f * g + 0.11f * b; };
  const auto area = driver.drawnArea(button, 2);
  ASSERT_GT(area.pixels, 0);
  const float background = luminance(area.red, area.green, area.blue);
  // Without this flag the test would pass when the title is not drawn at all, because the loop
  // would then compare nothing.
  bool seen = false;
  for (const auto& drawn : driver.drawnTexts()) {
    if (drawn.text != refetchTitle()) continue;
    seen = true;
    const auto& c = drawn.color;
    EXPECT_GT(std::abs(luminance(c.red, c.green, c.blue) - background), 0.35f) << drawn.text;
  }
  EXPECT_TRUE(seen) << driver.describe();
}

TEST_F(BindMobileTest, EnteringWithinTheCountdownOpensTheCodeScreenAtOnce) {
  open(1);
  reachCodeScreen();
  // Popping the screen does not stop the countdown, which the model keeps; it goes on through the
  // 30 s below with no code screen shown.
  delegate->popViewController(codeScreen(), false);
  driver.settle();
  runFor(30);
  open(1);
  ASSERT_NE(codeScreen(), nullptr);
  // About 90 s are left (the screens' animations run the clock a little further).
  const int left = static_cast<int>(phoneBook()->bindVerifyCountdownNumber());
  EXPECT_GE(left, 88);
  EXPECT_LE(left, 90);
  EXPECT_EQ(refetchTitle(), text("pbk_resent_verify_code_count_down", left));
  runFor(1);
  // The title moving with the next tick shows that the new screen has taken over as the model's
  // countdown delegate, and did not just read the count once on opening.
  EXPECT_EQ(refetchTitle(), text("pbk_resent_verify_code_count_down", left - 1));
}

TEST_F(BindMobileTest, ANumberBoundElsewhereOffersRebinding) {
  // The number belongs to another account before the flow starts, which makes the service itself
  // answer the first request with "bound elsewhere".
  phoneBookService->bindNumber(kBobUid, kAliceNumber);
  open(1);
  enterNumber(kAliceNumber);
  ASSERT_TRUE(runUntil([&] { return alert() != nullptr; }));
  EXPECT_EQ(alert()->title(), text("tips"));
  EXPECT_EQ(alert()->message(), text("pbk_mobile_already_bind_note", kAliceNumber));
  shot("bound-elsewhere");
  // "No" does nothing.
  ASSERT_TRUE(answerAlert(text("no")));
  EXPECT_EQ(requests(kStartVerifyPhoneReq), 1u);
  EXPECT_NE(numberScreen(), nullptr);

  enterNumber(kAliceNumber);
  ASSERT_TRUE(runUntil([&] { return alert() != nullptr; }));
  ASSERT_TRUE(answerAlert(text("yes")));
  EXPECT_EQ(waitingText(), text("pbk_querying_verify_code_again"));
  ASSERT_TRUE(runUntil([&] { return codeScreen() != nullptr; }));
  driver.settle();
  const auto sent = peer.receivedOfType(kStartVerifyPhoneReq);
  // Two ordinary requests, one before "No" and one before "Yes", and then the re-binding request,
  // which carries verify_op 3.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent.back().proto.im_phone_verify_req().verify_op(), 3);
  EXPECT_TRUE(phoneBook()->isRebind());

  // A code answer of "bound elsewhere" stops the countdown and offers re-binding from the code screen.
  phoneBookService->queueResults(kVerifySMSCodeAck, {6});
  enterCode("000000");
  ASSERT_TRUE(runUntil([&] { return alert() != nullptr; }));
  EXPECT_EQ(phoneBook()->bindVerifyCountdownNumber(), 0u);
  ASSERT_TRUE(answerAlert(text("yes")));
  ASSERT_TRUE(waitRequests(kStartVerifyPhoneReq, 4));
  EXPECT_EQ(peer.receivedOfType(kStartVerifyPhoneReq).back().proto.im_phone_verify_req().verify_op(), 3);
}

TEST_F(BindMobileTest, TheBoundNumberItselfSkipsTheCode) {
  // When the number entered equals the one the model has saved as bound, the screen goes straight
  // to switching matching on, and no SMS is requested.
  phoneBook()->saveBindPhone(kAliceNumber);
  open(1);
  EXPECT_EQ(numberScreen()->phoneNumberTextField->text(), kAliceNumber);
  ASSERT_TRUE(driver.tap(numberScreen()->nextStepButton.get()));
  driver.settle();
  EXPECT_EQ(waitingText(), text("pbk_is_enable"));
  ASSERT_TRUE(runUntil([&] { return stackSize() == base; }));
  driver.settle();
  EXPECT_EQ(requests(kStartVerifyPhoneReq), 0u);
  EXPECT_EQ(storedMatching(), "1");
  EXPECT_TRUE(toastShown(text("pbk_enable_success")));
}

TEST_F(BindMobileTest, RefusedCodeRequestsShowTheirToasts) {
  const std::pair<int, const char*> cases[] = {
      {1, "pbk_verify_phone_server_error"}, {2, "pbk_verify_phone_invalid_req"}, {3, "pbk_verify_mobile_cool_down"},
      {4, "pbk_verify_ip_cool_down"},       {5, "pbk_verify_user_not_register"}, {6, "pbk_verify_phone_sent_failed"}};
  open(1);
  // All six refusals run on the same number screen, so each must end the waiting and return the
  // focus to the field, leaving the screen ready for the next round.
  for (const auto& [result, key] : cases) {
    clearToasts();
    phoneBookService->queueResults(kStartVerifyPhoneAck, {result});
    enterNumber(kAliceNumber);
    // The init-capture gives the lambda a reference of its own to key, because before C++20 a
    // structured binding cannot be captured directly.
    ASSERT_TRUE(runUntil([&, &key = key] { return toastShown(text(key)); })) << result;
    EXPECT_NE(numberScreen(), nullptr) << result;
    EXPECT_FALSE(waiting()) << result;
    EXPECT_TRUE(numberScreen()->phoneNumberTextField->isFirstResponder()) << result;
  }
}

TEST_F(BindMobileTest, FailedSwitchingOnKeepsTheNumberScreenAndLeavesTheCodeScreen) {
  phoneBook()->saveBindPhone(kAliceNumber);
  frontend->queueSetPreferResults({1});
  open(1);
  ASSERT_TRUE(driver.tap(numberScreen()->nextStepButton.get()));
  ASSERT_TRUE(runUntil([&] { return toastShown(text("pbk_enable_failed")); }));
  EXPECT_NE(numberScreen(), nullptr);
  EXPECT_FALSE(waiting());

  delegate->popViewController(numberScreen(), false);
  driver.settle();
  // The saved number has to go, or entering the same number again would skip the code and never
  // reach the code screen.
  phoneBook()->saveBindPhone("");
  clearToasts();
  open(1);
  reachCodeScreen();
  frontend->queueSetPreferResults({1});
  enterCode(*phoneBookService->smsCode(kAliceNumber));
  ASSERT_TRUE(runUntil([&] { return toastShown(text("pbk_enable_failed")); }));
  driver.settle();
  // The code was already accepted at this point, so a failed switch closes the code screen,
  // whereas the number screen above stays open for another try.
  EXPECT_EQ(stackSize(), base);
}

TEST_F(BindMobileTest, SilenceEndsEachRequestWithItsTimeoutToast) {
  open(1);
  // The answer is dropped for good, so only the screen's own timer can end the waiting.
  peer.dropType(kStartVerifyPhoneAck);
  enterNumber(kAliceNumber);
  ASSERT_TRUE(waitRequests(kStartVerifyPhoneReq, 1));
  runFor(BindMobileInputViewController::kRequestTimeoutSeconds);
  EXPECT_FALSE(waiting());
  EXPECT_TRUE(toastShown(text("pbk_query_verify_code_timeout")));
  // Answers must get through again before reachCodeScreen, which needs one to leave the number
  // screen still open after the time-out.
  peer.dropType(kStartVerifyPhoneAck, false);

  clearToasts();
  reachCodeScreen();
  peer.dropType(kVerifySMSCodeAck);
  enterCode("000000");
  ASSERT_TRUE(waitRequests(kVerifySMSCodeReq, 1));
  runFor(BindMobileVerifyViewController::kRequestTimeoutSeconds);
  EXPECT_FALSE(waiting());
  EXPECT_TRUE(toastShown(text("pbk_query_verify_code_timeout")));
  EXPECT_NE(codeScreen(), nullptr);

  delegate->popViewController(codeScreen(), false);
  driver.settle();
  clearToasts();
  // Only about half of the 120 s has passed, and a running countdown would make the next open show
  // the code screen instead of the number screen.
  phoneBook()->stopVerifyCountdown();
  phoneBook()->saveBindPhone(kAliceNumber);
  peer.dropType(kSetUserPreferAck);
  open(1);
  ASSERT_TRUE(driver.tap(numberScreen()->nextStepButton.get()));
  ASSERT_TRUE(waitRequests(kSetUserPreferReq, 1));
  // Switching matching on has a shorter limit than the code requests, 30 s against 60 s, and its
  // own time-out toast.
  runFor(BindMobileInputViewController::kEnableTimeoutSeconds);
  EXPECT_FALSE(waiting());
  EXPECT_TRUE(toastShown(text("pbk_enable_timeout")));
}

TEST_F(BindMobileTest, ThePrivacyNoteHasOneButton) {
  open(1);
  ASSERT_TRUE(driver.tap(numberScreen()->protectPrivacyButton.get()));
  driver.settle();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->title(), text("pbk_kivo_privacy"));
  // The note only informs, so there is a single button, and answering it leaves the number screen
  // as it was.
  EXPECT_EQ(alert()->numberOfButtons(), 1);
  ASSERT_TRUE(answerAlert(text("confirm")));
  EXPECT_EQ(alert(), nullptr);
  EXPECT_NE(numberScreen(), nullptr);
}

}  // namespace
