#pragma once
// The peer pings one UDP media link received, kept for the call statistics' round-trip figures. The link
// records every usable ping here; the statistics read (and thereby clear) the figures once per report.
#include <cstdint>
#include <mutex>

#include "media/audioengine/AudioTypes.h"
#include "media/audioengine/MediaMessages.h"

namespace audiosdk {

class P2pPing3Stat {
 public:
  virtual ~P2pPing3Stat() = default;
  virtual void onPing3(const PP2pPing3& ping, uint32_t lastHopRtt);
  // Fills the figures and clears what was recorded.
  virtual void getP2pRttStat(P2pRttResult& result);
  uint32_t pingCount() const;

 private:
  mutable std::mutex mutex_;
  uint32_t pings_ = 0;
};

}  // namespace audiosdk
