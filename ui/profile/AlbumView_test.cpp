// The album strip on the signed-in user's homepage and on others', driven through the screen driver
// against the loopback front end and HTTP peer: tiles in display order, the add button and tip, one or two
// rows with the delegate told first, adding a photo from the library and from the camera with the waiting
// overlay closed by the result or the time-out, a tile downloading its picture and flipping to it, and the
// works row.
#include "ui/profile/AlbumView.h"
#include "ui/profile/PhotoViewerController.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Animation.h"
#include "service/im/core/FileUtilsForIM.h"
#include "service/storage/live/LiveInfo.h"
#include "testing/fixture/LogCapture.h"
#include "testing/screen/ScreenTest.h"
#include "testing/support/profile/HomepageScreenTestSupport.h"
#include "ui/im/LocalizedFormat.h"
#include "ui/widgets/HttpImageView.h"

namespace {

// Expected texts are looked up by key in the main bundle, so the checks follow the bundle's
// strings and not a wording fixed in the test.
std::string L(const std::string& key) {
  return platform::Bundle::mainBundle().localizedStringForKey(key, "");
}

// A bare screen that holds one strip and acts as its delegate, writing down each announced frame
// change. The strip is created in viewDidLoad, so the member is null until the screen's view has
// loaded.
class StripHost : public platform::ViewController, public AlbumViewDelegate {
 public:
  void viewDidLoad() override {
    view()->setBackgroundColor(platform::Color::white(0.95f));
    // 110 is the height of a strip with one row of tiles. The origin (0, 10) must survive a
    // resize, which the frame check for two rows relies on.
    strip = std::make_shared<AlbumView>(platform::Rect(0, 10, 320, 110));
    strip->setDelegate(this);
    view()->addSubview(strip);
  }
  void albumViewFrameWillChange(AlbumView& albumView, const platform::Rect& newFrame,
                                double duration) override {
    // The strip's frame is read during the call and copied. A "before" height that is still the
    // old one therefore proves the delegate was told ahead of the resize.
    changes.push_back({albumView.frame(), newFrame, duration});
  }
  struct Change {
    platform::Rect before, after;
    double duration;
  };
  std::shared_ptr<AlbumView> strip;
  std::vector<Change> changes;
};

class AlbumViewTest : public profiletest::HomepageScreenTest {
 protected:
  // Camera availability is a static setting that outlives a test. It is put back here and not at
  // the end of the test that turns it off, because a failed ASSERT would leave that test early.
  void TearDown() override {
    platform::ImagePickerController::setSourceTypeAvailable(platform::ImagePickerSourceType::Camera, true);
    stripHost.reset();
    HomepageScreenTest::TearDown();
  }
  // Pushes a fresh host and returns its strip. The reference holds as long as stripHost keeps that
  // host, so a second call makes an earlier reference unusable.
  AlbumView& openStrip() {
    stripHost = std::make_shared<StripHost>();
    ShellNavigator::current()->pushViewController(stripHost, true);
    // The strip exists once viewDidLoad has run, so the screen has to settle before the
    // dereference below.
    driver.settle();
    return *stripHost->strip;
  }
  // Ids run upwards from 1: ids(3) is {1, 2, 3}, which the strip shows as 3, 2, 1 because the last
  // picture of the album comes first.
  static std::vector<int64_t> ids(int64_t n) {
    std::vector<int64_t> out;
    for (int64_t i = 1; i <= n; ++i) out.push_back(i);
    return out;
  }
  // An album of nullopt means the user carries no album at all, which differs from an empty list;
  // the strip is expected to treat both as zero pictures.
  static std::shared_ptr<UserInfo> user(uint32_t uid, std::optional<std::vector<int64_t>> album) {
    auto u = std::make_shared<UserInfo>();
    u->setUid(uid);
    u->setAlbum(std::move(album));
    return u;
  }
  // The tiles' picture ids in display order (by position: row, then column).
  static std::vector<int64_t> shownIds(const AlbumView& strip) {
    std::vector<std::pair<std::pair<float, float>, int64_t>> placed;
    for (const auto& [id, tile] : strip.photoItemViews()) {
      // Frames can be compared only between views with the same parent, so each tile must sit
      // directly in photosView for the sort below to mean anything.
      EXPECT_EQ(tile->superview(), strip.photosView.get());
      placed.push_back({{tile->frame().y(), tile->frame().x()}, id});
    }
    // Pairs compare member by member, so y decides first, then x. Tiles at (74, 0) and (0, 74)
    // sort in that order, since the first has y 0 and the second y 74.
    std::sort(placed.begin(), placed.end());
    std::vector<int64_t> out;
    for (const auto& p : placed) out.push_back(p.second);
    return out;
  }
  // Opens the source sheet with the add button and picks a picture from the chosen source.
  void addPhoto(AlbumView& strip, const std::string& source, const std::shared_ptr<platform::Image>& image) {
    // A failed ASSERT in here leaves this helper alone; the calling test carries on and fails at
    // its own checks. The add button has to be on screen, as it is tapped like a user would.
    ASSERT_TRUE(driver.tap(strip.addPhotoView.get())) << driver.lastError();
    driver.settle();
    ASSERT_TRUE(driver.clickActionSheetButton(L(source))) << driver.lastError();
    driver.settle();
    // The picker exists only after a source has been chosen, so this also proves that the sheet's
    // button led somewhere.
    ASSERT_NE(strip.imagePicker(), nullptr);
    ASSERT_TRUE(strip.imagePicker()->pickImage(image));
    driver.settle();
  }
  // Counts what the peer has received, so an upload whose answer is still held back is included.
  // Each comparison adds 1 or 0.
  size_t uploadRequests() const {
    size_t n = 0;
    for (const auto& r : http.requests()) n += r.path == "/album/upload_album.php";
    return n;
  }
  std::shared_ptr<StripHost> stripHost;
};

// Runs one table through a new strip per row. The owner's kind and the number of pictures decide
// the tiles, the add button, the tip, the empty note and the number of rows.
TEST_F(AlbumViewTest, TilesAddButtonAndTipForOwnAndOtherAlbumsOfSeveralSizes) {
  signIn();
  struct Case {
    bool own;
    int64_t photos;
    std::vector<int64_t> shown;
    std::optional<platform::Rect> add;  // none: hidden
    bool tip, empty;
    int rows;
  };
  // The grid starts at (12, 30) inside the strip and its tiles are 74 wide. Four of them end at 12
  // + 4 * 74 = 308, which leaves 12 of the 320 on the right.
  const float x = 12, y = 30, s = 74;
  // On the own strip the add button takes a slot of its own. Four pictures fill the first row and
  // push the button to the second, at y 30 + 74 = 104, while another user's four pictures stay on
  // one row. Eight pictures leave no slot for the button, and eleven show just the last eight, ids
  // 11 to 4. With no picture the own button spreads over the whole row, 4 * 74 = 296 wide,
  // together with the tip.
  const Case cases[] = {
      {true, 0, {}, platform::Rect(x, y, 4 * s, s), true, false, 1},
      {true, 3, {3, 2, 1}, platform::Rect(x + 3 * s, y, s, s), false, false, 1},
      {true, 4, {4, 3, 2, 1}, platform::Rect(x, y + s, s, s), false, false, 2},
      {true, 7, {7, 6, 5, 4, 3, 2, 1}, platform::Rect(x + 3 * s, y + s, s, s), false, false, 2},
      {true, 8, {8, 7, 6, 5, 4, 3, 2, 1}, std::nullopt, false, false, 2},
      {true, 11, {11, 10, 9, 8, 7, 6, 5, 4}, std::nullopt, false, false, 2},
      {false, 0, {}, std::nullopt, false, true, 1},
      {false, 4, {4, 3, 2, 1}, std::nullopt, false, false, 1},
      {false, 5, {5, 4, 3, 2, 1}, std::nullopt, false, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.own ? "own " : "other ") + std::to_string(c.photos));
    auto& strip = openStrip();
    std::shared_ptr<UserInfo> owner;
    if (c.own) {
      owner = me();
      // This edits the signed-in user's own object, so each own case replaces the album the
      // previous one left there.
      owner->setAlbum(ids(c.photos));
    } else {
      owner = user(kBobUid, ids(c.photos));
    }
    strip.setOwner(owner);
    driver.settle();
    // The title counts the whole album: it says 11 in the case where eight tiles are shown.
    EXPECT_EQ(strip.albumTitleLabel->text(), localizedFormat("album_count", std::to_string(c.photos)));
    EXPECT_EQ(shownIds(strip), c.shown);
    for (const auto& [id, tile] : strip.photoItemViews()) {
      EXPECT_EQ(tile->frame().size, (platform::Size{s, s}));
      EXPECT_EQ(tile->photoId(), std::optional<int64_t>(id));  // given on the next turn
      EXPECT_EQ(tile->owner(), owner);
    }
    // A hidden button's frame is left unchecked, since its place then has no meaning.
    EXPECT_EQ(!strip.addPhotoView->isHidden(), c.add.has_value());
    if (c.add) {
      EXPECT_EQ(strip.addPhotoView->frame(), *c.add);
    }
    EXPECT_EQ(!strip.addPhotoTipLabel->isHidden(), c.tip);
    EXPECT_EQ(!strip.emptyAlbumView->isHidden(), c.empty);
    EXPECT_EQ(strip.photosView->frame().height(), s * c.rows);
    // A second row adds one tile height: 110 + 74 = 184.
    EXPECT_EQ(strip.frame().height(), 110 + s * (c.rows - 1));
    if (c.rows == 2) {
      // Growing to two rows is announced exactly once. The one-row cases expect no call at all,
      // because the height stays at 110.
      ASSERT_EQ(stripHost->changes.size(), 1u);
      EXPECT_EQ(stripHost->changes[0].before.height(), 110);
      EXPECT_EQ(stripHost->changes[0].after, platform::Rect(0, 10, 320, 184));
      EXPECT_EQ(stripHost->changes[0].duration, 0.1);
    } else {
      EXPECT_TRUE(stripHost->changes.empty());
    }
    if (c.own && c.photos == 7) shot("album-strip-own");
    if (!c.own && c.photos == 0) shot("album-strip-other-empty");
    // The host is popped without animation so that the next case starts with a new strip and an
    // empty list of changes.
    ShellNavigator::current()->popViewController(stripHost.get(), false);
    driver.settle();
  }
}

// The album goes from three pictures to five and back. The strip must resize both ways, and a
// picture that stays must keep its tile object.
TEST_F(AlbumViewTest, GrowingAndShrinkingAnimateTheStripAndKeepTilesOfPicturesStillShown) {
  signIn();
  auto& strip = openStrip();
  auto owner = me();
  owner->setAlbum(ids(3));
  strip.setOwner(owner);
  driver.settle();
  // Kept as a raw pointer purely to compare identity later; the strip owns the tile.
  auto* third = strip.photoItemViews().at(3).get();
  // Animations from opening the screen are dropped, so that a match below can only come from the
  // update.
  platform::Animations::clearRecords();
  owner->setAlbum(ids(5));
  // Editing the owner's album in place is followed by an explicit update. Five pictures and the
  // add button need six slots, hence two rows.
  strip.updateAlbum();
  ASSERT_EQ(stripHost->changes.size(), 1u);
  EXPECT_EQ(stripHost->changes[0].after.height(), 184);
  bool animated = false;
  // The strip's frame must change inside an animation of the same 0.1 seconds that the delegate is
  // told, so that a host can move along with it.
  for (const auto& r : platform::Animations::records())
    animated |= r.duration == 0.1 && r.changed(&strip, "frame");
  EXPECT_TRUE(animated);
  EXPECT_EQ(strip.photoItemViews().at(3).get(), third);  // the same tile, moved to its new place
  // Picture 3 was first among 3, 2, 1 and is third among 5, 4, 3, 2, 1, so its x goes from 0 to
  // 148. Tile frames count from photosView, without the strip's 12 and 30.
  EXPECT_EQ(third->frame().origin, (platform::Point{2 * 74, 0}));
  // Back to three: one row again, the removed pictures' tiles leave the screen.
  owner->setAlbum(ids(3));
  // Three pictures and the add button fit into four slots, so the height returns to 110.
  strip.updateAlbum();
  ASSERT_EQ(stripHost->changes.size(), 2u);
  EXPECT_EQ(stripHost->changes[1].after.height(), 110);
  EXPECT_EQ(strip.photoItemViews().count(5), 0u);
  // The views under photosView are counted as well as the map, since a tile dropped from the map
  // could still be on screen.
  EXPECT_EQ(driver.findAll<AlbumItemView>(strip.photosView.get()).size(), 3u);
  // Setting no owner is refused.
  kivotest::LogCapture log;
  // The refusal leaves the previous owner in place, so the strip goes on showing that user's
  // album.
  strip.setOwner(nullptr);
  EXPECT_TRUE(log.contains("Null user info set to album view!"));
  EXPECT_EQ(strip.owner(), owner);
}

TEST_F(AlbumViewTest, APictureRemovedFromTheOwnAlbumLeavesTheStrip) {
  signIn();
  auto& strip = openStrip();
  me()->setAlbum(ids(3));
  strip.setOwner(me());
  driver.settle();
  // The picture is removed through the model, and the test calls neither setOwner nor updateAlbum:
  // the strip has to notice the change by itself.
  ImModel::sharedObject()->removeAlbum(2);
  EXPECT_EQ(shownIds(strip), (std::vector<int64_t>{3, 1}));
  EXPECT_EQ(strip.albumTitleLabel->text(), localizedFormat("album_count", "2"));
  // With pictures 3 and 1 left, the add button moves up to the third slot, x 12 + 2 * 74 = 160.
  EXPECT_EQ(strip.addPhotoView->frame(), platform::Rect(12 + 2 * 74, 30, 74, 74));
}

// The strip follows two notifications about users but rebuilds for its own owner's id and a
// different number of pictures only.
TEST_F(AlbumViewTest, AnotherUsersAlbumFollowsChangesOfItsCountOnly) {
  signIn();
  auto& strip = openStrip();
  strip.setOwner(user(kBobUid, std::vector<int64_t>{1, 2}));
  driver.settle();
  // Posts one user in a list under the user-list key, the form in which the strip reads changed
  // users. No sender is given.
  auto post = [](const std::shared_ptr<UserInfo>& u, const char* name) {
    platform::Value::Array list{platform::Value(std::static_pointer_cast<platform::Object>(u))};
    platform::NotificationCenter::defaultCenter().post(
        name, nullptr,
        platform::Value(platform::Value::Dictionary{{kUserInfoKeyUserList, platform::Value(list)}}));
  };
  post(user(kBobUid, std::vector<int64_t>{1, 3}), kUserInfoChangeNotification);  // same count: not picked up
  EXPECT_EQ(shownIds(strip), (std::vector<int64_t>{2, 1}));
  // Three pictures differ in number from the two shown, so the user id is the one thing that keeps
  // them out.
  post(user(kAliceUid, std::vector<int64_t>{7, 8, 9}), kUserInfoChangeNotification);  // someone else
  EXPECT_EQ(shownIds(strip), (std::vector<int64_t>{2, 1}));
  // The second notification is followed too: the count goes from two to three and the new picture
  // comes first.
  post(user(kBobUid, std::vector<int64_t>{1, 2, 4}), kUserPortraitQueriedNotification);
  EXPECT_EQ(shownIds(strip), (std::vector<int64_t>{4, 2, 1}));
  post(user(kBobUid, std::nullopt), kUserInfoChangeNotification);  // no album counts as none
  EXPECT_TRUE(shownIds(strip).empty());
  EXPECT_FALSE(strip.emptyAlbumView->isHidden());
}

// Follows one upload from the sheet to the new tile. The answer is held back at a gate, because
// otherwise the overlay could be gone before it is checked.
TEST_F(AlbumViewTest, APhotoFromTheLibraryIsUploadedUnderTheOverlayAndShownWhenTheServiceTookIt) {
  signIn();
  auto& strip = openStrip();
  strip.setOwner(me());
  driver.settle();
  // The fixture's user may already have pictures, so growth is measured against this number.
  const size_t before = me()->album()->size();
  ASSERT_TRUE(driver.tap(strip.addPhotoView.get()));
  driver.settle();
  auto* sheet = driver.topActionSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->title(), L("select_photo_source"));
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), L("select_from_local_gallery"));
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), L("select_from_camera"));
  EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), L("cancel"));
  ASSERT_TRUE(driver.clickActionSheetButton(L("cancel")));  // nothing happens
  driver.settle();
  EXPECT_EQ(strip.imagePicker(), nullptr);

  // The service's answer waits until the note has been seen.
  profileHttp->setAnswerGate("library");
  addPhoto(strip, "select_from_local_gallery", picture(40, 30, 0x60));
  // The picker is let go as soon as a picture is picked, while the upload is still running.
  EXPECT_EQ(strip.imagePicker(), nullptr);
  EXPECT_TRUE(waitingNoteShown());
  EXPECT_TRUE(driver.screenTextJoined().find(L("uploading_album")) != std::string::npos);
  profileHttp->setAnswerGate("");
  // The held answer is let through only now, after the checks of the overlay and its text.
  http.openGate("library");
  ASSERT_TRUE(runUntil([&] { return toastShown(L("upload_succeeded")); }));
  driver.settle();
  EXPECT_FALSE(waitingNoteShown());
  ASSERT_EQ(profileHttp->albumUploads().size(), 1u);
  // The peer's own record supplies the id of the new picture, and the strip must hold a tile under
  // that same id.
  const int64_t added = std::stoll(profileHttp->albumUploads()[0].pictureId);
  EXPECT_EQ(strip.owner()->album()->size(), before + 1);
  EXPECT_EQ(strip.photoItemViews().count(added), 1u);
  // A picture from the library is not saved again.
  EXPECT_FALSE(std::filesystem::exists(platform::savedPhotosAlbumDirectory()) &&
               !std::filesystem::is_empty(platform::savedPhotosAlbumDirectory()));
}

TEST_F(AlbumViewTest, ACameraShotIsSavedToThePhonesAlbumFirstAndTheCameraIsOfferedOnlyWhereThereIsOne) {
  signIn();
  auto& strip = openStrip();
  strip.setOwner(me());
  driver.settle();
  // Availability is switched before the button is tapped, because the sheet's buttons are counted
  // as soon as it opens.
  platform::ImagePickerController::setSourceTypeAvailable(platform::ImagePickerSourceType::Camera, false);
  ASSERT_TRUE(driver.tap(strip.addPhotoView.get()));
  driver.settle();
  ASSERT_NE(driver.topActionSheet(), nullptr);
  EXPECT_EQ(driver.topActionSheet()->numberOfButtons(), 2);  // the library and cancel
  ASSERT_TRUE(driver.clickActionSheetButton(L("cancel")));
  driver.settle();

  platform::ImagePickerController::setSourceTypeAvailable(platform::ImagePickerSourceType::Camera, true);
  addPhoto(strip, "select_from_camera", picture(30, 30, 0xa0));
  ASSERT_TRUE(runUntil([&] { return toastShown(L("upload_succeeded")); }));
  EXPECT_EQ(profileHttp->albumUploads().size(), 1u);
  // This has to be an ASSERT: the line below would throw if the directory were missing.
  ASSERT_TRUE(std::filesystem::exists(platform::savedPhotosAlbumDirectory()));
  EXPECT_FALSE(std::filesystem::is_empty(platform::savedPhotosAlbumDirectory()));
}

// Covers the two ways an upload ends without success in time. An error answer gives a message,
// while the time-out closes the overlay silently.
TEST_F(AlbumViewTest, AFailedUploadShowsTheErrorAndAnUnansweredOneClosesTheOverlayAfterTenSeconds) {
  signIn();
  auto& strip = openStrip();
  strip.setOwner(me());
  driver.settle();
  // One failing answer is queued, so it serves the first upload and the second one meets the
  // peer's normal behaviour.
  profileHttp->queueAnswers("album", {kivotest::HttpResponse::text(500, "down")});
  addPhoto(strip, "select_from_local_gallery", picture(20, 20, 0x40));
  ASSERT_TRUE(runUntil([&] { return toastShown(L("upload_failed")); }));
  EXPECT_FALSE(waitingNoteShown());
  // Old messages are cleared so that the later check for no message sees just what the time-out
  // produced.
  clearToasts();

  profileHttp->setAnswerGate("held");
  const size_t shown = strip.photoItemViews().size();
  runFor(1.5);  // the model takes one album picture per second
  addPhoto(strip, "select_from_local_gallery", picture(20, 20, 0x50));
  // The failed upload is counted too, so two means that the second request has reached the peer.
  ASSERT_TRUE(runUntil([&] { return uploadRequests() == 2; }));
  ASSERT_TRUE(waitingNoteShown());
  // The two waits straddle the limit. The overlay must still be there half a second before it and
  // be gone about half a second after it.
  runFor(AlbumView::kUploadTimeout - 0.5);
  EXPECT_TRUE(waitingNoteShown());
  EXPECT_TRUE(strip.isUploading());
  runFor(1);
  EXPECT_FALSE(waitingNoteShown());
  EXPECT_FALSE(strip.isUploading());
  EXPECT_TRUE(toasts().empty());  // no message
  http.openGate("held");
  ASSERT_TRUE(runUntil([&] { return toastShown(L("upload_succeeded")); }));  // the late answer still counts
  // Closing the overlay does not drop the upload: the late success still adds one tile.
  EXPECT_EQ(strip.photoItemViews().size(), shown + 1);
}

TEST_F(AlbumViewTest, ATileDownloadsItsPictureAndFlipsToItAndATapOpensTheViewerAtIt) {
  signIn();
  // Just picture 6 is given to the peer, so picture 5 stands for a download that finds nothing.
  // The 16 by 16 size identifies the picture later.
  gallery->addAlbumPicture(kBobUid, 6, "full", jpeg(16, 16, 0x30));
  auto& strip = openStrip();
  auto bob = user(kBobUid, std::vector<int64_t>{5, 6});
  strip.setOwner(bob);
  // The checks below compare image pointers, so they rely on imageNamed returning the same object
  // for the same name.
  auto placeholder = platform::imageNamed(AlbumItemView::kPlaceholderImage);
  // The screen is not settled after setOwner, so that the tile is caught while it still shows the
  // placeholder.
  auto& tile = *strip.photoItemViews().at(6);
  EXPECT_EQ(tile.photoImageView()->image(), placeholder);
  platform::Animations::clearRecords();
  ASSERT_TRUE(runUntil([&] { return tile.photoImageView()->image() != placeholder; }));
  EXPECT_EQ(tile.photoImageView()->image()->size(), (platform::Size{16, 16}));
  // The options are bit flags, so the flip is picked out with a mask and other flags may be set
  // beside it.
  bool flipped = false;
  for (const auto& r : platform::Animations::records())
    flipped |= r.duration == AlbumItemView::kFlipDuration &&
               (r.options & platform::AnimationOptionTransitionFlipFromLeft) != 0;
  EXPECT_TRUE(flipped);
  // The picture the peer does not have keeps the placeholder.
  EXPECT_EQ(strip.photoItemViews().at(5)->photoImageView()->image(), placeholder);
  // Setting the same picture again downloads nothing (counted for picture 6 only: picture 5's unanswered
  // download may still be asked again meanwhile).
  auto picture6Requests = [&] {
    size_t n = 0;
    // The id parameter is looked up before it is read, as other requests may not carry one.
    for (const auto& r : http.requests()) {
      auto id = r.queryParams.find("picid");
      n += r.path == "/album/get.php" && id != r.queryParams.end() && id->second == "6";
    }
    return n;
  };
  const size_t requests = picture6Requests();
  tile.setPhotoById(6, bob);
  // Running until idle gives a wrongly repeated download time to reach the peer before the count
  // is compared.
  runUntilIdle();
  EXPECT_EQ(picture6Requests(), requests);
  // Another tile with the file already there shows it without a download.
  AlbumItemView again(AlbumItemView::kPhoto);
  // This tile is not part of the strip. Its picture is expected right after the call, with no
  // waiting, since it comes from the file already stored.
  again.setPhotoById(6, bob);
  EXPECT_NE(again.photoImageView()->image(), placeholder);
  EXPECT_EQ(picture6Requests(), requests);

  ASSERT_TRUE(driver.tap(&tile)) << driver.lastError();
  driver.settle();
  auto* viewer = topAs<PhotoViewerController>();
  ASSERT_NE(viewer, nullptr);
  // The viewer must open at the tapped picture, although 6 is not the first in the album list {5,
  // 6}.
  EXPECT_EQ(viewer->currentPhotoId(), 6);
  EXPECT_EQ(viewer->owner(), bob);

  // Something that is not a tile is refused.
  kivotest::LogCapture log;
  // The strip is a view but not a tile, which makes it a handy wrong sender.
  strip.onItemClicked(&strip);
  EXPECT_TRUE(log.contains("Sender is not the album item view."));
}

TEST_F(AlbumViewTest, TheAddTileOpensTheSourceChoice) {
  signIn();
  auto& strip = openStrip();
  strip.setOwner(me());
  // The tile stands alone and is not on screen, so its click handler is called directly instead of
  // through the driver. Its icon sits on the button, and the photo view stays hidden.
  AlbumItemView add(AlbumItemView::kAdd);
  EXPECT_TRUE(add.photoImageView()->isHidden());
  EXPECT_EQ(add.button()->imageForState(platform::ControlStateNormal),
            platform::imageNamed(AlbumItemView::kAddImage));
  add.setDelegate(&strip);
  add.onItemClicked();
  driver.settle();
  ASSERT_NE(driver.topActionSheet(), nullptr);
  EXPECT_EQ(driver.topActionSheet()->title(), L("select_photo_source"));
}

// A row is filled from a LiveInfo alone, so the plain screen fixture is enough and nobody signs
// in.
class WorkListCellTest : public kivotest::ScreenTest {};

TEST_F(WorkListCellTest, TheRowShowsTitleDateDurationAndTheDecodingState) {
  auto cell = WorkListCell::loadFromNib();
  ASSERT_NE(cell, nullptr);
  const int64_t start = 1700000000000;  // milliseconds
  // The same moment as start, here in seconds: 1700000000000 / 1000.
  const auto moment = platform::Date::dateWithTimeIntervalSince1970(1700000000);
  struct Case {
    std::optional<std::string> name;
    std::optional<int64_t> start;
    std::optional<int64_t> minutes;
    std::optional<int64_t> decode;
    bool first;
    std::string title, day, month, time, duration;
    bool decoding, failed;
  };
  // The expected texts come from the same formatter patterns, so the result does not depend on the
  // time zone of the machine running the test.
  const std::string day = platform::DateFormatter("dd").stringFromDate(moment);
  const std::string month = platform::DateFormatter("MM月").stringFromDate(moment);
  const std::string time = platform::DateFormatter("HH:mm").stringFromDate(moment);
  // A decode status of 0 shows the decoding view, -1 the failure view, and 1 or none shows
  // neither. A start of 0 counts as no start and leaves the date labels blank, and missing minutes
  // read as "0min".
  const Case cases[] = {
      {"My show", start, 95, 0, true, "My show", day, month, time, "95min", true, false},
      {std::nullopt, start, 3, -1, false, "", day, month, time, "3min", false, true},
      {"Zero", 0, 95, 1, true, "Zero", "", "", "", "95min", false, false},
      {"None", std::nullopt, std::nullopt, std::nullopt, true, "None", "", "", "", "0min", false, false},
  };
  // One cell serves all the cases, as a recycled row would. The third case has to blank the date
  // that the second one left behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto live = std::make_shared<LiveInfo>();
    live->setLiveName(c.name);
    live->setStart(c.start);
    live->setLiveTime(c.minutes);
    live->setDecodeStatus(c.decode);
    cell->showLiveInfo(live, c.first);
    EXPECT_EQ(cell->workTitleLabel->text(), c.title);
    EXPECT_EQ(cell->dayLabel->text(), c.day);
    EXPECT_EQ(cell->monthLabel->text(), c.month);
    EXPECT_EQ(cell->timeLabel->text(), c.time);
    EXPECT_EQ(cell->timeDurationLabel->text(), c.duration);
    EXPECT_EQ(!cell->decodingView->isHidden(), c.decoding);
    EXPECT_EQ(!cell->decodeFailedView->isHidden(), c.failed);
    EXPECT_EQ(cell->yearLabel->isHidden(), !c.first);
    // Rows that are not first hide the year and the month, yet the month text is still filled in,
    // as the second case expects.
    EXPECT_EQ(cell->monthLabel->isHidden(), !c.first);
    EXPECT_EQ(cell->workImageView->layer().borderWidth, 2.0f);
    // None of the cases sets a thumbnail, so the image view must hold no URL.
    EXPECT_EQ(cell->workImageView->imageUrl(), std::nullopt);
  }
  auto live = std::make_shared<LiveInfo>();
  live->setThumb(std::string("http://127.0.0.1:1/thumb.jpg"));
  cell->showLiveInfo(live, false);
  // Only the URL handed to the image view is checked; the test does not wait for a picture.
  EXPECT_EQ(cell->workImageView->imageUrl(), std::optional<std::string>("http://127.0.0.1:1/thumb.jpg"));
}

}  // namespace
