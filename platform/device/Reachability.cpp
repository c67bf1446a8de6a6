#include "platform/device/Reachability.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Configuration.h"

namespace platform {

namespace {

// An address that reaches beyond this machine and its link.
bool carriesTraffic(const InterfaceAddress& e) {
  if (!e.isUp() || e.isLoopback() || e.family == InterfaceAddress::Family::Link) return false;
  return !(e.family == InterfaceAddress::Family::IPv6 && e.address.size() == 16 && e.address[0] == 0xfe &&
           (e.address[1] & 0xc0) == 0x80);  // a link-local address reaches no network beyond the link
}

uint32_t readU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Asks the kernel for its routing tables; empty when it cannot.
Bytes dumpRoutes() {
  Bytes all;
  int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return all;
  timeval timeout{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  struct {
    nlmsghdr header;
    rtmsg body;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.body.rtm_family = AF_UNSPEC;
  if (::send(fd, &request, request.header.nlmsg_len, 0) < 0) {
    ::close(fd);
    return all;
  }
  // A dump ends with a done message; a bound keeps a misbehaving answer from growing without end.
  constexpr size_t kLargestDump = 4 << 20;
  std::vector<uint8_t> buf(32768);
  bool done = false;
  while (!done && all.size() < kLargestDump) {
    ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) break;
    all.insert(all.end(), buf.begin(), buf.begin() + n);
    // Look at the last message of the chunk only: the dump's end comes last.
    size_t off = 0;
    while (off + sizeof(nlmsghdr) <= static_cast<size_t>(n)) {
      nlmsghdr h;
      std::memcpy(&h, buf.data() + off, sizeof h);
      if (h.nlmsg_type == NLMSG_DONE || h.nlmsg_type == NLMSG_ERROR) done = true;
      if (h.nlmsg_len < sizeof h) break;
      off += NLMSG_ALIGN(h.nlmsg_len);
    }
  }
  ::close(fd);
  return all;
}

}  // namespace

// The device's network state and the targets that report its changes.
struct ReachabilityState {
  // What the probe saw: the flags, the default route and the address of the interface carrying traffic.
  struct Path {
    uint32_t flags = 0;
    std::optional<Reachability::DefaultRoute> route;
    std::string interfaceName;
    Bytes address;
    bool operator==(const Path&) const = default;
  };

  platform::Mutex mutex;
  uint32_t flags GUARDED_BY(mutex) = kReachabilityReachable;
  std::vector<std::weak_ptr<Reachability>> scheduled GUARDED_BY(mutex);
  bool probing GUARDED_BY(mutex) = false;
  std::optional<Path> path GUARDED_BY(mutex);  // while probing
  std::function<std::optional<Reachability::DefaultRoute>()> routeReader GUARDED_BY(mutex);
  int netlinkFd = -1;
  RunLoop::Id netlinkWatch = 0;

  ReachabilityState() {
    Value device = Configuration::sharedObject().section("device");
    bool probe = false;
    if (parseNetwork(device, &flags, &probe) && probe) {
      probing = true;
      startWatching();
      path = currentPath();
      flags = path->flags;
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

  // Stores new flags and, when they changed or `moved`, queues a callback for every scheduled target.
  void update(uint32_t newFlags, bool moved = false) {
    std::vector<std::weak_ptr<Reachability>> targets;
    {
      platform::MutexLock lock(mutex);
      if (newFlags == flags && !moved) return;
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

  Path currentPath() {
    Path p;
    auto interfaces = InterfaceAddresses::list();
    p.flags = interfaces ? Reachability::flagsForInterfaces(*interfaces) : 0;
    std::function<std::optional<Reachability::DefaultRoute>()> reader;
    {
      platform::MutexLock lock(mutex);
      reader = routeReader;
    }
    p.route = reader ? reader() : Reachability::readDefaultRoute();
    if (!interfaces) return p;
    // The route's interface carries the traffic (an address of the route's family first); without a route,
    // the first interface that makes the network reachable.
    const InterfaceAddress* primary = nullptr;
    if (p.route) {
      const auto family = p.route->family == AF_INET6 ? InterfaceAddress::Family::IPv6 : InterfaceAddress::Family::IPv4;
      for (const auto& e : *interfaces) {
        if (e.systemName != p.route->interfaceName || !carriesTraffic(e)) continue;
        if (!primary || (primary->family != family && e.family == family)) primary = &e;
      }
    }
    if (!primary)
      for (const auto& e : *interfaces)
        if (carriesTraffic(e)) {
          primary = &e;
          break;
        }
    if (primary) {
      p.interfaceName = primary->systemName;
      p.address = primary->address;
    }
    return p;
  }

  // Reads the network again; a new route or address while the flags stay is told as a change too.
  void probe() {
    Path now = currentPath();
    bool moved;
    {
      platform::MutexLock lock(mutex);
      moved = path && *path != now;
      path = now;
    }
    update(now.flags, moved);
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
    addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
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
  platform::MutexLock lock(s.mutex);
  if (!scheduled_) s.scheduled.push_back(weak_from_this());
  scheduled_ = true;
  return true;
}

void Reachability::unschedule() {
  auto& s = ReachabilityState::get();
  platform::MutexLock lock(s.mutex);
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
  platform::MutexLock lock(s.mutex);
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
    platform::MutexLock lock(s.mutex);
    if (s.probing == probing) return;
    s.probing = probing;
  }
  if (probing) {
    s.startWatching();
    s.probe();
  } else {
    s.stopWatching();
    platform::MutexLock lock(s.mutex);
    s.path.reset();
  }
}

void Reachability::networkChanged() {
  if (isProbing()) ReachabilityState::get().probe();
}

std::optional<Reachability::DefaultRoute> Reachability::defaultRouteFromMessages(const uint8_t* data, size_t size) {
  std::optional<DefaultRoute> best;
  size_t off = 0;
  while (data && off + sizeof(nlmsghdr) <= size) {
    nlmsghdr h;
    std::memcpy(&h, data + off, sizeof h);
    if (h.nlmsg_len < sizeof h || h.nlmsg_len > size - off) break;  // a truncated or oversized message ends it
    const size_t next = off + NLMSG_ALIGN(h.nlmsg_len);
    if (h.nlmsg_type == NLMSG_DONE) break;
    if (h.nlmsg_type != RTM_NEWROUTE || h.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) {
      off = next;
      continue;
    }
    rtmsg rt;
    std::memcpy(&rt, data + off + NLMSG_HDRLEN, sizeof rt);
    DefaultRoute route;
    route.family = rt.rtm_family;
    uint32_t table = rt.rtm_table;
    const size_t addressSize = rt.rtm_family == AF_INET ? 4 : rt.rtm_family == AF_INET6 ? 16 : 0;
    // Attributes follow the route message, each with its own length.
    size_t a = off + NLMSG_LENGTH(sizeof(rtmsg));
    const size_t end = off + h.nlmsg_len;
    while (a + sizeof(rtattr) <= end) {
      rtattr attr;
      std::memcpy(&attr, data + a, sizeof attr);
      if (attr.rta_len < sizeof attr || attr.rta_len > end - a) break;
      const uint8_t* value = data + a + RTA_LENGTH(0);
      const size_t valueSize = attr.rta_len - RTA_LENGTH(0);
      if (attr.rta_type == RTA_GATEWAY && valueSize == addressSize)
        route.gateway.assign(value, value + valueSize);
      else if (attr.rta_type == RTA_OIF && valueSize == 4)
        route.interfaceIndex = static_cast<int>(readU32(value));
      else if (attr.rta_type == RTA_PRIORITY && valueSize == 4)
        route.metric = readU32(value);
      else if (attr.rta_type == RTA_TABLE && valueSize == 4)
        table = readU32(value);
      a += RTA_ALIGN(attr.rta_len);
    }
    off = next;
    if (addressSize == 0 || rt.rtm_dst_len != 0 || rt.rtm_type != RTN_UNICAST || table != RT_TABLE_MAIN) continue;
    auto rank = [](const DefaultRoute& r) { return std::make_pair(r.family == AF_INET ? 0 : 1, r.metric); };
    if (!best || rank(route) < rank(*best)) best = std::move(route);
  }
  return best;
}

std::optional<Reachability::DefaultRoute> Reachability::readDefaultRoute() {
  Bytes dump = dumpRoutes();
  auto route = defaultRouteFromMessages(dump.data(), dump.size());
  char name[IF_NAMESIZE] = {};
  if (route && route->interfaceIndex > 0 && if_indextoname(static_cast<unsigned>(route->interfaceIndex), name))
    route->interfaceName = name;
  return route;
}

void Reachability::setDefaultRouteReader(std::function<std::optional<DefaultRoute>()> reader) {
  auto& s = ReachabilityState::get();
  platform::MutexLock lock(s.mutex);
  s.routeReader = std::move(reader);
}

bool Reachability::isProbing() {
  auto& s = ReachabilityState::get();
  platform::MutexLock lock(s.mutex);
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
    if (!carriesTraffic(e)) continue;
    if (e.name.rfind("pdp_ip", 0) == 0) {
      cellular = true;
      continue;
    }
    return kReachabilityReachable;
  }
  return cellular ? (kReachabilityReachable | kReachabilityIsWWAN) : 0;
}

}  // namespace platform
