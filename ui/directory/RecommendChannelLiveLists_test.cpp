// The hottest, category and newest lists and their live rows against the loopback live-show service: the
// cached list before the network's, answers of other lists ignored, the empty view, joins, the row layout
// and the picture rule with the Wi-Fi-only setting.
#include "ui/directory/RecommendChannelLiveLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/device/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "testing/support/directory/LiveListTestSupport.h"
#include "ui/widgets/ResourceLoader.h"
#include "utils/files/FileUtils.h"

namespace {

using platform::IndexPath;
using platform::Value;

// Each test here gets a window, a driver and a model from the base fixture, together with the
// loopback service `live`. Since answers and drawing take time, a test waits with runUntil for a
// state and only then checks what the lists hold and show.
class LiveListsTest : public directorytest::LiveListScreenTest {
 protected:
  // The list is held by both the window and `lists`, so it outlives the caller's pointer. A test
  // that wants a list gone earlier must let go of all three, as the cached-list test does.
  template <class T>
  std::shared_ptr<T> makeList() {
    auto list = RecommendChannelTableView::create<T>(window->bounds(), model);
    list->tableView()->rowHeight = kLiveRowHeight;
    window->addSubview(list);
    lists.push_back(list);
    driver.settle();
    return list;
  }
  // The lists leave the window and are released before the base fixture tears down, while the
  // window and model they were created with still stand.
  void TearDown() override {
    for (auto& l : lists) l->removeFromSuperview();
    lists.clear();
    LiveListScreenTest::TearDown();
  }
  // A live without a name gives an empty string, so positions in the result still match the rows.
  static std::vector<std::string> namesOf(const std::vector<std::shared_ptr<LiveInfo>>& lives) {
    std::vector<std::string> out;
    for (const auto& l : lives) out.push_back(l->liveName().value_or(""));
    return out;
  }
  // Null when the table hands back no cell for the row or a cell of another type, since the
  // dynamic_cast of either is null.
  RecommendChannelTableViewCell* row(RecommendChannelTableView& list, int index) {
    return dynamic_cast<RecommendChannelTableViewCell*>(
        list.tableView()->cellForRowAtIndexPath(IndexPath::forRow(index, 0)));
  }
  // Counts all picture requests since the service began recording, so a test compares two
  // readings. rfind with position 0 matches only at the start of the path, and each match adds 1.
  size_t thumbRequests() {
    size_t n = 0;
    for (const auto& r : live.http().requests()) n += r.path.rfind("/thumbs/", 0) == 0;
    return n;
  }
  // Waits for the pictures of the visible rows to be fetched and shown.
  void settlePictures() {
    settle();
    driver.settle(1);
    settle();
  }

  std::vector<std::shared_ptr<RecommendChannelTableView>> lists;
};

// The first start fills the cache with three lives and the second finds only two at the service.
// The sizes alone therefore tell which answer the list is showing: 3 from the cache, 2 from the
// network.
TEST_F(LiveListsTest, TheHottestListShowsTheCachedListFirstOnASecondStartWhileTheHeaderKeepsLoading) {
  auto first = makeList<RecommendChannelTableHottestView>();
  first->autoReload();
  driver.settle(1);
  ASSERT_TRUE(runUntil([&] { return first->liveList().size() == 3; }));
  // Newest first.
  EXPECT_EQ((std::vector<std::string>{"吉他弹唱", "夜间歌会", "Ranked night"}), namesOf(first->liveList()));
  settle();  // the cache write
  // The window, `lists` and the local pointer all hold the first list. All three are dropped
  // before makeModel, so the second start has no list of the first one beside it.
  first->removeFromSuperview();
  lists.clear();
  first.reset();

  // A new start: the service has moved on, and its answer waits.
  makeModel();
  setLives(2);
  // Holding the network's answer keeps the cached state on screen long enough to check it;
  // otherwise the two lives could replace the three before the checks run.
  live.holdNext(lv("/live/liveList"), "net");
  auto list = makeList<RecommendChannelTableHottestView>();
  list->autoReload();
  driver.settle(1);
  ASSERT_TRUE(runUntil([&] { return list->liveList().size() == 3; }));
  EXPECT_EQ("kDataFromCache", dataFrom(lastPost(kHottestLiveRequestedNotification)));
  EXPECT_EQ(3, list->tableView()->numberOfRowsInSection(0));
  // The cache's answer brings rows but must not end the refresh, which still waits for the
  // network.
  EXPECT_TRUE(list->isReloading());
  EXPECT_EQ(TavoPullRefreshLoading, list->refreshHeaderView()->state());
  live.release("net");
  ASSERT_TRUE(runUntil([&] { return list->liveList().size() == 2; }));
  EXPECT_EQ((std::vector<std::string>{"show 0", "show 1"}), namesOf(list->liveList()));
  // The refresh does not have to end in the same moment the rows change, so it gets half a second.
  runFor(0.5);
  EXPECT_FALSE(list->isReloading());
}

// One list goes through three states: a refused load, a pull that times out, and the held answer
// arriving after the timeout. The words must stay through the first two and go with the third.
TEST_F(LiveListsTest, TheHottestListSaysALoadFailedWhileItHasNoLivesAndTheNextAnswersRowsReplaceTheWords) {
  // Matches a whole text on the screen, not a part of one.
  const auto says = [&](const std::string& text) {
    const auto texts = driver.screenText();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  const std::string words = RecommendChannelTableHottestView::kLoadFailedText;
  // A refusal with nothing cached: the empty list says the load failed.
  live.scriptNext(lv("/live/liveList"), kivotest::HttpResponse::json(R"({"code":5,"message":"down"})"));
  auto list = makeList<RecommendChannelTableHottestView>();
  // A list that has not loaded yet is empty too, but it must not claim a failure.
  EXPECT_FALSE(says(words));
  list->autoReload();
  // The refresh starts when the scroll to the header has ended; then the refusal comes back.
  driver.settle(1);
  // There is no post at all until the first answer, hence the null check before its info is read.
  ASSERT_TRUE(runUntil([&] {
    const auto* p = lastPost(kHottestLiveRequestedNotification);
    return p && p->info.has(kLiveRequestError);
  }));
  settle();
  driver.settle(1);
  EXPECT_FALSE(list->isReloading());
  EXPECT_EQ(0, list->tableView()->numberOfRowsInSection(0));
  EXPECT_TRUE(says(words)) << driver.screenTextJoined();
  // A pull that gets no answer in time keeps saying so.
  runFor(1);
  // The hold makes the pull run into the timeout. The wait is one second longer than
  // kRefreshTimeoutSeconds, so the timeout has fired before the checks.
  live.holdNext(lv("/live/liveList"), "net");
  ASSERT_TRUE(driver.drag(list->tableView(), 0, 150)) << driver.lastError();
  ASSERT_TRUE(list->isReloading());
  runFor(RecommendChannelTableView::kRefreshTimeoutSeconds + 1);
  driver.settle(1);
  EXPECT_FALSE(list->isReloading());
  EXPECT_TRUE(says(words)) << driver.screenTextJoined();
  // The late answer's rows take the words' place.
  live.release("net");
  // The timeout ends only the waiting: an answer that comes later is still taken, and its three
  // rows appear without another pull.
  ASSERT_TRUE(runUntil([&] { return list->liveList().size() == 3; }));
  settle();
  driver.settle(1);
  EXPECT_FALSE(says(words)) << driver.screenTextJoined();
  // The words are shown in the table's header, so it has to be null again once there are rows.
  EXPECT_EQ(list->tableView()->tableHeaderView(), nullptr);
}

// Both lists listen to one shared model, so each must tell its own answers by the ids in the
// notification. Three foreign messages are tried: lives of category 12, a hottest answer with id
// 5, and a failure of category 12.
TEST_F(LiveListsTest, AnswersForAnotherCategoryOrListTypeChangeNothing) {
  auto hottest = makeList<RecommendChannelTableHottestView>();
  hottest->autoReload();
  driver.settle(1);
  ASSERT_TRUE(runUntil([&] { return hottest->liveList().size() == 3; }));
  auto category = makeList<RecommendChannelTableTabView>();
  category->reloadWithLiveCategory(LiveModelTest::category(11, 1, 1));
  driver.settle(1);
  ASSERT_TRUE(runUntil([&] { return category->liveList().size() == 1; }));
  runFor(1);
  settle();
  // Another category's lives are held by the model now; neither list takes them.
  setLives(4);
  model->requestLiveByCategory(LiveModelTest::category(12, 1, 1), 1);
  // Waits until the model holds something other than one live. From then on, a list that copied
  // the model's lives without checking the category would no longer have size 1.
  ASSERT_TRUE(runUntil([&] { return model->categoryLives() && model->categoryLives()->size() != 1; }));
  settle();
  EXPECT_EQ(1u, category->liveList().size());
  auto& center = platform::NotificationCenter::defaultCenter();
  // The hottest list accepts kHottestLiveCategoryId, which is 100, so an answer marked 5 must
  // leave its three lives alone.
  Value other(Value::Dictionary{{kLiveCategoryID, Value(int64_t{5})}, {kDataFrom, Value(kDataFromNet)}});
  center.post(kHottestLiveRequestedNotification, nullptr, other);
  EXPECT_EQ(3u, hottest->liveList().size());
  // A failure of another category: no toast, no reload, its refresh goes on.
  live.holdNext(lv("/live/liveList"), "mine");
  // The list's own request is held open, so a refresh is running when the foreign failure arrives.
  // If the list took that failure as its own, isReloading would turn false.
  category->autoReload();
  driver.settle(1);
  ASSERT_TRUE(category->isReloading());
  Value failed(Value::Dictionary{{kLiveCategoryID, Value(int64_t{12})}, {kLiveRequestError, Value("x")}});
  center.post(kCategoryLiveRequestedNotification, nullptr, failed);
  EXPECT_TRUE(category->isReloading());
  EXPECT_EQ(1u, category->liveList().size());
  EXPECT_TRUE(toasts().empty());
  live.release("mine");
}

// The same list goes from category 11, with one live, to category 13, with none, and back, so the
// header and the touch setting are checked in both directions.
TEST_F(LiveListsTest, ACategoryListShowsItsLivesAndAnEmptyCategoryShowsTheEmptyViewAndIgnoresTouches) {
  auto list = makeList<RecommendChannelTableTabView>();
  list->reloadWithLiveCategory(LiveModelTest::category(11, 1, 1));
  driver.settle(1);
  ASSERT_TRUE(runUntil([&] { return list->liveList().size() == 1; }));
  EXPECT_EQ("夜间歌会", list->liveList()[0]->liveName().value_or(""));
  runFor(1);
  EXPECT_EQ(nullptr, list->tableView()->tableHeaderView());
  EXPECT_TRUE(list->tableView()->isUserInteractionEnabled());
  shot("category");

  list->reloadWithLiveCategory(LiveModelTest::category(13, 1, 1));
  driver.settle(1);
  // An empty list alone does not prove that the answer came, so the last post must also name
  // category 13. The check that there are posts stands before lastPost, whose result is
  // dereferenced.
  ASSERT_TRUE(runUntil([&] { return list->liveList().empty() && !postsNamed(kCategoryLiveRequestedNotification).empty() &&
                                    lastPost(kCategoryLiveRequestedNotification)->info[kLiveCategoryID].asInt() == 13; }));
  runFor(1);
  ASSERT_NE(nullptr, list->emptyView());
  EXPECT_EQ(list->emptyView(), list->tableView()->tableHeaderView());
  EXPECT_FALSE(list->tableView()->isUserInteractionEnabled());
  shot("empty");

  // Taking a category must by itself undo the empty state, before any answer: the checks follow at
  // once, with no wait. An inert table could not be pulled to load the new category.
  list->setLiveCategory(LiveModelTest::category(11, 1, 1));
  EXPECT_TRUE(list->tableView()->isUserInteractionEnabled());
  EXPECT_TRUE(list->emptyView()->isHidden());
}

// The service has 25 lives and the list asks for 20, so a size of 20 shows the limit at work. The
// later refusal must empty the list and show the toast, since the user pulled for that refresh.
TEST_F(LiveListsTest, TheNewestListShowsUpToTwentyLivesAndEmptiesOnFailure) {
  setLives(25);
  auto list = makeList<RecommendChannelTableTabNewestView>();
  list->setLiveCategory(LiveModelTest::category(11, 1, 1));
  list->autoReload();
  driver.settle(1);
  ASSERT_TRUE(runUntil([&] { return list->liveList().size() == 20; }));
  EXPECT_EQ("20", live.requestsTo(lv("/live/newestBroad"))[0].param("count"));
  runFor(1);
  live.scriptNext(lv("/live/newestBroad"), kivotest::HttpResponse::json(R"({"code":5,"message":"down"})"));
  ASSERT_TRUE(driver.drag(list->tableView(), 0, 150)) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return list->liveList().empty(); }));
  settle();
  EXPECT_EQ(0, list->tableView()->numberOfRowsInSection(0));
  EXPECT_TRUE(toastShown(RecommendChannelTableView::kRefreshFailedText));
}

// Rows run newest first, not in the service's order: lives[1] is row 0 and lives[0], with sid
// 1001, is row 1. So tab 1 is expected on row 0 and the unknown tab 4242 on row 1.
TEST_F(LiveListsTest, ALiveRowsTapJoinsItsChannelThroughTheApplication) {
  // One live in a top-level category, one in a category the model's list does not know.
  nlohmann::json data = live.data();
  data["lives"][1]["tabId"] = 1;
  data["lives"][0]["tabId"] = 4242;
  live.setData(data);
  model->requestLiveCategory();
  ASSERT_TRUE(runUntil([&] { return model->liveCategorys().has_value(); }));
  auto list = makeList<RecommendChannelTableHottestView>();
  list->autoReload();
  driver.settle(1);
  ASSERT_TRUE(runUntil([&] { return list->liveList().size() == 3; }));
  runFor(1);
  ASSERT_NE(nullptr, row(*list, 1));
  EXPECT_EQ("音乐", row(*list, 0)->catName->text());
  EXPECT_EQ("稀奇", row(*list, 1)->catName->text());
  ASSERT_TRUE(driver.tapRow(list->tableView(), IndexPath::forRow(1, 0))) << driver.lastError();
  ASSERT_EQ(1u, navigator.joinedLives.size());
  // Compares pointers: the application must be handed the very live object of the tapped row, not
  // an equal one.
  EXPECT_EQ(list->liveList()[1], navigator.joinedLives[0]);
  EXPECT_EQ(1001, navigator.joinedLives[0]->sid().value_or(0));
  EXPECT_FALSE(list->tableView()->indexPathForSelectedRow().has_value());
}

// The service files its lives under sub-categories (流行 of 音乐, 竞技 of 游戏): the rows drawn before the
// category list came read "稀奇", and name each live's category once the list is there.
TEST_F(LiveListsTest, TheRowsNameTheirLivesCategoriesOnceTheCategoryListArrives) {
  auto list = makeList<RecommendChannelTableHottestView>();
  list->autoReload();
  driver.settle(1);
  ASSERT_TRUE(runUntil([&] { return list->liveList().size() == 3; }));
  runFor(1);
  driver.settle();
  auto shown = [&](const std::string& text) {
    const auto texts = driver.screenText();
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
  };
  EXPECT_EQ(3, shown("稀奇")) << driver.screenTextJoined();
  // The list itself is not reloaded here; the arrival of the categories at the model must be
  // enough to rename the rows already drawn.
  model->requestLiveCategory();
  ASSERT_TRUE(runUntil([&] { return model->liveCategorys().has_value(); }));
  runFor(1);
  driver.settle();
  EXPECT_EQ(0, shown("稀奇")) << driver.screenTextJoined();
  EXPECT_EQ(2, shown("音乐")) << driver.screenTextJoined();  // 吉他弹唱 (民谣) and 夜间歌会 (流行)
  EXPECT_EQ(1, shown("游戏")) << driver.screenTextJoined();  // Ranked night (竞技)
}

TEST_F(LiveListsTest, ARecommendedLiveCarriesTheStarredMarkDrawnOnItsPicture) {
  auto list = makeList<RecommendChannelTableHottestView>();
  list->autoReload();
  driver.settle(1);
  ASSERT_TRUE(runUntil([&] { return list->liveList().size() == 3; }));
  settlePictures();
  int recommended = 0;
  for (int i = 0; i < 3; ++i) {
    auto* cell = row(*list, i);
    ASSERT_NE(nullptr, cell);
    // A missing specificType counts as 0 and so as not recommended.
    const bool isRecommended = list->liveList()[i]->specificType().value_or(0) == 1;
    EXPECT_EQ(!isRecommended, cell->recommendView->isHidden()) << i;
    if (!isRecommended) continue;
    ++recommended;
    // Read from the drawn screen: an orange corner with the white star on it, not a filled box.
    const auto drawn = driver.drawnArea(cell->recommendView.get());
    ASSERT_GT(drawn.pixels, 0);
    EXPECT_GT(drawn.nearWhitePixels, 0);
    // White or grey has about as much red as blue, so a margin of 0.3 shows that the corner is
    // really coloured.
    EXPECT_GT(drawn.red, drawn.blue + 0.3f);
  }
  // Without this count the loop would also pass if no live were recommended and no mark were ever
  // examined.
  EXPECT_EQ(1, recommended);
}

TEST_F(LiveListsTest, ALiveNameOfTwoLinesMovesBothStripsDown) {
  auto one = std::make_shared<LiveInfo>();
  one->setLiveName("short");
  one->setSid(1);
  auto two = std::make_shared<LiveInfo>();
  two->setLiveName("a name long enough to need two lines here");
  two->setSid(2);
  // The live has a category id, but this test never requests the category list, so the id finds no
  // name.
  two->setCateId(11);
  struct Case {
    std::shared_ptr<LiveInfo> live;
    bool strip;
    float nameHeight, catTop, countsTop;
  };
  // A second name line adds 20: the strip moves from 34 to 54 and the counts from 54 to 74.
  // Without the strip the counts move up into its place, 74 - 20 = 54. The 0 in the last case is
  // not compared, as its strip is hidden.
  const std::vector<Case> cases = {
      {one, true, 20, 34, 54},
      {two, true, 40, 54, 74},
      {two, false, 40, 0, 54},
  };
  for (const auto& c : cases) {
    // `lists` keeps the new list alive after this statement, so the table reference passed to
    // dequeueLiveRow stays valid.
    auto cell = std::dynamic_pointer_cast<RecommendChannelTableViewCell>(dequeueLiveRow(*makeList<RecommendChannelTableHottestView>()->tableView()));
    ASSERT_NE(nullptr, cell);
    cell->setLiveModel(model.get());
    cell->setShowCatView(c.strip);
    cell->setLiveInfo(c.live);
    SCOPED_TRACE(c.live->liveName().value_or(""));
    EXPECT_EQ(c.nameHeight, cell->anchorName->frame().height());
    if (c.strip) {
      EXPECT_EQ(c.catTop, cell->catView->frame().y());
    }
    EXPECT_EQ(!c.strip, cell->catView->isHidden());
    EXPECT_EQ(c.countsTop, cell->userCountAndLiveTimeView->frame().y());
    // No category name: the curiosities text.
    EXPECT_EQ("稀奇", cell->catName->text());
  }
}

TEST_F(LiveListsTest, PicturesFollowTheNetworkTheWifiOnlySettingAndTheChannelImageMap) {
  // On Wi-Fi the thumbnails come from the service.
  auto list = makeList<RecommendChannelTableHottestView>();
  list->autoReload();
  driver.settle(1);
  ASSERT_TRUE(runUntil([&] { return list->liveList().size() == 3; }));
  ASSERT_TRUE(runUntil([&] { return thumbRequests() >= 3; }));
  settlePictures();
  const auto firstPath = ResourceLoader::getResourceCachePathByURL(*list->liveList()[0]->thumb());
  ASSERT_TRUE(firstPath && std::filesystem::exists(*firstPath));
  EXPECT_EQ(*firstPath, model->channelImagePath()[std::to_string(list->liveList()[0]->sid().value_or(0))]);
  shot("pictures");

  // Mobile data with Wi-Fi only on: cached pictures only.
  platform::Reachability::setNetwork(platform::Reachability::Network::Cellular);
  platform::UserDefaults::standard().setBool(kUDKeyDownloadPicOnlyInWifi, true);
  nlohmann::json data = live.data();
  // Each address changes, so the pictures fetched on Wi-Fi no longer belong to the addresses the
  // rows now carry.
  for (auto& l : data["lives"]) l["thumb"] = l["thumb"].get<std::string>() + "&v=2";
  data["lives"][1]["thumb"] = "{base}/thumbs/new-3001.png";
  live.setData(data);
  // Read before the reload, because the count only grows: an equal count afterwards means that no
  // picture was asked for on mobile data.
  const size_t before = thumbRequests();
  list->reset();
  list->autoReload();
  driver.settle(1);
  ASSERT_TRUE(runUntil([&] { return list->liveList()[0]->thumb()->find("new-3001") != std::string::npos; }));
  settlePictures();
  EXPECT_EQ(before, thumbRequests());

  // With it off a channel seen before keeps its earlier picture; nothing is fetched for it.
  platform::UserDefaults::standard().setBool(kUDKeyDownloadPicOnlyInWifi, false);
  // Gives channel 3001, shown in row 0, a picture file that exists, so the row has an earlier
  // picture to fall back on. reloadData then fills the rows again without asking the service for
  // lives.
  model->channelImagePath()["3001"] = *firstPath;
  list->tableView()->reloadData();
  settlePictures();
  for (const auto& r : live.http().requests()) EXPECT_EQ(std::string::npos, r.path.find("new-3001"));
  auto* cell = row(*list, 0);
  ASSERT_NE(nullptr, cell);
  // No address on the image view means the picture came from the map's file and no download was
  // started.
  EXPECT_FALSE(cell->httpImageView->imageUrl().has_value());
}

// The size is checked before storing. 201 entries are past 200, so all go and only "77" remains,
// giving 1; 199 entries stay and "77" makes 200.
TEST_F(LiveListsTest, TheChannelImageMapIsEmptiedPastTwoHundredEntriesBeforeTheNextEntryIsStored) {
  auto& map = model->channelImagePath();
  for (int i = 0; i < 201; ++i) map["c" + std::to_string(i)] = "/nowhere/" + std::to_string(i);
  auto cell = dequeueLiveRow(*makeList<RecommendChannelTableHottestView>()->tableView());
  cell->setLiveModel(model.get());
  auto info = std::make_shared<LiveInfo>();
  info->setSid(77);
  info->setThumb(live.baseUrl() + "/thumbs/77.png");
  cell->setLiveInfo(info);
  EXPECT_EQ(1u, map.size());
  EXPECT_EQ(ResourceLoader::getResourceCachePathByURL(*info->thumb()).value_or("?"), map["77"]);
  // At 200 entries nothing is dropped.
  map.clear();
  for (int i = 0; i < 199; ++i) map["c" + std::to_string(i)] = "x";
  cell->setLiveInfo(info);
  EXPECT_EQ(200u, map.size());
}

// One address ends in "..", the other carries an encoded "../" before its file name. Neither may
// place a file above the picture folder, so both its parent and the folder above that are checked.
TEST_F(LiveListsTest, AHostileThumbnailAddressStoresNothingOutsideTheCacheFolder) {
  nlohmann::json data = live.data();
  data["lives"][0]["thumb"] = "{base}/thumbs/..";
  data["lives"][1]["thumb"] = "{base}/thumbs/%2e%2e%2fescape.png";
  // These are printf-style conversions: if the name were used as a format string, the label would
  // show something else.
  data["lives"][0]["liveName"] = "%s%n%@";
  live.setData(data);
  auto list = makeList<RecommendChannelTableHottestView>();
  list->autoReload();
  driver.settle(1);
  ASSERT_TRUE(runUntil([&] { return list->liveList().size() == 3; }));
  settlePictures();
  // The live whose address ends in ".." gives no usable file name, so its channel gets no entry in
  // the image map.
  EXPECT_EQ(0u, model->channelImagePath().count("1001"));
  const std::filesystem::path folder = FileUtils::getLocalDirectory(kLocalDirectoryRecommendChannelPics);
  EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "escape.png"));
  EXPECT_FALSE(std::filesystem::exists(folder.parent_path().parent_path() / "escape.png"));
  // Names are shown as they came.
  auto* cell = row(*list, 1);
  ASSERT_NE(nullptr, cell);
  EXPECT_EQ("%s%n%@", cell->anchorName->text());
}

}  // namespace
