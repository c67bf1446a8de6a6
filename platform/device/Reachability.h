#pragma once
// Whether hosts can be reached and when that changes: the device's one network state (Wi-Fi, cellular, none, or
// probed from this machine's interfaces and default route), watched by the link, the shell and the screens.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
// Callbacks run on the main loop, on a later turn than the change, once per change. While probing, a move
// to another network that keeps the flags (a new default route or a new address of the interface that
// carries the traffic, as on a hand-over) is a change too, and the callback hears the same flags again.
class Reachability : public std::enable_shared_from_this<Reachability> {
 public:
  using Callback = std::function<void(Reachability&, uint32_t flags)>;

  // The route that carries traffic beyond the local networks.
  struct DefaultRoute {
    int family = 0;  // AF_INET or AF_INET6
    Bytes gateway;   // network order; empty on a point-to-point link
    int interfaceIndex = 0;
    std::string interfaceName;  // this machine's name for the interface, where known
    uint32_t metric = 0;
    bool operator==(const DefaultRoute&) const = default;
  };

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

  // While probing: reads the interfaces and the default route again, as a notice from the kernel does, and
  // tells the scheduled targets when either changed.
  static void networkChanged();
  // The main table's default route in a routing-table dump from the kernel (route messages as netlink
  // sends them): IPv4 before IPv6, then the lowest metric; nullopt when there is none.
  static std::optional<DefaultRoute> defaultRouteFromMessages(const uint8_t* data, size_t size);
  // This machine's default route; tests may answer their own (nullptr restores the kernel's).
  static std::optional<DefaultRoute> readDefaultRoute();
  static void setDefaultRouteReader(std::function<std::optional<DefaultRoute>()> reader);

 private:
  explicit Reachability(std::string target) : target_(std::move(target)) {}
  friend struct ReachabilityState;

  std::string target_;
  Callback callback_;
  bool scheduled_ = false;
};

}  // namespace platform
