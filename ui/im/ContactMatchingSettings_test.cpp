// The add-friend entry and the contact-matching settings in the launched application with alice signed in,
// against the loopback phone-book service and account preferences: where the entry's buttons lead by the
// matching state, the settings' panels as the bound-number and preference answers arrive, switching
// matching off with its failure, retry and time-out, and the binding from the settings.
#include "ui/im/BindContactsViewController.h"
#include "ui/im/SearchNewFriendOrGroupByKivoViewController.h"

#include <gtest/gtest.h>

#include "testing/fixture/LogCapture.h"
#include "testing/support/im/PhoneBookScreenTestSupport.h"
#include "ui/im/BindMobileViewControllers.h"
#include "ui/im/SearchNewFriendByPhoneViewController.h"
#include "ui/im/SearchNewFriendViewController.h"

namespace {

using namespace phonebooktest;

// Names the answer that the failed-query test gives a queued result to.
constexpr int kGetBindMobileAck = 196;

// Adds to the phone-book fixture the steps these tests share: opening a screen, tapping and
// letting the screen settle, and putting the phone into the matching-on state.
class ContactMatchingTest : public PhoneBookScreenTest {
 protected:
  // Pushes a new screen and waits for the push to finish, so the caller can tap at once. The
  // reference lives only as long as the navigation stack holds the screen, so it must not be used
  // after the pop.
  template <class T>
  T& open() {
    auto screen = std::make_shared<T>();
    delegate->pushViewController(screen, true);
    driver.settle();
    EXPECT_EQ(top(), screen.get());
    return *screen;
  }
  // Matching switched on as the binding leaves it: the number bound and the preference "1" stored.
  void matchingOn() {
    // Only the phone's own state is written and no preference request goes out, so the tests below
    // can count such requests from 0.
    phoneBook()->saveBindPhone(kAliceNumber);
    platform::UserDefaults::standard().setString(matchingKey(), "1");
  }
  bool tap(platform::Button* button) {
    const bool ok = driver.tap(button);
    driver.settle();
    return ok;
  }
};

TEST_F(ContactMatchingTest, TheEntrysPhoneBookButtonFollowsTheMatchingState) {
  launchAndSignIn();
  kivotest::LogCapture log;
  auto& entry = open<SearchNewFriendViewController>();
  EXPECT_EQ(topTitle(), text("add_friend"));
  shot("entry");
  // The two searches by number: users, then groups.
  for (uint32_t type : {1u, 2u}) {
    ASSERT_TRUE(tap(type == 1 ? entry.searchByImidButton.get() : entry.searchGroupButton.get()));
    auto* search = topAs<SearchNewFriendOrGroupByKivoViewController>();
    ASSERT_NE(search, nullptr) << type;
    EXPECT_EQ(search->searchType(), type);
    // The entry has to be on top again before the next button can be tapped.
    delegate->popViewController(top(), false);
    driver.settle();
  }

  // Off (no number bound): the binding, aimed at the phone-book friends.
  ASSERT_TRUE(tap(entry.searchByContactsButton.get()));
  ASSERT_NE(topAs<BindMobileInputViewController>(), nullptr);
  // A binding begun from this entry has aim 0, while one begun from the settings has aim 1, as a
  // later test checks.
  EXPECT_EQ(phoneBook()->bindMobileAim(), 0);
  delegate->popViewController(top(), false);
  driver.settle();

  // A bound number with the preference "0", or with none stored, is still off.
  phoneBook()->saveBindPhone(kAliceNumber);
  for (const bool stored : {true, false}) {
    if (stored)
      platform::UserDefaults::standard().setString(matchingKey(), "0");
    else
      platform::UserDefaults::standard().removeObject(matchingKey());
    ASSERT_TRUE(tap(entry.searchByContactsButton.get()));
    ASSERT_NE(topAs<BindMobileInputViewController>(), nullptr) << stored;
    delegate->popViewController(top(), false);
    driver.settle();
  }

  // On: the phone-book friends.
  matchingOn();
  ASSERT_TRUE(tap(entry.searchByContactsButton.get()));
  EXPECT_NE(topAs<SearchNewFriendByPhoneViewController>(), nullptr);
}

TEST_F(ContactMatchingTest, WithoutABoundNumberTheSettingsAskAndShowTheBindPanel) {
  launchAndSignIn();
  int answers = 0;
  // Observing starts before the screen opens, because opening sends the query and its answer may
  // arrive while the screen is still settling. The counter's address serves as the observer's
  // identity for the removal.
  platform::NotificationCenter::defaultCenter().addObserver(
      &answers, kOnQueryBindMobileAckNotification, [&](const platform::Notification&) { ++answers; });
  auto& screen = open<BindContactsViewController>();
  EXPECT_EQ(topTitle(), text("title_bind_contacts"));
  ASSERT_TRUE(runUntil([&] { return answers == 1; }));
  platform::NotificationCenter::defaultCenter().removeObserver(&answers);
  driver.settle();
  EXPECT_TRUE(screen.isBindPanelShown());
  EXPECT_FALSE(screen.isUnbindPanelShown());
  // Read from the drawn screen: the title stands out from the light binding background.
  const auto title = driver.drawnArea(screen.bindButton->titleLabel());
  // Without any drawn pixels the darkness check would say nothing about the title, so their
  // presence is required first.
  ASSERT_GT(title.pixels, 0);
  EXPECT_LT(title.darkest, 0.55f);
  EXPECT_GT(driver.drawnArea(screen.bindButton.get(), 3).lightest, 0.85f);
  shot("bind-panel");
}

TEST_F(ContactMatchingTest, ABoundNumberWithoutAStoredValueShowsTheUnbindPanelOnceThePreferenceArrives) {
  // The service knows the number before signing in, so the phone already has it once the launch is
  // done.
  phoneBookService->bindNumber(kAliceUid, kAliceNumber);
  launchAndSignIn();
  EXPECT_EQ(phoneBook()->getBindPhone(), kAliceNumber);
  // The preference is "1" at the front end, but not yet known on the phone.
  AuthModel::sharedObject().setUserPrefer(std::string("1"), matchingKey());
  // The write ends with the value stored on the phone as well, so the test waits for that before
  // removing it. Removed sooner, it could be put back by the late answer and the screen would not
  // start without a value.
  ASSERT_TRUE(runUntil([&] { return storedMatching() == "1"; }));
  platform::UserDefaults::standard().removeObject(matchingKey());

  // Holding the answer before the screen opens makes the state in between visible: a bound number
  // alone shows the bind panel, and the unbind panel replaces it only after the release.
  peer.holdType(kGetUserPreferAck);
  auto& screen = open<BindContactsViewController>();
  EXPECT_TRUE(screen.isBindPanelShown());
  EXPECT_FALSE(screen.isUnbindPanelShown());
  peer.releaseType(kGetUserPreferAck);
  ASSERT_TRUE(runUntil([&] { return screen.isUnbindPanelShown(); }));
  EXPECT_FALSE(screen.isBindPanelShown());
  EXPECT_EQ(screen.mobileLabel->text(), text("your_phone_number_is", kAliceNumber));
  driver.settle();
  const auto title = driver.drawnArea(screen.unbindButton->titleLabel());
  ASSERT_GT(title.pixels, 0);
  EXPECT_LT(title.darkest, 0.55f);
  shot("unbind-panel");
}

TEST_F(ContactMatchingTest, SwitchingOffStoresZeroAndShowsTheBindPanel) {
  launchAndSignIn();
  matchingOn();
  auto& screen = open<BindContactsViewController>();
  ASSERT_TRUE(screen.isUnbindPanelShown());
  EXPECT_EQ(screen.mobileLabel->text(), text("your_phone_number_is", kAliceNumber));

  // Cancelling the question does nothing.
  ASSERT_TRUE(tap(screen.unbindButton.get()));
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->title(), text("unbind_contacts_title"));
  ASSERT_TRUE(answerAlert(text("cancel")));
  // The count is still 0 here, so the single request awaited below can only come from the
  // confirmed question.
  EXPECT_EQ(requests(kSetUserPreferReq), 0u);

  // With the answer held, the waiting view stays up long enough to be checked; otherwise it could
  // be gone before the checks run.
  peer.holdType(kSetUserPreferAck);
  ASSERT_TRUE(tap(screen.unbindButton.get()));
  ASSERT_TRUE(answerAlert(text("unbind_contacts")));
  ASSERT_TRUE(waitRequests(kSetUserPreferReq, 1));
  EXPECT_TRUE(waiting());
  EXPECT_EQ(waitingText(), text("pbk_is_disable"));
  peer.releaseType(kSetUserPreferAck);
  ASSERT_TRUE(runUntil([&] { return toastShown(text("pbk_disable_success")); }));
  EXPECT_FALSE(waiting());
  EXPECT_TRUE(screen.isBindPanelShown());
  EXPECT_FALSE(screen.isUnbindPanelShown());
  // The switch-off has to reach both places: the account's preference at the front end and the
  // copy on the phone that picks the next screen.
  EXPECT_EQ(frontend->preference(kAliceUid, matchingKey()), "0");
  EXPECT_EQ(storedMatching(), "0");
  // The number stays bound; the entry now leads to the binding with aim 0.
  EXPECT_EQ(phoneBook()->getBindPhone(), kAliceNumber);
  delegate->popViewController(&screen, false);
  driver.settle();
  auto& entry = open<SearchNewFriendViewController>();
  ASSERT_TRUE(tap(entry.searchByContactsButton.get()));
  ASSERT_NE(topAs<BindMobileInputViewController>(), nullptr);
  EXPECT_EQ(phoneBook()->bindMobileAim(), 0);
}

TEST_F(ContactMatchingTest, AFailedSwitchOffOffersRetryAndSilenceTimesOut) {
  launchAndSignIn();
  matchingOn();
  auto& screen = open<BindContactsViewController>();
  // Just one failing result is queued, so the first request fails and the retry succeeds, which
  // makes two requests in all.
  frontend->queueSetPreferResults({1});
  ASSERT_TRUE(tap(screen.unbindButton.get()));
  ASSERT_TRUE(answerAlert(text("unbind_contacts")));
  ASSERT_TRUE(runUntil([&] { return alert() != nullptr; }));
  EXPECT_EQ(alert()->message(), text("unbind_contacts_failed_try_again"));
  EXPECT_FALSE(waiting());
  EXPECT_TRUE(screen.isUnbindPanelShown());
  ASSERT_TRUE(answerAlert(text("retry")));
  ASSERT_TRUE(runUntil([&] { return toastShown(text("pbk_disable_success")); }));
  EXPECT_EQ(requests(kSetUserPreferReq), 2u);
  EXPECT_TRUE(screen.isBindPanelShown());

  clearToasts();
  // The successful retry left "0" on the phone. Matching is put back on there and a new screen
  // opened, which shows the unbind panel at once because the value is already stored.
  matchingOn();
  delegate->popViewController(&screen, false);
  driver.settle();
  auto& again = open<BindContactsViewController>();
  ASSERT_TRUE(again.isUnbindPanelShown());
  peer.dropType(kSetUserPreferAck);
  ASSERT_TRUE(tap(again.unbindButton.get()));
  ASSERT_TRUE(answerAlert(text("unbind_contacts")));
  // This is the third request, after the failed one and its retry. Its answer is dropped, so only
  // the time-out can end the waiting.
  ASSERT_TRUE(waitRequests(kSetUserPreferReq, 3));
  runFor(BindContactsViewController::kDisableTimeoutSeconds);
  EXPECT_FALSE(waiting());
  EXPECT_TRUE(toastShown(text("pbk_disable_timeout")));
  // A time-out leaves matching on as far as the screen shows, so the user can try again from the
  // same panel.
  EXPECT_TRUE(again.isUnbindPanelShown());
}

TEST_F(ContactMatchingTest, BindingFromTheSettingsExplainsFirstUnlessACountdownRuns) {
  launchAndSignIn();
  auto& screen = open<BindContactsViewController>();
  ASSERT_TRUE(runUntil([&] { return screen.isBindPanelShown(); }));
  ASSERT_TRUE(tap(screen.bindButton.get()));
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->title(), text("bind_contacts_title"));
  EXPECT_EQ(alert()->message(), text("bind_contacts_note"));
  ASSERT_TRUE(answerAlert(text("bind_contacts")));
  ASSERT_NE(topAs<BindMobileInputViewController>(), nullptr);
  // Aim 1 marks the binding as begun from the settings, unlike the 0 that the add-friend entry
  // sets.
  EXPECT_EQ(phoneBook()->bindMobileAim(), 1);
  delegate->popViewController(top(), false);
  driver.settle();

  // Within the countdown of a code request the code screen opens at once.
  phoneBook()->startVerifyCountdown();
  ASSERT_TRUE(tap(screen.bindButton.get()));
  EXPECT_EQ(alert(), nullptr);
  EXPECT_NE(topAs<BindMobileVerifyViewController>(), nullptr);
  phoneBook()->stopVerifyCountdown();
}

TEST_F(ContactMatchingTest, AFailedBoundNumberQueryClosesTheSettings) {
  launchAndSignIn();
  const size_t before = stackSize();
  // The failure is queued before the push because opening the screen sends the query. The screen
  // is pushed directly, since open() expects it to be still on top after settling, and here it
  // closes itself.
  phoneBookService->queueResults(kGetBindMobileAck, {2});
  delegate->pushViewController(std::make_shared<BindContactsViewController>(), true);
  ASSERT_TRUE(runUntil([&] { return toastShown(text("server_error_try_later")); }));
  driver.settle();
  // Returning to the depth taken before the push shows that the settings removed themselves and
  // nothing beneath them.
  EXPECT_EQ(stackSize(), before);
}

TEST_F(ContactMatchingTest, OpenContactsLeadsToThePhoneBookFriends) {
  launchAndSignIn();
  matchingOn();
  auto& screen = open<BindContactsViewController>();
  // With matching on, one tap leads straight to the friends, with no question or binding step in
  // between.
  ASSERT_TRUE(tap(screen.openContactsButton.get()));
  EXPECT_NE(topAs<SearchNewFriendByPhoneViewController>(), nullptr);
}

}  // namespace
