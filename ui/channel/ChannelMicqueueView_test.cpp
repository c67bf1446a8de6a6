// The speaker queue hosted on a screen while the hall's lobby is a speaker-queue sub-channel of the
// loopback front end: numbered rows with the user's and VIPs' colours and the shared-microphone and
// speaking marks, the join and leave button's titles and states, and its requests reaching the front end.
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "service/types/channel/ChannelNotifications.h"
#include "testing/support/channelui/ChannelRoomScreenSupport.h"
#include "ui/channel/ChannelMicqueueCell.h"
#include "ui/channel/ChannelMicqueueViewController.h"
#include "ui/shell/ShellNavigator.h"

namespace chanuitest {
namespace {

using KvProtos::KvProto;
using Q = ChannelMicqueueViewController;

class QueueNavigator : public ShellNavigator {
 public:
  QueueNavigator() { ShellNavigator::setCurrent(this); }
  ~QueueNavigator() override { ShellNavigator::setCurrent(nullptr); }
  void showFriendOrStrangerInfoByUid(uint32_t uid) override { profiles.push_back(uid); }
  bool isGuest() override {
    ++guestChecks;
    return guest;
  }
  bool guest = false;
  int guestChecks = 0;
  std::vector<uint32_t> profiles;
};

class MicqueueViewTest : public ChannelRoomScreenTest {
 protected:
  void SetUp() override {
    ChannelRoomScreenTest::SetUp();
    room().setUidLookup([this](uint64_t session) { return frontend->sessionUid(session); });
  }
  void TearDown() override {
    made.reset();
    queue.reset();
    ChannelRoomScreenTest::TearDown();
  }

  // The hall joined with its lobby made a speaker-queue sub-channel; the user a member unless a guest.
  void enterQueueLobby(bool member = true) {
    enterHall();
    KvProtos::SessionDetail detail;
    detail.set_sid(kLobby);
    detail.set_style(static_cast<KvProtos::SessionDetail::Style>(2));
    ASSERT_TRUE(channels->pushDetailChanged(detail));
    ASSERT_TRUE(runUntil([&] { return channel().curChannelInfo()->detail()->style == 2; }));
    if (member) becomeMember();
    queue = std::make_shared<ChannelMicqueueViewController>();
    host->view()->addSubview(queue->view());
    driver.settle();
  }
  // Her record with a member's role in the hall, as a record answer brings it.
  void becomeMember() {
    KvProto p;
    p.set_type(KvProto::SESSION_USER_INFO_ACK);
    auto* ack = p.mutable_session_user_info_ack();
    ack->set_result(KvProtos::SessionUserInfoAck::RESULT_SUCCESS);
    auto* user = ack->add_users();
    user->mutable_user()->set_uid(kAliceUid);
    user->mutable_user()->set_nick_name("alice");
    auto* role = user->add_roles();
    role->set_sid(kTop);
    role->set_role(static_cast<KvProtos::SessionRole>(100));
    ASSERT_TRUE(feed(p));
  }
  void addUser(uint32_t uid, const std::string& nick) {
    kivotest::PeerChannelUser user;
    user.uid = uid;
    user.nickname = nick;
    user.sid = kTop;
    user.subsid = kLobby;
    channels->addUser(user);
  }
  void pushQueue(std::vector<uint32_t> uids) {
    kivotest::PeerMicQueue q;
    q.uids = uids;
    q.total = 60;
    room().setQueue(kLobby, q);
    ASSERT_TRUE(room().pushQueueList(kLobby));
    ASSERT_TRUE(runUntil([&] { return channel().curChannelInfo()->micqueueUsers() == uids; }));
  }
  // The row as shown, or, below the visible ones, as the queue makes it.
  ChannelMicqueueCell* row(int r) {
    if (auto* shown = dynamic_cast<ChannelMicqueueCell*>(queue->micqueueTableView->cellForRowAtIndexPath({0, r})))
      return shown;
    made = std::dynamic_pointer_cast<ChannelMicqueueCell>(queue->cellForRowAtIndexPath(*queue->micqueueTableView, {0, r}));
    return made.get();
  }
  std::shared_ptr<ChannelMicqueueCell> made;
  std::string title() const { return queue->micButton->titleForState(platform::ControlStateNormal); }
  void speaking(uint32_t uid, bool on) {
    platform::Value info;
    info.set(kChannelUserSpeakingUidKey, platform::Value(int64_t{uid}));
    info.set(kChannelUserSpeakingResultKey, platform::Value(on));
    platform::NotificationCenter::defaultCenter().post(kChannelUserSpeakingChangedNotification, nullptr, info);
  }
  size_t sent(int type) const { return requests(type).size(); }

  QueueNavigator navigator;
  std::shared_ptr<ChannelMicqueueViewController> queue;
};

TEST_F(MicqueueViewTest, RowsAreNumberedWithTheUsersAndVipsColoursAndTheSharedMicrophoneMarks) {
  addUser(kBob, "bob");
  addUser(kCarol, "carol");
  std::vector<uint32_t> uids = {kBob, kAliceUid, kCarol};
  for (uint32_t i = 0; i < 7; ++i) {
    addUser(40000 + i, "user" + std::to_string(i));
    uids.push_back(40000 + i);
  }
  enterQueueLobby();
  EXPECT_EQ(queue->view()->frame(), platform::Rect(0, 240, 320, 220));  // the 480-point screen
  pushQueue(uids);
  ASSERT_EQ(queue->micqueueTableView->numberOfRowsInSection(0), 10);
  // Until the users' records come, the rows say so; the answer brings the queue change again.
  EXPECT_EQ(row(0)->nameLabel->text(), "1.正在加载中...");
  EXPECT_EQ(row(9)->nameLabel->text(), "10.正在加载中...");
  runFor(0.3);
  ASSERT_TRUE(runUntil([&] { return row(9)->nameLabel->text() == "10.user6"; }));
  ASSERT_TRUE(room().pushVipList(kLobby, {{kCarol, 3, 1}}));
  ASSERT_TRUE(runUntil([&] {
    auto carol = channel().getUserInfo(kCarol);
    return carol && carol->isVip();
  }));
  queue->micqueueTableView->reloadData();

  const platform::Color white = platform::Color::whiteColor();
  const platform::Color orange = platform::Color::rgba(1, 126 / 255.f, 0, 1);
  const platform::Color red = platform::Color::rgba(217 / 255.f, 0, 0, 1);
  struct Case {
    int row;
    std::string text;
    int startPos;
    platform::Color endColor;
  };
  const Case cases[] = {
      {0, "1.bob", 5, white},     // all white
      {1, "2.alice", 2, orange},  // the user's own nickname orange
      {2, "3.carol", 2, red},     // a VIP's red
      {9, "10.user6", 8, white},
  };
  for (const auto& c : cases) {
    auto* cell = row(c.row);
    ASSERT_TRUE(cell) << c.row;
    EXPECT_EQ(cell->nameLabel->text(), c.text);
    EXPECT_EQ(cell->nameLabel->startPos(), c.startPos) << c.text;
    EXPECT_EQ(cell->nameLabel->startColor(), white) << c.text;
    if (c.startPos < static_cast<int>(c.text.size())) {
      EXPECT_EQ(cell->nameLabel->endColor(), c.endColor) << c.text;
    }
    EXPECT_FLOAT_EQ(cell->iconImage->layer().borderWidth, 3);
  }
  EXPECT_EQ(row(0)->uid, kBob);
  EXPECT_EQ(title(), Q::kLeaveTitle);  // she is queued

  // Carol shares the microphone: the first row shows the mark, and her own row; nobody else's.
  ASSERT_TRUE(room().pushChorusList(kLobby, 1, {kCarol}));
  ASSERT_TRUE(runUntil([&] { return !channel().sessionChorusList().empty(); }));
  EXPECT_TRUE(row(0)->multiMicImage->image());
  EXPECT_FALSE(row(1)->multiMicImage->image());
  EXPECT_TRUE(row(2)->multiMicImage->image());
  // Bob speaks: his row's mark shows.
  speaking(kBob, true);
  EXPECT_FALSE(row(0)->speakingTipIcon->isHidden());
  EXPECT_TRUE(row(1)->speakingTipIcon->isHidden());
  shot("queue");

  ASSERT_TRUE(driver.tapRow(queue->micqueueTableView.get(), {0, 2}));
  EXPECT_EQ(navigator.profiles, std::vector<uint32_t>{kCarol});
  EXPECT_FALSE(queue->micqueueTableView->indexPathForSelectedRow().has_value());
}

TEST_F(MicqueueViewTest, JoiningAndLeavingReachTheFrontEndAndTheButtonFollows) {
  addUser(kBob, "bob");
  enterQueueLobby();
  pushQueue({kBob});
  EXPECT_EQ(title(), Q::kJoinTitle);
  EXPECT_TRUE(queue->micButton->isEnabled());
  EXPECT_FALSE(queue->micIconOnButton->isHidden());
  shot("may-join");

  ASSERT_TRUE(driver.tap(Q::kJoinTitle));
  ASSERT_TRUE(runUntil([&] { return title() == Q::kLeaveTitle; }));
  EXPECT_TRUE(queue->micButton->isEnabled());
  ASSERT_EQ(sent(KvProto::SESSION_MICQUEUE_JOIN), 1u);
  EXPECT_EQ(channel().selfPositionInMicqueue(), 1);
  EXPECT_EQ(room().queue(kLobby).uids, (std::vector<uint32_t>{kBob, kAliceUid}));

  // A stale join title while queued: no second request, the leave title, disabled until the next refresh.
  queue->micButton->setTitle(Q::kJoinTitle, platform::ControlStateNormal);
  ASSERT_TRUE(driver.tap(Q::kJoinTitle));
  EXPECT_EQ(title(), Q::kLeaveTitle);
  EXPECT_FALSE(queue->micButton->isEnabled());
  queue->refreshStatusLabel();
  ASSERT_TRUE(driver.tap(Q::kLeaveTitle));
  EXPECT_EQ(title(), Q::kJoinTitle);
  ASSERT_TRUE(runUntil([&] { return sent(KvProto::SESSION_MICQUEUE_LEAVE) == 1; }));
  ASSERT_TRUE(runUntil([&] { return room().queue(kLobby).uids == std::vector<uint32_t>{kBob}; }));
  EXPECT_EQ(sent(KvProto::SESSION_MICQUEUE_JOIN), 1u);

  // The service keeps quiet about a join: the button comes back after 3 s by itself.
  room().setApplyQueueRequests(false);
  ASSERT_TRUE(driver.tap(Q::kJoinTitle));
  ASSERT_TRUE(runUntil([&] { return sent(KvProto::SESSION_MICQUEUE_JOIN) == 2; }));
  EXPECT_FALSE(queue->micButton->isEnabled());
  runFor(Q::kJoinReenableDelay - 0.1);
  EXPECT_FALSE(queue->micButton->isEnabled());
  runFor(0.2);
  EXPECT_TRUE(queue->micButton->isEnabled());
  EXPECT_EQ(title(), Q::kJoinTitle);
}

TEST_F(MicqueueViewTest, TheTitleSaysWhyJoiningIsRefusedAndAGuestOnlyGetsTheLoginOffer) {
  enterQueueLobby(false);  // no role: a guest where guests may not queue
  EXPECT_EQ(title(), Q::kNoGuestsTitle);
  EXPECT_FALSE(queue->micButton->isEnabled());
  EXPECT_TRUE(queue->micIconOnButton->isHidden());
  // Read from the drawn screen: the refusal's letters stand out from the dimmed button they lie on.
  const auto refused = driver.drawnArea(queue->micButton->titleLabel());
  ASSERT_GT(refused.pixels, 0);
  EXPECT_GT(refused.lightest - refused.darkest, 0.4f) << "lightest " << refused.lightest << " darkest "
                                                      << refused.darkest;
  shot("guests-may-not-join");

  // She becomes a member; the next change of the lobby's settings refreshes the title.
  becomeMember();
  KvProtos::SessionDetail detail;
  detail.set_sid(kLobby);
  detail.set_style(static_cast<KvProtos::SessionDetail::Style>(2));
  ASSERT_TRUE(channels->pushDetailChanged(detail));
  ASSERT_TRUE(runUntil([&] { return title() == Q::kJoinTitle; }));
  ASSERT_TRUE(room().pushQueueDisable(kLobby, true));
  ASSERT_TRUE(runUntil([&] { return title() == Q::kClosedTitle; }));
  EXPECT_FALSE(queue->micButton->isEnabled());
  ASSERT_TRUE(room().pushQueueDisable(kLobby, false));
  ASSERT_TRUE(runUntil([&] { return title() == Q::kJoinTitle; }));

  navigator.guest = true;
  ASSERT_TRUE(driver.tap(Q::kJoinTitle));
  EXPECT_EQ(navigator.guestChecks, 1);
  EXPECT_TRUE(queue->micButton->isEnabled());
  channel().queryChannelSessionCard({kBob});  // a later request: once it is in, no join was on its way
  ASSERT_TRUE(runUntil([&] { return sent(KvProto::SESSION_CARD_REQ) == 1; }));
  EXPECT_EQ(sent(KvProto::SESSION_MICQUEUE_JOIN), 0u);
}

TEST_F(MicqueueViewTest, AMembersOwnRecordFromTheServiceGivesHimTheJoinTitle) {
  // The channel service holds her as a member of the hall; nothing but the service tells the client so.
  kivotest::PeerChannelUser member;
  member.uid = kAliceUid;
  member.nickname = kAliceNick;
  member.roles = {{kTop, 100}};
  channels->addUser(member);
  enterQueueLobby(false);
  ASSERT_TRUE(waitOwnRecord());
  driver.settle();
  EXPECT_EQ(channel().myRole(), 100);
  EXPECT_EQ(title(), Q::kJoinTitle);
  EXPECT_TRUE(queue->micButton->isEnabled());
  shot("member-may-join");
}

TEST_F(MicqueueViewTest, SpeakingFlagsBeyondThirtyLoseTheSilentOnes) {
  enterQueueLobby();
  for (uint32_t i = 0; i < 11; ++i) speaking(50000 + i, true);
  for (uint32_t i = 0; i < 19; ++i) speaking(60000 + i, false);
  EXPECT_EQ(queue->speakerUserStates().size(), 30u);
  speaking(70000, true);  // the 31st
  EXPECT_EQ(queue->speakerUserStates().size(), 12u);
  EXPECT_TRUE(queue->getSpeakerUserState(70000));
  EXPECT_FALSE(queue->getSpeakerUserState(60000));
  EXPECT_FALSE(queue->getSpeakerUserState(1));
}

}  // namespace
}  // namespace chanuitest
