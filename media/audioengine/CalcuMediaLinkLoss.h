#pragma once
// Watches one speaker's voice frames as they arrive, before the jitter buffer orders or drops them: which
// frames never arrived (runs of losses), duplicates, and the arrival delay variation from which the jitter
// buffer's target delay is estimated. Frame index = sequence number / 2.
#include <array>
#include <cstdint>
#include <vector>

#include "media/audioengine/VoiceFrame.h"
#include "platform/core/ThreadAnnotations.h"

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

// Fed on the network thread; the play-out thread asks for the delay estimate and the statistics thread reads
// the counts, so every member is kept under one lock.
class CalcuMediaLinkLoss {
 public:
  CalcuMediaLinkLoss(int windowMs, int packetPeriod);

  void linkIn(const VoiceFrame& frame) EXCLUDES(mutex_);
  // 1 when the stored frame was recorded for the delay estimate, 0 when not.
  int addFrame(const VoiceFrame& frame, bool isNewest) EXCLUDES(mutex_);
  // The delay (ms) the jitter buffer should hold: 1.5 times the largest of the last ten measured variations.
  int getDelayEstimate() EXCLUDES(mutex_);

  // Copies of the figures, each read under the lock.
  std::array<int, 7> getLinkLossArray() EXCLUDES(mutex_);
  uint32_t getLinkNormalCount() EXCLUDES(mutex_);
  uint32_t getLinkInCount() EXCLUDES(mutex_);
  uint32_t getLinkDupCount() EXCLUDES(mutex_);
  int delaySize() const { return delaySize_; }
  int capacity() const { return capacity_; }
  int count() EXCLUDES(mutex_);

 private:
  int putSlot(int s, const VoiceFrame& frame) REQUIRES(mutex_);
  bool checkRollback(int s) REQUIRES(mutex_);
  int linkOut() REQUIRES(mutex_);
  void reset() REQUIRES(mutex_);
  void adjustDelay(int older, int newer) REQUIRES(mutex_);

  // Fixed at construction.
  const int windowMs_;
  const int delaySize_;
  int capacity_;
  const int packetPeriod_;

  platform::Mutex mutex_;
  std::vector<LinkPacket> slots_ GUARDED_BY(mutex_);
  uint32_t linkNormalCount_ GUARDED_BY(mutex_) = 0;
  uint32_t linkInCount_ GUARDED_BY(mutex_) = 0;
  uint32_t linkDupCount_ GUARDED_BY(mutex_) = 0;
  int origin_ GUARDED_BY(mutex_) = 0;
  bool initOrigin_ GUARDED_BY(mutex_) = false;
  int head_ GUARDED_BY(mutex_) = 0;
  int count_ GUARDED_BY(mutex_) = 0;
  int latest_ GUARDED_BY(mutex_) = -1;
  int rollbackCount_ GUARDED_BY(mutex_) = 0;
  int expectedSeq_ GUARDED_BY(mutex_) = 0;
  bool lossInit_ GUARDED_BY(mutex_) = false;
  int lossDist_[7] GUARDED_BY(mutex_) = {};
};

}  // namespace audiosdk
