/*
 * Checks the device-wide network state through the calls that change it and the callbacks that
 * report it, then the parser behind the default route. Callback tests change the state, run the
 * main loop until it is idle and compare the flags a scheduled target collected, since nothing is
 * delivered inside the changing call. Interface lists and routes are injected, so a hand-over can
 * be played without touching the machine. Routing dumps are built in netlink's byte layout and fed
 * straight to the parser.
 */
#include "platform/device/Reachability.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/core/Singletons.h"
#include "platform/foundation/Configuration.h"
#include "testing/fixture/KivoTest.h"

namespace platform {
namespace {

class ReachabilityTest : public kivotest::KivoTest {
 protected:
  // The callback keeps the raw pointer seen, so the vector must outlive the target; the tests
  // declare it first and it is destroyed last.
  std::shared_ptr<Reachability> watched(std::vector<uint32_t>* seen) {
    auto r = Reachability::createWithName("www.example.com");
    EXPECT_TRUE(r->setCallback([seen](Reachability&, uint32_t flags) { seen->push_back(flags); }));
    EXPECT_TRUE(r->scheduleWithMainQueue());
    return r;
  }
};

TEST_F(ReachabilityTest, WifiByDefault) {
  auto r = Reachability::createWithName("www.example.com");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->target(), "www.example.com");
  uint32_t flags = 0xffff;
  ASSERT_TRUE(r->getFlags(&flags));
  EXPECT_EQ(flags, kReachabilityReachable);
  EXPECT_FALSE(r->getFlags(nullptr));
}

TEST_F(ReachabilityTest, RefusesEmptyNamesAndNonNumericAddresses) {
  EXPECT_EQ(Reachability::createWithName(""), nullptr);
  EXPECT_NE(Reachability::createWithAddress("0.0.0.0"), nullptr);
  EXPECT_NE(Reachability::createWithAddress("::1"), nullptr);
  EXPECT_EQ(Reachability::createWithAddress("localhost"), nullptr);
}

TEST_F(ReachabilityTest, ChangesReachScheduledTargetsOncePerChangeOnALaterTurn) {
  std::vector<uint32_t> seen, other;
  auto r = watched(&seen);
  auto quiet = Reachability::createWithName("quiet.example.com");
  quiet->setCallback([&](Reachability&, uint32_t f) { other.push_back(f); });  // never scheduled

  Reachability::setNetwork(Reachability::Network::Cellular);
  EXPECT_TRUE(seen.empty());  // not inside the call
  runUntilIdle();
  EXPECT_EQ(seen, std::vector<uint32_t>{kReachabilityReachable | kReachabilityIsWWAN});
  uint32_t flags = 0;
  quiet->getFlags(&flags);
  EXPECT_EQ(flags, kReachabilityReachable | kReachabilityIsWWAN);

  // The repeated Cellular is dropped, while the two real changes made before the loop runs are
  // each delivered with their own flags: seen ends as 0x40002, 0x20002, 0, not just the last
  // state.
  Reachability::setNetwork(Reachability::Network::Cellular);  // no change
  Reachability::setNetworkFlags(kReachabilityReachable | kReachabilityIsDirect);
  Reachability::setNetwork(Reachability::Network::None);
  runUntilIdle();
  EXPECT_EQ(seen, (std::vector<uint32_t>{kReachabilityReachable | kReachabilityIsWWAN,
                                         kReachabilityReachable | kReachabilityIsDirect, 0u}));
  EXPECT_TRUE(other.empty());

  r->unschedule();
  Reachability::setNetwork(Reachability::Network::Wifi);
  runUntilIdle();
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ReachabilityTest, DroppedTargetHearsNothing) {
  std::vector<uint32_t> seen;
  auto r = watched(&seen);
  Reachability::setNetwork(Reachability::Network::None);
  // Drops the only owning pointer while the news of None is still pending; the later turn must
  // neither keep the target alive nor call it.
  r.reset();
  runUntilIdle();
  EXPECT_TRUE(seen.empty());
}

TEST_F(ReachabilityTest, ConfigurationChoosesTheNetwork) {
  struct Case {
    const char* network;
    uint32_t flags;
  };
  for (const Case& c : {Case{"cellular", kReachabilityReachable | kReachabilityIsWWAN}, Case{"none", 0u},
                        Case{"wifi", kReachabilityReachable}, Case{"carrier pigeon", kReachabilityReachable}}) {
    // Starts each case from fresh singletons, so the flags come from this case's section and not
    // from a state the previous one left. An unknown word such as carrier pigeon leaves the Wi-Fi
    // default.
    Singletons::resetAll();
    Configuration::sharedObject().setRoot(
        *Value::fromJson(std::string(R"({"device": {"network": ")") + c.network + "\"}}"));
    EXPECT_EQ(Reachability::networkFlags(), c.flags) << c.network;
  }
}

InterfaceAddress iface(const std::string& name, unsigned flags, InterfaceAddress::Family family, Bytes address) {
  InterfaceAddress e;
  e.name = e.systemName = name;
  e.flags = flags;
  e.family = family;
  e.address = std::move(address);
  return e;
}

TEST(ReachabilityFlags, FollowTheInterfacesThatAreUp) {
  using F = InterfaceAddress::Family;
  const unsigned up = IFF_UP | IFF_RUNNING;
  auto lo = iface("lo0", up | IFF_LOOPBACK, F::IPv4, {127, 0, 0, 1});
  auto wifi = iface("en0", up, F::IPv4, {192, 168, 1, 20});
  auto wifiDown = iface("en0", 0, F::IPv4, {192, 168, 1, 20});
  auto cell = iface("pdp_ip0", up, F::IPv4, {10, 20, 30, 40});
  auto hw = iface("en0", up, F::Link, {2, 0, 0, 0, 0, 1});
  Bytes linkLocal(16, 0);
  linkLocal[0] = 0xfe;
  linkLocal[1] = 0x80;
  Bytes global(16, 0);
  global[0] = 0x20;
  global[1] = 0x01;
  const uint32_t kWifi = kReachabilityReachable;
  const uint32_t kCell = kReachabilityReachable | kReachabilityIsWWAN;
  struct Case {
    std::vector<InterfaceAddress> list;
    uint32_t flags;
  };
  // Loopback, a link-layer entry, an interface that is not up and a link-local fe80:: address each
  // leave the flags at 0. With both networks up Wi-Fi wins even though the cellular entry comes
  // first.
  const Case cases[] = {
      {{}, 0},
      {{lo}, 0},
      {{lo, hw}, 0},
      {{lo, wifiDown}, 0},
      {{lo, wifi}, kWifi},
      {{lo, cell}, kCell},
      {{cell, wifi}, kWifi},
      {{iface("en0", up, F::IPv6, linkLocal)}, 0},
      {{iface("en0", up, F::IPv6, global)}, kWifi},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Reachability::flagsForInterfaces(cases[i].list), cases[i].flags) << "case " << i;
}

TEST_F(ReachabilityTest, ProbingReadsTheInterfaces) {
  using F = InterfaceAddress::Family;
  // IFF_UP without IFF_RUNNING is enough here. The list must be in place before setProbing(true),
  // which reads it at once: networkFlags already shows cellular while the callback still waits for
  // the loop.
  InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{
      iface("lo0", IFF_UP | IFF_LOOPBACK, F::IPv4, {127, 0, 0, 1}), iface("pdp_ip0", IFF_UP, F::IPv4, {10, 0, 0, 9})});
  std::vector<uint32_t> seen;
  auto r = watched(&seen);
  Reachability::setProbing(true);
  EXPECT_TRUE(Reachability::isProbing());
  EXPECT_EQ(Reachability::networkFlags(), kReachabilityReachable | kReachabilityIsWWAN);
  runUntilIdle();
  EXPECT_EQ(seen, std::vector<uint32_t>{kReachabilityReachable | kReachabilityIsWWAN});
  Reachability::setProbing(false);
  EXPECT_FALSE(Reachability::isProbing());

  // This machine, as it is.
  InterfaceAddresses::setOverride(std::nullopt);
  Reachability::setProbing(true);
  EXPECT_EQ(Reachability::networkFlags(), Reachability::flagsForInterfaces(*InterfaceAddresses::list()));
}

// A route message as the kernel's routing-table dump carries it.
Bytes routeMessage(uint8_t family, uint8_t dstLen, uint8_t table, std::vector<std::pair<uint16_t, Bytes>> attrs,
                   uint16_t type = RTM_NEWROUTE) {
  // Lays out the netlink header, the rtmsg, then the attributes, each padded to 4 bytes.
  // kV4Default comes to 16 + 12 + 3 * 8 = 52 bytes.
  rtmsg rt{};
  rt.rtm_family = family;
  rt.rtm_dst_len = dstLen;
  rt.rtm_table = table;
  rt.rtm_type = RTN_UNICAST;
  size_t size = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof rt);
  // RTA_SPACE includes the padding after a value, and the write position below advances by the
  // same amount; the sum and the writes have to stay in step or the copies run past the buffer.
  for (auto& attr : attrs) size += RTA_SPACE(attr.second.size());
  Bytes message(size, 0);
  nlmsghdr h{};
  h.nlmsg_len = static_cast<uint32_t>(size);
  h.nlmsg_type = type;
  std::memcpy(message.data(), &h, sizeof h);
  std::memcpy(message.data() + NLMSG_HDRLEN, &rt, sizeof rt);
  size_t at = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof rt);
  for (auto& [kind, value] : attrs) {
    // The stored length covers header and value but not the padding: 8 for a 4-byte value, 20 for
    // an IPv6 gateway.
    rtattr a{static_cast<unsigned short>(RTA_LENGTH(value.size())), kind};
    std::memcpy(message.data() + at, &a, sizeof a);
    if (!value.empty()) std::memcpy(message.data() + at + RTA_LENGTH(0), value.data(), value.size());
    at += RTA_SPACE(value.size());
  }
  return message;
}

// Host byte order, as netlink carries integers such as the interface index and the metric;
// gateways stay in network order.
Bytes u32(uint32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// interfaceName stays empty, and == compares every field, so a parsed route equals this one only
// if the parser leaves the name empty too.
Reachability::DefaultRoute route(int family, Bytes gateway, int index, uint32_t metric) {
  Reachability::DefaultRoute r;
  r.family = family;
  r.gateway = std::move(gateway);
  r.interfaceIndex = index;
  r.metric = metric;
  return r;
}

// These constants are initialised in the order they stand, so the gateways have to come before the
// messages built from them.
const Bytes kGateway4 = {192, 168, 1, 1};
const Bytes kGateway6 = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const Bytes kV4Default = routeMessage(AF_INET, 0, RT_TABLE_MAIN,
                                      {{RTA_GATEWAY, kGateway4}, {RTA_OIF, u32(2)}, {RTA_PRIORITY, u32(600)}});
const Bytes kV4Preferred = routeMessage(AF_INET, 0, RT_TABLE_MAIN,
                                        {{RTA_GATEWAY, Bytes{10, 0, 0, 1}}, {RTA_OIF, u32(3)}, {RTA_PRIORITY, u32(100)}});
// Without a priority attribute the metric reads as 0. IPv4 at metric 600 still comes before this
// route, since the family is compared before the metric.
const Bytes kV6Default = routeMessage(AF_INET6, 0, RT_TABLE_MAIN, {{RTA_GATEWAY, kGateway6}, {RTA_OIF, u32(2)}});
const Bytes kSubnet = routeMessage(AF_INET, 24, RT_TABLE_MAIN, {{RTA_DST, Bytes{192, 168, 1, 0}}, {RTA_OIF, u32(2)}});
const Bytes kOtherTable = routeMessage(AF_INET, 0, RT_TABLE_LOCAL, {{RTA_GATEWAY, Bytes{10, 9, 9, 9}}, {RTA_OIF, u32(4)}});
// A table number above 255 travels in an attribute only.
const Bytes kLargeTable =
    routeMessage(AF_INET, 0, RT_TABLE_COMPAT, {{RTA_TABLE, u32(1000)}, {RTA_GATEWAY, Bytes{10, 8, 8, 8}}});
const Bytes kDone = [] {
  nlmsghdr h{};
  h.nlmsg_len = NLMSG_LENGTH(4);
  h.nlmsg_type = NLMSG_DONE;
  Bytes b(NLMSG_LENGTH(4), 0);
  std::memcpy(b.data(), &h, sizeof h);
  return b;
}();

std::optional<Reachability::DefaultRoute> parse(const Bytes& b) {
  return Reachability::defaultRouteFromMessages(b.data(), b.size());
}

TEST(ReachabilityRoutes, DefaultRouteOfTheMainTable) {
  struct Case {
    Bytes dump;
    std::optional<Reachability::DefaultRoute> expected;
  };
  const auto v4 = route(AF_INET, kGateway4, 2, 600);
  // Case 2 holds three routes that are passed over for different reasons: a /24 destination, the
  // local table, and table 1000.
  const Case cases[] = {
      {{}, std::nullopt},
      {kDone, std::nullopt},
      {concat({kSubnet, kOtherTable, kLargeTable, kDone}), std::nullopt},
      {concat({kSubnet, kV4Default, kDone}), v4},
      {concat({kV6Default, kV4Default}), v4},  // IPv4 first
      {kV6Default, route(AF_INET6, kGateway6, 2, 0)},
      {concat({kV4Default, kV4Preferred}), route(AF_INET, {10, 0, 0, 1}, 3, 100)},  // the lowest metric
      {concat({kV4Default, kDone, kV4Preferred}), v4},  // nothing after the end of the dump
      {concat({routeMessage(AF_INET, 0, RT_TABLE_MAIN, {{RTA_OIF, u32(7)}}, RTM_DELROUTE), kDone}), std::nullopt},
      {routeMessage(AF_INET, 0, RT_TABLE_MAIN, {{RTA_OIF, u32(7)}}), route(AF_INET, {}, 7, 0)},  // point to point
      // A gateway of the wrong size is not taken for one.
      {routeMessage(AF_INET, 0, RT_TABLE_MAIN, {{RTA_GATEWAY, kGateway6}, {RTA_OIF, u32(5)}}), route(AF_INET, {}, 5, 0)},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(parse(cases[i].dump), cases[i].expected) << "case " << i;
}

TEST(ReachabilityRoutes, TruncatedMalformedAndRandomDumpsAreSafe) {
  const Bytes dump = concat({kSubnet, kV6Default, kV4Default, kDone});
  // Every prefix: a route is found only once its whole message is there.
  const size_t v4End = kSubnet.size() + kV6Default.size() + kV4Default.size();
  // With messages of 44, 56 and 52 bytes, prefixes up to 99 bytes give nothing, 100 to 151 give
  // the IPv6 route, and from 152 the IPv4 route replaces it. A dump cut before its end marker
  // still yields its route.
  for (size_t n = 0; n <= dump.size(); ++n) {
    Bytes prefix(dump.begin(), dump.begin() + n);
    auto got = parse(prefix);
    if (n >= v4End)
      EXPECT_EQ(got, route(AF_INET, kGateway4, 2, 600)) << n;
    else if (n >= kSubnet.size() + kV6Default.size())
      EXPECT_EQ(got, route(AF_INET6, kGateway6, 2, 0)) << n;
    else
      EXPECT_EQ(got, std::nullopt) << n;
  }
  EXPECT_EQ(Reachability::defaultRouteFromMessages(nullptr, 100), std::nullopt);

  // A message longer than the dump, an attribute longer than its message, an attribute of length zero.
  Bytes tooLong = kV4Default;
  // The length field opens the header; on a little-endian machine it now reads 65535, far beyond
  // the 52 bytes there are, so the message yields no route.
  tooLong[0] = 0xff;
  tooLong[1] = 0xff;
  EXPECT_EQ(parse(tooLong), std::nullopt);
  Bytes attrTooLong = kV4Default;
  const size_t firstAttr = NLMSG_LENGTH(sizeof(rtmsg));
  // Makes the first attribute claim at least 255 bytes where 24 remain. The route itself still
  // counts, but gateway, index and metric keep their defaults.
  attrTooLong[firstAttr] = 0xff;
  EXPECT_EQ(parse(attrTooLong), route(AF_INET, {}, 0, 0));  // the attributes end there
  Bytes attrZero = kV4Default;
  // A zero length would never move the reader forward, so it has to end the attributes too.
  attrZero[firstAttr] = 0;
  attrZero[firstAttr + 1] = 0;
  EXPECT_EQ(parse(attrZero), route(AF_INET, {}, 0, 0));

  // The fixed seed repeats the same inputs on every run. Even rounds are pure noise of 0 to 199
  // bytes; odd rounds keep the real dump and redraw about one byte in 16, so much of its structure
  // survives. Results are not compared; the calls only have to return.
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    Bytes b = i % 2 ? dump : Bytes(rng() % 200);
    for (auto& byte : b)
      if (i % 2 == 0 || rng() % 16 == 0) byte = static_cast<uint8_t>(rng());
    parse(b);
  }
}

// What the kernel's own table text says about the IPv4 default route.
std::optional<std::string> defaultInterfaceOfThisMachine() {
  std::ifstream table("/proc/net/route");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags, refs, use, metric, mask;
    fields >> name >> destination >> gateway >> flags >> refs >> use >> metric >> mask;
    if (destination == "00000000" && mask == "00000000") return name;
  }
  return std::nullopt;
}

TEST(ReachabilityRoutes, ThisMachinesDefaultRoute) {
  auto expected = defaultInterfaceOfThisMachine();
  auto got = Reachability::readDefaultRoute();
  if (!expected) GTEST_SKIP() << "this machine has no IPv4 default route";
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->family, AF_INET);
  EXPECT_EQ(got->interfaceName, *expected);
}

// A hand-over keeps the flags but moves the route or the address: scheduled targets hear the flags again.
TEST_F(ReachabilityTest, ProbingTellsOfANewRouteOrAddressWithTheSameFlags) {
  using F = InterfaceAddress::Family;
  const unsigned up = IFF_UP | IFF_RUNNING;
  auto interfaces = [&](Bytes wifiAddress) {
    return std::vector<InterfaceAddress>{iface("lo0", up | IFF_LOOPBACK, F::IPv4, {127, 0, 0, 1}),
                                         iface("en0", up, F::IPv4, std::move(wifiAddress)),
                                         iface("en1", up, F::IPv4, {10, 1, 0, 5})};
  };
  auto defaultVia = [](std::string name, Bytes gateway) {
    Reachability::DefaultRoute r = route(AF_INET, std::move(gateway), 2, 0);
    r.interfaceName = std::move(name);
    return r;
  };
  InterfaceAddresses::setOverride(interfaces({192, 168, 1, 20}));
  std::optional<Reachability::DefaultRoute> current = defaultVia("en0", kGateway4);
  // Captures current by reference, so a step moves the route by assigning it and the next
  // networkChanged reads the new value.
  Reachability::setDefaultRouteReader([&] { return current; });
  std::vector<uint32_t> seen;
  auto r = watched(&seen);

  Reachability::networkChanged();  // not probing: nothing is read
  // The first read is the starting point that later reads are compared with, so the list and the
  // reader are set up before it.
  Reachability::setProbing(true);
  runUntilIdle();
  EXPECT_TRUE(seen.empty());  // the flags stayed those of Wi-Fi

  struct Step {
    const char* what;
    std::function<void()> change;
    size_t heard;  // callbacks so far
  };
  const Step steps[] = {
      {"nothing changed", [] {}, 0},
      {"new address of the route's interface",
       [&] { InterfaceAddresses::setOverride(interfaces({192, 168, 7, 33})); }, 1},
      {"new address of another interface",
       [&] {
         auto list = interfaces({192, 168, 7, 33});
         list[2].address = {10, 1, 0, 6};
         InterfaceAddresses::setOverride(list);
       },
       1},
      {"new gateway", [&] { current = defaultVia("en0", {192, 168, 7, 1}); }, 2},
      {"route through the other interface", [&] { current = defaultVia("en1", {10, 1, 0, 1}); }, 3},
      {"no route any more", [&] { current = std::nullopt; }, 4},
  };
  for (const Step& step : steps) {
    step.change();
    Reachability::networkChanged();
    runUntilIdle();
    ASSERT_EQ(seen.size(), step.heard) << step.what;
    for (uint32_t flags : seen) EXPECT_EQ(flags, kReachabilityReachable) << step.what;
  }

  Reachability::setProbing(false);
  // Differs from the last route read, which was none, so a callback would come if probing still
  // ran.
  current = defaultVia("en0", kGateway4);
  Reachability::networkChanged();
  runUntilIdle();
  EXPECT_EQ(seen.size(), 4u);  // no longer probing
}

}  // namespace
}  // namespace platform
