#include "media/link/AudioUpload.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/PooledBuffer.h"
#include "media/base/TaskQueue.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/codec/AudioProcessor.h"
#include "media/link/LinkResult.h"
#include "media/protocol/VoiceText.h"

namespace {
// A voice packet holds about this much audio.
constexpr uint32_t kPacketAudioMs = 40;

// Process-wide: the next voice sequence number (also the packet's frame index), and the count of starts.
std::atomic<uint32_t> g_voiceSequence{2};
std::atomic<uint8_t> g_startCounter{1};

unsigned Hex(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

// Delivers a packet to the owner and releases it afterwards.
void Deliver(MediaLibrary::ObserverAnchor* owner, void* sender, ProtocolBase* packet, bool sendNow) {
  UploadSendRequest request;
  request.appId = 0;
  request.sendNow = sendNow;
  request.socketKind = kUploadSocketUdp;
  request.packet = packet;
  PinAndNotifyObserver(owner, sender, kUploadSendEvent, &request);
}

}  // namespace

AudioUpload::AudioUpload(MediaLibrary::ObserverAnchor* ownerAnchor, uint32_t uid, uint32_t sid)
    : uid_(uid), sid_(sid), ownerAnchor_(ownerAnchor) {}

AudioUpload::~AudioUpload() {
  Stop();
  ClearQueues();
}

uint32_t AudioUpload::PeekVoiceSequence() { return g_voiceSequence.load(); }
uint8_t AudioUpload::PeekStartCounter() { return g_startCounter.load(); }

bool AudioUpload::IsStarted() {
  platform::MutexLock lock(lock_);
  return started_;
}

uint32_t AudioUpload::StepBytes() const {
  return startRecord_.GetBytesOfInterleavedSample() * startRecord_.samplesPerFrame * startRecord_.reserved2;
}

uint32_t AudioUpload::FramesPerPacket() const {
  const uint32_t d = netFormat_.GetFrameDuration();
  // Frames shorter than 10 ms or of 50 ms and more have no whole number of frames per 40 ms: one frame each.
  const uint32_t unit = 10 * (d / 10);
  const uint32_t n = unit ? kPacketAudioMs / unit : 0;
  return n ? n : 1;
}

int32_t AudioUpload::Start(const MediaLibrary::AudioStreamFormat& startRecord) {
  int32_t result = 0;
  const NetCodecFormat* net = nullptr;
  if (processor_ != nullptr) {
    result = kLinkAlreadyStarted;
  } else if ((net = GetNetCodecAudioFormat(startRecord.reserved3)) == nullptr ||
             net->mediaKind != kNetMediaAudio || startRecord.formatCode != MediaLibrary::kFormatCodePCM) {
    result = kLinkFormatMismatch;
  } else {
    MediaLibrary::AudioProcessor* processor = nullptr;
    result = CreateAudioProcessor(startRecord, net->format, 32, &processor);
    const uint32_t step = startRecord.GetBytesOfInterleavedSample() * startRecord.samplesPerFrame *
                          startRecord.reserved2;
    if (result == 0 && step == 0) {
      // A step of no bytes would never fill: refuse the record rather than start an upload that sends nothing.
      ReleaseAudioProcessor(processor);
      result = kLinkFormatMismatch;
    }
    if (result == 0) {
      {
        platform::MutexLock lock(lock_);
        processor_ = processor;
        netFormat_ = net->format;
        startRecord_ = startRecord;
        startStamp_ = 0;
        hasStartStamp_ = false;
        packetsMade_ = 0;
        started_ = true;
      }
      encoderAnchor_ = NewObserverAnchor(&AudioUpload::EncoderHandler);
      encoderAnchor_->SetContext(this);
      encodeTask_ = TaskQueueDispatchConcurrent(&AudioUpload::AudioEncodeTask,
                                                ObserverAnchorTaskContext(encoderAnchor_), kAudioUploadStepMs,
                                                MediaLibrary::kTaskPriorityDefault, kTaskHintThread);
      ++g_startCounter;
    }
  }
  MediaLog(kMediaLogInfo, kUploadLogModule, "audioupload %X start ret %d\n", Hex(this), result);
  return result;
}

void AudioUpload::AudioEncodeTask(uint64_t, void* context) {
  // By serial: a later start's anchor may be made at this one's address once it is freed, and this task must
  // then end rather than encode beside that start's task.
  const ObserverAnchorRef anchor = ObserverAnchorOfTaskContext(context);
  while (PinAndNotifyObserver(anchor, nullptr, -1, nullptr) && IsObserverAnchorAlive(anchor)) {
    PlatSleepMs(kAudioUploadStepMs);
  }
}

bool AudioUpload::EncoderHandler(MediaLibrary::ObserverAnchor* anchor, void*, int32_t, void*) {
  auto* self = static_cast<AudioUpload*>(anchor->GetContext());
  LibAssert(self != nullptr && anchor == self->encoderAnchor_, __FILE__, __func__, "anchor");
  if (self == nullptr) return false;
  return self->EncodeStep(anchor);
}

void AudioUpload::InputAudio(const uint8_t* pcm, uint32_t length) {
  if (pcm == nullptr || length == 0) return;
  platform::MutexLock lock(lock_);
  if (!started_) return;
  const uint32_t step = StepBytes();
  // A flag of its own marks the first input: a first input at tick 0 must not be taken again later.
  if (!hasStartStamp_) {
    startStamp_ = PlatTickCountMs();
    hasStartStamp_ = true;
  }
  if (!input_.empty() && input_.back().filled < step) {
    SampleData& last = input_.back();
    const uint32_t take = std::min(step - last.filled, length);
    std::memcpy(last.buffer + last.filled, pcm, take);
    last.filled += take;
    pcm += take;
    length -= take;
  }
  while (length > 0) {
    SampleData chunk;
    chunk.buffer = static_cast<uint8_t*>(AllocBuffer(step, false));
    if (chunk.buffer == nullptr) return;
    chunk.filled = std::min(step, length);
    std::memcpy(chunk.buffer, pcm, chunk.filled);
    pcm += chunk.filled;
    length -= chunk.filled;
    input_.push_back(chunk);
    ++inputCount_;
  }
}

bool AudioUpload::EncodeStep(MediaLibrary::ObserverAnchor* pinned) {
  SampleData chunk;
  uint32_t startStamp = 0;
  uint32_t step = 0;
  if (!TakeStep(&chunk, &step, &startStamp)) return false;
  int32_t outLength = 0;
  uint8_t* out = Encode(chunk, step, &outLength);
  if (out == nullptr) return false;
  const std::vector<ProtocolVoice*> packets = CutIntoPackets(out, outLength, startStamp);
  FreeBuffer(out);
  KeepForResends(packets);

  // Stop waits for this pin only: from here on nothing of the upload but its address is used, so a Stop (and
  // a deletion after it) on another thread cannot pull anything from under the deliveries.
  MediaLibrary::ObserverAnchor* owner = ownerAnchor_;
  void* sender = this;
  Unpin(pinned, 0);
  if (owner != nullptr) {
    for (ProtocolVoice* packet : packets) Deliver(owner, sender, packet, false);
  }
  for (auto it = packets.rbegin(); it != packets.rend(); ++it) ReleaseProtocol(*it);
  return true;
}

bool AudioUpload::TakeStep(SampleData* chunk, uint32_t* step, uint32_t* startStamp) {
  platform::MutexLock lock(lock_);
  if (!started_ || processor_ == nullptr) return false;
  *step = StepBytes();
  *startStamp = startStamp_;
  if (input_.empty() || input_.front().filled < *step) return false;
  *chunk = input_.front();
  input_.pop_front();
  --inputCount_;
  return true;
}

uint8_t* AudioUpload::Encode(const SampleData& chunk, uint32_t step, int32_t* outLength) {
  // A processor that wants a bigger output says how big.
  int32_t inLength = int32_t(step);
  *outLength = int32_t(step);
  uint8_t* out = static_cast<uint8_t*>(AllocBuffer(step, false));
  int32_t code = processor_->ProcessData(chunk.buffer, &inLength, out, outLength, kAudioProcessorModeConvert);
  if (code == kLinkBufferTooSmall && *outLength > 0) {
    FreeBuffer(out);
    out = static_cast<uint8_t*>(AllocBuffer(uint32_t(*outLength), false));
    inLength = int32_t(step);
    code = processor_->ProcessData(chunk.buffer, &inLength, out, outLength, kAudioProcessorModeConvert);
  }
  FreeBuffer(chunk.buffer);
  if (code != 0 || inLength != int32_t(step) || *outLength <= 0) {
    MediaLog(kMediaLogError, kUploadLogModule, "audioupload %X encoder fails ret %d inlen %d packlen %d\n",
             Hex(this), code, inLength, int32_t(step));
    FreeBuffer(out);
    return nullptr;
  }
  return out;
}

std::vector<ProtocolVoice*> AudioUpload::CutIntoPackets(const uint8_t* out, int32_t outLength,
                                                        uint32_t startStamp) {
  const uint32_t n = FramesPerPacket();
  const uint32_t d = netFormat_.GetFrameDuration();
  std::vector<ProtocolVoice*> packets;
  int32_t position = 0;
  bool cutting = true;
  while (cutting && position < outLength) {
    const void* frames[ProtocolVoice::kMaxFrames];
    uint32_t lengths[ProtocolVoice::kMaxFrames];
    const uint32_t count = NextFrames(out, outLength, n, &position, frames, lengths, &cutting);
    if (count == 0) break;

    uint32_t timestamp = 0;
    uint32_t made = 0;
    uint32_t inputs = 0;
    {
      platform::MutexLock lock(lock_);
      timestamp = startStamp + n * d * packetsMade_;
      made = ++packetsMade_;
      inputs = inputCount_;
    }
    const uint32_t seq = g_voiceSequence.fetch_add(count);
    MediaLog(kMediaLogTrace, kUploadLogModule, "audioupload create voicepacket seq %d sentcnt %d inputcnt %d\n",
             int32_t(seq), int32_t(made), int32_t(inputs));
    ProtocolVoice* packet = NewProtocolVoiceFrames(ProtocolVoice::kFramesUri, uid_, sid_, timestamp, seq,
                                                   netFormat_.reserved3, g_startCounter.load(), seq, 1, count,
                                                   frames, lengths);
    if (packet != nullptr) packets.push_back(packet);
  }
  return packets;
}

uint32_t AudioUpload::NextFrames(const uint8_t* out, int32_t outLength, uint32_t n, int32_t* position,
                                 const void** frames, uint32_t* lengths, bool* cutting) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < n && i < ProtocolVoice::kMaxFrames && *position < outLength; ++i) {
    const int32_t available = outLength - *position;
    int32_t length = available;
    const int32_t answer = processor_->GetDataFrameLength(int32_t(netFormat_.formatCode), out + *position, &length);
    if (answer == kLinkCannotTell && netFormat_.bytesPerFrame >= 1) {
      length = int32_t(netFormat_.bytesPerFrame);
    } else if (answer != 0) {
      MediaLog(kMediaLogTrace, kUploadLogModule, "audioupload parser encode data length failed, result: %d",
               answer);
      *cutting = false;
      break;
    }
    // A frame running past the encoded bytes is not a frame: the rest of the output is dropped.
    if (length <= 0 || length > available) {
      *cutting = false;
      break;
    }
    frames[count] = out + *position;
    lengths[count] = uint32_t(length);
    ++count;
    *position += length;
  }
  return count;
}

void AudioUpload::KeepForResends(const std::vector<ProtocolVoice*>& packets) {
  platform::MutexLock lock(lock_);
  while (!cache_.empty() && cacheCount_ + packets.size() > kAudioUploadCacheLimit) {
    ReleaseProtocol(cache_.front());
    cache_.pop_front();
    --cacheCount_;
  }
  for (ProtocolVoice* packet : packets) {
    auto* clone = static_cast<ProtocolVoice*>(packet->Clone());
    if (clone == nullptr) continue;
    cache_.push_back(clone);
    ++cacheCount_;
  }
  // More new packets than the cache takes: only the newest stay.
  while (cacheCount_ > kAudioUploadCacheLimit) {
    ReleaseProtocol(cache_.front());
    cache_.pop_front();
    --cacheCount_;
  }
}

void AudioUpload::HandleResend(ProtocolBase* message) {
  if (message == nullptr || ownerAnchor_ == nullptr || !IsStarted()) return;
  const uint32_t uri = message->GetUri();
  uint32_t from = 0, to = 0;
  if (uri == ProtocolResendVoice::kUri) {
    from = static_cast<ProtocolResendVoice*>(message)->Seq();
    to = from + 1;
  } else if (uri == ProtocolResendVoice::kUri2) {
    auto* run = static_cast<ProtocolResendVoice*>(message);
    from = run->Seq();
    to = from + run->Num();
  }
  MediaLog(kMediaLogDebug, kUploadLogModule, "audioupload %X handleresend seq %d to %d uri %d\n", Hex(this),
           int32_t(from), int32_t(to), int32_t(uri >> 8));
  from &= ~1u;

  std::vector<ProtocolBase*> clones;
  {
    platform::MutexLock lock(lock_);
    if (started_ && !cache_.empty()) {
      const uint32_t oldest = cache_.front()->Sequence();
      const uint32_t newest = cache_.back()->Sequence();
      auto cursor = cache_.begin();
      // Numbers below the oldest or above the newest cached packet are skipped; starting at the first one
      // that can be cached and stopping past the newest keeps a hostile run of four billion numbers cheap.
      uint64_t s = from;
      if (s < oldest) s = oldest + ((oldest - from) & 1u);
      for (; s < to && s <= newest; s += 2) {
        while (cursor != cache_.end() && (*cursor)->Sequence() != s) ++cursor;
        if (cursor == cache_.end()) break;
        if (ProtocolBase* clone = (*cursor)->Clone()) clones.push_back(clone);
      }
    }
  }
  for (ProtocolBase* clone : clones) {
    const uint32_t seq = static_cast<ProtocolVoice*>(clone)->Sequence();
    Deliver(ownerAnchor_, this, clone, true);
    MediaLog(kMediaLogDebug, kUploadLogModule, "audioupload resendvoice seq %d\n", int32_t(seq));
    ReleaseProtocol(clone);
  }
}

void AudioUpload::Stop() {
  MediaLog(kMediaLogInfo, kUploadLogModule, "audioupload %X stop\n", Hex(this));
  {
    platform::MutexLock lock(lock_);
    started_ = false;
  }
  // Waits until no encoder step holds the anchor: none is between taking a chunk and updating the cache.
  DeleteObserverAnchor(&encoderAnchor_);
  // The task sees the dead anchor at its next turn; waiting for it means no task of this upload outlives the
  // stop and touches the parked anchor after it may have been freed.
  if (encodeTask_ != 0) {
    TaskQueueCancel(encodeTask_, true);
    encodeTask_ = 0;
  }
  if (processor_ != nullptr) {
    ReleaseAudioProcessor(processor_);
    processor_ = nullptr;
    ClearQueues();
  }
}

void AudioUpload::ClearQueues() {
  platform::MutexLock lock(lock_);
  for (ProtocolVoice* packet : cache_) ReleaseProtocol(packet);
  cache_.clear();
  cacheCount_ = 0;
  for (SampleData& chunk : input_) FreeBuffer(chunk.buffer);
  input_.clear();
  inputCount_ = 0;
}

uint32_t AudioUpload::CachedPacketCount() {
  platform::MutexLock lock(lock_);
  return cacheCount_;
}

uint32_t AudioUpload::QueuedInputCount() {
  platform::MutexLock lock(lock_);
  return inputCount_;
}
