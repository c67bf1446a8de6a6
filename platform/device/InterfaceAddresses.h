#pragma once
// This machine's network interfaces under the phone's names (en0 Wi-Fi, pdp_ip0 cellular, lo0), with en0's
// hardware address, for the local address and MAC look-ups of the media library and the device utilities.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/foundation/Value.h"

namespace platform {

// One entry of the interface address list.
struct InterfaceAddress {
  enum class Family { IPv4, IPv6, Link };

  std::string name;        // as the phone names it ("en0", "pdp_ip0", "lo0"); unmapped interfaces keep theirs
  std::string systemName;  // this machine's name for the interface ("eth0")
  unsigned flags = 0;      // IFF_UP, IFF_RUNNING, IFF_LOOPBACK, ...
  Family family = Family::IPv4;
  Bytes address;  // IPv4: 4 bytes, IPv6: 16 bytes, network order; Link: the hardware address
  Bytes netmask;  // IPv4 and IPv6 only
  int linkType = 0;  // Link entries: kLinkTypeEthernet for an Ethernet-like interface, else 0

  static constexpr int kLinkTypeEthernet = 6;

  bool isUp() const;
  bool isLoopback() const;
  // Dotted IPv4, IPv6 text, or the hardware address as lower-case hex without separators.
  std::string addressText() const;
  // IPv4 address in network byte order (the first dotted byte lowest in memory); 0 for other families.
  uint32_t ipv4() const;
};

// The interface address list of this machine, read with getifaddrs, under the phone's interface names.
// The mapping says which local interface plays which phone interface: by default "en0" (Wi-Fi) is the
// first non-loopback interface that is up with an IPv4 address, "lo0" is "lo", and there is no "pdp_ip0"
// (cellular). The configuration's "device" section may give {"interfaces": {"en0": "eth0",
// "pdp_ip0": "wwan0"}} ("auto" for the default choice, null for none). Tests may replace the whole list.
//
// A phone's Wi-Fi hardware is always there, so "en0" always has its link entry with an Ethernet hardware
// address, even when no local interface plays it (only loopback, or "en0": null): the device's configured
// one (DeviceInfo::macAddress), else that of the local interface playing en0, else one derived from this
// machine's identifier (/etc/machine-id; without one, from the vendor identifier kept under the app home),
// locally administered and unicast, the same from one run to the next.
class InterfaceAddresses {
 public:
  // The list in system order; nullopt when it cannot be read.
  static std::optional<std::vector<InterfaceAddress>> list();

  // Phone name -> local name; an empty local name removes the phone interface, "auto" picks as above.
  static void setNameMapping(std::map<std::string, std::string> mapping);
  static std::map<std::string, std::string> nameMapping();
  // A fixed list to answer instead of this machine's (names as the phone's); nullopt restores the real one.
  static void setOverride(std::optional<std::vector<InterfaceAddress>> entries);
  // Makes list() fail, as when the system cannot list the interfaces.
  static void setListingFails(bool fails);
  // Reads the "interfaces" key of a "device" section.
  static void applyConfiguration(const Value& device);
  static void reset();

  // Renames `entries` (this machine's names) after `mapping`. Exposed for tests.
  static std::vector<InterfaceAddress> applyMapping(std::vector<InterfaceAddress> entries,
                                                    const std::map<std::string, std::string>& mapping);
  // Gives "en0" of a mapped list its hardware address as described above: its link entry's address is
  // replaced by the configured one or, when it has no usable one, by the derived one; a link entry (down) is
  // added when there is none. Exposed for tests.
  static std::vector<InterfaceAddress> giveHardwareAddress(std::vector<InterfaceAddress> entries);
  // The hardware address derived from a machine identifier: six bytes, locally administered, unicast.
  static Bytes derivedHardwareAddress(const std::string& machineIdentifier);
  // The file holding this machine's identifier ("/etc/machine-id"); tests point it elsewhere.
  static void setMachineIdentifierFile(std::string path);
};

}  // namespace platform
