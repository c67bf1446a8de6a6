#include "platform/device/SystemSounds.h"

#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"

namespace platform {
namespace {

using SystemSoundsTest = kivotest::KivoTest;

TEST_F(SystemSoundsTest, PlaysMadeSoundsAndVibrationIntoTheLog) {
  const std::string path = Paths::join(home(), "message.wav");
  ASSERT_TRUE(writeFileAtomically(path, "RIFF"));
  SystemSoundId id = 0;
  ASSERT_TRUE(SystemSounds::createSystemSound(path, &id));
  EXPECT_NE(id, kSystemSoundVibrate);

  SystemSounds::playSystemSound(id);
  clock().advanceSeconds(1);
  SystemSounds::playSystemSound(kSystemSoundVibrate);
  SystemSounds::playSystemSound(id + 1);  // never made
  SystemSounds::disposeSystemSound(id);
  SystemSounds::playSystemSound(id);  // disposed

  auto log = SystemSounds::playedLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].path, path);
  EXPECT_FALSE(log[0].vibrate);
  EXPECT_TRUE(log[1].vibrate);
  EXPECT_EQ(log[1].wallMicros - log[0].wallMicros, 1000000);
  SystemSounds::clearLog();
  EXPECT_TRUE(SystemSounds::playedLog().empty());
}

TEST_F(SystemSoundsTest, MissingFileMakesNoSound) {
  SystemSoundId id = 77;
  EXPECT_FALSE(SystemSounds::createSystemSound(Paths::join(home(), "absent.wav"), &id));
  EXPECT_FALSE(SystemSounds::createSystemSound("", &id));
  EXPECT_EQ(id, 77u);
}

}  // namespace
}  // namespace platform
