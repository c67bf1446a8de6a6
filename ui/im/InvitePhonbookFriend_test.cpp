// The invitation of an address-book contact in the launched application: the status line by the contact's
// state, and the phone's text-message composer given the contact's number and the invitation naming the
// configured download page, with a sent, a cancelled and an impossible message.
#include "ui/im/InvitePhonbookFriend.h"

#include <gtest/gtest.h>

#include "platform/foundation/Configuration.h"
#include "testing/support/im/PhoneBookScreenTestSupport.h"

namespace {

using namespace phonebooktest;

// Builds a contact with just the three values the screen reads: name, number and state.
std::shared_ptr<PhoneBookContact> contact(const std::string& name, const std::string& phone, int32_t status) {
  auto c = std::make_shared<PhoneBookContact>();
  c->setName(name);
  c->setPhone(phone);
  c->setUserStatus(status);
  return c;
}

class InviteTest : public PhoneBookScreenTest {
 protected:
  void SetUp() override {
    PhoneBookScreenTest::SetUp();
    launch();
  }
  // Pushes a screen for the contact and checks that it is on top. The contact is set before the
  // push because viewWillAppear reads it. The returned reference relies on the navigation stack to
  // keep the screen alive, so it must not be used after the screen is popped.
  InvitePhonbookFriend& open(std::shared_ptr<PhoneBookContact> person) {
    auto screen = std::make_shared<InvitePhonbookFriend>();
    screen->setContact(std::move(person));
    delegate->pushViewController(screen, true);
    driver.settle();
    EXPECT_EQ(top(), screen.get());
    return *screen;
  }
};

TEST_F(InviteTest, TheStatusLineFollowsTheContactsState) {
  const std::pair<int32_t, std::string> cases[] = {
      {0, "小明尚未安装手机Kivo"}, {1, "小明已经安装手机Kivo"}, {2, "小明已经成为好友"}};
  for (const auto& [state, line] : cases) {
    auto& screen = open(contact("小明", kCarolNumber, state));
    EXPECT_EQ(screen.friendNameLabel->text(), "小明") << state;
    EXPECT_EQ(screen.friendMobileLabel->text(), kCarolNumber) << state;
    EXPECT_EQ(screen.friendStatusLabel->text(), line) << state;
    if (state == 0) shot("invite");
    // Each state gets a new screen, so no label can carry over a line from the state before.
    delegate->popViewController(&screen, false);
    driver.settle();
  }
  // Another state leaves the line as the layout has it.
  auto& other = open(contact("小明", kCarolNumber, 5));
  EXPECT_EQ(other.friendStatusLabel->text(), "");
  EXPECT_EQ(topTitle(), text("phonebook_friend_invite"));
}

TEST_F(InviteTest, TheComposerGetsTheNumberAndTheInvitationAndItsOutcomeIsTold) {
  // The root is read, given a new shell entry and set back, which leaves its other entries in
  // place. The invitation is built when the button is tapped, so the host is in effect by then.
  platform::Value root = platform::Configuration::sharedObject().root();
  root.set("shell", platform::Value(platform::Value::Dictionary{{"downloadHost", platform::Value("https://get.kivo.example")}}));
  platform::Configuration::sharedObject().setRoot(root);
  auto& screen = open(contact("小明", kCarolNumber, 0));

  const std::pair<platform::MessageComposeResult, const char*> outcomes[] = {
      {platform::MessageComposeResult::Sent, "短信发送成功"},
      {platform::MessageComposeResult::Cancelled, "短信发送失败"},
      {platform::MessageComposeResult::Failed, "短信发送失败"}};
  // Counts the messages expected to have gone out: 1 after the Sent case, and still 1 after
  // Cancelled and Failed.
  size_t sent = 0;
  for (const auto& [result, toast] : outcomes) {
    // Cancelled and Failed expect the same toast, so one left from the round before would satisfy
    // the check wrongly.
    clearToasts();
    ASSERT_TRUE(driver.tap(screen.inviteButton.get())) << driver.lastError();
    driver.settle();
    auto composers = platform::SmsComposer::presentedComposers();
    // Exactly one composer also shows that the one from the previous round has gone.
    ASSERT_EQ(composers.size(), 1u);
    EXPECT_EQ(composers[0]->recipients(), std::vector<std::string>{kCarolNumber});
    EXPECT_EQ(composers[0]->body(), InvitePhonbookFriend::invitationText());
    EXPECT_NE(composers[0]->body().find("手机Kivo"), std::string::npos);
    EXPECT_NE(composers[0]->body().find("https://get.kivo.example/m/download"), std::string::npos);
    // Ends the composer as the user or the phone would, which leads to the screen's delegate
    // method.
    ASSERT_TRUE(composers[0]->finish(result));
    driver.settle();
    EXPECT_TRUE(toastShown(toast));
    EXPECT_TRUE(platform::SmsComposer::presentedComposers().empty());
    // The invitation screen stays open after each outcome, ready for another tap in the next
    // round.
    EXPECT_EQ(top(), &screen);
    if (result == platform::MessageComposeResult::Sent) ++sent;
    EXPECT_EQ(platform::SmsComposer::sentMessages().size(), sent);
  }
}

TEST_F(InviteTest, APhoneThatCannotSendTextsShowsNoComposer) {
  // The screen asks for this ability at the tap, before it makes a composer, so the warning is the
  // only result expected.
  platform::SmsComposer::setCanSendText(false);
  auto& screen = open(contact("小明", kCarolNumber, 0));
  ASSERT_TRUE(driver.tap(screen.inviteButton.get()));
  driver.settle();
  EXPECT_TRUE(toastShown("终端不支持短信"));
  EXPECT_TRUE(platform::SmsComposer::presentedComposers().empty());
}

}  // namespace
