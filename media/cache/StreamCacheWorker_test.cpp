// The decoding worker: audio batches kept ahead by the threshold, lost audio concealed with its successor,
// video skips after losses, rising time stamps to the decoder, and the worker thread's life.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "media/base/ObserverAnchor.h"
#include "media/cache/CacheSessionState.h"
#include "media/cache/PlayStatistics.h"
#include "media/cache/StreamCache.h"
#include "testing/fixture/HeapUsage.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/cache/CacheTestSupport.h"

using namespace cachetest;

namespace {

// A bare cache with the two locks a real cache has, for tests that run the worker on its own thread (the
// bare cache leaves them empty, which only a manually stepped worker can do without).
class LockedCache : public BareCache {
 public:
  using BareCache::BareCache;
  ~LockedCache() override { StopWorker(); }
  void LockCache(bool lock, bool pullSide, int32_t) override {
    if (pullSide) {
      if (lock) {
        pull_.lock();
      } else {
        pull_.unlock();
      }
    } else if (lock) {
      insert_.lock();
    } else {
      insert_.unlock();
    }
  }

 private:
  // As in the session cache: the insert side is taken again by its holder (a state switch under the worker's
  // state check), the pull side never.
  std::recursive_mutex insert_;
  std::mutex pull_;
};

class StreamCacheWorkerTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary();
    clock().advance(std::chrono::seconds(10));
    processor = new TestCacheProcessor;
    cache = std::make_unique<BareCache>(processor);
  }
  void TearDown() override {
    cache.reset();
    SetCacheSessionAnswers({});
    QualityStatisticsMgr::Release();
    KivoTest::TearDown();
  }
  void Pass() { cache->RunWorkerPass(PlatTickCountMs()); }

  TestCacheProcessor* processor = nullptr;
  std::unique_ptr<BareCache> cache;
};

TEST_F(StreamCacheWorkerTest, AudioIsDecodedAheadByTheThresholdInBatchesOfSix) {
  ASSERT_EQ(cache->OpenStreamInternal(0, kSilk, 20, 300, false), 0);
  for (uint32_t i = 0; i < 30; ++i) ASSERT_EQ(Push(cache.get(), 0, AudioFrame(i, i * 20)), 0);
  for (int i = 0; i < 5; ++i) Pass();
  ASSERT_EQ(processor->audioBatches.size(), 3u);
  EXPECT_EQ(processor->audioBatches[0], (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(processor->audioBatches[1].size(), 6u);
  EXPECT_EQ(processor->audioBatches[2].size(), 4u);  // 240 decoded: four more pass 300
  const StreamCache::StreamDetail* d = cache->FindOpenedStream(0);
  EXPECT_EQ(d->decodedDuration, 320u);
  EXPECT_EQ(d->inputDuration, 280u);
  EXPECT_EQ(d->totalDuration, 600u);
  EXPECT_EQ(d->decodedFirstIndex, 0u);
  EXPECT_EQ(d->decodedLastIndex, 15u);
}

TEST_F(StreamCacheWorkerTest, LostAudioFrameIsConcealedTogetherWithItsSuccessor) {
  ASSERT_EQ(cache->OpenStreamInternal(0, kSilk, 20, 20, false), 0);
  ASSERT_EQ(Push(cache.get(), 0, AudioFrame(5, 100)), 0);
  ASSERT_EQ(Push(cache.get(), 0, AudioFrame(7, 140)), 0);
  Pass();
  ASSERT_EQ(processor->audioBatches.size(), 1u);
  EXPECT_EQ(processor->audioBatches[0], (std::vector<uint32_t>{5, 6, 7}));
  ASSERT_EQ(cache->SwitchStreamState(0, kStreamPlaying, 0), 0);
  std::vector<uint8_t> pcm(640 * 3);
  StreamData data;
  data.Attach(pcm.data(), static_cast<uint32_t>(pcm.size()), false);
  cache->PullStreams(0.06f, &data);
  EXPECT_EQ(pcm[0], 5);
  EXPECT_EQ(pcm[640], kConcealedByte);
  EXPECT_EQ(pcm[1280], 7);
}

TEST_F(StreamCacheWorkerTest, SkippedAudioPlaceholderIsDroppedFromTheBuffer) {
  cache->skipAudio = true;
  ASSERT_EQ(cache->OpenStreamInternal(0, kSilk, 20, 20, false), 0);
  ASSERT_EQ(Push(cache.get(), 0, AudioFrame(5, 100)), 0);
  ASSERT_EQ(Push(cache.get(), 0, AudioFrame(7, 140)), 0);
  EXPECT_EQ(cache->FindOpenedStream(0)->totalDuration, 60u);
  Pass();
  Pass();
  ASSERT_EQ(processor->audioBatches.size(), 2u);
  EXPECT_EQ(processor->audioBatches[0], (std::vector<uint32_t>{5}));
  EXPECT_EQ(processor->audioBatches[1], (std::vector<uint32_t>{7}));
  EXPECT_EQ(cache->FindOpenedStream(0)->totalDuration, 40u);
}

struct VFrame {
  uint32_t index, ts, type, ref;
};
struct SkipCase {
  const char* name;
  std::vector<VFrame> frames;
  std::vector<uint32_t> decoded;
};

TEST_F(StreamCacheWorkerTest, VideoSkipDecisionsWithoutAudio) {
  const SkipCase cases[] = {
      {"only an unreferenced frame lost: skip at once",
       {{10, 400, PacketType(0), 0}, {11, 440, PacketType(1), 0}, {13, 520, PacketType(1, 2), 0}},
       {10, 11, 13}},
      {"predicted frame lost, key frame next, little queued: wait",
       {{10, 400, PacketType(0), 0}, {11, 440, PacketType(1), 0}, {13, 520, PacketType(1, 1), 0},
        {14, 560, PacketType(0), 0}},
       {10, 11}},
      {"predicted frame lost, over 2000 ms queued beyond the key frame: skip to it",
       {{10, 400, PacketType(0), 0}, {11, 440, PacketType(1), 0}, {13, 520, PacketType(1, 1), 0},
        {14, 560, PacketType(0), 0}, {15, 2600, PacketType(1), 0}},
       {10, 11, 14, 15}},
      {"unknown frames lost: a direct reference to the last key frame is decodable",
       {{10, 400, PacketType(0), 0}, {11, 440, PacketType(1), 0}, {16, 640, PacketType(3), 10},
        {17, 2700, PacketType(1), 0}},
       {10, 11, 16, 17}},
      {"unknown frames lost: a reference to another key frame is not",
       {{10, 400, PacketType(0), 0}, {11, 440, PacketType(1), 0}, {16, 640, PacketType(3), 9},
        {17, 2700, PacketType(0), 0}, {18, 4800, PacketType(1), 0}},
       {10, 11, 17, 18}},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.name);
    processor->videoDecodes.clear();
    ASSERT_EQ(cache->OpenStreamInternal(3, 2000, 0, 100000, false), 0);
    for (const VFrame& f : c.frames) ASSERT_EQ(Push(cache.get(), 3, VideoFrame(f.index, f.ts, f.type, f.ref)), 0);
    Pass();
    EXPECT_EQ(processor->VideoDecodedIndexes(), c.decoded);
    for (const auto& d : processor->videoDecodes) EXPECT_LE(d.type, 2u);  // type 3 reaches the decoder as 1
    cache->CloseStream(3);
  }
}

TEST_F(StreamCacheWorkerTest, VideoWaitsForALostFrameWhileAudioPlaysAheadOfIt) {
  ASSERT_EQ(cache->OpenStreamInternal(0, kSilk, 20, 100000, false), 0);
  for (uint32_t i = 0; i < 5; ++i) ASSERT_EQ(Push(cache.get(), 0, AudioFrame(i, 1000 + i * 20)), 0);
  Pass();
  ASSERT_EQ(cache->SwitchStreamState(0, kStreamPlaying, 0), 0);
  ASSERT_EQ(cache->OpenStreamInternal(3, 2000, 0, 100000, false), 0);
  for (VFrame f : std::vector<VFrame>{{10, 400, PacketType(0), 0}, {11, 440, PacketType(1), 0},
                                      {13, 1300, PacketType(1, 1), 0}, {14, 1320, PacketType(0), 0}}) {
    ASSERT_EQ(Push(cache.get(), 3, VideoFrame(f.index, f.ts, f.type, f.ref)), 0);
  }
  Pass();  // key frame 14 at 1320 is not below the audio's first decoded ts 1000 + 300
  EXPECT_EQ(processor->VideoDecodedIndexes(), (std::vector<uint32_t>{10, 11}));
  // Audio moves on: its first decoded frame is now at 1100, so 1320 lies below 1400.
  StreamData data;
  data.Attach(nullptr, 640 * 5, false);
  cache->PullStreams(0.1f, &data);
  for (uint32_t i = 5; i < 10; ++i) ASSERT_EQ(Push(cache.get(), 0, AudioFrame(i, 1000 + i * 20)), 0);
  Pass();
  EXPECT_EQ(processor->VideoDecodedIndexes(), (std::vector<uint32_t>{10, 11, 14}));
}

TEST_F(StreamCacheWorkerTest, SkipsCountAsLossAfterTheFirstOneAndAwayFromAReturn) {
  auto stats = std::make_shared<PlayStatics>();
  QualityStatisticsMgr::Instance()->AddPlayStatics(3, 0x100000002ull, stats);
  clock().advance(std::chrono::seconds(80));
  ASSERT_EQ(cache->OpenStreamInternal(3, 2000, 0, 100000, false), 0);
  uint32_t ts = 0;
  auto push = [&](uint32_t index, uint32_t type) {
    ASSERT_EQ(Push(cache.get(), 3, VideoFrame(index, ts, type)), 0);
    ts += 40;
  };
  push(1, PacketType(0));
  push(3, PacketType(1, 2));  // first skip: only clears the pending mark
  Pass();
  EXPECT_EQ(stats->GetLossCount(0), 0u);
  push(6, PacketType(1, 2, 2));  // skips 4 and 5
  Pass();
  EXPECT_EQ(stats->GetLossCount(0), 2u);
  EXPECT_EQ(stats->GetPlayCount(0), 3u + 2u);
  SetCacheSessionAnswers({nullptr, [] { return true; }, nullptr});
  push(9, PacketType(1, 2, 2));  // in the background: not counted
  Pass();
  EXPECT_EQ(stats->GetLossCount(0), 2u);
}

TEST_F(StreamCacheWorkerTest, DecoderSeesRisingTimeStampsAndDuplicatePicturesAreDropped) {
  processor->picturesPerFrame = 2;
  ASSERT_EQ(cache->OpenStreamInternal(3, 2000, 0, 100000, false), 0);
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(1, 400, PacketType(0))), 0);
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(2, 400, PacketType(1))), 0);
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(3, 390, PacketType(1))), 0);
  Pass();
  ASSERT_EQ(processor->videoDecodes.size(), 3u);
  EXPECT_EQ(processor->videoDecodes[1].ts, 401u);
  EXPECT_EQ(processor->videoDecodes[2].ts, 402u);
  EXPECT_EQ(cache->DecodedFrameCount(3), 3u);
  EXPECT_EQ(cache->VideoFramesDecoded(), 3u);
  EXPECT_EQ(cache->PicturesDecoded(), 6u);
}

TEST_F(StreamCacheWorkerTest, CloseDuringDecodingDiscardsTheDecodedFrames) {
  auto* p = new TestCacheProcessor;
  LockedCache locked(p);  // the closer and the worker pass run on two threads
  ASSERT_EQ(locked.OpenStreamInternal(0, kSilk, 20, 300, false), 0);
  for (uint32_t i = 0; i < 6; ++i) ASSERT_EQ(Push(&locked, 0, AudioFrame(i, i * 20)), 0);
  std::thread closer;
  bool once = false;  // the hook stays set: clearing it would destroy the running lambda
  p->onAudioDecode = [&] {
    if (std::exchange(once, true)) return;
    closer = std::thread([&] {
      locked.CloseStream(0);
      ASSERT_EQ(locked.OpenStreamInternal(0, kSilk, 20, 300, false), 0);
    });
  };
  std::thread worker([&] { locked.RunWorkerPass(PlatTickCountMs()); });
  worker.join();
  closer.join();
  ASSERT_TRUE(locked.IsStreamOpened(0));
  EXPECT_EQ(locked.DecodedFrameCount(0), 0u);
  EXPECT_EQ(locked.FindOpenedStream(0)->decodingCount, 0u);
}

TEST_F(StreamCacheWorkerTest, WorkerThreadRunsWhileAStreamIsOpen) {
  auto* p = new TestCacheProcessor;
  LockedCache threaded(p);  // the worker thread and the test both touch the streams
  threaded.SetManualWorker(false);
  ASSERT_EQ(threaded.OpenStreamInternal(0, kSilk, 20, 300, false), 0);
  EXPECT_TRUE(runUntil([&] { return threaded.HasWorker(); }));
  for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(Push(&threaded, 0, AudioFrame(i, i * 20)), 0);
  EXPECT_TRUE(runUntil([&] { return threaded.DecodedFrameCount(0) == 3; }));
  threaded.CloseStream(0);
  EXPECT_TRUE(runUntil([&] { return !threaded.HasWorker(); }));
  ASSERT_EQ(threaded.OpenStreamInternal(3, 2000, 0, 500, false), 0);
  EXPECT_TRUE(runUntil([&] { return threaded.HasWorker(); }));
  ASSERT_EQ(Push(&threaded, 3, VideoFrame(1, 0, PacketType(0))), 0);
  EXPECT_TRUE(runUntil([&] { return threaded.DecodedFrameCount(3) == 1; }));
}

}  // namespace

namespace {

TEST_F(StreamCacheWorkerTest, RapidOpensAndClosesThenStopLeaveNoWorker) {
  auto* p = new TestCacheProcessor;
  auto threaded = std::make_unique<LockedCache>(p);
  threaded->SetManualWorker(false);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(threaded->OpenStreamInternal(0, kSilk, 20, 300, false), 0);
    ASSERT_EQ(Push(threaded.get(), 0, AudioFrame(1, 20)), 0);
    threaded->CloseStream(0);
  }
  ASSERT_EQ(threaded->OpenStreamInternal(0, kSilk, 20, 300, false), 0);
  EXPECT_TRUE(runUntil([&] { return threaded->HasWorker(); }));
  threaded.reset();  // stops the worker, waiting for a step in progress
}

}  // namespace

// The worker's anchors and checks, for a test that runs the checks on its own thread.
struct StreamCacheWorkerAccess {
  static MediaLibrary::ObserverAnchor* WorkerAnchor(StreamCache& cache) {
    platform::MutexLock lock(cache.iWorkerLock);
    return cache.iWorkerAnchor;
  }
  static uint64_t WorkerTaskId(StreamCache& cache) {
    platform::MutexLock lock(cache.iWorkerLock);
    return cache.iWorkerTaskId;
  }
  // What a posted check does, here and now.
  static void RunCheck(StreamCache& cache) {
    PinAndNotifyObserver(cache.iCheckerAnchor.load(), nullptr, 0, nullptr);
  }
};

namespace {

// Holds worker threads in their sleep between passes: each thread gets through as many sleeps as it is
// allowed (none at first), so the test knows where every worker is.
class PassGate {
 public:
  static PassGate& instance() {
    static PassGate gate;
    return gate;
  }
  static void OnSleep(uint32_t ms) {
    if (ms >= 10) instance().arrive();  // a worker's pause; the 2 ms waits of a deletion go by
  }
  // A thread other than `other` that has begun a sleep.
  bool waitForWorker(std::thread::id other, std::thread::id* worker) {
    std::unique_lock<std::mutex> lock(m_);
    bool found = cv_.wait_for(lock, std::chrono::seconds(5), [&] {
      for (auto& [id, n] : arrivals_)
        if (id != other) return true;
      return false;
    });
    for (auto& [id, n] : arrivals_)
      if (id != other) *worker = id;
    return found;
  }
  void allow(std::thread::id worker, int sleeps) {
    std::lock_guard<std::mutex> lock(m_);
    allowed_[worker] = sleeps;
    cv_.notify_all();
  }
  int arrivals(std::thread::id worker) {
    std::lock_guard<std::mutex> lock(m_);
    return arrivals_[worker];
  }
  void openAll() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  void arrive() {
    std::unique_lock<std::mutex> lock(m_);
    const std::thread::id self = std::this_thread::get_id();
    const int n = ++arrivals_[self];
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_ || allowed_[self] >= n; });
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::map<std::thread::id, int> arrivals_;
  std::map<std::thread::id, int> allowed_;
  bool open_ = false;
};

// Counts the passes each thread runs on the cache.
class PassCountingCache : public LockedCache {
 public:
  using LockedCache::LockedCache;
  void CheckStreamState(uint32_t) override {
    std::lock_guard<std::mutex> lock(m_);
    ++passes_[std::this_thread::get_id()];
  }
  int passesOn(std::thread::id thread) {
    std::lock_guard<std::mutex> lock(m_);
    return passes_[thread];
  }

 private:
  std::mutex m_;
  std::map<std::thread::id, int> passes_;
};

// A worker thread that sleeps between passes while its anchor is deleted, freed after its parking, and the
// cache's next worker anchor is made at the same address must end, not run passes beside the new worker.
TEST_F(StreamCacheWorkerTest, OldWorkerEndsWhenTheNextWorkerAnchorGetsItsAddress) {
  if (!kivotest::heapHandsBackFreedChunks()) GTEST_SKIP() << "this build's allocator holds freed memory back";
  EXPECT_IN_FRESH_PROCESS("", {
    PassGate& gate = PassGate::instance();
    PlatSetSleepObserver(&PassGate::OnSleep);
    auto* p = new TestCacheProcessor;
    auto worked = std::make_unique<PassCountingCache>(p);  // manual: the test runs each check itself
    const std::thread::id self = std::this_thread::get_id();

    ASSERT_EQ(worked->OpenStreamInternal(0, kSilk, 20, 300, false), 0);
    StreamCacheWorkerAccess::RunCheck(*worked);
    MediaLibrary::ObserverAnchor* const first = StreamCacheWorkerAccess::WorkerAnchor(*worked);
    const uint64_t firstTask = StreamCacheWorkerAccess::WorkerTaskId(*worked);
    ASSERT_NE(first, nullptr);
    std::thread::id oldWorker;
    ASSERT_TRUE(gate.waitForWorker(self, &oldWorker));  // after its first pass, pinning nothing

    worked->CloseStream(0);
    StreamCacheWorkerAccess::RunCheck(*worked);  // deletes the worker anchor
    ASSERT_EQ(StreamCacheWorkerAccess::WorkerAnchor(*worked), nullptr);
    clock().advance(std::chrono::milliseconds(kObserverAnchorParkMs));
    MediaLibrary::ObserverAnchor* purger = NewObserverAnchor(nullptr);
    DeleteObserverAnchor(&purger);  // frees the old worker anchor
    ASSERT_FALSE(IsObserverAnchorParked(first));

    ASSERT_EQ(worked->OpenStreamInternal(0, kSilk, 20, 300, false), 0);
    // Take the chunks of that size the allocator would hand out first, and give the old anchor's back on top.
    std::vector<void*> taken;
    while (taken.size() < 32 && (taken.empty() || taken.back() != first))
      taken.push_back(::operator new(sizeof(MediaLibrary::ObserverAnchor)));
    ASSERT_EQ(taken.back(), first);
    ::operator delete(taken.back());
    taken.pop_back();
    StreamCacheWorkerAccess::RunCheck(*worked);
    for (void* chunk : taken) ::operator delete(chunk);
    ASSERT_EQ(StreamCacheWorkerAccess::WorkerAnchor(*worked), first) << "the next anchor got another address";
    std::thread::id newWorker;
    ASSERT_TRUE(gate.waitForWorker(oldWorker, &newWorker));  // the next worker, after its first pass

    // The old thread wakes: it either quits or runs a pass and comes back to its sleep.
    char quitLine[128];
    snprintf(quitLine, sizeof quitLine, "scb %p workerquit id %lld, anchor %p",
             static_cast<void*>(static_cast<StreamCache*>(worked.get())), static_cast<long long>(firstTask),
             static_cast<void*>(first));
    const int passesBefore = worked->passesOn(oldWorker);
    gate.allow(oldWorker, 2);
    EXPECT_TRUE(
        kivotest::waitUntil([&] { return mediatest::HasLine(quitLine) || gate.arrivals(oldWorker) >= 2; }));
    EXPECT_TRUE(mediatest::HasLine(quitLine));
    EXPECT_EQ(worked->passesOn(oldWorker), passesBefore) << "the old worker ran a pass on the new anchor";

    gate.openAll();
    worked.reset();
    PlatSetSleepObserver(nullptr);
  });
}

}  // namespace
