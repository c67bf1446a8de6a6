/*
 * Declares the two PCM classes, which hold nothing but values that Open derives from the format.
 * No audio is kept between Process calls, so Close has nothing to release and a codec can be
 * opened again for another format.
 */
#pragma once
// Uncoded pass-through "codecs": the encoder copies 40 ms chunks (counted at 48 kHz), the decoder 80 ms
// chunks and, unlike every other class, a short tail.
#include "media/codec/AudioCodec.h"

class CPcmEncoder : public CAudioCodec {
 public:
  bool Open(const MediaLibrary::AudioStreamFormat& format) override;
  int GetOutputSize(int* bytes, int frames) override;
  int Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) override;
  int GetDirection() const override { return kCodecDirectionEncoder; }
  int GetCodecType() const override { return MediaLibrary::kAudioCodecPcm; }
  int GetVariant() const override { return 0; }
  void Close() override {}

  int chunkBytes() const { return chunkBytes_; }

 private:
  int32_t quality_ = 0;  // kept, not used
  int32_t sampleRate_ = 0;
  int32_t channels_ = 0;
  int32_t bitsPerSample_ = 0;
  // Bytes per chunk, 0 until Open; with 0, Process takes no input and GetOutputSize answers 0.
  int chunkBytes_ = 0;
};

class CPcmDecoder : public CAudioCodec {
 public:
  bool Open(const MediaLibrary::AudioStreamFormat& format) override;
  int GetOutputSize(int* bytes, int frames) override;
  int Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) override;
  int GetDirection() const override { return kCodecDirectionDecoder; }
  int GetCodecType() const override { return MediaLibrary::kAudioCodecPcm; }
  int GetVariant() const override { return 0; }
  void Close() override {}

  int chunkBytes() const { return chunkBytes_; }

 private:
  // Counted at the format's own rate, so it differs from the encoder's for the same format: 2560
  // against 3840 bytes for 16-bit mono at 16 kHz.
  int chunkBytes_ = 0;
  int32_t sampleRate_ = 0;
  int32_t channels_ = 0;
};
