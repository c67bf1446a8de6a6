#pragma once
// The per-user notice sound switch of the reminder settings screen and the short sounds played when a
// message or a request arrives.
#include <cstdint>
#include <string>

// The per-user switch for notice sounds and the short sound played when a message or a request arrives.
class AudioUtils {
 public:
  // The user default "NoticeSoundTag_<uid>"; on when it was never set.
  static bool isNoticeSoundEnabledForUid(uint32_t uid);
  // Stores the switch and writes the user defaults at once.
  static void setNoticeSoundEnable(bool enable, uint32_t uid);
  // Plays the resource "message.wav" when the switch is on for the user.
  static void playMessageReceivedSoundForUid(uint32_t uid);
  // Plays a bundle resource as a system sound, at most one sound per whole second of the clock: a request
  // in the same second as the one before (or earlier, after the clock went back) is dropped, and still
  // counts as the last request. A missing resource plays nothing.
  static void playVoice(const std::string& name, const std::string& type);

  static std::string noticeSoundKey(uint32_t uid);
};
