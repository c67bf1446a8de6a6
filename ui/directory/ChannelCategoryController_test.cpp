// The my-channel page against the loopback front end's directory and the private store: the visit history
// and the own channels with their headers, icons and colours, the placeholder, joins with their sources,
// deleting a visit, quitting a guild through the sheet, and logos read only from their local files.
#include "ui/directory/ChannelCategoryController.h"

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "service/im/model/ImModel.h"
#include "service/types/channel/ChannelSearchInfo.h"
#include "service/storage/channel/PrivateStorage.h"
#include "testing/support/directory/ChannelSearchScreenSupport.h"
#include "ui/channel/ChannelUiModel.h"

namespace {

using platform::IndexPath;

// Fixture that drives the real page controller. A test seeds the front end's directory or the
// private store first, then calls open() and waits with shows(), since the lists are filled
// asynchronously and have to be complete before rows are inspected.
class ChannelCategoryTest : public directorytest::ChannelScreenTest {
 protected:
  static constexpr uint32_t kOwned = 3001, kMember = 3002, kFavourite = 3003;

  void TearDown() override {
    // The page goes first, so that it is destroyed while the services the base class set up are
    // still there; the base takes them down afterwards.
    page.reset();
    ChannelScreenTest::TearDown();
  }

  // The user's guilds and favourite at the front end, with their online counts.
  void seedDirectory() {
    // The fourth value is the role that selects the row's icon. In the quitting test the guild
    // with role 255 offers no deletion, while the one with role 100 can be quit.
    directory().setGuilds(kAliceUid, {{kOwned, 301, "Owned hall", 255, 0, ""}, {kMember, 302, "Member room", 100, 0, ""}});
    directory().setFavorites(kAliceUid, {{kFavourite, 303, "Favourite corner", ""}});
    // The zero for the member's guild is deliberate input: its row must show no count at all
    // rather than "0".
    directoryHttp->setOnlineCounts({{kOwned, 12}, {kMember, 0}, {kFavourite, 5}});
  }
  // Visits of channels 4101 to 4100 + n, one second apart, the last newest.
  void visit(int n) {
    std::vector<std::shared_ptr<ChannelSearchInfo>> infos;
    for (int i = 1; i <= n; ++i) {
      auto info = std::make_shared<ChannelSearchInfo>();
      info->setSid(4100 + i);
      info->setAsid(700 + i);
      info->setName("Visited " + std::to_string(i));
      infos.push_back(info);
    }
    // The infos have to be stored as well as the visits: addChannelHistory() is given only the
    // sid, while the rows are expected to show a name and number such as "Visited 5" and 705.
    PrivateStorage::sharedObject()->saveChannelInfoArrayBySearch(infos);
    for (int i = 1; i <= n; ++i) {
      PrivateStorage::sharedObject()->addChannelHistory(4100 + i);
      // The pause gives each visit its own time, on which the newest-first order expected by the
      // tests rests.
      runFor(1);
    }
    platform::DispatchQueue::drainAll();
  }
  // Seeding and visits belong before this call in a test that expects them, because the page is
  // created and shown here and reads its lists from then on.
  void open() {
    page = std::make_shared<ChannelCategoryController>();
    show(page);
    platform::DispatchQueue::drainAll();
    driver.settle();
  }
  // Waits until the page shows that many history entries and own channels.
  bool shows(size_t history, size_t mine) {
    // Both sizes must match in the same pass. The queue is drained inside the condition because
    // the results are delivered through it; without that the wait could run out with the answer
    // still queued. A false return means the wait ended without a match.
    const bool ok = waitWithClock([&] {
      platform::DispatchQueue::drainAll();
      return page->historyChannelAry().size() == history && page->favAndGuildAry().size() == mine;
    });
    driver.settle();
    return ok;
  }
  platform::TableView& table() { return *page->myTableView; }
  // Scrolls first, because a table hands out cells only for rows that are on screen. The result is
  // null when the row holds another kind of cell, so callers check it before use.
  ChannelItemContentView* row(int section, int r) {
    driver.scrollToRow(&table(), IndexPath::forRow(r, section));
    driver.settle();
    auto* cell = dynamic_cast<ChannelItemCell*>(table().cellForRowAtIndexPath(IndexPath::forRow(r, section)));
    return cell ? cell->itemContentView() : nullptr;
  }
  // A channel without a sid appears as 0, so it makes a comparison fail instead of being skipped.
  static std::vector<int32_t> sids(const std::vector<std::shared_ptr<MyChannelInfo>>& list) {
    std::vector<int32_t> out;
    for (const auto& c : list) out.push_back(c->sid().value_or(0));
    return out;
  }
  // The expected file name depends on the role and on the user's gender, so it is computed here
  // rather than written into the cases. Without a user or a gender the flag is false.
  std::string roleIcon(int32_t role) {
    const auto im = ImModel::sharedObject();
    const auto me = im ? im->myInfo() : nullptr;
    return ChannelUiModel::getMajia24ImageByRole(role, me && me->gender().value_or(0) != 0);
  }

  std::shared_ptr<ChannelCategoryController> page;
};

// With nothing to list, section 0 still has one row, the placeholder, and section 1 has none. The
// placeholder is neither a channel nor a visit, so editing is refused and selecting it must leave
// the list of joined channels empty.
TEST_F(ChannelCategoryTest, BothListsEmptyShowOnlyThePlaceholderWhichNeitherJoinsNorDeletes) {
  loginAlice();
  open();
  ASSERT_TRUE(shows(0, 0));
  ASSERT_EQ(2, table().numberOfSections());
  ASSERT_EQ(1, table().numberOfRowsInSection(0));
  EXPECT_EQ(0, table().numberOfRowsInSection(1));
  EXPECT_EQ(240, table().rectForRowAtIndexPath(IndexPath::forRow(0, 0)).size.height);
  EXPECT_EQ(0, table().rectForHeaderInSection(0).size.height);
  EXPECT_EQ(0, table().rectForHeaderInSection(1).size.height);
  // Compares the pointers: the row must be the very cell the page holds, not another one that
  // looks like it.
  EXPECT_EQ(page->meNoChannelTableCell.get(), table().cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
  EXPECT_FALSE(page->canEditRowAtIndexPath(table(), IndexPath::forRow(0, 0)));
  page->didSelectRowAtIndexPath(table(), IndexPath::forRow(0, 0));
  EXPECT_TRUE(channelNavigator.joinedSids.empty());
  shot("empty");
}

// Five visits are stored and four are shown: 4105 down to 4102 remain and the oldest, 4101, drops
// out. The own channels follow as owner, member and favourite, which is also the row order of the
// cases below.
TEST_F(ChannelCategoryTest, HistoryHoldsFourNewestFirstAndOwnChannelsComeByRoleWithIconsAndCounts) {
  loginAlice();
  seedDirectory();
  visit(5);
  open();
  ASSERT_TRUE(shows(4, 3));
  EXPECT_EQ((std::vector<int32_t>{4105, 4104, 4103, 4102}), sids(page->historyChannelAry()));
  EXPECT_EQ((std::vector<int32_t>{kOwned, kMember, kFavourite}), sids(page->favAndGuildAry()));
  EXPECT_EQ(54, table().rectForHeaderInSection(0).size.height);
  EXPECT_EQ(54, table().rectForHeaderInSection(1).size.height);
  EXPECT_EQ(65, table().rectForRowAtIndexPath(IndexPath::forRow(0, 1)).size.height);
  auto* h0 = dynamic_cast<HistoryHeaderView*>(table().headerViewForSection(0));
  ASSERT_NE(nullptr, h0);
  EXPECT_EQ("最常访问", h0->typeTitle->text());
  auto* h1 = dynamic_cast<HistoryHeaderView*>(table().headerViewForSection(1));
  ASSERT_NE(nullptr, h1);
  EXPECT_EQ("我的频道", h1->typeTitle->text());

  auto* visited = row(0, 0);
  ASSERT_NE(nullptr, visited);
  EXPECT_EQ("Visited 5", visited->descriptionLabel->text());
  EXPECT_EQ("705", visited->idLabel->text());
  EXPECT_TRUE(visited->listeningIcon->isHidden());
  // With the icon hidden the name starts where the icon would have been and takes the full width
  // of 230.
  EXPECT_EQ(visited->listeningIcon->frame().origin.x, visited->descriptionLabel->frame().origin.x);
  EXPECT_EQ(230, visited->descriptionLabel->frame().size.width);
  EXPECT_EQ(channelRowGrey(), visited->descriptionLabel->textColor());
  EXPECT_EQ(channelRowBlue(), visited->idLabel->textColor());

  // The member's count was seeded as 0, so both its text and the count image are expected to be
  // absent.
  struct Case {
    int row;
    std::string icon;
    std::string count;
  } cases[] = {{0, roleIcon(255), "12"}, {1, roleIcon(100), ""}, {2, "icon_channel_shoucang.png", "5"}};
  for (const auto& c : cases) {
    auto* item = row(1, c.row);
    ASSERT_NE(nullptr, item) << c.row;
    EXPECT_FALSE(item->listeningIcon->isHidden()) << c.row;
    EXPECT_EQ(c.icon, item->iconName()) << c.row;
    EXPECT_EQ(c.count, item->countLabel->text()) << c.row;
    EXPECT_EQ(c.count.empty(), item->countImg->isHidden()) << c.row;
    const auto icon = item->listeningIcon->frame();
    // A visible icon moves the name right by the icon's width plus 4 and narrows it by as much, so
    // the right edge stays put. An icon 20 wide, for instance, would leave a name of 230 - 24 =
    // 206.
    EXPECT_EQ(icon.origin.x + icon.size.width + 4, item->descriptionLabel->frame().origin.x) << c.row;
    EXPECT_EQ(230 - (icon.size.width + 4), item->descriptionLabel->frame().size.width) << c.row;
  }
  shot("lists");
}

// The join source tells the sections apart: 103 for the visit history and 104 for the own
// channels. The join uses the sid, so the newest visit is joined as 4102 and not by its shown
// number 702.
TEST_F(ChannelCategoryTest, TapsJoinWithTheSourceOfTheirSection) {
  loginAlice();
  seedDirectory();
  visit(2);
  open();
  ASSERT_TRUE(shows(2, 3));
  ASSERT_TRUE(driver.tapRow(&table(), IndexPath::forRow(0, 0))) << driver.lastError();
  EXPECT_EQ(std::vector<int32_t>{4102}, channelNavigator.joinedSids);
  EXPECT_EQ(103, joinSource());
  EXPECT_FALSE(table().indexPathForSelectedRow().has_value());
  ASSERT_TRUE(driver.tapRow(&table(), IndexPath::forRow(1, 1))) << driver.lastError();
  // The navigator's list accumulates, so the second tap is expected after the first one.
  EXPECT_EQ((std::vector<int32_t>{4102, kMember}), channelNavigator.joinedSids);
  EXPECT_EQ(104, joinSource());
}

TEST_F(ChannelCategoryTest, AVisitIsDeletedFromTheStoreAndTheList) {
  loginAlice();
  visit(3);
  open();
  ASSERT_TRUE(shows(3, 0));
  EXPECT_EQ(0, table().rectForHeaderInSection(1).size.height);
  ASSERT_TRUE(table().swipeToDelete(IndexPath::forRow(0, 0)));
  driver.settle();
  auto* item = row(0, 0);
  ASSERT_NE(nullptr, item);
  // While the delete button is open the name gives up 30 of its width; once the row is gone the
  // next one must be back at 230.
  EXPECT_EQ(230 - 30, item->descriptionLabel->frame().size.width);
  ASSERT_TRUE(driver.tap("删除")) << driver.lastError();
  // Waiting for two entries shows that the list was reloaded after the deletion; the sids that
  // follow show that the newest visit, 4103, is the one removed.
  ASSERT_TRUE(shows(2, 0));
  EXPECT_EQ((std::vector<int32_t>{4102, 4101}), sids(page->historyChannelAry()));
  EXPECT_EQ(230, row(0, 0)->descriptionLabel->frame().size.width);
}

// Of the three own channels only the member's guild may be edited. The button merely opens a
// sheet, and the guild is left once the sheet's own button is clicked.
TEST_F(ChannelCategoryTest, AMemberQuitsAGuildThroughTheSheetWhileOwnersAndFavouritesOfferNoDeletion) {
  loginAlice();
  seedDirectory();
  open();
  ASSERT_TRUE(shows(0, 3));
  EXPECT_FALSE(page->canEditRowAtIndexPath(table(), IndexPath::forRow(0, 1)));
  EXPECT_FALSE(page->canEditRowAtIndexPath(table(), IndexPath::forRow(2, 1)));
  EXPECT_FALSE(table().swipeToDelete(IndexPath::forRow(0, 1)));
  ASSERT_TRUE(page->canEditRowAtIndexPath(table(), IndexPath::forRow(1, 1)));
  EXPECT_EQ("退出公会", page->titleForDeleteConfirmationButtonForRowAtIndexPath(table(), IndexPath::forRow(1, 1)));

  ASSERT_TRUE(table().swipeToDelete(IndexPath::forRow(1, 1)));
  driver.settle();
  const auto icon = row(1, 1)->listeningIcon->frame();
  // The wider button title costs 60 here, on top of the icon and its gap: with an icon 20 wide the
  // name would keep 230 - 24 - 60 = 146.
  EXPECT_EQ(230 - (icon.size.width + 4) - 60, row(1, 1)->descriptionLabel->frame().size.width);
  ASSERT_TRUE(driver.tap("退出公会")) << driver.lastError();
  driver.settle();
  auto* sheet = driver.topActionSheet();
  ASSERT_NE(nullptr, sheet);
  EXPECT_EQ("退出公会后，将会失去在该公会里的身份和相应权利", sheet->title());
  // The sheet's tag carries the sid of the guild it asks about.
  EXPECT_EQ(static_cast<int>(kMember), sheet->tag());
  EXPECT_EQ(platform::Bundle::mainBundle().localizedStringForKey("cancel", ""),
            sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()));
  ASSERT_TRUE(driver.clickActionSheetButton("确定退出")) << driver.lastError();
  ASSERT_TRUE(shows(0, 2));
  EXPECT_EQ((std::vector<int32_t>{kOwned, kFavourite}), sids(page->favAndGuildAry()));
  // Checks the front end as well as the page: the guild must be gone from the directory itself,
  // not just from the rows shown. The favourite is held in a separate list and so does not appear
  // here.
  EXPECT_EQ((std::vector<uint32_t>{kOwned}), directory().guildSids(kAliceUid));
}

// Joining the hall also leaves a visit, so the same channel shows up once in the history and once
// among the guilds, and both rows must mark it as current.
TEST_F(ChannelCategoryTest, TheCurrentChannelIsOrangeWithTheListeningIconInEitherSection) {
  directory().setGuilds(kAliceUid, {{kTop, 88, "Kivo hall", 255, 0, ""}});
  joinHall();
  open();
  ASSERT_TRUE(shows(1, 1));
  for (int section : {0, 1}) {
    auto* item = row(section, 0);
    ASSERT_NE(nullptr, item) << section;
    EXPECT_TRUE(item->isCurrentChannel());
    EXPECT_FALSE(item->listeningIcon->isHidden());
    EXPECT_EQ("icon_pindao_list_shouting.png", item->iconName());
    for (auto* label : {item->idLabel.get(), item->descriptionLabel.get(), item->countLabel.get()})
      EXPECT_EQ(channelRowOrange(), label->textColor()) << section;
  }
  // A highlighted row is white; released, the current channel turns orange again.
  auto* cell = dynamic_cast<ChannelItemCell*>(table().cellForRowAtIndexPath(IndexPath::forRow(0, 1)));
  ASSERT_NE(nullptr, cell);
  // Highlighting overrides the row colour for a while; releasing it has to work out the colour
  // again from the channel's state, not fall back to the ordinary grey.
  cell->setHighlighted(true, false);
  EXPECT_EQ(platform::Color::whiteColor(), cell->itemContentView()->descriptionLabel->textColor());
  cell->setHighlighted(false, false);
  EXPECT_EQ(channelRowOrange(), cell->itemContentView()->descriptionLabel->textColor());
}

// The name wins, then the asid, then the sid, and with none of them the text is empty. An asid of
// 0 counts as missing, so the third case shows "34". Counts of 0, none and -1 all hide the count.
TEST_F(ChannelCategoryTest, ARowNamesTheChannelByNameNumberOrIdAndHidesAZeroCount) {
  struct Case {
    std::optional<std::string> desc;
    std::optional<int32_t> asid, sid, count;
    std::string name, countText;
  } cases[] = {{"Named", 12, 34, 3, "Named", "3"},
               {std::nullopt, 12, 34, 0, "12", ""},
               {std::nullopt, 0, 34, std::nullopt, "34", ""},
               {std::nullopt, std::nullopt, std::nullopt, -1, "", ""}};
  // One view serves every case, as a reused row would, so each channel must also clear what the
  // one before it left behind.
  ChannelItemContentView item(platform::Rect(0, 0, 320, 64));
  for (const auto& c : cases) {
    auto info = std::make_shared<MyChannelInfo>();
    info->setDesc(c.desc);
    info->setAsid(c.asid);
    info->setSid(c.sid);
    info->setCount(c.count);
    item.setChannelInfo(info);
    EXPECT_EQ(c.name, item.descriptionLabel->text()) << c.name;
    EXPECT_EQ(c.countText, item.onlineCountText()) << c.name;
    EXPECT_EQ(c.countText.empty(), item.countImg->isHidden()) << c.name;
  }
}

// Only the first address maps to a file that exists in the logo folder. The second has no file
// yet, and the last two contain %2F, an encoded slash, whose decoded form would climb out of the
// folder.
TEST_F(ChannelCategoryTest, LogosAreReadOnlyFromTheirFilesInTheLogoFolderAndNeverFetched) {
  const std::string folder = FileUtils::getLocalDirectory(kLocalDirectoryChannel);
  ASSERT_TRUE(platform::writeFileAtomically(folder + "present.png", picture()));
  // A picture just outside the logo folder, which a hostile address would name.
  ASSERT_TRUE(platform::writeFileAtomically(FileUtils::getLocalDirectoryWithName("outside.png"), picture()));
  struct Case {
    std::string url;
    std::string path;
  } cases[] = {{http.baseUrl() + "/logo/present.png", folder + "present.png"},
               {http.baseUrl() + "/logo/missing.png", ""},
               {http.baseUrl() + "/logo/..%2Foutside.png", ""},
               {http.baseUrl() + "/logo/..%2F..%2Foutside.png", ""}};
  ChannelItemContentView item(platform::Rect(0, 0, 320, 64));
  for (const auto& c : cases) {
    auto info = std::make_shared<MyChannelInfo>();
    info->setSid(9);
    info->setIconUrl(c.url);
    item.setChannelInfo(info);
    EXPECT_EQ(c.path, item.logoPath()) << c.url;
    // Even without a logo file the row must show some picture, so the image is never expected to
    // be null.
    ASSERT_NE(nullptr, item.imageView->image()) << c.url;
  }
  // The condition stays false, so this simply runs the loop for 50 ms. A request started by one of
  // the cases gets time to reach the server before the count is compared with zero.
  runUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(0u, http.requests().size());
}

}  // namespace
