#pragma once
// The process-wide collector of receive-side play-quality statistics: one record per (application id,
// stream id), fed by the caches, the packet parser, the stream processor and the peer distribution, read and
// reset by the session's periodic quality report. Records are shared: a record that one thread removes stays
// alive for another thread that still holds it, and the collector itself stays alive for its holders after
// Release.
#include <cstdint>
#include <map>
#include <memory>

#include "platform/core/ThreadAnnotations.h"

// Wrap-aware order of u32 sequence numbers and times: b+1 .. b+0x7FFFFFFE are bigger than b.
bool isBiggerUint32(uint32_t a, uint32_t b);

inline constexpr uint8_t kPlayMediaVideo = 0;
inline constexpr uint8_t kPlayMediaAudio = 1;
inline constexpr uint32_t kMaxPendingPackets = 1000;
// Decode ticks waiting for time synchronisation are kept for at most this many frames.
inline constexpr uint32_t kMaxDecodeTimes = 1000;

// Running average of u32 values; the sum is kept wide so a long interval cannot wrap it.
struct AverageCalculator {
  uint64_t sum = 0;
  uint32_t count = 0;
  void add(uint32_t value);
  uint32_t get() const;
  void reset() { sum = 0, count = 0; }
};

struct PlayLoss {
  uint32_t playCount = 0;
  uint32_t lossCount = 0;
  void reset() { playCount = lossCount = 0; }
};

class PlayStatics {
 public:
  PlayStatics() = default;
  ~PlayStatics();
  PlayStatics(const PlayStatics&) = delete;
  PlayStatics& operator=(const PlayStatics&) = delete;

  void SetRecvStreamIdTime(uint32_t ms);
  void SetPublisherUid(uint32_t uid);
  void SetWatchState(uint32_t state);
  uint32_t GetWatchState();

  // Counters saturate at 0xFFFFFFFF instead of wrapping.
  void AddPlayCount(uint8_t media);
  void AddLossCount(uint8_t media, uint32_t n);
  uint32_t GetPlayCount(uint8_t media);
  uint32_t GetLossCount(uint8_t media);
  void AddJitterChange(uint8_t media);
  uint32_t GetJitterChange(uint8_t media);
  void AddLateCount();
  uint32_t GetLateCount();
  void AddResendCount();
  uint32_t GetResendCount();

  void AddPlayDelay(uint32_t ms);
  uint32_t GetPlayDelay();
  void AddTotalDelay(uint32_t ms);
  uint32_t GetTotalDelay();
  // Records the decode tick of a frame; when kMaxDecodeTimes are held the oldest tick (wrap-aware) goes.
  void AddDecodeTime(uint32_t timestamp, uint32_t ms);
  void TakeDecodeTimes(std::map<uint32_t, uint32_t>* out);
  uint32_t DecodeTimeCount();

  void OnVideoFrameWatched(uint32_t frameIndex, uint32_t ms);
  uint32_t GetWatchDelay();
  void SetWatchDelay(uint32_t ms);
  void AddSyncDelta(uint32_t ms);
  uint32_t GetSyncDelta();
  void UpdateTotalRtt(uint64_t key, uint32_t ms);
  uint32_t GetTotalRtt();
  void AddPendingPacket(uint32_t sequence, uint32_t ms);
  void RemovePendingPacket(uint32_t sequence, uint32_t ms);
  uint32_t GetPendDelay();
  uint32_t PendingPacketCount();

  // The first decoding skip of a stream only clears this mark; answers whether it was set.
  bool TakeSkipPending();

  // End of a report interval: counts and averages zeroed; identity, watch state, pending packets and
  // decode ticks kept.
  void Reset();

 private:
  // Plain: nothing under it calls out but the log.
  platform::Mutex lock;
  PlayLoss playLoss[2] GUARDED_BY(lock);
  uint32_t jitterChange[2] GUARDED_BY(lock) = {0, 0};
  std::map<uint64_t, uint32_t> rttByKey GUARDED_BY(lock);
  uint32_t recvStreamIdTime GUARDED_BY(lock) = 0;
  uint32_t watchState GUARDED_BY(lock) = 0;
  uint32_t watchDelay GUARDED_BY(lock) = 0;
  uint32_t lateCount GUARDED_BY(lock) = 0;
  AverageCalculator playDelay GUARDED_BY(lock);
  AverageCalculator totalDelay GUARDED_BY(lock);
  std::map<uint32_t, uint32_t> pendingPackets GUARDED_BY(lock);
  AverageCalculator pendDelay GUARDED_BY(lock);
  uint32_t resendCount GUARDED_BY(lock) = 0;
  std::map<uint32_t, uint32_t> decodeTimes GUARDED_BY(lock);
  uint32_t newestDecodeTimestamp GUARDED_BY(lock) = 0;
  uint32_t publisherUid GUARDED_BY(lock) = 0;
  AverageCalculator syncDelta GUARDED_BY(lock);
  bool skipPending GUARDED_BY(lock) = true;
};

using PlayStaticsRef = std::shared_ptr<PlayStatics>;

class QualityStatisticsMgr {
 public:
  // The collector, created on first use (safe against concurrent first calls).
  static std::shared_ptr<QualityStatisticsMgr> Instance();
  // Drops the process's collector and its records; holders keep what they hold alive until they let go.
  static void Release();
  // Shortcut for the feeders: the record of the pair in the current collector, or null (no collector is
  // created for a lookup).
  static PlayStaticsRef Find(uint32_t appId, uint64_t streamId);

  QualityStatisticsMgr();
  ~QualityStatisticsMgr();

  // Stores the record under the pair; a record already stored there is replaced (its holders keep it).
  void AddPlayStatics(uint32_t appId, uint64_t streamId, PlayStaticsRef record);
  bool HasPlayStatics(uint32_t appId, uint64_t streamId);
  PlayStaticsRef FindPlayStatics(uint32_t appId, uint64_t streamId);
  void RemovePlayStatics(uint32_t appId, uint64_t streamId);
  void GetAppPlayStatics(uint32_t appId, std::map<uint64_t, PlayStaticsRef>* out);

 private:
  // Plain: what it calls under it (a record's reset, the log) takes only the record's own lock.
  platform::Mutex lock;
  std::map<uint32_t, std::map<uint64_t, PlayStaticsRef>> playStatics GUARDED_BY(lock);
};
