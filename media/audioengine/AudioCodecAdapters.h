#pragma once
// The engine's own layer over the voice codecs: an encoder front for the capture unit and a decoder front
// for each speaker's player, both speaking 16 kHz mono 16-bit PCM whatever the codec's own rate; a volume
// stage for decoded voice; and a file sink for raw dumps.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct SpeexResamplerState_;

namespace audiosdk {

class AudioEncoderBase {
 public:
  virtual ~AudioEncoderBase() = default;
  virtual int Init() = 0;
  virtual void Release() = 0;
  virtual void ClearBuffer() {}
  virtual int Encode(const char* pcm, int bytes, char* out) = 0;
  virtual int EncodeSilence(const char* start, int bytes, char* out) = 0;
};

class AudioDecoderBase {
 public:
  virtual ~AudioDecoderBase() = default;
  virtual int Init() = 0;
  virtual void Release() = 0;
  virtual void ClearBuffer() {}
  virtual int Decode(const char* data, int bytes, int16_t* out) = 0;
  virtual int DecodeLost(int frames, int16_t* out) = 0;
};

// Converts 16-bit mono between 16 kHz and a member's own rate; a pass-through when they are equal.
class RateConverter {
 public:
  RateConverter(int fromRate, int toRate);
  ~RateConverter();
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;
  bool passThrough() const { return state_ == nullptr; }
  // Converts count samples; answers the samples written to out (room for count * to / from + 1).
  int process(const int16_t* in, int count, int16_t* out);

 private:
  SpeexResamplerState_* state_ = nullptr;
  int from_;
  int to_;
};

// Speex at the given rate (narrowband up to 12500 Hz, wideband up to 25000 Hz, ultra-wideband above),
// frames cut to the narrowband size of the quality.
class CSpeexEncoder : public AudioEncoderBase {
 public:
  CSpeexEncoder(int sampleRate, int quality) : rate_(sampleRate), quality_(quality) {}
  ~CSpeexEncoder() override { Release(); }
  int Init() override;
  void Release() override;
  int Encode(const char* pcm, int bytes, char* out) override;
  int EncodeSilence(const char*, int, char*) override { return 0; }

 private:
  int rate_;
  int quality_;
  void* state_ = nullptr;
  void* bits_ = nullptr;
  int frameSamples_ = 0;  // at the member's rate
  int frameBytes_ = 0;    // encoded size from the table
  std::unique_ptr<RateConverter> resampler_;
  std::vector<int16_t> scratch_;
};

class CSpeexDecoder : public AudioDecoderBase {
 public:
  CSpeexDecoder(int frameSize, int sampleRate) : frameSize_(frameSize), rate_(sampleRate) {}
  ~CSpeexDecoder() override { Release(); }
  int Init() override;
  void Release() override;
  int Decode(const char* data, int bytes, int16_t* out) override;
  int DecodeLost(int frames, int16_t* out) override;

 private:
  int output(int16_t* out);

  int frameSize_;
  int rate_;
  void* state_ = nullptr;
  void* bits_ = nullptr;
  int frameSamples_ = 0;
  std::unique_ptr<RateConverter> resampler_;
  std::vector<int16_t> scratch_;
};

// Narrowband Speex frame size in bytes by quality 0-10 (mono, or stereo).
int speexFrameBytes(int quality, bool stereo);

class CFileWriter {
 public:
  virtual ~CFileWriter() { Close(); }
  virtual int Open(const std::string& path);
  virtual bool IsOpen() const { return file_ != nullptr; }
  virtual int Write(const void* data, int length);
  virtual void Close();

 private:
  FILE* file_ = nullptr;
};

class CAdjustVol {
 public:
  void SetLevel(int level);
  int16_t AdjustVol(int16_t sample) const;
  void Process(int16_t* samples, int count) const;
  int level() const { return level_; }

 private:
  int level_ = 0;
  int factor_ = 10;
};

class CAudioEncoder {
 public:
  virtual ~CAudioEncoder() = default;
  // Kind 0 Speex; the other kinds' codecs are not built here and create nothing. Answers the member's
  // Init answer, -1 without a member.
  int Prepare(int codecKind, int sampleRate, int channels, int bitsPerSample, int parameter);
  int Encode(const char* pcm, int bytes, char* out);
  int EncodeSilence(const char* pcm, int bytes, char* out);
  bool isReady() const { return codec_ != nullptr; }

 private:
  std::unique_ptr<AudioEncoderBase> codec_;
  int codecKind_ = -1;
  std::unique_ptr<CFileWriter> dump_;
};

class CAudioDecoder {
 public:
  virtual ~CAudioDecoder() = default;
  int Prepare(int codecKind, int inputFrameSize, int sampleRate, int channels, int bitsPerSample, int parameter);
  // Prepares by the wire codec id of a received packet (23 and 0 Speex; SILK ids are refused here).
  int PrepareForWireCodec(int codecType);
  int Decode(const char* data, int bytes, int16_t* out);
  int DecodeLost(int frames, int16_t* out);
  void ClearBuffer() {
    if (codec_) codec_->ClearBuffer();
  }
  void SetLevel(int level) { vol_->SetLevel(level); }
  bool isReady() const { return codec_ != nullptr; }

 private:
  std::unique_ptr<AudioDecoderBase> codec_;
  std::unique_ptr<CAdjustVol> vol_ = std::make_unique<CAdjustVol>();
  std::unique_ptr<CFileWriter> dump_;
};

}  // namespace audiosdk
