/*
 * Checks the navigation bar, its button items and the title views by comparing exact frames and
 * recorded drawing operations. The layout tests build a view, force its layout and read back
 * frames; the drawing tests pass a recording context to drawRect, so the order and count of
 * operations matter as well as their rectangles. The last test goes further: it drives the status
 * title through login notifications, then places it on a real navigation controller and taps its
 * button.
 */
#include "ui/shell/navigation/Kivo2NavigationBar.h"

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "service/types/account/AuthNotifications.h"
#include "testing/screen/ScreenTest.h"
#include "ui/shell/navigation/Kivo2NavigationController.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"

namespace {

using platform::Rect;
using RecOp = platform::RecordingGraphicsContext;

class Kivo2NavigationBarTest : public kivotest::ScreenTest {};

// The size of the caller's view going in, and the frames expected for the item and for that view
// after layout. The view keeps its own size in these cases, even where the item is capped below
// it.
struct ItemCase {
  float viewWidth, viewHeight;
  Rect item;
  Rect view;
};

TEST_F(Kivo2NavigationBarTest, ItemGrowsToItsViewAndCentresIt) {
  // The item takes the view's width plus 4, held between 40 and 80, and a height between 38 and
  // 44. The view is then centred: 20 × 20 lands at (40 - 20) / 2 = 10 and (38 - 20) / 2 = 9. An
  // oversized view differs by axis: 100 wide stays at x 0, while 60 high goes to y (44 - 60) / 2 =
  // -8.
  const ItemCase cases[] = {
      {100, 30, Rect(0, 0, 80, 38), Rect(0, 4, 100, 30)},  // wider than 80 - 4: capped at 80
      {20, 20, Rect(0, 0, 40, 38), Rect(10, 9, 20, 20)},   // small: the item keeps its 40 points
      {45, 44, Rect(0, 0, 49, 44), Rect(2, 0, 45, 44)},    // the back button
      {30, 60, Rect(0, 0, 40, 44), Rect(5, -8, 30, 60)},   // taller than 44: capped at 44
  };
  for (const auto& c : cases) {
    auto view = std::make_shared<platform::View>(Rect(0, 0, c.viewWidth, c.viewHeight));
    auto item = Kivo2NavigationBarButtonItem::barButtonItemWithView(view);
    item->itemView().layoutIfNeeded();
    EXPECT_EQ(c.item, item->itemView().frame()) << c.viewWidth << "x" << c.viewHeight;
    EXPECT_EQ(c.view, view->frame()) << c.viewWidth << "x" << c.viewHeight;
    EXPECT_EQ(view.get(), item->itemView().subviews().front().get());
  }
}

TEST_F(Kivo2NavigationBarTest, NewViewResetsTheItemAndReplacesTheOld) {
  auto wide = std::make_shared<platform::View>(Rect(0, 0, 70, 30));
  auto narrow = std::make_shared<platform::View>(Rect(0, 0, 20, 20));
  Kivo2NavigationBarButtonItem item(wide);
  // 70 plus the 4 points of margin. The later drop to 40 shows that the item is measured afresh
  // for a new view and does not merely grow.
  EXPECT_EQ(74, item.itemView().frame().width());
  item.setInternalView(narrow);
  EXPECT_EQ(nullptr, wide->superview());
  EXPECT_EQ(Rect(0, 0, 40, 38), item.itemView().frame());
  EXPECT_EQ(narrow, item.internalView());
}

TEST_F(Kivo2NavigationBarTest, DividerFollowsItsStyle) {
  auto item = Kivo2NavigationBarButtonItem::barButtonItemWithView(
      std::make_shared<platform::View>(Rect(0, 0, 20, 20)), Kivo2BarItemDividerRight);
  auto& view = item->itemView();
  view.layoutIfNeeded();
  ASSERT_NE(nullptr, view.dividerImageView());
  // For an item of 40 × 38 the line is 1 wide and leaves 2 points free above and below, so 38 - 4
  // = 34 high. The right divider starts at 40 - 2 = 38, the left one at 2.
  EXPECT_EQ(Rect(38, 2, 1, 34), view.dividerImageView()->frame());
  EXPECT_NE(nullptr, view.dividerImageView()->image());
  item->setDividerStyle(Kivo2BarItemDividerLeft);
  view.layoutIfNeeded();
  EXPECT_EQ(Rect(2, 2, 1, 34), view.dividerImageView()->frame());
  // The caller's view plus one divider: changing sides must not leave the earlier line behind.
  EXPECT_EQ(2u, view.subviews().size()) << "one divider at most";
  item->setDividerStyle(Kivo2BarItemDividerNone);
  view.layoutIfNeeded();
  EXPECT_EQ(nullptr, view.dividerImageView());
  EXPECT_EQ(1u, view.subviews().size());
}

TEST_F(Kivo2NavigationBarTest, BarDrawsItsPictureAndTheBottomLineWhereAsked) {
  Kivo2NavigationBar bar;
  bar.setFrame(Rect(0, 0, 320, 44));
  ASSERT_NE(nullptr, bar.backgroundImage.value());
  EXPECT_TRUE(bar.clipsToBounds());
  RecOp all;
  bar.drawRect(all, bar.bounds());
  ASSERT_EQ(2u, all.operations().size());
  EXPECT_EQ(RecOp::Kind::Image, all.operations()[0].kind);
  EXPECT_EQ(Rect(0, 0, 320, 44), all.operations()[0].rect);
  EXPECT_EQ(RecOp::Kind::FillRect, all.operations()[1].kind);
  // The grey line fills the last point of the bar, 44 - 1 = 43, and comes after the picture so
  // that it lies on top.
  EXPECT_EQ(Rect(0, 43, 320, 1), all.operations()[1].rect);
  EXPECT_FLOAT_EQ(190.0f / 255.0f, all.operations()[1].color.red);
  EXPECT_FLOAT_EQ(1, all.operations()[1].color.alpha);
  RecOp top;
  // This rectangle ends at y 20 and does not reach the line at y 43, so the picture is the sole
  // operation.
  bar.drawRect(top, Rect(0, 0, 320, 20));
  EXPECT_EQ(1u, top.operations().size());
}

TEST_F(Kivo2NavigationBarTest, TitleViewPlacesTitleAndSubtitle) {
  auto view = Kivo2NavigationTitleView::titleViewWithTitle("频道");
  EXPECT_EQ(Rect(0, 0, 200, 36), view->frame());
  RecOp alone;
  view->drawRect(alone, view->bounds());
  ASSERT_EQ(1u, alone.texts().size());
  const auto& title = alone.operations().back();
  // Without a subtitle the 18 point title is centred in the 36 point view: (36 - 18) / 2 = 9.
  EXPECT_EQ(Rect(10, 9, 180, 18), title.rect);
  EXPECT_EQ(17, title.font.pointSize);

  view->setSubTitle("在线");
  RecOp both;
  view->drawRect(both, view->bounds());
  // The texts are picked out by kind because a drawing may record other operations too; their
  // order still tells title from subtitle.
  std::vector<RecOp::Operation> texts;
  for (auto& op : both.operations())
    if (op.kind == RecOp::Kind::Text) texts.push_back(op);
  ASSERT_EQ(2u, texts.size());
  EXPECT_EQ(Rect(10, 2, 180, 18), texts[0].rect) << "the title moves up by 7 points";
  EXPECT_EQ(Rect(10, 23, 180, 10), texts[1].rect);
  EXPECT_EQ(10, texts[1].font.pointSize);
  EXPECT_FLOAT_EQ(0.5f, texts[1].color.red);
}

TEST_F(Kivo2NavigationBarTest, SettingTheSameTitleDoesNotRedraw) {
  Kivo2NavigationTitleView view("A", "b");
  RecOp context;
  // Drawing once clears the initial need to display. Without it the checks after setting equal
  // texts could not tell a new request from the first one.
  view.drawHierarchy(context);
  ASSERT_FALSE(view.needsDisplay());
  view.setTitle("A");
  view.setSubTitle("b");
  EXPECT_FALSE(view.needsDisplay());
  view.setTitle("B");
  EXPECT_TRUE(view.needsDisplay());
}

TEST_F(Kivo2NavigationBarTest, OnlineStatusNamesOtherClientsButTypeOne) {
  // Builds a client with the two fields that the status text depends on here.
  auto client = [](uint32_t type, const std::string& text) {
    auto c = std::make_shared<ImClientInfo>();
    c->setClientType(type);
    c->setDescription(text);
    return c;
  };
  EXPECT_EQ("iPhone+iPad登录",
            Kivo2NavigationTitleWithOnlineStatusView::onlineStatusText({client(1, "PC"), client(2, "iPad")}));
  // A client of type 1 adds nothing, so a list holding just that one reads the same as an empty
  // list.
  EXPECT_EQ("iPhone登录", Kivo2NavigationTitleWithOnlineStatusView::onlineStatusText({client(1, "PC")}));
  EXPECT_EQ("iPhone登录", Kivo2NavigationTitleWithOnlineStatusView::onlineStatusText({}));
}

TEST_F(Kivo2NavigationBarTest, OnlineStatusFollowsTheLoginState) {
  const std::string signingIn = platform::Bundle::mainBundle().localizedStringForKey("logging", "");
  const std::string online = platform::Bundle::mainBundle().localizedStringForKey("iphone_online", "");
  ASSERT_FALSE(signingIn.empty());
  ASSERT_FALSE(online.empty());
  auto status = std::make_shared<Kivo2NavigationTitleWithOnlineStatusView>("消息");
  EXPECT_EQ(signingIn, status->subTitle());
  // Until a logged-in notification arrives the view counts as signing in, and the button stays
  // disabled. It is centred in the 200 point title view: (200 - 80) / 2 = 60.
  EXPECT_FALSE(status->loginManagerButton()->isEnabled());
  EXPECT_EQ(Rect(60, 0, 80, 36), status->loginManagerButton()->frame());

  // The new state travels in the notification's dictionary. The checks right after each post rely
  // on observers having run by the time post returns.
  auto post = [](bool loggedIn) {
    platform::Value::Dictionary info;
    info[kLoginStateLoggedinKey] = platform::Value(loggedIn);
    platform::NotificationCenter::defaultCenter().post(kLoginStateNotification, nullptr, platform::Value(info));
  };
  post(true);
  EXPECT_EQ(online, status->subTitle());
  EXPECT_TRUE(status->loginManagerButton()->isEnabled());

  // On a screen's bar: the button opens the terminal-management screen once that screen is installed.
  auto screen = std::make_shared<platform::ViewController>();
  screen->navigationItem().titleView = status;
  show(std::make_shared<Kivo2NavigationController>(screen));
  screenshot("title-with-status");
  // With no opener installed the tap must still reach the button, and it leaves just a log line.
  // The same tap after setLoginManagerOpener runs the callback once.
  ASSERT_TRUE(driver.tap(status->loginManagerButton())) << driver.lastError();
  EXPECT_TRUE(logged("LoginManageViewController is not built"));
  int opened = 0;
  Kivo2NavigationTitleWithOnlineStatusView::setLoginManagerOpener([&] { ++opened; });
  ASSERT_TRUE(driver.tap(status->loginManagerButton())) << driver.lastError();
  EXPECT_EQ(1, opened);

  // Losing the login must undo both effects of the earlier post, the text and the enabled button.
  post(false);
  EXPECT_EQ(signingIn, status->subTitle());
  EXPECT_FALSE(status->loginManagerButton()->isEnabled());
}

}  // namespace
