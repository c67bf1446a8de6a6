#pragma once
// The sending side of the phone's own encoded video. Frames of the recorder's H.264 encoder are queued by
// the caller; the upload's own thread wraps each in an FLV video tag (key frames behind the AVC decoder
// configuration record built from the newest parameter sets), cuts it into video packets (10417|2) of 932
// frame bytes and hands them to the owner as event 700. Every packet waits in the send list until the video
// proxy acknowledges it (10418|2) and is sent again, at most four times, when no acknowledgement came within
// twice the round-trip estimate. Frames are dropped while too many packets wait. The stream is announced to
// the proxy (10452|2, over TCP) at start and every five seconds. The owner is never called with one of the
// upload's locks held.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "media/link/UploadSendRequest.h"

class ProtocolBase;
class ProtocolVideo;
struct VideoEncodedFrame;
namespace MediaLibrary {
class ObserverAnchor;
struct VideoEncodedData;
}  // namespace MediaLibrary

inline constexpr uint32_t kVideoUploadPayloadSize = 932;
// A frame tail of at most this many bytes rides on the packet before it.
inline constexpr uint32_t kVideoUploadTailBytes = 50;
inline constexpr uint32_t kVideoUploadSendListLimit = 2000;
inline constexpr uint32_t kVideoUploadMaxResends = 4;
inline constexpr uint32_t kVideoUploadNotifyMs = 5000;
// The round-trip estimate stays within these bounds once measured; it starts at the upper one.
inline constexpr uint32_t kVideoUploadMinRttMs = 100;
inline constexpr uint32_t kVideoUploadMaxRttMs = 500;
inline constexpr uint32_t kVideoUploadAppIdNone = 0xFFFFFFFF;
// The stream notify's meta keys.
inline constexpr uint8_t kVideoMetaKeyFirst = 100;
inline constexpr uint8_t kVideoMetaKeySecond = 101;
inline constexpr uint8_t kVideoMetaKeyBitRate = 10;

class VideoUpload {
 public:
  struct SendData {
    ProtocolVideo* packet = nullptr;  // owned
    uint32_t sendTime = 0;
    uint32_t resendCount = 0;
    uint32_t seq = 0;
  };
  struct AckData {
    uint32_t seq = 0;
    uint8_t recvStats = 0;
  };
  // Matches the send record of one sequence number.
  struct FindSeq {
    uint32_t seq;
    bool operator()(const SendData* d) const { return d != nullptr && d->seq == seq; }
  };

  VideoUpload(MediaLibrary::ObserverAnchor* ownerAnchor, uint32_t uid);
  ~VideoUpload();
  VideoUpload(const VideoUpload&) = delete;
  VideoUpload& operator=(const VideoUpload&) = delete;

  void SetStreamMeta(uint32_t first, uint32_t second, uint32_t bitRate) EXCLUDES(sendLock_);
  // false, changing nothing, for an app id of all ones or an upload already started.
  bool Start(uint32_t sid, uint32_t appId) EXCLUDES(sendLock_);
  void Stop() EXCLUDES(sendLock_, frameLock_);
  bool IsStarted() const;
  uint64_t GetStartedStreamId() const EXCLUDES(sendLock_);
  // Takes over the input's unit array and every unit's data.
  void InputVideo(VideoEncodedFrame* input) EXCLUDES(frameLock_);
  void HandleAck(ProtocolBase* message) EXCLUDES(ackLock_);

  // Flow control: back to the warm-up with both flags clear.
  void ResetRateStats() EXCLUDES(sendLock_);
  // Whether a queued frame (type 4 = key frame) is dropped, for a backlog of that many packets waiting for
  // acknowledgement.
  bool ShouldDropFrameWithBacklog(uint64_t backlog, uint32_t length, uint32_t type) EXCLUDES(sendLock_);

  // Diagnostics.
  uint32_t SendListLength() EXCLUDES(sendLock_);
  uint32_t RoundTripEstimate() EXCLUDES(sendLock_);
  // Send passes the thread has finished.
  uint32_t PassCount() const;

 private:
  friend void VideoUploadThreadMain(VideoUpload* upload);

  void Wake() EXCLUDES(wakeLock_);
  // Waits for a wake or the stop; true for the stop. The analysis cannot follow the condition's wait.
  bool WaitForWake() EXCLUDES(wakeLock_);
  void SendQueuedFrames() EXCLUDES(sendLock_, frameLock_);
  void SendFrame(const uint8_t* data, uint32_t length, uint32_t type, uint32_t timestamp, uint32_t dts)
      REQUIRES(sendLock_);
  void ProcessAcks() EXCLUDES(sendLock_, ackLock_);
  void ResendTimedOut() REQUIRES(sendLock_);
  void TrimSendList(uint32_t limit) REQUIRES(sendLock_);
  void ClearQueuedFrames() EXCLUDES(frameLock_);
  void SendVideoNotify() REQUIRES(sendLock_);
  void ResetRateStatsLocked() REQUIRES(sendLock_);
  // Once per queued frame: the decision for the packets now waiting for acknowledgement.
  bool ShouldDropFrame(uint32_t length, uint32_t type) REQUIRES(sendLock_);
  bool DropDecision(uint64_t backlog, uint32_t length, uint32_t type) REQUIRES(sendLock_);
  // Packets for the owner are queued under the send lock and handed over by FlushOutbox without any of the
  // upload's locks: the owner's handler takes the owner's own lock, and the owner calls into the upload with
  // that lock held.
  void Deliver(ProtocolBase* packet, uint32_t socketKind) REQUIRES(sendLock_);
  void FlushOutbox() EXCLUDES(sendLock_);

  // None of the locks is recursive: each is a leaf taken once, except the send lock, taken after the frame
  // and ack locks are let go, with the configuration lock inside it.
  // Ack lock: the acknowledgement list.
  platform::Mutex ackLock_;
  std::list<AckData> acks_ GUARDED_BY(ackLock_);
  // Frame lock: the frame queue and the parameter-set copies.
  platform::Mutex frameLock_;
  std::list<MediaLibrary::VideoEncodedData*> frames_ GUARDED_BY(frameLock_);
  std::vector<uint8_t> sps_ GUARDED_BY(frameLock_);
  std::vector<uint8_t> pps_ GUARDED_BY(frameLock_);
  bool hasSps_ GUARDED_BY(frameLock_) = false;
  bool hasPps_ GUARDED_BY(frameLock_) = false;
  // The decoder configuration record, replaced by the input side and read by the thread; its own leaf lock.
  platform::Mutex configLock_;
  std::shared_ptr<const std::vector<uint8_t>> config_ GUARDED_BY(configLock_);

  // The wake-up remembers a wake that comes while the thread works, so that pass is followed by another.
  platform::Mutex wakeLock_;
  std::condition_variable wakeCondition_;
  bool wakePending_ GUARDED_BY(wakeLock_) = false;
  bool stopFlag_ GUARDED_BY(wakeLock_) = false;
  std::thread thread_;
  std::atomic<bool> threadRunning_{false};
  std::atomic<uint32_t> passes_{0};

  const uint32_t uid_;
  uint32_t sid_ GUARDED_BY(sendLock_) = 0;
  std::atomic<uint32_t> appId_{kVideoUploadAppIdNone};
  MediaLibrary::ObserverAnchor* const ownerAnchor_;

  // Send lock: the send list and everything the thread keeps about sending.
  mutable platform::Mutex sendLock_;
  uint32_t lastNotify_ GUARDED_BY(sendLock_) = 0;
  std::list<SendData*> sendList_ GUARDED_BY(sendLock_);
  uint32_t rtt_ GUARDED_BY(sendLock_) = kVideoUploadMaxRttMs;
  uint8_t frameTypeHistory_ GUARDED_BY(sendLock_) = 0;
  uint64_t streamId_ GUARDED_BY(sendLock_) = 0;
  uint32_t packetAppId_ GUARDED_BY(sendLock_) = 0;
  uint32_t packetSid_ GUARDED_BY(sendLock_) = 0;
  uint32_t meta_[3] GUARDED_BY(sendLock_) = {0, 0, 150000};
  // Copies of the packets due to the owner (owned), with their socket kinds.
  std::vector<std::pair<ProtocolBase*, uint32_t>> outbox_ GUARDED_BY(sendLock_);

  // Drop statistics.
  uint32_t nominalFrameRate_ GUARDED_BY(sendLock_) = 10;
  uint32_t framesCounted_ GUARDED_BY(sendLock_) = 0;
  uint64_t frameBytes_ GUARDED_BY(sendLock_) = 0;
  uint32_t keyFramesCounted_ GUARDED_BY(sendLock_) = 0;
  uint64_t keyFrameBytes_ GUARDED_BY(sendLock_) = 0;
  uint32_t dropDeltas_ GUARDED_BY(sendLock_) = 0;
  uint32_t dropKeys_ GUARDED_BY(sendLock_) = 0;
  bool waitingForKey_ GUARDED_BY(sendLock_) = false;
};

void VideoUploadThreadMain(VideoUpload* upload);
// Forgets the process-wide stream id: the next start draws a new one.
void ResetVideoStreamId();
// The next video packet sequence number and frame index the process hands out (diagnostics).
uint32_t PeekVideoSequence();
uint32_t PeekVideoFrameIndex();

// The AVC decoder configuration record of one SPS and one PPS (NAL units without start codes); empty when
// the SPS is absent or shorter than 4 bytes (the record copies its bytes 1 to 3).
std::vector<uint8_t> MakeAvcDecoderConfig(const uint8_t* sps, int32_t spsLength, const uint8_t* pps,
                                          int32_t ppsLength);
// The 16-byte FLV video tag head and the 4-byte previous tag size of a frame of frameLength bytes.
void MakeFlvVideoTagHeader(uint32_t timestamp, uint32_t dts, uint32_t frameLength, bool keyFrame,
                           uint8_t head[16], uint8_t previousTagSize[4]);
