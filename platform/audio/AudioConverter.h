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
  ~AudioConverter();

  // Fills up to *ioOutputPackets frames into out->buffers[0]; *ioOutputPackets becomes the frames written.
  // Answers the input procedure's status when it stopped the conversion (frames already made are kept).
  OSStatus fillComplexBuffer(ConverterInputProc proc, void* user, uint32_t* ioOutputPackets, AudioBufferList* out);
  // Forgets buffered input and the resampler's history.
  void reset();

 private:
  AudioConverter(const StreamDescription& in, const StreamDescription& out);
  StreamDescription in_, out_;
  SpeexResamplerState_* resampler_ = nullptr;
  std::vector<float> pending_;  // input frames converted to float with the output's channel count
  std::vector<float> produced_; // resampled frames not yet handed out
  bool flushed_ = false;        // the end of the input has pushed the filter's tail out
  uint64_t inputFrames_ = 0, outputFrames_ = 0;
};

}  // namespace platform::audio
