// The shared steps of the gateway clients without the network: query text, answer splitting, the "data"
// object, the masked log address and the failure callbacks' turn.
#include "service/shop/PayGatewayClient.h"

#include <gtest/gtest.h>

#include "service/shop/ShopModel.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace {

using Client = PayGatewayClient;
class PayGatewayClientTest : public kivotest::KivoTest {};

TEST_F(PayGatewayClientTest, QueryTextEncodesValuesAndKeepsKeys) {
  EXPECT_EQ("appId=104&data=%7B%22kivouid%22%3A%2210001%22%7D&sign=a%2Bb%2F%3D",
            Client::queryStringWithDictionary({{"sign", "a+b/="}, {"appId", "104"}, {"data", "{\"kivouid\":\"10001\"}"}}));
  EXPECT_EQ("k=-._~%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%20%E4%BD%A0",
            Client::queryStringWithDictionary({{"k", "-._~:/?#[]@!$&'()*+,;= 你"}}));
  EXPECT_EQ("https://h/p?a=1", Client::urlStringWithUrlPath("https://h/p", {{"a", "1"}}));
  EXPECT_EQ(std::nullopt, Client::urlEncode(std::nullopt));
  EXPECT_EQ("a%20b", Client::urlEncode(std::string("a b")));
  EXPECT_EQ("a b+c/", Client::urlDecode("a+b%2Bc%2f"));
  EXPECT_EQ(std::nullopt, Client::urlDecode("%E4%BD"));  // not UTF-8
}

TEST_F(PayGatewayClientTest, AnswerPairsAreFormDecodedAndBadPiecesSkippedWithALogLine) {
  kivotest::LogCapture log;
  const auto pairs = Client::dictionaryWithResponseString("a=1&data=%7B%22x%22%3A+1%7D&trailer&a=2&b=c=d&e=%ZZ");
  EXPECT_EQ((std::map<std::string, std::string>{{"a", "2"}, {"data", "{\"x\": 1}"}}), pairs);
  EXPECT_TRUE(log.contains("parsing key-value pair failed, because separatedByString() returns 1 elements"));
  EXPECT_TRUE(log.contains("parsing key-value pair failed, because separatedByString() returns 3 elements"));
}

TEST_F(PayGatewayClientTest, DataObjectOrTheErrorOfItsAbsence) {
  std::optional<platform::Error> error;
  const platform::Value data = Client::dataDictionaryWithString("data=%7B%22statusCode%22%3A%22CODE_PENDING%22%7D", &error);
  EXPECT_FALSE(error);
  EXPECT_EQ("CODE_PENDING", data["statusCode"].asString());
  const struct {
    const char* body;
    int64_t code;
  } rows[] = {{"", kShopErrorNoData},
              {"msg=ok", kShopErrorNoData},
              {"data", kShopErrorNoData},
              {"data=%7B", kShopErrorDataNotJson},
              {"data=", kShopErrorDataNotJson},
              {"data=%7B%22a%22%3A%5B%5D", kShopErrorDataNotJson}};
  for (const auto& row : rows) {
    error.reset();
    Client::dataDictionaryWithString(row.body, &error);
    ASSERT_TRUE(error) << row.body;
    EXPECT_EQ(platform::Error(kShopErrorDomain, row.code, ""), *error) << row.body;
  }
}

TEST_F(PayGatewayClientTest, EveryPrefixOfAGoldenAnswerIsHandledWithoutHarm) {
  const std::string golden =
      "resultCode=0&data=%7B%22statusCode%22%3A%22CODE_PENDING%22%2C%22payUrl%22%3A%22http%3A%2F%2Fh%2Fp%22%2C"
      "%22orderId%22%3A%22KV1%22%7D&msg=ok";
  for (size_t n = 0; n <= golden.size(); ++n) {
    std::optional<platform::Error> error;
    const platform::Value data = Client::dataDictionaryWithString(golden.substr(0, n), &error);
    // A cut answer either still holds its whole "data" object or gives one of the two errors.
    EXPECT_NE(error.has_value(), data.isDictionary()) << n;
  }
}

TEST_F(PayGatewayClientTest, TheLoggedAddressMasksTheSignOnly) {
  EXPECT_EQ("https://h/p?appId=104&data=%7B%7D&sign=***",
            Client::maskedAddress("https://h/p?appId=104&data=%7B%7D&sign=YIIB%252Babc"));
  EXPECT_EQ("https://h/p?sign=&appId=104", Client::maskedAddress("https://h/p?sign=&appId=104"));
  EXPECT_EQ("https://h/p", Client::maskedAddress("https://h/p"));
}

TEST_F(PayGatewayClientTest, FailureCallbacksRunOnALaterTurnAfterOneLogLine) {
  kivotest::LogCapture log;
  std::optional<platform::Error> got;
  Client::callFailedBlockErrorCodeDescription([&](const platform::Error& e) { got = e; }, kShopErrorNoUser,
                                              "query balance for user:0");
  EXPECT_FALSE(got);
  runUntilIdle();
  ASSERT_TRUE(got);
  EXPECT_EQ(platform::Error("", 10000, ""), *got);
  EXPECT_TRUE(log.contains("query balance for user:0, failed:Error Domain= Code=10000"));
}

}  // namespace
