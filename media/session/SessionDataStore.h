#pragma once
// The blackboard through which a channel session's job, media links, stream caches, packet assembly and
// peer-to-peer distribution share small facts none of them owns: per application id the video group, the
// sub-stream count, the published stream ids and the values for the next video proxy ping; for the session
// the network type, foreground and background state, video login time, addresses, bit rates and which
// streams have finished their fast-pushed start.
//
// One store per process. Release ends the current store: the next Instance makes a fresh one, so nothing of
// one session reaches the next, while a thread that still holds the old store keeps it alive until it lets
// go.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "platform/core/ThreadAnnotations.h"

inline constexpr uint32_t kDefaultSubStreamNum = 10;
inline constexpr uint32_t kDefaultSessionBitRate = 150000;

struct PeerPingInfo {
  uint32_t uplinkBandwidth = 0;
  uint32_t peerNodeCount = 0;
  bool punched = false;
};

struct PluginData {
  uint32_t subStreamNum = kDefaultSubStreamNum;
  uint32_t videoGroupId = 0;
  uint32_t uplinkBandwidth = 0;
  PeerPingInfo pingInfo;
  std::set<uint64_t> streamIds;
};

class SessionDataStore {
 public:
  using Ref = std::shared_ptr<SessionDataStore>;

  // The current store, made on first use (safe against two first calls at once).
  static Ref Instance();
  // Ends the current store (the argument, when given, must be it); holders keep theirs alive.
  static void Release(SessionDataStore* store = nullptr);
  // Makes the stream caches read the current store: fast-push completion, background state and the tick of
  // the last return to the foreground.
  static void InstallCacheAnswers();

  SessionDataStore() = default;
  SessionDataStore(const SessionDataStore&) = delete;
  SessionDataStore& operator=(const SessionDataStore&) = delete;

  // Per application id.
  void AddPluginData(uint32_t appId);
  void SetVideoGroupId(uint32_t appId, uint32_t groupId);
  uint32_t GetVideoGroupId(uint32_t appId);
  void SetSubStreamNum(uint32_t appId, uint32_t count);
  uint32_t GetPeerEntryFirst(uint32_t appId);
  void SetUplinkBandwidth(uint32_t appId, uint32_t figure);
  uint32_t GetPeerEntryThird(uint32_t appId);
  void SetPeerPingInfo(uint32_t appId, const PeerPingInfo& info);
  PeerPingInfo GetPeerPingInfo(uint32_t appId);
  void AddStreamIds(uint32_t appId, const std::set<uint64_t>& ids);
  void GetStreamIds(uint32_t appId, std::set<uint64_t>* out);
  void GetPublisherUids(uint32_t appId, std::set<uint32_t>* out);
  bool IsValidPublisher(uint32_t appId, uint32_t uid);

  // The session's values.
  void SetVideoLoginTick(uint32_t tick);
  uint32_t GetVideoLoginTick() const { return videoLoginTick_; }
  void MarkForeground(uint32_t tick);
  void ResetForeground();
  uint32_t GetForegroundCount() const { return foregroundCount_; }
  uint32_t GetForegroundTick();
  void SetInBackground(bool flag);
  bool IsInBackground() const { return inBackground_; }
  void SetNetworkType(int32_t type);
  int32_t GetNetworkType();
  void SetTotalBitRate(uint32_t rate);
  uint32_t GetTotalBitRate();
  // Only stream ids not yet present are taken: a stream keeps its first bit rate.
  void AddStreamBitRates(const std::map<uint64_t, uint32_t>& rates);
  std::map<uint64_t, uint32_t> GetStreamBitRates();
  void SetOwnIp(uint32_t ip) { ownIp_ = ip; }
  void SetOwnPort(uint16_t port) { ownPort_ = port; }
  uint32_t GetOwnIp() const { return ownIp_; }
  uint16_t GetOwnPort() const { return ownPort_; }
  void SetOwnIp2(uint32_t ip) { ownIp2_ = ip; }
  void SetOwnPort2(uint16_t port) { ownPort2_ = port; }
  uint32_t GetOwnIp2() const { return ownIp2_; }
  uint16_t GetOwnPort2() const { return ownPort2_; }
  void SetProxyIp(uint32_t ip) { proxyIp_ = ip; }
  void SetProxyPort(uint16_t port) { proxyPort_ = port; }
  uint32_t GetProxyIp() const { return proxyIp_; }
  uint16_t GetProxyPort() const { return proxyPort_; }
  // The packet assembly and the stream cache's pull run on different threads: both take the lock.
  void SetFastPushDone(uint64_t streamId, bool done);
  bool IsFastPushDone(uint64_t streamId);

 private:
  PluginData* Find(uint32_t appId) REQUIRES(lock_);

  platform::Mutex lock_;
  std::map<uint32_t, PluginData> pluginData_ GUARDED_BY(lock_);
  std::atomic<uint32_t> videoLoginTick_{0};
  std::atomic<uint32_t> foregroundCount_{0};
  uint32_t foregroundTick_ GUARDED_BY(lock_) = 0;
  int32_t networkType_ GUARDED_BY(lock_) = 0;
  uint32_t totalBitRate_ GUARDED_BY(lock_) = kDefaultSessionBitRate;
  std::map<uint64_t, uint32_t> streamBitRates_ GUARDED_BY(lock_);
  std::atomic<bool> inBackground_{false};
  std::atomic<uint32_t> ownIp_{0}, ownIp2_{0}, proxyIp_{0};
  std::atomic<uint16_t> ownPort_{0}, ownPort2_{0}, proxyPort_{0};
  std::map<uint64_t, bool> fastPushDone_ GUARDED_BY(lock_);
};
