// The login helpers: mobile numbers in account names, the local address from the interface list, the
// register label, and the friend-assistant merge over tables of requests and contacts.
#include "service/im/model/LoginUtils.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>

#include "platform/device/InterfaceAddresses.h"
#include "platform/device/SmsComposer.h"
#include "service/types/account/AuthStorage.h"
#include "service/types/account/CoreStorage.h"
#include "service/im/model/PhoneBookMessage.h"
#include "service/types/im/ImUserInfo.h"
#include "testing/fixture/KivoTest.h"

namespace {

using platform::InterfaceAddress;

class LoginUtilsTest : public kivotest::KivoTest {
 protected:
  void TearDown() override {
    platform::InterfaceAddresses::reset();
    KivoTest::TearDown();
  }
};

// ---- Mobile numbers

TEST_F(LoginUtilsTest, MobileNumberIsTheFirstElevenCharactersOfANameStartingWithOneAndEndingInANonDigit) {
  struct Case {
    const char* name;
    std::optional<std::string> number;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"135001350a", std::nullopt},     // 10 characters
      {"23500135000a", std::nullopt},   // does not start with 1
      {"13500135000", std::nullopt},    // digits only
      {"13500135000a1", std::nullopt},  // ends in a digit
      {"13500135000a", "13500135000"},  // 12 characters, a letter last
      {"1350013500a", "1350013500a"},   // exactly 11
      {"13500135000@kivo.cn", "13500135000"},
      {"13500135000号", "13500135000"},                        // a last character outside ASCII
      {"1号码号码号码号码号码号码", "1号码号码号码号码号码"},  // counted in characters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(LoginUtils::getMobileNumber(std::string(c.name)), c.number) << c.name;
}

TEST_F(LoginUtilsTest, WithoutANameThePassportOfTheLoginIsRead) {
  EXPECT_EQ(LoginUtils::getMobileNumber(std::nullopt), std::nullopt);  // nobody signed in
  auto results = std::make_shared<AuthStorage>();
  results->setPassport("13900139000_kv");
  CoreStorage::sharedObject().setAuthStorage(results);
  EXPECT_EQ(LoginUtils::getMobileNumber(std::nullopt), "13900139000");
  results->setPassport("13900139000");
  EXPECT_EQ(LoginUtils::getMobileNumber(std::nullopt), std::nullopt);
}

// ---- Local address

InterfaceAddress up(const std::string& name, const char* dotted) {
  InterfaceAddress e;
  e.name = name;
  e.family = InterfaceAddress::Family::IPv4;
  e.flags = IFF_UP;
  e.address.resize(4);
  inet_pton(AF_INET, dotted, e.address.data());
  return e;
}

TEST_F(LoginUtilsTest, LocalAddressIsTheSecondUpInterfaceAndIsKept) {
  platform::InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{
      up("lo0", "127.0.0.1"), up("en0", "192.168.1.20"), up("en1", "10.0.0.3")});
  EXPECT_EQ(LoginUtils::getIntLocalIp(), static_cast<int32_t>(inet_addr("192.168.1.20")));
  // Kept: another list later changes nothing.
  platform::InterfaceAddresses::setOverride(
      std::vector<InterfaceAddress>{up("lo0", "127.0.0.1"), up("en0", "172.16.0.1")});
  EXPECT_EQ(LoginUtils::getIntLocalIp(), static_cast<int32_t>(inet_addr("192.168.1.20")));
}

TEST_F(LoginUtilsTest, FewerThanTwoInterfacesAnswerZeroAndTheNextCallListsAgain) {
  platform::InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{});
  EXPECT_EQ(LoginUtils::getIntLocalIp(), 0);
  platform::InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{up("lo0", "127.0.0.1")});
  EXPECT_EQ(LoginUtils::getIntLocalIp(), 0);
  platform::InterfaceAddresses::setListingFails(true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoginUtils::getIntLocalIp(), 0);
  testing::internal::GetCapturedStderr();
  platform::InterfaceAddresses::setListingFails(false);
  platform::InterfaceAddresses::setOverride(
      std::vector<InterfaceAddress>{up("lo0", "127.0.0.1"), up("en0", "192.168.7.9")});
  EXPECT_EQ(LoginUtils::getIntLocalIp(), static_cast<int32_t>(inet_addr("192.168.7.9")));
}

// ---- Register label, animation

TEST_F(LoginUtilsTest, RegisterLabelIsDecidedAtTheFirstCall) {
  platform::SmsComposer::setCanSendText(true);
  EXPECT_EQ(LoginUtils::getRegTextByPlatform(), "一键注册");
  platform::SmsComposer::setCanSendText(false);
  EXPECT_EQ(LoginUtils::getRegTextByPlatform(), "一键注册");
  EXPECT_TRUE(LoginUtils::needAnimation());
}

TEST_F(LoginUtilsTest, RegisterLabelWithoutTextMessages) {
  platform::SmsComposer::setCanSendText(false);
  EXPECT_EQ(LoginUtils::getRegTextByPlatform(), "注册");
  platform::SmsComposer::setCanSendText(true);
  EXPECT_EQ(LoginUtils::getRegTextByPlatform(), "注册");
}

// ---- Friend-assistant merge

std::shared_ptr<BuddyRequest> buddy(const std::string& name, double time) {
  auto info = std::make_shared<UserInfo>();
  info->setNickName(name);
  auto user = std::make_shared<ImUserInfo>();
  user->setBaseInfo(info);
  auto r = std::make_shared<BuddyRequest>();
  r->setPeerInfo(user);
  r->setRequestTime(platform::Date::dateWithTimeIntervalSince1970(time));
  return r;
}

std::shared_ptr<QunAddRequestInfo> join(const std::string& msg, int64_t time) {
  auto r = std::make_shared<QunAddRequestInfo>();
  r->setMsg(msg);
  r->setTimestamp(time);
  return r;
}

std::shared_ptr<PhoneBookContact> contact(const std::string& name, int32_t time, int32_t status = 1) {
  auto c = std::make_shared<PhoneBookContact>();
  c->setName(name);
  c->setRecommendStatus(status);
  c->setRecommendTimeStamp(time);
  return c;
}

// The merged list as names: buddy requests by nick, group requests by message, contacts by name, the
// binding notice as "bind".
std::vector<std::string> names(const LoginUtils::MergedList& list) {
  std::vector<std::string> out;
  for (const auto& e : list) {
    if (auto b = std::dynamic_pointer_cast<BuddyRequest>(e)) {
      out.push_back(b->peerInfo()->baseInfo()->nickName().value_or(""));
    } else if (auto q = std::dynamic_pointer_cast<QunAddRequestInfo>(e)) {
      out.push_back(q->msg().value_or(""));
    } else if (auto m = std::dynamic_pointer_cast<PhoneBookMessage>(e)) {
      if (m->messageType() == PhoneBookMessage::kBindPhoneNotice) {
        out.push_back(m->contact() ? "bind with contact" : "bind");
      } else {
        out.push_back(m->messageType() == PhoneBookMessage::kRecommendedContact && m->contact()
                          ? m->contact()->name().value_or("")
                          : "?");
      }
    }
  }
  return out;
}

TEST_F(LoginUtilsTest, MergeOrdersNewestFirstAndEqualTimesKeepTheEarlierElementFirst) {
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<BuddyRequest>> buddies;
    std::vector<std::shared_ptr<QunAddRequestInfo>> quns;
    std::vector<std::shared_ptr<PhoneBookContact>> contacts;
    bool notice;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"nothing", {}, {}, {}, false, {}},
      {"the notice alone", {}, {}, {}, true, {"bind"}},
      {"buddy requests newest first",
       {buddy("b100", 100), buddy("b300", 300), buddy("b200", 200)},
       {},
       {},
       false,
       {"b300", "b200", "b100"}},
      {"group requests by time among them",
       {buddy("b100", 100), buddy("b300", 300)},
       {join("q200", 200), join("q50", 50), join("q400", 400)},
       {},
       false,
       {"q400", "b300", "q200", "b100", "q50"}},
      {"a group request of a buddy request's second goes after it",
       {buddy("b100", 100)},
       {join("q100", 100)},
       {},
       false,
       {"b100", "q100"}},
      {"a buddy request a fraction later than the group request stays first",
       {buddy("b100.5", 100.5)},
       {join("q100", 100)},
       {},
       false,
       {"b100.5", "q100"}},
      {"group requests of one second keep their order",
       {},
       {join("qa", 70), join("qb", 70), join("qc", 80)},
       {},
       false,
       {"qc", "qa", "qb"}},
      {"contacts by time among the requests, equal times after",
       {buddy("b300", 300), buddy("b100", 100)},
       {join("q200", 200)},
       {contact("c200", 200), contact("c500", 500), contact("c100", 100), contact("c200b", 200)},
       false,
       {"c500", "b300", "q200", "c200", "c200b", "b100", "c100"}},
      {"only recommended contacts",
       {},
       {},
       {contact("c1", 10, 0), contact("c2", 20), contact("c3", 30, 2)},
       false,
       {"c2"}},
      {"the notice on top of everything",
       {buddy("b9", 900)},
       {join("q5", 500)},
       {contact("c7", 700)},
       true,
       {"bind", "b9", "c7", "q5"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names(LoginUtils::mergeRequests(c.buddies, c.quns, c.contacts, c.notice)), c.expected)
        << c.what;
}

TEST_F(LoginUtilsTest, GroupRequestTimesCompareAsThirtyTwoBitIntegers) {
  // A time past the 32-bit range reads as its low 32 bits, as the stored integer does.
  const int64_t wrapped = (int64_t{1} << 32) + 50;
  const auto list = LoginUtils::mergeRequests({}, {join("q100", 100), join("wrapped", wrapped)}, {}, false);
  EXPECT_EQ(names(list), (std::vector<std::string>{"q100", "wrapped"}));
}

}  // namespace
