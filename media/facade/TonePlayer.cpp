/*
 * Plays a tone by replaying a system sound from its own completion callback, counting loops down
 * until the sound is disposed of. Stopping only puts the sound on a release list; the completion
 * that follows disposes of it. The vibration timer is created and dropped in work queued on the
 * main queue, so a stop followed by a start takes effect in that order. That work reaches the
 * player through a weak handle, which the destructor empties.
 */
#include "media/facade/TonePlayer.h"

#include <algorithm>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"

namespace {
TonePlayer* g_current = nullptr;
}

TonePlayer::TonePlayer() { g_current = this; }

TonePlayer::~TonePlayer() {
  // A newer player may have taken over the completions, and destroying an older one must not take
  // them away.
  if (g_current == this) g_current = nullptr;
  *self_ = nullptr;
  if (vibrateTimer_) vibrateTimer_->invalidate();
}

TonePlayer* TonePlayer::current() { return g_current; }

bool TonePlayer::play(const std::string& path, int loops, bool vibrate) {
  thread_.check();
  stop();
  // Negative counts are all stored as -1, which the completion neither counts down nor takes for
  // the end.
  loopTime_ = loops < 0 ? -1 : loops;
  vibrate_ = vibrate;
  if (path.empty()) {
    vibrateOnly_ = vibrate;
    if (vibrate) startTimer();
    return true;
  }
  vibrateOnly_ = false;
  platform::SystemSoundId id = 0;
  if (!platform::SystemSounds::createSystemSound(path, &id)) {
    logError("TonePlayer", "Create system sound id failed!");
    return false;
  }
  if (!platform::SystemSounds::addSystemSoundCompletion(id, &TonePlayer::onSoundCompleted)) {
    // The id is not yet in soundId_, so nothing else would dispose of it.
    platform::SystemSounds::disposeSystemSound(id);
    logError("TonePlayer", "Set system sound completion method failed.");
    return false;
  }
  soundId_ = id;
  doPlay();
  if (vibrate) startTimer();
  return true;
}

void TonePlayer::stop() {
  thread_.check();
  // The check keeps a second stop from listing the sound twice, as its completion removes a single
  // entry.
  if (soundId_ != 0 && !soundInReleaseList(soundId_)) {
    logInfo("TonePlayer", "Tone player stopped!");
    releaseList_.push_back(soundId_);
  }
  stopTimer();
}

void TonePlayer::doPlay() {
  if (soundId_ != 0) platform::SystemSounds::playSystemSound(soundId_);
}

void TonePlayer::startTimer() {
  if (!vibrate_) return;
  std::weak_ptr<TonePlayer*> weak = self_;
  platform::dispatchAsyncMain([weak] {
    auto self = weak.lock();
    if (!self || !*self) return;
    TonePlayer* player = *self;
    // Drops a timer left from an earlier start, so that two never vibrate side by side.
    if (player->vibrateTimer_) player->vibrateTimer_->invalidate();
    player->vibrateTimer_ = platform::Timer::scheduled(kVibrateInterval, true, [weak] {
      if (auto alive = weak.lock(); alive && *alive) (*alive)->onVibrateTimeTriggerred();
    });
    // Vibrates at once; the timer alone would wait 3.0 s for its first turn.
    player->vibrateTimer_->fire();
  });
}

void TonePlayer::stopTimer() {
  std::weak_ptr<TonePlayer*> weak = self_;
  platform::dispatchAsyncMain([weak] {
    auto self = weak.lock();
    if (!self || !*self) return;
    TonePlayer* player = *self;
    if (!player->vibrateTimer_) return;
    player->vibrateTimer_->invalidate();
    player->vibrateTimer_.reset();
  });
}

void TonePlayer::onVibrateTimeTriggerred() {
  if (vibrate_) platform::SystemSounds::playSystemSound(platform::kSystemSoundVibrate);
  if (vibrateOnly_ && loopTime_ > 0) {
    // fetch_sub returns the old value, so 1 marks the last turn: a count of 3 vibrates at 0, 3 and
    // 6 s. A count of 0 or -1 never gets here and runs until stop.
    if (loopTime_.fetch_sub(1) == 1) stopTimer();
  }
}

bool TonePlayer::soundInReleaseList(platform::SystemSoundId id) const {
  return std::find(releaseList_.begin(), releaseList_.end(), id) != releaseList_.end();
}

void TonePlayer::removeSoundFromReleaseList(platform::SystemSoundId id) {
  auto it = std::find(releaseList_.begin(), releaseList_.end(), id);
  if (it != releaseList_.end()) releaseList_.erase(it);
}

void TonePlayer::onSoundCompleted(platform::SystemSoundId id) {
  if (g_current) g_current->soundCompleted(id);
}

void TonePlayer::soundCompleted(platform::SystemSoundId id) {
  if (loopTime_ == 0 || soundInReleaseList(id)) {
    platform::SystemSounds::disposeSystemSound(id);
    removeSoundFromReleaseList(id);
    // Only the end of the held tone ends its vibration: a tone stopped for a newer one finishing its last
    // play-through leaves the newer one's vibration running.
    if (id == soundId_) {
      soundId_ = 0;
      // After a switch to vibration alone, soundId_ still names the stopped tone, whose end must
      // not stop the vibration.
      if (!vibrateOnly_) {
        vibrate_ = false;
        stopTimer();
      }
    }
    return;
  }
  // With 2 loops, the first two completions replay the sound and the third finds 0 and disposes of
  // it: three play-throughs.
  if (loopTime_ > 0) --loopTime_;
  platform::SystemSounds::playSystemSound(id);
}
