// The user-information wrapper: every request as the front end receives it (packed and unpacked lists,
// the fans query's nested social envelope), and every answer and notice turned into UserInfo records.
#include "service/im/core/UserInfoWrapper.h"

#include <gtest/gtest.h>

#include "kivo_soc.pb.h"
#include "platform/core/Clock.h"
#include "testing/support/service/im/core/QunUserTestSupport.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/service/link/LinkTestSupport.h"

namespace {

using KvProtos::KvProto;
using Strings = std::vector<std::string>;

// Sets nothing but the type, so a test can offer an envelope whose body is absent. The cast lets
// the tables use plain wire numbers instead of enum names.
KvProto envelope(int type) {
  KvProto p;
  p.set_type(static_cast<KvProto::Type>(type));
  return p;
}

// Two lower-case digits per byte, high half first, so 0xac gives "ac". The unsigned loop variable
// matters: with a signed char, a byte of 0x80 or more would shift to a negative index into the
// digits.
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += std::string{digits[c >> 4], digits[c & 15]};
  return out;
}

// The reverse of hex(): "08ac02" becomes the three bytes 08 ac 02. Empty text gives no bytes, a
// lone last digit is dropped, and stoi throws when a pair does not start with a hex digit.
std::string unhex(const std::string& text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
  return out;
}

// Protobuf's base-128 integer, low seven bits first, with the top bit set on each byte but the
// last. 300 gives 0x2c | 0x80 = 0xac, then 300 >> 7 = 2, so the bytes are ac 02. Zero skips the
// loop and still writes one byte.
void appendVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

// The serialised envelope of `type` whose field `field` holds the message bytes given in hex.
std::string envelopeWith(int type, int field, const std::string& messageHex) {
  // The type is serialised by the library and the message field is appended by hand behind it, so
  // the expected bytes do not come from the setters that the wrapper itself would use.
  KvProto head;
  head.set_type(static_cast<KvProto::Type>(type));
  std::string raw = head.SerializeAsString();
  const std::string message = unhex(messageHex);
  // A field tag is the field number shifted by three, plus wire type 2 for length-delimited data.
  // Field 55 gives 55 * 8 + 2 = 442, written as ba 03; the message length follows, then the
  // message.
  appendVarint(raw, (static_cast<uint64_t>(field) << 3) | 2);
  appendVarint(raw, message.size());
  raw += message;
  // Parsing and serialising again puts the hand-built bytes through the same serialiser as the
  // envelope they are compared with. The partial variants accept messages whose required fields
  // are unset. The check is an EXPECT because gtest's ASSERT macros need a function returning
  // void.
  KvProto parsed;
  EXPECT_TRUE(parsed.ParsePartialFromString(raw));
  return parsed.SerializePartialAsString();
}

// A social envelope wrapped in a transparent-data notice. The uid and fan count are filled in for
// social type 40 alone; another type, such as 37, travels with no body, and its uid and fans
// arguments are ignored.
KvProto fansAnswer(int socialType, uint32_t uid, uint32_t fans, int transmitType = 1) {
  KvSocProtos::KvSoc social;
  social.set_type(static_cast<KvSocProtos::KvSoc::Type>(socialType));
  if (socialType == 40) {
    social.mutable_fans_count_ack()->set_uid(uid);
    social.mutable_fans_count_ack()->set_fans_count(fans);
  }
  return linktest::transmitNotify(transmitType, social.SerializePartialAsString());
}

// Each test gets a connected link and a wrapper that reports to the recorder. Requests are
// observed as envelopes leaving the link, while answers skip the link and go straight into
// handleProtocol through offer().
class UserInfoWrapperTest : public linktest::LinkPeerTest {
 protected:
  void SetUp() override {
    LinkPeerTest::SetUp();
    // A failed connection is fatal here, so gtest skips the test body and no test uses the null
    // wrapper. TearDown still runs, and resetting a null pointer does no harm.
    ASSERT_TRUE(connectLink());
    wrapper = std::make_unique<UserInfoWrapper>(link, static_cast<UserInfoWrapperDelegate*>(&recorder));
  }
  void TearDown() override {
    // The wrapper goes first, while the base fixture is still up and the recorder it points to
    // still exists.
    wrapper.reset();
    LinkPeerTest::TearDown();
  }
  // Returns handleProtocol's own answer: true when the wrapper consumed the envelope, false when
  // it declined it.
  bool offer(const KvProto& p) { return wrapper->handleProtocol(ProxyProtocol::protocolWithKvProto(p)); }

  // Declared before the wrapper because the wrapper keeps a raw pointer to it: members are
  // destroyed in reverse order, so the recorder lives longer.
  quntest::UserRecorder recorder;
  std::unique_ptr<UserInfoWrapper> wrapper;
};

TEST_F(UserInfoWrapperTest, EachRequestWritesItsEnvelopeExactly) {
  // Expected bytes of the request message inside the envelope (hex), per request.
  struct Case {
    const char* name;
    std::function<void()> action;
    // Not looked at when the message is "-", which is why those rows can hold 0.
    int type;
    // An empty string differs from "-": the envelope is still sent, with a sub-message that has no
    // fields, as for a VIP query without ids.
    std::string message;  // hex of the sub-message; "-" for nothing sent
  };
  // In the expected bytes, 08 is field 1 as a varint, so ids 7 and 9 read 08 07 08 09. Zero is
  // treated differently per request: a detail query for uid 0 writes 08 00, while a ticket request
  // for imid 0 leaves the field out. An empty remark is also written, as 12 00, so clearing a
  // remark still reaches the front end.
  const std::vector<Case> cases = {
      {"info",
       [&] {
         EXPECT_TRUE(wrapper->queryUserInfo({7, 9}));
       },
       54, "08070809"},
      {"info empty", [&] { EXPECT_FALSE(wrapper->queryUserInfo({})); }, 0, "-"},
      {"remark",
       [&] {
         // Repeated ids are sent as given, not merged: 7 appears twice in the expected bytes.
         wrapper->queryUserRemark({7, 7});
       },
       58, "08070807"},
      {"remark empty", [&] { wrapper->queryUserRemark({}); }, 0, "-"},
      {"status", [&] { wrapper->queryUserStatus({300}); }, 171, "08ac02"},
      {"status empty", [&] { wrapper->queryUserStatus({}); }, 0, "-"},
      {"imid", [&] { wrapper->queryUserImid({1}); }, 84, "0801"},
      {"imid empty", [&] { wrapper->queryUserImid({}); }, 0, "-"},
      {"portrait", [&] { EXPECT_TRUE(wrapper->queryUserPortrait1x1({5})); }, 184, "08051000"},
      {"portrait empty", [&] { EXPECT_FALSE(wrapper->queryUserPortrait1x1({})); }, 0, "-"},
      {"detail", [&] { wrapper->queryUserDetail(0); }, 93, "0800"},
      {"album", [&] { wrapper->queryUserAlbum({3}); }, 178, "0803"},
      {"album empty", [&] { wrapper->queryUserAlbum({}); }, 0, "-"},
      {"logout",
       [&] {
         wrapper->queryUserLastLogoutTime({3, 4});
       },
       201, "08030804"},
      {"logout empty", [&] { wrapper->queryUserLastLogoutTime({}); }, 0, "-"},
      // Packed: one field of little-endian 32-bit ids; the empty list still sends the flag.
      {"channel",
       [&] {
         // The second id has four different bytes to show their order. The message reads 0a 08
         // (field 1, eight bytes), 01 00 00 00, 04 03 02 01, then 10 01 for the flag in field 2.
         wrapper->queryUserChannel({1, 0x01020304});
       },
       244,
       "0a08010000000403020110"
       "01"},
      {"channel empty", [&] { wrapper->queryUserChannel({}); }, 244, "1001"},
      {"flowers", [&] { wrapper->queryUserFlowers({2}); }, 143, "0a04020000001001"},
      {"flowers empty", [&] { wrapper->queryUserFlowers({}); }, 143, "1001"},
      // Unpacked: one fixed32 field per id.
      {"vip",
       [&] {
         // Here the tag 0d (field 1, wire type 5) is repeated before each four-byte id, unlike the
         // single length-prefixed field of the channel and flower queries.
         wrapper->queryUserVipInfo({1, 2});
       },
       135, "0d010000000d02000000"},
      {"vip none", [&] { wrapper->queryUserVipInfo({}); }, 135, ""},
      {"ticket 0", [&] { EXPECT_TRUE(wrapper->getTicket(0)); }, 145, ""},
      {"ticket 77", [&] { EXPECT_TRUE(wrapper->getTicket(77)); }, 145, "084d"},
      {"user tickets", [&] { EXPECT_TRUE(wrapper->getUserTickets({8})); }, 147, "0808"},
      {"user tickets empty", [&] { EXPECT_FALSE(wrapper->getUserTickets({})); }, 0, "-"},
      {"remark update", [&] { wrapper->updateRemark(5, "Al"); }, 87, "0a0608051202416c"},
      {"remark update empty", [&] { wrapper->updateRemark(5, ""); }, 87, "0a0408051200"},
      {"generic store",
       [&] {
         // The arguments are ids, sequence, type, but the wire order differs: 08 01 is the type,
         // 10 07 and 10 08 are the ids, and 18 05 is the sequence. Swapping the last two arguments
         // would change these bytes.
         wrapper->getImGenericStore({7, 8}, 5, 1);
       },
       346,
       "08011007100818"
       "05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = envelopesSentBy(c.action);
    if (c.message == "-") {
      EXPECT_TRUE(got.empty());
      continue;
    }
    // Fatal, because the lines below index the first envelope. It also fails if a request is split
    // over several envelopes.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(static_cast<int>(got[0].type()), c.type);
    // The message travels in the envelope field of its type.
    const int field = c.type == 143 ? 140 : c.type == 145 ? 142 : c.type == 147 ? 144 : c.type + 1;
    // For most types the field is the type plus one, so 54 travels in field 55; 143, 145 and 147
    // use the number three below their type. Comparing the whole envelope also catches any extra
    // field the wrapper might set.
    EXPECT_EQ(hex(got[0].SerializeAsString()), hex(envelopeWith(c.type, field, c.message)));
  }
}

TEST_F(UserInfoWrapperTest, TheFansQueryIsASocialEnvelopeInsideTransparentData) {
  // The uid has four different bytes so that the fixed32 order shows: it ends the data as 0d 0c 0b
  // 0a. The 0d just before those is the field tag, and the 05 before that is the length of the
  // nested message.
  const auto got = envelopesSentBy([&] { wrapper->queryUserFans(0x0A0B0C0D); });
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type(), 279);
  const auto& send = got[0].transmit_data_send();
  EXPECT_EQ(send.type(), KvProtos::TRANSMIT_TYPE_SOCIAL);
  EXPECT_FALSE(send.has_number());
  // Social type 39 (field 1 = 0x27), then field 40 (tag 0xc2 0x02) holding field 1 as fixed32.
  EXPECT_EQ(hex(send.data()), "0827c202050d0d0c0b0a");
}

TEST_F(UserInfoWrapperTest, AnEmptyTicketListLogsAndSendsNothing) {
  kivotest::LogCapture capture;
  EXPECT_FALSE(wrapper->getUserTickets({}));
  EXPECT_TRUE(capture.contains("ImWrapper::getUserTick no uids"));
}

TEST_F(UserInfoWrapperTest, AnswersBecomeUserRecords) {
  struct Case {
    int type;
    // Takes the envelope by reference so that a case can replace it whole, as the fans case does
    // with fansAnswer().
    std::function<void(KvProto&)> fill;
    // Empty when the envelope must be consumed without any delegate call.
    Strings lines;
  };
  const std::vector<Case> cases = {
      {55,
       [](KvProto& p) {
         auto* a = p.mutable_im_user_info_ack();
         a->set_result(KvProtos::ImUserInfoAck::RESULT_SUCCESS);
         // The imid sits beside user_info in each answered user, not inside it; adding 100 to the
         // uid keeps the two values apart in the expected line.
         for (uint32_t uid : {7u, 9u}) {
           auto* u = a->add_users();
           u->mutable_user_info()->set_uid(uid);
           u->mutable_user_info()->set_nick_name("n" + std::to_string(uid));
           u->set_imid(uid + 100);
         }
       },
       {"info [7 nick='n7' imid=107; 9 nick='n9' imid=109]"}},
      {55,
       [](KvProto& p) { p.mutable_im_user_info_ack()->set_result(KvProtos::ImUserInfoAck::RESULT_SUCCESS); },
       {}},
      {59,
       [](KvProto& p) {
         // Three states of a remark: absent for uid 1, empty for uid 2, set for uid 3. Just the
         // last one yields a record.
         auto* a = p.mutable_im_buddy_remark_ack();
         a->set_result(KvProtos::ImBuddyRemarkAck::RESULT_SUCCESS);
         a->add_remarks()->set_uid(1);
         a->add_remarks()->set_uid(2);
         a->mutable_remarks(1)->set_remark("");
         a->add_remarks()->set_uid(3);
         a->mutable_remarks(2)->set_remark("Bobby");
       },
       {"remark [3 remark='Bobby']"}},
      {59,
       [](KvProto& p) {
         // When the filter leaves no record, the delegate is not called at all, rather than called
         // with an empty list.
         p.mutable_im_buddy_remark_ack()->set_result(KvProtos::ImBuddyRemarkAck::RESULT_SUCCESS);
         p.mutable_im_buddy_remark_ack()->add_remarks()->set_uid(1);
         p.mutable_im_buddy_remark_ack()->mutable_remarks(0)->set_remark("");
       },
       {}},
      {85,
       [](KvProto& p) {
         p.mutable_im_user_imid_ack()->set_result(KvProtos::ImUserImidAck::RESULT_SUCCESS);
         auto* pair = p.mutable_im_user_imid_ack()->add_pairs();
         pair->set_uid(4);
         pair->set_imid(4004);
       },
       {"imid [4 imid=4004]"}},
      {88,
       [](KvProto& p) {
         // A failed remark update is still reported, because the delegate call carries the result
         // code; here it arrives as 3.
         p.mutable_im_update_remark_ack()->set_result(KvProtos::ImUpdateRemarkAck::RESULT_FAILURE_3);
         p.mutable_im_update_remark_ack()->set_uid(12);
       },
       {"remarkack 12 3"}},
      {94,
       [](KvProto& p) {
         auto* a = p.mutable_im_user_detail_ack();
         a->set_result(KvProtos::ImUserDetailAck::RESULT_SUCCESS);
         a->mutable_detail()->mutable_im_user_info()->mutable_user_info()->set_uid(6);
         a->mutable_detail()->set_birthday("19900102");
         a->mutable_detail()->set_area(86);
         a->mutable_detail()->set_self_intro("hi");
       },
       {"detail 6 birthday area=86 intro='hi'"}},
      {94,
       [](KvProto& p) {
         p.mutable_im_user_detail_ack()->set_result(KvProtos::ImUserDetailAck::RESULT_FAILURE_2);
       },
       {}},
      // Counts shorter than ids: pairs as far as both reach; an empty answer is still reported.
      {144,
       [](KvProto& p) {
         auto* a = p.mutable_user_flower_query_ack();
         a->add_uids(1);
         a->add_uids(2);
         a->add_counts(30);
       },
       {"flowers [1 flowers=30]"}},
      {144, [](KvProto& p) { p.mutable_user_flower_query_ack(); }, {"flowers []"}},
      {155,
       [](KvProto& p) {
         auto* v = p.mutable_im_vip_list()->add_vip_infos();
         v->set_uid(3);
         v->set_vip_grade(2);
         v->set_vip_type(1);
       },
       {"viplist [3 vip=2/1]"}},
      {155, [](KvProto& p) { p.mutable_im_vip_list(); }, {}},
      {156,
       [](KvProto& p) {
         // The type is left unset and reads as 0, hence 4/0 for grade and type.
         auto* v = p.mutable_im_user_vip_change_notify()->mutable_vip_info();
         v->set_uid(3);
         v->set_vip_grade(4);
       },
       {"vipchanged 3 vip=4/0"}},
      // The answer takes the detailed state; a record without a network reads 0.
      {172,
       [](KvProto& p) {
         // State 1 and detail 3 differ on purpose: the expected 3/2/0 shows that the detail won,
         // followed by the platform and the missing network.
         auto* s = p.mutable_im_user_status_ack()->add_statuses();
         s->set_uid(8);
         s->set_state(static_cast<KvProtos::ImUserState>(1));
         s->set_platform(KvProtos::UserStatus::PLATFROM_VALUE_2);
         s->set_state_detail(static_cast<KvProtos::UserStateDetail>(3));
       },
       {"status [8 status=3/2/0]"}},
      // The notice keeps the plain state.
      {173,
       [](KvProto& p) {
         // The same state and detail as in the answer above, yet the expected status is 1, so the
         // two handlers must not be merged without keeping this difference.
         auto* s = p.mutable_im_user_status_change()->mutable_status();
         s->set_uid(8);
         s->set_state(static_cast<KvProtos::ImUserState>(1));
         s->set_platform(KvProtos::UserStatus::PLATFROM_VALUE_2);
         s->set_network(KvProtos::UserStatus::NET_VALUE_4);
         s->set_state_detail(static_cast<KvProtos::UserStateDetail>(3));
       },
       {"status [8 status=1/2/4]"}},
      {179,
       [](KvProto& p) {
         // The failure result does not hold the pictures back: the album is reported all the same.
         // The negative id checks that picture ids keep their sign.
         auto* a = p.mutable_friend_user_pictures_ack();
         a->set_result(KvProtos::FriendUserPicturesAck::RESULT_FAILURE_1);
         auto* info = a->add_user_pictures();
         info->set_uid(2);
         info->add_pictures()->set_picture_id(-5);
         info->add_pictures()->set_picture_id(6);
       },
       {"album [2 album=[-5; 6]]"}},
      {185,
       [](KvProto& p) {
         // Uid 1 has no portrait address and gets no record; uid 2 is reported alone.
         auto* a = p.mutable_im_user_portrait1x1_ack();
         a->set_result(KvProtos::ImUserPortrait1x1Ack::RESULT_VALUE_0);
         a->add_portraits()->set_uid(1);
         a->add_portraits()->set_uid(2);
         a->mutable_portraits(1)->set_portrait_url("http://p/2");
       },
       {"portrait1x1 [2 portrait='http://p/2']"}},
      {185,
       [](KvProto& p) {
         p.mutable_im_user_portrait1x1_ack()->set_result(KvProtos::ImUserPortrait1x1Ack::RESULT_VALUE_0);
         p.mutable_im_user_portrait1x1_ack()->add_portraits()->set_uid(1);
       },
       {}},
      {202,
       [](KvProto& p) {
         // A log without a logout time is skipped, so uid 1 does not show up with a time of 0.
         auto* a = p.mutable_last_logout_query_ack();
         a->add_logs()->set_uid(1);
         a->add_logs()->set_uid(2);
         a->mutable_logs(1)->set_last_logout_time(1700000000);
       },
       {"logout [2 logout=1700000000]"}},
      {243,
       [](KvProto& p) {
         auto* n = p.mutable_im_user_channel_changed();
         n->set_uid(5);
         n->set_sid(1001);
         n->set_channel_desc("Kivo hall");
         n->set_kicked(false);
       },
       {"channelchanged 5 channel=1001 desc='Kivo hall'"}},
      {243,
       [](KvProto& p) {
         // With an empty description the expected line holds the uid alone, although sid 1001 is
         // set. The kicked flag is absent here, and the notice is consumed just as with an
         // explicit false.
         p.mutable_im_user_channel_changed()->set_uid(5);
         p.mutable_im_user_channel_changed()->set_sid(1001);
         p.mutable_im_user_channel_changed()->set_channel_desc("");
       },
       {"channelchanged 5"}},
      {245,
       [](KvProto& p) {
         // This answer is reported in spite of its failure result, and the channel id is kept
         // although no description was given.
         auto* a = p.mutable_im_query_user_channel_ack();
         a->set_result(KvProtos::ImQueryUserChannelAck::RESULT_FAILURE);
         auto* c = a->add_channels();
         c->set_uid(5);
         c->set_sid(1001);
       },
       {"channel [5 channel=1001]"}},
      {280, [](KvProto& p) { p = fansAnswer(40, 9, 1234); }, {"fans 9 fans=1234"}},
      // A failure keeps its sequence and type with an empty list; texts end at a zero byte.
      {347,
       [](KvProto& p) {
         auto* a = p.mutable_im_get_generic_store_ack();
         a->set_result(KvProtos::ImGetGenericStoreAck::RESULT_SUCCESS);
         a->set_type(1);
         a->set_seq(5);
         a->add_items()->set_uid(7);
         // The explicit length of 9 (four letters, the zero byte, four letters) is needed, since
         // building the string from the bare literal would already stop at the zero and the cut
         // would go untested.
         a->mutable_items(0)->set_data(std::string("blue\0junk", 9));
       },
       {"store YES 5 [7 bubble='blue'] 1"}},
      {347,
       [](KvProto& p) {
         // The item for uid 7 is present but must not be reported after a failure; sequence 5 and
         // type 1 still reach the delegate, so the caller can match the answer to its request.
         auto* a = p.mutable_im_get_generic_store_ack();
         a->set_result(KvProtos::ImGetGenericStoreAck::RESULT_FAILURE_1);
         a->set_type(1);
         a->set_seq(5);
         a->add_items()->set_uid(7);
       },
       {"store NO 5 [] 1"}},
      {348,
       [](KvProto& p) {
         auto* n = p.mutable_im_generic_store_update();
         n->set_uid(7);
         n->set_type(1);
         n->set_data("red");
       },
       {"storeupdated 7 'red' 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // The recorder is shared by all cases, so lines left from the previous one would spoil the
    // comparison.
    recorder.lines.clear();
    KvProto p = envelope(c.type);
    c.fill(p);
    // Failures and answers with nothing to report count as consumed too.
    EXPECT_TRUE(offer(p));
    EXPECT_EQ(recorder.lines.all(), c.lines);
  }
}

TEST_F(UserInfoWrapperTest, ATicketExpiresItsLifetimeAfterNowCountedFrom2001) {
  runFor(0);
  KvProto p = envelope(146);
  auto* a = p.mutable_get_ticket_ack();
  a->set_result(KvProtos::GetTicketAck::RESULT_SUCCESS);
  a->set_ticket_key(42);
  a->set_ticket("s3cr3t-ticket");
  a->set_lifetime(3600);
  // Created before the first answer is offered, so the final check for the ticket text covers all
  // three answers in this test.
  kivotest::LogCapture capture;
  const double now = platform::Clock::current().sinceReferenceDate();
  EXPECT_TRUE(offer(p));
  ASSERT_TRUE(recorder.lastTicket);
  // The expiry is in whole seconds since the reference date. The sum is cut to an integer, so a
  // now of 1000.7 would give 4600.7 and an expiry of 4600.
  EXPECT_EQ(recorder.lastTicket->expire(), static_cast<uint32_t>(static_cast<int64_t>(now + 3600)));
  EXPECT_EQ(recorder.lastTicket->ticketKey(), 42u);
  EXPECT_EQ(recorder.lastTicket->ticket(), "s3cr3t-ticket");
  EXPECT_EQ(recorder.lastTicket->timestamp(), 0u);  // none given
  EXPECT_EQ(recorder.lastTicket->type(), 0);
  EXPECT_TRUE(recorder.lastTicket->isValid());
  // One second past the lifetime of 3600, after which the same ticket object turns invalid by the
  // clock alone.
  runFor(3601);
  EXPECT_FALSE(recorder.lastTicket->isValid());

  // The pointer still refers to the message inside the envelope, so the changed answer can be
  // offered again. The value needs 64 bits, so a narrower timestamp would fail the check.
  a->set_timestamp(1700000000123ull);
  EXPECT_TRUE(offer(p));
  EXPECT_EQ(recorder.lastTicket->timestamp(), 1700000000123ull);
  // A failed answer reports nothing; the ticket itself never reaches the log.
  recorder.lines.clear();
  // The ticket and its key stay filled in, so it is the result alone that stops the report.
  a->set_result(KvProtos::GetTicketAck::RESULT_FAILURE_1);
  EXPECT_TRUE(offer(p));
  EXPECT_TRUE(recorder.lines.all().empty());
  EXPECT_TRUE(capture.contains("handle get ticket ack failed with result= 1"));
  EXPECT_FALSE(capture.contains("s3cr3t"));
}

TEST_F(UserInfoWrapperTest, FailedAndMissingAnswersLogAndReportNothing) {
  kivotest::LogCapture capture;
  KvProto detail = envelope(94);
  detail.mutable_im_user_detail_ack()->set_result(KvProtos::ImUserDetailAck::RESULT_FAILURE_2);
  EXPECT_TRUE(offer(detail));
  EXPECT_TRUE(capture.contains("Failed to query im user detail, result:2"));
  KvProto portraits = envelope(185);
  // The result is not a failure here; what is missing is any portrait, which has a log line of its
  // own.
  portraits.mutable_im_user_portrait1x1_ack()->set_result(KvProtos::ImUserPortrait1x1Ack::RESULT_VALUE_0);
  EXPECT_TRUE(offer(portraits));
  EXPECT_TRUE(capture.contains("No any ImUserPortrait present"));
  // Each pair is an answer type and the text logged when its body is absent. An empty text means
  // that no log line is checked for that type.
  for (auto [type, line] :
       {std::pair{55, "No im_user_info_ack detected"}, std::pair{59, "No im_buddy_remark_ack detected"},
        std::pair{85, "No im_user_imid_ack detected"}, std::pair{88, "No im_update_remark_ack detected"},
        std::pair{94, "No im_user_detail_ack detected"}, std::pair{144, "NO user_flower_query_ack detected"},
        std::pair{146, "wrong get_ticket_ack"}, std::pair{155, "No im_vip_list detected"},
        std::pair{156, "No im_user_vip_change_notify detected"},
        std::pair{172, "No im_user_status_ack detected"}, std::pair{173, "No im_user_status_change detected"},
        std::pair{179, "No friend_user_pictures_ack detected"},
        std::pair{185, "No im_user_portrait1x1_ack detected"},
        std::pair{202, "No last_logout_query_ack detected"},
        std::pair{243, "No im_user_channel_changed detected"},
        std::pair{245, "No im_query_user_channel detected"}, std::pair{347, ""}, std::pair{348, ""}}) {
    SCOPED_TRACE(type);
    // A missing body does not make the wrapper decline: the type is its own, so the envelope is
    // consumed.
    EXPECT_TRUE(offer(envelope(type)));
    if (*line) {
      EXPECT_TRUE(capture.contains(line));
    }
  }
  EXPECT_TRUE(recorder.lines.all().empty());
}

TEST_F(UserInfoWrapperTest, KickedChannelChangesAndForeignTransparentDataAreDeclined) {
  // The kicked flag alone decides here: the same notice with the flag false or absent is consumed
  // in the answers test.
  KvProto kicked = envelope(243);
  kicked.mutable_im_user_channel_changed()->set_uid(5);
  kicked.mutable_im_user_channel_changed()->set_kicked(true);
  EXPECT_FALSE(offer(kicked));
  EXPECT_FALSE(offer(fansAnswer(40, 9, 1, 2)));                      // transmit type 2
  EXPECT_FALSE(offer(fansAnswer(37, 9, 1)));                         // another social answer
  EXPECT_FALSE(offer(linktest::transmitNotify(1, "\xff\xff\xff")));  // not a social envelope: logged
  kivotest::LogCapture capture;
  // Unlike the other answers, transparent data without a body is declined, because without its
  // content the wrapper cannot tell that it is a fan-count answer.
  EXPECT_FALSE(offer(envelope(280)));
  EXPECT_TRUE(capture.contains("NO transmit_data_notify detected"));
  // Among these are the types of the wrapper's own requests, such as 54 and 279. They travel
  // outward, so receiving one must not count as handled.
  for (int type : {54, 58, 84, 87, 93, 135, 143, 145, 147, 148, 171, 178, 184, 201, 244, 279, 346, 214, 261})
    EXPECT_FALSE(offer(envelope(type))) << type;
  EXPECT_TRUE(recorder.lines.all().empty());
}

TEST_F(UserInfoWrapperTest, WithoutADelegateEveryAnswerIsConsumedSilently) {
  wrapper->setDelegate(nullptr);
  kivotest::LogCapture capture;
  for (int type : {55, 59, 85, 88, 94, 144, 155, 156, 172, 173, 179, 185, 202, 243, 245, 347, 348})
    EXPECT_TRUE(offer(envelope(type))) << type;
  // Needs a complete answer, since an envelope of type 280 without a body is declined.
  EXPECT_TRUE(offer(fansAnswer(40, 9, 1)));
  // The envelopes above had no bodies, yet no line about a missing one is logged: without a
  // delegate these handlers do not get as far as that complaint.
  EXPECT_FALSE(capture.contains("detected"));
}

}  // namespace
