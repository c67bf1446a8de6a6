/*
 * Implements two intrusively counted objects, where a sample buffer holds one reference on the
 * pixel buffer it wraps and drops it in its destructor. The file-wide counters rise on creation
 * and fall on destruction, so a count of zero means nothing is still held. One static fault
 * record, shared by every sample, can make copying, timing queries and readiness calls fail on
 * demand.
 */
#include "platform/video/SampleBuffer.h"

#include <algorithm>

namespace platform::video {
namespace {
std::atomic<int32_t> g_livePixels{0};
std::atomic<int32_t> g_liveSamples{0};
}  // namespace

// Null for a side outside 1 to 8192. Chroma needs whole CbCr pairs, so an odd width is rounded up:
// width 5 needs at least 6 chroma bytes per row.
PixelBuffer* PixelBuffer::create(int width, int height, size_t lumaBytesPerRow, size_t chromaBytesPerRow) {
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return nullptr;
  size_t w = size_t(width);
  size_t chromaWidth = (w + 1) / 2 * 2;
  return new PixelBuffer(width, height, std::max(lumaBytesPerRow, w), std::max(chromaBytesPerRow, chromaWidth));
}

PixelBuffer::PixelBuffer(int width, int height, size_t strideY, size_t strideUV)
    : width_(width), height_(height), strideY_(strideY), strideUV_(strideUV) {
  // Both planes share one zeroed block, luma first: a 4x2 picture without padding takes 4 * 2 + 4
  // * 1 = 12 bytes, with chroma starting at byte 8.
  data_.assign(strideY_ * size_t(height_) + strideUV_ * heightOfPlane(1), 0);
  ++g_livePixels;
}

PixelBuffer::~PixelBuffer() { --g_livePixels; }

void PixelBuffer::retain() { ++refs_; }
void PixelBuffer::release() {
  if (--refs_ == 0) delete this;
}

uint8_t* PixelBuffer::baseAddressOfPlane(size_t plane) {
  if (locks_.load() == 0 || plane > 1) return nullptr;
  return data_.data() + (plane == 0 ? 0 : strideY_ * size_t(height_));
}

int32_t PixelBuffer::lock(bool readOnly) {
  ++locks_;
  if (!readOnly) ++writeLocks_;
  return 0;
}

int32_t PixelBuffer::unlock(bool) {
  if (locks_.load() == 0) return kBufferErrParam;
  --locks_;
  return 0;
}

int32_t PixelBuffer::liveCount() { return g_livePixels.load(); }

SampleBuffer::Faults& SampleBuffer::faults() {
  static Faults f;
  return f;
}

SampleBuffer* SampleBuffer::createForImage(PixelBuffer* image, std::vector<SampleTimingInfo> timing) {
  if (!image) return nullptr;
  auto* s = new SampleBuffer();
  // The sample's own reference, given back in its destructor, lets the caller release the image at
  // once.
  image->retain();
  s->image_ = image;
  s->timing_ = std::move(timing);
  ++g_liveSamples;
  return s;
}

SampleBuffer* SampleBuffer::createForAudio(size_t bytes, std::vector<SampleTimingInfo> timing) {
  auto* s = new SampleBuffer();
  s->audio_ = true;
  s->audioBytes_ = bytes;
  s->timing_ = std::move(timing);
  ++g_liveSamples;
  return s;
}

int32_t SampleBuffer::createCopyWithNewTiming(SampleBuffer* source, const std::vector<SampleTimingInfo>& timing,
                                              SampleBuffer** copy) {
  if (!source || !copy) return kBufferErrParam;
  *copy = nullptr;
  // The output is already null here, so a failed copy never leaves an older pointer behind.
  if (faults().copyStatus) return faults().copyStatus;
  SampleBuffer* s = source->image_ ? createForImage(source->image_, timing)
                                     : createForAudio(source->audioBytes_, timing);
  // Unlike a newly created sample, a copy starts not ready until setDataReady() succeeds on it.
  s->ready_ = false;
  if (faults().copyInvalid) s->valid_ = false;
  *copy = s;
  return 0;
}

SampleBuffer::~SampleBuffer() {
  if (image_) image_->release();
  --g_liveSamples;
}

void SampleBuffer::retain() { ++refs_; }
void SampleBuffer::release() {
  if (--refs_ == 0) delete this;
}

int32_t SampleBuffer::getSampleTimingInfoArray(std::vector<SampleTimingInfo>* entries, size_t* count) const {
  // An injected failure returns before either output is written.
  if (faults().timingStatus) return faults().timingStatus;
  if (count) *count = timing_.size();
  if (entries) *entries = timing_;
  return 0;
}

int32_t SampleBuffer::setDataReady() {
  if (faults().readyStatus) return faults().readyStatus;
  if (!valid_) return kBufferErrInvalid;
  ready_ = true;
  return 0;
}

int32_t SampleBuffer::liveCount() { return g_liveSamples.load(); }

}  // namespace platform::video
