/*
 * Creates, runs and destroys the fronts that own a registry codec for their whole life. Decode
 * lets the codec supply its own picture records or gives it one to fill, then numbers the
 * successful calls; Encode passes on an emptied output record. The result of a codec's Open is not
 * reported, so a successful creation means only that the registry supplied a codec.
 */
#include "media/codec/VideoCodecFront.h"

#include <cstring>

#include "media/base/MediaLog.h"
#include "media/base/PooledBuffer.h"
#include "media/codec/CodecRegistry.h"

namespace {

constexpr int32_t kCodecLogModule = 100;

// Keeps the low 32 bits of an address, enough to pair the created and released lines of a front in
// the log.
unsigned AddressWord(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

// Close has to come first, as the codec must not be touched once it is back with the registry.
void CloseAndRelease(CVideoCodec* codec) {
  if (codec == nullptr) return;
  codec->Close();
  ReleaseVideoCodec(codec);
}

}  // namespace

VideoDecoderImp::~VideoDecoderImp() { CloseAndRelease(codec_); }

int VideoDecoderImp::Decode(const uint8_t* data, int length, const VideoFrameInfo* info,
                            MediaLibrary::PictureData** pictures, int* count) {
  if (pictures == nullptr || count == nullptr) return kCodecDecodeFailed;
  *pictures = nullptr;
  *count = 0;
  int result;
  // A codec with this support hands out its own records and says how many; any other fills the
  // single record allocated below.
  if (codec_->exapiSupport()) {
    void* records = nullptr;
    int produced = 0;
    // The length parameter is unsigned: without the clamp, -1 would arrive as 4294967295.
    result = codec_->exapiProcess(data, unsigned(length < 0 ? 0 : length), const_cast<VideoFrameInfo*>(info),
                                  records, produced);
    *pictures = static_cast<MediaLibrary::PictureData*>(records);
    *count = produced;
  } else {
    auto* record =
        static_cast<MediaLibrary::PictureData*>(AllocBuffer(sizeof(MediaLibrary::PictureData), true, 0));
    if (record == nullptr) return kCodecDecodeFailed;
    *pictures = record;
    *count = 1;
    result = codec_->Process(data, length, info, record);
  }
  // Leaves before the counter moves, so failed calls make no gap in the numbering. The outputs
  // stay set, because the caller still has to free the record.
  if (result < 0) return kCodecDecodeFailed;
  if (*pictures != nullptr && *count > 0) {
    MediaLibrary::PictureData first = LoadPicture(*pictures);
    first.reserved3 = int32_t(decodeCount_);
    StorePicture(*pictures, first);
  }
  // Advances on each successful call, even one that produced no picture, so it counts decodes and
  // not pictures.
  ++decodeCount_;
  return 0;
}

VideoEncoderImp::~VideoEncoderImp() { CloseAndRelease(codec_); }

int VideoEncoderImp::Encode(const uint8_t* data, int length, const VideoFrameInfo* info,
                            VideoEncodedFrame* output) {
  if (output == nullptr) return 0;
  // Emptied before the codec runs. As the answer is 0 in any case, the count is how a caller
  // learns whether anything was encoded.
  output->count = 0;
  output->units = nullptr;
  codec_->Process(data, length, info, output);
  return 0;
}

int CreateVideoDecoder(int codecType, const void* parameters, const void* /*unused*/,
                       MediaLibrary::VideoDecoder** out) {
  if (out == nullptr) return kCodecUnsupported;
  *out = nullptr;
  if (codecType != MediaLibrary::kVideoCodecH264) return kCodecUnsupported;
  CVideoCodec* codec = CreateVideoCodec(codecType, kCodecDirectionDecoder, false);
  if (codec == nullptr) return kCodecUnsupported;
  codec->Open(parameters);
  // From here the front owns the codec, and its destructor closes and releases it.
  auto* front = new VideoDecoderImp(codec);
  *out = front;
  MediaLog(kMediaLogInfo, kCodecLogModule, "videodecoder created %X\n", AddressWord(front));
  return 0;
}

void ReleaseVideoDecoder(MediaLibrary::VideoDecoder* decoder) {
  if (decoder == nullptr) return;
  // Logged before the delete, while the pointer is still valid.
  MediaLog(kMediaLogInfo, kCodecLogModule, "videodecoder released %X\n", AddressWord(decoder));
  delete decoder;
}

int CreateVideoEncoder(int codecType, const VideoStreamFormat* parameters, int /*reserved*/,
                       MediaLibrary::VideoEncoder** out, bool hardware) {
  if (out == nullptr) return kCodecUnsupported;
  *out = nullptr;
  if (codecType != MediaLibrary::kVideoCodecH264) return kCodecUnsupported;
  CVideoCodec* codec = CreateVideoCodec(codecType, kCodecDirectionEncoder, hardware);
  if (codec == nullptr) return kCodecUnsupported;
  codec->Open(parameters);
  auto* front = new VideoEncoderImp(codec);
  *out = front;
  MediaLog(kMediaLogInfo, kCodecLogModule, "videoencoder created %X\n", AddressWord(front));
  return 0;
}

void ReleaseVideoEncoder(MediaLibrary::VideoEncoder* encoder) {
  if (encoder == nullptr) return;
  MediaLog(kMediaLogInfo, kCodecLogModule, "videoencoder released %X\n", AddressWord(encoder));
  delete encoder;
}
