#pragma once
// The audio-video recorder job (type 4): owns the microphone capture and the camera capture (with its
// preview and H.264 encoder) for the job that sends them. It sends nothing itself: every captured audio
// chunk and every encoded video frame goes to the job that uses it (the owner job) through that job's
// anchor, with the messages 400 to 405; the loss of its microphone goes to its creator through its own
// anchor (5000).
//
// Threads: the creator and the owner job call on their threads; captured audio arrives on the audio
// device's thread and encoded video on the camera's encoding thread, and both are handed to the owner
// anchor there. The recorder never calls an anchor or the job manager with its own lock held, so the owner
// may call in with its own lock held.
#include <atomic>
#include <cstdint>

#include "media/base/MediaMutex.h"
#include "media/base/StreamFormat.h"
#include "media/device/VideoInputDevice.h"
#include "media/session/MediaJob.h"
#include "media/session/SessionResult.h"

class GL2View;
struct VideoEncodedFrame;
namespace MediaLibrary {
class AudioDevice;
class ObserverAnchor;
}  // namespace MediaLibrary

// The recorder's messages to the job that uses its captures.
inline constexpr int32_t kAVRecorderMsgCaptureStarted = 400;  // after a start attempt: result = its result
inline constexpr int32_t kAVRecorderMsgMayCapture = 401;      // before a start: the owner may change result
inline constexpr int32_t kAVRecorderMsgCaptureStopped = 402;
inline constexpr int32_t kAVRecorderMsgReserved = 403;
inline constexpr int32_t kAVRecorderMsgCapturedData = 404;    // audio PCM or an encoded video frame
inline constexpr int32_t kAVRecorderMsgRecordingEnded = 405;  // the recorder is destroyed

// The record of a recorder message: which capture it is about, the result (the owner writes it back for
// 401 and 403; 400 carries the start's result), and the captured data (404: PCM bytes for audio, an
// encoded frame for video; the receiver may take the frame's units over).
struct AVRecorderEventRecord {
  uint8_t video = 0;  // 1 video, 0 audio
  int32_t result = 0;
  VideoEncodedFrame* frame = nullptr;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

// What the creator's anchor receives with kMJAVRecorderMsgStopped: the microphone capture ended by itself.
struct MJAVRecorderStoppedMsg {
  uint8_t video = 0;
  int32_t code = 0;
};

// The optional creation record: the network codec number of the audio stream.
struct MJAVRecorderRecord {
  uint32_t audioNetCodec = 0;
};

// The log module of the recorders.
inline constexpr int32_t kAVRecorderLogModule = 1007;

// The network codec the audio capture of a quality encodes to (21, 0 or 2; see StartCapture).
uint32_t AVRecorderAudioCodec(int32_t quality);

class MJAVRecorderImp : public MediaLibrary::MediaJobAVRecorder {
 public:
  // The recorder is active (state 1) from construction: it may ask for the audio device itself.
  MJAVRecorderImp(MediaLibrary::ObserverAnchor* anchor, const MJAVRecorderRecord* record);
  // Stops both captures and tells the owner anchor (405).
  ~MJAVRecorderImp() override;

  int32_t OnAudioDeviceOwnershipChanged(bool toLost, MediaLibrary::MediaJobBase* other) override;
  int32_t OnAudioDeviceAvailableChanged(int32_t changeType) override;
  int32_t OnApplicationEvent(int32_t event, void* param) override;

  // quality: 0 (and any other value) 8 kHz voice and 320x240 at 150 kbit/s; 1 codec 0 and 480x360 at
  // 250 kbit/s; 2 codec 2 and 640x480 at 350 kbit/s. 0; -963 already started; audio: -991 no device, -962
  // ownership refused, or the device's result; video: -981 in the background or without a camera.
  int32_t StartCapture(bool video, int32_t quality, int32_t reserved) override;
  int32_t StopCapture(bool video) override;
  bool IsCaptureStarted(bool video) override;
  // The preview at the video stream's size.
  int32_t OpenPreview() override;
  // -973 without a camera device or with show false; else the device's preview result.
  int32_t OpenPreview(bool show, int32_t width, int32_t height, int32_t unused, GL2View** view);
  int32_t ClosePreview() override;
  // Names 1 camera position, 2 flash mode, 8 watermark record. -981 without a camera device.
  int32_t SetCameraParameter(int32_t name, const void* value) override;

  // Used by the job that uploads the captures.
  // The owner job; without one, taken becomes false and a running audio capture asks for the device again
  // when the owner had taken it (taken true).
  void SetOwnerJob(MediaLibrary::MediaJobBase* owner, bool taken);
  MediaLibrary::MediaJobBase* GetOwnerJob();
  void SetSessionAnchor(MediaLibrary::ObserverAnchor* anchor);
  MediaLibrary::ObserverAnchor* GetOwnerAnchor();
  // Starts or stops the camera's encoder; -973 without a camera device.
  int32_t StartVideoEncoder(bool on);
  // Stops the audio capture; with inform, the creator hears 5000 with the error (on the main queue).
  void StopAudioRecording(int32_t error, bool inform);
  MediaLibrary::AudioStreamFormat GetAudioStream();
  VideoStreamFormat GetVideoStream();

  // Inspection.
  bool IsOwnerTaken();

 private:
  static bool OnAudioAnchorEvent(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t id, void* param);
  static bool OnVideoAnchorEvent(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t id, void* param);
  static void ReportTask(uint64_t taskId, void* context);
  int32_t StartAudio(int32_t quality);
  int32_t StartVideo(int32_t quality);
  void StopInternal(bool video);
  // Sends a message to the owner anchor (never under the lock).
  void NotifyOwner(int32_t id, AVRecorderEventRecord* record);
  void PostStopped(int32_t code);

  // Plain: under it only the fields are read and set and the camera is asked to preview, stop or take a
  // parameter, none of which calls the recorder back; its owner is told after it is let go.
  platform::Mutex lock_;
  uint32_t audioStreamValue_ GUARDED_BY(lock_) = 100;
  MediaLibrary::AudioStreamFormat audioStream_ GUARDED_BY(lock_){};
  MediaLibrary::AudioDevice* audioDevice_ GUARDED_BY(lock_) = nullptr;
  MediaLibrary::ObserverAnchor* audioAnchor_ GUARDED_BY(lock_) = nullptr;
  uint32_t videoStreamValue_ GUARDED_BY(lock_) = 100;
  VideoStreamFormat videoStream_ GUARDED_BY(lock_){};
  MediaLibrary::VideoInputDevice* videoDevice_ GUARDED_BY(lock_) = nullptr;
  MediaLibrary::ObserverAnchor* videoAnchor_ GUARDED_BY(lock_) = nullptr;
  std::atomic<MediaLibrary::ObserverAnchor*> ownerAnchor_{nullptr};
  MediaLibrary::MediaJobBase* ownerJob_ GUARDED_BY(lock_) = nullptr;
  bool taken_ GUARDED_BY(lock_) = false;
};

// Installs the maker of audio-video recorder jobs for CreateMediaJob (once).
void InstallMJAVRecorderMaker();
