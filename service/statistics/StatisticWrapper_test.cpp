// The link road: which pack fields a record sets, and one record through a link to the loopback front end.
#include "service/statistics/StatisticWrapper.h"

#include <gtest/gtest.h>

#include "service/statistics/StatisticCore.h"
#include "testing/support/service/link/LinkTestSupport.h"

namespace {

using KvProtos::KvProto;

// Checks the envelope's type and pack count for every test that encodes a record, then returns the
// pack by value, since the envelope it lives in is local.
KvProtos::StatisticsPack packOf(const StatisticInfo& info) {
  const KvProto proto = StatisticWrapper::encode(info);
  EXPECT_EQ(proto.type(), KvProto::UPLOAD_STATISTICS);
  EXPECT_TRUE(KvProtos::KvProto_Type_IsValid(239));
  EXPECT_EQ(proto.upload_statistics().packs_size(), 1);
  return proto.upload_statistics().packs(0);
}

TEST(StatisticWrapperTest, KeysSharingAFieldLetTheLaterKeyWin) {
  StatisticInfo info;
  info.setIntegerParam(5, "sid");
  info.setIntegerParam(7, "tid");
  info.setIntegerParam(3, "err");
  info.setIntegerParam(9, "sdt");
  // The order of the set calls above plays no part: "err" was set before "sdt" and still prevails,
  // as the table alone decides.
  const auto pack = packOf(info);
  EXPECT_EQ(pack.sid(), 7u);
  EXPECT_EQ(pack.sdt(), 3u);  // "err" comes after "sdt"
}

TEST(StatisticWrapperTest, TypesFollowTheFieldNotTheValue) {
  StatisticInfo info;
  info.setStringParam(std::string("12"), "p1");  // a text under a number key
  info.setStringParam(std::string(), "from");    // the daily report's empty "from"
  info.setStringParam(std::string("Apple"), "sjp");
  info.setIntegerParam(-1, "p10");
  info.setIntegerParam(77, "s3");  // a number under a text key
  const auto pack = packOf(info);
  EXPECT_TRUE(pack.has_p1());
  // A text under a number key is not parsed: "12" reads as 0. The field is present all the same,
  // because encode asks only whether the key exists.
  EXPECT_EQ(pack.p1(), 0u);
  EXPECT_TRUE(pack.has_from());
  EXPECT_EQ(pack.from(), 0u);
  EXPECT_EQ(pack.sjp(), "Apple");
  EXPECT_EQ(pack.p10(), 0xFFFFFFFFu);
  EXPECT_EQ(pack.s3(), "77");
}

TEST(StatisticWrapperTest, KeysThatStayBehindSetNothing) {
  StatisticInfo info;
  info.setStringParam(std::string("sjkivomsf"), "act");
  info.setIntegerParam(10001, "uid");
  info.setStringParam(std::string("a1b2c3"), "imei");
  info.setStringParam(std::string("3"), "net");
  info.setIntegerParam(5, "tpp");
  info.setStringParam(std::string("pp"), "pass");
  info.setIntegerParam(9, "lft");
  const auto pack = packOf(info);
  KvProtos::StatisticsPack expected;
  expected.set_act("sjkivomsf");
  // Comparing the serialized bytes catches any extra field, which checks of single fields would
  // miss.
  EXPECT_EQ(pack.SerializeAsString(), expected.SerializeAsString());

  StatisticInfo noAct;
  noAct.setIntegerParam(1, "p1");
  EXPECT_FALSE(packOf(noAct).has_act());
}

TEST(StatisticWrapperTest, GoldenBytesOfEachWireType) {
  StatisticInfo info;
  info.setStringParam(std::string("a"), "act");
  info.setIntegerParam(1, "ctp");
  info.setIntegerParam(2, "sid");
  info.setIntegerParam(3, "p10");
  const std::string bytes = packOf(info).SerializeAsString();
  // A field's tag is its number times 8 plus the wire type. For p10 that is 49 * 8 + 0 = 392,
  // which needs the two bytes 88 03, while the fixed sid takes four bytes, lowest first. "a"
  // stands in a literal of its own because it would otherwise be read as part of the hex escape,
  // and the length 13 is given because the zero bytes would end a plain C string.
  const std::string expected(
      "\x0a\x01"
      "a"
      "\x10\x01"
      "\x1d\x02\x00\x00\x00"
      "\x88\x03\x03",
      13);
  EXPECT_EQ(bytes, expected);
}

class StatisticLinkTest : public linktest::LinkPeerTest {};

TEST_F(StatisticLinkTest, CoreSendsOnTheMainQueueAndDropsWhileTheLinkIsDown) {
  StatisticCore core(link);
  auto offline = std::make_shared<StatisticInfo>();
  offline->setStringParam(std::string("lost"), "act");
  core.sendStatistic(offline);
  // Lets the send run while the link is still down. Without this turn the record could still be
  // waiting when the link comes up, and the test would no longer cover the drop.
  runUntilIdle();

  ASSERT_TRUE(connectLink());
  auto info = std::make_shared<StatisticInfo>();
  info->setStringParam(std::string("sjkivoonchc"), "act");
  info->setIntegerParam(1, "p1");
  core.sendStatistic(info);
  EXPECT_TRUE(peer.receivedOfType(KvProto::UPLOAD_STATISTICS).empty());  // not before a main-queue turn
  ASSERT_TRUE(peerGot(KvProto::UPLOAD_STATISTICS));
  const auto got = peer.receivedOfType(KvProto::UPLOAD_STATISTICS);
  // Exactly one envelope shows that the "lost" record was not kept and sent after connecting.
  ASSERT_EQ(got.size(), 1u);
  const auto& pack = got[0].proto.upload_statistics().packs(0);
  EXPECT_EQ(pack.act(), "sjkivoonchc");
  EXPECT_EQ(pack.p1(), 1u);
}

}  // namespace
