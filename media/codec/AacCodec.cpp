/*
 * Moves 16-bit PCM into AAC frames through vo-aacenc and ADTS frames back into PCM through FFmpeg.
 * Both directions follow one contract: Open first, then Process takes whole frames while input and
 * output room last, returns the bytes consumed and writes the bytes produced through outputLength.
 * The caller keeps the unconsumed tail and offers it again. The decoder reserves room for the
 * largest frame before each step, and remembers the last real frame length so that a lost frame
 * can be filled with matching silence.
 */
#include "media/codec/AacCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <vo-aacenc/cmnMemory.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/codec/AudioCodecTables.h"

int AacSamplesPerFrame(int32_t objectType) {
  return objectType == kAacObjectSbr || objectType == kAacObjectParametricStereo ? 2048 : 1024;
}

// The division rounds down: 1024 samples at 44100 Hz give 23 ms, 2048 give 46. A zero rate answers
// 0 instead of dividing by it.
int AacFrameDurationMs(int32_t objectType, uint32_t sampleRate) {
  if (sampleRate == 0) return 0;
  return int(int64_t(AacSamplesPerFrame(objectType)) * 1000 / sampleRate);
}

// The length spans three bytes: two low bits of byte 3, all of byte 4, three top bits of byte 5.
// With 0x81, 0x17, 0x20 that is 2048 + 184 + 1 = 2233.
int AdtsFrameLength(const uint8_t* data) { return ((data[3] & 0x03) << 11) | (data[4] << 3) | (data[5] >> 5); }

CAacEncoder::~CAacEncoder() { Close(); }

bool CAacEncoder::Open(const MediaLibrary::AudioStreamFormat& format) {
  Close();
  bitRate_ = kAacBitRates[ClampIndex(FormatQuality(format), kQualityTop)];
  channels_ = int32_t(format.channels);
  sampleRate_ = int32_t(format.sampleRate);
  bitsPerSample_ = int32_t(format.bitsPerSample);
  adts_ = FormatProfile(format) == kAacProfileAdts;
  if (bitsPerSample_ != 16) return false;
  if (voGetAACEncAPI(&api_) != VO_ERR_NONE) return false;
  // The encoder allocates and frees through this table, up to Uninit, so the table is a member and
  // not a local of Open.
  memOperator_.Alloc = cmnMemAlloc;
  memOperator_.Free = cmnMemFree;
  memOperator_.Set = cmnMemSet;
  memOperator_.Copy = cmnMemCopy;
  memOperator_.Check = cmnMemCheck;
  memOperator_.Compare = cmnMemCompare;
  memOperator_.Move = cmnMemMove;
  userData_.memflag = VO_IMF_USERMEMOPERATOR;
  userData_.memData = &memOperator_;
  if (api_.Init(&handle_, VO_AUDIO_CodingAAC, &userData_) != VO_ERR_NONE || handle_ == nullptr) {
    handle_ = nullptr;
    return false;
  }
  // Set before SetParam, because Close does nothing while this is false and a refused parameter
  // set would leave the handle allocated.
  open_ = true;
  param_.sampleRate = sampleRate_;
  param_.bitRate = bitRate_;
  param_.nChannels = short(channels_);
  param_.adtsUsed = adts_ ? 1 : 0;
  if (api_.SetParam(handle_, VO_PID_AAC_ENCPARAM, &param_) != VO_ERR_NONE) {
    Close();
    return false;
  }
  // One frame is 1024 samples of two bytes per channel, so stereo takes 4096 bytes. The same
  // amount is reserved for each coded frame.
  inputFrameBytes_ = 2048 * channels_;
  outputReserve_ = inputFrameBytes_;
  return true;
}

// A count of zero or less is answered for eight frames: 8 * 4096 = 32768 bytes in stereo.
int CAacEncoder::GetOutputSize(int* bytes, int frames) {
  if (bytes != nullptr) *bytes = (frames > 0 ? frames : 8) * outputReserve_;
  return 0;
}

int CAacEncoder::Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) {
  if (!open_ || input == nullptr || outputLength == nullptr) return -1;
  // outputLength carries the capacity in and the produced size out; a null output counts as no
  // room, so the loop never starts.
  int capacity = output != nullptr ? *outputLength : 0;
  int consumed = 0;
  int produced = 0;
  while (inputLength - consumed >= inputFrameBytes_ && capacity - produced >= outputReserve_) {
    VO_CODECBUFFER in{};
    in.Buffer = const_cast<uint8_t*>(input + consumed);
    in.Length = VO_U32(inputFrameBytes_);
    api_.SetInputData(handle_, &in);
    VO_CODECBUFFER out{};
    out.Buffer = output + produced;
    out.Length = VO_U32(capacity - produced);
    VO_AUDIO_OUTPUTINFO info{};
    VO_U32 result = api_.GetOutputData(handle_, &out, &info);
    if (result == VO_ERR_INPUT_BUFFER_SMALL) break;
    if (result != VO_ERR_NONE && result != VO_ERR_OUTPUT_BUFFER_SMALL) return -1;
    produced += int(std::min<VO_U32>(out.Length, VO_U32(capacity - produced)));
    consumed += inputFrameBytes_;
  }
  *outputLength = produced;
  return consumed;
}

// The flag makes a second call harmless, which matters since Open, a failed Open and the
// destructor all come through here.
void CAacEncoder::Close() {
  if (!open_) return;
  api_.Uninit(handle_);
  handle_ = nullptr;
  open_ = false;
}

CAacDecoder::~CAacDecoder() { Close(); }

bool CAacDecoder::Open(const MediaLibrary::AudioStreamFormat& format) {
  Close();
  if (format.bitsPerSample != 16) return false;
  sampleRate_ = int32_t(format.sampleRate);
  bitsPerSample_ = int32_t(format.bitsPerSample);
  objectType_ = FormatProfile(format);
  // Forgets the frame length of the previous stream, so early losses fall back to the length
  // implied by the object type.
  lastFrameSamples_ = 0;
  bool sbr = objectType_ == kAacObjectSbr || objectType_ == kAacObjectParametricStereo;
  // Both band replication types are given two output channels whatever the format says; TakeFrame
  // later duplicates a mono source. The reserve is then 2 * 2048 * 16 / 8 = 8192 bytes.
  outputChannels_ = sbr ? 2 : int(format.channels);
  outputFrameBytes_ = outputChannels_ * kAacMaxFrameSamples * bitsPerSample_ / 8;
  // A channel count that cannot be configured now is kept and tried again at every Process.
  pendingChannels_ = Configure(int32_t(format.channels)) ? 0 : int32_t(format.channels);
  return true;
}

// Builds the FFmpeg objects for one or two channels. It is called from Open and again from Process
// while a channel count is pending.
bool CAacDecoder::Configure(int32_t channels) {
  if (channels != 1 && channels != 2) return false;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
  if (codec == nullptr) return false;
  context_ = avcodec_alloc_context3(codec);
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (context_ != nullptr) {
    // Corrupt input is answered through results; keep this decoder's complaints below the default log
    // level without touching the library's process-wide settings.
    context_->log_level_offset = AV_LOG_DEBUG - AV_LOG_ERROR;
  }
  // Close accepts a partly built set and nulls the pointers, so a later attempt starts from
  // nothing.
  if (context_ == nullptr || packet_ == nullptr || frame_ == nullptr || avcodec_open2(context_, codec, nullptr) < 0) {
    Close();
    return false;
  }
  // The 13-bit length field cannot exceed 8191, so any frame fits with its padding and DecodeFrame
  // needs no size check.
  frameBuffer_.assign(size_t(8192 + AV_INPUT_BUFFER_PADDING_SIZE), 0);
  return true;
}

int CAacDecoder::GetOutputSize(int* bytes, int frames) {
  if (bytes != nullptr) *bytes = (frames > 0 ? frames : 8) * outputFrameBytes_;
  return 0;
}

namespace {

int16_t ToSample(float v) {
  // Full scale 1.0 becomes 32768, one more than 16 bits hold, and is clamped to 32767; -1.0 maps
  // exactly to -32768.
  float s = std::nearbyint(v * 32768.0f);
  return int16_t(std::clamp(s, -32768.0f, 32767.0f));
}

// Sample c of channel ch of a decoded frame as a float in [-1, 1].
float SampleAt(const AVFrame* f, int ch, int i, int channels) {
  // Planar formats hold one plane per channel; packed ones interleave all channels in plane 0,
  // hence the i * channels + ch index.
  switch (f->format) {
    case AV_SAMPLE_FMT_FLTP:
      return reinterpret_cast<const float*>(f->extended_data[ch])[i];
    case AV_SAMPLE_FMT_FLT:
      return reinterpret_cast<const float*>(f->extended_data[0])[i * channels + ch];
    case AV_SAMPLE_FMT_S16P:
      return reinterpret_cast<const int16_t*>(f->extended_data[ch])[i] / 32768.0f;
    case AV_SAMPLE_FMT_S16:
      return reinterpret_cast<const int16_t*>(f->extended_data[0])[i * channels + ch] / 32768.0f;
    case AV_SAMPLE_FMT_S32P:
      return float(reinterpret_cast<const int32_t*>(f->extended_data[ch])[i] / 2147483648.0);
    default:
      return 0.0f;
  }
}

// Must list the same formats as the switch in SampleAt, whose default would turn an unlisted one
// into silence rather than have TakeFrame refuse it.
bool KnownFormat(int format) {
  return format == AV_SAMPLE_FMT_FLTP || format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_S16P ||
         format == AV_SAMPLE_FMT_S16 || format == AV_SAMPLE_FMT_S32P;
}

}  // namespace

int CAacDecoder::TakeFrame(const AVFrame* f, uint8_t* output, int capacity) {
  int srcChannels = f->ch_layout.nb_channels;
  int samples = f->nb_samples;
  if (srcChannels <= 0 || samples <= 0 || !KnownFormat(f->format)) return 0;
  int bytes = samples * outputChannels_ * 2;
  // A frame that does not fit is dropped whole, never cut.
  if (bytes > capacity) return 0;
  int16_t* out = reinterpret_cast<int16_t*>(output);
  // The caller's buffer may start at an odd address, where samples are copied bytewise instead of
  // stored as int16_t.
  bool aligned = (reinterpret_cast<uintptr_t>(output) & 1) == 0;
  for (int i = 0; i < samples; ++i) {
    for (int c = 0; c < outputChannels_; ++c) {
      float v;
      // Mono output averages all source channels: 0.5 and 0.1 give 0.3.
      if (outputChannels_ == 1 && srcChannels > 1) {
        v = 0.0f;
        for (int s = 0; s < srcChannels; ++s) v += SampleAt(f, s, i, srcChannels);
        v /= float(srcChannels);
      } else {
        // When the source has fewer channels, its last one is repeated, so mono fills both sides;
        // source channels beyond the output count are left out.
        v = SampleAt(f, std::min(c, srcChannels - 1), i, srcChannels);
      }
      int16_t s = ToSample(v);
      if (aligned) {
        out[i * outputChannels_ + c] = s;
      } else {
        std::memcpy(output + 2 * (i * outputChannels_ + c), &s, 2);
      }
    }
  }
  lastFrameSamples_ = samples;
  return bytes;
}

int CAacDecoder::DecodeFrame(const uint8_t* frame, int length, uint8_t* output, int capacity) {
  // The library reads a little past a packet's end: decode from a padded copy.
  std::memcpy(frameBuffer_.data(), frame, size_t(length));
  std::memset(frameBuffer_.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  packet_->data = frameBuffer_.data();
  packet_->size = length;
  int written = 0;
  // A refused packet yields no samples, yet Process still steps over its bytes and goes on with
  // the next frame.
  if (avcodec_send_packet(context_, packet_) < 0) return 0;
  // Draining every ready frame leaves the decoder able to accept the next packet.
  while (avcodec_receive_frame(context_, frame_) == 0) {
    written += TakeFrame(frame_, output + written, capacity - written);
    av_frame_unref(frame_);
  }
  return written;
}

int CAacDecoder::Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) {
  if (outputLength == nullptr) return -1;
  // The capacity has to be read before outputLength is zeroed, since both use the same variable.
  int capacity = output != nullptr ? *outputLength : 0;
  *outputLength = 0;
  if (pendingChannels_ != 0) {
    // While configuration keeps failing, nothing is consumed or produced, and the call does not
    // count as an error.
    if (!Configure(pendingChannels_)) return 0;
    pendingChannels_ = 0;
  }
  if (context_ == nullptr) return -1;
  if (input == nullptr || inputLength <= 0) {
    // A lost frame becomes silence as long as a real frame of this stream, and only where it fits.
    int samples = lastFrameSamples_ > 0 ? lastFrameSamples_ : AacSamplesPerFrame(objectType_);
    int bytes = samples * outputChannels_ * 2;
    if (bytes <= capacity) {
      std::memset(output, 0, size_t(bytes));
      *outputLength = bytes;
    }
    return 0;
  }
  int consumed = 0;
  int produced = 0;
  // The room test uses the largest frame, not the expected one: stereo output needs 8192 free
  // bytes even if the frame then fills only 4096.
  while (inputLength - consumed >= 8 && capacity - produced >= outputFrameBytes_) {
    int length = AdtsFrameLength(input + consumed);
    // Shorter than a header and one byte is no frame; stop rather than loop on it.
    if (length < 8 || length > inputLength - consumed) break;
    produced += DecodeFrame(input + consumed, length, output + produced, capacity - produced);
    consumed += length;
  }
  *outputLength = produced;
  return consumed;
}

void CAacDecoder::Close() {
  avcodec_free_context(&context_);
  av_packet_free(&packet_);
  av_frame_free(&frame_);
}
