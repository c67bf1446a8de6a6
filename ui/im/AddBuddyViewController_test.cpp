// The add-buddy screen with alice signed in against the loopback front end: the policy applied before
// opening, the look-ups the screen still needs (by uid: the number, then the user, then the policy), the
// submission and every answer, and the text rules of the message and the remark.
#include "ui/im/AddBuddyViewController.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/account/core/AuthModel.h"
#include "testing/fakes/navigator/FakeShellNavigator.h"
#include "testing/fixture/LogCapture.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"
#include "ui/im/LocalizedFormat.h"
#include "ui/widgets/MessageBox.h"

namespace {

using immodeltest::imUser;
using immodeltest::kAlice;
using immodeltest::kBob;
using immodeltest::kCarol;

constexpr uint32_t kCarolImid = 103003;

std::string L(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

std::shared_ptr<ImBuddyConfirmationPolicy> policyOf(int32_t type, std::optional<uint32_t> minimum = std::nullopt,
                                                    std::optional<std::string> question = std::nullopt) {
  auto p = std::make_shared<ImBuddyConfirmationPolicy>();
  p->setType(type);
  p->setMinimalExperience(minimum);
  p->setQuestion(std::move(question));
  return p;
}

class AddBuddyScreenTest : public immodeltest::ImModelTest {
 protected:
  void SetUp() override {
    ImModelTest::SetUp();
    // Carol asks a question and is known to the directory with her number.
    kivotest::PeerImUser carol{kCarol, kCarolImid, "carol", {}, {}};
    carol.policy.set_type(static_cast<KvProtos::BuddyVerifyType>(4));
    carol.policy.set_question("Where did we meet?");
    im->addUser(carol);
    kivotest::PeerDirectoryUser listed;
    listed.uid = kCarol;
    listed.imid = kCarolImid;
    listed.nick = "carol";
    directory->addUser(listed);
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    // Carol's own client signs in first: any link's state change counts as a sign-out for the account
    // model, so a second client connecting later would leave alice looking signed out.
    if (carolOnline) carolClient = &signInPeer("carol");
    signInAlice();
    home = std::make_shared<platform::ViewController>();
    shell = std::make_unique<kivotest::FakeShellNavigator>(*window, home);
    driver.settle();
  }
  void TearDown() override {
    driver.settle();
    screen.reset();
    shell.reset();
    home.reset();
    window.reset();
    ImModelTest::TearDown();
  }
  bool onTop() const { return shell->top() == screen.get(); }
  bool submitShown() {
    return screen->navigationItem().rightBarButtonItem != nullptr;
  }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (auto* t : driver.findAll<ToastView>()) out.push_back(t->text());
    return out;
  }
  bool toastShown(const std::string& text) const {
    for (const auto& t : toasts())
      if (t == text) return true;
    return false;
  }
  // Lets the toasts of the step before go.
  void clearToasts() { runFor(MessageBox::kDuration + MessageBox::kFadeDuration + 0.1); }
  size_t requestsSent() const { return peer.receivedOfType(75).size(); }
  // Carol's screen opened with her user and her question policy, both known.
  void openForCarolKnown() {
    imModel->queryImUserInfoByImid(kCarolImid);
    ASSERT_TRUE(waitIm(kImBuddyConfirmationPolicyQueriedNotification));
    const auto note = imNotes->named(kImBuddyConfirmationPolicyQueriedNotification).back();
    auto user = std::dynamic_pointer_cast<ImUserInfo>(note.info["UserInfo"].asObject());
    auto policy = std::dynamic_pointer_cast<ImBuddyConfirmationPolicy>(note.info["Policy"].asObject());
    ASSERT_TRUE(user && policy);
    screen = AddBuddyViewController::addBuddy(user, policy);
    ASSERT_TRUE(screen);
    driver.settle();
  }
  void shot(const std::string& name) {
    driver.settle(0.1);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }

  bool carolOnline = false;
  immodeltest::PeerClient* carolClient = nullptr;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::ViewController> home;
  std::unique_ptr<kivotest::FakeShellNavigator> shell;
  std::shared_ptr<AddBuddyViewController> screen;
  kivotest::ScreenDriver driver;
};

TEST_F(AddBuddyScreenTest, ThePolicyDecidesBeforeAnythingOpens) {
  const struct {
    const char* name;
    std::shared_ptr<ImBuddyConfirmationPolicy> policy;
    bool opens;
    std::string toast;  // "" none
  } cases[] = {
      {"no policy", nullptr, false, ""},
      {"no type", std::make_shared<ImBuddyConfirmationPolicy>(), false, ""},
      {"refuses all", policyOf(ImBuddyConfirmationRejectAll), false, L("add_buddy_user_reject_all")},
      {"experience above mine", policyOf(ImBuddyConfirmationExperience, 5000), false,
       localizedFormat("add_buddy_min_exp_limit", "5000")},
      {"experience without minimum", policyOf(ImBuddyConfirmationExperience), true, ""},
      {"verify", policyOf(ImBuddyConfirmationVerify), true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearToasts();
    const size_t depth = shell->depth();
    auto opened = AddBuddyViewController::addBuddy(imUser(kCarol), c.policy);
    driver.settle();
    EXPECT_EQ(opened != nullptr, c.opens);
    EXPECT_EQ(shell->depth(), depth + (c.opens ? 1 : 0));
    if (c.toast.empty())
      EXPECT_TRUE(toasts().empty());
    else
      EXPECT_TRUE(toastShown(c.toast)) << c.toast;
    if (opened) {
      EXPECT_EQ(shell->top(), opened.get());
      EXPECT_EQ(opened->buddyInfo()->baseInfo()->uid(), kCarol);
      EXPECT_TRUE(opened->navigationItem().rightBarButtonItem);
      shell->popViewController(opened.get(), false);
      driver.settle();
    }
  }
  EXPECT_NE(localizedFormat("add_buddy_min_exp_limit", "5000").find("5000"), std::string::npos);
}

TEST_F(AddBuddyScreenTest, AMissingArgumentOpensNothingAndIsLogged) {
  kivotest::LogCapture log;
  EXPECT_FALSE(AddBuddyViewController::addBuddyWithUid(std::nullopt));
  EXPECT_FALSE(AddBuddyViewController::addBuddyWithImid(std::nullopt));
  EXPECT_FALSE(AddBuddyViewController::addBuddyWithImUserInfo(nullptr));
  driver.settle();
  EXPECT_EQ(shell->depth(), 1u);
  EXPECT_TRUE(log.contains("uid is nil."));
  EXPECT_TRUE(log.contains("imid is nil."));
  EXPECT_TRUE(log.contains("imUserInfo is nil."));
  // A screen that knows nothing asks nothing.
  auto bare = std::make_shared<AddBuddyViewController>();
  shell->pushViewController(bare, false);
  driver.settle();
  EXPECT_TRUE(log.contains("_buddyImid, _buddyInfo and confirmationPolicy are nil."));
  EXPECT_FALSE(bare->navigationItem().rightBarButtonItem);
}

TEST_F(AddBuddyScreenTest, OpenedByUidTheNumberTheUserAndThePolicyArriveBeforeTheSubmitButton) {
  const size_t lookups = peer.receivedOfType(68).size();
  screen = AddBuddyViewController::addBuddyWithUid(kCarol);
  ASSERT_TRUE(screen);
  EXPECT_TRUE(onTop());
  EXPECT_FALSE(submitShown());
  // A change notice about another user comes first: its number is not carol's and is not taken.
  auto bob = model->retrieveUserInfo(kBob);
  bob->setImid(102002);
  model->notifyUserInfoChange(kUserInfoChangeNotification, {bob});
  EXPECT_FALSE(screen->buddyImid());
  driver.settle();

  ASSERT_TRUE(runUntil([&] { return screen->buddyImid().has_value(); }));
  EXPECT_EQ(*screen->buddyImid(), kCarolImid);
  ASSERT_TRUE(runUntil([&] { return screen->buddyInfo() != nullptr; }));
  EXPECT_EQ(screen->buddyInfo()->baseInfo()->uid(), kCarol);
  ASSERT_TRUE(runUntil([&] { return screen->confirmationPolicy() != nullptr; }));
  driver.settle();
  EXPECT_TRUE(submitShown());
  EXPECT_EQ(peer.receivedOfType(68).size(), lookups + 1);
  // The question arrived by query: the heading asks it, the placeholder stays.
  EXPECT_EQ(screen->verifyInfoTitleLabel->text(), localizedFormat("add_buddy_answer_question", "Where did we meet?"));
  EXPECT_FALSE(screen->memoTextField->isHidden());

  // Once the number is there the screen listens no more: a later notice about carol asks nothing.
  auto carol = model->retrieveUserInfo(kCarol);
  model->notifyUserInfoChange(kUserInfoChangeNotification, {carol});
  driver.settle();
  EXPECT_EQ(peer.receivedOfType(68).size(), lookups + 1);
  EXPECT_TRUE(onTop());
}

TEST_F(AddBuddyScreenTest, FailedLookUpsCloseTheScreenWithTheirToasts) {
  // A number nobody has.
  screen = AddBuddyViewController::addBuddyWithImid(999999);
  driver.settle();
  ASSERT_TRUE(runUntil([&] { return !onTop(); }));
  EXPECT_TRUE(toastShown(L("QueryImUserInfoResultNonexistent")) || toastShown(L("QueryImUserInfoResultUnkownError")));
  // A policy query the service refuses (in the black list).
  clearToasts();
  im->queueResults(190, {4});
  screen = AddBuddyViewController::addBuddyWithImUserInfo(imModel->locateUser(kCarol) ? imModel->locateUser(kCarol)
                                                                                    : imUser(kCarol));
  driver.settle();
  ASSERT_TRUE(runUntil([&] { return !onTop(); }));
  EXPECT_TRUE(toastShown(L("QueryImBuddyConfirmationPolicyResultInBlackList")));
  // By uid, for a user without a number.
  clearToasts();
  kivotest::PeerDirectoryUser unnumbered;
  unnumbered.uid = 424242;
  unnumbered.nick = "nobody";
  directory->addUser(unnumbered);
  screen = AddBuddyViewController::addBuddyWithUid(424242);
  driver.settle();
  ASSERT_TRUE(runUntil([&] { return !onTop(); }));
  EXPECT_TRUE(toastShown(L("QueryImBuddyConfirmationPolicyResultUnknownError")));
}

class AddBuddyWithCarolOnlineTest : public AddBuddyScreenTest {
 protected:
  AddBuddyWithCarolOnlineTest() { carolOnline = true; }
};

TEST_F(AddBuddyWithCarolOnlineTest, AKnownQuestionIsAskedAndEachAnswerEndsAsItShould) {
  openForCarolKnown();
  EXPECT_TRUE(onTop());
  EXPECT_TRUE(submitShown());
  EXPECT_EQ(screen->verifyInfoTitleLabel->text(), localizedFormat("add_buddy_answer_question", "Where did we meet?"));
  EXPECT_TRUE(screen->memoTextField->isHidden());
  ASSERT_TRUE(driver.type(screen->memoTextView.get(), "at school"));
  ASSERT_TRUE(driver.type(screen->remarkTextView.get(), "Carol C"));
  EXPECT_TRUE(screen->remarkTextField->isHidden());
  shot("question");

  // A wrong answer keeps the screen for another try.
  im->queueResults(76, {5, 6});
  ASSERT_TRUE(driver.tap(screen->submitButton.get()));
  EXPECT_TRUE(toastShown(L("addbuddy_submitting_authinfo")));
  ASSERT_TRUE(waitForRequests(75, 1));
  EXPECT_EQ(requests(75)[0].im_add_buddy_req().verification_msg(), "at school");
  ASSERT_TRUE(runUntil([&] { return toastShown(L("AddImBuddyResultWrongAnswer")); }));
  driver.settle();
  EXPECT_TRUE(onTop());

  // The right answer waits for carol, who then accepts: the remark is stored and the screen closes.
  clearToasts();
  ASSERT_TRUE(screen->remarkTextView->isFirstResponder());
  EXPECT_FALSE(screen->remarkTextView->pressReturn());  // a line break submits and is not inserted
  EXPECT_EQ(screen->remarkTextView->text(), "Carol C");
  ASSERT_TRUE(waitForRequests(75, 2)) << ::testing::PrintToString(toasts());
  ASSERT_TRUE(runUntil([&] { return toastShown(L("AddImBuddyResultAnswerRightWaitForConfirm")); }));
  EXPECT_TRUE(onTop());
  carolClient->core->confirmImBuddyRequest(imUser(kAlice), std::string("hi"), std::nullopt, false, true);
  ASSERT_TRUE(runUntil([&] { return !onTop(); }));
  EXPECT_TRUE(toastShown(L("AddImBuddyResultAccepted")));
  ASSERT_TRUE(runUntil([&] { return directory->remark(kAlice, kCarol) == std::optional<std::string>("Carol C"); }));
}

TEST_F(AddBuddyScreenTest, FinalRefusalsCloseTheScreenWithAWarning) {
  const struct {
    int result;
    const char* toast;
  } cases[] = {{4, "AddImBuddyResultNotMeetExperienceRequirement"},
               {2, "AddImBuddyResultRejected"},
               {3, "AddImBuddyResultRejected"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    clearToasts();
    openForCarolKnown();
    const size_t before = requestsSent();
    im->queueResults(76, {c.result});
    ASSERT_TRUE(driver.tap(screen->submitButton.get()));
    ASSERT_TRUE(waitForRequests(75, before + 1));
    ASSERT_TRUE(runUntil([&] { return !onTop(); }));
    EXPECT_TRUE(toastShown(L(c.toast)));
    EXPECT_FALSE(directory->remark(kAlice, kCarol));
  }
}

TEST_F(AddBuddyScreenTest, NothingGoesOutWithoutAUserOrWhenSignedOut) {
  // A line break typed before the user and the policy have arrived is refused, as the missing button is.
  // The line break comes on the same turn as the opening, before any answer can be read.
  screen = AddBuddyViewController::addBuddyWithImid(kCarolImid);
  ASSERT_TRUE(screen->memoTextView);
  EXPECT_FALSE(screen->shouldChangeTextInRange(*screen->memoTextView, {0, 0}, "\n"));
  EXPECT_FALSE(screen->buddyInfo());
  EXPECT_FALSE(toastShown(L("addbuddy_submitting_authinfo")));
  ASSERT_TRUE(driver.type(screen->memoTextView.get(), "hello"));
  ASSERT_TRUE(runUntil([&] { return screen->confirmationPolicy() != nullptr; }));
  driver.settle();
  EXPECT_EQ(requestsSent(), 0u);
  EXPECT_EQ(screen->memoTextView->text(), "hello");

  // Signed out: the warning and nothing else.
  AuthModel::sharedObject().logout();
  driver.settle();
  screen->onSubmitButtonPressed();
  EXPECT_TRUE(toastShown(L("operate_after_login")));
  EXPECT_FALSE(toastShown(L("addbuddy_submitting_authinfo")));
  runFor(1);
  EXPECT_EQ(requestsSent(), 0u);
  EXPECT_TRUE(onTop());
}

TEST_F(AddBuddyScreenTest, TheMessageStaysBelowEightyBytesAndTheRemarkBelowTwentyCharacters) {
  openForCarolKnown();
  auto* memo = screen->memoTextView.get();
  // 26 three-byte characters and one byte: 79 bytes.
  std::string text;
  for (int i = 0; i < 26; ++i) text += "好";
  ASSERT_TRUE(driver.type(memo, text + "a"));
  EXPECT_EQ(memo->text().size(), 79u);
  EXPECT_FALSE(memo->insertText("b"));  // would reach 80
  EXPECT_EQ(memo->text().size(), 79u);
  EXPECT_TRUE(driver.backspace(memo));  // deleting always works
  EXPECT_EQ(memo->text().size(), 78u);
  EXPECT_FALSE(memo->insertText("好"));  // 78 + 3
  EXPECT_TRUE(memo->insertText("c"));

  auto* remark = screen->remarkTextView.get();
  ASSERT_TRUE(driver.type(remark, "0123456789012345678"));  // 19 characters
  remark->setSelectedRange({19, 0});
  EXPECT_TRUE(remark->insertText("a pasted text longer than the limit"));
  const std::string long_ = remark->text();
  EXPECT_GT(platform::utf16Count(long_), 20u);
  EXPECT_FALSE(remark->insertText("x"));                        // no growth from 20 on
  remark->setSelectedRange({0, 3});
  EXPECT_FALSE(remark->insertText("abc"));                      // same length: refused
  EXPECT_TRUE(remark->insertText("ab"));                        // shorter: taken
  EXPECT_TRUE(driver.backspace(remark));
  EXPECT_EQ(platform::utf16Count(remark->text()), platform::utf16Count(long_) - 2);
  // Each placeholder shows exactly while its text is empty.
  EXPECT_TRUE(screen->remarkTextField->isHidden());
  ASSERT_TRUE(driver.clear(remark));
  EXPECT_FALSE(screen->remarkTextField->isHidden());
}

}  // namespace
