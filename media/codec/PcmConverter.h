#pragma once
// Converts interleaved PCM between sample types, channel counts and sample rates, keeping its filter
// history across calls so that consecutive blocks join without clicks. Each call writes exactly the
// number of frames asked for; where the input runs short the filter is fed zeros.
#include <cstdint>
#include <memory>
#include <vector>

#include "media/base/StreamFormat.h"

class PcmConverter {
 public:
  // Null when either side is not interleaved PCM of 8, 16 or 32-bit integers or 32-bit floats, or has no
  // channels or no rate.
  static std::unique_ptr<PcmConverter> Create(const MediaLibrary::AudioStreamFormat& input,
                                              const MediaLibrary::AudioStreamFormat& output);

  // Output frames for inputFrames at the two rates, rounded down (exact integer arithmetic).
  static int64_t OutputFrames(int64_t inputFrames, uint32_t inputRate, uint32_t outputRate);

  // Converts inputFrames frames into exactly outputFrames frames at output.
  void Convert(const uint8_t* input, int inputFrames, uint8_t* output, int outputFrames);
  // Forgets the filter history, as if newly created.
  void Reset();

  // How many input frames the output lags behind the input when the rates differ (0 when they do not).
  int delayFrames() const { return resampling_ ? prefixFrames_ : 0; }

 private:
  PcmConverter(const MediaLibrary::AudioStreamFormat& input, const MediaLibrary::AudioStreamFormat& output);
  void AppendMixed(const uint8_t* input, int frames);
  void WriteFrame(const float* frame, uint8_t* output, int index) const;

  MediaLibrary::AudioStreamFormat in_;
  MediaLibrary::AudioStreamFormat out_;
  int inChannels_ = 0;
  int outChannels_ = 0;
  // Channels kept and filtered: one for a mono input (copied to every output channel as it is written),
  // else the output's.
  int mixedChannels_ = 0;
  bool resampling_ = false;
  double step_ = 1.0;       // input frames per output frame
  double halfWidth_ = 0.0;  // kernel reach in input frames
  double cutoff_ = 0.5;     // twice the cutoff in cycles per input frame
  int prefixFrames_ = 0;
  std::vector<float> table_;  // kernel over [0, halfWidth_] in kTablePhases steps per input frame
  std::vector<float> history_;  // mixed input frames, mixedChannels_ floats each
  double position_ = 0.0;       // centre of the next output frame, in history frames
  std::vector<float> mixed_;    // scratch for one input frame
};
