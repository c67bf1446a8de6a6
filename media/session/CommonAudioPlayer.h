#pragma once
// The player behind the audio file player job: it maps a time window onto a file track's frames, reads and
// decodes ahead of the play-out device on a monitor thread of its own (at least 500 ms of PCM ready),
// answers the device's pulls from those buffers, keeps the position, and notices the end of the window, the
// end of the part of the file present so far and read errors. It reports to its owner's anchor with
// message 100 (progress, or a pause or stop it made itself).
#include <atomic>
#include <cstdint>
#include <list>

#include "media/base/MediaMutex.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/StreamFormat.h"
#include "media/session/MediaJob.h"

class AudioTrackBase;
namespace MediaLibrary {
class AudioProcessor;
}

inline constexpr int32_t kPlayerLogModule = 1008;
inline constexpr int32_t kPlayerStatePlaying = 1;
inline constexpr int32_t kPlayerStatePaused = 2;
inline constexpr int32_t kPlayerStateStopped = 3;
inline constexpr int32_t kPlayerMsgReport = 100;

inline constexpr int32_t kPlayerErrWrongState = -962;
inline constexpr int32_t kPlayerErrNotEnoughFile = -968;
inline constexpr int32_t kPlayerErrUnreadable = -955;
inline constexpr int32_t kPlayerErrNoDecoder = -974;
inline constexpr int32_t kPlayerErrNoFormat = -988;
inline constexpr int32_t kPlayerErrDevice = -991;
inline constexpr int32_t kPlayerErrNoUserData = -992;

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
  int32_t Play(uint32_t startMs, uint32_t durationMs) override;
  int32_t Stop(int32_t reason) override;
  int32_t Seek(uint32_t* positionMs) override;
  int32_t Pause(int32_t reason) override;
  int32_t Resume() override;
  MediaLibrary::MediaJobPlayerInfo GetInfo() override;
  int32_t State() const { return state_.load(); }

  // On the device's thread: copies up to `bytes` of ready PCM (whole samples) and answers how many.
  uint32_t PullAudioData(uint8_t* buffer, uint32_t bytes);

  // Diagnostics (tests): sample frames decoded and not yet pulled, the next frame to read, and whether the
  // monitor may still read.
  uint32_t BufferedSamples();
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
  uint32_t BufferMoniter();
  bool ReadBatch(uint32_t last, std::list<SampleData>* batch);
  uint8_t* Convert(const uint8_t* data, uint32_t length, uint32_t* outLength);
  void ReportStateChanged(int32_t state, int32_t reason);
  bool StateChangedHandler(MediaLibrary::ObserverAnchor* anchor, const StateRequest& request);
  void ClearList();
  uint32_t SamplesToMs(uint64_t samples) const;
  bool NeedsConverter() const;

  std::list<SampleData> list_;
  uint32_t listCount_ = 0;
  uint32_t bufferedSamples_ = 0;
  uint32_t playedSamples_ = 0;
  MediaLibrary::RecursiveMutex listLock_;
  MediaLibrary::AudioStreamFormat output_;
  MediaLibrary::ObserverAnchor* owner_;
  AudioTrackBase* track_;
  std::atomic<MediaLibrary::ObserverAnchor*> monitorAnchor_{nullptr};
  std::atomic<bool> running_{false};
  std::atomic<uint32_t> nextFrameIndex_{0};
  MediaLibrary::AudioProcessor* converter_ = nullptr;
  uint32_t lastReportTime_ = 0;
  MediaLibrary::RecursiveMutex stateLock_;
  MediaLibrary::MediaJobPlayerInfo info_;
  std::atomic<int32_t> state_{kPlayerStateStopped};
};
