/*
 * Checks which plays reach the log, when a sound cannot be made, and when completions run. Time
 * comes from the fixture's clock, moved by hand or by runFor(), so the tests can compare exact
 * microseconds. Files are written under the fixture's home folder.
 */
#include "platform/device/SystemSounds.h"

#include <fstream>

#include "platform/audio/AudioSessionService.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"

namespace platform {
namespace {

using SystemSoundsTest = kivotest::KivoTest;

TEST_F(SystemSoundsTest, PlaysMadeSoundsAndVibrationIntoTheLog) {
  const std::string path = Paths::join(home(), "message.wav");
  // Four bytes are no complete sound file, but creation needs only a readable one, so this sound
  // is made all the same.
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
  // Five plays were asked for, but those of the id never made and of the disposed id leave no
  // entry.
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
  // The starting value 77 shows that neither failed call wrote to the id.
  EXPECT_EQ(id, 77u);
}

TEST_F(SystemSoundsTest, APlayLastsTheFileAndThenRunsTheCompletionOfASoundThatStillExists) {
  // 0.25 s of 8 kHz silence.
  const std::string path = Paths::join(home(), "beep.wav");
  // 4000 bytes at 2 bytes a sample are 2000 samples, which at 8000 a second last 0.25 s.
  const auto bytes = audio::wavBytes(audio::pcmDescription(8000, 1, 16), std::vector<uint8_t>(4000, 0));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  auto& session = audio::AudioSessionService::sharedObject();
  ASSERT_EQ(session.initialize(nullptr, nullptr), audio::kNoErr);
  // Set before the plays, because each log entry takes the category in force when its play starts.
  ASSERT_EQ(session.setProperty(audio::kSessionPropertyCategory, audio::kCategoryPlayAndRecord),
            audio::kNoErr);

  SystemSoundId id = 0, other = 0;
  ASSERT_TRUE(SystemSounds::createSystemSound(path, &id));
  ASSERT_TRUE(SystemSounds::createSystemSound(path, &other));
  std::vector<std::pair<SystemSoundId, int64_t>> completed;
  auto record = [&](SystemSoundId done) { completed.emplace_back(done, clock().wallMicros()); };
  ASSERT_TRUE(SystemSounds::addSystemSoundCompletion(id, record));
  ASSERT_TRUE(SystemSounds::addSystemSoundCompletion(other, record));
  // Ids rise by one, so the one after the newest sound does not exist yet.
  EXPECT_FALSE(SystemSounds::addSystemSoundCompletion(other + 1, record));
  const int64_t start = clock().wallMicros();
  SystemSounds::playSystemSound(id);
  SystemSounds::playSystemSound(other);
  SystemSounds::disposeSystemSound(other);  // a disposed sound completes nothing
  // 0.2 s is short of the 0.25 s length; the next 0.1 s passes it, and the completion must still
  // carry the time start + 250000.
  runFor(0.2);
  EXPECT_TRUE(completed.empty());
  runFor(0.1);
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(completed[0], std::make_pair(id, start + 250000));

  SystemSounds::removeSystemSoundCompletion(id);
  SystemSounds::playSystemSound(id);
  runFor(1.0);
  EXPECT_EQ(completed.size(), 1u);
  const auto log = SystemSounds::playedLog();
  // The plays of id, other and id again: disposing a sound keeps its earlier entries, and a
  // removed completion does not stop the play from being logged.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].category, audio::kCategoryPlayAndRecord);
  EXPECT_EQ(log[0].durationMicros, 250000);
}

}  // namespace
}  // namespace platform
