#include "platform/device/SystemSounds.h"

#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/core/Clock.h"
#include "platform/core/Singletons.h"

namespace platform {
namespace {

struct State {
  std::mutex mutex;
  std::map<SystemSoundId, std::string> sounds;
  SystemSoundId next = 0x1000;  // above the vibration id
  std::vector<PlayedSound> log;
};

State& state() { return SharedObject<State>::get("SystemSounds"); }

}  // namespace

bool SystemSounds::createSystemSound(const std::string& path, SystemSoundId* id) {
  if (!id || path.empty() || ::access(path.c_str(), R_OK) != 0) return false;
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  *id = s.next++;
  s.sounds[*id] = path;
  return true;
}

void SystemSounds::disposeSystemSound(SystemSoundId id) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.sounds.erase(id);
}

void SystemSounds::playSystemSound(SystemSoundId id) {
  auto& s = state();
  PlayedSound played;
  played.id = id;
  played.wallMicros = Clock::current().wallMicros();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (id == kSystemSoundVibrate) {
    played.vibrate = true;
  } else {
    auto it = s.sounds.find(id);
    if (it == s.sounds.end()) return;
    played.path = it->second;
  }
  s.log.push_back(std::move(played));
}

std::vector<PlayedSound> SystemSounds::playedLog() {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.log;
}

void SystemSounds::clearLog() {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.log.clear();
}

void SystemSounds::reset() { SharedObject<State>::reset(); }

}  // namespace platform
