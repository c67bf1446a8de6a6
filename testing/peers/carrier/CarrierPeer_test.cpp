// The loopback message centre as a phone submits to it: texts handed to the service of their number (a
// registration text makes the account the account service hands out), and the submissions it refuses.
#include "testing/peers/carrier/CarrierPeer.h"

#include <gtest/gtest.h>

#include "platform/net/UrlLoader.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"

namespace kivotest {
namespace {

class CarrierPeerTest : public KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(carrier.start());
  }
  void TearDown() override {
    loader.reset();
    KivoTest::TearDown();
    carrier.stop();
  }

  // Submits as a phone does; the centre's status.
  int submit(const std::string& query, const std::string& text) {
    int status = -1;
    loader->post(carrier.submitUrl() + query, text, "text/plain; charset=utf-8",
                 [&](const platform::UrlLoadResponse& r, const std::optional<platform::Error>& error) {
                   status = error ? 0 : r.statusCode;
                 });
    EXPECT_TRUE(runUntil([&] { return status >= 0; }));
    return status;
  }

  CarrierPeer carrier;
  std::unique_ptr<platform::UrlLoader> loader = std::make_unique<platform::UrlLoader>();
};

TEST_F(CarrierPeerTest, ARegistrationTextToTheServiceNumberMakesTheAccount) {
  FrontendPeer frontend;
  AccountFrontend accounts(frontend);
  carrier.addServiceNumber("10690001", [&accounts](const CarrierMessage& m) {
    return accounts.receiveRegistrationText(m.to, m.text, m.from);
  });
  EXPECT_EQ(200, submit("?from=13511112222&to=10690001", "Kivo device-7 1767000000 (请勿修改此短信)"));
  auto account = accounts.account("13511112222");
  ASSERT_TRUE(account);
  EXPECT_EQ("13511112222", account->mobile);
  EXPECT_EQ(40u, account->digest.size());
  // A second registration text from the number gives its account a fresh password, not a second account.
  EXPECT_EQ(200, submit("?from=13511112222&to=10690001", "Kivo device-7 1767000100 (请勿修改此短信)"));
  auto again = accounts.account("13511112222");
  ASSERT_TRUE(again);
  EXPECT_EQ(account->uid, again->uid);
  EXPECT_NE(account->digest, again->digest);
  // Not a registration text: the service does not take it, and no account is made.
  EXPECT_EQ(422, submit("?from=13511113333&to=10690001", "hello"));
  EXPECT_FALSE(accounts.account("13511113333"));
  ASSERT_EQ(2u, carrier.messages().size());
  EXPECT_EQ("10690001", carrier.messages()[0].to);
}

TEST_F(CarrierPeerTest, SubmissionsWithoutBothNumbersOrWithTooLongATextAreRefused) {
  struct Case {
    const char* query;
    std::string text;
    int status;
  };
  const std::string longest(CarrierPeer::kMaximumTextBytes, 'x');
  for (const Case& c : {Case{"?to=10690001", "hi", 400}, Case{"?from=135", "hi", 400}, Case{"", "hi", 400},
                        Case{"?from=&to=10690001", "hi", 400}, Case{"?from=135&to=1069", longest + "x", 400},
                        Case{"?from=135&to=1069", longest, 200}, Case{"?from=135&to=1069", "", 200}}) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(c.status, submit(c.query, c.text));
  }
  // Texts to numbers no service owns are kept, as a centre stores them for the phone they are for.
  EXPECT_EQ(2u, carrier.messages().size());
}

}  // namespace
}  // namespace kivotest
