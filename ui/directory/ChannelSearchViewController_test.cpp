// The channel search against the loopback front end and HTTP peer, driven like a user: a typed number
// joins, names are searched ten at a time with the count and the keyword marked, further pages by pulling
// past the end, the toasts of a failure, no match and silence (also for a lost further page), the keyword
// history, the remembered tab, the logos and the listening bar.
#include "ui/directory/ChannelSearchViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Layouts.h"
#include "service/channel/ChannelDirectoryNotifications.h"
#include "service/types/channel/ChannelNotifications.h"
#include "testing/support/directory/ChannelSearchScreenSupport.h"
#include "ui/channel/ChannelListeningBarController.h"
#include "ui/directory/ChannelCategoryController.h"
#include "ui/directory/DirectoryLayouts.h"
#include "ui/widgets/StringSize.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"

namespace {

using platform::IndexPath;

// Fixture for the tests below. The screen is created only in open(), so a test can first log in,
// store keywords or replace the channel list. Requests are then read back from the loopback peers,
// and joins and pops from channelNavigator.
class ChannelSearchTest : public directorytest::ChannelScreenTest {
 protected:
  void SetUp() override {
    ChannelScreenTest::SetUp();
    std::vector<kivotest::PeerDirectoryChannel> list;
    // The 25 rooms fill two pages of ten and one of five, so paging can be followed to its end.
    // Each carries sid 5000 + i and a second number 600 + i, which lets a test tell which of the
    // two a row shows and which a join uses.
    for (uint32_t i = 1; i <= 25; ++i) list.push_back({5000 + i, 600 + i, "Music room " + std::to_string(i), ""});
    list.push_back({6001, 0, "Talk corner", ""});
    // Exactly one page of matches: ten rows held against a total of ten is the boundary case for
    // the fetch-more footer.
    for (uint32_t i = 1; i <= 10; ++i) list.push_back({7000 + i, 0, "Quiz " + std::to_string(i), ""});
    directory().setChannels(list);
  }
  void TearDown() override {
    // The screen is let go before the base class takes down what it set up, since the screen was
    // built on the base's model.
    screen.reset();
    ChannelScreenTest::TearDown();
  }

  // Opens the screen and lets the keyword history's read arrive.
  void open() {
    screen = std::make_shared<ChannelSearchViewController>(model);
    show(screen);
    settleReads();
  }
  platform::TextField* field() { return screen->searchTextField.get(); }
  platform::TableView& table() { return *screen->contentTableView; }
  // Types into the search field and confirms.
  void typeAndConfirm(const std::string& text) {
    driver.settle();
    // Typing adds to what the field already holds: "12345" followed by " " leaves "12345 ", and an
    // empty text confirms the present input again. A test that wants a fresh keyword has to clear
    // the field first.
    EXPECT_TRUE(driver.type(field(), text)) << driver.lastError();
    EXPECT_TRUE(driver.pressReturn(field())) << driver.lastError();
  }
  // Lets the keyword history's read from the store arrive.
  void settleReads() {
    platform::DispatchQueue::drainAll();
    driver.settle();
  }
  // Waits for the answer, moving the clock on in small steps as the link needs.
  bool answered() {
    // True means only that no search is outstanding. A failure or the time-out also ends a search,
    // and a search never begun passes at once, so callers check the rows, toasts or requests
    // afterwards.
    const bool ok = waitWithClock([&] { return !screen->isSearching(); });
    driver.settle();
    return ok;
  }
  ChannelSearchCell* resultCell(int row) {
    // The row is brought into view before its cell is asked for; some tests call this just for
    // that scrolling. History and result rows share one table, so the cast gives null when the row
    // is a keyword.
    driver.scrollToRow(&table(), IndexPath::forRow(row, 0));
    driver.settle();
    return dynamic_cast<ChannelSearchCell*>(table().cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
  }
  // Scrolls to the last row and pulls up past the end by 80 points.
  void pullPastTheEnd() {
    driver.scrollToRow(&table(), IndexPath::forRow(table().numberOfRowsInSection(0) - 1, 0));
    driver.settle();
    // Content shorter than the table would give a negative end; the clamp keeps the offset at 0
    // then.
    const float end = std::max(0.f, table().contentSize().height - table().frame().size.height);
    ASSERT_TRUE(driver.scrollTo(&table(), platform::Point{0, end})) << driver.lastError();
      // The finger travels 160 points for the 80 points of overshoot. A failed ASSERT leaves only
      // this helper, not the calling test, which then fails at its own wait for the next request.
      ASSERT_TRUE(driver.drag(&table(), 0, -160)) << driver.lastError();
  }
  bool footerShown() { return !screen->fetchMoreFooterView()->isHidden(); }
  void readKeywords() {
    bool read = false;
    // The read answers later on the main queue, so the flag is what the wait watches. The keywords
    // handed to the block are ignored; storedKeywords() takes them from the category model once
    // the read is over.
    category().readSearchChannelKeywordsWithBlock([&](std::vector<std::string>) { read = true; },
                                                  platform::DispatchQueue::main());
    ASSERT_TRUE(runUntil([&] { return read; }));
  }
  std::vector<std::string> storedKeywords() {
    readKeywords();
    // No list at all is treated as an empty history, so callers can compare vectors directly.
    return category().getChannelSearchKeywords().value_or(std::vector<std::string>{});
  }
  // Stores keywords as searches would, one second apart, the last newest.
  void storeKeywords(const std::vector<std::string>& keywords) {
    readKeywords();
    for (const auto& k : keywords) {
      category().insertChannelSearchKeyword(k);
      // The clock moves on between inserts so that no two keywords share a moment and newest first
      // is a definite order.
      runFor(1);
    }
    // Work still queued by the inserts is run out here, before the caller opens a screen that
    // reads the history.
    platform::DispatchQueue::drainAll();
  }

  // Null until open(). The window and the navigation hold the shown screen too, so resetting this
  // pointer alone need not destroy it.
  std::shared_ptr<ChannelSearchViewController> screen;
};

// The test is a round trip through the integer: "0123" has the value 123, which is written "123"
// and so differs, and a space before or after the digits is lost the same way. 2147483647 is the
// largest 32-bit value and passes, 99999999999 does not fit, and "-5" passes because its sign
// survives.
TEST_F(ChannelSearchTest, AChannelNumberIsRecognisedOnlyWhenItsIntegerValueGivesItBack) {
  struct Case {
    const char* text;
    bool number;
  } cases[] = {{"123", true},  {"12345", true}, {"0123", false},       {"12a", false},       {"", false},
               {"12345 ", false}, {" 12", false}, {"99999999999", false}, {"2147483647", true}, {"-5", true}};
  // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the streamed text
  // names the case that failed.
  for (const auto& c : cases) EXPECT_EQ(c.number, ChannelSearchViewController::isChannelNumber(c.text)) << c.text;
}

TEST_F(ChannelSearchTest, ANumberConfirmedJoinsAndIsRecordedWithoutASearchAndWithASpaceIsSearchedByName) {
  loginAlice();
  open();
  auto* title = dynamic_cast<Kivo2NavigationTitleView*>(screen->navigationItem().titleView.get());
  ASSERT_NE(nullptr, title);
  EXPECT_EQ("查找频道或直播间", title->title());
  EXPECT_TRUE(field()->isFirstResponder());
  EXPECT_EQ(platform::KeyboardType::NumbersAndPunctuation, field()->keyboardType);

  typeAndConfirm("12345");
  EXPECT_EQ(std::vector<int32_t>{12345}, channelNavigator.joinedSids);
  // 101 is kTypedNumberJoinSource; a number tapped in the history reports 102 and a result row 4,
  // so the source tells the three ways of joining apart.
  EXPECT_EQ(101, joinSource());
  EXPECT_EQ(std::vector<bool>{true}, channelNavigator.onlineChecks);
  EXPECT_FALSE(field()->isFirstResponder());
  EXPECT_EQ(std::vector<std::string>{"12345"}, storedKeywords());
  // A stray search would need a moment to reach the peer, so 100 ms are allowed for it. Running
  // out of time is the expected outcome, hence the ignored return value.
  runUntil([&] { return !searchRequests().empty(); }, std::chrono::milliseconds(100));
  EXPECT_TRUE(searchRequests().empty());

  // The field still holds "12345", so this confirms "12345 ". That text no longer equals its
  // integer written out, and it goes to the name search instead of joining a second time.
  typeAndConfirm(" ");
  ASSERT_TRUE(waitSearches(1));
  EXPECT_EQ("12345 ", searchRequests()[0].name);
  EXPECT_EQ(1u, channelNavigator.joinedSids.size());
}

// The field opens the drawn keyboard on its digits: a channel number is typed with the keys on the screen
// and its return key joins the channel.
TEST_F(ChannelSearchTest, AChannelNumberIsTypedWithTheDrawnKeysAndReturnJoinsIt) {
  loginAlice();
  open();
  driver.settle();
  ASSERT_TRUE(field()->isFirstResponder());
  for (const char* name : {"1", "1", "0", "1"}) {
    platform::View* key = driver.findByAccessibilityLabel(name);
    // The key is checked before the tap so that a missing one stops the test with a description of
    // what is on the screen.
    ASSERT_NE(key, nullptr) << driver.describe();
    ASSERT_TRUE(driver.tap(key)) << driver.lastError();
  }
  EXPECT_EQ(field()->text(), "1101");
  // Return is tapped on the drawn keyboard here, where the other tests use the driver's
  // pressReturn, so the whole path from key to join is covered.
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("return"))) << driver.lastError();
  EXPECT_EQ(std::vector<int32_t>{1101}, channelNavigator.joinedSids);
}

TEST_F(ChannelSearchTest, ConfirmingIsRefusedOfflineAndWhileASearchIsOutstanding) {
  loginAlice();
  open();
  channelNavigator.online = false;
  typeAndConfirm("music");
  EXPECT_FALSE(screen->textFieldShouldReturn(*field()));
  // One online check comes from the confirm in typeAndConfirm and one from the direct call. Both
  // are refused before a request is sent or the searching state is set, so nothing has to be
  // undone once the link is back.
  EXPECT_EQ((std::vector<bool>{true, true}), channelNavigator.onlineChecks);
  EXPECT_TRUE(searchRequests().empty());
  EXPECT_FALSE(screen->isSearching());
  channelNavigator.online = true;
  // With this one answer withheld the search stays outstanding, which is the state the second half
  // of the test needs. The field still holds "music", so pressing return is enough to send it.
  directory().silenceSearches(1);
  driver.pressReturn(field());
  ASSERT_TRUE(waitSearches(1));
  EXPECT_TRUE(screen->isSearching());
  // The keyboard closed with the search; the confirm key is asked again directly.
  EXPECT_FALSE(screen->textFieldShouldReturn(*field()));
  // The refused confirm must not add a request: further requests while one is outstanding could
  // not be told apart by the single searching state.
  EXPECT_EQ(1u, searchRequests().size());
}

TEST_F(ChannelSearchTest, ANameSearchShowsTheIndicatorThenTheResultsWithTheirCountAndTheKeywordMarked) {
  loginAlice();
  open();
  typeAndConfirm("MUSIC");
  ASSERT_TRUE(answered());
  EXPECT_EQ(nullptr, screen->waitingViewController());
  ASSERT_EQ(1u, searchRequests().size());
  EXPECT_EQ(0u, searchRequests()[0].index);
  EXPECT_EQ(10u, searchRequests()[0].count);
  // The live search goes alongside, with the same keyword.
  EXPECT_TRUE(runUntil([&] { return requestsTo(lv("/live/search")) > 0; }));

  EXPECT_EQ(10, table().numberOfRowsInSection(0));
  // The total is the one reported by the peer, not the rows held: 10 rows are loaded while the
  // header speaks of 25.
  EXPECT_EQ(25, screen->searchedTotalCount());
  EXPECT_TRUE(screen->isHeaderShown());
  EXPECT_FALSE(screen->tableHeaderView->isHidden());
  EXPECT_EQ("找到相关结果25个", screen->contentLabel->text());
  // The table makes room for the result count: it starts below the 52-point search bar plus the
  // header's height.
  EXPECT_EQ(ChannelSearchViewController::kSearchBarHeight + screen->tableHeaderView->frame().size.height,
            table().frame().origin.y);
  auto* first = resultCell(0);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ("Music room 1", first->descriptionLabel->text());
  // The row shows the channel's second number, 601, while the tap further down joins by its sid,
  // 5001.
  EXPECT_EQ("601", first->asidLabel->text());
  EXPECT_FALSE(first->keywordsLabel->isHidden());
  // The mark repeats the spelling found in the name, "Music", not the typed "MUSIC", because it
  // lies over the name's own text.
  EXPECT_EQ("Music", first->keywordsLabel->text());
  EXPECT_EQ(first->descriptionLabel->frame().origin.x, first->keywordsLabel->frame().origin.x);
  EXPECT_TRUE(first->onlineCountLabel->isHidden());
  EXPECT_TRUE(first->listeningIcon->isHidden());
  EXPECT_EQ(std::vector<std::string>{"MUSIC"}, storedKeywords());
  shot("results");

  // The same keyword again while its results show sends nothing.
  typeAndConfirm("");
  // The empty text left "MUSIC" in the field, so the same keyword was confirmed again.
  EXPECT_EQ(1u, searchRequests().size());

  ASSERT_TRUE(driver.tapRow(&table(), IndexPath::forRow(0, 0))) << driver.lastError();
  EXPECT_EQ(std::vector<int32_t>{5001}, channelNavigator.joinedSids);
  EXPECT_EQ(4, joinSource());
}

TEST_F(ChannelSearchTest, PullingPastTheEndFetchesTheNextTenUntilTheReportedTotalIsHeld) {
  loginAlice();
  open();
  typeAndConfirm("music");
  ASSERT_TRUE(answered());
  // Ten of 25 rows are held, yet the footer stays hidden until the last loaded row comes into
  // view.
  EXPECT_FALSE(footerShown());
  resultCell(9);
  EXPECT_TRUE(footerShown());
  pullPastTheEnd();
  ASSERT_TRUE(waitSearches(2));
  // The index of a further page is the number of rows already held: 10 here, 20 for the third
  // request.
  EXPECT_EQ(10u, searchRequests()[1].index);
  EXPECT_EQ(10u, searchRequests()[1].count);
  EXPECT_EQ("music", searchRequests()[1].name);
  // A further page shows its progress in the footer, so the dimming indicator of a first page must
  // not appear.
  EXPECT_EQ(nullptr, screen->waitingViewController());
  ASSERT_TRUE(answered());
  EXPECT_EQ(20, table().numberOfRowsInSection(0));
  EXPECT_EQ(TavoPullRefreshNormal, screen->fetchMoreFooterView()->state());

  pullPastTheEnd();
  ASSERT_TRUE(waitSearches(3));
  EXPECT_EQ(20u, searchRequests()[2].index);
  ASSERT_TRUE(answered());
  ASSERT_EQ(25u, screen->channelArray().size());
  // Index 24 is the room made with i = 25, sid 5025, which shows that the pages were appended in
  // order with no row missing or repeated.
  EXPECT_EQ(5025u, screen->channelArray()[24]->sid());
  resultCell(24);
  EXPECT_FALSE(footerShown());
  // The keyword is recorded once, for its first page.
  EXPECT_EQ(std::vector<std::string>{"music"}, storedKeywords());
}

TEST_F(ChannelSearchTest, TenResultsOfATotalOfTenShowNoFooter) {
  loginAlice();
  open();
  typeAndConfirm("quiz");
  ASSERT_TRUE(answered());
  ASSERT_EQ(10, table().numberOfRowsInSection(0));
  resultCell(9);
  // A full page alone does not bring the footer; with 10 rows held of a total of 10 there is
  // nothing left to fetch.
  EXPECT_FALSE(footerShown());
}

TEST_F(ChannelSearchTest, AFailureNoMatchAndSilenceShowTheirToasts) {
  loginAlice();
  open();
  // The next search acknowledgement carries result 1. A non-zero result is a failure, in contrast
  // to a successful answer without matches, which has its own toast below.
  directory().queueResults(KvProtos::KvProto::SEARCH_CHANNEL_BY_NAME_ACK, {1});
  typeAndConfirm("music");
  ASSERT_TRUE(answered());
  EXPECT_TRUE(toastShown("频道搜索失败！"));
  // After a failure the table is back on the keyword history, so the row count less the keywords
  // must be 0.
  EXPECT_EQ(0, table().numberOfRowsInSection(0) - static_cast<int>(screen->keywordsArray().size()));
  EXPECT_TRUE(screen->channelArray().empty());
  // The toast is given its full duration and fade so that the next check cannot meet the previous
  // one.
  runFor(MessageBox::kDuration + MessageBox::kFadeDuration + 0.5);

  ASSERT_TRUE(driver.clear(field()));
  typeAndConfirm("nothing like it");
  ASSERT_TRUE(answered());
  EXPECT_TRUE(toastShown("没有找到指定的频道，请重新输入搜索条件"));
  runFor(MessageBox::kDuration + MessageBox::kFadeDuration + 0.5);

  directory().silenceSearches(1);
  ASSERT_TRUE(driver.clear(field()));
  typeAndConfirm("talk");
  // Three requests by now: the failed "music", the one without a match and this one, which gets no
  // answer, so only the timer can end it.
  ASSERT_TRUE(waitSearches(3));
  ASSERT_NE(nullptr, screen->waitingViewController());
  EXPECT_EQ("正在搜索频道...", screen->waitingViewController()->labelText());
  EXPECT_TRUE(screen->waitingViewController()->dimBackground);
  EXPECT_EQ(screen->view().get(), screen->waitingViewController()->superview());
  // The clock stops at 9.5 s, just short of the limit of 10, and the 0.6 s added next take it to
  // 10.1 s, so the time-out is pinned from both sides.
  runFor(ChannelSearchViewController::kSearchTimeout - 0.5);
  EXPECT_TRUE(screen->isSearching());
  EXPECT_FALSE(toastShown("频道搜索超时！"));
  runFor(0.6);
  EXPECT_TRUE(toastShown("频道搜索超时！"));
  EXPECT_FALSE(screen->isSearching());
  EXPECT_FALSE(screen->searchingKeyword().has_value());
  EXPECT_EQ(nullptr, screen->waitingViewController());
  driver.settle();
  EXPECT_EQ(nullptr, driver.find<platform::ProgressHud>());
  // An answer arriving after the time-out is ignored.
  {
    // The late answer is built by hand and posted straight to the notification center. It is a
    // well-formed success with one channel, so the only ground for ignoring it is that no search
    // is outstanding.
    auto late = std::make_shared<ChannelSearchInfo>();
    late->setSid(6001);
    platform::Value info;
    info.set(kChannelSearchResultsResult, 0);
    info.set(kChannelSearchResultsTotalCount, 1);
    info.set(kChannelSearchResultsInfos,
             platform::Value(platform::Value::Array{platform::Value(std::static_pointer_cast<platform::Object>(late))}));
    platform::NotificationCenter::defaultCenter().post(kChannelSearchResultsNotification, nullptr, info);
    EXPECT_TRUE(screen->channelArray().empty());
    EXPECT_FALSE(screen->isHeaderShown());
  }
  // The search works again.
  runFor(MessageBox::kDuration + MessageBox::kFadeDuration + 0.5);
  // The field still holds "talk". The time-out cleared the searching keyword, so the same text is
  // sent again rather than taken as already answered.
  typeAndConfirm("");
  ASSERT_TRUE(answered());
  EXPECT_EQ(1u, screen->channelArray().size());
}

TEST_F(ChannelSearchTest, ALostFurtherPageEndsAfterTenSecondsAndTheConfirmKeyWorksAgain) {
  loginAlice();
  open();
  typeAndConfirm("music");
  ASSERT_TRUE(answered());
  directory().silenceSearches(1);
  pullPastTheEnd();
  ASSERT_TRUE(waitSearches(2));
  EXPECT_TRUE(screen->isSearching());
  EXPECT_EQ(nullptr, screen->waitingViewController());
  // With no indicator shown, the footer in its loading state is the sole sign of the outstanding
  // request.
  EXPECT_EQ(TavoPullRefreshLoading, screen->fetchMoreFooterView()->state());
  runFor(ChannelSearchViewController::kSearchTimeout + 0.1);
  EXPECT_TRUE(toastShown("频道搜索超时！"));
  EXPECT_FALSE(screen->isSearching());
  EXPECT_EQ(TavoPullRefreshNormal, screen->fetchMoreFooterView()->state());
  // Loading had made room for the footer below the rows; a lost page has to give it back, or the
  // list would keep an empty strip at its end.
  EXPECT_EQ(0, table().contentInset().bottom);
  EXPECT_EQ(10u, screen->channelArray().size());
  EXPECT_TRUE(footerShown());

  // Pulling again asks for the same page once more, and a new search can be confirmed.
  runFor(MessageBox::kDuration + MessageBox::kFadeDuration + 0.5);
  pullPastTheEnd();
  ASSERT_TRUE(waitSearches(3));
  // The lost page added no rows, so the index is still 10 and no channel is skipped.
  EXPECT_EQ(10u, searchRequests()[2].index);
  ASSERT_TRUE(answered());
  EXPECT_EQ(20u, screen->channelArray().size());
  ASSERT_TRUE(driver.clear(field()));
  typeAndConfirm("talk");
  // The fourth request follows the first page, the lost page and its repeat; it can go out only
  // because the time-out and the answer both ended their searches.
  ASSERT_TRUE(waitSearches(4));
}

TEST_F(ChannelSearchTest, TheKeywordHistoryHoldsTwentyNewestFirstFilteredAsTypedAndDeletable) {
  loginAlice();
  std::vector<std::string> keywords;
  for (int i = 1; i <= 22; ++i) keywords.push_back("key" + std::to_string(i));
  keywords.push_back("key5");  // used again: listed once, as the newest
  keywords.push_back("8888");
  storeKeywords(keywords);
  open();
  const auto& shown = screen->keywordsArray();
  // There are 24 inserts but 23 different keywords, as key5 comes twice. The list is cut to 20,
  // which drops the oldest: key1, key2 and key3.
  ASSERT_EQ(20u, shown.size());
  EXPECT_EQ("8888", shown[0]);
  EXPECT_EQ("key5", shown[1]);
  EXPECT_EQ("key22", shown[2]);
  EXPECT_EQ(1, std::count(shown.begin(), shown.end(), "key5"));
  auto* numberRow = dynamic_cast<ChannelHistoryCell*>(table().cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
  ASSERT_NE(nullptr, numberRow);
  EXPECT_EQ("icon_pindao_sousuopindao.png", numberRow->iconName());
  auto* nameRow = dynamic_cast<ChannelHistoryCell*>(table().cellForRowAtIndexPath(IndexPath::forRow(1, 0)));
  ASSERT_NE(nullptr, nameRow);
  EXPECT_EQ("icon_new_search_lishi.png", nameRow->iconName());
  EXPECT_EQ(36, table().rectForRowAtIndexPath(IndexPath::forRow(0, 0)).size.height);
  shot("history");

  // Case and full width do not matter.
  ASSERT_TRUE(driver.type(field(), "ＫＥＹ2"));
  // The full-width letters match the stored plain ones. The filter would also fit key2, but that
  // keyword has already fallen out of the twenty.
  EXPECT_EQ((std::vector<std::string>{"key22", "key21", "key20"}), screen->keywordsArray());

  // The swipe only uncovers the delete button; the keyword goes when the button is tapped.
  ASSERT_TRUE(table().swipeToDelete(IndexPath::forRow(0, 0)));
  driver.settle();
  ASSERT_TRUE(driver.tap("删除")) << driver.lastError();
  driver.settle();
  // The list stays filtered by the input after the deletion instead of returning to the whole
  // history.
  EXPECT_EQ((std::vector<std::string>{"key21", "key20"}), screen->keywordsArray());
  platform::DispatchQueue::drainAll();
  const auto stored = storedKeywords();
  EXPECT_EQ(stored.end(), std::find(stored.begin(), stored.end(), "key22"));
}

TEST_F(ChannelSearchTest, TappingAKeywordJoinsANumberOrSearchesAName) {
  loginAlice();
  storeKeywords({"talk", "4321"});
  open();
  ASSERT_EQ((std::vector<std::string>{"4321", "talk"}), screen->keywordsArray());
  ASSERT_TRUE(driver.tapRow(&table(), IndexPath::forRow(0, 0))) << driver.lastError();
  EXPECT_EQ(std::vector<int32_t>{4321}, channelNavigator.joinedSids);
  EXPECT_EQ(102, joinSource());
  EXPECT_EQ("4321", screen->inputKeyword());
  // The tapped keyword becomes the input keyword without being written into the field, and the
  // history stays unfiltered: "talk" is still in row 1 for the next tap.
  EXPECT_EQ("", field()->text());
  ASSERT_TRUE(driver.tapRow(&table(), IndexPath::forRow(1, 0))) << driver.lastError();
  ASSERT_TRUE(answered());
  ASSERT_EQ(1u, searchRequests().size());
  EXPECT_EQ("talk", searchRequests()[0].name);
  ASSERT_EQ(1u, screen->channelArray().size());
  // Rows of results offer no deletion.
  EXPECT_FALSE(screen->canEditRowAtIndexPath(table(), IndexPath::forRow(0, 0)));
}

TEST_F(ChannelSearchTest, TheTabLastChosenOpensNextTime) {
  loginAlice();
  open();
  EXPECT_TRUE(screen->myChannelView->isHidden());
  ASSERT_TRUE(driver.tap(screen->myChannelButton.get())) << driver.lastError();
  driver.settle();
  EXPECT_FALSE(screen->myChannelView->isHidden());
  EXPECT_TRUE(screen->myChannelButton->isSelected());
  EXPECT_FALSE(screen->searchChannelButton->isSelected());
  EXPECT_EQ(ChannelSearchViewController::kMineTabArrowX, screen->tabIndicatorArrow->frame().origin.x);
  EXPECT_EQ(1, platform::UserDefaults::standard().integerForKey(kChannelSearchTabIndexKey));
  EXPECT_FALSE(field()->isFirstResponder());
  shot("mine");

  // The window, the navigation and the fixture each hold the first screen, so all three let go of
  // it. The second screen can then know the chosen tab only from the user defaults.
  window->setRootViewController(nullptr);
  nav.reset();
  screen.reset();
  open();
  EXPECT_FALSE(screen->myChannelView->isHidden());
  ASSERT_TRUE(driver.tap(screen->searchChannelButton.get())) << driver.lastError();
  driver.settle();
  EXPECT_TRUE(screen->myChannelView->isHidden());
  EXPECT_TRUE(field()->isFirstResponder());
  EXPECT_EQ(ChannelSearchViewController::kSearchTabArrowX, screen->tabIndicatorArrow->frame().origin.x);
  EXPECT_EQ(0, platform::UserDefaults::standard().integerForKey(kChannelSearchTabIndexKey));
}

TEST_F(ChannelSearchTest, LogosComeFromThePeerOnceThenFromTheirFilesAndAnUnreadableOneIsAskedForABoundedNumberOfTimes) {
  const std::string good = http.baseUrl() + "/logo/good.png";
  const std::string bad = http.baseUrl() + "/logo/bad.png";
  // A hostile address whose name, once decoded, leaves the logo folder.
  const std::string hostile = http.baseUrl() + "/logo/..%2Fescape.png";
  directoryHttp->addLogo("/logo/good.png", picture());
  directoryHttp->addLogo("/logo/bad.png", "not a picture");
  // The picture is served under the decoded and the undecoded path, and both are counted at the
  // end, so a request would show whichever way it was spelled.
  directoryHttp->addLogo("/logo/../escape.png", picture());
  directoryHttp->addLogo("/logo/..%2Fescape.png", picture());
  directory().setChannels({{8001, 0, "Logo good", good}, {8002, 0, "Logo bad", bad}, {8003, 0, "Logo hostile", hostile}});
  loginAlice();
  open();
  typeAndConfirm("logo");
  ASSERT_TRUE(answered());
  ASSERT_EQ(3, table().numberOfRowsInSection(0));
  // Two notifications are expected for three rows: the unreadable logo reports its download too,
  // and the third address is never asked for.
  ASSERT_TRUE(runUntil([&] { return countOf(kChannelLogoDownloadedNotification) >= 2; }));
  driver.settle();
  const std::string goodFile = FileUtils::getLocalFileName(kChannelLogoDirectoryKind, good);
  EXPECT_EQ(goodFile, resultCell(0)->logoPath());
  EXPECT_EQ("", resultCell(1)->logoPath());
  EXPECT_EQ("", resultCell(2)->logoPath());
  EXPECT_EQ(1u, httpRequestsTo("/logo/good.png"));
  EXPECT_EQ(1u, httpRequestsTo("/logo/bad.png"));

  // Every showing of the screen redraws the rows: the good logo is read from its file, the unreadable one
  // asked for again only up to the bound, the hostile one never.
  for (size_t i = 0; i < 4; ++i) {
    screen->viewWillAppear(false);
    // Here bad is a count that hides the string of the same name. It runs 2, 3, 3, 3 over the four
    // showings: the first request came with the results, two more are allowed, and the last
    // showings ask for nothing.
    const size_t bad = std::min<size_t>(2 + i, ChannelLogoRequests::kMaxRequestsPerLogo);
    ASSERT_TRUE(runUntil([&] { return countOf(kChannelLogoDownloadedNotification) >= 1 + bad; }));
    driver.settle();
  }
  platform::DispatchQueue::drainAll();
  // The condition never holds, so this is a plain wait of 100 ms in which a request beyond the
  // bound would reach the peer.
  runUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(1u, httpRequestsTo("/logo/good.png"));
  EXPECT_EQ(static_cast<size_t>(ChannelLogoRequests::kMaxRequestsPerLogo), httpRequestsTo("/logo/bad.png"));
  EXPECT_EQ(0u, httpRequestsTo("/logo/../escape.png") + httpRequestsTo("/logo/..%2Fescape.png"));
  EXPECT_FALSE(FileUtils::isFileExists(FileUtils::getLocalDirectoryWithName("escape.png")));
  EXPECT_EQ(goodFile, resultCell(0)->logoPath());
}

TEST_F(ChannelSearchTest, AJoinPutsTheListeningBarIntoTheNavigationItemAndQuittingTakesItAway) {
  loginAlice();
  open();
  EXPECT_EQ(nullptr, screen->navigationItem().rightBarButtonItem);
  platform::NotificationCenter::defaultCenter().post(kChannelJoinSuccessedNotification, nullptr, platform::Value());
  ASSERT_NE(nullptr, screen->channelListeningBarController());
  ASSERT_NE(nullptr, screen->navigationItem().rightBarButtonItem);
  // The address is kept to show that a second join reuses the bar already in place instead of
  // building another.
  auto* bar = screen->channelListeningBarController();
  platform::NotificationCenter::defaultCenter().post(kChannelJoinSuccessedNotification, nullptr, platform::Value());
  EXPECT_EQ(bar, screen->channelListeningBarController());
  platform::NotificationCenter::defaultCenter().post(kChannelQuitNotification, nullptr, platform::Value());
  EXPECT_EQ(nullptr, screen->navigationItem().rightBarButtonItem);
}

TEST_F(ChannelSearchTest, BackClosesTheKeyboardAndPopsTheScreen) {
  open();
  EXPECT_TRUE(field()->isFirstResponder());
  screen->onLeftButtonPressed();
  EXPECT_FALSE(field()->isFirstResponder());
  // The navigator records the pop, so the test can see which screen asked to leave.
  EXPECT_EQ(std::vector<platform::ViewController*>{screen.get()}, channelNavigator.popped);
}

TEST_F(ChannelSearchTest, TheKeywordMarkFollowsTheNameAndLeavesTheEllipsisVisible) {
  // No screen is opened in this test, so the layouts are registered here before the cell is loaded
  // by name.
  registerDirectoryLayouts();
  auto cell = platform::Layouts::first<ChannelSearchCell>(platform::Layouts::loadNibNamed(ChannelSearchCell::kIdentifier, nullptr));
  ASSERT_NE(nullptr, cell);
  const platform::Font font = cell->descriptionLabel->font();
  // Expected positions are measured with the name label's own font, so they hold whatever font the
  // layout gives it.
  auto width = [&](const std::string& t) { return safeSizeWithFont(t, font).width; };
  const std::string longName(60, 'w');
  // For "room" in "Music room 1" the mark starts after the width of "Music ". Sixty w's overflow
  // the 240-point label, so their mark ends where the "..." begins, and a keyword lying wholly
  // beyond that point gets no mark. Bytes that are not valid UTF-8 before the match must not upset
  // the search.
  struct Case {
    std::string name, keyword;
    bool shown;
    std::string marked;
    float x, width;  // relative to the name's x
  } cases[] = {
      {"Music room 1", "room", true, "room", width("Music "), width("room")},
      {"Music room 1", "ＲＯＯＭ", true, "room", width("Music "), width("room")},
      {"Music room 1", "jazz", false, "", 0, 0},
      {longName, longName, true, longName, 0, std::trunc(std::trunc(240.f) - width("..."))},
      {longName + "needle", "needle", false, "", 0, 0},
      {"\xff\xfe abc", "ABC", true, "abc", width("\xff\xfe "), width("abc")},
  };
  for (const auto& c : cases) {
    auto info = std::make_shared<ChannelSearchInfo>();
    info->setSid(1);
    info->setName(c.name);
    // The name is set first because the mark is placed by it. One cell serves all the cases, as a
    // reused row would, so "jazz" after a shown mark also proves that the old mark is taken away.
    cell->setChannelInfo(info);
    cell->highlightKeywords(c.keyword);
    EXPECT_EQ(c.shown, !cell->keywordsLabel->isHidden()) << c.keyword;
    // A hidden mark's text and frame are of no account, so they are not compared.
    if (!c.shown) continue;
    EXPECT_EQ(c.marked, cell->keywordsLabel->text()) << c.keyword;
    EXPECT_FLOAT_EQ(cell->descriptionLabel->frame().origin.x + c.x, cell->keywordsLabel->frame().origin.x) << c.keyword;
    EXPECT_FLOAT_EQ(c.width, cell->keywordsLabel->frame().size.width) << c.keyword;
    EXPECT_EQ(platform::Color::rgba(217 / 255.f, 0, 0), cell->keywordsLabel->textColor());
  }
  // No keyword changes nothing.
  cell->highlightKeywords(std::string());
  // The last case left its mark showing, so a visible label here means the empty keyword did not
  // touch it.
  EXPECT_FALSE(cell->keywordsLabel->isHidden());
}

TEST_F(ChannelSearchTest, TheChannelTheUserIsInIsOrangeWithTheListeningIcon) {
  // The first channel has 88 as its second number and the other has 0; a row without such a number
  // shows its sid instead, hence "2002" below.
  directory().setChannels({{kTop, 88, "Kivo hall", ""}, {2002, 0, "Kivo talk", ""}});
  joinHall();
  open();
  typeAndConfirm("kivo");
  ASSERT_TRUE(answered());
  auto* current = resultCell(0);
  ASSERT_NE(nullptr, current);
  EXPECT_EQ("88", current->asidLabel->text());
  EXPECT_FALSE(current->listeningIcon->isHidden());
  EXPECT_EQ(channelRowOrange(), current->descriptionLabel->textColor());
  EXPECT_EQ(channelRowOrange(), current->asidLabel->textColor());
  const auto icon = current->listeningIcon->frame();
  // The icon pushes the name to the right by its width plus the 4-point gap, and the name narrows
  // by as much, so its right edge stays put. An icon 16 wide would leave 240 - 20 = 220 points.
  EXPECT_EQ(icon.origin.x + icon.size.width + 4, current->descriptionLabel->frame().origin.x);
  EXPECT_EQ(240 - (icon.size.width + 4), current->descriptionLabel->frame().size.width);
  auto* other = resultCell(1);
  ASSERT_NE(nullptr, other);
  EXPECT_EQ("2002", other->asidLabel->text());
  EXPECT_TRUE(other->listeningIcon->isHidden());
  EXPECT_EQ(channelRowGrey(), other->descriptionLabel->textColor());
  EXPECT_EQ(channelRowBlue(), other->asidLabel->textColor());
  EXPECT_EQ(240, other->descriptionLabel->frame().size.width);
}

}  // namespace
