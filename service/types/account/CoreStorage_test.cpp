#include "service/types/account/CoreStorage.h"

#include "testing/fixture/KivoTest.h"

using CoreStorageTest = kivotest::KivoTest;

TEST_F(CoreStorageTest, StartsSignedOutWithEveryServiceOff) {
  auto& s = CoreStorage::sharedObject();
  EXPECT_FALSE(s.loggedIn());
  EXPECT_FALSE(s.loginHide());
  EXPECT_FALSE(s.supportQun());
  EXPECT_FALSE(s.supportIm());
  EXPECT_FALSE(s.supportVideo());
  EXPECT_FALSE(s.supportSocialNotice());
}

TEST_F(CoreStorageTest, MakesAnEmptyAuthStorageWhenThereIsNone) {
  auto& s = CoreStorage::sharedObject();
  auto first = s.authStorage();
  ASSERT_TRUE(first);
  EXPECT_EQ(first, s.authStorage());
  EXPECT_EQ(0u, first->uid());
  EXPECT_FALSE(first->username());
  EXPECT_TRUE(first->imageDownloadProxies().empty());

  s.setAuthStorage(nullptr);
  auto second = s.authStorage();
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
}
