#pragma once
// The peer pings one UDP media link received, grouped by the path they took through the media servers (two
// hops: one server; three: two servers; four: through a relay). Once per statistics report they become
// eighteen round-trip figures of the best path (the slowest and the fastest ping with their hops, and the
// means), and the record is emptied.
#include <cstdint>
#include <map>
#include <vector>

#include "media/audioengine/AudioTypes.h"
#include "media/audioengine/MediaMessages.h"
#include "platform/core/ThreadAnnotations.h"

namespace audiosdk {

struct HopRtt {
  uint32_t rtt = 0;  // ms
  uint64_t node = 0;
};

enum : uint32_t {
  TYPE_DIRECT = 10,        // client, server, client
  TYPE_MS_MS = 11,         // client, server, server, client
  TYPE_MS_RELAY_MS = 12,   // client, server, relay, server, client
  TYPE_UNKNOWN = 13,
};

// One recorded ping.
struct P2pPing3DataElem {
  uint32_t totalRtt = 0;
  std::vector<HopRtt> hops;
  uint32_t linkType = TYPE_UNKNOWN;
  uint32_t clientToMs = 0;
  uint32_t msToMs = 0;
  uint32_t msToRelay = 0;
  uint32_t relayToMs = 0;
  uint32_t msToClient = 0;
  // Sets the path type and the hop figures from the number of hops.
  void updateLinkType();
};

class P2pPing3Stat {
 public:
  // The pings kept per path type between two reports (one arrives every 5 s); beyond it the oldest sequence
  // gives way, so a peer that floods pings cannot grow the record.
  static constexpr size_t kMaxPingsPerType = 64;

  virtual ~P2pPing3Stat() = default;
  // Records a ping; the last measure's round trip becomes lastHopRtt, the receiver's own last hop.
  // Recorded on the network thread, reported on the statistics thread.
  virtual void onPing3(const PP2pPing3& ping, uint32_t lastHopRtt) EXCLUDES(mutex_);
  // Fills the figures and empties the record; with nothing recorded the figures are all 0.
  virtual void getP2pRttStat(P2pRttResult& result) EXCLUDES(mutex_);
  // The path type with the lowest mean total round trip (ties to the lower type); TYPE_UNKNOWN when empty.
  uint32_t getBestLinkType() const EXCLUDES(mutex_);
  void clear() EXCLUDES(mutex_);
  size_t size() const EXCLUDES(mutex_);

 private:
  const std::map<uint32_t, P2pPing3DataElem>* mapOf(uint32_t type) const REQUIRES(mutex_);
  uint32_t bestLinkType() const REQUIRES(mutex_);
  void clearMaps() REQUIRES(mutex_);

  mutable platform::Mutex mutex_;
  std::map<uint32_t, P2pPing3DataElem> directMap_ GUARDED_BY(mutex_);
  std::map<uint32_t, P2pPing3DataElem> msMsMap_ GUARDED_BY(mutex_);
  std::map<uint32_t, P2pPing3DataElem> relayMap_ GUARDED_BY(mutex_);
};

}  // namespace audiosdk
