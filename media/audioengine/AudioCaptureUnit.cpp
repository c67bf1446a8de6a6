/*
 * Runs the thread that turns 640-byte PCM frames from the ring into packets for the registered
 * handlers. Other threads steer it through shared state: start and stop flip started_ under
 * stateLock_, while switchEncoder changes the choice under encoderLock_ and raises a flag the
 * thread acts on at its next frame. The packet in progress belongs to the capture thread alone and
 * needs no lock. Handlers are called on that thread with neither lock held, and a packet finished
 * while its handler is null is dropped.
 */
#include "media/audioengine/AudioCaptureUnit.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstring>

#include "media/audioengine/AudioProcessing.h"
#include "media/audioengine/SdkConfig.h"
#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"

namespace audiosdk {

namespace {
// One 20 ms frame: 320 samples of 2 bytes at 16 kHz mono.
constexpr int kFrameBytes = 640;
const char kSilkSilence[8] = {0x00, char(0xFC), 0x00, char(0xFC), 0x00, char(0xFC), 0x00, char(0xFC)};
}  // namespace

void requestRealtimePriority(const char* who, int below) {
  sched_param param{};
  param.sched_priority = sched_get_priority_max(SCHED_RR) - below;
  int err = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
  if (err != 0) KIVO_RT_LOG('W', "[%s]real-time priority refused (%d), running at normal priority", who, err);
}

AudioCaptureUnit::AudioCaptureUnit(CAudioRingBuffer* ring) : ring_(ring ? ring : &captureRing()) {
  encoders_[0].Prepare(0, 8000, 1, 16, 2);
  encoders_[1].Prepare(0, 16000, 1, 16, 8);
  encoders_[2].Prepare(4, 16000, 1, 16, 4);
  encoders_[3].Prepare(4, 16000, 1, 16, 1);
  encoders_[4].Prepare(8, 8000, 1, 16, 1);
  encoderType_ = usableEncoderType(2);
  current_ = &encoders_[encoderType_];
  if (encoderType_ != 2) logFallback(2);
}

// The requested type indexes encoders_, so it must be 0 to 4. With type 3 not ready and type 1
// ready the answer is 1; with neither ready it stays 3, and run() skips frames whose encoding
// fails.
int AudioCaptureUnit::usableEncoderType(int requested) const {
  if (encoders_[requested].isReady() || !encoders_[kFallbackEncoderType].isReady()) return requested;
  return kFallbackEncoderType;
}

void AudioCaptureUnit::logFallback(int requested) {
  if (fallbackLogged_.exchange(true)) return;
  KIVO_RT_LOG(
      'I',
      "[cap-unit]encoder type %d cannot be opened (no codec library here), using Speex wideband (type %d)",
      requested, kFallbackEncoderType);
}

AudioCaptureUnit::~AudioCaptureUnit() {
  // The owner stops a started unit first; a thread left running would outlive its object.
  if (thread_.joinable()) stop();
}

// The start value 19998 makes the first number 20000, and the step of 2 keeps the numbers even.
// When the counter wraps past 4294967294 to 0, it is lifted back to 20000.
uint32_t AudioCaptureUnit::getSeqId() {
  seqId_ += 2;
  if (seqId_ < 20000) seqId_ = 20000;
  return seqId_;
}

int AudioCaptureUnit::encoderType() {
  platform::MutexLock lock(encoderLock_);
  return encoderType_;
}

bool AudioCaptureUnit::isStarted() {
  platform::MutexLock lock(stateLock_);
  return started_;
}

bool AudioCaptureUnit::start() {
  KIVO_RT_LOG('D', "[cap-unit]start()------>");
  platform::MutexLock lock(stateLock_);
  if (started_) return false;
  mutedCount_ = 0;
  // Set before the thread exists, since run() would leave its loop at once if it found the flag
  // false.
  started_ = true;
  thread_ = std::thread([this] { run(); });
  return true;
}

// Must not be called from a packet handler: handlers run on the capture thread, which would then
// join itself. Joining under stateLock_ works because run() never takes that lock.
bool AudioCaptureUnit::stop() {
  KIVO_RT_LOG('D', "[cap-unit]stop()------>");
  platform::MutexLock lock(stateLock_);
  if (!started_) {
    KIVO_RT_LOG('W', "[cap-unit]stop() but not started.");
    return false;
  }
  // Cleared before wakeAll(), so that a reader released from the ring sees the stop and does not
  // encode what it was given.
  started_ = false;
  ring_->wakeAll();
  KIVO_RT_LOG('D', "=== capunit pthread_join starts...");
  if (thread_.joinable()) thread_.join();
  KIVO_RT_LOG('D', "=== capunit pthread_join finish...");
  return true;
}

void AudioCaptureUnit::switchEncoder(int encoderType, int framesPerPacket) {
  KIVO_RT_LOG('I', "[cap-unit]encoder switching codec->%d, frameNum->%d", encoderType, framesPerPacket);
  bool fellBack = false;
  {
    platform::MutexLock lock(encoderLock_);
    framesPerPacket_ = framesPerPacket;
    encoderType_ = encoderType;
    // Checked before the type is used as an index into encoders_.
    if (encoderType < 0 || encoderType > 4) {
      KIVO_RT_LOG('E', "[cap-unit]unknown encoder type:%d", encoderType);
      return;
    }
    encoderType_ = usableEncoderType(encoderType);
    fellBack = encoderType_ != encoderType;
    current_ = &encoders_[encoderType_];
    // Tells a running thread to drop its half-gathered packet, so that no packet mixes frames of
    // two codecs or two packet sizes.
    if (started_) {
      encoderChanged_ = true;
      mutedCount_ = 0;
    }
  }
  if (fellBack) logFallback(encoderType);
}

// The handlers are not owned and must stay alive until they are replaced and no call is under way,
// or until stop() has returned.
void AudioCaptureUnit::setEncodedDataHandlers(IEncodedDataHandler* h4, IEncodedDataExHandler* hEx) {
  handler4_ = h4;
  handlerEx_ = hEx;
}

void AudioCaptureUnit::resetPacket() {
  frameCount_ = silentCount_ = pcmOffset_ = encodedOffset_ = lastEncodedLen_ = 0;
}

// The packet size picks the handler and how many 2-byte pieces are sent: two, one, or all four as
// a single 8-byte block. Other sizes send nothing. A sequence number is used up only when the
// handler is set.
void AudioCaptureUnit::sendKeepAlive(int encoderType, int framesPerPacket) {
  const uint32_t now = kivomobile::MachClock::instance()->tick();
  IEncodedDataExHandler* ex = handlerEx_;
  IEncodedDataHandler* h4 = handler4_;
  if (framesPerPacket == 2) {
    KIVO_RT_LOG('V', "[cap-unit]send a 40 ms empty voice @ %d", int(now));
    if (ex) ex->onEncodedDataEx(encoderType, kSilkSilence, 2, kSilkSilence + 2, 2, getSeqId(), true);
  } else if (framesPerPacket == 1) {
    KIVO_RT_LOG('V', "[cap-unit]send a 20 ms empty voice @ %d", int(now));
    if (ex) ex->onEncodedDataEx(encoderType, kSilkSilence, 2, nullptr, 0, getSeqId(), true);
  } else if (framesPerPacket == 4) {
    KIVO_RT_LOG('V', "[cap-unit]send a 80 ms empty voice @ %d", int(now));
    if (h4) h4->onEncodedData(encoderType, kSilkSilence, 8, getSeqId(), true);
  }
}

void AudioCaptureUnit::run() {
  KIVO_RT_LOG('I', "[cap-unit]capture/encode thread started...");
  requestRealtimePriority("cap-unit", 3);
  init_handles();
  enable_agc(true);
  while (started_) {
    int got = 0;
    ring_->Read(pcm_ + pcmOffset_, kFrameBytes, &got, true);
    if (!started_) break;
    // pcmOffset_ has not moved, so the next read fills the same slot again.
    if (got < kFrameBytes) {
      KIVO_RT_LOG('W', "[cap-unit]read from capture buffer error, need:%d, got:%d", kFrameBytes, got);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    SdkConfig* config = SdkConfig::getInstance();
    // Muted frames are still read, which keeps the ring draining. They land in the free slot at
    // pcmOffset_, so a half-gathered packet survives and is completed by the first frame after
    // unmuting.
    if (config && config->isMuted()) {
      int type, frames;
      {
        platform::MutexLock lock(encoderLock_);
        type = encoderType_;
        frames = framesPerPacket_;
      }
      // The count moves only when the checks before it pass; 51 frames of 20 ms make 1.02 s
      // between keep-alives.
      if (!config->isUseGroupChat() && type >= 2 && type <= 4 && ++mutedCount_ >= 51) {
        mutedCount_ = 0;
        sendKeepAlive(type, frames);
      }
      continue;
    }
    auto* frame = reinterpret_cast<int16_t*>(pcm_ + pcmOffset_);
    noiseSuppress(frame, kFrameBytes);
    bool silent = false;
    voiceActivity(frame, kFrameBytes, &silent);
    if (silent) ++silentCount_;

    bool ready = false, encodedOne = false;
    int type = 0, frames = 0;
    {
      platform::MutexLock lock(encoderLock_);
      // The frame just read is dropped together with the old packet, and resetPacket() also clears
      // the silence it may have counted.
      if (encoderChanged_) {
        encoderChanged_ = false;
        resetPacket();
        KIVO_RT_LOG('W', "[cap-unit]encoder changed->%p, reset buffer.", static_cast<void*>(current_));
        continue;
      }
      int n = current_->Encode(pcm_ + pcmOffset_, kFrameBytes, encoded_ + encodedOffset_);
      if (n < 0 || encodedOffset_ + n > int(sizeof encoded_)) {
        // An encoder that is not ready: the frame is skipped and the packet in progress kept as it was.
        if (silent) --silentCount_;
        continue;
      }
      encodedOne = true;
      lastEncodedLen_ = n;
      ++frameCount_;
      type = encoderType_;
      frames = framesPerPacket_;
      // The offsets stay put on the last frame, so encodedOffset_ marks where that frame begins.
      // Two 38-byte frames end with offset 38 and last length 38; four 15-byte frames end with 45
      // and 15, 60 bytes in all.
      if (frameCount_ >= framesPerPacket_) {
        ready = true;
      } else {
        pcmOffset_ += kFrameBytes;
        encodedOffset_ += n;
      }
    }
    if (ready) {
      // One frame with voice is enough to make the whole packet count as voice.
      const bool packetSilent = silentCount_ == frameCount_;
      const uint32_t seq = getSeqId();
      IEncodedDataExHandler* ex = handlerEx_;
      IEncodedDataHandler* h4 = handler4_;
      if (frames == 2) {
        if (ex) ex->onEncodedDataEx(type, encoded_, encodedOffset_, encoded_ + encodedOffset_, lastEncodedLen_, seq,
                                    packetSilent);
      } else if (frames == 1) {
        if (ex) ex->onEncodedDataEx(type, encoded_, lastEncodedLen_, nullptr, 0, seq, packetSilent);
      } else if (frames == 4) {
        if (h4) h4->onEncodedData(type, encoded_, encodedOffset_ + lastEncodedLen_, seq, packetSilent);
      }
      resetPacket();
    }
    // An encoded frame restarts the wait for the next keep-alive.
    if (encodedOne) mutedCount_ = 0;
  }
  deinit_handles();
  KIVO_RT_LOG('D', "### exiting cap/encode thread loop.");
}

}  // namespace audiosdk
