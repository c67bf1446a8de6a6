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

// Diagnostics: whether the anchor is deleted but not yet freed, and how many are.
bool IsObserverAnchorParked(MediaLibrary::ObserverAnchor* anchor);
uint32_t ParkedObserverAnchorCount();
