#pragma once
// The phone's movie asset writer: an H.264 video input whose appended NV12 sample buffers are encoded (x264,
// baseline) and written to an MPEG-4 file (libavformat) as they come, so the file grows while it is being
// written: file type box, media-data box (its size stays 0 until the file is finished), then the samples'
// length-prefixed NAL units; the movie box with the sample tables follows when writing finishes. The
// parameter sets go into the movie box's sample description only. Every append is encoded and written
// (and flushed) before it returns.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/ThreadAnnotations.h"
#include "platform/video/SampleBuffer.h"

namespace platform::video {

inline constexpr const char* kFileTypeMPEG4 = "public.mpeg-4";
inline constexpr const char* kMediaTypeVideo = "vide";
inline constexpr const char* kVideoCodecH264 = "avc1";
inline constexpr const char* kVideoProfileLevelH264Baseline41 = "H264_Baseline_4_1";

// The video input's output settings (codec, size and compression properties).
struct VideoOutputSettings {
  std::string codec;            // kVideoCodecH264
  int width = 0;
  int height = 0;
  uint32_t averageBitRate = 0;  // bits per second
  int maxKeyFrameInterval = 0;  // frames; 0 lets the encoder choose
  std::string profileLevel;     // kVideoProfileLevelH264Baseline41
};

// A time: value / timescale seconds.
struct SourceTime {
  int64_t value = 0;
  int32_t timescale = 0;
};
// The presentation time of a sample's first timing entry ({0, 0} when it has none).
SourceTime presentationTimeStamp(SampleBuffer* sample);

enum class AssetWriterStatus : int32_t { Unknown = 0, Writing = 1, Completed = 2, Failed = 3, Cancelled = 4 };

class AssetWriter;
struct AssetWriterFile;

class AssetWriterInput {
 public:
  // Null unless the media type is video.
  static std::shared_ptr<AssetWriterInput> create(const std::string& mediaType, const VideoOutputSettings& settings);
  const VideoOutputSettings& outputSettings() const { return settings_; }
  void setExpectsMediaDataInRealTime(bool on) { realTime_ = on; }
  bool expectsMediaDataInRealTime() const { return realTime_; }
  // The rotation the movie asks players to apply, in radians.
  void setTransform(double rotation) { rotation_ = rotation; }
  double transform() const { return rotation_; }
  // True while its writer is writing, unless a test made it busy.
  bool isReadyForMoreMediaData() const;
  // Encodes and writes one video sample. False when the writer is not writing or has no session, or the
  // sample is not a video sample of the input's size, or its time does not come after the last one; the
  // writer then fails.
  bool appendSampleBuffer(SampleBuffer* sample);

 private:
  friend class AssetWriter;
  VideoOutputSettings settings_;
  bool realTime_ = false;
  double rotation_ = 0.0;
  std::weak_ptr<AssetWriter> writer_;
};

class AssetWriter : public std::enable_shared_from_this<AssetWriter> {
 public:
  // Null, with a reason in *error, for a file type other than MPEG-4, or when the file exists already or
  // its folder is missing.
  static std::shared_ptr<AssetWriter> create(const std::string& path, const std::string& fileType,
                                             std::string* error);
  ~AssetWriter();

  const std::string& path() const { return path_; }
  // H.264 video of an even positive size, a known profile and a bit rate the encoder can take.
  bool canApplyOutputSettings(const VideoOutputSettings& settings, const std::string& mediaType) const;
  // One video input, added before writing starts.
  bool canAddInput(const std::shared_ptr<AssetWriterInput>& input) const;
  void addInput(const std::shared_ptr<AssetWriterInput>& input);
  // Creates the file and writes its head. False (status Failed) when it cannot.
  bool startWriting();
  // Times of appended samples count from here.
  void startSessionAtSourceTime(SourceTime time);
  // Writes the movie box and closes the file: Completed. False when the writer was not writing.
  bool finishWriting();
  AssetWriterStatus status() const { return status_.load(); }
  const std::string& errorText() const { return error_; }

  // Faults tests inject into the next writers and inputs (0: none).
  struct Faults {
    std::atomic<int32_t> busyChecks{0};      // readiness checks that answer false
    std::atomic<int32_t> failingAppends{0};  // appends that fail (the writer fails with them)
    std::atomic<int32_t> failingStarts{0};   // startWriting calls that fail
    std::atomic<int32_t> failingCreates{0};  // create calls that answer null
    void clear() { busyChecks = failingAppends = failingStarts = failingCreates = 0; }
  };
  static Faults& faults();

 private:
  friend class AssetWriterInput;
  AssetWriter() = default;
  bool append(const AssetWriterInput& input, SampleBuffer* sample);
  void fail(const std::string& why) REQUIRES(mutex_);

  mutable platform::Mutex mutex_;
  std::string path_;
  std::shared_ptr<AssetWriterInput> input_ GUARDED_BY(mutex_);
  std::atomic<AssetWriterStatus> status_{AssetWriterStatus::Unknown};
  std::string error_ GUARDED_BY(mutex_);
  bool sessionStarted_ GUARDED_BY(mutex_) = false;
  SourceTime sessionStart_ GUARDED_BY(mutex_);
  int64_t lastPts_ GUARDED_BY(mutex_) = -1;
  std::unique_ptr<AssetWriterFile> file_ GUARDED_BY(mutex_);
};

}  // namespace platform::video
