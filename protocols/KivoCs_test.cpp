// Messages of the client-server schema: exact bytes of the requests and answers the client builds and
// reads, what the parsers make of values outside an enumeration, the non-zero defaults, and lists
// received in the other of their two encodings.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kivo_cs.pb.h"

#include "testing/fixture/Hex.h"

namespace {

using google::protobuf::MessageLite;
using namespace KvProtos;

using kivotest::wire;

// Accepts messages that lack required fields, so that the tests can ask IsInitialized()
// themselves.
template <class M>
M partial(const char* hex) {
  M m;
  EXPECT_TRUE(m.ParsePartialFromString(wire(hex))) << m.GetTypeName() << ": " << hex;
  return m;
}

// One case of the byte table: a label for failure messages, a function that makes the message, and
// its exact encoding.
struct Golden {
  const char* what;
  std::function<std::unique_ptr<MessageLite>()> build;
  std::string bytes;
};

// Wraps a typed filling function so that messages of different classes fit in one table. The
// function is copied into the result, and each call makes a new message owned by the caller.
template <class M>
std::function<std::unique_ptr<MessageLite>()> built(std::function<void(M&)> fill) {
  return [fill] {
    auto m = std::make_unique<M>();
    fill(*m);
    return std::unique_ptr<MessageLite>(std::move(m));
  };
}

// Each message is written as exactly these bytes, and these bytes read back into the same message.
TEST(ClientServerSchemaTest, MessagesHaveTheirExactBytes) {
  // Fields are written in order of their numbers, whatever order the setters ran in. An
  // enumeration value of -1 is extended to 64 bits before encoding, and at 7 bits per byte that
  // takes ten bytes.
  const std::vector<Golden> cases = {
      {"key exchange: exponent 3 and a 64-byte modulus", built<ExchangeKeyReq>([](auto& m) {
         // The lengths are given explicitly: 64 bytes are announced by the length byte 40 in hex.
         m.set_public_exponent(std::string(1, '\x03'));
         m.set_modulus(std::string(64, '\xAB'));
       }),
       wire("0A 01 03 12 40") + std::string(64, '\xAB')},
      {"invisible login", built<LoginReq>([](auto& m) {
         // The state is field 18, whose tag 18 * 8 = 144 no longer fits in 7 bits and becomes the
         // two bytes 90 01.
         m.set_username("u");
         m.set_password("p");
         m.set_device_id("d");
         m.set_state_detail(USER_STATE_DETAIL_HIDDEN);
       }),
       wire("0A 01 75 12 01 70 1A 01 64 90 01 01")},
      {"configuration: SMS numbers", built<ClientConfigReq>([](auto& m) { m.set_want_sp_numbers(true); }),
       wire("08 01")},
      {"configuration: address lists", built<ClientConfigReq>([](auto& m) {
         // This flag reads as true when it is absent, so false has to be set explicitly and goes
         // out as 08 00.
         m.set_want_sp_numbers(false);
         m.set_want_a(true);
         m.set_want_b(true);
         m.set_want_c(true);
         m.set_want_d(true);
         m.set_want_e(true);
       }),
       wire("08 00 10 01 18 01 20 01 28 01 30 01")},
      {"push id withdrawn at logout", built<UpdatePushIdEvent>([](auto& m) {
         // An empty string and a zero value are still written once they have been set: presence
         // decides, not content.
         m.set_push_id("");
         m.set_type(UpdatePushIdEvent::TYPE_OWN);
       }),
       wire("0A 00 10 00")},
      {"registration failure -1 as ten bytes",
       built<QueryUserPassAck>([](auto& m) { m.set_result(QueryUserPassAck::RESULT_MINUS_1); }),
       wire("08 FF FF FF FF FF FF FF FF FF 01")},
      {"media proxies removed (-1)",
       built<SessionMediaInfoChanged>([](auto& m) { m.set_type(SessionMediaInfoChanged::TYPE_REMOVE); }),
       wire("08 FF FF FF FF FF FF FF FF FF 01")},
      {"online counts of the whole tree", built<SessionOnlineCountReq>([](auto& m) { m.set_sid(5); }),
       wire("08 05")},
      {"online counts of two channels, packed", built<SessionOnlineCountReq>([](auto& m) {
         // The channel numbers are fixed 32-bit values, so two of them take 8 bytes after a single
         // tag and length.
         m.set_sid(5);
         m.add_sids(1);
         m.add_sids(2);
       }),
       wire("08 05 12 08 01 00 00 00 02 00 00 00")},
      {"channel text abc in sub-channel 5", built<TextChatPublish>([](auto& m) {
         // Each character is two bytes, low byte first. The length 6 must be passed along, since a
         // plain C string would end at the first zero byte, after the letter a.
         m.set_subsid(5);
         m.set_text(std::string("a\0b\0c\0", 6));
       }),
       wire("08 05 12 06 61 00 62 00 63 00")},
      {"speaker queue join of the own user", built<SessionMicqueueJoin>([](auto& m) {
         m.set_subsid(5);
         m.add_uids(7);
       }),
       wire("08 05 10 07")},
      {"flower totals of 7 and 9, packed", built<UserFlowerQueryReq>([](auto& m) {
         // Field 1 is one packed run, 0A 08 and then four bytes for each user, low byte first.
         m.add_uids(7);
         m.add_uids(9);
         m.set_flag(true);
       }),
       wire("0A 08 07 00 00 00 09 00 00 00 10 01")},
      {"VIP of 7 and 9, one tag each", built<GetBuddyVip>([](auto& m) {
         // The same kind of list as in the flower query, but this schema writes it unpacked, so
         // the tag 0D is repeated before each user.
         m.add_uids(7);
         m.add_uids(9);
       }),
       wire("0D 07 00 00 00 0D 09 00 00 00")},
      {"statistics: one empty report", built<UploadStatistics>([](auto& m) { m.add_packs(); }), wire("0A 00")},
      {"statistics numbers, packed", built<StatisticsInfo>([](auto& m) {
         // These values are varints and differ in length: 1 takes one byte and 300 takes two, so
         // the packed length is 3.
         m.add_values(1);
         m.add_values(300);
       }),
       wire("0A 03 01 AC 02")},
      {"hide the user", built<ImSetMyStateReq>([](auto& m) { m.set_state_detail(USER_STATE_DETAIL_HIDDEN); }),
       wire("08 01")},
      {"portrait query writes the default kind", built<ImUserPortrait1x1Req>([](auto& m) {
         // Setting a field to its default value still marks it present, which is why 10 00 is
         // written.
         m.add_uids(5);
         m.set_portrait_type(CUSTOM_PORTRAIT_TYPE_DEFAULT);
       }),
       wire("08 05 10 00")},
      {"own portrait without an address", built<ImUpdateMyPortrait1x1Req>([](auto& m) { m.set_portrait_url(""); }),
       wire("0A 00")},
      {"buddy policy change in field 2", built<ImUpdateMyBuddyVerifyReq>([](auto& m) {
         m.mutable_policy()->set_type(BUDDY_VERIFY_TYPE_CONFIRM);
       }),
       wire("12 02 08 01")},
      {"contact search answer, field 3 packed",
       built<SearchContactAck>([](auto& m) { m.add_numbers(1); }), wire("1A 04 01 00 00 00")},
      {"card query answer, uid as four little-endian bytes", built<CardQueryBuddyAck>([](auto& m) {
         // The new entry belongs to the message, so the pointer is not to be freed. The entry
         // takes 8 bytes: tag and four bytes for the user, then tag, length and one character.
         auto* e = m.add_uid_mobiles();
         e->set_uid(0x01020304);
         e->set_mobile("1");
       }),
       wire("0A 08 0D 04 03 02 01 12 01 31")},
      {"video stream id above 2^32", built<SessionVideoStreamNotify>([](auto& m) {
         // The id needs 64 bits; cut to 32 it would read as 1. It is sent in fixed form, one tag
         // and eight bytes, which gives the entry length 09.
         m.add_streams()->set_stream_id(0x100000001ull);
         m.set_subsid(5);
       }),
       wire("0A 09 09 01 00 00 00 01 00 00 00 10 05")},
      {"group message id above 2^32", built<ImForumReceivedMsg>([](auto& m) {
         // This id is a varint instead: 2^32 is four groups of seven zero bits and then bit 4 of
         // the fifth group, so 80 80 80 80 10.
         m.set_text("a");
         m.set_sender_uid(1);
         m.set_msg_id(0x100000000ull);
       }),
       wire("0A 01 61 15 01 00 00 00 28 80 80 80 80 10")},
      {"statistics report in envelope field 239", built<KvProto>([](auto& m) {
         // The type value equals the number of the field that carries the body. Field 239 with a
         // length prefix has the tag 239 * 8 + 2 = 1914, written FA 0E.
         m.set_type(KvProto::UPLOAD_STATISTICS);
         m.mutable_upload_statistics()->add_packs();
       }),
       wire("08 EF 01 FA 0E 02 0A 00")},
  };
  // Each case is checked in both directions. The parsed copy is compared by writing it out again,
  // because MessageLite offers no comparison of fields.
  for (const auto& c : cases) {
    std::unique_ptr<MessageLite> m = c.build();
    EXPECT_TRUE(m->IsInitialized()) << c.what;
    EXPECT_EQ(m->SerializeAsString(), c.bytes) << c.what;
    // New() makes an empty message of the same class without the loop knowing which class it is.
    std::unique_ptr<MessageLite> back(m->New());
    ASSERT_TRUE(back->ParseFromString(c.bytes)) << c.what;
    EXPECT_EQ(back->SerializeAsString(), c.bytes) << c.what;
  }
}

// A value outside its enumeration is dropped: the field reads as absent with its default, and a
// required field so lost makes the message incomplete.
TEST(ClientServerSchemaTest, ValuesOutsideAnEnumerationReadAsAbsent) {
  // Value 3 is not a known result. Parsing still succeeds, so the loss shows only through
  // has_result() and IsInitialized().
  auto keyAck = partial<ExchangeKeyAck>("08 03");
  EXPECT_FALSE(keyAck.has_result());
  EXPECT_FALSE(keyAck.IsInitialized());
  EXPECT_FALSE(partial<LoginAck>("08 0D").IsInitialized());
  EXPECT_FALSE(partial<QueryUserPassAck>("08 02").IsInitialized());
  EXPECT_FALSE(partial<QueryUserPassAck>("08 FE FF FF FF FF FF FF FF FF 01").IsInitialized());  // -2
  // The counterpart to the dropped -2: -8 is a member and must survive the ten-byte form with its
  // sign.
  EXPECT_EQ(partial<QueryUserPassAck>("08 F8 FF FF FF FF FF FF FF FF 01").result(), -8);
  // Tests the values just outside both ends of the range. The getter gives the default event in
  // either case, so the getter alone cannot reveal that the field was lost.
  for (const char* event : {"08 00", "08 06"}) {
    auto m = partial<LoginEvent>(event);
    EXPECT_FALSE(m.IsInitialized()) << event;
    EXPECT_EQ(m.event(), LoginEvent::EVENT_LOGIN_ENDED) << event;
  }
  EXPECT_FALSE(partial<SessionMediaInfoChanged>("").IsInitialized());  // -1 is its default, not presence
  EXPECT_FALSE(partial<SessionMediaInfoChanged>("08 02").IsInitialized());
  EXPECT_FALSE(partial<SessionEvent>("08 00").IsInitialized());
  EXPECT_FALSE(partial<SessionUserRoleChanged>("08 01 10 02 18 28").IsInitialized());  // role 40
  EXPECT_FALSE(partial<SessionUserInfo_UserRole>("08 02 10 28").has_role());
  EXPECT_TRUE(partial<SessionUserInfo_UserRole>("08 02 10 32").has_role());  // 50
  EXPECT_FALSE(partial<JoinSessionAck>("08 09").IsInitialized());
  // Field 10 carries an unknown value but is optional. Only that field is lost, and the answer
  // stays complete.
  auto join = partial<JoinSessionAck>("08 00 50 04");
  EXPECT_TRUE(join.IsInitialized());
  EXPECT_FALSE(join.has_text_chat_type());
  EXPECT_FALSE(partial<SubSessionChanged>("08 07").IsInitialized());
  EXPECT_FALSE(partial<GuildAck>("08 03").IsInitialized());
  EXPECT_TRUE(partial<GuildListAck>("08 03").IsInitialized());
  EXPECT_FALSE(partial<SessionTemplateAck>("10 06").has_template_type());
  EXPECT_FALSE(partial<EducationClassNotify>("08 03").has_class_type());
  EXPECT_FALSE(partial<VideoStartAck>("08 08").has_result());
  EXPECT_FALSE(partial<Session1On1Event>("08 05 10 01").IsInitialized());
  EXPECT_FALSE(partial<ImAddBuddyAck>("08 05 10 00").IsInitialized());
  // A default value does not stand in for a required field that was never received.
  EXPECT_FALSE(partial<ImAddBuddyAck>("08 05").IsInitialized());  // required although it has a default
  EXPECT_FALSE(partial<AllocTempSessionAck>("08 01").IsInitialized());
  EXPECT_TRUE(partial<AllocTempSessionAck>("08 02").IsInitialized());
  // The unknown value sits in the required type of the nested policy, so the loss spreads outwards
  // and the whole answer is incomplete.
  EXPECT_FALSE(partial<ImBuddyVerifyAck>("08 00 1A 02 08 05").IsInitialized());  // policy type 5
  EXPECT_FALSE(partial<ImPhoneVerifyAck>("08 08").IsInitialized());
  EXPECT_FALSE(partial<ImForumMsgSendAck>("08 08").IsInitialized());
  EXPECT_FALSE(partial<ImForumBannedNotify>("08 02 10 01").IsInitialized());
  EXPECT_FALSE(partial<JoinForumAck>("08 03 10 01").IsInitialized());
  auto search = partial<SearchForumByIdAck>("08 01 10 02 28 04");
  EXPECT_TRUE(search.IsInitialized());
  EXPECT_FALSE(search.has_auth_mode());

  // Optional enumerations fall back to their defaults.
  EXPECT_EQ(partial<TransmitDataNotify>("08 07").type(), TRANSMIT_TYPE_SOCIAL);
  EXPECT_EQ(partial<TransmitDataNotify>("").type(), TRANSMIT_TYPE_SOCIAL);
  EXPECT_EQ(partial<PropsGiftNotify>("08 03").type(), PropsGiftNotify::TYPE_PAID);
  EXPECT_EQ(partial<AddRemoveFavoriteReq>("08 00").type(), AddRemoveFavoriteReq::TYPE_ADD);
  EXPECT_EQ(partial<ImMsgSendReq>("20 03").type(), ImMsgSendReq::TYPE_ORDINARY);
  EXPECT_EQ(partial<SessionChorusListChanged>("18 04").change_type(), SessionChorusListChanged::CHANGED_TYPE_REPLACE);
  // Fields 1 and 2 are enough for a complete message, so the unknown client type in field 3 costs
  // nothing else.
  auto syncRead = partial<ImMsgSyncRead>("08 01 10 02 18 02");
  EXPECT_TRUE(syncRead.IsInitialized());
  EXPECT_FALSE(syncRead.has_client_type());
  EXPECT_FALSE(partial<UpdateIgnorePushAck>("08 00 10 02").has_push_type());
  auto status = partial<UserStatus>("08 01 10 00 18 01 20 00");  // network 0
  EXPECT_TRUE(status.IsInitialized());
  EXPECT_FALSE(status.has_network());
  // The status is an entry of a list here: its bad platform value makes the surrounding answer
  // incomplete.
  EXPECT_FALSE(partial<ImUserStatusAck>("0A 06 08 01 10 00 18 00").IsInitialized());  // platform 0
  auto userStatus = partial<UserStatus>("08 01 10 00 18 01 28 07");  // state detail 7
  EXPECT_FALSE(userStatus.has_state_detail());
}

// Defaults other than zero have to hold for a new message and again after Clear(), while has_ must
// still report the field as absent.
TEST(ClientServerSchemaTest, FreshAndClearedMessagesReadTheirDefaults) {
  EXPECT_EQ(LoginEvent().event(), 1);
  EXPECT_EQ(SessionDetail().codec_rate(), -1);
  EXPECT_EQ(UserStatus().platform(), 1);
  EXPECT_EQ(UserStatus().network(), 1);
  EXPECT_EQ(ImAddBuddyReq().group_id(), 1u);
  EXPECT_EQ(Session1On1MediaInfoChanged().type(), -1);
  EXPECT_EQ(SessionVideoInfoChanged().type(), -1);
  ClientConfigReq config;
  EXPECT_TRUE(config.want_sp_numbers());
  EXPECT_FALSE(config.want_a() || config.want_b() || config.want_c() || config.want_d() || config.want_e() ||
               config.want_f() || config.want_g());

  SessionMediaInfoChanged media;
  EXPECT_EQ(media.type(), -1);
  media.set_type(SessionMediaInfoChanged::TYPE_REPLACE);
  // Clear() must bring back -1, the declared default, and not a plain zero.
  media.Clear();
  EXPECT_FALSE(media.has_type());
  EXPECT_EQ(media.type(), -1);

  // A cleared message keeps its sub-message, back at its defaults and reported absent.
  UdpKeepAliveAck ack;
  SessionMediaInfoChanged* info = ack.mutable_media_info();
  // The sub-message is given both a value and a list entry, so that clearing can be seen on each.
  info->set_type(SessionMediaInfoChanged::TYPE_ADD);
  info->add_media_proxies()->set_ipv4(1);
  ack.Clear();
  // Must be asked before the next line, because mutable_media_info() marks the record present
  // again.
  EXPECT_FALSE(ack.has_media_info());
  EXPECT_EQ(ack.mutable_media_info(), info);
  EXPECT_EQ(info->type(), -1);
  EXPECT_EQ(info->media_proxies_size(), 0);

  // The one class with more than 32 fields clears fields of both halves.
  StatisticsPack pack;
  // One field from each half, so that a Clear() that handles just one group of presence bits would
  // be noticed.
  pack.set_act("sjkivodo");
  pack.set_p10(3);
  EXPECT_GT(pack.ByteSizeLong(), 0u);
  pack.Clear();
  EXPECT_FALSE(pack.has_act());
  EXPECT_FALSE(pack.has_p10());
  EXPECT_EQ(pack.ByteSizeLong(), 0u);
}

// Lists are read in both encodings and written in their own.
TEST(ClientServerSchemaTest, ListsAreReadInBothEncodings) {
  // The channel numbers arrive with the tag 15 before each one and leave as one packed run of 8
  // bytes under the tag 12.
  auto counts = partial<SessionOnlineCountReq>("08 05 15 01 00 00 00 15 02 00 00 00");
  EXPECT_EQ(counts.sids_size(), 2);
  EXPECT_EQ(counts.SerializeAsString(), wire("08 05 12 08 01 00 00 00 02 00 00 00"));

  // The reverse case: received packed, written back with a tag for each value, since that is this
  // field's own form.
  auto users = partial<SessionUserInfoReq>("0A 02 01 02");
  ASSERT_EQ(users.uids_size(), 2);
  EXPECT_EQ(users.uids(1), 2u);
  EXPECT_EQ(users.SerializeAsString(), wire("08 01 08 02"));

  // Two parallel lists matched by index: user 7 has count 3. The users are fixed 32-bit values and
  // the counts are varints, and both are written packed.
  auto flowers = partial<UserFlowerQueryAck>("0D 07 00 00 00 10 03");
  ASSERT_EQ(flowers.uids_size(), 1);
  EXPECT_EQ(flowers.counts(0), 3);
  EXPECT_EQ(flowers.SerializeAsString(), wire("0A 04 07 00 00 00 12 01 03"));

  EXPECT_EQ(partial<SearchContactAck>("1D 01 00 00 00").SerializeAsString(), wire("1A 04 01 00 00 00"));
  EXPECT_EQ(partial<ImQueryUserChannelReq>("0D 07 00 00 00").uids(0), 7u);
  // Here the packed form is the incoming one: four bytes after the tag 22 make one user, 9.
  EXPECT_EQ(partial<SessionChorusListChanged>("22 04 09 00 00 00").uids(0), 9u);
  EXPECT_EQ(partial<StatisticsInfo>("08 01 08 02").values_size(), 2);
}

TEST(ClientServerSchemaTest, RequiredFieldsInsideRecordsCount) {
  // A join answer whose proxy lacks its TCP ports is incomplete, and so is its envelope.
  auto join = partial<JoinSessionAck>("08 00 22 05 0D 01 02 03 04");
  EXPECT_FALSE(join.IsInitialized());
  // Creating the ports record is enough to complete the proxy, and with it the answer; an empty
  // list of ports is allowed.
  join.mutable_media_proxies(0)->mutable_tcp_ports();
  EXPECT_TRUE(join.IsInitialized());

  // The entry has fields 1, 2 and 4. The next line adds 18 00, and a zero that was actually sent
  // satisfies the requirement.
  EXPECT_FALSE(partial<SessionMicqueueListNotify>("08 05 12 06 08 00 10 00 20 3C").IsInitialized());  // no elapsed time
  EXPECT_TRUE(partial<SessionMicqueueListNotify>("08 05 12 08 08 00 10 00 18 00 20 3C").IsInitialized());
  EXPECT_FALSE(partial<ImNeighborsAck>("08 00 12 07 08 01 12 03 0A 01 61").IsInitialized());  // location lacks field 2
  EXPECT_FALSE(partial<ImNeighborsReq>("0A 06 0A 01 61 12 01 62 10 01").IsInitialized());    // field 3 missing
  // The record itself is well formed, but the policy belongs in field 2, so these bytes do not
  // supply it.
  EXPECT_FALSE(partial<ImUpdateMyBuddyVerifyReq>("0A 02 08 01").IsInitialized());            // policy sent as field 1
  EXPECT_FALSE(partial<FriendRemoveMyPictureAck>("08 00").IsInitialized());
  EXPECT_FALSE(partial<ImForumAddRequestNotify>("0D 01 00 00 00 15 02 00 00 00").IsInitialized());
  // The nested card carries fields 1 and 2 only; the gap inside it makes the request incomplete.
  EXPECT_FALSE(partial<SetCardReq>("0A 05 0A 01 61 10 00").IsInitialized());  // card lacks field 7
  EXPECT_TRUE(partial<SearchContactAck>("").IsInitialized());
}

// Merging goes by presence: lists are appended, nested records are merged field by field, and a
// single field is replaced only if the source has it.
TEST(ClientServerSchemaTest, MergingAppendsListsAndMergesRecords) {
  SessionFaceAck face;
  face.set_result(SessionFaceAck::RESULT_SUCCESS);
  face.set_logo_url("logo");
  face.add_text_disabled_sids(1);
  face.add_text_disabled_sids(2);
  face.mutable_top_detail()->set_sid(10);
  face.mutable_top_detail()->set_name("top");

  // A separate copy is needed because a protobuf message must not be merged into itself.
  SessionFaceAck copy(face);
  face.MergeFrom(copy);
  // The list becomes 1, 2, 1, 2, so index 2 holds 1 again. The strings are replaced by equal ones
  // and not joined together.
  EXPECT_EQ(face.text_disabled_sids_size(), 4);
  EXPECT_EQ(face.text_disabled_sids(2), 1u);
  EXPECT_EQ(face.top_detail().name(), "top");
  EXPECT_EQ(face.logo_url(), "logo");

  SessionFaceAck target;
  target.mutable_top_detail()->set_pid(7);
  target.set_logo_url("old");
  SessionFaceAck source;
  // An empty string that was set counts as present and therefore replaces "old".
  source.set_logo_url("");
  source.mutable_top_detail()->set_sid(10);
  target.MergeFrom(source);
  EXPECT_TRUE(target.has_logo_url());
  EXPECT_EQ(target.logo_url(), "");
  // The target's parent number survives next to the number taken from the source, which shows that
  // the nested record was merged and not replaced.
  EXPECT_EQ(target.top_detail().pid(), 7u);
  EXPECT_EQ(target.top_detail().sid(), 10u);
  // A record absent on both sides must not be created by the merge.
  EXPECT_FALSE(target.has_guest_room_detail());
}

}  // namespace
