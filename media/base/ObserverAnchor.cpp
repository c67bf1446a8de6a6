/*
 * Keeps the process-wide tables that say which observer anchors are live and which are deleted but
 * still parked. A report looks its anchor up by address, and by serial when it has a handle,
 * raises the pin count under the table lock, runs the callback without the lock and then drops the
 * pin. Deletion polls until the count is below 1, moves the anchor from the live to the parked
 * table and frees parked ones that are old enough. Pin counts are touched only after the live
 * table has confirmed the anchor.
 */
#include "media/base/ObserverAnchor.h"

#include <map>
#include <vector>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "platform/core/ThreadAnnotations.h"

namespace MediaLibrary {

// The anchor names this struct as a friend. pinCount hands out a reference that must be used under
// the table lock, while the callback is set by the constructor alone and can be read without it.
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
  std::map<ObserverAnchor*, uint64_t> live GUARDED_BY(mutex);    // anchor -> its serial
  std::map<ObserverAnchor*, uint32_t> parked GUARDED_BY(mutex);  // anchor -> PlatTickCountMs when parked
  // Starts at 1 because serial 0 stands for no anchor.
  uint64_t nextSerial GUARDED_BY(mutex) = 1;
};

AnchorTables& tables() {
  static auto* t = new AnchorTables;  // reports may still arrive from threads during exit
  return *t;
}

// Frees up to kObserverAnchorPurgeLimit anchors parked for at least kObserverAnchorParkMs. Anchor lock held.
void purgeParked(AnchorTables& t, uint32_t now) REQUIRES(t.mutex) {
  // Expired anchors are collected first, since erasing inside the loop would invalidate its
  // iterator. The map is ordered by address, so when more than 50 have expired the oldest are not
  // necessarily the first to go.
  std::vector<ObserverAnchor*> expired;
  for (auto& [anchor, parkedAt] : t.parked) {
    if (expired.size() >= kObserverAnchorPurgeLimit) break;
    // The unsigned difference survives a wrap of the tick counter: parked at 4294967290 and now at
    // 10 gives 16 ms.
    if (static_cast<uint32_t>(now - parkedAt) >= kObserverAnchorParkMs) expired.push_back(anchor);
  }
  for (ObserverAnchor* anchor : expired) {
    t.parked.erase(anchor);
    delete anchor;
  }
}

// Whether the anchor is live and, when a serial is given, still the anchor that had it. Anchor lock held.
bool isLive(AnchorTables& t, ObserverAnchor* anchor, const uint64_t* serial) REQUIRES(t.mutex) {
  if (!anchor) return false;
  auto it = t.live.find(anchor);
  return it != t.live.end() && (!serial || it->second == *serial);
}

int32_t pin(ObserverAnchor* anchor, const uint64_t* serial) {
  AnchorTables& t = tables();
  platform::MutexLock lock(t.mutex);
  if (!isLive(t, anchor, serial)) return 0;
  // Check and increment share one hold of the lock, so a deletion cannot park the anchor between
  // them. The first pin gives 1, which leaves 0 free to mean not live.
  return ++AnchorAccess::pinCount(anchor);
}

bool pinAndNotify(ObserverAnchor* anchor, const uint64_t* serial, void* sender, int32_t code, void* payload) {
  if (!anchor) return false;
  if (pin(anchor, serial) <= 0) return false;
  bool keepsPin = false;
  // The callback runs without the table lock, so it may pin, unpin or create anchors itself; the
  // pin keeps a deletion waiting meanwhile.
  if (auto callback = AnchorAccess::callback(anchor)) keepsPin = callback(anchor, sender, code, payload);
  if (!keepsPin) Unpin(anchor, 0);
  return true;
}

bool alive(ObserverAnchor* anchor, const uint64_t* serial) {
  AnchorTables& t = tables();
  platform::MutexLock lock(t.mutex);
  return isLive(t, anchor, serial);
}

}  // namespace

ObserverAnchor* NewObserverAnchor(MediaLibrary::ObserverCallback callback) {
  auto* anchor = new ObserverAnchor(callback);
  {
    AnchorTables& t = tables();
    platform::MutexLock lock(t.mutex);
    t.live[anchor] = t.nextSerial++;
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
      // The count is tested under the same lock that pin takes, so no report can slip in between
      // the test and the move to the parked table.
      if (AnchorAccess::pinCount(anchor) < 1) {
        const uint32_t now = PlatTickCountMs();
        t.parked[anchor] = now;
        t.live.erase(anchor);
        // The anchor just parked has age 0 and outlives this purge.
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

int32_t PinObserverAnchor(ObserverAnchor* anchor) { return pin(anchor, nullptr); }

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
  return pinAndNotify(anchor, nullptr, sender, code, payload);
}

bool IsObserverAnchorAlive(ObserverAnchor* anchor) { return alive(anchor, nullptr); }

ObserverAnchorRef ObserverAnchorRefOf(ObserverAnchor* anchor) {
  AnchorTables& t = tables();
  platform::MutexLock lock(t.mutex);
  if (!isLive(t, anchor, nullptr)) return {};
  return {anchor, t.live.at(anchor)};
}

bool IsObserverAnchorAlive(const ObserverAnchorRef& ref) { return alive(ref.anchor, &ref.serial); }

int32_t PinObserverAnchor(const ObserverAnchorRef& ref) { return pin(ref.anchor, &ref.serial); }

bool PinAndNotifyObserver(const ObserverAnchorRef& ref, void* sender, int32_t code, void* payload) {
  return pinAndNotify(ref.anchor, &ref.serial, sender, code, payload);
}

static_assert(sizeof(void*) >= sizeof(uint64_t), "a task context carries an anchor's serial");

void* ObserverAnchorTaskContext(ObserverAnchor* anchor) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(ObserverAnchorRefOf(anchor).serial));
}

ObserverAnchorRef ObserverAnchorOfTaskContext(void* context) {
  const uint64_t serial = reinterpret_cast<uintptr_t>(context);
  if (serial == 0) return {};
  AnchorTables& t = tables();
  platform::MutexLock lock(t.mutex);
  // The table is keyed by address, so finding a serial takes a walk over the live anchors.
  for (const auto& [anchor, liveSerial] : t.live) {
    if (liveSerial == serial) return {anchor, serial};
  }
  return {};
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
