// A client signed in to the loopback front end with the real link and account login binds its number
// with the SMS code, uploads its contact digests in three batches and finds which belong to users,
// through the phone-book core.
#include <gtest/gtest.h>

#include <mutex>

#include "service/account/core/AuthWrapper.h"
#include "service/types/account/CoreStorage.h"
#include "service/im/phonebook/PhoneBookContact.h"
#include "service/im/phonebook/PhoneBookCore.h"
#include "testing/support/service/im/phonebook/PhoneBookTestSupport.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "testing/peers/phonebook/PhoneBookFrontend.h"

namespace {

constexpr uint32_t kAlice = 1001;
constexpr uint32_t kBob = 1002;
constexpr uint32_t kCarol = 1003;
const std::string kAliceNumber = "13800138000";
const std::string kBobNumber = "13900139000";
const std::string kCarolNumber = "13700137000";

std::string tag(const std::string& number) { return PhoneBookContact::contactTag(number); }

class PhoneBookEndToEndTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(peer.start({0, 0, 0}));
    kivotest::PeerAccount account;
    account.username = "alice";
    account.digest = "pw-alice";
    account.uid = kAlice;
    account.passport = "alice";
    accounts.addAccount(account);
    service.bindNumber(kBob, kBobNumber);
    service.bindNumber(kCarol, kCarolNumber);

    link = std::make_shared<ProtoLink>("127.0.0.1", peer.ports(), std::vector<std::string>{"127.0.0.1"},
                                       peer.ports());
    core = std::make_unique<PhoneBookCore>(link);
    core->setPhoneBookCoreDelegate(&recorder);
    auth = std::make_unique<AuthWrapper>(link);
    ASSERT_TRUE(link->connect());
    ASSERT_TRUE(runUntil([&] { return link->isConnected(); }));
    auth->login("alice", "pw-alice", false, "kivo-test", std::nullopt, 0, std::nullopt, 0, false, true, false,
                false);
    ASSERT_TRUE(runUntil([&] {
      for (const auto& s : peer.sessions())
        if (s.open && accounts.sessionUid(s.id) == kAlice) return true;
      return false;
    }));
  }
  void TearDown() override {
    core.reset();
    auth.reset();
    link.reset();
    peer.stop();
    KivoTest::TearDown();
  }

  // Runs until the delegate has had `n` answers starting with the prefix; answers the last.
  std::string answer(const std::string& prefix, size_t n = 1) {
    EXPECT_TRUE(runUntil([&] { return recorder.count(prefix) >= n; })) << prefix;
    return recorder.last(prefix);
  }

  kivotest::FrontendPeer peer;
  kivotest::AccountFrontend accounts{peer};
  kivotest::PhoneBookFrontend service{peer, accounts};
  std::shared_ptr<ProtoLink> link;
  std::unique_ptr<PhoneBookCore> core;
  std::unique_ptr<AuthWrapper> auth;
  phonebooktest::Recorder recorder;
};

TEST_F(PhoneBookEndToEndTest, ANumberIsBoundWithTheSmsCode) {
  ASSERT_TRUE(core->queryBindMobile());
  EXPECT_EQ(answer("bind "), "bind 1 '1001' '' ''");

  std::mutex smsMutex;
  std::string sms;  // what the service "texted" to the phone, on the service's thread
  service.setSmsListener([&](const std::string&, const std::string& code) {
    std::lock_guard<std::mutex> lock(smsMutex);
    sms = code;
  });
  ASSERT_TRUE(core->startVerifyPhone(kAliceNumber, false));
  EXPECT_EQ(answer("verify "), "verify 0 1 ''");
  const auto code = service.smsCode(kAliceNumber);
  ASSERT_TRUE(code);
  EXPECT_EQ(code->size(), 6u);

  ASSERT_TRUE(core->verifySMSCode(kAliceNumber, *code == "000000" ? "111111" : "000000"));
  EXPECT_EQ(answer("sms "), "sms 1 ''");
  ASSERT_TRUE(core->verifySMSCode(kAliceNumber, *code));
  EXPECT_EQ(answer("sms ", 2), "sms 0 '13800138000'");
  {
    std::lock_guard<std::mutex> lock(smsMutex);
    EXPECT_EQ(sms, *code);
  }

  ASSERT_TRUE(core->queryBindMobile());
  EXPECT_EQ(answer("bind ", 2), "bind 0 '1001' '' '13800138000'");
  EXPECT_EQ(service.boundNumber(kAlice), kAliceNumber);
}

TEST_F(PhoneBookEndToEndTest, ANumberOfAnotherAccountIsMovedOnlyWhenAskedTo) {
  ASSERT_TRUE(core->startVerifyPhone(kBobNumber, false));
  EXPECT_EQ(answer("verify "), "verify 7 0 '1002'");
  ASSERT_TRUE(core->startVerifyPhone(kBobNumber, true));
  EXPECT_EQ(answer("verify ", 2), "verify 0 0 '1002'");
  ASSERT_TRUE(core->verifySMSCode(kBobNumber, *service.smsCode(kBobNumber)));
  EXPECT_EQ(answer("sms "), "sms 0 '13900139000'");
  EXPECT_EQ(service.boundNumber(kBob), std::nullopt);
}

TEST_F(PhoneBookEndToEndTest, ThreeBatchesAndASearchFindTheUsersOfTheNumbers) {
  const std::vector<std::vector<std::string>> batches = {
      {tag("13500135000"), tag(kBobNumber)},
      {tag("13600136000")},
      {tag(kCarolNumber), tag("13400134000"), tag("13300133000")},
  };
  for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(core->updateContactReq(batches[i], i));
  answer("update ", 3);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"update 0 0", "update 0 1", "update 0 2"}));
  EXPECT_EQ(service.uploads(kAlice).size(), 3u);
  EXPECT_EQ(service.uploads(kAlice).at(2), batches[2]);

  ASSERT_TRUE(core->searchContactReq(1));
  EXPECT_EQ(answer("search "), "search 0 [" + tag(kBobNumber) + ":1002 " + tag(kCarolNumber) + ":1003] 1");
  service.queueResults(198, {6});
  ASSERT_TRUE(core->searchContactReq(0));
  EXPECT_EQ(answer("search ", 2).substr(0, 9), "search 6 ");
  EXPECT_TRUE(recorder.last("search ").ends_with("] 0"));
}

TEST_F(PhoneBookEndToEndTest, TheCoreReadsTheSignedInUserFromTheSignInResults) {
  auto results = std::make_shared<AuthStorage>();
  results->setUid(4294967295u);
  CoreStorage::sharedObject().setAuthStorage(results);
  EXPECT_EQ(core->getLoginUserUid(), -1);
  results->setUid(kAlice);
  EXPECT_EQ(core->getLoginUserUid(), static_cast<int32_t>(kAlice));
}

}  // namespace
