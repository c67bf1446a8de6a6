// The album photo viewer in the launched application with alice signed in, her and bob's album pictures
// served by the loopback HTTP peer: pages in display order (last picture first) with only the current page
// and its neighbours loaded, thumbnails centred, short touches toggling the bars, and on the own album
// adding (library and camera, uploaded to the peer), deleting and making a photo the portrait.
#include "ui/profile/PhotoViewerController.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/device/Application.h"
#include "platform/foundation/Bundle.h"
#include "service/http/HTTPCore.h"
#include "service/im/core/FileUtilsForIM.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/profile/PhotoScreenTestSupport.h"
#include "ui/im/LocalizedFormat.h"
#include "ui/profile/PortraitEditorController.h"
#include "ui/widgets/SplashView.h"

namespace {

using platform::ImagePickerController;
using platform::ImagePickerSourceType;
using platform::Rect;

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

class PhotoViewerTest : public profiletest::PhotoScreenTest {
 protected:
  void TearDown() override {
    ImagePickerController::resetSharedObject();
    PhotoScreenTest::TearDown();
  }
  // Pictures of an album on the peer, each `width` pixels wide so that tests tell them apart.
  void serve(uint32_t uid, const std::vector<int64_t>& ids, const std::string& size = "full") {
    for (int64_t id : ids) gallery->addAlbumPicture(uid, id, size, jpegOf(halves(static_cast<int>(40 + id % 100), 30, 0x808080, 0x404040)));
  }
  std::shared_ptr<UserInfo> ownAlbum(const std::vector<int64_t>& ids) {
    myInfo()->setAlbum(ids);
    serve(kAliceUid, ids);
    return myInfo();
  }
  PhotoViewerController& open(std::optional<int64_t> photoId, const std::shared_ptr<UserInfo>& owner) {
    auto viewer = std::make_shared<PhotoViewerController>();
    viewer->setDisplayPhoto(photoId, owner);
    delegate->pushViewController(viewer, true);
    driver.settle();
    EXPECT_EQ(top(), viewer.get());
    return *viewer;
  }
  static std::vector<int64_t> pageIds(const PhotoViewerController& viewer) {
    std::vector<int64_t> out;
    for (auto& page : viewer.pages()) out.push_back(page->photoId().value_or(-1));
    return out;
  }
  static std::vector<int> loaded(const PhotoViewerController& viewer) {
    std::vector<int> out;
    for (size_t i = 0; i < viewer.pages().size(); ++i)
      if (viewer.pages()[i]->isLoaded()) out.push_back(static_cast<int>(i));
    return out;
  }
  std::string title(const PhotoViewerController& viewer) const { return viewer.topBar()->titleLabel()->text(); }
  std::string albumFile(int64_t id, uint32_t size, const std::shared_ptr<UserInfo>& owner) const {
    return FileUtilsForIM::getAlbumLocalFile(id, size, owner.get()).value_or("");
  }
  platform::View* button(const std::string& text) { return driver.findByText(text); }
};

TEST_F(PhotoViewerTest, PagesFollowTheDisplayOrderWithOnlyTheNeighboursLoaded) {
  signInAlice();
  auto& viewer = open(101, ownAlbum({101, 102, 103, 104, 105, 106, 107, 108, 109, 110}));
  EXPECT_EQ(pageIds(viewer), (std::vector<int64_t>{110, 109, 108, 107, 106, 105, 104, 103, 102, 101}));
  EXPECT_EQ(viewer.pageControl->currentPage(), 9);
  EXPECT_EQ(loaded(viewer), (std::vector<int>{8, 9}));
  EXPECT_EQ(title(viewer), localizedFormat("title_photo_index", "10"));
  // The current page's picture arrives from the peer and replaces the placeholder.
  PhotoView* page = viewer.pages()[9].get();
  ASSERT_TRUE(runUntil([&] { return page->imageView()->image() && page->imageView()->image()->pixelWidth() == 41; }));
  EXPECT_TRUE(page->indicator()->isHidden());
  EXPECT_TRUE(std::filesystem::exists(albumFile(101, 0, myInfo())));
  // A page zooms its picture up to four times.
  page->setZoomScale(6);
  EXPECT_FLOAT_EQ(page->zoomScale(), 4);
  EXPECT_FLOAT_EQ(page->imageView()->frame().size.width, 4 * 320);
  page->setZoomScale(1);

  // A thumbnail tap moves to its page: 4, 5 and 6 load, the rest unload, the strip centres it.
  ASSERT_TRUE(driver.tap(viewer.thumbnails()[5].get())) << driver.lastError();
  driver.settle();
  EXPECT_EQ(viewer.pageControl->currentPage(), 5);
  EXPECT_EQ(viewer.currentPhotoId(), 105);
  EXPECT_EQ(loaded(viewer), (std::vector<int>{4, 5, 6}));
  EXPECT_FLOAT_EQ(viewer.photoListView->contentOffset().x, 5 * 320);
  EXPECT_FLOAT_EQ(viewer.thumbnailListView->contentOffset().x, 170);
  EXPECT_EQ(title(viewer), localizedFormat("title_photo_index", "6"));

  // Swiping a page onwards lands on the next one and loads around it.
  ASSERT_TRUE(driver.page(viewer.photoListView.get(), 1)) << driver.lastError();
  driver.settle();
  EXPECT_EQ(viewer.pageControl->currentPage(), 6);
  EXPECT_EQ(loaded(viewer), (std::vector<int>{5, 6, 7}));
  EXPECT_FALSE(viewer.areBarsShown()) << "a swipe hides the bars";
}

TEST_F(PhotoViewerTest, OpenedOnTheMiddleOfThreeOrOnAMissingPictureOrASingleOne) {
  signInAlice();
  {
    auto& viewer = open(2, ownAlbum({1, 2, 3}));
    EXPECT_EQ(pageIds(viewer), (std::vector<int64_t>{3, 2, 1}));
    EXPECT_EQ(viewer.pageControl->currentPage(), 1);
    EXPECT_EQ(loaded(viewer), (std::vector<int>{0, 1, 2}));
    delegate->popViewController(&viewer, false);
    driver.settle();
  }
  {
    // A picture the album no longer holds: the first page.
    auto& viewer = open(99, ownAlbum({1, 2, 3}));
    EXPECT_EQ(viewer.pageControl->currentPage(), 0);
    EXPECT_EQ(viewer.currentPhotoId(), 3);
    EXPECT_EQ(loaded(viewer), (std::vector<int>{0, 1}));
    // A thumbnail of a picture that left the album changes nothing.
    kivotest::LogCapture log;
    viewer.thumbnails()[2]->setPhoto(77, myInfo());
    viewer.onThumbnailViewClicked(*viewer.thumbnails()[2]);
    EXPECT_EQ(viewer.pageControl->currentPage(), 0);
    EXPECT_TRUE(log.contains("index:-1, photo id:77, album count:3"));
    delegate->popViewController(&viewer, false);
    driver.settle();
  }
  auto& viewer = open(5, ownAlbum({5}));
  EXPECT_TRUE(viewer.pageControl->hidesForSinglePage);
  EXPECT_EQ(viewer.pageControl->numberOfPages(), 1);
  EXPECT_EQ(driver.whyUnreachable(viewer.pageControl.get()).empty(), false);
  EXPECT_EQ(title(viewer), localizedFormat("title_photo_index", "1"));
}

TEST_F(PhotoViewerTest, ThumbnailsCentreAsFarAsTheStripAllows) {
  struct Case {
    int index;
    float content;
    float offset;
  };
  // A 320-point strip.
  const Case cases[] = {{0, 600, 0}, {5, 600, 170}, {9, 600, 280}, {1, 120, 0}, {3, 320, 0}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(PhotoViewerController::thumbnailOffsetForIndex(c.index, c.content, 320), c.offset) << c.index;
}

TEST_F(PhotoViewerTest, AThumbnailWithoutAnyFileShowsTheSmallPictureWhenItArrives) {
  signInAlice();
  myInfo()->setAlbum(std::vector<int64_t>{7});
  serve(kAliceUid, {7}, "small");  // the full picture is not served
  auto& viewer = open(7, myInfo());
  PhotoThumbnailView* thumbnail = viewer.thumbnails()[0].get();
  ASSERT_TRUE(runUntil([&] { return thumbnail->indicator()->isHidden(); }));
  auto shown = thumbnail->button()->imageForState(platform::ControlStateNormal);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixelWidth(), 47);
  EXPECT_TRUE(std::filesystem::exists(albumFile(7, 3, myInfo())));
}

TEST_F(PhotoViewerTest, ShortTouchesToggleTheBarsAndLongOnesDoNot) {
  signInAlice();
  auto& viewer = open(2, ownAlbum({1, 2}));  // the first page, at the list's left edge
  ASSERT_TRUE(viewer.areBarsShown());
  EXPECT_FLOAT_EQ(viewer.photoControlView->alpha(), PhotoViewerController::kBarAlpha);
  ASSERT_TRUE(runUntil([&] {
    for (auto& page : viewer.pages())
      if (!page->indicator()->isHidden()) return false;
    for (auto& thumbnail : viewer.thumbnails())
      if (!thumbnail->indicator()->isHidden()) return false;
    return true;
  }));
  shot("viewer-with-bars");
  platform::Animations::clearRecords();
  PhotoView* page = viewer.pages()[viewer.pageControl->currentPage()].get();
  ASSERT_TRUE(driver.tap(page)) << driver.lastError();
  driver.settle();
  EXPECT_FALSE(viewer.areBarsShown());
  for (float alpha : {viewer.topBar()->view()->alpha(), viewer.thumbnailListView->alpha(), viewer.photoControlView->alpha()})
    EXPECT_FLOAT_EQ(alpha, 0);
  EXPECT_TRUE(platform::Application::sharedApplication().isStatusBarHidden());
  ASSERT_FALSE(platform::Animations::records().empty());
  EXPECT_EQ(platform::Animations::records().back().name, PhotoViewerController::kBarAnimation);
  EXPECT_DOUBLE_EQ(platform::Animations::records().back().duration, PhotoViewerController::kBarAnimationDuration);
  shot("viewer-without-bars");

  // A short drag toggles them back; a finished touch 61 points long does not, 59 points does.
  ASSERT_TRUE(driver.drag(page, 6, 0, 0.2, 3));
  driver.settle();
  EXPECT_TRUE(viewer.areBarsShown());
  viewer.onPhotoViewDragged(61);
  EXPECT_TRUE(viewer.areBarsShown());
  viewer.onPhotoViewDragged(59);
  EXPECT_FALSE(viewer.areBarsShown());
  viewer.onPhotoViewDragged(59);
  EXPECT_TRUE(viewer.areBarsShown());
  EXPECT_FALSE(platform::Application::sharedApplication().isStatusBarHidden());
  ASSERT_TRUE(driver.drag(page, 0, -120, 0.5, 10));
  driver.settle();
  EXPECT_TRUE(viewer.areBarsShown()) << "a long drag";
  // A touch that went down on the left edge of the list's space is not reported.
  delegate->window()->touchDown(90, {0, 200});
  delegate->window()->touchUp(90, {0, 200});
  driver.settle();
  EXPECT_TRUE(viewer.areBarsShown());
}

TEST_F(PhotoViewerTest, TheViewerCoversTheWholeScreenWithItsTopBarRightBelowTheStatusBar) {
  signInAlice();
  auto& viewer = open(1, ownAlbum({1}));
  ASSERT_TRUE(viewer.areBarsShown());
  EXPECT_EQ(viewer.view()->convertRectToView(viewer.view()->bounds(), nullptr), platform::Screen::mainScreen().bounds());
  // Read from the drawn screen: the strip just below the status bar is the top bar's blue, not a black gap
  // above a bar pushed down by the container's room.
  auto probe = std::make_shared<platform::View>(platform::Rect(0, 22, 320, 16));
  probe->setBackgroundColor(platform::Color::clear());
  probe->setUserInteractionEnabled(false);
  delegate->window()->addSubview(probe);
  const auto strip = driver.drawnArea(probe.get());
  probe->removeFromSuperview();
  ASSERT_GT(strip.pixels, 0);
  EXPECT_GT(strip.blue, strip.red + 0.1f);
  EXPECT_GT(strip.lightest, 0.1f);
}

TEST_F(PhotoViewerTest, AThumbnailsPictureWiderThanTheThumbnailStaysInsideIt) {
  signInAlice();
  auto& viewer = open(150, ownAlbum({150}));  // a picture of 90 x 30 pixels
  ASSERT_EQ(viewer.thumbnails().size(), 1u);
  auto* thumbnail = viewer.thumbnails()[0].get();
  ASSERT_TRUE(runUntil([&] { return thumbnail->indicator()->isHidden(); }));
  driver.settle();
  // Read from the drawn screen: right of the only thumbnail the strip is dark, with none of the picture's grey.
  const Rect r = thumbnail->convertRectToView(thumbnail->bounds(), nullptr);
  auto probe = std::make_shared<platform::View>(Rect(r.maxX() + 1, r.y() + 20, 12, 20));
  probe->setBackgroundColor(platform::Color::clear());
  probe->setUserInteractionEnabled(false);
  delegate->window()->addSubview(probe);
  const auto beside = driver.drawnArea(probe.get());
  probe->removeFromSuperview();
  ASSERT_GT(beside.pixels, 0);
  EXPECT_LT(beside.lightest, 0.15f);
  const auto inside = driver.drawnArea(thumbnail, 4);
  EXPECT_GT(inside.lightest, 0.2f) << "the picture is shown in the thumbnail";
}

TEST_F(PhotoViewerTest, AnotherUsersAlbumHasNoControlBarInEitherState) {
  signInAlice();
  auto bob = std::make_shared<UserInfo>();
  bob->setUid(kBobUid);
  bob->setAlbum(std::vector<int64_t>{21, 22});
  serve(kBobUid, {21, 22});
  auto& viewer = open(21, bob);
  EXPECT_EQ(pageIds(viewer), (std::vector<int64_t>{22, 21}));
  for (int i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(viewer.photoControlView->alpha(), 0);
    EXPECT_EQ(button("删除"), nullptr);
    viewer.onPhotoViewDragged(0);
    driver.settle();
  }
  ASSERT_TRUE(runUntil([&] { return viewer.pages()[1]->imageView()->image() &&
                                    viewer.pages()[1]->imageView()->image()->pixelWidth() == 61; }));
}

TEST_F(PhotoViewerTest, AddingFromTheLibraryAndTheCameraUploadsWithTheOverlay) {
  signInAlice();
  auto& viewer = open(1, ownAlbum({1}));
  // Without a camera the sheet offers the library only.
  ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType::Camera, false);
  ASSERT_TRUE(driver.tap(button("添加照片"))) << driver.lastError();
  driver.settle();
  ASSERT_TRUE(driver.topActionSheet());
  EXPECT_EQ(driver.topActionSheet()->title(), L("select_photo_source"));
  EXPECT_EQ(driver.topActionSheet()->numberOfButtons(), 2);
  ASSERT_TRUE(driver.clickActionSheetButton(L("select_from_local_gallery")));
  driver.settle();
  auto* root = delegate->window()->rootViewController().get();
  auto* picker = dynamic_cast<ImagePickerController*>(root->presentedViewController());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->sourceType(), ImagePickerSourceType::PhotoLibrary);
  profileHttp->setAnswerGate("first");
  ASSERT_TRUE(picker->pickImage(halves(400, 300, 0x10A010, 0xA01010)));
  driver.settle();
  EXPECT_FALSE(root->presentedViewController());
  ASSERT_TRUE(viewer.waitingOverlay());
  EXPECT_NE(driver.screenTextJoined().find(L("uploading_album")), std::string::npos);
  profileHttp->setAnswerGate("");
  http.openGate("first");
  ASSERT_TRUE(runUntil([&] { return toastPresented(L("upload_succeeded")); }));
  EXPECT_FALSE(viewer.waitingOverlay());
  ASSERT_EQ(profileHttp->albumUploads().size(), 1u);
  EXPECT_EQ(viewer.pages().size(), 2u);
  EXPECT_EQ(viewer.pages()[1]->photoId(), std::stoll(profileHttp->albumUploads()[0].pictureId));

  // From the camera: saved to the phone's album first. An answer that never comes closes the overlay
  // after 10 s without a message.
  clearToasts();
  clock().advanceSeconds(2);
  ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType::Camera, true);
  profileHttp->setAnswerGate("held");
  ASSERT_TRUE(driver.tap(button("添加照片")));
  driver.settle();
  EXPECT_EQ(driver.topActionSheet()->numberOfButtons(), 3);
  ASSERT_TRUE(driver.clickActionSheetButton(L("select_from_camera")));
  driver.settle();
  picker = dynamic_cast<ImagePickerController*>(root->presentedViewController());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->sourceType(), ImagePickerSourceType::Camera);
  ASSERT_TRUE(picker->pickImage(halves(300, 300, 0x1010A0, 0xA0A010)));
  driver.settle();
  ASSERT_TRUE(viewer.waitingOverlay());
  EXPECT_TRUE(std::filesystem::exists(platform::savedPhotosAlbumDirectory()));
  EXPECT_FALSE(std::filesystem::is_empty(platform::savedPhotosAlbumDirectory()));
  runFor(PhotoViewerController::kUploadTimeout - 0.1);
  EXPECT_TRUE(viewer.waitingOverlay());
  runFor(0.2);
  EXPECT_FALSE(viewer.waitingOverlay());
  EXPECT_TRUE(toasts().empty());
  profileHttp->setAnswerGate("");
  http.openGate("held");
}

TEST_F(PhotoViewerTest, DeletingTheLastPageShowsTheNewLastAndTheOnlyPhotoClosesTheViewer) {
  signInAlice();
  auto& viewer = open(1, ownAlbum({1, 2, 3}));
  ASSERT_EQ(viewer.pageControl->currentPage(), 2);
  ASSERT_TRUE(driver.tap(button("删除"))) << driver.lastError();
  driver.settle();
  ASSERT_TRUE(driver.topActionSheet());
  EXPECT_EQ(driver.topActionSheet()->title(), L("action_sheet_title_remove_photo"));
  ASSERT_TRUE(driver.clickActionSheetButton(L("confirm")));
  driver.settle();
  EXPECT_EQ(myInfo()->album(), (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(pageIds(viewer), (std::vector<int64_t>{3, 2}));
  EXPECT_EQ(viewer.pageControl->currentPage(), 1);
  EXPECT_EQ(viewer.currentPhotoId(), 2);
  ASSERT_TRUE(runUntil([&] { return im->removedPictures(kAliceUid) == std::vector<int32_t>{1}; }));
  delegate->popViewController(&viewer, false);
  driver.settle();

  const size_t stack = stackSize();
  auto& only = open(9, ownAlbum({9}));
  only.onDeletePhotoButtonClicked();
  driver.settle();
  ASSERT_TRUE(driver.clickActionSheetButton(L("confirm")));
  driver.settle();
  EXPECT_EQ(stackSize(), stack);
  EXPECT_NE(top(), &only);
}

TEST_F(PhotoViewerTest, MakingAPhotoThePortraitOpensTheEditorWithTheFullPicture) {
  signInAlice();
  auto& viewer = open(4, ownAlbum({4}));
  auto shown = [&] {
    auto* image = viewer.pages()[0]->imageView();
    return image && image->image() && image->image()->pixelWidth() == 44;
  };
  // The page asks for its picture once per neighbour preparation; a request that waited in the queue may
  // still run after the first one was shown. Every transfer ends first, so that nothing writes the file
  // after it is taken away.
  ASSERT_TRUE(runUntil([&] { return shown() && HTTPCore::sharedObject().taskCount() == 0; }));
  // Not downloaded yet: the warning and the missing path in the log.
  const std::string file = albumFile(4, 0, myInfo());
  std::filesystem::remove(file);
  kivotest::LogCapture log;
  ASSERT_TRUE(driver.tap(button("设为头像")));
  EXPECT_TRUE(toastShown(L("picture_for_portrait_not_found_note")));
  EXPECT_TRUE(log.contains(file));
  EXPECT_EQ(top(), &viewer);

  viewer.pages()[0]->loadImage();
  // Downloaded, written and shown on the page.
  ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(file) && shown(); }));
  ASSERT_TRUE(driver.tap(button("设为头像")));
  driver.settle();
  auto* editor = topAs<PortraitEditorController>();
  ASSERT_TRUE(editor);
  ASSERT_TRUE(editor->editImage);
  EXPECT_EQ(editor->editImage->pixelWidth(), 44);
}

}  // namespace
