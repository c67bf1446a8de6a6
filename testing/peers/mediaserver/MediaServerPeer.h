#pragma once
// The loopback media server the call audio engine talks to: logins, checks and pings, voice relayed between
// the parties of a session, resends and punching, the TCP variant, and the statistics clients report.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testing/peers/proxycore/ProxyServerCore.h"

namespace kivotest {

// A loopback media server of the call audio engine on 127.0.0.1, written from the server's side: it answers
// checks and pings (echoing the stamp), logs clients in (old-style or new-style answers with a chosen code,
// or not at all), takes leave messages and round-trip reports, relays voice between the parties of a
// session (extended voice 0x11702 becomes 0x11802, compact type 1 becomes 2, 4-frame voice 0xB302 becomes
// 0xB402 with a trailing word), routes resend requests to the speaker they name, relays transmission
// envelopes and peer pings, introduces punching parties to each other inside transmission envelopes (the
// address it saw first, then the address the request announced), and serves the TCP variant: the client's
// RSA key, a fresh RC4 session key enciphered to it, RC4 both ways. UDP can be blocked per test. It decodes
// and keeps the statistics reports and voice-packet loss answers the clients send, counts the voice packets
// it relays to each user and, when a test asks, tells a user that running count.
//
// One thread serves every socket; the test's calls take the peer's lock. Checks, pings, envelopes, punching
// and the TCP variant are the shared server core's.
class MediaServerPeer : public ProxyServerCore {
 public:
  enum class LoginAnswer { Old, New, None };
  enum class KeyExchange { Answer, Drop, Close };

  using Received = ProxyServerCore::Received;

  // One statistics report as decoded: the sender's uid, the item count it announced and the items.
  struct StatsReport {
    bool tcp = false;
    uint16_t fromPort = 0;
    size_t length = 0;
    uint32_t uid = 0;
    uint32_t count = 0;
    std::vector<std::pair<uint16_t, uint32_t>> items;
    bool has(uint16_t key) const;
    // The value of the item with this key (0 when absent).
    uint32_t operator[](uint16_t key) const;
  };
  // A client's answer to a voice-packet count.
  struct VoiceLoss {
    uint32_t svrSent = 0;
    uint32_t clientRecv = 0;
    uint32_t timestamp = 0;
    uint32_t uid = 0;
  };

  MediaServerPeer();
  ~MediaServerPeer() override;

  // Binds udpPorts UDP ports and, when tcp, one TCP port, all ephemeral.
  bool start(int udpPorts = 1, bool tcp = true);
  // The same on fixed ports (kivo-peers); no TCP port without tcpPort.
  bool startAt(const std::vector<uint16_t>& udpPorts, std::optional<uint16_t> tcpPort);
  void stop();

  void setUdpBlocked(bool blocked);
  void setLoginAnswer(LoginAnswer answer, uint16_t code = 0);
  // Loses every nth extended voice packet on its first relay (0: none); the same packet sent again (a
  // resend, its resent bit aside) goes through. dropped() counts the packets lost so.
  void setVoiceDropEvery(int n);
  int dropped() const;
  // When off, resend requests are counted but not routed to the speaker.
  void setAnswerResends(bool on);
  void setKeyExchange(KeyExchange action);
  // Closes every TCP connection.
  void closeTcpConnections();

  std::vector<StatsReport> statsReports() const;
  std::vector<VoiceLoss> voiceLosses() const;
  // Voice packets relayed to the user so far.
  int voiceSentTo(uint32_t uid) const;
  // Tells every logged-in party of the user how many voice packets were relayed to it; false when none.
  bool sendVoicePkgNum(uint32_t uid);
  // Sends raw bytes to the last client seen on a UDP port of this peer (for hostile-input tests).
  void sendRawUdp(uint16_t serverPort, uint16_t clientPort, const std::string& bytes);
  // Sends raw bytes, ciphered like the rest of the stream, on the TCP connections the user is logged in on
  // (for hostile-input tests).
  void sendRawTcp(uint32_t uid, const std::string& bytes);

 private:
  bool udpOpen(size_t index) const override REQUIRES(mutex_);
  void onCompact(const std::shared_ptr<ProxyParty>& from, uint32_t type, const std::string& bytes) override
      REQUIRES(mutex_);
  void onRequest(const std::shared_ptr<ProxyParty>& from, uint32_t uri, const std::string& bytes,
                 const kivomobile::sox::Unpack& body) override REQUIRES(mutex_);
  KeyAction keyAction() const override REQUIRES(mutex_);
  // Relays voice, counting it for each party it goes to.
  void relayVoice(const ProxyParty& from, const std::string& bytes) REQUIRES(mutex_);
  // True when this first-time voice packet is to be lost.
  bool dropVoice(const std::string& bytes, bool compact) REQUIRES(mutex_);

  std::vector<StatsReport> statsReports_ GUARDED_BY(mutex_);
  std::vector<VoiceLoss> voiceLosses_ GUARDED_BY(mutex_);
  std::map<uint32_t, int> voiceSentTo_ GUARDED_BY(mutex_);
  bool udpBlocked_ GUARDED_BY(mutex_) = false;
  LoginAnswer loginAnswer_ GUARDED_BY(mutex_) = LoginAnswer::New;
  uint16_t loginCode_ GUARDED_BY(mutex_) = 0;
  int dropEvery_ GUARDED_BY(mutex_) = 0;
  bool routeResends_ GUARDED_BY(mutex_) = true;
  int voiceSeen_ GUARDED_BY(mutex_) = 0;
  int dropped_ GUARDED_BY(mutex_) = 0;
  std::set<std::string> droppedPackets_ GUARDED_BY(mutex_);
  KeyExchange keyExchange_ GUARDED_BY(mutex_) = KeyExchange::Answer;
};

}  // namespace kivotest
