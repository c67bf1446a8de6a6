// The room handled like a user over the loopback front end: the text entry with the keyboard up, the title
// bar shown and hidden by taps on the background, the menu with the favourite entry, the pages and the
// complaint sheet, the switch panel pulled up from the end of the chat and the steps through the switch
// list, the listening-mode and sleep-mode sheets, and the tickets and numbers tapped in the chat.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "service/types/account/AuthNotifications.h"
#include "service/channel/ChannelCategoryModel.h"
#include "service/statistics/StatisticModel.h"
#include "testing/support/channelui/ChannelRoomTestSupport.h"
#include "ui/channel/ChannelFriendsViewController.h"
#include "ui/channel/ChannelInputViewController.h"
#include "ui/channel/ChannelSpeakerViewController.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/channel/InputChannelMessageView.h"
#include "ui/channel/SubChannelViewController.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/MessageBox.h"

namespace chanuitest {
namespace {

// Expected texts are read from the same bundle as the app's, so a check holds in whichever
// language the tests run; the Chinese literals further down are compared as they stand.
std::string L(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// The application delegate's part for the room: the account check, the switch list's steps and the
// ticket join through the UI model, and the pages and search screens it would open.
class RoomNavigator : public ShellNavigator {
 public:
  // The instance registers itself as the one current navigator and its destructor sets that back
  // to null, so two of them must not overlap: the first to go would unregister the other.
  RoomNavigator() { ShellNavigator::setCurrent(this); }
  ~RoomNavigator() override { ShellNavigator::setCurrent(nullptr); }
  void showFriendOrStrangerInfoByUid(uint32_t) override {}
  // Answers from the flag at the moment of the call, so a test can turn the user into a guest
  // after the room has been entered.
  bool isGuest() override { return guest; }
  // The two list steps and the ticket join go on to the shared UI model, so a press in the room
  // really changes the channel, and the model's result goes back to the caller.
  bool joinNextChannel() override { return ChannelUiModel::sharedObject().joinNextChannel(); }
  bool joinLastChannel() override { return ChannelUiModel::sharedObject().joinLastChannel(); }
  bool trackJoinChannel(uint32_t sid, uint32_t currentSid) override {
    return ChannelUiModel::sharedObject().trackJoinChannel(sid, currentSid);
  }
  // The page is only recorded, not presented, so the room stays on top and a test can open several
  // pages one after the other and check their order and type.
  void pushViewControllerFromBottom(const std::shared_ptr<platform::ViewController>& screen) override {
    pushed.push_back(screen);
  }
  // Both searches go into one list and the prefix tells them apart, so a single comparison checks
  // the kind, the number and the order.
  void switchToSearchFriendViewWithSearchID(const std::string& id) override { searches.push_back("friend " + id); }
  void switchToSearchGroupViewWithSearchID(const std::string& id) override { searches.push_back("group " + id); }

  bool guest = false;
  std::vector<std::shared_ptr<platform::ViewController>> pushed;
  std::vector<std::string> searches;
};

// Stands between the chat table and the room while the finger pulls, noting where the panel's top is
// after each move the room followed.
class PullSpy : public platform::TableViewDelegate {
 public:
  // Takes the table's delegate over from the room. The room and its table must outlive the spy,
  // because the destructor reaches through the same reference to hand the delegate back.
  explicit PullSpy(ChannelViewController& room) : room_(room) { room_.channelTextTableView->setDelegate(this); }
  ~PullSpy() override { room_.channelTextTableView->setDelegate(&room_); }
  void scrollViewWillBeginDragging(platform::ScrollView& s) override { room_.scrollViewWillBeginDragging(s); }
  // The room handles the move first; read before that call, the panel's frame would still be the
  // one of the previous move.
  void scrollViewDidScroll(platform::ScrollView& s) override {
    room_.scrollViewDidScroll(s);
    // Moves without a finger, such as the table gliding back, still reach the room but are not
    // recorded, so the last entry belongs to the pull itself.
    if (!s.isDragging()) return;
    lastOffset = s.contentOffset().y;
    // How far the table's lower edge lies past the end of the text: offset 300 with a table 200
    // high and 460 of text gives 40. It is negative while text remains below. With less text than
    // the table it also counts the empty space: offset 20, height 200 and text 100 give 120.
    lastOverscroll = lastOffset + s.frame().size.height - s.contentSize().height;
    paneTops.push_back(room_.channelSwitchPane->frame().origin.y);
  }
  // The end of the drag has to be passed on like the rest: it is the call on which the room
  // decides whether the panel stays up.
  void scrollViewDidEndDragging(platform::ScrollView& s, bool d) override { room_.scrollViewDidEndDragging(s, d); }
  void scrollViewWillBeginDecelerating(platform::ScrollView& s) override { room_.scrollViewWillBeginDecelerating(s); }
  void scrollViewDidEndDecelerating(platform::ScrollView& s) override { room_.scrollViewDidEndDecelerating(s); }

  // One entry for each recorded move. The two values below belong to the last entry, so check that
  // this is not empty before using them.
  std::vector<float> paneTops;
  float lastOffset = 0;
  float lastOverscroll = 0;

 private:
  ChannelViewController& room_;
};

// Adds a navigator to the chat fixture, together with the helpers that open the menu, put up a
// sheet, fill the chat and offer a next channel. The tests call enterRoom themselves, so that they
// can prepare the peer's data first.
class RoomMenusTest : public RoomChatTest {
 protected:
  void SetUp() override {
    RoomChatTest::SetUp();
    navigator = std::make_unique<RoomNavigator>();
  }
  // The reverse of SetUp: the base takes its part down while the navigator is still registered,
  // and only then is the navigator destroyed and the current one cleared.
  void TearDown() override {
    RoomChatTest::TearDown();
    navigator.reset();
  }

  // A snapshot of the toasts on screen at the time of the call; one that has already gone is not
  // in it, so tests look soon after the action.
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (auto* t : driver.findAll<ToastView>()) out.push_back(t->text());
    return out;
  }
  bool toastShown(const std::string& text) const {
    for (const auto& t : toasts())
      if (t == text) return true;
    return false;
  }
  // Open means both that the menu is visible and that its catcher takes taps. A false result
  // therefore says only that one of the two is off; the title test checks each by itself after
  // closing.
  bool menuOpen() const { return !screen->menuView->isHidden() && screen->hideMenuViewButton->isEnabled(); }
  // Goes through the title like a user, so the title bar has to be on screen. A failed ASSERT
  // leaves only this helper; the calling test runs on.
  void openMenu() {
    ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("RoomMenu"))) << driver.lastError();
    driver.settle(kSettle);
    ASSERT_TRUE(menuOpen());
  }
  // Read afresh on each call, because the room changes the mode between two checks.
  int32_t heartbeatMode() { return StatisticModel::sharedObject().heartbeatStatisticInfo()->mode(); }
  // A sheet made as the menu's pause and sleep entries make theirs: shown in the room, answered by it.
  std::shared_ptr<platform::ActionSheet> showSheet(const std::string& title, std::vector<std::string> entries) {
    // The room is the sheet's delegate, so a click runs the room's own handling. The cancel title
    // comes from the bundle, which is why tests cancel by clicking L("cancel").
    auto sheet = std::make_shared<platform::ActionSheet>(title, screen.get(), L("cancel"), "", std::move(entries));
    sheet->showInView(screen->channelView.get());
    driver.settle(kSettle);
    return sheet;
  }
  // A chat table with more lines than it shows, at its newest line.
  void fillChat() {
    for (int i = 0; i < 15; ++i) bobSays("line " + std::to_string(i) + " of the evening");
    // Waits until the table has as many rows as the channel has texts; the step inside the
    // condition lets time pass between two looks.
    ASSERT_TRUE(runUntil([&] {
      step(0.5);
      return rows() == static_cast<int>(channel().channelTexts().size());
    }));
    driver.settle(kSettle);
    auto& table = *screen->channelTextTableView;
    // The pull tests depend on this: only with more text than the table shows is the pull measured
    // from the end of the text.
    ASSERT_GT(table.contentSize().height, table.frame().size.height);
  }
  // The switch list: the hall chosen, then a recommended show in the other channel.
  void offerNextChannel() {
    ui().resetSwitchChannelInfo(live(kTop, 0, 40));
    // The show lies in kOther while the room is in kTop, so the list has two entries and exactly
    // one step forward from the hall.
    recommend({live(kOther, 5, 41)});
    driver.settle(kSettle);
    ASSERT_TRUE(ui().nextChannelJoinable());
  }

  // Held by pointer so that TearDown can choose the moment it is unregistered.
  std::unique_ptr<RoomNavigator> navigator;
};

TEST_F(RoomMenusTest, ALineTypedWithTheKeyboardUpIsSentAndTheRoomComesBackWhenTheKeyboardGoes) {
  enterRoom();
  // The height of the room without the keyboard; the layouts below are worked out from it and
  // compared with it again at the end.
  const int height = screen->normalChannelViewHeight();
  ASSERT_GT(height, 0);
  ASSERT_TRUE(driver.tap(screen->inputButtonViewController->inputMessageButton.get())) << driver.lastError();
  driver.settle(kSettle);
  ASSERT_TRUE(screen->inputView);
  auto& field = *screen->inputView->myTextField;
  ASSERT_TRUE(field.isFirstResponder());
  // Taken from the keyboard itself, so the expected frames follow its size instead of assuming
  // one.
  const float k = platform::Keyboard::shared().frame().size.height;
  // The text layout: the chat lifted over the video area, the line just above the keyboard.
  EXPECT_FLOAT_EQ(screen->channelView->frame().origin.y, -240);
  // The table keeps its place at 240 inside a view raised by 240, so on screen it starts at the
  // top. With a height of 416 and a keyboard of 216, 160 points are left for it above the 40-point
  // line.
  EXPECT_EQ(screen->channelTextTableView->frame(), platform::Rect(0, 240, 320, height - 40 - k));
  // The 240 is added back because the line lies in the raised view. With the same figures it
  // starts at 416 + 240 - 216 - 40 = 400, just where the table ends (240 + 160), and at 160 on
  // screen.
  EXPECT_EQ(screen->inputView->frame(), platform::Rect(0, height + 240 - k - 40, 320, 40));
  EXPECT_TRUE(screen->inputButtonViewController->view()->isHidden());
  ASSERT_TRUE(screen->hideKeyboardButton());
  // The button takes the height left above the line and the keyboard, so it covers neither of
  // them.
  EXPECT_FLOAT_EQ(screen->hideKeyboardButton()->frame().size.height, screen->view()->frame().size.height - k - 40);

  ASSERT_TRUE(driver.type(&field, "good evening"));
  shot("keyboard");
  ASSERT_TRUE(driver.pressReturn(&field));
  driver.settle(kSettle);
  EXPECT_EQ(field.text(), "");
  EXPECT_TRUE(shows("good evening"));
  // The peer's log is polled, as the message has to travel to it first. The emptiness check comes
  // before back(), which must not be called on an empty list.
  ASSERT_TRUE(runUntil([&] {
    const auto sent = peer.receivedOfType(KvProtos::KvProto::TEXT_CHAT_PUBLISH);
    return !sent.empty() && sent.back().proto.text_chat_publish().subsid() == kLobby;
  }));
  // Return on an empty line sends nothing.
  const size_t sent = peer.receivedOfType(KvProtos::KvProto::TEXT_CHAT_PUBLISH).size();
  EXPECT_TRUE(driver.pressReturn(&field));
  // That nothing was sent can be seen only after giving a message time to arrive; without the step
  // the equal count would prove nothing.
  step(0.3);
  EXPECT_EQ(peer.receivedOfType(KvProtos::KvProto::TEXT_CHAT_PUBLISH).size(), sent);

  // A tap above the line takes the keyboard away and the room lays itself out as before.
  ASSERT_TRUE(driver.tap(screen->hideKeyboardButton().get())) << driver.lastError();
  driver.settle(kSettle);
  EXPECT_FALSE(field.isFirstResponder());
  EXPECT_FALSE(screen->hideKeyboardButton());
  EXPECT_EQ(screen->channelView->frame(), platform::Rect(0, 0, 320, height));
  // Once used, the entry stays in place folded to no height, whereas the button above it is gone
  // altogether.
  EXPECT_FLOAT_EQ(screen->inputView->frame().size.height, 0);
  EXPECT_FALSE(screen->inputButtonViewController->view()->isHidden());
  EXPECT_FLOAT_EQ(screen->channelTextTableView->frame().origin.y, 240);
  EXPECT_TRUE(atNewestLine());
}

TEST_F(RoomMenusTest, WatchingAShowOnlyTheLineRisesAboveTheKeyboard) {
  enterRoom();
  ui().resetSwitchChannelInfo(live(kTop, 0, 40));  // a live show with its video area
  const int height = screen->normalChannelViewHeight();
  ASSERT_TRUE(driver.tap(screen->inputButtonViewController->inputMessageButton.get())) << driver.lastError();
  driver.settle(kSettle);
  const float k = platform::Keyboard::shared().frame().size.height;
  // The content view is not raised here, so no 240 is added. With a height of 416 and a keyboard
  // of 216 the line starts at 160, the same place on screen as in the text layout.
  EXPECT_EQ(screen->inputView->frame(), platform::Rect(0, height - 40 - k, 320, 40));
  EXPECT_FLOAT_EQ(screen->channelView->frame().origin.y, 0);
  EXPECT_FALSE(screen->inputButtonViewController->view()->isHidden());
  ASSERT_TRUE(screen->hideKeyboardButton());
}

TEST_F(RoomMenusTest, AGuestGetsNoTextEntry) {
  enterRoom();
  // Set only after entering, so the room must ask at the tap and cannot rely on an answer from
  // when it was opened.
  navigator->guest = true;
  ASSERT_TRUE(driver.tap(screen->inputButtonViewController->inputMessageButton.get())) << driver.lastError();
  driver.settle(kSettle);
  // The entry was never made, which is more than being folded or hidden.
  EXPECT_FALSE(screen->inputView);
  EXPECT_FALSE(platform::Keyboard::shared().isVisible());
}

TEST_F(RoomMenusTest, BackgroundTapsHideAndShowTheTitleBarAndATapDuringTheSlideDoesNothing) {
  enterRoom();
  auto* background = driver.findByAccessibilityLabel("RoomBackground");
  ASSERT_TRUE(background);
  ASSERT_FLOAT_EQ(screen->titleBgView->frame().origin.y, 0);
  ASSERT_TRUE(driver.tap(background)) << driver.lastError();
  // Checked with no time passed since the tap: the frame has its final value as soon as the slide
  // starts, while the status bar waits for its end.
  EXPECT_FLOAT_EQ(screen->titleBgView->frame().origin.y, -44);
  EXPECT_FLOAT_EQ(screen->videoBtnView->alpha(), 0);
  EXPECT_FALSE(screen->statusBarHidden());  // until the slide ends
  // This tap falls into the running slide. Had it counted, the bar would be back at 0 instead of
  // -44.
  ASSERT_TRUE(driver.tap(background));
  EXPECT_FLOAT_EQ(screen->titleBgView->frame().origin.y, -44);
  step(0.6);
  EXPECT_TRUE(screen->statusBarHidden());
  // The speaker panel folds to nothing at the top of the chat: its white line is not drawn over the chat.
  auto& panel = *screen->currentSpeakerView;
  // Whichever of the two labels is showing at present is followed through both states of the
  // panel.
  const platform::Label* line =
      panel.statusLabel->isHidden() ? panel.nameLabel.get() : panel.statusLabel.get();
  // Needed for the brightness check below, which a hidden label would pass without showing
  // anything about the folding.
  ASSERT_FALSE(line->isHidden());
  EXPECT_EQ(screen->currentSpeakerView->view()->frame(), platform::Rect(0, 240, 320, 0));
  EXPECT_LT(driver.drawnArea(line).lightest, 0.97f);

  ASSERT_TRUE(driver.tap(background));
  EXPECT_FLOAT_EQ(screen->titleBgView->frame().origin.y, 0);
  EXPECT_FLOAT_EQ(screen->titleBgView->alpha(), 0.5f);
  EXPECT_FLOAT_EQ(screen->videoBtnView->alpha(), 1);
  // The panel's lower edge stays on the top of the chat, 180 + 60 = 240; folded, it has the same
  // edge and no height.
  EXPECT_EQ(screen->currentSpeakerView->view()->frame(), platform::Rect(0, 180, 320, 60));
  EXPECT_GT(driver.drawnArea(line).lightest, 0.9f);
  step(0.6);
  EXPECT_FALSE(screen->statusBarHidden());
}

TEST_F(RoomMenusTest, TheTitleOpensTheMenuWithItsStatesAndTheCatcherClosesIt) {
  enterRoom();
  // Text switched off is enough by itself to mark the pause entry; voice is left as it was.
  channel().setTextEnabled(false);
  // Earlier animations are dropped, so the last record is the menu's own.
  platform::Animations::clearRecords();
  openMenu();
  EXPECT_TRUE(screen->suspendButton->isSelected());
  EXPECT_FALSE(screen->sleepButton->isSelected());
  EXPECT_EQ(platform::Animations::records().back().name, ChannelViewController::kShowMenuAnimation);
  // The room's picture and controls under the menu do not show through its entries.
  for (const auto& entry : {screen->suspendButton, screen->quitChannelButton, screen->favoriteChannelButton,
                            screen->friendsButton, screen->switchChannelButton, screen->complainButton})
    EXPECT_THAT(driver.showingThrough(entry.get(), screen->menuView.get(), true), ::testing::IsEmpty())
        << entry->currentTitle();
  shot("menu");
  ASSERT_TRUE(driver.tap(screen->hideMenuViewButton.get())) << driver.lastError();
  // No settling before this check: the menu counts as hidden as soon as the catcher is tapped.
  EXPECT_TRUE(screen->menuView->isHidden());
  EXPECT_FALSE(screen->hideMenuViewButton->isEnabled());
  EXPECT_EQ(platform::Animations::records().back().name, ChannelViewController::kHideMenuAnimation);
  channel().setTextEnabled(true);
  openMenu();
  EXPECT_FALSE(screen->suspendButton->isSelected());
}

TEST_F(RoomMenusTest, TheFavouriteEntryAddsAndRemovesTheChannel) {
  auto& directory = channels->directory();
  // The directory keeps favourites by user, while a request arrives on a session; the resolver
  // turns one into the other through the front end.
  directory.setUidResolver([this](uint64_t session) { return frontend->sessionUid(session); });
  kivotest::PeerDirectoryChannel hall;
  hall.sid = kTop;
  hall.asid = kAsid;
  hall.name = "Hall";
  directory.setChannels({hall});
  enterRoom();
  EXPECT_EQ(screen->favoriteChannelButton->titleForState(platform::ControlStateNormal), L("favorite_channel"));
  // A sign-in asks for the favourites again, and the entry shows what the service holds.
  directory.setFavorites(kAliceUid, {hall});
  platform::NotificationCenter::defaultCenter().post(kLoginSucceededNotification);
  ASSERT_TRUE(runUntil([&] {
    return screen->favoriteChannelButton->titleForState(platform::ControlStateNormal) == L("favorited_channel");
  }));
  // The opposite change, so that the title is seen to follow the service in both directions and
  // not only to turn on.
  directory.setFavorites(kAliceUid, {});
  platform::NotificationCenter::defaultCenter().post(kLoginSucceededNotification);
  ASSERT_TRUE(runUntil([&] {
    return screen->favoriteChannelButton->titleForState(platform::ControlStateNormal) == L("favorite_channel");
  }));

  openMenu();
  ASSERT_TRUE(driver.tap(screen->favoriteChannelButton.get())) << driver.lastError();
  // The peer's record is awaited first and the title after it, so the test covers both the request
  // and the room's reaction to its result.
  ASSERT_TRUE(runUntil([&] { return directory.favoriteSids(kAliceUid) == std::vector<uint32_t>{kTop}; }));
  ASSERT_TRUE(runUntil([&] {
    return screen->favoriteChannelButton->titleForState(platform::ControlStateNormal) == L("favorited_channel");
  }));
  // The menu is not opened again: unlike the page entries, this one leaves it open, and the same
  // button now removes the channel.
  ASSERT_TRUE(driver.tap(screen->favoriteChannelButton.get()));
  ASSERT_TRUE(runUntil([&] { return directory.favoriteSids(kAliceUid).empty(); }));
  ASSERT_TRUE(runUntil([&] {
    return screen->favoriteChannelButton->titleForState(platform::ControlStateNormal) == L("favorite_channel");
  }));

}

TEST_F(RoomMenusTest, TheOwnerIsRefusedWithAWarningAndTheFavouritesStayAsTheyAre) {
  kivotest::PeerChannelUser owner;
  owner.uid = kAliceUid;
  owner.nickname = "alice";
  owner.roles = {{kTop, ChannelCategoryModel::kOwnerRole}};
  // The role has to be with the peer before the room is entered and the record asked for.
  channels->addUser(owner);
  enterRoom();
  // The own record, as the room's panels ask for it.
  ASSERT_TRUE(runUntil([&] {
    // The request is repeated on each pass and the step gives its answer time to arrive, until the
    // role is known. Without the role the tap would be handled as any other user's.
    channel().getUserInfo(kAliceUid);
    step(0.3);
    return channel().myRole() == ChannelCategoryModel::kOwnerRole;
  }));
  openMenu();
  ASSERT_TRUE(driver.tap(screen->favoriteChannelButton.get())) << driver.lastError();
  driver.settle(kSettle);
  EXPECT_TRUE(toastShown(L("favorite_own_channel_forbidden")));
  // Time for a request to reach the peer, so that the two empty results mean it was refused in the
  // client and not merely late.
  step(1.0);
  EXPECT_TRUE(channels->directory().favoriteSids(kAliceUid).empty());
  EXPECT_TRUE(peer.receivedOfType(KvProtos::KvProto::ADD_REMOVE_FAVORITE_REQ).empty());
}

TEST_F(RoomMenusTest, ThePeopleAndSubChannelEntriesCloseTheMenuAtOnceAndOpenTheirPages) {
  enterRoom();
  openMenu();
  ASSERT_TRUE(driver.tap(screen->friendsButton.get())) << driver.lastError();
  // Checked straight after the tap, with no settling, since the entry has to close the menu at
  // once.
  EXPECT_FALSE(menuOpen());
  openMenu();
  ASSERT_TRUE(driver.tap(screen->switchChannelButton.get())) << driver.lastError();
  EXPECT_FALSE(menuOpen());
  // An ASSERT, because the entries are indexed next; the order is that of the taps, people first
  // and sub-channels second.
  ASSERT_EQ(navigator->pushed.size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<ChannelFriendsViewController>(navigator->pushed[0]));
  EXPECT_TRUE(std::dynamic_pointer_cast<SubChannelViewController>(navigator->pushed[1]));
}

TEST_F(RoomMenusTest, AComplaintIsOnlyLoggedAndNoSuccessIsShown) {
  auto log = std::make_shared<platform::MemoryLogWriter>();
  platform::Logger::addWriter(log);
  // The minimum level is shared by all logging, so the old one is kept and put back at the end. It
  // is set to Info for the complaint's entry to get through.
  const auto level = platform::Logger::minimumLevel();
  platform::Logger::setMinimumLevel(platform::LogLevel::Info);
  enterRoom();
  openMenu();
  ASSERT_TRUE(driver.tap(screen->complainButton.get())) << driver.lastError();
  EXPECT_FALSE(menuOpen());
  ASSERT_TRUE(driver.topActionSheet());
  EXPECT_EQ(driver.topActionSheet()->title(), ChannelViewController::kComplainSheetTitle);
  ASSERT_TRUE(driver.clickActionSheetButton("低俗擦边")) << driver.lastError();
  driver.settle(kSettle);
  EXPECT_FALSE(toastShown("举报成功"));
  // Stronger than the check before it: no toast of any wording may appear.
  EXPECT_TRUE(toasts().empty());
  EXPECT_TRUE(log->contains("低俗擦边"));
  platform::Logger::setMinimumLevel(level);
}

TEST_F(RoomMenusTest, ThePanelPulledPastTheEndOfTheChatFollowsTheFingerStaysUpAndItsCatcherLowersIt) {
  enterRoom();
  fillChat();
  offerNextChannel();
  ASSERT_FALSE(screen->channelSwitchPane->isHidden());
  // The hall is the first entry of the list, so there is nothing to go back to.
  EXPECT_FALSE(screen->previousChannel->isEnabled());
  EXPECT_TRUE(screen->nextChannelBtn->isEnabled());
  // Until it is pulled up the panel waits below the screen: nothing of it shows under the input bar.
  EXPECT_EQ(driver.drawnArea(screen->previousChannel.get()).pixels, 0);
  EXPECT_EQ(driver.drawnArea(screen->nextChannelBtn.get()).pixels, 0);
  auto& table = *screen->channelTextTableView;
  const float tableBottom = table.frame().origin.y + table.frame().size.height;
  // Attached only now, so that the scrolling done while the chat was filled is not among the
  // recorded moves.
  PullSpy spy(*screen);
  ASSERT_TRUE(driver.drag(&table, 0, -120)) << driver.lastError();
  // While the finger pulled, the panel's top stayed at the text's end.
  ASSERT_FALSE(spy.paneTops.empty());
  // With the table's bottom at 376 and the text pulled 50 past its end, the panel's top is
  // expected at 326, exactly where the text ends. The tolerance takes up float rounding.
  EXPECT_NEAR(spy.paneTops.back(), tableBottom - spy.lastOverscroll, 0.01);
  // The pull has to reach 44, the panel's height, for the panel to stay up when the finger leaves;
  // the next test checks that limit.
  EXPECT_GE(spy.lastOverscroll, 44);
  ASSERT_TRUE(screen->switchPanelUp());
  const float height = screen->channelView->frame().size.height;
  EXPECT_FLOAT_EQ(screen->channelSwitchPane->frame().origin.y, height - 44);
  // The inset lets the last lines be scrolled clear of the raised panel, which would otherwise
  // cover them.
  EXPECT_FLOAT_EQ(table.contentInset().bottom, 44);
  EXPECT_FLOAT_EQ(screen->inputButtonViewController->view()->alpha(), 0);
  ASSERT_TRUE(screen->hiddenSwitchPane());
  // The catcher leaves out the panel's 44 points, so the buttons on the panel can still be tapped.
  EXPECT_FLOAT_EQ(screen->hiddenSwitchPane()->frame().size.height, table.frame().size.height - 44);
  // Up, the next channel's white title is drawn whole on the panel.
  const auto next = driver.drawnArea(screen->nextChannelBtn.get());
  // The button's whole area, 4200 pixels at one per point; fewer would mean that something covers
  // or cuts it.
  EXPECT_EQ(next.pixels, 140 * 30);
  EXPECT_GT(next.lightest, 0.9f);
  shot("switch-panel");

  ASSERT_TRUE(driver.tap(screen->hiddenSwitchPane().get())) << driver.lastError();
  EXPECT_FALSE(screen->switchPanelUp());
  EXPECT_FALSE(screen->hiddenSwitchPane());
  EXPECT_FLOAT_EQ(table.contentInset().bottom, 0);
  // Lowered, the panel's top is at the view's bottom edge, so all of it lies below.
  EXPECT_FLOAT_EQ(screen->channelSwitchPane->frame().origin.y, height);
  EXPECT_FLOAT_EQ(screen->inputButtonViewController->view()->alpha(), 1);
  EXPECT_EQ(driver.drawnArea(screen->nextChannelBtn.get()).pixels, 0);
}

TEST_F(RoomMenusTest, APullEndingFortyThreePointsPastTheEndLowersThePanelAndFortyFourRaisesIt) {
  enterRoom();
  fillChat();
  offerNextChannel();
  auto& table = *screen->channelTextTableView;
  // The offset at which the last line rests on the table's lower edge: 500 of text in a table of
  // 200 gives 300, so the two cases end at 343 and 344.
  const float end = table.contentSize().height - table.frame().size.height;
  for (auto [past, up] : {std::pair{43.0f, false}, std::pair{44.0f, true}}) {
    table.setContentOffset(platform::Point{0, end + past});
    // The end of the drag is reported directly, because a simulated drag would not stop at an
    // exact point. The 43 case comes first, while the panel is still down.
    screen->scrollViewDidEndDragging(table, false);
    EXPECT_EQ(screen->switchPanelUp(), up) << past;
  }
  screen->hideSwitchChannelPanel();
}

TEST_F(RoomMenusTest, WithLessTextThanTheTableThePanelFollowsThePlainOffset) {
  enterRoom();
  offerNextChannel();
  auto& table = *screen->channelTextTableView;
  // The chat is left unfilled on purpose; this makes sure the test really is in the short-text
  // case.
  ASSERT_LT(table.contentSize().height, table.frame().size.height);
  const float tableBottom = table.frame().origin.y + table.frame().size.height;
  PullSpy spy(*screen);
  ASSERT_TRUE(driver.drag(&table, 0, -40)) << driver.lastError();
  ASSERT_FALSE(spy.paneTops.empty());
  EXPECT_GT(spy.lastOffset, 0);
  // The panel moves by the offset alone. Measured from the end of the text it would jump by the
  // empty space: text 100 in a table of 200 at offset 20 would give 120 instead of 20.
  EXPECT_NEAR(spy.paneTops.back(), tableBottom - spy.lastOffset, 0.01);
}

TEST_F(RoomMenusTest, NextChannelJoinsTheRecommendedShowAndAFailedStepKeepsTheRoom) {
  enterRoom();
  fillChat();
  offerNextChannel();
  // Shown by hand as a marker: a step that succeeds hides the icon and a failed one leaves it, so
  // it tells the two apart.
  screen->sleepModeIconView->setHidden(false);
  // The title bar is hidden first, so that its return after the step can be seen.
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("RoomBackground")));
  step(0.6);
  ASSERT_TRUE(screen->statusBarHidden());

  // The panel is pulled up to reach its buttons.
  ASSERT_TRUE(driver.drag(screen->channelTextTableView.get(), 0, -120)) << driver.lastError();
  ASSERT_TRUE(screen->switchPanelUp());
  ASSERT_TRUE(driver.tap(screen->nextChannelBtn.get())) << driver.lastError();
  // These checks come before the join is awaited: the room resets itself as soon as the step is
  // accepted, not when the new channel is reached.
  EXPECT_TRUE(screen->sleepModeIconView->isHidden());
  EXPECT_FLOAT_EQ(screen->titleBgView->frame().origin.y, 0);  // the bar comes back for the new channel
  EXPECT_TRUE(showsPicture(ChannelViewController::kFreeBackground));
  ASSERT_TRUE(runUntil([&] { return channel().topSid() == kOther; }));
  driver.settle(kSettle);
  // The second of two entries: the way back is open and the way forward closed.
  EXPECT_TRUE(screen->previousChannel->isEnabled());
  EXPECT_FALSE(screen->nextChannelBtn->isEnabled());

  // At the end of the list the step fails and the room stays as it is.
  screen->sleepModeIconView->setHidden(false);
  // Called directly, because the button is disabled here and a tap would not reach the handler.
  screen->nextChannelPressed();
  EXPECT_FALSE(screen->sleepModeIconView->isHidden());
  EXPECT_EQ(navigator->pushed.size(), 0u);
  step(1.0);
  EXPECT_EQ(channel().topSid(), kOther);
  EXPECT_EQ(navigation->topViewController(), screen.get());

  // The failed step has not moved the place in the list, so going back still leads to the hall.
  screen->previousChannelPressed();
  ASSERT_TRUE(runUntil([&] { return channel().topSid() == kTop; }));
}

TEST_F(RoomMenusTest, TheListeningSheetsTogglesSwitchTextAndVoiceWithTheirStatisticsBits) {
  enterRoom();
  // One click and the state expected after it. The rows build on each other, so they cannot be
  // reordered or run singly.
  struct Toggle {
    const char* entry;
    bool text, voice;
    int32_t mode;  // the heartbeat's mode bits afterwards
  };
  // Clearing the last set bit leaves the statistics' old value, so the last step's mode is not looked at.
  const Toggle steps[] = {{"关闭文字", false, true, 1},
                          {"关闭声音", false, false, 3},
                          {"开启文字", true, false, 2},
                          {"开启声音", true, true, -1}};
  for (const auto& t : steps) {
    SCOPED_TRACE(t.entry);
    openMenu();
    // The entries are worded from the current state as the menu would word them; a row whose turn
    // came at the wrong time would not find its title.
    showSheet("选择省流量模式", {"暂停收听（挂机）", channel().textEnabled() ? "关闭文字" : "开启文字",
                                 channel().voiceEnabled() ? "关闭声音" : "开启声音"});
    ASSERT_TRUE(driver.clickActionSheetButton(t.entry)) << driver.lastError();
    driver.settle(kSettle);
    EXPECT_EQ(channel().textEnabled(), t.text);
    EXPECT_EQ(channel().voiceEnabled(), t.voice);
    if (t.mode >= 0) {
      // Only the two lowest bits count here: 1 for text off and 2 for voice off, so both off give
      // 3, and text back on leaves 2.
      EXPECT_EQ(heartbeatMode() & 3, t.mode);
    }
    // In spite of its name the icon follows the voice: it shows while the voice is off, whatever
    // the text does.
    EXPECT_EQ(screen->textDisableIconView->isHidden(), t.voice);
    // Expected after the last row too, when text and voice are both on again.
    EXPECT_TRUE(screen->suspendButton->isSelected());
    EXPECT_FALSE(menuOpen());
  }
  // The pause entry records its bit and takes the sheet away; cancelling closes the menu.
  openMenu();
  showSheet("选择省流量模式", {"暂停收听（挂机）", "关闭文字", "关闭声音"});
  ASSERT_TRUE(driver.clickActionSheetButton("暂停收听（挂机）"));
  driver.settle(kSettle);
  EXPECT_NE(heartbeatMode() & ChannelViewController::kModeListenPaused, 0);
  EXPECT_FALSE(driver.topActionSheet());
  EXPECT_FALSE(menuOpen());
  // Listening is paused under the pause view until the user resumes.
  EXPECT_TRUE(channel().isSuspend());
  // Stands in for the pause view's resume button; the room must be listening again before the menu
  // is used for the cancel case.
  screen->onChannelPauseViewResumeChannelClicked();
  driver.settle(kSettle);
  openMenu();
  showSheet("选择省流量模式", {"暂停收听（挂机）", "关闭文字", "关闭声音"});
  ASSERT_TRUE(driver.clickActionSheetButton(L("cancel")));
  EXPECT_FALSE(menuOpen());
  EXPECT_TRUE(channel().textEnabled());
}

TEST_F(RoomMenusTest, TheSleepSheetsStartAndEndSleepModeAndAMinuteButtonDoesNothingOnceItIsActive) {
  enterRoom();
  openMenu();
  showSheet(ChannelViewController::kSleepTimeSheetTitle, {"30分钟", "60分钟", "90分钟"});
  ASSERT_TRUE(driver.clickActionSheetButton("60分钟")) << driver.lastError();
  EXPECT_TRUE(ui().sleepModeActive());
  // The interval is in seconds: 60 minutes are 3600.
  EXPECT_DOUBLE_EQ(ui().sleepModeTimeoutInterval(), 3600);
  EXPECT_TRUE(screen->sleepButton->isSelected());
  EXPECT_FALSE(screen->sleepModeIconView->isHidden());
  EXPECT_FALSE(menuOpen());

  // A time sheet answered after sleep mode became active meanwhile changes nothing, the menu included.
  openMenu();
  showSheet(ChannelViewController::kSleepTimeSheetTitle, {"30分钟", "60分钟", "90分钟"});
  ASSERT_TRUE(driver.clickActionSheetButton("30分钟"));
  // Had the answer counted, the interval would be 1800.
  EXPECT_DOUBLE_EQ(ui().sleepModeTimeoutInterval(), 3600);
  EXPECT_TRUE(menuOpen());

  // Cancelling the active-mode sheet leaves the menu open; its button ends sleep mode.
  showSheet("睡眠模式已开启，还剩59分钟", {"关闭睡眠模式"});
  ASSERT_TRUE(driver.clickActionSheetButton(L("cancel")));
  EXPECT_TRUE(ui().sleepModeActive());
  EXPECT_TRUE(menuOpen());
  // A new sheet is needed, since cancelling took the first one away.
  showSheet("睡眠模式已开启，还剩59分钟", {"关闭睡眠模式"});
  ASSERT_TRUE(driver.clickActionSheetButton("关闭睡眠模式"));
  EXPECT_FALSE(ui().sleepModeActive());
  EXPECT_TRUE(screen->sleepModeIconView->isHidden());
  EXPECT_FALSE(screen->sleepButton->isSelected());
  EXPECT_FALSE(menuOpen());

  // Cancelling the time sheet closes the menu.
  openMenu();
  showSheet(ChannelViewController::kSleepTimeSheetTitle, {"30分钟", "60分钟", "90分钟"});
  ASSERT_TRUE(driver.clickActionSheetButton(L("cancel")));
  EXPECT_FALSE(ui().sleepModeActive());
  EXPECT_FALSE(menuOpen());
}

TEST_F(RoomMenusTest, ATappedNumberOpensItsMenuAndCopyPutsItOnThePasteboard) {
  enterRoom();
  bobSays("add me 123456789 tonight");
  step(1.0);
  driver.settle(kSettle);
  ChannelTextCell* cell = nullptr;
  ASSERT_TRUE(runUntil([&] {
    for (auto* c : driver.findAll<ChannelTextCell>())
      if (c->text->text() == "add me 123456789 tonight") cell = c;
    return cell != nullptr;
  }));
  // Empty until a number segment is found, so that segment 0 is not mistaken for "none"; it is
  // checked before it is used.
  std::optional<size_t> number;
  const auto& segments = cell->text->segments();
  for (size_t i = 0; i < segments.size(); ++i)
    if (segments[i].kind == MarkupKind::Number) number = i;
  ASSERT_TRUE(number);
  // The frame is in the text view's own coordinates, so its middle is converted before the tap.
  // Tapping the segment and not the cell proves that the number itself is the link.
  const auto frame = *cell->text->frameOfSegment(*number);
  ASSERT_TRUE(driver.tapAt(cell->text->convertPointToView(
      platform::Point{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2}, nullptr)))
      << driver.lastError();
  driver.settle(kSettle);
  EXPECT_EQ(screen->trackingURL(), "123456789");
  ASSERT_TRUE(driver.topActionSheet());
  EXPECT_EQ(driver.topActionSheet()->buttonTitleAtIndex(0), "复制");
  ASSERT_TRUE(driver.clickActionSheetButton("复制")) << driver.lastError();
  driver.settle(kSettle);
  EXPECT_EQ(platform::Pasteboard::generalPasteboard().string(), "123456789");
  EXPECT_TRUE(toastShown("复制成功"));
  // Number and sheet are both let go once the entry is handled, so the next tapped number starts
  // afresh.
  EXPECT_EQ(screen->trackingURL(), "");
  EXPECT_FALSE(screen->urlActionSheet);

  // The other entries look the number up as a user's or a group's.
  for (const char* entry : {"添加好友", "添加群"}) {
    // Each choice uses its sheet up, so the number is tapped anew for the second entry.
    screen->channelTextCellDidClickedURL(*cell, "88888");
    ASSERT_TRUE(driver.clickActionSheetButton(entry));
  }
  EXPECT_EQ(navigator->searches, (std::vector<std::string>{"friend 88888", "group 88888"}));
}

TEST_F(RoomMenusTest, OnlyFiveOrMoreAsciiDigitsOpenTheNumberMenuAndCancellingForgetsTheNumber) {
  enterRoom();
  // A cell outside the table will do, as these calls hand the tapped text over directly.
  ChannelTextCell cell;
  // In turn: one digit too few, a letter among the digits, five full-width digits that are not
  // ASCII, nothing at all, and a ticket whose number follows a scheme.
  for (const char* text : {"1234", "12a45", "１２３４５", "", "kivo://12345"}) {
    screen->channelTextCellDidClickedURL(cell, text);
    EXPECT_FALSE(screen->urlActionSheet) << text;
    EXPECT_EQ(screen->trackingURL(), "") << text;
  }
  // Exactly five digits, the shortest number that opens the menu.
  screen->channelTextCellDidClickedURL(cell, "12345");
  driver.settle(kSettle);
  ASSERT_TRUE(screen->urlActionSheet);
  // Kept for the comparison below: the second number must get a sheet of its own and not the
  // cancelled one again.
  auto first = screen->urlActionSheet;
  ASSERT_TRUE(driver.clickActionSheetButton(L("cancel")));
  EXPECT_EQ(screen->trackingURL(), "");
  EXPECT_FALSE(screen->urlActionSheet);
  screen->channelTextCellDidClickedURL(cell, "54321");
  ASSERT_TRUE(screen->urlActionSheet);
  EXPECT_NE(screen->urlActionSheet, first);
  EXPECT_EQ(screen->trackingURL(), "54321");
}

TEST_F(RoomMenusTest, ATappedChannelTicketJumpsToItsChannel) {
  enterRoom();
  ChannelTextCell cell;
  // A ticket that is no number must leave the room where it is; the step gives a wrong join time
  // to show.
  screen->channelTextCellDidClickChannelTicket(cell, "not a number");
  step(0.5);
  EXPECT_EQ(channel().topSid(), kTop);

  bobSays("come over kivo://2001 now");
  step(1.0);
  driver.settle(kSettle);
  ChannelTextCell* line = nullptr;
  ASSERT_TRUE(runUntil([&] {
    for (auto* c : driver.findAll<ChannelTextCell>())
      if (c->text->text() == "come over kivo://2001 now") line = c;
    return line != nullptr;
  }));
  std::optional<size_t> ticket;
  const auto& segments = line->text->segments();
  for (size_t i = 0; i < segments.size(); ++i)
    if (segments[i].kind == MarkupKind::ChannelTicket) ticket = i;
  ASSERT_TRUE(ticket);
  const auto frame = *line->text->frameOfSegment(*ticket);
  ASSERT_TRUE(driver.tapAt(line->text->convertPointToView(
      platform::Point{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2}, nullptr)))
      << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return channel().topSid() == kOther; }));
  // The jump remembers the channel it came from, which the room passes along as the current one.
  EXPECT_EQ(ui().lastTrackSid(), kTop);
}

}  // namespace
}  // namespace chanuitest
