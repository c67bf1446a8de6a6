// One section of the contact lists on its own: the status ranks of the row order, which the service's
// wire cannot all carry, the online counts and the headers of each kind.
#include "service/im/model/UserListSection.h"

#include <gtest/gtest.h>

#include "service/types/im/ImUserInfo.h"
#include "service/types/im/QunInfo.h"
#include "testing/fixture/KivoTest.h"

namespace {

using SectionTest = kivotest::KivoTest;

std::shared_ptr<ImUserInfo> user(const std::string& name, std::optional<int32_t> state, int32_t vipType = 0) {
  auto info = std::make_shared<UserInfo>();
  info->setNickName(name);
  info->setVipType(vipType);
  if (state) {
    auto status = std::make_shared<UserStatus>();
    status->setState(*state);
    info->setStatus(status);
  }
  auto u = std::make_shared<ImUserInfo>();
  u->setBaseInfo(info);
  return u;
}

std::vector<std::string> names(const UserListSection& section) {
  std::vector<std::string> out;
  for (const auto& row : section.dataArray())
    out.push_back(std::dynamic_pointer_cast<ImUserInfo>(row)->getDispName().value_or("-"));
  return out;
}

TEST_F(SectionTest, StatesZeroToFiveGoFirstThenTheOfflineOnesThenOtherStatesByValue) {
  UserListSection section(
      UserListSectionTypeBuddyGroup, "g",
      {user("s7", 7), user("s2", 2), user("none", std::nullopt), user("s1", 1), user("s5", 5), user("s6", 6),
       user("s0", 0), user("s3", 3), user("s4", 4), user("s-1", -1)},
      true);
  section.sortAll(false, false);
  EXPECT_EQ(names(section),
            (std::vector<std::string>{"s-1", "s5", "s0", "s3", "s4", "s2", "none", "s1", "s6", "s7"}));
  EXPECT_EQ(section.getOnelineCount(), 7);
  EXPECT_EQ(section.title(), "g(7/10)");
}

TEST_F(SectionTest, VipOrdersOnlineRowsOnlyAndNamesIgnoreCase) {
  UserListSection section(UserListSectionTypeBuddyGroup, "g",
                          {user("bea", 2, 0), user("Zoe", 2, 5), user("Ann", 0, 0), user("bob", 0, 0),
                           user("ALF", 0, 0), user("vip", 0, 1)},
                          false);
  section.sortAll(true, true);
  EXPECT_EQ(names(section), (std::vector<std::string>{"vip", "ALF", "Ann", "bob", "bea", "Zoe"}));
  EXPECT_EQ(section.count(), 0u);
  EXPECT_LT(UserListSection::compareDisplayNames("anna", "ANNB"), 0);
  EXPECT_EQ(UserListSection::compareDisplayNames("Émile", "émile"), 0);
}

TEST_F(SectionTest, HeadersByKind) {
  auto qun = std::make_shared<QunInfo>();
  UserListSection quns(UserListSectionTypeQun, "My groups", {qun, qun}, true);
  EXPECT_EQ(quns.title(), "My groups(2)");
  EXPECT_EQ(quns.getOnelineCount(), 2);
  // Nobody signed in: no requests wait, so the recent header counts its rows alone.
  UserListSection recent(UserListSectionTypeRecent, "Recent", {user("a", 0), qun, user("b", 2)}, true);
  EXPECT_EQ(recent.title(), "Recent(2/3)");
  UserListSection other(7, "Other", {user("a", 0)}, true);
  EXPECT_EQ(other.title(), "Other");
  other.setTitle("Renamed");
  EXPECT_EQ(other.realtitle(), "Renamed");
  UserListSection empty(UserListSectionTypeBuddyGroup, "empty", {}, true);
  empty.sortAll(true, true);
  EXPECT_EQ(empty.title(), "empty(0/0)");
}

}  // namespace
