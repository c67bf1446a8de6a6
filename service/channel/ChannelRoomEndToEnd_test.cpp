// The channel room end to end: the real link and channel model against the loopback front end's room
// service (speaker queue, text relay), and the real channel session facade against the loopback media
// proxy's relay (the client's microphone, a scripted speaker, media texts). The queue's countdown and the
// text announcements run on the manual clock.
#include <gtest/gtest.h>

#include "platform/audio/AudioHardware.h"
#include "service/channel/ChannelTextCoding.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/ScriptedPublisher.h"
#include "testing/support/service/channel/ChannelRoomTestSupport.h"

namespace {

using KvProtos::KvProto;
constexpr uint32_t A = 10001;  // the signed-in user
constexpr uint32_t kBob = 20002;

// Adds to the base room a media relay on the proxy and a second channel, kMediaTop, whose text
// type is 0. The lobby's lines go through the front end and this channel's through the media, so
// both text paths can be driven from one fixture.
class ChannelRoomEndToEndTest : public channeltest::ChannelRoomTest {
 protected:
  static constexpr uint32_t kMediaTop = 2001;  // text through the media only
  static constexpr uint32_t kFive = 5;

  // The base set-up comes first because the relay is built on its proxy and the media channel is
  // added to its channels.
  void SetUp() override {
    ChannelRoomTest::SetUp();
    relay = std::make_unique<kivotest::ChannelRelay>(proxy);
    relay->setSubChannel(A, kLobby);
    // Logins are answered with a recorder port; the tests that send voice or text by the media
    // first wait for uploadPort() to leave 0.
    proxy.setLogin([](const kivotest::ProxyMessage&) {
      kivotest::ProxyLoginPlan plan;
      plan.recorderPort = 4321;
      return plan;
    });
    kivotest::PeerChannel media;
    media.sid = kMediaTop;
    media.asid = 89;
    media.name = "Media texts";
    media.entrySid = kFive;
    media.subs = {{kFive, kMediaTop, "Five", "", 0, 0, false}};
    kivotest::PeerMediaProxy address;
    address.ipv4 = proxy.address();
    for (uint16_t p : proxy.tcpPorts()) address.tcpPorts.push_back(p);
    for (uint16_t p : proxy.udpPorts()) address.udpPorts.push_back(p);
    media.proxies = {address};
    media.timestamp = kTimestamp;
    media.textChatType = 0;
    channels->addChannel(media);
  }

  kivotest::ChannelRoomService& room() { return channels->room(); }

  // The count is taken before the push, so the wait cannot be met by an earlier notification. A
  // failed ASSERT here leaves only this helper; the calling test goes on.
  void setLobbyStyle(int style) {
    KvProtos::SessionDetail detail;
    detail.set_sid(kLobby);
    detail.set_style(static_cast<KvProtos::SessionDetail::Style>(style));
    const size_t seen = countOf(kSubChannelDetailChangedNotification);
    ASSERT_TRUE(channels->pushDetailChanged(detail));
    ASSERT_TRUE(waitPosted(kSubChannelDetailChangedNotification, seen + 1));
  }

  // Waits in real time for the peers while the manual clock moves the media jobs' delayed work on.
  bool waitWithClock(const std::function<bool()>& pred) {
    // At most 400 rounds, each moving the manual clock 0.02 s and then waiting up to 25 ms for the
    // peers: about 8 s on the clock and 10 s of real time before it gives up.
    for (int i = 0; i < 400; ++i) {
      runFor(0.02);
      if (pred()) return true;
      runUntil(pred, std::chrono::milliseconds(25));
      if (pred()) return true;
    }
    return false;
  }

  // The number of countdown ticks depends on how long a test runs the clock, so they are taken out
  // of a copy before names are compared in order.
  std::vector<std::string> withoutTicks(std::vector<std::string> names) const {
    names.erase(std::remove(names.begin(), names.end(), kChannelMicqueueTimeChangedNotification),
                names.end());
    return names;
  }

  // Declared after the proxy: it goes first, once the proxy has stopped in TearDown.
  std::unique_ptr<kivotest::ChannelRelay> relay;
};

TEST_F(ChannelRoomEndToEndTest, AScriptedQueueGivesPositionsCountdownRightsAndNotices) {
  enterLobby();
  // With style 2 speaking follows the queue, so a user who is not in it is refused as not being
  // first.
  setLobbyStyle(2);
  EXPECT_EQ(channel().takeMicStatus(), ChannelModel::kMicNotFirst);
  EXPECT_EQ(channel().selfPositionInMicqueue(), ChannelModel::kNotInMicqueue);

  const size_t mark = posted.size();
  kivotest::PeerMicQueue queue;
  // 10 of 60 seconds are gone, so 50 remain, and two seconds on the clock bring 48 and two ticks.
  // Positions count from 0: behind 7 and 9 the user is at 2.
  queue.elapsed = 10;
  queue.total = 60;
  queue.uids = {7, 9, A};
  room().setQueue(kLobby, queue);
  ASSERT_TRUE(room().pushQueueList(kLobby));
  ASSERT_TRUE(waitPosted(kChannelMicqueueChangedNotification));
  EXPECT_EQ(channel().selfPositionInMicqueue(), 2);
  EXPECT_EQ(channel().firstMicqueueRemainTime(), 50u);
  EXPECT_EQ(channel().curChannelInfo()->topMicqueueUid(), 7u);
  EXPECT_EQ(channel().takeMicStatus(), ChannelModel::kMicNotFirst);
  EXPECT_FALSE(channel().canTakeMic());
  runFor(2.0);
  EXPECT_EQ(channel().firstMicqueueRemainTime(), 48u);
  EXPECT_EQ(countOf(kChannelMicqueueTimeChangedNotification), 2u);

  // The user's turn: he may speak, with the whole time.
  ASSERT_TRUE(room().pushQueueTurn(kLobby, A, 60));
  ASSERT_TRUE(waitPosted(kChannelMicqueueChangedNotification, 2));
  EXPECT_EQ(channel().selfPositionInMicqueue(), 0);
  EXPECT_EQ(channel().firstMicqueueRemainTime(), 60u);
  EXPECT_EQ(channel().takeMicStatus(), ChannelModel::kMicFree);
  EXPECT_TRUE(channel().canTakeMic());

  // Held: the countdown stands and the microphone is closed to him.
  ASSERT_TRUE(room().pushQueueMute(kLobby, true));
  ASSERT_TRUE(waitPosted(kChannelMicqueueMuteNotification));
  EXPECT_TRUE(channel().curChannelInfo()->micqueuInfo()->isMute());
  EXPECT_EQ(channel().takeMicStatus(), ChannelModel::kMicQueueMuted);
  // Read once the hold is in force; five more seconds on the clock must take nothing off it.
  const uint32_t held = channel().firstMicqueueRemainTime();
  runFor(5.0);
  EXPECT_EQ(channel().firstMicqueueRemainTime(), held);

  // His time is up.
  ASSERT_TRUE(room().pushQueueTimeout(kLobby, A));
  // Four in all: the full state, the turn and the two that come after the hold in the list below.
  // Waiting for the last one keeps the comparison from running on a half-finished sequence.
  ASSERT_TRUE(waitPosted(kChannelMicqueueChangedNotification, 4));
  EXPECT_EQ(channel().selfPositionInMicqueue(), ChannelModel::kNotInMicqueue);
  EXPECT_TRUE(channel().curChannelInfo()->micqueueUsers().empty());

  EXPECT_EQ(
      withoutTicks(roomNamesSince(mark)),
      (std::vector<std::string>{kChannelMicqueueChangedNotification,  // the full state
                                kChannelMicqueueChangedNotification,  // the turn
                                kChannelCanTakeMicChangedNotification,
                                kChannelMicqueueMuteNotification,  // held
                                kChannelMicqueueChangedNotification, kChannelCanTakeMicChangedNotification,
                                kChannelMicqueueChangedNotification}));  // timed out

  // Joining and leaving reach the front end and come back as its notices.
  ASSERT_TRUE(room().pushQueueMute(kLobby, false));
  ASSERT_TRUE(waitPosted(kChannelMicqueueMuteNotification, 2));
  setOwnRoles({{kTop, 100}});
  EXPECT_EQ(channel().joinMicQueu(), 0);
  ASSERT_TRUE(waitPosted(kChannelMicqueueSelfJoinNotification));
  const auto join = requests(KvProto::SESSION_MICQUEUE_JOIN);
  ASSERT_EQ(join.size(), 1u);
  EXPECT_EQ(join[0].session_micqueue_join().subsid(), kLobby);
  EXPECT_EQ(std::vector<uint32_t>(join[0].session_micqueue_join().uids().begin(),
                                  join[0].session_micqueue_join().uids().end()),
            std::vector<uint32_t>{A});
  EXPECT_EQ(channel().selfPositionInMicqueue(), 0);
  // The service's own queue is checked next to the client's, so a join that was only local would
  // fail.
  EXPECT_EQ(room().queue(kLobby).uids, std::vector<uint32_t>{A});
  // Taken before leaving, since leaveMicQueu brings one change by its local removal and the front
  // end's notice brings another.
  const size_t changes = countOf(kChannelMicqueueChangedNotification);
  EXPECT_TRUE(channel().leaveMicQueu());
  // Checked without waiting: the client takes itself out locally before the front end's notice is
  // awaited.
  EXPECT_EQ(channel().selfPositionInMicqueue(), ChannelModel::kNotInMicqueue);
  ASSERT_TRUE(waitForRequests(KvProto::SESSION_MICQUEUE_LEAVE, 1));
  ASSERT_TRUE(waitPosted(kChannelMicqueueChangedNotification, changes + 2));  // the local removal, the notice
  EXPECT_TRUE(room().queue(kLobby).uids.empty());
}

TEST_F(ChannelRoomEndToEndTest, SpeakingOpensTheMicrophoneToTheProxyAndScriptedSpeakersAreHeard) {
  // A generated tone feeds the capture, so voice is sent without a real microphone.
  platform::audio::AudioHardware::sharedObject().setCaptureTone(440, 0.5f);
  enterLobby();
  // The upload port has to be known before speaking, as the voice is expected at the relay further
  // down.
  ASSERT_TRUE(waitWithClock([&] { return channel().core().channelSession()->uploadPort() != 0; }));
  ASSERT_TRUE(channel().canTakeMic());

  const size_t speaking = countOf(kChannelUserSpeakingChangedNotification);
  ASSERT_TRUE(channel().startSpeak());
  EXPECT_TRUE(channel().core().channelSession()->isMicOpened());
  EXPECT_TRUE(channel().isUserSpeaking(A));
  // No wait before this check: the change must be posted by the time startSpeak returns, and
  // exactly once.
  ASSERT_EQ(countOf(kChannelUserSpeakingChangedNotification), speaking + 1);
  const auto* own = lastOf(kChannelUserSpeakingChangedNotification);
  EXPECT_EQ(own->info[kChannelUserSpeakingUidKey].asInt(), A);
  EXPECT_TRUE(own->info[kChannelUserSpeakingResultKey].asBool());
  ASSERT_TRUE(waitWithClock([&] { return relay->voiceFrom(A).size() >= 3; }));
  channel().stopSpeak();
  EXPECT_FALSE(channel().core().channelSession()->isMicOpened());
  EXPECT_FALSE(channel().isUserSpeaking(A));

  // A scripted speaker in the same free-talk sub-channel.
  kivotest::VoicePublisherConfig voice;
  voice.uid = kBob;
  voice.subSid = kLobby;
  kivotest::ScriptedVoicePublisher bob(*relay, voice);
  ASSERT_TRUE(bob.open());
  // Each poll of the condition also steps the publisher, so its voice keeps flowing while the test
  // waits.
  ASSERT_TRUE(waitWithClock([&] {
    bob.step();
    return channel().isUserSpeaking(kBob);
  }));
  const auto* heard = lastOf(kChannelUserSpeakingChangedNotification);
  EXPECT_EQ(heard->info[kChannelUserSpeakingUidKey].asInt(), kBob);
  EXPECT_TRUE(heard->info[kChannelUserSpeakingResultKey].asBool());
  EXPECT_EQ(heard->sender.get(), &channel());
  // The user stopped speaking above and is still listed: stopping clears isSpeaking but keeps the
  // place, which the last check of the test shows for the publisher too.
  ASSERT_EQ(channel().freeStyleSpeakingUserList().size(), 2u);  // the user, then Bob
  EXPECT_EQ(channel().freeStyleSpeakingUserList()[1]->uid, int32_t(kBob));
  EXPECT_TRUE(channel().freeStyleSpeakingUserList()[1]->isSpeaking);
  EXPECT_GE(countOf(kChannelFreeTalkUserListChangedNotification), 3u);

  bob.stop(true);
  ASSERT_TRUE(waitWithClock([&] { return !channel().isUserSpeaking(kBob); }));
  EXPECT_FALSE(lastOf(kChannelUserSpeakingChangedNotification)->info[kChannelUserSpeakingResultKey].asBool());
  EXPECT_FALSE(channel().freeStyleSpeakingUserList()[1]->isSpeaking);
}

// Whatever takes the microphone from the speaking user closes it: the speak button is gone with the right,
// so nothing else would.
TEST_F(ChannelRoomEndToEndTest, LosingTheRightToSpeakClosesTheOwnMicrophone) {
  enterLobby();
  ASSERT_TRUE(waitWithClock([&] { return channel().core().channelSession()->uploadPort() != 0; }));
  setLobbyStyle(2);
  setOwnRoles({{kTop, 100}});
  // lose takes the right away; undo, where set, lifts what would keep the next row from getting
  // its turn.
  struct Row {
    const char* how;
    std::function<bool()> lose;
    std::function<bool()> undo;  // for the rows after it
  };
  // Only the hold needs lifting: leaving and timing out are made good by the next row's turn, and
  // the barred voice comes last because nothing takes it back. A row added after it would need an
  // undo there.
  const Row rows[] = {
      {"he leaves the queue", [&] { return channel().leaveMicQueu(); }, nullptr},
      {"his turn is over", [&] { return room().pushQueueTimeout(kLobby, A); }, nullptr},
      {"a manager holds the queue", [&] { return room().pushQueueMute(kLobby, true); },
       [&] { return room().pushQueueMute(kLobby, false); }},
      {"a manager bars his voice",
       [&] {
         setCapability(kLobby, KvProtos::SESSION_USER_CAPABILITY_VOICE_BARRED);
         return true;
       },
       nullptr},
  };
  for (const Row& row : rows) {
    // Each row starts from a fresh turn and a microphone that is really open; otherwise the closed
    // one checked later would prove nothing.
    ASSERT_TRUE(room().pushQueueTurn(kLobby, A, 60)) << row.how;
    ASSERT_TRUE(runUntil([&] { return channel().canTakeMic(); })) << row.how;
    ASSERT_TRUE(channel().startSpeak()) << row.how;
    ASSERT_TRUE(channel().core().channelSession()->isMicOpened()) << row.how;

    const size_t speaking = countOf(kChannelUserSpeakingChangedNotification);
    ASSERT_TRUE(row.lose()) << row.how;
    // Once the right is seen to be gone the microphone is checked without another wait, so it must
    // be closed by then. One speaking change is allowed, the one to false.
    ASSERT_TRUE(runUntil([&] { return !channel().canTakeMic(); })) << row.how;
    EXPECT_FALSE(channel().core().channelSession()->isMicOpened()) << row.how;
    EXPECT_FALSE(channel().isUserSpeaking(A)) << row.how;
    ASSERT_EQ(countOf(kChannelUserSpeakingChangedNotification), speaking + 1) << row.how;
    EXPECT_FALSE(lastOf(kChannelUserSpeakingChangedNotification)->info[kChannelUserSpeakingResultKey].asBool())
        << row.how;
    if (row.undo) ASSERT_TRUE(row.undo()) << row.how;
  }
}

TEST_F(ChannelRoomEndToEndTest, FrontEndTextsGoAsUtf16AndComeBackOnceAfterTheAnnouncement) {
  enterLobby();
  ASSERT_EQ(channel().core().storage().textChatType, 2);
  uint32_t waiting = 0;
  ASSERT_EQ(channel().sendText("abc", &waiting), ChannelModel::kTextSent);
  ASSERT_TRUE(waitForRequests(KvProto::TEXT_CHAT_PUBLISH, 1));
  const auto publish = requests(KvProto::TEXT_CHAT_PUBLISH)[0].text_chat_publish();
  EXPECT_EQ(publish.subsid(), kLobby);
  // "abc" as UTF-16, low byte first, is six bytes. The length is given because the text contains
  // zero bytes; without it the string would end after the first letter.
  EXPECT_EQ(publish.text(), std::string("\x61\x00\x62\x00\x63\x00", 6));
  ASSERT_EQ(channel().channelTexts().size(), 1u);
  EXPECT_TRUE(lastOf(kChannelTextChangedNotification)->info[kChannelTextSendByMeKey].asBool());

  // The service relays the line to its sender too; it is not shown twice. Bob's line comes after it.
  const size_t announced = countOf(kChannelTextChangedNotification);
  // The relayed copy has to be sent before the other user's line; when that line shows up as the
  // second and only addition, the copy was dealt with and left out.
  ASSERT_TRUE(runUntil([&] { return room().sentOfType(KvProto::TEXT_CHAT_NOTIFY).size() == 1; }));
  ASSERT_TRUE(room().pushText(kLobby, kBob, "你好 /{wx"));
  ASSERT_TRUE(runUntil([&] { return channel().channelTexts().size() >= 2; }));
  ASSERT_EQ(channel().channelTexts().size(), 2u);
  EXPECT_EQ(channel().channelTexts()[0]->content, "abc");
  EXPECT_EQ(channel().channelTexts()[1]->content, "你好 /{wx");
  // Not announced together with the line: the notification follows within a second of the manual
  // clock, once.
  EXPECT_EQ(countOf(kChannelTextChangedNotification), announced);
  runFor(1.0);
  EXPECT_EQ(countOf(kChannelTextChangedNotification), announced + 1);
  EXPECT_FALSE(lastOf(kChannelTextChangedNotification)->info[kChannelTextSendByMeKey].asBool());

  // Text off and on goes to the front end's push subscription.
  channel().setTextEnabled(false);
  channel().setTextEnabled(true);
  ASSERT_TRUE(waitForRequests(KvProto::SUBSCRIBE_SESSION_PUSH_REQ, 2));
  const auto switches = requests(KvProto::SUBSCRIBE_SESSION_PUSH_REQ);
  EXPECT_FALSE(switches[0].subscribe_session_push_req().subscribe());
  EXPECT_TRUE(switches[1].subscribe_session_push_req().subscribe());
}

TEST_F(ChannelRoomEndToEndTest, MediaTextChannelsSendAndShowOnlyTheMediaLines) {
  // The relay is told beforehand that both users are in kFive, where joining kMediaTop leads.
  relay->setSubChannel(A, kFive);
  relay->setSubChannel(kBob, kFive);
  loginAlice();
  ASSERT_TRUE(channel().joinChannel(kMediaTop, 0, 30, false, true));
  ASSERT_TRUE(waitPosted(kSubChannelChangedNotification));
  ASSERT_EQ(channel().sid(), kFive);
  ASSERT_EQ(channel().core().storage().textChatType, 0);
  ASSERT_TRUE(waitWithClock([&] { return channel().core().channelSession()->uploadPort() != 0; }));

  ASSERT_EQ(channel().sendText("abc", nullptr), ChannelModel::kTextSent);
  ASSERT_TRUE(waitWithClock([&] { return !relay->texts().empty(); }));
  EXPECT_EQ(relay->texts()[0].utf16, std::string("a\0b\0c\0", 6));
  EXPECT_EQ(relay->texts()[0].uid, A);

  // The front end's line is not this channel's; the media line is shown.
  ASSERT_TRUE(room().pushText(kFive, kBob, "front"));
  relay->publishText(kBob, kFive, channelTextBytesFromUtf8("media"), "Bob");
  ASSERT_TRUE(waitWithClock([&] { return channel().channelTexts().size() >= 2; }));
  // A queue notice pushed after the front end's line arrives after it on the same link.
  ASSERT_TRUE(room().pushQueueList(kFive));
  ASSERT_TRUE(waitPosted(kChannelMicqueueChangedNotification));
  ASSERT_EQ(channel().channelTexts().size(), 2u);
  EXPECT_EQ(channel().channelTexts()[1]->content, "media");
  EXPECT_EQ(channel().channelTexts()[1]->name, "Bob");
  EXPECT_EQ(requests(KvProto::TEXT_CHAT_PUBLISH).size(), 0u);
}

TEST_F(ChannelRoomEndToEndTest, TheBulletinIsFetchedOncePerChannelAndLeadsEverySubChannelsLines) {
  kivotest::HttpPeer http;
  ASSERT_TRUE(http.start());
  // The model is given the address up to /bulletin/ and adds the top channel's id itself, so the
  // peer answers on the full path.
  http.respond("/bulletin/" + std::to_string(kTop), kivotest::HttpResponse::text(200, "今晚八点 concert"));
  channel().setChannelBulletinUrl(http.baseUrl() + "/bulletin/");
  enterLobby();
  // Gives null until the bulletin is there, so it serves as the waiting condition as well as the
  // lookup.
  auto bulletin = [&]() -> std::shared_ptr<ChannelText> {
    for (const auto& line : channel().channelTexts())
      if (line->category == ChannelText::kCategoryBulletin) return line;
    return nullptr;
  };
  ASSERT_TRUE(runUntil([&] { return bulletin() != nullptr; }));
  // The title carries kAsid, while the request went out under kTop.
  EXPECT_EQ(bulletin()->name, "欢迎来到" + std::to_string(kAsid) + "频道");
  EXPECT_EQ(bulletin()->content, "今晚八点 concert");
  EXPECT_EQ(channel().channelTexts().size(), 1u);

  // Another sub-channel: the lines start again with the bulletin, which is not fetched again.
  ASSERT_EQ(channel().changeSubChannel(kDeep, ""), 0);
  ASSERT_TRUE(runUntil([&] { return channel().sid() == kDeep; }));
  ASSERT_EQ(channel().channelTexts().size(), 1u);
  EXPECT_EQ(channel().channelTexts()[0]->category, ChannelText::kCategoryBulletin);
  // Still one request after two sub-channels, so the second one's bulletin came from what was
  // kept.
  EXPECT_EQ(http.requestCount(), 1u);
  http.stop();
}

}  // namespace
