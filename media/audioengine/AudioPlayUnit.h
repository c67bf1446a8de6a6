#pragma once
// The receive half of the call audio: a fixed table of per-speaker players, a decode/mix thread that
// polls them, mixes their blocks into one 640-byte block every 20 ms and queues it in the play ring, the
// render callback the audio unit pulls that ring with, the resend requests of the players, the set of
// speaking uids for the client, and the play statistics.
#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "media/audioengine/AudioChunk.h"
#include "media/audioengine/AudioNetAdapter.h"
#include "media/audioengine/AudioPlayer.h"
#include "media/audioengine/AudioRingBuffer.h"
#include "media/runtime/Mutex.h"
#include "platform/audio/AudioTypes.h"
#include "platform/core/ThreadAnnotations.h"

namespace audiosdk {

class AudioUnitWrapper;

class IOnPlayerChange {
 public:
  virtual void onPlayerChange(const uint32_t* uids, int count) = 0;
  virtual ~IOnPlayerChange() = default;
};

class IPlayUnit {
 public:
  virtual void init(IDataSource* sender, IConnectionStatusRender* render, AudioUnitWrapper* wrapper) = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void setJitterConfig(int initMs, int capacityMs) = 0;
  virtual void setSpeakingThresholds(int stopMs, int startMs) = 0;
  virtual void setVolume(int level) = 0;
  virtual ~IPlayUnit() = default;
};

// One entry of the per-speaker figures: uid, lost and played since the last read.
struct AudioPlayerStatsItem {
  int32_t uid = 0;
  int32_t lost = 0;
  int32_t played = 0;
};

class IPlayStat {
 public:
  virtual void getSpeakerStats(AudioPlayerStatsItem* entries, int max, int* count) = 0;
  virtual int getActivePlayerCount() = 0;
  virtual int getLastCodecType() = 0;
  virtual void getVoiceStat(VoiceStat& stat) = 0;
  virtual ~IPlayStat() = default;
};

class AudioPlayUnit : public IPlayUnit, public IVoiceDataHandler, public IPlayStat {
 public:
  static constexpr int kChunk = 640;

  AudioPlayUnit();
  ~AudioPlayUnit() override;

  void init(IDataSource* sender, IConnectionStatusRender* render, AudioUnitWrapper* wrapper) override;
  void start() override;
  void stop() override;
  void pause() override { paused_ = true; }
  void resume() override { paused_ = false; }
  void setJitterConfig(int initMs, int capacityMs) override {
    initDelay_ = initMs;
    capacity_ = capacityMs;
  }
  void setSpeakingThresholds(int stopMs, int startMs) override {
    speakingStop_ = stopMs;
    speakingStart_ = startMs;
  }
  void setVolume(int level) override;

  void onVoiceFrame(VoiceFrame& frame, bool isEx) override;

  void getSpeakerStats(AudioPlayerStatsItem* entries, int max, int* count) override;
  int getActivePlayerCount() override;
  int getLastCodecType() override { return lastCodecType_; }
  void getVoiceStat(VoiceStat& stat) override;

  void setUid(uint32_t uid) { uid_ = uid; }
  void setPlayerChangeListener(IOnPlayerChange* l) { listener_ = l; }
  // The broken-voice figures: counted on the network thread, finished and read on the host's thread.
  int getVoiceBrokenCount() const EXCLUDES(brokenMutex_);
  int getVoiceBrokenTime() const EXCLUDES(brokenMutex_);
  void finishVoiceBrokenStat() EXCLUDES(brokenMutex_);
  bool hasMixThread() const { return mixThread_.joinable(); }

  // The audio unit's render callback; the context is the play unit.
  static platform::audio::OSStatus sAuPlayCallback(void* context, uint32_t* flags,
                                                   const platform::audio::AudioTimeStamp* ts, uint32_t bus,
                                                   uint32_t frames, platform::audio::AudioBufferList* data);
  CAudioRingBuffer& playBuffer() { return playBuffer_; }
  // One decode/mix cycle's output without the thread (the cycle body of runLoop).
  void mixOnce(char* out);

 private:
  class PacketMissHandler : public IReqMissingPacket {
   public:
    explicit PacketMissHandler(AudioPlayUnit* u) : unit(u) {}
    void reqMissingPacket(int seq, uint32_t uid) override;
    AudioPlayUnit* unit;
  };
  class PacketExMissHandler : public IReqMissingPacket {
   public:
    explicit PacketExMissHandler(AudioPlayUnit* u) : unit(u) {}
    void reqMissingPacket(int seq, uint32_t uid) override;
    AudioPlayUnit* unit;
  };
  class SpeakerChangeHandler : public IStateChange {
   public:
    explicit SpeakerChangeHandler(AudioPlayUnit* u) : unit(u) {}
    void onStateChange(uint32_t uid, int state) override;
    AudioPlayUnit* unit;
  };

  void startMixThread();
  void runLoop();
  // Counts the gap before a frame that arrives at now when it is long enough to be heard as broken voice.
  void noteVoiceGap(uint32_t now) REQUIRES(brokenMutex_);

  IDataSource* sender_ = nullptr;
  IConnectionStatusRender* render_ = nullptr;
  IOnPlayerChange* listener_ = nullptr;
  std::atomic<uint32_t> uid_{0};
  std::atomic<bool> started_{false};
  std::atomic<bool> paused_{false};
  std::thread mixThread_;
  std::atomic<bool> mixPlaying_{false};
  std::atomic<int> initDelay_{120};
  std::atomic<int> capacity_{3000};
  std::atomic<int> speakingStop_{1000};
  std::atomic<int> speakingStart_{200};
  std::atomic<int> volume_{0};
  PacketMissHandler packetMiss_{this};
  PacketExMissHandler packetExMiss_{this};
  // The player slots: filled on the network thread, polled by the mix thread, read by the statistics.
  platform::Mutex slotsMutex_ ACQUIRED_BEFORE(speakersMutex_);
  std::vector<AudioPlayer*> players_ GUARDED_BY(slotsMutex_);
  int maxPlayers_ GUARDED_BY(slotsMutex_) = 0;
  // Recursive: the host's player-change callback runs under it and may stop the unit.
  kivomobile::Mutex speakersMutex_;
  std::vector<uint32_t> speakerList_ GUARDED_BY(speakersMutex_);
  std::set<int32_t> speaking_ GUARDED_BY(speakersMutex_);
  SpeakerChangeHandler speakerChange_{this};
  AudioUnitWrapper* wrapper_ = nullptr;
  std::atomic<int> lastCodecType_{0};
  mutable platform::Mutex brokenMutex_;
  uint32_t lastFrameTime_ GUARDED_BY(brokenMutex_) = 0;
  bool countBroken_ GUARDED_BY(brokenMutex_) = true;
  int voiceBrokenCount_ GUARDED_BY(brokenMutex_) = 0;
  int voiceBrokenTime_ GUARDED_BY(brokenMutex_) = 0;
  CAudioRingBuffer playBuffer_{1400, 1};
  std::atomic<int> noDataCount_{0};
  // The mixing state of the decode/mix cycle.
  AudioMixer mixer_;
  std::vector<CAudioChunk> chunks_;
  CAudioChunk mixOut_;
};

}  // namespace audiosdk
