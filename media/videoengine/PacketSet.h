#pragma once
// The segments of one frame, collected in any order; once segments 0 to the one flagged as the end are all
// there, the set builds the frame and hands it to its listener (once: building empties the slots).
#include <cstdint>
#include <memory>
#include <vector>

#include "media/videoengine/OnFrameAssembledListener.h"

namespace videosdk {

class PPackVideoStreamData;

class PacketSet {
 public:
  static constexpr uint32_t kInitialSlots = 20;

  PacketSet(uint32_t frameSeq, OnFrameAssembledListener* listener);
  ~PacketSet();
  PacketSet(const PacketSet&) = delete;
  PacketSet& operator=(const PacketSet&) = delete;

  uint32_t frame_seq() const { return mFrameSeq; }
  // Stores one sub-frame packet; false for a null packet, one without the sub-frame bit, or a duplicate
  // segment. Completing the frame reports it to the listener before put returns; the set is not touched
  // after that report, so the listener may delete it.
  bool put(const std::shared_ptr<PPackVideoStreamData>& packet);
  void clear();

  int32_t count() const { return mCount; }
  uint32_t capacity() const { return uint32_t(mSlots.size()); }

 private:
  void tryAssembleFrame();
  std::unique_ptr<VideoFrame> toVideoFrame();

  std::vector<std::shared_ptr<PPackVideoStreamData>> mSlots;
  uint32_t mFrameSeq;
  int32_t mCount = 0;
  uint32_t mLastIndex = 0;
  bool mIsFrameEndArrived = false;
  OnFrameAssembledListener* mListener;
  int32_t mResendCount = 0;
};

}  // namespace videosdk
