// The VIP face catalogue against the loopback HTTP peer: the category list with its spinner, a category's
// grid without built-in faces, a face downloaded with its progress and its mark, "download all" starting
// only the faces on offer, and the tip shown to a user who is no VIP member.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/ui/ScreenRenderer.h"
#include "service/channel/VipFaceCatalogue.h"
#include "service/channel/VipFaceModel.h"
#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/storage/channel/PrivateStorage.h"
#include "service/storage/channel/VipFace.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/service/channel/ChannelDirectoryTestSupport.h"
#include "ui/im/VipFaceRootController.h"
#include "ui/im/VipFaceViewController.h"
#include "ui/shell/navigation/Kivo2NavigationController.h"
#include "ui/widgets/richtext/RichTextProviders.h"
#include "ui/widgets/richtext/SmileIconViewController.h"
#include "ui/widgets/richtext/VipFaceView.h"
#include "utils/image/ImageUtils.h"

namespace {

std::string png(int side) {
  auto image = platform::Image::imageWithPixels(platform::Image::Format::Rgb24, side, side,
                                                platform::Bytes(size_t(side) * side * 4, 0x90));
  auto bytes = image->pngRepresentation();
  return std::string(bytes->begin(), bytes->end());
}

class VipFaceCatalogueTest : public channeltest::ChannelDirectoryTest {
 protected:
  void SetUp() override {
    ChannelDirectoryTest::SetUp();
    const std::string picture = png(100);
    const std::string file = "a face file of 29 bytes: GIF8";
    directoryHttp->setVipCatalogue("1",
                                   {{"Cute",
                                     {{"101", "[vf101]", "Hello", picture, file},
                                      {"102", "[vf102]", "Bye", picture, file},
                                      {"103", "[vf103]", "Wow", picture, file}}},
                                    {"Cool", {{"201", "[vf201]", "Shades", picture, file}}}},
                                   kVipKey);
    kivotest::PeerClientConfig config;
    config.recordUpload = {"http://rec.kv/up"};
    config.vipEmotionKey = kVipKey;
    config.vipEmotionProxies = {http.baseUrl() + "/vipface/proxy"};
    frontend->setClientConfig(config);
    loginAlice();
    model = std::make_shared<VipFaceModel>(HTTPCore::sharedObject(), PrivateStorage::sharedObject());
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    root = std::make_shared<platform::ViewController>();
    window->setRootViewController(root);
  }
  void TearDown() override {
    driver.settle();
    catalogue.reset();
    root.reset();
    window.reset();
    model.reset();
    ChannelDirectoryTest::TearDown();
  }
  void shot(const std::string& name) {
    driver.settle(0.5);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }
  VipFaceViewController* openCategory(int row) {
    catalogue = std::make_shared<VipFaceRootController>(model);
    root->presentViewController(catalogue, false);
    driver.settle();
    auto* list = catalogue->vipFaceCategoryFaceController();
    EXPECT_TRUE(runUntil([&] { return list->tableView()->numberOfRowsInSection(0) == 2; }));
    EXPECT_TRUE(driver.tapRow(list->tableView(), {0, row})) << driver.lastError();
    driver.settle();
    return dynamic_cast<VipFaceViewController*>(catalogue->navigationController()->topViewController());
  }

  std::shared_ptr<VipFaceModel> model;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::ViewController> root;
  std::shared_ptr<VipFaceRootController> catalogue;
  kivotest::ScreenDriver driver;
};

TEST_F(VipFaceCatalogueTest, TheSpinnerRunsUntilTheCatalogueArrivesAndTheCloseButtonDismisses) {
  catalogue = std::make_shared<VipFaceRootController>(model);
  root->presentViewController(catalogue, false);
  // Before the main loop turns no answer can have been taken in.
  auto* list = catalogue->vipFaceCategoryFaceController();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->spinner()->isAnimating());
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_EQ(list->navigationItem().title, "选择表情");
  // Read from the drawn screen while loading: the spinner shows on the white list, and words say why the
  // list is empty.
  const auto spinner = driver.drawnArea(list->spinner());
  ASSERT_GT(spinner.pixels, 0);
  EXPECT_LT(spinner.darkest, 0.7f);
  const auto shown = [&](const std::string& text) {
    const auto texts = driver.screenText();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  EXPECT_TRUE(shown(VipFaceCategoryViewController::kLoadingText)) << driver.screenTextJoined();
  ASSERT_TRUE(runUntil([&] { return !list->spinner()->isAnimating(); }));
  EXPECT_FALSE(shown(VipFaceCategoryViewController::kLoadingText));
  ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 2);
  auto* first = dynamic_cast<VipFaceCategoryTableViewCell*>(list->tableView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->catName()->text(), "Cute");
  EXPECT_EQ(first->httpImageView()->imageUrl(), model->getFacePngUrl(*(*model->vipFaceCategories())[0]->vipFaces()[0]));
  shot("categories");
  // The root's own close button stands on the list and closes the catalogue.
  ASSERT_TRUE(list->navigationItem().leftBarButtonItem);
  EXPECT_EQ(list->navigationItem().leftBarButtonItem->customView.get(), catalogue->closeButton());
  ASSERT_TRUE(driver.tap(catalogue->closeButton())) << driver.lastError() << driver.describe();
  driver.settle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(VipFaceCatalogueTest, AFaceDownloadsWithItsProgressAndDownloadAllStartsOnlyTheFacesOnOffer) {
  auto* grid = openCategory(0);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->navigationItem().title, "Cute");
  ASSERT_EQ(grid->cellArray().size(), 3u);
  // Three faces fill part of one row: the content ends 80 points under the row's start.
  EXPECT_EQ(grid->scrollView()->contentSize().height, 15 + 80);
  for (auto& cell : grid->cellArray()) ASSERT_TRUE(runUntil([&] { return cell->isUserInteractionEnabled(); }));
  shot("grid");

  auto& first = grid->cellArray()[0];
  // The files stay with the peer until the states under way are seen.
  directoryHttp->holdProxiedFaces("faces");
  ASSERT_TRUE(driver.tap(first->tapButton()));
  EXPECT_FALSE(first->isUserInteractionEnabled());
  EXPECT_EQ(first->progressImage()->frame().width(), 0);
  EXPECT_TRUE(model->isFaceDownloading(*first->vipFace()));
  // "Download all" now starts the two others only.
  grid->onDownloadAllButtonPressed();
  for (auto& cell : grid->cellArray()) EXPECT_FALSE(cell->isUserInteractionEnabled());
  http.openGate("faces");
  ASSERT_TRUE(runUntil([&] {
    for (auto& cell : grid->cellArray())
      if (cell->downloaded()->isHidden()) return false;
    return true;
  }));
  // The model records each face once its file is in place.
  ASSERT_TRUE(runUntil([&] { return model->vipFacesDownloaded().size() == 3; }));
  for (auto& cell : grid->cellArray()) {
    EXPECT_TRUE(model->isFaceDownloaded(*cell->vipFace()));
    EXPECT_EQ(cell->progressImage()->frame().width(), cell->frame().width());
    EXPECT_TRUE(cell->downloadingJiantou()->isHidden());
  }
  shot("downloaded");
}

TEST_F(VipFaceCatalogueTest, ProgressNoticesMoveTheBarAndAnEmptyLengthOrAMissingFileChangeNothing) {
  ASSERT_TRUE(runUntil([&] {
    model->queryVipFaceCategory();
    return model->vipFaceCategories().has_value();
  }));
  auto face = (*model->vipFaceCategories())[1]->vipFaces()[0];
  auto cell = VipFaceListViewCell::loadFromNib(model);
  cell->setVipFace(face);
  const std::string task = face->keyInDatabase().value_or("");
  auto& center = platform::NotificationCenter::defaultCenter();
  auto progress = [&](int64_t received, int64_t expected) {
    center.post(HTTPCore::progressNotificationNameWithTaskName(task), nullptr,
                platform::Value(platform::Value::Dictionary{{kHTTPCoreKeyBytesReceivedSoFar, platform::Value(received)},
                                                            {kHTTPCoreKeyExpectedDataLength, platform::Value(expected)}}));
  };
  progress(28, 56);
  EXPECT_EQ(cell->progressImage()->frame().width(), cell->frame().width() / 2);
  progress(56, 0);
  EXPECT_EQ(cell->progressImage()->frame().width(), cell->frame().width() / 2);
  center.post(HTTPCore::completedNotificationNameWithTaskName(task), nullptr,
              platform::Value(platform::Value::Dictionary{{kHTTPCoreKeyDownloadPath, platform::Value("/no/such/file")}}));
  EXPECT_TRUE(cell->downloaded()->isHidden());
}

TEST_F(VipFaceCatalogueTest, AGridLeavesOutBuiltInFacesAndTheTipShowsTheTappedFace) {
  ASSERT_FALSE(model->vipFacesBuildIn().empty());
  auto category = std::make_shared<VipFaceCategory>();
  category->setName("Mixed");
  std::vector<std::shared_ptr<VipFace>> faces(model->vipFacesBuildIn().begin(), model->vipFacesBuildIn().end());
  category->setVipFaces(faces);
  auto onlyBuiltIn = std::make_shared<VipFaceViewController>(model, category);
  onlyBuiltIn->view();
  EXPECT_TRUE(onlyBuiltIn->cellArray().empty());
  EXPECT_EQ(onlyBuiltIn->scrollView()->contentSize().height, 15 + 80);

  ImVipFaceScreens screens;
  auto picture = platform::imageNamed(model->getVipFacePng(*faces[0]));
  ASSERT_TRUE(picture);
  auto tip = std::dynamic_pointer_cast<NotVipTipView>(screens.makeNotVipTipView(picture));
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->vipImageView()->image(), picture);
  EXPECT_EQ(tip->bgImageView()->image()->leftCapWidth(), 2);
}

TEST_F(VipFaceCatalogueTest, TheSmileyPanelsFirstVipItemPresentsTheCatalogueAndAFaceGivesTheTip) {
  // What the composition root gives the smiley panel: the screens of this module and the user's faces.
  RichTextProviders::sharedObject().setVipFaceScreens(std::make_shared<ImVipFaceScreens>());
  RichTextProviders::sharedObject().setVipFaceModel(model);
  auto panel = SmileIconViewController::load();
  ASSERT_TRUE(panel);
  panel->setFrame(platform::Rect(0, 300, SmileIconViewController::kWidth, SmileIconViewController::kHeight));
  root->view()->addSubview(panel);
  panel->scrollView().setContentOffset(platform::Point{SmileIconViewController::kWidth * panel->smileyPageCount(), 0});
  driver.settle();
  VipFaceView* page = panel->vipFaceViewForPage(0);
  ASSERT_NE(page, nullptr);
  ASSERT_GE(page->items().size(), 2u);

  // The first item: the catalogue, over the panel's faces, its spinner running until the peer answers.
  directoryHttp->holdCatalogue("catalogue");
  ASSERT_TRUE(driver.tap(&page->items()[0]->face())) << driver.lastError();
  auto* shownCatalogue = dynamic_cast<VipFaceRootController*>(root->presentedViewController());
  ASSERT_NE(shownCatalogue, nullptr);
  auto* list = shownCatalogue->vipFaceCategoryFaceController();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->spinner()->isAnimating());
  http.openGate("catalogue");
  ASSERT_TRUE(runUntil([&] { return !list->spinner()->isAnimating(); }));
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 2);
  EXPECT_TRUE(model->vipFaceCategories().has_value()) << "the catalogue asked the panel's model";
  shot("catalogue-from-panel");
  ASSERT_TRUE(driver.tap(shownCatalogue->closeButton())) << driver.lastError();
  driver.settle();
  ASSERT_EQ(root->presentedViewController(), nullptr);

  // A face, for a user who is no VIP member: the tip with the face's picture.
  ASSERT_TRUE(driver.tap(&page->items()[1]->face())) << driver.lastError();
  auto tips = driver.findAll<NotVipTipView>();
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_TRUE(tips[0]->vipImageView()->image());
  shot("tip-from-panel");
  panel->removeFromSuperview();
  RichTextProviders::sharedObject().setVipFaceScreens(nullptr);
  RichTextProviders::sharedObject().setVipFaceModel(nullptr);
}

}  // namespace
