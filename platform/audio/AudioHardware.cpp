/*
 * Simulates the microphone and speaker that I/O units run against. A started unit attaches itself,
 * then in each period asks for capture samples and hands back what it plays. Capture comes from an
 * outside feed while that is on, otherwise from silence, a tone or a converted file; play-out goes
 * to the listener first and then to the chosen sink. One mutex guards the state, and it is
 * released before calls into a listener or a unit's period, since those may call back in here.
 */
#include "platform/audio/AudioHardware.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioConverter.h"
#include "platform/audio/AudioUnit.h"
#include "platform/audio/Pcm.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform::audio {

AudioHardware& AudioHardware::sharedObject() { return SharedObject<AudioHardware>::get("AudioHardware"); }
std::shared_ptr<AudioHardware> AudioHardware::shared() { return SharedObject<AudioHardware>::shared("AudioHardware"); }
void AudioHardware::resetSharedObject() { SharedObject<AudioHardware>::reset(); }

AudioHardware::AudioHardware() = default;
AudioHardware::~AudioHardware() { writer_.close(); }

// Choosing a source restarts the frame count, so capturedFrames() counts from the last choice.
void AudioHardware::setCaptureSilence() {
  platform::MutexLock lock(mutex_);
  source_ = Source::Silence;
  position_ = 0;
}

void AudioHardware::setCaptureTone(double hz, float amplitude) {
  platform::MutexLock lock(mutex_);
  source_ = Source::Tone;
  toneHz_ = hz;
  toneAmplitude_ = amplitude;
  tonePhase_ = 0;
  position_ = 0;
}

bool AudioHardware::setCaptureFile(const std::string& path, bool loop) {
  // Reading happens before the lock is taken and before any field changes, so a slow read holds up
  // no unit and a failed one leaves the old source running.
  auto wav = readWavFile(path);
  if (!wav) return false;
  platform::MutexLock lock(mutex_);
  source_ = Source::File;
  file_ = std::move(*wav);
  loop_ = loop;
  // The cache is keyed by rate and channels, not by file, so the old file's samples would be
  // served again if they stayed.
  converted_.clear();
  position_ = 0;
  return true;
}

uint64_t AudioHardware::capturedFrames() const {
  platform::MutexLock lock(mutex_);
  return position_;
}

namespace {
// The read position of one conversion pass over the file's bytes. It borrows the data, which must
// outlive the pass.
struct SourceCursor {
  const std::vector<uint8_t>* data;
  uint32_t bytesPerFrame;
  size_t offset = 0;
};
// The converter's input callback. It points the list straight at the source bytes instead of
// copying them, and hands over whole frames: with 10 frames left and 4096 asked for, it gives 10.
// Zero packets tell the converter that the input has ended.
OSStatus pullWhole(AudioConverter*, uint32_t* packets, AudioBufferList* list, void* user) {
  auto* c = static_cast<SourceCursor*>(user);
  size_t left = (c->data->size() - c->offset) / c->bytesPerFrame;
  uint32_t n = uint32_t(std::min<size_t>(*packets, left));
  list->numberBuffers = 1;
  list->buffers[0].data = const_cast<uint8_t*>(c->data->data() + c->offset);
  list->buffers[0].dataByteSize = n * c->bytesPerFrame;
  c->offset += size_t(n) * c->bytesPerFrame;
  *packets = n;
  return kNoErr;
}
}  // namespace

// The file's samples in the reader's rate and channel count, as floats, converted once per layout.
const std::vector<float>& AudioHardware::convertedSource(const StreamDescription& format) {
  auto key = std::make_pair(uint32_t(format.sampleRate), format.channelsPerFrame);
  auto it = converted_.find(key);
  if (it != converted_.end()) return it->second;
  StreamDescription target = pcmDescription(format.sampleRate, format.channelsPerFrame, 32, true);
  std::vector<float> out;
  std::unique_ptr<AudioConverter> converter;
  if (AudioConverter::create(file_.format, target, &converter) == kNoErr) {
    SourceCursor cursor{&file_.data, file_.format.bytesPerFrame};
    std::vector<float> chunk(4096 * target.channelsPerFrame);
    // Converts up to 4096 frames a round until a round yields none. The list is rebuilt each time
    // because its byte size is both the room offered and the amount returned.
    for (;;) {
      AudioBufferList list;
      list.numberBuffers = 1;
      list.buffers[0] = {target.channelsPerFrame, uint32_t(chunk.size() * 4), chunk.data()};
      uint32_t packets = 4096;
      converter->fillComplexBuffer(pullWhole, &cursor, &packets, &list);
      if (packets == 0) break;
      out.insert(out.end(), chunk.begin(), chunk.begin() + long(packets * target.channelsPerFrame));
    }
  }
  // If no converter could be made, an empty vector is cached, and fillCapture then reads the file
  // as silence.
  return converted_[key] = std::move(out);
}

void AudioHardware::setCaptureFeed(bool on) {
  platform::MutexLock lock(mutex_);
  feedOn_ = on;
  // Switching in either direction empties the feed, so stale samples are not heard when it is
  // turned on again.
  feed_.clear();
  feedPosition_ = 0;
}

bool AudioHardware::captureFeed() const {
  platform::MutexLock lock(mutex_);
  return feedOn_;
}

void AudioHardware::pushCaptureFeed(const float* samples, size_t count, double sampleRate) {
  // Written as a negated range so that a NaN rate is refused too.
  if (!samples || !(sampleRate >= 1000 && sampleRate <= 384000)) return;
  platform::MutexLock lock(mutex_);
  if (!feedOn_) return;
  // Waiting samples carry no rate of their own, so those pushed at another rate cannot be kept
  // beside the new ones.
  if (sampleRate != feedRate_) {
    feed_.clear();
    feedPosition_ = 0;
    feedRate_ = sampleRate;
  }
  feed_.insert(feed_.end(), samples, samples + count);
  // At 48000 Hz the limit is 24000 samples. Dropping from the front shifts the read position back
  // by the same amount, and it stops at 0 if the position itself lay in the dropped part.
  const auto limit = size_t(kFeedSeconds * sampleRate);
  if (feed_.size() > limit) {
    const size_t drop = feed_.size() - limit;
    feed_.erase(feed_.begin(), feed_.begin() + long(drop));
    feedPosition_ = std::max(0.0, feedPosition_ - double(drop));
  }
}

bool AudioHardware::isCaptureOpen() const {
  platform::MutexLock lock(mutex_);
  for (IOUnit* unit : units_)
    if (unit->inputEnabled()) return true;
  return false;
}

void AudioHardware::setPlayoutListener(std::shared_ptr<PlayoutListener> listener) {
  platform::MutexLock lock(mutex_);
  listener_ = std::move(listener);
}

// Writes exactly the asked number of frames, the same value in each channel for feed and tone. The
// feed takes precedence over the source, whose own state rests meanwhile, though the frame count
// goes on.
void AudioHardware::fillCapture(const StreamDescription& format, uint32_t frames, void* out) {
  platform::MutexLock lock(mutex_);
  const uint32_t ch = format.channelsPerFrame;
  if (feedOn_) {
    // Linear interpolation between the feed's samples; what the feed lacks is silence, and waits.
    const double step = feedRate_ > 0 ? feedRate_ / format.sampleRate : 1;
    for (uint32_t f = 0; f < frames; ++f) {
      float v = 0;
      const auto at = size_t(feedPosition_);
      // Interpolation needs a right-hand neighbour, so the newest sample waits for the next push.
      // The position stands still while silence is written.
      if (at + 1 < feed_.size()) {
        const double frac = feedPosition_ - double(at);
        v = float(feed_[at] * (1 - frac) + feed_[at + 1] * frac);
        feedPosition_ += step;
      }
      for (uint32_t c = 0; c < ch; ++c) writeSample(format, out, size_t(f) * ch + c, v);
    }
    // Drops the samples already passed and keeps the fraction: at position 2.5 two samples go and
    // 0.5 remains, so the next call goes on without a jump.
    const auto used = std::min(feed_.size(), size_t(feedPosition_));
    feed_.erase(feed_.begin(), feed_.begin() + long(used));
    feedPosition_ -= double(used);
    position_ += frames;
    return;
  }
  switch (source_) {
    case Source::Silence:
      for (size_t i = 0; i < size_t(frames) * ch; ++i) writeSample(format, out, i, 0.0f);
      break;
    case Source::Tone:
      for (uint32_t f = 0; f < frames; ++f) {
        float v = toneAmplitude_ * float(std::sin(tonePhase_));
        // The phase lives across calls, which keeps the tone continuous from period to period, and
        // is wrapped to keep it small.
        tonePhase_ += 2 * M_PI * toneHz_ / format.sampleRate;
        if (tonePhase_ > 2 * M_PI) tonePhase_ -= 2 * M_PI;
        for (uint32_t c = 0; c < ch; ++c) writeSample(format, out, size_t(f) * ch + c, v);
      }
      break;
    case Source::File: {
      const auto& samples = convertedSource(format);
      size_t total = samples.size() / ch;
      for (uint32_t f = 0; f < frames; ++f) {
        // With 8000 frames in the file, frame 8050 reads frame 50 when looping. Without looping,
        // or with an empty file, it is silence.
        size_t at = size_t(position_ + f);
        if (loop_ && total) at %= total;
        for (uint32_t c = 0; c < ch; ++c)
          writeSample(format, out, size_t(f) * ch + c, at < total ? samples[at * ch + c] : 0.0f);
      }
      break;
    }
  }
  position_ += frames;
}

bool AudioHardware::setPlayoutFile(const std::string& path) {
  platform::MutexLock lock(mutex_);
  writer_.close();
  // Tries whether the file can be created, and empties it. The sink changes only if that works;
  // the real header has to wait for the first period's format.
  FILE* probe = fopen(path.c_str(), "wb");
  if (!probe) return false;
  fclose(probe);
  sink_ = Sink::File;
  sinkPath_ = path;
  return true;
}

void AudioHardware::setPlayoutMemory(size_t capacityBytes) {
  platform::MutexLock lock(mutex_);
  writer_.close();
  sink_ = Sink::Memory;
  ringCapacity_ = capacityBytes;
  ring_.clear();
}

std::vector<uint8_t> AudioHardware::takePlayout() {
  platform::MutexLock lock(mutex_);
  std::vector<uint8_t> out(ring_.begin(), ring_.end());
  ring_.clear();
  return out;
}

StreamDescription AudioHardware::playoutFormat() const {
  platform::MutexLock lock(mutex_);
  return playoutFormat_;
}

void AudioHardware::closePlayout() {
  platform::MutexLock lock(mutex_);
  writer_.close();
}

void AudioHardware::deliverPlayout(const StreamDescription& format, const void* data, size_t bytes,
                                   const void* unit) {
  // The listener is copied under the lock and called outside it. The shared pointer keeps it alive
  // even if another thread replaces it meanwhile.
  std::shared_ptr<PlayoutListener> listener;
  {
    platform::MutexLock lock(mutex_);
    listener = listener_;
  }
  if (listener) listener->playout(unit, format, data, bytes);
  platform::MutexLock lock(mutex_);
  playoutFormat_ = format;
  if (sink_ == Sink::File) {
    if (!writer_.isOpen()) writer_.open(sinkPath_, format);
    writer_.append(data, bytes);
  } else if (sink_ == Sink::Memory) {
    const auto* p = static_cast<const uint8_t*>(data);
    // Appends first and trims after, so a period larger than the ring leaves its own newest bytes.
    ring_.insert(ring_.end(), p, p + bytes);
    while (ring_.size() > ringCapacity_) ring_.pop_front();
  }
}

void AudioHardware::setPeriodMs(uint32_t ms) {
  platform::MutexLock lock(mutex_);
  // A period of 0 ms would carry no frames, so 1 ms is the least.
  periodMs_ = std::max<uint32_t>(1, ms);
}

uint32_t AudioHardware::periodMs() const {
  platform::MutexLock lock(mutex_);
  return periodMs_;
}

void AudioHardware::setStepMode(bool on) {
  platform::MutexLock lock(mutex_);
  stepMode_ = on;
}

bool AudioHardware::stepMode() const {
  platform::MutexLock lock(mutex_);
  return stepMode_;
}

void AudioHardware::pumpPeriods(int n) {
  for (int i = 0; i < n; ++i) {
    std::vector<IOUnit*> units;
    {
      platform::MutexLock lock(mutex_);
      // Works on a copy, because a unit's period may start or stop units and so change the list.
      // Each unit is looked up again just before its turn, so one detached earlier in the round is
      // not run; one attached during it waits for the next.
      units = units_;
    }
    for (IOUnit* unit : units) {
      {
        platform::MutexLock lock(mutex_);
        if (std::find(units_.begin(), units_.end(), unit) == units_.end()) continue;
      }
      unit->runPeriod();
    }
  }
}

size_t AudioHardware::runningUnits() const {
  platform::MutexLock lock(mutex_);
  return units_.size();
}

void AudioHardware::attach(IOUnit* unit) {
  platform::MutexLock lock(mutex_);
  units_.push_back(unit);
}

void AudioHardware::detach(IOUnit* unit) {
  platform::MutexLock lock(mutex_);
  // Detaching a unit that is not attached changes nothing.
  units_.erase(std::remove(units_.begin(), units_.end(), unit), units_.end());
}

}  // namespace platform::audio
