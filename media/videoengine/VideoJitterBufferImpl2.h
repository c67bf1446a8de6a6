#pragma once
// The video jitter buffer: frames pushed in any order from the network thread, polled by the play thread
// for the next frame and how long to wait. The target delay follows the retransmission time-outs of the
// local link and the peer, scaled by a factor that grows after each stall and shrinks while play-out runs
// smoothly; frames are shown between half and twice their own spacing to steer the buffered play time
// toward that target.
#include <atomic>
#include <cstdint>

#include "media/videoengine/IVideoJitterBuffer.h"
#include "media/videoengine/VideoFrameArray.h"
#include "media/videoengine/VideoId.h"
#include "platform/core/ThreadAnnotations.h"

namespace videosdk {

class VideoJitterBufferImpl2 : public IVideoJitterBuffer {
 public:
  static constexpr int32_t kSlots = 100;
  static constexpr int32_t kMinTargetMs = 300;
  static constexpr int32_t kMaxTargetMs = 3000;
  static constexpr int32_t kBufferingWaitMs = 1000;
  static constexpr int32_t kMinWaitMs = 40;

  enum State { kBuffering = 0, kPlaying = 2 };

  VideoJitterBufferImpl2(IRTOProvider* localRto, const VideoId& videoId);
  ~VideoJitterBufferImpl2() override;

  std::unique_ptr<VideoData> poll() override;
  void pollTo(std::list<std::unique_ptr<VideoData>>& out) override;
  bool push(std::unique_ptr<VideoFrame> frame) override;
  void resetPlaySeq() override { mCurPlaySeq = -1; }
  int32_t curPlaySeq() override { return mCurPlaySeq; }
  void setDataAvailableListener(OnDataAvailable* listener) override { mListener = listener; }
  int32_t bufferedFrameCount() override;
  int32_t targetDelay() override { return mTargetDelay; }
  int32_t takeAvgStallTime() override;
  void setPeerRtoProvider(IRTOProvider* provider) override { mPeerRto = provider; }
  uint32_t getDiscardFrameCount() override;

  // For statistics and tests.
  State state() const { return mState; }
  double adaptationFactor() const { return mFactor; }
  uint32_t skippedCount() const { return mSkipped; }
  int32_t delayBase();
  int32_t targetDelayMs(int32_t base) const;
  static int32_t speedRatio(int32_t target, int64_t playTime);

 private:
  bool readyToPlay(int32_t base) REQUIRES(mMutex);
  void skipToDecodable() REQUIRES(mMutex);
  void trim(int32_t base) REQUIRES(mMutex);
  void updateTargetDelay(int32_t base) REQUIRES(mMutex);
  static int32_t now();
  // Milliseconds between two readings of the wrapping 32-bit clock.
  static int32_t elapsedSince(int32_t then, int32_t at);
  static int32_t elapsedSince(int32_t then);

  // The listener is told after it is released; the delay providers asked under it read atomics.
  platform::Mutex mMutex;
  IRTOProvider* mLocalRto;
  IRTOProvider* mPeerRto = nullptr;
  VideoId mVideoId;
  VideoFrameArray mFrames GUARDED_BY(mMutex){kSlots};
  State mState = kBuffering;
  double mFactor = 1.0;
  int64_t mLastFactorChange GUARDED_BY(mMutex) = 0;
  int64_t mStallStart GUARDED_BY(mMutex) = -1;
  OnDataAvailable* mListener = nullptr;
  std::atomic<int32_t> mStallCount{0};
  std::atomic<int32_t> mStallTotal{0};
  std::atomic<int32_t> mAvgStall{0};
  std::atomic<int32_t> mCurPlaySeq{-1};
  std::atomic<int32_t> mTargetDelay{0};
  uint32_t mSkipped = 0;
};

}  // namespace videosdk
