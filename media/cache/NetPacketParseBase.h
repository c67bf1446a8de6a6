#pragma once
// The base of a media session's packet parser: the identities it works for, the cache it feeds, the observer
// it reports to, and a small network record per app id whose main content is the estimated delay to the
// server (the parser times its resend requests with twice that value). Parsing is the derived parser's.
#include <cstdint>
#include <map>

#include "platform/core/ThreadAnnotations.h"

namespace MediaLibrary {
class ObserverAnchor;
}
class ProtocolBase;
class StreamCache;

inline constexpr uint32_t kDefaultServerDelayMs = 20;
inline constexpr uint32_t kMaxServerDelayMs = 1000;

struct NetPacketStatis {
  uint32_t appId = 0xFFFFFFFF;  // none: an own record not opened
  uint32_t reserved = 0;
  uint32_t serverDelay = kDefaultServerDelayMs;
  uint32_t further[6] = {0, 0, 0, 0, 0, 0};
};

class NetPacketParseBase {
 public:
  NetPacketParseBase(MediaLibrary::ObserverAnchor* observer, uint32_t uid, uint32_t sid, uint32_t loginUid,
                     platform::Mutex* statisticsLock);
  virtual ~NetPacketParseBase();
  NetPacketParseBase(const NetPacketParseBase&) = delete;
  NetPacketParseBase& operator=(const NetPacketParseBase&) = delete;

  // Handles one received media message of the app id (0 for voice); 0 when taken.
  virtual int32_t ParseNetPacket(uint32_t appId, ProtocolBase* message) = 0;
  virtual void ResetStream(uint32_t appId) = 0;

  void SetStreamCache(StreamCache* cache) { iCache = cache; }
  StreamCache* GetStreamCache() const { return iCache; }
  uint32_t GetUid() const { return iUid; }
  uint32_t GetSid() const { return iSid; }
  uint32_t GetLoginUid() const { return iLoginUid; }
  MediaLibrary::ObserverAnchor* GetObserver() const { return iObserver; }

  // Parser thread only; the map itself changes under the statistics lock.
  NetPacketStatis* GetOrCreateNetworkStatis(uint32_t appId);
  void ResetNetworkStatis(uint32_t appId);
  // Any thread.
  void CopyNetworkStatis(NetPacketStatis* out, uint32_t appId);
  void UpdateServerDelay(uint32_t appId, uint32_t delayMs);

 protected:
  // The record of an app id the parser created; asserts and answers null otherwise.
  NetPacketStatis* GetNetworkStatisInternal(uint32_t appId);

 private:
  class StatisticsHold;

  uint32_t iLoginUid;
  uint32_t iUid;
  uint32_t iSid;
  StreamCache* iCache = nullptr;
  // Plain: only the map is touched under it, nothing is called out.
  platform::Mutex* iLock;
  MediaLibrary::ObserverAnchor* iObserver;
  std::map<uint32_t, NetPacketStatis> iStatistics;
  NetPacketStatis iOwn;
};
