/*
 * Carries 16 kHz PCM through Speex in both directions, one fixed-size frame at a time. The encoder
 * resamples each frame to the codec's rate before encoding; the decoder decodes first and
 * resamples to 16 kHz afterwards. The fronts own one codec member each, create it in Prepare and
 * answer -1 to coding calls until that has succeeded. Decoded voice then passes through the volume
 * stage in place. Lengths at the interfaces are in bytes, while the resampler and the volume stage
 * count samples.
 */
#include "media/audioengine/AudioCodecAdapters.h"

#include <speex/speex.h>
#include <speex/speex_resampler.h>

#include <algorithm>

#include "media/runtime/RuntimeLog.h"

namespace audiosdk {

namespace {
constexpr int kPcmRate = 16000;
// Rows are qualities 0 to 10, columns mono and stereo: quality 8 in mono is 38 bytes.
constexpr int kSpeexSizes[11][2] = {{6, 8},   {10, 12}, {15, 17}, {20, 23}, {20, 23}, {28, 30},
                                    {28, 30}, {38, 40}, {38, 40}, {46, 48}, {62, 64}};

const SpeexMode* modeForRate(int rate) {
  if (rate <= 12500) return speex_lib_get_mode(SPEEX_MODEID_NB);
  if (rate <= 25000) return speex_lib_get_mode(SPEEX_MODEID_WB);
  return speex_lib_get_mode(SPEEX_MODEID_UWB);
}
}  // namespace

int speexFrameBytes(int quality, bool stereo) {
  quality = std::clamp(quality, 0, 10);
  return kSpeexSizes[quality][stereo ? 1 : 0];
}

RateConverter::RateConverter(int fromRate, int toRate) : from_(fromRate), to_(toRate) {
  if (fromRate == toRate) return;
  int err = 0;
  state_ = speex_resampler_init(1, spx_uint32_t(fromRate), spx_uint32_t(toRate), 3, &err);
  if (err != 0) state_ = nullptr;
}

RateConverter::~RateConverter() {
  if (state_) speex_resampler_destroy(state_);
}

int RateConverter::process(const int16_t* in, int count, int16_t* out) {
  // Without a resampler state the samples are copied unchanged, which is the equal-rate case.
  if (!state_) {
    std::copy(in, in + count, out);
    return count;
  }
  spx_uint32_t inLen = spx_uint32_t(count);
  // On entry outLen is the room in out, on return the number written. 320 samples from 16000 to
  // 8000 allow 161. The 64-bit product keeps count * to_ from overflowing.
  spx_uint32_t outLen = spx_uint32_t(int64_t(count) * to_ / from_ + 1);
  speex_resampler_process_int(state_, 0, in, &inLen, out, &outLen);
  return int(outLen);
}

// ---- Speex ----

int CSpeexEncoder::Init() {
  // Dropping earlier state first lets Init run again without leaking the old encoder and bit
  // buffer.
  Release();
  state_ = speex_encoder_init(modeForRate(rate_));
  if (!state_) return -1;
  auto* bits = new SpeexBits;
  speex_bits_init(bits);
  bits_ = bits;
  // The same clamped quality goes to the codec and to the size table, so the two agree.
  int q = std::clamp(quality_, 0, 10);
  speex_encoder_ctl(state_, SPEEX_SET_QUALITY, &q);
  spx_int32_t rate = rate_;
  speex_encoder_ctl(state_, SPEEX_SET_SAMPLING_RATE, &rate);
  int hp = 1;
  speex_encoder_ctl(state_, SPEEX_SET_HIGHPASS, &hp);
  // The frame length depends on the mode chosen above, and the scratch size below and Encode's
  // input frame size follow from it.
  speex_encoder_ctl(state_, SPEEX_GET_FRAME_SIZE, &frameSamples_);
  frameBytes_ = speexFrameBytes(q, false);
  resampler_ = std::make_unique<RateConverter>(kPcmRate, rate_);
  // The extra room matters because the resampler may write one sample more than a frame, such as
  // 161 for a frame of 160.
  scratch_.assign(size_t(frameSamples_) + 16, 0);
  // The table holds positive sizes, so a successful Init is distinguishable from the failures that
  // CAudioEncoder::Prepare tests with r <= 0.
  return frameBytes_;
}

// The pointers are nulled so that the destructor or a later Init can call this again.
// speex_bits_destroy frees the buffer inside the struct, and delete then frees the struct itself.
void CSpeexEncoder::Release() {
  if (state_) speex_encoder_destroy(state_);
  state_ = nullptr;
  if (bits_) {
    speex_bits_destroy(static_cast<SpeexBits*>(bits_));
    delete static_cast<SpeexBits*>(bits_);
  }
  bits_ = nullptr;
}

int CSpeexEncoder::Encode(const char* pcm, int bytes, char* out) {
  // Size of one codec frame as 16 kHz input: 160 samples at 8000 Hz take 320 input samples, or 640
  // bytes.
  const int inFrameBytes = frameSamples_ * kPcmRate / rate_ * 2;
  if (!state_ || inFrameBytes <= 0 || bytes < inFrameBytes) return -1;
  auto* bits = static_cast<SpeexBits*>(bits_);
  int written = 0;
  // Only whole frames are encoded. With 640-byte frames, 1500 bytes yield two, and the last 220
  // bytes are left out without being kept for the next call.
  for (int off = 0; off + inFrameBytes <= bytes; off += inFrameBytes) {
    const auto* in = reinterpret_cast<const int16_t*>(pcm + off);
    int n = resampler_->process(in, inFrameBytes / 2, scratch_.data());
    // If the resampler delivers less than a frame, zeros replace what the previous frame left in
    // scratch_.
    for (int i = n; i < frameSamples_; ++i) scratch_[size_t(i)] = 0;
    speex_bits_reset(bits);
    speex_encode_int(state_, scratch_.data(), bits);
    char frame[256];
    int len = speex_bits_write(bits, frame, int(sizeof frame));
    // Frames of every band go out at the narrowband size of the quality.
    std::fill(out + written, out + written + frameBytes_, 0);
    // Copying at most frameBytes_ keeps a longer frame out of the next slot; a shorter one keeps
    // the zero padding, so each frame starts at a multiple of frameBytes_.
    std::copy(frame, frame + std::min(len, frameBytes_), out + written);
    written += frameBytes_;
  }
  return written;
}

int CSpeexDecoder::Init() {
  Release();
  state_ = speex_decoder_init(modeForRate(rate_));
  if (!state_) return 0;
  auto* bits = new SpeexBits;
  speex_bits_init(bits);
  bits_ = bits;
  int enh = 1;
  speex_decoder_ctl(state_, SPEEX_SET_ENH, &enh);
  spx_int32_t rate = rate_;
  speex_decoder_ctl(state_, SPEEX_SET_SAMPLING_RATE, &rate);
  int hp = 1;
  speex_decoder_ctl(state_, SPEEX_SET_HIGHPASS, &hp);
  speex_decoder_ctl(state_, SPEEX_GET_FRAME_SIZE, &frameSamples_);
  resampler_ = std::make_unique<RateConverter>(rate_, kPcmRate);
  // One codec frame is enough here, as resampled samples go straight to the caller's buffer.
  scratch_.assign(size_t(frameSamples_), 0);
  return 1;
}

void CSpeexDecoder::Release() {
  if (state_) speex_decoder_destroy(state_);
  state_ = nullptr;
  if (bits_) {
    speex_bits_destroy(static_cast<SpeexBits*>(bits_));
    delete static_cast<SpeexBits*>(bits_);
  }
  bits_ = nullptr;
}

// Returns bytes, twice the sample count, so callers halve their running total to advance the
// int16_t pointer.
int CSpeexDecoder::output(int16_t* out) { return resampler_->process(scratch_.data(), frameSamples_, out) * 2; }

int CSpeexDecoder::Decode(const char* data, int bytes, int16_t* out) {
  if (!state_ || frameSize_ <= 0 || bytes < frameSize_) return -1;
  auto* bits = static_cast<SpeexBits*>(bits_);
  int written = 0;
  for (int off = 0; off + frameSize_ <= bytes; off += frameSize_) {
    speex_bits_read_from(bits, const_cast<char*>(data + off), frameSize_);
    // A frame that fails to decode becomes silence of the same length, so the frames after it keep
    // their place in time.
    if (speex_decode_int(state_, bits, scratch_.data()) != 0) std::fill(scratch_.begin(), scratch_.end(), 0);
    written += output(out + written / 2);
  }
  return written;
}

int CSpeexDecoder::DecodeLost(int frames, int16_t* out) {
  if (!state_) return -1;
  int written = 0;
  for (int i = 0; i < frames; ++i) {
    // Null bits tell Speex the frame was lost, and it extrapolates from its decoder state.
    speex_decode_int(state_, nullptr, scratch_.data());
    written += output(out + written / 2);
  }
  return written;
}

// ---- file sink and volume ----

int CFileWriter::Open(const std::string& path) {
  // Closing first means reopening does not leak the previous handle.
  Close();
  if (path.empty()) return -1;
  file_ = std::fopen(path.c_str(), "wb");
  return file_ ? 0 : -1;
}

int CFileWriter::Write(const void* data, int length) {
  if (!file_ || length <= 0) return 0;
  std::fwrite(data, 1, size_t(length), file_);
  // Flushing after each block hands it to the system at once instead of holding it until Close.
  std::fflush(file_);
  return length;
}

void CFileWriter::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

// The factor is in tenths: level -10 gives 0 and silence, 0 gives 10 and no change, 30 gives 40
// and four times the amplitude.
void CAdjustVol::SetLevel(int level) {
  level_ = std::clamp(level, -10, 30);
  factor_ = level_ + 10;
}

int16_t CAdjustVol::AdjustVol(int16_t sample) const {
  // The product is formed in int, where even 32768 * 40 fits. At level 10 a sample of 20000
  // becomes 40000 and is clamped to 32767.
  int v = int(sample) * factor_ / 10;
  return int16_t(std::clamp(v, -32768, 32767));
}

void CAdjustVol::Process(int16_t* samples, int count) const {
  if (level_ == 0) return;
  for (int i = 0; i < count; ++i) samples[i] = AdjustVol(samples[i]);
}

// ---- fronts ----

int CAudioEncoder::Prepare(int codecKind, int sampleRate, int /*channels*/, int /*bits*/, int parameter) {
  // A prepared encoder is kept and the second call refused, whereas the decoder front replaces its
  // member.
  if (codec_) {
    KIVO_RT_LOG('W', "prepare called twice, ignore");
    return -1;
  }
  std::unique_ptr<AudioEncoderBase> member;
  if (codecKind == 0) member = std::make_unique<CSpeexEncoder>(sampleRate, parameter);
  if (!member) return -1;
  // The member is stored only after Init succeeds, so isReady stays false after a failure.
  int r = member->Init();
  if (r <= 0) return r;
  codec_ = std::move(member);
  codecKind_ = codecKind;
  return r;
}

int CAudioEncoder::Encode(const char* pcm, int bytes, char* out) {
  if (!codec_) return -1;
  int n = codec_->Encode(pcm, bytes, out);
  if (n > 0 && dump_) dump_->Write(out, n);
  return n;
}

int CAudioEncoder::EncodeSilence(const char* pcm, int bytes, char* out) {
  return codec_ ? codec_->EncodeSilence(pcm, bytes, out) : -1;
}

int CAudioDecoder::Prepare(int codecKind, int inputFrameSize, int sampleRate, int /*channels*/, int /*bits*/,
                           int /*parameter*/) {
  if (codec_) {
    KIVO_RT_LOG('E', "prepare called twice, release exsiting decoder");
    // The old decoder goes before the new one is built, so a Prepare that then fails leaves the
    // front without a decoder.
    codec_.reset();
  }
  std::unique_ptr<AudioDecoderBase> member;
  if (codecKind == 0) member = std::make_unique<CSpeexDecoder>(inputFrameSize, sampleRate);
  if (!member) return 0;
  int r = member->Init();
  if (r == 0) return 0;
  codec_ = std::move(member);
  return r;
}

// The frame sizes 38 and 15 equal the mono table entries for qualities 8 and 2. Ids 2 and 97 still
// go through Prepare and so drop an existing decoder, while an unknown id returns 0 and leaves it
// in place.
int CAudioDecoder::PrepareForWireCodec(int codecType) {
  switch (codecType) {
    case 0:
      return Prepare(0, 38, 16000, 1, 16, 8);
    case 23:
      return Prepare(0, 15, 8000, 1, 16, 2);
    case 2:
      return Prepare(4, 0, 16000, 1, 16, 4);  // SILK: no member is built, the front keeps none
    case 97:
      return Prepare(4, 0, 8000, 1, 16, 1);
    default:
      return 0;
  }
}

int CAudioDecoder::Decode(const char* data, int bytes, int16_t* out) {
  if (!codec_) return -1;
  int n = codec_->Decode(data, bytes, out);
  // Volume is applied before the dump, so the dump holds the adjusted samples.
  if (n > 0) vol_->Process(out, n / 2);
  if (n > 0 && dump_) dump_->Write(out, n);
  return n;
}

int CAudioDecoder::DecodeLost(int frames, int16_t* out) {
  if (!codec_) return -1;
  int n = codec_->DecodeLost(frames, out);
  // Concealed frames get the same volume as decoded ones, so the level does not jump across a
  // loss.
  if (n > 0) vol_->Process(out, n / 2);
  return n;
}

}  // namespace audiosdk
