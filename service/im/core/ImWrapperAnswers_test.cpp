// The IM wrapper's answers and notices: each envelope type turned into records and one delegate call.
#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "service/types/account/RemoteFile.h"
#include "testing/support/service/im/core/ImTestSupport.h"
#include "service/im/core/ImWrapper.h"
#include "service/types/im/ImMsgAttachment.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace {

using KvProtos::KvProto;
using Lines = std::vector<std::string>;

// The number is the wire type, cast because the tests name types by value. The result holds no
// payload: a protobuf message field becomes present once its mutable_ accessor is called, even if
// nothing is written into it, so a bare envelope stands for an answer without its message.
KvProto envelope(int type) {
  KvProto p;
  p.set_type(static_cast<KvProto::Type>(type));
  return p;
}

// An argument left as nullopt stays unset in the record, so has_peer_uid() and has_msg_flag()
// answer false for it; an empty or zero value would not test that. The identifier is present in
// any case because the id is written. The fixed send time is compared again after conversion.
KvProtos::ImMsg imMsg(uint32_t id, std::optional<uint32_t> peer, std::optional<std::string> text,
                      std::optional<uint32_t> flag = std::nullopt) {
  KvProtos::ImMsg m;
  m.mutable_identifier()->set_msg_id(id);
  if (peer) m.mutable_identifier()->set_peer_uid(*peer);
  if (flag) m.mutable_identifier()->set_msg_flag(*flag);
  if (text) m.set_text(*text);
  m.set_send_time(1700000000);
  return m;
}

// Feeds hand-built envelopes straight into handleProtocol and reads the outcome from two places:
// the recorder, which notes delegate calls as text lines, and the log capture. No link is given to
// the wrapper, so these tests cover the incoming direction alone.
class ImWrapperAnswersTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    // The wrapper keeps the recorder as a raw pointer and does not own it.
    wrapper = std::make_unique<ImWrapper>(&recorder);
  }
  void TearDown() override {
    // The wrapper goes before the base fixture is torn down, the reverse of the order in SetUp.
    wrapper.reset();
    KivoTest::TearDown();
  }
  // Answers what handleProtocol answers: true when the wrapper consumed the envelope, false when
  // it is left to other wrappers. Being consumed does not mean that the delegate was told, so
  // tests check the recorder separately.
  bool offer(const KvProto& p) { return wrapper->handleProtocol(ProxyProtocol::protocolWithKvProto(p)); }

  // Declared before the wrapper, so that it is destroyed after it and the wrapper's delegate
  // pointer stays valid for the wrapper's whole life.
  imtest::Recorder recorder;
  std::unique_ptr<ImWrapper> wrapper;
  kivotest::LogCapture log;
};

// The 28 types in the table, 335 and 214 together make the thirty types the wrapper knows.
// Handlers must test for their message before reading it, since protobuf would otherwise hand out
// a default instance and a report with zero values would go to the delegate.
TEST_F(ImWrapperAnswersTest, AnswersWithoutTheirMessageAreConsumedAndReportNothing) {
  const struct {
    int type;
    const char* line;  // nullptr: no line
  } cases[] = {
      {51, "No im_login_ack detected"},
      {10, "No my_info_ack detected"},
      {52, "No im_buddy_list detected"},
      {69, "No im_user_info_from_imid_ack detected"},
      {62, "No im_msg_received_req detected"},
      {66, "No im_offline_msg_req detected"},
      {110, "No im_msg_reached_server detected"},
      {86, "No im_msg_saved_on_server detected"},
      {61, "No im_msg_send_ack detected"},
      {65, "No im_msg_peer_read detected"},
      {190, "No im_buddy_verify_ack detected"},
      {76, "No im_add_buddy_ack detected"},
      {79, "No im_buddy_added detected"},
      {77, "No im_add_buddy_response_req detected"},
      {92, "No im_remove_buddy_ack detected"},
      {109, "No im_move_to_black_ack detected"},
      {181, "No friend_remove_my_picture_ack detected"},
      {90, "No update_my_info_ack detected"},
      {187, "No im_update_my_portrait1x1_ack detected"},
      {150, nullptr},
      {192, nullptr},
      {194, nullptr},
      {231, nullptr},
      {233, nullptr},
      {314, nullptr},
      {315, nullptr},
      {340, nullptr},
      {345, nullptr},
  };
  for (const auto& c : cases) {
    // Cleared for each type, because a line left by an earlier case could satisfy this one or
    // break the check for silence.
    log.clear();
    EXPECT_TRUE(offer(envelope(c.type))) << c.type;
    if (c.line) {
      EXPECT_TRUE(log.contains(std::string("ImWrapper::")) && log.contains(c.line)) << c.type;
    } else {
      // Silence is part of the expectation: these types drop an absent message without a log line,
      // so adding one to their handlers fails here.
      EXPECT_TRUE(log.lines().empty()) << c.type;
    }
  }
  // Checked once after the loop, as the recorder is not cleared in between: a report from any of
  // the types would still be in it.
  EXPECT_TRUE(recorder.snapshot().empty());
  // The answer to the own online state has no fields: it is the answer, without a line.
  log.clear();
  EXPECT_TRUE(offer(envelope(335)));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(recorder.snapshot(), std::vector<std::string>{"statusanswered"});
  // The push answer without its message is left to other wrappers.
  EXPECT_FALSE(offer(envelope(214)));
  EXPECT_TRUE(log.contains("No update_ignore_push_ack detected"));
}

// Pins down when handleProtocol must answer false. The push answer is the delicate case, since its
// type number alone does not decide: the result must be a success and the push type must be the IM
// one.
TEST_F(ImWrapperAnswersTest, OtherKindsAndTypesAreDeclined) {
  // A protocol object that carries no KvProto has to be declined before any type is looked at.
  EXPECT_FALSE(wrapper->handleProtocol(std::make_shared<ProxyProtocol>()));
  EXPECT_FALSE(offer(envelope(249)));
  EXPECT_FALSE(offer(envelope(KvProto::LOGIN_ACK)));
  EXPECT_FALSE(offer(envelope(60)));  // a request type, never an answer
  KvProto push = envelope(214);
  auto* ack = push.mutable_update_ignore_push_ack();
  ack->set_result(KvProtos::UpdateIgnorePushAck::RESULT_SUCCESS);
  ack->set_push_type(KvProtos::PUSH_TYPE_CHANNEL);
  // A success for channel pushes is not consumed here, so that another wrapper can take it.
  EXPECT_FALSE(offer(push));
  ack->set_push_type(KvProtos::PUSH_TYPE_IM);
  EXPECT_TRUE(offer(push));
  // Clearing the field differs from setting another push type: the envelope is declined as before,
  // but now with a log line.
  ack->clear_push_type();
  EXPECT_FALSE(offer(push));
  EXPECT_TRUE(log.contains("No type detected in UpdateIgnorePushAck"));
  // The push type is put back first, so that the failed result is the one remaining reason to
  // decline.
  ack->set_push_type(KvProtos::PUSH_TYPE_IM);
  ack->set_result(KvProtos::UpdateIgnorePushAck::RESULT_FAILURE_2);
  EXPECT_FALSE(offer(push));
  EXPECT_TRUE(log.contains("Failed to update ignore push, result:2"));
  // Even the consumed IM answer makes no delegate call; its whole effect is the return value.
  EXPECT_TRUE(recorder.snapshot().empty());
}

TEST_F(ImWrapperAnswersTest, LoginAndProfile) {
  KvProto login = envelope(51);
  login.mutable_im_login_ack()->set_result(KvProtos::ImLoginAck::RESULT_LOGGED_IN);
  offer(login);
  // The first offer had no imid and is still reported, as "loggedin nil"; the same envelope with
  // the field set gives "loggedin 123456".
  login.mutable_im_login_ack()->set_imid(123456);
  offer(login);
  // The imid from the previous step is still set, so it is the result that keeps this answer from
  // the delegate.
  login.mutable_im_login_ack()->set_result(KvProtos::ImLoginAck::RESULT_FAILED);
  offer(login);
  KvProto info = envelope(10);
  info.mutable_my_info_ack()->set_result(KvProtos::MyInfoAck::RESULT_SUCCESS);
  offer(info);  // no profile
  // Writing the uid creates the whole chain down from my_detail, whose absence stopped the
  // previous offer.
  info.mutable_my_info_ack()->mutable_my_detail()->mutable_im_user_info()->mutable_user_info()->set_uid(9);
  info.mutable_my_info_ack()->mutable_my_detail()->mutable_im_user_info()->mutable_user_info()->set_nick_name(
      "me");
  offer(info);
  // The profile is still filled in here, which shows that a failed result wins over a usable
  // payload.
  info.mutable_my_info_ack()->set_result(KvProtos::MyInfoAck::RESULT_FAILURE_2);
  offer(info);
  EXPECT_EQ(recorder.snapshot(), (Lines{"loggedin nil", "loggedin 123456", "myinfo 9 'me'"}));
  EXPECT_TRUE(log.contains("Invalid ImLoginAck result:1"));
  EXPECT_TRUE(log.contains("No my_detail detected"));
  EXPECT_TRUE(log.contains("Invalid MyInfoAck result:2"));
}

// Group 1 is the default group. A nameless group is folded into it when the default group exists
// and has a name; otherwise it stays a group of its own. In the first list 71 moves from group 7
// to the end of group 1, giving {11,12,71}, and the address book moves from third place to first.
TEST_F(ImWrapperAnswersTest, BuddyGroupsMergeTheNamelessGroupAndPutTheAddressBookFirst) {
  auto list = [](std::vector<std::tuple<uint32_t, std::string, std::vector<uint32_t>>> groups) {
    // The loop body is what creates im_buddy_list, so a call with no groups yields an envelope
    // without that message.
    KvProto p = envelope(52);
    for (const auto& [id, name, uids] : groups) {
      auto* g = p.mutable_im_buddy_list()->add_groups();
      g->set_group_id(id);
      g->set_name(name);
      for (uint32_t u : uids) g->add_uids(u);
    }
    return p;
  };
  offer(list({}));  // no groups: nothing
  offer(list({{1, "friends", {11, 12}}, {7, "", {71}}, {3, "通讯录好友", {31}}}));
  // Three groups went in and two come out, as group 7 was merged away. The assertion stops the
  // test before the index below could run past the end.
  ASSERT_EQ(recorder.lastGroups.size(), 2u);
  // Index 1 is the default group, because the address book now holds index 0. Merging has to
  // extend the group's lookup by uid as well as its list of users.
  EXPECT_EQ(recorder.lastGroups[1]->userForUid(71)->baseInfo()->uid(), 71u);  // found through the lookup too
  // Gives "5:''{51} 1:'friends'{11,61}": group 6 is merged and gone, while group 5 keeps both its
  // place and its user.
  offer(list({{5, "", {51}}, {1, "friends", {11}}, {6, "", {61}}}));  // only the later nameless one merges
  offer(list({{5, "", {51}}, {2, "work", {21}}}));                    // no default group: nothing merges
  offer(list({{1, "", {11}}, {2, "work", {21}}}));                    // the default group itself is nameless
  EXPECT_EQ(recorder.snapshot(), (Lines{"groups [3:'通讯录好友'{31} 1:'friends'{11,12,71}]",
                                        "groups [5:''{51} 1:'friends'{11,61}]",
                                        "groups [5:''{51} 2:'work'{21}]", "groups [1:''{11} 2:'work'{21}]"}));
}

TEST_F(ImWrapperAnswersTest, IncomingMessagesBecomeUnreadMessagesWithTheirAttachments) {
  runFor(30);
  // Read before the offer and compared for equality with each receive time, so the check relies on
  // the clock standing still in between.
  const platform::Date now = platform::Date::now();
  const std::string placeholder = ImWrapper::voicePlaceholder();
  // With an empty placeholder the fourth message would have nothing to remove and its checks would
  // prove nothing.
  ASSERT_FALSE(placeholder.empty());
  // A voice piece is a sound tag nested in an image tag, 44 bytes in all. It must count as one
  // sound, not as an image plus a sound.
  const std::string voice = "[zqimg][zqsnd]http://v/1.aud[/zqsnd][/zqimg]";
  KvProto p = envelope(62);
  auto* req = p.mutable_im_msg_received_req();
  *req->add_msgs() = imMsg(1, 20, "plain", 3u);
  *req->add_msgs() = imMsg(2, std::nullopt, "lost");
  *req->add_msgs() = imMsg(3, 20, "see [zqimg]http://i/1.jpg[/zqimg]");
  *req->add_msgs() = imMsg(4, 20, voice + " " + placeholder + "!");
  ASSERT_TRUE(offer(p));
  EXPECT_TRUE(log.contains("No peer_id detected in ImMsg"));
  const auto& list = recorder.lastMessages;
  // Four records went in; the one without a peer is dropped with a log line and does not hold back
  // the rest of the batch.
  ASSERT_EQ(list.size(), 3u);
  for (const auto& m : list) {
    // Direction -1 is incoming and state 100 is unread. Type and both times are shared too; what
    // differs between the three is the subtype: 100 for plain text, 101 with an image, 102 with a
    // voice piece.
    EXPECT_EQ(m->msgDirection(), -1);
    EXPECT_EQ(m->msgState(), 100);
    EXPECT_EQ(m->msgType(), 1);
    EXPECT_EQ(m->recvTime(), now);
    EXPECT_EQ(m->sendTime(), platform::Date::dateWithTimeIntervalSince1970(1700000000));
  }
  EXPECT_EQ(list[0]->msgFlag(), 3u);
  EXPECT_EQ(list[0]->msgSubType(), 100);
  EXPECT_TRUE(list[0]->attachmentList().empty());

  EXPECT_EQ(list[1]->msgSubType(), 101);
  ASSERT_EQ(list[1]->attachmentList().size(), 1u);
  const auto image = list[1]->attachmentList()[0];
  EXPECT_EQ(image->type(), 1);
  EXPECT_EQ(image->state(), 100);
  EXPECT_EQ(image->attachment()->remoteUrl(), "http://i/1.jpg");
  // The range covers the markup, not just the address: it starts after the 4 bytes of "see " and
  // spans 7 for the opening tag, 14 for the address and 8 for the closing tag, 29 together.
  EXPECT_EQ(image->rangeInMessage(), (TextRange{4, 29}));
  // The attachment leads back to the very message object that holds it, not to an equal copy.
  EXPECT_EQ(image->message(), list[1]);

  // The placeholder and the separator before it are gone; the voice piece keeps its outer range.
  EXPECT_EQ(list[2]->msgText(), "  " + voice + "  !");
  EXPECT_EQ(list[2]->msgSubType(), 102);
  ASSERT_EQ(list[2]->attachmentList().size(), 1u);
  const auto sound = list[2]->attachmentList()[0];
  EXPECT_EQ(sound->type(), 2);
  EXPECT_EQ(sound->attachment()->remoteUrl(), "http://v/1.aud");
  // The range refers to the text after removal: the two spaces put in front move the voice piece
  // from 0 to 2, and its length stays 44. Working out ranges on the original text would leave them
  // off by two.
  EXPECT_EQ(sound->rangeInMessage(), (TextRange{2, static_cast<uint32_t>(voice.size())}));

  // A batch where nothing converts reports nothing.
  recorder.clear();
  // The single record has no peer, so the converted list is empty, and the delegate must not be
  // called with an empty list.
  KvProto none = envelope(62);
  *none.mutable_im_msg_received_req()->add_msgs() = imMsg(5, std::nullopt, "x");
  offer(none);
  EXPECT_TRUE(recorder.snapshot().empty());
}

// When a text has a closed sound piece and the placeholder, the result is two spaces, the text
// before the placeholder without its last character, two more spaces, then the rest. So "a " +
// placeholder + "b" becomes "  a  b". With nothing before the placeholder the two pairs of spaces
// meet, which gives four.
TEST_F(ImWrapperAnswersTest, VoicePlaceholderRemovalTakesAnyText) {
  const std::string ph = ImWrapper::voicePlaceholder();
  const std::string snd = "[zqsnd]u[/zqsnd]";
  const struct {
    std::string in, out;
  } cases[] = {
      {"a " + ph + "b" + snd, "  a  b" + snd},
      {ph + snd, "    " + snd},              // the placeholder at the very start
      {"语" + ph + snd, "    " + snd},       // a multi-byte separator goes whole
      {"no sound " + ph, "no sound " + ph},  // no sound piece: unchanged
      {snd + " plain", snd + " plain"},      // no placeholder: unchanged
      {"[zqsnd]" + ph, "[zqsnd]" + ph},      // an unclosed piece is no piece
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ImWrapper::tryRemoveVoiceMsgDust(c.in), c.out) << c.in;
  // Oversized and malformed markup.
  std::string big;
  // Builds 5000 nested openings that are not closed one by one, followed by a long run of
  // brackets. The two calls below discard their results: what counts is that they return.
  for (int i = 0; i < 5000; ++i) big += "[zqimg][zqsnd]" + std::to_string(i);
  big += std::string(10000, ']') + ph + "[/zqimg][/zqsnd][/zqimg]";
  (void)ImWrapper::tryRemoveVoiceMsgDust(big);
  (void)ImWrapper::createImMsgAttachments(big);
  // The closing tag lacks its bracket, so there is no complete piece, and the answer is nullopt
  // rather than an empty list.
  EXPECT_EQ(ImWrapper::createImMsgAttachments(std::string("[zqimg][/zqimg")), std::nullopt);
}

TEST_F(ImWrapperAnswersTest, OfflineAndSyncBatches) {
  KvProto offline = envelope(66);
  // The request id travels with the batch and comes out in front of the messages as "offline
  // 7001".
  offline.mutable_im_offline_msg_req()->set_request_id(7001);
  *offline.mutable_im_offline_msg_req()->add_msgs() = imMsg(1, 20, "a");
  offer(offline);
  KvProto sync = envelope(314);
  sync.mutable_im_msg_sync_chat_notify()->set_peer_uid(30);
  *sync.mutable_im_msg_sync_chat_notify()->add_msgs() = imMsg(2, 30, "b");
  // The notice names the chat's peer itself, and that value is reported beside the list.
  // Synchronized messages go through the same conversion as received ones, hence direction -1 and
  // state 100 again.
  offer(sync);
  KvProto read = envelope(315);
  read.mutable_im_msg_sync_read()->set_peer_uid(30);
  read.mutable_im_msg_sync_read()->set_msg_id(2);
  offer(read);
  EXPECT_EQ(recorder.snapshot(),
            (Lines{"offline 7001 [1/20/-1/100:'a']", "syncchat 30 [2/30/-1/100:'b']", "syncread 30 2"}));
}

// The four receipt types carry the same identifiers and differ in the delegate call and the state:
// 110 and 86 give 201, 61 gives 202 and 65 gives 203. Stubs are printed as
// id/peer/direction/state, with direction 1 for outgoing.
TEST_F(ImWrapperAnswersTest, ReceiptsBecomeOutgoingStubs) {
  auto receipt = [](int type) {
    KvProto p = envelope(type);
    google::protobuf::RepeatedPtrField<KvProtos::ImMsgIdentifier>* ids = nullptr;
    // Each receipt type has its identifiers in a message of its own, so only the place where the
    // list is created differs; a type not named here falls to the peer-read message.
    switch (type) {
      case 110:
        ids = p.mutable_im_msg_reached_server()->mutable_ids();
        break;
      case 86:
        ids = p.mutable_im_msg_saved_on_server()->mutable_ids();
        break;
      case 61:
        ids = p.mutable_im_msg_send_ack()->mutable_ids();
        break;
      default:
        ids = p.mutable_im_msg_peer_read()->mutable_ids();
        break;
    }
    auto* a = ids->Add();
    // Only this identifier carries a flag, which shows up as "/f4"; the third one has none, and
    // its stub is printed without that part.
    a->set_msg_id(1), a->set_peer_uid(20), a->set_msg_flag(4);
    ids->Add()->set_msg_id(2);  // no peer: skipped
    auto* c = ids->Add();
    c->set_msg_id(3), c->set_peer_uid(20);
    return p;
  };
  for (int type : {110, 86, 61, 65}) offer(receipt(type));
  KvProto empty = envelope(61);
  // The one identifier is skipped for want of a peer, so the list is empty and no fifth report
  // appears below.
  empty.mutable_im_msg_send_ack()->add_ids()->set_msg_id(9);  // only an invalid identifier
  offer(empty);
  EXPECT_EQ(recorder.snapshot(),
            (Lines{"reached [1/20/1/201/f4 3/20/1/201]", "saved [1/20/1/201/f4 3/20/1/201]",
                   "peer [1/20/1/202/f4 3/20/1/202]", "read [1/20/1/203/f4 3/20/1/203]"}));
  EXPECT_TRUE(log.contains("No peer_id detected in ImMsgIdentifier"));
}

TEST_F(ImWrapperAnswersTest, BuddyAnswers) {
  KvProto add = envelope(76);
  add.mutable_im_add_buddy_ack()->set_uid(30);
  // The response is passed on as its number, 5, and the absent text as nil.
  add.mutable_im_add_buddy_ack()->set_response(KvProtos::ImAddBuddyAck::RESPONSE_WRONG_ANSWER);
  offer(add);
  add.mutable_im_add_buddy_ack()->set_response_msg("nope");
  offer(add);
  KvProto request = envelope(77);
  auto* r = request.mutable_im_add_buddy_response_req();
  // The text ends in kPhoneBookMark. The mark is stripped and turned into the phone-book flag, so
  // "hello\x01" is reported as 'hello' with YES, and plain "hello" as 'hello' with NO.
  r->set_uid(31), r->set_nick("bob"), r->set_verification_msg("hello\x01"), r->set_invitation_code("c");
  offer(request);
  r->set_verification_msg("hello");
  r->clear_invitation_code();
  r->clear_nick();
  offer(request);
  // An absent text is reported as nil with NO, while the mark alone, offered next, gives an empty
  // text with YES. Code that treats nil and empty alike would lose the phone-book request.
  r->clear_verification_msg();
  offer(request);
  r->set_verification_msg("\x01");
  offer(request);
  KvProto added = envelope(79);
  added.mutable_im_buddy_added()->mutable_user()->mutable_user_info()->set_uid(32);
  offer(added);
  added.mutable_im_buddy_added()->mutable_user()->set_number6(2);
  offer(added);
  KvProto removed = envelope(92);
  // A failed removal is still reported, as "removed 33 3", once the uid says whom it concerns;
  // without the uid there is just a log line.
  removed.mutable_im_remove_buddy_ack()->set_result(KvProtos::ImRemoveBuddyAck::RESULT_FAILURE_3);
  offer(removed);  // no uid
  removed.mutable_im_remove_buddy_ack()->set_uid(33);
  offer(removed);
  KvProto black = envelope(109);
  black.mutable_im_move_to_black_ack()->set_result(KvProtos::ImMoveToBlackAck::RESULT_SUCCESS);
  offer(black);
  black.mutable_im_move_to_black_ack()->set_uid(34);
  offer(black);
  KvProto imid = envelope(69);
  // An unknown imid still reaches the delegate, with nil for the user and 3 for the result, so
  // that the query gets its answer.
  imid.mutable_im_user_info_from_imid_ack()->set_result(KvProtos::ImUserInfoFromImidAck::RESULT_NO_SUCH_IMID);
  offer(imid);
  imid.mutable_im_user_info_from_imid_ack()->set_result(KvProtos::ImUserInfoFromImidAck::RESULT_FOUND);
  imid.mutable_im_user_info_from_imid_ack()->mutable_user()->mutable_user_info()->set_uid(35);
  offer(imid);
  EXPECT_EQ(
      recorder.snapshot(),
      (Lines{"addresult 5 nil 30", "addresult 5 'nope' 30", "request 31 'bob' 'hello' 'c' YES",
             "request 31 nil 'hello' nil NO", "request 31 nil nil nil NO", "request 31 nil '' nil YES",
             "added 32 nil", "added 32 2", "removed 33 3", "black 34 0", "userinfo nil 3", "userinfo 35 0"}));
  EXPECT_TRUE(log.contains("No uid detected in ImRemoveBuddyAck"));
  EXPECT_TRUE(log.contains("No uid detected in ImMoveToBlackAck"));
}

// Policies print as {type experience question answer confirm}, with nil for a field that was not
// set. For another user's policy the line goes on with the experience check, the uid and the
// result.
TEST_F(ImWrapperAnswersTest, PoliciesResultsAndAlbums) {
  KvProto other = envelope(190);
  other.mutable_im_buddy_verify_ack()->set_result(KvProtos::ImBuddyVerifyAck::RESULT_SUCCESS);
  offer(other);  // no uid
  other.mutable_im_buddy_verify_ack()->set_uid(40);
  // Unlike a missing uid, a missing policy does not stop the report: it comes out as "policy nil
  // NO 40 0".
  offer(other);  // no policy
  auto* v = other.mutable_im_buddy_verify_ack()->mutable_policy();
  v->set_type(KvProtos::BUDDY_VERIFY_TYPE_EXPERIENCE);
  v->set_minimal_experience(10);
  v->set_qualified_for_experience_check(true);
  offer(other);
  v->set_type(KvProtos::BUDDY_VERIFY_TYPE_QUESTION);
  // The same policy message is used again, so the experience fields must be cleared or they would
  // show up in the question policy's line.
  v->clear_minimal_experience();
  v->clear_qualified_for_experience_check();
  v->set_question("q?");
  offer(other);
  KvProto mine = envelope(192);
  // For the own policy both a failure and a success without a policy end in the log, whereas the
  // answer about another user is reported even without one.
  mine.mutable_im_my_buddy_verify_ack()->set_result(KvProtos::ImMyBuddyVerifyAck::RESULT_FAILURE_1);
  offer(mine);
  mine.mutable_im_my_buddy_verify_ack()->set_result(KvProtos::ImMyBuddyVerifyAck::RESULT_SUCCESS);
  offer(mine);  // no policy
  auto* m = mine.mutable_im_my_buddy_verify_ack()->mutable_policy();
  m->set_type(KvProtos::BUDDY_VERIFY_TYPE_QUESTION);
  m->set_question("q?");
  m->set_answer("a");
  // An explicit false is printed as 0, while the unset field in the other user's policy is nil:
  // the conversion keeps the two apart.
  m->set_confirm_even_answer_correct(false);
  offer(mine);
  KvProto r90 = envelope(90);
  // The results of the update, portrait, policy, kick and store answers are handed over as
  // numbers, failures included; the wrapper does not filter them.
  r90.mutable_update_my_info_ack()->set_result(KvProtos::UpdateMyInfoAck::RESULT_FAILURE_1);
  offer(r90);
  KvProto r187 = envelope(187);
  r187.mutable_im_update_my_portrait1x1_ack()->set_result(KvProtos::ImUpdateMyPortrait1x1Ack::RESULT_SUCCESS);
  offer(r187);
  KvProto r194 = envelope(194);
  r194.mutable_im_update_my_buddy_verify_ack()->set_result(
      KvProtos::ImUpdateMyBuddyVerifyAck::RESULT_FAILURE_3);
  offer(r194);
  KvProto r233 = envelope(233);
  r233.mutable_kick_some_client_ack()->set_result(KvProtos::KickSomeClientAck::RESULT_VALUE_4);
  offer(r233);
  KvProto r345 = envelope(345);
  r345.mutable_im_set_generic_store_ack()->set_result(KvProtos::ImSetGenericStoreAck::RESULT_SUCCESS);
  r345.mutable_im_set_generic_store_ack()->set_type(1);
  offer(r345);
  KvProto r150 = envelope(150);
  r150.mutable_im_set_my_state_ack()->set_result(KvProtos::ImSetMyStateAck::RESULT_SUCCESS);
  offer(r150);
  // Both outcomes are reported for the state answer, reduced to YES or NO instead of the number.
  r150.mutable_im_set_my_state_ack()->set_result(KvProtos::ImSetMyStateAck::RESULT_FAILURE);
  offer(r150);
  KvProto album = envelope(181);
  album.mutable_friend_remove_my_picture_ack()->set_result(
      KvProtos::FriendRemoveMyPictureAck::RESULT_FAILURE_2);
  // The picture id is the album number of the report. On failure it appears only in the log line;
  // after the result changes to success the same id gives "album 12".
  album.mutable_friend_remove_my_picture_ack()->set_picture_id(12);
  offer(album);
  album.mutable_friend_remove_my_picture_ack()->set_result(
      KvProtos::FriendRemoveMyPictureAck::RESULT_SUCCESS);
  offer(album);
  EXPECT_EQ(recorder.snapshot(), (Lines{"policy nil NO 40 0", "policy {3 10 nil nil nil} YES 40 0",
                                        "policy {4 nil 'q?' nil nil} NO 40 0", "mypolicy {4 nil 'q?' 'a' 0}",
                                        "updateinfo 1", "portrait 0", "updatepolicy 3", "kick 4", "store 0 1",
                                        "state YES", "state NO", "album 12"}));
  EXPECT_TRUE(log.contains("No uid detected in ImBuddyVerifyAck"));
  EXPECT_TRUE(log.contains("Query my buddy verify failed, result: 1"));
  EXPECT_TRUE(log.contains("My buddy verify is not found from my buddy verify ack."));
  EXPECT_TRUE(log.contains("Failed to remove album:12, error:2"));
}

// The client types, and for terminals the words, set the length of the result. The parallel lists
// are read by index: a shorter one leaves defaults, and a longer one has its surplus ignored.
TEST_F(ImWrapperAnswersTest, OtherClientsAndTerminalsPairTheirListsByIndex) {
  runFor(5);
  const auto now = static_cast<uint32_t>(platform::Clock::current().nowSeconds());
  KvProto status = envelope(231);
  auto* s = status.mutable_get_online_status_ack();
  for (uint32_t t : {1u, 2u, 3u}) s->add_client_types(t);
  // Two timestamps and one description for three clients: the third client gets the current time,
  // and the second and third an empty description.
  s->add_timestamps(100), s->add_timestamps(200);
  s->add_descriptions("pc");
  offer(status);
  ASSERT_EQ(recorder.lastClients.size(), 3u);
  EXPECT_EQ(recorder.lastClients[0]->timestamp(), 100u);
  EXPECT_EQ(recorder.lastClients[2]->timestamp(), now);
  offer(envelope(231));  // no answer: nothing
  // Clear() empties the answer but leaves it present in the envelope, so the delegate gets an
  // empty list; the bare envelope before it gave no report.
  status.mutable_get_online_status_ack()->Clear();
  offer(status);  // an empty answer is still a list

  KvProto terms = envelope(340);
  auto* t = terms.mutable_im_my_term_status_changed();
  // The low byte of a word is the client type and the next byte selects the second printed value.
  // For type 1 the bytes 2, 1, 3 and 5 give 2, 3, 4 and 0, so 0x201 prints as 1/2 and 0x501 as
  // 1/0; 0x103 has type 3 and prints nil there.
  for (uint32_t word : {0x201u, 0x103u, 0x101u, 0x301u, 0x501u}) t->add_terminals(word);
  for (uint32_t state : {0u, 2u, 0u, 2u, 0u, 9u}) t->add_states(state);  // one status without a word
  offer(terms);
  // Six states remain without a single word, and the result is an empty list that is still
  // reported.
  terms.mutable_im_my_term_status_changed()->clear_terminals();
  offer(terms);
  EXPECT_EQ(recorder.snapshot(),
            (Lines{"clients [1/nil/0/'pc' 2/nil/0/'' 3/nil/0/'']", "clients []",
                   "terms [1/2/0/'' 3/nil/2/'' 1/3/0/'' 1/4/2/'' 1/0/0/'']", "terms []"}));
}

}  // namespace
