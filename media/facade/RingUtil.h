#pragma once
// The sounds of calls: the incoming ring with its vibration, the outgoing ring-back tone and short sounds
// such as the end-of-call sound. A ring changes the audio session's category for as long as it plays and
// stopRing puts back the one it found. Main thread only.
#include <string>

class RingUtil {
 public:
  static constexpr double kVibrateInterval = 1.8;
  static constexpr int kRingLoops = 500;

  // The bundle's "call_ring" in the solo ambient category, with vibration every 1.8 s.
  static void playRing();
  // The bundle's "call_ringback" in the play-and-record category, to the receiver.
  static void playRingBack();
  // Stops either and restores the category found when it started.
  static void stopRing();
  static void startVibrate();
  static void stopVibrate();
  // Plays the bundle's "<name>.mp3" as a system sound, disposed of when it has played. A missing resource
  // plays nothing and answers true; false when no system sound can be made of it.
  static bool playSysSound(const std::string& name);
};
