// The own homepage in the launched application against the loopback front end (account, IM, user
// directory and channel directory), the loopback live-show service and the HTTP peer: the panel by login
// state, the number under the title, the channel lists with deletion and guild quitting, the VIP row, the
// works and followee counts, the set-password tip, the portrait change with its time-out, and settings.
#include "ui/profile/MyPersonalCenterViewController.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/foundation/Bundle.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/UserInfo.h"
#include "service/channel/ChannelCategoryModel.h"
#include "service/live/LiveModel.h"
#include "service/live/LiveRecords.h"
#include "service/live/LiveRequestNames.h"
#include "service/storage/channel/MyChannelInfo.h"
#include "service/storage/channel/PrivateStorage.h"
#include "testing/fixture/LogCapture.h"
#include "testing/peers/live/LivePeer.h"
#include "testing/support/profile/PhotoScreenTestSupport.h"
#include "testing/support/service/live/LiveHosts.h"
#include "ui/profile/ChangePasswordController.h"
#include "ui/profile/KivoRankUtil.h"
#include "ui/profile/LoginViewController.h"
#include "ui/profile/PersonalCenterChannelCell.h"
#include "ui/profile/PhotoAndWorksThumbView.h"
#include "ui/profile/SettingsViewController.h"
#include "ui/app/SideDeck.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/shop/VIPRechargeConfirmViewController.h"
#include "ui/shop/VIPWebViewControllers.h"

namespace {

using platform::IndexPath;

// Expected texts are looked up in the main bundle's strings, so the checks that use this helper
// are not tied to one language.
std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// Builds a channel record without any service, for the rules that depend on the role. The second
// number is made different from the first, so the two cannot be mixed up unnoticed:
// channelOfRole(3, 254) has sid 3 and asid 4.
std::shared_ptr<MyChannelInfo> channelOfRole(int32_t sid, int32_t role) {
  auto c = std::make_shared<MyChannelInfo>();
  c->setSid(sid);
  c->setAsid(sid + 1);
  c->setDesc("channel " + std::to_string(sid));
  c->setRole(role);
  return c;
}

// Adds the live-show service and the screen to the photo screen fixture. A test signs in or
// launches first, then calls open(), because the screen is pushed through the running
// application's delegate. The login tests launch as a guest and sign in while the screen is
// already up.
class MyPersonalCenterTest : public profiletest::PhotoScreenTest {
 protected:
  static constexpr uint32_t kGuild = 3001;
  static constexpr uint32_t kOwnChannel = 3002;

  // The base comes first, since the peers configured here (channels, frontend, im) belong to it.
  // The live hosts are redirected before a test launches the application, so its first live
  // requests already reach the loopback service. A failed ASSERT here skips the test body, but
  // TearDown still runs.
  void SetUp() override {
    PhotoScreenTest::SetUp();
    ASSERT_TRUE(live.loadDataFile(kivotest::LivePeer::defaultDataFile()));
    ASSERT_TRUE(live.start());
    livetest::pointLiveHostsAt(live);
    // The channel directory sees a session, while the guilds below are stored by user. The front
    // end knows which user a session belongs to, so it supplies the link.
    channels->directory().setUidResolver([this](uint64_t session) { return frontend->sessionUid(session); });
    // Alice gets one channel she can quit (100) and one she cannot (255), so the same list
    // exercises both outcomes of the editing rule.
    channels->directory().setGuilds(kAliceUid, {{kGuild, 0, "guild", 100, 0, ""}, {kOwnChannel, 0, "mine", 255, 0, ""}});
    // The IM service sends the own profile after each IM login, as the service does.
    im->setProfileAfterLogin(true);
  }
  // The screen is released while the application and its services still exist, and the live
  // service stops last, so it is still there during the base's teardown.
  void TearDown() override {
    screen.reset();
    PhotoScreenTest::TearDown();
    live.stop();
  }

  // The screen as the side deck holds it: made once, shown in a container, told when it appears.
  MyPersonalCenterViewController& open() {
    // A pushed screen is not told by the side deck that it appears, so centerViewWillAppear is
    // called by hand. The first settle finishes the push, the second lets the work begun by the
    // appearance run. The returned reference holds until TearDown or another open() replaces the
    // screen.
    screen = std::make_shared<MyPersonalCenterViewController>();
    delegate->pushViewController(screen, false);
    driver.settle();
    screen->centerViewWillAppear();
    driver.settle();
    return *screen;
  }
  // A panel counts as shown when it hangs directly under the screen's view, since the login and
  // detail panels are swapped by attaching and detaching them. A null or detached panel gives
  // false.
  bool inView(const std::shared_ptr<platform::View>& panel) const {
    return panel && panel->superview() == screen->view().get();
  }
  std::string subtitle() const { return subtitle(screen.get()); }
  // Takes the screen as an argument for the test that uses the deck's own tab, where the fixture's
  // pointer stays null.
  static std::string subtitle(const MyPersonalCenterViewController* s) {
    return s->navigationTitleView()->subTitle();
  }
  // The count covers everything received since the service started, the login's requests included,
  // so callers compare a value taken before a step with one taken after it.
  size_t asked(const std::string& path) const {
    return live.requestsTo(std::string(kivotest::LivePeer::kLivePrefix) + path).size();
  }
  // Signs in while a screen is already open. The IM login and the arrival of the own profile are
  // separate events, so both are awaited before settling. An ASSERT that fails here leaves this
  // helper but not the calling test.
  void loginAlice() {
    AppModel::sharedObject().authModel()->login("alice", "password");
    ASSERT_TRUE(waitIm(kImLoggedinNotification));
    ASSERT_TRUE(runUntil([] { return ImModel::sharedObject() && ImModel::sharedObject()->myInfo(); }));
    driver.settle();
  }
  // Feeds the screen a service's notification directly, which lets a test choose the exact
  // payload, such as an error or a missing list, without making a peer produce it.
  static void post(const char* name, platform::Value info) {
    platform::NotificationCenter::defaultCenter().post(name, nullptr, std::move(info));
  }

  kivotest::LivePeer live;
  std::shared_ptr<MyPersonalCenterViewController> screen;
};

TEST_F(MyPersonalCenterTest, TheSettingsButtonIsDrawnDarkOnTheLightBar) {
  launch();
  auto& s = open();
  // Read from the drawn screen: the gear stands out from the bar behind it.
  const auto drawn = driver.drawnArea(s.settingsButton().get(), 4);
  // An area with no drawn pixels has no meaningful darkness, so this must hold before the next
  // check says anything.
  ASSERT_GT(drawn.pixels, 0);
  EXPECT_LT(drawn.darkest, 0.5f);
}

TEST_F(MyPersonalCenterTest, AGuestSeesTheLoginPanelAndAnAccountLoginTheDetailUntilLogout) {
  launch();
  auto& s = open();
  EXPECT_TRUE(inView(s.loginRegisterView));
  EXPECT_FALSE(inView(s.personalCenterDetailView));
  EXPECT_EQ(subtitle(), "");
  EXPECT_EQ(s.navigationTitleView()->title(), L("my_homepage"));
  EXPECT_EQ(s.channelHeaderTitleLabel->text(), L("my_channel"));
  EXPECT_TRUE(s.followButton->isHidden());
  shot("guest_panel");

  // The panel's button opens the login screen.
  ASSERT_TRUE(driver.tap(s.loginButton.get()));
  driver.settle();
  EXPECT_NE(topAs<LoginViewController>(), nullptr);
  delegate->popViewController(nullptr, false);
  driver.settle();

  loginAlice();
  // The same screen swaps its panels in answer to the login, without being reopened, so the change
  // is awaited rather than checked at once.
  ASSERT_TRUE(runUntil([&] { return inView(s.personalCenterDetailView); }));
  EXPECT_FALSE(inView(s.loginRegisterView));
  EXPECT_EQ(s.uidInternal(), std::optional<uint32_t>(kAliceUid));
  EXPECT_EQ(subtitle(), "Kivo号:" + std::to_string(kAliceImid));

  AppModel::sharedObject().authModel()->logout();
  ASSERT_TRUE(runUntil([&] { return inView(s.loginRegisterView); }));
  EXPECT_FALSE(inView(s.personalCenterDetailView));
  EXPECT_EQ(subtitle(), "");
  // Logging out must also drop what belonged to the user, or the next guest would see Alice's
  // number and name.
  EXPECT_EQ(s.uidInternal(), std::nullopt);
  EXPECT_EQ(s.userNicknameLabel->text(), "");
}

TEST_F(MyPersonalCenterTest, AnAccountLoginThroughTheLoginScreenFillsTheHeaderInThePersonalTab) {
  // Alice's record in the user directory, with everything the header shows.
  kivotest::PeerDirectoryUser alice;
  alice.uid = kAliceUid;
  alice.imid = kAliceImid;
  alice.nick = "alice";
  alice.gender = 1;
  alice.experience = 5000;
  alice.flowers = 12;
  // Two photos, which the combined photo and works count further down adds to the works.
  alice.album = {41, 42};
  alice.portraitUrl = http.baseUrl() + "/portrait/get_pic.php/alice.jpg";
  directory->addUser(alice);
  gallery->addFile("/portrait/get_pic.php/alice.jpg", jpegOf(halves(40, 40, 0xff0000, 0x00ff00)));
  // Her own profile, which the IM service sends after the IM login.
  KvProtos::ImUserDetail profile;
  auto* info = profile.mutable_im_user_info();
  info->mutable_user_info()->set_uid(kAliceUid);
  info->mutable_user_info()->set_nick_name("alice");
  info->mutable_user_info()->set_gender(KvProtos::GENDER_MALE);
  info->set_imid(kAliceImid);
  info->set_experience(5000);
  im->setProfile(kAliceUid, profile);
  launch();
  auto& deck = *delegate->centerViewController();
  // Here the deck makes and shows its own tab, so its appearance calls come from the deck and not
  // from open().
  deck.setCurrentCenterIndex(kPersonalCenterIndex);
  driver.settle();
  auto* s = dynamic_cast<MyPersonalCenterViewController*>(deck.currentCenterViewController());
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(runUntil([&] { return s->loginRegisterView->superview() == s->view().get(); }));

  // The guest logs in on the login screen the panel opens.
  ASSERT_TRUE(driver.tap(s->loginButton.get()));
  driver.settle();
  auto* login = topAs<LoginViewController>();
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(driver.type(login->userNameField(), "alice"));
  ASSERT_TRUE(driver.type(login->passwordField(), "password"));
  ASSERT_TRUE(driver.tap(login->loginButton_.get()));
  // Reaching the first controller of the navigation stack shows that the login screen has closed
  // itself after the login. The wait is given ten seconds because the whole login has to finish
  // first.
  ASSERT_TRUE(
      runUntil([&] { return top() == delegate->navigationController()->viewControllers().front().get(); },
               std::chrono::seconds(10)));
  ASSERT_TRUE(runUntil([&] { return s->personalCenterDetailView->superview() == s->view().get(); }));
  EXPECT_EQ(s->loginRegisterView->superview(), nullptr);
  // Her VIP grade comes as the directory announces it.
  ASSERT_TRUE(runUntil([&] { return directory->pushVip(kAliceUid, kAliceUid, 3, 1); }));

  // The header fills as the services answer.
  const uint32_t rank = KivoRankUtil::rankFromExperience(5000);
  // These values come from different answers whose order is not fixed, so they are awaited
  // together. On a time-out the message shows which one is still missing.
  ASSERT_TRUE(runUntil([&] {
    return s->userNicknameLabel->text() == "alice" && s->flowerCountLabel->text() == "12" &&
           s->userRankLabel->text() == std::to_string(rank) + "级" && !s->vipRankImageView->isHidden();
  })) << "nickname '"
      << s->userNicknameLabel->text() << "', flowers " << s->flowerCountLabel->text() << ", rank '"
      << s->userRankLabel->text() << "'";
  EXPECT_EQ(s->userNickname(), "alice");
  EXPECT_EQ(s->userGenderImageView->image(), platform::imageNamed(PersonalCenterViewController::kMaleMark));
  EXPECT_EQ(s->miniRankView->rank(), rank);
  EXPECT_EQ(s->vipRankImageView->imageForState(platform::ControlStateNormal),
            platform::imageNamed("icon_vip_rank_3"));
  const auto& name = s->userNicknameLabel->frame();
  // The badge is a button whose image starts inside its left inset. Taking the inset off leaves 3
  // points between the name and the visible image: with a name at 100, 40 wide, and an inset of 5,
  // the frame starts at 138 and the image at 143.
  EXPECT_FLOAT_EQ(s->vipRankImageView->frame().x(),
                  name.x() + name.width() + 3 - s->vipRankImageView->contentEdgeInsets.left);
  ASSERT_TRUE(
      runUntil([&] { return s->photoAndWorksThumbView->photoAndWorksTotalCount() == 2u + s->works(); }));
  ASSERT_TRUE(runUntil([&] {
    auto image = s->userPortraitImageView->image();
    return image && image != platform::imageNamed(PersonalCenterViewController::kDefaultPortrait);
  }));
  EXPECT_EQ(subtitle(s), "Kivo号:" + std::to_string(kAliceImid));
  // Read from the drawn screen: the white nickname casts its shadow on the backdrop, so the label's area is
  // drawn darker than it is with the shadow taken away.
  driver.settle();
  auto* nick = s->userNicknameLabel.get();
  const auto shadowed = driver.drawnArea(nick);
  const float opacity = nick->layer().shadowOpacity;
  // The same label is measured twice with nothing changed but its shadow, so a difference can come
  // from the shadow alone. The opacity is put back before the picture is taken.
  nick->layer().shadowOpacity = 0;
  const auto bare = driver.drawnArea(nick);
  nick->layer().shadowOpacity = opacity;
  ASSERT_GT(shadowed.pixels, 0);
  // The three colour channels are summed, and the shadowed sum must be lower by more than 0.05, so
  // that rounding in the drawing cannot pass for a shadow.
  EXPECT_LT(shadowed.red + shadowed.green + shadowed.blue, bare.red + bare.green + bare.blue - 0.05f);
  shot("logged_in_tab");
}

TEST_F(MyPersonalCenterTest, ChannelListsShowAndARecentChannelIsDeletedAndAGuildQuitThroughTheServices) {
  signInAlice();
  // Added before the screen opens, so that its first read of the local store finds the entry.
  PrivateStorage::sharedObject()->addChannelHistory(static_cast<int32_t>(kOther));
  auto& s = open();
  ASSERT_TRUE(runUntil([&] { return s.favoriteArray().size() == 1 && s.channelArray().size() == 2; }));
  EXPECT_EQ(s.favoriteArray()[0]->sid(), std::optional<int32_t>(static_cast<int32_t>(kOther)));
  auto& table = *s.contentTableView;
  EXPECT_EQ(s.titleForDeleteConfirmationButtonForRowAtIndexPath(table, IndexPath{1, 0}), "删除");
  shot("detail_with_channels");

  // Deleting the recent channel: the store forgets it and the list is read again.
  ASSERT_TRUE(s.canEditRowAtIndexPath(table, IndexPath{1, 0}));
  s.commitEditingStyle(table, platform::TableViewCellEditingStyle::Delete, IndexPath{1, 0});
  EXPECT_EQ(s.favoriteArray().size(), 1u);  // not changed locally
  ASSERT_TRUE(runUntil([&] { return s.favoriteArray().empty(); }));

  // Quitting the guild asks first; cancelling does nothing, confirming reaches the directory service.
  size_t guildRow = s.channelArray()[0]->sid() == static_cast<int32_t>(kGuild) ? 0 : 1;
  const IndexPath guild{2, static_cast<int>(guildRow)};
  const IndexPath own{2, static_cast<int>(1 - guildRow)};
  EXPECT_FALSE(s.canEditRowAtIndexPath(table, own));
  ASSERT_TRUE(s.canEditRowAtIndexPath(table, guild));
  EXPECT_EQ(s.titleForDeleteConfirmationButtonForRowAtIndexPath(table, guild), "退出公会");
  s.commitEditingStyle(table, platform::TableViewCellEditingStyle::Delete, guild);
  auto* sheet = s.quitGuildConfirmationActionSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->title(), MyPersonalCenterViewController::kQuitGuildTitle);
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), "确定退出");
  // The tag keeps the guild's number and not its row, so it still names the right guild if the
  // list is read again while the sheet is up.
  EXPECT_EQ(sheet->tag(), static_cast<int>(kGuild));
  ASSERT_TRUE(sheet->clickButtonAtIndex(sheet->cancelButtonIndex()));
  driver.settle();
  EXPECT_EQ(s.quitGuildConfirmationActionSheet(), nullptr);
  // Gives a quit request sent by mistake the time to reach the directory before the guilds are
  // counted.
  runFor(0.5);
  EXPECT_EQ(channels->directory().guildSids(kAliceUid).size(), 2u);

  // The cancelled sheet was let go, so a second swipe has to build a new one. The pointer taken
  // above must not be used from here on.
  s.commitEditingStyle(table, platform::TableViewCellEditingStyle::Delete, guild);
  ASSERT_NE(s.quitGuildConfirmationActionSheet(), nullptr);
  ASSERT_TRUE(s.quitGuildConfirmationActionSheet()->clickButtonAtIndex(0));
  ASSERT_TRUE(runUntil([&] { return channels->directory().guildSids(kAliceUid).size() == 1; }));
  EXPECT_EQ(channels->directory().guildSids(kAliceUid)[0], kOwnChannel);
}

TEST_F(MyPersonalCenterTest, TheChannelTheUserIsInIsMarkedInTheRecentList) {
  signInAlice();
  joinHall();
  PrivateStorage::sharedObject()->addChannelHistory(static_cast<int32_t>(kOther));
  PrivateStorage::sharedObject()->addChannelHistory(static_cast<int32_t>(kTop));
  auto& s = open();
  ASSERT_TRUE(runUntil([&] { return s.favoriteArray().size() == 2; }));
  driver.settle();
  for (int row = 0; row < 2; ++row) {
    auto cell = std::dynamic_pointer_cast<PersonalCenterChannelCell>(
        s.cellForRowAtIndexPath(*s.contentTableView, IndexPath{1, row}));
    ASSERT_TRUE(cell);
    // The order of the recent channels is not assumed, so each row's expectation follows from its
    // own number. Both rows run the same checks, which proves the mark is absent from the other
    // channel as well as present on the current one.
    const bool current = s.favoriteArray()[static_cast<size_t>(row)]->sid() == static_cast<int32_t>(kTop);
    SCOPED_TRACE(current ? "current" : "other");
    EXPECT_EQ(cell->isCurrentChannel(), current);
    // The comparison is with the whole condition, so the other row passes if its icon is hidden or
    // if it shows a different image.
    EXPECT_EQ(!cell->channelListeningOrRoleImageView->isHidden() &&
                  cell->channelListeningOrRoleImageView->image() ==
                      platform::imageNamed(PersonalCenterChannelCell::kCurrentIcon),
              current);
    EXPECT_EQ(
        cell->channelTitleLabel->textColor() == platform::Color::rgba(238 / 255.f, 120 / 255.f, 20 / 255.f),
        current);
  }
}

TEST_F(MyPersonalCenterTest, EditingRulesFollowTheSectionAndTheRole) {
  signInAlice();
  auto& s = open();
  // The answers to the opening requests have to be in before the lists are replaced below, or they
  // could overwrite the prepared ones.
  driver.settle();
  s.setChannelArray({channelOfRole(1, 0), channelOfRole(2, 1), channelOfRole(3, 254), channelOfRole(4, 255)});
  s.setFavoriteArray({channelOfRole(9, 0)});
  auto& table = *s.contentTableView;
  // Section 0 is not editable and a recent channel is. In section 2 the role decides: 1 and 254
  // can be quit, 0 and 255 cannot. The last case is row 4 of a list with rows 0 to 3, which must
  // be refused without reading past its end.
  struct Case {
    IndexPath path;
    bool editable;
    const char* title;
  } cases[] = {{{0, 0}, false, ""},         {{1, 0}, true, "删除"},     {{2, 0}, false, "退出公会"},
               {{2, 1}, true, "退出公会"},  {{2, 2}, true, "退出公会"}, {{2, 3}, false, "退出公会"},
               {{2, 4}, false, "退出公会"}};
  for (const auto& c : cases) {
    EXPECT_EQ(s.canEditRowAtIndexPath(table, c.path), c.editable) << c.path.section << "," << c.path.row;
    // The style is Delete even for rows that cannot be edited, so canEditRowAtIndexPath alone
    // decides whether a swipe is offered.
    EXPECT_EQ(s.editingStyleForRowAtIndexPath(table, c.path), platform::TableViewCellEditingStyle::Delete);
    EXPECT_EQ(s.titleForDeleteConfirmationButtonForRowAtIndexPath(table, c.path), c.title);
  }
  // Committing a row that cannot be quit shows no sheet.
  s.commitEditingStyle(table, platform::TableViewCellEditingStyle::Delete, IndexPath{2, 3});
  EXPECT_EQ(s.quitGuildConfirmationActionSheet(), nullptr);
}

TEST_F(MyPersonalCenterTest, AVipUserHasTheCheckInRowThatOpensTheCheckInPage) {
  signInAlice();
  auto& s = open();
  auto& table = *s.contentTableView;
  myInfo()->setVipGrade(0);
  EXPECT_EQ(s.numberOfRowsInSection(table, 0), 1);
  // The row count follows the grade at the moment it is asked, so raising it from 0 to 3 adds row
  // 1 without reopening the screen.
  myInfo()->setVipGrade(3);
  ASSERT_EQ(s.numberOfRowsInSection(table, 0), 2);
  EXPECT_FLOAT_EQ(s.heightForRowAtIndexPath(table, IndexPath{0, 1}), 51);
  auto cell = s.cellForRowAtIndexPath(table, IndexPath{0, 1});
  EXPECT_NE(std::dynamic_pointer_cast<PersonalCenterSingleLineCell>(cell), nullptr);
  s.didSelectRowAtIndexPath(table, IndexPath{0, 1});
  driver.settle();
  EXPECT_NE(topAs<VipSignViewController>(), nullptr);
}

TEST_F(MyPersonalCenterTest, TheCheckInRowIsDrawnOnceTheOwnGradeSaysVip) {
  signInAlice();
  auto& s = open();
  // Searches the texts really drawn, since a correct row count alone does not prove that the table
  // was reloaded.
  auto drawn = [&] {
    for (const auto& text : driver.drawnTexts())
      if (text.text == "VIP每日签到") return true;
    return false;
  };
  driver.settle();
  ASSERT_FALSE(drawn());
  // A purchase marks the VIP information for refreshing; the next appearance asks, and the answer shows the
  // row while the screen stays.
  post(kUserVipRefreshNotification, platform::Value());
  directory->setVip(kAliceUid, 3, 1);
  // The refresh is tied to an appearance, so the screen is hidden and shown again. The directory's
  // new grade is set before that, so the question finds it.
  s.centerViewDidDisappear();
  s.centerViewWillAppear();
  ASSERT_TRUE(runUntil([&] { return myInfo()->isVip(); }));
  driver.settle();
  EXPECT_TRUE(drawn()) << driver.screenTextJoined();
}

TEST_F(MyPersonalCenterTest, WorksCountTakesTheLargerOfListAndTotalAndDeletionsStopAtZero) {
  signInAlice();
  auto& s = open();
  // The page control is dereferenced below and exists only once the live model has answered.
  ASSERT_TRUE(runUntil([&] { return AppModel::sharedObject().liveModel()->myLivePageCtrl() != nullptr; }));
  driver.settle();
  // A missing album counts as no photos.
  const int32_t photos = static_cast<int32_t>(myInfo()->album().value_or(std::vector<int64_t>{}).size());
  // One record repeated twenty times is enough, because the length of the list is what counts
  // here.
  platform::Value::Array twenty(20, platform::Value(std::static_pointer_cast<platform::Object>(std::make_shared<LiveInfo>())));
  AppModel::sharedObject().liveModel()->myLivePageCtrl()->setAmount(35);
  platform::Value info;
  info.set(kLiveData, platform::Value(twenty));
  post(kMyLiveRequestedNotification, info);
  // The list holds 20 and the total says 35, so the larger is taken. The list may be just one page
  // of the works.
  EXPECT_EQ(s.works(), 35);
  EXPECT_EQ(s.photoAndWorksThumbView->photoAndWorksTotalCount(), static_cast<uint32_t>(35 + photos));

  kivotest::LogCapture logs;
  post(kMyLiveRequestedNotification, platform::Value(platform::Value::Dictionary{}));
  // A notification without a list must not reset the count to zero; it keeps 35 and leaves a log
  // line.
  EXPECT_EQ(s.works(), 35);
  EXPECT_TRUE(logs.contains("my Live Array is nil."));

  platform::Value failed;
  failed.set(kLiveRequestError, platform::Value(1));
  post(kDeleteLiveRecordNotification, failed);
  // A failed deletion removed nothing, so the count stays.
  EXPECT_EQ(s.works(), 35);
  // The reverse case: the total is 0 and the list holds 1, so the list wins and the count becomes
  // 1.
  AppModel::sharedObject().liveModel()->myLivePageCtrl()->setAmount(0);
  platform::Value one;
  one.set(kLiveData, platform::Value(platform::Value::Array{twenty[0]}));
  post(kMyLiveRequestedNotification, one);
  ASSERT_EQ(s.works(), 1);
  post(kDeleteLiveRecordNotification, platform::Value(platform::Value::Dictionary{}));
  // The first deletion takes the count from 1 to 0. The second would make it -1, so it is held at
  // 0 and logged, which is why exactly one error line is expected.
  post(kDeleteLiveRecordNotification, platform::Value(platform::Value::Dictionary{}));
  EXPECT_EQ(s.works(), 0);
  size_t errors = 0;
  for (const auto& line : logs.lines()) errors += line.find("Works Count Error, less than 0.") != std::string::npos;
  EXPECT_EQ(errors, 1u);
}

TEST_F(MyPersonalCenterTest, AFolloweeChangeWhileHiddenIsLoadedOnceAtTheNextAppearance) {
  // Nothing is on air: the login asks for the subscriptions' content several times (account login, user
  // change, IM login), and an answer with a new show would announce it at any moment, asking the shown
  // screen for its followees once more.
  auto quiet = live.data();
  quiet["lives"] = nlohmann::json::array();
  quiet["programs"] = nlohmann::json::array();
  live.setData(std::move(quiet));
  signInAlice();
  // The live model's own requests of the login are answered before the screen is made.
  auto& model = *AppModel::sharedObject().liveModel();
  ASSERT_TRUE(
      runUntil([&] { return model.myFollowees().has_value() && model.mySubscribeData() != nullptr; }));
  // Requests left over from the login would otherwise be counted as the screen's own.
  driver.settle();
  size_t answers = 0;
  int observer = 0;
  // The variable's address serves as the observer's identity for the removal at the end. The
  // handler refers to the local counter, so it must not outlive this test.
  platform::NotificationCenter::defaultCenter().addObserver(
      &observer, kMyFolloweeRequestedNotification, [&](const platform::Notification&) { ++answers; });
  const size_t atOpen = asked("/homepage/myAnchors");
  auto& s = open();
  // The detail panel's request, answered.
  ASSERT_TRUE(runUntil([&] { return answers == 1 && !s.needToRefreshMyFollowees(); }));
  const size_t before = asked("/homepage/myAnchors");
  EXPECT_EQ(before, atOpen + 1);

  s.centerViewDidDisappear();
  // Two changes while hidden raise the same flag, so they lead to one request at the next
  // appearance and not two.
  post(kSubscribeNotifyChangedNotification, platform::Value());
  post(kSubscribeNotifyChangedNotification, platform::Value());
  runFor(0.5);
  EXPECT_TRUE(s.needToRefreshMyFollowees());
  EXPECT_EQ(asked("/homepage/myAnchors"), before);

  s.centerViewWillAppear();
  ASSERT_TRUE(runUntil([&] { return !s.needToRefreshMyFollowees(); }));
  EXPECT_EQ(asked("/homepage/myAnchors"), before + 1);
  // The answer cleared the flag, so another appearance sends nothing.
  s.centerViewDidDisappear();
  s.centerViewWillAppear();
  runFor(0.5);
  EXPECT_EQ(asked("/homepage/myAnchors"), before + 1);

  // A follow answered with an error leaves the list alone; one without asks again at the next appearance.
  platform::Value failed;
  failed.set(kLiveRequestError, platform::Value(1));
  post(kFollowLiveRequestedNotification, failed);
  EXPECT_FALSE(s.needToRefreshMyFollowees());
  post(kFollowLiveRequestedNotification, platform::Value(platform::Value::Dictionary{}));
  EXPECT_TRUE(s.needToRefreshMyFollowees());
  platform::NotificationCenter::defaultCenter().removeObserver(&observer);
}

TEST_F(MyPersonalCenterTest, ANewFirstAlbumPhotoWhileHiddenIsForgottenForTheNextAppearance) {
  signInAlice();
  auto& s = open();
  // The first entry of the album is the photo shown, so 7 is the one to follow through the changes
  // below.
  myInfo()->setAlbum(std::vector<int64_t>{7, 8});
  s.loadFirstPhotoIfPossible(true);
  ASSERT_EQ(s.slidingPhotoId(), std::optional<int64_t>(7));
  s.centerViewDidDisappear();
  // The same first photo keeps what is shown; a new one clears it.
  myInfo()->setAlbum(std::vector<int64_t>{7, 9});
  post(kMyInfoChangeNotification, platform::Value());
  EXPECT_EQ(s.slidingPhotoId(), std::optional<int64_t>(7));
  // Both photos were known before, yet 9 is now first. The position decides, so the stored photo
  // is cleared and the next appearance can load the new one.
  myInfo()->setAlbum(std::vector<int64_t>{9, 7});
  post(kMyInfoChangeNotification, platform::Value());
  EXPECT_EQ(s.slidingPhotoId(), std::nullopt);
  EXPECT_EQ(s.slidingPhoto(), nullptr);
}

TEST_F(MyPersonalCenterTest, TheSetPasswordTipMovesTheTableOnce) {
  signInAlice();
  auto& s = open();
  const auto& accounts = AppModel::sharedObject().authModel()->accountList();
  ASSERT_FALSE(accounts.empty());
  // A copy of the frame, kept for working out the shift and for checking at the end that it was
  // undone.
  const platform::Rect table = s.contentTableView->frame();
  const float tip = s.setPasswordTipView->frame().height();
  accounts.front()->setNeedSetPassword(true);
  s.updateSetPasswordTipView();
  // The second call must change nothing. With a table at 100, 400 high, and a tip of 30, the frame
  // becomes 130 and 370, and a repeated shift would wrongly give 160 and 340.
  s.updateSetPasswordTipView();
  EXPECT_FALSE(s.setPasswordTipView->isHidden());
  EXPECT_FLOAT_EQ(s.setPasswordTipView->alpha(), 0.8f);
  EXPECT_NE(driver.findByText(L("set_password_tip")), nullptr);
  EXPECT_FLOAT_EQ(s.contentTableView->frame().y(), table.y() + tip);
  EXPECT_FLOAT_EQ(s.contentTableView->frame().height(), table.height() - tip);
  shot("detail_with_tip");
  // The drawn tip holds its button, and the button opens the password change.
  const std::string button = L("set_password_button");
  bool drawn = false;
  for (const auto& text : driver.drawnTexts()) drawn = drawn || text.text == button;
  EXPECT_TRUE(drawn) << driver.screenTextJoined();
  ASSERT_TRUE(driver.tap(button)) << driver.lastError();
  driver.settle();
  EXPECT_NE(topAs<ChangePasswordController>(), nullptr);
  delegate->popViewController(nullptr, false);
  driver.settle();
  accounts.front()->setNeedSetPassword(false);
  s.updateSetPasswordTipView();
  // Hiding is repeated too: undoing the shift twice would move the table above its first place.
  s.updateSetPasswordTipView();
  EXPECT_TRUE(s.setPasswordTipView->isHidden());
  EXPECT_EQ(s.contentTableView->frame(), table);
}

TEST_F(MyPersonalCenterTest, APortraitFromTheLibraryIsUploadedUnderTheWaitingViewAndASilentUploadEndsAfter15s) {
  // Alice has a portrait, which the header shows first.
  kivotest::PeerDirectoryUser alice;
  alice.uid = kAliceUid;
  alice.imid = kAliceImid;
  alice.nick = "alice";
  alice.portraitUrl = http.baseUrl() + "/portrait/get_pic.php/alice.jpg";
  directory->addUser(alice);
  gallery->addFile("/portrait/get_pic.php/alice.jpg", jpegOf(halves(40, 40, 0xff0000, 0x00ff00)));
  signInAlice();
  auto& s = open();
  // The old portrait must be on screen before the upload. If it arrived later, the check for a
  // changed image could pass without the new portrait being shown.
  ASSERT_TRUE(runUntil([&] {
    auto shown = s.userPortraitImageView->image();
    return shown && shown != platform::imageNamed(PersonalCenterViewController::kDefaultPortrait);
  }));
  // Runs the whole choice from the tap to the picked image and is used for both uploads. An ASSERT
  // that fails inside leaves only this lambda.
  auto pick = [&] {
    s.onUserPortraitTapped();
    auto* sheet = s.changePortraitActionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), L("select_photo_source"));
    ASSERT_TRUE(sheet->clickButtonAtIndex(0));
    driver.settle();
    auto* picker = s.imagePicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->allowsEditing);
    EXPECT_EQ(picker->sourceType(), platform::ImagePickerSourceType::PhotoLibrary);
    ASSERT_TRUE(picker->pickImage(halves(200, 200, 0xff0000, 0x0000ff)));
    driver.settle();
    // The picker is let go once an image is picked, so the next change starts with a new one.
    EXPECT_EQ(s.imagePicker(), nullptr);
  };

  const auto before = s.userPortraitImageView->image();
  pick();
  ASSERT_TRUE(runUntil([&] { return toastPresented(L("portrait_upload_succeed")); }));
  EXPECT_FALSE(waiting());
  EXPECT_EQ(profileHttp->portraitUploads().size(), 1u);
  // The header shows the new portrait.
  EXPECT_NE(s.userPortraitImageView->image(), before);
  // Removes the success toast, so the toast checks of the second upload start clean.
  clearToasts();

  // An upload that gets no answer: the waiting view holds for 15 s, then goes with the failure toast.
  profileHttp->setAnswerGate("held");
  pick();
  EXPECT_TRUE(waiting());
  EXPECT_EQ(waitingText(), MyPersonalCenterViewController::kUploadingText);
  // Checks both sides of the limit: at 14.5 s the waiting view is still up, and one second later,
  // at 15.5 s, it is gone and the failure shows.
  runFor(MyPersonalCenterViewController::kPortraitUploadTimeout - 0.5);
  EXPECT_TRUE(waiting());
  EXPECT_FALSE(toastPresented(L("portrait_upload_failed")));
  runFor(1);
  EXPECT_FALSE(waiting());
  EXPECT_TRUE(toastPresented(L("portrait_upload_failed")));
  // New answers are no longer held, then the held one is let through, so no request stays blocked
  // when the peers are stopped.
  profileHttp->setAnswerGate("");
  http.openGate("held");
}

TEST_F(MyPersonalCenterTest, TheSettingsButtonOpensTheSettingsList) {
  signInAlice();
  auto& s = open();
  // The button must sit in the navigation bar, and the tap goes through the drawn screen instead
  // of calling the handler, so its wiring is covered too.
  ASSERT_NE(s.navigationItem().rightBarButtonItem, nullptr);
  ASSERT_TRUE(driver.tap(s.settingsButton().get()));
  driver.settle();
  EXPECT_NE(topAs<SettingsViewController>(), nullptr);
}

}  // namespace
