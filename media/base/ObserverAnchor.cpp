#include "media/base/ObserverAnchor.h"

#include <map>
#include <vector>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "platform/core/ThreadAnnotations.h"

namespace MediaLibrary {

struct AnchorAccess {
  static ObserverCallback callback(ObserverAnchor* a) { return a->iCallback; }
  static int32_t& pinCount(ObserverAnchor* a) { return a->iPinCount; }
};

}  // namespace MediaLibrary

using MediaLibrary::AnchorAccess;
using MediaLibrary::ObserverAnchor;

namespace {

constexpr const char* kPath = "media/base/ObserverAnchor";

// The lock is never held while an anchor's callback runs (freeing a parked anchor calls nothing), so it need
// not be recursive.
struct AnchorTables {
  platform::Mutex mutex;
  std::map<ObserverAnchor*, uint32_t> live GUARDED_BY(mutex);
  std::map<ObserverAnchor*, uint32_t> parked GUARDED_BY(mutex);  // anchor -> PlatTickCountMs when parked
};

AnchorTables& tables() {
  static auto* t = new AnchorTables;  // reports may still arrive from threads during exit
  return *t;
}

// Frees up to kObserverAnchorPurgeLimit anchors parked for at least kObserverAnchorParkMs. Anchor lock held.
void purgeParked(AnchorTables& t, uint32_t now) REQUIRES(t.mutex) {
  std::vector<ObserverAnchor*> expired;
  for (auto& [anchor, parkedAt] : t.parked) {
    if (expired.size() >= kObserverAnchorPurgeLimit) break;
    if (static_cast<uint32_t>(now - parkedAt) >= kObserverAnchorParkMs) expired.push_back(anchor);
  }
  for (ObserverAnchor* anchor : expired) {
    t.parked.erase(anchor);
    delete anchor;
  }
}

}  // namespace

ObserverAnchor* NewObserverAnchor(MediaLibrary::ObserverCallback callback) {
  auto* anchor = new ObserverAnchor(callback);
  {
    AnchorTables& t = tables();
    platform::MutexLock lock(t.mutex);
    t.live[anchor] = 0;
  }
  MediaLog(kMediaLogDebug, 1000, "observeranchor constructed %X\n",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(anchor)));
  return anchor;
}

void DeleteObserverAnchor(ObserverAnchor** variable) {
  if (!variable || !*variable) return;
  ObserverAnchor* anchor = *variable;
  AnchorTables& t = tables();
  bool doubleDeletion = false;
  while (true) {
    {
      platform::MutexLock lock(t.mutex);
      if (!t.live.count(anchor)) {
        doubleDeletion = true;
        break;
      }
      if (AnchorAccess::pinCount(anchor) < 1) {
        const uint32_t now = PlatTickCountMs();
        t.parked[anchor] = now;
        t.live.erase(anchor);
        purgeParked(t, now);
        break;
      }
    }
    PlatSleepMs(2);  // a report is under way: let its Unpin through
  }
  if (doubleDeletion)
    MediaLog(kMediaLogError, 1000, "observeranchor %X is being double deleted\n",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(anchor)));
  *variable = nullptr;
}

int32_t PinObserverAnchor(ObserverAnchor* anchor) {
  AnchorTables& t = tables();
  platform::MutexLock lock(t.mutex);
  if (!anchor || !t.live.count(anchor)) return 0;
  return ++AnchorAccess::pinCount(anchor);
}

void Unpin(ObserverAnchor* anchor, int32_t) {
  if (!anchor) return;
  AnchorTables& t = tables();
  bool live;
  int32_t count = 0;
  {
    platform::MutexLock lock(t.mutex);
    live = t.live.count(anchor) != 0;
    // Only a live anchor's count is read: a parked one may already have been freed by a purge.
    if (live) {
      LibAssert(AnchorAccess::pinCount(anchor) > 0, kPath, "Unpin", "pincount");
      count = --AnchorAccess::pinCount(anchor);
    }
  }
  LibAssert(live, kPath, "Unpin", "no living");
  LibAssert(count >= 0, kPath, "Unpin", "finalcnt");
}

bool PinAndNotifyObserver(ObserverAnchor* anchor, void* sender, int32_t code, void* payload) {
  if (!anchor) return false;
  if (PinObserverAnchor(anchor) <= 0) return false;
  bool keepsPin = false;
  if (auto callback = AnchorAccess::callback(anchor)) keepsPin = callback(anchor, sender, code, payload);
  if (!keepsPin) Unpin(anchor, 0);
  return true;
}

bool IsObserverAnchorAlive(ObserverAnchor* anchor) {
  AnchorTables& t = tables();
  platform::MutexLock lock(t.mutex);
  return anchor && t.live.count(anchor) != 0;
}

bool IsObserverAnchorParked(ObserverAnchor* anchor) {
  AnchorTables& t = tables();
  platform::MutexLock lock(t.mutex);
  return t.parked.count(anchor) != 0;
}

uint32_t ParkedObserverAnchorCount() {
  AnchorTables& t = tables();
  platform::MutexLock lock(t.mutex);
  return static_cast<uint32_t>(t.parked.size());
}
