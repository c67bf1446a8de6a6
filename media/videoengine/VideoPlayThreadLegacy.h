#pragma once
// The player's thread: polls the jitter buffer, decodes what is decodable and sleeps the wait it is given
// (a push wakes it early). One pass of the loop is runOnce(), which tests drive directly.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <thread>

#include "media/runtime/Mutex.h"
#include "media/videoengine/IVideoPlayThread.h"

namespace videosdk {

class SortCache;

class VideoPlayThreadLegacy : public IVideoPlayThread {
 public:
  static constexpr size_t kStackSize = 1048576;

  VideoPlayThreadLegacy(SortCache* sortCache, IVideoJitterBuffer* jitterBuffer, IVideoDecoder* decoder);
  // Does not stop the thread: the owner calls stopNow first.
  ~VideoPlayThreadLegacy() override;

  void onDataAvailable() override;
  bool start() override;
  void stopNow() override;
  void setDecoder(IVideoDecoder* decoder) override { mDecoder.store(decoder); }
  int32_t lastPlaySeq() override { return mLastPlayed.load(std::memory_order_relaxed); }
  void getPlayStat(PlayStat& stat) override;
  uint32_t takeAvgLateness() override;

  // One pass of the loop; answers the wait in ms that the thread then sleeps (0 or less: none).
  int32_t runOnce();

 private:
  void run();

  kivomobile::Condition mCondition;
  std::atomic<bool> mStop{false};
  SortCache* mSortCache;
  IVideoJitterBuffer* mJitterBuffer;
  std::atomic<IVideoDecoder*> mDecoder;
  std::list<std::unique_ptr<VideoData>> mCachedData;
  std::atomic<int32_t> mLastPlayed{-1};
  std::atomic<uint32_t> mPlayed{0};
  std::atomic<uint32_t> mGapLost{0};
  std::atomic<uint32_t> mDiscarded{0};
  std::atomic<uint64_t> mDecodeTimeTotal{0};
  int32_t mLatenessBaseTimestamp = -1;
  int32_t mLatenessBaseClock = -1;
  std::atomic<uint32_t> mLatenessTotal{0};
  std::atomic<uint32_t> mLateCount{0};
  uint32_t mAvgLateness = 0;
  pthread_t mThread{};
  bool mThreadCreated = false;
};

}  // namespace videosdk
