/*
 * Keeps packet statistics per appId for a parser: a map of records, plus a separate one for appId
 * 0. GetOrCreateNetworkStatis adds records, while the other methods here copy, update, reset or
 * look up what is there. Work on the map takes the optional statistics lock, except in
 * GetNetworkStatisInternal and the destructor.
 */
#include "media/cache/NetPacketParseBase.h"

#include "media/base/MediaLog.h"

NetPacketParseBase::NetPacketParseBase(MediaLibrary::ObserverAnchor* observer, uint32_t uid, uint32_t sid,
                                       uint32_t loginUid, platform::Mutex* statisticsLock)
    : iLoginUid(loginUid), iUid(uid), iSid(sid), iLock(statisticsLock), iObserver(observer) {}

NetPacketParseBase::~NetPacketParseBase() { iStatistics.clear(); }

// Holds the statistics lock, when the parser has one, for the enclosing scope. The lock is optional, which
// the lock analysis cannot follow.
class NetPacketParseBase::StatisticsHold {
 public:
  explicit StatisticsHold(platform::Mutex* lock) NO_THREAD_SAFETY_ANALYSIS : iLock(lock) {
    if (iLock != nullptr) iLock->lock();
  }
  ~StatisticsHold() NO_THREAD_SAFETY_ANALYSIS {
    if (iLock != nullptr) iLock->unlock();
  }
  StatisticsHold(const StatisticsHold&) = delete;
  StatisticsHold& operator=(const StatisticsHold&) = delete;

 private:
  // Not owned; null means the hold does nothing.
  platform::Mutex* iLock;
};

NetPacketStatis* NetPacketParseBase::GetOrCreateNetworkStatis(uint32_t appId) {
  if (appId == 0) {
    // 0xFFFFFFFF marks the record as not opened yet. The first call clears it and sets 0; later
    // calls return it with its contents kept.
    if (iOwn.appId == 0xFFFFFFFF) {
      iOwn = NetPacketStatis{};
      iOwn.appId = 0;
    }
    return &iOwn;
  }
  // The map changes under the lock: other threads copy and update records of it meanwhile.
  StatisticsHold hold(iLock);
  auto it = iStatistics.find(appId);
  if (it == iStatistics.end()) {
    NetPacketStatis record;
    record.appId = appId;
    it = iStatistics.emplace(appId, record).first;
  }
  return &it->second;
}

NetPacketStatis* NetPacketParseBase::GetNetworkStatisInternal(uint32_t appId) {
  if (appId == 0) {
    LibAssert(iOwn.appId == 0, __FILE__, "GetNetworkStatisInternal", "opened");
    return iOwn.appId == 0 ? &iOwn : nullptr;
  }
  auto it = iStatistics.find(appId);
  LibAssert(it != iStatistics.end(), __FILE__, "GetNetworkStatisInternal", "appid");
  return it == iStatistics.end() ? nullptr : &it->second;
}

void NetPacketParseBase::CopyNetworkStatis(NetPacketStatis* out, uint32_t appId) {
  if (appId == 0) {
    *out = iOwn;
    return;
  }
  StatisticsHold hold(iLock);
  // An unknown appId yields a default record and adds nothing to the map.
  auto it = iStatistics.find(appId);
  *out = it == iStatistics.end() ? NetPacketStatis{} : it->second;
}

void NetPacketParseBase::UpdateServerDelay(uint32_t appId, uint32_t delayMs) {
  // Capped before logging, so the trace shows the capped value.
  if (delayMs > kMaxServerDelayMs) delayMs = kMaxServerDelayMs;
  MediaLog(kMediaLogTrace, 100, "update server delay %u %u", appId, delayMs);
  if (appId == 0) {
    if (iOwn.appId == 0) iOwn.serverDelay = delayMs;
    return;
  }
  StatisticsHold hold(iLock);
  auto it = iStatistics.find(appId);
  // An appId without a record is skipped: an update creates none.
  if (it != iStatistics.end()) it->second.serverDelay = delayMs;
}

void NetPacketParseBase::ResetNetworkStatis(uint32_t appId) {
  if (appId == 0) {
    iOwn = NetPacketStatis{};
    return;
  }
  StatisticsHold hold(iLock);
  // The record is removed, not zeroed, so a pointer to it handed out earlier must not be used
  // after this.
  iStatistics.erase(appId);
}
