#include "media/audioengine/AudioNetAdapter.h"

#include <algorithm>

#include "media/audioengine/KivoAudioClient.h"
#include "media/audioengine/SdkConfig.h"
#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"

namespace audiosdk {

using kivomobile::sox::Pack;
using kivomobile::sox::Unpack;

void PResendVoice::writeBody(Pack& p) const { p.push_uint32(uid).push_uint32(seq); }
void PResendVoice::readBody(const Unpack& p) {
  uid = p.pop_uint32();
  seq = p.pop_uint32();
}
void PResendVoiceEx::writeBody(Pack& p) const { p.push_uint32(ownUid).push_uint32(uid).push_uint32(one).push_uint32(seq); }
void PResendVoiceEx::readBody(const Unpack& p) {
  ownUid = p.pop_uint32();
  uid = p.pop_uint32();
  one = p.pop_uint32();
  seq = p.pop_uint32();
}

// ---- SendingCache ----

void SendingCache::reset() {
  platform::MutexLock lock(lock_);
  for (int i = 0; i < kSlots; ++i) {
    seq_[i] = 0;
    isEx_[i] = false;
    lengths_[i] = 0;
  }
  writeIndex_ = 0;
}

int SendingCache::store(Packet& out) {
  const int slot = writeIndex_;
  writeIndex_ = (writeIndex_ + 1) % kSlots;
  const int len = lengths_[slot];
  if (len <= 0) return 0;  // did not fit: nothing to send
  std::copy(buffers_[slot], buffers_[slot] + len, out.begin());
  return len;
}

bool SendingCache::sendPacket(const Packet& packet, int len, IDataSource* ds) {
  return len > 0 && ds && ds->sendVoice(packet.data(), len);
}

bool SendingCache::addVoice(uint32_t seq, const PChatQualityVoice& msg, const char* payload, int len,
                            IDataSource* ds) {
  Packet packet;
  int n = 0;
  {
    platform::MutexLock lock(lock_);
    seq_[writeIndex_] = seq;
    isEx_[writeIndex_] = false;
    lengths_[writeIndex_] = msg.marshalToBuffer(buffers_[writeIndex_], kSlotBytes, payload, len);
    n = store(packet);
  }
  return sendPacket(packet, n, ds);
}

bool SendingCache::addVoiceEx(uint32_t seq, const PChatQualityVoiceEx& msg, const char* f1, int l1,
                              const char* f2, int l2, IDataSource* ds) {
  Packet packet;
  int n = 0;
  {
    platform::MutexLock lock(lock_);
    seq_[writeIndex_] = seq;
    isEx_[writeIndex_] = true;
    lengths_[writeIndex_] = msg.marshalToBuffer(buffers_[writeIndex_], kSlotBytes, f1, l1, f2, l2);
    n = store(packet);
  }
  return sendPacket(packet, n, ds);
}

bool SendingCache::resend(uint32_t seq, IDataSource* ds, bool mark) {
  Packet packet;
  int n = 0;
  {
    platform::MutexLock lock(lock_);
    const int newest = (writeIndex_ + kSlots - 1) % kSlots;
    const uint32_t d = seq_[newest] - seq;
    if (d >= 50) return false;
    const int slot = (newest - int(d >> 1) + kSlots) % kSlots;
    if (seq_[slot] != seq || lengths_[slot] == 0) return false;
    if (isEx_[slot] && mark) PChatQualityVoiceEx::markResent(buffers_[slot], true);
    n = lengths_[slot];
    std::copy(buffers_[slot], buffers_[slot] + n, packet.begin());
  }
  return sendPacket(packet, n, ds);
}

// ---- AudioNetAdapter ----

AudioNetAdapter::AudioNetAdapter(IDataSource* ds, IVoiceDataHandler* voice, ITaskScheduler* scheduler)
    : ds_(ds), scheduler_(scheduler), voice_(voice) {
  peerAliveTask_.setBody([this] { peerAliveTick(); });
}

void AudioNetAdapter::enablePeerAliveCheck() {
  missedTime_.store(0, std::memory_order_relaxed);
  peerAliveTask_.setValid(true);
  if (scheduler_) scheduler_->scheduleTask(&peerAliveTask_);
}

void AudioNetAdapter::onEncodedData(int encoderType, const char* data, int len, uint32_t seq, bool silent) {
  if (!ds_ || !ds_->isReady()) return;
  const uint32_t ts = kivomobile::MachClock::instance()->tick();
  PChatQualityVoice msg;
  composer_.toChatQualityVoiceNoPayload(encoderType, seq, silent, ts, msg);
  cache_.addVoice(seq, msg, data, len, ds_);
  ++sent_;
  ++firstSends_;
  SdkConfig* config = SdkConfig::getInstance();
  if (config && config->isSendDoubleVoice()) {
    cache_.resend(seq, ds_, false);
    ++sent_;
  }
}

void AudioNetAdapter::onEncodedDataEx(int encoderType, const char* f1, int l1, const char* f2, int l2, uint32_t seq,
                                      bool silent) {
  if (!ds_ || !ds_->isReady()) return;
  const uint32_t ts = kivomobile::MachClock::instance()->tick();
  PChatQualityVoiceEx msg;
  composer_.toChatQualityVoiceExNoPayload(encoderType, f2 == nullptr, seq, silent, ts, msg);
  cache_.addVoiceEx(seq, msg, f1, l1, f2, f2 ? l2 : 0, ds_);
  ++sent_;
  ++firstSends_;
  SdkConfig* config = SdkConfig::getInstance();
  if (config && config->isSendDoubleVoice()) {
    cache_.resend(seq, ds_, false);
    ++sent_;
  }
}

void AudioNetAdapter::resendVoiceByReq(uint32_t seq) {
  if (cache_.resend(seq, ds_, true)) {
    KIVO_RT_LOG('V', "resending voice by req:%d", int(seq));
    ++sent_;
    ++resent_;
  }
}

void AudioNetAdapter::getSendStat(int* sent, int* resent, int* firstSends) {
  if (sent) *sent = sent_;
  if (resent) *resent = resent_;
  if (firstSends) *firstSends = firstSends_;
}

void AudioNetAdapter::onFrontEndChanged() {
  sent_ = 0;
  resent_ = 0;
  firstSends_ = 0;
  KIVO_RT_LOG('I', "MS front end changed, reset packet send stat.");
}

void AudioNetAdapter::deliver(VoiceFrame& frame, bool isEx) {
  if (!frame.checkPayload()) return;
  const uint32_t uid = frame.fromUid;
  if (voice_) voice_->onVoiceFrame(frame, isEx);
  ++voiceReceived_;
  notePeerAlive(uid);
}

void AudioNetAdapter::notePeerAlive(uint32_t uid) {
  SdkConfig* config = SdkConfig::getInstance();
  const int threshold = config ? config->getPeerAliveThreshold() : 10;
  if (missedTime_.exchange(0, std::memory_order_relaxed) > threshold) {
    KIVO_RT_LOG('D', "[net-adapter]peer(uid:%u) become alive(again)!", uid);
    if (IMediaEventSender* sender = eventSender_.load()) sender->sendMediaEvent(6);
  }
  if (IPeerResponseListener* listener = peerListener_.load()) listener->onPeerResponse(uid);
}

void AudioNetAdapter::peerAliveTick() {
  SdkConfig* config = SdkConfig::getInstance();
  if (!config || !config->isPeerAliveEnabled()) return;
  const int missed = missedTime_.fetch_add(2, std::memory_order_relaxed) + 2;
  if (missed > config->getPeerAliveThreshold()) {
    KIVO_RT_LOG('E', "[net-adapter]peer not alive!!!");
    if (IMediaEventSender* sender = eventSender_.load()) sender->sendMediaEvent(5);
  }
}

void AudioNetAdapter::onUriData(int uri, const char* data, int len, int /*flag*/) {
  switch (uri) {
    case 0x11702:
    case 1:
    case 0x11802:
    case 2: {
      PChatQualityVoiceEx p;
      if (!parsePacket(p, data, len)) return;
      if (p.fnum != 1 && p.fnum != 2) return;  // not a frame count the voice path knows
      VoiceFrame f(p);
      deliver(f, true);
      break;
    }
    case 0xB302: {
      PChatQualityVoice p;
      if (!parsePacket(p, data, len)) return;
      VoiceFrame f(p);
      deliver(f, false);
      break;
    }
    case 0xB402: {
      PChatQualityVoiceRes p;
      if (!parsePacket(p, data, len)) return;
      VoiceFrame f(p);
      deliver(f, false);
      break;
    }
    case 0x4902: {
      PResendVoice p;
      if (!parsePacket(p, data, len)) return;
      KIVO_RT_LOG('V', "[net-adapter]recv resend request, seq:%d", int(p.seq));
      resendVoiceByReq(p.seq);
      break;
    }
    case 0x5802: {
      PResendVoiceEx p;
      if (!parsePacket(p, data, len)) return;
      KIVO_RT_LOG('V', "[net-adapter]recv resend ex request, seq:%d", int(p.seq));
      resendVoiceByReq(p.seq);
      break;
    }
    case 0xA102: {
      PP2pPing3 p;
      if (!parsePacket(p, data, len)) return;
      notePeerAlive(p.uid);
      break;
    }
    default:
      break;
  }
}

}  // namespace audiosdk
