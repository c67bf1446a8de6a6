#include "media/base/AnchorRegistry.h"

#include <atomic>
#include <map>
#include <vector>

#include "platform/core/ThreadAnnotations.h"

namespace {

// The lock is never held while an owner's callback runs, so it need not be recursive.
struct Registry {
  platform::Mutex mutex;
  std::map<int32_t, AnchorInfo> entries GUARDED_BY(mutex);
  int32_t nextId GUARDED_BY(mutex) = kAnchorFirstId;
  std::atomic<bool> initialized{false};
};

Registry& registry() {
  static auto* r = new Registry;  // the socket thread posts until the process ends
  return *r;
}

using RegistryLock = platform::MutexLock;

}  // namespace

int32_t AnchorRegistryAdd(AnchorCallback callback, void* owner) {
  Registry& r = registry();
  RegistryLock lock(r.mutex);
  const int32_t id = r.nextId++;
  r.entries[id] = AnchorInfo{callback, owner, 1, false};
  return id;
}

int32_t AnchorRegistryPin(int32_t id) {
  Registry& r = registry();
  RegistryLock lock(r.mutex);
  auto it = r.entries.find(id);
  if (it == r.entries.end()) return kAnchorNotRegistered;
  return ++it->second.refCount;
}

int32_t AnchorRegistryUnpin(int32_t id) {
  Registry& r = registry();
  AnchorInfo finished;
  int32_t count;
  {
    RegistryLock lock(r.mutex);
    auto it = r.entries.find(id);
    if (it == r.entries.end()) return kAnchorNotRegistered;
    count = --it->second.refCount;
    if (count > 0) return count;
    finished = it->second;
    r.entries.erase(it);
  }
  if (finished.callback) finished.callback(id, finished.owner, nullptr, kAnchorFinalValue, nullptr, true);
  return 0;
}

int32_t AnchorRegistryPost(int32_t id, void* data, int32_t value, void* buffer) {
  Registry& r = registry();
  AnchorInfo entry;
  {
    RegistryLock lock(r.mutex);
    auto it = r.entries.find(id);
    if (it == r.entries.end()) return kAnchorRemoved;
    ++it->second.refCount;
    entry = it->second;
  }
  const int32_t result = entry.callback ? entry.callback(id, entry.owner, data, value, buffer, false) : 0;
  AnchorRegistryUnpin(id);
  return result;
}

int32_t AnchorRegistryRemove(int32_t id, void* owner) {
  Registry& r = registry();
  bool match = false;
  {
    RegistryLock lock(r.mutex);
    auto it = r.entries.find(id);
    if (it == r.entries.end()) return kAnchorNotRegistered;
    ++it->second.refCount;
    // After a clear or an earlier removal the registration holds no reference of its own any more:
    // dropping it again would end the entry while a post is still calling its owner.
    match = it->second.owner == owner && !it->second.cleared;
    if (match) it->second.cleared = true;
  }
  int32_t result = AnchorRegistryUnpin(id);
  if (match) result = AnchorRegistryUnpin(id);
  return result;
}

void AnchorRegistryInitialize() { registry().initialized = true; }

void AnchorRegistryClear() {
  Registry& r = registry();
  if (!r.initialized) return;
  std::vector<AnchorInfo> finished;
  {
    RegistryLock lock(r.mutex);
    for (auto it = r.entries.begin(); it != r.entries.end();) {
      // An entry its owner already withdrew is held only by the posts still under way: the last ends it.
      if (it->second.cleared) {
        ++it;
      } else if (--it->second.refCount <= 0) {
        finished.push_back(it->second);
        it = r.entries.erase(it);
      } else {
        it->second.cleared = true;
        ++it;
      }
    }
  }
  for (const AnchorInfo& entry : finished)
    if (entry.callback) entry.callback(-1, entry.owner, nullptr, kAnchorFinalValue, nullptr, true);
}
