/*
 * Turns the platform's reachability flags into one of three network states and announces each flag
 * callback. The constructor sets up a probe on a fixed host name, with callbacks delivered on the
 * main queue; each one is mapped by stateForFlags and posted as a notification. networkState()
 * does not wait for callbacks: it reads the flags anew and maps them with the same function.
 */
#include "service/link/NetworkInfo.h"

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/NotificationCenter.h"

NetworkInfo& NetworkInfo::sharedObject() { return platform::SharedObject<NetworkInfo>::get("NetworkInfo"); }
std::shared_ptr<NetworkInfo> NetworkInfo::shared() {
  return platform::SharedObject<NetworkInfo>::shared("NetworkInfo");
}
void NetworkInfo::resetSharedObject() { platform::SharedObject<NetworkInfo>::reset(); }

NetworkInfo::NetworkInfo() {
  reachability_ = platform::Reachability::createWithName(kProbeHostName);
  if (!reachability_) {
    logError(__func__, "Failed to create network reachability");
    return;
  }
  // If this or the scheduling below fails, reachability_ stays set, so networkState() still
  // answers and only the notifications are missing.
  if (!reachability_->setCallback(
          [this](platform::Reachability&, uint32_t flags) { onFlagsChanged(flags); })) {
    logError(__func__, "Failed to set network reachability callback function");
    return;
  }
  if (!reachability_->scheduleWithMainQueue())
    logError(__func__, "Failed to set network reachability callback dispatch queue");
}

NetworkInfo::~NetworkInfo() {
  if (!reachability_) return;
  // The callback holds a bare this, so delivery is stopped and the callback dropped before the
  // object goes.
  reachability_->unschedule();
  reachability_->setCallback(nullptr);
}

int32_t NetworkInfo::stateForFlags(uint32_t flags) {
  using namespace platform;
  if (!(flags & kReachabilityReachable)) return kNetworkStateNotReachable;
  // Tested before the connection flags, so a reachable cellular network gives 2 even when a
  // connection is still required.
  if (flags & kReachabilityIsWWAN) return kNetworkStateCellular;
  if (!(flags & kReachabilityConnectionRequired)) return kNetworkStateWifi;
  // A connection that traffic or demand can bring up without the user counts as present:
  // ConnectionRequired with ConnectionOnDemand gives 1, and adding InterventionRequired gives 0.
  if ((flags & (kReachabilityConnectionOnTraffic | kReachabilityConnectionOnDemand)) &&
      !(flags & kReachabilityInterventionRequired))
    return kNetworkStateWifi;
  return kNetworkStateNotReachable;
}

int32_t NetworkInfo::networkState() const {
  if (!reachability_) return kNetworkStateNotReachable;
  uint32_t flags = 0;
  if (!reachability_->getFlags(&flags)) {
    logError(__func__, "Failed to get network reachability flags");
    return kNetworkStateNotReachable;
  }
  return stateForFlags(flags);
}

void NetworkInfo::onFlagsChanged(uint32_t flags) {
  platform::assertMainThread();
  // Posted on every callback, also when the state stays the same: a move to another network of the same
  // kind (a new Wi-Fi, a new address) changes only other flags, and the link must be opened again then.
  const int32_t state = stateForFlags(flags);
  logInfo(__func__, "Network state is changed to %d", state);
  platform::Value info;
  info.set(kNetworkStateNotificationUserInfoKeyState, state);
  platform::NotificationCenter::defaultCenter().post(kNetworkStateNotification, shared_from_this(), info);
}
