// The settings list in the launched application, for alice's account and for the guest: the groups and
// rows, the bubble row's new mark, the picture-download switch stored at once, each row's screen, the
// review link with the configured store id, logging out to a login screen without its back button and
// the guest's login with it, and the phone-book tip.
#include "ui/profile/SettingsViewController.h"

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "service/account/core/AuthModel.h"
#include "service/im/model/PhoneBookModel.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/profile/ProfileScreenTestSupport.h"
#include "ui/im/BindContactsViewController.h"
#include "ui/im/MessageBubblesViewController.h"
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

class SettingsListTest : public profiletest::ProfileScreenTest {
 protected:
  void signInAlice() {
    AppModel::sharedObject().authModel()->login("alice", "password");
    ASSERT_TRUE(waitIm(kImLoggedinNotification));
    driver.settle();
  }
  SettingsViewController& open() {
    auto screen = std::make_shared<SettingsViewController>(AuthModel::sharedObject().loginType());
    delegate->pushViewController(screen, true);
    driver.settle();
    EXPECT_EQ(top(), screen.get());
    return *screen;
  }
  static std::vector<std::vector<int>> tags(SettingsViewController& s) {
    std::vector<std::vector<int>> out;
    auto& table = *s.settingsTableView;
    for (int section = 0; section < s.numberOfSectionsInTableView(table); ++section) {
      out.emplace_back();
      for (int row = 0; row < s.numberOfRowsInSection(table, section); ++row)
        out.back().push_back(s.itemFromIndexPath(IndexPath{section, row})->tag);
    }
    return out;
  }
  static std::optional<IndexPath> find(SettingsViewController& s, int tag) {
    for (int section = 0; section < 4; ++section)
      for (int row = 0; row < 6; ++row)
        if (auto* item = s.itemFromIndexPath(IndexPath{section, row}); item && item->tag == tag) return IndexPath{section, row};
    return std::nullopt;
  }
  std::shared_ptr<SettingsViewCell> cell(SettingsViewController& s, int tag) {
    return std::dynamic_pointer_cast<SettingsViewCell>(s.cellForRowAtIndexPath(*s.settingsTableView, *find(s, tag)));
  }
  void choose(SettingsViewController& s, int tag) {
    ASSERT_TRUE(s.settingsTableView->userSelectRow(*find(s, tag))) << tag;
    driver.settle();
  }
  void backTo(SettingsViewController& s) {
    delegate->popToViewController(&s, false);
    driver.settle();
  }
};

TEST_F(SettingsListTest, AnAccountUserSeesFourGroupsAndAGuestTwo) {
  launch();
  {
    auto& guest = open();
    EXPECT_EQ(tags(guest), (std::vector<std::vector<int>>{{8, 9, 10, 4}, {12}}));
    EXPECT_EQ(guest.itemFromIndexPath(IndexPath{1, 0})->title, "登录");
    EXPECT_EQ(guest.itemFromIndexPath(IndexPath{2, 0}), nullptr);
    shot("settings-guest");
    delegate->popViewController(&guest, false);
    driver.settle();
  }
  signInAlice();
  auto& screen = open();
  EXPECT_EQ(tags(screen), (std::vector<std::vector<int>>{{1, 2, 3, 4}, {5, 6, 7}, {8, 9, 10}, {12}}));
  EXPECT_EQ(screen.itemFromIndexPath(IndexPath{3, 0})->title, "退出更换帐号");
  EXPECT_EQ(screen.itemFromIndexPath(IndexPath{0, 2})->title, "炫彩气泡");
  shot("settings-account");
}

TEST_F(SettingsListTest, TheBubbleRowShowsItsMarkUntilTheBubbleScreenWasShown) {
  launch();
  signInAlice();
  auto& screen = open();
  EXPECT_TRUE(screen.itemFromIndexPath(*find(screen, SettingsViewController::kMessageBubblesTag))->isNew);
  auto row = cell(screen, SettingsViewController::kMessageBubblesTag);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->showNewTip());
  for (int tag : {1, 2, 4, 5, 6, 7, 8, 9, 10, 12}) EXPECT_FALSE(screen.itemFromIndexPath(*find(screen, tag))->isNew) << tag;
  choose(screen, SettingsViewController::kMessageBubblesTag);
  EXPECT_NE(topAs<MessageBubblesViewController>(), nullptr);
  EXPECT_TRUE(waitClicksOf(SettingsViewController::kBubblesClickCode, 1));
  backTo(screen);
  EXPECT_FALSE(screen.itemFromIndexPath(*find(screen, SettingsViewController::kMessageBubblesTag))->isNew);
}

TEST_F(SettingsListTest, TheSwitchIsStoredAtOnceAndShownWhenOpenedAgain) {
  launch();
  auto& screen = open();
  // The row on screen.
  auto* row = dynamic_cast<SettingsViewCell*>(
      screen.settingsTableView->cellForRowAtIndexPath(*find(screen, SettingsViewController::kDownloadPicTag)));
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->switchButton, nullptr);
  EXPECT_FALSE(row->switchButton->isOn());
  EXPECT_EQ(row->reuseIdentifier(), "settingSwitchCell");
  EXPECT_TRUE(driver.tap(row->switchButton));
  EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(SettingsViewController::kDownloadPicOnlyInWifiKey));
  delegate->popViewController(&screen, false);
  driver.settle();
  auto& again = open();
  EXPECT_TRUE(again.unloadImageOn3GMode());
  EXPECT_TRUE(cell(again, SettingsViewController::kDownloadPicTag)->switchButton->isOn());
}

TEST_F(SettingsListTest, EachRowOpensItsScreenOrLogsWhileItIsAbsent) {
  launch();
  signInAlice();
  auto& screen = open();
  const auto is = [&](auto* probe) { return probe != nullptr; };
  struct Case {
    int tag;
    std::function<bool()> opened;
  };
  const Case cases[] = {
      {SettingsViewController::kReminderTag, [&] { return is(topAs<ReminderSettingViewController>()); }},
      {SettingsViewController::kBuddyVerifyTag, [&] { return is(topAs<BuddyVerifySettingsViewController>()); }},
      {SettingsViewController::kBindSocialNetTag, [&] { return is(topAs<BindingSocialNetworksViewController>()); }},
      {SettingsViewController::kFeedbackTag, [&] { return is(topAs<FeedbackViewController>()); }},
      {SettingsViewController::kAboutTag, [&] { return is(topAs<AboutViewController>()); }},
      {SettingsViewController::kBindContactsTag, [&] { return is(topAs<BindContactsViewController>()); }},
  };
  for (const auto& c : cases) {
    choose(screen, c.tag);
    EXPECT_TRUE(c.opened()) << c.tag;
    backTo(screen);
  }
  kivotest::LogCapture log;
  choose(screen, SettingsViewController::kBindLiveChannelTag);
  EXPECT_EQ(top(), &screen);
  EXPECT_TRUE(log.contains("BindLiveChannelViewController is not built"));
}

TEST_F(SettingsListTest, TheReviewRowOpensTheStorePageWithTheConfiguredId) {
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
    delegate->popToRootViewController(false);
    driver.settle();
  }
  signInAlice();
  auto& screen = open();
  choose(screen, SettingsViewController::kAccountTag);
  auto* login = topAs<LoginViewController>();
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(login->hideBackBtn());
  EXPECT_TRUE(login->forbiddenRightSlidingBack());
  EXPECT_EQ(stackSize(), 2u);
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
  EXPECT_EQ(key, "PBK_ENABLE_" + std::to_string(kAliceUid));
  platform::UserDefaults::standard().setString(key, "1");
  EXPECT_FALSE(screen.isEnablePhonebookTipIcon());
  // A bound phone with the preference "1" shows it; "0" hides it again.
  PhoneBookModel::sharedObject()->saveBindPhone("13500135000");
  EXPECT_TRUE(screen.isEnablePhonebookTipIcon());
  platform::UserDefaults::standard().setString(key, "0");
  EXPECT_FALSE(screen.isEnablePhonebookTipIcon());
}

}  // namespace
