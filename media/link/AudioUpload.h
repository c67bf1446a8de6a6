#pragma once
// The sending side of the phone's own voice: captured PCM is gathered into steps, encoded every 20 ms on a
// task of its own into the frames of a network codec, packed into voice packets (279|2) and handed to the
// owner as event 700. Clones of the last 40 packets are kept to answer the proxy's resend requests (73|2 one
// packet, 88|2 a run).
//
// The start record is a network codec record from its stream format on: the capture format (PCM), two words
// not read, the bytes per coded frame, the codec frames taken in one encoding step (reserved2) and the
// network codec number (reserved3).
#include <cstdint>
#include <list>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "media/base/StreamFormat.h"
#include "media/link/UploadSendRequest.h"

class ProtocolBase;
class ProtocolVoice;
namespace MediaLibrary {
class AudioProcessor;
class ObserverAnchor;
}  // namespace MediaLibrary

// The resend cache holds this many packets.
inline constexpr uint32_t kAudioUploadCacheLimit = 40;
// The encoding task's period.
inline constexpr uint32_t kAudioUploadStepMs = 20;

class AudioUpload {
 public:
  struct SampleData {
    uint8_t* buffer = nullptr;  // AllocBuffer of one step, owned
    uint32_t filled = 0;
  };

  AudioUpload(MediaLibrary::ObserverAnchor* ownerAnchor, uint32_t uid, uint32_t sid);
  ~AudioUpload();
  AudioUpload(const AudioUpload&) = delete;
  AudioUpload& operator=(const AudioUpload&) = delete;

  // 0, -963 already started, -988 capture not PCM or unknown network codec, or the processor's code.
  int32_t Start(const MediaLibrary::AudioStreamFormat& startRecord) EXCLUDES(lock_);
  void Stop() EXCLUDES(lock_);
  bool IsStarted() EXCLUDES(lock_);
  void InputAudio(const uint8_t* pcm, uint32_t length) EXCLUDES(lock_);
  void HandleResend(ProtocolBase* message) EXCLUDES(lock_);


  // Diagnostics.
  uint32_t CachedPacketCount() EXCLUDES(lock_);
  uint32_t QueuedInputCount() EXCLUDES(lock_);

  // The process-wide voice sequence counter (the next packet's number) and start counter.
  static uint32_t PeekVoiceSequence();
  static uint8_t PeekStartCounter();

 private:
  static bool EncoderHandler(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t code, void* payload);
  static void AudioEncodeTask(uint64_t taskId, void* context);
  // One encoding step under the pin of the encoder anchor: takes one whole step of input, encodes and
  // delivers it. Answers true when it gave up the pin itself.
  bool EncodeStep(MediaLibrary::ObserverAnchor* pinned);
  // The steps of EncodeStep. The next whole step of input (false when there is none or the upload stopped).
  bool TakeStep(SampleData* chunk, uint32_t* step, uint32_t* startStamp) EXCLUDES(lock_);
  // The step encoded (the input's buffer freed): an AllocBuffer of outLength bytes, or nullptr on failure.
  uint8_t* Encode(const SampleData& chunk, uint32_t step, int32_t* outLength);
  // The encoded frames in voice packets of FramesPerPacket() frames each, numbered and stamped.
  std::vector<ProtocolVoice*> CutIntoPackets(const uint8_t* out, int32_t outLength, uint32_t startStamp)
      EXCLUDES(lock_);
  // The frames of one packet from position on (at most n); cutting is cleared at a frame that cannot be
  // read, which ends the output.
  uint32_t NextFrames(const uint8_t* out, int32_t outLength, uint32_t n, int32_t* position, const void** frames,
                      uint32_t* lengths, bool* cutting);
  // Clones of the packets join the resend cache, which keeps the newest kAudioUploadCacheLimit.
  void KeepForResends(const std::vector<ProtocolVoice*>& packets) EXCLUDES(lock_);
  uint32_t StepBytes() const REQUIRES(lock_);
  uint32_t FramesPerPacket() const;
  void ClearQueues() EXCLUDES(lock_);

  const uint32_t uid_;
  const uint32_t sid_;
  MediaLibrary::ObserverAnchor* const ownerAnchor_;
  MediaLibrary::AudioProcessor* processor_ = nullptr;
  MediaLibrary::ObserverAnchor* encoderAnchor_ = nullptr;
  uint64_t encodeTask_ = 0;
  // Set by Start before the encoder runs and read by the encoder under its pin (Stop waits for the pin).
  MediaLibrary::AudioStreamFormat netFormat_{};
  // Each holder takes it once and calls nothing outside the upload.
  platform::Mutex lock_;
  MediaLibrary::AudioStreamFormat startRecord_ GUARDED_BY(lock_){};
  bool started_ GUARDED_BY(lock_) = false;  // input and resends are taken only while set
  uint32_t startStamp_ GUARDED_BY(lock_) = 0;
  bool hasStartStamp_ GUARDED_BY(lock_) = false;
  uint32_t packetsMade_ GUARDED_BY(lock_) = 0;
  uint32_t inputCount_ GUARDED_BY(lock_) = 0;
  uint32_t cacheCount_ GUARDED_BY(lock_) = 0;
  std::list<SampleData> input_ GUARDED_BY(lock_);
  std::list<ProtocolVoice*> cache_ GUARDED_BY(lock_);
};
