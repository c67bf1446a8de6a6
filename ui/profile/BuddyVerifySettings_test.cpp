// The buddy-verification screens with alice signed in, driven through the screen driver against the
// loopback IM service: choosing each policy, the two sub-screens with their checks on going back, and
// the save when the screen leaves or a sub-screen is pushed over a changed policy (success, refusal and
// silence under the manual clock).
#include <gtest/gtest.h>

#include <chrono>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Keyboard.h"
#include "testing/support/profile/ProfileScreenTestSupport.h"
#include "ui/profile/BuddyVerifySettingsViewController.h"
#include "ui/widgets/SplashView.h"

namespace {

using KvProtos::BuddyVerifyType;

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

constexpr int kUpdateReq = 193;
constexpr int kUpdateAck = 194;
constexpr int kQueryReq = 191;

class BuddyVerifyTest : public profiletest::ProfileScreenTest {
 protected:
  void SetUp() override {
    ProfileScreenTest::SetUp();
    launch();
    AppModel::sharedObject().authModel()->login("alice", "password");
    ASSERT_TRUE(waitIm(kImLoggedinNotification));
    // The stored policy the IM model asks for at sign-in (confirm each request).
    ASSERT_TRUE(runUntil([&] { return policy().type().has_value(); }));
    driver.settle();
  }

  BuddyVerifySettingsViewController& open() {
    auto screen = std::make_shared<BuddyVerifySettingsViewController>();
    delegate->pushViewController(screen, true);
    driver.settle();
    EXPECT_EQ(top(), screen.get());
    main = screen;
    return *screen;
  }
  template <class T>
  T& openSub(platform::Button* item) {
    EXPECT_TRUE(driver.tap(item));
    driver.settle();
    auto* screen = topAs<T>();
    EXPECT_NE(screen, nullptr);
    return *screen;
  }
  // The navigation bar's back button.
  void back() {
    delegate->navigationController()->goback();
    driver.settle();
  }

  ImBuddyConfirmationPolicy& policy() { return *ImModel::sharedObject()->myBuddyConfirmationPolicy(); }
  bool changed() { return ImModel::sharedObject()->myBuddyConfirmationPolicyChanged(); }
  size_t updates() const { return peer.receivedOfType(kUpdateReq).size(); }
  bool noteShown() const {
    for (auto* s : driver.findAll<SplashView>())
      if (s->window()) return true;
    return false;
  }
  // The clock moved in quarter seconds: the link's heartbeats are answered by the loopback front end.
  void stepClock(double seconds) { runForInSteps(seconds, 0.25, std::chrono::milliseconds(2)); }
  std::shared_ptr<BuddyVerifySettingsViewController> main;
};

// Which of the four status icons shows the chosen mark, read from the images the screen set.
std::vector<bool> marks(BuddyVerifySettingsViewController& s) {
  const auto chosenIcon = platform::imageNamed(BuddyVerifySettingsViewController::kChosenIcon);
  std::vector<bool> out;
  for (auto* icon : {s.checkVerifyInfoItemStatusIcon.get(), s.rejectAllItemStatusIcon.get(), s.expLimitItemStatusIcon.get(),
                     s.answerQuestionItemStatusIcon.get()})
    out.push_back(icon->image() && icon->image()->pixels() == chosenIcon->pixels());
  return out;
}

TEST_F(BuddyVerifyTest, ChoosingEachPolicyMarksItAndLeavingSendsItUnderTheNoteUntilTheSuccessToast) {
  auto& screen = open();
  EXPECT_EQ(marks(screen), (std::vector<bool>{true, false, false, false}));
  shot("buddy-verify");
  ASSERT_TRUE(driver.tap(screen.rejectAllItemButton.get()));
  EXPECT_EQ(marks(screen), (std::vector<bool>{false, true, false, false}));
  EXPECT_TRUE(changed());
  ASSERT_TRUE(driver.tap(screen.checkVerifyInfoItemButton.get()));
  EXPECT_EQ(marks(screen), (std::vector<bool>{true, false, false, false}));
  ASSERT_TRUE(driver.tap(screen.rejectAllItemButton.get()));
  EXPECT_EQ(updates(), 0u);

  const size_t depth = stackSize();
  back();
  EXPECT_EQ(stackSize(), depth - 1);
  EXPECT_FALSE(changed());
  ASSERT_TRUE(runUntil([&] { return toastShown(L("self_buddy_verify_set_succeed")); }));
  EXPECT_FALSE(noteShown());
  EXPECT_EQ(updates(), 1u);
  EXPECT_EQ(im->policy(kAliceUid)->type(), BuddyVerifyType(ImBuddyConfirmationRejectAll));
  EXPECT_EQ(stackSize(), depth - 1);  // the answer moves nothing more
}

TEST_F(BuddyVerifyTest, LeavingWithoutAChangeSendsNothing) {
  auto& screen = open();
  ASSERT_TRUE(driver.tap(screen.checkVerifyInfoItemButton.get()));  // already the policy
  EXPECT_FALSE(changed());
  back();
  EXPECT_FALSE(noteShown());
  runFor(BuddyVerifySettingsViewController::kSaveTimeoutSeconds + 1);
  EXPECT_EQ(updates(), 0u);
  EXPECT_TRUE(toasts().empty());
}

TEST_F(BuddyVerifyTest, ARefusalShowsTheFailureToastAndTheStoredPolicyIsAskedAgain) {
  im->queueResults(kUpdateAck, {3});
  const size_t queries = peer.receivedOfType(kQueryReq).size();
  auto& screen = open();
  ASSERT_TRUE(driver.tap(screen.rejectAllItemButton.get()));
  back();
  ASSERT_TRUE(runUntil([&] { return toastShown(L("self_buddy_verify_set_failed")); }));
  EXPECT_FALSE(noteShown());
  ASSERT_TRUE(runUntil([&] { return peer.receivedOfType(kQueryReq).size() > queries; }));
  ASSERT_TRUE(runUntil([&] { return policy().type() == std::optional<int32_t>(ImBuddyConfirmationVerify); }));
}

TEST_F(BuddyVerifyTest, SilenceEndsWithTheTimeOutToastAndTheNextVisitSendsNothing) {
  im->queueResults(kUpdateAck, {kivotest::ImFrontend::kNoAnswer});
  auto& screen = open();
  ASSERT_TRUE(driver.tap(screen.rejectAllItemButton.get()));
  // Only the pop's transition is let run: the save's time-out counts from within it, and a longer settle
  // (the waiting note's own short timers) would move the clock on towards it.
  delegate->navigationController()->goback();
  driver.settle(0.5);
  ASSERT_TRUE(runUntil([&] { return updates() == 1; }));
  stepClock(BuddyVerifySettingsViewController::kSaveTimeoutSeconds - 1);
  EXPECT_TRUE(noteShown());
  EXPECT_FALSE(toastShown(L("get_self_buddy_verify_settings_timeout")));
  stepClock(1.5);
  EXPECT_TRUE(toastShown(L("get_self_buddy_verify_settings_timeout")));
  EXPECT_FALSE(noteShown());
  clearToasts();
  open();
  back();
  EXPECT_FALSE(noteShown());
  EXPECT_EQ(updates(), 1u);
}

TEST_F(BuddyVerifyTest, PushingASubScreenOverAChangedPolicySendsItAndTheAnswerClosesBothScreens) {
  const size_t depth = stackSize();
  auto& screen = open();
  ASSERT_TRUE(driver.tap(screen.rejectAllItemButton.get()));
  EXPECT_EQ(updates(), 0u);
  // Pushing the sub-screen sends the policy at once (the answer may come while the push settles).
  ASSERT_TRUE(driver.tap(screen.expLimitItemButton.get()));
  EXPECT_FALSE(changed());
  ASSERT_TRUE(runUntil([&] { return updates() == 1; }));
  EXPECT_EQ(im->policy(kAliceUid)->type(), BuddyVerifyType(ImBuddyConfirmationRejectAll));
  ASSERT_TRUE(runUntil([&] { return toastShown(L("self_buddy_verify_set_succeed")); }));
  driver.settle();
  EXPECT_FALSE(noteShown());
  EXPECT_EQ(stackSize(), depth) << "the sub-screen and the policy list are both gone";
  EXPECT_EQ(updates(), 1u);
}

TEST_F(BuddyVerifyTest, PushingASubScreenWithoutAChangeSendsNothingAndItsEditGoesOutOnLeaving) {
  auto& screen = open();
  auto& exp = openSub<MinExpSettingViewController>(screen.expLimitItemButton.get());
  EXPECT_TRUE(exp.minExpSettingTextField->isFirstResponder());
  runFor(BuddyVerifySettingsViewController::kSaveTimeoutSeconds + 1);
  EXPECT_EQ(top(), &exp);
  EXPECT_EQ(updates(), 0u);
  EXPECT_FALSE(noteShown());
  shot("min-exp");
  exp.minExpSettingTextField->setText("120");
  back();
  EXPECT_EQ(top(), &screen);
  EXPECT_EQ(policy().type(), std::optional<int32_t>(ImBuddyConfirmationExperience));
  EXPECT_EQ(policy().minimalExperience(), std::optional<uint32_t>(120));
  EXPECT_EQ(marks(screen), (std::vector<bool>{false, false, true, false}));
  EXPECT_FALSE(screen.expValueLabel->isHidden());
  EXPECT_EQ(screen.expValueLabel->text(), "120");
  EXPECT_TRUE(screen.questionLabel->isHidden());
  EXPECT_EQ(updates(), 0u);
  back();
  ASSERT_TRUE(runUntil([&] { return toastShown(L("self_buddy_verify_set_succeed")); }));
  EXPECT_EQ(updates(), 1u);
  EXPECT_EQ(im->policy(kAliceUid)->type(), BuddyVerifyType(ImBuddyConfirmationExperience));
  EXPECT_EQ(im->policy(kAliceUid)->minimal_experience(), 120u);
}

TEST_F(BuddyVerifyTest, TheMinimalExperienceRefusesAMissingValueAndDiscardLeavesWithoutStoring) {
  auto& screen = open();
  for (const char* text : {"", "0", "abc"}) {
    auto& exp = openSub<MinExpSettingViewController>(screen.expLimitItemButton.get());
    exp.minExpSettingTextField->setText(text);
    back();
    EXPECT_EQ(top(), &exp) << text;
    ASSERT_NE(driver.topActionSheet(), nullptr) << text;
    EXPECT_EQ(driver.topActionSheet()->title(), L("min_exp_has_not_set"));
    if (*text == 0) shot("min-exp-sheet");
    ASSERT_TRUE(driver.clickActionSheetButton(L("continue_setting")));
    driver.settle();
    EXPECT_EQ(top(), &exp);
    EXPECT_TRUE(exp.minExpSettingTextField->isFirstResponder());
    back();
    ASSERT_TRUE(driver.clickActionSheetButton(L("discard")));
    driver.settle();
    EXPECT_EQ(top(), &screen) << text;
    EXPECT_FALSE(changed());
    EXPECT_EQ(policy().type(), std::optional<int32_t>(ImBuddyConfirmationVerify));
    EXPECT_EQ(policy().minimalExperience(), std::nullopt);
  }
  // Leading digits count; the same value already chosen changes nothing.
  auto& exp = openSub<MinExpSettingViewController>(screen.expLimitItemButton.get());
  exp.minExpSettingTextField->setText("30 points");
  back();
  EXPECT_EQ(policy().minimalExperience(), std::optional<uint32_t>(30));
  ImModel::sharedObject()->setMyBuddyConfirmationPolicyChanged(false);
  auto& again = openSub<MinExpSettingViewController>(screen.expLimitItemButton.get());
  EXPECT_EQ(again.minExpSettingTextField->text(), "30");
  back();
  EXPECT_EQ(top(), &screen);
  EXPECT_FALSE(changed());
}

TEST_F(BuddyVerifyTest, TheQuestionScreenChecksQuestionAndAnswerAndStoresThemOnBack) {
  auto& screen = open();
  auto& qa = openSub<QuestionAnswerViewController>(screen.answerQuestionItemButton.get());
  EXPECT_EQ(qa.questionList(), (std::vector<std::string>{L("question_what_is_my_hometown"), L("question_what_is_my_role_in_game"),
                                                          L("question_what_is_my_real_name"), L("question_what_is_my_phonenumber")}));
  EXPECT_TRUE(qa.checkEvenCorrectAnswer());
  // No question yet: the question line asks for one, and the check box is drawn as a ticked box.
  EXPECT_EQ(driver.screenText(qa.questionSelectButton.get()),
            std::vector<std::string>{QuestionAnswerViewController::kQuestionHint});
  const auto box = [&] { return driver.drawnArea(qa.checkEvenCorrectAnswerButton.get(), 3); };
  EXPECT_GT(box().blue, box().red + 0.3f) << "ticked";
  // No question yet.
  back();
  ASSERT_NE(driver.topActionSheet(), nullptr);
  EXPECT_EQ(driver.topActionSheet()->title(), L("question_has_not_set"));
  ASSERT_TRUE(driver.clickActionSheetButton(L("continue_setting")));
  driver.settle();
  // The picker: one row per question and nothing outside the list.
  ASSERT_TRUE(driver.tap(qa.questionSelectButton.get()));
  runFor(1);
  EXPECT_TRUE(qa.isPickerShown());
  EXPECT_EQ(qa.questionPickerView->numberOfRowsInComponent(0), 4);
  EXPECT_EQ(qa.questionPickerView->titleForRow(4, 0), "");
  ASSERT_TRUE(qa.questionPickerView->pickRow(2, 0));
  shot("question-picker");
  ASSERT_TRUE(driver.tap("确定"));
  runFor(1);
  EXPECT_FALSE(qa.isPickerShown());
  EXPECT_EQ(qa.questionLabel->text(), L("question_what_is_my_real_name"));
  EXPECT_EQ(driver.screenText(qa.questionSelectButton.get()),
            std::vector<std::string>{L("question_what_is_my_real_name")});
  // No answer yet.
  back();
  ASSERT_NE(driver.topActionSheet(), nullptr);
  EXPECT_EQ(driver.topActionSheet()->title(), L("answer_has_not_set"));
  ASSERT_TRUE(driver.clickActionSheetButton(L("continue_setting")));
  driver.settle();
  qa.answerTextField->setText("Li Lei");
  ASSERT_TRUE(driver.tap(qa.checkEvenCorrectAnswerButton.get()));
  EXPECT_FALSE(qa.checkEvenCorrectAnswer());
  driver.settle(0.1);
  EXPECT_GT(box().nearWhitePixels, box().pixels / 2) << "an empty box";
  EXPECT_LT(box().blue, box().red + 0.1f) << "an empty box";
  shot("question-answer");
  back();
  EXPECT_EQ(top(), &screen);
  EXPECT_EQ(policy().type(), std::optional<int32_t>(ImBuddyConfirmationQuestion));
  EXPECT_EQ(policy().question(), L("question_what_is_my_real_name"));
  EXPECT_EQ(policy().answer(), std::optional<std::string>("Li Lei"));
  EXPECT_EQ(policy().confirmEvenAnswerCorrect(), std::optional<bool>(false));
  EXPECT_FALSE(screen.questionLabel->isHidden());
  EXPECT_EQ(screen.questionLabel->text(), L("question_what_is_my_real_name"));
  EXPECT_EQ(updates(), 0u);

  // Unchanged with the question policy chosen: nothing changes.
  ImModel::sharedObject()->setMyBuddyConfirmationPolicyChanged(false);
  auto& same = openSub<QuestionAnswerViewController>(screen.answerQuestionItemButton.get());
  EXPECT_EQ(same.answerTextField->text(), "Li Lei");
  EXPECT_FALSE(same.checkEvenCorrectAnswer());
  back();
  EXPECT_FALSE(changed());
  // Unchanged while another policy is chosen: it switches to the question.
  ASSERT_TRUE(driver.tap(screen.checkVerifyInfoItemButton.get()));
  ImModel::sharedObject()->setMyBuddyConfirmationPolicyChanged(false);
  openSub<QuestionAnswerViewController>(screen.answerQuestionItemButton.get());
  back();
  EXPECT_TRUE(changed());
  EXPECT_EQ(policy().type(), std::optional<int32_t>(ImBuddyConfirmationQuestion));
}

TEST_F(BuddyVerifyTest, DiscardOnTheQuestionScreenLeavesWithoutStoring) {
  auto& screen = open();
  auto& qa = openSub<QuestionAnswerViewController>(screen.answerQuestionItemButton.get());
  ASSERT_TRUE(driver.tap(qa.questionSelectButton.get()));
  runFor(1);
  ASSERT_TRUE(driver.tap("确定"));
  runFor(1);
  back();
  ASSERT_TRUE(driver.clickActionSheetButton(L("discard")));
  driver.settle();
  EXPECT_EQ(top(), &screen);
  EXPECT_EQ(policy().question(), std::nullopt);
  EXPECT_FALSE(changed());
}

}  // namespace
