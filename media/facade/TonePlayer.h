#pragma once
// The media toolbox's tone player: plays a sound file as a system sound a number of times, optionally
// vibrating every 3.0 s meanwhile, or vibrates alone. A stopped sound finishes its current play-through
// and is then disposed of. System sound completions carry no context: the tone player made last handles
// them. Main thread only; the flags are atomic so that other threads may read them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/device/SystemSounds.h"
#include "platform/foundation/Object.h"

namespace platform {
class Timer;
}

class TonePlayer : public platform::Object {
 public:
  static constexpr double kVibrateInterval = 3.0;

  TonePlayer();
  ~TonePlayer() override;
  std::string className() const override { return "TonePlayer"; }

  // Plays the file loops + 1 times (a negative count: until stop), or, without a file, vibrates alone.
  // False when the file makes no system sound.
  bool play(const std::string& path, int loops, bool vibrate);
  void stop();
  bool isPlaying() const { return soundId_ != 0; }
  void doPlay();

  void startTimer();
  void stopTimer();
  void onVibrateTimeTriggerred();

  bool soundInReleaseList(platform::SystemSoundId id) const;
  void removeSoundFromReleaseList(platform::SystemSoundId id);

  bool vibrate() const { return vibrate_.load(); }
  void setVibrate(bool on) { vibrate_ = on; }
  bool vibrateOnly() const { return vibrateOnly_.load(); }
  void setVibrateOnly(bool on) { vibrateOnly_ = on; }
  int loopTime() const { return loopTime_.load(); }
  void setLoopTime(int loops) { loopTime_ = loops; }

  // The tone player that handles system sound completions, or null.
  static TonePlayer* current();
  platform::SystemSoundId soundId() const { return soundId_; }
  const std::vector<platform::SystemSoundId>& releaseList() const { return releaseList_; }
  bool hasVibrateTimer() const { return vibrateTimer_ != nullptr; }

 private:
  static void onSoundCompleted(platform::SystemSoundId id);
  void soundCompleted(platform::SystemSoundId id);

  platform::ThreadChecker thread_;
  platform::SystemSoundId soundId_ = 0;
  std::shared_ptr<platform::Timer> vibrateTimer_;
  std::vector<platform::SystemSoundId> releaseList_;
  std::atomic<bool> vibrate_{false};
  std::atomic<bool> vibrateOnly_{false};
  std::atomic<int> loopTime_{0};
  // Lets queued timer work find out that the player is gone.
  std::shared_ptr<TonePlayer*> self_ = std::make_shared<TonePlayer*>(this);
};
