/*
 * Keeps at most one ring going, in a shared state that holds its player and the session category
 * to put back. Starting a ring or ring-back first stops the current one, then saves the category,
 * sets its own and starts a looping player; stopping undoes this. Vibration is a chain of delayed
 * calls on the main run loop, each queuing the next until it is cancelled. Short sounds bypass
 * this state and go through system sounds.
 */
#include "media/facade/RingUtil.h"

#include <cstdint>
#include <memory>

#include "platform/audio/AudioFilePlayer.h"
#include "platform/audio/AudioSessionService.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/device/SystemSounds.h"
#include "platform/foundation/Bundle.h"

namespace {

using platform::audio::AudioSessionService;

struct RingState {
  std::shared_ptr<platform::audio::AudioFilePlayer> player;
  uint32_t savedCategory = 0;  // 0: none saved
};

RingState& ringState() { return platform::SharedObject<RingState>::get("RingUtil"); }

// The target of the delayed vibration chain.
const int kVibrateTarget = 0;

void saveCategory() {
  auto& session = AudioSessionService::sharedObject();
  uint32_t category = 0;
  // A failed read leaves savedCategory at the 0 stopRing left there, so the later stop does not
  // touch the category.
  if (session.getProperty(platform::audio::kSessionPropertyCategory, &category) == platform::audio::kNoErr)
    ringState().savedCategory = category;
}

// Returns quietly when the file is missing or makes no player, so playRing still goes on to
// vibrate.
void startRingPlayer(const char* resource) {
  const std::string path = platform::Bundle::mainBundle().pathForResource(resource, "mp3");
  if (path.empty()) return;
  auto player = platform::audio::AudioFilePlayer::createWithContentsOfFile(path);
  if (!player) return;
  player->setNumberOfLoops(RingUtil::kRingLoops);
  player->play();
  // The shared state keeps the player alive after this function returns.
  ringState().player = std::move(player);
}

}  // namespace

void RingUtil::playRing() {
  // Has to precede saveCategory: a second ring would otherwise save the first ring's category and
  // restore that one at the end.
  stopRing();
  saveCategory();
  AudioSessionService::sharedObject().setProperty(platform::audio::kSessionPropertyCategory,
                                                  platform::audio::kCategorySoloAmbient);
  startRingPlayer("call_ring");
  startVibrate();
}

void RingUtil::playRingBack() {
  stopRing();
  saveCategory();
  auto& session = AudioSessionService::sharedObject();
  session.setProperty(platform::audio::kSessionPropertyCategory, platform::audio::kCategoryPlayAndRecord);
  session.setProperty(platform::audio::kSessionPropertyOverrideAudioRoute,
                      platform::audio::kRouteOverrideNone);
  startRingPlayer("call_ringback");
}

void RingUtil::stopRing() {
  auto& state = ringState();
  if (auto player = std::move(state.player)) player->stop();
  stopVibrate();
  if (state.savedCategory != 0) {
    const uint32_t category = state.savedCategory;
    // Zeroed so that a second stop without a ring leaves alone whatever category has been set
    // since.
    state.savedCategory = 0;
    AudioSessionService::sharedObject().setProperty(platform::audio::kSessionPropertyCategory, category);
  }
}

void RingUtil::startVibrate() {
  platform::SystemSounds::playSystemSound(platform::kSystemSoundVibrate);
  // The target address and the name "startVibrate" are what stopVibrate cancels by, so both places
  // must keep the same pair.
  platform::RunLoop::main().performAfter(
      &kVibrateTarget, platform::Selector("startVibrate", &RingUtil::startVibrate), kVibrateInterval);
}

void RingUtil::stopVibrate() { platform::RunLoop::main().cancelPerforms(&kVibrateTarget, "startVibrate"); }

bool RingUtil::playSysSound(const std::string& name) {
  const std::string path = platform::Bundle::mainBundle().pathForResource(name, "mp3");
  if (path.empty()) return true;
  platform::SystemSoundId id = 0;
  if (!platform::SystemSounds::createSystemSound(path, &id)) {
    logError("RingUtil", "Error occurred when using system sound");
    return false;
  }
  // Registered before playing, so the disposal is in place by the time the sound can end.
  platform::SystemSounds::addSystemSoundCompletion(
      id, [](platform::SystemSoundId played) { platform::SystemSounds::disposeSystemSound(played); });
  platform::SystemSounds::playSystemSound(id);
  return true;
}
