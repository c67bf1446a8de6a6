#include "platform/device/Reachability.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Configuration.h"

namespace platform {

// The device's network state and the targets that report its changes.
struct ReachabilityState {
  std::mutex mutex;
  uint32_t flags = kReachabilityReachable;
  std::vector<std::weak_ptr<Reachability>> scheduled;
  bool probing = false;
  int netlinkFd = -1;
  RunLoop::Id netlinkWatch = 0;

  ReachabilityState() {
    Value device = Configuration::sharedObject().section("device");
    bool probe = false;
    if (parseNetwork(device, &flags, &probe) && probe) {
      probing = true;
      startWatching();
      auto interfaces = InterfaceAddresses::list();
      flags = interfaces ? Reachability::flagsForInterfaces(*interfaces) : 0;
    }
  }
  ~ReachabilityState() { stopWatching(); }

  // Reads the "network" key: false when absent or unknown.
  static bool parseNetwork(const Value& device, uint32_t* flags, bool* probe) {
    const Value& network = device["network"];
    if (!network.isString()) return false;
    const std::string& n = network.asString();
    *probe = n == "probe";
    if (n == "wifi")
      *flags = kReachabilityReachable;
    else if (n == "cellular")
      *flags = kReachabilityReachable | kReachabilityIsWWAN;
    else if (n == "none")
      *flags = 0;
    else if (!*probe) {
      logError(__func__, "Unknown network \"%s\" in the configuration; ignored", n.c_str());
      return false;
    }
    return true;
  }

  static ReachabilityState& get() { return SharedObject<ReachabilityState>::get("Reachability"); }

  // Stores new flags and, when they changed, queues a callback for every scheduled target.
  void update(uint32_t newFlags) {
    std::vector<std::weak_ptr<Reachability>> targets;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (newFlags == flags) return;
      flags = newFlags;
      scheduled.erase(std::remove_if(scheduled.begin(), scheduled.end(), [](auto& w) { return w.expired(); }),
                      scheduled.end());
      targets = scheduled;
    }
    for (auto& weak : targets) {
      RunLoop::main().post([weak, newFlags] {
        auto target = weak.lock();
        if (!target || !target->scheduled_ || !target->callback_) return;
        Callback cb = target->callback_;
        cb(*target, newFlags);
      });
    }
  }

  using Callback = Reachability::Callback;

  void probe() {
    auto interfaces = InterfaceAddresses::list();
    update(interfaces ? Reachability::flagsForInterfaces(*interfaces) : 0);
  }

  // Watches the kernel's link and address changes on the main loop.
  void startWatching() {
    if (netlinkFd >= 0) return;
    netlinkFd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (netlinkFd < 0) {
      logError(__func__, "Cannot watch network changes; reachability is read once");
      return;
    }
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(netlinkFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      logError(__func__, "Cannot watch network changes; reachability is read once");
      ::close(netlinkFd);
      netlinkFd = -1;
      return;
    }
    netlinkWatch = RunLoop::main().watchFd(netlinkFd, POLLIN, [](int fd, short) {
      char buf[8192];
      while (::recv(fd, buf, sizeof buf, 0) > 0) {
      }
      ReachabilityState::get().probe();
    });
  }

  void stopWatching() {
    if (netlinkWatch) RunLoop::main().unwatchFd(netlinkWatch);
    netlinkWatch = 0;
    if (netlinkFd >= 0) ::close(netlinkFd);
    netlinkFd = -1;
  }
};

std::shared_ptr<Reachability> Reachability::createWithName(const std::string& hostName) {
  if (hostName.empty()) return nullptr;
  ReachabilityState::get();  // the network state exists from the first target on
  return std::shared_ptr<Reachability>(new Reachability(hostName));
}

std::shared_ptr<Reachability> Reachability::createWithAddress(const std::string& address) {
  in_addr v4;
  in6_addr v6;
  if (inet_pton(AF_INET, address.c_str(), &v4) != 1 && inet_pton(AF_INET6, address.c_str(), &v6) != 1)
    return nullptr;
  ReachabilityState::get();
  return std::shared_ptr<Reachability>(new Reachability(address));
}

Reachability::~Reachability() = default;

bool Reachability::getFlags(uint32_t* flags) const {
  if (!flags) return false;
  *flags = networkFlags();
  return true;
}

bool Reachability::setCallback(Callback callback) {
  callback_ = std::move(callback);
  return true;
}

bool Reachability::scheduleWithMainQueue() {
  auto& s = ReachabilityState::get();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!scheduled_) s.scheduled.push_back(weak_from_this());
  scheduled_ = true;
  return true;
}

void Reachability::unschedule() {
  auto& s = ReachabilityState::get();
  std::lock_guard<std::mutex> lock(s.mutex);
  scheduled_ = false;
  auto self = this;
  s.scheduled.erase(std::remove_if(s.scheduled.begin(), s.scheduled.end(),
                                   [self](auto& w) {
                                     auto p = w.lock();
                                     return !p || p.get() == self;
                                   }),
                    s.scheduled.end());
}

uint32_t Reachability::networkFlags() {
  auto& s = ReachabilityState::get();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.flags;
}

void Reachability::setNetworkFlags(uint32_t flags) { ReachabilityState::get().update(flags); }

void Reachability::setNetwork(Network network) {
  switch (network) {
    case Network::None:
      setNetworkFlags(0);
      break;
    case Network::Wifi:
      setNetworkFlags(kReachabilityReachable);
      break;
    case Network::Cellular:
      setNetworkFlags(kReachabilityReachable | kReachabilityIsWWAN);
      break;
  }
}

void Reachability::setProbing(bool probing) {
  auto& s = ReachabilityState::get();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.probing == probing) return;
    s.probing = probing;
  }
  if (probing) {
    s.startWatching();
    s.probe();
  } else {
    s.stopWatching();
  }
}

bool Reachability::isProbing() {
  auto& s = ReachabilityState::get();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.probing;
}

void Reachability::applyConfiguration(const Value& device) {
  uint32_t flags = 0;
  bool probe = false;
  if (!ReachabilityState::parseNetwork(device, &flags, &probe)) return;
  setProbing(probe);
  if (!probe) setNetworkFlags(flags);
}

uint32_t Reachability::flagsForInterfaces(const std::vector<InterfaceAddress>& interfaces) {
  bool cellular = false;
  for (auto& e : interfaces) {
    if (!e.isUp() || e.isLoopback() || e.family == InterfaceAddress::Family::Link) continue;
    if (e.family == InterfaceAddress::Family::IPv6 && e.address.size() == 16 && e.address[0] == 0xfe &&
        (e.address[1] & 0xc0) == 0x80)
      continue;  // a link-local address reaches no network beyond the link
    if (e.name.rfind("pdp_ip", 0) == 0) {
      cellular = true;
      continue;
    }
    return kReachabilityReachable;
  }
  return cellular ? (kReachabilityReachable | kReachabilityIsWWAN) : 0;
}

}  // namespace platform
