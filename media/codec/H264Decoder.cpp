#include "media/codec/H264Decoder.h"

#include <climits>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include "media/base/MediaLog.h"
#include "media/base/PooledBuffer.h"

struct H264DecoderHandle {
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // The payload copied with the zeroed tail FFmpeg's bit readers may look into.
  std::vector<uint8_t> padded;
};

namespace {

void FreeHandleParts(AVCodecContext*& context, AVFrame*& frame, AVPacket*& packet) {
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);  // also frees the context's own copy of the configuration
}

}  // namespace

H264DecoderHandle* h264_open(const uint8_t* configuration, int32_t length) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (codec == nullptr) return nullptr;
  // Pictures are written into buffers FFmpeg hands out; a decoder without that cannot be used here.
  if ((codec->capabilities & AV_CODEC_CAP_DR1) == 0) {
    LibAssert(0, __FILE__, __func__, "codec->capabilities & CODEC_CAP_DR1");
    return nullptr;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  if (context == nullptr || frame == nullptr || packet == nullptr) {
    FreeHandleParts(context, frame, packet);
    return nullptr;
  }
  if (configuration != nullptr && length > 0) {
    // The context owns its copy, so the caller's bytes may go away and the copy is freed exactly once,
    // with the context.
    auto* copy = static_cast<uint8_t*>(av_mallocz(size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (copy == nullptr) {
      FreeHandleParts(context, frame, packet);
      return nullptr;
    }
    std::memcpy(copy, configuration, size_t(length));
    context->extradata = copy;
    context->extradata_size = length;
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  // A packet may hold part of a picture; the picture is finished once all its macroblocks are in. One
  // thread per decoder, so no picture is held back for frame threading.
  context->flags2 |= AV_CODEC_FLAG2_CHUNKS;
  context->thread_count = 1;
  if (avcodec_open2(context, codec, nullptr) != 0) {
    FreeHandleParts(context, frame, packet);
    return nullptr;
  }
  auto* handle = new H264DecoderHandle;
  handle->context = context;
  handle->frame = frame;
  handle->packet = packet;
  return handle;
}

int h264_decode(H264DecoderHandle* handle, const H264DecoderInput* input, H264DecodedPicture* picture) {
  LibAssert(handle != nullptr, __FILE__, __func__, "handle != NULL");
  if (handle == nullptr || input == nullptr || input->payload == nullptr || picture == nullptr) return -1;
  const int32_t size = input->payload->size;
  // An empty payload would ask the decoder to flush, which this decoder never does mid-stream.
  if (size <= 4 || input->payload->data == nullptr) return -1;

  handle->padded.assign(input->payload->data, input->payload->data + size);
  handle->padded.resize(size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  AVPacket* packet = handle->packet;
  av_packet_unref(packet);
  packet->data = handle->padded.data();
  packet->size = size;
  packet->dts = int64_t(input->timestamp);
  packet->pts = AV_NOPTS_VALUE;

  int sent = avcodec_send_packet(handle->context, packet);
  bool haveFrame = false;
  if (sent == AVERROR(EAGAIN)) {
    // A picture of an earlier packet is still waiting: hand that one out, then take this packet.
    if (avcodec_receive_frame(handle->context, handle->frame) == 0) haveFrame = true;
    sent = avcodec_send_packet(handle->context, packet);
  }
  packet->data = nullptr;
  packet->size = 0;
  if (sent < 0) return -1;
  if (!haveFrame) {
    int received = avcodec_receive_frame(handle->context, handle->frame);
    if (received == 0) {
      haveFrame = true;
    } else if (received != AVERROR(EAGAIN)) {
      return -1;
    }
  }
  if (!haveFrame) return 0;

  AVFrame* frame = handle->frame;
  picture->width = handle->context->width;
  picture->height = handle->context->height;
  picture->reserved = 0;
  picture->stamp = uint32_t(frame->pkt_dts);
  for (int i = 0; i < 4; ++i) {
    picture->linesize[i] = frame->linesize[i];
    picture->plane[i] = frame->data[i];
  }
  picture->pixelFormat = frame->format;
  return 0;
}

int h264_close(H264DecoderHandle* handle) {
  if (handle == nullptr) return -1;
  FreeHandleParts(handle->context, handle->frame, handle->packet);
  delete handle;
  return 0;
}

namespace {

// Where the decoder configuration and the coded payload sit in one received frame; false when the frame
// is shorter than its own length fields say.
struct FrameParts {
  const uint8_t* config = nullptr;
  int32_t configLength = 0;
  const uint8_t* payload = nullptr;
  int32_t payloadSize = 0;
};

bool SplitFrame(const uint8_t* data, int length, int32_t kind, FrameParts& parts) {
  if (length < 0) return false;
  int64_t offset = 0;
  if (kind == kVideoFrameWithConfig) {
    if (length < 4) return false;
    uint32_t n =
        uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    if (int64_t(n) > int64_t(length) - 4) return false;
    if (n > 0) {
      parts.config = data + 4;
      parts.configLength = int32_t(n);
    }
    offset = 4 + int64_t(n);
  }
  const uint8_t* tag = data + offset;
  int64_t left = int64_t(length) - offset;
  if (left < kVideoTagHeaderBytes) return false;
  int32_t dataSize = int32_t(uint32_t(tag[1]) << 16 | uint32_t(tag[2]) << 8 | uint32_t(tag[3]));
  int32_t payloadSize = dataSize - kAvcVideoHeaderBytes;
  if (int64_t(payloadSize) > left - kVideoTagHeaderBytes) return false;
  parts.payload = tag + kVideoTagHeaderBytes;
  parts.payloadSize = payloadSize;
  return true;
}

bool IsPlanar420(int32_t pixelFormat) {
  return pixelFormat == AV_PIX_FMT_YUV420P || pixelFormat == AV_PIX_FMT_YUVJ420P;
}

}  // namespace

int64_t PlanarPictureLayout(const int32_t linesize[4], int32_t height, int32_t planeOffset[4],
                            int64_t planeBytes[4]) {
  const int64_t rows[2] = {height, (int64_t(height) + 1) / 2};
  int64_t offset = 0;
  for (int i = 0; i < 4; ++i) {
    planeBytes[i] = linesize[i] > 0 && height > 0 ? int64_t(linesize[i]) * rows[i == 0 ? 0 : 1] : 0;
    planeOffset[i] = int32_t(offset);
    offset += planeBytes[i];
    if (offset > INT32_MAX) return -1;
  }
  return offset;
}

int CX264Decoder::Open(const void* /*parameters*/) { return 0; }

int CX264Decoder::Process(const uint8_t* data, int length, const VideoFrameInfo* info, void* output) {
  if (data == nullptr || info == nullptr || output == nullptr) return -1;
  FrameParts parts;
  if (!SplitFrame(data, length, info->kind, parts)) {
    std::printf("h264decode error\n");
    return -1;
  }
  bool reopen = handle_ == nullptr;
  if (parts.config != nullptr && (config_.empty() || parts.configLength != configLength_ ||
                                  std::memcmp(parts.config, config_.data(), size_t(configLength_)) != 0)) {
    reopen = true;
  }
  if (reopen) {
    Close();
    handle_ = h264_open(parts.config, parts.configLength);
    if (handle_ == nullptr) return -1;
    ++openCount_;
    if (parts.config != nullptr) config_.assign(parts.config, parts.config + parts.configLength);
    configLength_ = parts.configLength;
  }

  H264DecoderPayload payload{parts.payloadSize, parts.payload};
  H264DecoderInput input{info->timestamp, &payload};
  H264DecodedPicture decoded{};
  if (h264_decode(handle_, &input, &decoded) != 0) {
    std::printf("h264decode error\n");
    return -1;
  }
  if (decoded.width <= 0 || decoded.height <= 0) return 0;
  // Only planar 4:2:0 pictures can be described by the picture record.
  if (!IsPlanar420(decoded.pixelFormat)) {
    std::printf("h264decode error\n");
    return -1;
  }

  MediaLibrary::PictureData picture = LoadPicture(output);
  int32_t linesize[4];
  for (int i = 0; i < 4; ++i) linesize[i] = decoded.plane[i] != nullptr ? decoded.linesize[i] : 0;
  int32_t planeOffset[4];
  int64_t planeBytes[4];
  int64_t total = PlanarPictureLayout(linesize, decoded.height, planeOffset, planeBytes);
  if (total <= 0) return -1;
  // Sized from every plane's own line size, so wide chroma rows cannot overrun the buffer.
  auto* buffer = static_cast<uint8_t*>(AllocBuffer(uint32_t(total), false, 0));
  if (buffer == nullptr) return -1;
  picture.format = MediaLibrary::kPictureFormatI420;
  picture.width = decoded.width;
  picture.height = decoded.height;
  picture.size = int32_t(total);
  picture.data = buffer;
  for (int i = 0; i < 4; ++i) {
    int32_t rowBytes = planeBytes[i] > 0 ? linesize[i] : 0;
    if (i < 3) {
      picture.pitch[i] = rowBytes;
      picture.offset[i] = planeOffset[i];
    } else {
      picture.reserved1 = rowBytes;
      picture.reserved2 = planeOffset[i];
    }
    if (planeBytes[i] > 0) std::memcpy(buffer + planeOffset[i], decoded.plane[i], size_t(planeBytes[i]));
  }
  picture.reserved4 = int32_t(decoded.stamp);
  StorePicture(output, picture);
  return 0;
}

void CX264Decoder::Close() {
  if (handle_ != nullptr) h264_close(handle_);
  handle_ = nullptr;
  configLength_ = 0;
  config_.clear();
}
