#pragma once
#include <cstdint>

namespace videosdk {

// The play-out figures the play thread fills for the statistics.
struct PlayStat {
  int32_t framePlayed = 0;
  int32_t frameLoss = 0;
  int32_t frameDiscard = 0;
  int32_t asmQueueLen = 0;
  int32_t jitterLen = 0;
  int32_t jitterTimeLen = 0;
  uint64_t decodeTimeTotalMs = 0;
};

}  // namespace videosdk
