#include "media/codec/X264Encoder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" {
#include <x264.h>
}

#include "media/base/MediaLog.h"
#include "media/base/PooledBuffer.h"

namespace {

constexpr int32_t kCodecLogModule = 100;
constexpr int kKeyFrameInterval = 25;

void LogFromX264(void* /*priv*/, int /*level*/, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  MediaLog(kMediaLogInfo, kCodecLogModule, "%s", text);
}

int PictureTypeFor(int32_t kind) {
  switch (kind) {
    case 0:
      return X264_TYPE_I;
    case 1:
      return X264_TYPE_P;
    case 2:
      return X264_TYPE_B;
    case 4:
      return X264_TYPE_IDR;
    default:
      return X264_TYPE_AUTO;
  }
}

uint32_t UnitTypeFor(int x264Type) {
  switch (x264Type) {
    case X264_TYPE_I:
      return kVideoUnitI;
    case X264_TYPE_P:
      return kVideoUnitP;
    case X264_TYPE_B:
      return kVideoUnitB;
    default:
      return kVideoUnitIdr;  // IDR, and whatever else x264 reports (B reference frames included)
  }
}

// Position of the first 00 00 01 with at least one byte after it, or -1.
int32_t FindStartCode(const uint8_t* p, int32_t size, int32_t from) {
  for (int32_t i = from; i + 3 < size; ++i) {
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return i;
  }
  return -1;
}

// A NAL payload without its start code.
std::vector<uint8_t> StripStartCode(const uint8_t* payload, int32_t size) {
  int32_t at = FindStartCode(payload, size, 0);
  if (at < 0) return {};
  return std::vector<uint8_t>(payload + at + 3, payload + size);
}

MediaLibrary::VideoEncodedData PooledUnit(uint32_t type, const std::vector<uint8_t>& bytes) {
  MediaLibrary::VideoEncodedData unit{};
  unit.type = type;
  unit.length = uint32_t(bytes.size());
  unit.data = static_cast<uint8_t*>(AllocBuffer(uint32_t(bytes.size()), false, 0));
  if (unit.data != nullptr) std::memcpy(unit.data, bytes.data(), bytes.size());
  return unit;
}

}  // namespace

struct X264EncoderContext {
  x264_param_t param{};
  x264_t* encoder = nullptr;
  x264_picture_t picture{};
  bool pictureAllocated = false;
  x264_nal_t* nals = nullptr;

  ~X264EncoderContext() {
    if (pictureAllocated) x264_picture_clean(&picture);
    if (encoder != nullptr) x264_encoder_close(encoder);
  }
};

const char* X264ProfileName(int32_t profileIndex) {
  static const char* const kNames[] = {"baseline", "main", "high", "high10"};
  if (profileIndex < 0 || profileIndex >= 4) return nullptr;
  return kNames[profileIndex];
}

int32_t AppendLengthPrefixedNal(const uint8_t* payload, int32_t size, uint8_t* out) {
  int32_t first = FindStartCode(payload, size, 0);
  if (first < 0) return 0;
  int32_t begin = first + 3;
  int32_t end = size;
  int32_t next = FindStartCode(payload, size, begin);
  if (next >= 0) end = (next > begin && payload[next - 1] == 0) ? next - 1 : next;
  if (end < begin) end = begin;
  uint32_t length = uint32_t(end - begin);
  out[0] = uint8_t(length >> 24);
  out[1] = uint8_t(length >> 16);
  out[2] = uint8_t(length >> 8);
  out[3] = uint8_t(length);
  std::memcpy(out + 4, payload + begin, length);
  return int32_t(length) + 4;
}

CX264Encoder::CX264Encoder() = default;
CX264Encoder::~CX264Encoder() { Close(); }

int CX264Encoder::Open(const void* parameters) {
  if (parameters == nullptr) return -1;
  const auto* format = static_cast<const VideoStreamFormat*>(parameters);
  if (format->setting2 != kVideoPixelFormatYuv420) return -1;
  Close();
  width_ = int32_t(format->width);
  height_ = int32_t(format->height);
  frameRate_ = int32_t(format->frameRate);
  bitRate_ = int32_t(format->setting3);
  profileIndex_ = int32_t(format->setting1);
  pixelFormat_ = int32_t(format->setting2);
  if (width_ <= 0 || height_ <= 0) return -1;

  auto context = std::make_unique<X264EncoderContext>();
  x264_param_t& p = context->param;
  x264_param_default(&p);
  if (const char* profile = X264ProfileName(profileIndex_)) x264_param_apply_profile(&p, profile);
  p.i_csp = X264_CSP_I420;
  p.i_width = width_;
  p.i_height = height_;
  p.rc.i_lookahead = 0;
  p.i_fps_num = uint32_t(frameRate_ > 0 ? frameRate_ : 1);
  p.i_fps_den = 1;
  p.rc.i_bitrate = bitRate_;
  p.i_keyint_max = kKeyFrameInterval;
  p.i_keyint_min = kKeyFrameInterval;
  p.pf_log = LogFromX264;
  p.p_log_private = nullptr;
  p.i_log_level = X264_LOG_WARNING;
  p.b_vfr_input = 0;
  p.i_timebase_num = 1;
  p.i_timebase_den = 1000;
  p.b_repeat_headers = 0;
  p.i_threads = 1;

  context->encoder = x264_encoder_open(&p);
  if (context->encoder == nullptr) return -1;
  if (x264_picture_alloc(&context->picture, X264_CSP_I420, p.i_width, p.i_height) == 0)
    context->pictureAllocated = true;
  if (!context->pictureAllocated) return -1;
  context_ = std::move(context);

  x264_nal_t* nals = nullptr;
  int count = 0;
  if (x264_encoder_headers(context_->encoder, &nals, &count) < 0 || count < 2) return -1;
  sps_ = StripStartCode(nals[0].p_payload, nals[0].i_payload);
  pps_ = StripStartCode(nals[1].p_payload, nals[1].i_payload);
  MediaLog(kMediaLogInfo, kCodecLogModule, "sps_size len %d", int(sps_.size()));
  MediaLog(kMediaLogInfo, kCodecLogModule, "enc w = %d h = %d", width_, height_);
  sendParameterSets_ = true;
  return 0;
}

int CX264Encoder::Process(const uint8_t* data, int length, const VideoFrameInfo* info, void* output) {
  if (context_ == nullptr || data == nullptr || info == nullptr || output == nullptr) return -1;
  const int64_t lumaBytes = int64_t(width_) * height_;
  const int64_t chromaBytes = lumaBytes / 4;
  // Read only what the caller gave: a short picture is refused rather than read past its end.
  if (int64_t(length) < lumaBytes + 2 * chromaBytes) return -1;

  x264_picture_t& in = context_->picture;
  const uint8_t* source = data;
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? height_ : height_ / 2;
    const int rowBytes = plane == 0 ? width_ : width_ / 2;
    const int64_t planeBytes = plane == 0 ? lumaBytes : chromaBytes;
    for (int r = 0; r < rows; ++r) {
      std::memcpy(in.img.plane[plane] + int64_t(r) * in.img.i_stride[plane], source + int64_t(r) * rowBytes,
                  size_t(rowBytes));
    }
    source += planeBytes;
  }
  in.i_type = PictureTypeFor(info->kind);
  in.i_qpplus1 = 0;
  in.i_pts = int64_t(info->timestamp);

  x264_picture_t out{};
  int count = 0;
  if (x264_encoder_encode(context_->encoder, &context_->nals, &count, &in, &out) < 0) return -1;
  if (count <= 0) return 0;

  auto* frame = static_cast<VideoEncodedFrame*>(output);
  const int unitCount = sendParameterSets_ ? 3 : 1;
  auto* units = static_cast<MediaLibrary::VideoEncodedData*>(
      AllocBuffer(uint32_t(sizeof(MediaLibrary::VideoEncodedData) * unitCount), true, 0));
  if (units == nullptr) return -1;
  int frameIndex = 0;
  if (sendParameterSets_) {
    sendParameterSets_ = false;
    units[0] = PooledUnit(kVideoUnitSps, sps_);
    units[1] = PooledUnit(kVideoUnitPps, pps_);
    frameIndex = 2;
  }
  int64_t capacity = 0;
  for (int i = 0; i < count; ++i) capacity += int64_t(context_->nals[i].i_payload) + 16;
  auto* buffer = static_cast<uint8_t*>(AllocBuffer(uint32_t(capacity), false, 0));
  int32_t written = 0;
  for (int i = 0; buffer != nullptr && i < count; ++i)
    written +=
        AppendLengthPrefixedNal(context_->nals[i].p_payload, context_->nals[i].i_payload, buffer + written);
  MediaLibrary::VideoEncodedData& unit = units[frameIndex];
  unit.type = UnitTypeFor(out.i_type);
  unit.pts = uint32_t(out.i_dts);
  unit.dts = uint32_t(out.i_dts);
  unit.length = uint32_t(written);
  unit.data = buffer;
  frame->count = unitCount;
  frame->units = units;
  return 0;
}

void CX264Encoder::Close() {
  context_.reset();
  sps_.clear();
  pps_.clear();
  sendParameterSets_ = false;
}
