#pragma once
// The bridge between the voice path and the network. Send side: composes the capture unit's packets,
// keeps the last 25 in the sending cache and sends them (optionally twice). Receive side: turns voice
// packets into checked voice frames for the play unit, answers resend requests from the cache and keeps
// the peer-alive check (event 5 when the peer has been silent too long, 6 when it is heard again).
#include <array>
#include <atomic>
#include <cstdint>

#include "media/audioengine/AudioCaptureUnit.h"
#include "media/audioengine/AudioTypes.h"
#include "media/audioengine/EngineTimers.h"
#include "media/audioengine/MediaMessages.h"
#include "media/audioengine/VoiceFrame.h"
#include "media/audioengine/VoicePackets.h"
#include "platform/core/ThreadAnnotations.h"

namespace audiosdk {

class KivoAudioClient;

// Asks the speaker of a missing frame, through the media server, to send it again.
class PResendVoice final : public BodyMessage {
 public:
  static constexpr uint32_t uri = 0x4902;
  uint32_t messageUri() const override { return uri; }

 protected:
  void writeBody(kivomobile::sox::Pack& p) const override;
  void readBody(const kivomobile::sox::Unpack& p) override;

 public:
  uint32_t uid = 0;
  uint32_t seq = 0;
};

class PResendVoiceEx final : public BodyMessage {
 public:
  static constexpr uint32_t uri = 0x5802;
  uint32_t messageUri() const override { return uri; }

 protected:
  void writeBody(kivomobile::sox::Pack& p) const override;
  void readBody(const kivomobile::sox::Unpack& p) override;

 public:
  uint32_t ownUid = 0;
  uint32_t uid = 0;
  uint32_t one = 1;
  uint32_t seq = 0;
};

class IVoiceDataHandler {
 public:
  virtual void onVoiceFrame(VoiceFrame& frame, bool isEx) = 0;
  virtual ~IVoiceDataHandler() = default;
};

class IPeerResponseListener {
 public:
  virtual void onPeerResponse(uint32_t uid) = 0;
  virtual ~IPeerResponseListener() = default;
};

class IMediaEventSender;

class INetVoiceStat {
 public:
  virtual void getSendStat(int* sent, int* resent, int* firstSends) = 0;
  virtual ~INetVoiceStat() = default;
};

// Written by the capture thread, resent on the network thread's resend requests, reset from the host's
// thread. A packet is copied out under the lock and sent after it is released.
class SendingCache {
 public:
  static constexpr int kSlots = 25;
  static constexpr int kSlotBytes = int(kMaxVoicePacketLength);

  SendingCache() { reset(); }
  bool addVoice(uint32_t seq, const PChatQualityVoice& msg, const char* payload, int len, IDataSource* ds)
      EXCLUDES(lock_);
  bool addVoiceEx(uint32_t seq, const PChatQualityVoiceEx& msg, const char* f1, int l1, const char* f2,
                  int l2, IDataSource* ds) EXCLUDES(lock_);
  bool resend(uint32_t seq, IDataSource* ds, bool mark) EXCLUDES(lock_);
  void reset() EXCLUDES(lock_);

 private:
  using Packet = std::array<char, kSlotBytes>;
  // Moves the write index on and copies the slot just written into out; answers its length (0: nothing).
  int store(Packet& out) REQUIRES(lock_);
  static bool sendPacket(const Packet& packet, int len, IDataSource* ds);

  platform::Mutex lock_;
  uint32_t seq_[kSlots] GUARDED_BY(lock_);
  bool isEx_[kSlots] GUARDED_BY(lock_);
  char buffers_[kSlots][kSlotBytes] GUARDED_BY(lock_);
  int lengths_[kSlots] GUARDED_BY(lock_);
  int writeIndex_ GUARDED_BY(lock_) = 0;
};

class AudioNetAdapter : public IEncodedDataHandler,
                        public IEncodedDataExHandler,
                        public UriDataHandler,
                        public INetVoiceStat,
                        public IFrontEndSvrListener {
 public:
  // The uris the owner registers the adapter for.
  static constexpr int kUris[] = {0xB402, 0x11802, 2, 4, 0x4902, 0xA102, 0xB302, 0x11702, 0x5802, 1};

  AudioNetAdapter(IDataSource* ds, IVoiceDataHandler* voice, ITaskScheduler* scheduler);

  void setUidSid(uint32_t uid, uint32_t sid) { composer_.setUidSid(uid, sid); }
  // Set from the host's thread at each connect, read by the network thread.
  void setPeerResponseListener(IPeerResponseListener* l) { peerListener_.store(l); }
  void setMediaEventSender(IMediaEventSender* s) { eventSender_.store(s); }
  void resetSendingCache() { cache_.reset(); }
  void enablePeerAliveCheck();

  void onEncodedData(int encoderType, const char* data, int len, uint32_t seq, bool silent) override;
  void onEncodedDataEx(int encoderType, const char* f1, int l1, const char* f2, int l2, uint32_t seq,
                       bool silent) override;
  void onUriData(int uri, const char* data, int len, int flag) override;
  void getSendStat(int* sent, int* resent, int* firstSends) override;
  void onFrontEndChanged() override;

  // The peer-alive check's 2 s step (the task's body).
  void peerAliveTick();
  int missedTime() const { return missedTime_.load(std::memory_order_relaxed); }
  // Voice packets handed to the play unit so far.
  int voicePacketsReceived() const { return voiceReceived_; }

 private:
  void resendVoiceByReq(uint32_t seq);
  void notePeerAlive(uint32_t uid);
  void deliver(VoiceFrame& frame, bool isEx);

  IDataSource* ds_;
  ITaskScheduler* scheduler_;
  ProtoComposer composer_;
  SendingCache cache_;
  IVoiceDataHandler* voice_;
  std::atomic<IPeerResponseListener*> peerListener_{nullptr};
  std::atomic<IMediaEventSender*> eventSender_{nullptr};
  // Seconds without a word from the peer: counted by the network thread, cleared from the host's thread too.
  std::atomic<int> missedTime_{0};
  FunctionTimer<2> peerAliveTask_;
  std::atomic<int> sent_{0};
  std::atomic<int> resent_{0};
  std::atomic<int> firstSends_{0};
  std::atomic<int> voiceReceived_{0};
};

}  // namespace audiosdk
