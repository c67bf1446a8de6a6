#pragma once
// The player behind the audio file player job: it maps a time window onto a file track's frames, reads and
// decodes ahead of the play-out device on a monitor thread of its own (at least 500 ms of PCM ready),
// answers the device's pulls from those buffers, keeps the position, and notices the end of the window, the
// end of the part of the file present so far and read errors. It reports to its owner's anchor with
// message 100 (progress, or a pause or stop it made itself).
#include <atomic>
#include <cstdint>
#include <list>

#include "media/base/ObserverAnchor.h"
#include "media/base/StreamFormat.h"
#include "media/session/MediaJob.h"
#include "media/session/SessionResult.h"
#include "platform/core/ThreadAnnotations.h"

class AudioTrackBase;
namespace MediaLibrary {
class AudioProcessor;
}

inline constexpr int32_t kPlayerLogModule = 1008;
inline constexpr int32_t kPlayerStatePlaying = 1;
inline constexpr int32_t kPlayerStatePaused = 2;
inline constexpr int32_t kPlayerStateStopped = 3;
inline constexpr int32_t kPlayerMsgReport = 100;

class AudioPlayerBase {
 public:
  virtual ~AudioPlayerBase() = default;
  virtual int32_t Play(uint32_t startMs, uint32_t durationMs) = 0;
  virtual int32_t Stop(int32_t reason) = 0;
  virtual int32_t Seek(uint32_t* positionMs) = 0;
  virtual int32_t Pause(int32_t reason) = 0;
  virtual int32_t Resume() = 0;
  virtual MediaLibrary::MediaJobPlayerInfo GetInfo() = 0;
};

class CommonAudioPlayer : public AudioPlayerBase {
 public:
  CommonAudioPlayer(MediaLibrary::ObserverAnchor* owner, AudioTrackBase* track,
                    const MediaLibrary::AudioStreamFormat& outputFormat);
  ~CommonAudioPlayer() override;
  CommonAudioPlayer(const CommonAudioPlayer&) = delete;
  CommonAudioPlayer& operator=(const CommonAudioPlayer&) = delete;

  // 0; -962 not stopped; -968 a file under 500 ms or under 100 ms present beyond the start; -999 a window of
  // 100 ms or less; -974 a track that needs a converter the player could not make.
  int32_t Play(uint32_t startMs, uint32_t durationMs) override EXCLUDES(stateLock_, listLock_);
  int32_t Stop(int32_t reason) override EXCLUDES(stateLock_, listLock_);
  int32_t Seek(uint32_t* positionMs) override EXCLUDES(stateLock_, listLock_);
  int32_t Pause(int32_t reason) override EXCLUDES(stateLock_, listLock_);
  int32_t Resume() override EXCLUDES(stateLock_);
  MediaLibrary::MediaJobPlayerInfo GetInfo() override EXCLUDES(stateLock_, listLock_);
  int32_t State() const { return state_.load(); }

  // On the device's thread: copies up to `bytes` of ready PCM (whole samples) and answers how many.
  uint32_t PullAudioData(uint8_t* buffer, uint32_t bytes) EXCLUDES(listLock_);

  // Diagnostics (tests): sample frames decoded and not yet pulled, the next frame to read, and whether the
  // monitor may still read.
  uint32_t BufferedSamples() EXCLUDES(listLock_);
  uint32_t NextFrameIndex() const { return nextFrameIndex_.load(); }
  bool IsRunning() const { return running_.load(); }
  bool HasConverter() const { return converter_ != nullptr; }

 private:
  struct SampleData {
    uint8_t* buffer;
    uint32_t length;
    uint32_t offset;
  };
  struct StateRequest {
    int32_t state;
    int32_t reason;
    MediaLibrary::ObserverAnchor* anchor;
  };

  static bool MonitorHandler(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t code, void* payload);
  static void MonitorLoop(uint64_t id, void* context);
  static void DeliverStateRequest(uint64_t id, void* context);

  uint32_t AvailableDurationOnTrack() const;
  uint32_t AlignTimeToFrame(uint32_t ms, bool isBegin, uint32_t* frameIndex) const;
  void EnableBufferMoniter(bool on);
  uint32_t BufferMoniter() EXCLUDES(stateLock_, listLock_);
  bool ReadBatch(uint32_t last, std::list<SampleData>* batch);
  uint8_t* Convert(const uint8_t* data, uint32_t length, uint32_t* outLength);
  void ReportStateChanged(int32_t state, int32_t reason);
  bool StateChangedHandler(MediaLibrary::ObserverAnchor* anchor, const StateRequest& request)
      EXCLUDES(stateLock_);
  // The state changes of Stop and Pause once the monitor is off, with the state lock held.
  int32_t StopLocked(int32_t reason) REQUIRES(stateLock_) EXCLUDES(listLock_);
  int32_t PauseLocked(int32_t reason) REQUIRES(stateLock_);
  uint32_t CurrentTime() EXCLUDES(listLock_);
  void ClearList() REQUIRES(listLock_);
  uint32_t SamplesToMs(uint64_t samples) const;
  bool NeedsConverter() const;

  // Locked in this order: the state lock, then the list lock.
  platform::Mutex stateLock_;
  platform::Mutex listLock_;
  // The decoded PCM ready for the device and the position it has played to.
  std::list<SampleData> list_ GUARDED_BY(listLock_);
  uint32_t listCount_ GUARDED_BY(listLock_) = 0;
  uint32_t bufferedSamples_ GUARDED_BY(listLock_) = 0;
  uint32_t playedSamples_ GUARDED_BY(listLock_) = 0;
  uint32_t beginTime_ GUARDED_BY(listLock_) = 0;    // the window's start, as the pulls count from it
  uint32_t currentTime_ GUARDED_BY(listLock_) = 0;  // info_'s current time
  MediaLibrary::AudioStreamFormat output_;
  MediaLibrary::ObserverAnchor* owner_;
  AudioTrackBase* track_;
  std::atomic<MediaLibrary::ObserverAnchor*> monitorAnchor_{nullptr};
  std::atomic<bool> running_{false};
  std::atomic<uint32_t> nextFrameIndex_{0};
  std::atomic<uint32_t> endFrameIndex_{0};  // info_'s, for the monitor
  MediaLibrary::AudioProcessor* converter_ = nullptr;
  uint32_t lastReportTime_ = 0;  // the monitor's own (one monitor step runs at a time)
  MediaLibrary::MediaJobPlayerInfo info_ GUARDED_BY(stateLock_);  // its current time is currentTime_
  std::atomic<int32_t> state_{kPlayerStateStopped};
};
