/*
 * Lets the manager run in a test with no socket and no session. FakeHost answers its questions
 * from public fields that the test sets, and hands out the link the test stored in it, such as a
 * FakeLink. FakeLink turns each message into bytes at the moment of sending, so the record
 * outlives the message. The test then picks packets by uri with take or count, and Parse makes a
 * message of them that can be fed to a manager again. Nothing here locks, so the manager and the
 * test must share one thread.
 */
#pragma once
// Fakes of the peer-to-peer manager's surroundings for its tests and fuzz target: a session host with plain
// fields and a media link that records what is sent (as packets, parsed again on demand).
#include <map>
#include <set>
#include <string>
#include <vector>

#include "media/base/MediaPlatform.h"
#include "media/link/LinkStatics.h"
#include "media/p2p/P2PHost.h"
#include "media/protocol/ProtocolBase.h"
#include "media/protocol/ProtocolFactory.h"
#include "media/protocol/VideoStream.h"

namespace p2ptest {

// GetBufferSize only gives the room to reserve; the string is then cut to the length Serialize
// returns. The message stays the caller's.
inline std::string Packet(ProtocolBase* msg) {
  std::string bytes(msg->GetBufferSize(), '\0');
  const uint32_t n = msg->Serialize(bytes.data(), uint32_t(bytes.size()));
  bytes.resize(n);
  return bytes;
}

// A received copy of a packet, as the link hands it over (null when it does not parse).
inline ProtocolPtr<> Parse(const std::string& packet) {
  // Starts as null so that a packet the factory makes nothing of ends as an empty pointer.
  ProtocolBase* msg = nullptr;
  CreateProtocolFromPacket(packet.data(), int32_t(packet.size()), &msg);
  // The length set leaves out ten bytes of the packet: 50 bytes give 40.
  if (msg) msg->setProtocolLength(uint32_t(packet.size()) - 10);
  return ProtocolPtr<>(msg);
}

// Which fields count depends on the way: ip and port for kDirect, kind for kLink, neither for
// kProxy. FakeLink fills this by position, so the order of the fields matters.
struct SentPacket {
  enum Way { kDirect, kProxy, kLink } way;
  int32_t kind = 0;
  uint32_t ip = 0;
  uint16_t port = 0;
  uint32_t uri = 0;
  std::string packet;
};

// Sends are recorded and succeed even while ready is false; ready only answers the two state
// questions. Sending does not raise sentCount, which the test sets itself.
class FakeLink : public P2PLink {
 public:
  bool IsLinkReady(int32_t) override { return ready; }
  bool IsLoggedIn() override { return ready; }
  bool SendProtocol(int32_t kind, ProtocolBase* m) override {
    sent.push_back({SentPacket::kLink, kind, 0, 0, m->GetUri(), Packet(m)});
    return true;
  }
  bool SendProtocolDirect(ProtocolBase* m, uint32_t ip, uint16_t port) override {
    sent.push_back({SentPacket::kDirect, 0, ip, port, m->GetUri(), Packet(m)});
    return true;
  }
  void SendToMediaProxy(ProtocolBase* m) override { sent.push_back({SentPacket::kProxy, 0, 0, 0, m->GetUri(), Packet(m)}); }
  LinkStatics* GetAttachedObject() override { return &statics; }
  uint32_t GetSentProtocolCnt() override { return sentCount; }
  void SetServerRtt(uint32_t rtt) override { serverRtt = rtt; }
  void SetPeerSources(const std::set<std::pair<uint32_t, uint16_t>>& s) override { sources = s; }

  // Removes what it returns, so a second call for the same uri gives only packets sent since. Both
  // lists keep the order of sending.
  std::vector<SentPacket> take(uint32_t uri) {
    std::vector<SentPacket> out, rest;
    for (auto& p : sent) (p.uri == uri ? out : rest).push_back(p);
    sent = rest;
    return out;
  }
  size_t count(uint32_t uri) const {
    size_t n = 0;
    for (const auto& p : sent) n += p.uri == uri;
    return n;
  }

  bool ready = true;
  uint32_t sentCount = 0;
  uint32_t serverRtt = 0;
  LinkStatics statics;
  std::vector<SentPacket> sent;
  std::set<std::pair<uint32_t, uint16_t>> sources;
};

// The app id is ignored throughout, so all apps see the same values. The link is not owned and is
// null until the test sets it.
class FakeHost : public P2PSessionHost {
 public:
  bool IsP2PModeOn() override { return modeOn; }
  bool IsP2PFlagOn() override { return flagOn; }
  bool IsVideoEnabled() override { return video; }
  void SetVideoEnabled(bool on) override { video = on; }
  bool IsCycleDetectOn() override { return cycleDetect; }
  P2PLink* FindMediaLink(uint32_t) override { return link; }
  void ResubscribeStream(uint32_t appId, bool subscribe) override { resubscribes.push_back({appId, subscribe}); }
  void FeedVideo(uint32_t owner, ProtocolVideo* p) override {
    // Copies the values out instead of keeping the pointer. The owner is recorded beside the
    // packet's own uid because the two can differ.
    fed.push_back({owner, p->Sequence(), p->Uid(), PlatTickCountMs()});
  }
  void TrackVideoSequence(uint32_t owner, ProtocolVideo* p) override {
    tracked.push_back({owner, p->Sequence(), p->Uid(), PlatTickCountMs()});
  }
  bool GetSyncTime(uint32_t uid, uint32_t* local, uint32_t* os) override {
    // An unknown uid gives false and leaves both outputs untouched. An entry {1000, 0} gives local
    // 1000 and os 0.
    auto it = syncTimes.find(uid);
    if (it == syncTimes.end()) return false;
    *local = it->second.first, *os = it->second.second;
    return true;
  }
  uint32_t GetOwnIp() override { return ownIp; }
  uint16_t GetOwnPort() override { return ownPort; }
  uint32_t GetOwnIp2() override { return ownIp2; }
  uint16_t GetOwnPort2() override { return ownPort2; }
  uint32_t GetProxyIp() override { return proxyIp; }
  uint16_t GetProxyPort() override { return proxyPort; }
  bool IsValidPublisher(uint32_t, uint32_t uid) override { return publishers.count(uid) != 0; }
  std::set<uint32_t> GetPublisherUids(uint32_t) override { return publishers; }
  std::set<uint64_t> GetStreamIds(uint32_t) override { return streamIds; }
  std::map<uint64_t, uint32_t> GetStreamBitRates(uint32_t) override { return bitRates; }
  uint32_t GetSubStreamCount(uint32_t) override { return subStreams; }
  void SetSubStreamCount(uint32_t, uint32_t n) override { subStreams = n; }
  uint32_t GetUplinkBandwidth(uint32_t) override { return uplinkBw; }
  P2PPeerPingInfo GetPeerPingInfo(uint32_t) override { return pingInfo; }
  void SetPeerPingInfo(uint32_t, const P2PPeerPingInfo& info) override { pingInfo = info; }
  uint32_t GetTotalBitRate() override { return totalBitRate; }
  void SetTotalBitRate(uint32_t r) override { totalBitRate = r; }
  void SetStreamBitRate(uint32_t uid, uint32_t r) override { streamRates[uid] = r; }
  uint32_t GetUplinkMaxAttribute() override { return attr23; }
  uint32_t GetUplinkMinAttribute() override { return attr24; }
  bool HasFixedP2PCounts() override { return attr30; }

  struct Fed {
    uint32_t owner, seq, uid, at;
  };
  bool modeOn = true, flagOn = true, video = true, cycleDetect = false;
  P2PLink* link = nullptr;
  std::vector<std::pair<uint32_t, bool>> resubscribes;
  std::vector<Fed> fed, tracked;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> syncTimes;
  uint32_t ownIp = 0x0100007F, ownIp2 = 0x0100007F, proxyIp = 0x0100007F;
  uint16_t ownPort = 5000, ownPort2 = 5000, proxyPort = 4000;
  std::set<uint32_t> publishers;
  std::set<uint64_t> streamIds;
  std::map<uint64_t, uint32_t> bitRates;
  uint32_t subStreams = 10, uplinkBw = 0, totalBitRate = 150000, attr23 = 10, attr24 = 5;
  bool attr30 = false;
  P2PPeerPingInfo pingInfo;
  std::map<uint32_t, uint32_t> streamRates;
};

// A peer video packet of a stream with a few payload bytes.
inline ProtocolPtr<ProtocolVideo> PeerVideo(uint32_t senderUid, uint64_t streamId, uint32_t seq, uint32_t timestamp,
                                           uint16_t playTime = 0) {
  const char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The value seq / 4 is whole-number division, so sequences 8 to 11 all give 2.
  ProtocolVideo* v = NewProtocolVideo(ProtocolVideo::kPeerUri, senderUid, 7, uint64_t(0), streamId, seq, 0, seq / 4,
                                      1, playTime, timestamp, 0, 0, data, sizeof data);
  return ProtocolPtr<ProtocolVideo>(v);
}

}  // namespace p2ptest
