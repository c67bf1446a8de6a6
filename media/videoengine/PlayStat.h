#pragma once
// The play-out figures: the play thread fills the counters and the decode time, the statistics report the
// differences over each minute.
#include <cstdint>

#include "media/runtime/SharedRecords.h"

namespace videosdk {

class PlayStat : public MSStat {
 public:
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;
  int count() const override { return 6; }
  MSStat* clone() const override { return new PlayStat(*this); }
  void copyFrom(const PlayStat& other) { *this = other; }

  int32_t framePlayed = 0;  // -1: no play thread
  int32_t frameLoss = 0;
  int32_t frameDiscard = 0;
  int32_t asmQueueLen = 0;
  int32_t jitterLen = 0;
  int32_t jitterTimeLen = 0;
  uint64_t decodeTimeTotalMs = 0;  // not reported
};

}  // namespace videosdk
