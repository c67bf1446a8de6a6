#include "media/session/SynTimeTable.h"

#include <algorithm>
#include <vector>

#include "media/base/MediaLog.h"

void SynTimeTable::FinishTimeSync(uint32_t uid, uint32_t serverStamp, uint32_t sendTick, uint32_t recvTick) {
  uint32_t oldSync = 0, oldTick = 0;
  GetSyncTime(uid, &oldSync, &oldTick);
  const uint32_t rtt = recvTick - sendTick;
  const uint32_t candidate = serverStamp + rtt / 2;
  MediaLog(kMediaLogTrace, 100, "finish time sync, localT is: %u, osT: %u", candidate, recvTick);
  std::vector<uint32_t> samples;
  {
    platform::MutexLock hold(lock_);
    samples.assign(record_.rtts.begin(), record_.rtts.end());
  }
  if ((oldSync == 0 && oldTick == 0) || samples.size() < kSynTimeRttSamples) {
    SetSyncTime(uid, candidate, recvTick);
    AddRttSample(rtt);
    return;
  }
  std::sort(samples.begin(), samples.end());
  const uint32_t avg = (samples[0] + samples[1] + samples[2] + samples[3]) / 4;
  const bool inBand = 3 * avg < 4 * rtt && 4 * rtt < 5 * avg;
  if (inBand || recvTick - oldTick > kSynTimeMaxAgeMs) SetSyncTime(uid, candidate, recvTick);
  AddRttSample(rtt);
}

void SynTimeTable::SetSyncTime(uint32_t uid, uint32_t syncTime, uint32_t localTick) {
  platform::MutexLock hold(lock_);
  record_.points[uid] = {syncTime, localTick};
}

void SynTimeTable::GetSyncTime(uint32_t uid, uint32_t* syncTime, uint32_t* localTick) {
  platform::MutexLock hold(lock_);
  auto it = record_.points.find(uid);
  *syncTime = it == record_.points.end() ? 0 : it->second.first;
  *localTick = it == record_.points.end() ? 0 : it->second.second;
}

bool SynTimeTable::HasSyncTime(uint32_t uid) {
  platform::MutexLock hold(lock_);
  return record_.points.count(uid) != 0;
}

void SynTimeTable::AddRttSample(uint32_t rtt) {
  platform::MutexLock hold(lock_);
  record_.rtts.push_back(rtt);
  if (record_.rtts.size() > kSynTimeRttSamples) record_.rtts.pop_front();
}

void SynTimeTable::Reset() {
  platform::MutexLock hold(lock_);
  record_.reset();
}

uint32_t SynTimeTable::RttSampleCount() {
  platform::MutexLock hold(lock_);
  return static_cast<uint32_t>(record_.rtts.size());
}
