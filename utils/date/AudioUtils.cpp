/*
 * Keeps a notice-sound switch per user id in the user defaults and plays bundle resources as
 * system sounds. The message sound passes the switch and then playVoice, whose last request time
 * and created sounds are shared by all callers behind one mutex.
 */
#include "utils/date/AudioUtils.h"

#include <map>
#include <mutex>

#include "platform/core/Clock.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/device/SystemSounds.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// The whole second of the last sound request, and the system sound made for each file (made once and
// reused, so repeated notices do not pile up sounds).
struct SoundState {
  platform::Mutex mutex;
  int64_t lastRequest GUARDED_BY(mutex) = 0;
  std::map<std::string, platform::SystemSoundId> sounds GUARDED_BY(mutex);
};

SoundState& soundState() { return platform::SharedObject<SoundState>::get("AudioUtilsSoundState"); }

}  // namespace

std::string AudioUtils::noticeSoundKey(uint32_t uid) { return "NoticeSoundTag_" + std::to_string(uid); }

bool AudioUtils::isNoticeSoundEnabledForUid(uint32_t uid) {
  const auto value = platform::UserDefaults::standard().objectForKey(noticeSoundKey(uid));
  return value ? value->asBool(true) : true;
}

void AudioUtils::setNoticeSoundEnable(bool enable, uint32_t uid) {
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool(noticeSoundKey(uid), enable);
  defaults.synchronize();
}

void AudioUtils::playMessageReceivedSoundForUid(uint32_t uid) {
  if (isNoticeSoundEnabledForUid(uid)) playVoice("message", "wav");
}

void AudioUtils::playVoice(const std::string& name, const std::string& type) {
  SoundState& state = soundState();
  platform::MutexLock lock(state.mutex);
  const int64_t now = platform::Clock::current().wallMicros() / 1000000;
  const int64_t last = state.lastRequest;
  // Stored before the tests below, so a request whose resource is missing also uses up its second.
  state.lastRequest = now;
  // With last at 1700000000, a request at 1700000000.9 gives 0 and is dropped, one at 1700000001
  // gives 1 and goes on. A zero in last means that nothing was requested yet.
  if (!(now - last > 0 || last == 0)) return;
  const std::string path = platform::Bundle::mainBundle().pathForResource(name, type);
  if (path.empty()) return;
  auto it = state.sounds.find(path);
  if (it == state.sounds.end()) {
    platform::SystemSoundId id = 0;
    // A failed creation leaves the map untouched, so a later request for this path tries again.
    if (!platform::SystemSounds::createSystemSound(path, &id)) return;
    it = state.sounds.emplace(path, id).first;
  }
  platform::SystemSounds::playSystemSound(it->second);
}
