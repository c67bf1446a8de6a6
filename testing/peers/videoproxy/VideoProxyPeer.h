#pragma once
// A loopback video proxy on 127.0.0.1, written from the proxy's side. Clients check its UDP ports, log in
// (over TCP after the RSA/RC4 key exchange), ping; it relays video data packets and acknowledgements between
// the parties of a session, losing a seeded share of the data packets on their first relay, keeps the data
// packets it relayed in a resend cache and answers resend requests from it, writes into every relayed data
// packet the status byte (which of the eight packets before it the cache holds), relays peer pings and
// transmission envelopes, introduces punching parties to each other inside envelopes, sends each party the
// count of packets it relayed to it on request and records the loss reports the clients answer with.
//
// One thread serves every socket with its own real clock; the test's calls take the peer's lock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kivotest {

class VideoProxyPeer {
 public:
  struct Received {
    bool tcp = false;
    uint16_t serverPort = 0;
    uint16_t fromPort = 0;
    uint32_t uri = 0;  // the compact type for compact packets
    std::string bytes;
  };
  // A loss report (the client's answer to a packet count).
  struct LossReport {
    uint32_t pkgNumDelta = 0, recvDelta = 0, stamp = 0, uid = 0;
  };

  VideoProxyPeer();
  ~VideoProxyPeer();
  VideoProxyPeer(const VideoProxyPeer&) = delete;
  VideoProxyPeer& operator=(const VideoProxyPeer&) = delete;

  // Binds udpPorts UDP ports and, when tcp, one TCP port, all ephemeral on 127.0.0.1.
  bool start(int udpPorts = 1, bool tcp = false);
  void stop();
  static uint32_t loopbackIp();  // network byte order
  std::vector<uint16_t> udpPorts() const;
  uint16_t tcpPort() const;

  // Result code of login answers (200 logs in); 0 answers nothing.
  void setLoginCode(uint16_t code);
  void setAnswerPings(bool on);
  void setAnswerChecks(bool on);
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

  std::vector<Received> received() const;
  int count(uint32_t uri) const;
  int dropped() const;
  int resendsAnswered() const;
  int relayed() const;
  std::vector<LossReport> lossReports() const;
  size_t loggedInParties() const;

 private:
  struct Party;
  struct Tcp;
  void loop();
  void onDatagram(int index, const std::string& bytes, uint32_t fromIp, uint16_t fromPort);
  void onPacket(const std::shared_ptr<Party>& from, const std::string& bytes);
  void onVideoData(const std::shared_ptr<Party>& from, const std::string& bytes);
  void onResendRequest(const std::shared_ptr<Party>& from, const std::string& bytes);
  void punchIntroduce(const std::string& bytes, uint32_t fromIp, uint16_t fromPort);
  void sendTo(const Party& party, const std::string& bytes);
  void sendNow(const Party& party, const std::string& bytes);
  void sendDue();
  void relay(const Party& from, const std::string& bytes);
  void onTcpReadable(Tcp& conn);

  mutable std::mutex mutex_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::vector<int> udpFds_;
  std::vector<uint16_t> udpPorts_;
  std::set<uint16_t> silent_;
  int listenFd_ = -1;
  uint16_t tcpPort_ = 0;
  std::vector<std::unique_ptr<Tcp>> tcps_;
  std::vector<std::shared_ptr<Party>> parties_;
  std::vector<Received> received_;
  std::vector<LossReport> lossReports_;
  uint16_t loginCode_ = 200;
  bool answerPings_ = true;
  bool answerChecks_ = true;
  bool answerResends_ = true;
  double loss_ = 0;
  std::mt19937 rng_{1};
  int dropped_ = 0;
  int resendsAnswered_ = 0;
  int relayed_ = 0;
  int sendDelayMs_ = 0;
  std::multimap<std::chrono::steady_clock::time_point, std::pair<std::shared_ptr<Party>, std::string>> delayed_;
};

}  // namespace kivotest
