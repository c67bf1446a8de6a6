#include "platform/device/InterfaceAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"

namespace platform {
namespace {

constexpr const char* kAuto = "auto";
constexpr const char* kWifi = "en0";
constexpr size_t kHardwareAddressSize = 6;

struct Settings {
  platform::Mutex mutex;
  std::map<std::string, std::string> mapping GUARDED_BY(mutex){{kWifi, kAuto}, {"lo0", "lo"}};
  std::optional<std::vector<InterfaceAddress>> override_ GUARDED_BY(mutex);
  bool fails GUARDED_BY(mutex) = false;
  std::string machineIdentifierFile GUARDED_BY(mutex) = "/etc/machine-id";
  Bytes derivedAddress GUARDED_BY(mutex);  // made once from the machine identifier

  Settings() { applyFromConfiguration(); }
  void applyFromConfiguration() REQUIRES(mutex);
};

Settings& settings() { return SharedObject<Settings>::get("InterfaceAddresses"); }

void applyInterfaces(std::map<std::string, std::string>& mapping, const Value& device) {
  const Value& m = device["interfaces"];
  if (!m.isDictionary()) return;
  for (auto& [phone, local] : m.asDictionary()) {
    if (local.isString())
      mapping[phone] = local.asString();
    else if (local.isNull())
      mapping[phone] = "";
  }
}

void Settings::applyFromConfiguration() { applyInterfaces(mapping, Configuration::sharedObject().section("device")); }

Bytes bytesOf(const void* p, size_t n) {
  auto b = static_cast<const uint8_t*>(p);
  return Bytes(b, b + n);
}

std::optional<std::vector<InterfaceAddress>> readSystemList() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::vector<InterfaceAddress> out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || !a->ifa_name) continue;
    InterfaceAddress e;
    e.name = e.systemName = a->ifa_name;
    e.flags = a->ifa_flags;
    switch (a->ifa_addr->sa_family) {
      case AF_INET: {
        e.family = InterfaceAddress::Family::IPv4;
        e.address = bytesOf(&reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, 4);
        if (a->ifa_netmask) e.netmask = bytesOf(&reinterpret_cast<sockaddr_in*>(a->ifa_netmask)->sin_addr, 4);
        break;
      }
      case AF_INET6: {
        e.family = InterfaceAddress::Family::IPv6;
        e.address = bytesOf(&reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr, 16);
        if (a->ifa_netmask) e.netmask = bytesOf(&reinterpret_cast<sockaddr_in6*>(a->ifa_netmask)->sin6_addr, 16);
        break;
      }
      case AF_PACKET: {
        auto* ll = reinterpret_cast<sockaddr_ll*>(a->ifa_addr);
        e.family = InterfaceAddress::Family::Link;
        e.address = bytesOf(ll->sll_addr, std::min<size_t>(ll->sll_halen, sizeof ll->sll_addr));
        e.linkType = ll->sll_hatype == ARPHRD_ETHER ? InterfaceAddress::kLinkTypeEthernet : 0;
        break;
      }
      default:
        continue;
    }
    out.push_back(std::move(e));
  }
  freeifaddrs(list);
  return out;
}

// An Ethernet address an interface really has: six bytes, not all zero.
bool hasUsableHardwareAddress(const InterfaceAddress& e) {
  return e.linkType == InterfaceAddress::kLinkTypeEthernet && e.address.size() == kHardwareAddressSize &&
         std::any_of(e.address.begin(), e.address.end(), [](uint8_t b) { return b != 0; });
}

// The machine identifier of `path`: 32 hexadecimal digits, as systemd writes it; empty when the file is
// missing or holds anything else ("uninitialized" early at boot).
std::string machineIdentifier(const std::string& path) {
  std::string text;
  if (!readFile(path, &text)) return {};
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  if (text.size() != 32 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return {};
  return text;
}

// The derived address for this machine, made once.
Bytes derivedAddressOfThisMachine() {
  std::string path;
  {
    auto& s = settings();
    platform::MutexLock lock(s.mutex);
    if (!s.derivedAddress.empty()) return s.derivedAddress;
    path = s.machineIdentifierFile;
  }
  std::string identity = machineIdentifier(path);
  if (identity.empty()) identity = DeviceInfo::currentDevice().identifierForVendor();
  Bytes derived = InterfaceAddresses::derivedHardwareAddress(identity);
  auto& s = settings();
  platform::MutexLock lock(s.mutex);
  if (s.derivedAddress.empty()) s.derivedAddress = std::move(derived);
  return s.derivedAddress;
}

}  // namespace

bool InterfaceAddress::isUp() const { return (flags & IFF_UP) != 0; }
bool InterfaceAddress::isLoopback() const { return (flags & IFF_LOOPBACK) != 0; }

std::string InterfaceAddress::addressText() const {
  char buf[INET6_ADDRSTRLEN] = {};
  if (family == Family::IPv4 && address.size() == 4) return inet_ntop(AF_INET, address.data(), buf, sizeof buf);
  if (family == Family::IPv6 && address.size() == 16) return inet_ntop(AF_INET6, address.data(), buf, sizeof buf);
  std::string hex;
  for (uint8_t b : address) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    hex += buf;
  }
  return family == Family::Link ? hex : std::string();
}

uint32_t InterfaceAddress::ipv4() const {
  if (family != Family::IPv4 || address.size() != 4) return 0;
  uint32_t v;
  std::memcpy(&v, address.data(), 4);
  return v;
}

std::vector<InterfaceAddress> InterfaceAddresses::applyMapping(std::vector<InterfaceAddress> entries,
                                                               const std::map<std::string, std::string>& mapping) {
  // local name -> phone name
  std::map<std::string, std::string> reverse;
  for (auto& [phone, local] : mapping) {
    std::string chosen = local;
    if (chosen == kAuto) {
      chosen.clear();
      for (auto& e : entries) {
        if (e.family == InterfaceAddress::Family::IPv4 && e.isUp() && !e.isLoopback()) {
          chosen = e.systemName;
          break;
        }
      }
    }
    if (!chosen.empty() && !reverse.count(chosen)) reverse[chosen] = phone;
  }
  // A local interface that carries a phone name the mapping gives to another is hidden, so that a phone
  // name never names two interfaces.
  std::vector<InterfaceAddress> out;
  for (auto& e : entries) {
    auto it = reverse.find(e.systemName);
    if (it != reverse.end()) {
      e.name = it->second;
    } else if (mapping.count(e.systemName)) {
      continue;
    }
    out.push_back(std::move(e));
  }
  return out;
}

Bytes InterfaceAddresses::derivedHardwareAddress(const std::string& machineIdentifier) {
  // A digest of the identifier under a name of our own, so that the address tells nothing of it.
  const std::string input = "kivo en0 hardware address\n" + machineIdentifier;
  uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const uint8_t*>(input.data()), input.size(), digest);
  Bytes address(digest, digest + kHardwareAddressSize);
  address[0] = static_cast<uint8_t>((address[0] & ~0x01) | 0x02);  // unicast, locally administered
  return address;
}

std::vector<InterfaceAddress> InterfaceAddresses::giveHardwareAddress(std::vector<InterfaceAddress> entries) {
  const std::optional<Bytes> configured = DeviceInfo::currentDevice().macAddress();
  auto link = std::find_if(entries.begin(), entries.end(), [](const InterfaceAddress& e) {
    return e.name == kWifi && e.family == InterfaceAddress::Family::Link;
  });
  if (link != entries.end() && !configured && hasUsableHardwareAddress(*link)) return entries;
  Bytes address = configured ? *configured : derivedAddressOfThisMachine();
  if (link == entries.end()) {
    InterfaceAddress added;
    added.name = kWifi;
    added.family = InterfaceAddress::Family::Link;
    entries.push_back(std::move(added));
    link = entries.end() - 1;
  }
  link->address = std::move(address);
  link->linkType = InterfaceAddress::kLinkTypeEthernet;
  return entries;
}

void InterfaceAddresses::setMachineIdentifierFile(std::string path) {
  auto& s = settings();
  platform::MutexLock lock(s.mutex);
  s.machineIdentifierFile = std::move(path);
  s.derivedAddress.clear();
}

std::optional<std::vector<InterfaceAddress>> InterfaceAddresses::list() {
  std::map<std::string, std::string> mapping;
  {
    auto& s = settings();
    platform::MutexLock lock(s.mutex);
    if (s.fails) return std::nullopt;
    if (s.override_) return s.override_;
    mapping = s.mapping;
  }
  auto system = readSystemList();
  if (!system) return std::nullopt;
  return giveHardwareAddress(applyMapping(std::move(*system), mapping));
}

void InterfaceAddresses::setNameMapping(std::map<std::string, std::string> mapping) {
  auto& s = settings();
  platform::MutexLock lock(s.mutex);
  s.mapping = std::move(mapping);
}

std::map<std::string, std::string> InterfaceAddresses::nameMapping() {
  auto& s = settings();
  platform::MutexLock lock(s.mutex);
  return s.mapping;
}

void InterfaceAddresses::setOverride(std::optional<std::vector<InterfaceAddress>> entries) {
  auto& s = settings();
  platform::MutexLock lock(s.mutex);
  s.override_ = std::move(entries);
}

void InterfaceAddresses::setListingFails(bool fails) {
  auto& s = settings();
  platform::MutexLock lock(s.mutex);
  s.fails = fails;
}

void InterfaceAddresses::applyConfiguration(const Value& device) {
  auto& s = settings();
  platform::MutexLock lock(s.mutex);
  applyInterfaces(s.mapping, device);
}

void InterfaceAddresses::reset() { SharedObject<Settings>::reset(); }

}  // namespace platform
