#include "media/codec/SpeexCodec.h"

#include <speex/speex.h>
#include <speex/speex_callbacks.h>
#include <speex/speex_stereo.h>

#include <algorithm>
#include <cstring>

#include "media/codec/AudioCodecTables.h"

namespace {

const SpeexMode* ModeForBand(int32_t band) {
  if (band == 1) return speex_lib_get_mode(SPEEX_MODEID_WB);
  if (band == 2) return speex_lib_get_mode(SPEEX_MODEID_UWB);
  return speex_lib_get_mode(SPEEX_MODEID_NB);
}

// The longest coded frame this wrapper hands the library at once; no Speex frame comes near it, and it
// stays inside the bit buffer's own storage.
constexpr int kMaxFrameRead = 1024;

}  // namespace

CSpeexEncoder::~CSpeexEncoder() { Close(); }

bool CSpeexEncoder::Open(const MediaLibrary::AudioStreamFormat& format) {
  Close();
  sampleRate_ = int32_t(format.sampleRate);
  channels_ = int32_t(format.channels);
  bitsPerSample_ = int32_t(format.bitsPerSample);
  band_ = FormatProfile(format);
  quality_ = ClampIndex(FormatQuality(format), kQualityTop);
  // The library codes 16-bit samples; the reserve table has a mono and a stereo column.
  if (bitsPerSample_ != 16 || (channels_ != 1 && channels_ != 2)) return false;
  if (!SpeexEncoderInit()) return false;
  inputFrameBytes_ = frameSamples_ * channels_ * bitsPerSample_ / 8;
  scratch_.assign(size_t(frameSamples_) * size_t(channels_), 0);
  return true;
}

bool CSpeexEncoder::SpeexEncoderInit() {
  state_ = speex_encoder_init(ModeForBand(band_));
  if (state_ == nullptr) return false;
  int quality = quality_;
  speex_encoder_ctl(state_, SPEEX_SET_QUALITY, &quality);
  spx_int32_t rate = sampleRate_;
  speex_encoder_ctl(state_, SPEEX_SET_SAMPLING_RATE, &rate);
  int highpass = 1;
  speex_encoder_ctl(state_, SPEEX_SET_HIGHPASS, &highpass);
  speex_encoder_ctl(state_, SPEEX_GET_FRAME_SIZE, &frameSamples_);
  speex_bits_init(&bits_);
  // The table's reserve fits narrowband frames; wider bands at high quality code longer frames, so the
  // reserve is never below what the library really writes for one frame (plus the stereo bits).
  spx_int32_t bitRate = 0;
  speex_encoder_ctl(state_, SPEEX_GET_BITRATE, &bitRate);
  // In-band stereo information adds 17 bits to a frame.
  int needed = 0;
  if (sampleRate_ > 0) needed = int((int64_t(bitRate) * frameSamples_ / sampleRate_ + (channels_ == 2 ? 17 : 0) + 7) / 8);
  outputReserve_ = std::max(kSpeexFrameReserve[quality_][channels_ == 2 ? 1 : 0], needed);
  return frameSamples_ > 0;
}

int CSpeexEncoder::GetOutputSize(int* bytes, int frames) {
  if (bytes != nullptr) *bytes = (frames > 0 ? frames : 8) * outputReserve_;
  return 0;
}

int CSpeexEncoder::SpeexEncode(const uint8_t* frame, uint8_t* output, int capacity) {
  std::memcpy(scratch_.data(), frame, size_t(inputFrameBytes_));
  speex_bits_reset(&bits_);
  if (channels_ == 2) speex_encode_stereo_int(scratch_.data(), frameSamples_, &bits_);
  speex_encode_int(state_, scratch_.data(), &bits_);
  // Never hand out a cut frame: the decoder could not tell it from a whole one.
  if (speex_bits_nbytes(&bits_) > capacity) return -1;
  return speex_bits_write(&bits_, reinterpret_cast<char*>(output), capacity);
}

int CSpeexEncoder::Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) {
  if (state_ == nullptr || outputLength == nullptr) return -1;
  int capacity = output != nullptr ? *outputLength : 0;
  if (capacity < outputReserve_) {
    *outputLength = 0;
    return 0;
  }
  if (input == nullptr) return -1;
  int consumed = 0;
  int produced = 0;
  while (inputLength - consumed >= inputFrameBytes_ && capacity - produced >= outputReserve_) {
    int n = SpeexEncode(input + consumed, output + produced, capacity - produced);
    if (n < 0) break;
    consumed += inputFrameBytes_;
    produced += n;
  }
  *outputLength = produced;
  return consumed;
}

void CSpeexEncoder::Close() {
  if (state_ == nullptr) return;
  speex_encoder_destroy(state_);
  state_ = nullptr;
  speex_bits_destroy(&bits_);
}

CSpeexDecoder::~CSpeexDecoder() { Close(); }

bool CSpeexDecoder::Open(const MediaLibrary::AudioStreamFormat& format) {
  Close();
  sampleRate_ = int32_t(format.sampleRate);
  channels_ = int32_t(format.channels);
  bitsPerSample_ = int32_t(format.bitsPerSample);
  encodedFrameBytes_ = int32_t(format.bytesPerFrame);
  band_ = FormatProfile(format);
  if (bitsPerSample_ != 16 || (channels_ != 1 && channels_ != 2)) return false;
  if (encodedFrameBytes_ < 0 || encodedFrameBytes_ > kMaxFrameRead) return false;
  state_ = speex_decoder_init(ModeForBand(band_));
  if (state_ == nullptr) return false;
  int enhance = 1;
  speex_decoder_ctl(state_, SPEEX_SET_ENH, &enhance);
  spx_int32_t rate = sampleRate_;
  speex_decoder_ctl(state_, SPEEX_SET_SAMPLING_RATE, &rate);
  int highpass = 1;
  speex_decoder_ctl(state_, SPEEX_SET_HIGHPASS, &highpass);
  speex_decoder_ctl(state_, SPEEX_GET_FRAME_SIZE, &frameSamples_);
  speex_bits_init(&bits_);
  stereo_ = speex_stereo_state_init();
  speex_stereo_state_reset(stereo_);
  // The stereo information travels in-band; without this handler the decoder would skip it.
  SpeexCallback callback{};
  callback.callback_id = SPEEX_INBAND_STEREO;
  callback.func = speex_std_stereo_request_handler;
  callback.data = stereo_;
  speex_decoder_ctl(state_, SPEEX_SET_HANDLER, &callback);
  outputFrameBytes_ = frameSamples_ * channels_ * bitsPerSample_ / 8;
  scratch_.assign(size_t(frameSamples_) * size_t(channels_), 0);
  return frameSamples_ > 0;
}

int CSpeexDecoder::GetOutputSize(int* bytes, int frames) {
  if (bytes != nullptr) *bytes = (frames > 0 ? frames : 8) * outputFrameBytes_;
  return 0;
}

bool CSpeexDecoder::DecodeFrame(SpeexBits* bits) {
  int ret = speex_decode_int(state_, bits, scratch_.data());
  if (ret != 0) return false;
  if (channels_ == 2) speex_decode_stereo_int(scratch_.data(), frameSamples_, stereo_);
  return true;
}

int CSpeexDecoder::Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) {
  if (state_ == nullptr || outputLength == nullptr) return -1;
  int capacity = output != nullptr ? *outputLength : 0;
  int produced = 0;
  int consumed = 0;
  if (input == nullptr) {
    // Concealment writes one whole frame or nothing; never past the capacity.
    if (capacity >= outputFrameBytes_ && DecodeFrame(nullptr)) {
      std::memcpy(output, scratch_.data(), size_t(outputFrameBytes_));
      produced = outputFrameBytes_;
    }
    *outputLength = produced;
    return 0;
  }
  while (inputLength - consumed > 0 && capacity - produced >= outputFrameBytes_) {
    int left = inputLength - consumed;
    int unit = encodedFrameBytes_ > 0 ? encodedFrameBytes_ : std::min(left, kMaxFrameRead);
    if (left < unit) break;
    speex_bits_read_from(&bits_, reinterpret_cast<const char*>(input + consumed), unit);
    bool decoded = DecodeFrame(&bits_);
    int remaining = speex_bits_remaining(&bits_);  // -1 once the frame read past its bytes
    bool whole = decoded && remaining >= 0;
    if (encodedFrameBytes_ > 0) {
      // Fixed framing: a frame that does not decode within its bytes is dropped, and produces nothing.
      if (whole) {
        std::memcpy(output + produced, scratch_.data(), size_t(outputFrameBytes_));
        produced += outputFrameBytes_;
      }
      consumed += unit;
      continue;
    }
    // Frames vary in size: a frame is as long as the bits the decoder really read.
    if (decoded && remaining < 0) break;  // cut short: the rest may follow with more input
    int used = (unit * 8 - remaining + 7) / 8;
    if (!whole || used <= 0) {
      consumed = inputLength;  // cannot be framed any further
      break;
    }
    std::memcpy(output + produced, scratch_.data(), size_t(outputFrameBytes_));
    produced += outputFrameBytes_;
    consumed += used;
  }
  *outputLength = produced;
  return consumed;
}

void CSpeexDecoder::Close() {
  if (state_ == nullptr) return;
  speex_decoder_destroy(state_);
  state_ = nullptr;
  speex_bits_destroy(&bits_);
  speex_stereo_state_destroy(stereo_);
  stereo_ = nullptr;
}
