// The sub-channel list over the loopback front end's hall (the top channel; "Locked" with its password and
// its sub-channel "Deep"; the "Lobby" the user is in): sections and rows as the tree gives them, with
// counts, locks, markers and the opened section; entering channels with and without passwords, typed into
// the prompt or remembered; and the name label's layout and fitted font.
#include <gtest/gtest.h>

#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMetrics.h"
#include "service/channel/ChannelPasswordModel.h"
#include "testing/support/channelui/ChannelRoomScreenSupport.h"
#include "ui/channel/SubChannelLayouts.h"
#include "ui/channel/SubChannelViewController.h"
#include "ui/channel/SubChannelViews.h"
#include "ui/channel/ChannelUiNotifications.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"

namespace chanuitest {
namespace {

using KvProtos::KvProto;

class ListNavigator : public ShellNavigator {
 public:
  ListNavigator() { ShellNavigator::setCurrent(this); }
  ~ListNavigator() override { ShellNavigator::setCurrent(nullptr); }
  void showFriendOrStrangerInfoByUid(uint32_t) override {}
  void popViewControllerFromBottom(platform::ViewController* screen) override { popped.push_back(screen); }
  void switchToWaitingView(const std::string& text, int) override {
    waiting = true;
    waitingTexts.push_back(text);
  }
  void hideWaitingView() override { waiting = false; }
  std::vector<platform::ViewController*> popped;
  std::vector<std::string> waitingTexts;
  bool waiting = false;
};

std::string localized(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

class SubChannelListTest : public ChannelRoomScreenTest {
 protected:
  static constexpr int kTopSection = 0, kLockedSection = 1, kLobbySection = 2;

  void TearDown() override {
    window->setRootViewController(nullptr);
    nav.reset();
    list.reset();
    ChannelRoomScreenTest::TearDown();
  }
  // Opens the list once the tree's names and settings and the answers to the join's count queries are in
  // (a count answer rebuilds the list and closes an opened section).
  void open() {
    ASSERT_TRUE(runUntil([&] {
      auto locked = channel().getChannelInfo(kLocked);
      auto deep = channel().getChannelInfo(kDeep);
      return locked && locked->name() && locked->hasPassword() && deep && deep->name();
    }));
    // A join asks for the counts twice (at the first sub-channel change and with the tree's answer); an
    // answer arriving under a tap rebuilds the list and the tap is lost.
    ASSERT_TRUE(waitCountQueriesAnswered(2));
    list = std::make_shared<SubChannelViewController>();
    nav = std::make_shared<platform::NavigationController>(list);
    window->setRootViewController(nav);
    driver.settle();
  }
  SubViewSectionView* header(int section) {
    return dynamic_cast<SubViewSectionView*>(list->subChannelList->headerViewForSection(section));
  }
  bool tapHeader(int section) {
    return driver.tap(driver.findByAccessibilityLabel("SectionHeader", header(section)));
  }
  SubChannelCell* row(int section, int r) {
    return dynamic_cast<SubChannelCell*>(list->subChannelList->cellForRowAtIndexPath({section, r}));
  }
  std::string toast() {
    std::string text;
    for (auto* w : platform::Window::windows())
      for (const auto& v : w->subviews())
        if (auto* t = dynamic_cast<ToastView*>(v.get())) text = t->text();
    return text;
  }
  void clearToasts() {
    runFor(MessageBox::kDuration + MessageBox::kFadeDuration);
    driver.settle();
  }
  size_t moves() const { return requests(KvProto::VISIT_SUBSESSION).size(); }
  ChannelPasswordModel& passwords() { return *channel().channelPassword(); }
  bool waitMoved(uint32_t sid) { return runUntil([&] { return channel().sid() == sid; }); }
  // The marker of the user's place stands before the name on its line, clear of the name and the count,
  // and the count starts where the name starts.
  template <class V>
  void expectMarkerBeforeTheName(const V& v) {
    ASSERT_FALSE(v.weizhiImg->isHidden());
    const auto pin = v.weizhiImg->frame();
    EXPECT_FALSE(pin.intersects(v.subChannelName->frame()));
    EXPECT_FALSE(pin.intersects(v.subChannelNum->frame()));
    EXPECT_LT(pin.midY(), v.subChannelName->frame().maxY());
    EXPECT_FLOAT_EQ(v.subChannelNum->frame().origin.x, v.subChannelName->frame().origin.x);
  }

  ListNavigator navigator;
  std::shared_ptr<SubChannelViewController> list;
  std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(SubChannelListTest, SectionsFollowTheTreeWithCountsLocksAndTheUsersPlace) {
  enterHall();
  open();
  auto title = std::dynamic_pointer_cast<Kivo2NavigationTitleView>(list->navigationItem().titleView);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->title(), localized("subchanneltitle"));
  ASSERT_EQ(list->subChannelList->numberOfSections(), 3);
  auto top = channel().topChannelInfo();
  auto locked = channel().getChannelInfo(kLocked);
  auto lobby = channel().getChannelInfo(kLobby);

  // The top channel: its own count, no extend button, no indicator.
  auto* h0 = header(kTopSection);
  ASSERT_TRUE(h0);
  EXPECT_EQ(h0->subChannelName->text(), "Loopback hall");
  EXPECT_EQ(h0->subChannelNum->text(), SubChannelViewController::countText(top->count()));
  EXPECT_TRUE(h0->extendButton->isHidden());
  EXPECT_TRUE(h0->sectionOpen->isHidden());
  EXPECT_TRUE(h0->sectionClose->isHidden());
  // "Locked" (the larger sort first): closed, so it counts its sub-channel's users too; the lock instead of
  // a portrait.
  auto* h1 = header(kLockedSection);
  EXPECT_EQ(h1->subChannelName->text(), "Locked");
  EXPECT_EQ(h1->subChannelNum->text(), SubChannelViewController::countText(locked->allUserCount()));
  EXPECT_FALSE(h1->lockImg->isHidden());
  EXPECT_TRUE(h1->touxiang->isHidden());
  EXPECT_FALSE(h1->extendButton->isHidden());
  EXPECT_FALSE(h1->sectionClose->isHidden());
  EXPECT_TRUE(h1->sectionOpen->isHidden());
  EXPECT_TRUE(h1->weizhiImg->isHidden());
  // The lobby, where the user is: the marker and the blue name; nothing to open.
  auto* h2 = header(kLobbySection);
  EXPECT_EQ(h2->subChannelName->text(), "Lobby");
  EXPECT_EQ(h2->subChannelNum->text(), SubChannelViewController::countText(lobby->count()));
  EXPECT_FALSE(h2->weizhiImg->isHidden());
  expectMarkerBeforeTheName(*h2);
  EXPECT_EQ(h2->subChannelName->textColor(), platform::Color::rgba(52 / 255.f, 155 / 255.f, 217 / 255.f, 1));
  EXPECT_EQ(h2->curCloseView, h2->sectionClose.get());
  EXPECT_TRUE(h2->extendButton->isHidden());
  for (int s = 0; s < 3; ++s) EXPECT_EQ(list->subChannelList->numberOfRowsInSection(s), 0) << s;
  shot("in-the-lobby");

  // Opening "Locked" lists "Deep" and counts only its own users.
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("SectionExtend", header(kLockedSection))));
  ASSERT_EQ(list->subChannelList->numberOfRowsInSection(kLockedSection), 1);
  EXPECT_TRUE(list->channelInfoArray()[kLockedSection].sectionOpen);
  EXPECT_EQ(header(kLockedSection)->subChannelNum->text(), SubChannelViewController::countText(locked->count()));
  EXPECT_FALSE(header(kLockedSection)->sectionOpen->isHidden());
  auto* deep = row(kLockedSection, 0);
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->subChannelName->text(), "Deep");
  EXPECT_EQ(deep->channelSid, kDeep);
  EXPECT_TRUE(deep->lockImg->isHidden());
  EXPECT_TRUE(deep->weizhiImg->isHidden());
  shot("locked-opened");
  // The top channel's section never opens.
  platform::Value info;
  info.set(kSubChannelSectionIndexKey, platform::Value(int64_t{0}));
  platform::NotificationCenter::defaultCenter().post(kSubChannelSectionOpenCloseNotification, nullptr, info);
  EXPECT_FALSE(list->channelInfoArray()[kTopSection].sectionOpen);

  // A count change rebuilds the sections: what the user opened closes again.
  ASSERT_TRUE(channel().queryChannelOnlineCount());
  ASSERT_TRUE(runUntil([&] { return !list->channelInfoArray()[kLockedSection].sectionOpen; }));
  EXPECT_EQ(list->subChannelList->numberOfRowsInSection(kLockedSection), 0);
}

TEST_F(SubChannelListTest, InADeeperSubChannelItsParentIsOpenWithTheRowMarkedAndTheRedIndicatorWhenClosed) {
  enterHall();
  ASSERT_EQ(channel().changeSubChannel(kDeep, ""), 0);
  ASSERT_TRUE(waitMoved(kDeep));
  open();
  ASSERT_TRUE(list->channelInfoArray()[kLockedSection].sectionOpen);
  auto* deep = row(kLockedSection, 0);
  ASSERT_TRUE(deep);
  EXPECT_FALSE(deep->weizhiImg->isHidden());
  EXPECT_EQ(deep->subChannelName->textColor(), platform::Color::rgba(52 / 255.f, 155 / 255.f, 217 / 255.f, 1));
  // The row's name starts after the marker; without a portrait (nobody queues there) it takes the locked
  // layout, ending the lock's width before the row's right edge.
  EXPECT_FLOAT_EQ(deep->subChannelName->frame().origin.x, 14 + 8 + 46);
  EXPECT_FLOAT_EQ(deep->subChannelName->frame().size.width, 286 - 16 - 68);
  expectMarkerBeforeTheName(*deep);
  auto* h1 = header(kLockedSection);
  EXPECT_EQ(h1->curCloseView, h1->sectionCloseRed.get());
  EXPECT_TRUE(h1->sectionCloseRed->isHidden());  // open
  EXPECT_TRUE(h1->weizhiImg->isHidden());
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("SectionExtend", h1)));
  EXPECT_FALSE(header(kLockedSection)->sectionCloseRed->isHidden());
  EXPECT_TRUE(header(kLockedSection)->sectionClose->isHidden());
  shot("parent-closed");
}

TEST_F(SubChannelListTest, APasswordTypedIntoThePromptEntersAndIsRememberedOnlyAfterItsSuccess) {
  enterHall();
  open();
  ASSERT_TRUE(tapHeader(kLockedSection));
  auto* alert = driver.topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->tag(), SubChannelViewController::kPasswordAlertTag);
  EXPECT_EQ(alert->title(), localized("channelneedpassword"));
  EXPECT_EQ(alert->alertViewStyle(), platform::AlertViewStyle::SecureTextInput);
  EXPECT_TRUE(alert->textFieldAtIndex(0)->secureTextEntry);
  shot("password-prompt");
  EXPECT_EQ(moves(), 0u);

  // An empty password brings the prompt back.
  ASSERT_TRUE(driver.clickAlertButton("进入"));
  ASSERT_TRUE(driver.topAlert());
  EXPECT_NE(driver.topAlert(), nullptr);
  EXPECT_EQ(moves(), 0u);

  // A wrong one is refused by the service: nothing is remembered.
  ASSERT_TRUE(driver.typeIntoAlert(0, "9999"));
  ASSERT_TRUE(driver.clickAlertButton("进入"));
  ASSERT_EQ(navigator.waitingTexts.size(), 1u);  // shown until the answer comes
  EXPECT_EQ(navigator.waitingTexts.back(), localized("waitintentersubchannel"));
  ASSERT_TRUE(runUntil([&] { return !navigator.waiting; }));
  EXPECT_EQ(toast(), localized("enterSubchannelFail"));
  EXPECT_FALSE(passwords().getChannelPassword(kLocked));
  EXPECT_EQ(driver.topAlert(), nullptr);
  clearToasts();

  // The right one enters, closes the list and is remembered for that channel.
  ASSERT_TRUE(tapHeader(kLockedSection));
  ASSERT_TRUE(driver.typeIntoAlert(0, "0123"));
  ASSERT_TRUE(driver.clickAlertButton("进入"));
  ASSERT_TRUE(waitMoved(kLocked));
  EXPECT_FALSE(navigator.waiting);
  EXPECT_EQ(navigator.popped, std::vector<platform::ViewController*>{list.get()});
  EXPECT_EQ(passwords().getChannelPassword(kLocked), "0123");
  EXPECT_EQ(moves(), 2u);
}

TEST_F(SubChannelListTest, ARememberedPasswordEntersWithoutAPromptAndOneThatFailsGivesWayToThePrompt) {
  enterHall();
  passwords().saveChannelPassword(kLocked, "1111");  // no longer right
  open();
  ASSERT_TRUE(tapHeader(kLockedSection));
  // The remembered password went out without a prompt; the prompt follows the service's refusal.
  ASSERT_TRUE(runUntil([&] { return driver.topAlert() != nullptr; }));
  ASSERT_EQ(moves(), 1u);
  EXPECT_TRUE(requests(KvProto::VISIT_SUBSESSION)[0].visit_subsession().has_password_md5());
  EXPECT_EQ(passwords().getChannelPassword(kLocked), "1111");
  ASSERT_TRUE(driver.clickAlertButton(localized("cancel")));
  EXPECT_EQ(driver.topAlert(), nullptr);

  passwords().saveChannelPassword(kLocked, "0123");
  ASSERT_TRUE(tapHeader(kLockedSection));
  EXPECT_EQ(driver.topAlert(), nullptr);
  ASSERT_TRUE(waitMoved(kLocked));
  EXPECT_EQ(navigator.popped, std::vector<platform::ViewController*>{list.get()});
  EXPECT_EQ(driver.topAlert(), nullptr);
}

TEST_F(SubChannelListTest, BelowSystemVersionSixThePromptCarriesItsOwnSecureField) {
  platform::DeviceInfo::currentDevice().setSystemVersion("5.1");
  enterHall();
  open();
  ASSERT_TRUE(tapHeader(kLockedSection));
  auto* alert = driver.topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "\n\n\n");
  platform::TextField* field = nullptr;
  for (const auto& v : alert->subviews())
    if (v->tag() == SubChannelViewController::kPasswordFieldTag) field = dynamic_cast<platform::TextField*>(v.get());
  ASSERT_TRUE(field);
  EXPECT_TRUE(field->secureTextEntry);
  EXPECT_FLOAT_EQ(field->frame().size.width, 260);  // the alert places it within its panel
  EXPECT_FLOAT_EQ(field->frame().size.height, 25);
  runFor(SubChannelViewController::kFieldFocusDelay);
  EXPECT_TRUE(field->isFirstResponder());
  ASSERT_TRUE(driver.type(field, "0123"));
  ASSERT_TRUE(driver.clickAlertButton("进入"));
  ASSERT_TRUE(waitMoved(kLocked));
  EXPECT_EQ(passwords().getChannelPassword(kLocked), "0123");
}

TEST_F(SubChannelListTest, EnteringTheChannelTheUserIsInClosesTheListSilently) {
  enterHall();
  open();
  ASSERT_TRUE(tapHeader(kLobbySection));
  EXPECT_EQ(navigator.popped, std::vector<platform::ViewController*>{list.get()});
  EXPECT_TRUE(navigator.waitingTexts.empty());
  EXPECT_EQ(toast(), "");
  EXPECT_EQ(moves(), 0u);
}

TEST_F(SubChannelListTest, OnlyInTheTopChannelAreTheQueueLeadersAskedForAndItsSectionShowsTheMarker) {
  enterHall();
  open();
  // A later request arrives first: the list asked for no queue leaders from the lobby.
  channel().queryChannelSessionCard({kBob});
  ASSERT_TRUE(runUntil([&] { return requests(KvProto::SESSION_CARD_REQ).size() == 1; }));
  EXPECT_EQ(requests(KvProto::SESSION_MICQUEUE_STATUS_REQ).size(), 0u);
  EXPECT_TRUE(header(kTopSection)->weizhiImg->isHidden());

  window->setRootViewController(nullptr);
  ASSERT_EQ(channel().changeSubChannel(kTop, ""), 0);
  ASSERT_TRUE(waitMoved(kTop));
  open();
  ASSERT_TRUE(runUntil([&] { return requests(KvProto::SESSION_MICQUEUE_STATUS_REQ).size() == 1; }));
  EXPECT_EQ(requests(KvProto::SESSION_MICQUEUE_STATUS_REQ)[0].session_micqueue_status_req().sid(), kTop);
  EXPECT_FALSE(header(kTopSection)->weizhiImg->isHidden());
  EXPECT_TRUE(header(kLobbySection)->weizhiImg->isHidden());
}

TEST_F(SubChannelListTest, TheChangesResultIsToldInItsWordsAndAChargedChannelInAnAlert) {
  enterHall();
  open();
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("SectionExtend", header(kLockedSection))));
  struct Case {
    int serverResult;
    const char* key;
  };
  const Case cases[] = {
      {1, "LoginResult_1"}, {2, "LoginResult_2"}, {3, "entersubchannelservererror"}, {4, "subchannellfull"},
      {5, "enterSubchannelFail"},  // refused without a remembered password: no prompt
  };
  for (const auto& c : cases) {
    channels->queueMoveResults({c.serverResult});
    const size_t before = moves();
    ASSERT_TRUE(driver.tapRow(list->subChannelList.get(), {kLockedSection, 0})) << c.serverResult;
    ASSERT_TRUE(runUntil([&] { return moves() == before + 1 && !navigator.waiting && !toast().empty(); }))
        << c.serverResult;
    EXPECT_EQ(toast(), localized(c.key)) << c.serverResult;
    EXPECT_EQ(driver.topAlert(), nullptr);
    clearToasts();
  }
  // A sub-channel that charges for entry.
  channels->queueMoveResults({6});
  ASSERT_TRUE(driver.tapRow(list->subChannelList.get(), {kLockedSection, 0}));
  ASSERT_TRUE(runUntil([&] { return driver.topAlert() != nullptr; }));
  EXPECT_EQ(driver.topAlert()->title(), localized("charge_channel"));
  EXPECT_EQ(driver.topAlert()->message(), localized("subchannel_change_result_change_required"));
  EXPECT_EQ(driver.topAlert()->buttonTitleAtIndex(0), localized("pc_account_alert_cancel_button_text"));
  shot("charged");
  ASSERT_TRUE(driver.clickAlertButtonAtIndex(0));
  EXPECT_EQ(list->currentAlert(), nullptr);
  EXPECT_TRUE(navigator.popped.empty());
  EXPECT_EQ(channel().sid(), kLobby);
}

TEST_F(SubChannelListTest, APortraitAnnouncedLaterSlidesIntoItsHeader) {
  registerSubChannelLayouts();
  auto header = platform::Layouts::first<SubViewSectionView>(platform::Layouts::loadNibNamed("SubViewSectionView", nullptr));
  ASSERT_TRUE(header);
  header->setCellShowStateWithSubChannelName("Lobby", "2", false, false, false, 2, kBob, kLobby);
  header->showNormalState();
  EXPECT_FALSE(header->touxiang->image());
  const float home = header->touxiang->frame().origin.x;
  // The name ends 4 points before the portrait, which starts before the lock.
  EXPECT_FLOAT_EQ(header->subChannelName->frame().origin.x, 47);
  EXPECT_FLOAT_EQ(header->subChannelName->frame().size.width, home - 4 - 47);

  auto announce = [](uint32_t uid, const std::string& path) {
    platform::Value info;
    info.set(kUserPhotoFetchedUidKey, platform::Value(int64_t{uid}));
    info.set(kUserPhotoFetchedPathKey, platform::Value(path));
    platform::NotificationCenter::defaultCenter().post(kUserPhotoFetchedNotification, nullptr, info);
  };
  const std::string picture = platform::Bundle::mainBundle().pathForResource("channel_guide", "png");
  announce(kCarol, picture);  // someone else's
  announce(kBob, "");         // no file
  EXPECT_FALSE(header->touxiang->image());
  platform::Animations::clearRecords();
  announce(kBob, picture);
  EXPECT_TRUE(header->touxiang->image());
  EXPECT_FLOAT_EQ(header->touxiang->frame().origin.x, home);
  ASSERT_FALSE(platform::Animations::records().empty());
  const auto& slide = platform::Animations::records().back();
  EXPECT_EQ(slide.name, SubChannelLabels::kPortraitSlideAnimation);
  EXPECT_DOUBLE_EQ(slide.duration, 0.8);
  EXPECT_TRUE(slide.changed(header->touxiang.get(), "frame"));
}

TEST(SubChannelLabels, ALongNameGetsASmallerFontDownToTenPoints) {
  auto& metrics = platform::TextMetrics::current();
  auto* fixed = dynamic_cast<platform::FixedTextMetrics*>(&metrics);
  ASSERT_TRUE(fixed);
  struct Case {
    float measured;
    float expectedSize;
  };
  // A 100-point label in 16 points: up to 96 points of text fit; wider text shrinks the font to
  // floor(100 * 16 / width), not below 10.
  const Case cases[] = {{96, 16}, {120, 13}, {200, 10}, {400, 10}};
  for (const auto& c : cases) {
    platform::Label label(platform::Rect(0, 0, 100, 20));
    label.setFont(platform::Font::systemFontOfSize(16));
    const std::string text = "name" + std::to_string(static_cast<int>(c.measured));
    fixed->setWidth(text, 16, c.measured);
    label.setText(text);
    SubChannelLabels::setLableTextFont(label);
    EXPECT_FLOAT_EQ(label.font().pointSize, c.expectedSize) << c.measured;
  }
}

}  // namespace
}  // namespace chanuitest
