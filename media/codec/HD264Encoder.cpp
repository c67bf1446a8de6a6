/*
 * Feeds captured pictures to the movie writer and pairs the units that come back with the
 * pictures' times. Process records a time, passes the sample on and drains what is ready through
 * CollectFrames; meanwhile HardwareUnitCallback brings units on the writer's queue to OnUnit,
 * which classifies and queues them. Both sides share frames_ and ptsList_ under lock_. The
 * callback takes the hardware encoder lock first and lock_ second, so code that holds lock_ must
 * not ask for the other.
 */
#include "media/codec/HD264Encoder.h"

#include <cstring>
#include <vector>

#include "media/base/MediaLog.h"
#include "media/base/PooledBuffer.h"
#include "media/codec/H264Parser.h"
#include "media/codec/HardwareMovieWriter.h"
#include "platform/video/SampleBuffer.h"

namespace {

constexpr int32_t kCodecLogModule = 100;
// NalType's answer for a unit to be freed; OnUnit never queues it.
constexpr uint32_t kUnitDrop = 255;
// In the arrival list only: a new file starts here.
constexpr uint32_t kUnitFileStart = 254;

// Plain: the unit callback takes it and then only the active encoder's own lock.
platform::Mutex& hardwareEncoderLock() {
  static platform::Mutex lock;
  return lock;
}
// Guarded by hardwareEncoderLock() and not owned; null while no encoder receives units.
CHD264Encoder* g_activeEncoder = nullptr;

// Wrap-around order of picture ordinals.
bool OrdinalBefore(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

// These types end the run of B units behind a P unit. The file-start marker counts as well, so the
// last P of a file is not timed with units of the next one.
bool IsReferenceUnit(uint32_t type) {
  return type == kVideoUnitI || type == kVideoUnitP || type == kVideoUnitIdr || type == kUnitFileStart;
}

}  // namespace

// Switching off changes nothing when another encoder has become the active one. Because the
// callback holds the same lock throughout OnUnit, no OnUnit call made through it is still running
// on this encoder when this returns.
void SetHardwareEncoderActive(CHD264Encoder* encoder, bool active) {
  platform::MutexLock guard(hardwareEncoderLock());
  if (active) {
    g_activeEncoder = encoder;
  } else if (g_activeEncoder == encoder) {
    g_activeEncoder = nullptr;
  }
}

// The context is compared before it is used as an encoder, so a late call for one that has closed
// just frees its buffer.
int HardwareUnitCallback(void* context, uint8_t* buffer, int32_t length, int32_t kind) {
  platform::MutexLock guard(hardwareEncoderLock());
  if (context != nullptr && context == g_activeEncoder)
    return static_cast<CHD264Encoder*>(context)->OnUnit(buffer, length, kind);
  FreeBuffer(buffer);
  return 0;
}

CHD264Encoder::CHD264Encoder() = default;

CHD264Encoder::~CHD264Encoder() {
  Close();
  // Close has already cut off the callback, so nothing adds to frames_ during this loop.
  for (auto& unit : frames_) FreeBuffer(unit.data.data);
}

int CHD264Encoder::Open(const void* parameters) {
  if (parameters == nullptr) return -1;
  const auto* format = static_cast<const VideoStreamFormat*>(parameters);
  if (format->setting2 != kVideoPixelFormatYuv420 && format->setting2 != kVideoPixelFormatNV12) return -1;
  // A refused format returns above and leaves the current writer running; if init fails below, the
  // old writer is already gone.
  if (encoder_ != nullptr) Close();
  auto encoder = ios_h264_encoder::init(HardwareUnitCallback, this, format->setting3, nullptr);
  if (encoder == nullptr) return -1;
  {
    platform::MutexLock guard(lock_);
    for (auto& unit : frames_) FreeBuffer(unit.data.data);
    frames_.clear();
    ptsList_.clear();
    // Ordinals start at 0 for each writer, since the ones it reports back are matched against
    // these. Leftover times have to go at the same moment.
    nextOrdinal_ = 0;
    frameBits_ = 8;
    lastFrameNum_ = 0;
  }
  encoder_ = std::move(encoder);
  // Comes after the reset, so that no unit of the new writer is cleared with the old ones, and
  // outside lock_ to keep the lock order.
  SetHardwareEncoderActive(this, true);
  return 0;
}

int CHD264Encoder::Process(const uint8_t* data, int /*length*/, const VideoFrameInfo* info, void* output) {
  if (info == nullptr || output == nullptr) return -1;
  auto* sample = reinterpret_cast<platform::video::SampleBuffer*>(const_cast<uint8_t*>(data));
  // Every picture waits for its unit; a null sample only asks the writer to finish its file.
  if (sample != nullptr) {
    platform::MutexLock guard(lock_);
    // Recorded before the sample is passed on: a drop reported sooner would find no entry, and the
    // stale time would shift all later units.
    ptsList_.push_back(PictureTime{nextOrdinal_++, info->timestamp});
  }
  if (encoder_ != nullptr) {
    encoder_->input(sample);
  } else if (sample != nullptr) {
    sample->release();
  }
  // Runs without a writer too, so units queued before Close can still be collected.
  CollectFrames(static_cast<VideoEncodedFrame*>(output));
  return 0;
}

// Units are cut off first, then the queue is emptied, then the writer is let go. No lock may be
// held across the sync, because the queued work it waits for takes the hardware encoder lock in
// the callback.
void CHD264Encoder::Close() {
  SetHardwareEncoderActive(this, false);
  if (encoder_ == nullptr) return;
  // Let queued work end here, so that nothing of this writer calls back once Close has returned.
  encoder_->sync();
  encoder_.reset();
}

size_t CHD264Encoder::pendingTimestamps() {
  platform::MutexLock guard(lock_);
  return ptsList_.size();
}

// Needs lock_ held. With ordinals 4, 5 and 6 waiting, dropping 5 leaves the next two units the
// times of 4 and 6. An unknown ordinal is ignored.
void CHD264Encoder::PictureDropped(uint32_t ordinal) {
  for (auto it = ptsList_.begin(); it != ptsList_.end(); ++it) {
    if (it->ordinal == ordinal) {
      ptsList_.erase(it);
      return;
    }
  }
}

int CHD264Encoder::OnUnit(uint8_t* buffer, int32_t length, int32_t kind) {
  platform::MutexLock guard(lock_);
  if (kind == kMovieSampleDropped) {
    // For this kind and for a file start, length carries a picture ordinal instead of a size.
    PictureDropped(uint32_t(length));
    return 0;
  }
  if (kind == kMovieFileStarted) {
    Unit marker{};
    marker.data.type = kUnitFileStart;
    marker.fileStartOrdinal = uint32_t(length);
    frames_.push_back(marker);
    lastFrameNum_ = 0;
    FreeBuffer(buffer);
    return 0;
  }
  if (buffer == nullptr || length <= 0) {
    FreeBuffer(buffer);
    return 0;
  }
  int32_t frameNum = 0;
  const uint32_t type =
      kind != kMp4UnitNal ? ParameterSetType(buffer, length, kind) : NalType(buffer, length, &frameNum);
  // A P unit that repeats the frame number of the unit kept just before it is freed: 1, 1, 2 keeps
  // one 1 and the 2. Number 0 is exempt, as it also stands for units without a number.
  if (type == kUnitDrop || (frameNum >= 1 && frameNum == lastFrameNum_)) {
    FreeBuffer(buffer);
    return 0;
  }
  Unit unit{};
  unit.data.type = type;
  unit.data.length = uint32_t(length);
  unit.data.data = buffer;
  frames_.push_back(unit);
  lastFrameNum_ = frameNum;
  return 0;
}

uint32_t CHD264Encoder::ParameterSetType(const uint8_t* buffer, int32_t length, int32_t kind) {
  if (kind != kMp4UnitSps) return kVideoUnitPps;
  // The sequence parameter set tells how many bits the slices' frame numbers take.
  std::vector<uint8_t> annexB = {0, 0, 0, 1};
  // The set comes without a length prefix, so a start code is put in front for Locate. If it does
  // not parse, the former width stays.
  annexB.insert(annexB.end(), buffer, buffer + length);
  NALUnit unit;
  SeqParamSet sps;
  if (unit.Locate(annexB.data(), int32_t(annexB.size()), 0, true) && unit.Type() == kNalSps && sps.Parse(unit))
    frameBits_ = sps.FrameBits();
  return kVideoUnitSps;
}

uint32_t CHD264Encoder::NalType(const uint8_t* buffer, int32_t length, int32_t* frameNum) {
  NALUnit unit;
  if (!unit.Locate(buffer, length, 4, true)) return kUnitDrop;
  switch (unit.Type()) {
    case kNalSliceNonIdr:
    case kNalSlicePartitionA: {
      // frameBits_ must come from the stream's own parameter set, which therefore has to arrive
      // before its slices; another width would give wrong frame numbers.
      SliceHeader slice(frameBits_);
      slice.Parse(unit, true);
      switch (slice.SliceType()) {
        case kSliceTypeI:
          lastFrameNum_ = 0;
          return kVideoUnitI;
        case kSliceTypeP:
          *frameNum = int32_t(slice.FrameNum());
          return kVideoUnitP;
        case kSliceTypeB:
          return kVideoUnitB;
        case kSliceTypeSI:
          return kVideoUnitSei;
        case kSliceTypeSP:
          // frameNum stays 0 here, so OnUnit's repeat check passes these slices by.
          return kVideoUnitP;
        default:
          return kUnitDrop;
      }
    }
    case kNalSliceIdr:
      lastFrameNum_ = 0;
      return kVideoUnitIdr;
    case kNalSei:
      return kVideoUnitSei;
    default:
      MediaLog(kMediaLogPlatformError, kCodecLogModule, "Unexpected nal type: %d \n", unit.Type());
      return kUnitDrop;
  }
}

void CHD264Encoder::CollectFrames(VideoEncodedFrame* output) {
  output->count = 0;
  output->units = nullptr;
  std::vector<MediaLibrary::VideoEncodedData> result;
  size_t used = 0;
  size_t listed = 0;
  {
    platform::MutexLock guard(lock_);
    listed = ptsList_.size();
    // A unit past the recorded pictures takes the last recorded time.
    auto ptsAt = [this](size_t i) -> uint32_t {
      if (ptsList_.empty()) return 0;
      return ptsList_[std::min(i, ptsList_.size() - 1)].timestamp;
    };
    size_t i = 0;
    while (i < frames_.size()) {
      const uint32_t type = frames_[i].data.type;
      if (type == kVideoUnitP) {
        // A P unit is timed with the B units up to the next reference unit (or the end of its file).
        size_t next = i + 1;
        size_t bCount = 0;
        while (next < frames_.size() && !IsReferenceUnit(frames_[next].data.type)) {
          if (frames_[next].data.type == kVideoUnitB) ++bCount;
          ++next;
        }
        // More B units may still arrive and would move the P's pts, so the whole run stays queued
        // for a later call.
        if (next == frames_.size()) break;
        for (size_t k = i; k < next; ++k) {
          MediaLibrary::VideoEncodedData d = frames_[k].data;
          if (d.type == kVideoUnitP) {
            d.pts = ptsAt(used + bCount);
            d.dts = ptsAt(used);
            ++used;
          } else if (d.type == kVideoUnitB) {
            d.pts = ptsAt(used == 0 ? 0 : used - 1);
            d.dts = ptsAt(used);
            ++used;
          } else {
            d.pts = d.dts = 0;
          }
          result.push_back(d);
        }
        i = next;
      } else if (type == kVideoUnitI || type == kVideoUnitIdr) {
        MediaLibrary::VideoEncodedData d = frames_[i].data;
        d.pts = d.dts = ptsAt(used);
        ++used;
        result.push_back(d);
        ++i;
      } else if (type == kUnitFileStart) {
        // Pictures before the new file's first one that got no unit never will.
        while (used < ptsList_.size() && OrdinalBefore(ptsList_[used].ordinal, frames_[i].fileStartOrdinal)) ++used;
        // With ordinals 7, 8 and 9 waiting and a file starting at 9, `used` has moved past 7 and
        // 8. The marker is consumed here and not handed out.
        ++i;
      } else {
        // Keeps its zero times and uses up no picture.
        result.push_back(frames_[i].data);
        ++i;
      }
    }
    frames_.erase(frames_.begin(), frames_.begin() + long(i));
    if (used > ptsList_.size()) {
      MediaLog(kMediaLogPlatformError, kCodecLogModule, "Valid frame num[%d] is out of pts num[%d] \n", int(used),
               int(listed));
      // Erasing past the end of the list would be undefined, so the count is cut to what exists.
      used = ptsList_.size();
    }
    ptsList_.erase(ptsList_.begin(), ptsList_.begin() + long(used));
  }
  if (result.empty()) return;
  auto* units = static_cast<MediaLibrary::VideoEncodedData*>(
      AllocBuffer(uint32_t(result.size() * sizeof(MediaLibrary::VideoEncodedData)), false, 0));
  if (units == nullptr) {
    // These units have already left frames_, so this is the last chance to free them; the output
    // stays at count 0.
    for (auto& d : result) FreeBuffer(d.data);
    return;
  }
  std::memcpy(static_cast<void*>(units), result.data(), result.size() * sizeof(MediaLibrary::VideoEncodedData));
  output->count = int32_t(result.size());
  output->units = units;
}
