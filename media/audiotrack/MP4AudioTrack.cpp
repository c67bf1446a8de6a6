#include <algorithm>
#include <cstring>

#include "media/audiotrack/AudioTrack.h"
#include "media/base/MediaLog.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/codec/AacCodec.h"
#include "media/codec/Mp4Demux.h"

namespace {

constexpr uint32_t kAdtsBytes = 7;
// The ADTS frame length field has 13 bits: larger samples cannot be handed out as ADTS frames.
constexpr uint32_t kAdtsMaxFrame = 0x1FFF;
constexpr uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

unsigned Hex(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

// Big-endian bits of the decoder-specific information; a read past the end gives zeros and fails it.
class Bits {
 public:
  Bits(const uint8_t* data, uint32_t length) : data_(data), length_(length) {}
  uint32_t Read(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      uint32_t bit = 0;
      if (at_ < uint64_t(length_) * 8) {
        bit = (data_[at_ / 8] >> (7 - at_ % 8)) & 1u;
      } else {
        ok_ = false;
      }
      ++at_;
      v = v << 1 | bit;
    }
    return v;
  }
  bool ok() const { return ok_; }

 private:
  const uint8_t* data_;
  uint32_t length_;
  uint64_t at_ = 0;
  bool ok_ = true;
};

uint32_t RateOf(Bits& bits) {
  const uint32_t index = bits.Read(4);
  if (index == 15) return bits.Read(24);
  return index < std::size(kRates) ? kRates[index] : 0;
}

// The parts of an AudioSpecificConfig the track needs.
struct SpecificConfig {
  uint32_t objectType = 0;
  uint32_t rate = 0;
  uint32_t channelConfig = 0;
  uint32_t extensionRate = 0;  // the output rate of band replication, 0 without
};

bool ParseSpecificConfig(const uint8_t* data, uint32_t length, SpecificConfig* out) {
  Bits bits(data, length);
  out->objectType = bits.Read(5);
  if (out->objectType == 31) out->objectType = 32 + bits.Read(6);
  out->rate = RateOf(bits);
  out->channelConfig = bits.Read(4);
  if (out->objectType == uint32_t(kAacObjectSbr) || out->objectType == uint32_t(kAacObjectParametricStereo))
    out->extensionRate = RateOf(bits);
  return bits.ok();
}

// Reads the chosen track of an open handle into the track record; false when it is no usable AAC track.
bool ParseTrack(mp4_file* handle, int32_t index, Mp4AacTrack* track) {
  const uint32_t id = mp4demux_get_track_id(handle, index);
  const uint32_t sampleCount = mp4demux_get_sample_count(handle, id);
  const uint32_t maxSize = mp4demux_get_max_sample_size(handle, id);
  const uint32_t timescale = mp4demux_get_movie_timescale(handle);
  const uint64_t trackDuration = mp4demux_get_track_duration(handle, id);
  uint8_t indication = 0;
  if (mp4demux_get_audio_config(handle, id, &indication, nullptr, nullptr, nullptr, nullptr, nullptr) != 0) return false;
  const uint8_t* dsi = nullptr;
  uint32_t dsiLength = 0;
  if (mp4demux_get_audio_specific_info(handle, id, &dsi, &dsiLength) != 0) dsiLength = 0;

  int32_t profile = 0;
  SpecificConfig asc;
  const bool hasAsc = dsi != nullptr && dsiLength >= 2 && ParseSpecificConfig(dsi, dsiLength, &asc);
  if (indication >= 102 && indication <= 104) {
    profile = indication - 102;
  } else if (indication == 64) {
    if (!hasAsc) return false;
    profile = int32_t(asc.objectType) - 1;
  } else {
    return false;
  }
  uint32_t rate = 0, channels = 0;
  if (hasAsc) {
    rate = asc.rate;
    channels = asc.channelConfig;
  } else {
    uint8_t entryVersion = 0;
    if (mp4demux_get_audio_info(handle, id, &rate, &channels, nullptr, &entryVersion) != 0 || entryVersion != 1)
      return false;
  }
  const uint32_t objectType = uint32_t(profile + 1);
  const bool sbr = objectType == uint32_t(kAacObjectSbr) || objectType == uint32_t(kAacObjectParametricStereo);
  const NetCodecFormat* net = GetNetCodecAudioFormat(1);
  if (net == nullptr) return false;
  AudioTrackInfo info;
  info.format = net->format;
  info.format.reserved1 = sbr ? kAacObjectSbr : kAacObjectLowComplexity;
  // Band replication doubles the output rate (to the rate the configuration names, where it names one); only
  // parametric stereo over a mono core doubles the channels, so a stereo file stays stereo.
  info.format.sampleRate = sbr ? (hasAsc && asc.extensionRate ? asc.extensionRate : rate * 2) : rate;
  info.format.channels = objectType == uint32_t(kAacObjectParametricStereo) && channels == 1 ? 2 : channels;
  // A frame holds the samples of its own profile: 1024, or 2048 at the doubled rate with band replication.
  info.format.samplesPerFrame = uint32_t(AacSamplesPerFrame(int32_t(objectType)));
  if (!MediaLibrary::AudioStreamFormat::IsSupportedSampleRate(info.format.sampleRate) || sampleCount == 0 ||
      info.format.channels == 0 || maxSize == 0 || maxSize > kAdtsMaxFrame - kAdtsBytes)
    return false;
  info.frameDuration = info.format.samplesPerFrame * 1000 / info.format.sampleRate;
  info.maxFrameBytes = maxSize + kAdtsBytes;
  info.frameCount = sampleCount;
  info.availableFrameCount = 0;
  info.frameBytes = 0;
  info.totalDuration =
      uint32_t(uint64_t(info.format.samplesPerFrame) * sampleCount * 1000 / info.format.sampleRate);
  info.errorCode = 0;
  track->info = info;
  track->profile = profile;
  track->version = indication == 64 ? 2 : 1;
  track->coreRate = rate;
  track->coreChannels = channels;
  MediaLog(kMediaLogDebug, kAudioTrackLogModule,
           "mp4track parsetrack idx %d, id %d, profile %d, srate %d, samplecnt %d, chans %d, totaldura %d, "
           "indication %d, maxsize %d, timescale %d, trackdura %d",
           index, int32_t(id), profile, int32_t(rate), int32_t(sampleCount), int32_t(channels),
           int32_t(info.totalDuration), int32_t(indication), int32_t(maxSize), int32_t(timescale),
           int32_t(trackDuration));
  return true;
}

int64_t MeasureFile(FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  const off_t length = ftello(f);
  rewind(f);
  return length < 0 ? -1 : int64_t(length);
}

}  // namespace

uint32_t AdtsSamplingIndex(uint32_t rate) {
  for (uint32_t i = 0; i < std::size(kRates); ++i)
    if (kRates[i] == rate) return i;
  return 15;
}

mp4_file* OpenMP4AudioTrack(const std::string& path, int32_t* trackIndex, Mp4AacTrack* track) {
  *trackIndex = -1;
  if (!mp4demux_probe_file(path.c_str())) return nullptr;
  mp4_file* handle = mp4demux_open(path.c_str(), 0);
  if (handle == nullptr) return nullptr;
  const int32_t count = mp4demux_get_track_count(handle);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t id = mp4demux_get_track_id(handle, i);
    if (id == 0 || mp4demux_get_track_handler_type(handle, id) != Mp4Fourcc("soun")) continue;
    uint8_t indication = 0;
    if (mp4demux_get_audio_config(handle, id, &indication, nullptr, nullptr, nullptr, nullptr, nullptr) != 0) continue;
    if (indication == 64 || (indication >= 102 && indication <= 104)) {
      *trackIndex = i;
      break;
    }
  }
  if (*trackIndex >= 0 && ParseTrack(handle, *trackIndex, track)) return handle;
  *trackIndex = -1;
  mp4demux_close(handle);
  return nullptr;
}

int32_t CreateMP4FromFile(const char* path, uint32_t availableSize, AudioTrackBase** track) {
  if (track == nullptr) return kTrackErrFileUnusable;
  *track = nullptr;
  if (path == nullptr) return kTrackErrFileUnusable;
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return kTrackErrFileUnusable;
  const int64_t length = MeasureFile(f);
  if (length < int64_t(kMp4TrackMinBytes)) {
    fclose(f);
    return kTrackErrFileUnusable;
  }
  const uint32_t available = uint32_t(std::min<uint64_t>(availableSize, uint64_t(length)));
  Mp4AacTrack aac;
  if (available >= kMp4TrackMinBytes) {
    int32_t index = -1;
    mp4_file* handle = OpenMP4AudioTrack(path, &index, &aac);
    fclose(f);
    if (handle == nullptr) return kTrackErrFileUnusable;
    *track = new MP4AudioTrack(handle, index, nullptr, uint64_t(length), path, available, aac);
    return 0;
  }
  aac.info.errorCode = kTrackErrNotAvailable;
  *track = new MP4AudioTrack(nullptr, -1, f, uint64_t(length), path, available, aac);
  return 0;
}

MP4AudioTrack::MP4AudioTrack(mp4_file* handle, int32_t trackIndex, FILE* file, uint64_t fileLength,
                             const std::string& path, uint32_t availableSize, const Mp4AacTrack& track)
    : AudioTrackBase(kAudioTrackMp4),
      handle_(handle),
      trackIndex_(trackIndex),
      file_(file),
      fileLength_(fileLength),
      path_(path),
      aac_(track) {
  info_ = track.info;
  if (handle_ != nullptr) {
    trackId_ = mp4demux_get_track_id(handle_, trackIndex_);
    const int64_t count = CalculateAvailableFrameCnt(availableSize);
    if (count < 0)
      info_.errorCode = kTrackErrFileUnusable;
    else
      info_.availableFrameCount = uint32_t(count);
  } else {
    LibAssert(info_.errorCode == kTrackErrNotAvailable && info_.availableFrameCount == 0, __FILE__, __func__,
              "error");
  }
  availableSize_ = availableSize;
  MediaLog(kMediaLogInfo, kAudioTrackLogModule,
           "mp4track construct %X, handle %X, trackidx %d/%d, length %d, avail %d, profile %d, realaac %d, "
           "availframecnt %d",
           Hex(this), Hex(handle_), trackIndex_, int32_t(trackId_), int32_t(fileLength_), int32_t(availableSize),
           aac_.profile, aac_.version, int32_t(info_.availableFrameCount));
}

MP4AudioTrack::~MP4AudioTrack() {
  MediaLog(kMediaLogInfo, kAudioTrackLogModule, "mp4track destruct %X, file %X, handle %X", Hex(this), Hex(file_),
           Hex(handle_));
  if (file_ != nullptr) fclose(file_);
  if (handle_ != nullptr) mp4demux_close(handle_);
}

int64_t MP4AudioTrack::CalculateAvailableFrameCnt(uint32_t availableSize) {
  LibAssert(handle_ != nullptr && trackId_ != 0, __FILE__, __func__, "handle");
  if (handle_ == nullptr) return -1;
  const uint32_t old = info_.availableFrameCount;
  uint32_t index = old == 0 ? 0 : old - 1;
  for (; index < info_.frameCount; ++index) {
    const uint64_t offset = mp4demux_get_sample_offset(handle_, trackId_, index);
    const uint32_t size = mp4demux_get_sample_size(handle_, trackId_, index);
    if (offset == UINT64_MAX || size == 0) {
      MediaLog(kMediaLogPlatformError, kAudioTrackLogModule,
               "mp4track calcframecnt err offset %d, size %d, idx %d, oldavail %d, availize %d", int32_t(offset),
               int32_t(size), int32_t(index), int32_t(old), int32_t(availableSize));
      return -1;
    }
    if (offset + size > availableSize) break;
  }
  MediaLog(kMediaLogDebug, kAudioTrackLogModule, "mp4track calcframecnt newcnt %d, oldcnt %d, availsize %d",
           int32_t(index), int32_t(old), int32_t(availableSize));
  return index;
}

void MP4AudioTrack::SetAvailableFileSize(uint32_t size) {
  const uint32_t available = uint32_t(std::min<uint64_t>(size, fileLength_));
  if ((info_.errorCode != 0 && info_.errorCode != kTrackErrNotAvailable) || available <= availableSize_) return;
  MediaLog(kMediaLogDebug, kAudioTrackLogModule, "mp4track setavailsize %d, nowsize %d, availframecnt %d, err %d",
           int32_t(size), int32_t(available), int32_t(info_.availableFrameCount), info_.errorCode);
  if (handle_ == nullptr) {
    LibAssert(file_ != nullptr && info_.errorCode == kTrackErrNotAvailable, __FILE__, __func__, "file");
    if (available < kMp4TrackMinBytes) {
      availableSize_ = available;
      return;
    }
    Mp4AacTrack aac;
    handle_ = OpenMP4AudioTrack(path_, &trackIndex_, &aac);
    if (handle_ == nullptr) {
      info_.errorCode = kTrackErrFileUnusable;
    } else {
      aac_ = aac;
      info_ = aac.info;
      trackId_ = mp4demux_get_track_id(handle_, trackIndex_);
      LibAssert(trackId_ != 0 && info_.errorCode == 0 && info_.frameCount != 0, __FILE__, __func__, "trackinfo");
      const int64_t count = CalculateAvailableFrameCnt(available);
      if (count < 0)
        info_.errorCode = kTrackErrFileUnusable;
      else
        info_.availableFrameCount = uint32_t(count);
    }
    if (file_ != nullptr) fclose(file_);
    file_ = nullptr;
    availableSize_ = available;
    return;
  }
  LibAssert(file_ == nullptr && trackId_ != 0, __FILE__, __func__, "handle");
  const int64_t count = CalculateAvailableFrameCnt(available);
  if (count < 0)
    info_.errorCode = kTrackErrFileUnusable;
  else
    info_.availableFrameCount = uint32_t(count);
  // The size taken into account moves on too, so a repeated size does not walk the table again.
  availableSize_ = available;
}

int32_t MP4AudioTrack::GetFrameIdxFromTimePoint(uint32_t timeMs, uint32_t* frameIndex) {
  if (info_.errorCode != 0) return info_.errorCode;
  LibAssert(handle_ != nullptr, __FILE__, __func__, "handle");
  if (frameIndex == nullptr || timeMs >= info_.totalDuration) return kBaseBadArgument;
  const float share = float(timeMs) / float(info_.totalDuration);
  const uint32_t index = uint32_t(share * float(info_.frameCount));
  *frameIndex = std::min(index, info_.frameCount - 1);
  MediaLog(kMediaLogTrace, kAudioTrackLogModule, "mp4track getframeidx %d from time %d", int32_t(*frameIndex),
           int32_t(timeMs));
  return 0;
}

int32_t MP4AudioTrack::GetFrameTimespan(uint32_t frameIndex, uint32_t* beginMs, uint32_t* durationMs) {
  if (info_.errorCode != 0) return info_.errorCode;
  LibAssert(handle_ != nullptr, __FILE__, __func__, "handle");
  if (frameIndex >= info_.frameCount) return kBaseBadArgument;
  const uint32_t begin =
      uint32_t(uint64_t(frameIndex) * info_.format.samplesPerFrame * 1000 / info_.format.sampleRate);
  if (beginMs != nullptr) *beginMs = begin;
  if (durationMs != nullptr) *durationMs = info_.frameDuration;
  MediaLog(kMediaLogTrace, kAudioTrackLogModule, "mp4track getframetimespan idx %d, begin %d, dura %d",
           int32_t(frameIndex), int32_t(begin), int32_t(info_.frameDuration));
  return 0;
}

void MP4AudioTrack::WriteAdtsHeader(uint8_t* at, uint32_t payloadLength) const {
  const uint32_t length = payloadLength + kAdtsBytes;
  // ADTS names the AAC core: band replication and parametric stereo ride on a low-complexity core that
  // decoders find by themselves, so those frames say low complexity at the core's rate and channels.
  const uint32_t objectType = uint32_t(aac_.profile + 1);
  const bool sbr = objectType == uint32_t(kAacObjectSbr) || objectType == uint32_t(kAacObjectParametricStereo);
  const uint32_t profile = sbr ? uint32_t(kAacObjectLowComplexity - 1) : uint32_t(aac_.profile) % 4;
  const uint32_t index = AdtsSamplingIndex(aac_.coreRate);
  const uint32_t channels = aac_.coreChannels;
  at[0] = 0xFF;
  at[1] = aac_.version == 1 ? 0xF9 : 0xF1;
  at[2] = uint8_t(profile << 6 | index << 2 | ((channels >> 2) & 1));
  at[3] = uint8_t((channels & 3) << 6 | ((length >> 11) & 3));
  at[4] = uint8_t(length >> 3);
  at[5] = uint8_t((length & 7) << 5 | 0x1F);
  at[6] = 0xFC;
}

int32_t MP4AudioTrack::GetFrameData(uint32_t firstFrame, uint32_t* frameCount, uint8_t* buffer, uint32_t* length,
                                    uint32_t* durationMs) {
  const uint32_t wanted = frameCount ? *frameCount : 0;
  const uint32_t capacity = length ? *length : 0;
  if (frameCount) *frameCount = 0;
  if (length) *length = 0;
  if (durationMs) *durationMs = 0;
  if (info_.errorCode != 0) return info_.errorCode;
  LibAssert(handle_ != nullptr, __FILE__, __func__, "handle");
  if (handle_ == nullptr || firstFrame >= info_.availableFrameCount) return kTrackErrNotAvailable;
  uint32_t n = std::min(info_.availableFrameCount - firstFrame, wanted);
  // The room asked for must fit the length's 32 bits.
  n = uint32_t(std::min<uint64_t>(n, UINT32_MAX / info_.maxFrameBytes));
  const uint32_t needed = n * info_.maxFrameBytes;
  const uint32_t duration =
      uint32_t(uint64_t(info_.format.samplesPerFrame) * n * 1000 / info_.format.sampleRate);
  if (buffer == nullptr || capacity < needed) {
    if (length) *length = needed;
    if (frameCount) *frameCount = n;
    if (durationMs) *durationMs = duration;
    return buffer == nullptr ? 0 : kTrackErrBufferTooSmall;
  }
  uint32_t written = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t size = info_.maxFrameBytes - kAdtsBytes;
    uint64_t dts = 0, cts = 0, sampleDuration = 0;
    uint8_t sync = 0;
    if (mp4demux_read_sample(handle_, trackId_, firstFrame + i, buffer + written + kAdtsBytes, &size, &dts, &cts,
                             &sampleDuration, &sync) != 0 ||
        size > info_.maxFrameBytes - kAdtsBytes) {
      info_.errorCode = kTrackErrFileUnusable;
      return kTrackErrFileUnusable;
    }
    WriteAdtsHeader(buffer + written, size);
    written += size + kAdtsBytes;
    MediaLog(kMediaLogTrace, kAudioTrackLogModule, "mp4track readsample baseidx %d, i %d, buflen %d, dura %d, dts %d, cts %d",
             int32_t(firstFrame), int32_t(i), int32_t(size), int32_t(sampleDuration), int32_t(dts), int32_t(cts));
  }
  if (length) *length = written;
  if (frameCount) *frameCount = n;
  if (durationMs) *durationMs = duration;
  return 0;
}

int32_t MP4AudioTrack::GetUData(uint32_t key, uint8_t* buffer, uint32_t* length, uint32_t* kind) {
  if (info_.errorCode != 0) return info_.errorCode;
  LibAssert(handle_ != nullptr, __FILE__, __func__, "handle");
  if (handle_ == nullptr || length == nullptr) return kBaseBadArgument;
  const uint8_t* value = nullptr;
  uint32_t indicator = 0;
  uint32_t valueLength = mp4demux_get_udata(handle_, key, &value, &indicator);
  if (value == nullptr) valueLength = 0;
  if (kind != nullptr) *kind = indicator;
  const uint32_t capacity = *length;
  *length = valueLength;
  if (buffer == nullptr) return 0;
  if (capacity < valueLength) return kTrackErrBufferTooSmall;
  if (valueLength) std::memcpy(buffer, value, valueLength);
  return 0;
}
