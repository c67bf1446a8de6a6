// The launched application against the loopback community on ports the system picks, driven as demo
// drives it: he signs in, enters the hall, moves to its stage, writes in the chat, takes the queue and is
// given the microphone, and sends a flower. alice sits on the same stage in a second client of the
// service (her own link, sign-in and channel session) and sees all of it as her client is told. A guest in
// the Kivo stage logs in from the follow button's sheet and stays in the room as demo; a room whose channel
// cannot be entered again after the link came back closes with the reason.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/Application.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/account/core/AuthModel.h"
#include "service/account/core/AuthWrapper.h"
#include "service/types/account/AuthNotifications.h"
#include "service/channel/ChannelModel.h"
#include "service/channel/ChannelWrapper.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/types/account/UserInfo.h"
#include "service/types/account/UserStatus.h"
#include "service/types/im/ImProfileNotifications.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/types/im/ImUserInfo.h"
#include "service/link/ProtoLink.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/RefusedServices.h"
#include "testing/kivo-peers/Community.h"
#include "testing/kivo-peers/ScriptedStage.h"
#include "testing/peers/live/LivePeer.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/support/service/live/LiveHosts.h"
#include "ui/channel/ChannelInputViewController.h"
#include "ui/channel/ChannelMicqueueViewController.h"
#include "ui/channel/ChannelSpeakerViewController.h"
#include "ui/channel/ChannelTextCell.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/channel/InputChannelMessageView.h"
#include "ui/profile/LoginViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/app/Kivo2AppDelegate.h"
#include "ui/shell/navigation/Kivo2NavigationController.h"
#include "ui/widgets/MessageBox.h"
#include "utils/codec/HashUtils.h"

namespace {

using platform::Value;

constexpr uint32_t kDemo = 10001;
constexpr uint32_t kAlice = 10002;
constexpr uint32_t kBob = 10003;
constexpr uint32_t kHall = 1001;
constexpr uint32_t kStage = 1003;  // the hall's sub-channel with the speaker queue
constexpr double kRefresh = ChannelInputViewController::kRefreshInterval + 0.1;

// alice's client: a link of her own signed in as alice, and a channel session on it that records what
// the channel service tells her.
struct AliceClient : ChannelWrapperDelegate, ChannelRoomWrapperDelegate, ChannelGiftsWrapperDelegate {
  std::shared_ptr<ProtoLink> link;
  std::unique_ptr<AuthWrapper> auth;
  std::unique_ptr<ChannelWrapper> channel;
  bool joined = false;
  uint32_t subsid = 0;
  std::vector<KvProtos::TextChatNotify> texts;
  std::vector<uint32_t> queue;
  std::map<uint32_t, std::string> nicks;
  std::vector<KvProtos::FlowerGiftNotify::GiftItem> flowers;

  void onJoinSessionAck(const KvProtos::JoinSessionAck& ack) override { joined = ack.result() == 0; }
  void onSubSessionChanged(const KvProtos::SubSessionChanged& changed) override {
    if (changed.has_subsid()) subsid = changed.subsid();
  }
  void onSessionUserInfoAck(const KvProtos::SessionUserInfoAck& ack) override {
    for (const auto& user : ack.users()) nicks[user.user().uid()] = user.user().nick_name();
  }
  void onTextChatNotify(const KvProtos::TextChatNotify& notify) override { texts.push_back(notify); }
  void onSessionMicqueueJoin(const KvProtos::SessionMicqueueJoin& m) override {
    for (uint32_t uid : m.uids()) queue.push_back(uid);
  }
  void onSessionMicqueueLeave(const KvProtos::SessionMicqueueLeave& m) override {
    for (uint32_t uid : m.uids()) std::erase(queue, uid);
  }
  void onFlowerGiftNotify(const KvProtos::FlowerGiftNotify& m) override {
    for (const auto& gift : m.gifts()) flowers.push_back(gift);
  }
};

class KivoPeersAppTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
    std::string error;
    ASSERT_TRUE(community.start({}, &error)) << error;
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {kAnonymousLoginSucceededNotification, kLoginSucceededNotification,
                             kChannelJoinSuccessedNotification, kChannelJoinFailedNotification})
      center.addObserver(this, name, [this](const platform::Notification& n) { posted.push_back(n.name); });

    // alice's client connects first: the application takes any link's state notice as its own.
    ASSERT_NO_FATAL_FAILURE(connectAlice());

    // The live-show service, whose tickets are the web tokens of the community's accounts.
    ASSERT_TRUE(live.loadDataFile(kivotest::LivePeer::defaultDataFile()));
    ASSERT_TRUE(live.start());
    live.setTicketChecker([this](int64_t uid, const std::string& ticket) {
      for (const auto& user : kivotest::LoopbackCommunity::accounts())
        if (user.uid == uid) return community.accountService().checkToken(user.account, ticket).has_value();
      return false;
    });
    livetest::pointLiveHostsAt(live);

    // The installation's front end is the community's.
    Value ports;
    for (uint16_t p : community.frontend().ports()) ports.array().push_back(Value(static_cast<int64_t>(p)));
    Value root = platform::Configuration::sharedObject().root();
    root.set("frontend", Value(Value::Dictionary{{"host", Value("127.0.0.1")}, {"ports", ports}}));
    platform::Configuration::sharedObject().setRoot(root);
    // The services the community does not run here (statistics, the mobile link...) find nobody, also while
    // a kivo-peers runs.
    ASSERT_TRUE(refused.applyToConfiguration());
    platform::Application::setExitHook([](int) {});
    delegate = std::make_shared<Kivo2AppDelegate>();
    platform::Application::sharedApplication().launch(delegate.get(), Value());
    ASSERT_TRUE(runUntil([&] { return countOf(kAnonymousLoginSucceededNotification) > 0; }));
    driver.settle();
  }
  void TearDown() override {
    driver.settle();
    delegate.reset();
    AppModel::releaseSharedObjects();
    platform::Application::setExitHook(nullptr);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    alice.channel.reset();
    alice.auth.reset();
    if (alice.link) alice.link->disconnect();
    alice.link.reset();
    KivoTest::TearDown();
    community.stop();
    live.stop();
  }

  size_t countOf(const std::string& name) const {
    return size_t(std::count(posted.begin(), posted.end(), name));
  }
  ChannelModel& channel() { return ChannelModel::sharedObject(); }

  void connectAlice() {
    const auto ports = community.frontend().ports();
    alice.link =
        std::make_shared<ProtoLink>("127.0.0.1", ports, std::vector<std::string>{"127.0.0.1"}, ports);
    alice.auth = std::make_unique<AuthWrapper>(alice.link);
    alice.channel = std::make_unique<ChannelWrapper>(alice.link, &alice);
    alice.channel->setRoomDelegate(&alice);
    alice.channel->setGiftsDelegate(&alice);
    ASSERT_TRUE(alice.link->connect());
    ASSERT_TRUE(runUntil([&] { return alice.link->isConnected(); }));
    ASSERT_TRUE(alice.auth->login("alice", HashUtils::sha1HexString("alice"), false, "kivo-alice",
                                  std::nullopt, 0, std::nullopt, 0, false, true, true, false));
    ASSERT_TRUE(runUntil([&] { return community.accountService().lastLoginSession().has_value(); }));
    aliceSession = *community.accountService().lastLoginSession();
    ASSERT_TRUE(alice.channel->sendJoinSessionReq(kHall, false, false));
    ASSERT_TRUE(runUntil([&] { return alice.joined && alice.subsid != 0; }));
    ASSERT_TRUE(alice.channel->sendVisitSubsession(kStage, std::nullopt));
    ASSERT_TRUE(runUntil([&] { return alice.subsid == kStage; }));
    ASSERT_TRUE(alice.channel->sendSubscribeSessionPushReq(true));
  }

  // The room on top of the application's navigation, with the first visit's guide tapped away.
  ChannelViewController* room() {
    auto* screen = dynamic_cast<ChannelViewController*>(delegate->topViewController());
    if (screen)
      if (auto* guide = driver.findByAccessibilityLabel("ChannelGuide")) {
        driver.tap(guide);
        driver.settle();
      }
    return screen;
  }

  kivotest::RefusedServices refused;
  kivotest::LoopbackCommunity community;
  kivotest::LivePeer live;
  AliceClient alice;
  uint64_t aliceSession = 0;  // her connection at the front end
  std::shared_ptr<Kivo2AppDelegate> delegate;
  kivotest::ScreenDriver driver;
  std::vector<std::string> posted;
};

TEST_F(KivoPeersAppTest, DemoChatsTakesTheQueueSpeaksAndSendsAFlowerAndAliceSeesItAll) {
  // demo signs in and enters the hall through the application; the room opens.
  AuthModel::sharedObject().login("demo", "demo");
  ASSERT_TRUE(runUntil([&] { return countOf(kLoginSucceededNotification) == 1; }));
  driver.settle();
  delegate->joinChannel(static_cast<int32_t>(kHall));
  ASSERT_TRUE(runUntil([&] {
    return countOf(kChannelJoinSuccessedNotification) > 0 || countOf(kChannelJoinFailedNotification) > 0;
  }));
  ASSERT_EQ(countOf(kChannelJoinFailedNotification), 0u);
  ASSERT_TRUE(runUntil([&] { return channel().ownUser() != nullptr && channel().sid() != 0; }));
  driver.settle();
  ChannelViewController* screen = room();
  ASSERT_NE(screen, nullptr) << driver.describe();
  EXPECT_EQ(channel().ownUser()->nickname, "demo");
  EXPECT_EQ(channel().myRole(), ChannelModel::kMemberRole);

  // To the stage, where the queue is: the menu's channel switch lists the sub-channels.
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("RoomMenu"))) << driver.lastError();
  driver.settle();
  ASSERT_TRUE(driver.tap(screen->switchChannelButton.get())) << driver.lastError();
  driver.settle();
  // The names of the sub-channels come with the list's answer.
  ASSERT_TRUE(runUntil([&] { return driver.findByText("Stage") != nullptr; })) << driver.describe();
  driver.settle();
  platform::View* stageRow = driver.findByText("Stage");
  ASSERT_NE(stageRow, nullptr) << driver.describe();
  ASSERT_TRUE(driver.tap(driver.findByAccessibilityLabel("SectionHeader", stageRow->superview())))
      << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return channel().sid() == kStage; }));
  driver.settle();
  screen = room();
  ASSERT_NE(screen, nullptr) << driver.describe();

  // He writes a line: it shows under his name, and alice gets it from demo.
  ASSERT_TRUE(driver.tap(screen->inputButtonViewController->inputMessageButton.get())) << driver.lastError();
  driver.settle();
  ASSERT_NE(screen->inputView, nullptr);
  ASSERT_TRUE(driver.type(screen->inputView->myTextField.get(), "hello from demo")) << driver.lastError();
  ASSERT_TRUE(driver.tap(screen->inputView->sendButton.get())) << driver.lastError();
  driver.settle();
  ASSERT_FALSE(screen->channelText().empty());
  EXPECT_EQ(screen->channelText().back()->content, "hello from demo");
  EXPECT_EQ(screen->channelText().back()->name, "demo");
  ASSERT_TRUE(runUntil([&] { return !alice.texts.empty(); }));
  EXPECT_EQ(alice.texts.back().uid(), kDemo);
  EXPECT_EQ(alice.texts.back().subsid(), kStage);
  ASSERT_TRUE(alice.channel->sendSessionUserInfoReq({kDemo}));
  ASSERT_TRUE(runUntil([&] { return alice.nicks.count(kDemo) > 0; }));
  EXPECT_EQ(alice.nicks[kDemo], "demo");

  // The keyboard goes away with a tap on the chat.
  ASSERT_TRUE(driver.tap(screen->hideKeyboardButton().get())) << driver.lastError();
  driver.settle();

  // He takes the queue from the speaker panel's list; first in it, he is given the microphone.
  ASSERT_TRUE(driver.tap(screen->currentSpeakerView->micqueueBtn.get())) << driver.lastError();
  driver.settle();
  ASSERT_FALSE(screen->micqueueViewController->view()->isHidden());
  ASSERT_TRUE(driver.tap(screen->micqueueViewController->micButton.get())) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return channel().selfPositionInMicqueue() == 0; }));
  ASSERT_TRUE(runUntil([&] { return alice.queue == std::vector<uint32_t>{kDemo}; }));
  ASSERT_TRUE(runUntil([&] { return channel().takeMicStatus() == ChannelModel::kMicFree; }));
  driver.settle(kRefresh);
  if (!screen->micqueueViewController->view()->isHidden())
    ASSERT_TRUE(driver.tap(screen->currentSpeakerView->micqueueBtn.get())) << driver.lastError();
  driver.settle();
  ChannelInputViewController& bar = *screen->inputButtonViewController;
  EXPECT_TRUE(bar.speakAllowed);
  ASSERT_TRUE(driver.tap(bar.speakButton.get())) << driver.lastError();
  EXPECT_TRUE(bar.speakButton->isSelected());
  ASSERT_TRUE(driver.tap(bar.speakButton.get())) << driver.lastError();
  EXPECT_FALSE(bar.speakButton->isSelected());

  // He gives the microphone up and alice takes it.
  ASSERT_TRUE(driver.tap(screen->currentSpeakerView->micqueueBtn.get())) << driver.lastError();
  driver.settle();
  ASSERT_TRUE(driver.tap(screen->micqueueViewController->micButton.get())) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return alice.queue.empty(); }));
  driver.settle();
  if (!screen->micqueueViewController->view()->isHidden())
    ASSERT_TRUE(driver.tap(screen->currentSpeakerView->micqueueBtn.get())) << driver.lastError();
  driver.settle();
  ASSERT_TRUE(alice.channel->sendSessionMicqueueJoin(kStage, kAlice));
  ASSERT_TRUE(runUntil([&] { return alice.queue == std::vector<uint32_t>{kAlice}; }));
  ASSERT_TRUE(runUntil([&] {
    auto info = channel().curChannelInfo();
    return info && info->micqueueUsers() == std::vector<uint32_t>{kAlice};
  }));
  driver.settle();
  EXPECT_EQ(screen->currentSpeakerView->uid(), kAlice);

  // A flower for her: alice is told demo gave it.
  ASSERT_TRUE(runUntil([&] { return channel().flowerAppEnabled() && channel().flowerCount() >= 1; }));
  driver.settle(kRefresh);
  ASSERT_TRUE(driver.tap(bar.sendFlowerButton.get())) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return !alice.flowers.empty(); }));
  EXPECT_EQ(alice.flowers.back().from_uid(), kDemo);
  EXPECT_EQ(alice.flowers.back().count(), 1u);
  driver.settle();
}

TEST_F(KivoPeersAppTest, AGuestWhoLogsInFromTheRoomsFollowButtonIsSignedInOnceAndStaysInTheRoom) {
  // The guest enters the Kivo stage, whose singer is first in the queue.
  delegate->joinChannel(static_cast<int32_t>(kivotest::ScriptedStage::kSid));
  ASSERT_TRUE(runUntil([&] { return countOf(kChannelJoinSuccessedNotification) > 0; }));
  ChannelViewController* screen = nullptr;
  ASSERT_TRUE(runUntil([&] {
    driver.settle(0.1);
    screen = room();
    return screen && screen->currentSpeakerView &&
           screen->currentSpeakerView->uid() == kivotest::ScriptedStage::kSpeakerUid;
  })) << driver.describe();
  const std::string title = screen->titleLabel->text();
  ASSERT_EQ(title, kivotest::ScriptedStage::kStageName);

  // The follow button asks a guest to log in first; he chooses to, and logs in as demo.
  auto* follow = screen->currentSpeakerView->followSpeakerButton.get();
  ASSERT_TRUE(runUntil([&] {
    driver.settle(0.1);
    return follow->isEnabled();
  })) << "the follow status never came";
  driver.settle();
  ASSERT_EQ(room(), screen);  // the first visit's guide tapped away
  ASSERT_TRUE(driver.tap(follow)) << driver.lastError() << driver.describe();
  driver.settle();
  ASSERT_TRUE(driver.clickActionSheetButton(
      platform::Bundle::mainBundle().localizedStringForKey("loginButtonTitle", "")))
      << driver.lastError() << driver.describe();
  driver.settle();
  auto* login = dynamic_cast<LoginViewController*>(delegate->topViewController());
  ASSERT_NE(login, nullptr) << driver.describe();
  ASSERT_TRUE(driver.clear(login->userNameField()));
  ASSERT_TRUE(driver.type(login->userNameField(), "demo"));
  ASSERT_TRUE(driver.clear(login->passwordField()));
  ASSERT_TRUE(driver.type(login->passwordField(), "demo"));
  const size_t joins = countOf(kChannelJoinSuccessedNotification);
  ASSERT_TRUE(driver.tap(login->loginButton_.get())) << driver.lastError();

  // One login; the login screen closes over the room, which is entered again as demo.
  ASSERT_TRUE(runUntil([&] {
    driver.settle(0.1);
    return dynamic_cast<ChannelViewController*>(delegate->topViewController()) == screen &&
           countOf(kChannelJoinSuccessedNotification) > joins;
  })) << driver.describe();
  ASSERT_TRUE(runUntil([&] { return channel().ownUser() && channel().ownUser()->nickname == "demo"; }));
  driver.settle(1);
  EXPECT_EQ(countOf(kLoginSucceededNotification), 1u);
  EXPECT_EQ(countOf(kChannelJoinFailedNotification), 0u);
  EXPECT_EQ(channel().topSid(), kivotest::ScriptedStage::kSid);
  EXPECT_EQ(screen->titleLabel->text(), title);
}

TEST_F(KivoPeersAppTest, WhenTheChannelCannotBeEnteredAgainAfterTheLinkCameBackTheRoomClosesWithTheReason) {
  AuthModel::sharedObject().login("demo", "demo");
  ASSERT_TRUE(runUntil([&] { return countOf(kLoginSucceededNotification) == 1; }));
  driver.settle();
  const std::string frozen = platform::Bundle::mainBundle().localizedStringForKey("ChannelIsFrozen", "");
  // With the room on top, and with a screen pushed over it, which stays.
  for (bool screenAbove : {false, true}) {
    SCOPED_TRACE(screenAbove ? "a screen above the room" : "the room on top");
    const size_t joins = countOf(kChannelJoinSuccessedNotification);
    const size_t failures = countOf(kChannelJoinFailedNotification);
    delegate->joinChannel(static_cast<int32_t>(kHall));
    ASSERT_TRUE(runUntil([&] { return countOf(kChannelJoinSuccessedNotification) > joins; }));
    ASSERT_TRUE(runUntil([&] {
      driver.settle(0.1);
      return room() != nullptr;
    })) << driver.describe();
    std::shared_ptr<platform::ViewController> above;
    if (screenAbove) {
      above = std::make_shared<platform::ViewController>();
      delegate->pushViewController(above, false);
      driver.settle();
    }

    // The link drops; signed in again by itself, the client enters the hall again and the service
    // refuses: the channel is frozen now.
    community.channelService().queueJoinResults({5});
    const size_t logins = countOf(kLoginSucceededNotification);
    for (const auto& session : community.frontend().sessions())
      if (session.open && session.id != aliceSession) community.frontend().closeSession(session.id);
    // The link's reconnect waits on the clock.
    bool refused = false;
    for (int second = 0; second < 30 && !refused; ++second) {
      refused = runUntil([&] { return countOf(kChannelJoinFailedNotification) > failures; },
                         std::chrono::milliseconds(50));
      if (!refused) runFor(1);
    }
    ASSERT_TRUE(refused);
    EXPECT_GT(countOf(kLoginSucceededNotification), logins);
    ASSERT_TRUE(runUntil([&] { return driver.findByText(frozen) != nullptr; })) << driver.describe();
    driver.settle();
    EXPECT_EQ(channel().topSid(), 0u);
    for (const auto& screen : delegate->navigationController()->viewControllers())
      EXPECT_EQ(dynamic_cast<ChannelViewController*>(screen.get()), nullptr) << driver.describe();
    if (above) EXPECT_EQ(delegate->topViewController(), above.get());
    driver.settle(MessageBox::kDuration + MessageBox::kFadeDuration);
  }
}

}  // namespace

// The homepages of the stage's singer and of an account show the names the community gives them and the
// Kivo numbers that their IM logins answer them with.
TEST_F(KivoPeersAppTest, AUsersHomepageShowsHisNameAndKivoNumber) {
  AuthModel::sharedObject().login("demo", "demo");
  ASSERT_TRUE(runUntil([&] { return countOf(kLoginSucceededNotification) > 0; }));
  const auto shows = [&](const std::string& text) {
    for (const auto& t : driver.screenText())
      if (t == text) return true;
    return false;
  };
  struct Case {
    uint32_t uid;
    std::string name, number;
  } cases[] = {
      {kivotest::ScriptedStage::kSpeakerUid, kivotest::ScriptedStage::kSpeakerNick, "Kivo号:110009"},
      {10002, "alice", "Kivo号:110002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate->showFriendOrStrangerInfoByUid(c.uid);
    EXPECT_TRUE(runUntil([&] {
      driver.settle(0.1);
      return shows(c.name) && shows(c.number);
    })) << driver.describe();
    delegate->popViewController(delegate->topViewController(), false);
    driver.settle();
  }
}

// The presence demo's client is told with his buddy list: alice online on a phone, bob offline. A call to
// bob is then refused at once with the toast, and no call screen opens.
TEST_F(KivoPeersAppTest, DemosBuddyBobIsToldOfflineAndACallToHimIsRefusedAtOnce) {
  std::map<uint32_t, std::shared_ptr<UserStatus>> told;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kUserStatusChangedNotification, [&](const platform::Notification& n) {
        for (const auto& value : n.userInfo[kUserInfoKeyUserList].asArray())
          if (auto user = std::dynamic_pointer_cast<UserInfo>(value.asObject()); user && user->uid())
            told[*user->uid()] = user->status();
      });
  AuthModel::sharedObject().login("demo", "demo");
  ASSERT_TRUE(runUntil([&] { return countOf(kLoginSucceededNotification) > 0; }));
  ASSERT_TRUE(runUntil([&] { return told.count(kAlice) && told.count(kBob); }));
  ASSERT_TRUE(told[kAlice] && told[kBob]);
  EXPECT_TRUE(told[kAlice]->isOnline());
  EXPECT_EQ(told[kBob]->state(), 2);

  delegate->call(kBob);
  const std::string offline =
      platform::Bundle::mainBundle().localizedStringForKey("call_peer_is_not_online", "");
  EXPECT_TRUE(driver.waitFor([&] { return driver.findByText(offline) != nullptr; })) << driver.describe();
  EXPECT_EQ(delegate->navigationController()->presentedViewController(), nullptr);
  driver.settle(MessageBox::kDuration + MessageBox::kFadeDuration);
}

// A search by Kivo number finds a member of the crowd under the name the rooms show him with.
TEST_F(KivoPeersAppTest, ASearchByKivoNumberFindsACrowdMemberByHisName) {
  AuthModel::sharedObject().login("demo", "demo");
  ASSERT_TRUE(runUntil([&] { return countOf(kLoginSucceededNotification) > 0; }));
  const kivotest::CommunityUser* lily = nullptr;
  for (const auto& u : kivotest::LoopbackCommunity::users())
    if (u.account.empty()) {
      lily = &u;
      break;
    }
  ASSERT_NE(lily, nullptr);
  std::shared_ptr<ImUserInfo> found;
  int64_t result = -1;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kImUserInfoQueriedNotification, [&](const platform::Notification& n) {
        result = n.userInfo[kImRequestKeyResult].asInt(-1);
        found = std::dynamic_pointer_cast<ImUserInfo>(n.userInfo[kImRequestKeyUserInfo].asObject());
      });
  ASSERT_TRUE(runUntil([&] { return ImModel::sharedObject() != nullptr; }));
  ImModel::sharedObject()->queryImUserInfoByImid(lily->uid + 100000);
  ASSERT_TRUE(runUntil([&] { return result != -1; }));
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(found && found->baseInfo());
  EXPECT_EQ(found->baseInfo()->nickName().value_or(""), lily->nick);
}

// An album picture demo uploads is in the album the service answers from then on, so that reading the album
// again (the photo wall does on opening) keeps it, until he removes it.
TEST_F(KivoPeersAppTest, AnUploadedAlbumPictureStaysInTheServicesAlbumUntilItIsRemoved) {
  AuthModel::sharedObject().login("demo", "demo");
  ASSERT_TRUE(runUntil([&] { return countOf(kLoginSucceededNotification) > 0; }));
  ASSERT_TRUE(runUntil([&] { return ImModel::sharedObject() && ImModel::sharedObject()->myInfo(); }));
  auto im = ImModel::sharedObject();
  const uint32_t demo = *im->myInfo()->uid();
  bool uploaded = false;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kMyAlbumUploadResultNotification,
      [&](const platform::Notification& n) { uploaded = n.userInfo[kMyAlbumUploadResultKey].asBool(); });
  const auto picture = im->uploadAlbumReturningPictureId(platform::Image::imageWithPixels(
      platform::Image::Format::Rgb24, 40, 30, platform::Bytes(40 * 30 * 4, 0x80)));
  ASSERT_TRUE(picture);
  ASSERT_TRUE(runUntil([&] { return uploaded; }));
  const auto album = [&] { return community.userDirectory().user(demo).value_or(kivotest::PeerDirectoryUser{}).album; };
  EXPECT_EQ(album(), std::vector<int32_t>{static_cast<int32_t>(*picture)});

  // Read again from the service (the client's own copy forgotten), the own album holds it.
  auto users = UserInfoModel::sharedObject();
  ASSERT_TRUE(users && users->locateCachedUserInfo(demo));
  users->locateCachedUserInfo(demo)->setAlbum(std::nullopt);
  users->queryUserAlbum({demo});
  ASSERT_TRUE(runUntil([&] {
    const auto own = users->locateCachedUserInfo(demo);
    return own && own->album() == std::vector<int64_t>{*picture};
  }));

  im->removeAlbum(*picture);
  ASSERT_TRUE(runUntil([&] { return album().empty(); }));
}
