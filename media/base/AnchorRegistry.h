#pragma once
// The anchor registry: owners' callbacks under small integer ids with a reference count each. Producers (the
// sockets, the jobs' helpers) keep only the id and post events by it; a post to an id that is gone yields -3.
#include <cstdint>

// (id, owner, data, value, buffer, final) -> result. The final call (value kAnchorFinalValue, final true)
// comes once, when the last reference is dropped.
using AnchorCallback = int32_t (*)(int32_t id, void* owner, void* data, int32_t value, void* buffer, bool final);

struct AnchorInfo {
  AnchorCallback callback = nullptr;
  void* owner = nullptr;
  int32_t refCount = 0;  // the registration itself plus every post under way
  // The registration's own reference was dropped, by AnchorRegistryRemove or AnchorRegistryClear: neither
  // may drop it a second time, or the entry would end while a post is still calling its owner.
  bool cleared = false;
};

inline constexpr int32_t kAnchorFirstId = 128;
inline constexpr int32_t kAnchorFinalValue = -65536;
inline constexpr int32_t kAnchorNotRegistered = -1;
inline constexpr int32_t kAnchorRemoved = -3;

// Registers and returns the new id (ids start at 128 and are never reused).
int32_t AnchorRegistryAdd(AnchorCallback callback, void* owner);
// The new reference count, or -1 when the id is not registered.
int32_t AnchorRegistryPin(int32_t id);
// The new reference count (0 after the final call), or -1 when the id is not registered.
int32_t AnchorRegistryUnpin(int32_t id);
// Calls the owner's callback with (id, owner, data, value, buffer, false) and returns its result; -3 when
// the id is not registered.
int32_t AnchorRegistryPost(int32_t id, void* data, int32_t value, void* buffer);
// Withdraws the owner's registration; the final call follows once no post is under way. An id registered by
// another owner is left alone. Returns the result of the last unpin.
int32_t AnchorRegistryRemove(int32_t id, void* owner);
void AnchorRegistryInitialize();
// Drops every registration; entries without a post under way get their final call with the id -1.
void AnchorRegistryClear();
