#pragma once
// The bytes received for one application id during a report interval, split by where they came from, and
// the five flow values the session's video quality report derives from them.
#include <cstdint>

#include "platform/core/ThreadAnnotations.h"

struct FlowStatistics {
  uint32_t peerVideoFlow = 0;    // video messages from peers
  uint32_t serverVideoFlow = 0;  // video messages from the proxy
  uint32_t serverSignalFlow = 0;  // other accounted messages from the proxy
  void flowReset() { peerVideoFlow = serverVideoFlow = serverSignalFlow = 0; }
};

// The report's keys and values; every sum wraps in u32.
struct LinkFlowReport {
  static constexpr uint32_t kAllFlowKey = 311;      // p2p + peerVideo - overlap + serverSignal + serverVideo
  static constexpr uint32_t kServerFlowKey = 312;   // serverSignal + serverVideo
  static constexpr uint32_t kAllVideoKey = 313;     // serverVideo + peerVideo
  static constexpr uint32_t kServerVideoKey = 314;  // serverVideo
  static constexpr uint32_t kServerSignalKey = 315;  // serverSignal
  uint32_t allFlow = 0;
  uint32_t serverFlow = 0;
  uint32_t allVideo = 0;
  uint32_t serverVideo = 0;
  uint32_t serverSignal = 0;
};

class LinkStatics {
 public:
  LinkStatics() = default;
  LinkStatics(const LinkStatics&) = delete;
  LinkStatics& operator=(const LinkStatics&) = delete;

  void AddOverlapFlow(uint32_t bytes);
  uint32_t GetOverlapFlow();
  void ResetFlow();

  // The feeders add to the three counters of flow under the lock.
  void AddPeerVideoFlow(uint32_t bytes);
  void AddServerVideoFlow(uint32_t bytes);
  void AddServerSignalFlow(uint32_t bytes);
  FlowStatistics GetFlow();

  // The five values of one report; p2pBytes is the peer-to-peer manager's own byte count (0 when the
  // session does not run peer-to-peer).
  LinkFlowReport Report(uint32_t p2pBytes);

 private:
  // Each call takes it once and calls nothing.
  platform::Mutex lock_;
  uint32_t overlapFlow_ GUARDED_BY(lock_) = 0;
  FlowStatistics flow_ GUARDED_BY(lock_);
};
