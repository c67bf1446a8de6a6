// Wire behaviour of the social schema: worked byte examples in both directions, the envelope's
// parse rules, enumeration range handling, packed and unpacked repeated numbers, and robustness of
// the envelope parse against truncated and mutated input.
//
// This runtime keeps skipped fields (unknown numbers, wrong wire types, out-of-range enumeration
// values) in the message's unknown-field set and writes them out again; what callers see is the
// same as with a runtime that drops them: the field is absent and reads as its default.
#include <gmock/gmock.h>
#include <google/protobuf/stubs/logging.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kivo_soc.pb.h"

namespace {

using namespace KvSocProtos;

// Reads hex digits in pairs and skips any other character, so a literal can group its fields with
// spaces. The variable hi holds the first digit of a pair, with -1 meaning none is pending. For
// "C2", C sets hi to 12 and 2 completes the byte 12 * 16 + 2 = 194.
std::string Unhex(std::string_view hex) {
  std::string out;
  int hi = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<char>(hi * 16 + v));
      hi = -1;
    }
  }
  // A digit left over here has no partner and adds no byte. The check marks the test as failed but
  // does not stop it, so the caller still receives the whole bytes read before it.
  EXPECT_EQ(hi, -1) << "odd number of hex digits in " << hex;
  return out;
}

// Writes bytes in one fixed form, upper case with a single space between them, so two encodings
// can be compared as text and a mismatch is readable in the failure message.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The loop variable must be unsigned. Where plain char is signed, a byte such as C2 would be
  // negative, and shifting it right by 4 would index before the start of digits.
  for (unsigned char b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Serialises with the partial call, so an envelope without its required type can be encoded too,
// and checks that the size the message computes for itself equals the bytes it writes. Skipped
// input kept by the message is part of the result, so callers that expect exact bytes must start
// from input that was fully recognised.
template <class M>
std::string Encode(const M& m) {
  std::string out;
  EXPECT_TRUE(m.SerializePartialToString(&out));
  EXPECT_EQ(out.size(), m.ByteSizeLong());
  return Hex(out);
}

// Parses hex input; the parse is expected to succeed.
template <class M>
M Decode(std::string_view hex) {
  // The checked parse also fails when a required field is missing, so hex for a KvSoc must include
  // the type. A failure is recorded without ending the test, and the message is returned in
  // whatever state the parse left it.
  M m;
  EXPECT_TRUE(m.ParseFromString(Unhex(hex))) << M::default_instance().GetTypeName() << " from " << hex;
  return m;
}

// A worked example in both directions: the message encodes to exactly these bytes, and the bytes
// decode with every field recognised (nothing left over as unknown) and encode back unchanged.
template <class M>
void ExpectGolden(const M& m, std::string_view hex) {
  // Passing the literal through Unhex and Hex removes differences in spacing and letter case, so
  // only the byte values are compared.
  std::string expected = Hex(Unhex(hex));
  EXPECT_EQ(Encode(m), expected) << m.GetTypeName();
  M back = Decode<M>(hex);
  // This check is needed beside the byte comparison. A field the schema does not recognise is kept
  // and written out again, so the encoding could match even though the field was never decoded.
  EXPECT_EQ(back.unknown_fields(), "") << m.GetTypeName();
  EXPECT_EQ(Encode(back), expected) << m.GetTypeName();
}

// Builds a base-128 varint, lowest seven bits first, with the high bit set on each byte that has
// another after it. For 300, the low bits are 44, giving AC, and the remaining 2 is the last byte:
// AC 02. The final byte is written outside the loop, so zero gives one byte 00.
std::string Varint(uint64_t v) {
  std::string out;
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
  return out;
}

// Silences the runtime's log (it reports every envelope parsed without its type) for one scope.
class QuietProtobufLog {
 public:
  // A null handler turns logging off and the call returns the handler it replaces. Putting that
  // one back in the destructor lets scopes nest and restores logging on an early return from a
  // failed ASSERT as well.
  QuietProtobufLog() : previous_(google::protobuf::SetLogHandler(nullptr)) {}
  ~QuietProtobufLog() { google::protobuf::SetLogHandler(previous_); }

 private:
  google::protobuf::LogHandler* previous_;
};

// A negative enumeration value is sign-extended to 64 bits before encoding. Nine bytes of FF carry
// 63 bits and the last byte, 01, carries the top one. The string has no leading space, so users
// join it to a tag such as "08 ".
const std::string kMinusOne = "FF FF FF FF FF FF FF FF FF 01";  // ten-byte varint of -1

// ---- Envelope ---------------------------------------------------------------------------------

TEST(KvSocEnvelope, FreshEnvelopeHasTypeZeroAndIsNotInitialized) {
  // Reading the type of a new envelope gives the same value as an explicit SOC_NONE, so has_type
  // is what tells them apart. The type is a required field, which is why the empty envelope is not
  // initialized.
  KvSoc soc;
  EXPECT_EQ(soc.type(), KvSoc::SOC_NONE);
  EXPECT_FALSE(soc.has_type());
  EXPECT_FALSE(soc.IsInitialized());
  EXPECT_EQ(soc.ByteSizeLong(), 0u);
  EXPECT_EQ(soc.GetTypeName(), "KvSocProtos.KvSoc");
  // An absent message field reads as the shared default instance, never null.
  EXPECT_EQ(&soc.fans_count_ack(), &FansCountAck::default_instance());
}

// In the first example 08 is the tag of field 1 and 27 is type 39. C2 02 is the number 322, which
// is field 40 shifted left by 3 plus wire type 2, and 00 is the length of the empty message. In
// the second, 39 is type 57 and DA 03 is 474, field 59.
TEST(KvSocEnvelope, EmptyRequestsUnderTheirTypesEncodeAsWorkedExamples) {
  KvSoc fans;
  fans.set_type(KvSoc::SOC_FANS_COUNT_REQ);
  fans.mutable_fans_count_req();
  ASSERT_TRUE(fans.IsInitialized());
  ExpectGolden(fans, "08 27 C2 02 00");
  EXPECT_TRUE(Decode<KvSoc>("08 27 C2 02 00").has_fans_count_req());

  KvSoc bind;
  bind.set_type(KvSoc::SOC_SHARING_BIND_WEIBO_REQ);
  bind.mutable_sharing_bind_weibo_req();
  ExpectGolden(bind, "08 39 DA 03 00");
  KvSoc back = Decode<KvSoc>("08 39 DA 03 00");
  EXPECT_EQ(back.type(), 57);
  EXPECT_TRUE(back.has_sharing_bind_weibo_req());
  EXPECT_FALSE(back.sharing_bind_weibo_req().has_account());
}

// Types 1 to 48 sit in field t + 1, 49 to 111 in field t + 2; field 50 is the untyped string.
TEST(KvSocEnvelope, EveryTypeParsesWithItsMessageFieldAsAKnownField) {
  for (int t = 1; t <= 111; ++t) {
    // The step lies between types 48 and 49. Type 48 gives field 49, with tag 394 or 8A 03, and
    // type 49 gives field 51, with tag 410 or 9A 03. The tag between them, 92 03, belongs to field
    // 50.
    int field = t <= 48 ? t + 1 : t + 2;
    // The sub-message holds field 15 with wire type 7, which no parse accepts: only a message field
    // parses its content (and fails), while an unknown field would skip the bytes unread.
    std::string bytes = "\x08" + Varint(static_cast<uint64_t>(t)) + Varint(static_cast<uint64_t>(field) << 3 | 2) + "\x01\x7F";
    KvSoc soc;
    EXPECT_FALSE(soc.ParseFromString(bytes)) << "type " << t;
    // The type comes first in the input, so it is already stored when the nested message fails. A
    // failed parse does not roll back the fields it has read.
    EXPECT_EQ(soc.type(), t);

    // The zero length is added as a counted string because a "\0" literal would be taken as an
    // empty C string and leave the length byte out.
    std::string good = "\x08" + Varint(static_cast<uint64_t>(t)) + Varint(static_cast<uint64_t>(field) << 3 | 2) + std::string(1, '\0');
    KvSoc parsed;
    ASSERT_TRUE(parsed.ParseFromString(good)) << "type " << t;
    // An unknown field with zero length would also parse and be written back unchanged. The empty
    // unknown set shows that the number belongs to a field of the schema.
    EXPECT_EQ(parsed.unknown_fields(), "") << "type " << t;
    EXPECT_EQ(parsed.SerializeAsString(), good);
  }
}

// Empty input is not malformed. The parse fails in the required-field check that follows it, and
// for that reason empty input is accepted by messages without required fields, as the recording
// tests show.
TEST(KvSocEnvelope, ParsingEmptyInputFailsAndLeavesTypeZero) {
  QuietProtobufLog quiet;
  KvSoc soc;
  EXPECT_FALSE(soc.ParseFromString(""));
  EXPECT_FALSE(soc.has_type());
  EXPECT_EQ(soc.type(), 0);
}

TEST(KvSocEnvelope, OutOfRangeTypeIsConsumedAndLeavesTypeAbsent) {
  QuietProtobufLog quiet;
  // Hex 70 is 112, one above the highest type. The first element is spelled as a std::string
  // because both elements of the braced list must have the same type, and the second is a string
  // expression.
  for (std::string hex : {std::string("08 70"), "08 " + kMinusOne}) {
    KvSoc soc;
    EXPECT_FALSE(soc.ParseFromString(Unhex(hex + " C2 02 00"))) << hex;  // required type missing
    EXPECT_FALSE(soc.has_type()) << hex;
    EXPECT_EQ(soc.type(), 0);
    EXPECT_TRUE(soc.has_fans_count_req()) << "the rest of the envelope is still read";
  }
  // A valid type already read keeps its value when a later bad one arrives.
  KvSoc soc;
  EXPECT_TRUE(soc.ParseFromString(Unhex("08 27 08 70")));
  EXPECT_EQ(soc.type(), 39);
}

TEST(KvSocEnvelope, KnownFieldsWithAnotherWireTypeAndUnknownFieldsAreSkipped) {
  // field 1 as length-delimited, field 2 as varint, field 114 as varint; then a real type.
  KvSoc soc;
  // The bytes split into 0A 01 05 for field 1 with a length, 10 07 for field 2 as a number, 90 07
  // 01 for field 114 and 08 28 for type 40. Tag 90 07 is 912, or 114 shifted left by 3.
  ASSERT_TRUE(soc.ParseFromString(Unhex("0A 01 05  10 07  90 07 01  08 28")));
  EXPECT_EQ(soc.type(), 40);
  EXPECT_FALSE(soc.has_recording_recent_list_req());
  // The envelope's size includes the skipped bytes it keeps, here 3 + 2 + 3 = 8. Taking them away
  // leaves the two bytes of 08 28.
  EXPECT_EQ(soc.ByteSizeLong() - soc.unknown_fields().size(), 2u) << "only the type is a known field";
}

// Serialisation goes by field number and not by arrival, so the output differs from the input.
// This is why the test compares against a second literal and does not use ExpectGolden.
TEST(KvSocEnvelope, TwoMessageFieldsAreKeptAndWrittenInFieldOrder) {
  // FansCountAck (field 41) arrives before FansCountReq (field 40).
  KvSoc soc = Decode<KvSoc>("08 28  CA 02 05 0D 05 00 00 00  C2 02 00");
  EXPECT_TRUE(soc.has_fans_count_req());
  EXPECT_TRUE(soc.has_fans_count_ack());
  EXPECT_EQ(Encode(soc), "08 28 C2 02 00 CA 02 05 0D 05 00 00 00");
}

// The first occurrence carries only uid 5 and the second only the count, AC 02 = 44 + 2 * 128 =
// 300. Both values are present afterwards, which would not hold if the second occurrence replaced
// the first.
TEST(KvSocEnvelope, AMessageFieldThatOccursTwiceIsMerged) {
  KvSoc soc = Decode<KvSoc>("08 28  CA 02 05 0D 05 00 00 00  CA 02 03 10 AC 02");
  EXPECT_EQ(soc.fans_count_ack().uid(), 5u);
  EXPECT_EQ(soc.fans_count_ack().fans_count(), 300u);
}

// The string's number, 50, lies between those of the two messages, 49 and 51, so the expected
// bytes also fix its place in the output: 8A 03 00, then 92 03 01 78, then 9A 03 00.
TEST(KvSocEnvelope, UntypedStringFieldSurvivesParseCopyMergeAndSerialisation) {
  KvSoc soc;
  soc.set_type(KvSoc::SOC_SINGER_PHOTO_ACK);
  soc.mutable_singer_photo_ack();  // field 49
  soc.mutable_fans_list_req();     // field 51
  soc.set_extra_50("x");
  ExpectGolden(soc, "08 30 8A 03 00 92 03 01 78 9A 03 00");

  KvSoc copy(soc);
  EXPECT_EQ(copy.extra_50(), "x");
  KvSoc merged;
  merged.MergeFrom(soc);
  EXPECT_EQ(merged.extra_50(), "x");
  // A second occurrence replaces the first.
  EXPECT_EQ(Decode<KvSoc>("08 30 92 03 01 61 92 03 02 62 63").extra_50(), "bc");
}

TEST(KvSocEnvelope, EndGroupTagAtTopLevelStopsTheParseWithFailure) {
  KvSoc soc;
  // The byte 0C is field 1 with wire type 4, an end-group tag without a start. Reading stops
  // there, so the 08 28 after it is not applied and the type stays 39 and does not become 40.
  EXPECT_FALSE(soc.ParseFromString(Unhex("08 27 C2 02 00 0C 08 28")));
  EXPECT_EQ(soc.type(), 39) << "fields read before the stop stay set";
  EXPECT_TRUE(soc.has_fans_count_req());
}

// Clear resets a nested message in place and drops its presence mark, so the address read earlier
// stays valid for as long as soc lives. An absent field therefore need not refer to the default
// instance: in a cleared envelope it can refer to its own emptied message.
TEST(KvSocEnvelope, ClearKeepsSubMessagesAllocatedForTheNextParse) {
  KvSoc soc = Decode<KvSoc>("08 28 CA 02 05 0D 05 00 00 00");
  const FansCountAck* before = &soc.fans_count_ack();
  soc.Clear();
  EXPECT_FALSE(soc.has_type());
  EXPECT_FALSE(soc.has_fans_count_ack());
  EXPECT_EQ(&soc.fans_count_ack(), before) << "still allocated";
  EXPECT_FALSE(soc.fans_count_ack().has_uid()) << "but cleared";
  ASSERT_TRUE(soc.ParseFromString(Unhex("08 28 CA 02 02 10 07")));
  EXPECT_EQ(&soc.fans_count_ack(), before) << "the cleared message is reused";
  // The second input carries only 10 07, the count. If the uid 5 of the first parse had survived
  // in the reused message, it would show up here.
  EXPECT_FALSE(soc.fans_count_ack().has_uid());
  EXPECT_EQ(soc.fans_count_ack().fans_count(), 7u);
}

// The copy is changed at three levels, inside a nested message, in a string and in the type, and
// the source is read afterwards. Any storage shared between the two would let one of the changes
// through.
TEST(KvSocEnvelope, CopyOwnsSeparateSubMessagesAndStrings) {
  KvSoc source;
  source.set_type(KvSoc::SOC_SHARING_BIND_WEIBO_REQ);
  source.mutable_sharing_bind_weibo_req()->mutable_account()->set_public_content("n");
  source.set_extra_50("s");
  KvSoc copy(source);
  copy.mutable_sharing_bind_weibo_req()->mutable_account()->set_public_content("changed");
  copy.set_extra_50("t");
  copy.set_type(KvSoc::SOC_NONE);
  EXPECT_EQ(source.sharing_bind_weibo_req().account().public_content(), "n");
  EXPECT_EQ(source.extra_50(), "s");
  EXPECT_EQ(source.type(), 57);
}

// Comparing addresses shows that the nested accessors of a default instance lead to the nested
// class's own default instance. Chained reads through absent messages therefore reach a real
// object at each step tested here.
TEST(KvSocEnvelope, DefaultInstancesPointAtTheirRecordsDefaults) {
  EXPECT_EQ(&RecordingDetail::default_instance().recording(), &RecordingInfo::default_instance());
  EXPECT_EQ(&RecordingPublishReq::default_instance().recording(), &RecordingInfo::default_instance());
  EXPECT_EQ(&RecordingPublishAck::default_instance().recording(), &RecordingInfo::default_instance());
  EXPECT_EQ(&SharingBindWeiboReq::default_instance().account(), &WeiboInfo::default_instance());
  EXPECT_EQ(&SharingBindWeiboAck::default_instance().account(), &WeiboInfo::default_instance());
}

// The loop from -3 to 120 passes both ends of each listed range with values to spare, so a bound
// that is off by one fails. EnumMusicRecordType starts at 1, which makes 0 invalid for it and
// valid for the other five.
TEST(KvSocEnvelope, ValidityTestsAcceptExactlyTheirRanges) {
  struct Case {
    bool (*valid)(int);
    int low, high;
  };
  for (const Case& c : {Case{KvSoc_Type_IsValid, 0, 111}, Case{Result_IsValid, 0, 7}, Case{WeiboType_IsValid, 0, 4},
                        Case{EnumGender_IsValid, 0, 3}, Case{EnumMusicRecordType_IsValid, 1, 3},
                        Case{EnumMusicQueryType_IsValid, 0, 1}}) {
    for (int v = -3; v <= 120; ++v) EXPECT_EQ(c.valid(v), v >= c.low && v <= c.high) << v;
    EXPECT_FALSE(c.valid(INT32_MIN));
  }
}

#ifndef NDEBUG
// Programming errors stop the process; input from the link never reaches these checks. The setters
// are inline, so these need this file built without NDEBUG, like the generated code.
TEST(KvSocEnvelopeDeathTest, SettersRefuseOutOfRangeEnumerationValues) {
  // The threadsafe style runs the test program again for the child process and does not continue
  // from a plain fork, so the child does not depend on threads or locks held in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  KvSoc soc;
  // The cast is needed because 112 has no enumerator. The pattern names the validity function, so
  // a death from some other cause does not satisfy the test.
  EXPECT_DEATH(soc.set_type(static_cast<KvSoc_Type>(112)), "KvSoc_Type_IsValid");
  FollowAddAck follow;
  EXPECT_DEATH(follow.set_result(static_cast<Result>(8)), "Result_IsValid");
  SharingUnbindWeiboReq unbind;
  EXPECT_DEATH(unbind.set_type(static_cast<WeiboType>(-1)), "WeiboType_IsValid");
  ArtistInfo artist;
  // Zero is refused here although it is the first valid value of the other enumerations, because
  // this one runs from 1 to 3.
  EXPECT_DEATH(artist.set_field_4(static_cast<EnumMusicRecordType>(0)), "EnumMusicRecordType_IsValid");
}
#endif

// These checks live in the generated code itself, which is always built with its checks on.
TEST(KvSocEnvelopeDeathTest, MergingFromAnotherClassIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  KvSoc soc;
  FansCountReq other;
  // The call takes the common base class, so passing the wrong message class compiles and can be
  // caught only at run time. The empty pattern accepts any output and tests just that the process
  // dies.
  EXPECT_DEATH(soc.CheckTypeAndMergeFrom(other), "");
}

TEST(KvSocEnvelope, MergingIntoItselfIsRefusedByTheRuntimesFatalCheck) {
  QuietProtobufLog quiet;
  KvSoc soc;
  try {
    soc.MergeFrom(soc);
    ADD_FAILURE() << "self-merge went through";
  } catch (const google::protobuf::FatalException& e) {
    // The runtime reports the failed check as an exception, so this test can catch it without a
    // child process. The pattern ends at the opening parenthesis and leaves open how the check
    // names the target object.
    EXPECT_THAT(e.what(), testing::HasSubstr("CHECK failed: (&from) != ("));
  }
}

// ---- Recordings -------------------------------------------------------------------------------

TEST(KvSocRecording, EmptyMessagesEncodeToNothingAndParseFromNothing) {
  ExpectGolden(RecordingInfo(), "");
  ExpectGolden(RecordingDetailAck(), "");
  RecordingPublishAck ack = Decode<RecordingPublishAck>("");
  EXPECT_TRUE(ack.IsInitialized());
  EXPECT_FALSE(ack.has_result());
}

TEST(KvSocRecording, RepeatedFixed32IsWrittenUnpackedAndReadInBothForms) {
  // Tag 45 is field 8 with wire type 5, four bytes per value and low byte first. Tag 42 is the
  // same field with wire type 2, followed by the length 8 for two values. The packed input is only
  // decoded, because encoding it would give the unpacked form.
  RecordingInfo info;
  info.add_field_8(1);
  info.add_field_8(2);
  ExpectGolden(info, "45 01 00 00 00 45 02 00 00 00");
  RecordingInfo packed = Decode<RecordingInfo>("42 08 01 00 00 00 02 00 00 00");
  ASSERT_EQ(packed.field_8_size(), 2);
  EXPECT_EQ(packed.field_8(0), 1u);
  EXPECT_EQ(packed.field_8(1), 2u);
  EXPECT_EQ(packed.unknown_fields(), "");
}

TEST(KvSocRecording, UnpackedAndPackedElementsAppendInArrivalOrder) {
  // The input gives 1 alone, then 2, 3 and 4 in one packed run, then 5 alone, with field 1 in
  // between. The list continues across the other field, and encoding puts field 1 first and a tag
  // 10 before each element.
  RecordingRecentListAck ack = Decode<RecordingRecentListAck>("10 01  12 03 02 03 04  08 09  10 05");
  ASSERT_EQ(ack.field_2_size(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ack.field_2(i), static_cast<uint64_t>(i + 1));
  EXPECT_EQ(ack.field_1(), 9u);
  EXPECT_EQ(Encode(ack), "08 09 10 01 10 02 10 03 10 04 10 05");
}

TEST(KvSocRecording, BoolReadsAnyNonZeroVarintAsTrueAndWritesOne) {
  RecordingRecentListAck ack = Decode<RecordingRecentListAck>("18 02");
  EXPECT_TRUE(ack.field_3());
  // The value 2 becomes 01, so decoding and encoding do not preserve the bytes of a bool sent with
  // another non-zero value.
  EXPECT_EQ(Encode(ack), "18 01");
}

// Merging goes by what the source has set. Field 2 changes from 1 to 2, the nested field 1 keeps
// 10 because the source lacks it, and the nested list becomes 1, 2. The result is set on neither
// side and stays absent.
TEST(KvSocRecording, MergeAppendsRepeatedOverwritesScalarsAndMergesRecords) {
  RecordingPublishAck target;
  target.set_field_2(1);
  target.mutable_recording()->set_field_1(10);
  target.mutable_recording()->add_field_8(1);
  RecordingPublishAck source;
  source.set_field_2(2);
  source.mutable_recording()->set_field_3("t");
  source.mutable_recording()->add_field_8(2);
  target.MergeFrom(source);
  EXPECT_EQ(target.field_2(), 2u);
  EXPECT_EQ(target.recording().field_1(), 10u);
  EXPECT_EQ(target.recording().field_3(), "t");
  ASSERT_EQ(target.recording().field_8_size(), 2);
  EXPECT_EQ(target.recording().field_8(1), 2u);
  EXPECT_FALSE(target.has_result());
}

TEST(KvSocRecording, ResultAboveSevenIsDroppedAndLaterFieldsStillRead) {
  // The first pair is result 8, one above the range. The parser has consumed the value by then, so
  // it continues at 1A 02 08 05, a nested record of two bytes with field 1 set to 5.
  RecordingPublishAck ack = Decode<RecordingPublishAck>("08 08 1A 02 08 05");
  EXPECT_FALSE(ack.has_result());
  EXPECT_TRUE(ack.has_recording());
  EXPECT_EQ(ack.recording().field_1(), 5u);
}

// Calling the mutable accessor is enough to mark the record as present, even if nothing is set in
// it. Presence travels as a tag with length zero, so callers that want the record absent must not
// call it.
TEST(KvSocRecording, EmptyEmbeddedRecordIsWrittenAndReadBackAsPresent) {
  RecordingPublishReq req;
  req.mutable_recording();
  ExpectGolden(req, "0A 00");
  EXPECT_TRUE(Decode<RecordingPublishReq>("0A 00").has_recording());
}

TEST(KvSocRecording, NestedRecordsRoundTrip) {
  RecordingDetailAck ack;
  RecordingDetail* detail = ack.add_details();
  detail->mutable_recording()->set_field_2(0x01020304);
  detail->set_field_2(3);
  detail->add_comments()->set_field_3("ok");
  // The outer length 0F is 15: seven bytes for 0A 05 and the five it covers, two for 10 03, and
  // six for 1A 04 and the comment. The fixed number 0x01020304 appears low byte first as 04 03 02
  // 01.
  ExpectGolden(ack, "0A 0F 0A 05 15 04 03 02 01 10 03 1A 04 1A 02 6F 6B");
}

// ---- Comments ---------------------------------------------------------------------------------

TEST(KvSocComment, RepeatedUidsAreWrittenUnpackedAndReadPacked) {
  CommentByUidReq req;
  req.add_field_2(7);
  req.add_field_2(9);
  ExpectGolden(req, "15 07 00 00 00 15 09 00 00 00");
  CommentByUidReq packed = Decode<CommentByUidReq>("12 08 07 00 00 00 09 00 00 00");
  ASSERT_EQ(packed.field_2_size(), 2);
  EXPECT_EQ(packed.field_2(0), 7u);
  EXPECT_EQ(packed.field_2(1), 9u);
}

TEST(KvSocComment, CommentIdsKeepArrivalOrderAcrossBothForms) {
  // The values arrive as 5, then 3 and 9 packed, then 1. They are out of numeric order, so the
  // checks would notice sorting as well as a parser that gathered the two forms separately.
  CommentDetailByIDReq req = Decode<CommentDetailByIDReq>("08 05  0A 02 03 09  08 01");
  ASSERT_EQ(req.comment_ids_size(), 4);
  EXPECT_EQ(req.comment_ids(0), 5u);
  EXPECT_EQ(req.comment_ids(1), 3u);
  EXPECT_EQ(req.comment_ids(2), 9u);
  EXPECT_EQ(req.comment_ids(3), 1u);
}

TEST(KvSocComment, ResultAboveSevenIsDroppedInCreateAnswers) {
  // The rejected result stands first and the valid fields follow, so reading them correctly shows
  // that exactly the bad value was consumed. The second message repeats this with the ten-byte -1,
  // where stopping after too few bytes would misread the rest.
  CommentCreateAck create = Decode<CommentCreateAck>("08 08 10 01 18 02 22 01 7A");
  EXPECT_FALSE(create.has_result());
  EXPECT_EQ(create.field_2(), 1u);
  EXPECT_EQ(create.field_3(), 2u);
  EXPECT_EQ(create.field_4(), "z");
  CommentReferCreateAck refer = Decode<CommentReferCreateAck>("08 " + kMinusOne + " 25 01 00 00 00");
  EXPECT_FALSE(refer.has_result());
  EXPECT_EQ(refer.field_4(), 1u);
}

TEST(KvSocComment, NestedItemInsideItsAnswer) {
  CommentByUidAck ack;
  ack.add_items()->set_field_2(100);
  ExpectGolden(ack, "12 02 10 64");
}

// ---- Fans count, singer photos, fans list, follow count --------------------------------------

TEST(KvSocFans, FansCountRequestAndAnswerWorkedExamples) {
  FansCountReq req;
  req.set_uid(5);
  ExpectGolden(req, "0D 05 00 00 00");
  FansCountAck ack;
  ack.set_uid(5);
  ack.set_fans_count(300);
  ExpectGolden(ack, "0D 05 00 00 00 10 AC 02");
  FansCountAck back = Decode<FansCountAck>("0D 05 00 00 00 10 AC 02");
  EXPECT_EQ(back.uid(), 5u);
  EXPECT_EQ(back.fans_count(), 300u);
}

// The type does not guarantee that its message is present. The zeroes here come from the default
// instance, so code that must tell a missing answer from a count of zero has to ask
// has_fans_count_ack.
TEST(KvSocFans, EnvelopeWithoutTheAnswerReadsZeroes) {
  KvSoc soc = Decode<KvSoc>("08 28");
  EXPECT_EQ(soc.type(), KvSoc::SOC_FANS_COUNT_ACK);
  EXPECT_EQ(soc.fans_count_ack().uid(), 0u);
  EXPECT_EQ(soc.fans_count_ack().fans_count(), 0u);
}

TEST(KvSocFans, SingerPhotoRequestAndAnswerWorkedExamples) {
  SingerPhotoReq req;
  req.add_uids(1);
  req.add_uids(2);
  ExpectGolden(req, "0D 01 00 00 00 0D 02 00 00 00");
  SingerPhotoReq mixed = Decode<SingerPhotoReq>("0A 08 01 00 00 00 02 00 00 00 0D 03 00 00 00");
  ASSERT_EQ(mixed.uids_size(), 3);
  EXPECT_EQ(mixed.uids(2), 3u);

  SingerPhotoAck ack;
  SingerPhotoAck_PhotoInfo* photo = ack.add_photos();
  photo->set_uid(7);
  photo->add_photo_urls("a");
  ExpectGolden(ack, "0A 08 0D 07 00 00 00 1A 01 61");

  // The first photo entry has length 0B, 11 bytes: five for the uid and three for each of two
  // strings. The second has only a uid, and the strings of the first must not carry over to it.
  SingerPhotoAck two = Decode<SingerPhotoAck>("0A 0B 0D 07 00 00 00 1A 01 61 1A 01 62  0A 05 0D 08 00 00 00");
  ASSERT_EQ(two.photos_size(), 2);
  EXPECT_EQ(two.photos(0).uid(), 7u);
  ASSERT_EQ(two.photos(0).photo_urls_size(), 2);
  EXPECT_EQ(two.photos(0).photo_urls(1), "b");
  EXPECT_EQ(two.photos(1).uid(), 8u);
}

TEST(KvSocFans, OtherRepeatedNumbersAcceptBothForms) {
  FansCountReq req = Decode<FansCountReq>("15 01 00 00 00 12 04 02 00 00 00");
  ASSERT_EQ(req.field_2_size(), 2);
  EXPECT_EQ(req.field_2(1), 2u);
  EXPECT_EQ(Encode(req), "15 01 00 00 00 15 02 00 00 00");
  FansListAck list = Decode<FansListAck>("10 01 12 01 02");
  ASSERT_EQ(list.field_2_size(), 2);
  EXPECT_EQ(Encode(list), "10 01 10 02");
}

TEST(KvSocFans, BoolAndWrongWireType) {
  FansListAck list = Decode<FansListAck>("18 02");
  EXPECT_TRUE(list.field_3());
  EXPECT_EQ(Encode(list), "18 01");
  // The uid is a four-byte field, and here its number arrives as a varint. The wire type is part
  // of the match, so the value 5 is not converted and the field stays absent.
  FollowCountReq req = Decode<FollowCountReq>("08 05");
  EXPECT_FALSE(req.has_uid());
  EXPECT_EQ(req.uid(), 0u);
}

// ---- Tags and follows -------------------------------------------------------------------------

TEST(KvSocFollow, WorkedExamples) {
  ExpectGolden(TagListReq(), "");
  FollowAddReq add;
  add.set_uid(9);
  ExpectGolden(add, "0D 09 00 00 00");
  FollowRemoveReq remove;
  remove.set_uid(9);
  ExpectGolden(remove, "0D 09 00 00 00");
  FollowAddAck ack;
  ack.set_result(RESULT_1);
  ack.set_field_2(9);
  ExpectGolden(ack, "08 01 15 09 00 00 00");
  TagListAck tags;
  TagListAck_Tag* tag = tags.add_tags();
  tag->set_field_1(1);
  tag->set_field_2("a");
  ExpectGolden(tags, "0A 05 08 01 12 01 61");
  FollowListAck list;
  list.add_field_2(1);
  list.add_field_2(2);
  ExpectGolden(list, "15 01 00 00 00 15 02 00 00 00");
  EXPECT_EQ(Decode<FollowListAck>("12 08 01 00 00 00 02 00 00 00").field_2_size(), 2);
  FollowListAck flag = Decode<FollowListAck>("18 02");
  EXPECT_TRUE(flag.field_3());
  EXPECT_EQ(Encode(flag), "18 01");
}

// The request has no fields of its own, so both arrivals go to the unknown set. The message's size
// then equals the size of that set, five bytes on each side.
TEST(KvSocFollow, FieldsArrivingForAnEmptyRequestAreSkipped) {
  TagListReq req = Decode<TagListReq>("08 01 12 01 61");
  EXPECT_EQ(req.ByteSizeLong(), req.unknown_fields().size()) << "nothing but skipped input";
}

TEST(KvSocFollow, OutOfRangeResultIsDroppedAndTheRestStillParses) {
  for (std::string bad : {std::string("08 09"), "08 " + kMinusOne}) {
    FollowAddAck add = Decode<FollowAddAck>(bad + " 15 09 00 00 00");
    EXPECT_FALSE(add.has_result()) << bad;
    // The accessor falls back to RESULT_0 when the value was dropped, which looks the same as an
    // answer that really carried RESULT_0. Callers need has_result to see the difference.
    EXPECT_EQ(add.result(), RESULT_0);
    EXPECT_EQ(add.field_2(), 9u);
    FollowRemoveAck remove = Decode<FollowRemoveAck>(bad + " 15 09 00 00 00");
    EXPECT_FALSE(remove.has_result()) << bad;
    EXPECT_EQ(remove.field_2(), 9u);
  }
}

// ---- Mic queue, change notices, reports, owner queries ----------------------------------------

TEST(KvSocMicqueue, WorkedExamples) {
  MyCastChanged cast;
  // Bit 40 is bit 5 of the sixth seven-bit group, so five empty groups are written as 80 and the
  // last byte is 20. The value needs more than 32 bits, so a narrowed field would lose it.
  cast.set_field_1(uint64_t{1} << 40);
  ExpectGolden(cast, "08 80 80 80 80 80 20");
  EXPECT_EQ(Decode<MyCastChanged>("08 80 80 80 80 80 20").field_1(), uint64_t{1} << 40);

  MicqueueStatusReq status;
  status.add_field_1(3);
  status.add_field_1(4);
  ExpectGolden(status, "0D 03 00 00 00 0D 04 00 00 00");

  RecordingCountByOwnerReq count;
  count.set_field_1(5);
  count.add_field_2(6);
  count.add_field_2(7);
  ExpectGolden(count, "0D 05 00 00 00 15 06 00 00 00 15 07 00 00 00");

  RecordingQueryByOwnerAck owner;
  owner.add_field_2(1);
  owner.add_field_2(300);
  ExpectGolden(owner, "10 01 10 AC 02");
  // The packed length counts bytes and not elements: 03 covers the one byte of 1 and the two bytes
  // of 300.
  RecordingQueryByOwnerAck packed = Decode<RecordingQueryByOwnerAck>("12 03 01 AC 02");
  ASSERT_EQ(packed.field_2_size(), 2);
  EXPECT_EQ(packed.field_2(1), 300u);
  EXPECT_TRUE(Decode<RecordingQueryByOwnerAck>("18 02").field_3());
}

TEST(KvSocMicqueue, OutOfRangeResultIsDroppedAndStatusEntriesStillParse) {
  for (std::string bad : {std::string("08 09"), "08 " + kMinusOne}) {
    MicqueueStatusAck ack = Decode<MicqueueStatusAck>(bad + " 12 02 20 01 12 02 20 02");
    EXPECT_FALSE(ack.has_result()) << bad;
    ASSERT_EQ(ack.field_2_size(), 2);
    EXPECT_EQ(ack.field_2(0).field_4(), 1u);
    EXPECT_EQ(ack.field_2(1).field_4(), 2u);
    ReportRecordingAck report = Decode<ReportRecordingAck>(bad + " 10 04");
    EXPECT_FALSE(report.has_result());
    EXPECT_EQ(report.field_2(), 4u);
  }
}

TEST(KvSocMicqueue, CountItemsKeepArrivalOrder) {
  // Field 2 arrives between the two items. On output it moves in front of them because its number
  // is lower, while the items keep their order relative to each other.
  RecordingCountByOwnerAck ack = Decode<RecordingCountByOwnerAck>("1A 02 10 01  10 09  1A 02 10 02");
  ASSERT_EQ(ack.field_3_size(), 2);
  EXPECT_EQ(ack.field_3(0).field_2(), 1u);
  EXPECT_EQ(ack.field_3(1).field_2(), 2u);
  EXPECT_EQ(Encode(ack), "10 09 1A 02 10 01 1A 02 10 02");
}

// ---- Microblog sharing ------------------------------------------------------------------------

TEST(KvSocSharing, WorkedExamples) {
  SharingBindWeiboReq bind;
  bind.mutable_account()->set_type(WEIBO_TYPE_SINA);
  bind.mutable_account()->set_public_content("n");
  ExpectGolden(bind, "0A 05 08 01 1A 01 6E");

  SharingUnbindWeiboReq unbind;
  unbind.set_type(WEIBO_TYPE_QZONE);
  ExpectGolden(unbind, "08 04");

  SharingWeiboPublicReq pub;
  // The value of WEIBO_TYPE_QZONE is 4 and that of WEIBO_TYPE_RENREN is 3, so the expected 1, 2,
  // 4, 3 follows the order of the add calls and is not sorted.
  for (WeiboType t : {WEIBO_TYPE_SINA, WEIBO_TYPE_TENCENT, WEIBO_TYPE_QZONE, WEIBO_TYPE_RENREN}) pub.add_types(t);
  ExpectGolden(pub, "10 01 10 02 10 04 10 03");
  SharingWeiboPublicReq packed = Decode<SharingWeiboPublicReq>("12 04 01 02 04 03");
  EXPECT_EQ(Encode(packed), "10 01 10 02 10 04 10 03");
  EXPECT_EQ(packed.field_1_size(), 0);

  ExpectGolden(SharingTemplateReq(), "");
  ExpectGolden(SharingWeiboReq(), "");
}

TEST(KvSocSharing, AnswersDecode) {
  SharingWeiboAck accounts = Decode<SharingWeiboAck>("0A 07 08 02 12 01 70 1A 00  0A 02 08 03");
  ASSERT_EQ(accounts.accounts_size(), 2);
  EXPECT_EQ(accounts.accounts(0).type(), WEIBO_TYPE_TENCENT);
  EXPECT_EQ(accounts.accounts(0).private_content(), "p");
  // The bytes 1A 00 carry an empty string. It counts as present, so has_public_content is true
  // although the text reads the same as an absent one.
  EXPECT_TRUE(accounts.accounts(0).has_public_content());
  EXPECT_EQ(accounts.accounts(1).type(), WEIBO_TYPE_RENREN);

  SharingTemplateAck templates = Decode<SharingTemplateAck>("12 05 0A 01 74 10 02 0A 01 76 12 02 10 01");
  EXPECT_EQ(templates.field_1(), "v");
  ASSERT_EQ(templates.templates_size(), 2);
  EXPECT_EQ(templates.templates(0).content(), "t");
  EXPECT_EQ(templates.templates(0).type(), 2u);
  EXPECT_EQ(templates.templates(1).type(), 1u);

  SharingBindWeiboAck ack = Decode<SharingBindWeiboAck>("08 03 12 02 08 04");
  EXPECT_EQ(ack.result(), RESULT_3);
  EXPECT_EQ(ack.account().type(), WEIBO_TYPE_QZONE);
}

TEST(KvSocSharing, OutOfRangeNetworksAreDroppedAndListsKeepTheRest) {
  SharingUnbindWeiboReq unbind = Decode<SharingUnbindWeiboReq>("08 05");
  EXPECT_FALSE(unbind.has_type());
  SharingUnbindWeiboAck ack = Decode<SharingUnbindWeiboAck>("08 08 10 " + kMinusOne);
  EXPECT_FALSE(ack.has_result());
  EXPECT_FALSE(ack.has_type());

  // Both inputs offer 1, 5, 3, -1 and 0. The values 5 and -1 fall outside 0 to 4 and disappear,
  // while 0 is in range and stays, leaving three entries. In the packed form the length 0E covers
  // 3 + 10 + 1 = 14 bytes.
  SharingWeiboReq unpacked = Decode<SharingWeiboReq>("08 01 08 05 08 03 08 " + kMinusOne + " 08 00");
  SharingWeiboReq packedList = Decode<SharingWeiboReq>("0A 0E 01 05 03 " + kMinusOne + " 00");
  for (const SharingWeiboReq* req : {&unpacked, &packedList}) {
    ASSERT_EQ(req->types_size(), 3);
    EXPECT_EQ(req->types(0), WEIBO_TYPE_SINA);
    EXPECT_EQ(req->types(1), WEIBO_TYPE_RENREN);
    EXPECT_EQ(req->types(2), WEIBO_TYPE_NONE);
  }
}

// The two types arrive around field 1 and stay as 2, 1. Merging adds the 4 at the end and neither
// sorts nor replaces, and encoding places field 1 ahead of them all.
TEST(KvSocSharing, RepeatedEntriesKeepWireOrderAndMergeAppends) {
  SharingWeiboPublicReq req = Decode<SharingWeiboPublicReq>("10 02 0D 07 00 00 00 10 01");
  ASSERT_EQ(req.types_size(), 2);
  EXPECT_EQ(req.types(0), WEIBO_TYPE_TENCENT);
  EXPECT_EQ(req.types(1), WEIBO_TYPE_SINA);
  SharingWeiboPublicReq more;
  more.add_types(WEIBO_TYPE_QZONE);
  req.MergeFrom(more);
  EXPECT_EQ(Encode(req), "0D 07 00 00 00 10 02 10 01 10 04");
}

TEST(KvSocSharing, TwoAccountOccurrencesMergeLaterValuesWinning) {
  // The second occurrence carries type 2 and the public text, so it replaces the type 1 of the
  // first and adds "b". It says nothing about the private text, and "a" stays.
  SharingBindWeiboReq req = Decode<SharingBindWeiboReq>("0A 05 08 01 12 01 61  0A 05 08 02 1A 01 62");
  EXPECT_EQ(req.account().type(), WEIBO_TYPE_TENCENT);
  EXPECT_EQ(req.account().private_content(), "a");
  EXPECT_EQ(req.account().public_content(), "b");
  SharingBindWeiboAck ack = Decode<SharingBindWeiboAck>("12 02 08 01 12 02 08 04");
  EXPECT_EQ(ack.account().type(), WEIBO_TYPE_QZONE);
}

TEST(KvSocSharing, Fixed32SentAsVarintIsSkipped) {
  SharingWeiboPublicAck_WeiboPublic pub = Decode<SharingWeiboPublicAck_WeiboPublic>("08 07 10 01");
  EXPECT_FALSE(pub.has_field_1());
  EXPECT_EQ(pub.type(), WEIBO_TYPE_SINA);
}

TEST(KvSocSharing, SecondTemplateQueryAndQueryByNameRoundTrip) {
  SharingTemplateV2Ack v2;
  v2.set_field_1("a");
  SharingTemplateV2Ack_TemplateItem* item = v2.add_field_2();
  item->add_field_1("x");
  item->add_field_1("y");
  item->set_field_2(1);
  item->add_field_4("z");
  v2.set_field_3("b");
  // The item length 0B is 11: three bytes for each of x and y, two for the number and three for z.
  // Field 3 of the outer message follows as 1A 01 62.
  ExpectGolden(v2, "0A 01 61 12 0B 0A 01 78 0A 01 79 10 01 22 01 7A 1A 01 62");
  SharingWeiboByNameReq byName;
  byName.add_field_1("n");
  byName.set_field_2(WEIBO_TYPE_RENREN);
  ExpectGolden(byName, "0A 01 6E 10 03");
  SharingWeiboByNameAck byNameAck;
  byNameAck.add_field_1()->set_field_2(WEIBO_TYPE_SINA);
  ExpectGolden(byNameAck, "0A 02 10 01");
}

// ---- Stars and own recordings -----------------------------------------------------------------

TEST(KvSocStar, RequestsWithoutFieldsEncodeToNothingAndSkipArrivals) {
  ExpectGolden(RecommendedStarListReq(), "");
  ExpectGolden(HotStarListReq(), "");
  ExpectGolden(HotStarNewListReq(), "");
  ExpectGolden(MyHotStarReq(), "");
  MyHotStarReq req = Decode<MyHotStarReq>("08 01");
  EXPECT_EQ(req.ByteSizeLong(), req.unknown_fields().size());
}

// This list is written packed, with one tag and a byte length for all values, unlike the other
// repeated numbers tested here. An empty list writes nothing at all, not even a zero length. In
// the mixed input three values arrive in three pieces and leave as one run of 0C, 12 bytes.
TEST(KvSocStar, LastRecordingQueryWritesItsUidsPacked) {
  QueryLastRecordingByUidReq req;
  req.add_field_1(1);
  req.add_field_1(2);
  req.set_field_2(5);
  ExpectGolden(req, "0A 08 01 00 00 00 02 00 00 00 10 05");
  QueryLastRecordingByUidReq noUids;
  noUids.set_field_2(5);
  ExpectGolden(noUids, "10 05");
  QueryLastRecordingByUidReq mixed = Decode<QueryLastRecordingByUidReq>("0D 01 00 00 00 0A 04 02 00 00 00 0D 03 00 00 00");
  ASSERT_EQ(mixed.field_1_size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mixed.field_1(i), static_cast<uint32_t>(i + 1));
  EXPECT_EQ(Encode(mixed), "0A 0C 01 00 00 00 02 00 00 00 03 00 00 00");
}

TEST(KvSocStar, OtherRepeatedNumbersAreWrittenOneTagPerValue) {
  HotStarListAck_HotStarItem hot;
  hot.add_field_3(1);
  ExpectGolden(hot, "1D 01 00 00 00");
  HotStarDetailAck_HotStarItem detail;
  detail.add_field_2(1);
  ExpectGolden(detail, "15 01 00 00 00");
  HotStarNewListAck fresh;
  fresh.add_field_1(1);
  ExpectGolden(fresh, "0D 01 00 00 00");
  HotStarDetailReq ids;
  ids.add_hot_star_ids(1);
  ids.add_hot_star_ids(300);
  ExpectGolden(ids, "08 01 08 AC 02");
  // Packed input is accepted and then written with a tag for each value, so this message does not
  // give back the bytes it was sent.
  EXPECT_EQ(Encode(Decode<HotStarDetailReq>("0A 03 01 AC 02")), "08 01 08 AC 02");
  EXPECT_EQ(Encode(Decode<HotStarNewListAck>("0A 04 01 00 00 00")), "0D 01 00 00 00");
}

TEST(KvSocStar, RecordingIdKeepsSixtyFourBits) {
  RemoveMyRecordingReq req;
  // The number is 2 to the power 32 plus 1, and cut to 32 bits it would read as 1. The low bit
  // gives 81, three empty groups give 80, and bit 32 is bit 4 of the last group, 10.
  req.set_recording_id(4294967297ull);
  ExpectGolden(req, "08 81 80 80 80 10");
  EXPECT_EQ(Decode<RemoveMyRecordingReq>("08 81 80 80 80 10").recording_id(), 4294967297ull);
  RemoveMyRecordingAck ack = Decode<RemoveMyRecordingAck>("08 0A 10 01");
  EXPECT_FALSE(ack.has_result());
  EXPECT_EQ(ack.field_2(), 1u);
}

TEST(KvSocStar, InterleavedListsKeepTheirOwnOrder) {
  // Entries of fields 1 and 2 alternate in the input as a, b, c, d. They are sorted into two
  // lists, a and c, b and d, and are written one list after the other, so the alternation between
  // the lists is lost.
  RecommendedStarListAck ack = Decode<RecommendedStarListAck>("0A 03 12 01 61  12 03 12 01 62  0A 03 12 01 63  12 03 12 01 64");
  ASSERT_EQ(ack.field_1_size(), 2);
  ASSERT_EQ(ack.field_2_size(), 2);
  EXPECT_EQ(ack.field_1(0).field_2(), "a");
  EXPECT_EQ(ack.field_1(1).field_2(), "c");
  EXPECT_EQ(ack.field_2(0).field_2(), "b");
  EXPECT_EQ(ack.field_2(1).field_2(), "d");
  EXPECT_EQ(Encode(ack), "0A 03 12 01 61 0A 03 12 01 63 12 03 12 01 62 12 03 12 01 64");
  EXPECT_FALSE(Decode<RecommendedStarListAck_StarItem>("08 05").has_field_1());
}

// ---- Counters, sharing notice, comment check --------------------------------------------------

TEST(KvSocCounter, RequestsWithoutFieldsAndCounts) {
  ExpectGolden(MyNewFollowedRecordingTotalReq(), "");
  ExpectGolden(MyNewRecordingCommentCountReq(), "");
  ExpectGolden(MyNewFansCountReq(), "");
  ExpectGolden(MyNewFollowedRecordingCountReq(), "");
  MyNewFansCountAck fans;
  fans.set_count(300);
  ExpectGolden(fans, "08 AC 02");
  MyNewFollowedRecordingTotalAck total;
  total.set_total(1);
  ExpectGolden(total, "08 01");
}

// The first message holds result 8 and field 3 with 5, each one above its range. The last holds 7
// and 4, the highest accepted values, so the two together pin down both upper bounds.
TEST(KvSocCounter, OutOfRangeEnumerationsAreDropped) {
  NotifySharingRecordingAck ack = Decode<NotifySharingRecordingAck>("08 08 10 01 18 05");
  EXPECT_FALSE(ack.has_result());
  EXPECT_FALSE(ack.has_field_3());
  EXPECT_EQ(ack.field_2(), 1u);
  NotifySharingRecordingReq req = Decode<NotifySharingRecordingReq>("10 " + kMinusOne + " 08 02");
  EXPECT_FALSE(req.has_field_2());
  EXPECT_EQ(req.field_1(), 2u);
  NotifySharingRecordingAck good = Decode<NotifySharingRecordingAck>("08 07 18 04");
  EXPECT_EQ(good.result(), RESULT_7);
  EXPECT_EQ(good.field_3(), WEIBO_TYPE_QZONE);
}

TEST(KvSocCounter, FollowItemsKeepOrderAndReadUidOnlyAsFixed32) {
  MyNewFollowedRecordingCountAck ack = Decode<MyNewFollowedRecordingCountAck>("0A 05 0D 01 00 00 00  0A 02 10 02");
  ASSERT_EQ(ack.field_1_size(), 2);
  EXPECT_EQ(ack.field_1(0).field_1(), 1u);
  EXPECT_EQ(ack.field_1(1).field_2(), 2u);
  EXPECT_FALSE(Decode<MyNewFollowedRecordingCountAck_FollowItem>("08 01").has_field_1());
}

TEST(KvSocCounter, LargeIdsAndBools) {
  CommentCheckIllegalAck ack;
  ack.set_field_1(0xFFFFFFFFFFFFFFFFull);
  ack.set_field_2(true);
  ExpectGolden(ack, "08 FF FF FF FF FF FF FF FF FF 01 10 01");
  CommentCheckIllegalAck back = Decode<CommentCheckIllegalAck>("10 05");
  EXPECT_TRUE(back.field_2());
  EXPECT_EQ(Encode(back), "10 01");
  // False is written as 10 00. Whether a field is encoded depends on its having been set, not on
  // its value, so a deliberate false can be told from an absent flag.
  back.set_field_2(false);
  EXPECT_EQ(Encode(back), "10 00");
}

// ---- Music ------------------------------------------------------------------------------------

TEST(KvSocMusic, RecordTypeDefaultsToOneButIsWrittenOnlyWhenSet) {
  // The enumeration has no zero, so its default is 1 and Clear must go back to 1. The default is a
  // reading convention and leaves has_field_4 false, while setting the same value explicitly marks
  // the field and writes 08 01.
  ArtistInfo artist;
  EXPECT_EQ(artist.field_4(), MUSIC_RECORD_TYPE_1);
  EXPECT_FALSE(artist.has_field_4());
  ExpectGolden(artist, "");
  artist.set_field_4(MUSIC_RECORD_TYPE_3);
  ExpectGolden(artist, "20 03");
  artist.Clear();
  EXPECT_EQ(artist.field_4(), MUSIC_RECORD_TYPE_1);
  SongBasicInfo song;
  EXPECT_EQ(song.field_1(), MUSIC_RECORD_TYPE_1);
  ExpectGolden(song, "");
  song.set_field_1(MUSIC_RECORD_TYPE_1);
  ExpectGolden(song, "08 01");
}

TEST(KvSocMusic, OutOfRangeEnumerationsAreDroppedAndTheRestParses) {
  // Field 3 gets 4, and field 4 gets 0 and then 4, just below and just above its range of 1 to 3.
  // Field 1 comes last with 9 and shows that all three bad values were consumed.
  ArtistInfo artist = Decode<ArtistInfo>("18 04 20 00 20 04 08 09");
  EXPECT_FALSE(artist.has_field_3());
  EXPECT_FALSE(artist.has_field_4());
  EXPECT_EQ(artist.field_4(), MUSIC_RECORD_TYPE_1);
  EXPECT_EQ(artist.field_1(), 9u);
  SongBasicInfo song = Decode<SongBasicInfo>("08 " + kMinusOne + " 10 02");
  EXPECT_FALSE(song.has_field_1());
  EXPECT_EQ(song.field_1(), MUSIC_RECORD_TYPE_1);
  EXPECT_EQ(song.field_2(), 2u);
  MusicArtistListReq req = Decode<MusicArtistListReq>("08 04 28 02 10 01");
  EXPECT_FALSE(req.has_field_1());
  EXPECT_FALSE(req.has_field_5());
  EXPECT_EQ(req.field_2(), 1u);
  MusicSongListAck list = Decode<MusicSongListAck>("08 08 12 00");
  EXPECT_FALSE(list.has_result());
  EXPECT_EQ(list.field_2_size(), 1);
  MusicSongListReq query = Decode<MusicSongListReq>("08 01");
  EXPECT_EQ(query.field_1(), MUSIC_QUERY_TYPE_1);
  EXPECT_TRUE(Decode<MusicSongListAck>("12 00").IsInitialized());
}

TEST(KvSocMusic, RepeatedSongIdsAcceptBothFormsAndAreWrittenUnpacked) {
  MusicSongInfoReq info = Decode<MusicSongInfoReq>("08 01 0A 02 02 03 08 04");
  EXPECT_EQ(info.song_ids_size(), 4);
  EXPECT_EQ(Encode(info), "08 01 08 02 08 03 08 04");
  MusicSongEncryptionKeyReq keys = Decode<MusicSongEncryptionKeyReq>("0A 01 07");
  EXPECT_EQ(Encode(keys), "08 07");
  SongBasicInfo basic = Decode<SongBasicInfo>("22 02 01 02 20 03");
  EXPECT_EQ(Encode(basic), "20 01 20 02 20 03");
}

TEST(KvSocMusic, Fixed32FieldsAreReadOnlyInTheirFourByteForm) {
  MusicHotSongListReq hot = Decode<MusicHotSongListReq>("18 05");
  EXPECT_FALSE(hot.has_field_3());
  MusicArtistListReq artists = Decode<MusicArtistListReq>("25 05 00 00 00");
  EXPECT_EQ(artists.field_4(), 5u);
  EXPECT_FALSE(Decode<MusicSongListReq>("20 05").has_field_4());
  EXPECT_FALSE(Decode<MusicSongListAck>("18 05").has_field_3());
  EXPECT_FALSE(Decode<MusicArtistListAck>("18 05").has_field_3());
  EXPECT_FALSE(Decode<MusicHotSongListAck>("18 05").has_field_3());
}

TEST(KvSocMusic, StringsAndBytesKeepArbitraryOctetsInWireOrder) {
  SongInfo song = Decode<SongInfo>("1A 01 61  12 02 FF 00  1A 01 62  3A 03 00 01 FE");
  ASSERT_EQ(song.field_3_size(), 2);
  EXPECT_EQ(song.field_3(0), "a");
  EXPECT_EQ(song.field_3(1), "b");
  // The expected strings are given with explicit lengths because they contain zero bytes. Built
  // from the bare literal, the first would end after FF and the second would be empty.
  EXPECT_EQ(song.field_2(), std::string("\xFF\x00", 2)) << "text is not checked as UTF-8";
  EXPECT_EQ(song.field_7(), std::string("\x00\x01\xFE", 3));
  EXPECT_EQ(Encode(song), "12 02 FF 00 1A 01 61 1A 01 62 3A 03 00 01 FE");

  MusicSongEncryptionKeyAck keys;
  keys.set_result(RESULT_0);
  SongEncryptionKey* key = keys.add_field_2();
  key->set_field_1(1);
  key->set_key(std::string("\x00\x10", 2));
  ExpectGolden(keys, "08 00 12 06 08 01 12 02 00 10");
}

TEST(KvSocMusic, ListsRoundTripInsideTheEnvelope) {
  KvSoc soc;
  soc.set_type(KvSoc::SOC_MUSIC_SONG_LIST_ACK);
  MusicSongListAck* list = soc.mutable_music_song_list_ack();
  list->set_result(RESULT_2);
  SongBasicInfo* song = list->add_field_2();
  song->set_field_1(MUSIC_RECORD_TYPE_2);
  song->add_field_4(1);
  list->set_field_3(1);
  // Type 6B is 107, which travels in field 109, tag 874 or EA 06. The length 0D is 13: two bytes
  // for the result, six for the song with its header and five for the fixed number.
  ExpectGolden(soc, "08 6B EA 06 0D 08 02 12 04 08 02 20 01 1D 01 00 00 00");
}

// ---- Robustness of the envelope parse ---------------------------------------------------------

std::vector<std::string> GoldenEnvelopes() {
  // Each entry must already be in the form the serialiser writes, with fields in number order and
  // lists packed only where the schema packs them, because a robustness test expects the same
  // bytes back. The entries also serve as the starting points for mutation.
  return {
      Unhex("08 27 C2 02 00"),
      Unhex("08 30 8A 03 0A 0A 08 0D 07 00 00 00 1A 01 61 92 03 01 78"),
      Unhex("08 28 CA 02 08 0D 05 00 00 00 10 AC 02"),
      Unhex("08 3A E2 03 06 08 01 12 02 08 04"),
      Unhex("08 12 9A 01 11 0A 0F 0A 05 15 04 03 02 01 10 03 1A 04 1A 02 6F 6B"),
      Unhex("08 6B EA 06 0D 08 02 12 04 08 02 20 01 1D 01 00 00 00"),
      Unhex("08 47 CA 04 0C 0A 08 01 00 00 00 02 00 00 00 10 05"),
  };
}

// A parse that succeeds yields an envelope whose encoding parses back to the same encoding.
void ExpectStableReparse(const std::string& input) {
  KvSoc soc;
  // Rejected input is a valid outcome and ends the check. For accepted input the first encoding is
  // compared with the second and not with the input, since reading may normalise it: a bool sent
  // as 02 is written as 01, and fields move into number order.
  if (!soc.ParseFromString(input)) return;
  std::string once = soc.SerializeAsString();
  KvSoc again;
  ASSERT_TRUE(again.ParseFromString(once)) << Hex(input);
  ASSERT_EQ(again.SerializeAsString(), once) << Hex(input);
}

TEST(KvSocRobustness, EveryPrefixOfTheGoldenEnvelopesParsesOrFailsCleanly) {
  QuietProtobufLog quiet;
  for (const std::string& golden : GoldenEnvelopes()) {
    KvSoc full;
    ASSERT_TRUE(full.ParseFromString(golden)) << Hex(golden);
    EXPECT_EQ(full.SerializeAsString(), golden);
    // The full length is left out because it was checked just above. For 08 27 C2 02 00, the first
    // two bytes alone are a complete envelope, while the first four break off before the length
    // and are rejected.
    for (size_t n = 0; n < golden.size(); ++n) ExpectStableReparse(golden.substr(0, n));
  }
}

TEST(KvSocRobustness, MutatedEnvelopesNeverBreakTheParser) {
  QuietProtobufLog quiet;
  // The fixed seed makes each run draw the same sequence, so a failing iteration can be
  // reproduced.
  std::mt19937 rng(20240611);
  std::vector<std::string> seeds = GoldenEnvelopes();
  for (int i = 0; i < 100000; ++i) {
    std::string bytes = seeds[rng() % seeds.size()];
    // One to four edits are applied to the same bytes in turn. The shortest seed has five bytes
    // and an edit removes at most one, so at least one byte is left. The emptiness checks below
    // matter if a shorter seed is added, since a remainder by zero is undefined.
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 4) {
        case 0:  // overwrite a byte
          if (!bytes.empty()) bytes[rng() % bytes.size()] = static_cast<char>(rng());
          break;
        case 1:  // insert a byte
          // The position is drawn from one more than the size, so a byte can also be added after
          // the last one.
          bytes.insert(bytes.begin() + static_cast<long>(rng() % (bytes.size() + 1)), static_cast<char>(rng()));
          break;
        case 2:  // drop a byte
          if (!bytes.empty()) bytes.erase(bytes.begin() + static_cast<long>(rng() % bytes.size()));
          break;
        default:  // oversized: append a run of random bytes
          // The count is drawn once, in the initialiser. Drawing it in the loop condition would
          // change the limit on each pass. It may be zero, which leaves the bytes as they are.
          for (int k = 0, n = static_cast<int>(rng() % 16); k < n; ++k) bytes.push_back(static_cast<char>(rng()));
          break;
      }
    }
    ExpectStableReparse(bytes);
    // A failed ASSERT inside the helper returns from the helper alone. Without this check the loop
    // would go on and could repeat the failure many thousands of times.
    if (HasFatalFailure()) return;
  }
}

TEST(KvSocRobustness, LengthsRunningPastTheEndOrTooDeepFail) {
  QuietProtobufLog quiet;
  KvSoc soc;
  // The first message claims five bytes and two follow. The second claims FF FF FF FF 0F, which is
  // 4294967295 and too large for a signed 32-bit length, so it tests the handling of the number
  // itself as well as the missing data.
  EXPECT_FALSE(soc.ParseFromString(Unhex("08 27 C2 02 05 0D 05")));
  EXPECT_FALSE(soc.ParseFromString(Unhex("08 27 C2 02 FF FF FF FF 0F")));
  // Unknown groups nested far beyond any real message are refused.
  std::string deep = Unhex("08 27");
  for (int i = 0; i < 200; ++i) deep += Unhex("93 07");  // start group of field 114
  // Each start tag gets a matching end tag, so the groups are balanced and only their depth can
  // make the parse fail. The default limit in protobuf is 100 levels, and this input has 200.
  for (int i = 0; i < 200; ++i) deep += Unhex("94 07");
  EXPECT_FALSE(soc.ParseFromString(deep));
}

}  // namespace
