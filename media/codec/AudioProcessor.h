#pragma once
// Turns audio blocks of one stream format into another: decodes a coded stream to PCM, encodes PCM,
// converts PCM between rates, channel counts and sample types, conceals lost coded frames through the
// decoder, and tells how long the coded frame at the start of a block is.
#include <cstdint>
#include <memory>

#include "media/base/StreamFormat.h"
#include "media/codec/AudioCodec.h"
#include "media/codec/CodecResult.h"

class PcmConverter;

inline constexpr int32_t kAudioProcessorModeConvert = 0;
inline constexpr int32_t kAudioProcessorModeRecover = 1;
inline constexpr int32_t kAudioProcessorModeFrameLength = 3;

// Parameter codes of the processor.
inline constexpr int32_t kAudioProcessorParamOption = 1;
inline constexpr int32_t kAudioProcessorParamNone = 2;
inline constexpr int32_t kAudioProcessorParamOutputFormat = 3;
inline constexpr int32_t kAudioProcessorParamInputFormat = 4;
inline constexpr int32_t kAudioProcessorParamLevel = 5;

// Codec kinds a processor accepts: Speex, AMR-WB, SILK, AAC and PCM.
inline constexpr uint32_t kAudioProcessorKinds = 55;

namespace MediaLibrary {

class AudioProcessor : public ParameterBase {
 public:
  virtual int32_t ResetConverter() = 0;
  // Mode 0 converts the input (the in length becomes the bytes used, the out length the bytes made;
  // -969 with the needed length when the output is too small). Mode 1 conceals *inLength lost frames
  // (without an output buffer it only reports the length they need). Mode 3 writes the length of the
  // coded frame at the start of the input to *inLength. Other modes: -992.
  virtual int32_t ProcessData(const uint8_t* in, int32_t* inLength, uint8_t* out, int32_t* outLength,
                              int32_t mode) = 0;
  // 0 with the length of the coded frame of that kind at data written to *length, or -992.
  virtual int32_t GetDataFrameLength(int32_t /*codecKind*/, const uint8_t* /*data*/, int32_t* /*length*/) {
    return kCodecNotSupported;
  }
};

}  // namespace MediaLibrary

// The length of the coded frame of `kind` at data within `available` bytes; 0 when none is found or it is
// longer than the data. Speex frames are sized by the codec mode.
int32_t CodedFrameLength(int32_t kind, const uint8_t* data, int32_t available, uint32_t speexMode);

class AudioProcessorImp : public MediaLibrary::AudioProcessor {
 public:
  AudioProcessorImp(const MediaLibrary::AudioStreamFormat& input, const MediaLibrary::AudioStreamFormat& output,
                    CAudioCodec* codec, std::unique_ptr<PcmConverter> converter, int32_t option);
  ~AudioProcessorImp() override;

  int32_t GetParameter(int32_t code, void* value) override;
  int32_t SetParameter(int32_t code, const void* value) override;
  int32_t ResetConverter() override;
  int32_t ProcessData(const uint8_t* in, int32_t* inLength, uint8_t* out, int32_t* outLength,
                      int32_t mode) override;
  int32_t GetDataFrameLength(int32_t codecKind, const uint8_t* data, int32_t* length) override;

  bool hasCodec() const { return codec_ != nullptr; }
  bool hasConverter() const { return converter_ != nullptr; }

 private:
  bool HasDecoder() const;
  int32_t CalculateOutLength(const uint8_t* in, int32_t inLength, int32_t framesToRecover, int32_t* decodedLength,
                             int32_t* convertedLength) const;
  void Decode(const uint8_t* in, int32_t* inLength, uint8_t* out, int32_t* outLength, int32_t decodedLength);
  void Encode(const uint8_t* in, int32_t* inLength, uint8_t* out, int32_t* outLength, int32_t convertedLength);
  int32_t Resample(const uint8_t* data, int32_t length, uint8_t* out, int32_t* outLength);
  int32_t RecoverFrames(int32_t* count, uint8_t* out, int32_t* outLength);
  int32_t DecoderFrameDurationMs() const;

  std::unique_ptr<PcmConverter> converter_;
  MediaLibrary::AudioStreamFormat input_;
  MediaLibrary::AudioStreamFormat output_;
  CAudioCodec* codec_;  // owned; handed back to the registry when destroyed
  int32_t option_;
  float level_ = 0.0f;
};

// 0 and a new processor in *processor, or -988, -974, -965 or -985 (and no processor).
int32_t CreateAudioProcessor(const MediaLibrary::AudioStreamFormat& input,
                             const MediaLibrary::AudioStreamFormat& output, int32_t option,
                             MediaLibrary::AudioProcessor** processor);
void ReleaseAudioProcessor(MediaLibrary::AudioProcessor* processor);
