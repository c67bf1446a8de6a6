/*
 * Collects playback quality figures per stream and hands them out through a process-wide
 * collector. A feeder gets a shared reference from Find and then calls the record with no
 * collector lock held. One mutex guards the global collector pointer, one the collector's map, and
 * one sits in each record. The collector calls a record's Reset while holding its map lock, so a
 * record must not call back into the collector under its own lock.
 */
#include "media/cache/PlayStatistics.h"

#include <mutex>

#include "media/base/MediaLog.h"
#include "media/cache/StreamCacheHelpers.h"
#include "platform/core/ThreadAnnotations.h"

namespace {

constexpr int32_t kStatsLogModule = 100;

platform::Mutex g_instanceMutex;
std::shared_ptr<QualityStatisticsMgr> g_instance GUARDED_BY(g_instanceMutex);

using Hold = platform::MutexLock;

}  // namespace

// The subtraction wraps, so 1 against 0xFFFFFFFF gives 2 and counts as bigger. Values 0x7FFFFFFF
// or 0x80000000 apart are not bigger in either direction.
bool isBiggerUint32(uint32_t a, uint32_t b) { return a != b && static_cast<uint32_t>(a - b) < 0x7FFFFFFFu; }

void AverageCalculator::add(uint32_t value) {
  if (count == UINT32_MAX) return;  // the average is settled long before; never wrap the count
  sum += value;
  ++count;
}

// The division truncates: 10 and 21 average to 15. No samples give 0, which a reader cannot tell
// from a true mean of 0.
uint32_t AverageCalculator::get() const { return count == 0 ? 0 : static_cast<uint32_t>(sum / count); }

PlayStatics::~PlayStatics() {
  Reset();
  pendingPackets.clear();
  decodeTimes.clear();
}

void PlayStatics::SetRecvStreamIdTime(uint32_t ms) { Hold h(lock); recvStreamIdTime = ms; }
void PlayStatics::SetPublisherUid(uint32_t uid) { Hold h(lock); publisherUid = uid; }
void PlayStatics::SetWatchState(uint32_t state) { Hold h(lock); watchState = state; }
uint32_t PlayStatics::GetWatchState() { Hold h(lock); return watchState; }

void PlayStatics::AddPlayCount(uint8_t media) {
  Hold h(lock);
  if (media < 2) SaturatingAdd(playLoss[media].playCount, 1);
}
void PlayStatics::AddLossCount(uint8_t media, uint32_t n) {
  Hold h(lock);
  if (media >= 2) return;
  // A lost unit counts as a played one too, so one play and three losses give a play count of 4
  // and a loss count of 3.
  SaturatingAdd(playLoss[media].playCount, n);
  SaturatingAdd(playLoss[media].lossCount, n);
}
uint32_t PlayStatics::GetPlayCount(uint8_t media) { Hold h(lock); return media < 2 ? playLoss[media].playCount : 0; }
uint32_t PlayStatics::GetLossCount(uint8_t media) { Hold h(lock); return media < 2 ? playLoss[media].lossCount : 0; }
void PlayStatics::AddJitterChange(uint8_t media) {
  Hold h(lock);
  if (media < 2) SaturatingAdd(jitterChange[media], 1);
}
uint32_t PlayStatics::GetJitterChange(uint8_t media) { Hold h(lock); return media < 2 ? jitterChange[media] : 0; }
void PlayStatics::AddLateCount() { Hold h(lock); SaturatingAdd(lateCount, 1); }
uint32_t PlayStatics::GetLateCount() { Hold h(lock); return lateCount; }
void PlayStatics::AddResendCount() { Hold h(lock); SaturatingAdd(resendCount, 1); }
uint32_t PlayStatics::GetResendCount() { Hold h(lock); return resendCount; }

void PlayStatics::AddPlayDelay(uint32_t ms) { Hold h(lock); playDelay.add(ms); }
uint32_t PlayStatics::GetPlayDelay() { Hold h(lock); return playDelay.get(); }
void PlayStatics::AddTotalDelay(uint32_t ms) { Hold h(lock); totalDelay.add(ms); }
uint32_t PlayStatics::GetTotalDelay() { Hold h(lock); return totalDelay.get(); }

void PlayStatics::AddDecodeTime(uint32_t timestamp, uint32_t ms) {
  Hold h(lock);
  decodeTimes[timestamp] = ms;
  // A single entry sets the reference even if its time stamp is not bigger, because
  // TakeDecodeTimes empties the map but leaves the old newest value behind.
  if (decodeTimes.empty() || isBiggerUint32(timestamp, newestDecodeTimestamp) || decodeTimes.size() == 1) {
    newestDecodeTimestamp = timestamp;
  }
  while (decodeTimes.size() > kMaxDecodeTimes) {
    // The oldest time stamp is the one furthest behind the newest, in wrap-aware order.
    auto oldest = decodeTimes.begin();
    uint32_t oldestAge = 0;
    for (auto it = decodeTimes.begin(); it != decodeTimes.end(); ++it) {
      // The difference wraps: with the newest at 0x10, an entry at 0xFFFFFFF0 has age 0x20. The
      // newest entry has age 0 and is not chosen while an older one is there.
      uint32_t age = newestDecodeTimestamp - it->first;
      if (age > oldestAge) oldestAge = age, oldest = it;
    }
    decodeTimes.erase(oldest);
  }
}
void PlayStatics::TakeDecodeTimes(std::map<uint32_t, uint32_t>* out) {
  Hold h(lock);
  out->clear();
  out->swap(decodeTimes);
}
uint32_t PlayStatics::DecodeTimeCount() { Hold h(lock); return static_cast<uint32_t>(decodeTimes.size()); }

void PlayStatics::OnVideoFrameWatched(uint32_t frameIndex, uint32_t ms) {
  Hold h(lock);
  // The first frame seen in state 0 is measured and moves the state to 1, so later frames leave
  // the delay alone until the state is set back to 0.
  if (watchState != 0) return;
  uint32_t delta = ms - recvStreamIdTime;
  MediaLog(kMediaLogInfo, kStatsLogModule, "%u WatchTime %u, RecvStreamIDTime %u, deltatime %u, fid %u",
           publisherUid, ms, recvStreamIdTime, delta, frameIndex);
  watchDelay = delta;
  watchState = 1;
}
uint32_t PlayStatics::GetWatchDelay() { Hold h(lock); return watchDelay; }
void PlayStatics::SetWatchDelay(uint32_t ms) { Hold h(lock); watchDelay = ms; }
void PlayStatics::AddSyncDelta(uint32_t ms) { Hold h(lock); syncDelta.add(ms); }
uint32_t PlayStatics::GetSyncDelta() { Hold h(lock); return syncDelta.get(); }

// Keeps the smallest value per key in wrap-aware order: 100, 80 and 120 leave 80.
void PlayStatics::UpdateTotalRtt(uint64_t key, uint32_t ms) {
  Hold h(lock);
  auto it = rttByKey.find(key);
  if (it == rttByKey.end()) {
    rttByKey[key] = ms;
  } else if (isBiggerUint32(it->second, ms)) {
    it->second = ms;
  }
}
uint32_t PlayStatics::GetTotalRtt() {
  Hold h(lock);
  if (rttByKey.empty()) return 0;
  uint32_t sum = 0;
  for (const auto& [key, value] : rttByKey) sum += value;
  return sum / static_cast<uint32_t>(rttByKey.size());
}

void PlayStatics::AddPendingPacket(uint32_t sequence, uint32_t ms) {
  Hold h(lock);
  // emplace leaves a stored sequence alone, so a duplicate keeps its first time. Past the cap the
  // lowest number goes, which can be the packet just added.
  pendingPackets.emplace(sequence, ms);
  if (pendingPackets.size() > kMaxPendingPackets) pendingPackets.erase(pendingPackets.begin());
}
void PlayStatics::RemovePendingPacket(uint32_t sequence, uint32_t ms) {
  Hold h(lock);
  auto it = pendingPackets.find(sequence);
  if (it == pendingPackets.end()) return;
  pendDelay.add(ms - it->second);
  pendingPackets.erase(it);
}
uint32_t PlayStatics::GetPendDelay() { Hold h(lock); return pendDelay.get(); }
uint32_t PlayStatics::PendingPacketCount() { Hold h(lock); return static_cast<uint32_t>(pendingPackets.size()); }

bool PlayStatics::TakeSkipPending() {
  Hold h(lock);
  // The mark starts as true and Reset does not bring it back, so one call per record answers true.
  bool was = skipPending;
  skipPending = false;
  return was;
}

void PlayStatics::Reset() {
  Hold h(lock);
  playLoss[0].reset();
  playLoss[1].reset();
  jitterChange[0] = jitterChange[1] = 0;
  lateCount = 0;
  watchDelay = 0;
  resendCount = 0;
  playDelay.reset();
  totalDelay.reset();
  pendDelay.reset();
  syncDelta.reset();
  rttByKey.clear();
}

std::shared_ptr<QualityStatisticsMgr> QualityStatisticsMgr::Instance() {
  platform::MutexLock guard(g_instanceMutex);
  if (!g_instance) g_instance = std::make_shared<QualityStatisticsMgr>();
  return g_instance;
}

void QualityStatisticsMgr::Release() {
  // Declared outside the locked block, so that if this is the last reference the collector's
  // destructor, which logs and takes other locks, runs after the global mutex is released.
  std::shared_ptr<QualityStatisticsMgr> old;
  {
    platform::MutexLock guard(g_instanceMutex);
    old.swap(g_instance);
  }
}

PlayStaticsRef QualityStatisticsMgr::Find(uint32_t appId, uint64_t streamId) {
  std::shared_ptr<QualityStatisticsMgr> mgr;
  {
    platform::MutexLock guard(g_instanceMutex);
    // The copied reference keeps the collector alive for the lookup even if Release runs in
    // between.
    mgr = g_instance;
  }
  return mgr ? mgr->FindPlayStatics(appId, streamId) : nullptr;
}

QualityStatisticsMgr::QualityStatisticsMgr() {
  MediaLog(kMediaLogInfo, kStatsLogModule, "create QualityStatisticsMgr");
}

QualityStatisticsMgr::~QualityStatisticsMgr() {
  {
    Hold h(lock);
    for (auto& [appId, streams] : playStatics) {
      for (auto& [streamId, record] : streams) {
        MediaLog(kMediaLogInfo, kStatsLogModule, "remove all appid play statics appid %u, stream %llu", appId,
                 static_cast<unsigned long long>(streamId));
        record->Reset();
      }
    }
    playStatics.clear();
  }
  MediaLog(kMediaLogInfo, kStatsLogModule, "delete QualityStatisticsMgr");
}

// The record must not be null, since removal and the collector's destructor call Reset through it.
void QualityStatisticsMgr::AddPlayStatics(uint32_t appId, uint64_t streamId, PlayStaticsRef record) {
  Hold h(lock);
  playStatics[appId][streamId] = std::move(record);
  MediaLog(kMediaLogInfo, kStatsLogModule, "add play statics appid %u, stream %llu", appId,
           static_cast<unsigned long long>(streamId));
}

bool QualityStatisticsMgr::HasPlayStatics(uint32_t appId, uint64_t streamId) {
  return FindPlayStatics(appId, streamId) != nullptr;
}

PlayStaticsRef QualityStatisticsMgr::FindPlayStatics(uint32_t appId, uint64_t streamId) {
  Hold h(lock);
  auto app = playStatics.find(appId);
  if (app == playStatics.end()) return nullptr;
  auto stream = app->second.find(streamId);
  return stream == app->second.end() ? nullptr : stream->second;
}

void QualityStatisticsMgr::RemovePlayStatics(uint32_t appId, uint64_t streamId) {
  Hold h(lock);
  auto app = playStatics.find(appId);
  if (app == playStatics.end()) return;
  auto stream = app->second.find(streamId);
  if (stream == app->second.end()) return;
  stream->second->Reset();
  app->second.erase(stream);
  if (app->second.empty()) playStatics.erase(app);
  MediaLog(kMediaLogInfo, kStatsLogModule, "remove play statics appid %u, stream %llu", appId,
           static_cast<unsigned long long>(streamId));
}

void QualityStatisticsMgr::GetAppPlayStatics(uint32_t appId, std::map<uint64_t, PlayStaticsRef>* out) {
  Hold h(lock);
  out->clear();
  auto app = playStatics.find(appId);
  // Copies references, not records, so the caller reads live records after the lock is gone. An
  // unknown app id leaves the output empty.
  if (app != playStatics.end()) *out = app->second;
}
