#pragma once
// AAC: encoding over vo-aacenc (raw or ADTS frames), decoding of ADTS frames over FFmpeg's AAC decoder,
// whose output is turned into interleaved 16-bit samples with the channel count callers expect.
#include <vo-aacenc/voAAC.h>
#include <vo-aacenc/voMem.h>

#include <vector>

#include "media/codec/AudioCodec.h"

struct AVCodecContext;
struct AVPacket;
struct AVFrame;

inline constexpr int32_t kAacObjectLowComplexity = 2;
inline constexpr int32_t kAacObjectSbr = 5;
inline constexpr int32_t kAacObjectParametricStereo = 29;
// Profile word asking the encoder for ADTS framing.
inline constexpr int32_t kAacProfileAdts = 101;
inline constexpr int kAdtsHeaderBytes = 7;
// The most samples per channel one decoded frame can hold (a frame with band replication).
inline constexpr int kAacMaxFrameSamples = 2048;

// Samples per channel one coded frame really decodes to: 1024 for plain AAC, twice that with spectral
// band replication (object types 5 and 29), whose output runs at twice the core rate.
int AacSamplesPerFrame(int32_t objectType);
// Whole milliseconds of one frame of that object type at the (output) sample rate.
int AacFrameDurationMs(int32_t objectType, uint32_t sampleRate);
// The 13-bit frame length of the ADTS header at data (at least 6 bytes): header included.
int AdtsFrameLength(const uint8_t* data);

class CAacEncoder : public CAudioCodec {
 public:
  ~CAacEncoder() override;
  bool Open(const MediaLibrary::AudioStreamFormat& format) override;
  int GetOutputSize(int* bytes, int frames) override;
  int Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) override;
  int GetDirection() const override { return kCodecDirectionEncoder; }
  int GetCodecType() const override { return MediaLibrary::kAudioCodecAac; }
  int GetVariant() const override { return 0; }
  void Close() override;

  int bitRate() const { return bitRate_; }
  bool adts() const { return adts_; }
  int inputFrameBytes() const { return inputFrameBytes_; }

 private:
  int32_t bitRate_ = 0;
  int32_t channels_ = 0;
  int32_t sampleRate_ = 0;
  int32_t bitsPerSample_ = 0;
  VO_AUDIO_CODECAPI api_{};
  VO_HANDLE handle_ = nullptr;
  VO_MEM_OPERATOR memOperator_{};
  VO_CODEC_INIT_USERDATA userData_{};
  AACENC_PARAM param_{};
  bool open_ = false;
  int outputReserve_ = 0;
  int inputFrameBytes_ = 0;
  bool adts_ = false;
};

class CAacDecoder : public CAudioCodec {
 public:
  ~CAacDecoder() override;
  bool Open(const MediaLibrary::AudioStreamFormat& format) override;
  int GetOutputSize(int* bytes, int frames) override;
  int Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) override;
  int GetDirection() const override { return kCodecDirectionDecoder; }
  int GetCodecType() const override { return MediaLibrary::kAudioCodecAac; }
  int GetVariant() const override { return 0; }
  void Close() override;

  bool configured() const { return context_ != nullptr; }
  int outputChannels() const { return outputChannels_; }
  int outputFrameBytes() const { return outputFrameBytes_; }

 private:
  bool Configure(int32_t channels);
  // Decodes one ADTS frame; the bytes of interleaved samples written (0 when it gave nothing).
  int DecodeFrame(const uint8_t* frame, int length, uint8_t* output, int capacity);
  // Moves a decoded frame into output as interleaved 16-bit samples of outputChannels_; bytes written.
  int TakeFrame(const AVFrame* frame, uint8_t* output, int capacity);

  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  std::vector<uint8_t> frameBuffer_;  // one coded frame plus the library's read-ahead padding
  int32_t pendingChannels_ = 0;       // 0 when configured
  int32_t sampleRate_ = 0;
  int32_t bitsPerSample_ = 0;
  int32_t objectType_ = 0;
  int outputChannels_ = 0;
  int outputFrameBytes_ = 0;
  int lastFrameSamples_ = 0;  // samples per channel of the last decoded frame
};
