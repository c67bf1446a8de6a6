#pragma once
// The stream cache of a media session: opens and reopens streams for pushed frames, supplies the cache's two
// locks, and runs a buffering controller per stream on every worker pass. The audio controller buffers to a
// target time stamp, gives up on a stalled input and trims audio latency; a video controller buffers on its
// own only while no audio stream is open, and otherwise asks the audio to wait for it when too little video
// lies beyond the audio's play position. In the background video can be decoded as dummy pictures, and is
// rebuilt from the next key frame on return.
#include <cstdint>

#include "media/base/MediaMutex.h"
#include "media/cache/StreamCache.h"

inline constexpr uint32_t kCacheFlagLowLatencyAudio = 0x1;
inline constexpr uint32_t kCacheFlagDummyVideoInBackground = 0x2;

inline constexpr uint32_t kControllerStalled = 0x01;
inline constexpr uint32_t kControllerVideoWaits = 0x08;
inline constexpr uint32_t kControllerDummy = 0x10;

class SessionStreamCache : public StreamCache {
 public:
  struct StreamController {
    int32_t appid = -1;
    uint32_t state = kStreamIdle;
    uint32_t flags = 0;
    uint32_t lowThreshold = 0;
    uint32_t highThreshold = 0;
    uint32_t bufferTarget = 0;
    uint32_t lastBufferEndTick = 0;
    uint32_t bufferTimeout = 0;
    uint32_t bufferReason = 0;
    uint32_t videoRequestCount = 0;
    uint32_t lastCancelTick = 0;
    uint32_t keyFrameCount = 0;
    uint32_t pullDelayLimit = 500;
  };

  SessionStreamCache(MediaLibrary::ObserverAnchor* owner, CacheProcessor* processor, uint32_t flags);
  ~SessionStreamCache() override;

  int32_t PushNetFrame(uint32_t appId, const CacheNetFrame* frame) override;
  int32_t CloseStream(uint32_t appId) override;
  void SetStreamCalibration(uint32_t appId, int32_t calibration) override;
  void LockCache(bool lock, bool pullSide, int32_t tag) override;
  void CheckStreamState(uint32_t now) override;
  bool CheckSkipFrameForDecoding(const StreamDetail* detail, const CacheNetFrame* frame) override;

  void SetSessionStreamId(uint64_t streamId) { sessionStreamId = streamId; }
  void HandleApplicationBackground(bool background);
  // A copy of a controller (app id 0 the audio one), for inspection; false when none.
  bool GetControllerCopy(uint32_t appId, StreamController* out);

 private:
  int32_t OpenStreamHelper(uint32_t appId, uint32_t netCodec, uint32_t frameDuration, bool reopen);
  void CloseStreamHelper(uint32_t appId, bool notify, std::vector<CacheNetFrame>* collection);
  StreamController* GetStreamController(uint32_t appId);
  void ResetStreamController(StreamController* controller, bool audio);
  void CheckAudioStreamState(uint32_t now);
  void CheckVideoStreamState(uint32_t now, StreamController* video);
  void BeginStreamBufferring(StreamController* controller, uint32_t reason, uint32_t target);
  void EndStreamBufferring(StreamController* controller);
  bool RequestAudioBufferringForVideo(StreamController* video, const StreamDetail* detail);
  void CheckAudioBufferringTimeout(uint32_t now, const StreamDetail* detail);
  bool CancelAudioBufferringForVideo(StreamController* video, const StreamDetail* detail, bool force);
  uint32_t GetVideoDurationAfterTs(const StreamDetail* detail, uint32_t ts);
  void SetDummyDecoding(uint32_t appId, bool on);

  StreamController audioController;
  StreamController videoControllers[kVideoSlots];
  uint32_t cacheFlags;
  uint32_t networkAudioLimit = 6000;
  // The pull side's lock is plain: its holds are short and call nothing that takes it again.
  platform::Mutex pullLock;
  // Recursive: a frame pushed under it opens its stream and is inserted through the base cache's calls
  // (OpenStreamInternal, InsertStreamFrame), which take it again, and the worker's state check, run under it,
  // switches a stream's state through SwitchStreamState, which takes it again.
  MediaMutex insertLock;
  uint64_t sessionStreamId = 0;
};
