#pragma once
// The channel session job as its peer-to-peer managers see it: every call comes with the job lock held (the
// job's timer and its received-message dispatch) and is answered from the job, its session data store, its
// attributes and its speaker clocks.
#include "media/link/MediaLinkTypes.h"
#include "media/p2p/P2PHost.h"

class MediaJobSessionImp;

class MediaJobSessionP2PHost : public P2PSessionHost {
 public:
  explicit MediaJobSessionP2PHost(MediaJobSessionImp* job) : job_(job) {}

  bool IsP2PModeOn() override;
  bool IsP2PFlagOn() override;
  bool IsVideoEnabled() override;
  void SetVideoEnabled(bool on) override;
  bool IsCycleDetectOn() override;
  P2PLink* FindMediaLink(uint32_t appId) override;
  void ResubscribeStream(uint32_t appId, bool subscribe) override;
  void FeedVideo(uint32_t ownerUid, ProtocolVideo* packet) override;
  void TrackVideoSequence(uint32_t ownerUid, ProtocolVideo* packet) override;
  bool GetSyncTime(uint32_t uid, uint32_t* localTime, uint32_t* osTime) override;
  uint32_t GetOwnIp() override;
  uint16_t GetOwnPort() override;
  uint32_t GetOwnIp2() override;
  uint16_t GetOwnPort2() override;
  uint32_t GetProxyIp() override;
  uint16_t GetProxyPort() override;
  bool IsValidPublisher(uint32_t appId, uint32_t uid) override;
  std::set<uint32_t> GetPublisherUids(uint32_t appId) override;
  std::set<uint64_t> GetStreamIds(uint32_t appId) override;
  std::map<uint64_t, uint32_t> GetStreamBitRates(uint32_t appId) override;
  uint32_t GetSubStreamCount(uint32_t appId) override;
  void SetSubStreamCount(uint32_t appId, uint32_t n) override;
  uint32_t GetUplinkBandwidth(uint32_t appId) override;
  P2PPeerPingInfo GetPeerPingInfo(uint32_t appId) override;
  void SetPeerPingInfo(uint32_t appId, const P2PPeerPingInfo& info) override;
  void AddPluginData(uint32_t appId) override;
  uint32_t GetTotalBitRate() override;
  void SetTotalBitRate(uint32_t rate) override;
  void SetStreamBitRate(uint32_t publisherUid, uint32_t rate) override;
  uint32_t GetUplinkMaxAttribute() override;
  uint32_t GetUplinkMinAttribute() override;
  bool HasFixedP2PCounts() override;

 private:
  MediaJobSessionImp* job_;
};

// What a media link reaches the peer-to-peer manager of its app id through, from its socket thread: every
// call finds the app id's manager anew and runs with the job's lock held, so a manager the job dropped
// meanwhile is never called.
class MediaJobSessionLinkP2P : public MediaLinkP2PManager {
 public:
  MediaJobSessionLinkP2P(MediaJobSessionImp* job, uint32_t appId) : job_(job), appId_(appId) {}

  void OnOwnAddressReported(uint32_t ip, uint16_t port) override;
  void ClearPeerNodes() override;
  void RequestPeersFromProxy() override;
  void SetPeerType(uint8_t peerType) override;

 private:
  template <class Call>
  void withManager(Call call);

  MediaJobSessionImp* job_;
  uint32_t appId_;
};
