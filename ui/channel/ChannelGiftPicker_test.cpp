// The gift picker over the entertainment model in a channel joined at the loopback front end, with the
// gift configuration from the loopback HTTP peer: its pages, items, choice and counts with their caps, the
// choice kept across closing and reopening, sending and the drag that dismisses it.
#include <gtest/gtest.h>

#include "platform/device/Application.h"
#include "platform/device/MotionManager.h"
#include "testing/support/channelui/ChannelEntScreenSupport.h"
#include "ui/channel/ChannelGiftItem.h"
#include "ui/channel/ChannelGiftPage.h"
#include "ui/channel/ChannelGiftViewController.h"
#include "ui/widgets/KivoPageControl.h"

namespace chanuitest {
namespace {

class Room : public ChannelGiftViewDelegate {
 public:
  void sendGiftWithType(int type, int count) override { sent.emplace_back(type, count); }
  void hideGiftViewWithAnimation() override { ++hidden; }
  std::vector<std::pair<int, int>> sent;
  int hidden = 0;
};

class GiftPickerTest : public ChannelEntScreenTest {
 protected:
  static constexpr float kPanelY = 184;

  void SetUp() override {
    ChannelEntScreenTest::SetUp();
    enterEntertainmentChannel();
  }
  void TearDown() override {
    close();
    ChannelEntScreenTest::TearDown();
  }
  void open() {
    panel = std::make_shared<ChannelGiftViewController>(ent, giftConfig);
    panel->setDelegate(&room);
    host->view()->addSubview(panel->view());
    panel->initViewWithFrame(platform::Rect(0, kPanelY, 320, 276));
    driver.settle();
  }
  void close() {
    if (!panel) return;
    panel->view()->removeFromSuperview();
    panel.reset();
  }
  ChannelGiftItem* item(int page, int slot) const {
    auto* p = panel->pageAt(page);
    return p ? p->itemAt(slot) : nullptr;
  }
  // The count list's rows, top to bottom.
  std::vector<std::string> countRows() const {
    std::vector<std::string> out;
    auto* list = panel->giftCountView();
    if (!list) return out;
    auto& table = *list->scrollView;
    for (int r = 0; r < list->numberOfRowsInSection(table, 0); ++r)
      out.push_back(list->cellForRowAtIndexPath(table, {0, r})->textLabel()->text());
    return out;
  }
  std::string countTitle() const { return panel->giftCountBtn->titleForState(platform::ControlStateNormal); }
  // Where the count button is on the screen: while the list is open its cover lies over it.
  platform::Point countButtonOnScreen() const {
    const platform::Rect b = panel->giftCountBtn->frame();
    return panel->view()->convertPointToView(platform::Point{b.midX(), b.midY()}, nullptr);
  }

  Room room;
  std::shared_ptr<ChannelGiftViewController> panel;
};

TEST_F(GiftPickerTest, PagesHoldEightGiftsAndAreMadeWhenFirstShown) {
  const struct {
    size_t types;
    int pages;
  } cases[] = {{0, 1}, {2, 1}, {8, 2}, {9, 2}, {16, 3}, {17, 3}};
  for (const auto& c : cases) {
    std::vector<uint32_t> types;
    for (size_t i = 0; i < c.types; ++i) types.push_back(static_cast<uint32_t>(100 + i));
    ent->setGiftTypeArray(types);
    open();
    EXPECT_EQ(panel->numberOfPages(), c.pages) << c.types;
    EXPECT_EQ(panel->pageControl->numberOfPages(), c.pages) << c.types;
    EXPECT_FLOAT_EQ(panel->scrollView->contentSize().width, 320.0f * static_cast<float>(c.pages));
    // The first page and its neighbour are made; further pages wait until they are shown.
    EXPECT_TRUE(panel->pageAt(0));
    EXPECT_EQ(panel->pageAt(1) != nullptr, c.pages > 1) << c.types;
    EXPECT_FALSE(panel->pageAt(2));
    for (int slot = 0; slot < 8; ++slot)
      EXPECT_EQ(item(0, slot) != nullptr, static_cast<size_t>(slot) < c.types) << c.types << " " << slot;
    if (c.pages > 1) {
      EXPECT_EQ(item(1, 0) != nullptr, c.types > 8) << c.types;
    }
    close();
  }

  // Paging to the last page makes it and binds its gifts.
  std::vector<uint32_t> types;
  for (uint32_t i = 0; i < 17; ++i) types.push_back(100 + i);
  ent->setGiftTypeArray(types);
  open();
  ASSERT_TRUE(driver.page(panel->scrollView.get(), 2));
  EXPECT_EQ(panel->pageControl->currentPage(), 2);
  ASSERT_TRUE(panel->pageAt(2));
  ASSERT_TRUE(item(2, 0));
  EXPECT_EQ(item(2, 0)->giftType(), 116);
  EXPECT_FALSE(item(2, 1));
  // Slots sit in four columns and two rows.
  EXPECT_EQ(item(0, 5)->frame(), platform::Rect(80, 100, 80, 100));

  // An updated configuration re-binds the loaded pages; the number of pages stays.
  ent->setGiftTypeArray(std::vector<uint32_t>{30});
  panel->updateGiftView();
  EXPECT_EQ(panel->numberOfPages(), 3);
  EXPECT_FALSE(item(2, 0));
  ASSERT_TRUE(driver.page(panel->scrollView.get(), -2));  // back to the first page, bound again on the way
  ASSERT_TRUE(item(0, 0));
  EXPECT_EQ(item(0, 0)->giftType(), 30);
  EXPECT_FALSE(item(0, 1));
}

TEST_F(GiftPickerTest, ItemsShowTheConfiguredGiftsAndTheFreePropsLeft) {
  service->setUidResolver([](uint64_t) { return kAliceUid; });
  service->setFreeProps(kAliceUid, {{"7", "3"}});
  ent->queryFreeProps();
  ASSERT_TRUE(runUntil([&] { return ent->freePropsArray().has_value(); }));
  ASSERT_EQ(ent->giftTypeArray(), (std::vector<uint32_t>{7, 20, 30}));
  open();
  const struct {
    int slot, type;
    const char* name;
    const char* price;
    bool free;
  } cases[] = {
      {0, 7, "Clap", "免费", true}, {1, 20, "Rose", "0.1Kv币", false}, {2, 30, "Car", "1.0Kv币", false}};
  for (const auto& c : cases) {
    auto* gift = item(0, c.slot);
    ASSERT_TRUE(gift) << c.slot;
    EXPECT_EQ(gift->giftType(), c.type);
    EXPECT_EQ(gift->giftNameLabel->text(), c.name);
    EXPECT_EQ(gift->giftPriceLabel->text(), c.price);
    EXPECT_EQ(gift->isFree(), c.free);
    EXPECT_TRUE(gift->giftIcon->image());
  }
  EXPECT_EQ(ent->countWithFreePropsType(7), 3);
  shot("gifts");
}

TEST_F(GiftPickerTest, AnIconDownloadedLaterReplacesTheItemsIcon) {
  open();
  auto icon = platform::imageNamed(ChannelGiftItem::kChosenImage);
  auto rose = std::make_shared<GiftConfigItem>(GiftConfigTypeV4Paid);
  rose->setType(20);
  rose->setIcon(icon);
  auto other = std::make_shared<GiftConfigItem>(GiftConfigTypeV4Paid);
  other->setType(99);
  other->setIcon(platform::imageNamed(ChannelGiftItem::kDefaultImage));
  auto& center = platform::NotificationCenter::defaultCenter();
  for (const auto& item : {other, rose}) {
    platform::Value::Dictionary info;
    info[kGiftConfigItemKey] = platform::Value(std::static_pointer_cast<platform::Object>(item));
    center.post(kDownloadGiftImageNotification, giftConfig, platform::Value(std::move(info)));
  }
  EXPECT_EQ(item(0, 0)->giftIcon->image(), icon);
  EXPECT_NE(item(0, 1)->giftIcon->image(), icon);
}

TEST_F(GiftPickerTest, ChoosingAGiftMarksItAndCapsTheCountByItsGrade) {
  open();
  EXPECT_EQ(countTitle(), "1");
  ASSERT_TRUE(driver.tap(item(0, 0)));  // the rose, grade 3
  EXPECT_EQ(ent->sendGiftType(), 20);
  EXPECT_TRUE(item(0, 0)->isChosed());
  EXPECT_FALSE(item(0, 1)->isChosed());

  ASSERT_TRUE(driver.tap(panel->giftCountBtn.get()));
  EXPECT_EQ(countRows(),
            (std::vector<std::string>{"1314 一生一世", "520    我爱你", "188    要抱抱", "66 一切顺利",
                                      "30     想你...", "10  十全十美", "1  一心一意"}));
  EXPECT_FLOAT_EQ(panel->giftCountView()->frame().height(), 7 * 30.5f + 19);
  EXPECT_FLOAT_EQ(panel->giftCountView()->frame().maxY(), panel->giftCountBtn->frame().minY());
  EXPECT_FLOAT_EQ(panel->giftCountView()->frame().midX(), panel->giftCountBtn->frame().midX());
  shot("count-list");
  ASSERT_TRUE(driver.tapRow(panel->giftCountView()->scrollView.get(), {0, 1}));
  EXPECT_EQ(ent->sendGiftCount(), 520);
  EXPECT_EQ(countTitle(), "520");
  EXPECT_FALSE(panel->giftCountView());

  ASSERT_TRUE(driver.tap(item(0, 1)));  // the car, grade 5: at most 188
  EXPECT_TRUE(item(0, 1)->isChosed());
  EXPECT_FALSE(item(0, 0)->isChosed());
  EXPECT_EQ(ent->sendGiftCount(), 188);
  EXPECT_EQ(countTitle(), "188");
  ASSERT_TRUE(driver.tap(panel->giftCountBtn.get()));
  EXPECT_EQ(countRows().front(), "188    要抱抱");
  EXPECT_EQ(countRows().size(), 5u);
  shot("chosen");
}

TEST_F(GiftPickerTest, TheCountButtonTogglesTheListAndATapElsewhereClosesItUnchanged) {
  ent->setSendGiftType(20);
  ent->setSendGiftCount(10);
  open();
  ASSERT_TRUE(driver.tap(panel->giftCountBtn.get()));
  ASSERT_TRUE(panel->giftCountView());
  ASSERT_TRUE(driver.tapAt(countButtonOnScreen()));  // a second tap on the button closes the list
  EXPECT_FALSE(panel->giftCountView());
  ASSERT_TRUE(driver.tap(panel->giftCountBtn.get()));
  ASSERT_TRUE(panel->giftCountView());
  ASSERT_TRUE(driver.tapAt({20, kPanelY + 240}));
  EXPECT_FALSE(panel->giftCountView());
  EXPECT_FALSE(driver.findByAccessibilityLabel("GiftCountCover"));
  EXPECT_EQ(ent->sendGiftCount(), 10);

  // A gift with no paid entry allows one at a time.
  ent->setGiftTypeArray(std::vector<uint32_t>{7, 20, 30});
  ent->setSendGiftType(7);
  ASSERT_TRUE(driver.tap(panel->giftCountBtn.get()));
  EXPECT_EQ(countRows(), (std::vector<std::string>{"1  一心一意"}));
}

TEST_F(GiftPickerTest, TheChoiceOutlastsThePanelAndSetUpKeepsItWithinItsGift) {
  open();
  ASSERT_TRUE(driver.tap(item(0, 1)));
  panel->giftCountChosed(66);
  close();
  open();
  EXPECT_EQ(ent->sendGiftType(), 30);
  EXPECT_TRUE(item(0, 1)->isChosed());
  EXPECT_EQ(countTitle(), "66");
  close();

  const struct {
    int type, stored, count, chosen;
  } cases[] = {
      {30, 0, 1, 30},                            // nothing stored: one
      {30, -5, 1, 30},      {30, 520, 188, 30},  // above the car's largest count
      {20, 1314, 1314, 20}, {99, 10, 1, -1},     // a gift no longer offered: no choice
  };
  for (const auto& c : cases) {
    ent->setSendGiftType(c.type);
    ent->setSendGiftCount(c.stored);
    open();
    EXPECT_EQ(ent->sendGiftCount(), c.count) << c.type << " " << c.stored;
    EXPECT_EQ(ent->sendGiftType(), c.chosen) << c.type << " " << c.stored;
    close();
  }
}

TEST_F(GiftPickerTest, SendHandsTheChoiceToTheRoomUnchecked) {
  open();
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("GiftSend")));
  ASSERT_TRUE(driver.tap(item(0, 0)));
  panel->giftCountChosed(30);
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("GiftSend")));
  EXPECT_EQ(room.sent, (std::vector<std::pair<int, int>>{{-1, 1}, {20, 30}}));
}

TEST_F(GiftPickerTest, ADragDownOfThirtyPointsDismissesThePanelAndAShorterOneReturnsIt) {
  open();
  auto* ground = panel->pageControl.get();
  ASSERT_TRUE(driver.drag(ground, 0, 20));
  driver.settle();
  EXPECT_EQ(room.hidden, 0);
  EXPECT_FLOAT_EQ(panel->view()->frame().origin.y, kPanelY);
  ASSERT_TRUE(driver.drag(ground, 0, -40));  // never above where it was
  driver.settle();
  EXPECT_EQ(room.hidden, 0);
  EXPECT_FLOAT_EQ(panel->view()->frame().origin.y, kPanelY);
  ASSERT_TRUE(driver.drag(ground, 0, 40));
  EXPECT_EQ(room.hidden, 1);
}

TEST_F(GiftPickerTest, DuringADragThePanelFollowsDownOrAsideByTheTurnOfTheScreen) {
  ASSERT_TRUE(platform::Application::sharedApplication().launch(nullptr));
  ui().startAccelerometerUpdate();
  open();
  const platform::Point start = panel->view()->frame().origin;
  const platform::Point from = panel->pageControl->convertPointToView(platform::Point{40, 6}, nullptr);
  // Moves the finger down by dy in steps and answers where the panel is before it lifts.
  auto dragTo = [&](float dy) {
    window->touchDown(0, from);
    for (int k = 1; k <= 5; ++k) {
      runFor(0.02);
      window->touchMove(0, platform::Point{from.x, from.y + dy * static_cast<float>(k) / 5});
    }
    const platform::Point at = panel->view()->frame().origin;
    window->touchUp(0, platform::Point{from.x, from.y + dy});
    driver.settle();
    return at;
  };
  const struct {
    bool fullScreen;
    double x, y, z;  // how the phone is held
    float dy;
    platform::Point at;
  } cases[] = {
      {false, 0.1, -0.9, 0.2, 20, {start.x, start.y + 20}},
      {false, 0.1, -0.9, 0.2, -20, start},                 // never above where it was
      {true, 0.9, 0.3, 0.1, 20, {start.x + 20, start.y}},  // turned right: to the right
      {true, 0.9, 0.3, 0.1, -20, start},
      {true, -0.9, 0.3, 0.1, 20, {start.x - 20, start.y}},  // turned left: to the left
      {true, -0.9, 0.3, 0.1, -20, start},
  };
  for (const auto& c : cases) {
    platform::MotionManager::setAcceleration({c.x, c.y, c.z});
    runFor(ChannelUiModel::kAccelerometerUpdateInterval);
    panel->setFullScreenStyle(c.fullScreen);
    const platform::Point at = dragTo(c.dy);
    EXPECT_NEAR(at.x, c.at.x, 1) << c.fullScreen << " " << c.x << " " << c.dy;
    EXPECT_NEAR(at.y, c.at.y, 1) << c.fullScreen << " " << c.x << " " << c.dy;
    EXPECT_EQ(panel->view()->frame().origin, start);  // short of 30 points: back where it was
  }
  EXPECT_EQ(room.hidden, 0);
  ui().stopAccelerometerUpdate();
}

}  // namespace
}  // namespace chanuitest
