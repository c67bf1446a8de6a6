/*
 * Opens a TCP and a UDP socket per app id, logs in on both, and collects whatever the proxy sends
 * back. Nothing is read in the background: bytes leave the sockets only while waitUri or drain
 * runs pump, which cuts them into whole packets and appends these to the link's kept list. Both
 * calls take packets out of that list, so a packet is handed out once. login has to come first,
 * since the other calls find no link for an unknown app id and return false or an empty result.
 */
#include "testing/peers/mediaproxy/ChannelTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "media/protocol/MediaProxyLink.h"
#include "media/protocol/VideoProxyLink.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"

namespace kivotest {
namespace {

// Reads four bytes at `at`, lowest first; the caller must have checked that they exist. The
// uint8_t casts stop a signed char of 0x80 or more from spreading its sign into the higher bytes.
uint32_t le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

// ip is already in network order and is stored as it is, while port is in host order. For a
// datagram socket, connect only fixes the peer, which lets both kinds use plain send and recv.
int connectTo(int type, uint32_t ip, uint16_t port) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = ip;
  a.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  if (type == SOCK_STREAM) {
    int one = 1;
    // Small packets go out at once instead of waiting to be merged with later ones.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

bool sendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // A TCP send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
    // closed by the peer into a false result instead of a SIGPIPE that would end the test process.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

}  // namespace

uint32_t packetUri(const std::string& packet) {
  if (packet.size() < 4) return 0;
  // With the top bit set, the first word holds both length and uri: 0x80000142 gives uri 2 here
  // and length 0x14 = 20 in pump. Otherwise the first word is the length and the second the uri.
  if (le32(packet, 0) & 0x80000000u) return le32(packet, 0) & 0xF;
  return packet.size() >= 8 ? le32(packet, 4) : 0;
}

ChannelTestClient::~ChannelTestClient() {
  for (auto& [app, link] : links_) {
    if (link.tcp >= 0) close(link.tcp);
    if (link.udp >= 0) close(link.udp);
  }
}

bool ChannelTestClient::login(uint32_t appId, uint32_t ip, uint16_t tcpPort, uint16_t udpPort, uint32_t sid,
                              uint32_t subSid) {
  Link& link = links_[appId];
  link.tcp = connectTo(SOCK_STREAM, ip, tcpPort);
  link.udp = connectTo(SOCK_DGRAM, ip, udpPort);
  // A half-opened pair stays in links_, where the destructor closes the socket that did open.
  if (link.tcp < 0 || link.udp < 0) return false;
  std::string packet;
  if (appId == 0) {
    protocol::session::PLoginMediaProxy2 login;
    login.uid = uid_;
    login.sid = sid;
    login.cookie = "cookie";
    login.joinedTime = 1;
    login.clientVersion = "1.0";
    packet = recordPacket(MakeUri(889), login);
  } else {
    protocol::session::PLoginVideoProxy3 login;
    login.uid = uid_;
    // The shift binds tighter than the or: subSid 5 and app id 10 give 0x50000000A.
    login.userGroupId = uint64_t(subSid) << 32 | appId;
    login.cookie = "cookie";
    login.joinedTime = 1;
    login.localIps = {ip};
    login.localPort = 1;
    login.sid = sid;
    packet = recordPacket(MakeUri(10423), login);
  }
  return sendAll(link.tcp, packet) && sendAll(link.udp, packet);
}

bool ChannelTestClient::sendTcp(uint32_t appId, const std::string& packet) {
  auto it = links_.find(appId);
  return it != links_.end() && sendAll(it->second.tcp, packet);
}

bool ChannelTestClient::sendUdp(uint32_t appId, const std::string& packet) {
  auto it = links_.find(appId);
  // A datagram goes out whole or not at all, so one send is enough here.
  return it != links_.end() && ::send(it->second.udp, packet.data(), packet.size(), 0) == ssize_t(packet.size());
}

void ChannelTestClient::pump(Link& link, int timeoutMs) {
  pollfd fds[2] = {{link.tcp, POLLIN, 0}, {link.udp, POLLIN, 0}};
  if (poll(fds, 2, timeoutMs) <= 0) return;
  char buffer[65536];
  if (fds[1].revents & POLLIN) {
    // Each recv returns one datagram, kept as one packet; the loop ends when the socket has
    // nothing more to give.
    while (true) {
      const ssize_t n = ::recv(link.udp, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      link.kept.emplace_back(buffer, size_t(n));
    }
  }
  if (fds[0].revents & POLLIN) {
    const ssize_t n = ::recv(link.tcp, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) link.tcpBytes.append(buffer, size_t(n));
    // TCP has no packet borders, so the length in the first word, which counts the header too,
    // finds them. With 30 bytes buffered and packets of 20 and 16, the first is cut off and the
    // other 10 bytes stay in tcpBytes until a later pump brings the rest.
    while (link.tcpBytes.size() >= 4) {
      const uint32_t word = le32(link.tcpBytes, 0);
      const uint32_t length = (word & 0x80000000u) ? (word >> 4) & 0xFFF : word;
      if (length < 4 || link.tcpBytes.size() < length) break;
      link.kept.push_back(link.tcpBytes.substr(0, length));
      link.tcpBytes.erase(0, length);
    }
  }
}

std::optional<std::string> ChannelTestClient::waitUri(uint32_t appId, uint32_t uri, int timeoutMs) {
  auto it = links_.find(appId);
  if (it == links_.end()) return std::nullopt;
  Link& link = it->second;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    // Kept packets are searched before the time is checked, so one that has already been read is
    // found even with a timeout of 0.
    for (size_t i = 0; i < link.kept.size(); ++i) {
      if (packetUri(link.kept[i]) != uri) continue;
      std::string found = std::move(link.kept[i]);
      link.kept.erase(link.kept.begin() + long(i));
      return found;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    // Any packet ends the poll, also one of another uri, so each round waits only for the time
    // still left.
    pump(link, int(left.count()));
  }
}

std::vector<std::string> ChannelTestClient::drain(uint32_t appId, int settleMs) {
  auto it = links_.find(appId);
  if (it == links_.end()) return {};
  Link& link = it->second;
  // settleMs limits the wait for the first data; pump returns after one round of reading. An
  // incomplete TCP packet stays behind in tcpBytes.
  pump(link, settleMs);
  std::vector<std::string> out = std::move(link.kept);
  link.kept.clear();
  return out;
}

}  // namespace kivotest
