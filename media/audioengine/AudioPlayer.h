#pragma once
// One speaker's play-out: its jitter buffer and decoder turn the speaker's voice frames into 20 ms blocks
// of 16 kHz PCM for the play unit's mixer, concealing lost packets, dropping silence while several speakers
// are mixed, following whether the speaker talks, asking for missing frames and counting for statistics.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "media/audioengine/AudioCodecAdapters.h"
#include "media/audioengine/JitterBuffer.h"
#include "media/runtime/IntAverage.h"
#include "platform/core/ThreadAnnotations.h"

namespace audiosdk {

class IReqMissingPacket {
 public:
  virtual void reqMissingPacket(int seq, uint32_t uid) = 0;
  virtual ~IReqMissingPacket() = default;
};

// States: 0 player gone, 1 stopped speaking, 2 started speaking.
class IStateChange {
 public:
  virtual void onStateChange(uint32_t uid, int state) = 0;
  virtual ~IStateChange() = default;
};

struct VoiceStat {
  int32_t linkRecvTotal = 0;
  int32_t linkRecvDup = 0;
  int32_t linkRecvNormal = 0;
  int32_t played = 0;
  int32_t lost = 0;
  int32_t discarded = 0;
  int32_t silenceDiscarded = 0;
  int32_t playLossDist[7] = {};
  int32_t linkLossDist[7] = {};
  int32_t jitterLength = 0;
  void reset() { *this = VoiceStat(); }
  void dump() const;
};

// The process-wide play start time (ms of the engine clock), set when a player is set up.
uint32_t playStartTime();
void resetPlayStartTime();

class AudioPlayer {
 public:
  static constexpr int kBlock = 640;

  explicit AudioPlayer(uint32_t uid);

  bool setup(int codecType, int initDelayMs, int capacityMs, int stopMs, int startMs, int framesPerPacket);
  void setRequestHandler(IReqMissingPacket* h) { requestHandler_ = h; }
  void setStateListener(IStateChange* l) { stateListener_ = l; }
  void setConnectionStatusRender(IConnectionStatusRender* r) {
    if (jitter_) jitter_->setConnectionStatusRender(r);
  }
  void setVolume(int level);

  void putFrame(VoiceFrame& frame);
  int poll(const char** out, bool severalSpeakers);
  void consume(int n);

  void addRef();
  void release();

  uint32_t uid() const { return uid_; }
  int codecType() const { return codecType_; }
  uint32_t lastReceiveTime() const { return lastReceiveTime_; }
  uint32_t lastVoiceTime() const { return lastVoiceTime_; }
  int takePlayedCount() { return playedSinceRead_.exchange(0); }
  int takeLostCount() { return lostSinceRead_.exchange(0); }
  void fillVoiceStat(VoiceStat& s);
  bool isSpeaking() const { return speaking_; }

 private:
  class MissingPacketHandler : public IMissingPacketHandler {
   public:
    explicit MissingPacketHandler(AudioPlayer* p) : player(p) {}
    void onMissingPacket(int seq) override;
    AudioPlayer* player;
    // The request is sent after it is released.
    platform::Mutex mutex;
    std::map<int32_t, int32_t> counts GUARDED_BY(mutex);
  };

  ~AudioPlayer();
  int nextFrameLength() const;
  void decodeNextFrame();
  void writeEmptyData();
  void recoverNextFrame();
  void updateSpeaking(bool silent);

  int codecType_ = 0;
  platform::Mutex refMutex_;
  uint32_t uid_;
  int refCount_ GUARDED_BY(refMutex_) = 1;
  bool hasPlayed_ = false;
  std::unique_ptr<CAudioDecoder> decoder_;
  char buffer_[2560] = {};
  int readPos_ = 0;
  int dataLength_ = 0;
  std::unique_ptr<IJitterBuffer> jitter_;
  int initDelay_ = 120;
  int capacity_ = 3000;
  int framesPerPacket_ = 1;
  std::atomic<uint32_t> lastReceiveTime_;
  std::atomic<uint32_t> lastVoiceTime_;
  std::string packet_;
  bool frameSilent_ = false;
  bool severalSpeakers_ = false;
  size_t startPos_ = 0;
  int remainRecoverCount_ = 0;
  int decodeState_ = 0;  // 0 needs a packet, 1 decoding, 2 concealing
  int concealedInRow_ = 0;
  int maxConcealedInRow_ = 5;
  IReqMissingPacket* requestHandler_ = nullptr;
  MissingPacketHandler missing_{this};
  int stopFrames_ = 0;
  int startFrames_ = 0;
  int voicedRun_ = 0;
  int silentRun_ = 0;
  bool speaking_ = false;
  IStateChange* stateListener_ = nullptr;
  std::atomic<int> playedSinceRead_{0};
  std::atomic<int> lostSinceRead_{0};
  std::atomic<int> discardedTotal_{0};
  int pollCount_ = 0;
  IntAverage jitterLength_{25};
};

}  // namespace audiosdk
