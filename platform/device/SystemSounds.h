#pragma once
// Short system sounds made from files, and vibration, for the ring and message tones: every play is logged for
// tests instead of reaching a speaker, and its completion runs when the decoded file's length has passed.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

using SystemSoundId = uint32_t;
// Plays no sound: vibrates the phone.
inline constexpr SystemSoundId kSystemSoundVibrate = 0x00000FFF;

// One sound the application played, or a vibration.
struct PlayedSound {
  SystemSoundId id = 0;
  std::string path;  // empty for a vibration
  bool vibrate = false;
  int64_t wallMicros = 0;      // platform::Clock
  uint32_t category = 0;       // the audio session's category at the time
  int64_t durationMicros = 0;  // of the decoded file; 0 for a vibration or a file that does not decode
};

// Runs on the main run loop when a play of the sound has ended.
using SystemSoundCompletion = std::function<void(SystemSoundId)>;

// Short system sounds made from files, and vibration. Nothing reaches a speaker: every play goes into a
// log that tests read. A play lasts as long as the decoded file (clock time), then the sound's completion
// runs, if it has one and still exists. Safe from any thread.
class SystemSounds {
 public:
  // Makes a sound for a readable file; false (and no id) when the file cannot be read.
  static bool createSystemSound(const std::string& path, SystemSoundId* id);
  static void disposeSystemSound(SystemSoundId id);
  // Plays a made sound, or vibrates for kSystemSoundVibrate; an unknown id plays nothing.
  static void playSystemSound(SystemSoundId id);
  // One completion per sound, replacing an earlier one; false for an unknown id.
  static bool addSystemSoundCompletion(SystemSoundId id, SystemSoundCompletion completion);
  static void removeSystemSoundCompletion(SystemSoundId id);

  static std::vector<PlayedSound> playedLog();
  static void clearLog();
  static void reset();
};

}  // namespace platform
