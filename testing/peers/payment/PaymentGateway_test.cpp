// The gateway's own checks, seen from a plain HTTPS client: requests that break a rule of their operation
// are refused with the rule named, so a client's mistake cannot pass unnoticed.
#include "testing/peers/payment/PaymentGateway.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "testing/tls/TestAuthority.h"

namespace kivotest {
namespace {

std::string encode(const std::string& text) {
  std::string out;
  char buf[4];
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

class PaymentGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const TlsIdentity identity = authority.issueLoopbackIdentity();
    ASSERT_TRUE(peer.setTlsIdentity(identity.certificatePem, identity.privateKeyPem));
    ASSERT_TRUE(peer.start());
    ASSERT_TRUE(pages.start());
    gateway = std::make_unique<PaymentGateway>(peer, pages);
    // Any non-empty sign passes here; the account's tokens are checked in the clients' tests.
    gateway->setSignChecker([](uint32_t, const std::string& sign, const std::string&, std::string*) {
      return sign == "good";
    });
  }
  void TearDown() override {
    peer.stop();
    pages.stop();
  }

  // The answer body of one GET of `path` with this query text.
  std::string get(const std::string& path, const std::string& query) { return fetch(peer.baseUrl() + path + "?" + query); }
  std::string fetch(const std::string& url) {
    std::string body;
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_blob blob{const_cast<char*>(authority.certificatePem().data()), authority.certificatePem().size(),
                   CURL_BLOB_COPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* out) {
      static_cast<std::string*>(out)->append(d, s * n);
      return s * n;
    });
    EXPECT_EQ(CURLE_OK, curl_easy_perform(c));
    curl_easy_cleanup(c);
    return body;
  }
  std::string signedQuery(const std::string& appId, const std::string& data, const std::string& sign = "good") {
    return "sign=" + sign + "&data=" + encode(data) + "&appId=" + appId;
  }

  TestAuthority authority;
  HttpPeer peer;
  HttpPeer pages;
  std::unique_ptr<PaymentGateway> gateway;
};

TEST_F(PaymentGatewayTest, RequestsBreakingARuleAreRefusedWithTheRuleNamed) {
  const std::string category = R"("category":{"source":"s","UserAgent":"u","desc":"d"},"userId":{"kivouid":"10001"})";
  const std::string zfb = R"({"chId":"zfb","payMethod":"WapAlipay","prodName":"p","payAmount":"0.3",)"
                          R"("source":"com.kivo.iap.universal.wap-zhifubao","payUnit":"CNY",)" + category + "}";
  const struct {
    const char* path;
    std::string query;
    std::string problem;  // empty: accepted
  } rows[] = {
      {"/ut/kvb/balance/query.do", signedQuery("104", R"({"kivouid":"10001"})"), ""},
      {"/ut/wap/recharge.do", signedQuery("104", zfb), ""},
      {"/ut/kvb/balance/query.do", signedQuery("108", R"({"kivouid":"10001"})"), "appId \"108\""},
      {"/ut/kvb/balance/query.do", signedQuery("104", R"({"kivouid":10001})"), "data.kivouid is not a decimal text"},
      {"/ut/kvb/balance/query.do", "data=" + encode(R"({"kivouid":"1"})") + "&appId=104", "no \"sign\" pair"},
      {"/ut/kvb/balance/query.do", signedQuery("104", R"({"kivouid":"1"})") + "&extra=1",
       "pairs other than appId, data and sign"},
      {"/ut/wap/recharge.do", signedQuery("104", R"({"chId":"zfb"})"), "data lacks \"payMethod\""},
      {"/ut/wap/recharge.do",
       signedQuery("104", std::string(zfb).replace(zfb.find("WapAlipay"), 9, "Gate")),
       "data.payMethod is \"Gate\", not \"WapAlipay\""},
      {"/ut/wap/recharge.do", signedQuery("104", std::string(zfb).replace(zfb.find("0.3"), 3, "0.300")),
       "data.payAmount is not a decimal text"},
      {"/ut/pay.do",
       signedQuery("108", R"({"chId":"zfb","payMethod":"WapAlipay","prodName":"vip充值","amount":"30","payUnit":"CNY",)"
                          R"("category":{"UserAgent":"u","desc":"30"},"prodDesc":"d","prodId":"i","userId":"10001"})"),
       "data.category is not a text"},
      {"/ut/wap/query.do", signedQuery("104", "{not json"), "data is not JSON"},
  };
  for (const auto& row : rows) {
    gateway->clearRequests();
    const std::string body = get(row.path, row.query);
    const auto requests = gateway->requests();
    ASSERT_EQ(1u, requests.size()) << row.query;
    if (row.problem.empty()) {
      EXPECT_TRUE(requests[0].problems.empty()) << row.query << ": " << requests[0].problems.front();
      EXPECT_EQ(std::string::npos, body.find("CODE_PARAM_ERROR")) << body;
    } else {
      ASSERT_FALSE(requests[0].problems.empty()) << row.query;
      EXPECT_EQ(row.problem, requests[0].problems.front()) << row.query;
      EXPECT_NE(std::string::npos, body.find("CODE_PARAM_ERROR")) << body;
    }
  }
  // A good request with a bad sign is refused for its sign.
  EXPECT_NE(std::string::npos,
            get("/ut/kvb/balance/query.do", signedQuery("104", R"({"kivouid":"10001"})", "bad")).find("CODE_SIGN_ERROR"));
}

TEST_F(PaymentGatewayTest, APaidVipOrderMakesItsUserAMemberOnceAndACoinOrderDoesNot) {
  std::vector<std::pair<uint32_t, std::string>> paid;
  gateway->setVipPaidHandler([&paid](uint32_t uid, const std::string& productId) { paid.emplace_back(uid, productId); });
  const std::string vip = R"({"chId":"zfb","payMethod":"WapAlipay","prodName":"vip充值","amount":"10","payUnit":"RMB",)"
                          R"("category":"{\"UserAgent\":\"u\",\"desc\":\"30\"}","prodDesc":"一个月会员",)"
                          R"("prodId":"vip_month","userId":"10001","returnUrl":"kivobridge://channel"})";
  const std::string coins = R"({"chId":"zfb","payMethod":"WapAlipay","prodName":"p","payAmount":"10",)"
                            R"("source":"com.kivo.iap.universal.wap-zhifubao","payUnit":"CNY",)"
                            R"("category":{"source":"s","UserAgent":"u","desc":"d"},"userId":{"kivouid":"10001"}})";
  // The order id of an order answer ("data" holds it, form-encoded).
  auto orderOf = [](const std::string& body) {
    const std::string decoded = HttpPeer::urlDecode(body);
    const size_t at = decoded.find("\"orderId\":\"");
    return at == std::string::npos ? std::string() : decoded.substr(at + 11, decoded.find('"', at + 11) - at - 11);
  };
  const std::string vipOrder = orderOf(get("/ut/pay.do", signedQuery("108", vip)));
  const std::string coinOrder = orderOf(get("/ut/wap/recharge.do", signedQuery("104", coins)));
  ASSERT_FALSE(vipOrder.empty());
  ASSERT_FALSE(coinOrder.empty());
  fetch(pages.baseUrl() + "/wap/pay/confirm?orderId=" + coinOrder);
  EXPECT_TRUE(paid.empty());
  EXPECT_EQ("10.00", gateway->balance(10001));
  // The membership comes with the payment; paying the same order again grants nothing more.
  fetch(pages.baseUrl() + "/wap/pay/confirm?orderId=" + vipOrder);
  fetch(pages.baseUrl() + "/wap/pay/confirm?orderId=" + vipOrder);
  EXPECT_EQ((std::vector<std::pair<uint32_t, std::string>>{{10001, "vip_month"}}), paid);
  EXPECT_EQ("CODE_SUCCESS", gateway->orderState(vipOrder).value_or(""));
  EXPECT_EQ("10.00", gateway->balance(10001));
}

}  // namespace
}  // namespace kivotest
