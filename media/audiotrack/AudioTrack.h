#pragma once
// File audio tracks: which codec and format a recorded audio file holds, how long it is, which frame plays at
// a time, and the coded bytes of a run of frames. An ".aud" track reads the library's own recordings (fixed
// size frames of a network voice codec behind a 20-byte header); an MP4 track reads the first AAC track of an
// MP4 file through the demuxer and hands its frames out behind ADTS headers. An MP4 file may still be
// downloading: the track is told how many of its bytes are present and offers only the frames wholly inside.
//
// Calls on one track must not overlap; the owning player ensures it.
#include <cstdint>
#include <cstdio>
#include <string>

#include "media/base/BaseResult.h"  // a time or frame outside the track answers kBaseBadArgument
#include "media/base/StreamFormat.h"

struct mp4_file;

inline constexpr int32_t kAudioTrackLogModule = 1008;

enum TrackResult : int32_t {
  kTrackErrFileUnusable = -955,
  kTrackErrUnsupportedCodec = -974,
  kTrackErrAudIndex = -964,
  kTrackErrNotAvailable = -968,
  kTrackErrBufferTooSmall = -969,
};

// Bytes of an MP4 file that must be present before its boxes are read.
inline constexpr uint32_t kMp4TrackMinBytes = 40960;
// The player's "no size known" value of the available size.
inline constexpr uint32_t kAudioTrackSizeUnknown = 0xFFFFFFFF;

enum AudioTrackType : int32_t {
  kAudioTrackAud = 1,
  kAudioTrackMp4 = 2,
};

struct AudioTrackInfo {
  MediaLibrary::AudioStreamFormat format{};
  uint32_t totalDuration = 0;  // ms
  uint32_t frameDuration = 0;  // ms
  uint32_t frameBytes = 0;     // 0 when frames vary in size
  uint32_t maxFrameBytes = 0;  // the buffer room one frame needs
  uint32_t frameCount = 0;
  uint32_t availableFrameCount = 0;
  int32_t errorCode = 0;  // 0 usable, -968 an MP4 track waiting for its file, -955 failed for good
};

class AudioTrackBase {
 public:
  explicit AudioTrackBase(AudioTrackType type) : type_(type) {}
  virtual ~AudioTrackBase() = default;
  AudioTrackBase(const AudioTrackBase&) = delete;
  AudioTrackBase& operator=(const AudioTrackBase&) = delete;

  const AudioTrackInfo* GetInfo() const { return &info_; }
  AudioTrackType GetTrackType() const { return type_; }

  virtual int32_t GetFrameIdxFromTimePoint(uint32_t timeMs, uint32_t* frameIndex) = 0;
  virtual int32_t GetFrameTimespan(uint32_t frameIndex, uint32_t* beginMs, uint32_t* durationMs) = 0;
  // In: frames wanted and the buffer's capacity; out: frames delivered, bytes written (or needed), duration.
  virtual int32_t GetFrameData(uint32_t firstFrame, uint32_t* frameCount, uint8_t* buffer, uint32_t* length,
                               uint32_t* durationMs) = 0;
  virtual void SetAvailableFileSize(uint32_t /*size*/) {}

 protected:
  AudioTrackInfo info_;

 private:
  AudioTrackType type_;
};

class AudAudioTrack : public AudioTrackBase {
 public:
  AudAudioTrack(FILE* file, uint64_t fileLength, const AudioTrackInfo& info);
  ~AudAudioTrack() override;

  int32_t GetFrameIdxFromTimePoint(uint32_t timeMs, uint32_t* frameIndex) override;
  int32_t GetFrameTimespan(uint32_t frameIndex, uint32_t* beginMs, uint32_t* durationMs) override;
  int32_t GetFrameData(uint32_t firstFrame, uint32_t* frameCount, uint8_t* buffer, uint32_t* length,
                       uint32_t* durationMs) override;

 private:
  FILE* file_;
  uint32_t dataOffset_ = 20;
  uint64_t fileLength_;
};

// What the AAC track of an MP4 file says about itself.
struct Mp4AacTrack {
  AudioTrackInfo info;
  int32_t profile = 0;       // object type - 1, or for MPEG-2 AAC the indication - 102
  int32_t version = 0;       // 1 MPEG-2 AAC, 2 MPEG-4 AAC
  uint32_t coreRate = 0;     // the AAC core's rate and channel configuration, as ADTS headers carry them
  uint32_t coreChannels = 0;
};

class MP4AudioTrack : public AudioTrackBase {
 public:
  // With a handle: a parsed track; without: a track waiting for its file (the stream stays open).
  MP4AudioTrack(mp4_file* handle, int32_t trackIndex, FILE* file, uint64_t fileLength, const std::string& path,
                uint32_t availableSize, const Mp4AacTrack& track);
  ~MP4AudioTrack() override;

  int32_t GetFrameIdxFromTimePoint(uint32_t timeMs, uint32_t* frameIndex) override;
  int32_t GetFrameTimespan(uint32_t frameIndex, uint32_t* beginMs, uint32_t* durationMs) override;
  int32_t GetFrameData(uint32_t firstFrame, uint32_t* frameCount, uint8_t* buffer, uint32_t* length,
                       uint32_t* durationMs) override;
  void SetAvailableFileSize(uint32_t size) override;
  // A metadata item of the file by its four-character key: its value and data type indicator.
  int32_t GetUData(uint32_t key, uint8_t* buffer, uint32_t* length, uint32_t* kind);

 private:
  // The frames wholly inside the available bytes, or -1 when the sample table cannot tell.
  int64_t CalculateAvailableFrameCnt(uint32_t availableSize);
  void WriteAdtsHeader(uint8_t* at, uint32_t payloadLength) const;

  mp4_file* handle_;
  int32_t trackIndex_;
  uint32_t trackId_ = 0;
  FILE* file_;
  uint64_t fileLength_;
  std::string path_;
  uint32_t availableSize_ = 0;
  Mp4AacTrack aac_;
};

// Finds and parses the first AAC track of an MP4 file: the open handle (the caller closes it), the track's
// index and what it says; null when the file has none.
mp4_file* OpenMP4AudioTrack(const std::string& path, int32_t* trackIndex, Mp4AacTrack* track);
// The ADTS sampling frequency index of a rate (15 for a rate not in the table).
uint32_t AdtsSamplingIndex(uint32_t rate);

// 0 and the new track in *track (null first), or a negative code. availableSize: bytes of the file present
// (kAudioTrackSizeUnknown when not known); forcedExtension replaces the path's extension when given.
int32_t CreateAudioTrack(const char* path, uint32_t availableSize, const char* forcedExtension,
                         AudioTrackBase** track);
int32_t CreateFromFile(const char* path, AudioTrackBase** track);
int32_t CreateMP4FromFile(const char* path, uint32_t availableSize, AudioTrackBase** track);
