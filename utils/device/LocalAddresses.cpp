#include "utils/device/LocalAddresses.h"

#include <cstdio>
#include <string_view>

#include "platform/device/InterfaceAddresses.h"

namespace {

struct Tables {
  std::string names[kMaxLocalAddresses];
  std::string texts[kMaxLocalAddresses];
  uint32_t addresses[kMaxLocalAddresses] = {};
  int count = 0;
};

Tables& tables() {
  static Tables t;
  return t;
}

bool valid(int index) { return index >= 0 && index < tables().count; }

}  // namespace

void ClearLocalAddressTables() { tables() = Tables(); }

void CollectLocalIPv4Addresses() {
  ClearLocalAddressTables();
  const auto entries = platform::InterfaceAddresses::list();
  if (!entries) {
    std::fputs("ioctl error: the interface list cannot be read\n", stderr);
    return;
  }
  Tables& t = tables();
  std::string previous;
  for (const auto& e : *entries) {
    if (e.family != platform::InterfaceAddress::Family::IPv4 || e.address.size() != 4) continue;
    std::string name = e.name.substr(0, e.name.find(':'));
    // Interface names are at most 15 characters on the wire of the interface list.
    if (name.size() > 15) name.resize(15);
    if (name == previous) continue;  // a further address of the interface just recorded
    previous = name;
    if (!e.isUp()) continue;
    if (t.count == kMaxLocalAddresses) break;
    t.names[t.count] = name;
    t.texts[t.count] = e.addressText();
    t.addresses[t.count] = e.ipv4();
    ++t.count;
  }
}

int LocalAddressCount() { return tables().count; }
std::string LocalInterfaceName(int index) { return valid(index) ? tables().names[index] : std::string(); }
std::string LocalAddressText(int index) { return valid(index) ? tables().texts[index] : std::string(); }
uint32_t LocalIPv4Address(int index) { return valid(index) ? tables().addresses[index] : 0; }
