// The room screen pushed on a navigation stack while the hall is joined over the loopback front end: its
// layout chosen by the sub-channel's speaking style and chosen again on every change, the loading title
// before the channel is known, the speaker panel following the queue, the background fades, and the
// screen's deafness once its view is unloaded.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/Clock.h"
#include "platform/device/Application.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/types/channel/ChannelText.h"
#include "service/types/channel/PropsGiftInfo.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/support/channelui/ChannelRoomTestSupport.h"
#include "ui/channel/ChannelInputViewController.h"
#include "ui/channel/ChannelMicqueueViewController.h"
#include "ui/channel/ChannelSpeakerListViewController.h"
#include "ui/channel/ChannelSpeakerViewController.h"
#include "ui/channel/ChannelViewController.h"

namespace chanuitest {
namespace {

std::string L(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

TEST_F(RoomScreenTest, ARoomOpenedBeforeTheChannelIsKnownShowsTheLoadingTitleAndBuildsItsLayoutAtTheNextNotice) {
  loginAlice();
  openRoom();
  EXPECT_EQ(screen->titleLabel->text(), L("IsLoding"));
  EXPECT_TRUE(screen->channelUserCountLabel->isHidden());
  EXPECT_TRUE(screen->channelCountImg->isHidden());
  EXPECT_EQ(screen->currentSpeakerView, nullptr);
  EXPECT_EQ(screen->inputButtonViewController, nullptr);
  EXPECT_TRUE(screen->shouldHideNavigationBar());
  EXPECT_TRUE(screen->forbiddenRightSlidingBack());
  shot("loading");

  ui().joinChannel(kTop);
  ASSERT_TRUE(waitPosted(kSubChannelChangedNotification));
  ASSERT_TRUE(runUntil([&] { return channel().curChannelInfo() && channel().curChannelInfo()->detail(); }));
  driver.settle(kSettle);
  ASSERT_NE(screen->currentSpeakerView, nullptr);
  EXPECT_EQ(screen->titleLabel->text(), "Lobby");
  EXPECT_FALSE(screen->channelUserCountLabel->isHidden());
  EXPECT_EQ(screen->channelUserCountLabel->text(), std::to_string(channel().curChannelInfo()->count()));
  // Free talk with nobody speaking: the panel's status line, no speaker list rows, the free background.
  ASSERT_NE(screen->speakerListView, nullptr);
  EXPECT_FALSE(screen->currentSpeakerView->view()->isHidden());
  EXPECT_TRUE(screen->speakerListView->view()->isHidden());
  EXPECT_TRUE(statusShown());
  EXPECT_EQ(speakerStatus(), L("FreeChannelSpeak"));
  EXPECT_EQ(screen->currentBgUrl(), ChannelViewController::kFreeBackground);
  EXPECT_TRUE(showsPicture(ChannelViewController::kFreeBackground));
  // The input bar at the bottom and the chat table between the video area and the bar.
  ASSERT_NE(screen->inputButtonViewController, nullptr);
  const auto app = platform::Screen::mainScreen().applicationFrame();
  const auto bar = screen->inputButtonViewController->view()->frame();
  EXPECT_FLOAT_EQ(bar.origin.y + bar.size.height, app.height());
  EXPECT_EQ(screen->channelTextTableView->frame(),
            platform::Rect(0, ChannelViewController::kChatTop, app.width(), app.height() - 240 - bar.size.height));
  EXPECT_FLOAT_EQ(screen->channelTextOrginY(), 240);
  // The menu, the video group and the sleep mark stay above every child view.
  const auto& order = screen->channelView->subviews();
  EXPECT_EQ(order.back().get(), screen->menuView.get());
  EXPECT_EQ(order[order.size() - 2].get(), screen->hideMenuViewButton.get());
  shot("free");
}

TEST_F(RoomScreenTest, EachSpeakingStyleHasItsLayoutStatusLineAndBackgroundAndAChangeChoosesAgain) {
  enterHall();
  openRoom();
  struct Row {
    int style;
    const char* background;
    const char* status;
    bool queueList;
    const char* picture;
  } rows[] = {
      // A guest may not join the queue.
      {ChannelViewController::kStyleMicqueue, ChannelViewController::kEmptyQueueBackground, "VisitorCantTakeMic", true,
       "queue"},
      {ChannelViewController::kStyleChairman, ChannelViewController::kChairmanBackground, "ChairmanVoiceOnly", false,
       "chairman"},
      {ChannelViewController::kStyleFree, ChannelViewController::kFreeBackground, "FreeChannelSpeak", false, "free"},
  };
  for (const auto& row : rows) {
    setLobbyStyle(row.style);
    EXPECT_EQ(screen->currentBgUrl(), row.background) << row.picture;
    EXPECT_TRUE(showsPicture(row.background)) << row.picture;
    EXPECT_EQ(speakerStatus(), L(row.status)) << row.picture;
    EXPECT_FALSE(screen->currentSpeakerView->view()->isHidden()) << row.picture;
    if (row.queueList) {
      ASSERT_NE(screen->micqueueViewController, nullptr);
    }
    if (screen->micqueueViewController) {
      // Made hidden and kept hidden by the other styles, at the alpha of its next showing.
      EXPECT_TRUE(screen->micqueueViewController->view()->isHidden()) << row.picture;
      EXPECT_FLOAT_EQ(screen->micqueueViewController->view()->alpha(), ChannelViewController::kQueueListAlpha);
    }
    EXPECT_FLOAT_EQ(screen->inputButtonViewController->view()->alpha(), 1) << row.picture;
    shot(row.picture);
  }
  // Settings of another sub-channel leave the layout alone.
  ASSERT_TRUE(channels->setSubChannelStyle(kLocked, ChannelViewController::kStyleChairman));
  ASSERT_TRUE(runUntil([&] {
    auto locked = channel().getChannelInfo(kLocked);
    return locked && locked->detail() && locked->detail()->style == ChannelViewController::kStyleChairman;
  }));
  driver.settle(kSettle);
  EXPECT_EQ(screen->currentBgUrl(), ChannelViewController::kFreeBackground);
}

TEST_F(RoomScreenTest, TheQueueMovesTheSpeakerPanelAndTheQueueListOpensOverTheInputBar) {
  enterHall();
  openRoom();
  setLobbyStyle(ChannelViewController::kStyleMicqueue);
  pushQueue({kBob});
  EXPECT_EQ(screen->currentSpeakerView->uid(), kBob);
  EXPECT_FALSE(screen->currentSpeakerView->nameLabel->isHidden());
  EXPECT_FALSE(statusShown());
  // Without a downloaded photo of the first queued user the empty-queue background stays.
  EXPECT_EQ(screen->currentBgUrl(), ChannelViewController::kEmptyQueueBackground);

  // The panel's queue button opens the list over the input bar; a second press closes it again.
  ASSERT_TRUE(driver.tap(screen->currentSpeakerView->micqueueBtn.get())) << driver.lastError();
  driver.settle(kSettle);
  EXPECT_FALSE(screen->micqueueViewController->view()->isHidden());
  EXPECT_FLOAT_EQ(screen->inputButtonViewController->view()->alpha(), 0);
  EXPECT_EQ(screen->channelView->subviews().back().get(), screen->micqueueViewController->view().get());
  // Read from the drawn screen: the list covers the hidden input bar's place down to the room's bottom, with
  // no strip of the white chat showing below it (read beside the list's button, at the bottom left).
  const float roomHeight = screen->view()->bounds().size.height;
  auto probe = std::make_shared<platform::View>(platform::Rect(0, roomHeight - 8, 40, 8));
  probe->setBackgroundColor(platform::Color::clear());
  screen->view()->addSubview(probe);
  const auto bottom = driver.drawnArea(probe.get());
  probe->removeFromSuperview();
  ASSERT_GT(bottom.pixels, 0);
  EXPECT_LT(bottom.lightest, 0.5f) << "room height " << roomHeight;
  shot("queue-open");
  screen->onMicqueueSwitch();
  EXPECT_TRUE(screen->micqueueViewController->view()->isHidden());
  EXPECT_FLOAT_EQ(screen->inputButtonViewController->view()->alpha(), 1);

  // The queue emptied: the status line of an empty queue, once she is a member of the hall who may join it.
  pushQueue({});
  EXPECT_EQ(speakerStatus(), L("VisitorCantTakeMic"));
  setOwnRoles({{kTop, 100}});
  driver.settle(kSettle);
  EXPECT_TRUE(statusShown());
  EXPECT_EQ(speakerStatus(), L("MicQueueAndEmptyQueue"));
}

TEST_F(RoomScreenTest, TwoBackgroundChangesDuringOneFadeEndOnTheLatestWithOneFadeOutAndOneFadeIn) {
  // Outside a channel nothing lays the room out again meanwhile.
  loginAlice();
  openRoom();
  platform::Animations::clearRecords();
  screen->setBgImageWithAnimation(ChannelViewController::kChairmanBackground);
  EXPECT_TRUE(screen->isBgAnimated());
  EXPECT_FLOAT_EQ(screen->bgImage->alpha(), 0.1f);
  screen->setBgImageWithAnimation(ChannelViewController::kEmptyQueueBackground);
  // The same name again changes nothing.
  screen->setBgImageWithAnimation(ChannelViewController::kEmptyQueueBackground);
  step(1.2);
  driver.settle(kSettle);
  EXPECT_FALSE(screen->isBgAnimated());
  EXPECT_EQ(screen->currentBgUrl(), ChannelViewController::kEmptyQueueBackground);
  EXPECT_TRUE(showsPicture(ChannelViewController::kEmptyQueueBackground));
  EXPECT_FLOAT_EQ(screen->bgImage->alpha(), 1);
  size_t fades = 0;
  for (const auto& r : platform::Animations::records()) fades += r.name == ChannelViewController::kBgFadeAnimation;
  EXPECT_EQ(fades, 2u);
}

TEST_F(RoomScreenTest, AfterItsViewIsUnloadedTheRoomObservesNothingUntilTheViewLoadsAgain) {
  enterHall();
  openRoom();
  navigation->popViewControllerAnimated(false);
  driver.settle(kSettle);
  screen->didReceiveMemoryWarning();
  ASSERT_FALSE(screen->isViewLoaded());
  EXPECT_EQ(screen->currentSpeakerView, nullptr);
  setLobbyStyle(ChannelViewController::kStyleChairman);
  EXPECT_EQ(screen->currentSpeakerView, nullptr);
  EXPECT_EQ(screen->inputButtonViewController, nullptr);

  // Shown again, it builds the layout of the present style.
  navigation->pushViewController(screen, false);
  driver.settle(kSettle);
  ASSERT_NE(screen->currentSpeakerView, nullptr);
  EXPECT_EQ(screen->currentBgUrl(), ChannelViewController::kChairmanBackground);
}


TEST_F(RoomScreenTest, TheTitlesUserCountFollowsTheChannelsOnlineCount) {
  enterHall();
  openRoom();
  // The join's two count queries and the room's own are answered first: a service answer coming after the
  // one fed here would put the service's count back.
  ASSERT_TRUE(waitCountQueriesAnswered(3));
  // The front end's answer to a count query: more users than the room lists one by one.
  KvProtos::KvProto p;
  p.set_type(KvProtos::KvProto::SESSION_ONLINE_COUNT_ACK);
  auto* ack = p.mutable_session_online_count_ack();
  ack->set_result(KvProtos::SessionOnlineCountAck::RESULT_SUCCESS);
  auto* count = ack->add_counts();
  count->set_sid(kLobby);
  count->set_count(1234);
  ASSERT_TRUE(feed(p));
  driver.settle(kSettle);
  ASSERT_EQ(channel().curChannelInfo()->count(), 1234u);
  EXPECT_EQ(screen->channelUserCountLabel->text(), "1234");
}

TEST_F(RoomScreenTest, ThePauseViewCoversTheRoomOnceAndCountsUp) {
  enterHall();
  openRoom();
  screen->createViewForPause(true);
  ASSERT_NE(screen->channelPauseViewController, nullptr);
  const auto pause = screen->channelPauseViewController;
  EXPECT_EQ(pause->view()->superview(), screen->view().get());
  EXPECT_EQ(pause->view()->frame().size, screen->channelView->frame().size);
  EXPECT_TRUE(pause->needShowCancelSleepMode());
  EXPECT_EQ(pause->delegate(), screen.get());
  // A second request keeps the one there.
  screen->createViewForPause(false);
  EXPECT_EQ(screen->channelPauseViewController, pause);
  EXPECT_TRUE(pause->needShowCancelSleepMode());
  shot("paused");
}

TEST_F(RoomScreenTest, SleepModeShowsItsMarkWithTheTimeLeftCountingDown) {
  enterHall();
  openRoom();
  EXPECT_TRUE(screen->sleepModeIconView->isHidden());
  ui().activeSleepMode(120);
  step(1.0);
  driver.settle(kSettle);
  EXPECT_FALSE(screen->sleepModeIconView->isHidden());
  EXPECT_EQ(screen->sleepModeLabel->text(), "01:59");
  EXPECT_NE(driver.findByText("01:59"), nullptr) << driver.screenTextJoined();
  step(2.0);
  driver.settle(kSettle);
  EXPECT_EQ(screen->sleepModeLabel->text(), "01:57");
  EXPECT_NE(driver.findByText("01:57"), nullptr) << driver.screenTextJoined();
  shot("sleep-mode");
  ui().cancelSleepMode();
}

// ---------------------------------------------------------------------------------------------------------
// Chat text

TEST_F(RoomChatTest, ReceivedAndOwnLinesAppearWithTheNewestInViewAndTheOwnLineReachesTheFrontEnd) {
  enterRoom();
  const int before = rows();
  for (int i = 0; i < 12; ++i) bobSays("line " + std::to_string(i) + " with enough words to fill a row");
  // Received lines wait for the model's announcement.
  EXPECT_EQ(rows(), before);
  step(1.0);
  driver.settle(kSettle);
  ASSERT_EQ(rows(), before + 12);
  EXPECT_TRUE(atNewestLine());
  EXPECT_EQ(cellOfRow(rows() - 1)->text->text(), "line 11 with enough words to fill a row");
  EXPECT_FALSE(cellOfRow(rows() - 1)->title->isHidden());
  shot("chat");

  // Her own line shows at once, and goes out to the sub-channel.
  ASSERT_TRUE(waitOwnRecord());
  uint32_t waiting = 0;
  ASSERT_EQ(channel().sendText("hello from alice", &waiting), ChannelModel::kTextSent);
  driver.settle(kSettle);
  ASSERT_EQ(rows(), before + 13);
  EXPECT_EQ(cellOfRow(rows() - 1)->text->text(), "hello from alice");
  // Under her name, from the own record the channel service sent on entering.
  EXPECT_EQ(cellOfRow(rows() - 1)->title->text(), "alice:");
  EXPECT_TRUE(atNewestLine());
  ASSERT_TRUE(runUntil([&] {
    const auto sent = peer.receivedOfType(KvProtos::KvProto::TEXT_CHAT_PUBLISH);
    return !sent.empty() && sent.back().proto.text_chat_publish().subsid() == kLobby;
  }));
}

TEST_F(RoomChatTest, LinesArrivingWhileTheUserScrollsWaitUntilThreeSecondsAfterAndThenAppearTogether) {
  enterRoom();
  for (int i = 0; i < 15; ++i) bobSays("earlier line " + std::to_string(i));
  ASSERT_TRUE(runUntil([&] {
    step(0.5);
    return rows() == static_cast<int>(channel().channelTexts().size());
  }));
  driver.settle(kSettle);
  const int before = rows();
  // The reader pulls the text down to read back.
  ASSERT_TRUE(driver.drag(screen->channelTextTableView.get(), 0, 120)) << driver.lastError();
  EXPECT_TRUE(screen->textRefreshHeld());
  bobSays("while reading 1");
  bobSays("while reading 2");
  uint32_t waiting = 0;
  ASSERT_EQ(channel().sendText("mine while reading", &waiting), ChannelModel::kTextSent);
  step(1.0);
  driver.settle(kSettle);
  EXPECT_EQ(rows(), before);
  EXPECT_TRUE(screen->textNotShownExist());
  step(2.0);
  EXPECT_TRUE(screen->textRefreshHeld());
  step(1.0);  // three seconds after the scrolling ended
  driver.settle(kSettle);
  EXPECT_FALSE(screen->textRefreshHeld());
  EXPECT_EQ(rows(), static_cast<int>(channel().channelTexts().size()));
  EXPECT_GE(rows(), before + 3);
  for (const char* text : {"while reading 1", "while reading 2", "mine while reading"})
    EXPECT_TRUE(shows(text)) << text;
  EXPECT_TRUE(atNewestLine());

  // In the background lines wait too, until a moment after the application is active again.
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(platform::kApplicationDidEnterBackgroundNotification);
  bobSays("while away");
  step(1.0);
  driver.settle(kSettle);
  EXPECT_FALSE(shows("while away"));
  center.post(platform::kApplicationDidBecomeActiveNotification);
  step(0.2);
  driver.settle(kSettle);
  EXPECT_TRUE(shows("while away"));
}

TEST_F(RoomChatTest, TheHeightCacheIsEmptiedOnlyWhenOlderThanAMinuteAndHoldingMoreThan200Lines) {
  enterRoom();
  // Lines measured in two rounds, the second pushing the oldest out of the model's 200; the cache was last
  // emptied just now, so it keeps them all.
  auto& table = *screen->channelTextTableView;
  int said = 0;
  for (int round : {120, 90}) {
    for (int i = 0; i < round; ++i) bobSays("cached " + std::to_string(said++));
    step(1.0);
    driver.settle(kSettle);
    screen->setLastTimeClearMessageHeights(platform::Clock::current().now());
    for (int r = 0; r < rows(); ++r) screen->heightForRowAtIndexPath(table, {0, r});
  }
  ASSERT_GT(screen->messageHeights().size(), ChannelViewController::kHeightCacheSize);
  const double now = platform::Clock::current().now();
  struct Row {
    double age;
    bool emptied;
  } cases[] = {{60, false}, {61, true}};
  for (const auto& c : cases) {
    const size_t held = screen->messageHeights().size();
    screen->setLastTimeClearMessageHeights(now - c.age);
    screen->heightForRowAtIndexPath(table, {0, 0});
    if (c.emptied) {
      EXPECT_EQ(screen->messageHeights().size(), 1u) << c.age;
      EXPECT_DOUBLE_EQ(screen->lastTimeClearMessageHeights(), now) << c.age;
    } else {
      EXPECT_EQ(screen->messageHeights().size(), held) << c.age;
      EXPECT_DOUBLE_EQ(screen->lastTimeClearMessageHeights(), now - c.age) << c.age;
    }
  }
  // A row beyond the lines has the fixed height and no entry.
  EXPECT_FLOAT_EQ(screen->heightForRowAtIndexPath(table, {0, rows() + 5}), ChannelViewController::kMissingRowHeight);
}

TEST_F(RoomChatTest, AnEmptyChatShowsNoRowsAndScrollsNowhere) {
  loginAlice();
  openRoom();
  EXPECT_EQ(rows(), 0);
  screen->moveChannelTextTableViewToBottomNoAnimate();
  screen->onChannelTextChanged(nullptr);
  EXPECT_FLOAT_EQ(screen->channelTextTableView->contentOffset().y, 0);
}

// Records the links a cell reports.
class LinkRecorder : public ChannelTextCellDelegate {
 public:
  void channelTextCellDidClickedURL(ChannelTextCell&, const std::string& url) override { urls.push_back(url); }
  void channelTextCellDidClickChannelTicket(ChannelTextCell&, const std::string& t) override { tickets.push_back(t); }
  std::vector<std::string> urls, tickets;
};

TEST_F(RoomChatTest, EachLineCategoryHasItsTitleIconColourAndLinks) {
  auto line = [](int category, const std::string& name, const std::string& content) {
    auto l = std::make_shared<ChannelText>();
    l->category = category;
    l->name = name;
    l->content = content;
    return l;
  };
  struct Row {
    int category;
    const char* title;  // nullptr: hidden
    const char* icon;   // nullptr: none
    bool system;
    bool numberIsLink;
  } rows[] = {
      {ChannelText::kCategoryChat, "bob:", nullptr, false, true},
      {ChannelText::kCategoryWarning, nullptr, "icon_channel_alert.png", true, false},
      {ChannelText::kCategoryTextOn, nullptr, "icon_pindao_gp_kwz.png", true, false},
      {ChannelText::kCategoryTextOff, nullptr, "icon_pindao_gp_gwz.png", true, false},
      {ChannelText::kCategorySoundOn, nullptr, "icon_pindao_gp_ksy.png", true, false},
      {ChannelText::kCategorySoundOff, nullptr, "icon_pindao_gp_gsy.png", true, false},
      {ChannelText::kCategorySuspended, nullptr, "icon_pindao_gp_ksgj.png", true, false},
      {ChannelText::kCategoryResumed, nullptr, "icon_pindao_gp_tzgj.png", true, false},
      {ChannelText::kCategoryBulletin, "bob", nullptr, false, false},
      {42, nullptr, nullptr, true, false},
  };
  for (const auto& r : rows) {
    ChannelTextCell cell;
    cell.setupForMsg(*line(r.category, "bob", "call 1234567 now"));
    EXPECT_EQ(cell.title->isHidden(), r.title == nullptr) << r.category;
    if (r.title) {
      EXPECT_EQ(cell.title->text(), r.title) << r.category;
    }
    EXPECT_EQ(ChannelTextCell::iconNameOfCategory(r.category) != nullptr, r.icon != nullptr) << r.category;
    if (r.icon) {
      EXPECT_STREQ(ChannelTextCell::iconNameOfCategory(r.category), r.icon) << r.category;
    }
    EXPECT_EQ(cell.text->textColor(), r.system ? cell.systemTextColor : cell.userTextColor) << r.category;
    bool link = false;
    for (const auto& seg : cell.text->segments()) link = link || seg.kind == MarkupKind::Number;
    EXPECT_EQ(link, r.numberIsLink) << r.category;
    // Laid out 320 wide, the text below the title.
    EXPECT_FLOAT_EQ(cell.frame().size.width, 320) << r.category;
    const float top = r.title ? std::floor(cell.title->frame().size.height) + 15 : 10;
    EXPECT_FLOAT_EQ(cell.text->frame().origin.y, top) << r.category;
    EXPECT_FLOAT_EQ(cell.frame().size.height, cell.text->frame().size.height + top) << r.category;
  }

  // A gift without a configured picture shows the default one and its count in red after "…送".
  auto gift = line(ChannelText::kCategoryGift, "", "1767225600.5");
  gift->giftInfo = std::make_shared<PropsGiftInfo>();
  gift->giftInfo->fromNickName = "bob";
  gift->giftInfo->giftType = 9999;
  gift->giftInfo->count = 3;
  ChannelTextCell giftCell;
  giftCell.setupForMsg(*gift);
  EXPECT_TRUE(giftCell.title->isHidden());
  EXPECT_EQ(giftCell.text->text(), "bob送");
  EXPECT_EQ(giftCell.text->textColor(), platform::Color::redColor());
  const auto tail = giftCell.getIconFromPropsInfo(*gift->giftInfo);
  ASSERT_EQ(tail->subviews().size(), 2u);
  auto* picture = dynamic_cast<platform::ImageView*>(tail->subviews()[0].get());
  auto* count = dynamic_cast<platform::Label*>(tail->subviews()[1].get());
  ASSERT_TRUE(picture && count);
  EXPECT_EQ(picture->image()->size(), platform::imageNamed(ChannelTextCell::kGiftDefaultImage)->size());
  EXPECT_EQ(count->text(), "3");
  EXPECT_EQ(count->textColor(), platform::Color::redColor());
  EXPECT_FLOAT_EQ(count->frame().origin.x, 45);
  EXPECT_FLOAT_EQ(count->frame().origin.y + count->frame().size.height, 45);
}

TEST_F(RoomChatTest, ANumberTappedInAChatLineIsReportedToTheCellsDelegate) {
  auto l = std::make_shared<ChannelText>();
  l->name = "bob";
  l->content = "join 88881234 tonight";
  auto cell = std::make_shared<ChannelTextCell>();
  LinkRecorder recorder;
  cell->setDelegate(&recorder);
  cell->setupForMsg(*l);
  host->view()->addSubview(cell);
  driver.settle(kSettle);
  std::optional<size_t> number;
  const auto& segments = cell->text->segments();
  for (size_t i = 0; i < segments.size(); ++i)
    if (segments[i].kind == MarkupKind::Number) number = i;
  ASSERT_TRUE(number);
  auto frame = cell->text->frameOfSegment(*number);
  ASSERT_TRUE(frame);
  const auto at = cell->text->convertPointToView(
      platform::Point{frame->origin.x + frame->size.width / 2, frame->origin.y + frame->size.height / 2}, nullptr);
  ASSERT_TRUE(driver.tapAt(at)) << driver.lastError();
  EXPECT_EQ(recorder.urls, std::vector<std::string>{"88881234"});
  EXPECT_TRUE(recorder.tickets.empty());
  cell->setDelegate(nullptr);
  cell->removeFromSuperview();
}

}  // namespace
}  // namespace chanuitest
