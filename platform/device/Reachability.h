#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/InterfaceAddresses.h"
#include "platform/foundation/Value.h"

namespace platform {

// Reachability flags, with the phone's bit values.
enum ReachabilityFlag : uint32_t {
  kReachabilityTransientConnection = 1u << 0,
  kReachabilityReachable = 1u << 1,
  kReachabilityConnectionRequired = 1u << 2,
  kReachabilityConnectionOnTraffic = 1u << 3,
  kReachabilityInterventionRequired = 1u << 4,
  kReachabilityConnectionOnDemand = 1u << 5,
  kReachabilityIsLocalAddress = 1u << 16,
  kReachabilityIsDirect = 1u << 17,
  kReachabilityIsWWAN = 1u << 18,
};

// Whether a host could be reached, and when that changes. Every target shares the device's one network
// state: Wi-Fi by default (reachable), or what tests and the configuration set ("device": {"network":
// "wifi" | "cellular" | "none" | "probe"}). "probe" follows this machine's interfaces: reachable while a
// non-loopback interface is up with an address (through the cellular network when that interface plays
// "pdp_ip0"), watching the kernel's address and link changes.
//
// Callbacks run on the main loop, on a later turn than the change, once per change of the flags.
class Reachability : public std::enable_shared_from_this<Reachability> {
 public:
  using Callback = std::function<void(Reachability&, uint32_t flags)>;

  // nullptr for an empty name.
  static std::shared_ptr<Reachability> createWithName(const std::string& hostName);
  // A numeric address ("0.0.0.0" for any network); nullptr when it is not one.
  static std::shared_ptr<Reachability> createWithAddress(const std::string& address);
  ~Reachability();

  const std::string& target() const { return target_; }
  bool getFlags(uint32_t* flags) const;
  // Replaces the callback; nullptr removes it.
  bool setCallback(Callback callback);
  // Starts (or stops) delivering changes on the main loop.
  bool scheduleWithMainQueue();
  void unschedule();

  // The device's network.
  static uint32_t networkFlags();
  static void setNetworkFlags(uint32_t flags);
  enum class Network { None, Wifi, Cellular };
  static void setNetwork(Network network);
  // Follows this machine's interfaces (see above); false stops following, keeping the last flags.
  static void setProbing(bool probing);
  static bool isProbing();
  // Applies the "network" key of a "device" section.
  static void applyConfiguration(const Value& device);
  // The flags that an interface list stands for.
  static uint32_t flagsForInterfaces(const std::vector<InterfaceAddress>& interfaces);

 private:
  explicit Reachability(std::string target) : target_(std::move(target)) {}
  friend struct ReachabilityState;

  std::string target_;
  Callback callback_;
  bool scheduled_ = false;
};

}  // namespace platform
