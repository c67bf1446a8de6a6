#pragma once
// What the channel-protocol call road reports to the call front: the peer alerted, the call accepted,
// established or rejected, an incoming call to admit, and the end with its reason.
#include <cstdint>

// What the channel-protocol road reports to the call front. Main thread.
class SDKCallCoreDelegate {
 public:
  virtual ~SDKCallCoreDelegate() = default;
  // The peer is being alerted.
  virtual void onCallPrepared() = 0;
  virtual void onCallAccepted(uint32_t peerUid) = 0;
  virtual void onCallEstablished(uint32_t peerUid) = 0;
  virtual void onCallRejected(uint32_t peerUid) = 0;
  // An incoming call is ready to ring; the front admits it or terminates it.
  virtual void onCallRequest(uint32_t callerUid) = 0;
  // The call ended (`reason`: CallTerminateReason).
  virtual void onCallTerminatedReason(int32_t reason) = 0;
};
