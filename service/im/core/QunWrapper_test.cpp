// The group wrapper: every request as the front end receives it, and every answer and notice turned into
// records and one report, with the answers the wrapper sends on its own before it reports.
#include "service/im/core/QunWrapper.h"

#include <gtest/gtest.h>

#include "platform/core/Clock.h"
#include "testing/support/service/im/core/QunUserTestSupport.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/service/link/LinkTestSupport.h"

namespace {

using KvProtos::KvProto;
using Strings = std::vector<std::string>;

KvProto envelope(int type) {
  KvProto p;
  p.set_type(static_cast<KvProto::Type>(type));
  return p;
}

KvProtos::ImForumReceivedMsg forumMsg(const std::string& text, uint32_t sender, uint32_t time, uint64_t id) {
  KvProtos::ImForumReceivedMsg m;
  m.set_text(text);
  m.set_sender_uid(sender);
  m.set_sender_name("s" + std::to_string(sender));
  m.set_send_time(time);
  m.set_msg_id(id);
  return m;
}

class QunWrapperTest : public linktest::LinkPeerTest {
 protected:
  void SetUp() override {
    LinkPeerTest::SetUp();
    ASSERT_TRUE(connectLink());
    wrapper = std::make_unique<QunWrapper>(link, &recorder);
  }
  void TearDown() override {
    wrapper.reset();
    LinkPeerTest::TearDown();
  }

  // Offers `p` to the wrapper; answers what it answered and, through `sent`, what it wrote meanwhile.
  bool offer(const KvProto& p, std::vector<KvProto>* sent = nullptr) {
    bool taken = false;
    auto got =
        envelopesSentBy([&] { taken = wrapper->handleProtocol(ProxyProtocol::protocolWithKvProto(p)); });
    if (sent) *sent = got;
    return taken;
  }

  quntest::QunRecorder recorder;
  std::unique_ptr<QunWrapper> wrapper;
};

TEST_F(QunWrapperTest, EachRequestIsOneEnvelopeOfItsType) {
  auto message = std::make_shared<QunMessage>();
  message->setQunId(5001);
  message->setText("hi [img]x[/img]");
  message->setMsgId(0x1'0000'0007ull);  // written as its low 32 bits
  message->setSenderName("demo");
  message->setRetryCount(2);
  struct Case {
    const char* name;
    std::function<bool()> action;
    std::function<void(KvProto&)> fill;
    int type;
  };
  const uint32_t now = static_cast<uint32_t>(platform::Clock::current().nowSeconds());
  const std::vector<Case> cases = {
      {"window", [&] { return wrapper->setConversationIsOpen(5001, true); },
       [](KvProto& p) {
         p.mutable_update_forum_chat_window_state_req()->set_is_open(true);
         p.mutable_update_forum_chat_window_state_req()->set_forum_id(5001);
       },
       253},
      {"auto receive", [&] { return wrapper->setAutoReceive(false, 5002); },
       [](KvProto& p) {
         p.mutable_save_forum_display_mode_req()->set_auto_receive(false);
         p.mutable_save_forum_display_mode_req()->set_forum_id(5002);
       },
       255},
      {"modes", [&] { return wrapper->queryAutoReceiveMode(); },
       [](KvProto& p) { p.mutable_get_forum_display_mode_req(); }, 257},
      {"message", [&] { return wrapper->sendMessage(message); },
       [](KvProto& p) {
         auto* r = p.mutable_im_forum_msg_send_req();
         r->set_forum_id(5001);
         r->set_text("hi [img]x[/img]");
         r->set_msg_id(7);
         r->set_sender_name("demo");
         r->set_retry_count(2);
       },
       259},
      {"received ack", [&] { return wrapper->sendMsgReceivedAck(5001, 44); },
       [now](KvProto& p) {
         auto* a = p.mutable_im_forum_msg_received_ack();
         a->set_forum_id(5001);
         a->set_seq(44);
         a->set_time(now);
       },
       262},
      {"add ack", [&] { return wrapper->sendAddQunAck(5001, 10002, true); },
       [](KvProto& p) {
         auto* a = p.mutable_im_forum_add_forum_ack();
         a->set_forum_id(5001);
         a->set_requestor_uid(10002);
         a->set_approved(true);
       },
       267},
      {"unread", [&] { return wrapper->queryUnreadMsg(5001); },
       [](KvProto& p) { p.mutable_im_forum_get_unread_msg_req()->set_forum_id(5001); }, 273},
      {"properties", [&] { return wrapper->queryQunProperties(); },
       [](KvProto& p) { p.mutable_im_get_forum_property_req(); }, 275},
      {"unread receipt", [&] { return wrapper->sendImForumGetUnreadMsgAckRes(5001, 1700000003, 3); },
       [](KvProto& p) {
         auto* r = p.mutable_im_forum_get_unread_msg_ack_res();
         r->set_forum_id(5001);
         r->set_count(3);
         r->set_send_time(1700000003);
       },
       281},
      {"sync read", [&] { return wrapper->syncReadStatus(5001, 12); },
       [](KvProto& p) {
         p.mutable_im_forum_msg_sync_read()->set_forum_id(5001);
         p.mutable_im_forum_msg_sync_read()->set_total_count(12);
       },
       317},
      {"search", [&] { return wrapper->queryQunById(880001); },
       [](KvProto& p) { p.mutable_search_forum_by_id_req()->set_forum_number(880001); }, 326},
      {"join", [&] { return wrapper->joinQun(5002, ""); },
       [](KvProto& p) {
         p.mutable_join_forum_req()->set_forum_id(5002);
         p.mutable_join_forum_req()->set_auth_msg("");
       },
       328},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool written = false;
    const auto got = envelopesSentBy([&] { written = c.action(); });
    EXPECT_TRUE(written);
    KvProto expected = envelope(c.type);
    c.fill(expected);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].SerializeAsString(), expected.SerializeAsString());
    // The unused field 5 of a group message is never written.
    if (c.type == 259) {
      EXPECT_FALSE(got[0].im_forum_msg_send_req().has_spare());
    }
  }
}

TEST_F(QunWrapperTest, RequestsWhileTheLinkIsDownAnswerNo) {
  link->disconnect();
  EXPECT_FALSE(wrapper->queryUnreadMsg(5001));
  EXPECT_FALSE(wrapper->joinQun(5001, "let me in"));
}

TEST_F(QunWrapperTest, AnswersAndNoticesBecomeOneReportEach) {
  struct Case {
    int type;
    std::function<void(KvProto&)> fill;
    Strings lines;
  };
  const std::vector<Case> cases = {
      {53,
       [](KvProto& p) {
         auto* n = p.mutable_im_forum_add_request_notify();
         n->set_forum_id(5001);
         n->set_requestor_uid(10002);
         n->set_reject(true);
       },
       {"addnotify 5001 10002 YES"}},
      {208,
       [](KvProto& p) {
         auto* n = p.mutable_im_forum_banned_notify();
         n->set_result(KvProtos::ImForumBannedNotify::RESULT_MUTE_LIFTED);
         n->set_forum_id(5001);
         n->set_operator_uid(10003);
       },
       {"banned 1 5001 10003"}},
      {252,
       [](KvProto& p) {
         auto* f = p.mutable_forum_info_notify()->add_forums();
         f->set_forum_id(5001);
         f->set_name("fans");
         f->set_parent_forum_id(9);
         p.mutable_forum_info_notify()->add_forums()->set_forum_id(5002);
         p.mutable_forum_info_notify()->mutable_forums(1)->set_name("b");
       },
       {"info [5001 name='fans' parent=9; 5002 name='b' parent=0]"}},
      {252, [](KvProto& p) { p.mutable_forum_info_notify(); }, {"info []"}},
      {254,
       [](KvProto& p) {
         p.mutable_update_forum_chat_window_state_ack()->set_result(
             KvProtos::UpdateForumChatWindowStateAck::RESULT_VALUE_2);
         p.mutable_update_forum_chat_window_state_ack()->set_forum_id(5001);
       },
       {"window 5001 2"}},
      {256,
       [](KvProto& p) {
         auto* a = p.mutable_save_forum_display_mode_ack();
         a->set_result(KvProtos::SaveForumDisplayModeAck::RESULT_VALUE_1);
         a->set_forum_id(5001);
         a->set_auto_receive(true);
       },
       {"autochanged 5001 auto=1"}},
      // Flags shorter than ids: pairs as far as both reach.
      {258,
       [](KvProto& p) {
         auto* a = p.mutable_get_forum_display_mode_ack();
         a->set_result(KvProtos::GetForumDisplayModeAck::RESULT_SUCCESS);
         for (uint32_t id : {5001u, 5002u, 5003u}) a->add_forum_ids(id);
         a->add_auto_receives(false);
         a->add_auto_receives(true);
       },
       {"automodes [5001=0; 5002=1]"}},
      {258,
       [](KvProto& p) {
         p.mutable_get_forum_display_mode_ack()->set_result(
             KvProtos::GetForumDisplayModeAck::RESULT_FAILURE_1);
       },
       {}},
      {260,
       [](KvProto& p) {
         auto* a = p.mutable_im_forum_msg_send_ack();
         a->set_result(KvProtos::ImForumMsgSendAck::RESULT_SENDER_MUTED);
         a->set_forum_id(5001);
         a->set_msg_id(77);
         a->set_send_time(1700000000);
       },
       {"sendresult 3 5001 77 1700000000"}},
      {263,
       [](KvProto& p) {
         p.mutable_im_forum_unread_msg_count_notify()->set_forum_id(5001);
         p.mutable_im_forum_unread_msg_count_notify()->set_unread_count(4);
       },
       {"unread 5001 4 0"}},
      {264,
       [](KvProto& p) {
         p.mutable_im_forum_kickout_notify()->set_forum_id(5001);
         p.mutable_im_forum_kickout_notify()->set_operator_uid(10003);
       },
       {"kicked 5001 10003"}},
      {266,
       [](KvProto& p) {
         auto* r = p.mutable_im_forum_add_forum_req();
         r->set_forum_id(5002);
         r->set_requestor_uid(10001);
         r->set_auth_msg("me please");
       },
       {"add 5002 10001 'me please'"}},
      {268,
       [](KvProto& p) {
         auto* r = p.mutable_im_forum_add_forum_ack_res();
         r->set_result(KvProtos::ImForumAddForumAckRes::RESULT_DONE);
         r->set_forum_id(5002);
         r->set_requestor_uid(10001);
       },
       {"processed 10001 5002"}},
      {268,
       [](KvProto& p) {
         p.mutable_im_forum_add_forum_ack_res()->set_result(
             KvProtos::ImForumAddForumAckRes::RESULT_FAILURE_2);
       },
       {}},
      {271,
       [](KvProto& p) { p.mutable_im_reject_add_forum_notify()->set_forum_id(5002); },
       {"rejected 5002 nil"}},
      {272, [](KvProto& p) { p.mutable_im_forum_delete_notify()->set_forum_id(5002); }, {"deleted 5002"}},
      {274,
       [](KvProto& p) {
         p.mutable_im_forum_get_unread_msg_ack()->set_result(
             KvProtos::ImForumGetUnreadMsgAck::RESULT_FAILURE_1);
         *p.mutable_im_forum_get_unread_msg_ack()->add_msgs() = forumMsg("x", 1, 2, 3);
       },
       {}},
      // Entries with neither icon nor number are left out; none left reports nothing.
      {276,
       [](KvProto& p) {
         auto* a = p.mutable_im_get_forum_property_ack();
         a->set_result(KvProtos::ImGetForumPropertyAck::RESULT_SUCCESS);
         a->add_properties()->set_forum_id(5001);
         auto* q = a->add_properties();
         q->set_forum_id(5002);
         q->set_forum_number(880002);
         auto* r = a->add_properties();
         r->set_forum_id(5003);
         r->set_icon_url("http://icon");
       },
       {"properties [5002 880002 ''; 5003 0 'http://icon']"}},
      {276,
       [](KvProto& p) {
         p.mutable_im_get_forum_property_ack()->set_result(KvProtos::ImGetForumPropertyAck::RESULT_SUCCESS);
         p.mutable_im_get_forum_property_ack()->add_properties()->set_forum_id(5001);
       },
       {}},
      {276,
       [](KvProto& p) {
         p.mutable_im_get_forum_property_ack()->set_result(KvProtos::ImGetForumPropertyAck::RESULT_FAILURE_2);
       },
       {}},
      {277,
       [](KvProto& p) { p.mutable_im_forum_tail_notify()->set_tail("-- sent from Kivo"); },
       {"tail '-- sent from Kivo'"}},
      {277, [](KvProto& p) { p.mutable_im_forum_tail_notify()->set_tail(""); }, {}},
      {277, [](KvProto& p) { p.mutable_im_forum_tail_notify(); }, {}},
      // Names shorter than ids: pairs as far as both reach.
      {278,
       [](KvProto& p) {
         auto* n = p.mutable_im_forum_card_nick_notify();
         n->add_forum_ids(5001);
         n->add_forum_ids(5002);
         n->add_nicks("me");
       },
       {"nicks [5001='me']"}},
      {316,
       [](KvProto& p) {
         p.mutable_im_forum_sync_read_notify()->add_forum_ids(5001);
         p.mutable_im_forum_sync_read_notify()->add_forum_ids(5002);
       },
       {"syncread [5001; 5002]"}},
      {316, [](KvProto& p) { p.mutable_im_forum_sync_read_notify(); }, {}},
      {327,
       [](KvProto& p) {
         auto* a = p.mutable_search_forum_by_id_ack();
         a->set_forum_number(880002);
         a->set_forum_id(5002);
         a->set_name("corner");
         a->set_creator_name("bob");
         a->set_auth_mode(KvProtos::SearchForumByIdAck::AUTH_MODE_APPROVAL);
       },
       {"search 5002 name='corner' num=880002 creator='bob' auth=1"}},
      {329,
       [](KvProto& p) {
         p.mutable_join_forum_ack()->set_result(KvProtos::JoinForumAck::RESULT_REFUSED);
         p.mutable_join_forum_ack()->set_forum_id(5002);
       },
       {"join 2 5002"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    recorder.lines.clear();
    KvProto p = envelope(c.type);
    c.fill(p);
    std::vector<KvProto> sent;
    EXPECT_TRUE(offer(p, &sent));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(recorder.lines.all(), c.lines);
  }
}

TEST_F(QunWrapperTest, FailureAnswersLogTheirLines) {
  kivotest::LogCapture capture;
  for (auto [type, line] : {std::pair{258, "get qun display mode failed with result:1"},
                            std::pair{268, "Receive IM_FORUM_ADD_FORUM_ACK_RES failed with result:2"},
                            std::pair{276, "Receive qun property error:1"}}) {
    KvProto p = envelope(type);
    if (type == 258)
      p.mutable_get_forum_display_mode_ack()->set_result(KvProtos::GetForumDisplayModeAck::RESULT_FAILURE_1);
    if (type == 268)
      p.mutable_im_forum_add_forum_ack_res()->set_result(KvProtos::ImForumAddForumAckRes::RESULT_FAILURE_2);
    if (type == 276)
      p.mutable_im_get_forum_property_ack()->set_result(KvProtos::ImGetForumPropertyAck::RESULT_FAILURE_1);
    EXPECT_TRUE(wrapper->handleProtocol(ProxyProtocol::protocolWithKvProto(p)));
    EXPECT_TRUE(capture.contains(line)) << line;
  }
}

TEST_F(QunWrapperTest, APushedMessageIsAcknowledgedBeforeItIsReportedEvenWhenDropped) {
  const uint32_t now = static_cast<uint32_t>(platform::Clock::current().nowSeconds());
  // Writes a marker (type 9) when the message is reported, so the wire shows what came first.
  struct Probe : quntest::QunRecorder {
    std::shared_ptr<ProtoLink> link;
    void onQunMessagesReceived(const QunMessageList& l) override {
      link->writeProto(ProxyProtocol::protocolWithKvProto(envelope(9)));
      QunRecorder::onQunMessagesReceived(l);
    }
  } probe;
  probe.link = link;
  wrapper->setDelegate(&probe);
  struct Case {
    std::string text;
    uint32_t sender;
    Strings lines;
  };
  for (const auto& c : std::vector<Case>{{"hello [zqimg]http://p/1.jpg[/zqimg]",
                                          10002,
                                          {"messages [5001/900000001/10002/'s10002'/1700000000/100:'hello "
                                           "[zqimg]http://p/1.jpg[/zqimg]' att=1]"}},
                                         {"", 10002, {}},
                                         {"from nobody", 0, {}}}) {
    SCOPED_TRACE(c.text);
    probe.lines.clear();
    KvProto p = envelope(261);
    auto* r = p.mutable_im_forum_msg_received_req();
    r->set_forum_id(5001);
    r->set_seq(42);
    *r->mutable_msg() = forumMsg(c.text, c.sender, 1700000000, 900000001);
    std::vector<KvProto> sent;
    EXPECT_TRUE(offer(p, &sent));
    ASSERT_EQ(sent.size(), 1u + c.lines.size());
    EXPECT_EQ(sent[0].type(), 262);
    EXPECT_EQ(sent[0].im_forum_msg_received_ack().forum_id(), 5001u);
    EXPECT_EQ(sent[0].im_forum_msg_received_ack().seq(), 42u);
    EXPECT_EQ(sent[0].im_forum_msg_received_ack().time(), now);
    EXPECT_EQ(probe.lines.all(), c.lines);
  }
}

TEST_F(QunWrapperTest, FetchedMessagesAreReceiptedWithCountAndLastSendTimeBeforeTheReport) {
  KvProto p = envelope(274);
  auto* a = p.mutable_im_forum_get_unread_msg_ack();
  a->set_result(KvProtos::ImForumGetUnreadMsgAck::RESULT_SUCCESS);
  a->set_forum_id(5001);
  *a->add_msgs() = forumMsg("one", 10002, 1700000001, 11);
  *a->add_msgs() = forumMsg("two", 10003, 1700000002, 12);
  *a->add_msgs() = forumMsg("three", 10002, 1700000003, 13);
  std::vector<KvProto> sent;
  EXPECT_TRUE(offer(p, &sent));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type(), 281);
  EXPECT_EQ(sent[0].im_forum_get_unread_msg_ack_res().forum_id(), 5001u);
  EXPECT_EQ(sent[0].im_forum_get_unread_msg_ack_res().count(), 3u);
  EXPECT_EQ(sent[0].im_forum_get_unread_msg_ack_res().send_time(), 1700000003u);
  EXPECT_EQ(recorder.lines.all(), Strings{"messages [5001/11/10002/'s10002'/1700000001/100:'one' att=0; "
                                          "5001/12/10003/'s10003'/1700000002/100:'two' att=0; "
                                          "5001/13/10002/'s10002'/1700000003/100:'three' att=0]"});

  // None fetched: no receipt and no report.
  recorder.lines.clear();
  a->clear_msgs();
  EXPECT_TRUE(offer(p, &sent));
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(recorder.lines.all().empty());
}

TEST_F(QunWrapperTest, TheGroupListAsksForPropertiesThenModesBeforeItIsReported) {
  KvProto p = envelope(265);
  p.mutable_im_forum_id_notify()->add_forum_ids(5001);
  p.mutable_im_forum_id_notify()->add_forum_ids(5002);
  std::vector<KvProto> sent;
  EXPECT_TRUE(offer(p, &sent));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].type(), 275);
  EXPECT_EQ(sent[0].im_get_forum_property_req().forum_ids_size(), 0);
  EXPECT_EQ(sent[1].type(), 257);
  EXPECT_EQ(recorder.lines.all(), Strings{"ids [5001; 5002]"});

  recorder.lines.clear();
  KvProto approved = envelope(270);
  approved.mutable_im_new_forum_notify()->set_forum_id(5002);
  approved.mutable_im_new_forum_notify()->set_name("corner");
  EXPECT_TRUE(offer(approved, &sent));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type(), 275);
  EXPECT_EQ(recorder.lines.all(), Strings{"approved 5002 'corner'"});
}

TEST_F(QunWrapperTest, RequestTypesAndForeignTypesAreNotConsumed) {
  for (int type : {253, 255, 257, 259, 262, 267, 273, 275, 281, 317, 326, 328, 55, 214, 243, 280}) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(wrapper->handleProtocol(ProxyProtocol::protocolWithKvProto(envelope(type))));
  }
  EXPECT_TRUE(recorder.lines.all().empty());
}

TEST_F(QunWrapperTest, MissingMessagesReadAsTheirDefaults) {
  // Consumed, reported with default values.
  EXPECT_TRUE(wrapper->handleProtocol(ProxyProtocol::protocolWithKvProto(envelope(264))));
  EXPECT_TRUE(wrapper->handleProtocol(ProxyProtocol::protocolWithKvProto(envelope(327))));
  EXPECT_EQ(recorder.lines.all(), (Strings{"kicked 0 0", "search 0"}));
}

}  // namespace
