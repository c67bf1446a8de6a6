/*
 * Checks that settings keep their kinds across instances, that absent keys differ from false and
 * zero, and that the file has private permissions. Files are placed under the fixture's home().
 */
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"

using platform::UserDefaults;

class UserDefaultsTest : public kivotest::KivoTest {};

TEST_F(UserDefaultsTest, AbsentIsDistinctFromFalseAndZero) {
  UserDefaults d(platform::Paths::join(home(), "d.json"));
  EXPECT_FALSE(d.objectForKey("flag").has_value());
  d.setBool("flag", false);
  d.setInteger("n", 0);
  ASSERT_TRUE(d.objectForKey("flag").has_value());
  EXPECT_FALSE(d.boolForKey("flag"));
  EXPECT_TRUE(d.hasKey("n"));
  d.removeObject("n");
  EXPECT_FALSE(d.hasKey("n"));
}

TEST_F(UserDefaultsTest, PersistsAcrossInstancesWithKinds) {
  const auto path = platform::Paths::join(home(), "d.json");
  {
    // The first instance is gone before the second one reads the file, so the values below can
    // only have come from disk.
    UserDefaults d(path);
    d.setString("s", "text");
    // Too large for 32 bits, so a narrowing anywhere on the way would show.
    d.setInteger("i", 1234567890123LL);
    d.setDouble("x", 2.5);
    d.setBool("b", true);
    d.setObject("bytes", platform::Bytes{0, 1, 255});
    ASSERT_TRUE(d.synchronize());
  }
  UserDefaults d(path);
  EXPECT_EQ(d.stringForKey("s"), "text");
  EXPECT_EQ(d.integerForKey("i"), 1234567890123LL);
  EXPECT_DOUBLE_EQ(d.doubleForKey("x"), 2.5);
  EXPECT_TRUE(d.boolForKey("b"));
  EXPECT_EQ(d.dataForKey("bytes"), (platform::Bytes{0, 1, 255}));
}

TEST_F(UserDefaultsTest, TheFileIsReadableByTheUserAlone) {
  const auto path = platform::Paths::join(home(), "d.json");
  UserDefaults d(path);
  d.setString("CH_PASS_KEY_1001", "0123");
  ASSERT_TRUE(d.synchronize());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file-type bits of st_mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(UserDefaultsTest, StandardDefaultsLiveInAppHomeAndSurviveReset) {
  // No synchronize here: the value reaches the file only through the destructor.
  UserDefaults::standard().setString("k", "v");
  UserDefaults::resetSharedObject();  // destruction writes pending changes
  EXPECT_EQ(UserDefaults::standard().stringForKey("k"), "v");
  // rfind with position 0 can match only at the start, so 0 means the path begins with home().
  EXPECT_EQ(UserDefaults::standard().path().rfind(home(), 0), 0u);
}

TEST_F(UserDefaultsTest, CorruptFileStartsEmpty) {
  const auto path = platform::Paths::join(home(), "bad.json");
  // The file exists and can be read, so it is the parse that fails; construction must still
  // succeed with no keys.
  ASSERT_TRUE(platform::writeFileAtomically(path, "{not json"));
  UserDefaults d(path);
  EXPECT_FALSE(d.hasKey("anything"));
}
