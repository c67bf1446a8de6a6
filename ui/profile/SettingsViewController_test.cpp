// The settings list in the launched application, for alice's account and for the guest: the groups and
// rows, the bubble row's new mark, the picture-download switch stored at once, each row's screen, the
// review link with the configured store id, logging out to a login screen without its back button and
// the guest's login with it, and the phone-book tip.
#include "ui/profile/SettingsViewController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/UserDefaults.h"
#include "service/account/core/AuthModel.h"
#include "service/im/model/PhoneBookModel.h"
#include "service/plugin/PluginModel.h"
#include "testing/peers/http/PluginHttp.h"
#include "testing/peers/phonebook/PhoneBookFrontend.h"
#include "testing/support/plugin/PluginTestSupport.h"
#include "testing/support/profile/ProfileScreenTestSupport.h"
#include "ui/im/BindContactsViewController.h"
#include "ui/im/MessageBubblesViewController.h"
#include "ui/live/BindLiveChannelViewController.h"
#include "ui/plugin/PluginManagerViewController.h"
#include "ui/profile/AboutViewController.h"
#include "ui/profile/BuddyVerifySettingsViewController.h"
#include "ui/profile/FeedbackViewController.h"
#include "ui/profile/LoginViewController.h"
#include "ui/profile/ReminderSettingViewController.h"
#include "ui/profile/SettingsViewCell.h"
#include "ui/share/BindingSocialNetworksViewController.h"
#include "ui/shell/SettingsModel.h"

namespace {

using platform::IndexPath;

// Fixture for tests on the launched application. A test calls launch(), signs in if it wants the
// account list, then calls open(); the other helpers read rows and choose them through the
// returned screen. Nothing here owns that screen after open() returns, so its reference is good
// only while the navigation stack keeps it.
class SettingsListTest : public profiletest::ProfileScreenTest {
 protected:
  // Returns void because ASSERT_TRUE needs a void function; a failure leaves only this helper, not
  // the calling test. Waiting for the IM login, not just the call to login(), lets later steps
  // rely on a connected account.
  void signInAlice() {
    AppModel::sharedObject().authModel()->login("alice", "password");
    ASSERT_TRUE(waitIm(kImLoggedinNotification));
    driver.settle();
  }
  SettingsViewController& open() {
    // The login type is handed over at construction, so signInAlice() has to come before open()
    // for the account list to be built.
    auto screen = std::make_shared<SettingsViewController>(AuthModel::sharedObject().loginType());
    delegate->pushViewController(screen, true);
    driver.settle();
    EXPECT_EQ(top(), screen.get());
    return *screen;
  }
  // Reads the list through the data source rather than from drawn cells, so rows scrolled out of
  // sight count too. Each group becomes one inner vector: the guest's list gives {{8, 9, 10, 4},
  // {12}}.
  static std::vector<std::vector<int>> tags(SettingsViewController& s) {
    std::vector<std::vector<int>> out;
    auto& table = *s.settingsTableView;
    for (int section = 0; section < s.numberOfSectionsInTableView(table); ++section) {
      // Added before the rows are read, so a group without rows would still appear, as an empty
      // vector.
      out.emplace_back();
      for (int row = 0; row < s.numberOfRowsInSection(table, section); ++row)
        out.back().push_back(s.itemFromIndexPath(IndexPath{section, row})->tag);
    }
    return out;
  }
  // Probes a fixed grid of four groups by six rows and relies on itemFromIndexPath() returning
  // nullptr outside the list. The largest list tested, with the plug-in row, has four groups and
  // five rows in the first. A fifth group or a seventh row would need larger bounds here.
  static std::optional<IndexPath> find(SettingsViewController& s, int tag) {
    for (int section = 0; section < 4; ++section)
      for (int row = 0; row < 6; ++row)
        if (auto* item = s.itemFromIndexPath(IndexPath{section, row}); item && item->tag == tag) return IndexPath{section, row};
    return std::nullopt;
  }
  // Asks the data source for a cell directly, so the result need not be the cell the table has on
  // screen; tests that tap or measure a row take it from the table instead. The tag must be in the
  // current list, because the result of find() is dereferenced unchecked.
  std::shared_ptr<SettingsViewCell> cell(SettingsViewController& s, int tag) {
    return std::dynamic_pointer_cast<SettingsViewCell>(s.cellForRowAtIndexPath(*s.settingsTableView, *find(s, tag)));
  }
  void choose(SettingsViewController& s, int tag) {
    // Selects the row as a user would, so the table's delegate runs the row's action; settling
    // then lets the new screen arrive before the test looks at it.
    ASSERT_TRUE(s.settingsTableView->userSelectRow(*find(s, tag))) << tag;
    driver.settle();
  }
  // Returning to the settings screen makes it appear again, which rebuilds its lists. Pointers to
  // items taken before this call must be fetched anew.
  void backTo(SettingsViewController& s) {
    delegate->popToViewController(&s, false);
    driver.settle();
  }
};

TEST_F(SettingsListTest, AnAccountUserSeesFourGroupsAndAGuestTwo) {
  launch();
  {
    // The block keeps the guest's screen from being used after it is popped; the account list
    // below needs a new screen with the new login type.
    auto& guest = open();
    EXPECT_EQ(tags(guest), (std::vector<std::vector<int>>{{8, 9, 10, 4}, {12}}));
    EXPECT_EQ(guest.itemFromIndexPath(IndexPath{1, 0})->title, "登录");
    // The guest's list ends at group 1, so group 2 must give nullptr; find() depends on this when
    // it probes past the end.
    EXPECT_EQ(guest.itemFromIndexPath(IndexPath{2, 0}), nullptr);
    shot("settings-guest");
    delegate->popViewController(&guest, false);
    driver.settle();
  }
  signInAlice();
  auto& screen = open();
  EXPECT_EQ(tags(screen), (std::vector<std::vector<int>>{{1, 2, 3, 4}, {5, 6, 7}, {8, 9, 10}, {12}}));
  // Tag 12 marks the last row for both kinds of user; the title tells logging out from the guest's
  // logging in.
  EXPECT_EQ(screen.itemFromIndexPath(IndexPath{3, 0})->title, "退出更换帐号");
  EXPECT_EQ(screen.itemFromIndexPath(IndexPath{0, 2})->title, "炫彩气泡");
  shot("settings-account");
}

TEST_F(SettingsListTest, EachRowDrawsItsOwnIcon) {
  launch();
  signInAlice();
  open();
  // Read from the drawn screen: every visible row's icon carries a white sign, and no two rows look alike.
  struct Drawn {
    std::string title;
    kivotest::ScreenDriver::DrawnArea area;
  };
  std::vector<Drawn> icons;
  for (auto* row : driver.findAll<SettingsViewCell>()) {
    // Rows without an icon are left out, as there is nothing to compare.
    if (!row->iconView || !row->iconView->image()) continue;
    icons.push_back({row->settingTitle(), driver.drawnArea(row->iconView)});
  }
  // Guards against a hollow pass: with too few icons the pairwise loop below would have little or
  // nothing to check.
  ASSERT_GE(icons.size(), 6u) << driver.describe();
  for (size_t i = 0; i < icons.size(); ++i) {
    SCOPED_TRACE(icons[i].title);
    EXPECT_GT(icons[i].area.nearWhitePixels, 3) << "no sign on the icon";
    // Comparing only with earlier icons covers each pair once: six icons make 15 comparisons.
    for (size_t j = 0; j < i; ++j) {
      const auto& a = icons[i].area;
      const auto& b = icons[j].area;
      // The sum of the differences in red, green and blue. Two icons that differ only in red, 0.50
      // against 0.51, are 0.01 apart and count as alike.
      const float distance =
          std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
      EXPECT_GT(distance, 0.02f) << "drawn like " << icons[j].title;
    }
  }
  shot("settings-icons");
}

TEST_F(SettingsListTest, TheBubbleRowShowsItsMarkUntilTheBubbleScreenWasShown) {
  launch();
  signInAlice();
  auto& screen = open();
  EXPECT_TRUE(screen.itemFromIndexPath(*find(screen, SettingsViewController::kMessageBubblesTag))->isNew);
  auto row = cell(screen, SettingsViewController::kMessageBubblesTag);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->showNewTip());
  // Read from the drawn screen: inside its round ends the mark is red with white letters, not a bare pill.
  driver.settle();
  // Taken from the table, not from cell(), because only the cell on screen has drawn pixels to
  // measure.
  auto* shown = dynamic_cast<SettingsViewCell*>(
      screen.settingsTableView->cellForRowAtIndexPath(*find(screen, SettingsViewController::kMessageBubblesTag)));
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->newMarkView(), nullptr);
  const auto mark = driver.drawnArea(shown->newMarkView(), 4);
  ASSERT_GT(mark.pixels, 0);
  // A white or grey mark has about equal red and green and would fail here; the next two checks
  // require the light letters and a darker ground.
  EXPECT_GT(mark.red, mark.green + 0.2f);
  EXPECT_GT(mark.nearWhitePixels, 0);
  EXPECT_LT(mark.darkest, 0.5f);
  // The plug-in tag 13 is absent because this list has no plug-in row, and find() would have
  // nothing to return for it.
  for (int tag : {1, 2, 4, 5, 6, 7, 8, 9, 10, 12}) EXPECT_FALSE(screen.itemFromIndexPath(*find(screen, tag))->isNew) << tag;
  choose(screen, SettingsViewController::kMessageBubblesTag);
  EXPECT_NE(topAs<MessageBubblesViewController>(), nullptr);
  EXPECT_TRUE(waitClicksOf(SettingsViewController::kBubblesClickCode, 1));
  backTo(screen);
  // Having shown the bubble screen clears the mark, and the rebuild on coming back brings that
  // into the item.
  EXPECT_FALSE(screen.itemFromIndexPath(*find(screen, SettingsViewController::kMessageBubblesTag))->isNew);
}

TEST_F(SettingsListTest, TheSwitchIsStoredAtOnceAndShownWhenOpenedAgain) {
  launch();
  // No sign-in is needed: the guest's list has the picture-download row as well.
  auto& screen = open();
  // The row on screen.
  auto* row = dynamic_cast<SettingsViewCell*>(
      screen.settingsTableView->cellForRowAtIndexPath(*find(screen, SettingsViewController::kDownloadPicTag)));
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->switchButton, nullptr);
  EXPECT_FALSE(row->switchButton->isOn());
  EXPECT_EQ(row->reuseIdentifier(), "settingSwitchCell");
  EXPECT_TRUE(driver.tap(row->switchButton));
  // Read straight after the tap, with the screen still open, so the value cannot have been stored
  // only on leaving.
  EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(SettingsViewController::kDownloadPicOnlyInWifiKey));
  delegate->popViewController(&screen, false);
  driver.settle();
  // A new controller, so its switch can only be on if the state was read back from the stored
  // setting.
  auto& again = open();
  EXPECT_TRUE(again.unloadImageOn3GMode());
  EXPECT_TRUE(cell(again, SettingsViewController::kDownloadPicTag)->switchButton->isOn());
}

TEST_F(SettingsListTest, EachRowOpensItsScreen) {
  launch();
  signInAlice();
  auto& screen = open();
  const auto is = [&](auto* probe) { return probe != nullptr; };
  struct Case {
    int tag;
    // A function rather than a bool, because the top screen may be examined only after choose()
    // has opened it.
    std::function<bool()> opened;
  };
  const Case cases[] = {
      {SettingsViewController::kReminderTag, [&] { return is(topAs<ReminderSettingViewController>()); }},
      {SettingsViewController::kBuddyVerifyTag, [&] { return is(topAs<BuddyVerifySettingsViewController>()); }},
      {SettingsViewController::kBindSocialNetTag, [&] { return is(topAs<BindingSocialNetworksViewController>()); }},
      {SettingsViewController::kFeedbackTag, [&] { return is(topAs<FeedbackViewController>()); }},
      {SettingsViewController::kAboutTag, [&] { return is(topAs<AboutViewController>()); }},
      {SettingsViewController::kBindContactsTag, [&] { return is(topAs<BindContactsViewController>()); }},
      {SettingsViewController::kBindLiveChannelTag, [&] { return is(topAs<BindLiveChannelViewController>()); }},
  };
  for (const auto& c : cases) {
    choose(screen, c.tag);
    EXPECT_TRUE(c.opened()) << c.tag;
    // Each round must end on the settings screen again, or the next row would be chosen while
    // another screen covers it.
    backTo(screen);
  }
}

TEST_F(SettingsListTest, TheReviewRowOpensTheStorePageWithTheConfiguredId) {
  // Changes a copy and puts it back as the root; the whole "shell" entry is replaced by one that
  // holds only the store id.
  platform::Value root = platform::Configuration::sharedObject().root();
  root.set("shell", platform::Value(platform::Value::Dictionary{{"appStoreId", platform::Value("424242")}}));
  platform::Configuration::sharedObject().setRoot(root);
  launch();
  auto& screen = open();
  choose(screen, SettingsViewController::kCommentTag);
  const auto opened = platform::Application::sharedApplication().openedURLs();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back(),
            "itms-apps://itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=424242");
}

TEST_F(SettingsListTest, LogOutOpensALoginWithoutBackAndTheGuestsLoginHasIt) {
  launch();
  {
    auto& guest = open();
    choose(guest, SettingsViewController::kAccountTag);
    auto* login = topAs<LoginViewController>();
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->hideBackBtn());
    EXPECT_EQ(stackSize(), 2u);
    // Goes to the root instead of back to the settings, so the account part starts without the
    // guest's screens.
    delegate->popToRootViewController(false);
    driver.settle();
  }
  signInAlice();
  auto& screen = open();
  choose(screen, SettingsViewController::kAccountTag);
  auto* login = topAs<LoginViewController>();
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(login->hideBackBtn());
  // Leaving out the back button is not enough: the swipe back must be off too, or the user could
  // still return that way.
  EXPECT_TRUE(login->forbiddenRightSlidingBack());
  EXPECT_EQ(stackSize(), 2u);
  // Only an account login counts as still logged in. If a guest session has taken over, loggedIn()
  // may be true, but the type differs and the check passes.
  EXPECT_FALSE(AuthModel::sharedObject().loggedIn() && AuthModel::sharedObject().loginType() == LoginTypeUser);
}

TEST_F(SettingsListTest, ThePhoneBookTipFollowsTheBoundPhoneAndThePreference) {
  launch();
  signInAlice();
  auto& screen = open();
  EXPECT_FALSE(screen.isEnablePhonebookTipIcon());  // no bound phone
  auto row = cell(screen, SettingsViewController::kBindContactsTag);
  ASSERT_NE(row->phoneBookTips, nullptr);
  EXPECT_TRUE(row->phoneBookTips->isHidden());
  EXPECT_EQ(row->reuseIdentifier(), "BindPhoneCell");
  // The preference alone does not show the tip while no phone is bound.
  const std::string key = *AuthModel::sharedObject().getUserPrivateKey(SettingsViewController::kPhoneBookEnableKey);
  // The key carries the user's id, so each account on the device has its own preference.
  EXPECT_EQ(key, "PBK_ENABLE_" + std::to_string(kAliceUid));
  platform::UserDefaults::standard().setString(key, "1");
  EXPECT_FALSE(screen.isEnablePhonebookTipIcon());
  // A bound phone with the preference "1" shows it; "0" hides it again.
  PhoneBookModel::sharedObject()->saveBindPhone("13500135000");
  // The same open screen gives a new answer, so the tip is worked out from the stored state at
  // each call, not kept from when the list was built.
  EXPECT_TRUE(screen.isEnablePhonebookTipIcon());
  platform::UserDefaults::standard().setString(key, "0");
  EXPECT_FALSE(screen.isEnablePhonebookTipIcon());
}

// The directory answers after the list was built: the plug-in row appears when the screen appears again
// (the lists are rebuilt before each appearance, not while they are shown), first in its group, and opens
// the plug-in manager.
TEST_F(SettingsListTest, WithPluginsThePluginRowComesFirstAndOpensTheManager) {
  kivotest::PluginHttp plugins(http);
  plugintest::pointConfigurationAt(plugins);
  kivotest::PeerPlugin news;
  news.appId = 7;
  news.name = "Kivo news";
  plugins.setPlugin(news);
  kivotest::HttpResponse held = kivotest::HttpResponse::json(
      R"({"code":1,"message":"ok","data":[{"appId":7,"name":"Kivo news","logo":"","describe":"","subscribe":1}]})");
  // The answer waits behind the gate "list" until openGate(), which lets the test see the screen
  // while the directory is still unanswered.
  held.gate = "list";
  plugins.queueAnswers("list", {held});
  launch();
  signInAlice();
  // The request must have arrived before the screen opens; this proves the first list is built
  // with the answer outstanding.
  ASSERT_TRUE(runUntil([&] { return plugins.requests("list").size() == 1; }));
  auto& screen = open();
  EXPECT_EQ(tags(screen)[0], (std::vector<int>{1, 2, 3, 4}));
  http.openGate("list");
  ASSERT_TRUE(runUntil([] { return AppModel::sharedObject().pluginModel()->pluginList().size() == 1; }));
  driver.settle();
  EXPECT_EQ(tags(screen)[0], (std::vector<int>{1, 2, 3, 4}));
  // Any other screen would do: leaving and returning is what triggers the rebuild.
  choose(screen, SettingsViewController::kReminderTag);
  backTo(screen);
  EXPECT_EQ(tags(screen), (std::vector<std::vector<int>>{{13, 1, 2, 3, 4}, {5, 6, 7}, {8, 9, 10}, {12}}));
  EXPECT_EQ(screen.itemFromIndexPath(IndexPath{0, 0})->title, "插件管理");
  shot("settings-account-plugins");
  choose(screen, SettingsViewController::kPluginTag);
  EXPECT_NE(topAs<PluginManagerViewController>(), nullptr);
  // Still one request: neither the rebuild nor the plug-in manager asked for the directory again.
  EXPECT_EQ(plugins.requests("list").size(), 1u);
}

// With a phone bound at the front end, the tip follows the account's stored phone-book preference, as the
// account service hands it back after the binding query and as the user sets it.
TEST_F(SettingsListTest, WithABoundPhoneTheTipFollowsTheStoredPreference) {
  kivotest::PhoneBookFrontend phoneBook(peer, *frontend);
  // Bound before the launch, so the binding query that follows the login already finds the number.
  phoneBook.bindNumber(kAliceUid, "13800138000");
  launch();
  signInAlice();
  // The binding query's answer stores the number and asks for the preference, which alice has not set.
  ASSERT_TRUE(runUntil([] {
    auto model = PhoneBookModel::sharedObject();
    return model && model->getBindPhone() == std::optional<std::string>("13800138000");
  }));
  ASSERT_TRUE(waitFor(kGetUserPreferNotification));
  const std::string key = *AuthModel::sharedObject().getUserPrivateKey(SettingsViewController::kPhoneBookEnableKey);
  struct Case {
    std::optional<std::string> preference;
    bool tip;
  };
  // The unset case has to come first, because later rounds store a value and none removes it.
  // "true" shows that "1" is not the only value that turns the tip on.
  const Case cases[] = {{std::nullopt, false}, {"1", true}, {"0", false}, {"true", true}};
  size_t sets = 0;
  for (const auto& c : cases) {
    if (c.preference) {
      AuthModel::sharedObject().setUserPrefer(c.preference, key);
      // Waits for the notification with this round's count, 1, 2, then 3, so one from an earlier
      // round cannot satisfy it.
      ASSERT_TRUE(waitFor(kSetUserPreferNotification, ++sets));
      EXPECT_EQ(frontend->preference(kAliceUid, key), c.preference);
    }
    auto& screen = open();
    EXPECT_EQ(screen.isEnablePhonebookTipIcon(), c.tip) << c.preference.value_or("(none)");
    auto* row = dynamic_cast<SettingsViewCell*>(
        screen.settingsTableView->cellForRowAtIndexPath(*find(screen, SettingsViewController::kBindContactsTag)));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->phoneBookTips, nullptr);
    EXPECT_EQ(row->phoneBookTips->isHidden(), !c.tip) << c.preference.value_or("(none)");
    // True only in the round with "1": the unset round has no tip, "0" has none either, and "true"
    // comes when sets is 3.
    if (c.tip && sets == 1) shot("settings-phone-book-tip");
    delegate->popViewController(&screen, false);
    driver.settle();
  }
}

}  // namespace
