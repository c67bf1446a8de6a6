// The room's gifts in an entertainment channel joined at the loopback front end, over the application's own
// entertainment model: the gift picker opened by the input bar and closed by its catcher, a gift sent to the
// first queued user with the service's answer told in an alert, a deduction confirmed through its alert,
// received large gifts played in the two banners while the room is on screen, the activity strip pushing
// the chat table down, and the flower's flight.
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/types/channel/PropsGiftInfo.h"
#include "service/shop/ConsumeInfo.h"
#include "service/shop/EntRecords.h"
#include "service/shop/PaymentConfirm.h"
#include "testing/support/channelui/ChannelEntScreenSupport.h"
#include "testing/support/channelui/ChannelRoomTestSupport.h"
#include "ui/channel/ChannelGiftViewController.h"
#include "ui/channel/ChannelInputViewController.h"
#include "ui/channel/ChannelMicqueueViewController.h"
#include "ui/channel/EntActivityViewController.h"
#include "ui/channel/KNChannelSendTicketView.h"
#include "ui/shell/AlertView.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"

namespace chanuitest {
namespace {

// The application delegate's part: online, and whether the user counts as a guest.
class Navigator : public ShellNavigator {
 public:
  void showFriendOrStrangerInfoByUid(uint32_t) override {}
  bool isOnline(bool) override { return true; }
  bool isGuest() override { return guest; }
  bool guest = false;
};

class RoomGiftsTest : public EntPeersTest<RoomScreenTest> {
 protected:
  void SetUp() override {
    EntPeersTest::SetUp();
    ShellNavigator::setCurrent(&navigator);
    kivotest::PeerChannelUser bob;
    bob.uid = kBob;
    bob.nickname = "bob";
    bob.sid = kTop;
    bob.subsid = kLobby;
    channels->addUser(bob);
    http.respond("/act/main.html",
                 kivotest::HttpResponse::text(200, "<html><body>Activity</body></html>", "text/html"));
  }
  void TearDown() override {
    ShellNavigator::setCurrent(nullptr);
    EntPeersTest::TearDown();
  }

  EntModel& ent() { return *AppModel::sharedObject().entModel(); }

  // The user signs in, the room is on screen, then the entertainment channel is joined, with Bob first in the speaker queue.
  void enterGiftRoom() {
    prepareEntertainmentLobby();
    ASSERT_NO_FATAL_FAILURE(loginAlice());
    ASSERT_NO_FATAL_FAILURE(openRoom());
    ASSERT_NO_FATAL_FAILURE(joinHall());
    ASSERT_NO_FATAL_FAILURE(loadEntertainment(ent()));
    step(0.5);
    ASSERT_NO_FATAL_FAILURE(setLobbyStyle(ChannelViewController::kStyleMicqueue));
    ASSERT_NO_FATAL_FAILURE(pushQueue({kBob}));
    ASSERT_TRUE(runUntil([&] { return channel().getUserInfo(kBob) != nullptr; }));
    driver.settle(kSettle);
  }

  platform::Rect app() const { return platform::Screen::mainScreen().applicationFrame(); }
  bool pickerOpen() const {
    return screen->channelGiftViewController &&
           app().contains(screen->channelGiftViewController->view()->center());
  }
  // The topmost alert on screen, after the main queue has run.
  platform::AlertView* topAlert() {
    driver.settle(kSettle);
    const auto shown = platform::AlertView::visibleAlerts();
    return shown.empty() ? nullptr : shown.back();
  }
  void dismissAlerts() {
    for (auto* a : platform::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(0, false);
    driver.settle(kSettle);
  }
  std::vector<kivotest::EntGiftRequest> giftRequests() const {
    std::vector<kivotest::EntGiftRequest> out;
    for (const auto& r : service->received())
      if (r.kind == 101)
        if (auto g = kivotest::EntertainmentService::readGiftRequest(r.payload)) out.push_back(*g);
    return out;
  }
  size_t confirmations() const {
    size_t n = 0;
    for (const auto& r : service->received()) n += r.kind == 101 && r.minType == ent::kMoneyConfirmResMinType;
    return n;
  }
  std::shared_ptr<PropsGiftInfo> gift(uint32_t from, const std::string& nick, uint32_t count) {
    auto g = std::make_shared<PropsGiftInfo>();
    g->giftType = 20;
    g->count = count;
    g->fromUid = from;
    g->fromNickName = nick;
    g->toUid = kBob;
    return g;
  }

  Navigator navigator;
};

TEST_F(RoomGiftsTest, TheGiftButtonOpensThePickerAndTheCatcherOrTheButtonClosesIt) {
  ASSERT_NO_FATAL_FAILURE(enterGiftRoom());
  // The bar's gift action (its button stays hidden while the channel's gift application is off).
  auto* giftButton = screen->inputButtonViewController->giftButton.get();
  screen->inputButtonViewController->giftButtonPressed();
  step(0.4);
  ASSERT_TRUE(pickerOpen());
  const auto pane = screen->channelGiftViewController->view();
  EXPECT_EQ(pane->frame(), platform::Rect(0, app().height() - 265, 320, 265));
  ASSERT_NE(screen->hideGiftViewButton(), nullptr);
  EXPECT_EQ(screen->hideGiftViewButton()->frame(), platform::Rect(0, 0, app().width(), app().height()));
  // Above its catcher.
  const auto& order = screen->channelView->subviews();
  const auto at = [&](const platform::View* v) {
    return std::find_if(order.begin(), order.end(), [&](const auto& s) { return s.get() == v; }) - order.begin();
  };
  EXPECT_GT(at(pane.get()), at(screen->hideGiftViewButton().get()));

  // A tap beside the picker closes it back below the screen.
  ASSERT_TRUE(driver.tapAt(platform::Point{160, 100})) << driver.lastError();
  step(0.4);
  EXPECT_FALSE(pickerOpen());
  EXPECT_EQ(screen->hideGiftViewButton(), nullptr);
  EXPECT_EQ(pane->frame(), platform::Rect(0, app().height(), 320, 265));

  // A guest cannot open it; opened again it is the same picker, and the gift button closes it even for a
  // guest.
  navigator.guest = true;
  screen->giftButtonPressed();
  step(0.4);
  EXPECT_FALSE(pickerOpen());
  navigator.guest = false;
  screen->giftButtonPressed();
  step(0.4);
  ASSERT_TRUE(pickerOpen());
  EXPECT_EQ(screen->channelGiftViewController->view(), pane);
  navigator.guest = true;
  screen->giftButtonPressed();
  step(0.4);
  EXPECT_FALSE(pickerOpen());
  navigator.guest = false;

  // Gifts withdrawn from the channel hide the button and close the picker.
  screen->giftButtonPressed();
  step(0.4);
  platform::NotificationCenter::defaultCenter().post(kChannelGiftRemovedNotification, nullptr);
  step(0.4);
  EXPECT_TRUE(giftButton->isHidden());
  EXPECT_FALSE(pickerOpen());
}

TEST_F(RoomGiftsTest, TheOpenPickerDrawsItsCountAndSendButtonsWhollyInsideItsFrame) {
  ASSERT_NO_FATAL_FAILURE(enterGiftRoom());
  screen->giftButtonPressed();
  step(0.4);
  ASSERT_TRUE(pickerOpen());
  platform::View* pane = screen->channelGiftViewController->view().get();
  const platform::Rect panel = pane->convertRectToView(pane->bounds(), nullptr);
  auto picture = platform::renderScreen(1);
  ASSERT_NE(picture, nullptr);
  // Down a column through each button, the last row drawn in the button's colour lies above the panel's
  // bottom edge, and below it the panel's own white shows again.
  for (const char* label : {"GiftCount", "GiftSend"}) {
    platform::View* button = driver.findByAccessibilityLabel(label, pane);
    ASSERT_NE(button, nullptr) << label;
    const platform::Rect b = button->convertRectToView(button->bounds(), nullptr);
    const int x = static_cast<int>(b.minX()) + 8;
    const uint32_t colour = picture->pixelAt(x, static_cast<int>(b.minY()) + 4);
    int lastRow = -1;
    for (int y = static_cast<int>(panel.minY()); y < static_cast<int>(panel.maxY()); ++y)
      if (picture->pixelAt(x, y) == colour) lastRow = y;
    EXPECT_LE(lastRow + 1, static_cast<int>(panel.maxY()) - 2) << label;
    EXPECT_EQ(picture->pixelAt(x, static_cast<int>(panel.maxY()) - 1) & 0xFFFFFF, 0xFFFFFFu) << label;
  }
}

TEST_F(RoomGiftsTest, AGiftGoesToTheFirstQueuedUserAndTheAnswerIsToldByItsCode) {
  ASSERT_NO_FATAL_FAILURE(enterGiftRoom());
  const struct {
    uint16_t code;
    std::optional<std::pair<int, int>> votes;
    const char* message;  // nullptr: no alert
  } cases[] = {
      {0, std::nullopt, nullptr},
      {7, std::nullopt, nullptr},
      {1, std::nullopt, "你的账户余额不足，请充值后再赠送"},
      {2, std::nullopt, "礼物不能送给自己"},
      {9, std::make_pair(3, 2), "本轮投票超过限制，你已经投了3张，还可以再投2张"},
      {13, std::nullopt, "本轮投票已结束"},
  };
  size_t sent = 0;
  // The answers the model tells, each once the service's answer has come.
  struct Answers {
    Answers() {
      platform::NotificationCenter::defaultCenter().addObserver(
          this, kSendGiftResultNotification, [this](const platform::Notification&) { ++count; });
    }
    ~Answers() { platform::NotificationCenter::defaultCenter().removeObserver(this); }
    size_t count = 0;
  } answers;
  for (const auto& c : cases) {
    service->setGiftResult(c.code, c.votes);
    screen->giftButtonPressed();
    driver.settle(kSettle);
    ent().setSendGiftType(20);
    ent().setSendGiftCount(5);
    screen->channelGiftViewController->sendGiftPressed();
    ASSERT_TRUE(runUntil([&] { return giftRequests().size() == sent + 1; })) << c.code;
    ++sent;
    const auto request = giftRequests().back();
    EXPECT_EQ(request.toUid, kBob);
    EXPECT_EQ(request.toNickName, "bob");
    EXPECT_EQ(request.giftType, 20u);
    EXPECT_EQ(request.count, 5u);
    EXPECT_FALSE(pickerOpen()) << c.code;
    ASSERT_TRUE(runUntil([&] { return answers.count == sent; })) << c.code;
    step(0.3);
    auto* alert = topAlert();
    if (!c.message) {
      EXPECT_EQ(alert, nullptr) << c.code;
      continue;
    }
    ASSERT_NE(alert, nullptr) << c.code;
    EXPECT_EQ(alert->title(), "赠送礼物");
    EXPECT_EQ(alert->message(), c.message);
    if (c.code == 1) {
      EXPECT_EQ(alert->buttonTitleAtIndex(1), "充值");
      EXPECT_EQ(dynamic_cast<AlertView*>(alert)->iTag(), ChannelViewController::kNoEnoughMoneyAlertTag);
    }
    if (c.code == 13) shot("gift-result");
    dismissAlerts();
  }
}

TEST_F(RoomGiftsTest, NothingChosenOrAnEmptyQueueIsToldAndNothingIsSent) {
  ASSERT_NO_FATAL_FAILURE(enterGiftRoom());
  screen->sendGiftWithType(-1, 1);
  auto* alert = topAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "礼物赠送");
  EXPECT_EQ(alert->message(), "你还没有选择礼物");
  EXPECT_EQ(screen->alertView().get(), alert);
  dismissAlerts();

  pushQueue({});
  screen->sendGiftWithType(20, 1);
  alert = topAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), "当前麦序为空");
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
  dismissAlerts();
  step(0.3);
  EXPECT_TRUE(giftRequests().empty());

  // A payment confirmation refused for want of money tells the same as the gift's answer.
  platform::Value::Dictionary answer;
  answer["code"] = platform::Value(-32);
  platform::NotificationCenter::defaultCenter().post(kPaymentConfirmResultNotificationName, nullptr,
                                                     platform::Value(std::move(answer)));
  alert = topAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), "你的账户余额不足，请充值后再赠送");
}

TEST_F(RoomGiftsTest, ADeductionIsConfirmedThroughItsAlertAndNoSendsNothing) {
  ASSERT_NO_FATAL_FAILURE(enterGiftRoom());
  const struct {
    const char* button;
    size_t answers;
  } cases[] = {{"否", 0}, {"是", 1}, {"是，以后不再提醒", 2}};
  for (const auto& c : cases) {
    ASSERT_TRUE(service->pushDeductionRequest("order-1", kAliceUid, "扣除10金币", "", "data"));
    ASSERT_TRUE(runUntil([&] { return screen->confirmInfo() != nullptr && topAlert() != nullptr; }));
    auto* alert = topAlert();
    EXPECT_EQ(alert->title(), "支付确认");
    EXPECT_EQ(alert->message(), "扣除10金币");
    EXPECT_EQ(dynamic_cast<AlertView*>(alert)->iTag(), ChannelViewController::kConsumeConfirmAlertTag);
    int index = -1;
    for (int i = 0; i < alert->numberOfButtons(); ++i)
      if (alert->buttonTitleAtIndex(i) == c.button) index = i;
    ASSERT_GE(index, 0) << c.button;
    ASSERT_TRUE(alert->clickButtonAtIndex(index));
    step(0.3);
    ASSERT_TRUE(runUntil([&] { return confirmations() == c.answers; })) << c.button;
    driver.settle(kSettle);
  }
  runUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(confirmations(), 2u);
}

TEST_F(RoomGiftsTest, LargeGiftsPlayInTheBannersOwnFirstWhileTheRoomIsOnScreen) {
  ASSERT_NO_FATAL_FAILURE(enterGiftRoom());
  ASSERT_NE(screen->giftFlashTimer(), nullptr);
  ASSERT_NE(screen->knChannelSendTicketViewUp, nullptr);
  ASSERT_NE(screen->knChannelSendTicketViewDown, nullptr);
  const float h = app().height();
  EXPECT_EQ(screen->knChannelSendTicketViewUp->frame(), platform::Rect(320, (h - 240) * 0.25f + 240 - 25, 320, 70));
  EXPECT_EQ(screen->knChannelSendTicketViewDown->frame(), platform::Rect(320, (h - 240) * 0.5f + 240 - 30, 320, 70));

  // Counts of 10 and more are queued, the user's own at the head; 9 is not.
  screen->micqueueViewController->view()->setHidden(true);
  screen->stopGiftFlash();
  ASSERT_TRUE(video().pushPropsGifts(std::nullopt, {{20, 10, kBob, kAliceUid, "bob", "alice"},
                                                    {20, 9, kBob, kAliceUid, "bob", "alice"},
                                                    {20, 66, kAliceUid, kBob, "alice", "bob"}}));
  ASSERT_TRUE(runUntil([&] { return screen->ticketWillSend().size() == 2; }));
  step(0.2);
  ASSERT_EQ(screen->ticketWillSend().size(), 2u);
  EXPECT_EQ(screen->ticketWillSend()[0]->fromUid, kAliceUid);
  EXPECT_EQ(screen->ticketWillSend()[1]->count, 10u);

  // Started again, one tick plays each in a banner of its own.
  screen->initGiftFlash();
  step(0.25);
  EXPECT_TRUE(screen->ticketWillSend().empty());
  EXPECT_TRUE(screen->knChannelSendTicketViewUp->animating());
  EXPECT_TRUE(screen->knChannelSendTicketViewDown->animating());
  EXPECT_EQ(screen->knChannelSendTicketViewUp->labelNick()->text(), "alice");
  EXPECT_EQ(screen->knChannelSendTicketViewDown->labelNick()->text(), "bob");
  // A third waits while both play; the picker opened over them is what the screenshot shows.
  screen->onReceiveChannelGift(platform::Value(platform::Value::Dictionary{
      {kGiftEventKey, platform::Value(std::static_pointer_cast<platform::Object>(gift(kCarol, "carol", 188)))}}));
  step(0.2);
  EXPECT_EQ(screen->ticketWillSend().size(), 1u);
  screen->showGiftView();
  shot("gift-picker-and-banner");
  // Under the open picker the waiting gift is dropped unseen.
  step(0.2);
  EXPECT_TRUE(screen->ticketWillSend().empty());
  screen->hideGiftView();
  driver.settle(kSettle);

  // Under the open speaker queue as well.
  screen->onMicqueueSwitch();
  ASSERT_FALSE(screen->micqueueViewController->view()->isHidden());
  step(3.0);  // both banners end their runs
  screen->onReceiveChannelGift(platform::Value(platform::Value::Dictionary{
      {kGiftEventKey, platform::Value(std::static_pointer_cast<platform::Object>(gift(kCarol, "carol", 20)))}}));
  step(0.2);
  EXPECT_TRUE(screen->ticketWillSend().empty());
  EXPECT_FALSE(screen->knChannelSendTicketViewUp->animating());

  // Covered by another screen the banners stop; back on screen they run again.
  navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
  driver.settle(kSettle);
  EXPECT_EQ(screen->giftFlashTimer(), nullptr);
  navigation->popViewControllerAnimated(false);
  driver.settle(kSettle);
  EXPECT_NE(screen->giftFlashTimer(), nullptr);
}

TEST_F(RoomGiftsTest, TheActivityStripTakesItsMeasuredHeightAndTheChatTableMovesBelowIt) {
  const std::string page = url("/act/main.html");
  service->setActivity(1, page, page, "1");
  platform::ScriptHost::shared().setAnswer(page, EntActivityViewController::kHeightScript, "120");
  ASSERT_NO_FATAL_FAILURE(enterGiftRoom());
  ASSERT_TRUE(runUntil([&] { return screen->entActivityViewController != nullptr; }));
  auto strip = screen->entActivityViewController;
  ASSERT_TRUE(runUntil([&] {
    driver.settle(0.05);
    return strip->view()->frame().size.height == 120;
  }));
  driver.settle(kSettle);
  const float bar = screen->inputButtonViewController->view()->frame().size.height;
  EXPECT_FLOAT_EQ(strip->view()->frame().origin.y, 240);
  EXPECT_EQ(screen->channelTextTableView->frame(), platform::Rect(0, 360, app().width(), app().height() - 360 - bar));
  EXPECT_FLOAT_EQ(screen->channelTextOrginY(), 360);
  shot("activity");

  // A text from the page is told in an alert.
  strip->delegate()->showActContent("今日任务完成");
  auto* alert = topAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), "今日任务完成");
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "知道了");
  dismissAlerts();

  // The activity ends: the strip goes and the chat table returns below the video area.
  platform::NotificationCenter::defaultCenter().post(kEntActivityRemovedNotification, nullptr);
  driver.settle(kSettle);
  EXPECT_EQ(screen->entActivityViewController, nullptr);
  EXPECT_EQ(strip->view()->superview(), nullptr);
  EXPECT_EQ(screen->channelTextTableView->frame(), platform::Rect(0, 240, app().width(), app().height() - 240 - bar));

  // A strip of a new activity goes with a change of sub-channel, even one that fails.
  platform::NotificationCenter::defaultCenter().post(kEntActivityEnabledNotification, nullptr);
  ASSERT_NE(screen->entActivityViewController, nullptr);
  EXPECT_EQ(screen->entActivityViewController->view()->frame(), platform::Rect(0, 240, 320, 0));
  ASSERT_EQ(ChannelModel::kChangeStarted, channel().changeSubChannel(kLocked, "9999"));
  ASSERT_TRUE(runUntil([&] { return screen->entActivityViewController == nullptr; }));
  EXPECT_EQ(channel().sid(), kLobby);
}

TEST_F(RoomGiftsTest, ASentFlowerFliesToTheMiddleAndSettlesSmallByTheSpeaker) {
  ASSERT_NO_FATAL_FAILURE(enterGiftRoom());
  ASSERT_TRUE(room().pushFlowerChannelConfig(kLobby, true));
  ASSERT_TRUE(room().pushFlowerConfig(1, 100, 5));
  ASSERT_TRUE(runUntil([&] { return channel().flowerAppEnabled() && channel().flowerCount() >= 1; }));
  // A guest sends nothing.
  navigator.guest = true;
  screen->flowerButtonPressed();
  EXPECT_EQ(screen->flowerViewInCenter, nullptr);
  navigator.guest = false;

  screen->flowerButtonPressed();
  auto flying = screen->flowerViewInCenter;
  ASSERT_NE(flying, nullptr);
  ASSERT_TRUE(runUntil([&] { return room().flowersReceived(kBob) == 1; }));
  const auto size = screen->channelView->frame().size;
  EXPECT_EQ(flying->frame(), platform::Rect((size.width - 70) / 2, (size.height - 70) / 2, 70, 70));
  step(0.7);
  driver.settle(kSettle);
  EXPECT_EQ(screen->flowerViewInCenter, nullptr);
  EXPECT_EQ(flying->superview(), nullptr);
  ASSERT_NE(screen->flowerViewToMikeBaby, nullptr);
  EXPECT_EQ(screen->flowerViewToMikeBaby->frame(), platform::Rect(60, 192, 16, 16));
  EXPECT_FLOAT_EQ(screen->flowerViewToMikeBaby->alpha(), 0.01f);

  // Without a ready flower the button does nothing visible.
  ASSERT_TRUE(runUntil([&] { return channel().flowerCount() < 1; }));
  screen->flowerButtonPressed();
  EXPECT_EQ(screen->flowerViewInCenter, nullptr);

  // The dragged flower: a bunch when several are ready, following the finger, then settling the same way.
  auto& center = platform::NotificationCenter::defaultCenter();
  using V = platform::Value;
  center.post(kChannelInputSendFlowerDragPosRefresh, nullptr, V(V::Array{V(30.0), V(300.0), V(3)}));
  ASSERT_NE(screen->flowerViewOnDrag, nullptr);
  EXPECT_EQ(screen->flowerViewOnDrag->image(), platform::imageNamed(ChannelViewController::kFlowerBunchImage));
  center.post(kChannelInputSendFlowerDragPosRefresh, nullptr, V(V::Array{V(40.0), V(280.0), V(1)}));
  EXPECT_EQ(screen->flowerViewOnDrag->frame(), platform::Rect(40, 280, 70, 70));
  EXPECT_EQ(screen->flowerViewOnDrag->image(), platform::imageNamed(ChannelViewController::kFlowerBunchImage));
  center.post(kChannelInputSendFlowerDragFlowerEnd, nullptr, V(V::Array{V(40.0), V(280.0), V(1)}));
  EXPECT_EQ(screen->flowerViewOnDrag->frame(), platform::Rect(60, 192, 16, 16));
  EXPECT_FLOAT_EQ(screen->flowerViewOnDrag->alpha(), 0.01f);

}

}  // namespace
}  // namespace chanuitest
