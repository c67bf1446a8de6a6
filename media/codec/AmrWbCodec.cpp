#include "media/codec/AmrWbCodec.h"

#include <opencore-amrwb/dec_if.h>
#include <vo-amrwbenc/enc_if.h>

#include <cstring>

#include "media/codec/AudioCodecTables.h"

CAmrwbEncoder::~CAmrwbEncoder() { Close(); }

bool CAmrwbEncoder::Open(const MediaLibrary::AudioStreamFormat& format) {
  Close();
  mode_ = ClampIndex(FormatQuality(format), kAmrWbModeTop);
  sampleRate_ = int32_t(format.sampleRate);
  channels_ = int32_t(format.channels);
  bitsPerSample_ = int32_t(format.bitsPerSample);
  // The library codes one channel of 16-bit samples at 16 kHz.
  if (sampleRate_ != 16000 || bitsPerSample_ != 16 || channels_ != 1) return false;
  state_ = E_IF_init();
  if (state_ == nullptr) return false;
  inputFrameBytes_ = channels_ * kAmrWbFrameSamples * bitsPerSample_ / 8;
  outputReserve_ = kAmrWbFrameReserve[mode_];
  return true;
}

int CAmrwbEncoder::GetOutputSize(int* bytes, int frames) {
  if (bytes != nullptr) *bytes = (frames > 0 ? frames : 8) * outputReserve_;
  return 0;
}

int CAmrwbEncoder::Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) {
  if (state_ == nullptr || input == nullptr || outputLength == nullptr) return -1;
  int capacity = output != nullptr ? *outputLength : 0;
  int consumed = 0;
  int produced = 0;
  int16_t speech[kAmrWbFrameSamples];
  while (inputLength - consumed >= inputFrameBytes_ && capacity - produced >= outputReserve_) {
    std::memcpy(speech, input + consumed, sizeof(speech));
    int n = E_IF_encode(state_, mode_, speech, output + produced, 1);
    if (n < 0) break;
    consumed += inputFrameBytes_;
    produced += n;
  }
  *outputLength = produced;
  return consumed;
}

void CAmrwbEncoder::Close() {
  if (state_ == nullptr) return;
  E_IF_exit(state_);
  state_ = nullptr;
}

CAmrWbDecoder::~CAmrWbDecoder() { Close(); }

bool CAmrWbDecoder::Open(const MediaLibrary::AudioStreamFormat& format) {
  Close();
  // The library writes 16-bit mono samples at 16 kHz.
  if (format.sampleRate != 16000 || format.bitsPerSample != 16 || format.channels != 1) return false;
  state_ = D_IF_init();
  return state_ != nullptr;
}

int CAmrWbDecoder::GetOutputSize(int* bytes, int frames) {
  if (bytes != nullptr) *bytes = (frames > 0 ? frames : 8) * samplesPerFrame_ * 2;
  return 0;
}

void CAmrWbDecoder::DecodeFrame(const uint8_t* frame, int quality, uint8_t* output) {
  int16_t synth[kAmrWbFrameSamples];
  D_IF_decode(state_, frame, synth, quality);
  std::memcpy(output, synth, sizeof(synth));
}

int CAmrWbDecoder::Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) {
  if (state_ == nullptr || outputLength == nullptr) return -1;
  int capacity = output != nullptr ? *outputLength : 0;
  int consumed = 0;
  int produced = 0;
  if (input == nullptr) {
    // A lost frame: the library invents one from its history. One whole frame or nothing.
    if (capacity >= kAmrWbFrameOutputBytes) {
      static const uint8_t kLost[61] = {};
      DecodeFrame(kLost, AmrWbFrameQuality(14), output);
      produced = kAmrWbFrameOutputBytes;
    }
    *outputLength = produced;
    return 0;
  }
  while (inputLength - consumed > 0 && capacity - produced >= kAmrWbFrameOutputBytes) {
    int type = AmrWbFrameType(input[consumed]);
    int size = kAmrWbFrameBytes[type];
    // Types 11 to 13 carry no size: the rest of the input cannot be framed and stays with the caller.
    if (size == 0 || inputLength - consumed < size) break;
    // The library reads a whole frame of its own idea of the type's size; hand it a padded copy so a
    // frame that is shorter than that never lets it read past the input.
    uint8_t frame[64] = {};
    std::memcpy(frame, input + consumed, size_t(size));
    DecodeFrame(frame, AmrWbFrameQuality(type), output + produced);
    produced += kAmrWbFrameOutputBytes;
    consumed += size;
  }
  *outputLength = produced;
  return consumed;
}

void CAmrWbDecoder::Close() {
  if (state_ == nullptr) return;
  D_IF_exit(state_);
  state_ = nullptr;
}
