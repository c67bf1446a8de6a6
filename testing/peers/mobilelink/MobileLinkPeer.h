#pragma once
// The mobile link's loopback location service and link servers that calls sign in through: key exchange,
// logins, heartbeats, relay of packets between users, offline messages and the channels calls are given.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kivotest {

// The server's reading of the mobile link's little-endian fields (its own code, not the client's).
class MlReader {
 public:
  explicit MlReader(std::string bytes) : b_(std::move(bytes)) {}  // a copy: readers outlive temporaries
  bool i8(int8_t* v);
  bool i16(int16_t* v);
  bool i32(int32_t* v);
  bool bytes16(std::string* v);  // 16-bit length then bytes
  bool bytes32(std::string* v);
  size_t left() const { return b_.size() - at_; }

 private:
  std::string b_;
  size_t at_ = 0;
};

class MlWriter {
 public:
  MlWriter& i8(int8_t v);
  MlWriter& i16(int16_t v);
  MlWriter& i32(int32_t v);
  MlWriter& bytes16(const std::string& v);
  MlWriter& bytes32(const std::string& v);
  MlWriter& raw(const std::string& v) {
    out += v;
    return *this;
  }
  std::string out;
};

// One packet: 10-byte header (length, uri, result code) and the body.
std::string mlPacket(int32_t uri, const std::string& body, int16_t res = 200);

// What a server does with a client's key exchange on one port.
struct MlKeyExchange {
  enum class Action { Answer, Drop, Close };
  Action action = Action::Answer;
  int delayMs = 0;
  int16_t result = 200;
  // With splitAt inside the answer, it goes out in two writes: the first splitAt bytes, then the rest
  // splitDelayMs later (never when negative).
  size_t splitAt = 0;
  int splitDelayMs = 0;
};

// A call-signalling packet the server relayed (or held back) between two users.
struct MlForwarded {
  int32_t route = 0;  // the forwarding uri: to a user by name, or to the peer of a call by uid
  int32_t from = 0;
  int32_t to = 0;  // 0 when the name is unknown
  int32_t innerUri = 0;
  int32_t seq = 0;
  std::string payload;
  bool dropped = false;
};

// How the link server answers the channel requests of calls (channel, join, leave, media-server re-fetch).
enum class MlChannelService { Answer, Refuse, Silent };

// The ports of one media server or video proxy on 127.0.0.1 as the channel service hands it out.
struct MlProxyPorts {
  std::vector<uint16_t> tcp;
  std::vector<uint16_t> udp;
};

struct MlReceived {
  uint64_t conn = 0;
  uint16_t port = 0;
  bool linkd = false;
  int32_t uri = 0;
  std::string body;
};

// Loopback location service and link servers of the mobile link on 127.0.0.x, from the servers' side:
// framing, the RSA/RC4 key exchange (answered under uri 5380 with a fresh 16-byte key), the location
// login (token or saved cookie) answered with the link-server list, prepare-login and login, heartbeat
// answers, connection checks, kicks, sleep pings, the relay of forward-to-user packets by name or uid with
// the server's acknowledgement, and offline messages for users who are not logged in. For calls: the channel
// service (channels handed out from 7000 with one media-server assignment per requesting user, joins,
// leaves and media-server re-fetches) and the relay of forward-to-peer packets to the logged-in user of a
// uid; the callee's uid is written into a relayed invitation.
//
// One thread serves every listener and connection; tests read what it received through the accessors.
class MobileLinkPeer {
 public:
  MobileLinkPeer();
  ~MobileLinkPeer();
  MobileLinkPeer(const MobileLinkPeer&) = delete;
  MobileLinkPeer& operator=(const MobileLinkPeer&) = delete;

  // Listeners, added before start(); port 0 = ephemeral. Answers the bound port, 0 on failure.
  uint16_t addLbs(uint16_t port = 0, const std::string& address = "127.0.0.1");
  uint16_t addLinkd(uint16_t port = 0, const std::string& address = "127.0.0.1");
  bool start();
  void stop();
  // A restart of the servers: halt() closes every connection and listener as a stopped server does (clients
  // are refused), keeping the accounts, the cookies handed out and the offline messages, and holds each port
  // meanwhile (bound, not listening), so that no other socket takes it; restart() listens again on the same
  // addresses and ports and serves. false when a port could not be held.
  void halt();
  bool restart();

  // Accounts: a user id text and the token that logs it in (auth types 1 and 2). Uids are handed out
  // from 1000 in the order users are added.
  int32_t addUser(const std::string& name, const std::string& token);
  int32_t uidOf(const std::string& name) const;
  // The link servers a location login hands out: "a.b.c.d" and ports; default: every link-server listener.
  void setLinkdList(std::vector<std::pair<std::string, std::vector<uint16_t>>> list);
  void setKeyExchange(uint16_t port, MlKeyExchange plan, const std::string& address = "127.0.0.1");
  // Forget every cookie handed out (the next cookie login answers 22).
  void expireCookies();
  // Scripted answers of the link server.
  void setPrepareLoginResult(int16_t res);
  void setLoginAnswer(bool answer);  // false: logins get no answer
  void setLbsAnswer(bool answer);    // false: location logins get no answer
  void setSilent(bool silent);       // true: no heartbeat answers

  void setChannelService(MlChannelService mode);
  // The media server and video proxy of every channel (default: TCP and UDP 9100 and 9200, and 9101 and
  // 9201 for a re-fetch). Once set, a re-fetch hands out the same servers.
  void setProxyPorts(MlProxyPorts media, MlProxyPorts video);
  // Forwarded packets whose inner uri is in the set are recorded but not relayed (a lost message).
  void setDropInner(std::vector<int32_t> innerUris);
  std::vector<MlForwarded> forwarded() const;
  size_t countForwarded(int32_t innerUri, bool includingDropped = true) const;

  bool kick(int32_t uid);
  bool checkConn(int32_t uid);
  bool closeLinkd(int32_t uid);  // closes the user's link-server connection
  void closeAll();               // closes every connection
  bool isOnline(int32_t uid) const;
  size_t offlineCount(int32_t uid) const;

  std::vector<MlReceived> received() const;
  std::vector<MlReceived> receivedOfUri(int32_t uri) const;
  size_t countOfUri(int32_t uri) const { return receivedOfUri(uri).size(); }
  // Connections that completed their key exchange: "address:port" of the listener.
  std::vector<std::string> keyedListeners() const;
  // The location logins that arrived, in order: the user id text and the application id each carried.
  std::vector<std::pair<std::string, std::string>> lbsLogins() const;
  // The public keys clients offered, in arrival order.
  std::vector<std::string> offeredKeys() const;
  size_t openConnections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kivotest
