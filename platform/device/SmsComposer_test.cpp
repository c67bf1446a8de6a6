#include "platform/device/SmsComposer.h"

#include "platform/foundation/Configuration.h"
#include "testing/fixture/KivoTest.h"

namespace platform {
namespace {

class Finished : public SmsComposerDelegate {
 public:
  void messageComposeViewController(SmsComposer& c, MessageComposeResult r) override {
    results.push_back(r);
    c.dismiss(true);
  }
  std::vector<MessageComposeResult> results;
};

std::shared_ptr<SmsComposer> composer(Finished* d) {
  auto c = std::make_shared<SmsComposer>();
  c->setMessageComposeDelegate(d);
  c->setRecipients({"10690000"});
  c->setBody("Kivo 1234 (do not edit)");
  return c;
}

using SmsComposerTest = kivotest::KivoTest;

TEST_F(SmsComposerTest, UserSendsAndTheDelegateHearsOnALaterTurn) {
  EXPECT_TRUE(SmsComposer::canSendText());
  Finished d;
  auto c = composer(&d);
  ASSERT_TRUE(c->present(true));
  EXPECT_FALSE(c->present(true));
  ASSERT_EQ(SmsComposer::presentedComposers().size(), 1u);
  EXPECT_EQ(SmsComposer::presentedComposers()[0], c);

  EXPECT_TRUE(c->finish(MessageComposeResult::Sent));
  EXPECT_TRUE(d.results.empty());
  EXPECT_FALSE(c->finish(MessageComposeResult::Cancelled));  // once
  runUntilIdle();
  EXPECT_EQ(d.results, std::vector<MessageComposeResult>{MessageComposeResult::Sent});
  EXPECT_FALSE(c->isPresented());
  EXPECT_TRUE(SmsComposer::presentedComposers().empty());
  auto sent = SmsComposer::sentMessages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].recipients, std::vector<std::string>{"10690000"});
  EXPECT_EQ(sent[0].body, "Kivo 1234 (do not edit)");
}

TEST_F(SmsComposerTest, TheCarrierDeliversSentMessagesFromThePhonesNumberOnly) {
  Configuration::sharedObject().setRoot(*Value::fromJson(R"({"device": {"phoneNumber": "13511112222"}})"));
  std::vector<SentTextMessage> delivered;
  SmsComposer::setCarrier([&](const SentTextMessage& m) { delivered.push_back(m); });
  Finished d;
  auto cancelled = composer(&d);
  cancelled->present(true);
  cancelled->finish(MessageComposeResult::Cancelled);
  auto sent = composer(&d);
  sent->present(true);
  sent->finish(MessageComposeResult::Sent);
  // Delivered as it is sent, before the delegate hears of it.
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].recipients, std::vector<std::string>{"10690000"});
  EXPECT_EQ(delivered[0].body, "Kivo 1234 (do not edit)");
  EXPECT_EQ(delivered[0].sender, "13511112222");
  EXPECT_TRUE(d.results.empty());
  runUntilIdle();
  SmsComposer::setCanSendText(false);
  auto refused = composer(&d);
  refused->present(true);
  refused->finish(MessageComposeResult::Sent);
  EXPECT_EQ(delivered.size(), 1u);
  runUntilIdle();
}

TEST_F(SmsComposerTest, CancelledOrUnshownComposersSendNothing) {
  Finished d;
  auto hidden = composer(&d);
  EXPECT_FALSE(hidden->finish(MessageComposeResult::Sent));  // never shown
  auto c = composer(&d);
  c->present(false);
  c->finish(MessageComposeResult::Cancelled);
  runUntilIdle();
  EXPECT_EQ(d.results, std::vector<MessageComposeResult>{MessageComposeResult::Cancelled});
  EXPECT_TRUE(SmsComposer::sentMessages().empty());
  SmsComposer plain;  // not made with make_shared: cannot be shown
  EXPECT_FALSE(plain.present(false));
}

TEST_F(SmsComposerTest, DeviceThatCannotSendFailsTheSend) {
  SmsComposer::setCanSendText(false);
  EXPECT_FALSE(SmsComposer::canSendText());
  Finished d;
  auto c = composer(&d);
  c->present(true);
  c->finish(MessageComposeResult::Sent);
  runUntilIdle();
  EXPECT_EQ(d.results, std::vector<MessageComposeResult>{MessageComposeResult::Failed});
  EXPECT_TRUE(SmsComposer::sentMessages().empty());
}

TEST_F(SmsComposerTest, ConfigurationFinishesEveryComposerByItself) {
  struct Case {
    const char* result;
    MessageComposeResult expected;
    size_t sent;
  };
  for (const Case& c : {Case{"sent", MessageComposeResult::Sent, 1}, Case{"cancelled", MessageComposeResult::Cancelled, 0},
                        Case{"failed", MessageComposeResult::Failed, 0}}) {
    SmsComposer::reset();
    Configuration::sharedObject().setRoot(
        *Value::fromJson(std::string(R"({"device": {"canSendText": true, "smsResult": ")") + c.result + "\"}}"));
    Finished d;
    auto composed = composer(&d);
    composed->present(true);
    EXPECT_TRUE(d.results.empty());
    runUntilIdle();
    EXPECT_EQ(d.results, std::vector<MessageComposeResult>{c.expected}) << c.result;
    EXPECT_EQ(SmsComposer::sentMessages().size(), c.sent) << c.result;
  }
  SmsComposer::reset();
  Configuration::sharedObject().setRoot(*Value::fromJson(R"({"device": {"canSendText": false}})"));
  EXPECT_FALSE(SmsComposer::canSendText());
}

}  // namespace
}  // namespace platform
