// Click reports: the record's bytes, the two cipher layers, and a report a test collector reads back.
#include "service/statistics/StatisticClickReport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "service/statistics/StatisticConfig.h"
#include "testing/support/service/statistics/StatisticTestSupport.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/http/HttpPeer.h"
#include "utils/codec/HashUtils.h"
#include "utils/http/HttpPost.h"

namespace {

using platform::Bytes;

const Bytes kWorkedRecord = {0xFE, 0xFE, 0xFE, 0xFE, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
                             0x04, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01,
                             0x00, 0x1A, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00};

class StatisticClickReportTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(key.valid());
    stattest::pointStatisticsAt("127.0.0.1:1", {}, key.publicPem());
  }
  stattest::TestRsaKey key;
};

TEST_F(StatisticClickReportTest, RecordMarshalsToTheWorkedBytes) {
  EXPECT_EQ(StatisticClickReport::marshalClickRecord(1, "", "", "1a", 5, 7), kWorkedRecord);
  const Bytes withTexts = StatisticClickReport::marshalClickRecord(0x01020304, "2.3", "ab", "1a", 1, 1);
  EXPECT_EQ(withTexts.size(), kWorkedRecord.size() + 5);
  EXPECT_EQ(Bytes(withTexts.begin() + 4, withTexts.begin() + 15),
            (Bytes{0x04, 0x03, 0x02, 0x01, 0x03, 0x00, '2', '.', '3', 0x02, 0x00}));
}

TEST_F(StatisticClickReportTest, ParameterKeyAndValueRules) {
  struct Case {
    const char* key;
    uint32_t expected;
  };
  const Case keys[] = {{"1a", 0x1A},
                       {"0x1A", 0x1A},
                       {"  ff", 0xFF},
                       {"zz", 0},
                       {"12g4", 0x12},
                       {"", 0},
                       {"123456789", 0x23456789},
                       {"ffffffffffffffffffff", 0xFFFFFFFFu}};
  for (const auto& c : keys) EXPECT_EQ(TLVDataReq::keyValue(c.key), c.expected) << c.key;

  EXPECT_EQ(TLVDataReq::wireValue(TLVParam("1", 5, "", "", 100, 4)), 25);
  EXPECT_EQ(TLVDataReq::wireValue(TLVParam("1", 1, "", "", 100, 4)), 100);
  EXPECT_EQ(TLVDataReq::wireValue(TLVParam("1", 5, "", "", 100, -3)), static_cast<uint16_t>(-33));
  EXPECT_EQ(TLVDataReq::wireValue(TLVParam("1", 5, "", "", 100, 0)), 100);  // no division by zero
}

TEST_F(StatisticClickReportTest, LengthHexForm) {
  const uint8_t cipher[] = {0x00, 0xAB, 0x0F};
  EXPECT_EQ(StatisticClickReport::toLengthHex(cipher, 3, 38), "0000003800ab0f");
}

TEST_F(StatisticClickReportTest, RsaBlocksCarryTheirPaddingCount) {
  RsaKeyContext ctx;
  ASSERT_TRUE(StatisticClickReport::loadRsaPublicKey(ctx, key.publicPem()));
  EXPECT_EQ(ctx.keySize, 16);
  EXPECT_EQ(ctx.blockSize, 5);
  const uint8_t data[] = {1, 2, 3, 4, 5, 6};

  const std::string five = StatisticClickReport::rsaEncryptToHex(ctx, data, 5);
  ASSERT_EQ(five.size(), 40u);
  EXPECT_EQ(five.substr(0, 8), "00000005");

  const std::string six = StatisticClickReport::rsaEncryptToHex(ctx, data, 6);
  ASSERT_EQ(six.size(), 8u + 64u);
  size_t plainLength = 0;
  Bytes cipher;
  ASSERT_TRUE(stattest::parseLengthHex(six, &plainLength, &cipher));
  EXPECT_EQ(plainLength, 6u);
  EXPECT_EQ(key.decrypt(Bytes(cipher.begin(), cipher.begin() + 16)), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(key.decrypt(Bytes(cipher.begin() + 16, cipher.end())), (Bytes{6, 0, 0, 0, 4}));

  RsaKeyContext none;
  EXPECT_EQ(StatisticClickReport::rsaEncryptToHex(none, data, 4), "");
  EXPECT_FALSE(StatisticClickReport::loadRsaPublicKey(
      none, "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"));
}

TEST_F(StatisticClickReportTest, AesBodyIsZeroPaddedToWholeBlocks) {
  AesKeyContext ctx;
  const uint8_t seed[] = {9, 8, 7, 6};
  StatisticClickReport::initAesKey(ctx, seed, 4);
  EXPECT_EQ(ctx.keyText, (Bytes{9, 8, 7, 6}));
  const std::string body =
      StatisticClickReport::aesEncryptToHex(ctx, kWorkedRecord.data(), kWorkedRecord.size());
  ASSERT_EQ(body.size(), 104u);
  EXPECT_EQ(body.substr(0, 8), "00000038");
  size_t plainLength = 0;
  Bytes cipher;
  ASSERT_TRUE(stattest::parseLengthHex(body, &plainLength, &cipher));
  Bytes plain = stattest::aesDecrypt(Bytes{9, 8, 7, 6}, cipher);
  Bytes expected = kWorkedRecord;
  expected.resize(48, 0);
  EXPECT_EQ(plain, expected);
  // A whole block gets no further block.
  EXPECT_EQ(StatisticClickReport::aesEncryptToHex(ctx, kWorkedRecord.data(), 32).size(), 8u + 64u);
}

TEST_F(StatisticClickReportTest, CollectorReadsTheReportBackToTheRecord) {
  kivotest::HttpPeer collector;
  ASSERT_TRUE(collector.start());
  stattest::pointStatisticsAt("127.0.0.1:" + std::to_string(collector.port()), {}, key.publicPem());
  std::optional<Bytes> read;
  collector.route("POST", "/i.gif", [&](const kivotest::HttpRequest& r) {
    const auto it = r.queryParams.find("smkdata");
    if (r.queryParams.count("act") && r.queryParams.at("act") == "DRS" && r.queryParams.count("EC") &&
        it != r.queryParams.end()) {
      read = stattest::readReport(key, it->second, r.body);
    }
    return kivotest::HttpResponse::text(200, "");
  });

  auto report = StatisticClickReport::genReportData(10001, "2.3.1", "0a1b2c3d4e5f", "1f3", 1, 1);
  ASSERT_TRUE(report);
  EXPECT_EQ(
      report->url().rfind(
          "http://127.0.0.1:" + std::to_string(collector.port()) + "/i.gif?act=DRS&smkdata=00000004", 0),
      0u);
  EXPECT_EQ(report->url().substr(report->url().size() - 5), "&EC=1");
  HttpPost post;
  HttpResponseOpt response;
  HttpErrorOpt error;
  ASSERT_TRUE(post.postToUrl(report->url(), report->postData(), &response, &error));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, StatisticClickReport::marshalClickRecord(10001, "2.3.1", "0a1b2c3d4e5f", "1f3", 1, 1));
  collector.stop();
}

TEST_F(StatisticClickReportTest, ReportThatCannotBeEncipheredIsNotMade) {
  stattest::pointStatisticsAt("127.0.0.1:1", {},
                              "-----BEGIN PUBLIC KEY-----\nnot a key\n-----END PUBLIC KEY-----\n");
  EXPECT_EQ(StatisticClickReport::genReportData(1, "v", "m", "1", 1, 1), nullptr);
  stattest::pointStatisticsAt("127.0.0.1:1", {}, key.publicPem());
  EXPECT_EQ(StatisticClickReport::genReportData(1, std::string(70000, 'v'), "m", "1", 1, 1),
            nullptr);  // too long
  EXPECT_NE(StatisticClickReport::genReportData(1, "v", "m", "1", 1, 1), nullptr);
}

TEST_F(StatisticClickReportTest, DefaultKeyLoads) {
  RsaKeyContext ctx;
  ASSERT_TRUE(StatisticClickReport::loadRsaPublicKey(ctx, StatisticConfig::defaults().clickReportPublicKey));
  EXPECT_EQ(ctx.keySize, 16);
}

}  // namespace
