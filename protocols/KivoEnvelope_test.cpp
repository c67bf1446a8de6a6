// The envelope KvProtos::KvProto: its exact bytes, the pairing of message types with envelope fields,
// the validity of type values, what its parser keeps and drops, and how it is copied, merged and
// cleared.
#include <google/protobuf/stubs/common.h>
#include <google/protobuf/stubs/logging.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kivo_cs.pb.h"

#include "testing/fixture/Hex.h"

namespace {

using KvProtos::KvProto;

using kivotest::wire;

KvProto parsed(const std::string& bytes) {
  google::protobuf::LogSilencer quiet;  // a failed checked parse logs the missing fields
  KvProto env;
  EXPECT_TRUE(env.ParseFromString(bytes));
  return env;
}

// A join request as the channel client sends it: sid 1000, not a re-login, checking for another client.
KvProto joinEnvelope() {
  KvProto env;
  env.set_type(KvProto::JOIN_SESSION_REQ);
  auto* join = env.mutable_join_session_req();
  join->set_sid(1000);
  join->set_is_relogin(false);
  join->set_check_other_client(true);
  return env;
}

const char* kJoinBytes = "08 11 92 01 07 08 E8 07 20 00 28 01";

TEST(KvProtoTest, HeartbeatIsTheTypeAlone) {
  KvProto env;
  env.set_type(KvProto::HEART_BEAT_REQ);
  EXPECT_EQ(env.SerializeAsString(), wire("08 05"));

  KvProto back = parsed(wire("08 05"));
  EXPECT_EQ(back.type(), KvProto::HEART_BEAT_REQ);
  EXPECT_FALSE(back.has_heart_beat_req());
  EXPECT_EQ(&back.heart_beat_req(), &KvProtos::HeartBeatReq::default_instance());
  EXPECT_FALSE(back.heart_beat_req().has_number());
}

TEST(KvProtoTest, JoinRequestTravelsInField18) {
  EXPECT_EQ(joinEnvelope().SerializeAsString(), wire(kJoinBytes));

  KvProto back = parsed(wire(kJoinBytes));
  EXPECT_EQ(back.type(), KvProto::JOIN_SESSION_REQ);
  ASSERT_TRUE(back.has_join_session_req());
  EXPECT_EQ(back.join_session_req().sid(), 1000u);
  EXPECT_TRUE(back.join_session_req().has_is_relogin());
  EXPECT_FALSE(back.join_session_req().is_relogin());
  EXPECT_TRUE(back.join_session_req().check_other_client());
}

TEST(KvProtoTest, LastTypeTravelsInField350) {
  KvProto env;
  env.set_type(KvProto::GET_SESSION_VIDEO_INFO);
  env.mutable_get_session_video_info()->set_app_id(7);
  EXPECT_EQ(env.SerializeAsString(), wire("08 DD 02 F2 15 02 08 07"));
  EXPECT_EQ(parsed(wire("08 DD 02 F2 15 02 08 07")).get_session_video_info().app_id(), 7u);
}

TEST(KvProtoTest, EmptyMessageStillMarksItsField) {
  KvProto env;
  env.set_type(KvProto::FAST_RESPONSE);
  env.mutable_fast_response();
  EXPECT_EQ(env.ByteSizeLong(), 4u);  // 2 for the type, 2 for tag and zero length
  EXPECT_EQ(env.SerializeAsString(), wire("08 04 2A 00"));
  EXPECT_TRUE(parsed(wire("08 04 2A 00")).has_fast_response());
}

// The types whose message does not travel in field type + 1, and two that follow the rule.
TEST(KvProtoTest, TypesTravelInTheirTableField) {
  struct Case {
    int type;
    std::function<void(KvProto&)> fill;
    const char* bytes;  // type, field tag, zero length
  };
  const std::vector<Case> cases = {
      {137, [](KvProto& e) { e.mutable_change_password_req(); }, "08 89 01 A2 09 00"},   // field 148
      {138, [](KvProto& e) { e.mutable_change_password_ack(); }, "08 8A 01 AA 09 00"},   // 149
      {139, [](KvProto& e) { e.mutable_register_req(); }, "08 8B 01 B2 09 00"},          // 150
      {140, [](KvProto& e) { e.mutable_register_ack(); }, "08 8C 01 BA 09 00"},          // 151
      {141, [](KvProto& e) { e.mutable_set_card_req(); }, "08 8D 01 D2 08 00"},          // 138
      {142, [](KvProto& e) { e.mutable_set_card_ack(); }, "08 8E 01 DA 08 00"},          // 139
      {143, [](KvProto& e) { e.mutable_user_flower_query_req(); }, "08 8F 01 E2 08 00"}, // 140
      {144, [](KvProto& e) { e.mutable_user_flower_query_ack(); }, "08 90 01 EA 08 00"}, // 141
      {145, [](KvProto& e) { e.mutable_get_ticket_req(); }, "08 91 01 F2 08 00"},        // 142
      {146, [](KvProto& e) { e.mutable_get_ticket_ack(); }, "08 92 01 FA 08 00"},        // 143
      {147, [](KvProto& e) { e.mutable_get_user_ticket_req(); }, "08 93 01 82 09 00"},   // 144
      {148, [](KvProto& e) { e.mutable_get_user_ticket_ack(); }, "08 94 01 8A 09 00"},   // 145
      {149, [](KvProto& e) { e.mutable_im_set_my_state_req(); }, "08 95 01 92 09 00"},   // 146
      {150, [](KvProto& e) { e.mutable_im_set_my_state_ack(); }, "08 96 01 9A 09 00"},   // 147
      {238, [](KvProto& e) { e.mutable_update_push_id_event(); }, "08 EE 01 82 0F 00"},  // 240
      {239, [](KvProto& e) { e.mutable_upload_statistics(); }, "08 EF 01 FA 0E 00"},     // 239
      {151, [](KvProto& e) { e.mutable_get_user_prefer_ack(); }, "08 97 01 C2 09 00"},   // 152
      {282, [](KvProto& e) { e.mutable_voip_proto(); }, "08 9A 02 DA 11 00"},            // 283
  };
  for (const auto& c : cases) {
    KvProto env;
    env.set_type(static_cast<KvProto::Type>(c.type));
    c.fill(env);
    // Partial: several of these messages have required fields, which this test leaves unset.
    EXPECT_EQ(env.SerializePartialAsString(), wire(c.bytes)) << "type " << c.type;
    KvProto back;
    ASSERT_TRUE(back.ParsePartialFromString(wire(c.bytes))) << "type " << c.type;
    EXPECT_EQ(back.SerializePartialAsString(), wire(c.bytes)) << "type " << c.type;
  }
}

TEST(KvProtoTest, TypeValidityFollowsTheTable) {
  for (int v : {0, 1, 2, 4, 103, 108, 129, 131, 245, 247, 290, 292, 349}) {
    EXPECT_TRUE(KvProtos::KvProto_Type_IsValid(v)) << v;
  }
  for (int v : {3, 104, 105, 106, 107, 130, 246, 291, 350, -1, 1000, 1 << 30}) {
    EXPECT_FALSE(KvProtos::KvProto_Type_IsValid(v)) << v;
  }
  int valid = 0;
  for (int v = -10; v < 400; ++v) valid += KvProtos::KvProto_Type_IsValid(v) ? 1 : 0;
  EXPECT_EQ(valid, 342);
}

TEST(KvProtoTest, InvalidTypeValuesAreDropped) {
  struct Case {
    const char* bytes;
    bool hasType;
    int type;
  };
  const std::vector<Case> cases = {
      {"08 03", false, 0},
      {"08 DE 02", false, 0},                        // 350
      {"08 FF FF FF FF FF FF FF FF FF 01", false, 0},  // -1
      {"08 05 08 07", true, 7},                      // the later valid value wins
      {"08 05 08 03", true, 5},                      // a later invalid value leaves the earlier one
      {"08 03 08 05", true, 5},
  };
  google::protobuf::LogSilencer quiet;
  for (const auto& c : cases) {
    KvProto env;
    ASSERT_TRUE(env.ParsePartialFromString(wire(c.bytes))) << c.bytes;
    EXPECT_EQ(env.has_type(), c.hasType) << c.bytes;
    EXPECT_EQ(static_cast<int>(env.type()), c.type) << c.bytes;
    // Without a valid type the envelope is incomplete, so the checked parse fails.
    EXPECT_EQ(KvProto().ParseFromString(wire(c.bytes)), c.hasType) << c.bytes;
  }
  EXPECT_FALSE(KvProto().ParseFromString(std::string()));
}

TEST(KvProtoTest, FlagIsReadAndWrittenAsABool) {
  KvProto env = parsed(wire("08 05 20 02"));
  EXPECT_TRUE(env.has_flag());
  EXPECT_TRUE(env.flag());
  EXPECT_EQ(env.SerializeAsString(), wire("08 05 20 01"));
}

TEST(KvProtoTest, FieldsOfAnotherWireTypeOrNumberStayAbsent) {
  KvProto flagAsBytes = parsed(wire("08 05 22 00"));
  EXPECT_FALSE(flagAsBytes.has_flag());
  KvProto messageAsVarint = parsed(wire("08 05 30 05"));  // field 6 as a varint
  EXPECT_FALSE(messageAsVarint.has_heart_beat_req());
  // Field numbers the envelope does not define: 105, 131, 247, 292 and 351.
  for (const char* unknown : {"CA 06 02 08 01", "9A 08 00", "BA 0F 01 00", "A2 12 00", "FA 15 00"}) {
    KvProto env = parsed(wire("08 05 ") + wire(unknown));
    EXPECT_EQ(env.type(), KvProto::HEART_BEAT_REQ) << unknown;
    EXPECT_FALSE(env.has_heart_beat_req()) << unknown;
  }
}

TEST(KvProtoTest, TwoPresentMessagesAreBothKeptAndChecked) {
  KvProto env;
  env.set_type(KvProto::LOGIN_REQ);
  auto* req = env.mutable_login_req();
  req->set_username("u");
  req->set_password("p");
  req->set_device_id("d");
  env.mutable_login_ack()->set_result(KvProtos::LoginAck::RESULT_SUCCESS);
  ASSERT_TRUE(env.IsInitialized());
  std::string bytes = env.SerializeAsString();
  EXPECT_EQ(bytes, wire("08 07 42 09 0A 01 75 12 01 70 1A 01 64 4A 02 08 00"));

  KvProto back = parsed(bytes);
  EXPECT_TRUE(back.has_login_req());
  EXPECT_TRUE(back.has_login_ack());
  back.mutable_login_ack()->clear_result();
  EXPECT_FALSE(back.IsInitialized());
}

TEST(KvProtoTest, IncompleteMessagesFailTheCheckedEntryPoints) {
  google::protobuf::LogSilencer quiet;
  // A login answer without its required result: the envelope parses only partially.
  KvProto env;
  EXPECT_FALSE(env.ParseFromString(wire("08 08 4A 00")));
  EXPECT_TRUE(env.ParsePartialFromString(wire("08 08 4A 00")));
  EXPECT_TRUE(env.has_login_ack());
  // A heartbeat answer present beside the heartbeat type needs nothing.
  EXPECT_TRUE(KvProto().ParseFromString(wire("08 05 3A 00")));
  // Serialising an incomplete envelope is refused by the runtime; callers check IsInitialized first.
  EXPECT_THROW(KvProto().SerializeAsString(), google::protobuf::FatalException);
}

TEST(KvProtoTest, RepeatedMessageFieldIsMergedInOrder) {
  KvProto env = parsed(wire("08 11 92 01 02 08 05 92 01 04 08 06 20 01"));
  EXPECT_EQ(env.join_session_req().sid(), 6u);
  EXPECT_TRUE(env.join_session_req().is_relogin());
}

TEST(KvProtoTest, MalformedInputFails) {
  google::protobuf::LogSilencer quiet;
  for (const char* bad : {
           "08 11 92 01 05 08 05",  // message length past the end
           "08 11 92 01",           // length missing
           "08",                    // value missing
           "08 05 0C",              // end of a group that never began
           "08 05 0B",              // group that never ends
       }) {
    EXPECT_FALSE(KvProto().ParseFromString(wire(bad))) << bad;
  }
}

// Every prefix of the golden envelopes, and many damaged variants of them, parse or fail cleanly;
// whatever parses is written again and reads back the same.
TEST(KvProtoTest, DamagedInputParsesOrFailsCleanly) {
  const std::vector<std::string> golden = {
      wire(kJoinBytes), wire("08 DD 02 F2 15 02 08 07"), wire("08 04 2A 00"),
      wire("08 07 42 09 0A 01 75 12 01 70 1A 01 64 4A 02 08 00"), wire("08 05 20 01"),
      wire("08 9A 02 DA 11 13 08 0B 12 0F 0A 0D 0A 01 75 15 01 00 00 00 1D 02 00 00 00")};
  KvProto env;  // reused: parsing clears it first
  KvProto back;
  auto check = [&](const std::string& bytes) {
    if (env.ParsePartialFromString(bytes) && env.IsInitialized()) {
      std::string again = env.SerializeAsString();
      ASSERT_TRUE(back.ParseFromString(again));
      ASSERT_EQ(back.SerializeAsString(), again);
    }
  };
  for (const auto& g : golden) {
    for (size_t n = 0; n <= g.size(); ++n) check(g.substr(0, n));
  }
  std::mt19937 rng(20240501);
  for (int i = 0; i < 100000; ++i) {
    std::string bytes = golden[rng() % golden.size()];
    switch (rng() % 4) {
      case 0: bytes[rng() % bytes.size()] = static_cast<char>(rng()); break;
      case 1: bytes.resize(rng() % bytes.size()); break;
      case 2: bytes.insert(rng() % (bytes.size() + 1), 1, static_cast<char>(rng())); break;
      default:
        bytes.resize(rng() % 24);
        for (char& c : bytes) c = static_cast<char>(rng());
        break;
    }
    check(bytes);
  }
}

TEST(KvProtoTest, ClearKeepsMessagesForReuse) {
  KvProto env = joinEnvelope();
  KvProtos::JoinSessionReq* join = env.mutable_join_session_req();
  env.Clear();
  EXPECT_FALSE(env.has_type());
  EXPECT_FALSE(env.has_join_session_req());
  EXPECT_FALSE(join->has_sid());
  EXPECT_EQ(env.mutable_join_session_req(), join);
  EXPECT_EQ(env.ByteSizeLong(), 3u);  // the field marked again, empty: two tag bytes and a zero length

  env.Clear();
  KvProto copy(env);
  EXPECT_FALSE(copy.has_join_session_req());
  EXPECT_EQ(copy.ByteSizeLong(), 0u);
  EXPECT_EQ(copy.SerializePartialAsString(), "");
}

TEST(KvProtoTest, CopyAndMergeFollowPresence) {
  KvProto source = joinEnvelope();
  KvProto copy(source);
  EXPECT_EQ(copy.SerializeAsString(), wire(kJoinBytes));
  EXPECT_NE(&copy.join_session_req(), &source.join_session_req());

  KvProto target;
  target.set_type(KvProto::QUIT_SESSION_REQ);
  target.mutable_join_session_req()->set_extra_number(9);
  target.MergeFrom(source);
  EXPECT_EQ(target.type(), KvProto::JOIN_SESSION_REQ);
  EXPECT_EQ(target.join_session_req().sid(), 1000u);
  EXPECT_EQ(target.join_session_req().extra_number(), 9u);  // only in the target: kept
}

TEST(KvProtoTest, MergingAMessageIntoItselfIsFatal) {
  KvProto env = joinEnvelope();
  try {
    env.MergeFrom(env);
    ADD_FAILURE() << "merge into itself accepted";
  } catch (const google::protobuf::FatalException& e) {
    EXPECT_NE(std::string(e.what()).find("CHECK failed: (&from) != (_this)"), std::string::npos) << e.what();
  }
  EXPECT_EQ(env.SerializeAsString(), wire(kJoinBytes));  // unchanged
}

TEST(KvProtoDeathTest, SettingAnInvalidTypeStops) {
#ifdef NDEBUG
  GTEST_SKIP() << "the setter's check is compiled out with NDEBUG";
#else
  KvProto env;
  EXPECT_DEATH(env.set_type(static_cast<KvProto::Type>(3)), "KvProto_Type_IsValid");
#endif
}

}  // namespace
