// The photo wall and works in the launched application, alice signed in over the loopback front end, with
// her album uploads on the loopback HTTP peer and the recorded lives of the loopback live-show service: the
// rows, slots and add item of own and other users' walls, the prompt of an empty wall, adding a photo with
// its waiting overlay and time-out, the works rows by decoding state, playing and deleting works, opening a
// photo, and the count badge.
#include "ui/profile/PhotoAndWorksViewController.h"
#include "testing/support/service/live/LiveHosts.h"
#include "ui/profile/AlbumView.h"
#include "ui/profile/PhotoViewerController.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/device/picker/ImagePickerController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextMetrics.h"
#include "service/im/core/FileUtilsForIM.h"
#include "service/im/model/ImModel.h"
#include "service/types/im/ImProfileNotifications.h"
#include "service/live/LiveModel.h"
#include "service/live/LiveRequestNames.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/peers/http/ProfileHttp.h"
#include "testing/peers/live/LivePeer.h"
#include "testing/support/profile/ProfileScreenTestSupport.h"
#include "ui/live/WorkPlayViewController.h"
#include "ui/profile/FourPhotosRowCell.h"
#include "ui/profile/PhotoAndWorksThumbView.h"
#include "ui/profile/WorksRowCell.h"
#include "utils/files/FileUtils.h"

namespace {

using platform::IndexPath;
using platform::Value;
using Wall = PhotoAndWorksViewController;

// The uids decide where a wall's contents come from. The directory is given an album for kFan
// alone in this fixture, while the tests hand kStar and kQuiet an album directly through user().
constexpr uint32_t kStar = 20001;   // another user with one work (transcoding failed) in the live data
constexpr uint32_t kQuiet = 10003;  // another user without works
constexpr uint32_t kFan = 20002;    // another user whose album only the directory holds

// Wording that lives in the string table is looked up here instead of being spelled out, so a
// check compares the screen with the same entry. Texts written as literals in the tests are pinned
// exactly.
std::string L(const std::string& key) {
  return platform::Bundle::mainBundle().localizedStringForKey(key, "");
}

// A missing album and an empty one are different inputs. With nullopt the wall has to ask for the
// album, while an empty vector is a known answer of no pictures and can lead straight to the
// prompt.
std::shared_ptr<UserInfo> user(uint32_t uid, std::optional<std::vector<int64_t>> album) {
  auto u = std::make_shared<UserInfo>();
  u->setUid(uid);
  u->setAlbum(std::move(album));
  return u;
}

// Ids run upwards from 100 in stored order, and the wall shows them backwards. album(5) is 100 to
// 104, so the first tile is 104 and the last is 100; expected slots in the tests are read off
// this.
std::vector<int64_t> album(int count) {
  std::vector<int64_t> ids;
  for (int i = 0; i < count; ++i) ids.push_back(100 + i);
  return ids;
}

// An evenly filled picture built in memory, handed to pickImage() in place of one chosen by a
// person. Its content is not compared anywhere; the tests follow the upload by its id.
std::shared_ptr<platform::Image> picture() {
  return platform::Image::imageWithPixels(platform::Image::Format::Rgb24, 40, 30,
                                          platform::Bytes(40 * 30 * 4, 0x60));
}

// Fixture for tests that need the whole application. SetUp() fills and starts the peers, launches
// and signs alice in; a test then opens a wall with open() or openOwn() and reads it through
// table(), photoRow(), worksRow() and slots(). The fixture holds one wall at a time, so a test
// that needs a second one pops the first beforehand.
class PhotoWallTest : public profiletest::ProfileScreenTest {
 protected:
  // The order matters: peers are filled, started and wired up first, then the application is
  // launched, and the login comes last. In this way the hosts and proxy lists are in place before
  // the first request that needs them.
  void SetUp() override {
    ProfileScreenTest::SetUp();
    ASSERT_TRUE(live.loadDataFile(kivotest::LivePeer::defaultDataFile()));
    // Besides the data set's playable work and the one being transcoded, alice holds one that failed.
    nlohmann::json data = live.data();
    // A copy of an existing record, so the fields not overwritten below stay as the data set has
    // them. It gets its own recordId, since deletion names a work by that id, and is appended
    // last, which makes it the third works row.
    nlohmann::json failed = data["records"][std::to_string(kAliceUid)][0];
    failed["recordId"] = "rec-10001-9";
    failed["liveName"] = "深夜电台";
    failed["liveTime"] = 12;
    failed["start"] = 1766000000000;
    // The status picks the overlay: -1 is a failed transcoding, 0 one still running, and 1 or no
    // status at all a playable work.
    failed["decodeStatus"] = -1;
    data["records"][std::to_string(kAliceUid)].push_back(failed);
    live.setData(data);
    // Tickets are the accounts' web tokens.
    live.setTicketChecker([this](int64_t uid, const std::string& ticket) {
      // A ticket passes only with alice's uid and a token the front end accepts for her account.
      // The front end is asked at the time of the request, so the token may be issued by the login
      // further down.
      return uid == kAliceUid && frontend->checkToken("alice_pp", ticket).has_value();
    });
    ASSERT_TRUE(live.start());
    profileHttp = std::make_unique<kivotest::ProfileHttp>(http);
    kivotest::PeerProxyLists lists;
    // Downloads and uploads go to different peers: pictures are fetched from the gallery's album
    // address, while uploads reach profileHttp, which records them and can hold back its answer.
    lists.pictureDownload = {gallery->albumProxyUrl()};
    lists.pictureUpload = {profileHttp->albumUploadUrl()};
    frontend->setProxyLists(lists);
    // This album exists in the directory alone. The test passes a fan record without an album, so
    // the five ids can reach the wall only by way of a query.
    kivotest::PeerDirectoryUser fan;
    fan.uid = kFan;
    fan.imid = 120002;
    fan.nick = "阿杰";
    fan.album = {31, 32, 33, 34, 35};
    directory->addUser(fan);
    livetest::pointLiveHostsAt(live);
    launch();
    auto& auth = *AppModel::sharedObject().authModel();
    auth.login("alice", "password");
    ASSERT_TRUE(waitIm(kImLoggedinNotification));
    // The login notice is not enough: me() dereferences myInfo() without a check, and openOwn()
    // writes the album into it. Waiting for the record here is what allows the tests to use both
    // straight away.
    ASSERT_TRUE(runUntil([] { return ImModel::sharedObject() && ImModel::sharedObject()->myInfo(); }));
    driver.settle();
  }
  // Undoes what a test may have left behind, even one that stopped at a failed assertion. The wall
  // is let go before the base class takes the application down, and the peers used by the
  // application go after that.
  void TearDown() override {
    // A test that ends early may leave an upload answer held behind this gate; opening it lets
    // that request finish before the peers stop.
    http.openGate("held");
    // The availability is a static setting shared by the whole test process. Without this line,
    // the test that removes the camera would change the sheet in the tests that run after it.
    platform::ImagePickerController::setSourceTypeAvailable(platform::ImagePickerSourceType::Camera, true);
    wall.reset();
    ProfileScreenTest::TearDown();
    profileHttp.reset();
    live.stop();
  }

  // This is the application's own shared record, not a copy, so setAlbum() on it changes what the
  // model and the own wall see.
  std::shared_ptr<UserInfo> me() const { return ImModel::sharedObject()->myInfo(); }
  // Album pictures of the owner already on the phone, in shades of one colour.
  void writeAlbumFiles(const std::shared_ptr<UserInfo>& owner, const std::vector<int64_t>& ids) {
    platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryAlbums));
    for (size_t i = 0; i < ids.size(); ++i) {
      // The file name depends on picture id, size and owner. Size 0 is the full picture, which the
      // tile can show without a download.
      const auto file = FileUtilsForIM::getAlbumLocalFile(ids[i], 0, owner.get());
      ASSERT_TRUE(file);
      // The shade tells the tiles apart in the screenshots. The first picture gets 60 and the
      // fifth 180, leaving 200 - 180 = 20 for the last channel; a sixth would take that channel
      // below zero.
      const auto shade = static_cast<uint8_t>(60 + 30 * i);
      ASSERT_TRUE(platform::writeFileAtomically(*file, kivotest::LivePeer::png(shade, 120, 200 - shade)));
    }
  }
  // Opens the wall of `owner` as the application would: owner set, then pushed.
  Wall& open(const std::shared_ptr<UserInfo>& owner) {
    // The fixture's pointer keeps the controller alive after it has been popped, so a test may
    // still read the returned reference then. The next open() replaces the pointer, after which an
    // older reference must not be used.
    wall = std::make_shared<Wall>();
    wall->setOwner(owner);
    delegate->pushViewController(wall, false);
    driver.settle();
    return *wall;
  }
  // The own wall once the live-show service's works have arrived.
  Wall& openOwn(std::optional<std::vector<int64_t>> photos) {
    // The album is set before the wall is built, so the first layout already has the photos.
    me()->setAlbum(std::move(photos));
    auto& w = open(me());
    // Waits for a non-empty list, as alice has works in the data. EXPECT is used because the
    // ASSERT macros return without a value and cannot stand in a function that returns a
    // reference.
    EXPECT_TRUE(runUntil([&] { return w.works() && !w.works()->empty(); }));
    driver.settle();
    return w;
  }
  platform::TableView& table() { return *wall->contentTableView; }
  // Asks the data source directly, so the number includes the section's header row: a section with
  // two photo rows gives 3.
  int rows(int section) { return table().dataSource()->numberOfRowsInSection(table(), section); }
  // Row 0 is the section header, so photo rows count from 1. The row is scrolled into view before
  // its cell is requested, and the cast gives null if another kind of cell sits there.
  FourPhotosRowCell* photoRow(int row) {
    driver.scrollToRow(&table(), IndexPath::forRow(row, Wall::kPhotoSection));
    return dynamic_cast<FourPhotosRowCell*>(
        table().cellForRowAtIndexPath(IndexPath::forRow(row, Wall::kPhotoSection)));
  }
  // Works also count from 1: row r shows element r - 1 of works(). The result is null where the
  // row is not a work, such as the header.
  WorksRowCell* worksRow(int row) {
    driver.scrollToRow(&table(), IndexPath::forRow(row, Wall::kWorksSection));
    return dynamic_cast<WorksRowCell*>(
        table().cellForRowAtIndexPath(IndexPath::forRow(row, Wall::kWorksSection)));
  }
  // A photo row's slots: the picture id shown, "+" for the add item, nothing for a free slot.
  std::vector<std::string> slots(FourPhotosRowCell* row) {
    std::vector<std::string> out;
    // A null row yields an empty list, so a missing row shows up as a failed comparison and not as
    // a crash.
    for (int i = 0; row && i < FourPhotosRowCell::kSlots; ++i) {
      auto* item = row->item(i);
      // Hidden slots are left out altogether, so a row with one photo and the add item reads
      // {"100", "+"} and not as four entries.
      if (item->isHidden()) continue;
      out.push_back(row->itemType(i) == FourPhotosRowCell::kAddItem ? "+" : std::to_string(item->tag()));
    }
    return out;
  }
  // Taps the add item of the own wall's last photo row and picks from the sheet.
  void tapAddItem() {
    // On the own wall the add item follows the last photo and is therefore in the last row. With
    // four photos there are three rows including the header, and row 2 holds nothing but the add
    // item.
    auto* row = photoRow(rows(Wall::kPhotoSection) - 1);
    ASSERT_NE(row, nullptr);
    platform::View* add = driver.findByTag(FourPhotosRowCell::kAddTag, row);
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(driver.tap(add)) << driver.lastError();
    // The sheet stays open for the caller to answer. A failed assertion in here leaves only this
    // helper, so the test itself goes on.
    ASSERT_NE(wall->currentActionSheet(), nullptr);
  }

  kivotest::LivePeer live;
  std::unique_ptr<kivotest::ProfileHttp> profileHttp;
  std::shared_ptr<Wall> wall;
};

// Each case opens a fresh wall and pops it at the end of the round. The walls differ in two ways:
// the own one ends with an add item and takes its tiles from files, another user's has photos
// alone.
TEST_F(PhotoWallTest, RowsSlotsAndTheAddItemFollowTheAlbumOnEachWall) {
  struct Case {
    bool own;
    int photos;
    std::vector<std::vector<std::string>> photoRows;  // slots of rows 1, 2, ...
  };
  // Four slots make a row, last id first. Four own photos fill row 1 and push the add item into a
  // row of its own, while five leave it the slot next to 100. Another user's five photos need the
  // same two rows without it.
  const Case cases[] = {
      {true, 0, {{"+"}}},
      {true, 4, {{"103", "102", "101", "100"}, {"+"}}},
      {true, 5, {{"104", "103", "102", "101"}, {"100", "+"}}},
      {false, 5, {{"104", "103", "102", "101"}, {"100"}}},
      {false, 3, {{"102", "101", "100"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.own) + " with " + std::to_string(c.photos));
    // The own pictures are on the phone: their tiles show them.
    if (c.own) writeAlbumFiles(me(), album(c.photos));
    auto& w = c.own ? openOwn(album(c.photos)) : open(user(kStar, album(c.photos)));
    EXPECT_EQ(w.isMySelf(), c.own);
    // One more than the photo rows, for the header. Five photos give two rows of slots and a count
    // of 3.
    ASSERT_EQ(rows(Wall::kPhotoSection), static_cast<int>(c.photoRows.size()) + 1);
    EXPECT_EQ(w.photoTitleLabel->text(),
              std::string(c.own ? "我的" : "TA的") + "照片(" + std::to_string(c.photos) + ")");
    for (size_t r = 0; r < c.photoRows.size(); ++r)
      EXPECT_EQ(slots(photoRow(static_cast<int>(r + 1))), c.photoRows[r]);
    if (c.own && c.photos > 0) {
      // The album strip's tile, showing the picture from its file instead of the placeholder.
      auto* tile = dynamic_cast<AlbumItemView*>(photoRow(1)->item(0));
      // The cast ties the slot to the album strip's tile class; a plain view in its place gives
      // null and stops the test here.
      ASSERT_NE(tile, nullptr);
      // The last id of the album leads the wall: for five photos 100 + 5 - 1 = 104.
      EXPECT_EQ(tile->photoId(), 100 + c.photos - 1);
      EXPECT_NE(tile->photoImageView()->image(), platform::imageNamed(AlbumItemView::kPlaceholderImage));
    }
    if (c.own && c.photos == 5) shot("own_wall");
    if (!c.own && c.photos == 5) {
      // open() does not wait for works as openOwn() does, so the picture is taken only once this
      // user's single work has arrived.
      ASSERT_TRUE(runUntil([&] { return w.works() && w.works()->size() == 1; }));
      driver.settle();
      shot("other_wall");
    }
    // Popped before the next round, because open() puts a new wall into the fixture's pointer.
    delegate->popViewController(wall.get(), false);
    driver.settle();
  }
}

// Covers both meanings of having no album: known to be empty for the first user, and not known yet
// for the second.
TEST_F(PhotoWallTest, AnotherUserWithNothingGetsThePromptAndTheAlbumArrivesFromTheDirectory) {
  auto& quiet = open(user(kQuiet, std::vector<int64_t>{}));
  // works() has no value until the service has answered. Waiting for a value, and not for an
  // entry, tells an empty answer from one still to come.
  ASSERT_TRUE(runUntil([&] { return quiet.works().has_value(); }));
  driver.settle();
  EXPECT_TRUE(quiet.works()->empty());
  // The prompt takes the place of the whole table once photos and works are both known to be
  // empty.
  EXPECT_TRUE(quiet.contentTableView->isHidden());
  EXPECT_FALSE(quiet.promptLabel->isHidden());
  // There is no work to delete here, and on another user's wall the row could not be edited
  // anyway.
  EXPECT_FALSE(quiet.canEditRowAtIndexPath(table(), IndexPath::forRow(1, Wall::kWorksSection)));
  delegate->popViewController(wall.get(), false);
  driver.settle();

  // No album on the record: the user-information model is asked and the answer fills the rows.
  auto& fan = open(user(kFan, std::nullopt));
  ASSERT_TRUE(runUntil([&] { return fan.photos() && fan.photos()->size() == 5; }));
  driver.settle();
  EXPECT_FALSE(fan.contentTableView->isHidden());
  // The directory's 31 to 35 come out in reverse, four to a row, so 31 is left alone in the
  // second.
  EXPECT_EQ(slots(photoRow(1)), (std::vector<std::string>{"35", "34", "33", "32"}));
  EXPECT_EQ(slots(photoRow(2)), (std::vector<std::string>{"31"}));
  // Its works section: the header and the no-works row.
  EXPECT_EQ(rows(Wall::kWorksSection), 2);
  // Compared by address: the row must be the very cell the controller keeps for other users'
  // walls, not one that merely looks the same.
  EXPECT_EQ(table().cellForRowAtIndexPath(IndexPath::forRow(1, Wall::kWorksSection)),
            fan.otherNoWorksCell.get());
}

// Follows the three works of alice from the list through their overlays to the player, and then to
// the statistics pack that reports the playing.
TEST_F(PhotoWallTest, TheOwnWorksArriveWithTheirOverlaysAndAPlayableOneOpensThePlayerWithTheStatistics) {
  auto& w = openOwn(album(1));
  // Two come from the data set and the third is the failed one added in SetUp().
  ASSERT_EQ(w.works()->size(), 3u);
  EXPECT_EQ(w.worksTitleLabel->text(), "我的作品(3)");
  // The own wall pages through the model's own control, so both see the same list position.
  EXPECT_EQ(w.worksRequestPageCtrl(), AppModel::sharedObject().liveModel()->myLivePageCtrl());
  struct Row {
    bool canPlay;
    bool decoding;
    bool failed;
  };
  // In the order of the works: playable, being transcoded, failed. At most one overlay belongs to
  // a row, and a playable one has none.
  const Row expected[] = {{true, false, false}, {false, true, false}, {false, false, true}};
  for (int r = 1; r <= 3; ++r) {
    SCOPED_TRACE(r);
    auto* row = worksRow(r);
    ASSERT_NE(row, nullptr);
    // Both sides are shared pointers, so this asks for the same record object and not for equal
    // fields.
    EXPECT_EQ(row->liveInfo(), (*w.works())[static_cast<size_t>(r - 1)]);
    EXPECT_EQ(row->canPlay(), expected[r - 1].canPlay);
    // An overlay counts as shown when it has a parent view: the row adds and removes it instead of
    // hiding it.
    EXPECT_EQ(row->decodingView->superview() != nullptr, expected[r - 1].decoding);
    EXPECT_EQ(row->decodeFailedView->superview() != nullptr, expected[r - 1].failed);
  }
  EXPECT_EQ(worksRow(1)->nameLabel->text(), "第一次直播");
  EXPECT_EQ(worksRow(1)->durationLabel->text(), "30min");
  shot("own_works");

  // A work being transcoded does nothing; a playable one plays its record.
  ASSERT_TRUE(driver.tapRow(&table(), IndexPath::forRow(2, Wall::kWorksSection))) << driver.lastError();
  EXPECT_EQ(top(), wall.get());
  ASSERT_TRUE(driver.tapRow(&table(), IndexPath::forRow(1, Wall::kWorksSection))) << driver.lastError();
  driver.settle();
  auto* player = topAs<WorkPlayViewController>();
  ASSERT_NE(player, nullptr);
  // The record's page address comes from the live data, and the host is the loopback peer started
  // for this test.
  const std::string url = live.baseUrl() + "/records/rec-10001-1.html";
  EXPECT_EQ(player->urlToPlay, url);
  // The pack goes out some time after the player opens, so the wait moves the clock along. Its s1
  // must be the address the player was given.
  ASSERT_TRUE(waitWithClock([&] { return !packs("sjkivoplrecliv").empty(); }));
  EXPECT_EQ(packs("sjkivoplrecliv")[0].s1(), url);
}

// The first deletion goes through the gesture and its button, the second straight to
// commitEditingStyle(), since only the handling of the refused answer is of interest there.
TEST_F(PhotoWallTest, ASwipeDeletesAWorkAtTheLiveServiceAndAFailureKeepsTheListWithItsToast) {
  auto& w = openOwn(album(0));
  // Held by its own pointer, because the record leaves works() once deleted and its id is still
  // needed to check the request.
  const auto first = (*w.works())[0];
  auto* row = worksRow(1);
  ASSERT_NE(row, nullptr);
  // A quick drag of 120 points to the left uncovers the button. Nothing is sent until the button
  // is tapped.
  ASSERT_TRUE(driver.drag(row, -120, 0, 0.2)) << driver.lastError();
  ASSERT_TRUE(row->showingDeleteConfirmation());
  EXPECT_EQ(row->deleteConfirmationButton()->titleForState(platform::ControlStateNormal), "删除作品");
  ASSERT_TRUE(driver.tap(row->deleteConfirmationButton())) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return w.works()->size() == 2; }));
  driver.settle();
  const auto deletes = live.requestsTo("/lv/live/deleteLiveRecord");
  // Exactly one request, so neither the swipe nor the reload of the list sends a second.
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].param("recordId"), first->recordId().value_or(""));
  // Two works are left, plus the header row.
  EXPECT_EQ(rows(Wall::kWorksSection), 3);
  EXPECT_EQ(w.worksTitleLabel->text(), "我的作品(2)");

  // The service refuses the next one: the toast, and the list as it was.
  live.scriptNext("/lv/live/deleteLiveRecord", kivotest::HttpResponse::text(500, "down"));
  w.commitEditingStyle(table(), platform::TableViewCellEditingStyle::Delete,
                       IndexPath::forRow(1, Wall::kWorksSection));
  // The request reaching the service comes before its answer reaches the screen, which is why the
  // toast gets a wait of its own.
  ASSERT_TRUE(runUntil([&] { return live.requestsTo("/lv/live/deleteLiveRecord").size() == 2; }));
  EXPECT_TRUE(runUntil([&] {
    driver.settle(0.05);
    return toastShown("删除作品失败，请重试。");
  }));
  // The refused work is still listed, so the entry is removed on a good answer and not in advance.
  EXPECT_EQ(w.works()->size(), 2u);
  // Both answers are logged, without the ticket the requests carried.
  EXPECT_TRUE(log->contains("Delete My Live Result:"));
  const auto token = AppModel::sharedObject().authModel()->webToken();
  // Checked first, since the absence of the token from the log means something only if there is a
  // real token to look for.
  ASSERT_TRUE(token && !token->empty());
  EXPECT_FALSE(log->contains(*token));
  // The ticket is taken from the recorded request, so the check covers the value actually sent and
  // not just the one the model holds now.
  EXPECT_FALSE(log->contains(deletes[0].param("ticket")));
  // Another user's works are not offered for deletion.
  delegate->popViewController(wall.get(), false);
  auto& star = open(user(kStar, album(1)));
  ASSERT_TRUE(runUntil([&] { return star.works() && star.works()->size() == 1; }));
  EXPECT_FALSE(star.canEditRowAtIndexPath(table(), IndexPath::forRow(1, Wall::kWorksSection)));
}

// The answer is held at a gate, so the waiting state can be examined before the upload is allowed
// to finish.
TEST_F(PhotoWallTest, AnAddedPhotoIsUploadedBehindTheOverlayAndShowsOnTheWall) {
  auto& w = openOwn(album(2));
  tapAddItem();
  // The sheet is released when answered, so its title and buttons are read before the click.
  auto* sheet = w.currentActionSheet();
  EXPECT_EQ(sheet->title(), L("select_photo_source"));
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), L("select_from_local_gallery"));
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), L("select_from_camera"));
  ASSERT_TRUE(driver.clickActionSheetButton(L("select_from_camera"))) << driver.lastError();
  driver.settle();
  auto* picker = w.imagePicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->sourceType(), platform::ImagePickerSourceType::Camera);
  // Counts the files already there, since earlier shots may remain; the check below looks for one
  // more. A folder that does not exist counts as 0, because iterating over it would throw.
  const size_t saved = std::filesystem::exists(platform::savedPhotosAlbumDirectory())
                           ? static_cast<size_t>(std::distance(
                                 std::filesystem::directory_iterator(platform::savedPhotosAlbumDirectory()),
                                 std::filesystem::directory_iterator()))
                           : 0;
  // Closed before the picture is picked. Otherwise the answer could arrive before the overlay and
  // the uploading id had been checked.
  http.closeGate("held");
  profileHttp->setAnswerGate("held");
  ASSERT_TRUE(picker->pickImage(picture()));
  driver.settle(0.1);
  // The picker is let go as soon as it has delivered, while the upload itself is still open.
  EXPECT_EQ(w.imagePicker(), nullptr);
  ASSERT_TRUE(w.uploadingPhotoId().has_value());
  EXPECT_TRUE(w.isWaiting());
  shot("uploading");
  // The camera shot went to the phone's album too.
  ASSERT_TRUE(runUntil([&] {
    return std::filesystem::exists(platform::savedPhotosAlbumDirectory()) &&
           static_cast<size_t>(
               std::distance(std::filesystem::directory_iterator(platform::savedPhotosAlbumDirectory()),
                             std::filesystem::directory_iterator())) == saved + 1;
  }));
  // Copied now, because a finished upload clears uploadingPhotoId() and the id is needed for the
  // checks that follow.
  const uint32_t id = *w.uploadingPhotoId();
  profileHttp->setAnswerGate("");
  http.openGate("held");
  ASSERT_TRUE(runUntil([&] { return !w.isWaiting(); }));
  driver.settle(0.1);
  EXPECT_TRUE(toastShown(L("upload_succeeded")));
  EXPECT_FALSE(w.uploadingPhotoId());
  ASSERT_EQ(profileHttp->albumUploads().size(), 1u);
  // The peer got the same id the wall announced while waiting, sent as text.
  EXPECT_EQ(profileHttp->albumUploads()[0].pictureId, std::to_string(id));
  ASSERT_EQ(w.photos()->size(), 3u);
  // A new picture goes to the front of the album, so it shows last.
  EXPECT_EQ(slots(photoRow(1)), (std::vector<std::string>{"101", "100", std::to_string(id), "+"}));
  EXPECT_EQ(w.photoTitleLabel->text(), "我的照片(3)");
}

// Two uploads in turn: the first is left without an answer until the timer ends it, the second is
// answered by notices posted from the test while the peer's own answer stays held.
TEST_F(PhotoWallTest, AnUnansweredUploadTimesOutAfterFifteenSecondsAndAFailureToastsOnlyForItsOwnPicture) {
  auto& w = openOwn(album(1));
  http.closeGate("held");
  profileHttp->setAnswerGate("held");
  tapAddItem();
  ASSERT_TRUE(driver.clickActionSheetButton(L("select_from_local_gallery"))) << driver.lastError();
  driver.settle();
  ASSERT_NE(w.imagePicker(), nullptr);
  EXPECT_EQ(w.imagePicker()->sourceType(), platform::ImagePickerSourceType::PhotoLibrary);
  ASSERT_TRUE(w.imagePicker()->pickImage(picture()));
  driver.settle(0.1);
  ASSERT_TRUE(w.isWaiting());
  // Stops about half a second short of the limit; the next second crosses it. Checking on both
  // sides shows that the overlay lasts for the whole time and then goes.
  runFor(Wall::kUploadTimeout - 0.5);
  EXPECT_TRUE(w.isWaiting());
  runFor(1.0);
  EXPECT_FALSE(w.isWaiting());
  EXPECT_FALSE(w.uploadingPhotoId());
  EXPECT_TRUE(toastShown("上传照片超时."));
  // The time-out's toast is removed so that the toast checks below see only what the second upload
  // brings.
  clearToasts();

  // An answer for a picture this screen did not start: no toast, the overlay goes all the same.
  w.fourPhotosRowCellDidPressedAddPhotoButton(*photoRow(1));
  w.clickedButtonAtIndex(*w.currentActionSheet(), 0);
  driver.settle();
  runFor(1.5);  // the album stamps are one a second
  ASSERT_TRUE(w.imagePicker()->pickImage(picture()));
  driver.settle(0.1);
  ASSERT_TRUE(w.isWaiting());
  Value info;
  info.set(kMyAlbumUploadResultKey, false);
  // One above the id being uploaded, so the notice belongs to no picture of this wall.
  info.set(kMyAlbumUploadPictureIdKey, static_cast<int64_t>(*w.uploadingPhotoId()) + 1);
  // The handlers run inside post(), so the overlay can be checked on the next line without
  // waiting.
  platform::NotificationCenter::defaultCenter().post(kMyAlbumUploadResultNotification,
                                                     ImModel::sharedObject(), info);
  EXPECT_FALSE(w.isWaiting());
  // The id stays after a foreign answer. If it were cleared, the wall could not recognise the
  // failure of its own picture in the next step.
  EXPECT_TRUE(w.uploadingPhotoId());
  driver.settle(0.1);
  EXPECT_FALSE(toastShown(L("upload_failed")));
  // Its own failure toasts.
  info.set(kMyAlbumUploadPictureIdKey, static_cast<int64_t>(*w.uploadingPhotoId()));
  platform::NotificationCenter::defaultCenter().post(kMyAlbumUploadResultNotification,
                                                     ImModel::sharedObject(), info);
  driver.settle(0.1);
  EXPECT_TRUE(toastShown(L("upload_failed")));
  EXPECT_FALSE(w.uploadingPhotoId());
}

TEST_F(PhotoWallTest, APhotoRemovedFromTheOwnAlbumLeavesTheWall) {
  auto& w = openOwn(album(3));
  // 101 is the middle one of 100, 101 and 102, so the remaining tiles must close up to 102, 100
  // and the add item.
  ImModel::sharedObject()->removeAlbum(101);
  ASSERT_TRUE(runUntil([&] {
    driver.settle(0.05);
    return w.photos() && w.photos()->size() == 2;
  }));
  EXPECT_EQ(slots(photoRow(1)), (std::vector<std::string>{"102", "100", "+"}));
  EXPECT_EQ(w.photoTitleLabel->text(), "我的照片(2)");
}

TEST_F(PhotoWallTest, WithoutACameraTheSheetOffersTheLibraryOnly) {
  // Set before the sheet is built, as the buttons are chosen at that moment.
  platform::ImagePickerController::setSourceTypeAvailable(platform::ImagePickerSourceType::Camera, false);
  auto& w = openOwn(album(0));
  tapAddItem();
  auto* sheet = w.currentActionSheet();
  // The gallery and cancel. Without the camera button, cancel moves up to index 1, so code that
  // takes 1 for the camera would be wrong here.
  ASSERT_EQ(sheet->numberOfButtons(), 2);
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), L("select_from_local_gallery"));
  EXPECT_EQ(sheet->cancelButtonIndex(), 1);
  ASSERT_TRUE(driver.clickActionSheetButton(L("cancel")));
  driver.settle();
  // Cancelling must not create a picker, and the wall lets go of the sheet.
  EXPECT_EQ(w.imagePicker(), nullptr);
  EXPECT_EQ(w.currentActionSheet(), nullptr);
  // A sheet still open when the wall goes away is dismissed with it.
  tapAddItem();
  delegate->popViewController(wall.get(), false);
  driver.settle();
  // The popped wall can still be read because the fixture's pointer holds it; the list of visible
  // sheets below covers the application as a whole.
  EXPECT_EQ(w.currentActionSheet(), nullptr);
  EXPECT_TRUE(platform::ActionSheet::visibleSheets().empty());
}

// Checks that a tap passes on both the picture and the owner, with the tapped slot in the second
// row so that row and column count.
TEST_F(PhotoWallTest, APhotoTapOpensTheViewerScreenOnItsPictureAndOwner) {
  auto star = user(kStar, album(6));
  auto& w = open(star);
  // The works answer is awaited first, so the table has its final rows before the tap.
  ASSERT_TRUE(runUntil([&] { return w.works().has_value(); }));
  driver.settle();
  auto* row = photoRow(2);
  ASSERT_NE(row, nullptr);
  // Six photos are laid out as 105 to 102 and then 101, 100, so slot 1 of row 2 is picture 100.
  ASSERT_TRUE(driver.tap(row->item(1))) << driver.lastError();
  driver.settle();
  auto* viewer = topAs<PhotoViewerController>();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->currentPhotoId(), 100);
  // The same object, not a copy: the viewer reads the album from this record.
  EXPECT_EQ(viewer->owner(), star);
  EXPECT_TRUE(log->contains("Photo: 100, 20001"));
}

// ---- The rows on their own

class RecordingDelegate : public FourPhotosRowCellDelegate {
 public:
  // Notes which id the row reports for a tapped slot, so a test can tell a wrong slot from a
  // missing call.
  void fourPhotosRowCellDidPressedPhotoItem(FourPhotosRowCell&, int64_t id,
                                            const std::shared_ptr<UserInfo>&) override {
    photos.push_back(id);
  }
  void fourPhotosRowCellDidPressedAddPhotoButton(FourPhotosRowCell&) override { ++adds; }
  std::vector<int64_t> photos;
  int adds = 0;
};

// The rows' album tiles ask the shared user-information model for their pictures, which brings it and the
// shared objects under it into being: the fixture gives them a home of their own and resets them after each
// test, so that the next test's application does not find them bound to a home that is gone.
class PhotoWallRowsTest : public kivotest::KivoTest {};

// One row is taken through two fillings, as a table does when it reuses cells: first two photos
// with the add item, then a full row.
TEST_F(PhotoWallRowsTest, APhotoRowKeepsItsSlotsTagsAndFramesThroughReuse) {
  auto row = FourPhotosRowCell::loadFromNib();
  ASSERT_NE(row, nullptr);
  RecordingDelegate delegate;
  row->setDelegate(&delegate);
  auto owner = user(kStar, std::nullopt);
  row->setPhotoIDs({7, 8}, owner);
  // Comes after the ids, because the add item takes the first slot the photos leave free.
  row->setShowsAddPhotoButton(true);
  // Two photos, the add item and a free slot. The tag is what slots() and the tap handling read,
  // so a free slot must not keep a picture's id.
  const int expectedTags[] = {7, 8, FourPhotosRowCell::kAddTag, FourPhotosRowCell::kFreeTag};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(row->item(i)->tag(), expectedTags[i]) << i;
    // Each slot is 74 wide with a gap of 3, after a margin of 7: they start at 7, 84, 161 and 238,
    // and the last ends at 312.
    EXPECT_EQ(row->item(i)->frame(), platform::Rect(7 + 77 * i, 0, 74, 74)) << i;
  }
  EXPECT_TRUE(row->item(3)->isHidden());
  // Slot 2 is the add item and slot 1 picture 8; each must reach its own delegate method, and
  // exactly once.
  row->onItemClicked(*row->item(2));
  row->onItemClicked(*row->item(1));
  EXPECT_EQ(delegate.adds, 1);
  EXPECT_EQ(delegate.photos, std::vector<int64_t>{8});
  // A view that is not one of the row's tiles. The click must end in a log line and not in a
  // delegate call.
  platform::View stranger;
  kivotest::LogCapture log;
  row->onItemClicked(stranger);
  EXPECT_TRUE(log.contains("Sender is not the album item view."));

  // Reused for four photos: no add item is left; a fifth id is logged and ignored.
  row->setPhotoIDs({1, 2, 3, 4, 5}, owner);
  EXPECT_TRUE(log.contains("photoIDs's count is larger than 4."));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(row->itemType(i), FourPhotosRowCell::kPhotoItem);
    EXPECT_EQ(row->item(i)->tag(), i + 1);
    EXPECT_FALSE(row->item(i)->isHidden());
  }
  row->setShowsAddPhotoButton(true);  // no free slot
  EXPECT_EQ(row->itemType(3), FourPhotosRowCell::kPhotoItem);
  // Four views after both fillings: reuse replaces or refills tiles and does not stack new ones on
  // the old.
  EXPECT_EQ(row->contentView()->subviews().size(), 4u);
}

// A single row shows all the records in turn, so every step also checks that the overlay of the
// one before is gone.
TEST_F(PhotoWallRowsTest, AWorksRowShowsItsRecordByDecodingStateAndClearsTheDayOfAReusedRow) {
  struct Case {
    std::optional<int64_t> status;
    bool decoding, failed, canPlay;
  };
  // The first two states keep the work from being played; a finished one and one without a status
  // are both playable.
  const Case cases[] = {{0, true, false, false},
                        {-1, false, true, false},
                        {1, false, false, true},
                        {std::nullopt, false, false, true}};
  auto row = WorksRowCell::loadFromNib();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->durationLabel->softShadowOffset, (platform::Size{0, 2}));
  EXPECT_EQ(row->durationLabel->softShadowBlur, 5.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status ? std::to_string(*c.status) : "none");
    auto work = std::make_shared<LiveInfo>();
    work->setDecodeStatus(c.status);
    work->setLiveName("周末");
    work->setLiveTime(42);
    row->setLiveInfo(work);
    EXPECT_EQ(row->canPlay(), c.canPlay);
    EXPECT_EQ(row->decodingView->superview() != nullptr, c.decoding);
    EXPECT_EQ(row->decodeFailedView->superview() != nullptr, c.failed);
    // The overlay has to cover the thumbnail exactly, neither more nor less.
    if (c.decoding) EXPECT_EQ(row->decodingView->frame(), row->thumbImageView->frame());
    EXPECT_EQ(row->durationLabel->text(), "42min");
  }
  auto dated = std::make_shared<LiveInfo>();
  // The 5th of March, at noon in every time zone the tests run in.
  const auto noon = platform::DateFormatter("yyyy-MM-dd HH:mm").dateFromString("2026-03-05 12:00");
  ASSERT_TRUE(noon);
  // Records hold their start in milliseconds, while the date gives seconds.
  dated->setStart(static_cast<int64_t>(noon->timeIntervalSince1970() * 1000));
  row->setLiveInfo(dated);
  EXPECT_EQ(row->dateLabel->text(), "3月5日");
  EXPECT_EQ(row->nameLabel->text(), "");
  // A record without a start must blank the label; otherwise the reused row would go on showing
  // the 5th of March.
  row->setLiveInfo(std::make_shared<LiveInfo>());
  EXPECT_EQ(row->dateLabel->text(), "");
}

TEST(PhotoWallBadgeTest, TheBadgeDrawsItsCountAndAsksForTheTextWidthPlusForty) {
  platform::TextMetrics::install(nullptr);
  // The last value is the largest a uint32_t can hold. It would come out negative if the count
  // passed through a signed 32-bit number on its way to text.
  for (uint32_t count : {0u, 7u, 12345u, 4294967295u}) {
    SCOPED_TRACE(count);
    const std::string text = std::to_string(count);
    const float width =
        platform::TextMetrics::current().sizeOfText(text, platform::Font::systemFontOfSize(13)).width;
    EXPECT_FLOAT_EQ(PhotoAndWorksThumbView::safeWithForTotalCount(count), width + 40);
  }
  // The height of 20 gives the corner radius of 10 checked below, half the height, which rounds
  // the ends fully.
  PhotoAndWorksThumbView badge(platform::Rect(0, 0, PhotoAndWorksThumbView::safeWithForTotalCount(12), 20));
  EXPECT_EQ(badge.photoAndWorksTotalCount(), 0u);
  badge.setPhotoAndWorksTotalCount(12);
  badge.layoutSubviews();
  EXPECT_EQ(badge.layer().cornerRadius, 10.0f);
  EXPECT_TRUE(badge.clipsToBounds());
  platform::RecordingGraphicsContext context;
  // Drawn into a recording context, so the checks look at the operations and their rectangles and
  // not at pixels.
  badge.drawRect(context, badge.bounds());
  bool filled = false, icon = false, text = false;
  // Each flag stays set once a matching operation is found; the order of drawing is not checked.
  for (const auto& op : context.operations()) {
    using Kind = platform::RecordingGraphicsContext::Kind;
    filled = filled ||
             (op.kind == Kind::FillRect && op.rect == badge.bounds() && op.color == platform::Color::black());
    // The icon ends at 8 + 16 = 24 and the text starts at 26. The text is 34 narrower than the
    // badge, 26 on the left and 8 on the right, so a badge of text width plus 40 has 6 points to
    // spare.
    icon = icon || (op.kind == Kind::Image && op.rect == platform::Rect(8, 2, 16, 16));
    text = text || (op.kind == Kind::Text && op.text == "12" &&
                    op.rect == platform::Rect(26, 2, badge.bounds().size.width - 34, 16) &&
                    op.color == platform::Color::rgba(0.8f, 0.8f, 0.8f, 1));
  }
  EXPECT_TRUE(filled);
  EXPECT_TRUE(icon);
  EXPECT_TRUE(text);
}

}  // namespace
