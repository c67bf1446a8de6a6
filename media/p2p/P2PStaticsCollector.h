#pragma once
// The counters behind the peer-to-peer statistics report of one application id: the node manager, the peer
// stream manager, the peer-to-peer manager and the session feed it as traffic flows, and every 20 s the node
// manager has it build the report for the proxy, after which a new cycle starts.
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "media/base/MediaMutex.h"
#include "media/p2p/P2PHost.h"
#include "media/p2p/P2PRecords.h"

class ProtocolPP2PStaticsPkg3;

class P2PStaticsCollector {
 public:
  P2PStaticsCollector(uint32_t appId, const P2PSessionIdentity& identity, P2PSessionHost* host = nullptr);

  void addDuplicatePacket() { ++duplicated_; }
  void addInvalidPacket() { ++invalid_; }
  void addPeerStreamBytes(uint32_t n) { peerStreamBytes_ += n; }
  void addPeerVideoBytes(uint32_t n) { peerVideoBytes_ += n; }
  void addServerVideoBytes(uint32_t n) { serverVideoBytes_ += n; }
  void addOwnStreamBytes(uint32_t n) { ownStreamBytes_ += n; }
  void addSentBytes(uint32_t /*uri*/, uint32_t n) { sentBytes_ += n; }
  void addReceivedBytes(uint32_t n);
  uint32_t takeReceivedBytes();
  void addProxySentBytes(uint32_t n) { proxySentBytes_ += n; }
  void addProxyStreamBytes(uint32_t n) { proxyStreamBytes_ += n; }
  void addVideoResend();
  void setIsWanIp(bool v) { isWanIp_ = v; }
  void setTotalPeerNum(uint32_t v) { nodeCount_ = v; }
  void setActivePeerNum(uint32_t v) { activeCount_ = v; }
  void setPassivePeerNum(uint32_t v) { passiveCount_ = v; }
  void setWanNatPeerNum(uint32_t v) { oddCount_ = v; }
  void setTryPunchNum(uint32_t v) { punchesStarted_ = v; }
  void setPunchFailNum(uint32_t v) { punchesGivenUp_ = v; }
  void addRealUplinkStreamNum(uint32_t n) { realUplinkSum_ += n; }
  void addMaxUplinkStreamNum(uint32_t n) { maxUplinkSum_ += n; }
  void addPublisherFailure() { ++publishersLost_; }
  void addSubscribeFailure() { ++subscribeFailures_; }
  void addSubscribeSuccess() { ++subscribeSuccesses_; }
  void addUplinkCounts(uint32_t sent, uint32_t received) { uplinkSent_ += sent, uplinkReceived_ += received; }
  // Sub-stream indexes from 200 up are ignored.
  void addUploadCount(uint32_t ssid, uint32_t n);
  void setLinkLoggedIn(bool v) { linkLoggedIn_ = v; }
  void setAlf(uint32_t v) { alf_ = v; }
  void setLpc(uint32_t v) { lpc_ = v; }
  void setSpl(uint32_t v) { spl_ = v; }
  void setDaj(uint32_t v) { daj_ = v; }
  void setStreamSyncValue(uint64_t streamId, uint32_t v);
  void setSubStreamDelay(uint64_t streamId, uint32_t ssid, uint32_t d);
  void addSubStreamDelay(uint32_t ssid, uint32_t d);
  void resetStreams();

  // The report; the caller owns it. A new cycle starts whether or not it is sent.
  ProtocolPP2PStaticsPkg3* PP2PStatics(bool send);
  uint32_t uploadUnevenness();

  // Readers for the session and the tests.
  uint32_t subStreamAverageDelay(uint32_t ssid);
  uint32_t latestDelay(uint32_t ssid);
  uint32_t duplicated() const { return duplicated_; }
  uint32_t invalid() const { return invalid_; }
  uint32_t subscribeSuccesses() const { return subscribeSuccesses_; }
  uint32_t subscribeFailures() const { return subscribeFailures_; }
  uint32_t publishersLost() const { return publishersLost_; }
  uint32_t uploadCount(uint32_t ssid) const { return ssid < kMaxSubStreams ? uploads_[ssid] : 0; }
  uint32_t peerVideoBytes() const { return peerVideoBytes_; }
  uint32_t serverVideoBytes() const { return serverVideoBytes_; }

 private:
  uint32_t subStreamCount();
  void resetCycle();

  VideoSendCountInfo sendCountInfo_;
  MediaLibrary::RecursiveMutex lock_;
  uint32_t appId_;
  P2PSessionIdentity identity_;
  P2PSessionHost* host_;
  uint32_t duplicated_ = 0, invalid_ = 0, peerStreamBytes_ = 0, peerVideoBytes_ = 0, ownStreamBytes_ = 0;
  uint32_t serverVideoBytes_ = 0, sentBytes_ = 0, receivedBytes_ = 0;
  bool issu_ = false, isWanIp_ = false;
  uint32_t nodeCount_ = 0, ssuf_ = 0, proxySentBytes_ = 0, proxyStreamBytes_ = 0, sessionReceivedBytes_ = 0;
  uint32_t activeCount_ = 0, passiveCount_ = 0, oddCount_ = 0, ten_ = 0, cen_ = 0;
  uint32_t punchesStarted_ = 0, punchesGivenUp_ = 0, videoResends_ = 0;
  uint32_t realUplinkSum_ = 0, maxUplinkSum_ = 0, publishersLost_ = 0, subscribeFailures_ = 0;
  uint32_t subscribeSuccesses_ = 0, wd_ = 0;
  std::map<uint64_t, uint32_t> syncValues_;
  std::array<uint32_t, kMaxSubStreams> latestDelays_{};
  std::array<protocol::session::SubStreamStatus, kMaxSubStreams> status_{};
  bool linkLoggedIn_ = false;
  DelayCalculator jitterDelay_, transportDelay_;
  uint32_t uplinkSent_ = 0, uplinkReceived_ = 0;
  std::array<uint32_t, kMaxSubStreams> uploads_{};
  uint32_t lpc_ = 0, alf_ = 0, spl_ = 0, daj_ = 0;
};
