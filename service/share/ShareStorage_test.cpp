/*
 * Checks the text format and expiry conversion through ShareStorage's static helpers, then the
 * storage itself through the shared object, further instances and the files on disk. Instances
 * built with the default constructor load the same file as the shared object, which separates what
 * reached the disk from what is only in memory.
 */
#include "service/share/ShareStorage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/core/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "testing/fixture/KivoTest.h"

namespace {

class ShareStorageTest : public kivotest::KivoTest {};

TEST_F(ShareStorageTest, EachAccountTypesTextsHaveTheirMembersInOrder) {
  using S = ShareStorage;
  EXPECT_EQ(S::formatText({{kWeiboTextType, "4"}, {kWeiboTextNickName, "Ann"}}),
            R"({"TYPE_V2":"4","NickName_V2":"Ann"})");
  // The exact compact length: 14 characters up to the first value's end, 1 comma, 19 for the
  // second member and 1 closing brace, so any added space would show.
  EXPECT_EQ(S::formatText({{kWeiboTextType, "4"}, {kWeiboTextNickName, "Ann"}}).size(), 35u);
  EXPECT_EQ(S::formatText({{kWeiboTextUserId, "77"}, {kWeiboTextAccessToken, "tok"},
                           {kWeiboTextExpireTime, S::expiryText(1400000000)}}),
            R"({"UserID_V2":"77","AccessToken_V2":"tok","ExpireTime_V2":"1400000000000"})");
  // A missing expiry still has its member, and because values are strings the four zeros stay as
  // written.
  EXPECT_EQ(S::formatText({{kWeiboTextAccessToken, "t"},
                           {kWeiboTextExpireTime, S::expiryText(std::nullopt)},
                           {kWeiboTextSessionKey, "s"},
                           {kWeiboTextSecretKey, "k"}}),
            R"({"AccessToken_V2":"t","ExpireTime_V2":"0000","Session_Key_V2":"s","Secret_Key_V2":"k"})");
  // Ordinary non-ASCII nicknames are kept as they are, not escaped.
  EXPECT_EQ(S::formatText({{kWeiboTextNickName, "小明"}}), "{\"NickName_V2\":\"小明\"}");
}

TEST_F(ShareStorageTest, QuotesAndBackslashesInANicknameSurviveARoundTrip) {
  // Left unescaped, the first quote would end the value early and the tail would look like another
  // member "x".
  const std::string nick = R"(a"b\c","x":"y)";
  const auto text = ShareStorage::formatText({{kWeiboTextType, "1"}, {kWeiboTextNickName, nick}});
  const auto members = ShareStorage::parseText(text);
  EXPECT_EQ(members.size(), 2u);  // no member was added by the nickname
  EXPECT_EQ(ShareStorage::member(members, kWeiboTextNickName), nick);
  EXPECT_TRUE(ShareStorage::parseText("{not json").empty());
  EXPECT_TRUE(ShareStorage::parseText("[1]").empty());
}

TEST_F(ShareStorageTest, ExpiriesRoundTripWithNoneFarFutureAndAfter2038) {
  // `back` is what expirySeconds() returns: a missing expiry reads as 0, not as nullopt. The last
  // two cases do not fit a signed 32-bit integer, so they fail if a step narrows.
  struct Case {
    std::optional<int64_t> seconds;
    std::string text;
    int64_t back;
  };
  const Case cases[] = {
      {std::nullopt, "0000", 0},
      {1400000000, "1400000000000", 1400000000},
      {2200000000, "2200000000000", 2200000000},      // after 2038
      {64092211200, "64092211200000", 64092211200},   // the distant future
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShareStorage::expiryText(c.seconds), c.text);
    EXPECT_EQ(ShareStorage::expirySeconds(c.text), c.back);
  }
  EXPECT_EQ(ShareStorage::expirySeconds(""), 0);
  EXPECT_EQ(ShareStorage::expirySeconds("abc"), 0);
  // Integer division drops the 999 milliseconds.
  EXPECT_EQ(ShareStorage::expirySeconds("1400000000999"), 1400000000);
}

TEST_F(ShareStorageTest, PrivateTextsLiveOwnerOnlyApartFromTheDefaultsAndNeverInTheLog) {
  // The writer goes in before the first save, so the loop at the end sees what these calls log.
  auto log = std::make_shared<platform::MemoryLogWriter>();
  platform::Logger::addWriter(log);
  auto& storage = ShareStorage::shareInst();
  storage.saveWeiboPrivateInfo(1, std::string(R"({"AccessToken_V2":"secret-token"})"));
  storage.saveWeiboPublicInfo(1, std::string(R"({"TYPE_V2":"1","NickName_V2":"Ann"})"));
  storage.setOwnerUid(42);

  EXPECT_EQ(storage.getWeiboPrivateInfo(1), R"({"AccessToken_V2":"secret-token"})");
  EXPECT_EQ(storage.getWeiboPublicInfo(1), R"({"TYPE_V2":"1","NickName_V2":"Ann"})");
  struct stat st {};
  ASSERT_EQ(::stat(storage.privatePath().c_str(), &st), 0);
  // The mask strips the file-type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string defaults;
  ASSERT_TRUE(platform::readFile(platform::UserDefaults::standard().path(), &defaults));
  EXPECT_EQ(defaults.find("secret-token"), std::string::npos);
  // Finding the public key shows the right file was read, which gives the token's absence its
  // meaning.
  EXPECT_NE(defaults.find("1-public_info"), std::string::npos);

  // A new process reads them back, with their owner.
  ShareStorage again;
  EXPECT_EQ(again.getWeiboPrivateInfo(1), R"({"AccessToken_V2":"secret-token"})");
  EXPECT_EQ(again.ownerUid(), 42u);

  storage.removeWeiboAccount(1);
  EXPECT_FALSE(storage.getWeiboPrivateInfo(1));
  EXPECT_FALSE(storage.getWeiboPublicInfo(1));
  // A fresh instance loads the file, so this proves the removal reached the disk; `again` still
  // holds its own copy.
  EXPECT_FALSE(ShareStorage().getWeiboPrivateInfo(1));
  for (const auto& line : log->lines()) EXPECT_EQ(line.find("secret-token"), std::string::npos) << line;
  platform::Logger::removeAllWriters();
}

TEST_F(ShareStorageTest, RemovingANeverStoredTypeChangesNothingAndAnyTypeFormsAKey) {
  auto& storage = ShareStorage::shareInst();
  // "p4" is no JSON object: storage keeps texts without looking inside.
  storage.saveWeiboPublicInfo(4, std::string("p4"));
  storage.removeWeiboAccount(3);
  EXPECT_EQ(storage.getWeiboPublicInfo(4), "p4");
  // 7 is no WeiboAccountType value; keys are formed from any int.
  storage.saveWeiboPrivateInfo(7, std::string("x"));
  storage.saveWeiboPublicInfo(7, std::string("y"));
  EXPECT_EQ(storage.getWeiboPrivateInfo(7), "x");
  EXPECT_EQ(ShareStorage::keyFor(7, true), "7-public_info");
  EXPECT_EQ(ShareStorage::keyFor(4, false), "4-private_info");
  storage.saveWeiboPublicInfo(7, std::nullopt);  // storing nothing removes the entry
  EXPECT_FALSE(storage.getWeiboPublicInfo(7));
}

}  // namespace
