#pragma once
#include <cstdint>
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
  int64_t wallMicros = 0;  // platform::Clock
};

// Short system sounds made from files, and vibration. Nothing reaches a speaker: every play goes into a
// log that tests read. Safe from any thread.
class SystemSounds {
 public:
  // Makes a sound for a readable file; false (and no id) when the file cannot be read.
  static bool createSystemSound(const std::string& path, SystemSoundId* id);
  static void disposeSystemSound(SystemSoundId id);
  // Plays a made sound, or vibrates for kSystemSoundVibrate; an unknown id plays nothing.
  static void playSystemSound(SystemSoundId id);

  static std::vector<PlayedSound> playedLog();
  static void clearLog();
  static void reset();
};

}  // namespace platform
