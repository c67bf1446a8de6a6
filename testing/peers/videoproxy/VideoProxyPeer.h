#pragma once
// A loopback video proxy on 127.0.0.1, written from the proxy's side. Clients check its UDP ports, log in
// (over TCP after the RSA/RC4 key exchange), ping; it relays video data packets and acknowledgements between
// the parties of a session, losing a seeded share of the data packets on their first relay, keeps the data
// packets it relayed in a resend cache and answers resend requests from it, writes into every relayed data
// packet the status byte (which of the eight packets before it the cache holds), relays peer pings and
// transmission envelopes, introduces punching parties to each other inside envelopes, sends each party the
// count of packets it relayed to it on request and records the loss reports the clients answer with.
//
// One thread serves every socket with its own real clock; the test's calls take the peer's lock. Checks,
// pings, envelopes, punching and the TCP key exchange are the shared server core's.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testing/peers/proxycore/ProxyServerCore.h"

namespace kivotest {

class VideoProxyPeer : public ProxyServerCore {
 public:
  using Received = ProxyServerCore::Received;
  // A loss report (the client's answer to a packet count).
  struct LossReport {
    uint32_t pkgNumDelta = 0, recvDelta = 0, stamp = 0, uid = 0;
  };

  VideoProxyPeer();
  ~VideoProxyPeer() override;

  // Binds udpPorts UDP ports and, when tcp, one TCP port, all ephemeral on 127.0.0.1.
  bool start(int udpPorts = 1, bool tcp = false);
  // The same on fixed ports (kivo-peers); no TCP port without tcpPort.
  bool startAt(const std::vector<uint16_t>& udpPorts, std::optional<uint16_t> tcpPort);
  void stop();

  // Result code of login answers (200 logs in); 0 answers nothing.
  void setLoginCode(uint16_t code);
  // Datagrams to and from this UDP port are ignored (the port looks dead).
  void setPortSilent(uint16_t port, bool silent);
  // Loses this share of the video data packets on their first relay (resends always pass), with a seed.
  void setLoss(double fraction, uint32_t seed);
  void setAnswerResends(bool on);
  // Everything the proxy sends leaves this many real milliseconds late (a slow path through the proxy).
  void setSendDelayMs(int ms);
  // Sends every logged-in party the count of data packets relayed to it (uri 860|2).
  void sendPacketCounts();
  // Raw bytes to the last address a UDP port of this peer heard a party from (hostile-input tests).
  void sendRaw(uint16_t serverPort, const std::string& bytes);

  int dropped() const;
  int resendsAnswered() const;
  int relayed() const;
  std::vector<LossReport> lossReports() const;
  size_t loggedInParties() const;

 private:
  struct Party;
  std::shared_ptr<ProxyParty> newParty() override REQUIRES(mutex_);
  bool udpOpen(size_t index) const override REQUIRES(mutex_);
  void onCompact(const std::shared_ptr<ProxyParty>& from, uint32_t type, const std::string& bytes) override
      REQUIRES(mutex_);
  void onRequest(const std::shared_ptr<ProxyParty>& from, uint32_t uri, const std::string& bytes,
                 const kivomobile::sox::Unpack& body) override REQUIRES(mutex_);
  void onIdle() override REQUIRES(mutex_);
  void sendTo(const ProxyParty& party, const std::string& bytes) override REQUIRES(mutex_);
  void onVideoData(Party& from, const std::string& bytes) REQUIRES(mutex_);
  void onResendRequest(const ProxyParty& from, const std::string& bytes) REQUIRES(mutex_);

  std::set<uint16_t> silent_ GUARDED_BY(mutex_);
  std::vector<LossReport> lossReports_ GUARDED_BY(mutex_);
  uint16_t loginCode_ GUARDED_BY(mutex_) = 200;
  bool answerResends_ GUARDED_BY(mutex_) = true;
  double loss_ GUARDED_BY(mutex_) = 0;
  std::mt19937 rng_ GUARDED_BY(mutex_) = std::mt19937(1);
  int dropped_ GUARDED_BY(mutex_) = 0;
  int resendsAnswered_ GUARDED_BY(mutex_) = 0;
  int relayed_ GUARDED_BY(mutex_) = 0;
  int sendDelayMs_ GUARDED_BY(mutex_) = 0;
  std::multimap<std::chrono::steady_clock::time_point, std::pair<std::shared_ptr<ProxyParty>, std::string>>
      delayed_ GUARDED_BY(mutex_);
};

}  // namespace kivotest
