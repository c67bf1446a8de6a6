// The smiley panel as its chat input uses it: smiley taps, the VIP face pages (their counts and item order),
// delete mode, the catalogue screen and what a VIP face tap does for a VIP member and for other users.
#include "ui/widgets/richtext/SmileIconViewController.h"

#include <gtest/gtest.h>

#include "service/channel/VipFaceModel.h"
#include "service/http/HTTPCore.h"
#include "service/storage/channel/PrivateStorage.h"
#include "testing/fakes/richtext/RichTextFakes.h"
#include "testing/screen/ScreenTest.h"
#include "utils/smiley/SmileyUtil.h"

namespace {

class PanelLog : public SmileIconViewControllerDelegate {
 public:
  void keyboardInputSmile(const std::string& text) override { smileys.push_back(text); }
  void sendVipMotion(const std::string& key) override { faces.push_back(key); }
  std::vector<std::string> smileys;
  std::vector<std::string> faces;
};

class SmileIconViewControllerTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    root = std::make_shared<platform::ViewController>();
    show(root);
  }
  void TearDown() override {
    if (panel) panel->setDelegate(nullptr);
    panel.reset();
    model.reset();
    storage.reset();
    ScreenTest::TearDown();
  }

  // A VIP face model with the built-in faces and `downloaded` downloaded ones, and the panel over it.
  void makePanel(int downloaded) {
    storage = std::make_shared<PrivateStorage>(home() + "/faces" + std::to_string(++stores) + ".db");
    for (int i = 1; i <= downloaded; ++i) {
      VipFace face;
      face.setFaceId("9" + std::to_string(i));
      face.setKey("[vf9" + std::to_string(i) + "]");
      face.setVersion("1");
      face.setKeyInDatabase("9" + std::to_string(i) + "_1");
      face.setPack("kivo");
      face.setDesc("face");
      face.setGroup("Kivo");
      storage->addDownloadedVipFaceInfo(face);
    }
    model = std::make_shared<VipFaceModel>(HTTPCore::sharedObject(), storage);
    ASSERT_TRUE(
        runUntil([&] { return model->vipFacesDownloaded().size() == static_cast<size_t>(downloaded); }));
    RichTextProviders::sharedObject().setVipFaceModel(model);
    if (panel) panel->removeFromSuperview();
    panel = SmileIconViewController::load();
    ASSERT_TRUE(panel);
    panel->setDelegate(&log);
    panel->setFrame(
        platform::Rect(0, 300, SmileIconViewController::kWidth, SmileIconViewController::kHeight));
    root->view()->addSubview(panel);
  }
  VipFaceView& vipPage(int page) {
    panel->scrollView().setContentOffset(
        platform::Point{SmileIconViewController::kWidth * (panel->smileyPageCount() + page), 0});
    VipFaceView* view = panel->vipFaceViewForPage(page);
    EXPECT_TRUE(view);
    return *view;
  }
  std::vector<std::string> itemNames(int page) {
    std::vector<std::string> names;
    for (const auto& item : vipPage(page).items()) {
      names.push_back(std::to_string(item->tag()) + ":" + item->pictureName() +
                      (item->isDeleteMarkHidden() ? "" : " (x)"));
    }
    return names;
  }

  kivotest::RichTextFakes fakes;
  std::shared_ptr<platform::ViewController> root;
  std::shared_ptr<PrivateStorage> storage;
  std::shared_ptr<VipFaceModel> model;
  std::shared_ptr<SmileIconViewController> panel;
  PanelLog log;
  int stores = 0;
};

TEST_F(SmileIconViewControllerTest, VipPagesHoldEightItemsAndTheLastPageTheRest) {
  // Items: the catalogue item, 4 built-in faces, the downloaded faces and (with any) the delete switch.
  struct Case {
    int downloaded;
    std::vector<int> counts;
  } cases[] = {{0, {5}}, {2, {8}}, {3, {8, 1}}, {11, {8, 8, 1}}};
  for (const Case& c : cases) {
    makePanel(c.downloaded);
    ASSERT_EQ(panel->vipPageCount(), static_cast<int>(c.counts.size())) << c.downloaded;
    for (int page = 0; page < panel->vipPageCount(); ++page) {
      VipFaceView& view = vipPage(page);
      EXPECT_EQ(view.pageno(), page);
      EXPECT_EQ(panel->vipFaceViewCount(view, page), c.counts[page]) << c.downloaded << " page " << page;
      EXPECT_EQ(view.items().size(), static_cast<size_t>(c.counts[page]));
      EXPECT_EQ(view.frame(), platform::Rect(320.0f * (panel->smileyPageCount() + page), 0, 320, 120));
    }
  }
  const int smileys = static_cast<int>(SmileyTable::sharedObject().smileys().size());
  EXPECT_EQ(panel->smileyPageCount(), (smileys + 20) / 21);
}

TEST_F(SmileIconViewControllerTest, ItemsComeAsCatalogueBuiltInDownloadedThenTheDeleteSwitch) {
  makePanel(2);
  const std::vector<std::string> normal = {
      "0:biaoqing_add.png",   "1:[vf1]", "2:[vf2]", "3:[vf3]", "4:[vf4]", "5:[vf91]", "6:[vf92]",
      "7:biaoqing_remove.png"};
  EXPECT_EQ(itemNames(0), normal);

  // The switch enters delete mode: the switch goes, the downloaded faces show their delete marks.
  panel->vipFaceViewClickWithIndex(vipPage(0), 7);
  EXPECT_TRUE(panel->isDeleteMode());
  EXPECT_EQ(itemNames(0), (std::vector<std::string>{"0:biaoqing_add.png", "1:[vf1]", "2:[vf2]", "3:[vf3]",
                                                    "4:[vf4]", "5:[vf91] (x)", "6:[vf92] (x)"}));
  // A tap on the page's background leaves it.
  panel->vipFaceViewClickBackground(vipPage(0));
  EXPECT_FALSE(panel->isDeleteMode());
  EXPECT_EQ(itemNames(0), normal);

  // Deleting keeps delete mode while downloaded faces remain, and leaves it with the last one.
  panel->vipFaceViewClickWithIndex(vipPage(0), 7);
  ASSERT_TRUE(driver.tap(&vipPage(0).items()[5]->deleteMark()));
  EXPECT_TRUE(panel->isDeleteMode());
  EXPECT_EQ(model->vipFacesDownloaded().size(), 1u);
  EXPECT_EQ(itemNames(0).back(), "5:[vf92] (x)");
  panel->vipFaceViewDeleteWithIndex(vipPage(0), 3);  // a built-in face is not deleted
  EXPECT_EQ(model->vipFacesBuildIn().size(), 4u);
  panel->vipFaceViewDeleteWithIndex(vipPage(0), 5);
  EXPECT_FALSE(panel->isDeleteMode());
  EXPECT_TRUE(model->vipFacesDownloaded().empty());
  EXPECT_EQ(itemNames(0),
            (std::vector<std::string>{"0:biaoqing_add.png", "1:[vf1]", "2:[vf2]", "3:[vf3]", "4:[vf4]"}));
}

TEST_F(SmileIconViewControllerTest, FaceTapsSendForVipMembersAndShowTheTipOtherwise) {
  makePanel(1);
  // Nobody is VIP at first.
  ASSERT_TRUE(driver.tap(&vipPage(0).items()[2]->face()));
  EXPECT_TRUE(log.faces.empty());
  ASSERT_EQ(fakes.screens->tipPictures.size(), 1u);
  EXPECT_TRUE(fakes.screens->tipPictures[0]) << "the tip shows the face's picture";
  ASSERT_TRUE(panel->notVipTip());
  EXPECT_TRUE(driver.findByText("VIP only"));

  fakes.vipStatus->vip = true;
  ASSERT_TRUE(driver.tap(&vipPage(0).items()[2]->face()));
  ASSERT_TRUE(driver.tap(&vipPage(0).items()[5]->face()));
  EXPECT_EQ(log.faces, (std::vector<std::string>{"[vf2]", "[vf91]"}));
  EXPECT_EQ(fakes.screens->tipPictures.size(), 1u);
}

TEST_F(SmileIconViewControllerTest, TheCatalogueItemPresentsTheCatalogueScreenOverTheTopScreen) {
  makePanel(0);
  // The panel sits on a screen presented over the root.
  auto top = std::make_shared<platform::ViewController>();
  root->presentViewController(top, false);
  driver.settle();
  top->view()->addSubview(panel);
  ASSERT_TRUE(driver.tap(&vipPage(0).items()[0]->face()));
  driver.settle();
  ASSERT_TRUE(top->presentedViewController());
  EXPECT_EQ(top->presentedViewController()->title(), "VIP faces");
  top->dismissViewControllerAnimated(false);
  driver.settle();
  panel->vipFaceViewClickWithIndex(vipPage(0), 0);
  driver.settle();
  EXPECT_EQ(fakes.screens->controllersMade, 1) << "made once";
  // Without a catalogue screen nothing is presented.
  RichTextProviders::sharedObject().setVipFaceScreens(nullptr);
  makePanel(0);
  top->view()->addSubview(panel);
  top->dismissViewControllerAnimated(false);
  driver.settle();
  panel->vipFaceViewClickWithIndex(vipPage(0), 0);
  EXPECT_FALSE(top->presentedViewController());
}

TEST_F(SmileIconViewControllerTest, TheCatalogueOfThePanelInTheKeyboardsWindowComesOverTheApplicationsTopScreen) {
  makePanel(0);
  // As the chat input shows it: the panel is the keyboard, in a window of its own without screens.
  auto keyboard = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
  keyboard->makeKeyAndVisible();
  keyboard->addSubview(panel);
  auto top = std::make_shared<platform::ViewController>();
  root->presentViewController(top, false);
  driver.settle();
  panel->vipFaceViewClickWithIndex(vipPage(0), 0);
  driver.settle();
  ASSERT_TRUE(top->presentedViewController());
  EXPECT_EQ(top->presentedViewController()->title(), "VIP faces");
  top->dismissViewControllerAnimated(false);
  keyboard->setHidden(true);
  driver.settle();
}

TEST_F(SmileIconViewControllerTest, SmileyTapsSendTheirDisplayTexts) {
  makePanel(0);
  const auto& smileys = SmileyTable::sharedObject().smileys();
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel(smileys[0].text, panel.get())));
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel(smileys[1].text, panel.get())));
  EXPECT_EQ(log.smileys, (std::vector<std::string>{smileys[0].text, smileys[1].text}));
}

}  // namespace
