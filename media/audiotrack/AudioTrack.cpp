/*
 * Turns a file path into an audio track and serves the coded frames of ".aud" files.
 * CreateAudioTrack picks the opener by extension; CreateFromFile checks the 20-byte header, works
 * out the frame count and passes the open stream to an AudAudioTrack, which owns it from then on
 * and closes it. Frames have one fixed size, so times and file offsets follow from arithmetic on
 * the frame index. Once a read fails, the track answers that error to each later request for data.
 */
#include "media/audiotrack/AudioTrack.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "media/base/MediaLog.h"
#include "media/cache/StreamCacheHelpers.h"

namespace {

constexpr uint32_t kAudHeaderBytes = 20;
constexpr uint16_t kAudMagic = 0xAAAA;

unsigned Hex(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

// The length of an open file, the stream rewound; -1 when it cannot be measured.
int64_t MeasureFile(FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  const off_t length = ftello(f);
  rewind(f);
  return length < 0 ? -1 : int64_t(length);
}

// The highest byte goes in first, so E8 03 00 00 gives 1000; at most four bytes fit the result.
uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

}  // namespace

int32_t CreateAudioTrack(const char* path, uint32_t availableSize, const char* forcedExtension,
                         AudioTrackBase** track) {
  if (track != nullptr) *track = nullptr;
  // Stays the answer for a null path, a null track and an extension that matches no kind.
  int32_t result = kTrackErrFileUnusable;
  AudioTrackBase* made = nullptr;
  if (path != nullptr && track != nullptr) {
    std::string extension;
    if (forcedExtension != nullptr) {
      // Taken as it stands, without lower-casing: a forced ".AUD" matches no kind, while a path
      // ending in ".AUD" does.
      extension = forcedExtension;
    } else {
      const char* dot = std::strrchr(path, '.');
      if (dot != nullptr) extension = dot;
      std::transform(extension.begin(), extension.end(), extension.begin(),
                     [](unsigned char c) { return char(std::tolower(c)); });
    }
    if (extension == ".aud")
      result = CreateFromFile(path, &made);
    else if (extension == ".mp4" || extension == ".m4a")
      result = CreateMP4FromFile(path, availableSize, &made);
    if (result == 0) *track = made;
  }
  MediaLog(kMediaLogInfo, kAudioTrackLogModule, "atrack create track file %s forceext %s filesize %d ret %d track %X",
           path ? path : "", forcedExtension ? forcedExtension : "", int32_t(availableSize), result, Hex(made));
  return result;
}

int32_t CreateFromFile(const char* path, AudioTrackBase** track) {
  if (track == nullptr) return kTrackErrFileUnusable;
  *track = nullptr;
  if (path == nullptr) return kTrackErrFileUnusable;
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return kTrackErrFileUnusable;
  const int64_t length = MeasureFile(f);
  uint8_t header[kAudHeaderBytes];
  // The length must exceed the header, so the subtraction further down cannot wrap. Bytes 8 and 9
  // hold the magic, byte 11 must be 0, byte 12 is the codec and bytes 16 to 19 the total duration
  // in ms.
  if (length <= int64_t(kAudHeaderBytes) || fread(header, 1, kAudHeaderBytes, f) != kAudHeaderBytes ||
      Le(header + 8, 2) != kAudMagic || header[11] != 0 || Le(header + 16, 4) == 0) {
    fclose(f);
    return kTrackErrFileUnusable;
  }
  const uint32_t codec = header[12];
  const uint32_t total = Le(header + 16, 4);
  if (codec != 0 && codec != 2 && codec != 3 && codec != 21 && codec != 22 && codec != 23) {
    fclose(f);
    return kTrackErrUnsupportedCodec;
  }
  const NetCodecFormat* net = GetNetCodecAudioFormat(codec);
  if (net == nullptr || net->format.sampleRate == 0) {
    fclose(f);
    return kTrackErrUnsupportedCodec;
  }
  const MediaLibrary::AudioStreamFormat& format = net->format;
  const uint32_t frameDuration = format.samplesPerFrame * 1000 / format.sampleRate;
  LibAssert(format.bytesPerFrame != 0, __FILE__, __func__, "frame size");
  // The smaller of what the bytes hold and what the header's duration allows: 2050 bytes of
  // 41-byte frames make 50, but 990 ms of 20 ms frames make 49. A frame size or duration of 0
  // leaves the count at 0, which refuses the file.
  uint64_t count = 0;
  if (format.bytesPerFrame != 0 && frameDuration != 0)
    count = std::min<uint64_t>((uint64_t(length) - kAudHeaderBytes) / format.bytesPerFrame, total / frameDuration);
  if (count == 0) {
    fclose(f);
    return kTrackErrFileUnusable;
  }
  AudioTrackInfo info;
  info.format = format;
  info.frameCount = info.availableFrameCount = uint32_t(count);
  info.frameDuration = frameDuration;
  // Taken from the counted frames, not the header: 49 frames give 980 ms. It never exceeds the
  // header's total, so it fits 32 bits.
  info.totalDuration = uint32_t(count * frameDuration);
  info.frameBytes = info.maxFrameBytes = format.bytesPerFrame;
  auto* made = new AudAudioTrack(f, uint64_t(length), info);
  MediaLog(kMediaLogInfo, kAudioTrackLogModule,
           "audtrack constructed %X codec %d chans %d fbytes %d fsamples %d srate %d fcnt %d fdura %d tdura %d",
           Hex(made), int32_t(format.formatCode), int32_t(format.channels), int32_t(format.bytesPerFrame),
           int32_t(format.samplesPerFrame), int32_t(format.sampleRate), int32_t(info.frameCount),
           int32_t(frameDuration), int32_t(info.totalDuration));
  *track = made;
  return 0;
}

AudAudioTrack::AudAudioTrack(FILE* file, uint64_t fileLength, const AudioTrackInfo& info)
    : AudioTrackBase(kAudioTrackAud), file_(file), fileLength_(fileLength) {
  info_ = info;
}

AudAudioTrack::~AudAudioTrack() {
  if (file_ != nullptr) fclose(file_);
  MediaLog(kMediaLogInfo, kAudioTrackLogModule, "audtrack destor %X", Hex(this));
}

int32_t AudAudioTrack::GetFrameIdxFromTimePoint(uint32_t timeMs, uint32_t* frameIndex) {
  // The end of the track is already outside: with 500 frames of 20 ms, 9999 gives frame 499 and
  // 10000 is refused.
  if (frameIndex == nullptr || timeMs >= info_.totalDuration || info_.frameDuration == 0) return kBaseBadArgument;
  *frameIndex = std::min(timeMs / info_.frameDuration, info_.frameCount - 1);
  return 0;
}

int32_t AudAudioTrack::GetFrameTimespan(uint32_t frameIndex, uint32_t* beginMs, uint32_t* durationMs) {
  if (frameIndex >= info_.frameCount) return kTrackErrAudIndex;
  if (beginMs != nullptr) *beginMs = frameIndex * info_.frameDuration;
  if (durationMs != nullptr) *durationMs = info_.frameDuration;
  return 0;
}

int32_t AudAudioTrack::GetFrameData(uint32_t firstFrame, uint32_t* frameCount, uint8_t* buffer, uint32_t* length,
                                    uint32_t* durationMs) {
  // The wishes are saved before the outputs are cleared, since both use the same variables.
  const uint32_t wanted = frameCount ? *frameCount : 0;
  const uint32_t capacity = length ? *length : 0;
  if (frameCount) *frameCount = 0;
  if (length) *length = 0;
  if (durationMs) *durationMs = 0;
  if (info_.errorCode != 0) return info_.errorCode;
  if (firstFrame >= info_.frameCount) return kBaseBadArgument;
  if (firstFrame >= info_.availableFrameCount) return kTrackErrNotAvailable;
  const uint32_t n = std::min(info_.availableFrameCount - firstFrame, wanted);
  const uint32_t needed = n * info_.frameBytes;
  // Set before the buffer is looked at: a null buffer makes the call a size query, and a caller
  // whose buffer is too small still learns the bytes needed.
  if (length) *length = needed;
  if (durationMs) *durationMs = n * info_.frameDuration;
  if (frameCount) *frameCount = n;
  if (buffer == nullptr) return 0;
  if (capacity < needed) return kTrackErrBufferTooSmall;
  if (fseeko(file_, off_t(dataOffset_) + off_t(firstFrame) * off_t(info_.frameBytes), SEEK_SET) != 0 ||
      fread(buffer, 1, needed, file_) != needed) {
    // Kept in the track, so later calls fail at the top even for frames that could still be read.
    info_.errorCode = kTrackErrFileUnusable;
    if (frameCount) *frameCount = 0;
    if (length) *length = 0;
    if (durationMs) *durationMs = 0;
    return kTrackErrFileUnusable;
  }
  return 0;
}
