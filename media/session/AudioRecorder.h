#pragma once
// Records a voice-message file for the IM side: owns an audio recorder job and writes the file's header
// itself (codec, frame size, and the duration once the recording ends). The job's messages reach it on the
// main queue and become calls of its delegate. Its methods run on the main thread.
#include <cstdint>
#include <memory>
#include <string>

#include "media/session/CMediaFileWriter.h"

namespace MediaLibrary {
class ObserverAnchor;
class MediaJobAudioRecorder;
}  // namespace MediaLibrary

// Stop reasons the delegate hears.
inline constexpr int32_t kAudioRecorderStopNormal = 0;
inline constexpr int32_t kAudioRecorderStopOther = 1;
inline constexpr int32_t kAudioRecorderStopDeviceLost = 2;
inline constexpr int32_t kAudioRecorderStopFileError = 3;

class AudioRecorderDelegate {
 public:
  virtual ~AudioRecorderDelegate() = default;
  virtual void onAudioRecorderProgressRecorded(uint32_t /*durationMs*/, float /*volumn*/) {}
  virtual void onAudioRecorderStoppedWithReason(int32_t /*reason*/, uint32_t /*totalDurationMs*/) {}
};

class AudioRecorder {
 public:
  // Creates the file (the recorder job checks the path) and writes its header; null when the job cannot be
  // made, since the header needs the job's codec and frame size.
  static std::shared_ptr<AudioRecorder> initWithFullFileNameRecordMaxDuration(const std::string& path,
                                                                              uint32_t maxDurationMs);
  ~AudioRecorder();
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  bool start();
  // Ends the recording, completes the header and tells the delegate (reason 0 and the duration).
  bool stop();
  uint32_t getRecordedDuration();

  AudioRecorderDelegate* delegate() const { return delegate_; }
  void setDelegate(AudioRecorderDelegate* delegate) { delegate_ = delegate; }

  MediaLibrary::MediaJobAudioRecorder* job() const { return audioRecorder_; }

 private:
  AudioRecorder() = default;
  static bool RecorderCallback(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t code, void* payload);
  bool handleAudioRecorderEvent(MediaLibrary::ObserverAnchor* anchor, int32_t event, void* param);
  void handleAudioRecorderMsgRecordingProgress();
  void handleAudioRecorderMsgRecordingStopped(int32_t code);
  bool writeHeader();

  MediaLibrary::ObserverAnchor* recorderAnchor_ = nullptr;
  MediaLibrary::MediaJobAudioRecorder* audioRecorder_ = nullptr;
  std::unique_ptr<CMediaFileWriter> fileHeaderWriter_;
  AudioRecorderDelegate* delegate_ = nullptr;
  std::string path_;
};
