// The level rule over the whole unsigned range, the level badge's icon and points where it draws them,
// and the level view's text, icons in order and overflow mark in a narrow pane.
#include "ui/profile/KivoRankUtil.h"

#include <gtest/gtest.h>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextMetrics.h"
#include "testing/screen/ScreenTest.h"
#include "ui/profile/RankView.h"

namespace {

using platform::RecordingGraphicsContext;
using Kind = RecordingGraphicsContext::Kind;

class LevelTest : public kivotest::ScreenTest {};

// Calls drawRect() directly with a recording context, so the operations come back in the order of
// painting.
std::vector<RecordingGraphicsContext::Operation> drawn(platform::View& view) {
  RecordingGraphicsContext context;
  view.drawRect(context, view.bounds());
  return context.operations();
}

TEST_F(LevelTest, ExperienceGivesTheLevelAcrossTheUnsignedRange) {
  struct Case {
    uint32_t experience;
    uint32_t level;
  };
  // Pairs on both sides of a step, such as 22 and 23 for level 10, and the largest unsigned value,
  // which gives 131072.
  const Case cases[] = {{0, 1},
                        {1, 2},
                        {2, 3},
                        {3, 4},
                        {4, 4},
                        {5, 5},
                        {8, 6},
                        {11, 7},
                        {14, 8},
                        {18, 9},
                        {22, 9},
                        {23, 10},
                        {94, 19},
                        {95, 20},
                        {612, 49},
                        {613, 50},
                        {2147483648u, 92682},
                        {4294967295u, 131072}};
  for (const auto& c : cases)
    EXPECT_EQ(KivoRankUtil::rankFromExperience(c.experience), c.level) << c.experience;
  // Every level starts at the first experience of at least n (n - 1) / 4, up to the top of the range.
  for (uint64_t n = 2; n <= 131072; ++n) {
    // Adding 3 before the division rounds up: n = 10 gives 93 / 4 = 23. The product needs 64 bits,
    // since 131072 * 131071 is about 17 thousand million, while the last start, 4294934528, still
    // fits into 32.
    const uint64_t start = (n * (n - 1) + 3) / 4;
    ASSERT_EQ(KivoRankUtil::rankFromExperience(static_cast<uint32_t>(start)), n) << start;
    // One experience less must still give the level below. Starting the loop at n = 2 keeps this
    // in range, as start is then 1 and start - 1 is 0.
    ASSERT_EQ(KivoRankUtil::rankFromExperience(static_cast<uint32_t>(start - 1)), n - 1) << start - 1;
  }
}

TEST_F(LevelTest, BadgeShowsTheIconOfTheLargestPowerOfFourWithItsPointsRisingAtItsRightEdge) {
  struct Case {
    uint32_t rank;
    const char* icon;
    int points;
  };
  // The points are the whole multiples of the icon's power: 15 / 4 = 3. Above the lantern there is
  // no larger icon, so there the points go on growing: 1024 / 256 = 4 and 131072 / 256 = 512.
  const Case cases[] = {{1, "icon_leaf", 1},       {3, "icon_leaf", 3},          {4, "icon_diamond", 1},
                        {15, "icon_diamond", 3},   {16, "icon_shield", 1},       {63, "icon_shield", 3},
                        {64, "icon_crown", 1},     {255, "icon_crown", 3},       {256, "icon_lantern", 1},
                        {1024, "icon_lantern", 4}, {131072, "icon_lantern", 512}};
  for (const auto& c : cases) {
    MiniRankView badge(platform::Rect(0, 0, 30, 20));
    badge.setRank(c.rank);
    EXPECT_EQ(badge.points(), c.points) << c.rank;
    const auto ops = drawn(badge);
    // One image and one rectangle per point, and nothing else.
    ASSERT_EQ(ops.size(), static_cast<size_t>(1 + c.points)) << c.rank;
    // The icon 14 x 14 at ((30 - 14) / 2 - 2, (20 - 14) / 2).
    EXPECT_EQ(ops[0].kind, Kind::Image);
    EXPECT_EQ(ops[0].image, platform::imageNamed(c.icon)) << c.rank;
    EXPECT_NE(ops[0].image, nullptr);
    EXPECT_EQ(ops[0].rect, platform::Rect(6, 3, 14, 14));
    for (int i = 0; i < c.points; ++i) {
      EXPECT_EQ(ops[1 + i].kind, Kind::FillRect);
      // x = 6 + 14 is the icon's right edge and y begins at 3 + 12. Each point lies 3 higher, so
      // the third is at 9, and from the seventh on y is negative and the points are still issued.
      EXPECT_EQ(ops[1 + i].rect, platform::Rect(20, 15 - 3.0f * i, 2, 2)) << c.rank << " point " << i;
      EXPECT_EQ(ops[1 + i].color, platform::Color::redColor());
    }
  }
}

TEST_F(LevelTest, ANewBadgeShowsTheLeafAndRankZeroKeepsTheIconWithoutPoints) {
  MiniRankView badge(platform::Rect(0, 0, 14, 14));
  EXPECT_EQ(badge.rank(), 0u);
  auto ops = drawn(badge);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].image, platform::imageNamed("icon_leaf"));
  // In a view as wide as the icon the centring gives 0, and the shift of 2 to the left remains: x
  // = -2, not held at the edge.
  EXPECT_EQ(ops[0].rect, platform::Rect(-2, 0, 14, 14));
  // 70 selects the crown first, so that the step to 0 shows which parts are reset: the points are,
  // the icon is not.
  badge.setRank(70);
  badge.setRank(0);
  EXPECT_EQ(badge.levelIndex(), 3);  // the crown stays
  EXPECT_EQ(badge.points(), 0);
  EXPECT_EQ(drawn(badge).size(), 1u);
}

TEST_F(LevelTest, PaneWritesTheLevelInPowersOfFourLargestFirst) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(RankImagePane::rankIconNames(0), Names{});
  EXPECT_EQ(RankImagePane::rankIconNames(1), Names{"icon_leaf"});
  // 21 = 16 + 4 + 1, one icon for each part; in the next check 300 = 256 + 2 * 16 + 3 * 4.
  EXPECT_EQ(RankImagePane::rankIconNames(21), (Names{"icon_shield", "icon_diamond", "icon_leaf"}));
  EXPECT_EQ(RankImagePane::rankIconNames(300), (Names{"icon_lantern", "icon_shield", "icon_shield",
                                                      "icon_diamond", "icon_diamond", "icon_diamond"}));
  // 1023 = 3 * (256 + 64 + 16 + 4 + 1), so each of the five icons comes three times, fifteen in
  // all.
  Names all;
  for (const char* icon : {"icon_lantern", "icon_crown", "icon_shield", "icon_diamond", "icon_leaf"})
    all.insert(all.end(), 3, icon);
  EXPECT_EQ(RankImagePane::rankIconNames(1023), all);
}

TEST_F(LevelTest, PaneDrawsItsIconsInARowAndStopsWithTheOverflowMarkWhereTheyNoLongerFit) {
  const float side = platform::imageNamed("icon_leaf")->size().width;
  ASSERT_EQ(side, 14);
  // Room for four whole icons (x = 0, 16, 32, 48) and not for the fifth (64 + 14 > 75).
  RankImagePane pane(platform::Rect(0, 0, 75, 20));
  pane.setRank(1023);
  for (int redraw = 0; redraw < 2; ++redraw) {  // the stored level survives a redraw
    const auto ops = drawn(pane);
    // Four icons and the mark. The mark takes the fifth place at x = 64 although it ends at 78,
    // beyond the pane's 75.
    ASSERT_EQ(ops.size(), 5u);
    const char* icons[] = {"icon_lantern", "icon_lantern", "icon_lantern", "icon_crown"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(ops[i].image, platform::imageNamed(icons[i])) << i;
      EXPECT_EQ(ops[i].rect, platform::Rect(16.0f * i, 3, 14, 14)) << i;
    }
    EXPECT_EQ(ops[4].image, platform::imageNamed(RankImagePane::kOverflowImage));
    EXPECT_EQ(ops[4].rect, platform::Rect(64, 3, 14, 14));
  }
  // Wide enough for all fifteen: no overflow mark.
  RankImagePane wide(platform::Rect(0, 0, 15 * 16, 20));
  wide.setRank(1023);
  const auto ops = drawn(wide);
  ASSERT_EQ(ops.size(), 15u);
  EXPECT_EQ(ops.back().image, platform::imageNamed("icon_leaf"));
  // The fifteenth icon starts at 14 * 16 = 224 and ends at 238, inside the width of 240.
  EXPECT_EQ(ops.back().rect.x(), 14 * 16);
  RankImagePane none(platform::Rect(0, 0, 75, 20));
  none.setRank(0);
  EXPECT_TRUE(drawn(none).empty());
}

TEST_F(LevelTest, LevelViewShowsTheLevelTextAndPlacesTheIconsAfterItAndASpace) {
  // Text widths are given by hand here, so that the expected position does not depend on a real
  // font.
  auto metrics = std::make_shared<platform::FixedTextMetrics>();
  platform::TextMetrics::install(metrics);
  RankView view(platform::Rect(0, 0, 200, 40));
  ASSERT_NE(view.rankValueLabel, nullptr);
  ASSERT_NE(view.rankImagePane, nullptr);
  const float size = view.rankValueLabel->font().pointSize;
  // The measured text includes the space after the level, so the icons have to start exactly 31
  // right of the label's own x. The label itself shows the text without the space.
  metrics->setWidth("10级 ", size, 31);
  view.setExperience(23);
  EXPECT_EQ(view.rankValueLabel->text(), "10级");
  EXPECT_EQ(view.rankImagePane->rank(), 10u);
  EXPECT_EQ(view.rankImagePane->frame().x(), view.rankValueLabel->frame().x() + 31);
  // No experience reads as 0: level 1 with one leaf.
  view.setExperience(0);
  EXPECT_EQ(view.rankValueLabel->text(), "1级");
  EXPECT_EQ(RankImagePane::rankIconNames(view.rankImagePane->rank()), std::vector<std::string>{"icon_leaf"});
  // The installed metrics are shared, so they are taken out again for the tests that follow.
  platform::TextMetrics::install(nullptr);
}

TEST_F(LevelTest, BadgesAndLevelRowsOnScreen) {
  auto screen = std::make_shared<platform::ViewController>();
  show(screen);
  auto& root = *screen->view();
  root.setBackgroundColor(platform::Color::whiteColor());
  // Values on both sides of the icon changes at 4, 16 and 256, with rank 0 for a badge without
  // points.
  const uint32_t ranks[] = {0, 3, 4, 15, 16, 255, 256, 1024};
  for (size_t i = 0; i < std::size(ranks); ++i) {
    auto badge = std::make_shared<MiniRankView>(platform::Rect(10 + 36.0f * i, 20, 30, 24));
    badge->setRank(ranks[i]);
    root.addSubview(badge);
  }
  // 22 gives level 9, 613 gives 50, and 261632 gives 1023, the row with all fifteen icons.
  const uint32_t experiences[] = {0, 22, 613, 65000, 261632};
  for (size_t i = 0; i < std::size(experiences); ++i) {
    auto row = std::make_shared<RankView>(platform::Rect(10, 60 + 44.0f * i, 300, 40));
    row->setExperience(experiences[i]);
    root.addSubview(row);
  }
  driver.settle();
  EXPECT_FALSE(screenshot("level-badges").empty());
}

}  // namespace
