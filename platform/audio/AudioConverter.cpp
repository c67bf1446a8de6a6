/*
 * Converts PCM in two steps: samples become floats in the output's channel count, then a Speex
 * resampler changes the rate if the two rates differ. Two ways of use share these steps.
 * fillComplexBuffer pulls input through a callback, keeps leftovers in pending_ and produced_
 * between calls, and flushes the filter's tail at the end; convertStream takes pushed input,
 * appends the result at once and uses neither buffer. The running frame counts let the flush trim
 * the output to the length the input warrants.
 */
#include "platform/audio/AudioConverter.h"

#include <speex/speex_resampler.h>

#include <algorithm>

#include "platform/audio/Pcm.h"

namespace platform::audio {

// Remaps one frame's channels: mono spreads to all, many to mono averages, otherwise the first ones.
static void remap(const std::vector<float>& src, uint32_t inCh, uint32_t outCh, float* out) {
  if (inCh == outCh) {
    std::copy(src.begin(), src.begin() + inCh, out);
  } else if (inCh == 1) {
    std::fill(out, out + outCh, src[0]);
  } else if (outCh == 1) {
    float sum = 0;
    for (uint32_t c = 0; c < inCh; ++c) sum += src[c];
    out[0] = sum / float(inCh);
  } else {
    // Output channels without a source are silent: from 2 to 4, channels 2 and 3 get 0; from 4 to
    // 2, the last two are dropped.
    for (uint32_t c = 0; c < outCh; ++c) out[c] = c < inCh ? src[c] : 0.0f;
  }
}

OSStatus AudioConverter::create(const StreamDescription& in, const StreamDescription& out,
                                std::unique_ptr<AudioConverter>* result) {
  if (!result) return kStatusParam;
  result->reset();
  if (!isSupportedPcm(in) || !isSupportedPcm(out)) return kStatusConverterFormat;
  result->reset(new AudioConverter(in, out));
  // The constructor cannot return a status, so a resampler that failed to start shows up as a null
  // handle where the rates differ. The result is emptied again, and the caller never holds a
  // half-made converter.
  if (in.sampleRate != out.sampleRate && !(*result)->resampler_) {
    result->reset();
    return kStatusConverterFormat;
  }
  return kNoErr;
}

OSStatus AudioConverter::createForStream(const StreamDescription& in, const StreamDescription& out,
                                         std::unique_ptr<AudioConverter>* result) {
  OSStatus status = create(in, out, result);
  // Without a resampler there is no delay, and leadIn_ stays 0. The latency is counted in output
  // frames, the unit in which convertStream inserts its silence.
  if (status == kNoErr && (*result)->resampler_)
    (*result)->leadIn_ = uint32_t(speex_resampler_get_output_latency((*result)->resampler_));
  return status;
}

AudioConverter::AudioConverter(const StreamDescription& in, const StreamDescription& out) : in_(in), out_(out) {
  if (in.sampleRate == out.sampleRate) return;  // same rate: samples pass through unfiltered
  int err = 0;
  // The resampler is set up for the output's channel count because remapping comes before it.
  // Skipping the zeros drops the filter's initial delay, so the first frame out lines up with the
  // first frame in.
  resampler_ = speex_resampler_init(out.channelsPerFrame, uint32_t(in.sampleRate), uint32_t(out.sampleRate),
                                    SPEEX_RESAMPLER_QUALITY_DEFAULT, &err);
  if (resampler_) speex_resampler_skip_zeros(resampler_);
}

void AudioConverter::toOutputChannels(const void* data, uint32_t frames, std::vector<float>* into) const {
  const uint32_t outCh = out_.channelsPerFrame;
  std::vector<float> frame(in_.channelsPerFrame);
  // Appends behind what the vector already holds; `at` counts samples, not frames, hence the
  // multiplications by outCh.
  const size_t at = into->size();
  into->resize(at + size_t(frames) * outCh);
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t c = 0; c < in_.channelsPerFrame; ++c)
      frame[c] = readSample(in_, data, size_t(f) * in_.channelsPerFrame + c);
    remap(frame, in_.channelsPerFrame, outCh, &(*into)[at + size_t(f) * outCh]);
  }
}

void AudioConverter::resample(const float* from, uint32_t* frames, std::vector<float>* into) {
  const uint32_t outCh = out_.channelsPerFrame;
  spx_uint32_t inLen = *frames;
  // The room is deliberately generous: the ratio plus 2, cut to a whole number, plus 64 spare
  // frames. For 160 frames from 16000 to 48000 Hz that is 160 * 5 + 64 = 864, where about 480 are
  // expected.
  spx_uint32_t outLen = inLen * spx_uint32_t(out_.sampleRate / in_.sampleRate + 2) + 64;
  std::vector<float> buf(size_t(outLen) * outCh);
  // Speex overwrites both lengths with the frames per channel it really consumed and produced, so
  // only outLen * outCh samples of the buffer are valid afterwards.
  speex_resampler_process_interleaved_float(resampler_, from, &inLen, buf.data(), &outLen);
  into->insert(into->end(), buf.begin(), buf.begin() + long(size_t(outLen) * outCh));
  outputFrames_ += outLen;
  *frames = inLen;
}

void AudioConverter::convertStream(const void* data, uint32_t frames, std::vector<float>* out) {
  // An ignored call inserts nothing, so the lead-in silence is still owed to the first call that
  // brings data.
  if (!data || !out || frames == 0) return;
  if (!resampler_) {
    toOutputChannels(data, frames, out);
    return;
  }
  // The first output is as late as the resampler holds its input back.
  out->insert(out->end(), size_t(leadIn_) * out_.channelsPerFrame, 0.0f);
  leadIn_ = 0;
  std::vector<float> converted;
  toOutputChannels(data, frames, &converted);
  inputFrames_ += frames;
  resample(converted.data(), &frames, out);
}

AudioConverter::~AudioConverter() {
  if (resampler_) speex_resampler_destroy(resampler_);
}

void AudioConverter::reset() {
  pending_.clear();
  produced_.clear();
  flushed_ = false;
  inputFrames_ = outputFrames_ = 0;
  if (resampler_) {
    // Clearing the filter memory also undoes the earlier skip, so it has to be requested again or
    // the next output would begin with the filter's delay. The frame counts are zeroed as well,
    // since the flush works out its remaining room from them.
    speex_resampler_reset_mem(resampler_);
    speex_resampler_skip_zeros(resampler_);
  }
}

OSStatus AudioConverter::fillComplexBuffer(ConverterInputProc proc, void* user, uint32_t* ioOutputPackets,
                                           AudioBufferList* out) {
  if (!proc || !ioOutputPackets || !out || out->numberBuffers < 1 || !out->buffers[0].data) return kStatusParam;
  const uint32_t outCh = out_.channelsPerFrame;
  // dataByteSize is the buffer's capacity on entry: 1000 bytes of 2-byte frames limit the request
  // to 500 frames, whatever was asked for.
  uint32_t wanted = std::min<uint32_t>(*ioOutputPackets, out->buffers[0].dataByteSize / out_.bytesPerFrame);
  OSStatus status = kNoErr;
  bool ended = false;
  while (produced_.size() / outCh < wanted && !ended) {
    if (pending_.empty()) {
      // Asks for the input that the whole request needs, plus one frame for the fraction cut off,
      // and at least 64. For 480 frames at 48000 Hz from 16000 Hz that is 161.
      uint32_t ask = std::max<uint32_t>(64, uint32_t(double(wanted) * in_.sampleRate / out_.sampleRate) + 1);
      AudioBufferList input;
      input.numberBuffers = 1;
      uint32_t packets = ask;
      status = proc(this, &packets, &input, user);
      if (status != kNoErr || packets == 0 || !input.buffers[0].data) {
        ended = true;
        // Only a clean end is flushed, and only once; when the callback stopped with an error, the
        // tail stays in the filter.
        if (status == kNoErr && !flushed_ && resampler_) {
          // End of input: push the filter's tail out with silence, then keep only what the input makes.
          flushed_ = true;
          spx_uint32_t inLen = spx_uint32_t(speex_resampler_get_input_latency(resampler_));
          std::vector<float> zeros(size_t(inLen) * outCh, 0.0f);
          spx_uint32_t outLen = inLen * spx_uint32_t(out_.sampleRate / in_.sampleRate + 2) + 64;
          std::vector<float> buf(size_t(outLen) * outCh);
          speex_resampler_process_interleaved_float(resampler_, zeros.data(), &inLen, buf.data(), &outLen);
          // 1000 input frames from 16000 to 48000 Hz warrant 3000 output frames. If 2950 have been
          // made, room is 50, and whatever more the silence pushed out is discarded.
          auto total = uint64_t(double(inputFrames_) * out_.sampleRate / in_.sampleRate + 0.5);
          uint64_t room = total > outputFrames_ ? total - outputFrames_ : 0;
          outLen = spx_uint32_t(std::min<uint64_t>(outLen, room));
          produced_.insert(produced_.end(), buf.begin(), buf.begin() + long(size_t(outLen) * outCh));
          outputFrames_ += outLen;
        }
        break;
      }
      inputFrames_ += packets;
      packets = std::min(packets, input.buffers[0].dataByteSize / in_.bytesPerFrame);
      toOutputChannels(input.buffers[0].data, packets, &pending_);
    }
    if (!resampler_) {
      produced_.insert(produced_.end(), pending_.begin(), pending_.end());
      outputFrames_ += pending_.size() / outCh;
      pending_.clear();
      continue;
    }
    uint32_t taken = uint32_t(pending_.size() / outCh);
    const size_t before = produced_.size();
    resample(pending_.data(), &taken, &produced_);
    // Frames the resampler did not take stay in pending_, and the callback is not asked again
    // until they are used up.
    pending_.erase(pending_.begin(), pending_.begin() + long(size_t(taken) * outCh));
    if (taken == 0 && produced_.size() == before) break;  // no progress possible
  }
  uint32_t made = std::min<uint32_t>(wanted, uint32_t(produced_.size() / outCh));
  for (size_t i = 0; i < size_t(made) * outCh; ++i) writeSample(out_, out->buffers[0].data, i, produced_[i]);
  produced_.erase(produced_.begin(), produced_.begin() + long(size_t(made) * outCh));
  // The capacity is replaced by the bytes written, so a caller reusing the list must restore
  // dataByteSize before the next call.
  out->buffers[0].dataByteSize = made * out_.bytesPerFrame;
  *ioOutputPackets = made;
  // The callback's status surfaces only when the request fell short. A clean end gives fewer
  // frames, finally 0, together with kNoErr.
  return made < wanted ? status : kNoErr;
}

}  // namespace platform::audio
