/*
 * Keeps made sounds by id and a log of plays, both behind one mutex. Creating a sound decodes its
 * file once for the length; playing copies that length into a log entry and schedules the
 * completion after it. The scheduled call carries only the id, so disposing the sound or changing
 * its completion also affects plays already under way.
 */
#include "platform/device/SystemSounds.h"

#include <unistd.h>

#include <map>

#include "platform/audio/AudioFileReader.h"
#include "platform/audio/AudioSessionService.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform {
namespace {

struct Sound {
  std::string path;
  int64_t durationMicros = 0;
  SystemSoundCompletion completion;
};

struct State {
  Mutex mutex;
  std::map<SystemSoundId, Sound> sounds GUARDED_BY(mutex);
  SystemSoundId next GUARDED_BY(mutex) = 0x1000;  // above the vibration id
  std::vector<PlayedSound> log GUARDED_BY(mutex);
};

State& state() { return SharedObject<State>::get("SystemSounds"); }

// Runs the completion of a sound that still exists, outside the lock.
void complete(SystemSoundId id) {
  SystemSoundCompletion completion;
  {
    auto& s = state();
    MutexLock lock(s.mutex);
    auto it = s.sounds.find(id);
    if (it == s.sounds.end()) return;
    // Copied under the lock and called after it, so a completion can itself call SystemSounds
    // without locking the mutex twice.
    completion = it->second.completion;
  }
  if (completion) completion(id);
}

}  // namespace

bool SystemSounds::createSystemSound(const std::string& path, SystemSoundId* id) {
  // These checks come before anything is written, so a failure leaves the caller's id as it was.
  if (!id || path.empty() || ::access(path.c_str(), R_OK) != 0) return false;
  Sound sound;
  sound.path = path;
  // Decoding happens before the lock is taken, so a long file does not hold up other threads. A
  // readable file that does not decode still becomes a sound, with length 0.
  if (auto audio = audio::decodeAudioFile(path))
    sound.durationMicros = int64_t(audio->durationSeconds() * 1e6);
  auto& s = state();
  MutexLock lock(s.mutex);
  *id = s.next++;
  s.sounds[*id] = std::move(sound);
  return true;
}

void SystemSounds::disposeSystemSound(SystemSoundId id) {
  auto& s = state();
  MutexLock lock(s.mutex);
  s.sounds.erase(id);
}

void SystemSounds::playSystemSound(SystemSoundId id) {
  PlayedSound played;
  played.id = id;
  played.wallMicros = Clock::current().wallMicros();
  played.category = audio::AudioSessionService::sharedObject().category();
  {
    auto& s = state();
    MutexLock lock(s.mutex);
    if (id == kSystemSoundVibrate) {
      played.vibrate = true;
    } else {
      auto it = s.sounds.find(id);
      // An unknown or disposed id leaves here, before the log entry and the completion.
      if (it == s.sounds.end()) return;
      played.path = it->second.path;
      played.durationMicros = it->second.durationMicros;
    }
    s.log.push_back(played);
  }
  // A length of 250000 microseconds gives a delay of 0.25 s. A vibration schedules nothing.
  if (!played.vibrate) dispatchAfterMain(double(played.durationMicros) / 1e6, [id] { complete(id); });
}

bool SystemSounds::addSystemSoundCompletion(SystemSoundId id, SystemSoundCompletion completion) {
  auto& s = state();
  MutexLock lock(s.mutex);
  auto it = s.sounds.find(id);
  if (it == s.sounds.end()) return false;
  it->second.completion = std::move(completion);
  return true;
}

void SystemSounds::removeSystemSoundCompletion(SystemSoundId id) {
  auto& s = state();
  MutexLock lock(s.mutex);
  auto it = s.sounds.find(id);
  if (it != s.sounds.end()) it->second.completion = nullptr;
}

std::vector<PlayedSound> SystemSounds::playedLog() {
  auto& s = state();
  MutexLock lock(s.mutex);
  return s.log;
}

void SystemSounds::clearLog() {
  auto& s = state();
  MutexLock lock(s.mutex);
  s.log.clear();
}

void SystemSounds::reset() { SharedObject<State>::reset(); }

}  // namespace platform
