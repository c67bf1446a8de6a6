/*
 * Wraps two C libraries behind the common codec interface, one object for each direction. Open
 * drops any earlier library state and creates a new one, so an object can be reopened with another
 * format. Process then works through whole frames only and answers the bytes it used, which leaves
 * a partial frame for the caller to pass again.
 */
#pragma once
// AMR-WB in its storage format (a header byte per frame): encoding over vo-amrwbenc, decoding over
// opencore-amrwb. 16 kHz, 320 samples a frame.
#include "media/codec/AudioCodec.h"

inline constexpr int kAmrWbFrameSamples = 320;
inline constexpr int kAmrWbFrameOutputBytes = kAmrWbFrameSamples * 2;

class CAmrwbEncoder : public CAudioCodec {
 public:
  ~CAmrwbEncoder() override;
  bool Open(const MediaLibrary::AudioStreamFormat& format) override;
  int GetOutputSize(int* bytes, int frames) override;
  int Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) override;
  int GetDirection() const override { return kCodecDirectionEncoder; }
  int GetCodecType() const override { return MediaLibrary::kAudioCodecAmrWb; }
  int GetVariant() const override { return 0; }
  void Close() override;

  int mode() const { return mode_; }
  int outputReserve() const { return outputReserve_; }
  int inputFrameBytes() const { return inputFrameBytes_; }

 private:
  // Null until Open succeeds and again after Close; Process answers -1 while it is null.
  void* state_ = nullptr;
  int mode_ = 0;
  // Process starts a frame only with this much room left. Mode 8 reserves 62 bytes although its
  // frame takes 61.
  int outputReserve_ = 0;
  int inputFrameBytes_ = 0;
  int32_t sampleRate_ = 0;
  int32_t channels_ = 0;
  int32_t bitsPerSample_ = 0;
};

class CAmrWbDecoder : public CAudioCodec {
 public:
  ~CAmrWbDecoder() override;
  bool Open(const MediaLibrary::AudioStreamFormat& format) override;
  int GetOutputSize(int* bytes, int frames) override;
  int Process(const uint8_t* input, int inputLength, uint8_t* output, int* outputLength) override;
  int GetDirection() const override { return kCodecDirectionDecoder; }
  int GetCodecType() const override { return MediaLibrary::kAudioCodecAmrWb; }
  int GetVariant() const override { return 0; }
  void Close() override;

 private:
  // Decodes one frame (already checked to be whole) with the given quality into output.
  void DecodeFrame(const uint8_t* frame, int quality, uint8_t* output);

  // Scales GetOutputSize: a count of 0 becomes 8 frames, so 8 * 320 * 2 = 5120 bytes.
  int samplesPerFrame_ = kAmrWbFrameSamples;
  void* state_ = nullptr;
};
