// The video upload's flow control: whether a queued frame is dropped, from the packets waiting for
// acknowledgement and the average sizes of the frames and key frames sent since the start.
#include "media/link/VideoUpload.h"

#include "media/codec/VideoCodec.h"

void VideoUpload::ResetRateStats() {
  platform::MutexLock lock(sendLock_);
  ResetRateStatsLocked();
}

void VideoUpload::ResetRateStatsLocked() {
  nominalFrameRate_ = 10;
  framesCounted_ = 0;
  frameBytes_ = 0;
  keyFramesCounted_ = 0;
  keyFrameBytes_ = 0;
  dropDeltas_ = 0;
  dropKeys_ = 0;
  waitingForKey_ = false;
}

bool VideoUpload::ShouldDropFrame(uint32_t length, uint32_t type) {
  return DropDecision(sendList_.size(), length, type);
}

bool VideoUpload::ShouldDropFrameWithBacklog(uint64_t backlog, uint32_t length, uint32_t type) {
  platform::MutexLock lock(sendLock_);
  return DropDecision(backlog, length, type);
}

bool VideoUpload::DropDecision(uint64_t backlog, uint32_t length, uint32_t type) {
  const bool key = type == kVideoUnitIdr;
  auto count = [&]() REQUIRES(sendLock_) {
    ++framesCounted_;
    frameBytes_ += length;
    if (key) {
      ++keyFramesCounted_;
      keyFrameBytes_ += length;
    }
  };
  // Warm-up: the first six seconds' worth of frames are counted and sent.
  if (framesCounted_ < 6 * nominalFrameRate_) {
    count();
    if (key) waitingForKey_ = false;
    return false;
  }
  if (!key && waitingForKey_) return true;
  if (keyFramesCounted_ == 0) return false;

  uint64_t p = frameBytes_ / framesCounted_ / kVideoUploadPayloadSize;
  uint64_t q = keyFrameBytes_ / keyFramesCounted_ / kVideoUploadPayloadSize;
  if (p == 0) p = 1;
  if (q == 0) q = 1;
  const uint64_t high = 6 * uint64_t(nominalFrameRate_) * p;
  const uint64_t veryHigh = high * 3 / 2;
  const uint64_t low = 6 * q;
  if (high < backlog) {
    dropDeltas_ = 1;
    dropKeys_ = 0;
  }
  if (veryHigh < backlog) dropKeys_ = 1;
  if (backlog < low) {
    dropDeltas_ = 0;
    dropKeys_ = 0;
  }
  count();
  if (key) {
    waitingForKey_ = dropKeys_ == 1;
    return waitingForKey_;
  }
  return dropDeltas_ == 1;
}
