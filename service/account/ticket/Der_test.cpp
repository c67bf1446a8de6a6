#include "service/account/ticket/Der.h"

#include <gtest/gtest.h>
#include <krb5/krb5.h>

#include "service/account/ticket/KrbMessages.h"

namespace {

using platform::Bytes;

Bytes elementContent(const Bytes& der) {
  UAuthDerElement e;
  EXPECT_EQ(0, uauth_der_decode_single(der, e));
  return Bytes(e.content.begin(), e.content.end());
}

TEST(DerTest, IntegersAreMinimalTwosComplement) {
  const struct {
    int64_t value;
    Bytes der;
  } cases[] = {
      {0, {0x02, 0x01, 0x00}},
      {127, {0x02, 0x01, 0x7F}},
      {128, {0x02, 0x02, 0x00, 0x80}},
      {256, {0x02, 0x02, 0x01, 0x00}},
      {-1, {0x02, 0x01, 0xFF}},
      {-128, {0x02, 0x01, 0x80}},
      {-129, {0x02, 0x02, 0xFF, 0x7F}},
      {0xFFFFFFFFLL, {0x02, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
      {INT64_MIN, {0x02, 0x08, 0x80, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.der, uauth_der_integer(c.value)) << c.value;
    UAuthDerElement e;
    ASSERT_EQ(0, uauth_der_decode_single(c.der, e));
    int64_t back = 0;
    ASSERT_EQ(0, uauth_der_read_integer(e, back));
    EXPECT_EQ(c.value, back);
  }
}

TEST(DerTest, UInt32AcceptsNegativeThirtyTwoBitEncodings) {
  UAuthDerElement e;
  Bytes negative{0x02, 0x04, 0xFF, 0xFF, 0xFF, 0xFE};  // -2 as some servers write a large nonce
  ASSERT_EQ(0, uauth_der_decode_single(negative, e));
  uint32_t v = 0;
  ASSERT_EQ(0, uauth_der_read_uint32(e, v));
  EXPECT_EQ(0xFFFFFFFEu, v);
  Bytes tooBig = uauth_der_integer(0x100000000LL);
  ASSERT_EQ(0, uauth_der_decode_single(tooBig, e));
  EXPECT_EQ(ASN1_OVERFLOW, uauth_der_read_uint32(e, v));
  int32_t i = 0;
  EXPECT_EQ(ASN1_OVERFLOW, uauth_der_read_int32(e, i));
}

TEST(DerTest, LongLengthsUseTheShortestForm) {
  Bytes content200(200, 0x11), content300(300, 0x22);
  Bytes a = uauth_der_tlv(0x04, content200);
  Bytes b = uauth_der_tlv(0x04, content300);
  EXPECT_EQ((Bytes{0x04, 0x81, 0xC8}), Bytes(a.begin(), a.begin() + 3));
  EXPECT_EQ((Bytes{0x04, 0x82, 0x01, 0x2C}), Bytes(b.begin(), b.begin() + 4));
  EXPECT_EQ(content300, elementContent(b));
}

TEST(DerTest, KerberosTimeRoundTripsAndRefusesOtherForms) {
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "19700101000000Z"},
      {1767225600, "20260101000000Z"},
      {951782400 + 86399, "20000229235959Z"},
      {-1, "19691231235959Z"},
  };
  for (const auto& c : cases) {
    auto der = uauth_der_time(c.seconds);
    ASSERT_TRUE(der);
    EXPECT_EQ(std::string(c.text), std::string(der->begin() + 2, der->end()));
    UAuthDerElement e;
    ASSERT_EQ(0, uauth_der_decode_single(*der, e));
    int64_t back = 0;
    ASSERT_EQ(0, uauth_der_read_time(e, back));
    EXPECT_EQ(c.seconds, back);
  }
  for (const char* bad : {"2026010100000Z", "20260101000000", "2026010100000xZ", "20261301000000Z",
                          "20260101240000Z", "20260101000000.5Z"}) {
    std::string s(bad);
    Bytes der = uauth_der_tlv(0x18, Bytes(s.begin(), s.end()));
    UAuthDerElement e;
    ASSERT_EQ(0, uauth_der_decode_single(der, e));
    int64_t t = 0;
    EXPECT_EQ(ASN1_BAD_TIMEFORMAT, uauth_der_read_time(e, t)) << bad;
  }
  EXPECT_FALSE(uauth_der_time(253402300800LL));  // year 10000
}

TEST(DerTest, FlagsReadTheFirstThirtyTwoBits) {
  const struct {
    Bytes der;
    uint32_t flags;
  } cases[] = {
      {{0x03, 0x05, 0x00, 0x40, 0x81, 0x00, 0x00}, 0x40810000},
      {{0x03, 0x02, 0x07, 0x80}, 0x80000000},
      {{0x03, 0x06, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05}, 0x01020304},
  };
  for (const auto& c : cases) {
    UAuthDerElement e;
    ASSERT_EQ(0, uauth_der_decode_single(c.der, e));
    uint32_t flags = 0;
    ASSERT_EQ(0, uauth_der_read_flags(e, flags));
    EXPECT_EQ(c.flags, flags);
  }
  EXPECT_EQ((Bytes{0x03, 0x05, 0x00, 0x40, 0x00, 0x00, 0x01}), uauth_der_flags(0x40000001));
}

TEST(DerTest, ReaderRefusesMalformedHeaders) {
  const struct {
    Bytes der;
    int32_t rc;
  } cases[] = {
      {{}, ASN1_OVERRUN},
      {{0x30}, ASN1_OVERRUN},
      {{0x30, 0x03, 0x02, 0x01}, ASN1_OVERRUN},
      {{0x30, 0x80, 0x00, 0x00}, ASN1_INDEF},
      {{0x1F, 0x81, 0x01, 0x00}, ASN1_BAD_ID},
      {{0x04, 0x85, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}, ASN1_BAD_LENGTH},
      {{0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF}, ASN1_BAD_LENGTH},
      {{0x04, 0x82, 0x01}, ASN1_OVERRUN},
      {{0x02, 0x01, 0x00, 0x00}, ASN1_BAD_LENGTH},  // trailing byte after the single element
  };
  for (const auto& c : cases) {
    UAuthDerElement e;
    EXPECT_EQ(c.rc, uauth_der_decode_single(c.der, e));
  }
}

TEST(DerTest, FieldsMustComeInOrderAndRequiredOnesMustBePresent) {
  Bytes seq = uauth_der_sequence({uauth_der_wrap(uauth_der::context(0), uauth_der_integer(5)),
                                  uauth_der_wrap(uauth_der::context(2), uauth_der_integer(7)),
                                  uauth_der_wrap(uauth_der::context(9), uauth_der_integer(9))});
  UAuthDerElement e;
  ASSERT_EQ(0, uauth_der_decode_single(seq, e));
  UAuthDerFields f;
  ASSERT_EQ(0, UAuthDerFields::open(e, f));
  UAuthDerElement inner;
  std::optional<UAuthDerElement> maybe;
  EXPECT_EQ(0, f.required(0, inner));
  EXPECT_EQ(0, f.optional(1, maybe));
  EXPECT_FALSE(maybe);
  EXPECT_EQ(0, f.optional(2, maybe));
  EXPECT_TRUE(maybe);
  EXPECT_EQ(ASN1_MISSING_FIELD, f.required(3, inner));

  // An explicit tag must wrap exactly one element.
  Bytes twoInside = uauth_der_sequence(
      {uauth_der_tlv(uauth_der::context(0), Bytes{0x02, 0x01, 0x05, 0x02, 0x01, 0x06})});
  ASSERT_EQ(0, uauth_der_decode_single(twoInside, e));
  ASSERT_EQ(0, UAuthDerFields::open(e, f));
  EXPECT_EQ(ASN1_BAD_LENGTH, f.required(0, inner));
}

// Every proper prefix of a message answers an error.
TEST(DerTest, TicketsRoundTripAndPrefixesFail) {
  UAuthTicket ticket;
  ticket.server = {"KV.COM", {"krbtgt", "KV.COM"}, 2};
  ticket.encPart = {17, 1, Bytes(60, 0x33)};
  Bytes golden;
  ASSERT_EQ(0, uauth_encode_ticket(ticket, golden));
  UAuthTicket back;
  ASSERT_EQ(0, uauth_decode_ticket(golden, back));
  EXPECT_EQ(ticket.server.components, back.server.components);
  EXPECT_EQ(ticket.encPart.cipher, back.encPart.cipher);
  EXPECT_EQ(1u, back.encPart.kvno.value_or(0));

  for (size_t n = 0; n < golden.size(); ++n) {
    EXPECT_NE(0, uauth_decode_ticket(std::span<const uint8_t>(golden.data(), n), back)) << n;
  }

}

}  // namespace
