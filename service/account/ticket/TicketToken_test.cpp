#include "service/account/ticket/TicketToken.h"

#include <gtest/gtest.h>
#include <krb5/krb5.h>

#include <regex>

#include "service/account/ticket/TicketClock.h"
#include "testing/support/service/account/ticket/TicketTestSupport.h"

namespace {

using namespace ticket_test;
using kivotest::FakeCheckedToken;

TEST(TicketTextTest, Base64AndPercentEncoding) {
  const struct {
    std::string in;
    std::string base64;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.base64, uauth_base64_encode(Bytes(c.in.begin(), c.in.end())));
  }
  std::string longText;
  for (int i = 0; i < 20; ++i) longText += "eHh4";  // "xxx" twenty times, with no line breaks
  EXPECT_EQ(longText, uauth_base64_encode(Bytes(60, 'x')));
  EXPECT_EQ("+/8=", uauth_base64_encode(Bytes{0xFB, 0xFF}));
  EXPECT_EQ("%2B%2F8%3D", uauth_url_encode("+/8="));
  EXPECT_EQ("aZ09%20%2D%5F%2E%7E%C3%A9", uauth_url_encode("aZ09 -_.~\xC3\xA9"));
}

class TicketTokenTest : public TicketTest {
 protected:
  void SetUp() override {
    TicketTest::SetUp();
    parser_ = open(FakeTicketServer::blob(
        1, {server.asRep(reply()), server.ticket("payplf", times()), server.ticket("5060", times())}));
    ASSERT_EQ(3u, parser_->appIdList().size());
  }

  // A token for `appId`, checked by the server at its current time.
  FakeCheckedToken checkedToken(const std::string& appId, const std::optional<std::string>& productId = std::nullopt) {
    auto token = parser_->tokenForAppId(appId, productId);
    EXPECT_TRUE(token);
    if (!token) return {};
    std::string why;
    auto checked = server.checkToken(*token, serverNow(), &why);
    EXPECT_TRUE(checked) << why;
    return checked.value_or(FakeCheckedToken{});
  }

  std::unique_ptr<UAuthParser> parser_;
};

TEST_F(TicketTokenTest, OnlyStoredIdsGiveTokens) {
  EXPECT_FALSE(parser_->tokenForAppId("5034", std::nullopt));
  EXPECT_FALSE(parser_->tokenForAppId("PAYPLF", std::nullopt));
  EXPECT_FALSE(parser_->tokenForAppId("", std::nullopt));
  EXPECT_TRUE(parser_->tokenForAppId("payplf", std::nullopt));
}

TEST_F(TicketTokenTest, TokenCarriesServerTimeAndLocalSequenceNumber) {
  clock().advanceSeconds(12.25);
  FakeCheckedToken t = checkedToken("5060");
  EXPECT_TRUE(t.checkedByKerberos);
  EXPECT_EQ(serverNow(), t.ctime);
  EXPECT_EQ(250001, t.cusec);  // the expiry check read 250000 of the same microsecond
  EXPECT_EQ(static_cast<uint32_t>(localNow()), t.seqNumber);
  EXPECT_TRUE(t.authorizationData.empty());
}

TEST_F(TicketTokenTest, TokenTextIsUrlSafe) {
  static const std::regex kUrlSafe("^([A-Za-z0-9]|%[0-9A-F]{2})+$");
  for (int i = 0; i < 20; ++i) {
    auto token = parser_->tokenForAppId("payplf", std::string(static_cast<size_t>(i), 'q'));
    ASSERT_TRUE(token);
    EXPECT_TRUE(std::regex_match(*token, kUrlSafe)) << *token;
  }
}

TEST_F(TicketTokenTest, ProductIdTravelsAsAuthorizationData) {
  // The payment flows bind a token to the hexadecimal SHA-1 of "data=<request>".
  const std::string productId = "9297bbade4de24ee5ce29150ff304bd29245ef46";
  FakeCheckedToken t = checkedToken("payplf", productId);
  EXPECT_TRUE(t.checkedByKerberos);
  ASSERT_EQ(1u, t.authorizationData.size());
  EXPECT_EQ(1, t.authorizationData[0].first);
  EXPECT_EQ(Bytes(productId.begin(), productId.end()), t.authorizationData[0].second);

  t = checkedToken("payplf", std::string());
  ASSERT_EQ(1u, t.authorizationData.size());
  EXPECT_TRUE(t.authorizationData[0].second.empty());

  t = checkedToken("payplf", std::string("ab\0cd", 5));
  ASSERT_EQ(1u, t.authorizationData.size());
  EXPECT_EQ((Bytes{'a', 'b'}), t.authorizationData[0].second);
}

TEST_F(TicketTokenTest, ExpiresAtTheEndTimeOnTheServerClock) {
  clock().advanceSeconds(kLifetime - 1);
  EXPECT_EQ(serverNow(), checkedToken("krbtgt").ctime);
  clock().advanceSeconds(1);
  EXPECT_FALSE(parser_->tokenForAppId("krbtgt", std::nullopt));
  clock().advanceSeconds(3600);
  EXPECT_FALSE(parser_->tokenForAppId("krbtgt", std::nullopt));
  // The expired record stays until the next login replaces the parser.
  EXPECT_EQ(3u, parser_->appIdList().size());
}

TEST_F(TicketTokenTest, TokensWithinOneMicrosecondStillDiffer) {
  FakeCheckedToken a = checkedToken("5060");
  FakeCheckedToken b = checkedToken("5060");
  EXPECT_EQ(a.ctime, b.ctime);
  EXPECT_LT(a.cusec, b.cusec);

  // Each token reads the ticket clock twice; the second of two readings at .999998 carries into the
  // next second.
  clock().setWallMicros((localNow() + 5) * 1000000 + 999998);
  FakeCheckedToken c = checkedToken("5060");
  FakeCheckedToken d = checkedToken("5060");
  EXPECT_EQ(999999, c.cusec);
  EXPECT_EQ(c.ctime + 1, d.ctime);
  EXPECT_EQ(1, d.cusec);
}

// A clock stuck in the last microsecond of a second must not hand out a time twice after carrying.
TEST_F(TicketTokenTest, ReadingsStayIncreasingWhileTheClockIsStuck) {
  clock().setWallMicros((localNow() + 5) * 1000000 + 999999);
  int64_t lastSeconds = 0;
  int32_t lastMicros = 0;
  for (int i = 0; i < 6; ++i) {
    int64_t seconds = 0;
    int32_t micros = 0;
    uauth_time_now(seconds, micros);
    if (i > 0) {
      EXPECT_TRUE(seconds > lastSeconds || (seconds == lastSeconds && micros > lastMicros)) << i;
    }
    lastSeconds = seconds;
    lastMicros = micros;
  }
  // A clock set back by a second or more is followed.
  clock().setWallMicros(clock().wallMicros() - 3600 * 1000000LL);
  int64_t seconds = 0;
  int32_t micros = 0;
  uauth_time_now(seconds, micros);
  EXPECT_EQ(serverNow(), seconds);
  EXPECT_EQ(999999, micros);
}

TEST_F(TicketTokenTest, MakeTokenFailures) {
  UAuthCredentials record;
  ASSERT_EQ(0, uauth_open_reply(kUser, kDigest, server.asRep(reply()), record));
  Bytes token;
  EXPECT_EQ(0, uauth_make_token(record, std::nullopt, token));
  EXPECT_FALSE(token.empty());

  UAuthCredentials noTicket = record;
  noTicket.ticket.clear();
  EXPECT_EQ(KRB5_NO_TKT_SUPPLIED, uauth_make_token(noTicket, std::nullopt, token));
  EXPECT_TRUE(token.empty());

  UAuthCredentials badTicket = record;
  badTicket.ticket = {0x61, 0x03, 0x30, 0x01};
  EXPECT_NE(0, uauth_make_token(badTicket, std::nullopt, token));

  UAuthCredentials badKey = record;
  badKey.sessionKey.enctype = 18;
  EXPECT_EQ(KRB5_BAD_ENCTYPE, uauth_make_token(badKey, std::nullopt, token));

  UAuthCredentials expired = record;
  expired.endtime = serverNow();
  EXPECT_EQ(kUAuthTicketExpired, uauth_make_token(expired, std::nullopt, token));
  expired.endtime = serverNow() + 1;
  EXPECT_EQ(0, uauth_make_token(expired, std::nullopt, token));
}

}  // namespace
