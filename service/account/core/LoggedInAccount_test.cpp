#include "service/account/core/LoggedInAccount.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<LoggedInAccount> made(std::optional<std::string> username,
                                      std::optional<std::string> passport,
                                      std::optional<std::string> mobile = std::nullopt) {
  auto a = std::make_shared<LoggedInAccount>();
  a->setMobile(std::move(mobile));
  a->setUsername(std::move(username));
  a->setPassport(std::move(passport));
  return a;
}

}  // namespace

TEST(LoggedInAccountTest, PhoneRegisteredAccountTakesItsStoredShape) {
  auto a = made("13800138000", "13800138000kivo");
  EXPECT_EQ("13800138000kivo", a->username());
  EXPECT_EQ("13800138000", a->mobile());
  EXPECT_EQ(true, a->isPhoneRegister());
  EXPECT_EQ("13800138000kivo", a->passport());

  // The rule fires whichever of the two is set last.
  auto b = made(std::nullopt, "42kivo");
  b->setUsername("42");
  EXPECT_EQ("42kivo", b->username());
  EXPECT_EQ(true, b->isPhoneRegister());
}

TEST(LoggedInAccountTest, AKnownMobileIsKept) {
  auto a = made("13800138000", "13800138000kivo", "+86 138");
  EXPECT_EQ("+86 138", a->mobile());
  EXPECT_EQ("13800138000kivo", a->username());
}

TEST(LoggedInAccountTest, OtherAccountsAreLeftAlone) {
  struct Case {
    const char* name;
    std::optional<std::string> username;
    std::optional<std::string> passport;
  } cases[] = {
      {"letter", "1380013800a", "1380013800akivo"},
      {"space", "138 0013", "138 0013kivo"},
      {"plus", "+8613800", "+8613800kivo"},
      {"empty", "", "kivo"},
      {"other passport", "13800138000", "13800138001kivo"},
      {"case differs", "13800138000", "13800138000KIVO"},
      {"no passport", "13800138000", std::nullopt},
      {"no username", std::nullopt, "13800138000kivo"},
  };
  for (const auto& c : cases) {
    auto a = made(c.username, c.passport);
    EXPECT_EQ(c.username, a->username()) << c.name;
    EXPECT_FALSE(a->isPhoneRegister()) << c.name;
    EXPECT_FALSE(a->mobile()) << c.name;
  }
}

TEST(LoggedInAccountTest, AnExistingMarkStopsTheRule) {
  auto a = std::make_shared<LoggedInAccount>();
  a->setIsPhoneRegister(false);
  a->setUsername("13800138000");
  a->setPassport("13800138000kivo");
  EXPECT_EQ("13800138000", a->username());
  EXPECT_EQ(false, a->isPhoneRegister());
  EXPECT_FALSE(a->mobile());
}

TEST(LoggedInAccountTest, EqualityIsByUidOnly) {
  LoggedInAccount a, b;
  EXPECT_FALSE(a.isEqual(a));
  a.setUid(7);
  a.setUsername("x");
  b.setUid(7);
  b.setUsername("y");
  EXPECT_TRUE(a.isEqual(b));
  EXPECT_FALSE(a.isEqual(LoggedInAccount()));
  b.setUid(8);
  EXPECT_FALSE(a.isEqual(b));
}
