#pragma once
// The video proxy's side of the viewers' peer-to-peer distribution, attached to a MediaProxyPeer: it keeps
// the clients of each stream group with the UDP address it observes them at, answers requests for peers with
// the other members of the group, relays punch and ping requests to the client they name, takes
// subscriptions to sub-streams that clients make at the proxy itself and sends them those sub-streams' video,
// gives verdicts on subscriptions peers ask it to arbitrate, and sends the video configuration that switches
// peer-to-peer on. Written from the proxy's side with its own wire code.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"

namespace kivotest {

namespace peeruri {
inline constexpr uint32_t kGetNodes = proxyUri(10443);
inline constexpr uint32_t kGetNodesRes = proxyUri(10444);
inline constexpr uint32_t kSubscribe = proxyUri(10445);
inline constexpr uint32_t kRemoveSubscribe = proxyUri(10446);
inline constexpr uint32_t kSubscribeRes = proxyUri(10447);
inline constexpr uint32_t kStatistics = proxyUri(10449);
inline constexpr uint32_t kPunchThroughProxy = proxyUri(10450);
inline constexpr uint32_t kPingThroughProxy = proxyUri(10451);
inline constexpr uint32_t kSubscribeRequest = proxyUri(10500);
inline constexpr uint32_t kSubscribeRequestRes = proxyUri(10501);
inline constexpr uint32_t kVideo = proxyUri(10040);
inline constexpr uint32_t kVideoConfig = proxyUri(10037);
inline constexpr uint32_t kSpeakerTime = proxyUri(10448);
}  // namespace peeruri

class PeerRelay {
 public:
  struct Client {
    uint32_t uid = 0;
    uint64_t group = 0;
    uint32_t ip = 0;  // observed UDP source
    uint16_t port = 0;
    uint16_t listenerPort = 0;
  };
  struct Counters {
    uint32_t peerLists = 0;
    uint32_t relayedPunches = 0;
    uint32_t relayedPings = 0;
    uint32_t videoPackets = 0;  // video datagrams the proxy sent
    uint32_t verdicts = 0;
    uint32_t statisticsReports = 0;
  };
  using Verdict = std::function<uint8_t(uint32_t publisher, uint32_t subscriber, uint32_t ssid)>;
  // Which members of a group a requester is told of (default: all but itself).
  using ListFilter = std::function<bool(uint32_t requester, uint32_t member)>;

  explicit PeerRelay(MediaProxyPeer& proxy);

  void setVerdict(Verdict verdict);
  void setListFilter(ListFilter filter);
  // The address the other members are told a client is at, in place of the observed one (a client that can
  // then be reached only through the proxy's relayed punches); port 0 goes back to the observed address.
  void setListedAddress(uint32_t uid, uint32_t ip, uint16_t port);

  // One video packet of a stream of the group, sent to every client subscribed at the proxy to its sub-stream
  // (by the sub-stream count each subscription named). Answers the number of clients it went to.
  size_t publishVideo(uint64_t group, uint32_t appId, uint64_t streamId, uint32_t seq, uint32_t timestamp,
                      const std::string& data);
  // A publisher's video packet, with its frame fields, to the clients subscribed at the proxy to its sub-stream.
  size_t publishVideo(const RelayVideo& video);
  // The publisher's clock to one client (10448|2): at the proxy's time proxyMs the publisher's clock, the one
  // its video timestamps run on, read publisherMs.
  bool sendSpeakerTime(uint32_t uid, const RelayVideo& stream, uint32_t proxyMs, uint32_t publisherMs);
  // The video configuration (key -> value) of an application, to one client.
  bool sendVideoConfig(uint32_t uid, uint32_t appId, const std::map<uint8_t, uint32_t>& config);
  // Forgets a client (it left or was cut off).
  void drop(uint32_t uid);

  std::vector<Client> clients() const;
  // The (client, sub-stream) pairs served by the proxy itself.
  size_t serverSubscriptions() const;
  size_t serverSubscriptions(uint32_t uid) const;
  std::set<uint32_t> serverSubStreams(uint32_t uid) const;
  Counters counters() const;

 private:
  void remember(const ProxyMessage& m, uint32_t uid, uint64_t group) REQUIRES(mutex_);
  void onGetNodes(const ProxyMessage& m, ProxyReplier& out);
  void onThroughProxy(const ProxyMessage& m, bool punch);
  void onSubscribe(const ProxyMessage& m, ProxyReplier& out);
  void onRemoveSubscribe(const ProxyMessage& m);
  void onSubscribeRequest(const ProxyMessage& m, ProxyReplier& out);
  size_t sendToSubscribers(uint64_t group, uint32_t seq, const std::string& packet);

  MediaProxyPeer& proxy_;
  mutable platform::Mutex mutex_;
  std::map<uint32_t, Client> clients_ GUARDED_BY(mutex_);
  // uid -> ssid -> sub-stream count the subscription named.
  std::map<uint32_t, std::map<uint32_t, uint32_t>> serverSubs_ GUARDED_BY(mutex_);
  std::map<uint32_t, std::pair<uint32_t, uint16_t>> listed_ GUARDED_BY(mutex_);
  Verdict verdict_ GUARDED_BY(mutex_);
  ListFilter filter_ GUARDED_BY(mutex_);
  Counters counters_ GUARDED_BY(mutex_);
};

// Wire forms of the proxy's peer messages, for its tests.
std::string peerNodesRes(uint64_t group, const std::vector<PeerRelay::Client>& members);
std::string peerVideoPacket(uint32_t appId, uint64_t streamId, uint32_t seq, uint32_t timestamp, const std::string& data);
std::string peerVideoPacket(const RelayVideo& video);
std::string peerVideoConfig(uint32_t appId, const std::map<uint8_t, uint32_t>& config);
std::string peerSpeakerTime(const RelayVideo& stream, uint32_t proxyMs, uint32_t publisherMs);

}  // namespace kivotest
