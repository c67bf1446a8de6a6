#pragma once
// The audio recorder job: while it owns the audio device it captures the microphone, cuts the PCM into
// 20 ms frames, encodes each with network codec 21 (Speex, 20 bytes a frame) on an encode loop of its own
// and appends the frames to the voice-message file from the data offset on. It stops itself at the maximum
// duration, when the device is lost and on a write error (message 4000), and reports progress at most ten
// times a second (message 4001).
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>

#include "media/base/MediaMutex.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/StreamFormat.h"
#include "media/session/MediaJob.h"
#include "media/session/SessionResult.h"

namespace MediaLibrary {
class AudioDevice;
class AudioProcessor;
}  // namespace MediaLibrary

inline constexpr int32_t kRecorderLogModule = 1007;
inline constexpr uint32_t kRecorderNetCodec = 21;
inline constexpr uint32_t kRecorderMinDurationMs = 1000;

class MJAudioRecorderImp : public MediaLibrary::MediaJobAudioRecorder {
 public:
  // The creation function behind CreateMediaJob for type 3: 0 and the job in *out (null otherwise); -999 for
  // a null record, -954 for a codec hint other than 1, -955 for a path that cannot be created.
  static int32_t Create(MediaLibrary::ObserverAnchor* anchor, const MediaJobRecorderRecord* record,
                        MediaLibrary::MediaJobBase** out);

  MJAudioRecorderImp(MediaLibrary::ObserverAnchor* anchor, const MediaJobRecorderRecord& record);
  ~MJAudioRecorderImp() override;

  int32_t OnAudioDeviceOwnershipChanged(bool toLost, MediaLibrary::MediaJobBase* other) override;
  int32_t OnAudioDeviceAvailableChanged(int32_t changeType) override;
  int32_t OnApplicationEvent(int32_t event, void* param) override;
  // 0 (also when already active); -991 device unavailable or refused, -955 file, -989 encoder.
  int32_t ActiveRecorder() override;
  // Encodes the complete frames still pending, closes the file and gives the device back; always 0.
  int32_t DeActiveRecorder() override;
  MediaLibrary::MediaJobRecorderInfo GetRecorderInfo() override;
  uint8_t GetCodecType() override { return uint8_t(codec_); }
  uint16_t GetFrameSize() override { return uint16_t(format_.bytesPerFrame); }

  uint32_t MaxDurationMs() const { return record_.maxDurationMs; }
  // Frames of PCM waiting for the encoder (tests).
  uint32_t PendingCount();

 private:
  struct SampleData {
    uint8_t* buffer;
    uint32_t length;
  };

  static bool InputHandler(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t code, void* payload);
  static bool EncoderHandler(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t code, void* payload);
  static void EncodeLoop(uint64_t id, void* context);

  uint32_t FrameBytes() const;
  void HandleCapture(const uint8_t* data, uint32_t length);
  void EncodeStep();
  int32_t EncodeOneFrame() REQUIRES(dataLock_);
  bool ErrorHandler(MediaLibrary::ObserverAnchor* anchor);
  bool ProgressHandler(MediaLibrary::ObserverAnchor* anchor);
  void PostToSelf(int32_t message);
  int32_t OpenFile();
  void CloseCapture();
  void Reset() REQUIRES(stateLock_);
  static void DeleteAnchor(std::atomic<MediaLibrary::ObserverAnchor*>& anchor);

  // The state lock (the owner's calls and the self messages) is taken before the data lock (capture input
  // and the encoder). The device, encoder and file are made and torn down under the state lock while the
  // capture and encoder anchors are absent, and used by the encoder under its anchor's pin.
  // Both plain: the jobs the manager calls about the device under the state lock are other jobs, the self
  // messages are posted to the main queue, and the capture input takes only the data lock.
  platform::Mutex stateLock_;
  platform::Mutex dataLock_ ACQUIRED_AFTER(stateLock_);
  uint32_t pendingCount_ GUARDED_BY(dataLock_) = 0;
  std::list<SampleData> pending_ GUARDED_BY(dataLock_);
  uint32_t lastProgressTime_ GUARDED_BY(dataLock_) = 0;
  int32_t stopCode_ GUARDED_BY(dataLock_) = 0;
  std::atomic<MediaLibrary::ObserverAnchor*> reportAnchor_{nullptr};
  uint32_t codec_ = kRecorderNetCodec;
  MediaJobRecorderRecord record_;
  std::string path_;
  uint32_t duration_ GUARDED_BY(dataLock_) = 0;
  uint32_t encodedBytes_ GUARDED_BY(dataLock_) = 0;
  uint32_t frameCount_ GUARDED_BY(dataLock_) = 0;
  float volume_ GUARDED_BY(dataLock_) = 0.0f;
  FILE* file_ = nullptr;
  MediaLibrary::AudioDevice* inputDevice_ = nullptr;
  MediaLibrary::AudioProcessor* encoder_ = nullptr;
  MediaLibrary::AudioStreamFormat format_{};
  std::atomic<MediaLibrary::ObserverAnchor*> inputAnchor_{nullptr};
  std::atomic<MediaLibrary::ObserverAnchor*> encoderAnchor_{nullptr};
};

// Installs the recorder's creation function for CreateMediaJob (once).
void InstallAudioRecorderJobMaker();
