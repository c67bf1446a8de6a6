#pragma once
// Small value records of the peer statistics: a running mean of delay samples, the three send counters at
// the head of the statistics collector, and the marshallable status of one sub-stream.
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "media/protocol/QualityStatistics.h"
#include "media/runtime/Sox.h"
#include "media/p2p/PeerStaticsInfo.h"

// Mean of delay samples. The total wraps modulo 2^32 like the counters it mirrors.
class DelayCalculator {
 public:
  DelayCalculator() = default;
  void reset() { total_ = 0, count_ = 0; }
  void addDelay(uint32_t d) { total_ += d, count_ += 1; }
  // 0 without samples, else total / count.
  uint32_t getDelay() const { return count_ == 0 ? 0 : total_ / count_; }
  uint32_t total() const { return total_; }
  uint32_t count() const { return count_; }

 private:
  uint32_t total_ = 0;
  uint32_t count_ = 0;
};

struct VideoSendCountInfo {
  uint32_t values[3] = {0, 0, 0};
};

// The sub-stream status record is the statistics message's own (protocol::session::SubStreamStatus); the
// collector keeps a sub-stream's running average delay in its delay field.

// ---- The records of the peer stream manager: jitter delay, publisher, subscribers, handover ranges,
// publisher candidates and transport delays.



// Stream id -> sequence (0xFFFFFFFF: none).
using P2PStreamSeqs = std::map<uint64_t, uint32_t>;

inline constexpr uint32_t kNoSeq = 0xFFFFFFFFu;
// Sub-stream tables have this many entries; the sub-stream count never exceeds it.
inline constexpr uint32_t kMaxSubStreams = 200;

// The adaptive play-out delay of peer video: first-packet anchors and a window of jitter samples.
struct JitterDelayState {
  uint32_t delay = 500;
  uint32_t minDelay = 50;
  uint32_t maxDelay = 500;
  uint32_t m_firstRecvStamp = 0;
  uint32_t m_firstCapStamp = 0;
  uint32_t m_firstAddStamp = 0;
  uint32_t firstFrameIdx = 0;
  uint32_t firstSeq = 0;
  uint32_t lastFetchedSeq = 0;
  uint32_t sampleCount = 0;
  int32_t maxJitter = -60000;

  void resetWindow() { sampleCount = 0, maxJitter = -60000; }
  void addSample(int32_t jitter) {
    ++sampleCount;
    if (jitter > maxJitter) maxJitter = jitter;
  }
  void raise(uint32_t v);
  void lower(uint32_t v);
  // True when the packet of this jitter is too late to hold back; a large jitter raises the delay.
  bool lateTest(int32_t jitter);
  void adjustWindow();
  void setMax(uint32_t v) {
    maxDelay = v;
    if (delay > v) delay = v;
  }
};

// This client's publisher of one sub-stream.
struct PublisherInfo {
  uint32_t appId = 0;
  uint32_t uid = 0;
  uint32_t lastRecvTime = 0;
  uint32_t subscribeTime = 0;
  uint32_t lastSendTime = 0;
  uint8_t state = 0;  // 0 none, 1 subscribing, 2 subscribed
  uint32_t resendCount = 0;
  P2PStreamSeqs lastSeqs;
  P2PStreamSeqs savedSeqs;

  void clear() { uid = lastRecvTime = subscribeTime = lastSendTime = resendCount = 0, state = 0; }
  void clearSeqs() { lastSeqs.clear(), savedSeqs.clear(); }
  uint32_t getLastSeq(uint64_t streamId) const;
  uint32_t getSavedSeq(uint64_t streamId) const;
  bool updateLastSeq(uint64_t streamId, uint32_t seq);
  void getSubscribeSeqs(P2PStreamSeqs& out) const;
  void copyLastSeqs(P2PStreamSeqs& out) const { out = lastSeqs; }
  void eraseStreams(const std::set<uint64_t>& ids);
  void clampRequestSeqs(P2PStreamSeqs& requested) const;
  bool isDue(uint32_t period, uint32_t now) const;
};

// The subscribers of this client for one sub-stream, with the trees below them.
class StreamInfo {
 public:
  struct Tree {
    std::vector<uint32_t> downstream;
    P2PStreamSeqs seqs;
  };

  bool hasAccepted(uint32_t uid) const { return accepted_.count(uid) != 0; }
  void addSubscribing(uint32_t uid, const P2PStreamSeqs& seqs) { subscribing_[uid] = seqs; }
  bool addAccepted(uint32_t uid, const std::vector<uint32_t>& downstream, const P2PStreamSeqs& seqs);
  bool addSubscriberNew(uint32_t uid);
  bool remove(uint32_t uid, uint32_t now);
  void copySeqs(uint32_t uid, P2PStreamSeqs& out) const;
  bool replaceDownstream(uint32_t uid, const std::vector<uint32_t>& downstream, uint32_t now);
  void expire(uint32_t now);
  void collectExcluded(std::set<uint32_t>& out) const;
  std::vector<uint32_t> treeMembers() const;
  std::vector<uint32_t> acceptedUids() const;
  size_t acceptedCount() const { return accepted_.size(); }
  size_t subscribingCount() const { return subscribing_.size(); }
  bool isTreeMember(uint32_t uid) const { return members_.count(uid) != 0; }
  void relayTargets(uint64_t streamId, uint32_t seq, bool uplinkResend, std::set<uint32_t>& targets) const;
  void clear() { leavers_.clear(), members_.clear(), accepted_.clear(), subscribing_.clear(); }
  void clearLists();

 private:
  std::map<uint32_t, uint32_t> leavers_;  // uid -> leave tick
  std::map<uint32_t, uint32_t> members_;  // uid -> number of downstream lists naming it
  std::map<uint32_t, Tree> accepted_;
  std::map<uint32_t, P2PStreamSeqs> subscribing_;
};

// One peer that subscribes sub-streams from this client.
class SubscriberInfo {
 public:
  static constexpr uint32_t kTimeoutMs = 10000;
  uint32_t uid = 0;
  uint32_t lastActive = 0;
  std::map<uint8_t, std::pair<uint8_t, uint32_t>> entries;  // ssid -> (state, tick)

  void set(uint32_t who, uint8_t ssid, uint8_t state, uint32_t tick) {
    uid = who, entries[ssid] = {state, tick}, lastActive = tick;
  }
  bool removeSsid(uint8_t ssid) { return entries.erase(ssid) != 0; }
  bool isSubscribing(uint8_t ssid) const;
  void expire(uint32_t now);
  bool timedOut(uint32_t now) const { return now - lastActive >= kTimeoutMs; }
  size_t count() const { return entries.size(); }
  uint8_t pickSsid() const;
};

// Ranges of packets still owed to peers that left a sub-stream's tree (or were handed to another publisher).
class PacketSeqSegment {
 public:
  static constexpr uint32_t kLifetimeMs = 20001;
  void record(uint32_t uid, const P2PStreamSeqs& from, const P2PStreamSeqs& to, uint32_t subStreamNum,
              uint32_t now);
  void targets(uint64_t streamId, uint32_t seq, std::set<uint32_t>& out) const;
  void expire(uint32_t now);
  void clear() { records_.clear(); }
  size_t size() const { return records_.size(); }

 private:
  std::map<uint64_t, std::map<uint64_t, std::pair<uint32_t, uint32_t>>> records_;
};

// Delay windows of the packets received on one sub-stream: raw samples and samples with resend penalties.
class StreamTransportDelay {
 public:
  static constexpr size_t kWindow = 20;
  static constexpr uint32_t kMaxDelay = 660001;
  void add(uint32_t d);
  void addResendPenalty();
  uint32_t rawAverage() const { return average(raw_, rawSum_); }
  uint32_t effectiveAverage() const { return average(effective_, effectiveSum_); }
  void clear() { raw_.clear(), effective_.clear(), rawSum_ = effectiveSum_ = 0; }

 private:
  static void push(std::deque<uint32_t>& w, uint64_t& sum, uint32_t v);
  static uint32_t average(const std::deque<uint32_t>& w, uint64_t sum) {
    return w.empty() ? 0xFFFFFFFFu : uint32_t(sum / w.size());
  }
  std::deque<uint32_t> raw_, effective_;
  uint64_t rawSum_ = 0, effectiveSum_ = 0;
};

// The publishers a sub-stream may be subscribed from, with what this client measured of them.
struct PublisherCandidate {
  uint32_t uid = 0;
  const PeerStaticsInfo* stats = nullptr;
  uint32_t subscribeLatency = 1000;
  uint32_t failureTime = 0;
  uint32_t failureCount = 0;
  std::deque<uint32_t> streamDelays;  // delays of the packets received from it
  std::deque<uint32_t> peerDelays;    // the delays it reports for the sub-stream, plus half its RTT
};

class PublisherCandidateTable {
 public:
  static constexpr size_t kWindow = 20;
  static constexpr uint32_t kFailureBackoffMs = 30000;
  // The cost of the proxy as a publisher, in the units of a peer's delay: peers that reach the sub-stream
  // faster than this take the load off the proxy.
  static constexpr uint32_t kServerCost = 600;
  // A new publisher must beat the current one by this much.
  static constexpr uint32_t kSwitchMargin = 100;
  // The cost of every sub-stream a peer already publishes to this client.
  static constexpr uint32_t kLoadCost = 40;

  void setAppId(uint32_t appId) { appId_ = appId; }
  void add(uint32_t uid, const PeerStaticsInfo* stats);
  void remove(uint32_t uid) { candidates_.erase(uid); }
  void reset();
  void recordResult(uint32_t uid, uint32_t tick);
  void addSubscribeLatency(uint32_t uid, uint32_t ms);
  void addStreamDelay(uint32_t uid, uint32_t d);
  void addPeerDelay(uint32_t uid, uint32_t d);
  void periodic(uint32_t now);
  // The best candidate outside excluded; load (uid -> sub-streams it already publishes to this client)
  // spreads the sub-streams over the peers.
  bool choose(const PublisherSelectorParas& paras, const std::set<uint32_t>& excluded, uint32_t* uid,
              const std::map<uint32_t, uint8_t>* load = nullptr) const;
  bool isBetter(uint32_t newUid, uint32_t curUid, const PublisherSelectorParas& paras) const;
  const PublisherCandidate* find(uint32_t uid) const;
  size_t size() const { return candidates_.size(); }

 private:
  // Lower is better; 0xFFFFFFFF: cannot publish the sub-stream.
  uint32_t score(const PublisherCandidate& c, const PublisherSelectorParas* paras) const;
  uint32_t appId_ = 0;
  std::map<uint32_t, PublisherCandidate> candidates_;
};
