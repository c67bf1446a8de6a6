#pragma once
// A sample-rate and channel converter between interleaved PCM formats that pulls its input through a
// callback, as the phone's audio converter does.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/AudioTypes.h"

struct SpeexResamplerState_;

namespace platform::audio {

class AudioConverter;
// Asked for `*ioPackets` input frames: points data->buffers[0] at them and sets *ioPackets to the frames
// given (0 at the end of the input). A non-zero status stops the conversion.
using ConverterInputProc = OSStatus (*)(AudioConverter* converter, uint32_t* ioPackets, AudioBufferList* data,
                                        void* user);

class AudioConverter {
 public:
  // kStatusConverterFormat when either side is not interleaved PCM the stand-in handles.
  static OSStatus create(const StreamDescription& in, const StreamDescription& out,
                         std::unique_ptr<AudioConverter>* result);
  // A converter for a stream converted as it comes (convertStream): its output keeps pace with its input,
  // the resampler's delay sitting at the stream's start as silence.
  static OSStatus createForStream(const StreamDescription& in, const StreamDescription& out,
                                  std::unique_ptr<AudioConverter>* result);
  ~AudioConverter();

  // Fills up to *ioOutputPackets frames into out->buffers[0]; *ioOutputPackets becomes the frames written.
  // Answers the input procedure's status when it stopped the conversion (frames already made are kept).
  OSStatus fillComplexBuffer(ConverterInputProc proc, void* user, uint32_t* ioOutputPackets, AudioBufferList* out);
  // Converts `frames` input frames at `data` and appends what they make at once to *out, as float samples
  // in the output's channels (about frames times the ratio of the rates).
  void convertStream(const void* data, uint32_t frames, std::vector<float>* out);
  // Forgets buffered input and the resampler's history.
  void reset();

 private:
  AudioConverter(const StreamDescription& in, const StreamDescription& out);
  // Appends `frames` input frames as floats in the output's channels.
  void toOutputChannels(const void* data, uint32_t frames, std::vector<float>* into) const;
  // Resamples what `from` holds, appending the result to *into; *frames becomes the input frames taken.
  void resample(const float* from, uint32_t* frames, std::vector<float>* into);
  StreamDescription in_, out_;
  SpeexResamplerState_* resampler_ = nullptr;
  std::vector<float> pending_;  // input frames converted to float with the output's channel count
  std::vector<float> produced_; // resampled frames not yet handed out
  bool flushed_ = false;        // the end of the input has pushed the filter's tail out
  uint32_t leadIn_ = 0;         // silent frames a stream's output starts with: the resampler's delay
  uint64_t inputFrames_ = 0, outputFrames_ = 0;
};

}  // namespace platform::audio
