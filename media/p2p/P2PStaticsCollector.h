#pragma once
// The counters behind the peer-to-peer statistics report of one application id: the node manager, the peer
// stream manager, the peer-to-peer manager and the session feed it as traffic flows, and every 20 s the node
// manager has it build the report for the proxy, after which a new cycle starts.
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "media/p2p/P2PHost.h"
#include "media/p2p/P2PRecords.h"
#include "platform/core/ThreadAnnotations.h"

class ProtocolPP2PStaticsPkg3;

class P2PStaticsCollector {
 public:
  P2PStaticsCollector(uint32_t appId, const P2PSessionIdentity& identity, P2PSessionHost* host = nullptr);

  void addDuplicatePacket() EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    ++duplicated_;
  }
  void addInvalidPacket() EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    ++invalid_;
  }
  void addPeerStreamBytes(uint32_t n) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    peerStreamBytes_ += n;
  }
  void addPeerVideoBytes(uint32_t n) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    peerVideoBytes_ += n;
  }
  void addServerVideoBytes(uint32_t n) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    serverVideoBytes_ += n;
  }
  void addOwnStreamBytes(uint32_t n) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    ownStreamBytes_ += n;
  }
  void addSentBytes(uint32_t /*uri*/, uint32_t n) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    sentBytes_ += n;
  }
  void addReceivedBytes(uint32_t n) EXCLUDES(lock_);
  uint32_t takeReceivedBytes() EXCLUDES(lock_);
  void addProxySentBytes(uint32_t n) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    proxySentBytes_ += n;
  }
  void addProxyStreamBytes(uint32_t n) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    proxyStreamBytes_ += n;
  }
  void addVideoResend() EXCLUDES(lock_);
  void setIsWanIp(bool v) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    isWanIp_ = v;
  }
  void setTotalPeerNum(uint32_t v) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    nodeCount_ = v;
  }
  void setActivePeerNum(uint32_t v) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    activeCount_ = v;
  }
  void setPassivePeerNum(uint32_t v) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    passiveCount_ = v;
  }
  void setWanNatPeerNum(uint32_t v) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    oddCount_ = v;
  }
  void setTryPunchNum(uint32_t v) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    punchesStarted_ = v;
  }
  void setPunchFailNum(uint32_t v) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    punchesGivenUp_ = v;
  }
  void addRealUplinkStreamNum(uint32_t n) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    realUplinkSum_ += n;
  }
  void addMaxUplinkStreamNum(uint32_t n) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    maxUplinkSum_ += n;
  }
  void addPublisherFailure() EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    ++publishersLost_;
  }
  void addSubscribeFailure() EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    ++subscribeFailures_;
  }
  void addSubscribeSuccess() EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    ++subscribeSuccesses_;
  }
  void addUplinkCounts(uint32_t sent, uint32_t received) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    uplinkSent_ += sent, uplinkReceived_ += received;
  }
  // Sub-stream indexes from 200 up are ignored.
  void addUploadCount(uint32_t ssid, uint32_t n) EXCLUDES(lock_);
  void setLinkLoggedIn(bool v) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    linkLoggedIn_ = v;
  }
  void setAlf(uint32_t v) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    alf_ = v;
  }
  void setLpc(uint32_t v) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    lpc_ = v;
  }
  void setSpl(uint32_t v) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    spl_ = v;
  }
  void setDaj(uint32_t v) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    daj_ = v;
  }
  void setStreamSyncValue(uint64_t streamId, uint32_t v) EXCLUDES(lock_);
  void setSubStreamDelay(uint64_t streamId, uint32_t ssid, uint32_t d) EXCLUDES(lock_);
  void addSubStreamDelay(uint32_t ssid, uint32_t d) EXCLUDES(lock_);
  void resetStreams() EXCLUDES(lock_);

  // The report; the caller owns it. A new cycle starts whether or not it is sent.
  ProtocolPP2PStaticsPkg3* PP2PStatics(bool send) EXCLUDES(lock_);
  uint32_t uploadUnevenness() EXCLUDES(lock_);

  // Readers for the session and the tests.
  uint32_t subStreamAverageDelay(uint32_t ssid) EXCLUDES(lock_);
  uint32_t latestDelay(uint32_t ssid) EXCLUDES(lock_);
  uint32_t duplicated() const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    return duplicated_;
  }
  uint32_t invalid() const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    return invalid_;
  }
  uint32_t subscribeSuccesses() const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    return subscribeSuccesses_;
  }
  uint32_t subscribeFailures() const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    return subscribeFailures_;
  }
  uint32_t publishersLost() const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    return publishersLost_;
  }
  uint32_t uploadCount(uint32_t ssid) const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    return ssid < kMaxSubStreams ? uploads_[ssid] : 0;
  }
  uint32_t peerVideoBytes() const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    return peerVideoBytes_;
  }
  uint32_t serverVideoBytes() const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    return serverVideoBytes_;
  }

 private:
  uint32_t subStreamCount() EXCLUDES(lock_);
  void resetCycle() EXCLUDES(lock_);

  mutable platform::Mutex lock_;
  const uint32_t appId_;
  const P2PSessionIdentity identity_;
  P2PSessionHost* const host_;
  uint32_t duplicated_ GUARDED_BY(lock_) = 0;
  uint32_t invalid_ GUARDED_BY(lock_) = 0;
  uint32_t peerStreamBytes_ GUARDED_BY(lock_) = 0;
  uint32_t peerVideoBytes_ GUARDED_BY(lock_) = 0;
  uint32_t ownStreamBytes_ GUARDED_BY(lock_) = 0;
  uint32_t serverVideoBytes_ GUARDED_BY(lock_) = 0;
  uint32_t sentBytes_ GUARDED_BY(lock_) = 0;
  uint32_t receivedBytes_ GUARDED_BY(lock_) = 0;
  bool issu_ GUARDED_BY(lock_) = false;
  bool isWanIp_ GUARDED_BY(lock_) = false;
  uint32_t nodeCount_ GUARDED_BY(lock_) = 0;
  uint32_t ssuf_ GUARDED_BY(lock_) = 0;
  uint32_t proxySentBytes_ GUARDED_BY(lock_) = 0;
  uint32_t proxyStreamBytes_ GUARDED_BY(lock_) = 0;
  uint32_t sessionReceivedBytes_ GUARDED_BY(lock_) = 0;
  uint32_t activeCount_ GUARDED_BY(lock_) = 0;
  uint32_t passiveCount_ GUARDED_BY(lock_) = 0;
  uint32_t oddCount_ GUARDED_BY(lock_) = 0;
  uint32_t ten_ GUARDED_BY(lock_) = 0;
  uint32_t cen_ GUARDED_BY(lock_) = 0;
  uint32_t punchesStarted_ GUARDED_BY(lock_) = 0;
  uint32_t punchesGivenUp_ GUARDED_BY(lock_) = 0;
  uint32_t videoResends_ GUARDED_BY(lock_) = 0;
  uint32_t realUplinkSum_ GUARDED_BY(lock_) = 0;
  uint32_t maxUplinkSum_ GUARDED_BY(lock_) = 0;
  uint32_t publishersLost_ GUARDED_BY(lock_) = 0;
  uint32_t subscribeFailures_ GUARDED_BY(lock_) = 0;
  uint32_t subscribeSuccesses_ GUARDED_BY(lock_) = 0;
  uint32_t wd_ GUARDED_BY(lock_) = 0;
  std::map<uint64_t, uint32_t> syncValues_ GUARDED_BY(lock_);
  std::array<uint32_t, kMaxSubStreams> latestDelays_ GUARDED_BY(lock_){};
  std::array<protocol::session::SubStreamStatus, kMaxSubStreams> status_ GUARDED_BY(lock_){};
  bool linkLoggedIn_ GUARDED_BY(lock_) = false;
  DelayCalculator jitterDelay_ GUARDED_BY(lock_);
  DelayCalculator transportDelay_ GUARDED_BY(lock_);
  uint32_t uplinkSent_ GUARDED_BY(lock_) = 0;
  uint32_t uplinkReceived_ GUARDED_BY(lock_) = 0;
  std::array<uint32_t, kMaxSubStreams> uploads_ GUARDED_BY(lock_){};
  uint32_t lpc_ GUARDED_BY(lock_) = 0;
  uint32_t alf_ GUARDED_BY(lock_) = 0;
  uint32_t spl_ GUARDED_BY(lock_) = 0;
  uint32_t daj_ GUARDED_BY(lock_) = 0;
};
