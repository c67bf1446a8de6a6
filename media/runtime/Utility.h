#pragma once
// What the call engines ask of the device (network kind, process load, own address) and dotted text for IPv4
// addresses. Each probe is one platform query with no state of its own.
#include <atomic>
#include <cstdint>
#include <string>

namespace kivomobile::utility {

// Network kinds as the engines report them.
inline constexpr int kNetworkWifi = 1;  // Wi-Fi, or another network reached without the cellular radio
inline constexpr int kNetworkCellular = 6;
inline constexpr int kNetworkNone = 5;  // no network, or the probe could not tell

// This client's and the call peer's network kinds, read by the engines' statistics; 5 at start-up.
extern std::atomic<int> ownNetworkType;
extern std::atomic<int> peerNetworkType;

// The kind of network the device is on, from the reachability of any address (0.0.0.0).
int getNetworkType();
// CPU use of all threads of the process in percent (above 100 with several busy cores).
int getCpuUsage();
// Resident memory of the process in KB; 0 when it cannot be read.
int getMemoryUsage();
// Sets both remembered network kinds back to 5; answers 5.
int resetNetworkTypes();
// IPv4 address (network byte order) of the Wi-Fi interface "en0", else of the cellular "pdp_ip0", else 0.
uint32_t getIPAddress();
// Dotted text of an address in network byte order, in a buffer of the calling thread (overwritten by the
// thread's next call).
const char* ip2str(uint32_t ip);
// The same as a new string.
std::string addr_ntoa(uint32_t ip);

}  // namespace kivomobile::utility
