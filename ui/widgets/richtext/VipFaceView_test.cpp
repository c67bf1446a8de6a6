// A VIP face page as its host drives it: the faces the page asks for, where they are drawn, and that a
// page is laid out once until it is emptied.
#include "ui/widgets/richtext/VipFaceView.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/ui/ScreenRenderer.h"
#include "testing/screen/ScreenTest.h"

namespace {

constexpr uint32_t kFaceColour = 0xCC2200;
constexpr uint32_t kPageColour = 0xFFFFFF;

// Answers a face count per page and hands out items of the layout resource, painted in one colour, or
// of a size of its own when one is given.
class PageHost : public VipFaceViewDelegate {
 public:
  int vipFaceViewCount(VipFaceView&, int page) override { return counts[page]; }
  std::shared_ptr<VipFaceItem> vipFaceViewForIndex(VipFaceView&, int index) override {
    asked.push_back(index);
    auto item = VipFaceItem::load();
    item->setTag(index);
    item->setBackgroundColor(platform::Color::rgba(0.8f, 0.133f, 0));
    if (itemSize) item->setFrame(platform::Rect(0, 0, itemSize->width, itemSize->height));
    return item;
  }
  std::map<int, int> counts;
  std::vector<int> asked;
  std::optional<platform::Size> itemSize;
};

class VipFaceViewTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    root = std::make_shared<platform::ViewController>();
    show(root);
    root->view()->setBackgroundColor(platform::Color::whiteColor());
  }
  std::shared_ptr<VipFaceView> addPage(int pageno) {
    auto page = std::make_shared<VipFaceView>(platform::Rect(0, kTop, 320, 120));
    page->setDelegate(&host);
    page->setPageno(pageno);
    root->view()->addSubview(page);
    return page;
  }
  // The drawn colour at a point of the page.
  static uint32_t drawnAt(const platform::Image& screen, const VipFaceView& page, float x, float y) {
    const platform::Point p = page.convertPointToView(platform::Point{x, y}, nullptr);
    const double s = screen.scale();
    return screen.pixelAt(static_cast<int>(p.x * s), static_cast<int>(p.y * s)) & 0xFFFFFF;
  }
  static constexpr float kTop = 150;
  std::shared_ptr<platform::ViewController> root;
  PageHost host;
};

TEST_F(VipFaceViewTest, TwoRowsOfFourAreDrawnAtSixAndSeventyEight) {
  host.counts = {{0, 8}, {1, 3}};
  auto first = addPage(0);
  auto second = addPage(1);
  second->setFrame(platform::Rect(0, kTop + 140, 320, 120));
  first->reloadAllFaceItem();
  second->reloadAllFaceItem();
  EXPECT_EQ(host.asked, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(first->amount(), 8);
  EXPECT_EQ(second->amount(), 3);

  const float h = VipFaceItem::kHeight;
  ASSERT_EQ(first->items().size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(first->items()[i]->frame(), platform::Rect(80.0f * (i % 4), i < 4 ? 6 : 78, 80, h)) << i;
  }
  ASSERT_EQ(second->items().size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(second->items()[i]->frame(), platform::Rect(80.0f * i, 6, 80, h));

  auto screen = platform::renderScreen();
  ASSERT_TRUE(screen);
  for (float x : {2.0f, 100.0f, 250.0f, 318.0f}) {
    EXPECT_EQ(drawnAt(*screen, *first, x, 3), kPageColour) << x;           // above the first row
    EXPECT_EQ(drawnAt(*screen, *first, x, 7), kFaceColour) << x;           // the first row
    EXPECT_EQ(drawnAt(*screen, *first, x, 6 + h - 1), kFaceColour) << x;
    EXPECT_EQ(drawnAt(*screen, *first, x, 6 + h + 2), kPageColour) << x;   // between the rows
    EXPECT_EQ(drawnAt(*screen, *first, x, 76), kPageColour) << x;
    EXPECT_EQ(drawnAt(*screen, *first, x, 79), kFaceColour) << x;          // the second row
    EXPECT_EQ(drawnAt(*screen, *first, x, 78 + h - 1), kFaceColour) << x;
  }
  // The page of three leaves its fourth column and its second row empty.
  EXPECT_EQ(drawnAt(*screen, *second, 200, 20), kFaceColour);
  EXPECT_EQ(drawnAt(*screen, *second, 300, 20), kPageColour);
  EXPECT_EQ(drawnAt(*screen, *second, 100, 90), kPageColour);
  screenshot("two-pages");
}

TEST_F(VipFaceViewTest, ItemsKeepTheirOwnSize) {
  host.counts = {{0, 5}};
  host.itemSize = platform::Size{64, 30};
  auto page = addPage(0);
  page->reloadAllFaceItem();
  ASSERT_EQ(page->items().size(), 5u);
  EXPECT_EQ(page->items()[3]->frame(), platform::Rect(240, 6, 64, 30));
  EXPECT_EQ(page->items()[4]->frame(), platform::Rect(0, 78, 64, 30));
  auto screen = platform::renderScreen();
  ASSERT_TRUE(screen);
  EXPECT_EQ(drawnAt(*screen, *page, 60, 20), kFaceColour);
  EXPECT_EQ(drawnAt(*screen, *page, 70, 20), kPageColour);  // past the item's own width
  EXPECT_EQ(drawnAt(*screen, *page, 20, 40), kPageColour);  // below its own height
}

TEST_F(VipFaceViewTest, APageIsLaidOutOnceUntilItIsEmptied) {
  host.counts = {{0, 8}, {1, 3}};
  auto first = addPage(0);
  auto second = addPage(1);
  first->reloadAllFaceItem();
  second->reloadAllFaceItem();
  const auto shown = second->items();
  second->reloadAllFaceItem();
  EXPECT_EQ(host.asked.size(), 11u);
  EXPECT_EQ(second->items(), shown);
  EXPECT_EQ(second->subviews().size(), 3u);

  second->removeAllFaceItems();
  EXPECT_TRUE(second->subviews().empty());
  EXPECT_TRUE(second->items().empty());
  host.counts[1] = 2;
  second->reloadAllFaceItem();
  EXPECT_EQ(host.asked, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 8, 9}));
  EXPECT_EQ(second->items().size(), 2u);
}

TEST_F(VipFaceViewTest, NoFacesWithoutADelegateOrACount) {
  host.counts = {{0, 0}, {1, -2}};
  auto page = addPage(0);
  page->setDelegate(nullptr);
  page->reloadAllFaceItem();
  EXPECT_TRUE(page->subviews().empty());
  page->setDelegate(&host);
  page->reloadAllFaceItem();
  auto negative = addPage(1);
  negative->reloadAllFaceItem();
  EXPECT_TRUE(page->subviews().empty());
  EXPECT_TRUE(negative->subviews().empty());
  EXPECT_EQ(negative->amount(), -2);
  EXPECT_TRUE(host.asked.empty());
}

}  // namespace
