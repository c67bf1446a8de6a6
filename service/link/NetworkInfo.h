#pragma once
// The device's network reachability watcher: the current state (unreachable, Wi-Fi, cellular) and a notification on
// every change, which the link and the account core use to connect and reconnect.
#include <cstdint>
#include <memory>

#include "platform/device/Reachability.h"
#include "platform/foundation/Object.h"

// Posted (object: the watcher) on every reachability change, also one that keeps the state; user info
// {"NetworkStateNotificationUserInfoKeyState": the new state}.
inline constexpr const char* kNetworkStateNotification = "NetworkStateNotification";
inline constexpr const char* kNetworkStateNotificationUserInfoKeyState =
    "NetworkStateNotificationUserInfoKeyState";

enum NetworkState : int32_t {
  kNetworkStateNotReachable = 0,
  kNetworkStateWifi = 1,      // reachable without the cellular network
  kNetworkStateCellular = 2,  // reachable through the cellular network
};

// The one watcher of the device's network reachability: the current state on demand, and a notification
// on each reachability change. The link refuses to connect while the state is 0. Main thread only.
class NetworkInfo : public platform::Object {
 public:
  // A well-known public name; the state says whether the device could reach the internet at all.
  static constexpr const char* kProbeHostName = "www.apple.com";

  static NetworkInfo& sharedObject();
  static std::shared_ptr<NetworkInfo> shared();
  static void resetSharedObject();

  NetworkInfo();
  ~NetworkInfo() override;

  std::string className() const override { return "NetworkInfo"; }

  // Read afresh from the reachability flags; 0 when they cannot be read.
  int32_t networkState() const;
  // The state that reachability flags stand for.
  static int32_t stateForFlags(uint32_t flags);

 private:
  void onFlagsChanged(uint32_t flags);

  std::shared_ptr<platform::Reachability> reachability_;
};
