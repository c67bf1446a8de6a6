#pragma once
// Observer anchors: the pinned callback record through which jobs, caches and devices report to owners that
// may go away on another thread. A report pins the anchor around its callback; deleting the anchor waits
// until no report holds a pin, and the deleted record stays parked at least a minute before it is freed, so
// a late report on a stale pointer finds it dead instead of freed.
#include <cstdint>

namespace MediaLibrary {

class ObserverAnchor;

// (anchor, sender, message code, payload) -> true when the callback keeps the pin and calls Unpin later.
using ObserverCallback = bool (*)(ObserverAnchor* anchor, void* sender, int32_t code, void* payload);

class ObserverAnchor {
 public:
  explicit ObserverAnchor(ObserverCallback callback) : iCallback(callback) {}

  void* GetContext() const { return iContext; }
  void SetContext(void* context) { iContext = context; }

 private:
  friend struct AnchorAccess;

  ObserverCallback iCallback;
  int32_t iPinCount = 0;
  void* iContext = nullptr;
};

}  // namespace MediaLibrary

// Parked anchors are freed by a later deletion once this long has passed.
inline constexpr uint32_t kObserverAnchorParkMs = 60000;
// At most this many parked anchors are freed by one deletion.
inline constexpr uint32_t kObserverAnchorPurgeLimit = 50;

MediaLibrary::ObserverAnchor* NewObserverAnchor(MediaLibrary::ObserverCallback callback);
// Deletes the anchor the variable holds (waiting, in 2 ms steps, until no report holds a pin) and nulls the
// variable. Must not be called from a callback of the same anchor that still holds its pin.
void DeleteObserverAnchor(MediaLibrary::ObserverAnchor** anchor);
// Delivers one report; false when the anchor is null or no longer live.
bool PinAndNotifyObserver(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t code, void* payload);
// The new pin count, or 0 when the anchor is not live.
int32_t PinObserverAnchor(MediaLibrary::ObserverAnchor* anchor);
void Unpin(MediaLibrary::ObserverAnchor* anchor, int32_t tag);
bool IsObserverAnchorAlive(MediaLibrary::ObserverAnchor* anchor);

// A holder that keeps an anchor beyond one call (a task that loops on it, a queued report) knows it by
// address and serial. Every anchor gets a serial of its own when it is created (serials are never reused
// within a process), and a deleted anchor's memory may later be handed to a new anchor at the same address:
// the serial tells the two apart, where the address alone would take the new anchor for the old one.
struct ObserverAnchorRef {
  MediaLibrary::ObserverAnchor* anchor = nullptr;
  uint64_t serial = 0;  // 0: no anchor
};
// The live anchor's handle; an empty one when the anchor is null or not live.
ObserverAnchorRef ObserverAnchorRefOf(MediaLibrary::ObserverAnchor* anchor);
// As the calls above, for the anchor the handle names: one that is deleted counts as not live even when a new
// anchor lives at its address.
bool IsObserverAnchorAlive(const ObserverAnchorRef& ref);
int32_t PinObserverAnchor(const ObserverAnchorRef& ref);
bool PinAndNotifyObserver(const ObserverAnchorRef& ref, void* sender, int32_t code, void* payload);
// A live anchor as a task's context, and back: the context carries the serial, so a task that starts late
// finds its own anchor or none (an empty handle), never a newer one.
void* ObserverAnchorTaskContext(MediaLibrary::ObserverAnchor* anchor);
ObserverAnchorRef ObserverAnchorOfTaskContext(void* context);

// Diagnostics: whether the anchor is deleted but not yet freed, and how many are.
bool IsObserverAnchorParked(MediaLibrary::ObserverAnchor* anchor);
uint32_t ParkedObserverAnchorCount();
