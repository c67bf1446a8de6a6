// Channel video, the own live, the channel's applications and props against the loopback front end's
// channel service: the wire of each request, the answers and pushes as notifications, and the model's state.
#include <gtest/gtest.h>

#include <random>

#include "testing/support/service/channel/ChannelVideoTestSupport.h"

namespace {

using KvProtos::KvProto;
// Its decimal value is also the high half of the stream ids that would be this user's, as in the
// lookup by user further down.
constexpr uint32_t A = 10001;  // the signed-in user
constexpr uint32_t kBob = 20002;

// Model state is read straight from channel(), while wire traffic is read back through requests().
// Messages reach the model either pushed by the scripted front end over the link or handed over
// directly with feed(). The counts given to waitPosted add up over a test, so a second notice of a
// kind is awaited with 2.
class ChannelVideoModelTest : public channeltest::ChannelVideoTest {
 protected:
  // A video-information notice for an application, with the user group id and configuration given.
  static KvProto videoInfo(int type, uint32_t appId, std::optional<uint64_t> group, bool newProtocol,
                           int proxies = 1) {
    KvProto p;
    p.set_type(KvProto::SESSION_VIDEO_INFO_CHANGED);
    auto* m = p.mutable_session_video_info_changed();
    // The type is a plain int so that a test can pass 0, 1 or -1. As the tests use them, 0 sets an
    // application's proxies even when it is unknown, 1 adds to a known one and -1 takes the named
    // proxies away.
    m->set_type(static_cast<KvProtos::SessionVideoInfoChanged::Type>(type));
    for (int i = 0; i < proxies; ++i) {
      auto* server = m->add_video_proxies();
      // Read low byte first this is a loopback address, and each step of 0x1000000 raises its last
      // part by one. For i = 1 it becomes 0x0200007F with port 9001, so the proxies differ from
      // each other, and a removal naming one proxy means the first.
      server->set_ipv4(0x0100007F + uint32_t(i) * 0x1000000);
      server->mutable_tcp_ports()->add_port(9000 + uint32_t(i));
    }
    m->mutable_config()->set_is_new_protocol(newProtocol ? 1 : 0);
    m->set_app_id(appId);
    // No group leaves the field off the wire, which is a different message from a group of 0; the
    // sub-channel test below sends both.
    if (group) m->set_user_group_id(*group);
    m->set_timestamp(7);
    return p;
  }
  // The widening has to come before the shift, since shifting a 32-bit value by 32 is undefined.
  // The sub-channel fills the high half and the application the low one: group(1, 5) is
  // 0x100000005.
  static uint64_t group(uint32_t sub, uint32_t app) { return uint64_t(sub) << 32 | app; }
};

TEST_F(ChannelVideoModelTest, LiveStartAnswersAreTranslatedForTheScreens) {
  // The codes are not passed through one to one: from 3 on they are reordered, so 4 becomes 6 and
  // 6 becomes 5, and no answer here becomes 3. An answer without a result counts as code 1, a
  // plain failure.
  const std::vector<std::pair<std::optional<int32_t>, uint32_t>> cases = {
      {0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 6}, {5, 7}, {6, 5}, {7, 8}, {std::nullopt, 1}};
  for (const auto& [ack, posted] : cases)
    EXPECT_EQ(ChannelModel::postedLiveStartResult(ack), posted) << (ack ? *ack : -1);
}

TEST_F(ChannelVideoModelTest, TheAppIdOfAProgrammeIsItsLeadingDigits) {
  // The number ends at the first character that is not a digit, whichever separator that is, or at
  // the end of the text. 4294967295 is the largest value 32 bits hold; one more must give nothing
  // instead of wrapping round to 0, and so must a number too long even for 64 bits.
  const std::vector<std::pair<std::string, std::optional<uint32_t>>> cases = {
      {"123_abc", 123u},
      {"45|x_9", 45u},
      {"7", 7u},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"_12", std::nullopt},
      {"4294967295_x", 4294967295u},
      {"4294967296_x", std::nullopt},
      {"999999999999999999999999", std::nullopt}};
  for (const auto& [programme, appId] : cases)
    EXPECT_EQ(ChannelModel::appIdOfProgramId(programme), appId) << programme;
}

// One live is followed through its whole life. State that the model changes itself is checked at
// once, while requests are waited for, because they cross the link to the front end first.
TEST_F(ChannelVideoModelTest, AnOwnLiveStartsInTheAnsweredChannelAndPausesResumesAndStops) {
  loginAlice();
  EXPECT_EQ(channel().liveState(), ChannelModel::kLiveNone);
  EXPECT_EQ(channel().videoLiveInfo(), nullptr);
  startLive();

  // The first start carries the ticket and the queue flag alone; the ticket is never logged.
  const auto start = requests(KvProto::VIDEO_START_REQ).at(0).video_start_req();
  EXPECT_EQ(start.ticket(), kTicket);
  // Presence and value are checked apart: a flag that was sent as false and one that was left out
  // both read as false.
  EXPECT_TRUE(start.has_kick_all_micqueue());
  EXPECT_FALSE(start.kick_all_micqueue());
  EXPECT_FALSE(start.has_program_id() || start.has_sid() || start.has_subsid() || start.has_bind_room_id());
  for (const auto& line : log->lines()) EXPECT_EQ(line.find(kTicket), std::string::npos) << line;

  EXPECT_EQ(
      numberOf(lastOf(kChannelVideoLiveStartResultNotification), kChannelVideoLiveStartResultParamResult),
      0u);
  EXPECT_EQ(lastOf(kChannelVideoLiveStartResultNotification)->sender.get(), &channel());
  EXPECT_EQ(channel().liveState(), ChannelModel::kLiveLiving);
  auto live = channel().videoLiveInfo();
  // This one is an ASSERT because the lines after it dereference the pointer; a failed EXPECT
  // would carry on into a null access.
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->topSid, kLive);
  EXPECT_EQ(live->subSid, kLiveSub);
  EXPECT_EQ(live->appId, kLiveApp);
  EXPECT_EQ(live->programId, "7_evening");
  EXPECT_EQ(live->maxViewerCount, 500u);
  EXPECT_EQ(live->liveRoomType, 1u);
  EXPECT_EQ(channel().topSid(), kLive);
  EXPECT_TRUE(channel().core().isLiveVideo());

  // Pause and resume move the state only from where each applies.
  EXPECT_EQ(channel().videoLiveResume({320, 240}, 1), nullptr);
  // The resume just before was turned down with a null view because the live was running. The
  // second pause finds the live paused already and must leave it so.
  channel().videoLivePause();
  EXPECT_EQ(channel().liveState(), ChannelModel::kLivePaused);
  channel().videoLivePause();
  EXPECT_EQ(channel().liveState(), ChannelModel::kLivePaused);
  // From the paused state the same call succeeds: it returns a view of the size asked for and puts
  // the state back to living.
  auto resumed = channel().videoLiveResume({320, 240}, 1);
  ASSERT_NE(resumed, nullptr);
  EXPECT_EQ(resumed->frame().size.width, 320);
  EXPECT_EQ(channel().liveState(), ChannelModel::kLiveLiving);

  // The stop tells the front end, forgets the live and leaves its channel.
  channel().videoLiveStop();
  // The state, the live's information and the channel are gone as soon as the call returns,
  // without waiting for the front end to answer.
  EXPECT_EQ(channel().liveState(), ChannelModel::kLiveNone);
  EXPECT_EQ(channel().videoLiveInfo(), nullptr);
  EXPECT_EQ(channel().topSid(), 0u);
  EXPECT_FALSE(channel().core().isLiveVideo());
  ASSERT_TRUE(waitForRequests(KvProto::VIDEO_STOP_REQ, 1));
  ASSERT_TRUE(waitForRequests(KvProto::QUIT_SESSION_REQ, 1));
  // Without a live, a stop sends nothing: the next request is the first after the stop.
  channel().videoLiveStop();
  // That nothing was sent cannot be waited for, so a harmless query serves as a marker. Requests
  // travel the link in order, so once the query is recorded a second stop would have been recorded
  // before it.
  ASSERT_TRUE(channel().queryVideoRoom());
  ASSERT_TRUE(waitForRequests(KvProto::QUERY_VIDEO_ROOM_REQ, 1));
  EXPECT_EQ(requests(KvProto::VIDEO_STOP_REQ).size(), 1u);
}

TEST_F(ChannelVideoModelTest, ARefusedStartPostsItsCodeAndKeepsNoLive) {
  enterLobby();
  kivotest::PeerLiveStart frozen;
  frozen.result = 4;
  kivotest::PeerLiveStart absent;
  absent.result.reset();
  // The answers are used up in order: the first start below gets code 4, the second gets an answer
  // with no result in it.
  video().queueLiveStarts({frozen, absent});
  auto info = std::make_shared<VideoLiveInfo>();
  // Only the channel and the room are filled in. The fields left at their defaults must not appear
  // in the request, which is what the has_ checks further down look at.
  info->topSid = kTop;
  info->bindRoomId = kTop;
  channel().videoLiveStart(info, kTicket, true);
  // The start leaves the channel first.
  EXPECT_EQ(channel().topSid(), 0u);
  ASSERT_TRUE(waitPosted(kChannelVideoLiveStartResultNotification));
  EXPECT_EQ(
      numberOf(lastOf(kChannelVideoLiveStartResultNotification), kChannelVideoLiveStartResultParamResult),
      ChannelModel::kLiveStartFrozen);
  const auto start = requests(KvProto::VIDEO_START_REQ).at(0).video_start_req();
  EXPECT_EQ(start.sid(), kTop);
  EXPECT_EQ(start.bind_room_id(), kTop);
  EXPECT_TRUE(start.kick_all_micqueue());
  EXPECT_FALSE(start.has_subsid() || start.has_program_id());

  // A start without information is allowed and leaves the choice of channel to the answer. This
  // one is answered without a result, which maps to the general failure.
  channel().videoLiveStart(nullptr, kTicket, false);
  ASSERT_TRUE(waitPosted(kChannelVideoLiveStartResultNotification, 2));
  EXPECT_EQ(
      numberOf(lastOf(kChannelVideoLiveStartResultNotification), kChannelVideoLiveStartResultParamResult),
      ChannelModel::kLiveStartFailed);
  EXPECT_EQ(channel().liveState(), ChannelModel::kLiveNone);
  EXPECT_EQ(channel().videoLiveInfo(), nullptr);
  EXPECT_EQ(channel().topSid(), 0u);

  // No ticket, no request; an answer nobody waits for changes nothing.
  channel().videoLiveStart(nullptr, "", false);
  // Both starts have had their answers, so this success matches no start in progress. If it were
  // taken, the model would enter a live that the user never asked for.
  KvProto stray;
  stray.set_type(KvProto::VIDEO_START_ACK);
  stray.mutable_video_start_ack()->set_result(KvProtos::VideoStartAck::RESULT_STARTED);
  ASSERT_TRUE(feed(stray));
  EXPECT_EQ(channel().liveState(), ChannelModel::kLiveNone);
  EXPECT_EQ(countOf(kChannelVideoLiveStartResultNotification), 2u);
  ASSERT_TRUE(channel().queryVideoRoom());
  ASSERT_TRUE(waitForRequests(KvProto::QUERY_VIDEO_ROOM_REQ, 1));
  // Two starts with a ticket were sent; the one with the empty ticket added none, as the query
  // recorded after it shows.
  EXPECT_EQ(requests(KvProto::VIDEO_START_REQ).size(), 2u);
}

TEST_F(ChannelVideoModelTest, QueueNoticesAboutTheOwnUserEndTheLiveAndALostLoginBreaksIt) {
  loginAlice();
  // Not live: the own timeout is only a queue change.
  ASSERT_TRUE(feed(queueTimeout(kLiveSub, A)));
  startLive();
  ASSERT_TRUE(feed(queueTimeout(kLiveSub, kBob)));
  // This covers two cases at once: the user's own timeout before the live began, and another
  // user's timeout while it runs.
  EXPECT_EQ(countOf(kVideoLiveTerminateNotification), 0u);

  // Three notices follow with no stop between them, and each must be announced: a timeout, a kick
  // by an administrator and a kick of the whole queue. Announcing an end therefore must not keep
  // the next notice from being announced.
  ASSERT_TRUE(feed(queueTimeout(kLiveSub, A)));
  KvProto kick;
  kick.set_type(KvProto::SESSION_MICQUEUE_KICK);
  kick.mutable_session_micqueue_kick()->set_subsid(kLiveSub);
  kick.mutable_session_micqueue_kick()->set_admin_uid(5);
  kick.mutable_session_micqueue_kick()->set_uid(A);
  ASSERT_TRUE(feed(kick));
  KvProto all;
  all.set_type(KvProto::SESSION_MICQUEUE_KICK_ALL);
  // This message names no user, so it concerns the own user simply because the live's sub-channel
  // is the one being emptied.
  all.mutable_session_micqueue_kick_all()->set_subsid(kLiveSub);
  all.mutable_session_micqueue_kick_all()->set_admin_uid(6);
  ASSERT_TRUE(feed(all));
  std::vector<std::pair<uint32_t, uint32_t>> seen;  // (reason, admin or 0)
  for (const auto& p : posted) {
    if (p.name != kVideoLiveTerminateNotification) continue;
    EXPECT_EQ(p.sender, nullptr);
    // A timeout has no administrator, so the value under this key is not a number and is noted as
    // 0. The expected list is then timeout {1, 0}, kick {2, 5} and kick of all {3, 6}.
    const auto& admin = p.info[kVideoLiveTerminateParamAdminUid];
    seen.emplace_back(uint32_t(p.info[kVideoLiveTerminateParamTerminateReason].asInt()),
                      admin.isNumber() ? uint32_t(admin.asInt()) : 0);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {2, 5}, {3, 6}}));

  // Paused, the queue no longer concerns the live; a lost login still breaks it.
  channel().videoLivePause();
  ASSERT_TRUE(feed(queueTimeout(kLiveSub, A)));
  EXPECT_EQ(countOf(kVideoLiveTerminateNotification), 3u);
  platform::Value::Dictionary lost;
  // The login state is posted by hand instead of cutting the link, so only the model's reaction to
  // the notification is under test.
  lost[kLoginStateLoggedinKey] = platform::Value(false);
  platform::NotificationCenter::defaultCenter().post(kLoginStateNotification, nullptr, platform::Value(lost));
  EXPECT_EQ(countOf(kVideoLiveLinkBrokenNotification), 1u);
  EXPECT_EQ(lastOf(kVideoLiveLinkBrokenNotification)->sender, nullptr);
}

TEST_F(ChannelVideoModelTest, TitleRoomAndPunishmentAnswersCarryTheirKeys) {
  enterLobby();
  // The channel's information is held by pointer, so a later change of the name shows through it;
  // oldName is a copy and stays as it was.
  auto lobby = channel().curChannelInfo();
  const auto oldName = lobby->name();
  ASSERT_EQ(oldName, std::optional<std::string>("Lobby"));
  // A failing answer puts the old name back before it is announced; a success keeps the new one.
  std::vector<std::optional<std::string>> namesWhenTold;
  // Only the address of this variable matters: it identifies the observer when it is added and
  // removed. Its value is never read.
  const int screen = 0;
  auto& center = platform::NotificationCenter::defaultCenter();
  // The name is recorded at the moment of the announcement. Looking at it after the wait could not
  // tell whether it had been put back before the screens were told or only later.
  center.addObserver(&screen, kUpdateVideoLiveDescriptionResultNotification,
                     [&](const platform::Notification&) { namesWhenTold.push_back(lobby->name()); });
  // The first change is refused with 1 and the second accepted with 0.
  video().queueDescriptionResults({1, 0});
  channel().updateVideoLiveDescription("Tonight", std::nullopt);
  // The new title shows at once, before the answer. That is why a refusal has something to undo:
  // "Tonight" goes back to "Lobby", while "Later" stays.
  EXPECT_EQ(lobby->name(), std::optional<std::string>("Tonight"));
  ASSERT_TRUE(waitPosted(kUpdateVideoLiveDescriptionResultNotification));
  channel().updateVideoLiveDescription("Later", std::string("music"));
  ASSERT_TRUE(waitPosted(kUpdateVideoLiveDescriptionResultNotification, 2));
  // The observer captures local variables by reference and the centre outlives this test, so it
  // has to be removed before they go out of scope.
  center.removeObserver(&screen);
  EXPECT_EQ(namesWhenTold, (std::vector<std::optional<std::string>>{"Lobby", "Later"}));
  const auto changes = requests(KvProto::UPDATE_VIDEO_DESCRIPTION_REQ);
  ASSERT_EQ(changes.size(), 2u);
  // A change without a tag must leave the field out altogether, so that the front end can tell it
  // from a tag that is being set.
  EXPECT_FALSE(changes[0].update_video_description_req().has_tag());
  EXPECT_EQ(changes[1].update_video_description_req().tag(), "music");
  EXPECT_EQ(numberOf(lastOf(kUpdateVideoLiveDescriptionResultNotification),
                     kUpdateVideoLiveDescriptionResultParamResult),
            0u);
  EXPECT_EQ(lastOf(kUpdateVideoLiveDescriptionResultNotification)->sender, nullptr);
  // The same title again sends nothing.
  channel().updateVideoLiveDescription("Later", std::nullopt);

  video().setVideoRoom(0, 4444);
  ASSERT_TRUE(channel().queryVideoRoom());
  ASSERT_TRUE(waitPosted(kQueryVideoRoomResultNotification));
  EXPECT_EQ(numberOf(lastOf(kQueryVideoRoomResultNotification), kQueryVideoRoomResultParamResult), 0u);
  EXPECT_EQ(numberOf(lastOf(kQueryVideoRoomResultNotification), kQueryVideoRoomResultParamTopSid), 4444u);
  ASSERT_TRUE(channel().bindVideoRoom(kTop));
  ASSERT_TRUE(waitPosted(kBindVideoRoomResultNotification));
  EXPECT_EQ(requests(KvProto::BIND_VIDEO_ROOM_REQ).at(0).bind_video_room_req().sid(), kTop);
  EXPECT_EQ(numberOf(lastOf(kBindVideoRoomResultNotification), kBindVideoRoomResultParamResult), 0u);
  EXPECT_EQ(numberOf(lastOf(kBindVideoRoomResultNotification), kBindVideoRoomResultParamTopSid), kTop);
  // Still two, although three changes were asked for: the query and the bind were answered in the
  // meantime, so a request for the repeated title would have arrived before them.
  EXPECT_EQ(requests(KvProto::UPDATE_VIDEO_DESCRIPTION_REQ).size(), 2u);

  // A punishment without its type is dropped; the next one arrives whole.
  ASSERT_TRUE(video().pushPunish(std::nullopt, std::string("ignored"), true));
  ASSERT_TRUE(video().pushPunish(3, std::nullopt, false));
  ASSERT_TRUE(video().pushPunish(2, std::string("警告"), true));
  // Two are awaited although three were pushed. The one without a type went first, so when both
  // others have come it has already been handled and dropped.
  ASSERT_TRUE(waitPosted(kChannelVideoPunishNotification, 2));
  std::vector<const channeltest::Posted*> punishments;
  for (const auto& p : posted)
    if (p.name == kChannelVideoPunishNotification) punishments.push_back(&p);
  ASSERT_EQ(punishments.size(), 2u);
  EXPECT_EQ(punishments[0]->sender.get(), &channel());
  EXPECT_EQ(punishments[0]->info[kChannelVideoPunishParamType].asInt(), 3);
  // A missing message must arrive as no value and not as an empty text, so that a screen can tell
  // the two apart.
  EXPECT_TRUE(punishments[0]->info[kChannelVideoPunishParamMessage].isNoneOrNull());
  EXPECT_FALSE(punishments[0]->info[kChannelVideoPunishParamMustStop].asBool());
  EXPECT_EQ(punishments[1]->info[kChannelVideoPunishParamType].asInt(), 2);
  EXPECT_EQ(punishments[1]->info[kChannelVideoPunishParamMessage].asString(), "警告");
  EXPECT_TRUE(punishments[1]->info[kChannelVideoPunishParamMustStop].asBool());
}

TEST_F(ChannelVideoModelTest, AnnouncedApplicationsSubscribeTypesOneAndTwoAndQueriesGoOnlyWhenAsked) {
  enterLobby();
  ASSERT_TRUE(room().pushAppAdded(KvProtos::APP_TYPE_ENTERTAINMENT));
  ASSERT_TRUE(room().pushAppAdded(KvProtos::APP_TYPE_GIFT));
  ASSERT_TRUE(waitPosted(kChannelAppTypeNotification, 2));
  ASSERT_TRUE(waitForRequests(KvProto::APP_SUBSCRIBE_REQ, 1));
  // Both applications are announced to the screens, types 2 and 7, but only type 2 leads to a
  // subscribe request; type 7 lies outside the types that are subscribed.
  std::vector<uint32_t> announced;
  for (const auto& p : posted) {
    if (p.name != kChannelAppTypeNotification) continue;
    EXPECT_EQ(p.sender, nullptr);
    announced.push_back(numberOf(&p, kChannelAppTypeKey));
  }
  EXPECT_EQ(announced, (std::vector<uint32_t>{2, 7}));

  // Sub-channel 0 is turned down before anything is sent; the count of one template request below
  // confirms it.
  EXPECT_FALSE(channel().queryChannelTemplateInfo(0));
  video().setTemplate(kLobby, KvProtos::TEMPLATE_TYPE_ENTERTAINMENT);
  ASSERT_TRUE(channel().queryChannelTemplateInfo(kLobby));
  ASSERT_TRUE(waitPosted(kChannelTemplateNotification));
  EXPECT_EQ(lastOf(kChannelTemplateNotification)->sender.get(), &channel());
  EXPECT_EQ(numberOf(lastOf(kChannelTemplateNotification), kChannelSidKey), kLobby);
  EXPECT_EQ(numberOf(lastOf(kChannelTemplateNotification), kChannelTemplateTypeKey), 3u);
  // Only the asked template went out, and no application query: one subscribe, for type 2.
  EXPECT_EQ(requests(KvProto::SESSION_TEMPLATE_REQ).size(), 1u);
  EXPECT_EQ(requests(KvProto::APP_INFO_REQ).size(), 0u);
  ASSERT_EQ(requests(KvProto::APP_SUBSCRIBE_REQ).size(), 1u);
  EXPECT_EQ(requests(KvProto::APP_SUBSCRIBE_REQ)[0].app_subscribe_req().app_type(), 2);

  // An application without a version is not announced; one with a version is.
  ASSERT_TRUE(channel().queryChannelAppInfoForAppType(KvProtos::APP_TYPE_ENTERTAINMENT, kTop));
  video().setAppVersion(KvProtos::APP_TYPE_ENTERTAINMENT, 12);
  ASSERT_TRUE(channel().queryChannelAppInfoForAppType(KvProtos::APP_TYPE_ENTERTAINMENT, 0));
  ASSERT_TRUE(waitPosted(kChannelAppInfoNotification));
  EXPECT_EQ(countOf(kChannelAppInfoNotification), 1u);
  EXPECT_EQ(numberOf(lastOf(kChannelAppInfoNotification), kChannelAppTypeKey), 2u);
  EXPECT_EQ(numberOf(lastOf(kChannelAppInfoNotification), kChannelAppInfoVersionKey), 12u);
  // The answer can reach the client before the front end has recorded its request: wait for both records.
  ASSERT_TRUE(waitForRequests(KvProto::APP_INFO_REQ, 2));
  const auto asked = requests(KvProto::APP_INFO_REQ);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].app_info_req().sid(), kTop);
  // A channel of 0 means that none is named, and the field is then left out of the request instead
  // of being sent as 0.
  EXPECT_FALSE(asked[1].app_info_req().has_sid());
  EXPECT_FALSE(channel().queryChannelAppInfoForAppType(42, kTop));

  ASSERT_TRUE(room().pushAppRemoved(KvProtos::APP_TYPE_GIFT));
  ASSERT_TRUE(waitPosted(kAppRemovedNotification));
  EXPECT_EQ(lastOf(kAppRemovedNotification)->sender.get(), &channel());
  EXPECT_EQ(numberOf(lastOf(kAppRemovedNotification), kAppRemovedAppTypeKey), 7u);
}

TEST_F(ChannelVideoModelTest, TheApplicationsAChannelRunsAreAnnouncedToAJoiningClient) {
  kivotest::PeerChannel arena;
  arena.sid = 4001;
  arena.asid = 401;
  arena.name = "Arena";
  // The entry sub-channel is not the channel itself, so joining 4001 is followed by a move to
  // 4002. The application must be announced once over both steps, not once for each.
  arena.entrySid = 4002;
  arena.subs = {{4002, 4001, "Arena lobby", "", 0, 0, false}};
  arena.proxies = {mediaProxy()};
  arena.timestamp = kTimestamp;
  arena.textChatType = 2;
  arena.apps = {KvProtos::APP_TYPE_ENTERTAINMENT};
  channels->addChannel(arena);
  loginAlice();
  ASSERT_TRUE(channel().joinChannel(4001, 0, 30, false, true));
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
  ASSERT_TRUE(waitPosted(kChannelAppTypeNotification));
  EXPECT_EQ(numberOf(lastOf(kChannelAppTypeNotification), kChannelAppTypeKey), 2u);
  // Announced once, after the move into the entry sub-channel.
  ASSERT_TRUE(waitForRequests(KvProto::APP_SUBSCRIBE_REQ, 1));
  EXPECT_EQ(channel().sid(), 4002u);
  EXPECT_EQ(countOf(kChannelAppTypeNotification), 1u);
}

TEST_F(ChannelVideoModelTest, PropsGiftsBecomeGiftLinesAndTheLiveNoticeOnlyInLiveChannels) {
  enterLobby();
  // One gift goes to the user and one comes from him. That difference matters further down, where
  // only the gift he sent gets a line.
  const std::vector<kivotest::PeerPropsGift> gifts = {{11, 2, kBob, A, "Bob", "Alice"},
                                                      {12, 1, A, kBob, "Alice", "Bob"}};
  const size_t lines = channel().channelTexts().size();
  ASSERT_TRUE(video().pushPropsGifts(std::nullopt, gifts));
  ASSERT_TRUE(waitPosted(kChannelVadaVorGiftPropsNotification));
  EXPECT_EQ(countOf(kPropsGiftNotifyNotification), 0u);
  const auto& items =
      lastOf(kChannelVadaVorGiftPropsNotification)->info[kChannelVadaVorGiftPropsValueKey].asArray();
  ASSERT_EQ(items.size(), 2u);
  auto first = std::dynamic_pointer_cast<PropsGiftInfo>(items[0].asObject());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->giftType, 11u);
  EXPECT_EQ(first->count, 2u);
  EXPECT_EQ(first->fromUid, kBob);
  EXPECT_EQ(first->toUid, A);
  EXPECT_EQ(first->fromNickName, "Bob");
  EXPECT_EQ(first->toNickName, "Alice");
  EXPECT_FALSE(first->isFree);
  // Each gift gets a text line of its own, and the line refers to the very object that the
  // notification carried, not to a copy.
  ASSERT_EQ(channel().channelTexts().size(), lines + 2);
  const auto& line = channel().channelTexts()[lines];
  EXPECT_EQ(line->category, ChannelText::kCategoryGift);
  EXPECT_EQ(line->giftInfo, first);
  EXPECT_NE(line->content, channel().channelTexts()[lines + 1]->content);
  EXPECT_NE(line->content.find('.'), std::string::npos);
  // The count is taken before the clock moves. Two lines were added, yet one more change notice
  // comes within the second, so changes close together are announced as one.
  const size_t announced = countOf(kChannelTextChangedNotification);
  runFor(1.0);
  EXPECT_EQ(countOf(kChannelTextChangedNotification), announced + 1);

  // Text off: only the user's own gift becomes a line; free gifts say so.
  channel().setTextEnabled(false);
  ASSERT_TRUE(video().pushPropsGifts(2, gifts));
  ASSERT_TRUE(waitPosted(kChannelVadaVorGiftPropsNotification, 2));
  // Only one of the same two gifts is added this time. Both concern the user, so it is the sender
  // that decides; being the receiver is not enough.
  ASSERT_EQ(channel().channelTexts().size(), lines + 3);
  EXPECT_EQ(channel().channelTexts().back()->giftInfo->fromUid, A);
  EXPECT_TRUE(channel().channelTexts().back()->giftInfo->isFree);

  // The props configuration keeps which addresses it has.
  ASSERT_TRUE(video().pushPropsConfig(std::string("http://props.kv/v4.zip"), std::nullopt, std::nullopt,
                                      std::string("http://props.kv/free.zip")));
  ASSERT_TRUE(waitPosted(kPropsConfigNotifyNotification));
  auto config = std::dynamic_pointer_cast<PropsConfigInfo>(
      lastOf(kPropsConfigNotifyNotification)->info[kPropsConfigInfoKey].asObject());
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->v4Url, std::optional<std::string>("http://props.kv/v4.zip"));
  EXPECT_FALSE(config->normalUrl.has_value());
  EXPECT_FALSE(config->specialUrl.has_value());
  EXPECT_EQ(config->freeUrl, std::optional<std::string>("http://props.kv/free.zip"));
}

TEST_F(ChannelVideoModelTest, InALiveChannelPropsGiftsAlsoPostTheLiveNotice) {
  loginAlice();
  ASSERT_TRUE(channel().joinChannel(kLive, 0, 30, false, true));
  ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
  ASSERT_TRUE(channel().core().isLiveVideo());
  ASSERT_TRUE(video().pushPropsGifts(2, {{11, 3, kBob, A, "Bob", "Alice"}}));
  ASSERT_TRUE(waitPosted(kPropsGiftNotifyNotification));
  const auto* live = lastOf(kPropsGiftNotifyNotification);
  EXPECT_EQ(live->sender.get(), &channel());
  EXPECT_EQ(numberOf(live, kPropsGiftTypeKey), 2u);
  ASSERT_EQ(live->info[kPropsGiftItemsKey].asArray().size(), 1u);
  // The live notice comes in addition to the ordinary gift notice and does not take its place.
  EXPECT_EQ(countOf(kChannelVadaVorGiftPropsNotification), 1u);
}

TEST_F(ChannelVideoModelTest, VideoInformationIsTakenOnlyForTheCurrentSubChannel) {
  enterLobby();
  // Another sub-channel in the high bits: dropped; an unknown application takes only a replacement.
  ASSERT_TRUE(feed(videoInfo(0, 5, group(kLocked, 5), true)));
  ASSERT_TRUE(feed(videoInfo(1, 5, std::nullopt, false)));
  EXPECT_EQ(channel().videoUserGroupId(5), std::nullopt);
  // Without the new protocol the given id is not used; 0 is the sub-channel and the application.
  ASSERT_TRUE(feed(videoInfo(0, 5, group(kLocked, 5), false)));
  // The notice named the locked sub-channel and was still accepted, because the id counts only
  // under the new protocol. The model built its own from the current sub-channel and the
  // application.
  EXPECT_EQ(channel().videoUserGroupId(5), group(kLobby, 5));
  ASSERT_TRUE(feed(videoInfo(0, 6, 0, true)));
  EXPECT_EQ(channel().videoUserGroupId(6), group(kLobby, 6));
  // The low half may differ from the application id: only the high half is compared with the
  // current sub-channel, and the id is kept as given.
  ASSERT_TRUE(feed(videoInfo(0, 8, group(kLobby, 99), true)));
  EXPECT_EQ(channel().videoUserGroupId(8), group(kLobby, 99));
  // A removal that leaves no proxy forgets the application; a partial one keeps it.
  ASSERT_TRUE(feed(videoInfo(1, 6, std::nullopt, false, 2)));
  // This removal names the first proxy only. The notice before it had added a second one, so one
  // is left and the application stays; the next removal names both and leaves none.
  ASSERT_TRUE(feed(videoInfo(-1, 6, std::nullopt, false, 1)));
  EXPECT_TRUE(channel().videoUserGroupId(6).has_value());
  ASSERT_TRUE(feed(videoInfo(-1, 6, std::nullopt, false, 2)));
  EXPECT_EQ(channel().videoUserGroupId(6), std::nullopt);
  // Another sub-channel starts without them.
  ASSERT_EQ(channel().changeSubChannel(kDeep, ""), 0);
  ASSERT_TRUE(runUntil([&] { return channel().sid() == kDeep; }));
  EXPECT_EQ(channel().videoUserGroupId(5), std::nullopt);
}

TEST_F(ChannelVideoModelTest, ARefetchOfVideoProxiesIsAnsweredWithTheSubChannelsVideo) {
  enterLobby();
  kivotest::PeerVideoApp app;
  app.appId = 5;
  app.userGroupId = group(kLobby, 5);
  app.newProtocol = true;
  app.proxies = {videoProxy()};
  video().setVideoApp(kLobby, app);
  // The request is made directly on the wrapper. Its answer must lead to the same stored state as
  // a pushed notice, which is why the check reads the model's group id.
  ASSERT_TRUE(channel().core().wrapper().sendGetSessionVideoInfo(5));
  ASSERT_TRUE(waitForRequests(KvProto::GET_SESSION_VIDEO_INFO, 1));
  EXPECT_EQ(requests(KvProto::GET_SESSION_VIDEO_INFO)[0].get_session_video_info().app_id(), 5u);
  ASSERT_TRUE(runUntil([&] { return channel().videoUserGroupId(5).has_value(); }));
  EXPECT_EQ(channel().videoUserGroupId(5), group(kLobby, 5));
}

TEST_F(ChannelVideoModelTest, StreamNoticesOfTheCurrentSubChannelNameEachUsersVideo) {
  enterLobby();
  // The user id is the high half of a stream id, which is how the model finds a stream by user
  // without being told whose it is.
  const uint64_t bobStream = uint64_t(kBob) << 32 | 1;
  // Neither a notice for another sub-channel nor one for 0 may be taken. The count of one at the
  // end of the test proves that both were dropped, and that the two streams of the third notice
  // gave a single announcement.
  ASSERT_TRUE(video().pushVideoStreams(kLocked, {{bobStream, 5}}));
  ASSERT_TRUE(video().pushVideoStreams(0, {{bobStream, 5}}));
  ASSERT_TRUE(video().pushVideoStreams(kLobby, {{bobStream, 5}, {uint64_t(31) << 32 | 2, 5}}));
  ASSERT_TRUE(waitPosted(kChannelVideoStreamArrived));
  auto bob = channel().getVideoInfoByUid(kBob);
  ASSERT_TRUE(bob.has_value());
  EXPECT_EQ(bob->streamId(), bobStream);
  // The notice carries no group id and no video information was pushed, so this one is put
  // together from the sub-channel and the application.
  EXPECT_EQ(bob->userGroupId(), group(kLobby, 5));
  EXPECT_EQ(bob->getUid(), kBob);
  EXPECT_EQ(bob->getAppId(), 5u);
  EXPECT_TRUE(channel().getVideoInfoByUid(31).has_value());
  EXPECT_FALSE(channel().getVideoInfoByUid(A).has_value());
  // A stream seen before is no news; a queue notice pushed after it comes after it on the same link.
  ASSERT_TRUE(video().pushVideoStreams(kLobby, {{bobStream, 5}}));
  ASSERT_TRUE(video().pushQueuePosition(3, false));
  ASSERT_TRUE(waitPosted(kChannelVideoQueuePositionNotification));
  EXPECT_EQ(countOf(kChannelVideoStreamArrived), 1u);
}

TEST_F(ChannelVideoModelTest, TheVideoQueuePositionIsPassedOnWhenWholeAndChanged) {
  enterLobby();
  ASSERT_TRUE(video().pushQueuePosition(3, std::nullopt));
  ASSERT_TRUE(video().pushQueuePosition(std::nullopt, false));
  ASSERT_TRUE(video().pushQueuePosition(3, false));
  ASSERT_TRUE(video().pushQueuePosition(3, true));
  ASSERT_TRUE(video().pushQueuePosition(0, false));
  ASSERT_TRUE(waitPosted(kChannelVideoQueuePositionNotification, 2));
  std::vector<uint32_t> positions;
  for (const auto& p : posted)
    if (p.name == kChannelVideoQueuePositionNotification)
      positions.push_back(numberOf(&p, kChannelVideoQueuePositionParamPosition));
  // Of five pushes two are announced. The first two lack a field, (3, false) gives 3, (3, true)
  // repeats the position and adds nothing, and (0, false) gives 0, so 0 counts as a real position.
  EXPECT_EQ(positions, (std::vector<uint32_t>{3, 0}));
}

TEST_F(ChannelVideoModelTest, EveryEnvelopeOfTheFeatureIsTakenByTheChannelWrapper) {
  enterLobby();
  for (int type : {318, 319, 320, 321}) EXPECT_TRUE(video().pushEducation(type)) << type;
  const std::vector<int> types = {132, 133, 203, 204, 205, 219, 220, 283, 284, 286, 288,
                                  290, 307, 309, 311, 318, 319, 320, 321, 325, 333};
  for (int type : types) {
    // The envelope carries a type and nothing else. The wrapper has to claim it by the type alone,
    // since there is no message inside to recognise it by.
    KvProto p;
    p.set_type(static_cast<KvProto::Type>(type));
    EXPECT_TRUE(feed(p)) << type;  // without its message: logged and dropped, never another wrapper's
  }
}

TEST_F(ChannelVideoModelTest, PrefixesAndDamagedCopiesOfTheFeaturesEnvelopesAreSafe) {
  enterLobby();
  auto make = [](int type, const std::function<void(KvProto&)>& fill) {
    KvProto p;
    p.set_type(static_cast<KvProto::Type>(type));
    fill(p);
    return p.SerializeAsString();
  };
  const std::vector<std::string> golden = {
      make(203,
           [](KvProto& p) {
             auto* m = p.mutable_session_video_stream_notify();
             auto* s = m->add_streams();
             s->set_stream_id(uint64_t(kBob) << 32 | 1);
             s->set_app_id(5);
             m->set_subsid(kLobby);
           }),
      make(205,
           [](KvProto& p) {
             p.mutable_session_video_config_notify()->set_app_id(5);
             p.mutable_session_video_config_notify()->mutable_config()->set_video_group_id(3);
           }),
      make(283, [](KvProto& p) { p.mutable_video_queue_position_notify()->set_position(2); }),
      make(284, [](KvProto& p) { p.mutable_video_punish_notify()->set_message("stop"); }),
      make(307, [](KvProto& p) { p.mutable_update_video_description_ack()->set_result({}); }),
      make(309, [](KvProto& p) { p.mutable_query_video_room_ack()->set_sid(kTop); }),
      make(311, [](KvProto& p) { p.mutable_bind_video_room_ack()->set_sid(kTop); }),
      make(219, [](KvProto& p) { p.mutable_app_added_notify()->set_app_type(KvProtos::APP_TYPE_GIFT); }),
      make(325,
           [](KvProto& p) {
             // The braces give the enum's zero value; setting it still puts the field on the wire,
             // so the sample holds both fields of the answer.
             p.mutable_app_info_ack()->set_result({});
             p.mutable_app_info_ack()->set_app_version(3);
           }),
      make(333, [](KvProto& p) { p.mutable_session_template_ack()->set_subsid(kLobby); }),
      make(132,
           [](KvProto& p) {
             auto* g = p.mutable_props_gift_notify()->add_gifts();
             g->set_from_uid(kBob);
             g->set_from_nick("Bob");
           }),
      make(133, [](KvProto& p) { p.mutable_props_config_notify()->set_free_url("http://props.kv/f"); }),
  };
  // The video information names proxies: only its prefixes are fed, so no damaged address is dialled.
  const std::string info = videoInfo(0, 5, group(kLobby, 5), true).SerializeAsString();
  auto offer = [&](const std::string& bytes, bool damaged = false) {
    KvProto proto;
    // Partial parsing lets bytes with missing required fields through, and the second check then
    // drops them. What goes on is a well-formed message, though its contents may make no sense.
    if (!proto.ParsePartialFromString(bytes) || !proto.IsInitialized()) return;
    // Changed bytes can turn one field's tag into another's, so even a sample that held no video
    // information may parse as some. This check therefore looks at the parsed result, not at the
    // sample it came from.
    if (damaged && proto.has_session_video_info_changed()) return;
    feed(proto);
    // Whatever the ids said, no stream is held for another sub-channel.
    for (const auto& stream : proto.session_video_stream_notify().streams()) {
      auto held = channel().getVideoInfoByUid(uint32_t(stream.stream_id() >> 32));
      EXPECT_TRUE(!held || held->userGroupId() >> 32 == kLobby);
    }
    auto app = channel().videoUserGroupId(proto.session_video_info_changed().app_id());
    EXPECT_TRUE(!app || *app >> 32 == kLobby);
  };
  // The bounds include both ends, so the empty input and the whole message are offered as well.
  for (size_t n = 0; n <= info.size(); ++n) offer(info.substr(0, n));
  for (const auto& bytes : golden)
    for (size_t n = 0; n <= bytes.size(); ++n) offer(bytes.substr(0, n));
  // The seed is fixed and the generator's sequence is set by the standard, so a failing round
  // comes back the same on the next run.
  std::mt19937 rng(50);
  // The fuzz target goes further; here enough to run every handler's paths in seconds under the sanitizers.
  for (int i = 0; i < 5000; ++i) {
    std::string damaged = golden[size_t(i) % golden.size()];
    const int edits = 1 + int(rng() % 3);
    // Each sample holds at least its type, so the size is never 0 here. Positions are drawn
    // independently, and two edits may fall on the same byte.
    for (int k = 0; k < edits; ++k) damaged[rng() % damaged.size()] = char(rng());
    // About one copy in four is also cut. The new length runs from 0 to one less than the old, so
    // a cut copy is shorter in each case and may be empty.
    if (rng() % 4 == 0) damaged.resize(rng() % damaged.size());
    offer(damaged, true);
  }
  // After all the rounds the user must still be in the lobby: none of these messages may move him.
  EXPECT_EQ(channel().sid(), kLobby);
}

}  // namespace
