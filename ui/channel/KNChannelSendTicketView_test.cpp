// The gift banner: its style by the gift's grade and the count, a run's three phases on the manual clock,
// the centred group with the nickname's cap, and the travel along the turned screen, with the gifts of the
// configuration served by the loopback HTTP peer.
#include "ui/channel/KNChannelSendTicketView.h"

#include <gtest/gtest.h>

#include "platform/ui/TextMetrics.h"
#include "testing/support/channelui/ChannelEntScreenSupport.h"

namespace chanuitest {
namespace {

TEST(TicketBannerStyle, FollowsTheGradeAndTheCountsTier) {
  const struct {
    int grade, count, style;
  } cases[] = {
      {6, 9, 0},    {3, 10, 1}, {4, 10, 2},  {1, 10, 0},  {2, 10, 0},  {3, 29, 1},    {3, 30, 2},
      {3, 65, 2},   {3, 66, 3}, {3, 187, 3}, {3, 188, 4}, {3, 519, 4}, {3, 520, 5},   {3, 1313, 5},
      {3, 1314, 6}, {6, 66, 6}, {5, 188, 6}, {4, 520, 6}, {1, 30, 0},  {7, 1314, 10},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KNChannelSendTicketView::getFlashType(c.grade, c.count), c.style)
        << c.grade << " x " << c.count;
  EXPECT_STREQ(KNChannelSendTicketView::backgroundImageForStyle(6), "kn_sendticket_bg_1314");
  EXPECT_STREQ(KNChannelSendTicketView::backgroundImageForStyle(1), "kn_sendticket_bg_other");
  EXPECT_EQ(KNChannelSendTicketView::backgroundImageForStyle(7), nullptr);
  EXPECT_EQ(KNChannelSendTicketView::flashDurationForStyle(1), 2.0);
  EXPECT_EQ(KNChannelSendTicketView::flashDurationForStyle(3), 2.5);
  EXPECT_EQ(KNChannelSendTicketView::flashDurationForStyle(6), 3.0);
  EXPECT_EQ(KNChannelSendTicketView::flashDurationForStyle(10), 2.5);
}

class TicketBannerTest : public ChannelEntScreenTest {
 protected:
  void SetUp() override {
    ChannelEntScreenTest::SetUp();
    metrics = std::make_shared<platform::FixedTextMetrics>();
    platform::TextMetrics::install(metrics);
    enterEntertainmentChannel();
    banner = std::make_shared<KNChannelSendTicketView>(platform::Rect(320, 100, 320, 70), giftConfig);
    banner->setHidden(true);
    host->view()->addSubview(banner);
  }
  void TearDown() override {
    banner->removeFromSuperview();
    banner.reset();
    platform::TextMetrics::install(nullptr);
    ChannelEntScreenTest::TearDown();
  }

  std::shared_ptr<platform::FixedTextMetrics> metrics;
  std::shared_ptr<KNChannelSendTicketView> banner;
};

TEST_F(TicketBannerTest, ARunSlidesInSweepsTheFlashAndSlidesOut) {
  // The rose's icon is downloaded after the configuration came: the banner shows it once it is in.
  const auto rose = giftConfig->giftConfitItemWithGiftType(20, false);
  ASSERT_NE(rose, nullptr);
  ASSERT_TRUE(runUntil([&] { return rose->icon() != nullptr; }));
  metrics->setWidth("alice", 14, 40);
  metrics->setWidth(" 1314个", 14, 50);
  banner->setWithNick("alice", 1314, 20, false, false);  // rose: grade 3
  EXPECT_TRUE(banner->animating());
  EXPECT_TRUE(banner->full_animating());
  EXPECT_FALSE(banner->isHidden());
  EXPECT_EQ(banner->labelSend()->text(), "送 ");
  EXPECT_EQ(banner->labelCount()->text(), " 1314个");
  EXPECT_EQ(banner->labelNick()->font().name, "Arial");
  EXPECT_EQ(banner->imageBackground()->frame(), platform::Rect(0, 0, 320, 70));
  const float line = metrics->lineHeight(platform::Font::fontWithName("Arial", 14));
  // (320 - 40 - 3 - 14 - 45 - 50) / 2 = 84
  EXPECT_EQ(banner->labelNick()->frame(), platform::Rect(84, 20, 40, line));
  EXPECT_EQ(banner->labelSend()->frame(), platform::Rect(127, 20, 14, line));
  EXPECT_EQ(banner->imageTicket()->frame(), platform::Rect(141, -6, 45, 45));
  EXPECT_EQ(banner->labelCount()->frame(), platform::Rect(186, 20, 50, line));
  EXPECT_EQ(banner->imageFlash()->frame(), platform::Rect(0, 30, 70, 15));
  EXPECT_TRUE(banner->imageTicket()->image());  // the downloaded icon

  runFor(KNChannelSendTicketView::kSlideDuration);
  EXPECT_EQ(banner->frame(), platform::Rect(0, 100, 320, 70));
  shot("resting");
  runFor(2.9);  // the sweep of style 6 takes 3 s
  EXPECT_TRUE(banner->full_animating());
  runFor(0.1);
  EXPECT_EQ(banner->imageFlash()->frame(), platform::Rect(250, 30, 70, 15));
  EXPECT_FALSE(banner->full_animating());
  EXPECT_TRUE(banner->animating());
  runFor(KNChannelSendTicketView::kSlideDuration);
  EXPECT_EQ(banner->frame(), platform::Rect(-320, 100, 320, 70));
  EXPECT_FALSE(banner->animating());
  EXPECT_TRUE(banner->isHidden());
  EXPECT_TRUE(banner->labelNick()->isHidden());
}

TEST_F(TicketBannerTest, ALongNicknameIsCutAndTheGroupStaysCentred) {
  const std::string nick = "a very long nickname of somebody";
  metrics->setWidth(nick, 14, 200);
  metrics->setWidth(" 10个", 14, 30);
  banner->setWithNick(nick, 10, 40, false, false);  // the big cake: grade 6
  // (320 - 150 - 3 - 14 - 45 - 30) / 2 = 39
  EXPECT_EQ(banner->labelNick()->frame().origin.x, 39);
  EXPECT_EQ(banner->labelNick()->frame().width(), 150);
  EXPECT_EQ(banner->labelCount()->frame().origin.x, 39 + 150 + 62);
  runFor(KNChannelSendTicketView::kSlideDuration);
  shot("long-nickname");
}

TEST_F(TicketBannerTest, SmallBatchesAndUnknownGiftsStartNoRun) {
  banner->setWithNick("alice", 9, 40, false, false);
  EXPECT_FALSE(banner->animating());
  banner->setWithNick("alice", 10, 999, false, false);  // not configured
  EXPECT_FALSE(banner->animating());
  EXPECT_EQ(banner->labelNick()->text(), "");
  banner->setWithNick("alice", 10, 30, false, false);  // grade 5 with ten: style 3
  EXPECT_TRUE(banner->animating());
  banner->stopAnimation();
  EXPECT_FALSE(banner->animating());
  EXPECT_FALSE(banner->full_animating());
  runFor(KNChannelSendTicketView::kStopDuration);
  EXPECT_TRUE(banner->isHidden());
}

TEST_F(TicketBannerTest, InFullScreenTheBannerTravelsAlongTheTurnedScreen) {
  const float h = platform::Screen::mainScreen().applicationFrame().height();
  const float halfLength = KNChannelSendTicketView::kWidth / 2;  // turned a quarter, it runs up and down
  // Turned left: from below the screen up through its middle and out above it.
  banner->setWithNick("alice", 66, 20, true, true);
  EXPECT_GT(banner->fullOriginFrame().midY() - halfLength, h);
  runFor(KNChannelSendTicketView::kSlideDuration);
  // The turned banner takes the frame it is given as its bounding box; its strip, turned, runs its whole
  // length down the middle of the screen.
  EXPECT_EQ(banner->frame(), banner->fullMiddleFrame());
  const platform::Rect strip =
      banner->imageBackground()->convertRectToView(banner->imageBackground()->bounds(), banner->superview());
  EXPECT_FLOAT_EQ(strip.width(), KNChannelSendTicketView::kHeight);
  EXPECT_FLOAT_EQ(strip.height(), KNChannelSendTicketView::kWidth);
  EXPECT_FLOAT_EQ(strip.midY(), h / 2);
  shot("full-screen-left");
  runFor(2.5 + KNChannelSendTicketView::kSlideDuration);  // 66 roses: style 3
  EXPECT_LT(banner->frame().maxY(), 0);
  EXPECT_FALSE(banner->animating());

  // Turned right: from above down through the middle and out below.
  banner->setWithNick("alice", 66, 20, true, false);
  EXPECT_LT(banner->fullOriginFrame().midY(), 0);
  EXPECT_LT(banner->fullOriginFrame().midY(), banner->fullMiddleFrame().midY());
  runFor(KNChannelSendTicketView::kSlideDuration);
  EXPECT_GT(banner->frame().midY(), 0);
  EXPECT_LT(banner->frame().midY(), h);
  runFor(2.5 + KNChannelSendTicketView::kSlideDuration);
  EXPECT_GT(banner->frame().minY(), h);
  EXPECT_TRUE(banner->isHidden());
}

}  // namespace
}  // namespace chanuitest
