#pragma once
// Frame assembly in front of the jitter buffer: whole-frame packets become frames at once; segments go
// into the packet set of their frame, within a sliding window of frame sequence numbers that throws away
// stale incomplete frames. Runs under the video player's lock on the network thread.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "media/videoengine/OnFrameAssembledListener.h"

namespace videosdk {

class IVideoJitterBuffer;
class PacketSet;
class PPackVideoStreamData;

class SortCache : public OnFrameAssembledListener {
 public:
  // Frames assembled in a window of this many sequence numbers below the highest one seen.
  static constexpr int32_t kWindowSpan = 50;
  // Packets up to this many frames below the window's low edge are still taken.
  static constexpr int32_t kLateTolerance = 10;
  // A jump of more than this many frames either way restarts the window.
  static constexpr int32_t kResetJump = 200;
  // How many recently assembled frame numbers are remembered.
  static constexpr size_t kAssembledMemory = 30;

  explicit SortCache(IVideoJitterBuffer* jitterBuffer);
  ~SortCache() override;
  SortCache(const SortCache&) = delete;
  SortCache& operator=(const SortCache&) = delete;

  void push(const std::shared_ptr<PPackVideoStreamData>& packet);
  void onFrameAssembled(uint32_t frameSeq, std::unique_ptr<VideoFrame> frame) override;

  // Incomplete frames held; read by the play thread's statistics without the lock.
  int32_t size() const { return mFrameCount.load(std::memory_order_relaxed); }
  uint32_t getValidPacketNum() const { return mValidPacketNum; }
  uint32_t getValidVideoBytes() const { return mValidVideoBytes; }

  int32_t windowLow() const { return mLow; }
  int32_t windowHigh() const { return mHigh; }

 private:
  bool checkFrameSeq(uint32_t seq);
  void eraseSet(uint32_t seq);

  std::map<uint32_t, std::unique_ptr<PacketSet>> mFrames;
  std::atomic<int32_t> mFrameCount{0};
  int32_t mLow = 0;
  int32_t mHigh = 0;
  IVideoJitterBuffer* mJitterBuffer;
  uint32_t mValidPacketNum = 0;
  uint32_t mValidVideoBytes = 0;
  std::set<uint32_t> mAssembled;
};

}  // namespace videosdk
