#pragma once
// What the peer stream manager knows of each peer: windows of the packets sent to it and confirmed by it and
// of the round trips measured towards it, the two orders it ranks peers by, the media proxy's node with its
// last subscribe failure, and the wrap-around comparison of sequence numbers and ticks.
#include <cstdint>
#include <deque>

#include "media/cache/PlayStatistics.h"

// True when (a - b) mod 2^32 is below 0x7FFFFFFF: a is b or follows it.
inline bool isEqualOrBiggerUint32(uint32_t a, uint32_t b) { return static_cast<uint32_t>(a - b) < 0x7FFFFFFFu; }

// Uid 0 is the stream's origin behind the proxy, 0xFFFFFFFF the media proxy itself.
inline bool isProxyUid(uint32_t uid) { return uid == 0 || uid == 0xFFFFFFFFu; }

inline constexpr uint32_t kPeerRttWindow = 10;
inline constexpr uint32_t kPeerCountWindow = 20;

class PeerStaticsInfo {
 public:
  PeerStaticsInfo() = default;

  uint32_t averageRtt() const;
  void addRtt(uint32_t ms);
  // The first report of a peer counts as lossless.
  void addSendRecvCount(uint32_t sent, uint32_t received);

  uint32_t uid = 0;
  uint32_t sendSum = 0;
  uint32_t recvSum = 0;
  uint32_t subscriberMinBw = 0xFFFFFFFFu;
  uint32_t rttSum = 0;
  std::deque<uint32_t> rtts;
  std::deque<uint32_t> sends;
  std::deque<uint32_t> recvs;
};

// The loss score of (sent, received): per mille loss, weighted steeply from 20 per mille up.
uint32_t PeerLossScore(uint32_t sent, uint32_t received);

class ComparePeerStaticsInfoByLossRate {
 public:
  virtual ~ComparePeerStaticsInfoByLossRate() = default;
  virtual bool operator()(const PeerStaticsInfo* a, const PeerStaticsInfo* b) const;
};

class ComparePeerStaticsInfoByRtt {
 public:
  virtual ~ComparePeerStaticsInfoByRtt() = default;
  virtual bool operator()(const PeerStaticsInfo* a, const PeerStaticsInfo* b) const;
};

// The media proxy as a publisher: subscribing through it is not tried again for 30 s after a failure.
class ServerNode {
 public:
  explicit ServerNode(uint32_t uid) : uid_(uid) {}
  void failed(uint32_t now) { failedTime_ = now == 0 ? 1 : now; }
  bool available() const;
  uint32_t uid() const { return uid_; }
  uint32_t failedTime() const { return failedTime_; }

 private:
  uint32_t uid_;
  uint32_t failedTime_ = 0;
};

inline constexpr uint32_t kServerNodeRetryMs = 30000;

struct PublisherSelectorParas {
  uint32_t currentPublisher = 0;
  uint32_t uplinkBandwidth = 0;
  uint32_t subStreamIndex = 0;
  uint8_t preferServer = 0;
  uint32_t downlinkResendCount = 0;
};
