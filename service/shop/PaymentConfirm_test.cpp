// The payment confirmation against the loopback confirmation endpoint: the data fetch and its failure, the
// enciphered choice the endpoint accepts, the result notification by tag, and what stays pending.
#include "service/shop/PaymentConfirm.h"

#include <gtest/gtest.h>

#include "platform/core/Dispatch.h"
#include "service/shop/DES3Util.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/peers/http/ConfirmEndpointHttp.h"

namespace {

using kivotest::ConfirmEndpointHttp;

class PaymentConfirmTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(peer.start());
    endpoint = std::make_unique<ConfirmEndpointHttp>(peer);
    EntModelHooks hooks;
    hooks.showError = [this](const std::string& text) { errors.push_back(text); };
    confirm = std::make_unique<PaymentConfirm>(hooks);
    for (const char* name : {kPaymentConfirmGetDataNotificationName, kPaymentConfirmResultNotificationName,
                             kNotifyPaymentConfirmResultInfo})
      platform::NotificationCenter::defaultCenter().addObserver(
          this, name, [this](const platform::Notification& n) { posted.push_back(n); });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    confirm.reset();
    KivoTest::TearDown();
    peer.stop();
  }
  void request(const std::string& url, std::optional<int64_t> tag = {}) {
    platform::Value::Dictionary info{{"KvBConfirmUrlKey", platform::Value(url)}};
    if (tag) info["tag"] = platform::Value(*tag);
    platform::NotificationCenter::defaultCenter().post("KvBConfirmNotification", nullptr, platform::Value(info));
  }
  void choose(const std::string& key, int confirmType, int64_t tag) {
    platform::NotificationCenter::defaultCenter().post(
        kPaymentDidConfirmNotificationName, nullptr,
        platform::Value(platform::Value::Dictionary{{"urlKey", platform::Value(key)},
                                                    {"tag", platform::Value(tag)},
                                                    {"confirmType", platform::Value(int64_t(confirmType))}}));
  }

  kivotest::HttpPeer peer;
  std::unique_ptr<ConfirmEndpointHttp> endpoint;
  std::unique_ptr<PaymentConfirm> confirm;
  std::vector<std::string> errors;
  std::vector<platform::Notification> posted;
};

TEST_F(PaymentConfirmTest, EachChoiceReachesTheEndpointEncipheredAndItsResultIsPostedByTag) {
  struct Case {
    int confirmType;
    int64_t tag;
    int code;
    const char* confirm;
    const char* settings;
    const char* resultName;
  };
  const Case cases[] = {{0, 0, 0, "1", "0", kPaymentConfirmResultNotificationName},
                        {1, 5, 0, "1", "1", kNotifyPaymentConfirmResultInfo},
                        {2, 0, -32, "0", "0", kPaymentConfirmResultNotificationName}};
  for (const auto& c : cases) {
    const std::string key = "k" + std::to_string(c.confirmType);
    posted.clear();
    endpoint->setResultCode(c.code);
    request(endpoint->confirmUrl(key), c.tag);
    ASSERT_TRUE(runUntil([&] { return posted.size() == 1; }));
    EXPECT_EQ(kPaymentConfirmGetDataNotificationName, posted[0].name);
    EXPECT_EQ(key, posted[0].userInfo["urlKey"].asString());
    EXPECT_EQ(c.tag, posted[0].userInfo["tag"].asInt(-1));
    EXPECT_EQ(1u, confirm->pending().count(key));
    choose(key, c.confirmType, c.tag);
    ASSERT_TRUE(runUntil([&] { return posted.size() == 2; }));
    EXPECT_EQ(c.resultName, posted[1].name);
    EXPECT_EQ(c.code, posted[1].userInfo["code"].asInt(99));
    EXPECT_EQ(c.tag, posted[1].userInfo["tag"].asInt(-1));
    EXPECT_TRUE(confirm->pending().empty());
    const auto choice = endpoint->choices().back();
    EXPECT_EQ(c.confirm, choice.confirm);
    EXPECT_EQ(c.settings, choice.deductSettings);
    EXPECT_EQ("3", choice.urlType);
    EXPECT_EQ(key, choice.urlKey);
  }
  const auto sentChoice = peer.requests().back();
  EXPECT_EQ("/paycfm/callback", sentChoice.path);
  EXPECT_EQ(0u, sentChoice.query.rfind("data=", 0));
  EXPECT_NE(std::string::npos, sentChoice.query.find("&ver=1.2&t=7"));
}

TEST_F(PaymentConfirmTest, TheChoiceTextAndAddressAreBuiltInTheirOrder) {
  EXPECT_EQ("confirm=1&deductSettings=1&urlType=3&urlKey=k1", PaymentConfirm::choiceText(1, "3", "k1"));
  std::string url = "http://h/cb?";
  PaymentConfirm::addUrlParam(url, "data", "x");
  PaymentConfirm::addUrlParam(url, "ver", "1.2");
  PaymentConfirm::appendTail(url, "&t=7");
  EXPECT_EQ("http://h/cb?data=x&ver=1.2&t=7", url);
}

TEST_F(PaymentConfirmTest, TwoConfirmationsCanBePendingAndTheErrorNoticeDropsOne) {
  request(endpoint->confirmUrl("a"));
  request(endpoint->confirmUrl("b"));
  request(endpoint->confirmUrl("a"));
  ASSERT_TRUE(runUntil([&] { return posted.size() == 3; }));
  EXPECT_EQ(2u, confirm->pending().size());
  platform::NotificationCenter::defaultCenter().post(
      kPaymentConfirmErrorNotificationName, nullptr,
      platform::Value(platform::Value::Dictionary{{"urlKey", platform::Value("a")}}));
  EXPECT_EQ(1u, confirm->pending().count("b"));
  EXPECT_EQ(1u, confirm->pending().size());
  choose("unknown", 0, 0);
  platform::DispatchQueue::drainAll();
  runUntilIdle();
  EXPECT_TRUE(endpoint->choices().empty());  // nothing sent for an unknown key
}

TEST_F(PaymentConfirmTest, FailuresShowTheToastOrPostNothingAndNeverLogSecrets) {
  kivotest::LogCapture log;
  endpoint->setDataFailure(ConfirmEndpointHttp::Failure::Drop);
  request(endpoint->confirmUrl("k"));
  ASSERT_TRUE(runUntil([&] { return errors.size() == 1; }));
  EXPECT_EQ("支付失败，请重试！", errors[0]);
  EXPECT_TRUE(log.contains("PaymentConfirm fail, error:"));
  request("file:///etc/passwd?x=1");
  EXPECT_EQ(2u, errors.size());
  // An answer with an error status holds no confirmation data.
  request(peer.baseUrl() + "/paycfm/nothing?key=k");
  ASSERT_TRUE(runUntil([&] { return errors.size() == 3; }));
  EXPECT_TRUE(log.contains("PaymentConfirm fail, error: HTTP status 404"));
  EXPECT_TRUE(posted.empty());

  endpoint->setDataFailure(ConfirmEndpointHttp::Failure::None);
  endpoint->setCallbackFailure(ConfirmEndpointHttp::Failure::Drop);
  request(endpoint->confirmUrl("k"));
  ASSERT_TRUE(runUntil([&] { return posted.size() == 1; }));
  choose("k", 0, 0);
  ASSERT_TRUE(runUntil([&] { return confirm->pending().empty(); }));
  platform::DispatchQueue::drainAll();
  runUntilIdle();
  EXPECT_EQ(1u, posted.size());
  EXPECT_TRUE(log.contains("Payment did confirm fail, error:"));

  // An answer that is no JSON posts the result with only the tag.
  endpoint->setCallbackFailure(ConfirmEndpointHttp::Failure::NotJson);
  request(endpoint->confirmUrl("k"));
  ASSERT_TRUE(runUntil([&] { return posted.size() == 2; }));
  choose("k", 0, 0);
  ASSERT_TRUE(runUntil([&] { return posted.size() == 3; }));
  EXPECT_EQ((platform::Value::Dictionary{{"tag", platform::Value(int64_t(0))}}), posted[2].userInfo.asDictionary());
  EXPECT_FALSE(log.contains("k7Rw#2mq"));
  EXPECT_FALSE(log.contains("deductSettings"));
  EXPECT_FALSE(log.contains("displayMessage"));
}

TEST_F(PaymentConfirmTest, AFetchOutstandingWhenTheConfirmationGoesIsDropped) {
  endpoint->setDataFailure(ConfirmEndpointHttp::Failure::Stall);
  request(endpoint->confirmUrl("k"));
  ASSERT_TRUE(peer.waitForRequests(1));
  confirm.reset();
  platform::DispatchQueue::drainAll();
  runUntilIdle();
  EXPECT_TRUE(posted.empty());
  EXPECT_TRUE(errors.empty());
}

}  // namespace
