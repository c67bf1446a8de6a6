// The channel room's handlers and rules, fed with hand-made envelopes as the link hands them on (absent
// fields, notices of other sub-channels, mismatched lists) after a real join of the loopback hall; the
// manual clock drives the countdown, the text announcements and the sending intervals.
#include <gtest/gtest.h>

#include "media/session/MediaJob.h"
#include "platform/device/Application.h"
#include "service/channel/ChannelTextCoding.h"
#include "service/statistics/HeartbeatStatisticInfo.h"
#include "service/statistics/StatisticModel.h"
#include "testing/support/service/channel/ChannelRoomTestSupport.h"

namespace {

using channeltest::ChannelRoomTest;
using KvProtos::KvProto;
constexpr uint32_t A = 10001;  // the signed-in user

// An empty fixture gives these tests a suite name of their own; the helpers they use, such as
// feed, queueOf, runFor, requests and the posted list, come from ChannelRoomTest.
class ChannelRoomUnitTest : public ChannelRoomTest {};

// Channel text travels as UTF-16 with the low byte first, so each code unit is two bytes. Decoding
// has to cope with whatever bytes arrive: a half unit at the end is dropped and a lone surrogate
// becomes U+FFFD instead of failing the whole text.
TEST(ChannelTextCoding, Utf16LittleEndianBothWaysSurvivesOddBytesAndLoneSurrogates) {
  // The length 6 must be given because the literal holds zero bytes; built from the bare pointer,
  // the string would end after "a".
  EXPECT_EQ(channelTextBytesFromUtf8("abc"), std::string("a\0b\0c\0", 6));
  // The character is U+5FAE, so its low byte AE comes before 5F.
  EXPECT_EQ(channelTextBytesFromUtf8("微"), std::string("\xAE\x5F", 2));
  EXPECT_EQ(utf8FromChannelTextBytes(std::string("a\0b\0c\0", 6)), "abc");
  // Three bytes hold one full unit, "a", and half of another; the half is dropped.
  EXPECT_EQ(utf8FromChannelTextBytes(std::string("a\0b", 3)), "a");
  // 3D D8 is the unit D83D, a high half. The unit after it is 0061, not a low half, so the first
  // becomes U+FFFD (EF BF BD) and "a" is still decoded for itself. The literals are split because
  // "a" is a hex digit and would otherwise be read as part of the \xD8 escape.
  EXPECT_EQ(utf8FromChannelTextBytes(std::string("\x3D\xD8"
                                                 "a\0",
                                                 4)),
            "\xEF\xBF\xBD"
            "a");  // lone high half
  // D83D and DE00 are a proper pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four
  // bytes in UTF-8.
  EXPECT_EQ(utf8FromChannelTextBytes(std::string("\x3D\xD8\x00\xDE", 4)), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8FromChannelTextBytes(""), "");
}

// The steps run on one queue without a reset, so the queue expected after a step is the starting
// point of the next. Adding, removing or reordering a step changes the expectations of those
// behind it.
TEST_F(ChannelRoomUnitTest, QueueNoticesApplyToTheCurrentSubChannelOnly) {
  enterLobby();
  setStyle(kLobby, 2);
  // The arguments are the sub-channel, whether the queue is held, the seconds elapsed, the total
  // seconds and the queued users. A list replaces the whole queue.
  ASSERT_TRUE(feed(queueList(kLobby, false, 0, 60, {7, 9, A, 11})));
  EXPECT_EQ(queueOf(kLobby), (std::vector<uint32_t>{7, 9, A, 11}));
  // Positions count from zero: 7 is at 0, 9 at 1 and the own user at 2.
  EXPECT_EQ(channel().selfPositionInMicqueue(), 2);

  // Sets the envelope's type and lets the caller fill the message that belongs to it. The two must
  // match, since the type names the notice and the message carries its fields.
  auto make = [](KvProto::Type type, const std::function<void(KvProto&)>& fill) {
    KvProto p;
    p.set_type(type);
    fill(p);
    return p;
  };
  struct Step {
    const char* what;
    KvProto proto;
    std::vector<uint32_t> queue;
  };
  const std::vector<Step> steps = {
      {"drag appends",
       make(KvProto::SESSION_MICQUEUE_DRAG,
            [](KvProto& p) {
              auto* m = p.mutable_session_micqueue_drag();
              m->set_subsid(kLobby), m->set_admin_uid(1), m->set_uid(12);
            }),
       {7, 9, A, 11, 12}},
      {"drag of a queued user",
       make(KvProto::SESSION_MICQUEUE_DRAG,
            [](KvProto& p) {
              // 9 is already second. A drag neither adds a user twice nor moves one who is queued.
              auto* m = p.mutable_session_micqueue_drag();
              m->set_subsid(kLobby), m->set_admin_uid(1), m->set_uid(9);
            }),
       {7, 9, A, 11, 12}},
      {"leave",
       make(KvProto::SESSION_MICQUEUE_LEAVE,
            [](KvProto& p) {
              auto* m = p.mutable_session_micqueue_leave();
              m->set_subsid(kLobby), m->add_uids(9);
            }),
       {7, A, 11, 12}},
      {"join",
       make(KvProto::SESSION_MICQUEUE_JOIN,
            [](KvProto& p) {
              // 13 goes to the end, while 7 is queued already and keeps the first place. Each uid
              // of the list is judged for itself, so one known user does not void the notice.
              auto* m = p.mutable_session_micqueue_join();
              m->set_subsid(kLobby), m->add_uids(13), m->add_uids(7);
            }),
       {7, A, 11, 12, 13}},
      {"kick",
       make(KvProto::SESSION_MICQUEUE_KICK,
            [](KvProto& p) {
              auto* m = p.mutable_session_micqueue_kick();
              m->set_subsid(kLobby), m->set_admin_uid(1), m->set_uid(12);
            }),
       {7, A, 11, 13}},
      {"move up",
       make(KvProto::SESSION_MICQUEUE_MOVE,
            [](KvProto& p) {
              // Moving up swaps the user with the one before: 11 goes from index 2 to 1 and the
              // own user from 1 to 2.
              auto* m = p.mutable_session_micqueue_move();
              m->set_subsid(kLobby), m->set_uid(11), m->set_down(false);
            }),
       {7, 11, A, 13}},
      {"move down past the end",
       make(KvProto::SESSION_MICQUEUE_MOVE,
            [](KvProto& p) {
              // 13 is last and has nobody to swap with, so the order stays as it is.
              auto* m = p.mutable_session_micqueue_move();
              m->set_subsid(kLobby), m->set_uid(13), m->set_down(true);
            }),
       {7, 11, A, 13}},
      {"top",
       make(KvProto::SESSION_MICQUEUE_TOP,
            [](KvProto& p) {
              // The top place is index 1, not 0: 13 lands right behind 7, who keeps the turn.
              auto* m = p.mutable_session_micqueue_top();
              m->set_subsid(kLobby), m->set_uid(13);
            }),
       {7, 13, 11, A}},
      {"top of the first",
       make(KvProto::SESSION_MICQUEUE_TOP,
            [](KvProto& p) {
              auto* m = p.mutable_session_micqueue_top();
              m->set_subsid(kLobby), m->set_uid(7);
            }),
       {7, 13, 11, A}},
      {"another sub-channel's notice",
       make(KvProto::SESSION_MICQUEUE_KICK_ALL,
            [](KvProto& p) {
              // The user is in kLobby, so this notice for kLocked must not touch the queue;
              // applied by mistake, it would empty it.
              auto* m = p.mutable_session_micqueue_kick_all();
              m->set_subsid(kLocked), m->set_admin_uid(1);
            }),
       {7, 13, 11, A}},
      {"a join without its sub-channel",
       make(KvProto::SESSION_MICQUEUE_JOIN,
            [](KvProto& p) { p.mutable_session_micqueue_join()->add_uids(99); }),
       {7, 13, 11, A}},
      {"timeout",
       make(KvProto::SESSION_MICQUEUE_TIMEOUT,
            [](KvProto& p) {
              // A timeout removes the named user and everybody ahead of him. In {7, 13, 11, A} the
              // user 11 is at index 2, so 7 and 13 go too and only the own user is left.
              auto* m = p.mutable_session_micqueue_timeout();
              m->set_subsid(kLobby), m->set_uid(11);
            }),
       {A}},
      {"timeout of a user not queued",
       make(KvProto::SESSION_MICQUEUE_TIMEOUT,
            [](KvProto& p) {
              // 55 is not found, so nobody is removed; taking "not found" for the end of the queue
              // would clear it.
              auto* m = p.mutable_session_micqueue_timeout();
              m->set_subsid(kLobby), m->set_uid(55);
            }),
       {A}},
      {"kick all",
       make(KvProto::SESSION_MICQUEUE_KICK_ALL,
            [](KvProto& p) {
              auto* m = p.mutable_session_micqueue_kick_all();
              m->set_subsid(kLobby), m->set_admin_uid(1);
            }),
       {}},
  };
  // feed answers true for each step, also for those that change nothing: a notice that is ignored
  // still counts as handled.
  for (const auto& step : steps) {
    EXPECT_TRUE(feed(step.proto)) << step.what;
    EXPECT_EQ(queueOf(kLobby), step.queue) << step.what;
  }
  EXPECT_EQ(channel().selfPositionInMicqueue(), ChannelModel::kNotInMicqueue);

  // The own uid in a join notice is the answer to the own request.
  const size_t mark = posted.size();
  feed(make(KvProto::SESSION_MICQUEUE_JOIN, [](KvProto& p) {
    auto* m = p.mutable_session_micqueue_join();
    m->set_subsid(kLobby), m->add_uids(A);
  }));
  // The vectors are compared in order, so the sequence matters too: first the changed queue, then
  // the changed right to speak, last the answer to the own join.
  EXPECT_EQ(roomNamesSince(mark), (std::vector<std::string>{kChannelMicqueueChangedNotification,
                                                            kChannelCanTakeMicChangedNotification,
                                                            kChannelMicqueueSelfJoinNotification}));
  // The queue was emptied by the last step, so the own user joins as its first and may speak at
  // once.
  EXPECT_TRUE(channel().canTakeMic());

  // Closing the queue is kept per channel; only the current one's is announced.
  KvProto disable = make(KvProto::SESSION_MICQUEUE_DISABLE, [](KvProto& p) {
    auto* m = p.mutable_session_micqueue_disable();
    m->set_subsid(kLocked), m->set_admin_uid(1), m->set_disabled(true);
  });
  // Counted beforehand because earlier notices may have posted the same name; only the difference
  // matters.
  const size_t before = countOf(kChannelMicqueueForbiddenNotification);
  feed(disable);
  // The flag lands in the info of the sub-channel the notice names, not in that of the current
  // one.
  EXPECT_TRUE(channel().getChannelInfo(kLocked)->micqueuInfo()->isDisabled);
  EXPECT_EQ(countOf(kChannelMicqueueForbiddenNotification), before);
  // The same envelope is sent again with only the sub-channel changed, so any difference in the
  // outcome comes from that field.
  disable.mutable_session_micqueue_disable()->set_subsid(kLobby);
  feed(disable);
  EXPECT_EQ(countOf(kChannelMicqueueForbiddenNotification), before + 1);
  EXPECT_TRUE(channel().curChannelInfo()->micqueuInfo()->isDisabled);
}

// A top notice takes the user out of the queue if he is there and puts him in at index 1, or at 0
// when the queue is empty. The first user is left alone even when he is the one named.
TEST_F(ChannelRoomUnitTest, ATopNoticePutsTheUserRightBehindTheFirstWhetherQueuedOrNot) {
  enterLobby();
  setStyle(kLobby, 2);
  constexpr uint32_t bob = 10002, carol = 10003, alice = 10004, newcomer = 50505;
  struct Case {
    std::vector<uint32_t> before;
    uint32_t uid;
    std::vector<uint32_t> after;
  };
  // In the first row a newcomer pushes carol and alice back by one. In the second alice comes from
  // the end and is not left there twice. The third names the first user and the fourth one who is
  // already second, so neither changes anything. With a single user, index 1 is simply the end.
  const Case cases[] = {
      {{bob, carol, alice}, newcomer, {bob, newcomer, carol, alice}},
      {{bob, carol, alice}, alice, {bob, alice, carol}},
      {{bob, carol, alice}, bob, {bob, carol, alice}},
      {{bob, carol, alice}, carol, {bob, carol, alice}},
      {{bob}, newcomer, {bob, newcomer}},
      {{}, newcomer, {newcomer}},
  };
  for (const auto& c : cases) {
    // The full list replaces what the case before left, so the cases do not depend on each other.
    feed(queueList(kLobby, false, 0, 60, c.before));
    KvProto top;
    top.set_type(KvProto::SESSION_MICQUEUE_TOP);
    top.mutable_session_micqueue_top()->set_subsid(kLobby);
    top.mutable_session_micqueue_top()->set_uid(c.uid);
    EXPECT_TRUE(feed(top));
    EXPECT_EQ(queueOf(kLobby), c.after) << "top of " << c.uid << " in a queue of " << c.before.size();
  }
}

// The remaining time is worked out from the end of the turn and the clock rather than counted down
// by ticks, so it stays right while ticks are stopped. A hold freezes the value; a release or a
// new list sets it anew.
TEST_F(ChannelRoomUnitTest, TheCountdownIsTheTurnsEndMinusNowAndStandsOnlyWhileTheQueueIsHeld) {
  enterLobby();
  setStyle(kLobby, 2);
  // 20 of 60 seconds have elapsed, which leaves 40.
  feed(queueList(kLobby, false, 20, 60, {7, A}));
  EXPECT_EQ(channel().firstMicqueueRemainTime(), 40u);
  EXPECT_EQ(channel().curChannelInfo()->micqueuInfo()->totoalTime, 60u);
  runFor(1.0);
  EXPECT_EQ(channel().firstMicqueueRemainTime(), 39u);

  // A hold keeps the value it had, whatever time the notice names, and no tick is announced meanwhile.
  feed(queueMute(kLobby, true, 33));
  // The hold names 33, yet the 39 reached by then stays.
  EXPECT_EQ(channel().firstMicqueueRemainTime(), 39u);
  // The count is taken after the hold, so the five seconds that follow must add nothing to it.
  size_t ticks = countOf(kChannelMicqueueTimeChangedNotification);
  runFor(5.0);
  EXPECT_EQ(channel().firstMicqueueRemainTime(), 39u);
  EXPECT_EQ(countOf(kChannelMicqueueTimeChangedNotification), ticks);
  // The release takes the time the notice gives and the countdown runs on from it.
  feed(queueMute(kLobby, false, 36));
  EXPECT_EQ(channel().firstMicqueueRemainTime(), 36u);
  runFor(2.0);
  EXPECT_EQ(channel().firstMicqueueRemainTime(), 34u);
  // A full state that holds the queue stands at its total minus its elapsed time.
  feed(queueList(kLobby, true, 15, 60, {7, A}));
  runFor(3.0);
  // 60 minus 15 is 45, and the three seconds run meanwhile take nothing off because this list
  // arrived held.
  EXPECT_EQ(channel().firstMicqueueRemainTime(), 45u);
  feed(queueList(kLobby, false, 15, 60, {7, A}));

  // Paused listening stops the ticks, not the turn: ten seconds later ten are gone.
  channel().setIsSuspend(true);
  ticks = countOf(kChannelMicqueueTimeChangedNotification);
  runFor(10.0);
  // The list before the pause left 45 seconds; ten later 35 remain, although no tick was
  // announced.
  EXPECT_EQ(channel().firstMicqueueRemainTime(), 35u);
  EXPECT_EQ(countOf(kChannelMicqueueTimeChangedNotification), ticks);
  // Resumed, the queue is asked for again: the front end's answer replaces it.
  const size_t changes = countOf(kChannelMicqueueChangedNotification);
  channel().setIsSuspend(false);
  // The answer to the renewed request has to be in before the next list is fed. Arriving later, it
  // would replace that list and its two remaining seconds.
  ASSERT_TRUE(waitPosted(kChannelMicqueueChangedNotification, changes + 1));
  feed(queueList(kLobby, false, 58, 60, {7, A}));
  ticks = countOf(kChannelMicqueueTimeChangedNotification);
  runFor(10.0);
  EXPECT_EQ(channel().firstMicqueueRemainTime(), 0u);
  // 58 of 60 leaves two seconds, so ten seconds of clock bring two announcements, for 1 and for 0,
  // and then none.
  EXPECT_EQ(countOf(kChannelMicqueueTimeChangedNotification), ticks + 2);
  // An elapsed time past the total leaves nothing, not a wrapped count.
  feed(queueList(kLobby, false, 70, 60, {7, A}));
  // With unsigned numbers 60 - 70 would wrap to 4294967286, so the elapsed time has to be compared
  // with the total before subtracting.
  EXPECT_EQ(channel().firstMicqueueRemainTime(), 0u);
  // An empty queue has no first user.
  feed(queueList(kLobby, false, 0, 60, {}));
  EXPECT_EQ(channel().firstMicqueueRemainTime(), 0u);
  EXPECT_EQ(channel().firstMicqueueFlowerCount(), 0u);
}

// The chorus belongs to the first user of the queue. Invitations and lists count only when they
// name him, and the chorus is emptied when the turn passes on or he leaves.
TEST_F(ChannelRoomUnitTest, ChorusFollowsTheFirstUserAndItsAnswerGoesToTheFrontEnd) {
  enterLobby();
  setStyle(kLobby, 2);
  // No queue: no answer goes out.
  peer.clearReceived();
  channel().sendResponseToChorusInvite(0);
  feed(queueList(kLobby, false, 0, 60, {7, 9}));
  // Invitations count only from the first user of the current queue.
  KvProto invite;
  invite.set_type(KvProto::SESSION_CHORUS_INVITED);
  invite.mutable_session_chorus_invited()->set_subsid(kLobby);
  invite.mutable_session_chorus_invited()->set_first_mic_uid(9);
  // 9 is queued but second, so the invitation is dropped without a notification.
  feed(invite);
  EXPECT_EQ(countOf(kSessionChorusInviteNotification), 0u);
  invite.mutable_session_chorus_invited()->set_first_mic_uid(7);
  feed(invite);
  EXPECT_EQ(countOf(kSessionChorusInviteNotification), 1u);
  // Only the sub-channel is taken away; the first user still matches. A notice without its
  // sub-channel is dropped, not taken as meant for the current one.
  invite.mutable_session_chorus_invited()->clear_subsid();
  feed(invite);
  EXPECT_EQ(countOf(kSessionChorusInviteNotification), 1u);

  channel().sendResponseToChorusInvite(1);
  ASSERT_TRUE(waitForRequests(KvProto::SESSION_CHORUS_INVITED_RESPONSE, 1));
  const auto answers = requests(KvProto::SESSION_CHORUS_INVITED_RESPONSE);
  ASSERT_EQ(answers.size(), 1u);  // the one sent without a queue never went out
  EXPECT_EQ(answers[0].session_chorus_invited_response().subsid(), kLobby);
  // The caller passes only the response; the sub-channel and the first user's uid are filled in
  // from the current queue.
  EXPECT_EQ(answers[0].session_chorus_invited_response().first_mic_uid(), 7u);
  EXPECT_EQ(answers[0].session_chorus_invited_response().response(), 1);

  // Replace, add (a newcomer joins the queue too), remove; another first user's list is not applied.
  EXPECT_EQ(channel().takeMicStatus(), ChannelModel::kMicNotFirst);
  // The third argument is the operation: 1 replaces the chorus, 2 adds to it, 3 removes from it.
  // The own user was not in the queue {7, 9} and is appended to it by being named in the chorus.
  feed(chorusList(kLobby, 7, 1, {9, A}));
  EXPECT_EQ(channel().sessionChorusList(), (std::vector<uint32_t>{9, A}));
  EXPECT_EQ(queueOf(kLobby), (std::vector<uint32_t>{7, 9, A}));
  // The own user is third in the queue, but a member of the chorus may speak without being first.
  EXPECT_EQ(channel().takeMicStatus(), ChannelModel::kMicFree);
  feed(chorusList(kLobby, 7, 2, {21}));
  EXPECT_EQ(channel().sessionChorusList(), (std::vector<uint32_t>{9, A, 21}));
  EXPECT_EQ(queueOf(kLobby), (std::vector<uint32_t>{7, 9, A, 21}));
  // 9 leaves the chorus only; his place in the queue stays, as the queue checked further down
  // still holds him.
  feed(chorusList(kLobby, 7, 3, {9}));
  EXPECT_EQ(channel().sessionChorusList(), (std::vector<uint32_t>{A, 21}));
  // The list names 9 while 7 is first. Had it been applied, its empty replacement would have
  // cleared the chorus.
  feed(chorusList(kLobby, 9, 1, {}));
  EXPECT_EQ(channel().sessionChorusList(), (std::vector<uint32_t>{A, 21}));
  // One notification for each of the three lists applied, none for the one refused.
  EXPECT_EQ(countOf(kSessionChorusListChanged), 3u);

  // A user behind the first leaves only the chorus; the first takes it with him; a Turn empties it.
  feed(chorusList(kLobby, 7, 1, {9, 21}));
  // No leave notice is fed here: the own user is out of the queue when the call returns. The
  // chorus just set does not contain him and is unchanged.
  EXPECT_TRUE(channel().leaveMicQueu());
  EXPECT_EQ(queueOf(kLobby), (std::vector<uint32_t>{7, 9, 21}));
  EXPECT_EQ(channel().sessionChorusList(), (std::vector<uint32_t>{9, 21}));
  // The turn passes to 9: 7 drops out of the queue, and the chorus he led ends with him.
  feed(queueTurn(kLobby, 9, 30));
  EXPECT_TRUE(channel().sessionChorusList().empty());
  EXPECT_EQ(queueOf(kLobby), (std::vector<uint32_t>{9, 21}));
  // Builds a chorus under the new first user, so that his leaving below has something to empty.
  feed(chorusList(kLobby, 9, 1, {21}));
  KvProto leave;
  leave.set_type(KvProto::SESSION_MICQUEUE_LEAVE);
  leave.mutable_session_micqueue_leave()->set_subsid(kLobby);
  leave.mutable_session_micqueue_leave()->add_uids(9);
  feed(leave);
  EXPECT_TRUE(channel().sessionChorusList().empty());
}

// Speaking and queueing are judged by separate rules. The status looks at style, role, capability,
// queue and chorus; the join check looks at the role, the guest setting and whether the queue is
// closed, and does not refuse for the channel's style.
TEST_F(ChannelRoomUnitTest, TakeMicStatusAndJoiningTheQueueFollowTheirOrderOfRules) {
  // Outside a channel there is nothing to speak in.
  loginAlice();
  EXPECT_EQ(channel().takeMicStatus(), ChannelModel::kMicNoChannel);
  EXPECT_EQ(channel().checkIfCanJoinMicQueu(), 4);
  EXPECT_FALSE(channel().startSpeak());
  ASSERT_TRUE(channel().joinChannel(kTop, 0, 30, false, true));
  ASSERT_TRUE(waitPosted(kChannelStructureChangedNotification, 2));
  // The rules read the sub-channel's detail, so the cases may start only once it has arrived.
  ASSERT_TRUE(runUntil([&] { return channel().curChannelInfo() && channel().curChannelInfo()->detail(); }));

  // The fields from style to chorus set the scene; status is the expected takeMicStatus and join
  // the expected checkIfCanJoinMicQueu, where 0 means nothing stands in the way.
  struct Case {
    const char* what;
    int style;
    std::vector<std::pair<uint32_t, int32_t>> roles;
    bool guestCannotSpeak, guestCanQueue, muted, disabled, voiceBarred;
    std::vector<uint32_t> queue;
    std::vector<uint32_t> chorus;
    int status, join;
  };
  // Pairs of rows show which rule decides. A guest is stopped where guests are silent and a member
  // is not; the own user in second place gets 3, but 0 once he is in the chorus; being first does
  // not help while the queue is held. Being queued already is no reason for the join check to
  // refuse. Roles are given on kTop and count in kLobby.
  const std::vector<Case> cases = {
      {"free talk", 0, {}, false, false, false, false, false, {}, {}, 0, 2},
      {"guests silent", 0, {}, true, false, false, false, false, {}, {}, 4, 2},
      {"member where guests are silent", 0, {{kTop, 100}}, true, false, false, false, false, {}, {}, 0, 0},
      {"voice barred", 0, {{kTop, 255}}, false, false, false, false, true, {}, {}, 7, 0},
      {"chairman", 1, {{kTop, 100}}, false, false, false, false, false, {}, {}, 5, 0},
      {"chairman style for a manager", 1, {{kTop, 150}}, false, false, false, false, false, {}, {}, 0, 0},
      {"queue, first", 2, {}, false, true, false, false, false, {A, 7}, {}, 0, 0},
      {"queue, not first", 2, {{kTop, 100}}, false, false, false, true, false, {7, A}, {}, 3, 3},
      {"queue, in the chorus", 2, {{kTop, 100}}, false, false, false, false, false, {7, A}, {A}, 0, 0},
      {"queue, held", 2, {{kTop, 100}}, false, false, true, false, false, {A}, {}, 2, 0},
      {"queue closed to a guest who may queue", 2, {}, false, true, false, true, false, {7}, {}, 3, 3},
  };
  for (const auto& c : cases) {
    setOwnRoles(c.roles);
    feed(detailChange(kLobby, [&](auto& d) {
      d.set_style(static_cast<KvProtos::SessionDetail::Style>(c.style));
      d.set_guest_cannot_speak(c.guestCannotSpeak);
      d.set_guest_can_join_micqueue(c.guestCanQueue);
    }));
    // One of the two values is sent for every case; otherwise the bar set by one row would still
    // hold in the next.
    setCapability(kLobby, c.voiceBarred ? KvProtos::SESSION_USER_CAPABILITY_VOICE_BARRED
                                        : KvProtos::SESSION_USER_CAPABILITY_VOICE_FREED);
    feed(queueList(kLobby, c.muted, 0, 60, c.queue, c.disabled));
    // A chorus list counts only if it names the current first user, so it must follow the queue
    // list. With an empty queue there is no first user, and front() would be undefined.
    if (!c.queue.empty()) feed(chorusList(kLobby, c.queue.front(), 1, c.chorus));
    EXPECT_EQ(channel().takeMicStatus(), c.status) << c.what;
    // canTakeMic is true for status 0 and for no other.
    EXPECT_EQ(channel().canTakeMic(), c.status == 0) << c.what;
    EXPECT_EQ(channel().checkIfCanJoinMicQueu(), c.join) << c.what;
  }
  // A refused join answers the check's reason and sends nothing.
  peer.clearReceived();
  EXPECT_EQ(channel().joinMicQueu(), 3);
  // The last case left a guest before a closed queue, which gave the 3 above. A member and an open
  // queue remove the reason.
  setOwnRoles({{kTop, 100}});
  feed(queueList(kLobby, false, 0, 60, {7}, false));
  EXPECT_EQ(channel().joinMicQueu(), 0);
  ASSERT_TRUE(waitForRequests(KvProto::SESSION_MICQUEUE_JOIN, 1));
  // Exactly one request has arrived, so the refused call before it sent nothing.
  EXPECT_EQ(requests(KvProto::SESSION_MICQUEUE_JOIN).size(), 1u);
}

// The rows run in order and share the clock, the role, the text mode and the limits, so each sets
// only what differs from the row before. An answer of 2 means sent; a refusal is shown as a
// warning line, except for empty text.
TEST_F(ChannelRoomUnitTest, SendTextAnswersEachRuleWithItsLineAndWaitingSeconds) {
  enterLobby();
  auto& heartbeat = *StatisticModel::sharedObject().heartbeatStatisticInfo();
  // The statistics object is shared, so its counter may not start at zero; only the growth is
  // compared.
  const int32_t sentBefore = heartbeat.smn();
  auto settings = [&](bool guestLimit, int maxLength, int waitMinutes, bool intervalLimit, int interval,
                      bool guestsOnly) {
    // All six fields are written each time, so no limit from an earlier row stays in force
    // unnoticed.
    feed(detailChange(kLobby, [&](auto& d) {
      d.set_guest_limit_enabled(guestLimit);
      d.set_guest_max_text_length(maxLength);
      d.set_guest_initial_wait_time(waitMinutes);
      d.set_text_limit_enabled(intervalLimit);
      d.set_text_limit_interval(interval);
      d.set_text_limit_guest_only(guestsOnly);
    }));
  };
  // before prepares the state, answer is what sendText returns and waiting the seconds it reports;
  // inLine is looked up only in refusal lines.
  struct Row {
    const char* what;
    std::function<void()> before;
    std::string text;
    int answer;
    uint32_t waiting;
    std::string inLine;  // a piece of the refusal line
  };
  const std::vector<Row> rows = {
      {"empty", [] {}, "", 1, 0, ""},
      {"barred", [&] { setCapability(kLobby, KvProtos::SESSION_USER_CAPABILITY_TEXT_BARRED); }, "hi", 9, 0,
       ""},
      {"text closed",
       [&] {
         // The bar from the row before has to go first, or the answer would still be 9 and the
         // closed text mode would not be reached.
         setCapability(kLobby, KvProtos::SESSION_USER_CAPABILITY_TEXT_FREED);
         setTextMode(kLobby, 2);
       },
       "hi", 8, 0, ""},
      {"text closed, manager",
       [&] {
         setOwnRoles({{kTop, 150}});
       },
       "hi", 2, 0, ""},
      {"guests silent",
       [&] {
         setOwnRoles({});
         setTextMode(kLobby, 3);
       },
       "hi", 7, 0, ""},
      {"guests silent, member",
       [&] {
         setOwnRoles({{kTop, 100}});
       },
       "hi", 2, 0, ""},
      {"guest too long",
       [&] {
         setOwnRoles({});
         setTextMode(kLobby, 1);
         // The limit is five characters, and "abcdef" has six. The next row keeps this limit: its
         // five smileys take 20 bytes but count as five, which just fits.
         settings(true, 5, 0, false, 0, false);
       },
       "abcdef", 4, 0, "5"},
      {"smileys count one each", [] {}, "/{wx/{wx/{wx/{wx/{wx", 2, 0, ""},
      {"guest must wait",
       [&] {
         // Two minutes less the 30 seconds run leave 90. The line names them as minutes and
         // seconds, so it contains "30" and not necessarily "90". The length limit of 0 means no
         // limit, as "hi" passes once the wait is over.
         settings(true, 0, 2, false, 0, false);
         runFor(30);
       },
       "hi", 6, 90, "30"},
      {"guest waited", [&] { runFor(90); }, "hi", 2, 0, ""},
      {"too frequent",
       [&] {
         // The text of the row before was sent 4 seconds ago, so 6 of the 10 remain. Six more
         // seconds in the next row make exactly 10, which is enough.
         settings(false, 0, 0, true, 10, false);
         runFor(4);
       },
       "hi", 5, 6, "6"},
      {"interval passed", [&] { runFor(6); }, "hi", 2, 0, ""},
      {"guests-only interval, member",
       [&] {
         // No time has passed since the last text, yet the member may send because the interval
         // binds guests only. The next row extends it to everybody and finds that text just sent,
         // hence the full 10 seconds.
         settings(false, 0, 0, true, 10, true);
         setOwnRoles({{kTop, 100}});
       },
       "hi", 2, 0, ""},
      {"interval for all, member", [&] { settings(false, 0, 0, true, 10, false); }, "hi", 5, 10, "10"},
      {"interval for all, manager",
       [&] {
         setOwnRoles({{kTop, 150}});
       },
       "hi", 2, 0, ""},
  };
  // Counts the rows answered with 2, seven in all; the heartbeat counter and the requests at the
  // peer must agree with it.
  int sent = 0;
  for (const auto& row : rows) {
    row.before();
    // Taken before the call, because every answer but 1 must add exactly one line, whether it is
    // the text or the refusal.
    const size_t lines = channel().channelTexts().size();
    uint32_t waiting = 0;
    EXPECT_EQ(channel().sendText(row.text, &waiting), row.answer) << row.what;
    EXPECT_EQ(waiting, row.waiting) << row.what;
    if (row.answer == 1) {
      EXPECT_EQ(channel().channelTexts().size(), lines) << row.what;
      continue;
    }
    ASSERT_EQ(channel().channelTexts().size(), lines + 1) << row.what;
    const auto& line = *channel().channelTexts().back();
    ASSERT_TRUE(line.myColor) << row.what;
    if (row.answer == 2) {
      ++sent;
      EXPECT_EQ(line.content, row.text) << row.what;
      EXPECT_EQ(line.category, ChannelText::kCategoryChat);
      EXPECT_EQ(*line.myColor, platform::Color::rgba(255 / 255.f, 126 / 255.f, 0)) << row.what;
      // The flag tells listeners that the new line is the user's own text; a refusal line is
      // announced without it, although it too is shown in a colour of its own.
      EXPECT_TRUE(lastOf(kChannelTextChangedNotification)->info[kChannelTextSendByMeKey].asBool());
    } else {
      EXPECT_FALSE(line.content.empty()) << row.what;
      EXPECT_NE(line.content.find(row.inLine), std::string::npos) << row.what << ": " << line.content;
      EXPECT_EQ(line.category, ChannelText::kCategoryWarning);
      EXPECT_EQ(*line.myColor, platform::Color::rgba(1, 0, 0)) << row.what;
      EXPECT_FALSE(lastOf(kChannelTextChangedNotification)->info[kChannelTextSendByMeKey].asBool());
    }
  }
  EXPECT_EQ(heartbeat.smn(), sentBefore + sent);
  ASSERT_TRUE(waitForRequests(KvProto::TEXT_CHAT_PUBLISH, size_t(sent)));

  // Without a link the text cannot go: 3, and no line.
  dropLink();
  const size_t lines = channel().channelTexts().size();
  // The pointer for the waiting seconds may be null.
  EXPECT_EQ(channel().sendText("late", nullptr), 3);
  EXPECT_EQ(channel().channelTexts().size(), lines);
}

// Received lines are announced together once a second, while local lines and the emptying at a
// sub-channel change are announced at once. The list keeps the newest 200.
TEST_F(ChannelRoomUnitTest, ReceivedLinesAreCheckedStoredAtMost200AndAnnouncedOnceASecond) {
  enterLobby();
  const auto bytes = channelTextBytesFromUtf8;
  const size_t mark = countOf(kChannelTextChangedNotification);
  // Lacking a field, of another sub-channel, or the own echo: nothing.
  feed(textNotify(std::nullopt, kLobby, bytes("x")));
  // Each envelope from here on has one flaw only, so each check is shown to work for itself.
  feed(textNotify(20002, std::nullopt, bytes("x")));
  feed(textNotify(20002, kLobby, std::nullopt));
  feed(textNotify(20002, kLocked, bytes("x")));
  feed(textNotify(A, kLobby, bytes("x")));
  // Announcements are delayed by up to a second; without letting that time pass, an unchanged
  // count would prove nothing.
  runFor(2.0);
  EXPECT_TRUE(channel().channelTexts().empty());
  EXPECT_EQ(countOf(kChannelTextChangedNotification), mark);

  // Two lines within the second: one announcement when it is up.
  feed(textNotify(20002, kLobby, bytes("hello")));
  // Three bytes, so the last one is half a unit and is dropped: the stored line is "h".
  feed(textNotify(20003, kLobby, std::string("h\0i", 3)));
  runFor(0.9);
  EXPECT_EQ(countOf(kChannelTextChangedNotification), mark);
  // 0.9 and 0.2 seconds make 1.1, just past the second that began with the first line.
  runFor(0.2);
  EXPECT_EQ(countOf(kChannelTextChangedNotification), mark + 1);
  EXPECT_FALSE(lastOf(kChannelTextChangedNotification)->info[kChannelTextSendByMeKey].asBool());
  EXPECT_EQ(lastOf(kChannelTextChangedNotification)->sender, nullptr);
  ASSERT_EQ(channel().channelTexts().size(), 2u);
  EXPECT_EQ(channel().channelTexts()[0]->content, "hello");
  // Lines of other users carry no colour, so readers must check myColor before using it.
  EXPECT_FALSE(channel().channelTexts()[0]->myColor);
  EXPECT_EQ(channel().channelTexts()[1]->content, "h");
  runFor(3.0);
  // The announcement is not repeated by a running timer: without new lines three more seconds add
  // none.
  EXPECT_EQ(countOf(kChannelTextChangedNotification), mark + 1);

  // The oldest go once 200 are held.
  for (int i = 0; i < 205; ++i) feed(textNotify(20002, kLobby, bytes("n" + std::to_string(i))));
  // The two lines above and these 205 make 207, so the oldest seven go: "hello", "h" and n0 to n4.
  // That leaves n5 at the front.
  ASSERT_EQ(channel().channelTexts().size(), 200u);
  EXPECT_EQ(channel().channelTexts().front()->content, "n5");
  EXPECT_EQ(channel().channelTexts().back()->content, "n204");

  // Suspend tips are local black lines, announced at once.
  channel().setShowSuspendTip(true);
  EXPECT_EQ(channel().channelTexts().back()->category, ChannelText::kCategorySuspended);
  EXPECT_EQ(*channel().channelTexts().back()->myColor, platform::Color::black());
  channel().setShowSuspendTip(false);
  EXPECT_EQ(channel().channelTexts().back()->category, ChannelText::kCategoryResumed);
  EXPECT_FALSE(channel().channelTexts().back()->content.empty());

  // A sub-channel change empties the lines and says so at once.
  const size_t before = countOf(kChannelTextChangedNotification);
  KvProto moved;
  moved.set_type(KvProto::SUB_SESSION_CHANGED);
  moved.mutable_sub_session_changed()->set_result(KvProtos::SubSessionChanged::RESULT_MOVED);
  moved.mutable_sub_session_changed()->set_subsid(kLocked);
  feed(moved);
  EXPECT_TRUE(channel().channelTexts().empty());
  // The clock is not moved after the notice, so this announcement cannot come from the one-second
  // delay.
  EXPECT_EQ(countOf(kChannelTextChangedNotification), before + 1);
}

// Besides the switches, this keeps a ledger of time: each runFor adds to the listening or the
// paused total checked at the end, so changing one of them changes those sums.
TEST_F(ChannelRoomUnitTest, SuspendSwitchesMediaTextAndPushesAndCallsKeepTheUsersOwnPause) {
  enterLobby();
  setStyle(kLobby, 2);
  auto session = channel().core().channelSession();
  ASSERT_TRUE(session);
  // The stay totals start from zero here, so that time spent on joining is not counted.
  channel().statClear();
  peer.clearReceived();
  runFor(10);

  channel().setIsSuspend(true);
  EXPECT_TRUE(channel().isSuspend());
  // The media job stops within the call; the requests to the front end are waited for afterwards.
  EXPECT_EQ(session->sessionJob()->GetState(), kMediaJobStateNotActived);
  ASSERT_TRUE(waitForRequests(KvProto::UPDATE_IGNORE_PUSH_REQ, 1));
  ASSERT_TRUE(waitForRequests(KvProto::SUBSCRIBE_SESSION_PUSH_REQ, 1));
  EXPECT_FALSE(requests(KvProto::SUBSCRIBE_SESSION_PUSH_REQ)[0].subscribe_session_push_req().subscribe());
  const auto ignore = requests(KvProto::UPDATE_IGNORE_PUSH_REQ)[0].update_ignore_push_req();
  EXPECT_EQ(ignore.push_type(), KvProtos::PUSH_TYPE_CHANNEL);
  EXPECT_TRUE(ignore.ignore());
  EXPECT_EQ(countOf(kChannelSuspendModeChangedNotification), 1u);
  channel().setIsSuspend(true);  // the same value: nothing
  EXPECT_EQ(countOf(kChannelSuspendModeChangedNotification), 1u);
  runFor(5);
  // This is the length of the current pause only. It falls back to 0 on resuming, while the stay
  // total goes on adding up.
  EXPECT_EQ(channel().totalSuspendTime(), 5u);

  channel().setIsSuspend(false);
  EXPECT_NE(session->sessionJob()->GetState(), kMediaJobStateNotActived);
  ASSERT_TRUE(waitForRequests(KvProto::SESSION_MICQUEUE_REQ, 1));
  ASSERT_TRUE(waitForRequests(KvProto::UPDATE_IGNORE_PUSH_REQ, 2));
  EXPECT_TRUE(requests(KvProto::SUBSCRIBE_SESSION_PUSH_REQ).back().subscribe_session_push_req().subscribe());
  EXPECT_FALSE(requests(KvProto::UPDATE_IGNORE_PUSH_REQ)[1].update_ignore_push_req().ignore());
  EXPECT_EQ(channel().totalSuspendTime(), 0u);
  runFor(3);

  // A call around the user's own pause leaves it paused; around listening, listening comes back.
  channel().setIsSuspend(true);
  auto& center = platform::NotificationCenter::defaultCenter();
  // The user has paused already, so the call must remember that state; the matching resume then
  // restores the pause instead of ending it.
  center.post(kPauseChannelNotification, nullptr);
  EXPECT_TRUE(channel().isSuspend());
  runFor(2);
  center.post(kResumeChannelNotification, nullptr);
  EXPECT_TRUE(channel().isSuspend());
  channel().setIsSuspend(false);
  // This time the call begins while listening, so its end brings listening back.
  center.post(kPauseChannelNotification, nullptr);
  EXPECT_TRUE(channel().isSuspend());
  runFor(4);
  center.post(kResumeChannelNotification, nullptr);
  EXPECT_FALSE(channel().isSuspend());
  center.post(kResumeChannelNotification, nullptr);  // an end without its start changes nothing
  EXPECT_FALSE(channel().isSuspend());

  // Background and foreground: channel pushes off, then on again with the queue asked for.
  // Six switches so far: two for the first pause, one each for the user's pause and resume, two for the call.
  ASSERT_TRUE(waitForRequests(KvProto::UPDATE_IGNORE_PUSH_REQ, 6));
  // Earlier resumes have asked for the queue as well, so the foreground's request is measured
  // against this count.
  const size_t queueAsks = requests(KvProto::SESSION_MICQUEUE_REQ).size();
  center.post(platform::kApplicationDidEnterBackgroundNotification, nullptr);
  center.post(platform::kApplicationWillEnterForegroundNotification, nullptr);
  ASSERT_TRUE(waitForRequests(KvProto::UPDATE_IGNORE_PUSH_REQ, 8));
  ASSERT_TRUE(waitForRequests(KvProto::SESSION_MICQUEUE_REQ, queueAsks + 1));
  const auto switches = requests(KvProto::UPDATE_IGNORE_PUSH_REQ);
  // The wait above only ensures that eight have come; this makes sure there are no more. Indexes 6
  // and 7 are the switches for background and foreground.
  EXPECT_EQ(switches.size(), 8u);
  EXPECT_TRUE(switches[6].update_ignore_push_req().ignore());
  EXPECT_FALSE(switches[7].update_ignore_push_req().ignore());

  // Stay totals: 13 s listening in a queue channel, 11 s paused.
  EXPECT_TRUE(channel().quitChannel());
  // Listening is 10 seconds before the first pause and 3 after it.
  EXPECT_EQ(channel().statTotalUnsuspendTime(), 13);
  // Queue time grows only while listening: the paused seconds are left out, or this would be 24.
  EXPECT_EQ(channel().statTotalMicqueueTime(), 13);
  // The pauses are 5 seconds for the first, 2 for the user's own and 4 for the call.
  EXPECT_EQ(channel().statTotalSuspendTime(), 11);
  EXPECT_EQ(channel().statTotalFreeTalkTime(), 0);
  EXPECT_EQ(channel().statTotalChairmanTime(), 0);
  channel().statClear();
  EXPECT_EQ(channel().statTotalSuspendTime(), 0);
}

TEST_F(ChannelRoomUnitTest, PushAnswersAndFlowerCountsOfTheFirstUser) {
  enterLobby();
  setStyle(kLobby, 2);
  // The channel's push answer is taken; the IM's is left for the IM wrapper.
  KvProto ack;
  ack.set_type(KvProto::UPDATE_IGNORE_PUSH_ACK);
  ack.mutable_update_ignore_push_ack()->set_result(KvProtos::UpdateIgnorePushAck::RESULT_SUCCESS);
  ack.mutable_update_ignore_push_ack()->set_push_type(KvProtos::PUSH_TYPE_IM);
  ack.mutable_update_ignore_push_ack()->set_ignore(true);
  // False means not taken, so the envelope stays available to another handler, and the channel's
  // own switch is unchanged.
  EXPECT_FALSE(feed(ack));
  EXPECT_TRUE(channel().channelPushEnabled());
  ack.mutable_update_ignore_push_ack()->set_push_type(KvProtos::PUSH_TYPE_CHANNEL);
  EXPECT_TRUE(feed(ack));
  // The flag in the answer says ignore, so true turns the pushes off: the stored value is its
  // opposite.
  EXPECT_FALSE(channel().channelPushEnabled());

  KvProto subscribed;
  subscribed.set_type(KvProto::SUBSCRIBE_SESSION_PUSH_ACK);
  subscribed.mutable_subscribe_session_push_ack()->set_result(
      KvProtos::SubscribeSessionPushAck::RESULT_FAILURE_2);
  // Set to false beforehand, so that a failed answer which wrongly switched the text on would
  // show.
  channel().setTextEnabled(false);
  EXPECT_TRUE(feed(subscribed));
  EXPECT_TRUE(log->contains("Subscribe session push failed, result:2"));
  EXPECT_FALSE(channel().textEnabled());

  // Flower counts of the first user, announced at most once a second.
  feed(queueList(kLobby, false, 0, 60, {7, A}));
  // An argument left out leaves the field absent from the envelope, which is not the same as a
  // field set to 0.
  auto flowers = [](std::optional<uint32_t> uid, std::optional<uint32_t> count) {
    KvProto p;
    p.set_type(KvProto::CARD_MICQUEUE_NOTIFY);
    if (uid) p.mutable_card_micqueue_notify()->set_uid(*uid);
    if (count) p.mutable_card_micqueue_notify()->set_count(*count);
    return p;
  };
  feed(flowers(7, std::nullopt));
  feed(flowers(std::nullopt, 3));
  // A count without its user, or a user without a count, is dropped.
  EXPECT_EQ(countOf(kChannelMicqueueSingerFlowerChangedNotification), 0u);
  feed(flowers(7, 3));
  EXPECT_EQ(channel().firstMicqueueFlowerCount(), 3u);
  // The first change is announced at once; it opens the second in which further ones are held
  // back.
  EXPECT_EQ(countOf(kChannelMicqueueSingerFlowerChangedNotification), 1u);
  feed(flowers(7, 4));
  feed(flowers(7, 5));
  EXPECT_EQ(countOf(kChannelMicqueueSingerFlowerChangedNotification), 1u);
  runFor(1.0);
  // The counts 4 and 5 share one announcement when the second is up, and listeners then read the
  // latest, 5.
  EXPECT_EQ(countOf(kChannelMicqueueSingerFlowerChangedNotification), 2u);
  EXPECT_EQ(channel().firstMicqueueFlowerCount(), 5u);
  EXPECT_EQ(lastOf(kChannelMicqueueSingerFlowerChangedNotification)->sender, nullptr);
}

}  // namespace
