#pragma once
// The tables of the device's IPv4 interfaces that are up (name, dotted address, address), collected by the
// login helpers for the LAN address the change-password screen sends.
#include <cstdint>
#include <string>

// Process-wide tables of the device's IPv4 interfaces that are up, in the order the system lists them:
// entry i holds the interface's name (cut at its first ":"), its address as dotted text and the address
// itself in network byte order. At most kMaxLocalAddresses entries. Not guarded: the login code collects
// once, on one thread.
inline constexpr int kMaxLocalAddresses = 32;

void ClearLocalAddressTables();
// Empties the tables, then records each interface that is up with its first IPv4 address. When the
// interfaces cannot be listed, writes "ioctl error" to standard error and leaves the tables empty.
void CollectLocalIPv4Addresses();

int LocalAddressCount();
// Entry i of each table; empty text or 0 outside 0 .. count - 1.
std::string LocalInterfaceName(int index);
std::string LocalAddressText(int index);
uint32_t LocalIPv4Address(int index);
