// The recommended-channels screen in a test host of the launched application, against the loopback
// live-show service, front end and course pages: its tabs and button sets, the sliding header, category
// selection, the course pages with the shared link rules and the real pay web page, the broadcast button's
// three cases, the my-channel guide, the listening bar and the forecast list's reset on an account change.
#include "ui/directory/RecommendChannelViewController.h"
#include "testing/support/service/live/LiveHosts.h"
#include "ui/directory/ChannelSearchViewController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "service/channel/ChannelCategoryModel.h"
#include "service/types/im/ImModelNotifications.h"
#include "testing/peers/live/LivePeer.h"
#include "testing/support/directory/EducationPagesTestSupport.h"
#include "ui/channel/ChannelListeningBarController.h"
#include "ui/live/LiveBroadcastShell.h"
#include "ui/live/LiveLoginPage.h"

namespace {

using Screen = RecommendChannelViewController;

// Each test gets a fresh live-show service and, once it calls open(), a fresh screen. Login is
// left to the tests, because whether an account is signed in before or after the screen opens is
// part of what they check.
class RecommendChannelScreenTest : public directorytest::EducationPagesTest {
 protected:
  // The live service is loaded, started and made the live hosts' target before the base SetUp
  // runs. The guide's user default is removed because the guide tests store "0" there, which would
  // keep the guide from showing in a later test.
  void SetUp() override {
    ASSERT_TRUE(live.loadDataFile(kivotest::LivePeer::defaultDataFile()));
    ASSERT_TRUE(live.start());
    livetest::pointLiveHostsAt(live);
    platform::UserDefaults::standard().removeObject(Screen::kShowMyChannelGuideViewKey);
    EducationPagesTest::SetUp();
    // Lets the channel directory turn a session into a uid by asking the front end. It comes after
    // the base SetUp because it uses that fixture's channels and frontend.
    channels->directory().setUidResolver([this](uint64_t session) { return frontend->sessionUid(session); });
  }
  // The screen goes first, while the services it talks to still stand, and the live service stops
  // last. The category model is shared by the whole process, so without the reset one test's guild
  // lists would still be there for the next, and the member test needs them unread.
  void TearDown() override {
    screen.reset();
    EducationPagesTest::TearDown();
    ChannelCategoryModel::resetSharedObject();
    live.stop();
  }
  void open() {
    screen = std::make_shared<Screen>();
    showInHost(screen);
  }
  // Which contents and buttons show.
  std::vector<platform::View*> visibleContents() const {
    // Reads the hidden flag of the six contents in a fixed order. Comparing the result with a
    // one-element vector therefore proves both that the expected content shows and that the other
    // five are hidden.
    std::vector<platform::View*> out;
    for (platform::View* v : std::initializer_list<platform::View*>{
             screen->tableViewHottest.get(), screen->tableViewPreview.get(), screen->tableViewForTab.get(),
             screen->tableViewForTabNewest.get(), screen->webViewForTab1.get(), screen->webViewForTab2.get()})
      if (!v->isHidden()) out.push_back(v);
    return out;
  }
  // Draws the tab bar as six characters in the order hottest, forecast, category, category newest,
  // education left, education right: '-' is hidden, 'S' shown and selected, 'o' shown only.
  // "oS----" is the main set with the forecast selected. Hidden wins, so a selected but hidden
  // button reads '-'.
  std::string buttonSet() const {
    std::string out;
    for (const auto& b : {screen->btnHottest, screen->btnPreview, screen->btnCurrentTab,
                          screen->btnCurrentTabNewest, screen->btnEducationLeft, screen->btnEducationRight})
      out += b->isHidden() ? '-' : (b->isSelected() ? 'S' : 'o');
    return out;
  }
  // The account alice with a guild channel in the given role.
  void loginWithGuild(uint32_t role) {
    // The guild is stored before the login, so any guild query made for the account already finds
    // it. The role decides the broadcast button's case: kOwnerRole makes alice an owner, while the
    // member test passes 100.
    channels->directory().setGuilds(kAliceUid, {{kTop, kAsid, "Loopback hall", role, 0, ""}});
    loginAlice();
    driver.settle();
  }

  kivotest::LivePeer live;
  std::shared_ptr<Screen> screen;
};

TEST_F(RecommendChannelScreenTest, TheTabsShowOneContentEachWithTheirButtonSets) {
  open();
  EXPECT_EQ(visibleContents(), std::vector<platform::View*>{screen->tableViewHottest.get()});
  EXPECT_EQ(buttonSet(), "So----");
  // The list arrives from the loopback service after the screen opens, so the test waits for rows
  // before it looks at the layout and takes the picture.
  ASSERT_TRUE(runUntil([&] { return !screen->tableViewHottest->liveList().empty(); }));
  driver.settle();
  // The triangle marks the selected tab by sharing its button's horizontal centre. The same check
  // after the next tap shows that it moved along.
  EXPECT_EQ(screen->triangle->center().x, screen->btnHottest->center().x);
  shot("hottest");
  // The forecast: the main set stays.
  ASSERT_TRUE(driver.tap(screen->btnPreview.get())) << driver.lastError();
  driver.settle();
  EXPECT_EQ(visibleContents(), std::vector<platform::View*>{screen->tableViewPreview.get()});
  EXPECT_EQ(buttonSet(), "oS----");
  EXPECT_EQ(screen->triangle->center().x, screen->btnPreview->center().x);
  // The hottest again, scrolled down: a second tap on its button brings the list to its top.
  ASSERT_TRUE(driver.tap(screen->btnHottest.get())) << driver.lastError();
  driver.settle();
  auto* table = screen->tableViewHottest->tableView();
  // The offset is set directly so that the next tap has something to undo. The hottest tab is
  // already selected here, so that tap must scroll from 120 to 0 and leave the selection alone.
  table->setContentOffset(platform::Point{0, 120});
  ASSERT_TRUE(driver.tap(screen->btnHottest.get())) << driver.lastError();
  driver.settle();
  EXPECT_EQ(table->contentOffset().y, 0);
  EXPECT_EQ(screen->selectedTabButton(), screen->btnHottest.get());
}

TEST_F(RecommendChannelScreenTest, ACategoryShowsItsListsUnderTheCategorySetAndTheMainPageComesBack) {
  open();
  // The category is built by hand, so this test depends on no category list from the service.
  auto category = std::make_shared<LiveCategory>();
  category->setCateId(2004);
  category->setCateName(std::string("游戏"));
  screen->didSelectCategory(category);
  driver.settle();
  EXPECT_EQ(visibleContents(), std::vector<platform::View*>{screen->tableViewForTab.get()});
  EXPECT_EQ(buttonSet(), "--So--");
  // Both states are checked because a title set for the normal state alone could leave another
  // text showing while the button is pressed.
  EXPECT_EQ(screen->btnCurrentTab->titleForState(platform::ControlStateNormal), "游戏");
  EXPECT_EQ(screen->btnCurrentTab->titleForState(platform::ControlStateHighlighted), "游戏");
  // Comparing shared pointers compares identity: both lists hold this very object. The newest list
  // has it before its tab is first tapped, so the selection feeds both lists at once.
  EXPECT_EQ(screen->tableViewForTab->liveCategory(), category);
  EXPECT_EQ(screen->tableViewForTabNewest->liveCategory(), category);
  ASSERT_TRUE(driver.tap(screen->btnCurrentTabNewest.get())) << driver.lastError();
  driver.settle();
  EXPECT_EQ(visibleContents(), std::vector<platform::View*>{screen->tableViewForTabNewest.get()});
  EXPECT_EQ(buttonSet(), "--oS--");
  screen->showMainPage();
  driver.settle();
  EXPECT_EQ(visibleContents(), std::vector<platform::View*>{screen->tableViewHottest.get()});
  EXPECT_EQ(buttonSet(), "So----");
}

TEST_F(RecommendChannelScreenTest, DraggingAListSlidesTheHeaderAwayAndBack) {
  open();
  ASSERT_TRUE(runUntil([&] { return !screen->tableViewHottest->liveList().empty(); }));
  driver.settle();
  // The slide distance equals the list's top edge, so moving the list up by it puts the list at y
  // 0.
  const float offset = screen->offsetSize();
  EXPECT_EQ(offset, screen->tableViewHottest->frame().origin.y);
  EXPECT_EQ(screen->tableViewForTab->frame(), screen->tableViewHottest->frame());
  // The list is made taller than the room under the header, so that no gap opens at the bottom
  // once it slides up. For example, a 500-point view with 90 points of header and tabs and an
  // offset of 90 gives a 500-point list: it spans 90 to 590 before the slide and 0 to 500 after.
  EXPECT_EQ(screen->tableViewHottest->frame().size.height + screen->headerView->frame().size.height +
                screen->tabView->frame().size.height,
            screen->view()->bounds().size.height + offset);
  const float previewY = screen->tableViewPreview->frame().origin.y;
  const float headerY = screen->headerView->frame().origin.y;
  // Clearing the records here lets back() and the slide count below speak only of this test's
  // drags.
  platform::Animations::clearRecords();
  // Reading down slides the header, the tab bar and the tables up, once.
  screen->tableViewDidPanned(*screen->tableViewHottest, 12);
  EXPECT_TRUE(screen->isAnimating());
  ASSERT_FALSE(platform::Animations::records().empty());
  EXPECT_EQ(platform::Animations::records().back().name, Screen::kMoveHeaderAnimation);
  EXPECT_EQ(platform::Animations::records().back().duration, Screen::kMoveHeaderSeconds);
  // A drag while the slide runs changes nothing.
  screen->tableViewDidPanned(*screen->tableViewHottest, -12);
  // The frame already holds its final value while the animation runs. Had the opposite drag been
  // accepted, the header would be back at headerY.
  EXPECT_EQ(screen->headerView->frame().origin.y, headerY - offset);
  driver.settle();
  EXPECT_FALSE(screen->isAnimating());
  EXPECT_EQ(screen->tableViewHottest->frame().origin.y, 0);
  EXPECT_EQ(screen->tableViewForTabNewest->frame().origin.y, 0);
  // The forecast list slides by its own distance, not by offsetSize(), so it is compared with its
  // own starting position.
  EXPECT_EQ(screen->tableViewPreview->frame().origin.y, previewY - screen->offsetSizeForPreViewTable());
  shot("header-away");
  // Further reading down: the header is already away.
  auto slides = [] {
    size_t n = 0;
    for (const auto& r : platform::Animations::records()) n += r.name == Screen::kMoveHeaderAnimation;
    return n;
  };
  // Two drags have been reported so far but only one slide was recorded: the second came while
  // isAnimating() was true and was ignored.
  EXPECT_EQ(slides(), 1u);
  screen->tableViewDidPanned(*screen->tableViewHottest, 5);
  EXPECT_FALSE(screen->isAnimating());
  EXPECT_EQ(slides(), 1u);
  // A real drag down the list brings it back.
  ASSERT_TRUE(driver.drag(screen->tableViewHottest->tableView(), 0, 60)) << driver.lastError();
  driver.settle();
  EXPECT_EQ(screen->headerView->frame().origin.y, headerY);
  EXPECT_EQ(screen->tableViewHottest->frame().origin.y, offset);
  EXPECT_EQ(screen->tableViewPreview->frame().origin.y, previewY);
}

TEST_F(RecommendChannelScreenTest, TheEducationTabsFollowTheSameLinkRulesAndThePayPageReturnsToTheMarket) {
  // The login comes first because the course pages are opened with a ticket in their address,
  // which the checks below compare with what the server received.
  loginAlice();
  driver.settle();
  open();
  screen->showEducationPage();
  driver.settle();
  EXPECT_EQ(buttonSet(), "----So");
  auto* market = screen->webViewForTab1.get();
  ASSERT_TRUE(waitForPage(market, "/ostrelb/courseMarket"));
  // The last ticket the course server saw is the one in the page's address, and exactly one has
  // been accepted, so opening the tab loaded the market once.
  EXPECT_EQ(education->tickets().back(), ticketOf(market->request().url));
  EXPECT_EQ(education->acceptedTickets(), 1);
  shot("course-market");
  // A look-alike on another host loads in the page.
  const std::string shown = market->request().url;
  ASSERT_TRUE(market->clickLink("别处购买"));
  // Waiting for the address to change as well as for loading to end keeps the wait from passing on
  // the old page before the new load has begun.
  ASSERT_TRUE(runUntil([&] { return !market->isLoading() && market->request().url != shown; }));
  EXPECT_FALSE(screen->webViewController());
  // The buying link is on the market page, so the test must return there before the next click.
  market->goBack();
  ASSERT_TRUE(waitForPage(market, "/ostrelb/courseMarket"));
  // Buying: the real pay page, and back at the market it closes; the market tab loads again.
  ASSERT_TRUE(market->clickLink("购买吉他入门"));
  driver.settle();
  auto* pay = screen->webViewController();
  ASSERT_TRUE(pay);
  EXPECT_EQ(delegate->topViewController(), pay);
  EXPECT_EQ(pay->mTitle(), "购买课程");
  // The pay page has to finish loading with some content before a link in it can be clicked.
  ASSERT_TRUE(runUntil([&] { return !pay->webView()->isLoading() && !pay->webView()->html().empty(); }));
  // Counted before the pay page closes, so that one more ticket afterwards proves the market tab
  // was loaded again and not merely uncovered. The pay pointer is not used after the click, since
  // the screen lets go of that page.
  const size_t marketTickets = education->tickets().size();
  ASSERT_TRUE(pay->webView()->clickLink("支付完成"));
  driver.settle();
  EXPECT_FALSE(screen->webViewController());
  EXPECT_EQ(delegate->topViewController(), host.get());
  EXPECT_EQ(screen->selectedTabButton(), screen->btnEducationLeft.get());
  ASSERT_TRUE(runUntil([&] { return education->tickets().size() == marketTickets + 1; }));
  EXPECT_TRUE(logFree("course=7"));
  EXPECT_TRUE(logFree(education->tickets().back().substr(0, 40)));
  // My courses: the course's channel joins through the application.
  ASSERT_TRUE(driver.tap(screen->btnEducationRight.get())) << driver.lastError();
  auto* mine = screen->webViewForTab2.get();
  ASSERT_TRUE(waitForPage(mine, "/ostrelb/myCourse"));
  EXPECT_EQ(visibleContents(), std::vector<platform::View*>{mine});
  // The address is kept to show that the classroom link joins a channel instead of navigating:
  // after the join the page still has the same address.
  const std::string course = mine->request().url;
  ASSERT_TRUE(mine->clickLink("进入课堂"));
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
  ASSERT_TRUE(runUntil([&] { return channel().topSid() == kTop; }));
  EXPECT_EQ(mine->request().url, course);
}

// No login happens here, which is what makes the user a guest; the tap leads to the login page and
// not to the create-room question.
TEST_F(RecommendChannelScreenTest, TheBroadcastButtonOpensTheStartLivePageForAGuest) {
  open();
  ASSERT_FALSE(screen->btnBroadcast->isHidden());
  ASSERT_TRUE(driver.tap(screen->btnBroadcast.get())) << driver.lastError();
  driver.settle();
  EXPECT_TRUE(dynamic_cast<LiveLoginPage*>(delegate->topViewController()));
}

TEST_F(RecommendChannelScreenTest, TheBroadcastButtonOpensTheShellForAnOwner) {
  loginWithGuild(Screen::kOwnerRole);
  // The owned channels must be in the shared model before the tap. With the lists still unread the
  // screen would ask about creating a room, as the member test shows, even though this account
  // owns one.
  ChannelCategoryModel::sharedObject().queryMyGuild();
  ASSERT_TRUE(runUntil([] { return !ChannelCategoryModel::sharedObject().myOwnChannels().empty(); }));
  open();
  ASSERT_TRUE(driver.tap(screen->btnBroadcast.get())) << driver.lastError();
  driver.settle();
  EXPECT_FALSE(screen->currentAlert());
  EXPECT_TRUE(dynamic_cast<LiveBroadcastShell*>(delegate->topViewController()));
  EXPECT_TRUE(platform::Application::sharedApplication().isStatusBarHidden());
}

TEST_F(RecommendChannelScreenTest, AMemberWithoutARoomIsOfferedOneAndTheConfirmationOpensTheShell) {
  loginWithGuild(100);
  open();
  // The lists were not read yet: the prompt comes at once and the guilds are asked for.
  ASSERT_FALSE(ChannelCategoryModel::sharedObject().myChannels());
  ASSERT_TRUE(driver.tap(screen->btnBroadcast.get())) << driver.lastError();
  driver.settle();
  auto* alert = driver.topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->tag(), Screen::kCreateLiveAlertTag);
  EXPECT_EQ(alert->message(), "你还没有直播间，是否立刻创建（一旦创建不能删除）");
  // Nothing in the test queries the guilds, so the value turning up shows that the tap itself sent
  // the request.
  ASSERT_TRUE(runUntil([] { return ChannelCategoryModel::sharedObject().myChannels().has_value(); }));
  shot("create-room");
  // Cancel keeps the screen; confirming opens the broadcast shell.
  ASSERT_TRUE(driver.clickAlertButtonAtIndex(0)) << driver.lastError();
  driver.settle();
  EXPECT_FALSE(screen->currentAlert());
  EXPECT_EQ(delegate->topViewController(), host.get());
  // The lists have been read by now, and the question still comes, because role 100 does not make
  // the guild alice's own. Button 0 cancels and button 1 confirms.
  ASSERT_TRUE(driver.tap(screen->btnBroadcast.get())) << driver.lastError();
  driver.settle();
  ASSERT_TRUE(driver.clickAlertButtonAtIndex(1)) << driver.lastError();
  driver.settle();
  EXPECT_FALSE(screen->currentAlert());
  EXPECT_TRUE(dynamic_cast<LiveBroadcastShell*>(delegate->topViewController()));
}

TEST_F(RecommendChannelScreenTest, TheGuideComesAfterEachAccountLoginUntilDismissed) {
  open();
  // A guest's IM login shows no guide.
  platform::NotificationCenter::defaultCenter().post(kImLoggedinNotification, nullptr);
  driver.settle();
  EXPECT_FALSE(screen->myChannelGuideView->superview());
  // The account's IM login (this fixture has no IM front end: posted as the IM model posts it).
  loginAlice();
  platform::NotificationCenter::defaultCenter().post(kImLoggedinNotification, nullptr);
  // Checked without settling first: the guide is attached during the post itself, not in a later
  // turn of the run loop.
  ASSERT_TRUE(screen->myChannelGuideView->superview());
  driver.settle();
  // The guide's words and buttons lie on their own ground: nothing of the hall shows through them, and the
  // search button is drawn as a filled blue button.
  for (const char* words : {"我的频道和访问记录都在这里", "去看看", "知道了"}) {
    auto* v = driver.findByText(words);
    ASSERT_NE(v, nullptr) << words;
    EXPECT_TRUE(v->isDescendantOfView(screen->myChannelGuideView.get())) << words;
    EXPECT_THAT(driver.showingThrough(v, screen->myChannelGuideView.get(), true), ::testing::IsEmpty()) << words;
  }
  // The text search finds the title inside the button, so its superview is taken to measure the
  // button's ground. Blue must exceed red by more than 0.3, which a white or grey fill could not
  // meet.
  const auto go = driver.drawnArea(driver.findByText("去看看")->superview(), 2);
  EXPECT_GT(go.blue, go.red + 0.3f);
  shot("guide");
  // Left open, it comes again after the next login; dismissed, never again.
  screen->myChannelGuideView->removeFromSuperview();
  platform::NotificationCenter::defaultCenter().post(kImLoggedinNotification, nullptr);
  ASSERT_TRUE(screen->myChannelGuideView->superview());
  ASSERT_TRUE(driver.tap("知道了")) << driver.lastError();
  driver.settle();
  EXPECT_FALSE(screen->myChannelGuideView->superview());
  // The dismissal is stored as the string "0". It outlives the screen, which is why SetUp removes
  // the key.
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey(Screen::kShowMyChannelGuideViewKey), "0");
  platform::NotificationCenter::defaultCenter().post(kImLoggedinNotification, nullptr);
  EXPECT_FALSE(screen->myChannelGuideView->superview());
}

// The guide's second way out: going to the search counts as a dismissal just like the plain
// button, so the same "0" must be stored.
TEST_F(RecommendChannelScreenTest, TheGuidesButtonOpensTheSearchAndStoresTheDismissal) {
  loginAlice();
  open();
  platform::NotificationCenter::defaultCenter().post(kImLoggedinNotification, nullptr);
  ASSERT_TRUE(screen->myChannelGuideView->superview());
  ASSERT_TRUE(driver.tap("去看看")) << driver.lastError();
  driver.settle();
  EXPECT_FALSE(screen->myChannelGuideView->superview());
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey(Screen::kShowMyChannelGuideViewKey), "0");
  ASSERT_NE(delegate->topViewController(), host.get());
  EXPECT_NE(dynamic_cast<ChannelSearchViewController*>(delegate->topViewController()), nullptr);
}

TEST_F(RecommendChannelScreenTest, JoiningAChannelShowsTheListeningBarAndQuittingTheBroadcastButton) {
  loginAlice();
  open();
  // The bar and the broadcast button share the header, and each check below looks at both: one
  // shows exactly when the other is hidden.
  auto* bar = screen->channelListeningBarController()->view().get();
  EXPECT_TRUE(bar->isHidden());
  joinHall();
  driver.settle();
  EXPECT_FALSE(bar->isHidden());
  EXPECT_TRUE(screen->btnBroadcast->isHidden());
  ASSERT_TRUE(ui().quitChannel());
  ASSERT_TRUE(waitPosted(kChannelQuitNotification));
  driver.settle();
  EXPECT_TRUE(bar->isHidden());
  EXPECT_FALSE(screen->btnBroadcast->isHidden());
  // A screen made inside a channel starts with the bar.
  joinHall();
  // This screen is created after the join and is not put in a host. Calling view() loads it, so
  // the bar's state must come from the current channel and not from a join notification.
  auto second = std::make_shared<Screen>();
  second->view();
  EXPECT_FALSE(second->channelListeningBarController()->view()->isHidden());
  EXPECT_TRUE(second->btnBroadcast->isHidden());
}

TEST_F(RecommendChannelScreenTest, AnAccountChangeResetsTheForecastAndReloadsItWhenShown) {
  open();
  ASSERT_TRUE(driver.tap(screen->btnPreview.get())) << driver.lastError();
  driver.settle();
  // The forecast must hold programs before the account changes; otherwise finding it empty
  // afterwards would prove nothing.
  ASSERT_TRUE(runUntil([&] { return !screen->tableViewPreview->programList().empty(); }));
  driver.settle();
  shot("forecast");
  // Seen right after the screen's own handler: the list is emptied and refreshing by itself.
  bool seen = false, emptied = false, reloading = false;
  // The observer is added after open(), so it runs after the screen's handler. The state is
  // sampled inside the notification because the reload could refill the list before a later check.
  // The address of seen serves as the observer's identity for removal.
  platform::NotificationCenter::defaultCenter().addObserver(
      &seen, kUserAccountChangeRefreshNotification, [&](const platform::Notification&) {
        seen = true;
        emptied = screen->tableViewPreview->programList().empty();
        reloading = screen->tableViewPreview->isAutoReloadSet();
      });
  loginAlice();
  ASSERT_TRUE(runUntil([&] { return seen; }));
  platform::NotificationCenter::defaultCenter().removeObserver(&seen);
  EXPECT_TRUE(emptied);
  EXPECT_TRUE(reloading);
  driver.settle();
  // The emptied list must fill again without any tap, which shows that the automatic reload really
  // ran to its end.
  ASSERT_TRUE(runUntil([&] { return !screen->tableViewPreview->programList().empty(); }));
}

TEST_F(RecommendChannelScreenTest, AMemoryWarningDropsTheRebuildableLiveCaches) {
  open();
  // The model is the application's shared one, so the test can fill its cache directly and then
  // see the effect of the screen's memory warning on it.
  auto model = AppModel::sharedObject().liveModel();
  model->requestRedommendList(1, static_cast<int>(kTop), static_cast<int>(kLobby));
  // The cache must be filled before the warning. It is an optional, so having no value afterwards
  // means it was dropped, not that the service returned an empty list.
  ASSERT_TRUE(runUntil([&] { return model->recommendLives().has_value(); }));
  screen->didReceiveMemoryWarning();
  EXPECT_FALSE(model->recommendLives().has_value());
  EXPECT_TRUE(screen->isViewLoaded());  // on screen, the view stays
}

}  // namespace
