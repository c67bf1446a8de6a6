// The speaker panel and the free-talk speaker list hosted on a screen while the hall is joined over the
// loopback front end: the person or the status line, the queue's flowers and time and the manager's mark,
// the chorus invitation answered through its alert, the follow answers, and the list's rows growing with
// speakers heard through the loopback media proxy and going when the user moves on.
#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "service/types/account/UserInfo.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "platform/core/Dispatch.h"
#include "platform/foundation/Configuration.h"
#include "service/http/HTTPCore.h"
#include "service/live/LiveModel.h"
#include "service/http/HTTPCoreKeys.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/ScriptedPublisher.h"
#include "testing/support/channelui/ChannelRoomScreenSupport.h"
#include "ui/channel/ChannelSpeakerListCell.h"
#include "ui/channel/ChannelSpeakerListViewController.h"
#include "ui/channel/ChannelSpeakerViewController.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/MessageBox.h"

namespace chanuitest {
namespace {

using Entries = ChannelSpeakerListViewController::Entries;

// The application delegate's side: the guest check and the profiles asked for.
class SpeakerNavigator : public ShellNavigator {
 public:
  SpeakerNavigator() { ShellNavigator::setCurrent(this); }
  ~SpeakerNavigator() override { ShellNavigator::setCurrent(nullptr); }
  void showFriendOrStrangerInfoByUid(uint32_t uid) override { profiles.push_back(uid); }
  bool isGuest() override { return guest; }
  bool guest = false;
  std::vector<uint32_t> profiles;
};

class SpeakerViewsTest : public ChannelRoomScreenTest {
 protected:
  void SetUp() override {
    ChannelRoomScreenTest::SetUp();
    // The room knows a connection's user as the account service signed him in.
    room().setUidLookup([this](uint64_t session) { return frontend->sessionUid(session); });
  }
  void TearDown() override {
    panel.reset();
    list.reset();
    ChannelRoomScreenTest::TearDown();
    relay.reset();
  }

  void hostPanel() {
    panel = std::make_shared<ChannelSpeakerViewController>();
    host->view()->addSubview(panel->view());
    driver.settle();
  }
  void hostList() {
    list = std::make_shared<ChannelSpeakerListViewController>();
    host->view()->addSubview(list->view());
    driver.settle();
  }

  // Bob is a known user of the hall, so that his record (with his nickname) can be asked for.
  void knowBob() {
    kivotest::PeerChannelUser bob;
    bob.uid = kBob;
    bob.nickname = "bob";
    bob.gender = 1;
    bob.sid = kTop;
    bob.subsid = kLobby;
    channels->addUser(bob);
    channel().getUserInfo(kBob);
    runFor(0.3);
    ASSERT_TRUE(runUntil([&] {
      auto user = channel().getUserInfo(kBob);
      return user && user->nickname == "bob";
    }));
  }

  // The lobby's speaker queue as the service announces it.
  void pushQueue(std::vector<uint32_t> uids, uint32_t elapsed = 10, uint32_t total = 60, bool muted = false) {
    kivotest::PeerMicQueue queue;
    queue.uids = uids;
    queue.elapsed = elapsed;
    queue.total = total;
    queue.muted = muted;
    room().setQueue(kLobby, queue);
    ASSERT_TRUE(room().pushQueueList(kLobby));
    ASSERT_TRUE(runUntil([&] { return channel().curChannelInfo()->micqueueUsers() == uids; }));
  }

  // Steps the manual clock and waits for the proxy in turns until `pred` holds.
  bool waitWithClock(const std::function<bool()>& pred) {
    for (int i = 0; i < 400; ++i) {
      runFor(0.02);
      if (pred()) return true;
      runUntil(pred, std::chrono::milliseconds(25));
      if (pred()) return true;
    }
    return false;
  }

  // Joins the hall with the loopback media proxy relaying the lobby's voice, so that speakers are heard.
  void enterHallWithVoice() {
    relay = std::make_unique<kivotest::ChannelRelay>(proxy);
    relay->setSubChannel(kAliceUid, kLobby);
    proxy.setLogin([](const kivotest::ProxyMessage&) {
      kivotest::ProxyLoginPlan plan;
      plan.recorderPort = 4321;
      return plan;
    });
    enterHall();
    ASSERT_TRUE(waitWithClock([&] { return channel().core().channelSession()->uploadPort() != 0; }));
  }

  static std::shared_ptr<ChannelFreeStyleSpeakingUserInfo> entry(int32_t uid) {
    auto e = std::make_shared<ChannelFreeStyleSpeakingUserInfo>();
    e->uid = uid;
    return e;
  }

  ChannelSpeakerListCell* row(int r) {
    return dynamic_cast<ChannelSpeakerListCell*>(list->speakerTableView->cellForRowAtIndexPath({0, r}));
  }
  const platform::AnimationRecord* lastResize() const {
    const auto& records = platform::Animations::records();
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      if (it->name == ChannelSpeakerListViewController::kResizeAnimation) return &*it;
    return nullptr;
  }
  bool showsImage(const platform::ImageView& view, const char* name) const {
    return view.image() && view.image()->size() == platform::imageNamed(name)->size();
  }

  SpeakerNavigator navigator;
  std::shared_ptr<ChannelSpeakerViewController> panel;
  std::shared_ptr<ChannelSpeakerListViewController> list;
  std::unique_ptr<kivotest::ChannelRelay> relay;
};

TEST_F(SpeakerViewsTest, ThePanelShowsTheLoadingNameUntilItArrivesAndTheStatusLineInsteadOfAPerson) {
  enterHall();
  hostPanel();
  EXPECT_EQ(panel->view()->frame(), platform::Rect(0, 180, 320, 60));
  EXPECT_TRUE(panel->followSpeakerButton->isHidden());
  EXPECT_TRUE(panel->multiMicLabel->isHidden());
  EXPECT_FLOAT_EQ(panel->iconImage->layer().cornerRadius, panel->iconImage->frame().size.width / 2);

  panel->updateWithName(std::nullopt, std::nullopt, kBob, false);
  EXPECT_EQ(panel->nameLabel->text(), ChannelSpeakerViewController::kLoadingName);
  EXPECT_TRUE(showsImage(*panel->iconImage, ChannelSpeakerViewController::kDefaultFaceImage));
  EXPECT_TRUE(panel->statusLabel->isHidden());
  EXPECT_FALSE(panel->followSpeakerButton->isHidden());
  EXPECT_FALSE(panel->followSpeakerButton->isEnabled());  // until his follow status arrives
  EXPECT_EQ(panel->uid(), kBob);
  shot("loading-name");

  // His name and picture arrive; a VIP's name is red.
  const std::string picture = platform::Bundle::mainBundle().pathForResource("channel_guide", "png");
  panel->updateWithName("bob", picture, kBob, true);
  EXPECT_EQ(panel->nameLabel->text(), "bob");
  EXPECT_EQ(panel->nameLabel->textColor(), platform::Color::rgba(217 / 255.f, 0, 0, 1));
  EXPECT_FALSE(showsImage(*panel->iconImage, ChannelSpeakerViewController::kDefaultFaceImage));
  panel->updateCurrentSpeakerMask(true);
  EXPECT_FALSE(panel->speakingBtn->isHidden());
  shot("speaker");

  // The signed-in user has no follow button.
  panel->updateWithName("alice", std::nullopt, kAliceUid, false);
  EXPECT_EQ(panel->nameLabel->textColor(), platform::Color::whiteColor());
  EXPECT_TRUE(panel->followSpeakerButton->isHidden());

  panel->updateViewStatus("nobody on the microphone");
  EXPECT_EQ(driver.screenText(panel->view().get()), std::vector<std::string>{"nobody on the microphone"});
  for (platform::View* v : std::initializer_list<platform::View*>{
           panel->nameLabel.get(), panel->iconViewGroup.get(), panel->speakingBtn.get(), panel->flowerLabel.get(),
           panel->timeLabel.get(), panel->followSpeakerButton.get()})
    EXPECT_TRUE(v->isHidden());
  shot("status-line");
}

TEST_F(SpeakerViewsTest, TheQueuesFlowersAndTimeCountAndAManagersHoldShowsItsMark) {
  enterHall();
  hostPanel();
  pushQueue({kBob}, 10, 60);
  panel->updateWithName("bob", std::nullopt, kBob, false);
  panel->updateFlowerAndTimeCount();
  EXPECT_EQ(panel->timeLabel->text(), "50");
  // Without flowers the clock takes the flowers' place.
  EXPECT_FLOAT_EQ(panel->flowerLabel->alpha(), 0);
  EXPECT_FLOAT_EQ(panel->timeImage->frame().origin.x, panel->flowerImage->frame().origin.x);

  ASSERT_TRUE(room().pushCardMicqueue(kBob, 7));
  ASSERT_TRUE(runUntil([&] { return panel->flowerLabel->text() == "7"; }));
  EXPECT_FLOAT_EQ(panel->flowerLabel->alpha(), 1);
  EXPECT_FLOAT_EQ(panel->timeImage->frame().origin.x, panel->flowerLabel->frame().maxX() + 10);
  EXPECT_FLOAT_EQ(panel->timeLabel->frame().origin.x, panel->timeImage->frame().origin.x + 15);
  EXPECT_FLOAT_EQ(panel->multiMicLabel->frame().origin.x, panel->timeLabel->frame().maxX() + 5);
  runFor(1);
  EXPECT_EQ(panel->timeLabel->text(), "49");
  shot("flowers-and-time");

  // A manager holds the queue: his mark replaces the time, the flowers go although there are some, and the
  // countdown leaves the mark alone.
  ASSERT_TRUE(room().pushQueueMute(kLobby, true));
  ASSERT_TRUE(runUntil([&] { return channel().curChannelInfo()->micqueuInfo()->isMute(); }));
  panel->updateFlowerAndTimeCount();
  EXPECT_EQ(panel->timeLabel->text(), ChannelSpeakerViewController::kAdminControlText);
  EXPECT_FLOAT_EQ(panel->flowerLabel->alpha(), 0);
  EXPECT_FLOAT_EQ(panel->flowerImage->alpha(), 0);
  EXPECT_FLOAT_EQ(panel->timeImage->frame().origin.x, panel->flowerImage->frame().origin.x);
  runFor(2);
  EXPECT_EQ(panel->timeLabel->text(), ChannelSpeakerViewController::kAdminControlText);
  shot("manager-control");

  // The queue button asks the room for the queue; it works only while enabled.
  panel->updateMicqueueBtn(true);
  EXPECT_TRUE(showsImage(*panel->btnImage, ChannelSpeakerViewController::kMicqueueArrowImage));
  int switches = 0;
  platform::NotificationCenter::defaultCenter().addObserver(&switches, kMicqueueSwitchNotification,
                                                            [&](const auto&) { ++switches; });
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("SpeakerQueue")));
  EXPECT_EQ(switches, 1);
  panel->updateMicqueueBtn(false);
  EXPECT_FALSE(panel->btnImage->image());
  EXPECT_FALSE(panel->micqueueBtn->isEnabled());
  platform::NotificationCenter::defaultCenter().removeObserver(&switches);

  // A tap on the speaker opens his profile.
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("SpeakerDetail")));
  EXPECT_EQ(navigator.profiles, std::vector<uint32_t>{kBob});
}

TEST_F(SpeakerViewsTest, AChorusInvitationIsAnsweredThroughItsAlertAndTheMarkFollowsTheChorus) {
  enterHall();
  knowBob();
  hostPanel();
  pushQueue({kBob, kAliceUid});
  ASSERT_TRUE(room().pushChorusInvite(kLobby, kBob));
  ASSERT_TRUE(runUntil([&] { return panel->multiMicAlert() != nullptr; }));
  auto* alert = driver.topAlert();
  ASSERT_EQ(alert, panel->multiMicAlert());
  EXPECT_EQ(alert->title(), "");
  EXPECT_EQ(alert->message(), "bob 邀请你同Ta一起连麦");
  EXPECT_EQ(alert->tag(), ChannelSpeakerViewController::kChorusAlertTag);
  shot("chorus-invitation");
  ASSERT_TRUE(driver.clickAlertButton("同意"));
  ASSERT_TRUE(runUntil([&] { return room().chorusResponses().size() == 1; }));
  EXPECT_EQ(room().chorusResponses()[0], std::make_pair(uint32_t(kAliceUid), 0));
  EXPECT_FALSE(panel->multiMicAlert());
  // The service adds her to the chorus: the mark shows.
  ASSERT_TRUE(runUntil([&] { return !panel->multiMicLabel->isHidden(); }));

  ASSERT_TRUE(room().pushChorusInvite(kLobby, kBob));
  ASSERT_TRUE(runUntil([&] { return panel->multiMicAlert() != nullptr; }));
  ASSERT_TRUE(driver.clickAlertButton("拒绝"));
  ASSERT_TRUE(runUntil([&] { return room().chorusResponses().size() == 2; }));
  EXPECT_EQ(room().chorusResponses()[1], std::make_pair(uint32_t(kAliceUid), 1));

  ASSERT_TRUE(room().pushChorusList(kLobby, 1, {}));
  ASSERT_TRUE(runUntil([&] { return panel->multiMicLabel->isHidden(); }));

  // A panel that goes with an invitation open takes the alert away and answers nothing.
  ASSERT_TRUE(room().pushChorusInvite(kLobby, kBob));
  ASSERT_TRUE(runUntil([&] { return panel->multiMicAlert() != nullptr; }));
  panel->view()->removeFromSuperview();
  panel.reset();
  driver.settle();
  EXPECT_EQ(driver.topAlert(), nullptr);
  channel().queryChannelSessionCard({kBob});  // a later request: once it is in, no answer was on its way
  ASSERT_TRUE(runUntil([&] { return requests(KvProtos::KvProto::SESSION_CARD_REQ).size() == 1; }));
  EXPECT_EQ(room().chorusResponses().size(), 2u);
}

// The follow answers, as the live model announces them for the person shown.
TEST_F(SpeakerViewsTest, FollowAnswersForThePersonShownSetTheButtonAndSayHowItWent) {
  enterHall();
  hostPanel();
  panel->updateWithName("bob", std::nullopt, kBob, false);
  auto& center = platform::NotificationCenter::defaultCenter();
  auto answer = [&](const char* name, uint32_t uid, std::optional<int64_t> code, bool withStatus = false) {
    platform::Value info;
    info.set(kLiveID, platform::Value(int64_t{uid}));
    if (code) info.set(kLiveRequestError, HTTPCoreError::value(platform::Error("live", *code, "")));
    if (withStatus) {
      auto status = std::make_shared<FollowStatus>();
      status->setFollowed(true);
      info.set(kLiveFollowStatusData, platform::Value(std::static_pointer_cast<platform::Object>(status)));
    }
    center.post(name, nullptr, info);
  };
  auto toast = [&] {
    std::string text;
    for (auto* w : platform::Window::windows())
      for (const auto& v : w->subviews())
        if (auto* t = dynamic_cast<ToastView*>(v.get())) text = t->text();
    return text;
  };
  auto* follow = panel->followSpeakerButton.get();

  answer(kLiveFollowStatusNotification, kCarol, std::nullopt, true);  // someone else's
  EXPECT_FALSE(follow->isEnabled());
  answer(kLiveFollowStatusNotification, kBob, std::nullopt, true);
  EXPECT_TRUE(follow->isEnabled());
  EXPECT_TRUE(follow->isSelected());

  struct Case {
    const char* name;
    std::optional<int64_t> code;
    bool selectedBefore;
    bool selectedAfter;
    const char* key;
  };
  const Case cases[] = {
      {kFollowLiveRequestedNotification, std::nullopt, false, true, "add_fan"},
      {kFollowLiveRequestedNotification, -100, false, true, "add_fan"},
      {kFollowLiveRequestedNotification, -99, false, false, "add_fan_too_many"},
      {kFollowLiveRequestedNotification, -5, false, false, "add_fan_error"},
      {kCancelFollowLiveRequestedNotification, std::nullopt, true, false, "del_fan"},
      {kCancelFollowLiveRequestedNotification, -101, true, false, "del_fan"},
      {kCancelFollowLiveRequestedNotification, -5, true, true, "del_fan_error"},
  };
  for (const auto& c : cases) {
    follow->setSelected(c.selectedBefore);
    answer(c.name, kBob, c.code);
    EXPECT_EQ(follow->isSelected(), c.selectedAfter) << c.name << " " << c.code.value_or(0);
    EXPECT_EQ(toast(), platform::Bundle::mainBundle().localizedStringForKey(c.key, "")) << c.key;
    runFor(MessageBox::kDuration + MessageBox::kFadeDuration);
  }

  // A guest's tap only gets the login offer.
  navigator.guest = true;
  follow->setSelected(false);
  ASSERT_TRUE(driver.tap(follow));
  EXPECT_FALSE(follow->isSelected());
}

// The follow requests through the live model to the live-show web service, served here by the loopback
// HTTP peer.
TEST_F(SpeakerViewsTest, ThePanelAsksTheLiveServiceForAPersonsFollowStatusOnceAndFollowsOnATap) {
  platform::Value section;
  section.set("liveHost", platform::Value(http.baseUrl() + "/lv"));
  platform::Value root = platform::Configuration::sharedObject().root();
  root.set("live", section);
  platform::Configuration::sharedObject().setRoot(root);
  http.respond("/lv/live/followStatus", kivotest::HttpResponse::json(R"({"code":1,"data":{"followed":0,"users":5}})"));
  http.respond("/lv/live/followv2",
               kivotest::HttpResponse::json(R"({"code":1,"anchor":{"uid":10002,"nick":"bob","sex":1,"fansNum":6}})"));
  enterHall();
  LiveCore liveCore(HTTPCore::sharedObject());
  LiveShowCore showCore;
  auto live = std::make_shared<LiveModel>(liveCore, showCore);
  hostPanel();
  panel->setLiveModel(live);
  auto asked = [&](const std::string& path) {
    std::vector<std::string> ids;
    for (const auto& r : http.requests())
      if (r.path == path) ids.push_back(r.queryParams.count("liveId") ? r.queryParams.at("liveId") : "");
    return ids;
  };

  // Both status answers must have come before the tap: a late one would put the button back.
  int statusAnswers = 0;
  platform::NotificationCenter::defaultCenter().addObserver(&statusAnswers, kLiveFollowStatusNotification,
                                                            [&](const auto&) { ++statusAnswers; });
  panel->updateWithName("bob", std::nullopt, kBob, false);
  panel->updateWithName("bob", std::nullopt, kBob, false);  // the same person: no second request
  panel->updateWithName("alice", std::nullopt, kAliceUid, false);  // the user: none
  panel->updateWithName("bob", std::nullopt, kBob, false);
  ASSERT_TRUE(runUntil([&] { return asked("/lv/live/followStatus").size() == 2; }));
  ASSERT_TRUE(runUntil([&] { return statusAnswers == 2; }));
  platform::NotificationCenter::defaultCenter().removeObserver(&statusAnswers);
  EXPECT_TRUE(panel->followSpeakerButton->isEnabled());
  EXPECT_EQ(asked("/lv/live/followStatus"), (std::vector<std::string>{"10002", "10002"}));
  EXPECT_FALSE(panel->followSpeakerButton->isSelected());

  ASSERT_TRUE(driver.tap(panel->followSpeakerButton.get()));
  ASSERT_TRUE(runUntil([&] { return panel->followSpeakerButton->isSelected(); }));
  EXPECT_EQ(asked("/lv/live/followv2"), std::vector<std::string>{"10002"});
  shot("followed");
  panel.reset();
  live.reset();
  platform::DispatchQueue::drainAll();
}

TEST(ChannelSpeakerListRows, AChangeDeletesFromTheLastAndInsertsFromTheFirstByUid) {
  auto list = [](std::vector<int32_t> uids) {
    Entries out;
    for (int32_t uid : uids) {
      auto e = std::make_shared<ChannelFreeStyleSpeakingUserInfo>();
      e->uid = uid;
      out.push_back(e);
    }
    return out;
  };
  struct Case {
    std::vector<int32_t> before, after;
    std::vector<int> deleted, inserted;
  };
  const Case cases[] = {
      {{1, 2, 3}, {2, 4}, {2, 0}, {1}},
      {{}, {1}, {}, {0}},
      {{1, 2}, {}, {1, 0}, {}},
      {{1, 2}, {1, 2}, {}, {}},
      {{1, 2}, {2, 1}, {}, {}},
  };
  for (const auto& c : cases) {
    const auto changes = ChannelSpeakerListViewController::rowChanges(list(c.before), list(c.after));
    EXPECT_EQ(changes.deleted, c.deleted);
    EXPECT_EQ(changes.inserted, c.inserted);
  }
}

TEST(ChannelSpeakerListRows, TheTableGrowsUpwardsFromItsBottomAndAnimatesByRowsGained) {
  using L = ChannelSpeakerListViewController;
  EXPECT_EQ(L::tableSpanForRows(3), std::make_pair(41.f, 123.f));
  EXPECT_EQ(L::tableSpanForRows(0), std::make_pair(164.f, 0.f));
  auto frame = [](size_t rows) {
    auto [y, h] = L::tableSpanForRows(rows);
    return platform::Rect(0, y, 320, h);
  };
  EXPECT_DOUBLE_EQ(L::resizeDuration(frame(3), frame(4)), 0.3);
  EXPECT_DOUBLE_EQ(L::resizeDuration(frame(1), frame(4)), 0.9);
  EXPECT_DOUBLE_EQ(L::resizeDuration(frame(4), frame(1)), 0.3);
}

TEST_F(SpeakerViewsTest, TheListGrowsWithTheSpeakersHeardAndEmptiesWhenTheUserMovesOn) {
  enterHallWithVoice();
  hostList();
  EXPECT_EQ(list->view()->frame(), platform::Rect(0, 44, 320, 164));  // the 480-point screen
  EXPECT_EQ(list->speakerTableView->frame().size.height, 0);

  ASSERT_TRUE(channel().startSpeak());
  EXPECT_EQ(list->speakerTableView->numberOfRowsInSection(0), 1);
  EXPECT_EQ(list->speakerTableView->frame(), platform::Rect(0, 123, 320, 41));
  ASSERT_TRUE(lastResize());
  EXPECT_DOUBLE_EQ(lastResize()->duration, 0.3);
  ASSERT_TRUE(row(0));
  EXPECT_FALSE(row(0)->iconMaskImageView->isHidden());  // she speaks

  kivotest::VoicePublisherConfig voice;
  voice.uid = kBob;
  voice.subSid = kLobby;
  kivotest::ScriptedVoicePublisher bob(*relay, voice);
  ASSERT_TRUE(bob.open());
  ASSERT_TRUE(waitWithClock([&] {
    bob.step();
    return list->speakerTableView->numberOfRowsInSection(0) == 2;
  }));
  EXPECT_EQ(list->speakerTableView->frame(), platform::Rect(0, 82, 320, 82));
  ASSERT_EQ(list->speakerTableView->lastUpdates().size(), 1u);
  EXPECT_EQ(list->speakerTableView->lastUpdates()[0].indexPaths, (std::vector<platform::IndexPath>{{0, 1}}));
  EXPECT_EQ(list->speakerArray().size(), 2u);
  // His record is not known: no name, the male bear until a picture of his is fetched.
  ASSERT_TRUE(row(1));
  EXPECT_EQ(row(1)->nameLabel->text(), "");
  EXPECT_TRUE(showsImage(*row(1)->iconImage, ChannelSpeakerListCell::kMalePortrait));
  EXPECT_FALSE(row(1)->iconMaskImageView->isHidden());
  shot("two-speakers");

  // He stops: his row stays, without the speaking frame.
  bob.stop(true);
  ASSERT_TRUE(waitWithClock([&] { return !channel().isUserSpeaking(kBob); }));
  EXPECT_EQ(list->speakerTableView->numberOfRowsInSection(0), 2);
  EXPECT_TRUE(row(1)->iconMaskImageView->isHidden());

  // The IM model reports bob's VIP grade: his row's name turns red.
  auto user = std::make_shared<UserInfo>();
  user->setUid(kBob);
  user->setVipGrade(3);
  platform::Value info;
  info.set(kUserInfoKeyUserList,
           platform::Value(platform::Value::Array{platform::Value(std::static_pointer_cast<platform::Object>(user))}));
  platform::NotificationCenter::defaultCenter().post(kUserInfoChangeNotification, nullptr, info);
  EXPECT_EQ(list->vipInfo().at(kBob), 3u);
  EXPECT_EQ(row(1)->nameLabel->textColor(), platform::Color::rgba(217 / 255.f, 0, 0, 1));
  EXPECT_EQ(row(0)->nameLabel->textColor(), platform::Color::whiteColor());

  // His portrait's button opens his profile (pressed in code: the IM model's own answers to the VIP
  // queries reload the rows at moments of their own).
  row(1)->iconButtonPressed();
  EXPECT_EQ(navigator.profiles, std::vector<uint32_t>{kBob});

  // Moving to another sub-channel empties the list: both rows go, the last first.
  ASSERT_EQ(channel().changeSubChannel(kDeep, ""), 0);
  ASSERT_TRUE(waitWithClock([&] { return list->speakerTableView->numberOfRowsInSection(0) == 0; }));
  ASSERT_EQ(list->speakerTableView->lastUpdates().size(), 1u);
  EXPECT_EQ(list->speakerTableView->lastUpdates()[0].indexPaths,
            (std::vector<platform::IndexPath>{{0, 1}, {0, 0}}));
  EXPECT_EQ(list->speakerTableView->frame(), platform::Rect(0, 164, 320, 0));
  EXPECT_DOUBLE_EQ(lastResize()->duration, 0.3);
  EXPECT_TRUE(list->speakerArray().empty());
}

}  // namespace
}  // namespace chanuitest
