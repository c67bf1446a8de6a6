#include <gtest/gtest.h>

#include "platform/foundation/Calendar.h"
#include "service/types/account/UserInfo.h"
#include "service/im/core/FileUtilsForIM.h"
#include "service/im/core/ImClientInfo.h"
#include "service/im/core/UserInfoUtils.h"
#include "testing/fixture/KivoTest.h"
#include "utils/files/FileUtils.h"

namespace {

class ImRecordsTest : public kivotest::KivoTest {};

TEST_F(ImRecordsTest, ANewClientRecordHasAnEmptyDescriptionAndTheCurrentSecond) {
  runFor(12.7);
  ImClientInfo client;
  EXPECT_EQ(client.description(), "");
  EXPECT_EQ(client.timestamp(), static_cast<uint32_t>(platform::Clock::current().nowSeconds()));
  EXPECT_FALSE(client.clientType());
  EXPECT_FALSE(client.phoneType());
}

TEST_F(ImRecordsTest, AlbumFilesAreNamedByUserPictureAndSize) {
  UserInfo user;
  EXPECT_EQ(FileUtilsForIM::getAlbumLocalFile(9, 3, &user), std::nullopt);  // no uid
  user.setUid(5);
  EXPECT_EQ(FileUtilsForIM::getAlbumLocalFile(9, 3, &user), FileUtils::getLocalDirectory(6) + "5_9_3.jpg");
  user.setUid(1234);
  EXPECT_EQ(FileUtilsForIM::getAlbumLocalFile(77, 0, &user),
            FileUtils::getLocalDirectory(6) + "1234_77_0.jpg");
  EXPECT_EQ(FileUtilsForIM::getAlbumLocalFile(std::nullopt, 0, &user), std::nullopt);
  EXPECT_EQ(FileUtilsForIM::getAlbumLocalFile(77, 0, nullptr), std::nullopt);
}

TEST_F(ImRecordsTest, UserRecordsConvertOnlyWhatTheyCarry) {
  KvProtos::ImUserDetail detail;
  auto* im = detail.mutable_im_user_info();
  im->mutable_user_info()->set_uid(42);
  im->mutable_user_info()->set_nick_name("neo");
  im->mutable_user_info()->set_gender(KvProtos::GENDER_MALE);
  im->set_signature("sig");
  im->set_imid(4242);
  im->set_experience(9);
  detail.set_birthday("19900305");
  detail.set_area(1);
  detail.set_city(3);
  detail.set_self_intro("hi");
  auto user = UserInfoUtils::createUserInfoFromImUserDetail(detail);
  EXPECT_EQ(user->uid(), 42u);
  EXPECT_EQ(user->nickName(), "neo");
  EXPECT_EQ(user->gender(), 1);
  EXPECT_EQ(user->signature(), "sig");
  EXPECT_EQ(user->imid(), 4242u);
  EXPECT_EQ(user->experience(), 9u);
  EXPECT_EQ(user->area(), 1u);
  EXPECT_FALSE(user->province());
  EXPECT_EQ(user->city(), 3u);
  EXPECT_EQ(user->selfIntro(), "hi");
  ASSERT_TRUE(user->birthday());
  EXPECT_EQ(UserInfoUtils::birthdayText(*user->birthday()), "19900305");

  // Absent records give empty ones; the uid reads 0.
  auto bare = UserInfoUtils::createUserInfoFromImUserDetail(KvProtos::ImUserDetail());
  EXPECT_FALSE(bare->uid());
  EXPECT_FALSE(bare->nickName());
  EXPECT_FALSE(bare->birthday());
  auto noName = UserInfoUtils::createUserInfoFromUserInfo(KvProtos::UserInfo());
  EXPECT_EQ(noName->uid(), 0u);
  EXPECT_FALSE(noName->gender());
  // A birthday that is not eight digits reads as none.
  detail.set_birthday("1990-3-5x");
  EXPECT_FALSE(UserInfoUtils::createUserInfoFromImUserDetail(detail)->birthday());
}

}  // namespace
