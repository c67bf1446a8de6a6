// The phone's carrier network against the loopback message centre: what a sent text carries to the centre,
// the configured address, and a centre that refuses or cannot be reached.
#include "platform/device/SmsCenter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/Configuration.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/peers/carrier/CarrierPeer.h"
#include "testing/peers/http/HttpPeer.h"

namespace platform {
namespace {

// Records each result before dismissing the composer, so tests can wait for the report and compare
// it.
class Dismissing : public SmsComposerDelegate {
 public:
  void messageComposeViewController(SmsComposer& c, MessageComposeResult r) override {
    results.push_back(r);
    c.dismiss(true);
  }
  std::vector<MessageComposeResult> results;
};

class SmsCenterTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(carrier.start());
  }
  void TearDown() override {
    // The centre goes first, while the fixture and the peer are still up, and the peer stops last,
    // after the base teardown.
    center.reset();
    KivoTest::TearDown();
    carrier.stop();
  }

  // The user sends `body` to `recipients` from the composer.
  void send(std::vector<std::string> recipients, std::string body) {
    auto composer = std::make_shared<SmsComposer>();
    composer->setMessageComposeDelegate(&delegate);
    composer->setRecipients(std::move(recipients));
    composer->setBody(std::move(body));
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(composer->present(true));
    ASSERT_TRUE(composer->finish(MessageComposeResult::Sent));
  }

  kivotest::CarrierPeer carrier;
  std::shared_ptr<SmsCenter> center;
  Dismissing delegate;
};

TEST_F(SmsCenterTest, EachRecipientGetsTheTextFromThePhonesNumber) {
  Configuration::sharedObject().setRoot(*Value::fromJson(R"({"device": {"phoneNumber": "+8613511112222"}})"));
  center = SmsCenter::install(carrier.submitUrl());
  // Non-ASCII text, an ampersand and an equals sign would need escaping in a query string; they
  // must arrive unchanged because the text goes in the body.
  const std::string text = "Kivo 0a1b-2c 1767000000 (请勿修改此短信) & more=1";
  send({"10690001", "10690002"}, text);
  ASSERT_TRUE(carrier.waitForMessages(2));
  auto messages = carrier.messages();
  // Each recipient has its own POST and the arrival order is not relied on, so the messages are
  // sorted by recipient before comparing.
  std::sort(messages.begin(), messages.end(), [](auto& a, auto& b) { return a.to < b.to; });
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ("+8613511112222", messages[i].from);
    EXPECT_EQ(text, messages[i].text);
  }
  EXPECT_EQ("10690001", messages[0].to);
  EXPECT_EQ("10690002", messages[1].to);
  // The peer can hold the messages before the loader has seen the answers, so the loop runs until
  // no delivery is outstanding and the delegate has its result.
  ASSERT_TRUE(runUntil([&] { return center->outstanding() == 0 && !delegate.results.empty(); }));
  EXPECT_EQ(std::vector<MessageComposeResult>{MessageComposeResult::Sent}, delegate.results);
}

TEST_F(SmsCenterTest, TheAddressComesFromTheConfigurationElseThePeersDefault) {
  EXPECT_EQ("http://127.0.0.1:18070/sms", SmsCenter::configuredAddress());
  Configuration::sharedObject().setRoot(*Value::fromJson(R"({"device": {"smsCenter": "http://127.0.0.1:1/x"}})"));
  EXPECT_EQ("http://127.0.0.1:1/x", SmsCenter::configuredAddress());
}

TEST_F(SmsCenterTest, AnUndeliveredTextIsLoggedWhileTheComposerStillReportsItSent) {
  // A handler that returns false makes the peer answer 422, which takes the status branch; the
  // refused port below gives a load error instead, so the two cases cover both failure messages.
  carrier.addServiceNumber("10690009", [](const kivotest::CarrierMessage&) { return false; });
  struct Case {
    std::string address, recipient, logged;
  };
  const std::string refused = "http://127.0.0.1:" + std::to_string(kivotest::HttpPeer::refusedPort()) + "/sms";
  for (const Case& c : {Case{carrier.submitUrl(), "10690009", "refused the text message to 10690009 (422)"},
                        Case{refused, "10690001", "The text message to 10690001 was not delivered"}}) {
    SCOPED_TRACE(c.address);
    // A new capture per case keeps the previous case's lines from matching.
    kivotest::LogCapture log;
    delegate.results.clear();
    // Installing replaces the composer's carrier, and the assignment lets go of the centre from
    // the case before.
    center = SmsCenter::install(c.address);
    send({c.recipient}, "Kivo 1 2 (x)");
    ASSERT_TRUE(runUntil([&] { return center->outstanding() == 0 && !delegate.results.empty(); }));
    EXPECT_TRUE(log.contains(c.logged));
    EXPECT_EQ(std::vector<MessageComposeResult>{MessageComposeResult::Sent}, delegate.results);
  }
  EXPECT_TRUE(carrier.messages().empty());
}

}  // namespace
}  // namespace platform
