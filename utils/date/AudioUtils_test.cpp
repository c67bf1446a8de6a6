/*
 * Checks the notice-sound switch and the one-sound-per-second limit against a bundle built under
 * the test home, a settable clock and the log of played system sounds. The fixture writes one
 * sound file and fixes the time; tests move the clock themselves where the limit matters.
 */
#include "utils/date/AudioUtils.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/device/SystemSounds.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "testing/fixture/KivoTest.h"

namespace {

class AudioUtilsTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    const std::string dir = home() + "/bundle";
    std::filesystem::create_directories(dir);
    // The contents are a mere stub of a sound; the tests look at the played log, not at what is
    // heard.
    ASSERT_TRUE(platform::writeFileAtomically(dir + "/message.wav", "RIFF...."));
    platform::Bundle::setMainBundlePath(dir);
    // Sounds of earlier tests must not count in played().
    platform::SystemSounds::clearLog();
    clock().setNow(1700000000.0);
  }
  void TearDown() override {
    platform::SystemSounds::reset();
    KivoTest::TearDown();
  }
  size_t played() const { return platform::SystemSounds::playedLog().size(); }
};

TEST_F(AudioUtilsTest, SwitchIsPerUserAndOnByDefault) {
  EXPECT_EQ(AudioUtils::noticeSoundKey(123), "NoticeSoundTag_123");
  EXPECT_EQ(AudioUtils::noticeSoundKey(4294967295u), "NoticeSoundTag_4294967295");
  EXPECT_TRUE(AudioUtils::isNoticeSoundEnabledForUid(123));
  AudioUtils::setNoticeSoundEnable(false, 123);
  EXPECT_FALSE(AudioUtils::isNoticeSoundEnabledForUid(123));
  EXPECT_TRUE(AudioUtils::isNoticeSoundEnabledForUid(124));
  // Written to storage at once.
  platform::UserDefaults stored(platform::UserDefaults::standard().path());
  EXPECT_EQ(stored.objectForKey("NoticeSoundTag_123"), platform::Value(false));
  AudioUtils::setNoticeSoundEnable(true, 123);
  EXPECT_TRUE(AudioUtils::isNoticeSoundEnabledForUid(123));
}

TEST_F(AudioUtilsTest, MessageSoundFollowsTheSwitch) {
  AudioUtils::setNoticeSoundEnable(false, 7);
  AudioUtils::playMessageReceivedSoundForUid(7);
  EXPECT_EQ(played(), 0u);
  clock().advanceSeconds(1);
  // User 7 was stopped at the switch; user 8 has no stored value, so the sound plays.
  AudioUtils::playMessageReceivedSoundForUid(8);
  ASSERT_EQ(played(), 1u);
  EXPECT_EQ(platform::SystemSounds::playedLog()[0].path, home() + "/bundle/message.wav");
}

TEST_F(AudioUtilsTest, AtMostOneSoundPerWholeSecond) {
  clock().setNow(1700000000.1);
  AudioUtils::playVoice("message", "wav");
  // 0.1 and 0.9 share the whole second 1700000000; 1700000001.0 is only 0.1 later but opens the
  // next one.
  clock().setNow(1700000000.9);
  AudioUtils::playVoice("message", "wav");
  EXPECT_EQ(played(), 1u);
  clock().setNow(1700000001.0);
  AudioUtils::playVoice("message", "wav");
  EXPECT_EQ(played(), 2u);
  // The clock went back: dropped, but it still counts as the last request.
  clock().setNow(1699999990.0);
  AudioUtils::playVoice("message", "wav");
  EXPECT_EQ(played(), 2u);
  // Still earlier than the sound at 1700000001, but one second after the dropped request at
  // 1699999990, so it plays.
  clock().setNow(1699999991.0);
  AudioUtils::playVoice("message", "wav");
  EXPECT_EQ(played(), 3u);
}

TEST_F(AudioUtilsTest, MissingResourcePlaysNothingAndStillMovesTheThrottle) {
  AudioUtils::playVoice("absent", "wav");
  // The clock has not moved since the absent request, so this existing sound is dropped as well.
  AudioUtils::playVoice("message", "wav");
  EXPECT_EQ(played(), 0u);
  AudioUtils::playVoice("../../etc/passwd", "");
  clock().advanceSeconds(1);
  AudioUtils::playVoice("message", "wav");
  EXPECT_EQ(played(), 1u);
}

}  // namespace
