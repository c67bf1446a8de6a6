#pragma once
// Speex encoder and decoder over libspeex (narrowband, wideband or ultra-wideband by the profile word;
// mono or stereo with in-band stereo information).
#include <speex/speex_bits.h>

#include <vector>

#include "media/codec/AudioCodec.h"

struct SpeexStereoState;

class CSpeexEncoder : public CAudioCodec {
 public:
  ~CSpeexEncoder() override;
  bool Open(const MediaLibrary::AudioStreamFormat& format) override;
  int GetOutputSize(int* bytes, int frames) override;
  int Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) override;
  int GetDirection() const override { return kCodecDirectionEncoder; }
  int GetCodecType() const override { return MediaLibrary::kAudioCodecSpeex; }
  int GetVariant() const override { return 0; }
  void Close() override;

  int inputFrameBytes() const { return inputFrameBytes_; }
  int outputReserve() const { return outputReserve_; }

 private:
  bool SpeexEncoderInit();
  // Encodes one input frame into output (at most `capacity` bytes); the frame's coded length, or -1 when
  // it does not fit.
  int SpeexEncode(const uint8_t* frame, uint8_t* output, int capacity);

  int32_t sampleRate_ = 0;
  int32_t channels_ = 0;
  int32_t bitsPerSample_ = 0;
  int32_t band_ = 0;
  int32_t quality_ = 0;
  void* state_ = nullptr;
  SpeexBits bits_{};
  int frameSamples_ = 0;  // per channel, from the library
  int inputFrameBytes_ = 0;
  int outputReserve_ = 0;
  std::vector<int16_t> scratch_;  // one frame; stereo encoding folds it in place
};

class CSpeexDecoder : public CAudioCodec {
 public:
  ~CSpeexDecoder() override;
  bool Open(const MediaLibrary::AudioStreamFormat& format) override;
  int GetOutputSize(int* bytes, int frames) override;
  int Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) override;
  int GetDirection() const override { return kCodecDirectionDecoder; }
  int GetCodecType() const override { return MediaLibrary::kAudioCodecSpeex; }
  int GetVariant() const override { return 0; }
  void Close() override;

  int outputFrameBytes() const { return outputFrameBytes_; }

 private:
  // Decodes one frame from the bit buffer (null: conceal a lost one) into scratch_; true when the
  // library decoded it.
  bool DecodeFrame(SpeexBits* bits);

  int32_t sampleRate_ = 0;
  int32_t channels_ = 0;
  int32_t bitsPerSample_ = 0;
  int32_t encodedFrameBytes_ = 0;  // 0: frames vary in size
  int32_t band_ = 0;
  void* state_ = nullptr;
  SpeexBits bits_{};
  SpeexStereoState* stereo_ = nullptr;
  int frameSamples_ = 0;
  int outputFrameBytes_ = 0;
  std::vector<int16_t> scratch_;
};
