#pragma once
// Watches one speaker's voice frames as they arrive, before the jitter buffer orders or drops them: which
// frames never arrived (runs of losses), duplicates, and the arrival delay variation from which the jitter
// buffer's target delay is estimated. Frame index = sequence number / 2.
#include <cstdint>
#include <vector>

#include "media/audioengine/VoiceFrame.h"
#include "media/runtime/Mutex.h"

namespace audiosdk {

struct LinkPacket {
  int32_t seq = -1;
  int32_t normalCount = 0;
  int32_t resentCount = 0;
  int32_t bit1Count = 0;
  int32_t standardCount = 0;
  int32_t empty = 1;
  uint32_t timestamp = 0;
  uint32_t arrivalMs = 0;
  int32_t delay = -1;
  bool delayAdjusted = false;
  bool added = false;
  void reset() { *this = LinkPacket(); }
};

class CalcuMediaLinkLoss {
 public:
  CalcuMediaLinkLoss(int windowMs, int packetPeriod);

  void linkIn(const VoiceFrame& frame);
  // 1 when the stored frame was recorded for the delay estimate, 0 when not.
  int addFrame(const VoiceFrame& frame, bool isNewest);
  // The delay (ms) the jitter buffer should hold: 1.5 times the largest of the last ten measured variations.
  int getDelayEstimate();

  const int* getLinkLossArray() const { return lossDist_; }
  uint32_t getLinkNormalCount() const { return linkNormalCount_; }
  uint32_t getLinkInCount() const { return linkInCount_; }
  uint32_t getLinkDupCount() const { return linkDupCount_; }
  int delaySize() const { return delaySize_; }
  int capacity() const { return capacity_; }
  int count() const { return count_; }

 private:
  int putSlot(int s, const VoiceFrame& frame);
  bool checkRollback(int s);
  int linkOut();
  void reset();
  void adjustDelay(int older, int newer);

  int windowMs_;
  int delaySize_;
  int capacity_;
  int packetPeriod_;
  std::vector<LinkPacket> slots_;
  uint32_t linkNormalCount_ = 0;
  uint32_t linkInCount_ = 0;
  uint32_t linkDupCount_ = 0;
  int origin_ = 0;
  bool initOrigin_ = false;
  int head_ = 0;
  int count_ = 0;
  int latest_ = -1;
  int rollbackCount_ = 0;
  int expectedSeq_ = 0;
  bool lossInit_ = false;
  int lossDist_[7] = {};
  kivomobile::Mutex mutex_;
};

}  // namespace audiosdk
