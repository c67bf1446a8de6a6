// The coin shop and VIP clients against the loopback HTTPS payment gateway and the product-list service,
// over real sockets, signed in with the test account.
#include <gtest/gtest.h>

#include "platform/foundation/TimeZone.h"
#include "service/shop/ShopModel.h"
#include "service/shop/VIPPaymodel.h"
#include "testing/fixture/LogCapture.h"
#include "testing/shop/ShopTest.h"
#include "utils/http/HttpUtils.h"

namespace {

using kivotest::PaymentFault;
using nlohmann::json;

// What one operation answered.
struct Outcome {
  bool done = false;
  std::optional<platform::Error> error;
  std::string payUrl, orderId, state;
  int64_t uid = 0;
  std::optional<DecimalNumber> balance;
  platform::Value instruction;
};

enum class Op { Balance, Alipay, UnionPay, Sms, State, VipAlipay, VipUnionPay };

class ShopEndToEndTest : public kivotest::ShopTest {
 protected:
  void SetUp() override {
    kivotest::ShopTest::SetUp();
    product.setProductId("kvb_0.1");
    product.setName("Trial coin");
    product.setPrice(DecimalNumber::fromString("0.1"));
    product.setCurrencyCode("CNY");
    vipProduct.setProductId("vip_30");
    vipProduct.setName("1个月");
    vipProduct.setPrice(DecimalNumber::fromString("30"));
    vipProduct.setCurrencyCode("CNY");
  }

  // Starts one operation; the outcome fills in on a later turn of the main loop.
  std::shared_ptr<Outcome> start(Op op, uint32_t uid = kUid, uint32_t count = 3,
                                 std::optional<std::string> returnUrl = std::nullopt) {
    auto out = std::make_shared<Outcome>();
    auto failed = [out](const platform::Error& e) {
      out->error = e;
      out->done = true;
    };
    auto order = [out](const std::string& payUrl, const std::string& orderId) {
      out->payUrl = payUrl;
      out->orderId = orderId;
      out->done = true;
    };
    auto& shop = ShopModel::sharedObject();
    switch (op) {
      case Op::Balance:
        shop.queryBalanceForUser(uid, [out](int64_t answered, const DecimalNumber& balance) {
          out->uid = answered;
          out->balance = balance;
          out->done = true;
        }, failed);
        break;
      case Op::Alipay:
        shop.buyProduct(product, count, uid, "recharge", "coins", returnUrl, order, failed);
        break;
      case Op::UnionPay:
        shop.buyWithUnionPayForProduct(product, count, uid, "recharge", "coins", returnUrl, order, failed);
        break;
      case Op::Sms:
        shop.getChargeMessage(product, count, uid, "13800000000", "recharge", "coins", returnUrl,
                              [out](const platform::Value& instruction, const std::string& orderId) {
                                out->instruction = instruction;
                                out->orderId = orderId;
                                out->done = true;
                              }, failed);
        break;
      case Op::State:
        shop.queryStatusForOrder(stateOrderId, [out](const std::string& orderId, const std::string& state) {
          out->orderId = orderId;
          out->state = state;
          out->done = true;
        }, failed);
        break;
      case Op::VipAlipay:
        vip.buyWithZFBForProduct(vipProduct, uid, "VIP", "30", returnUrl, "Zfb", "Gate", order, failed);
        break;
      case Op::VipUnionPay:
        vip.buyWithUnionPayForProduct(vipProduct, uid, "VIP", "30", returnUrl, "Unionpay", "Wap", order, failed);
        break;
    }
    return out;
  }

  std::shared_ptr<Outcome> run(Op op, uint32_t uid = kUid, uint32_t count = 3,
                               std::optional<std::string> returnUrl = std::nullopt) {
    auto out = start(op, uid, count, returnUrl);
    EXPECT_FALSE(out->done) << "a callback ran inside the call";
    EXPECT_TRUE(runUntil([&] { return out->done; }, std::chrono::seconds(10)));
    return out;
  }

  // The one request the gateway got since the last look.
  kivotest::PaymentGatewayRequest lastRequest() {
    auto all = gateway->requests();
    EXPECT_EQ(1u, all.size());
    gateway->clearRequests();
    return all.empty() ? kivotest::PaymentGatewayRequest{} : all.back();
  }

  void TearDown() override {
    HttpUtils::setRequestTimeoutInterval(30);  // a process-wide setting some cases shorten
    kivotest::ShopTest::TearDown();
  }

  ShopProductInfo product;
  ShopProductInfo vipProduct;
  VIPPaymodel vip;
  std::string stateOrderId = "KV00000001";
};

TEST_F(ShopEndToEndTest, BalanceReachesTheGatewaySignedAndItsAnswerPrecedesTheNotification) {
  signIn();
  std::vector<std::string> events;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kWapShopDidRefreshBalanceNotification, [&](const platform::Notification& n) {
        auto balance = std::dynamic_pointer_cast<DecimalNumber>(n.userInfo[kWapShopBalanceKey].asObject());
        events.push_back("notification " + (balance ? balance->stringValue() : std::string("none")));
      });
  ShopModel::sharedObject().queryBalanceForUser(
      kUid,
      [&](int64_t uid, const DecimalNumber& balance) {
        events.push_back("complete " + std::to_string(uid) + " " + balance.stringValue());
      },
      [&](const platform::Error& e) { events.push_back("failed " + std::to_string(e.code)); });
  EXPECT_TRUE(events.empty()) << "a callback ran inside the call";
  ASSERT_TRUE(runUntil([&] { return events.size() >= 2; }));
  EXPECT_EQ((std::vector<std::string>{"complete 10001 12.5", "notification 12.5"}), events);

  const auto request = lastRequest();
  EXPECT_EQ("/ut/kvb/balance/query.do", request.path);
  EXPECT_EQ("104", request.appId);
  EXPECT_EQ(R"({"kivouid":"10001"})", request.dataText);
  EXPECT_TRUE(request.problems.empty()) << request.problems.front();
  EXPECT_TRUE(request.signVerified);
}

TEST_F(ShopEndToEndTest, EachOrderCarriesItsFieldsAndValueFormsAndASignTheGatewayVerifies) {
  signIn();
  struct Row {
    Op op;
    uint32_t count;
    std::optional<std::string> returnUrl;
    json expected;  // the whole order object
  };
  const json category = {{"source", "recharge"}, {"UserAgent", "iPhone OS 6.1.4"}, {"desc", "coins"}};
  const json userId = {{"kivouid", "10001"}};
  const std::vector<Row> rows = {
      {Op::Alipay, 3, std::nullopt,
       {{"chId", "zfb"}, {"payMethod", "WapAlipay"}, {"prodName", "Trial coin X 3"}, {"payAmount", "0.3"},
        {"source", "com.kivo.iap.universal.wap-zhifubao"}, {"payUnit", "CNY"}, {"category", category},
        {"userId", userId}}},
      {Op::Alipay, 1, "kivobridge://channel",
       {{"chId", "zfb"}, {"payMethod", "WapAlipay"}, {"prodName", "Trial coin"}, {"payAmount", "0.1"},
        {"source", "com.kivo.iap.universal.wap-zhifubao"}, {"payUnit", "CNY"}, {"category", category},
        {"userId", userId}, {"returnUrl", "kivobridge://channel"}}},
      {Op::UnionPay, 3, std::nullopt,
       {{"chId", "Unionpay"}, {"payMethod", "Wap"}, {"prodName", "SmsPay3"}, {"amount", "3"}, {"payAmount", "0.3"},
        {"source", "com.kivo.iap.universal.wap-zhifubao"}, {"payUnit", "CNY"}, {"category", category},
        {"userId", userId}}},
      {Op::Sms, 0, std::nullopt,
       {{"chId", "Vpay"}, {"payMethod", "Sms"}, {"prodName", "Trial coin"}, {"payAmount", "0"},
        {"source", "com.kivo.iap.universal.wap-zhifubao"}, {"payUnit", "CNY"},
        {"userContact", {{"tel", "13800000000"}}}, {"category", category}, {"userId", userId}}},
  };
  for (const auto& row : rows) {
    auto out = run(row.op, kUid, row.count, row.returnUrl);
    ASSERT_FALSE(out->error) << row.expected.dump() << " failed with " << out->error->code;
    EXPECT_FALSE(out->orderId.empty());
    const auto request = lastRequest();
    EXPECT_EQ("/ut/wap/recharge.do", request.path);
    EXPECT_EQ("104", request.appId);
    EXPECT_EQ(row.expected, request.data);
    EXPECT_EQ(row.expected.dump(), request.dataText);  // the compact writer's text, keys in its order
    EXPECT_TRUE(request.problems.empty()) << request.problems.front();
    EXPECT_TRUE(request.signVerified) << row.expected.dump();
    if (row.op == Op::Sms) {
      ASSERT_TRUE(out->instruction.isDictionary());
      EXPECT_EQ("KV" + out->orderId, out->instruction["content"].asString());
      EXPECT_EQ("13800000000", out->instruction["tel"].asString());
      EXPECT_EQ("10660000", out->instruction["des"].asString());
    } else {
      EXPECT_EQ(http.baseUrl() + "/wap/pay?orderId=" + out->orderId, out->payUrl);
    }
  }
}

TEST_F(ShopEndToEndTest, OrderStateIsAnsweredAsTheGatewayKeepsIt) {
  signIn();
  auto order = run(Op::Alipay, kUid, 1, "kivobridge://channel");
  ASSERT_FALSE(order->error);
  gateway->clearRequests();
  stateOrderId = order->orderId;
  auto pending = run(Op::State);
  EXPECT_EQ(order->orderId, pending->orderId);
  EXPECT_EQ("CODE_PENDING", pending->state);
  const auto request = lastRequest();
  EXPECT_EQ("/ut/wap/query.do", request.path);
  EXPECT_EQ(json({{"orderId", order->orderId}}), request.data);
  EXPECT_TRUE(request.signVerified);
  // Even an empty order id is sent; the state is handed on without being judged.
  stateOrderId = "";
  auto unknown = run(Op::State);
  EXPECT_FALSE(unknown->error);
  EXPECT_EQ("CODE_ORDER_NOT_EXIST", unknown->state);
  EXPECT_EQ(1u, gateway->requests().size());
}

TEST_F(ShopEndToEndTest, VipOrdersSendTheirOwnObjectWhateverChannelTheCallerNames) {
  signIn();
  const std::string categoryText = R"({"UserAgent":"iPhone OS 6.1.4","desc":"30"})";
  for (Op op : {Op::VipAlipay, Op::VipUnionPay}) {
    auto out = run(op, kUid, 1, "kivobridge://channel");
    ASSERT_FALSE(out->error) << out->error->code;
    EXPECT_EQ(http.baseUrl() + "/wap/pay?orderId=" + out->orderId, out->payUrl);
    const auto request = lastRequest();
    EXPECT_EQ("/ut/pay.do", request.path);
    EXPECT_EQ("108", request.appId);
    const bool alipay = op == Op::VipAlipay;
    EXPECT_EQ(json({{"chId", alipay ? "zfb" : "Unionpay"},
                    {"payMethod", alipay ? "WapAlipay" : "Wap"},
                    {"prodName", "vip充值"},
                    {"amount", "30"},
                    {"payUnit", "CNY"},
                    {"category", categoryText},
                    {"prodDesc", "1个月"},
                    {"prodId", "vip_30"},
                    {"userId", "10001"},
                    {"returnUrl", "kivobridge://channel"}}),
              request.data);
    EXPECT_TRUE(request.problems.empty()) << request.problems.front();
    EXPECT_TRUE(request.signVerified);
  }
}

TEST_F(ShopEndToEndTest, ScriptedFaultsGiveTheirCodes) {
  signIn();
  gateway->setSlowAnswerMs(3000);
  constexpr int64_t kOk = 0;
  // The HTTP layer's own errors: the connection closed without an answer, and the time-out.
  constexpr int64_t kConnectionLost = -1005;
  constexpr int64_t kTimedOut = -1001;
  const struct {
    Op op;
    PaymentFault fault;
    int64_t code;
  } rows[] = {
      {Op::Balance, PaymentFault::NoBody, kConnectionLost},
      {Op::Balance, PaymentFault::NoDataPair, kShopErrorNoData},
      {Op::Balance, PaymentFault::DataNotJson, kShopErrorDataNotJson},
      {Op::Balance, PaymentFault::OtherStatus, kShopErrorStatus},
      {Op::Balance, PaymentFault::LowerCaseStatus, kOk},
      {Op::Balance, PaymentFault::MissingFields, kShopErrorBalance},
      {Op::Balance, PaymentFault::ZeroUid, kShopErrorBalance},
      {Op::Balance, PaymentFault::PieceWithoutEquals, kOk},
      {Op::Balance, PaymentFault::Slow, kTimedOut},
      {Op::Alipay, PaymentFault::NoBody, kConnectionLost},
      {Op::Alipay, PaymentFault::NoDataPair, kShopErrorNoData},
      {Op::Alipay, PaymentFault::DataNotJson, kShopErrorDataNotJson},
      {Op::Alipay, PaymentFault::OtherStatus, kShopErrorStatus},
      {Op::Alipay, PaymentFault::SuccessStatus, kShopErrorStatus},
      {Op::Alipay, PaymentFault::LowerCaseStatus, kOk},
      {Op::Alipay, PaymentFault::MissingFields, kShopErrorOrder},
      {Op::Alipay, PaymentFault::PieceWithoutEquals, kOk},
      {Op::UnionPay, PaymentFault::MissingFields, kShopErrorOrder},
      {Op::UnionPay, PaymentFault::OtherStatus, kShopErrorStatus},
      {Op::Sms, PaymentFault::MissingFields, kShopErrorOrder},
      {Op::Sms, PaymentFault::LowerCaseStatus, kOk},
      {Op::Sms, PaymentFault::InstructionNotJson, kOk},
      {Op::Sms, PaymentFault::DataNotJson, kShopErrorDataNotJson},
      {Op::State, PaymentFault::MissingFields, kShopErrorOrderState},
      {Op::State, PaymentFault::OtherStatus, kOk},
      {Op::State, PaymentFault::NoDataPair, kShopErrorNoData},
      {Op::VipAlipay, PaymentFault::OtherStatus, kShopErrorStatus},
      {Op::VipAlipay, PaymentFault::LowerCaseStatus, kOk},
      {Op::VipUnionPay, PaymentFault::MissingFields, kShopErrorOrder},
      {Op::VipUnionPay, PaymentFault::NoBody, kConnectionLost},
  };
  for (const auto& row : rows) {
    // Only the slow answer meets a short time-out: a TLS handshake on a loaded machine must not.
    HttpUtils::setRequestTimeoutInterval(row.fault == PaymentFault::Slow ? 0.5 : 30);
    gateway->queueFault(row.fault);
    auto out = run(row.op);
    const std::string name = "op " + std::to_string(static_cast<int>(row.op)) + " fault " +
                             std::to_string(static_cast<int>(row.fault));
    ASSERT_TRUE(out->done) << name;
    if (row.code == kOk) {
      EXPECT_FALSE(out->error) << name << " failed with " << out->error->code;
    } else if (row.code < 0) {
      ASSERT_TRUE(out->error) << name;
      EXPECT_EQ(kHttpURLErrorDomain, out->error->domain) << name;
      EXPECT_EQ(row.code, out->error->code) << name;
    } else {
      ASSERT_TRUE(out->error) << name;
      EXPECT_EQ(platform::Error("", row.code, ""), *out->error) << name;
    }
    if (row.fault == PaymentFault::InstructionNotJson) {
      EXPECT_TRUE(out->instruction.isNone()) << name;
    }
    // Every fault is met by the row's request; but the short time-out may end a request whose connection
    // a loaded machine has not set up yet, and its fault must not meet the next row's request.
    const size_t unmet = gateway->clearFaults();
    if (row.fault != PaymentFault::Slow) EXPECT_EQ(0u, unmet) << name;
    gateway->clearRequests();
  }
}

TEST_F(ShopEndToEndTest, APieceWithoutEqualsIsLoggedAndTheDataPairStillUsed) {
  signIn();
  kivotest::LogCapture log;
  gateway->queueFault(PaymentFault::PieceWithoutEquals);
  auto out = run(Op::Balance);
  EXPECT_FALSE(out->error);
  EXPECT_EQ("12.5", out->balance->stringValue());
  EXPECT_TRUE(log.contains("parsing key-value pair failed, because separatedByString() returns 1 elements"));
}

TEST_F(ShopEndToEndTest, AUserIdOfZeroFailsWithoutAnyTraffic) {
  kivotest::LogCapture log;
  for (Op op : {Op::Balance, Op::Alipay, Op::UnionPay, Op::Sms, Op::VipAlipay, Op::VipUnionPay}) {
    auto out = run(op, 0);
    ASSERT_TRUE(out->error);
    EXPECT_EQ(platform::Error("", kShopErrorNoUser, ""), *out->error);
  }
  runUntilIdle();
  EXPECT_TRUE(gateway->requests().empty());
  EXPECT_EQ(0u, gatewayPeer.requestCount());
  EXPECT_TRUE(log.contains("query balance for user:0, failed:"));
  EXPECT_TRUE(log.contains("buy product:kvb_0.1 for user:0, failed:"));
  EXPECT_TRUE(log.contains("buy product with short message :kvb_0.1 for user:0, failed:"));
}

TEST_F(ShopEndToEndTest, WithoutATokenTheRequestGoesOutWithAnEmptySign) {
  kivotest::LogCapture log;  // not signed in: the account holds no ticket
  auto out = run(Op::Balance);
  ASSERT_TRUE(out->error);
  EXPECT_EQ(kShopErrorStatus, out->error->code);  // the gateway refuses the sign
  const auto request = lastRequest();
  EXPECT_EQ("", request.sign);
  EXPECT_FALSE(request.signVerified);
  EXPECT_TRUE(log.contains("ticket is nil when getting for product id:" +
                           HashUtils::sha1HexString("data=" + request.dataText)));
}

TEST_F(ShopEndToEndTest, TheLogShowsGatewayAddressesWithTheSignMaskedAndNoToken) {
  signIn();
  kivotest::LogCapture log;
  for (Op op : {Op::Balance, Op::Alipay, Op::VipAlipay}) ASSERT_FALSE(run(op)->error);
  gateway->queueFault(PaymentFault::OtherStatus);
  run(Op::UnionPay);
  std::vector<std::string> signs;
  for (const auto& request : gateway->requests()) signs.push_back(request.sign);
  ASSERT_EQ(4u, signs.size());
  size_t addresses = 0;
  for (const auto& line : log.lines()) {
    for (const auto& sign : signs) {
      EXPECT_EQ(std::string::npos, line.find(sign)) << line;
      EXPECT_EQ(std::string::npos, line.find(HttpUtils::urlEncode(sign))) << line;
    }
    if (line.find("urlString:" + gatewayPeer.baseUrl()) != std::string::npos) {
      ++addresses;
      EXPECT_NE(std::string::npos, line.find("&sign=***")) << line;
    }
  }
  EXPECT_EQ(3u, addresses);  // the VIP client does not log its address
}

TEST_F(ShopEndToEndTest, GatewaysWithoutATrustedCertificateForTheirHostAreRefused) {
  signIn();
  kivotest::TestAuthority stranger("Unknown authority");
  const struct {
    const char* name;
    kivotest::TlsIdentity identity;
  } rows[] = {
      {"unknown authority", stranger.issueLoopbackIdentity()},
      {"another host", authority.issueServerIdentity({"pay.example.com"}, {})},
  };
  for (const auto& row : rows) {
    kivotest::HttpPeer other;
    ASSERT_TRUE(other.setTlsIdentity(row.identity.certificatePem, row.identity.privateKeyPem));
    ASSERT_TRUE(other.start());
    kivotest::PaymentGateway otherGateway(other, http);
    writeConfiguration(other.baseUrl());
    auto out = run(Op::Balance);
    ASSERT_TRUE(out->error) << row.name;
    EXPECT_EQ(platform::Error(kHttpURLErrorDomain, -1202, ""), *out->error) << row.name;  // not verified
    EXPECT_TRUE(otherGateway.requests().empty()) << row.name;
    other.stop();
  }
  writeConfiguration(gatewayPeer.baseUrl());
  EXPECT_FALSE(run(Op::Balance)->error);
}

TEST_F(ShopEndToEndTest, ProductListIsReadInOrder) {
  platform::TimeZone::setDefaultTimeZone(*platform::TimeZone::timeZoneWithName("Asia/Shanghai"));
  std::vector<std::shared_ptr<ShopProductInfo>> products;
  bool done = false;
  auto query = [&] {
    done = false;
    ShopModel::sharedObject().queryProductList([&](const auto& list) {
      products = list;
      done = true;
    });
    EXPECT_FALSE(done);
    ASSERT_TRUE(runUntil([&] { return done; }));
  };
  query();
  ASSERT_EQ(3u, products.size());
  EXPECT_EQ("kvb_10", *products[0]->productId());
  EXPECT_EQ("10 Kv coins", *products[0]->name());
  EXPECT_EQ("10", products[0]->price()->stringValue());
  EXPECT_EQ("CNY", *products[0]->currencyCode());
  EXPECT_EQ("wap", *products[0]->store());
  // 2013-05-01 10:00:00 in Shanghai.
  EXPECT_EQ(1367373600, products[0]->createDate()->floorSeconds());
  EXPECT_EQ("kvb_30", *products[1]->productId());
  EXPECT_EQ("0.1", products[2]->price()->stringValue());
  const auto requests = http.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ("/iap_list.php?app_id=com.kivo.iap.universal.wap-zhifubao&v=1.0.0", requests.back().target);

  kivotest::LogCapture log;
  productList->setBody(R"({"product_id":"kvb_10"})");
  query();
  EXPECT_TRUE(products.empty());
  productList->setBody(R"([{"product_id":"a","price":"1.5"},{"product_id":"b"},7,{"product_id":"c"}])");
  query();
  ASSERT_EQ(2u, products.size());
  EXPECT_EQ("b", *products[1]->productId());
  EXPECT_FALSE(products[1]->price());
  EXPECT_TRUE(log.contains("parsing product list failed:"));
  http.stop();
  query();
  EXPECT_TRUE(products.empty());
  EXPECT_TRUE(log.contains("query product list for appId:com.kivo.iap.universal.wap-zhifubao of version:1.0.0 failed:"));
}

}  // namespace
