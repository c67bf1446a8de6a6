#include "platform/device/InterfaceAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/core/Singletons.h"
#include "platform/foundation/Configuration.h"

namespace platform {
namespace {

constexpr const char* kAuto = "auto";

struct Settings {
  std::mutex mutex;
  std::map<std::string, std::string> mapping{{"en0", kAuto}, {"lo0", "lo"}};
  std::optional<std::vector<InterfaceAddress>> override_;
  bool fails = false;

  Settings() { applyFromConfiguration(); }
  void applyFromConfiguration();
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

std::optional<std::vector<InterfaceAddress>> InterfaceAddresses::list() {
  std::map<std::string, std::string> mapping;
  {
    auto& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.fails) return std::nullopt;
    if (s.override_) return s.override_;
    mapping = s.mapping;
  }
  auto system = readSystemList();
  if (!system) return std::nullopt;
  return applyMapping(std::move(*system), mapping);
}

void InterfaceAddresses::setNameMapping(std::map<std::string, std::string> mapping) {
  auto& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.mapping = std::move(mapping);
}

std::map<std::string, std::string> InterfaceAddresses::nameMapping() {
  auto& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.mapping;
}

void InterfaceAddresses::setOverride(std::optional<std::vector<InterfaceAddress>> entries) {
  auto& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.override_ = std::move(entries);
}

void InterfaceAddresses::setListingFails(bool fails) {
  auto& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.fails = fails;
}

void InterfaceAddresses::applyConfiguration(const Value& device) {
  auto& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  applyInterfaces(s.mapping, device);
}

void InterfaceAddresses::reset() { SharedObject<Settings>::reset(); }

}  // namespace platform
