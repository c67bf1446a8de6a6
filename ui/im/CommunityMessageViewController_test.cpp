// The community message screen with alice signed in and notices pushed by the loopback IM service: oldest
// first with time lines, read on opening, deleted by a swipe, and rows as high as the laid-out cells.
#include "ui/im/CommunityMessageViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/graphics/Image.h"
#include "service/im/model/CommunityMessageModel.h"
#include "service/storage/community/CommunityMessage.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"
#include "ui/im/UIMsgCell.h"
#include "utils/date/DateUtils.h"

namespace {

std::string noticeBody(const std::string& message) {
  return "<platform>all</platform><from_version>0.0.1</from_version><title>News</title><content><message>" +
         message + "</message></content>";
}

class CommunityScreenTest : public immodeltest::ImModelTest {
 protected:
  void SetUp() override {
    ImModelTest::SetUp();
    community = &CommunityMessageModel::sharedObject();  // made at start, as the application does
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    signInAlice();
    ASSERT_TRUE(runUntil([&] { return community->messageArray().size() == 1; }));  // the welcome notice
  }
  void TearDown() override {
    driver.settle();
    screen.reset();
    navigation.reset();
    window.reset();
    ImModelTest::TearDown();
  }
  void open() {
    screen = std::make_shared<CommunityMessageViewController>();
    navigation = std::make_shared<platform::NavigationController>(screen);
    window->setRootViewController(navigation);
    driver.settle();
  }
  UIMsgCell* msgCell(int row) {
    auto* cell = screen->tableView()->cellForRowAtIndexPath({0, row});
    return cell ? dynamic_cast<UIMsgCell*>(cell->contentView()->viewWithTag(CommunityMessageViewController::kMsgCellTag))
                : nullptr;
  }
  void shot(const std::string& name) {
    driver.settle(0.1);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }

  CommunityMessageModel* community = nullptr;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<CommunityMessageViewController> screen;
  std::shared_ptr<platform::NavigationController> navigation;
  kivotest::ScreenDriver driver;
};

TEST_F(CommunityScreenTest, PushedNoticesShowOldestFirstAreReadOnOpeningAndASwipeDeletesOne) {
  ASSERT_TRUE(im->pushCommunityNotice(71, noticeBody("first notice")));
  ASSERT_TRUE(im->pushCommunityNotice(72, noticeBody("see [zqurl]http://kivo.example/news[/zqurl] today")));
  ASSERT_TRUE(runUntil([&] { return community->messageArray().size() == 3; }));
  ASSERT_GT(community->unReadMessageCount(), 0);

  open();
  EXPECT_EQ(screen->navigationItem().title, "手机Kivo团队");
  ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 3);
  ASSERT_TRUE(runUntil([&] { return community->unReadMessageCount() == 0; }));
  const auto list = community->messageArray();
  for (size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1]->time().value_or(0), list[i]->time().value_or(0));
  // The first row always has its time line (its time is long after 0); a row within a minute of the one
  // before has none.
  EXPECT_TRUE(screen->timeTextForRow(0));
  for (int row = 1; row < 3; ++row) {
    const bool apart = list[row]->time().value_or(0) - list[row - 1]->time().value_or(0) >= 60;
    EXPECT_EQ(screen->timeTextForRow(row).has_value(), apart) << row;
  }
  shot("community");

  // The row is as high as the cell laid out for showing it, plus the row spacing; the tags are not shown.
  driver.settle();
  ASSERT_TRUE(driver.scrollToRow(screen->tableView(), {0, 2}));
  auto* linked = msgCell(2);
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(screen->heightForRowAtIndexPath(*screen->tableView(), {0, 2}), linked->frame().height() + 20);
  ASSERT_FALSE(linked->mBubbleText().segments().empty());
  bool tagShown = false, linkShown = false;
  for (const auto& segment : linked->mBubbleText().segments()) {
    tagShown |= segment.kind == MarkupKind::Text && segment.text.find("[zqurl]") != std::string::npos;
    linkShown |= segment.kind == MarkupKind::CommunityLink && segment.value == "http://kivo.example/news";
  }
  EXPECT_FALSE(tagShown);
  EXPECT_TRUE(linkShown);

  // A swipe deletes one notice, from the list and from the store.
  auto* cell = screen->tableView()->cellForRowAtIndexPath({0, 1});
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(driver.drag(cell, -100, 0, 0.2, 5));
  ASSERT_TRUE(cell->showingDeleteConfirmation());
  ASSERT_TRUE(driver.tap(cell->deleteConfirmationButton())) << driver.lastError();
  driver.settle();
  EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 2);
  ASSERT_EQ(community->messageArray().size(), 2u);
  community->queryCommunityMessageList();
  ASSERT_TRUE(runUntil([&] { return community->messageArray().size() == 2; }));
}

// Each notice is a bubble of its own, read from the drawn screen: lighter than the list behind it, with an
// edge, its text inset from the bubble's edge, and the list showing between two notices.
TEST_F(CommunityScreenTest, EachNoticeIsDrawnAsABubbleWithItsTextInsideAndTheListBetween) {
  ASSERT_TRUE(im->pushCommunityNotice(74, noticeBody("the first of two notices sent together")));
  ASSERT_TRUE(im->pushCommunityNotice(75, noticeBody("and the second one")));
  ASSERT_TRUE(runUntil([&] { return community->messageArray().size() == 3; }));
  open();
  ASSERT_TRUE(driver.scrollToRow(screen->tableView(), {0, 2}));
  driver.settle();
  auto picture = platform::renderScreen(1);
  ASSERT_TRUE(picture);
  const auto luminance = [&](float x, float y) {
    const uint32_t p = picture->pixelAt(static_cast<int>(x), static_cast<int>(y));
    return (0.299f * ((p >> 16) & 0xFF) + 0.587f * ((p >> 8) & 0xFF) + 0.114f * (p & 0xFF)) / 255;
  };
  platform::Rect previous;
  for (int row = 1; row < 3; ++row) {
    UIMsgCell* cell = msgCell(row);
    ASSERT_NE(cell, nullptr) << row;
    RichTextView& bubble = cell->mBubbleText();
    const platform::Rect b = bubble.convertRectToView(bubble.bounds(), nullptr);
    const float background = luminance(b.minX() - 3, b.midY());
    EXPECT_GT(luminance(b.midX(), b.maxY() - 3), background + 0.02f) << row;  // the bubble's fill
    float edge = 1;
    for (float x = b.minX() - 1; x <= b.minX() + 1; ++x) edge = std::min(edge, luminance(x, b.midY()));
    EXPECT_LT(edge, background - 0.05f) << row;  // its edge
    // The text starts inside the bubble, well clear of the screen's edge.
    const auto first = bubble.frameOfSegment(0);
    ASSERT_TRUE(first) << row;
    EXPECT_GE(first->minX(), 8) << row;
    EXPECT_GE(first->minY(), 6) << row;
    EXPECT_GE(b.minX() + first->minX(), 13) << row;
    // The list shows between this notice and the one above.
    if (row == 2) {
      ASSERT_GT(b.minY(), previous.maxY() + 4);
      EXPECT_LT(luminance(b.midX(), (previous.maxY() + b.minY()) / 2), luminance(b.midX(), b.maxY() - 3) - 0.02f);
    }
    previous = b;
  }
  shot("bubbles");
}

// A picture inside a notice stands on a line of its own: the words before it and after it are whole lines.
TEST_F(CommunityScreenTest, APictureStandsOnALineOfItsOwnBetweenTheWordsAroundIt) {
  ASSERT_TRUE(im->pushCommunityNotice(76, noticeBody("see our stage [zqimg]http://h.kv/n.png[/zqimg] tonight")));
  ASSERT_TRUE(runUntil([&] { return community->messageArray().size() == 2; }));
  open();
  ASSERT_TRUE(driver.scrollToRow(screen->tableView(), {0, 1}));
  UIMsgCell* cell = msgCell(1);
  ASSERT_NE(cell, nullptr);
  const auto& runs = cell->mBubbleText().layoutResult().runs;
  std::optional<platform::Rect> picture;
  for (const auto& run : runs)
    if (run.isBox) picture = run.frame;
  ASSERT_TRUE(picture);
  bool before = false, after = false;
  for (const auto& run : runs) {
    if (run.isBox || run.text.find_first_not_of(" \n") == std::string::npos) continue;
    before |= run.text.find("stage") != std::string::npos && run.frame.maxY() <= picture->minY();
    after |= run.text.find("tonight") != std::string::npos && run.frame.minY() >= picture->maxY();
  }
  EXPECT_TRUE(before);
  EXPECT_TRUE(after);
  EXPECT_EQ(screen->heightForRowAtIndexPath(*screen->tableView(), {0, 1}), cell->frame().height() + 20);
}

// The times of an open screen are drawn again when the list changes or the screen appears again, never
// by the clock alone: a minute later the open screen still reads what it read when it was drawn.
TEST_F(CommunityScreenTest, TimesAreDrawnAgainOnANewNoticeAndOnAppearingNotAsTheClockMoves) {
  const int32_t sent = community->messageArray().at(0)->time().value_or(0);
  ASSERT_GE(sent, 60);
  clock().setNow(sent + 4);
  open();
  // Opening marks the notices read, and the list read again afterwards is drawn again: that is done first.
  ASSERT_TRUE(runUntil([&] { return community->unReadMessageCount() == 0; }));
  driver.settle();
  // Whether the first row draws the time text of now.
  const auto showsTimeOfNow = [&] {
    const auto texts = driver.screenText(msgCell(0));
    return std::find(texts.begin(), texts.end(), DateUtils::getDisplayTime(sent, false)) != texts.end();
  };
  const std::string fresh = DateUtils::getDisplayTime(sent, false);
  ASSERT_NE(msgCell(0), nullptr);
  EXPECT_TRUE(showsTimeOfNow()) << driver.screenTextJoined();

  clock().advanceSeconds(60);
  ASSERT_NE(DateUtils::getDisplayTime(sent, false), fresh);
  driver.settle();
  ASSERT_NE(msgCell(0), nullptr);
  EXPECT_EQ(msgCell(0)->mTimeText()->text(), fresh);

  ASSERT_TRUE(im->pushCommunityNotice(73, noticeBody("a minute later")));
  ASSERT_TRUE(runUntil([&] {
    return screen->tableView()->numberOfRowsInSection(0) == 2 && community->unReadMessageCount() == 0;
  }));
  driver.settle();
  ASSERT_NE(msgCell(0), nullptr);
  EXPECT_TRUE(showsTimeOfNow()) << driver.screenTextJoined();

  // Another screen on top and back: the appearance draws the times of the moved clock.
  clock().advanceSeconds(60);
  const std::string beforeCover = msgCell(0)->mTimeText()->text();
  ASSERT_NE(DateUtils::getDisplayTime(sent, false), beforeCover);
  navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
  driver.settle();
  navigation->popViewControllerAnimated(false);
  driver.settle();
  ASSERT_NE(msgCell(0), nullptr);
  EXPECT_TRUE(showsTimeOfNow()) << driver.screenTextJoined();
}

}  // namespace
