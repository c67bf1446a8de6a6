#pragma once
// The jitter buffer's frame store: a ring of slots indexed by frame sequence number, with the reference
// chains of every I-frame (two chains under the interleaved reference order, one without), so that it
// knows which frames can be decoded and which missing ones may be skipped.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "media/videoengine/VideoFrame.h"

namespace videosdk {

enum VideoSlotState : int32_t {
  kSlotDecodable = 1,
  kSlotReceived = 2,  // received, or skippable, but not decodable
  kSlotMissing = 3,
};

// One slot of the store.
struct VideoFrameData {
  std::unique_ptr<VideoFrame> header;  // sequence, type, timestamp and interleave flag only
  int32_t interval = -1;               // ms to the next frame
  int32_t timestamp = -1;              // the frame's, or one spread over a gap
  int32_t firstHandOut = -1;           // clock when first handed out
  int32_t state = kSlotMissing;
  std::unique_ptr<VideoFrame> frame;   // owned until handed out

  void clear();
};

// The chains that start at one I-frame.
struct IFrameData {
  int32_t seq = -1;
  int32_t chainA = -1;
  int32_t chainB = -1;
};

struct VideoPollData {
  std::unique_ptr<VideoFrame> frame;
  bool ownsFrame = false;  // the slot still held its frame (a peek leaves it there)
  int32_t firstHandOut = -1;
  int32_t interval = -1;
  int32_t state = kSlotMissing;
  int32_t seq = -1;
};

class VideoFrameArray {
 public:
  explicit VideoFrameArray(int32_t capacity);
  VideoFrameArray(const VideoFrameArray&) = delete;
  VideoFrameArray& operator=(const VideoFrameArray&) = delete;

  bool insert(std::unique_ptr<VideoFrame> frame);
  // Hands out the play slot's frame (once) and, with advance, moves the play position on.
  std::unique_ptr<VideoPollData> poll(bool advance);
  // The same without taking the frame, stamping the hand-out time or advancing.
  std::unique_ptr<VideoPollData> peek();
  // Deletes whole GOPs from the oldest while the play time left stays at least twice the target.
  bool dropOldGops(int32_t target, int32_t bufferedPlayTime);
  int32_t totalPlayTime() const;
  int32_t gopPlayTime(const IFrameData& g) const;

  int32_t capacity() const { return capacity_; }
  int32_t base() const { return base_; }
  int32_t count() const { return count_; }
  int32_t playPos() const { return playPos_; }
  uint32_t discardCount() const { return discardCount_; }
  size_t iframeCount() const { return iframes_.size(); }
  // The slot of a sequence number inside the window, or null.
  const VideoFrameData* slotOf(int32_t seq) const;
  // The chains of the I-frame with this sequence number, or null.
  const IFrameData* iframe(int32_t seq) const;

 private:
  int32_t slotIndex(int32_t seq) const {
    return int32_t(((int64_t(seq) - base_ + head_) % capacity_ + capacity_) % capacity_);
  }
  int32_t seqOfSlot(int32_t i) const { return base_ + (i + capacity_ - head_) % capacity_; }
  int32_t newest() const { return base_ + count_ - 1; }
  void reset();
  void moveWindow(int32_t seq);
  void spreadTimestamps(int32_t slot);
  IFrameData* findIFrame(int32_t slot);
  void extendChains(int32_t slot, IFrameData* g);
  VideoFrameData* playSlot();
  void resync();
  void clearHeadSlot(bool countDiscard);
  std::unique_ptr<VideoPollData> pollData(VideoFrameData& slot);
  int32_t slotTimestamp(int32_t seq) const;
  int32_t slotInterval(int32_t seq) const;

  int32_t capacity_;
  std::vector<VideoFrameData> slots_;
  std::map<int32_t, IFrameData> iframes_;
  int32_t head_ = 0;
  int32_t count_ = 0;
  int32_t base_ = 0;
  int32_t playPos_ = -1;
  uint32_t discardCount_ = 0;
};

}  // namespace videosdk
