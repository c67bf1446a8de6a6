#pragma once
// The codec over the phone's hardware H.264 encoder. Captured sample buffers go to the movie writer
// (HardwareMovieWriter.h); the parameter sets and NAL units that the stream parser cuts out of the
// written files come back on the writer's queue, are classified with the H.264 parsers, and are returned
// by `Process` as coded units in the software encoder's form (a parameter set raw, any other unit behind
// its 4-byte length). The files carry no timing, so timestamps are rebuilt by matching the units, in
// order, against the timestamps of the pictures the writer appended: pictures the writer dropped, and
// pictures whose units were lost when a file was cut, give up their timestamps, so later units keep
// theirs.
#include <cstdint>
#include <deque>
#include <memory>

#include "media/base/MediaMutex.h"
#include "platform/core/ThreadAnnotations.h"
#include "media/codec/VideoCodec.h"

class ios_h264_encoder;

// VideoStreamFormat::setting2 values the hardware encoder takes: planar YUV 4:2:0, or the camera's NV12.
inline constexpr uint32_t kVideoPixelFormatNV12 = 2;

class CHD264Encoder : public CVideoCodec {
 public:
  CHD264Encoder();
  // Closes the encoder if it is open and frees the units not handed out.
  ~CHD264Encoder() override;

  // Reads a VideoStreamFormat. -1 for a pixel format other than 1 or 2, or when the movie writer cannot
  // be made. A second Open replaces the first writer (closing it).
  int Open(const void* parameters) override;
  // data: a platform sample buffer whose reference passes to the encoder (null asks the writer to finish
  // its current file); length is not used. Fills the VideoEncodedFrame with what has arrived and can be
  // timed (count 0 when nothing). -1 when info or output is null.
  int Process(const uint8_t* data, int length, const VideoFrameInfo* info, void* output) override;
  int GetDirection() const override { return kCodecDirectionEncoder; }
  int GetCodecType() const override { return MediaLibrary::kVideoCodecH264; }
  int GetVariant() const override { return 1; }
  bool IsHardware() const override { return true; }
  // Units still on their way are freed from now on; the writer finishes its file when it goes away.
  void Close() override;

  // The unit handler: on the movie writer's queue, owns `buffer` from the call on.
  int OnUnit(uint8_t* buffer, int32_t length, int32_t kind);

  // Tests: the movie writer (null when not open), and the pictures whose timestamps are still unmatched.
  const std::shared_ptr<ios_h264_encoder>& movieWriter() const { return encoder_; }
  size_t pendingTimestamps();

 private:
  struct PictureTime {
    uint32_t ordinal;
    uint32_t timestamp;
  };
  // A unit, or (type kFileStart) the start of a new file at a picture's ordinal.
  struct Unit {
    MediaLibrary::VideoEncodedData data;
    uint32_t fileStartOrdinal;
  };
  void CollectFrames(VideoEncodedFrame* output);
  void PictureDropped(uint32_t ordinal);
  // The unit type of a parameter set (reading the frame-number width from a sequence parameter set) and of a
  // NAL unit (with a P slice's frame number; an I or IDR slice starts the numbers again).
  uint32_t ParameterSetType(const uint8_t* buffer, int32_t length, int32_t kind);
  uint32_t NalType(const uint8_t* buffer, int32_t length, int32_t* frameNum);

  std::shared_ptr<ios_h264_encoder> encoder_;
  std::deque<PictureTime> ptsList_;
  std::deque<Unit> frames_;
  int32_t frameBits_ = 8;
  int32_t lastFrameNum_ = 0;
  uint32_t nextOrdinal_ = 0;
  // Plain: nothing under it calls out but the log and the freeing of units.
  platform::Mutex lock_;
};

// The movie writer's unit callback: hands the unit to the context's OnUnit while that encoder is the
// active one, else frees it.
int HardwareUnitCallback(void* context, uint8_t* buffer, int32_t length, int32_t kind);

// Makes the encoder the one that receives units (active), or stops it receiving them.
void SetHardwareEncoderActive(CHD264Encoder* encoder, bool active);
