#include "service/account/ticket/UAuthParser.h"

#include <gtest/gtest.h>
#include <krb5/krb5.h>

#include <random>

#include "service/account/ticket/TicketCipher.h"
#include "service/account/ticket/TicketClock.h"
#include "service/account/ticket/TicketOpening.h"
#include "testing/support/service/account/ticket/TicketTestSupport.h"

namespace {

using namespace ticket_test;
using Ids = std::vector<std::string>;

TEST(TicketRecordsTest, SplitsLengthPrefixedRecords) {
  const struct {
    Bytes bytes;
    int32_t rc;
    std::vector<Bytes> records;
  } cases[] = {
      {{}, 0, {}},
      {{0x01, 0x00, 0xAA, 0x00, 0x00, 0x02, 0x00, 0xBB, 0xCC}, 0, {{0xAA}, {}, {0xBB, 0xCC}}},
      {{0x01, 0x00, 0xAA, 0xFF, 0xFF}, 0, {{0xAA}}},              // end marker
      {{0x01, 0x00, 0xAA, 0xFF, 0xFF, 0x01, 0x02}, 0, {{0xAA}}},  // end marker with bytes after it
      {{0x01, 0x00, 0xAA, 0x10, 0x00, 0x01, 0x02, 0x03}, KRB5_BAD_MSIZE, {}},  // 0x0010 with 3 left
      {{0x01, 0x00, 0xAA, 0x05}, KRB5_BAD_MSIZE, {}},  // half a length
      {{0x03, 0x00, 0xAA}, KRB5_BAD_MSIZE, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::span<const uint8_t>> records;
    EXPECT_EQ(c.rc, uauth_split_records(c.bytes, records));
    std::vector<Bytes> got;
    for (auto r : records) got.emplace_back(r.begin(), r.end());
    EXPECT_EQ(c.records, got);
  }
}

using UAuthParserTest = TicketTest;

TEST_F(UAuthParserTest, KindOneOpensTheLoginReplyAndTheApplicationTickets) {
  Bytes blob = FakeTicketServer::blob(
      1, {server.asRep(reply("krbtgt")), server.ticket("payplf", times()), server.ticket("5060", times())});
  auto parser = open(blob);
  ASSERT_TRUE(parser);
  EXPECT_EQ((Ids{"5060", "krbtgt", "payplf"}), parser->appIdList());

  for (const std::string id : {"5060", "krbtgt", "payplf"}) {
    auto token = parser->tokenForAppId(id, std::nullopt);
    ASSERT_TRUE(token) << id;
    std::string why;
    auto checked = server.checkToken(*token, serverNow(), &why);
    ASSERT_TRUE(checked) << id << ": " << why;
    EXPECT_TRUE(checked->checkedByKerberos);
    EXPECT_EQ(id, checked->service);
    EXPECT_EQ(Ids{kUser}, checked->clientName);
    EXPECT_EQ("KV.COM", checked->clientRealm);
  }

  // All three share the login reply's end time.
  clock().advanceSeconds(kLifetime - 1);
  for (const std::string id : {"5060", "krbtgt", "payplf"}) EXPECT_TRUE(parser->tokenForAppId(id, std::nullopt));
  clock().advanceSeconds(1);
  for (const std::string id : {"5060", "krbtgt", "payplf"}) EXPECT_FALSE(parser->tokenForAppId(id, std::nullopt));
}

TEST_F(UAuthParserTest, KindTwoOpensEveryRecordAsALoginReply) {
  Bytes blob = FakeTicketServer::blob(2, {server.asRep(reply("payplf")), server.asRep(reply("5034")),
                                          server.asRep(reply("5060"))});
  auto parser = open(blob);
  EXPECT_EQ((Ids{"5034", "5060", "payplf"}), parser->appIdList());
  auto checked = server.checkToken(*parser->tokenForAppId("5034", std::nullopt), serverNow());
  ASSERT_TRUE(checked);
  EXPECT_EQ("5034", checked->service);
}

TEST_F(UAuthParserTest, TheLaterRecordOfAnApplicationWins) {
  FakeReplyOptions longLived = reply("5060"), shortLived = reply("5060");
  longLived.times.endtime += 1000;
  auto parser = open(FakeTicketServer::blob(2, {server.asRep(longLived), server.asRep(shortLived)}));
  EXPECT_EQ(Ids{"5060"}, parser->appIdList());
  clock().advanceSeconds(kLifetime + 10);
  EXPECT_FALSE(parser->tokenForAppId("5060", std::nullopt));

  Bytes first = server.ticket("payplf", times()), second = server.ticket("payplf", times());
  ASSERT_NE(first, second);  // sealed with a fresh confounder each time
  parser = open(FakeTicketServer::blob(1, {server.asRep(reply()), first, second}));
  auto checked = server.checkToken(*parser->tokenForAppId("payplf", std::nullopt), serverNow());
  ASSERT_TRUE(checked);
  EXPECT_EQ(second, checked->ticket);
}

TEST_F(UAuthParserTest, BlobsThatCannotBeOpened) {
  Bytes asRep = server.asRep(reply());
  Bytes good = FakeTicketServer::blob(2, {asRep});
  Bytes withMarker = good;
  withMarker.insert(withMarker.end(), {0xFF, 0xFF});
  Bytes overlong = good;
  overlong.insert(overlong.end(), {0x10, 0x00, 0x01, 0x02, 0x03});
  Bytes kindZero = FakeTicketServer::blob(0, {asRep});
  Bytes kindThree = FakeTicketServer::blob(3, {asRep});
  const struct {
    const char* name;
    Bytes blob;
    Ids ids;
  } cases[] = {
      {"eight bytes", Bytes(good.begin(), good.begin() + 8), {}},
      {"nine bytes of kind 0", Bytes(9, 0), {}},
      {"kind 0", kindZero, {}},
      {"kind 3", kindThree, {}},
      {"kind 1 without records", FakeTicketServer::blob(1, {}), {}},
      {"good", good, {"krbtgt"}},
      {"end marker", withMarker, {"krbtgt"}},
      {"length past the end", overlong, {}},
      {"empty reply", FakeTicketServer::blob(2, {Bytes{}}), {}},
      {"garbage reply", FakeTicketServer::blob(1, {Bytes{0x6B, 0x03, 0x30, 0x01, 0x00}}), {}},
  };
  for (const auto& c : cases) {
    auto parser = open(c.blob);
    ASSERT_TRUE(parser) << c.name;
    EXPECT_EQ(c.ids, parser->appIdList()) << c.name;
  }
}

TEST_F(UAuthParserTest, AFailingRecordKeepsWhatWasOpenedBeforeIt) {
  Bytes kindTwo = FakeTicketServer::blob(2, {server.asRep(reply("5060")), Bytes{}, server.asRep(reply("payplf"))});
  EXPECT_EQ(Ids{"5060"}, idsOf(kindTwo));
  Bytes kindOne = FakeTicketServer::blob(
      1, {server.asRep(reply()), server.ticket("payplf", times()), Bytes{0x61, 0x00}, server.ticket("5060", times())});
  EXPECT_EQ((Ids{"krbtgt", "payplf"}), idsOf(kindOne));
}

// Bytes after a record's message are ignored, as the Kerberos library's decoders ignore them; tokens carry
// the ticket as decoded, without those bytes.
TEST_F(UAuthParserTest, BytesAfterAMessageInARecordAreIgnored) {
  auto padded = [](Bytes message) {
    message.insert(message.end(), {0x00, 0x00, 0x30});
    return message;
  };
  Bytes payplf = server.ticket("payplf", times());
  auto kindOne = open(FakeTicketServer::blob(1, {padded(server.asRep(reply())), padded(payplf)}));
  EXPECT_EQ((Ids{"krbtgt", "payplf"}), kindOne->appIdList());
  auto kindTwo = open(FakeTicketServer::blob(2, {padded(server.asRep(reply("5060")))}));
  EXPECT_EQ(Ids{"5060"}, kindTwo->appIdList());

  for (const auto& [parser, id] : {std::pair{kindOne.get(), "payplf"}, std::pair{kindOne.get(), "krbtgt"},
                                   std::pair{kindTwo.get(), "5060"}}) {
    auto token = parser->tokenForAppId(id, std::nullopt);
    ASSERT_TRUE(token) << id;
    std::string why;
    auto checked = server.checkToken(*token, serverNow(), &why);
    ASSERT_TRUE(checked) << id << ": " << why;
    EXPECT_TRUE(checked->checkedByKerberos);
    EXPECT_EQ(id, checked->service);
  }
  auto checked = server.checkToken(*kindOne->tokenForAppId("payplf", std::nullopt), serverNow());
  ASSERT_TRUE(checked);
  EXPECT_EQ(payplf, checked->ticket);
}

TEST_F(UAuthParserTest, MissingUserNameOrDigestIsRefused) {
  Bytes blob = FakeTicketServer::blob(2, {server.asRep(reply())});
  EXPECT_FALSE(UAuthParser::initWithTicketUserNameDigestedPassword(blob, std::nullopt, kDigest));
  EXPECT_FALSE(UAuthParser::initWithTicketUserNameDigestedPassword(blob, kUser, std::nullopt));
  auto noTicket = UAuthParser::initWithTicketUserNameDigestedPassword(std::nullopt, kUser, kDigest);
  ASSERT_TRUE(noTicket);
  EXPECT_TRUE(noTicket->appIdList().empty());
  EXPECT_FALSE(noTicket->tokenForAppId("krbtgt", std::nullopt));

  auto viaFactory = defaultTicketClientFactory()(blob, kUser, kDigest);
  ASSERT_TRUE(viaFactory);
  EXPECT_EQ(Ids{"krbtgt"}, viaFactory->appIdList());
  EXPECT_FALSE(defaultTicketClientFactory()(blob, std::nullopt, kDigest));
}

TEST_F(UAuthParserTest, ReleasingAnOldParserLeavesTheNewOneIntact) {
  auto oldParser = open(FakeTicketServer::blob(2, {server.asRep(reply("5060"))}));
  auto newParser = open(FakeTicketServer::blob(2, {server.asRep(reply("5060")), server.asRep(reply("payplf"))}));
  oldParser.reset();
  EXPECT_EQ((Ids{"5060", "payplf"}), newParser->appIdList());
  EXPECT_TRUE(server.checkToken(*newParser->tokenForAppId("5060", std::nullopt), serverNow()));
}

TEST_F(UAuthParserTest, ADigestIsRetriedWithItsFirstThirtyCharacters) {
  FakeReplyOptions o = reply();
  o.password = kDigest.substr(0, 30);
  Bytes blob = FakeTicketServer::blob(2, {server.asRep(o)});
  EXPECT_EQ(Ids{"krbtgt"}, open(blob, kDigest)->appIdList());
  EXPECT_EQ(Ids{"krbtgt"}, open(blob, kDigest.substr(0, 31))->appIdList());
  EXPECT_EQ(Ids{"krbtgt"}, open(blob, kDigest.substr(0, 30))->appIdList());
  std::string otherDigest = kDigest;
  otherDigest[0] = 'f';
  EXPECT_TRUE(open(blob, otherDigest)->appIdList().empty());
  EXPECT_TRUE(open(blob, kDigest.substr(0, 29))->appIdList().empty());
}

// Opening single replies, with the error code each failure answers.
TEST_F(UAuthParserTest, OpeningOneReply) {
  struct Case {
    const char* name;
    std::function<void(FakeReplyOptions&)> change;
    int32_t rc;
  };
  const Case cases[] = {
      {"plain", [](FakeReplyOptions&) {}, 0},
      {"client differs only in realm", [](FakeReplyOptions& o) { o.clientRealm = "OTHER.ORG"; }, 0},
      {"other client", [](FakeReplyOptions& o) { o.clientName = "mallory"; }, KRB5KRB_AP_ERR_MODIFIED},
      {"user name with a separator taken whole", [](FakeReplyOptions& o) { o.clientName = "alice/admin"; },
       KRB5KRB_AP_ERR_MODIFIED},
      {"encrypted part names another service", [](FakeReplyOptions& o) { o.encPartService = "payplf"; },
       KRB5KRB_AP_ERR_MODIFIED},
      {"wrong password", [](FakeReplyOptions& o) { o.password = "not the digest"; }, KRB5KRB_AP_ERR_BAD_INTEGRITY},
      {"TGS reply", [](FakeReplyOptions& o) { o.msgType = 13; }, KRB5KRB_AP_ERR_MSG_TYPE},
      {"AES-256 reply", [](FakeReplyOptions& o) { o.replyEnctype = 18; }, KRB5_BAD_ENCTYPE},
      {"6-byte key salt, AES ticket", [](FakeReplyOptions& o) { o.keySalt = Bytes{1, 2, 3, 4, 5, 6}; }, 0},
      {"6-byte key salt, own ticket",
       [](FakeReplyOptions& o) {
         o.keySalt = Bytes{1, 2, 3, 4, 5, 6};
         o.ticketEnctype = 275;
       },
       KRB5KDC_ERR_PREAUTH_FAILED},
      {"9-byte key salt, own ticket",
       [](FakeReplyOptions& o) {
         o.keySalt = Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9};
         o.ticketEnctype = 276;
       },
       0},
      {"5-byte key salt", [](FakeReplyOptions& o) { o.keySalt = Bytes{1, 2, 3, 4, 5}; }, KRB5KDC_ERR_PREAUTH_FAILED},
  };
  // A 30-character digest is tried once, so each failure shows its own code.
  const std::string shortDigest = kDigest.substr(0, 30);
  FakeTicketServer shortServer(kUser, shortDigest, FakeTicketKey{17, sessionKeyBytes()});
  for (const auto& c : cases) {
    FakeReplyOptions o = reply();
    c.change(o);
    UAuthCredentials record;
    EXPECT_EQ(c.rc, uauth_open_reply(kUser, shortDigest, shortServer.asRep(o), record)) << c.name;
  }

  UAuthCredentials record;
  EXPECT_EQ(KRB5KDC_ERR_PREAUTH_FAILED, uauth_open_reply(kUser, kDigest, FakeTicketServer::krbError(24), record));
  EXPECT_EQ(ERROR_TABLE_BASE_krb5 + 6, uauth_open_reply(kUser, kDigest, FakeTicketServer::krbError(6), record));
  int32_t undecodable = uauth_open_reply(kUser, kDigest, Bytes{0x7E, 0x02, 0x30, 0x00}, record);
  EXPECT_EQ(ASN1_MISSING_FIELD, undecodable);
  EXPECT_EQ(KRB5KRB_AP_ERR_MSG_TYPE, uauth_open_reply(kUser, kDigest, Bytes{}, record));
  EXPECT_EQ(KRB5KRB_AP_ERR_MSG_TYPE, uauth_open_reply(kUser, kDigest, Bytes{0x30, 0x00}, record));
}

TEST_F(UAuthParserTest, SeparatorsInAUserNameAreNotInterpreted) {
  const std::string name = "bob/admin@OTHER";
  FakeTicketServer other(name, kDigest, FakeTicketKey{17, sessionKeyBytes()});
  auto parser = UAuthParser::initWithTicketUserNameDigestedPassword(
      FakeTicketServer::blob(2, {other.asRep(reply("5060"))}), name, kDigest);
  ASSERT_EQ(Ids{"5060"}, parser->appIdList());
  auto checked = other.checkToken(*parser->tokenForAppId("5060", std::nullopt), serverNow());
  ASSERT_TRUE(checked);
  EXPECT_EQ(Ids{name}, checked->clientName);
}

TEST_F(UAuthParserTest, TheRecordKeepsWhatTheReplySays) {
  FakeReplyOptions o = reply("5060");
  o.flags = 0x40810000;
  o.times.renewTill = o.times.endtime + 3600;
  o.addresses = {{2, Bytes{127, 0, 0, 1}}};
  UAuthCredentials record;
  ASSERT_EQ(0, uauth_open_reply(kUser, kDigest, server.asRep(o), record));
  EXPECT_EQ(Ids{kUser}, record.client.components);
  EXPECT_EQ("KV.COM", record.client.realm);
  EXPECT_EQ(Ids{"5060"}, record.server.components);
  EXPECT_EQ(17, record.sessionKey.enctype);
  EXPECT_EQ(sessionKeyBytes(), record.sessionKey.contents);
  EXPECT_EQ(o.times.authtime, record.authtime);
  EXPECT_EQ(o.times.authtime, record.starttime);  // no start time given
  EXPECT_EQ(o.times.endtime, record.endtime);
  EXPECT_EQ(*o.times.renewTill, record.renewTill);
  EXPECT_EQ(0x40810000u, record.ticketFlags);
  ASSERT_EQ(1u, record.addresses.size());
  EXPECT_EQ((Bytes{127, 0, 0, 1}), record.addresses[0].address);

  o.times.starttime = o.times.authtime + 5;
  ASSERT_EQ(0, uauth_open_reply(kUser, kDigest, server.asRep(o), record));
  EXPECT_EQ(o.times.authtime + 5, record.starttime);
}

TEST_F(UAuthParserTest, OpeningAReplySetsTheClockOffset) {
  EXPECT_EQ(0, UAuthTicketClock::sharedObject().offset());
  open(FakeTicketServer::blob(2, {server.asRep(reply())}));
  EXPECT_EQ(kServerAhead, UAuthTicketClock::sharedObject().offset());
  // A reply that fails before its part is read leaves the offset alone.
  FakeReplyOptions o = reply();
  o.times.authtime += 50;
  o.password = "wrong";
  open(FakeTicketServer::blob(2, {server.asRep(o)}));
  EXPECT_EQ(kServerAhead, UAuthTicketClock::sharedObject().offset());
}

// Every reply enctype of the table opens; tokens over an own session key are checked by the server's
// own cipher, those over AES by Kerberos too.
TEST_F(UAuthParserTest, OwnEnctypesOpenAndMakeTokens) {
  for (int32_t replyEnctype : {17, 275, 276, 277, 278, 279, 280, 281, 282}) {
    for (int32_t sessionEnctype : {17, 279}) {
      FakeTicketServer own(kUser, kDigest, FakeTicketKey{sessionEnctype, sessionKeyBytes()});
      FakeReplyOptions o = reply("5060");
      o.replyEnctype = replyEnctype;
      auto parser = open(FakeTicketServer::blob(2, {own.asRep(o)}));
      ASSERT_EQ(Ids{"5060"}, parser->appIdList()) << replyEnctype;
      auto token = parser->tokenForAppId("5060", "p");
      ASSERT_TRUE(token);
      std::string why;
      auto checked = own.checkToken(*token, serverNow(), &why);
      ASSERT_TRUE(checked) << replyEnctype << "/" << sessionEnctype << ": " << why;
      EXPECT_EQ(sessionEnctype == 17, checked->checkedByKerberos);
      EXPECT_EQ(Ids{kUser}, checked->clientName);
    }
  }
}

// Every prefix and random damage of a golden blob: no crash, never more than the golden blob opens.
TEST_F(UAuthParserTest, DamagedBlobsNeverCrash) {
  Bytes golden = FakeTicketServer::blob(1, {server.asRep(reply()), server.ticket("payplf", times())});
  for (size_t n = 0; n < golden.size(); ++n) {
    auto parser = open(Bytes(golden.begin(), golden.begin() + static_cast<ptrdiff_t>(n)));
    size_t expected = n == golden.size() ? 2 : 1;
    EXPECT_LE(parser->appIdList().size(), expected) << n;
  }
  std::mt19937 rng(1);
  int opened = 0;
  for (int i = 0; i < 4000; ++i) {
    Bytes damaged = golden;
    int edits = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < edits; ++k) damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng());
    if (rng() % 8 == 0) damaged.resize(rng() % damaged.size());
    auto parser = open(damaged);
    opened += parser->appIdList().empty() ? 0 : 1;
    EXPECT_LE(parser->appIdList().size(), 2u);
  }
  EXPECT_GT(opened, 0);  // damage to unread bytes (such as the sealed ticket) still opens
}

// The decoders of the messages inside a blob, over random damage of real messages.
TEST_F(UAuthParserTest, DecodersSurviveDamagedMessages) {
  Bytes asRep = server.asRep(reply());
  Bytes ticket = server.ticket("payplf", times());
  UAuthAsRep decoded;
  ASSERT_EQ(0, uauth_decode_as_rep(asRep, decoded));
  UAuthKey replyKey;
  std::string salt = std::string("KV.COM") + kUser;
  ASSERT_EQ(0, uauth_string_to_key(17, Bytes(kDigest.begin(), kDigest.end()), Bytes(salt.begin(), salt.end()), replyKey));
  Bytes encPart;
  ASSERT_EQ(0, uauth_decrypt(replyKey, 3, 17, decoded.encPart.cipher, encPart));
  UAuthEncAsRepPart part;
  ASSERT_EQ(0, uauth_decode_enc_as_rep_part(encPart, part));
  Bytes error = FakeTicketServer::krbError(24);

  std::mt19937 rng(7);
  UAuthTicket t;
  UAuthKrbError e;
  int decodedCount = 0;
  for (int i = 0; i < 100000; ++i) {
    const Bytes* golden[] = {&asRep, &ticket, &encPart, &error};
    Bytes damaged = *golden[i % 4];
    int edits = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < edits; ++k) damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng());
    if (rng() % 4 == 0) damaged.resize(rng() % damaged.size());
    int32_t rc = 0;
    switch (i % 4) {
      case 0: rc = uauth_decode_as_rep(damaged, decoded); break;
      case 1: rc = uauth_decode_ticket(damaged, t); break;
      case 2: rc = uauth_decode_enc_as_rep_part(damaged, part); break;
      default: rc = uauth_decode_krb_error(damaged, e); break;
    }
    decodedCount += rc == 0;
  }
  EXPECT_GT(decodedCount, 0);
}

}  // namespace
