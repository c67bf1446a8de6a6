#pragma once
// MP3 decoding over mpg123's feed interface. The library keeps undecoded bytes of the stream between
// calls, so callers may hand any slice of it.
#include "media/codec/AudioCodec.h"

struct mpg123_handle_struct;

// Output reserve per decoded frame: 1152 samples of two 16-bit channels.
inline constexpr int kMp3FrameOutputBytes = 4608;
// Undecoded bytes the library holds at most before it is asked for output.
inline constexpr int kMp3InputBufferBytes = 8192;

class CMp3Decoder : public CAudioCodec {
 public:
  ~CMp3Decoder() override;
  bool Open(const MediaLibrary::AudioStreamFormat& format) override;
  int GetOutputSize(int* bytes, int frames) override;
  int Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) override;
  int GetDirection() const override { return kCodecDirectionDecoder; }
  int GetCodecType() const override { return MediaLibrary::kAudioCodecMp3; }
  int GetVariant() const override { return 0; }
  void Close() override;

  // Sample rate and channels of the stream once the library has seen a frame header; 0 before.
  long sampleRate() const { return rate_; }
  int channels() const { return channels_; }

 private:
  mpg123_handle_struct* handle_ = nullptr;
  long rate_ = 0;
  int channels_ = 0;
};
