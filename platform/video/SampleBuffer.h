#pragma once
// Reference-counted pixel and sample buffers. A pixel buffer holds one NV12 picture (a luma plane and an
// interleaved CbCr plane, each with its own bytes per row); a sample buffer wraps a pixel buffer (or an
// audio block) with its timing entries. Planes are reachable only while the buffer is locked.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::video {

inline constexpr uint32_t kPixelFormatNV12VideoRange = 875704438;  // '420v'
inline constexpr int32_t kBufferErrParam = -12780;
inline constexpr int32_t kBufferErrInvalid = -12731;

class PixelBuffer {
 public:
  // Strides below the width are raised to it. Count 1.
  static PixelBuffer* create(int width, int height, size_t lumaBytesPerRow = 0, size_t chromaBytesPerRow = 0);
  void retain();
  void release();
  int32_t retainCount() const { return refs_.load(); }

  int width() const { return width_; }
  int height() const { return height_; }
  uint32_t pixelFormat() const { return kPixelFormatNV12VideoRange; }
  size_t planeCount() const { return 2; }
  size_t bytesPerRowOfPlane(size_t plane) const { return plane == 0 ? strideY_ : strideUV_; }
  size_t heightOfPlane(size_t plane) const { return plane == 0 ? size_t(height_) : size_t(height_ + 1) / 2; }
  // Null unless locked.
  uint8_t* baseAddressOfPlane(size_t plane);
  int32_t lock(bool readOnly);
  int32_t unlock(bool readOnly);
  int32_t lockCount() const { return locks_.load(); }
  int32_t writeLocks() const { return writeLocks_.load(); }

  static int32_t liveCount();

 private:
  PixelBuffer(int width, int height, size_t strideY, size_t strideUV);
  ~PixelBuffer();
  int width_, height_;
  size_t strideY_, strideUV_;
  std::vector<uint8_t> data_;
  std::atomic<int32_t> refs_{1};
  std::atomic<int32_t> locks_{0};
  std::atomic<int32_t> writeLocks_{0};
};

struct SampleTimingInfo {
  int64_t duration = 0;
  int64_t presentationTime = 0;
  int64_t decodeTime = 0;
  int32_t timescale = 0;
};

class SampleBuffer {
 public:
  // A video sample over the pixel buffer (retained). Count 1.
  static SampleBuffer* createForImage(PixelBuffer* image, std::vector<SampleTimingInfo> timing);
  // An audio sample of `bytes` bytes.
  static SampleBuffer* createForAudio(size_t bytes, std::vector<SampleTimingInfo> timing);
  // A new sample sharing the source's data with other timing entries; 0 or a status.
  static int32_t createCopyWithNewTiming(SampleBuffer* source, const std::vector<SampleTimingInfo>& timing,
                                         SampleBuffer** copy);
  void retain();
  void release();
  int32_t retainCount() const { return refs_.load(); }

  // Entries into *entries (when not null); the count is returned in *count. 0 or a status.
  int32_t getSampleTimingInfoArray(std::vector<SampleTimingInfo>* entries, size_t* count) const;
  PixelBuffer* imageBuffer() const { return image_; }
  bool isAudio() const { return audio_; }
  bool isValid() const { return valid_; }
  bool dataIsReady() const { return ready_; }
  int32_t setDataReady();
  void invalidate() { valid_ = false; }
  // The video format description's dimensions.
  int width() const { return image_ ? image_->width() : 0; }
  int height() const { return image_ ? image_->height() : 0; }

  static int32_t liveCount();

  // Faults tests inject into the next copies (0: none).
  struct Faults {
    int32_t timingStatus = 0;
    int32_t copyStatus = 0;
    bool copyInvalid = false;
    int32_t readyStatus = 0;
  };
  static Faults& faults();

 private:
  SampleBuffer() = default;
  ~SampleBuffer();
  PixelBuffer* image_ = nullptr;
  bool audio_ = false;
  size_t audioBytes_ = 0;
  std::vector<SampleTimingInfo> timing_;
  bool valid_ = true;
  bool ready_ = true;
  std::atomic<int32_t> refs_{1};
};

}  // namespace platform::video
