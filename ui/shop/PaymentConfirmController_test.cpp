// The payment confirmation alert through the screen driver: both wordings, the information alert, the
// answers it posts, and nothing posted when the system cancels an alert.
#include "ui/shop/PaymentConfirmController.h"

#include <gtest/gtest.h>

#include "service/shop/PaymentConfirm.h"
#include "testing/screen/ScreenTest.h"

namespace {

class PaymentConfirmControllerTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    PaymentConfirmController::sharedInstance();
    for (const char* name : {kPaymentDidConfirmNotificationName, kPaymentConfirmErrorNotificationName})
      platform::NotificationCenter::defaultCenter().addObserver(
          this, name, [this](const platform::Notification& n) { answers.push_back(n); });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    ScreenTest::TearDown();
  }
  void data(platform::Value::Dictionary info) {
    platform::NotificationCenter::defaultCenter().post(kPaymentConfirmGetDataNotificationName, nullptr,
                                                       platform::Value(std::move(info)));
    driver.settle();
  }
  static platform::Value::Dictionary consent(const std::string& key, int64_t tag) {
    return {{"urlKey", platform::Value(key)}, {"tag", platform::Value(tag)}, {"success", platform::Value(true)},
            {"code", platform::Value(int64_t(1))}, {"displayMessage", platform::Value("扣除 10 Kv币？")}};
  }
  std::vector<platform::Notification> answers;
};

TEST_F(PaymentConfirmControllerTest, ConsentAlertsInBothWordingsPostTheirAnswers) {
  data(consent("k1", 5));
  ASSERT_TRUE(driver.topAlert());
  EXPECT_EQ("开通粉丝特权", driver.topAlert()->title());
  EXPECT_EQ("开通，以后不再提醒", driver.topAlert()->buttonTitleAtIndex(2));
  screenshot("consent-fan-privilege");
  ASSERT_TRUE(driver.clickAlertButton("开通，以后不再提醒"));
  driver.settle();

  data(consent("k2", 0));
  ASSERT_TRUE(driver.topAlert());
  EXPECT_EQ("支付确认", driver.topAlert()->title());
  EXPECT_EQ("扣除 10 Kv币？", driver.topAlert()->message());
  screenshot("consent-payment");
  ASSERT_TRUE(driver.clickAlertButton("否"));
  driver.settle();
  data(consent("k3", 0));
  ASSERT_TRUE(driver.clickAlertButton("是"));
  driver.settle();

  ASSERT_EQ(3u, answers.size());
  const std::tuple<const char*, int64_t, int64_t> expected[] = {{"k1", 5, 1}, {"k2", 0, 2}, {"k3", 0, 0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(kPaymentDidConfirmNotificationName, answers[i].name);
    EXPECT_EQ(std::get<0>(expected[i]), answers[i].userInfo["urlKey"].asString());
    EXPECT_EQ(std::get<1>(expected[i]), answers[i].userInfo["tag"].asInt(-1));
    EXPECT_EQ(std::get<2>(expected[i]), answers[i].userInfo["confirmType"].asInt(-1));
    EXPECT_EQ(&PaymentConfirmController::sharedInstance(), answers[i].sender.get());
  }
}

TEST_F(PaymentConfirmControllerTest, WithoutConsentTheInformationAlertDropsTheConfirmation) {
  auto info = consent("k9", 0);
  info["code"] = platform::Value(int64_t(2));
  info["info"] = platform::Value("余额不足");
  data(info);
  ASSERT_TRUE(driver.topAlert());
  EXPECT_EQ("余额不足", driver.topAlert()->message());
  EXPECT_EQ(1, driver.topAlert()->numberOfButtons());
  screenshot("information");
  ASSERT_TRUE(driver.clickAlertButton("确定"));
  driver.settle();
  ASSERT_EQ(1u, answers.size());
  EXPECT_EQ(kPaymentConfirmErrorNotificationName, answers[0].name);
  EXPECT_EQ("k9", answers[0].userInfo["urlKey"].asString());
}

TEST_F(PaymentConfirmControllerTest, AnAlertTheSystemCancelsPostsNothing) {
  data(consent("k1", 0));
  ASSERT_TRUE(driver.topAlert());
  auto* alert = driver.topAlert();
  alert->delegate()->alertViewCancel(*alert);
  platform::AlertView::releaseShown(alert);
  driver.settle();
  EXPECT_TRUE(answers.empty());
}

}  // namespace

#include "testing/peers/http/ConfirmEndpointHttp.h"

namespace {

// A deduction request with an address, all the way: data fetched and deciphered, the alert, each button
// tapped, the choice accepted by the endpoint and the result posted by tag.
TEST_F(PaymentConfirmControllerTest, EachButtonSendsAChoiceTheEndpointAccepts) {
  kivotest::HttpPeer peer;
  ASSERT_TRUE(peer.start());
  kivotest::ConfirmEndpointHttp endpoint(peer);
  endpoint.setResultCode(-32);
  PaymentConfirm confirm(EntModelHooks{});
  std::vector<platform::Notification> results;
  platform::NotificationCenter::defaultCenter().addObserver(
      &results, kNotifyPaymentConfirmResultInfo, [&](const platform::Notification& n) { results.push_back(n); });
  const std::pair<const char*, const char*> buttons[] = {{"开通", "1/0"}, {"开通，以后不再提醒", "1/1"}, {"否", "0/0"}};
  for (const auto& [button, expected] : buttons) {
    platform::NotificationCenter::defaultCenter().post(
        "KvBConfirmNotification", nullptr,
        platform::Value(platform::Value::Dictionary{{"KvBConfirmUrlKey", platform::Value(endpoint.confirmUrl("key"))},
                                                    {"tag", platform::Value(int64_t(2))}}));
    ASSERT_TRUE(runUntil([&] { return driver.topAlert() != nullptr; }));
    // Counted before the tap: the answer may be taken in while the tap's dismissal settles.
    const size_t before = results.size();
    ASSERT_TRUE(driver.clickAlertButton(button));
    ASSERT_TRUE(runUntil([&] { return results.size() == before + 1; }));
    EXPECT_EQ(-32, results.back().userInfo["code"].asInt());
    const auto choice = endpoint.choices().back();
    EXPECT_EQ(expected, choice.confirm + "/" + choice.deductSettings);
  }
  platform::NotificationCenter::defaultCenter().removeObserver(&results);
  peer.stop();
}

}  // namespace
