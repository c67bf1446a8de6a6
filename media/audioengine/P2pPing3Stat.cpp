#include "media/audioengine/P2pPing3Stat.h"

namespace audiosdk {

void P2pPing3Stat::onPing3(const PP2pPing3&, uint32_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++pings_;
}

void P2pPing3Stat::getP2pRttStat(P2pRttResult& result) {
  std::lock_guard<std::mutex> lock(mutex_);
  result.reset();
  pings_ = 0;
}

uint32_t P2pPing3Stat::pingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pings_;
}

}  // namespace audiosdk
