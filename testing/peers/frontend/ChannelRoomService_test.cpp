// The room service of the loopback channel service as two plain clients in one sub-channel meet it: the
// speaker queue applies their requests and its countdown, text is relayed to subscribers, singer photos,
// cards and flowers are answered.
#include "testing/peers/frontend/ChannelRoomService.h"

#include <gtest/gtest.h>

#include <optional>

#include "kivo_soc.pb.h"
#include "testing/peers/frontend/OneRoomChannelTest.h"

namespace kivotest {
namespace {

using KvProtos::KvProto;

// Each test gets a fresh room service through this fixture. The peer, the channel service behind
// `channels`, envelope(), enter() and kSub are used but not defined here.
class ChannelRoomServiceTest : public OneRoomChannelTest {
 protected:
  // Any type other than a join gets the body of a leave, so pass only SESSION_MICQUEUE_JOIN or
  // SESSION_MICQUEUE_LEAVE; another type would go out with a body that does not match it.
  KvProto queueRequest(KvProto::Type type, uint32_t uid) {
    KvProto proto = envelope(type);
    if (type == KvProto::SESSION_MICQUEUE_JOIN) {
      proto.mutable_session_micqueue_join()->set_subsid(kSub);
      proto.mutable_session_micqueue_join()->add_uids(uid);
    } else {
      proto.mutable_session_micqueue_leave()->set_subsid(kSub);
      proto.mutable_session_micqueue_leave()->add_uids(uid);
    }
    return proto;
  }

  // A reference, not a copy: what a test scripts through it is what the running channel service
  // answers with.
  ChannelRoomService& room = channels.room();
};

// Follows one queue through join, countdown, hold, timeout, leave and closing. The steps build on
// each other: each expectation starts from the queue the previous step left, so changing an early
// number shifts the later ones.
TEST_F(ChannelRoomServiceTest, QueueRequestsAndTheCountdownReachEveryoneInTheChannel) {
  PlainClient a(peer), b(peer);
  enter(a);
  enter(b);
  // The fields in order: not held, open, 0 seconds elapsed of 60, user 7 holding the microphone,
  // no chorus.
  room.setQueue(kSub, {false, false, 0, 60, {7}, {}});
  ASSERT_TRUE(a.send(queueRequest(KvProto::SESSION_MICQUEUE_JOIN, 11)));
  // The sender gets the notice too, so both clients are read; a must not be left out as the
  // originator.
  for (PlainClient* c : {&a, &b}) {
    auto joined = c->next(KvProto::SESSION_MICQUEUE_JOIN);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->session_micqueue_join().subsid(), kSub);
    EXPECT_EQ(std::vector<uint32_t>(joined->session_micqueue_join().uids().begin(),
                                    joined->session_micqueue_join().uids().end()),
              std::vector<uint32_t>{11});
  }
  ASSERT_TRUE(b.send(queueRequest(KvProto::SESSION_MICQUEUE_JOIN, 12)));
  // Besides checking the push, this waits until the service has handled b's join; reading the
  // queue right after send() could come too early.
  ASSERT_TRUE(a.next(KvProto::SESSION_MICQUEUE_JOIN));
  EXPECT_EQ(room.queue(kSub).uids, (std::vector<uint32_t>{7, 11, 12}));

  // A request for the full state is answered to the asker with what is left of the first turn.
  room.advanceQueue(kSub, 10);
  ASSERT_TRUE(b.send(envelope(KvProto::SESSION_MICQUEUE_REQ)));
  auto state = b.next(KvProto::SESSION_MICQUEUE_ACK);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->session_micqueue_ack().subsid(), kSub);
  // The answer carries the time left, not the configured total: 60 - 10 = 50.
  EXPECT_EQ(state->session_micqueue_ack().info().total_time(), 50u);
  EXPECT_EQ(state->session_micqueue_ack().info().uids_size(), 3);

  // Held, the countdown stands; released, the first user's time runs out and the next one gets the turn.
  ASSERT_TRUE(room.pushQueueMute(kSub, true));
  auto mute = a.next(KvProto::SESSION_MICQUEUE_MUTE);
  ASSERT_TRUE(mute);
  EXPECT_TRUE(mute->session_micqueue_mute().muted());
  EXPECT_EQ(mute->session_micqueue_mute().remain_time(), 50u);
  // More than the 50 seconds left, so a countdown that ignored the hold would time user 7 out
  // here; elapsed stays at 10 instead.
  room.advanceQueue(kSub, 100);
  EXPECT_EQ(room.queue(kSub).elapsed, 10u);
  ASSERT_TRUE(room.pushQueueMute(kSub, false));
  // 10 + 50 reaches the total of 60 exactly, which already counts as time up.
  room.advanceQueue(kSub, 50);
  auto timeout = a.next(KvProto::SESSION_MICQUEUE_TIMEOUT);
  auto turn = a.next(KvProto::SESSION_MICQUEUE_TURN);
  ASSERT_TRUE(timeout && turn);
  EXPECT_EQ(timeout->session_micqueue_timeout().uid(), 7u);
  EXPECT_EQ(turn->session_micqueue_turn().uid(), 11u);
  // The next user starts with the full 60 seconds again, not with what his predecessor left over.
  EXPECT_EQ(turn->session_micqueue_turn().total_time(), 60u);

  // Leaving as the first user gives the microphone to the next one.
  ASSERT_TRUE(a.send(queueRequest(KvProto::SESSION_MICQUEUE_LEAVE, 11)));
  auto left = b.next(KvProto::SESSION_MICQUEUE_LEAVE);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->session_micqueue_leave().uids(0), 11u);
  // Only 12 remains: 7 was dropped from the queue by his timeout, not moved to its end, and 11 has
  // just left.
  EXPECT_EQ(room.queue(kSub).uids, (std::vector<uint32_t>{12}));

  // A closed queue takes no joins.
  ASSERT_TRUE(room.pushQueueDisable(kSub, true));
  ASSERT_TRUE(a.next(KvProto::SESSION_MICQUEUE_DISABLE));
  ASSERT_TRUE(a.send(queueRequest(KvProto::SESSION_MICQUEUE_JOIN, 11)));
  // A refused join is not pushed back, so there is no notice to wait for. The peer's record is
  // used instead: this is the third join it receives, after those for 11 and 12.
  ASSERT_TRUE(peer.waitForType(KvProto::SESSION_MICQUEUE_JOIN, 3));
  // A round trip on the same connection. Its answer shows that the join sent before it has been
  // dealt with, so the unchanged queue below is a result and not just an early look.
  ASSERT_TRUE(a.send(envelope(KvProto::SESSION_MICQUEUE_REQ)));
  ASSERT_TRUE(a.next(KvProto::SESSION_MICQUEUE_ACK));
  EXPECT_EQ(room.queue(kSub).uids, (std::vector<uint32_t>{12}));
}

// An accepted invitation has three effects, checked in turn: the addition is pushed, the answer is
// recorded with the user's uid, and the server's queue lists him in the chorus.
TEST_F(ChannelRoomServiceTest, ChorusAcceptanceJoinsTheFirstUsersMicrophone) {
  PlainClient a(peer);
  enter(a);
  // This client sends no queue request from which the service could learn its uid, so without the
  // lookup the acceptance would be booked for uid 0.
  room.setUidLookup([](uint64_t) { return 21u; });
  room.setQueue(kSub, {false, false, 0, 60, {7}, {}});
  ASSERT_TRUE(room.pushChorusInvite(kSub, 7));
  ASSERT_TRUE(a.next(KvProto::SESSION_CHORUS_INVITED));
  KvProto answer = envelope(KvProto::SESSION_CHORUS_INVITED_RESPONSE);
  answer.mutable_session_chorus_invited_response()->set_subsid(kSub);
  answer.mutable_session_chorus_invited_response()->set_first_mic_uid(7);
  answer.mutable_session_chorus_invited_response()->set_response(
      KvProtos::SessionChorusInvitedResponse::RESPONSE_ACCEPT);
  ASSERT_TRUE(a.send(answer));
  auto changed = a.next(KvProto::SESSION_CHORUS_LIST_CHANGED);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->session_chorus_list_changed().change_type(),
            KvProtos::SessionChorusListChanged::CHANGED_TYPE_ADD);
  EXPECT_EQ(changed->session_chorus_list_changed().uids(0), 21u);
  // The second number is the response as sent; RESPONSE_ACCEPT has the value 0.
  EXPECT_EQ(room.chorusResponses(), (std::vector<std::pair<uint32_t, int>>{{21, 0}}));
  EXPECT_EQ(room.queue(kSub).chorus, (std::vector<uint32_t>{21}));
}

// Checks who receives a line and that its bytes are passed on untouched, then the two push
// switches, subscription and ignore flag, which have separate requests and answers.
TEST_F(ChannelRoomServiceTest, TextGoesToSubscribersOfTheSubChannelAsTheSameBytes) {
  PlainClient a(peer), b(peer);
  enter(a);
  enter(b);
  ASSERT_TRUE(a.send(queueRequest(KvProto::SESSION_MICQUEUE_LEAVE, 31)));  // names a's uid
  KvProto publish = envelope(KvProto::TEXT_CHAT_PUBLISH);
  publish.mutable_text_chat_publish()->set_subsid(kSub);
  // "ab" in UTF-16LE. The length has to be given, because the string would otherwise end at the
  // first zero byte and hold only "a".
  publish.mutable_text_chat_publish()->set_text(std::string("a\0b\0", 4));
  ASSERT_TRUE(a.send(publish));
  for (PlainClient* c : {&b, &a}) {
    auto line = c->next(KvProto::TEXT_CHAT_NOTIFY);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text_chat_notify().uid(), 31u);
    EXPECT_EQ(line->text_chat_notify().subsid(), kSub);
    EXPECT_EQ(line->text_chat_notify().text(), std::string("a\0b\0", 4));
  }

  // b turns channel pushes off: a's next line reaches only a, and the injected line is UTF-16LE.
  KvProto off = envelope(KvProto::SUBSCRIBE_SESSION_PUSH_REQ);
  off.mutable_subscribe_session_push_req()->set_subscribe(false);
  ASSERT_TRUE(b.send(off));
  // The answer must be in before a publishes again: the two clients use different connections, so
  // nothing else orders b's switch before a's line.
  auto ack = b.next(KvProto::SUBSCRIBE_SESSION_PUSH_ACK);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->subscribe_session_push_ack().result(), 0);
  ASSERT_TRUE(a.send(publish));
  ASSERT_TRUE(a.next(KvProto::TEXT_CHAT_NOTIFY));
  // Two copies of the first line and one of the second. Counting what was sent proves b was left
  // out without having to wait for something that never comes.
  EXPECT_EQ(room.sentOfType(KvProto::TEXT_CHAT_NOTIFY).size(), 3u);
  ASSERT_TRUE(room.pushText(kSub, 5, "abc中😀"));
  auto injected = a.next(KvProto::TEXT_CHAT_NOTIFY);
  ASSERT_TRUE(injected);
  // Twelve bytes: two for each of a, b and c, two for U+4E2D, and four for U+1F600, which needs
  // the surrogate pair D83D DE00.
  EXPECT_EQ(injected->text_chat_notify().text(), std::string("a\0b\0c\0\x2d\x4e\x3d\xd8\x00\xde", 12));

  KvProto ignore = envelope(KvProto::UPDATE_IGNORE_PUSH_REQ);
  ignore.mutable_update_ignore_push_req()->set_push_type(KvProtos::PUSH_TYPE_CHANNEL);
  ignore.mutable_update_ignore_push_req()->set_ignore(true);
  ASSERT_TRUE(b.send(ignore));
  auto ignored = b.next(KvProto::UPDATE_IGNORE_PUSH_ACK);
  ASSERT_TRUE(ignored);
  EXPECT_EQ(ignored->update_ignore_push_ack().push_type(), KvProtos::PUSH_TYPE_CHANNEL);
  EXPECT_TRUE(ignored->update_ignore_push_ack().ignore());
}

TEST_F(ChannelRoomServiceTest, SingerPhotosCardsAndFlowersAreAnswered) {
  PlainClient a(peer);
  enter(a);
  room.setUidLookup([](uint64_t) { return 41u; });
  room.setSingerPhotos(2, {"http://photos/2a.jpg", "http://photos/2b.jpg"});
  KvSocProtos::KvSoc request;
  request.set_type(KvSocProtos::KvSoc::SOC_SINGER_PHOTO_REQ);
  request.mutable_singer_photo_req()->add_uids(1);
  request.mutable_singer_photo_req()->add_uids(2);
  // Pins the wire form of the uid list: each uid is a tag byte 0x0d (field 1, 32-bit) followed by
  // four little-endian bytes, so two uids make ten bytes.
  ASSERT_EQ(request.singer_photo_req().SerializeAsString(), std::string("\x0d\x01\0\0\0\x0d\x02\0\0\0", 10));
  KvProto transmit = envelope(KvProto::TRANSMIT_DATA_SEND);
  transmit.mutable_transmit_data_send()->set_type(KvProtos::TRANSMIT_TYPE_SOCIAL);
  // Two layers: the social envelope is serialized into the data field of the transmit message, and
  // the answer has to be unpacked the same way.
  transmit.mutable_transmit_data_send()->set_data(request.SerializeAsString());
  ASSERT_TRUE(a.send(transmit));
  auto notice = a.next(KvProto::TRANSMIT_DATA_NOTIFY);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->transmit_data_notify().type(), KvProtos::TRANSMIT_TYPE_SOCIAL);
  KvSocProtos::KvSoc answer;
  ASSERT_TRUE(answer.ParseFromString(notice->transmit_data_notify().data()));
  ASSERT_EQ(answer.type(), KvSocProtos::KvSoc::SOC_SINGER_PHOTO_ACK);
  // Uid 1 has no photos set and is left out of the answer, yet the recorded request below still
  // lists both uids.
  ASSERT_EQ(answer.singer_photo_ack().photos_size(), 1);
  EXPECT_EQ(answer.singer_photo_ack().photos(0).uid(), 2u);
  EXPECT_EQ(answer.singer_photo_ack().photos(0).photo_urls_size(), 2);
  EXPECT_EQ(room.singerPhotoRequests(), (std::vector<std::vector<uint32_t>>{{1, 2}}));

  room.setSessionCard(3, {"http://cards/3.png"});
  KvProto cards = envelope(KvProto::SESSION_CARD_REQ);
  cards.mutable_session_card_req()->add_uids(3);
  cards.mutable_session_card_req()->add_uids(4);
  ASSERT_TRUE(a.send(cards));
  auto cardAck = a.next(KvProto::SESSION_CARD_ACK);
  ASSERT_TRUE(cardAck);
  // As with the photos, uid 4 was asked for but has no card, so one card comes back.
  ASSERT_EQ(cardAck->session_card_ack().cards_size(), 1);
  EXPECT_EQ(cardAck->session_card_ack().cards(0).image_urls(0), "http://cards/3.png");

  KvProto gift = envelope(KvProto::FLOWER_GIFT_REQ);
  gift.mutable_flower_gift_req()->set_to_uid(7);
  gift.mutable_flower_gift_req()->set_count(3);
  ASSERT_TRUE(a.send(gift));
  ASSERT_TRUE(a.send(gift));
  // The first gift's notice is read and dropped; the second carries the running total, 3 + 3 = 6,
  // rather than the size of the second gift.
  ASSERT_TRUE(a.next(KvProto::CARD_MICQUEUE_NOTIFY));
  auto card = a.next(KvProto::CARD_MICQUEUE_NOTIFY);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->card_micqueue_notify().uid(), 7u);
  EXPECT_EQ(card->card_micqueue_notify().count(), 6u);
  auto gifts = a.next(KvProto::FLOWER_GIFT_NOTIFY);
  ASSERT_TRUE(gifts);
  // The giver's uid comes from the lookup set at the start of the test, not from the request,
  // which names only the receiver and the count.
  EXPECT_EQ(gifts->flower_gift_notify().gifts(0).from_uid(), 41u);
  EXPECT_EQ(room.flowersReceived(7), 6u);
}

}  // namespace
}  // namespace kivotest
