// Every request of the IM wrapper as the front end receives it, over a real link to the loopback peer.
#include <gtest/gtest.h>

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "testing/support/service/im/core/ImTestSupport.h"
#include "service/im/core/ImWrapper.h"
#include "testing/support/service/link/LinkTestSupport.h"

namespace {

using KvProtos::KvProto;

// Takes the type as a bare number, so the tests pin the numbers on the wire and not just the names
// of the enumerators.
KvProto envelope(int type) {
  KvProto p;
  p.set_type(static_cast<KvProto::Type>(type));
  return p;
}

// Fills in uid and remark only; with a nullopt uid it makes a user that the wrapper cannot
// address.
std::shared_ptr<ImUserInfo> user(std::optional<uint32_t> uid,
                                 std::optional<std::string> remark = std::nullopt) {
  auto info = std::make_shared<UserInfo>();
  info->setUid(uid);
  info->setRemark(std::move(remark));
  auto u = std::make_shared<ImUserInfo>();
  u->setBaseInfo(info);
  return u;
}

// Absent arguments stay absent in the message, and the direction is never set here. The tests make
// their invalid messages this way.
std::shared_ptr<ImMessage> message(std::optional<uint32_t> id, std::optional<uint32_t> peer,
                                   std::optional<uint32_t> flag = std::nullopt) {
  auto m = std::make_shared<ImMessage>();
  m->setMsgId(id);
  m->setPeerId(peer);
  m->setMsgFlag(flag);
  return m;
}

std::shared_ptr<ImMessage> outgoing(uint32_t id, uint32_t peer, std::optional<std::string> text,
                                    int32_t type = ImMessageTypeChat) {
  auto m = message(id, peer);
  m->setMsgDirection(ImMessageDirectionOutgoing);
  m->setMsgType(type);
  m->setMsgText(std::move(text));
  // The expected send_time is 1700000000, so the .75 shows that the fraction is cut off and not
  // rounded up to 1700000001.
  m->setSendTime(platform::Date::dateWithTimeIntervalSince1970(1700000000.75));
  return m;
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // An unsigned char keeps both indices in 0 to 15; a signed one could give negative indices for
  // bytes from 0x80 on. Byte 0x3f becomes "3f".
  for (unsigned char c : bytes) out += std::string{digits[c >> 4], digits[c & 15]};
  return out;
}

// Each test drives a real wrapper: expectSends runs an action through sentBy and compares what
// arrived with envelopes built by hand. Refusals are also checked in the log, and for
// sendImMessages in its return value.
class ImWrapperRequestsTest : public linktest::LinkPeerTest {
 protected:
  void SetUp() override {
    LinkPeerTest::SetUp();
    // A fatal failure here leaves wrapper empty, but gtest then skips the test body, so no test
    // runs on a null wrapper.
    ASSERT_TRUE(connectLink());
    wrapper = std::make_unique<ImWrapper>(link, &recorder);
  }
  void TearDown() override {
    // The wrapper was given the link and the address of recorder, so it goes before the base class
    // takes down its part.
    wrapper.reset();
    LinkPeerTest::TearDown();
  }

  // What the front end receives from `action`: everything up to a marker envelope sent after it on the
  // same link.
  std::vector<KvProto> sentBy(const std::function<void()>& action) {
    // Drops what earlier actions of the same test sent, so that only this action's envelopes are
    // counted.
    peer.clearReceived();
    action();
    // The marker follows the action's envelopes on the same link, so once it has arrived they have
    // arrived too. An action that sends nothing is thus shown to be silent without waiting for a
    // timeout. A LOGOUT_REQ sent by the action itself could not be told from the marker.
    link->writeProto(ProxyProtocol::protocolWithKvProto(envelope(KvProto::LOGOUT_REQ)));
    // EXPECT and not ASSERT, because gtest's fatal checks work only in functions that return void.
    EXPECT_TRUE(peerGot(KvProto::LOGOUT_REQ));
    std::vector<KvProto> out;
    for (const auto& r : peer.received())
      // The link's own traffic (key exchanges of the probes, heartbeats) is not the wrapper's.
      if (r.ciphered && r.proto.type() != KvProto::LOGOUT_REQ && r.proto.type() != KvProto::HEART_BEAT_REQ &&
          r.proto.type() != KvProto::HEART_BEAT_ACK)
        out.push_back(r.proto);
    return out;
  }

  void expectSends(const char* name, const std::function<void()>& action,
                   const std::vector<KvProto>& expected) {
    // Names the case in the failure output, as the checks below are shared by all of them.
    SCOPED_TRACE(name);
    const auto got = sentBy(action);
    // The loop indexes both vectors, so unequal sizes must end the function first. That return
    // leaves only this function; the test goes on with its next case.
    ASSERT_EQ(got.size(), expected.size());
    // The serialised bytes also show whether a submessage is present, which matters for requests
    // with an empty body. Hex keeps binary data readable in a failure.
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(hex(got[i].SerializeAsString()), hex(expected[i].SerializeAsString()));
  }

  // Declared before wrapper, which is given its address, so that it is destroyed after it.
  imtest::Recorder recorder;
  std::unique_ptr<ImWrapper> wrapper;
};

// The actions run one after another on the same wrapper and link, so a request that left something
// behind to be sent later would upset the count of a following case.
TEST_F(ImWrapperRequestsTest, EachRequestIsOneEnvelopeOfItsType) {
  struct Case {
    const char* name;
    std::function<void()> action;
    std::function<KvProto()> expected;
  };
  const std::vector<Case> cases = {
      {"queryMyInfo", [&] { wrapper->queryMyInfo(); },
       [] {
         auto p = envelope(9);
         // The mutable_ call creates the submessage although no field is set. It still shows in
         // the compared bytes, so a wrapper that set the type alone would fail.
         p.mutable_my_info_req();
         return p;
       }},
      {"queryMyConfirmationPolicy", [&] { wrapper->queryMyConfirmationPolicy(); },
       [] {
         auto p = envelope(191);
         p.mutable_im_my_buddy_verify_req();
         return p;
       }},
      {"queryImUserInfoByImid", [&] { wrapper->queryImUserInfoByImid(4242); },
       [] {
         auto p = envelope(68);
         p.mutable_im_user_info_from_imid_req()->set_imid(4242);
         return p;
       }},
      {"queryImBuddyConfirmationPolicy", [&] { wrapper->queryImBuddyConfirmationPolicy(user(77)); },
       [] {
         auto p = envelope(189);
         p.mutable_im_buddy_verify_req()->set_uid(77);
         return p;
       }},
      {"enableImPush YES", [&] { wrapper->enableImPush(true); },
       [] {
         auto p = envelope(213);
         p.mutable_update_ignore_push_req()->set_push_type(KvProtos::PUSH_TYPE_IM);
         // The method says enable while the wire field says ignore, so the flag is inverted: true
         // goes out as false.
         p.mutable_update_ignore_push_req()->set_ignore(false);
         return p;
       }},
      {"enableImPush NO", [&] { wrapper->enableImPush(false); },
       [] {
         auto p = envelope(213);
         p.mutable_update_ignore_push_req()->set_push_type(KvProtos::PUSH_TYPE_IM);
         p.mutable_update_ignore_push_req()->set_ignore(true);
         return p;
       }},
      {"markImOfflineMessagesReceived", [&] { wrapper->markImOfflineMessagesReceived(7001); },
       [] {
         auto p = envelope(67);
         p.mutable_im_offline_msg_ack()->set_request_id(7001);
         return p;
       }},
      {"removeImBuddy", [&] { wrapper->removeImBuddy(user(8)); },
       [] {
         auto p = envelope(91);
         p.mutable_im_remove_buddy_req()->set_uid(8);
         return p;
       }},
      {"moveUserToBlackList", [&] { wrapper->moveUserToBlackList(user(9)); },
       [] {
         auto p = envelope(108);
         p.mutable_im_move_to_black_req()->set_uid(9);
         return p;
       }},
      {"removeAlbum", [&] { wrapper->removeAlbum(-3); },
       [] {
         auto p = envelope(180);
         // A negative id goes out unchanged; it is neither refused nor made positive.
         p.mutable_friend_remove_my_picture_req()->set_picture_id(-3);
         return p;
       }},
      {"updateMyPortrait", [&] { wrapper->updateMyPortrait(std::string("http://p/1.jpg")); },
       [] {
         auto p = envelope(186);
         p.mutable_im_update_my_portrait1x1_req()->set_portrait_url("http://p/1.jpg");
         return p;
       }},
      {"updateMyPortrait nil", [&] { wrapper->updateMyPortrait(std::nullopt); },
       [] {
         auto p = envelope(186);
         // A missing portrait is sent as an empty URL; the request is not skipped.
         p.mutable_im_update_my_portrait1x1_req()->set_portrait_url("");
         return p;
       }},
      {"queryOtherClientsOnlineStatus", [&] { wrapper->queryOtherClientsOnlineStatus(); },
       [] {
         auto p = envelope(230);
         p.mutable_get_online_status_req();
         return p;
       }},
      {"kickOtherClient", [&] { wrapper->kickOtherClient(3); },
       [] {
         auto p = envelope(232);
         p.mutable_kick_some_client_req()->set_client_type(3);
         return p;
       }},
      {"sendImMsgSyncRead", [&] { wrapper->sendImMsgSyncRead(message(1700000001, 55)); },
       [] {
         auto p = envelope(315);
         auto* s = p.mutable_im_msg_sync_read();
         s->set_peer_uid(55);
         s->set_msg_id(1700000001);
         // The caller gives only the message: peer and id are taken from it, and the wrapper adds
         // the client type.
         s->set_client_type(KvProtos::ImMsgSyncRead::CLIENT_TYPE_THIS);
         return p;
       }},
      {"setImHideState YES", [&] { wrapper->setImHideState(true); },
       [] {
         auto p = envelope(149);
         p.mutable_im_set_my_state_req()->set_state_detail(KvProtos::USER_STATE_DETAIL_HIDDEN);
         return p;
       }},
      {"setImHideState NO", [&] { wrapper->setImHideState(false); },
       [] {
         auto p = envelope(149);
         // Switching hiding off still sends the request, but with no state detail; only true sets
         // USER_STATE_DETAIL_HIDDEN.
         p.mutable_im_set_my_state_req();
         return p;
       }},
      {"notifyImStatus 0", [&] { wrapper->notifyImStatus(0); },
       [] {
         auto p = envelope(334);
         p.mutable_notify_online_status_req()->set_state(KvProtos::USER_STATE_DETAIL_ONLINE);
         return p;
       }},
      {"notifyImStatus 2", [&] { wrapper->notifyImStatus(2); },
       [] {
         auto p = envelope(334);
         // The caller's numbers are translated: 0 gives ONLINE and 2 gives OFFLINE. Values such as
         // 6 and -1 are refused, as the next test shows.
         p.mutable_notify_online_status_req()->set_state(KvProtos::USER_STATE_DETAIL_OFFLINE);
         return p;
       }},
      {"setImGenericStore", [&] { wrapper->setImGenericStore("气泡3", 1); },
       [] {
         auto p = envelope(344);
         p.mutable_im_set_generic_store_req()->set_type(1);
         p.mutable_im_set_generic_store_req()->set_data("气泡3");
         return p;
       }},
  };
  for (const auto& c : cases) expectSends(c.name, c.action, {c.expected()});
}

// An empty expected list means that the marker alone arrives. Both ways of lacking a uid occur: a
// null user and a user whose uid is nullopt.
TEST_F(ImWrapperRequestsTest, RequestsWithoutAUidOrWithAnInvalidStateSendNothing) {
  expectSends("notifyImStatus 6", [&] { wrapper->notifyImStatus(6); }, {});
  expectSends("notifyImStatus -1", [&] { wrapper->notifyImStatus(-1); }, {});
  expectSends("addImBuddy", [&] { wrapper->addImBuddy(user(std::nullopt), "hi", std::nullopt); }, {});
  expectSends("confirm", [&] { wrapper->confirmImBuddyRequest(nullptr, "ok", std::nullopt, false, true); },
              {});
  expectSends("remove", [&] { wrapper->removeImBuddy(user(std::nullopt)); }, {});
  expectSends("black", [&] { wrapper->moveUserToBlackList(nullptr); }, {});
  // Checked after all the calls, as the log still holds the lines of the earlier ones. Each kind
  // of buddy request has its own wording.
  EXPECT_TRUE(log->contains("Failed to add buddy due to no uid specified"));
  EXPECT_TRUE(log->contains("Failed to confirm the buddy request due to no uid specified"));
  EXPECT_TRUE(log->contains("Failed to remove buddy due to no uid specified"));
  EXPECT_TRUE(log->contains("Failed to move user to black list due to no uid specified"));
}

TEST_F(ImWrapperRequestsTest, ReceiptsNameTheValidMessagesWithTheirFlags) {
  // Only the first and the last are usable: the second lacks the peer and the third the id, and a
  // receipt entry needs both. The flag is optional, so message 8 is named without one.
  const ImMessageList list = {message(5, 7, 1u), message(6, std::nullopt), message(std::nullopt, 7),
                              message(8, 7)};
  KvProto received = envelope(63);
  auto* a = received.mutable_im_msg_received_ack()->add_ids();
  a->set_msg_id(5), a->set_peer_uid(7), a->set_msg_flag(1);
  auto* b = received.mutable_im_msg_received_ack()->add_ids();
  b->set_msg_id(8), b->set_peer_uid(7);
  // The read receipt names the same ids as the received one, under its own type and body.
  KvProto read = envelope(64);
  *read.mutable_im_msg_local_read()->mutable_ids() = received.im_msg_received_ack().ids();
  expectSends("received", [&] { wrapper->markImMessagesReceived(list); }, {received});
  expectSends("read", [&] { wrapper->markImMessagesRead(list); }, {read});
  // When the filter leaves nothing, no envelope goes out at all; an empty receipt would fail here.
  expectSends("received, none valid", [&] { wrapper->markImMessagesReceived({message(1, std::nullopt)}); },
              {});
  expectSends("read, empty", [&] { wrapper->markImMessagesRead({}); }, {});
  // The wire bytes of a one-message receipt with a flag.
  const auto got = sentBy([&] { wrapper->markImMessagesReceived({message(5, 7, 1u)}); });
  ASSERT_EQ(got.size(), 1u);
  // A literal checks the encoding itself. The other comparisons build both sides with the same
  // generated classes, so a changed field number would alter both and go unseen.
  EXPECT_EQ(hex(got[0].SerializeAsString()), "083f8204080a06080510071801");
}

TEST_F(ImWrapperRequestsTest, MessagesGoInOneRequestOfTheirKind) {
  // Peer 20 and the send time in whole seconds are fixed and match the messages built below. The
  // kind is the request's type: 1 for ordinary messages, 2 for own requests.
  auto expected = [](int kind, std::vector<std::pair<uint32_t, std::string>> msgs) {
    KvProto p = envelope(60);
    auto* req = p.mutable_im_msg_send_req();
    for (const auto& [id, text] : msgs) {
      auto* m = req->add_msgs();
      m->mutable_identifier()->set_msg_id(id);
      m->mutable_identifier()->set_peer_uid(20);
      m->set_send_time(1700000000);
      m->set_text(text);
    }
    req->set_type(static_cast<KvProtos::ImMsgSendReq::Type>(kind));
    return p;
  };
  // Starts as false, so the true checked after the first send must come from the wrapper.
  bool answer = false;
  expectSends("one text", [&] { answer = wrapper->sendImMessages({outgoing(1, 20, "hi")}); },
              {expected(1, {{1, "hi"}})});
  EXPECT_TRUE(answer);
  // A message without a text is still valid and goes out with an empty one.
  expectSends("no text", [&] { wrapper->sendImMessages({outgoing(2, 20, std::nullopt)}); },
              {expected(1, {{2, ""}})});
  expectSends("own request",
              [&] { wrapper->sendImMessages({outgoing(3, 20, "x", ImMessageTypeChatOwnRequest)}); },
              {expected(2, {{3, "x"}})});
  // A mixed list sends the ordinary request only.
  expectSends(
      "mixed",
      [&] {
        // Message 4, the own request, is left out altogether and not sent in a second envelope of
        // kind 2; only message 5 goes out.
        wrapper->sendImMessages({outgoing(4, 20, "a", ImMessageTypeChatOwnRequest), outgoing(5, 20, "b")});
      },
      {expected(1, {{5, "b"}})});
  auto incoming = outgoing(6, 20, "in");
  incoming->setMsgDirection(ImMessageDirectionIncoming);
  expectSends("invalid only",
              [&] {
                // Message 6 fails by its direction; message 7 has neither peer nor direction. With
                // no message left nothing is sent, and answer, still true from the first send,
                // must turn false.
                answer = wrapper->sendImMessages({incoming, message(7, std::nullopt)});
              },
              {});
  EXPECT_FALSE(answer);
  // The incoming direction is logged as -1, and absent fields as (null).
  EXPECT_TRUE(log->contains("Invalid ImMessage detected, msgId:6, peerId:20, msgDirection:-1"));
  EXPECT_TRUE(log->contains("Invalid ImMessage detected, msgId:7, peerId:(null), msgDirection:(null)"));

  // This has to come last: expectSends needs a live link for its marker, so from here on only the
  // return value can be checked.
  link->disconnect();
  EXPECT_FALSE(wrapper->sendImMessages({outgoing(8, 20, "lost")}));
}

TEST_F(ImWrapperRequestsTest, BuddyRequestsCarryTheSourceMarker) {
  KvProto withPhone = envelope(75);
  auto* a = withPhone.mutable_im_add_buddy_req();
  // With a phone number the group id is 2147483647; without one it is 1, as in the plain request
  // below. The number field is 2 in both. The control byte at the end of the message goes out
  // unaltered.
  a->set_uid(30), a->set_verification_msg("hi\x01"), a->set_number(2), a->set_group_id(2147483647);
  a->set_remark("pal"), a->set_phone("13800000000");
  expectSends("with phone", [&] { wrapper->addImBuddy(user(30, "pal"), "hi\x01", "13800000000"); },
              {withPhone});
  KvProto plain = envelope(75);
  plain.mutable_im_add_buddy_req()->set_uid(31);
  plain.mutable_im_add_buddy_req()->set_number(2);
  plain.mutable_im_add_buddy_req()->set_group_id(1);
  expectSends("plain", [&] { wrapper->addImBuddy(user(31), std::nullopt, std::nullopt); }, {plain});

  KvProto confirm = envelope(78);
  auto* c = confirm.mutable_im_add_buddy_response_ack();
  c->set_uid(32), c->set_accepted(true), c->set_response_msg("ok"), c->set_invitation_code("code");
  // With both flags of the call true, the answer is accepted and carries the same group id as a
  // request with a phone number.
  c->set_group_id(2147483647), c->set_remark("r");
  expectSends("confirm", [&] { wrapper->confirmImBuddyRequest(user(32, "r"), "ok", "code", true, true); },
              {confirm});
  // Empty reply, code and remark are left out of the envelope, unlike the missing portrait URL,
  // which is sent as an empty string. With both flags false, accepted is false and the group id is
  // 1.
  KvProto reject = envelope(78);
  reject.mutable_im_add_buddy_response_ack()->set_uid(33);
  reject.mutable_im_add_buddy_response_ack()->set_accepted(false);
  reject.mutable_im_add_buddy_response_ack()->set_group_id(1);
  expectSends("reject, empty texts",
              [&] { wrapper->confirmImBuddyRequest(user(33, ""), "", "", false, false); }, {reject});
}

TEST_F(ImWrapperRequestsTest, ProfileAndPolicyUpdates) {
  auto info = std::make_shared<UserInfo>();
  info->setUid(40);
  info->setNickName("neo");
  info->setGender(1);
  info->setSignature("sig");
  info->setBirthday(platform::DateFormatter("yyyy-MM-dd").dateFromString("1990-03-05"));
  info->setProvince(44);
  info->setSelfIntro("me");
  // Holds just the fields set above, so anything the wrapper added for an unset one would show as
  // a difference.
  KvProto profile = envelope(89);
  auto* d = profile.mutable_update_my_info_req()->mutable_detail();
  d->mutable_im_user_info()->mutable_user_info()->set_uid(40);
  d->mutable_im_user_info()->mutable_user_info()->set_nick_name("neo");
  d->mutable_im_user_info()->mutable_user_info()->set_gender(KvProtos::GENDER_MALE);
  d->mutable_im_user_info()->set_signature("sig");
  // The date goes out as eight digits, year first: 1990-03-05 becomes 19900305.
  d->set_birthday("19900305");
  d->set_province(44);
  d->set_self_intro("me");
  expectSends("profile", [&] { wrapper->updateMyInfo(info); }, {profile});

  // Fills in every detail whatever the kind, so a field missing from the envelope is the wrapper's
  // choice and not a gap in the input.
  auto policyOf = [](std::optional<int32_t> type) {
    auto p = std::make_shared<ImBuddyConfirmationPolicy>();
    p->setType(type);
    p->setMinimalExperience(12);
    p->setQuestion("q?");
    p->setAnswer("a");
    p->setConfirmEvenAnswerCorrect(true);
    return p;
  };
  // The two flags say which details the envelope may carry; the values repeat those of policyOf.
  auto expected = [](int kind, bool experience, bool question) {
    KvProto p = envelope(193);
    auto* v = p.mutable_im_update_my_buddy_verify_req()->mutable_policy();
    v->set_type(static_cast<KvProtos::BuddyVerifyType>(kind));
    if (experience) v->set_minimal_experience(12);
    if (question) v->set_question("q?"), v->set_answer("a"), v->set_confirm_even_answer_correct(true);
    return p;
  };
  // An absent kind and the unknown kind 9 are both sent as 0 without details. The update is not
  // dropped, and the log lines checked at the end tell the two cases apart.
  expectSends("kind nil", [&] { wrapper->updateMyConfirmationPolicy(policyOf(std::nullopt)); },
              {expected(0, false, false)});
  expectSends("kind 9", [&] { wrapper->updateMyConfirmationPolicy(policyOf(9)); },
              {expected(0, false, false)});
  expectSends("kind 1", [&] { wrapper->updateMyConfirmationPolicy(policyOf(1)); },
              {expected(1, false, false)});
  expectSends("kind 2", [&] { wrapper->updateMyConfirmationPolicy(policyOf(2)); },
              {expected(2, false, false)});
  // Of the kinds tried here, 3 alone carries the minimal experience, and 4 alone the question, the
  // answer and the confirmation flag.
  expectSends("kind 3", [&] { wrapper->updateMyConfirmationPolicy(policyOf(3)); },
              {expected(3, true, false)});
  expectSends("kind 4", [&] { wrapper->updateMyConfirmationPolicy(policyOf(4)); },
              {expected(4, false, true)});
  EXPECT_TRUE(log->contains("Invalid buddy verify type is null."));
  EXPECT_TRUE(log->contains("Invalid buddy verify type: 9"));
}

}  // namespace
