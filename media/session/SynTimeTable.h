#pragma once
// Sync points that tie a user's millisecond tick to the video proxy's clock: this client's own, worked out
// from its video proxy pings through a round-trip filter, and the speakers', relayed by the proxy. A capture
// time of a speaker and a local tick of this client become comparable through the two points.
#include <cstdint>
#include <deque>
#include <map>
#include <utility>

#include "platform/core/ThreadAnnotations.h"

inline constexpr uint32_t kSynTimeRttSamples = 10;
// A sync point older than this is replaced by any later exchange.
inline constexpr uint32_t kSynTimeMaxAgeMs = 60000;

struct SynTime {
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> points;  // uid -> (sync time, local tick)
  std::deque<uint32_t> rtts;                                 // oldest first
  void reset() { points.clear(); }
};

class SynTimeTable {
 public:
  SynTimeTable() = default;
  SynTimeTable(const SynTimeTable&) = delete;
  SynTimeTable& operator=(const SynTimeTable&) = delete;

  // One ping exchange of this client with its video proxy: the proxy's clock when it answered, this
  // client's send tick (echoed) and the tick the answer arrived.
  void FinishTimeSync(uint32_t uid, uint32_t serverStamp, uint32_t sendTick, uint32_t recvTick);
  void SetSyncTime(uint32_t uid, uint32_t syncTime, uint32_t localTick);
  // 0 and 0 for a user without a point.
  void GetSyncTime(uint32_t uid, uint32_t* syncTime, uint32_t* localTick);
  bool HasSyncTime(uint32_t uid);
  void AddRttSample(uint32_t rtt);
  // Forgets every sync point; the round-trip samples stay.
  void Reset();

  // Inspection.
  uint32_t RttSampleCount();

 private:
  platform::Mutex lock_;
  SynTime record_ GUARDED_BY(lock_);
};

// The delay of a frame captured at speaker tick `capture` and handled at local tick `local`, from the
// speaker's point (Ls, Os) and this client's (Lo, Oo), in unsigned 32-bit arithmetic.
inline uint32_t SyncedDelay(uint32_t Ls, uint32_t Os, uint32_t Lo, uint32_t Oo, uint32_t capture, uint32_t local) {
  return ((local - Oo) + Lo - Ls) - (capture - Os);
}
