#include "media/session/SessionDataStore.h"

#include <mutex>

#include "media/base/MediaLog.h"
#include "media/cache/CacheSessionState.h"
#include "platform/core/ThreadAnnotations.h"

namespace {

platform::Mutex g_storeMutex;
SessionDataStore::Ref g_store GUARDED_BY(g_storeMutex);

}  // namespace

SessionDataStore::Ref SessionDataStore::Instance() {
  platform::MutexLock hold(g_storeMutex);
  if (!g_store) g_store = std::make_shared<SessionDataStore>();
  return g_store;
}

void SessionDataStore::Release(SessionDataStore* store) {
  SessionDataStore::Ref ending;
  {
    platform::MutexLock hold(g_storeMutex);
    if (store != nullptr && store != g_store.get()) return;  // an older store: already ended
    ending.swap(g_store);
  }
  // The last holder frees it; the plugin data goes with it.
}

void SessionDataStore::InstallCacheAnswers() {
  CacheSessionAnswers answers;
  answers.isFastPushCompleted = [](uint64_t streamId) { return Instance()->IsFastPushDone(streamId); };
  answers.isInBackground = [] { return Instance()->IsInBackground(); };
  answers.foregroundTick = [] { return Instance()->GetForegroundTick(); };
  SetCacheSessionAnswers(std::move(answers));
}

PluginData* SessionDataStore::Find(uint32_t appId) {
  auto it = pluginData_.find(appId);
  return it == pluginData_.end() ? nullptr : &it->second;
}

void SessionDataStore::AddPluginData(uint32_t appId) {
  platform::MutexLock hold(lock_);
  pluginData_.try_emplace(appId);
}

void SessionDataStore::SetVideoGroupId(uint32_t appId, uint32_t groupId) {
  platform::MutexLock hold(lock_);
  pluginData_[appId].videoGroupId = groupId;  // made on first use
}

uint32_t SessionDataStore::GetVideoGroupId(uint32_t appId) {
  platform::MutexLock hold(lock_);
  PluginData* d = Find(appId);
  return d ? d->videoGroupId : 0;
}

void SessionDataStore::SetSubStreamNum(uint32_t appId, uint32_t count) {
  platform::MutexLock hold(lock_);
  if (PluginData* d = Find(appId)) d->subStreamNum = count;
}

uint32_t SessionDataStore::GetPeerEntryFirst(uint32_t appId) {
  platform::MutexLock hold(lock_);
  PluginData* d = Find(appId);
  return d ? d->subStreamNum : kDefaultSubStreamNum;
}

void SessionDataStore::SetUplinkBandwidth(uint32_t appId, uint32_t figure) {
  platform::MutexLock hold(lock_);
  if (PluginData* d = Find(appId)) d->uplinkBandwidth = figure;
}

uint32_t SessionDataStore::GetPeerEntryThird(uint32_t appId) {
  platform::MutexLock hold(lock_);
  PluginData* d = Find(appId);
  return d ? d->uplinkBandwidth : 0;
}

void SessionDataStore::SetPeerPingInfo(uint32_t appId, const PeerPingInfo& info) {
  platform::MutexLock hold(lock_);
  if (PluginData* d = Find(appId)) d->pingInfo = info;
}

PeerPingInfo SessionDataStore::GetPeerPingInfo(uint32_t appId) {
  platform::MutexLock hold(lock_);
  PluginData* d = Find(appId);
  return d ? d->pingInfo : PeerPingInfo{};
}

void SessionDataStore::AddStreamIds(uint32_t appId, const std::set<uint64_t>& ids) {
  platform::MutexLock hold(lock_);
  if (PluginData* d = Find(appId)) d->streamIds.insert(ids.begin(), ids.end());
}

void SessionDataStore::GetStreamIds(uint32_t appId, std::set<uint64_t>* out) {
  platform::MutexLock hold(lock_);
  if (PluginData* d = Find(appId)) out->insert(d->streamIds.begin(), d->streamIds.end());
}

void SessionDataStore::GetPublisherUids(uint32_t appId, std::set<uint32_t>* out) {
  platform::MutexLock hold(lock_);
  if (PluginData* d = Find(appId))
    for (uint64_t id : d->streamIds) out->insert(static_cast<uint32_t>(id >> 32));
}

bool SessionDataStore::IsValidPublisher(uint32_t appId, uint32_t uid) {
  platform::MutexLock hold(lock_);
  PluginData* d = Find(appId);
  if (d == nullptr) {
    MediaLog(kMediaLogError, 100, "plugin data not found, %d not a valid publisher for %d.", uid, appId);
    return false;
  }
  for (uint64_t id : d->streamIds)
    if (static_cast<uint32_t>(id >> 32) == uid) return true;
  return false;
}

void SessionDataStore::SetVideoLoginTick(uint32_t tick) {
  platform::MutexLock hold(lock_);
  videoLoginTick_ = tick;
}

void SessionDataStore::MarkForeground(uint32_t tick) {
  platform::MutexLock hold(lock_);
  foregroundCount_ += 1;
  foregroundTick_ = tick;
}

void SessionDataStore::ResetForeground() {
  platform::MutexLock hold(lock_);
  foregroundCount_ = 0;
  foregroundTick_ = 0;
}

uint32_t SessionDataStore::GetForegroundTick() {
  platform::MutexLock hold(lock_);
  return foregroundTick_;
}

void SessionDataStore::SetInBackground(bool flag) {
  platform::MutexLock hold(lock_);
  inBackground_ = flag;
}

void SessionDataStore::SetNetworkType(int32_t type) {
  platform::MutexLock hold(lock_);
  networkType_ = type;
}

int32_t SessionDataStore::GetNetworkType() {
  platform::MutexLock hold(lock_);
  return networkType_;
}

void SessionDataStore::SetTotalBitRate(uint32_t rate) {
  platform::MutexLock hold(lock_);
  totalBitRate_ = rate;
}

uint32_t SessionDataStore::GetTotalBitRate() {
  platform::MutexLock hold(lock_);
  return totalBitRate_;
}

void SessionDataStore::AddStreamBitRates(const std::map<uint64_t, uint32_t>& rates) {
  platform::MutexLock hold(lock_);
  for (const auto& [id, rate] : rates) streamBitRates_.try_emplace(id, rate);
}

std::map<uint64_t, uint32_t> SessionDataStore::GetStreamBitRates() {
  platform::MutexLock hold(lock_);
  return streamBitRates_;
}

void SessionDataStore::SetFastPushDone(uint64_t streamId, bool done) {
  platform::MutexLock hold(lock_);
  fastPushDone_[streamId] = done;
}

bool SessionDataStore::IsFastPushDone(uint64_t streamId) {
  platform::MutexLock hold(lock_);
  auto it = fastPushDone_.find(streamId);
  return it != fastPushDone_.end() && it->second;
}
