#pragma once
// The receive-side frame cache of one media session: one audio stream (app id 0) and up to four video
// streams, each kept in three stages (input frames waiting for the decoder, frames being decoded, decoded
// frames waiting for play-out). Insertion orders frames and fills holes with placeholders; a decoding worker
// keeps each stream decoded ahead of play-out through a CacheProcessor; play-out pulls PCM and due pictures.
// Abstract: the derived cache supplies the locks, the per-stream state machine and the skip decision.
#include <atomic>
#include <cstdint>
#include <vector>

#include "media/base/BaseResult.h"
#include "media/base/MediaMutex.h"
#include "media/cache/CacheSegment.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/cache/StreamData.h"
#include "media/device/PictureData.h"

namespace MediaLibrary {
class ObserverAnchor;
}

// Result codes of the caches.
enum CacheResult : int32_t {
  kCacheVideoDecodeFailed = -951,
  kCacheLateFrame = -957,
  kCacheZeroDuration = -958,
  kCacheStreamNotOpened = -962,
  kCacheAlreadyOpened = -963,
  kCacheNoFreeSlot = -969,
  kCacheNoStream = -972,
  kCacheUnsupportedCodec = -974,
  kCacheDuplicateFrame = -975,
  kCacheNeedKeyFrame = -1000,
};

inline constexpr uint32_t kStreamIdle = 0;
inline constexpr uint32_t kStreamOpened = 1;
inline constexpr uint32_t kStreamBuffering = 2;
inline constexpr uint32_t kStreamPlaying = 3;
inline constexpr int kVideoSlots = 4;

// The widest gap a stream's input bridges with placeholders: 10 s of audio frames, or 600 video frames (10 s
// at 60 frames a second). A frame further ahead restarts the stream at its own index, as the first frame of
// a talk spurt or a key frame starts one, so a sender's index can never make the cache hold more than this.
inline constexpr uint32_t kStreamGapWindowMs = 10000;
inline constexpr uint32_t kVideoGapWindowFrames = 600;

// A network frame as the packet parser hands it in. Its data is a pooled buffer owned by whoever holds the
// frame; a frame without data is a gap placeholder.
struct CacheNetFrame {
  uint32_t netCodec = 0;
  uint32_t type = 0;  // video: four 2-bit frame types, this frame's in bits 0-1
  uint32_t ts = 0;
  uint32_t duration = 0;  // audio frame ms; 0 for video
  uint32_t index = 0;
  uint32_t refIndex = 0;  // video type 3: the key frame it refers to
  uint32_t tick = 0;      // arrival
  uint32_t length = 0;
  uint32_t uid = 0;
  uint8_t* data = nullptr;
  uint64_t streamId = 0;
};

// Figures of one stream in the style of a jitter buffer's statistics: durations in ms, lifetime counters
// that never reset, and interval counters that count since the previous read asked for a reset.
struct StreamCacheStats {
  uint32_t app_id = kNoValue;
  uint32_t state = kStreamIdle;
  uint32_t current_buffer_size_ms = 0;  // decoded + decoding + input
  uint32_t decoded_buffer_ms = 0;
  uint32_t decoding_buffer_ms = 0;
  uint32_t input_buffer_ms = 0;
  uint32_t peak_buffer_size_ms = 0;
  uint32_t target_decoded_ahead_ms = 0;  // the threshold
  uint32_t pull_delay_ms = 0;            // since the last state switch
  // Lifetime (since the stream opened).
  uint32_t lifetime_inserted_frames = 0;
  uint32_t lifetime_placeholder_frames = 0;  // still unfilled
  uint32_t lifetime_duplicate_frames = 0;
  uint32_t lifetime_late_frames = 0;
  uint32_t lifetime_buffering_events = 0;
  uint32_t lifetime_underruns = 0;
  uint32_t lifetime_restarts = 0;  // jumps beyond the gap window that restarted the stream
  // Interval (since the previous resetting read).
  uint32_t interval_inserted_frames = 0;
  uint32_t interval_duplicate_frames = 0;
  uint32_t interval_late_frames = 0;
  uint32_t interval_buffering_events = 0;
  uint32_t interval_underruns = 0;
};

class CacheProcessor;

class StreamCache {
 public:
  struct CacheAudioFrame : CacheNetFrame {
    uint8_t* decodedData = nullptr;
    uint32_t decodedLength = 0;
    uint32_t pulledOffset = 0;
  };
  struct CacheVideoFrame : CacheNetFrame {
    MediaLibrary::PictureData picture{};
  };
  using AudioSegment = CacheSegment<CacheAudioFrame>;
  using VideoSegment = CacheSegment<CacheVideoFrame>;

  struct StreamDetail {
    uint32_t appId = kNoValue;
    uint32_t state = kStreamIdle;
    int32_t calibration = 0;
    uint32_t frameDuration = 0;
    uint32_t netCodec = 0;
    bool firstFrame = false;
    uint32_t totalDuration = 0;
    uint32_t peakTotalDuration = 0;
    uint32_t insertedCount = 0;
    uint32_t duplicateCount = 0;
    uint32_t placeholderCount = 0;
    uint32_t lateCount = 0;
    uint32_t restartCount = 0;
    uint32_t decodedFirstTs = kNoValue;
    uint32_t decodedDuration = 0;
    uint32_t decodedCount = 0;
    uint32_t decodedFirstIndex = kNoValue;
    uint32_t decodedLastIndex = kNoValue;
    uint32_t decodingDuration = 0;
    uint32_t inputFirstTs = kNoValue;
    uint32_t inputDuration = 0;
    uint32_t inputCount = 0;
    uint32_t beginIndex = kNoValue;
    uint32_t endIndex = kNoValue;
    uint32_t endTs = kNoValue;
    uint32_t lastInputTick = 0;
    uint32_t threshold = 0;
    uint32_t bufferingCount = 0;
    uint32_t lastPullTs = kNoValue;
    uint32_t lastPullTick = 0;
    uint32_t pullDelay = 0;
    uint32_t underrunCount = 0;
    uint32_t width = 0, height = 0, frameRate = 0;
    uint32_t decodingTick = 0;
    bool decoding = false;
    uint32_t lastKeyFrameIndex = kNoValue;
    uint32_t lastTsToDecoder = 0;
    uint32_t lastDecodedTs = 0;
    AudioSegment* audioInput = nullptr;
    AudioSegment* audioDecoding = nullptr;
    VideoSegment* videoInput = nullptr;
    LogTrackRec arrivalTrack;
    uint32_t lowestHeldIndex = kNoValue;
    uint32_t highestInputIndex = kNoValue;
    uint32_t totalCount = 0;
    uint32_t decodingFirstIndex = kNoValue;
    uint32_t decodingLastIndex = kNoValue;
    uint32_t decodingCount = 0;
    // Lifetime underruns and the counters at the previous resetting statistics read.
    uint32_t lifetimeUnderruns = 0;
    uint32_t readInserted = 0, readDuplicate = 0, readLate = 0, readBuffering = 0, readUnderruns = 0;
  };

  struct StreamPull {
    uint32_t appId = kNoValue;
    uint32_t state = kStreamIdle;
    uint32_t lastPullTs = kNoValue;
    uint32_t lastPullTick = 0;
    uint32_t underrunCount = 0;
    uint32_t lifetimeUnderruns = 0;
    uint32_t pullDelay = 0;
    AudioSegment* decodedAudio = nullptr;
    VideoSegment* decodedVideo = nullptr;
    LogTrackRec feedTrack;
  };

  StreamCache(MediaLibrary::ObserverAnchor* owner, CacheProcessor* processor);
  virtual ~StreamCache();
  StreamCache(const StreamCache&) = delete;
  StreamCache& operator=(const StreamCache&) = delete;

  virtual int32_t PushNetFrame(uint32_t appId, const CacheNetFrame* frame) = 0;
  virtual int32_t CloseStream(uint32_t appId) = 0;
  virtual void SetStreamCalibration(uint32_t appId, int32_t calibration) = 0;
  virtual void LockCache(bool lock, bool pullSide, int32_t tag);
  virtual void CheckStreamState(uint32_t tick) = 0;
  virtual bool CheckSkipFrameForDecoding(const StreamDetail* detail, const CacheNetFrame* frame);

  // Stops the decoding worker and waits for a step in progress; the owner calls it before destroying.
  void StopWorker();
  // Tests drive the worker by hand: no worker thread is started, RunWorkerPass runs one pass.
  void SetManualWorker(bool manual) { iManualWorker.store(manual); }
  void RunWorkerPass(uint32_t tick);
  bool HasWorker();

  const StreamDetail* FindOpenedStream(uint32_t appId);
  // Under the insert side's lock: the worker switches a stream's state under it.
  bool IsStreamOpened(uint32_t appId);
  // The index of the first frame an opened stream still holds, read under the insert side's lock (the worker
  // moves it as it collects frames); kNoValue when the stream is not opened or holds none.
  uint32_t OpenedStreamBeginIndex(uint32_t appId);
  uint32_t getOpenedStreamCnt();
  void GetOpenedStreamAppIds(std::vector<uint32_t>* ids);
  // Figures of an opened stream (false when not opened); resetInterval starts a new interval.
  bool GetStreamStats(uint32_t appId, StreamCacheStats* stats, bool resetInterval);
  // Decoded-stage node count and duration of a stream (pull side), for inspection.
  uint32_t DecodedFrameCount(uint32_t appId);

  void SetStreamCalibrationInternal(uint32_t appId, int32_t calibration);
  void AdjustStreamThreshold(uint32_t appId, uint32_t threshold, bool clearUnderruns);
  // Set on the insert side as frames arrive, read by the pull side: a value of its own, not under either lock.
  void SetStreamId(uint64_t streamId) { iStreamId.store(streamId, std::memory_order_relaxed); }
  uint64_t GetStreamId() const { return iStreamId.load(std::memory_order_relaxed); }
  CacheProcessor* GetProcessor() { return iProcessor; }
  uint32_t VideoFramesDecoded() const { return iVideoFramesDecoded; }
  uint32_t PicturesDecoded() const { return iPicturesDecoded; }

  int32_t PullStreams(float interval, StreamData* data);
  uint32_t DiscardAudioForPull(uint32_t duration);

  static CacheAudioFrame MakeAudioFrame(const CacheNetFrame* frame);
  static CacheVideoFrame MakeVideoFrame(const CacheNetFrame* frame);

 protected:
  int32_t OpenStreamInternal(uint32_t appId, uint32_t netCodec, uint32_t frameDuration, uint32_t threshold,
                             bool notify);
  void CloseStreamInternal(uint32_t appId, bool notify, std::vector<CacheNetFrame>* out);
  StreamDetail* FindOpenedStreamDetail(uint32_t appId, uint32_t* slot);
  StreamDetail* GetStreamDetail(uint32_t appId);
  int32_t SwitchStreamState(uint32_t appId, uint32_t state, uint64_t streamId);
  int32_t InsertStreamFrame(uint32_t appId, const CacheNetFrame* frame);
  void UpdateStreamStatisFromCacheSegment(StreamDetail* detail, bool fromInput, StreamPull* pull);

 private:
  struct WorkerBlock;
  class Locker;
  friend struct StreamCacheWorkerAccess;

  StreamPull* PullOf(const StreamDetail* detail);
  void ResetStreamDetail(StreamDetail* detail, bool keep);
  void ResetStreamPull(StreamPull* pull, bool keep);
  void PostStateChanged(uint32_t appId);

  int32_t InsertAudioFrame(CacheAudioFrame* frame);
  int32_t InsertVideoFrame(CacheVideoFrame* frame, StreamDetail* detail);
  // The steps of InsertVideoFrame: the stream's first frame (a key frame), and a later one: late, past the
  // gap window (a restart), after the newest (placeholders for the frames missing before it) or into a
  // placeholder. Each answers the insertion's result.
  int32_t InsertFirstVideoFrame(CacheVideoFrame* frame, StreamDetail* detail, bool keyFrame);
  int32_t InsertLaterVideoFrame(CacheVideoFrame* frame, StreamDetail* detail, uint8_t packetType, bool keyFrame);
  int32_t RestartVideoInput(CacheVideoFrame* frame, StreamDetail* detail, bool keyFrame);
  void AppendVideoFrame(CacheVideoFrame* frame, StreamDetail* detail, uint8_t packetType);
  int32_t FillVideoPlaceholder(CacheVideoFrame* frame, StreamDetail* detail, uint8_t packetType);
  // A key frame tells the stream's picture size and frame rate, as the processor reads them.
  void LearnVideoSize(CacheVideoFrame* frame, StreamDetail* detail);
  bool BeyondGapWindow(const StreamDetail* detail, uint32_t index) const;
  void RestartStreamInput(StreamDetail* detail, uint32_t index);

  void PullAudioStream(float interval, StreamData* data);
  void PullVideoStream(StreamPull* pull, float interval, StreamData* data);

  void StartStreamCacheWorker(bool start, bool wait);
  static void StreamCacheCheckTask(uint64_t id, void* context);
  static bool WorkerCheckHandler(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t code, void* payload);
  static bool WorkerAnchorHandler(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t code,
                                  void* payload);
  static void StreamCacheWorkerTaskHandler(uint64_t id, void* context);
  template <typename Deliver>
  bool RunPass(uint32_t tick, Deliver deliver, uint32_t* audioCount, uint32_t* videoCount);
  int32_t StreamCacheWorker(int32_t message, WorkerBlock* block);
  void CollectStreamPullState();
  void CollectAudioFramesForDecoding(std::vector<CacheAudioFrame>* frames);
  void CollectVideoFramesForDecoding(StreamDetail* detail, std::vector<CacheVideoFrame>* frames);
  CacheVideoFrame* FindDecodedableVideoFrame(StreamDetail* detail, CacheVideoFrame* from, uint32_t* count,
                                             uint32_t* skipType);
  void DecodeAudioFrames(std::vector<CacheAudioFrame>* frames);
  void DecodeVideoFrames(StreamDetail* detail, std::vector<CacheVideoFrame>* frames,
                         std::vector<StreamData::VideoData>* pictures);
  void SetDecodedAudioFrames(uint32_t tick, std::vector<CacheAudioFrame>* frames);
  void SetDecodedVideoFrames(uint32_t slot, uint32_t tick, std::vector<CacheVideoFrame>* frames,
                             std::vector<StreamData::VideoData>* pictures);

  StreamDetail iAudio;
  StreamDetail iVideo[kVideoSlots];
  StreamPull iAudioPull;
  StreamPull iVideoPull[kVideoSlots];
  uint64_t iWorkerTaskId = 0;
  MediaLibrary::ObserverAnchor* iWorkerAnchor = nullptr;
  // Read by the worker to queue the next check while the owner's thread stops the worker: atomic (the anchor
  // itself refuses reports once it is deleted).
  std::atomic<MediaLibrary::ObserverAnchor*> iCheckerAnchor{nullptr};
  std::atomic<bool> iChecking{false};  // set by the worker under the cache lock; also read in logs without it
  // Plain: under it the worker's anchors are made and deleted (neither calls a handler) and the insert side's
  // lock is taken for a count; nothing takes it again.
  platform::Mutex iWorkerLock;
  MediaLibrary::ObserverAnchor* iOwner;
  CacheProcessor* iProcessor;
  uint32_t iVideoFramesDecoded = 0;
  uint32_t iPicturesDecoded = 0;
  std::atomic<uint64_t> iStreamId{0};
  // Set on a test's thread, read where a stream opens (the network's thread).
  std::atomic<bool> iManualWorker{false};
};

// The decoder front the cache owns and decodes through.
class CacheProcessor {
 public:
  virtual ~CacheProcessor() = default;
  virtual int32_t GetStreamFormat(uint32_t appId, const CacheNetFrame* frame, NetCodecFormat* out) = 0;
  virtual int32_t OpenStream(uint32_t appId, const NetCodecFormat* format) = 0;
  virtual void CloseStream(uint32_t appId) = 0;
  virtual bool IsStreamOpened(uint32_t appId) = 0;
  // Decodes count audio frames (placeholders concealed); one pooled PCM buffer and byte length per frame.
  virtual int32_t ProcessAudioFrame(int32_t command, int32_t argument, StreamCache::CacheAudioFrame** frames,
                                    uint32_t count, uint8_t** buffers, uint32_t* lengths) = 0;
  // Command 0 decode into data; 2 picture size of one key frame into three u32 at argument; 3 dummy
  // decoding on or off from the byte at argument.
  virtual int32_t ProcessVideoFrame(uint32_t appId, int32_t command, void* argument,
                                    StreamCache::CacheVideoFrame** frames, uint32_t count, StreamData* data) = 0;
};

inline constexpr int32_t kVideoCommandDecode = 0;
inline constexpr int32_t kVideoCommandPictureSize = 2;
inline constexpr int32_t kVideoCommandDummy = 3;
