#pragma once
// The frame processor a session's stream cache decodes through: one audio decoder for the audio stream and
// one video decoder per video app id. Audio runs are decoded with a lost frame rebuilt from the end of its
// decoded predecessor and the start of its decoded successor, or concealed by the decoder; video frames are
// decoded into pictures (or empty pictures while the application is in the background), the picture size
// and frame rate are read from a key frame's parameter set, and the delay from the speaker's capture to
// this client's decode is measured through the speakers' time synchronisation.
#include <cstdint>
#include <map>

#include "media/base/StreamFormat.h"
#include "media/cache/StreamCache.h"
#include "platform/core/ThreadAnnotations.h"

namespace MediaLibrary {
class AudioProcessor;
class VideoDecoder;
}  // namespace MediaLibrary
class PlayStatics;
class SynTimeTable;

// Figures of the audio decoding, for inspection and trace replays.
struct AudioProcessingStats {
  uint32_t decoded_frames = 0;
  uint32_t spliced_frames = 0;    // lost frames rebuilt from their two neighbours
  uint32_t concealed_frames = 0;  // lost or undecodable frames concealed by the decoder
};

class SessionStreamProcessor : public CacheProcessor {
 public:
  struct VideoDecoderWrapper {
    MediaLibrary::VideoDecoder* decoder = nullptr;
    bool dummy = false;
  };

  explicit SessionStreamProcessor(const MediaLibrary::AudioStreamFormat& outputFormat);
  ~SessionStreamProcessor() override;
  SessionStreamProcessor(const SessionStreamProcessor&) = delete;
  SessionStreamProcessor& operator=(const SessionStreamProcessor&) = delete;

  // The owning job's time synchronisation (none for the call job: no delay is measured then).
  void SetJob(SynTimeTable* syncTable) { syncTable_ = syncTable; }
  void SetOwnUid(uint32_t uid) { ownUid_ = uid; }
  void SetSpeakerUid(uint32_t uid) { speakerUid_ = uid; }
  uint32_t GetLastVideoDelay() const { return lastVideoDelay_; }
  // Tests stand in a decoder of their own for the audio stream (the processor owns it).
  void SetAudioDecoderForTesting(MediaLibrary::AudioProcessor* decoder) { audioDecoder_ = decoder; }
  AudioProcessingStats GetAudioStats() const { return audioStats_; }

  int32_t GetStreamFormat(uint32_t appId, const CacheNetFrame* frame, NetCodecFormat* out) override;
  int32_t OpenStream(uint32_t appId, const NetCodecFormat* format) override;
  void CloseStream(uint32_t appId) override;
  bool IsStreamOpened(uint32_t appId) override;
  int32_t ProcessAudioFrame(int32_t command, int32_t argument, StreamCache::CacheAudioFrame** frames,
                            uint32_t count, uint8_t** buffers, uint32_t* lengths) override;
  int32_t ProcessVideoFrame(uint32_t appId, int32_t command, void* argument, StreamCache::CacheVideoFrame** frames,
                            uint32_t count, StreamData* data) override;

  // The picture size and frame rate of a key frame's first parameter set: 0, or -999 for a record too
  // short, or one whose lengths reach past the frame's `length` bytes.
  static int32_t ParseVideoPictureSize(const uint8_t* data, uint32_t length, uint32_t* width, uint32_t* height,
                                       uint32_t* frameRate);
  // A new buffer of `length` bytes (whole sample frames of format) built from the end of previous and the
  // start of next by mode (0 silence, 2 and 3 with a silent middle, 4 half and half); null for other modes.
  static uint8_t* RecoverAudioFrame(const MediaLibrary::AudioStreamFormat& format, const uint8_t* previous,
                                    const uint8_t* next, uint32_t length, int32_t mode);

 private:
  uint8_t* DecodeAudioFrameHelper(const CacheNetFrame* frame, uint32_t* outLength);
  uint8_t* ConcealAudioFrame(const CacheNetFrame* frame, uint32_t* outLength);
  void UpdateVideoPlayDelay(PlayStatics* stats);

  SynTimeTable* syncTable_ = nullptr;
  // Opened and closed by the cache while its pull decodes: the map is read under the lock.
  platform::Mutex lock_;
  std::map<uint32_t, VideoDecoderWrapper> videoDecoders_ GUARDED_BY(lock_);
  MediaLibrary::AudioProcessor* audioDecoder_ = nullptr;
  MediaLibrary::AudioStreamFormat outputFormat_;
  CacheNetFrame lastAudioFrame_{};
  uint8_t* lastDecodedAudio_ = nullptr;
  uint32_t lastDecodedLength_ = 0;
  uint32_t ownUid_ = 0;
  uint32_t speakerUid_ = 0;
  uint32_t lastVideoDelay_ = 0;
  AudioProcessingStats audioStats_;
};

inline constexpr uint32_t kMaxVideoPlayDelayMs = 600000;
