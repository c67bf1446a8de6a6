/*
 * Plays the proxy's part in peer-to-peer video: handlers registered on a MediaProxyPeer parse
 * requests, and builder functions make the packets sent back. UDP messages teach it each client's
 * address and group, and peer lists, relayed punches and pushed video are looked up in that table,
 * which one mutex guards. State is read or changed under the lock, while replies and datagrams go
 * out from copies after it is released. A client has to be seen over UDP before it can be listed,
 * relayed to or sent video.
 */
#include "testing/peers/mediaproxy/PeerRelay.h"

#include <tuple>

namespace kivotest {
namespace {

// The size test matters because substr throws when its start lies past the end.
std::string bodyOf(const ProxyMessage& m) {
  return m.packet.size() > kProxyHeaderSize ? m.packet.substr(kProxyHeaderSize) : std::string();
}

}  // namespace

// Each member takes 27 bytes after the 12 of group and count, so two members make a 66-byte body.
// An empty list is still sent, with count 0.
std::string peerNodesRes(uint64_t group, const std::vector<PeerRelay::Client>& members) {
  ProxyBody b;
  b.u64(group).u32(uint32_t(members.size()));
  for (const auto& c : members) {
    b.u32(c.uid).u32(c.ip).u16(c.port);
    b.u32(1).u32(c.ip);  // local addresses: the proxy only knows the observed one
    b.u16(c.port).u16(0).u8(0).u32(0);
  }
  return proxyPacket(peeruri::kGetNodesRes, b.bytes());
}

// Fills in the frame fields the caller does not give, with seq / 2 as the frame index. Packets 10
// and 11 share frame 5, which agrees with the seq >> 1 in sendToSubscribers and keeps both in one
// sub-stream.
std::string peerVideoPacket(uint32_t appId, uint64_t streamId, uint32_t seq, uint32_t timestamp,
                            const std::string& data) {
  ProxyBody b;
  // The publisher's uid, as in every video packet of the proxy.
  b.u32(uint32_t(streamId >> 32)).u32(appId).u64(streamId).u32(seq).u8(0).u32(seq / 2).u16(0).u16(1).u32(timestamp);
  b.u32(uint32_t(data.size())).raw(data).u8(0).u32(0);
  return proxyPacket(peeruri::kVideo, b.bytes());
}

std::string peerVideoPacket(const RelayVideo& v) {
  ProxyBody b;
  b.u32(v.uid).u32(v.appId).u64(v.streamId).u32(v.seq).u8(v.frameType).u32(v.frameIdx).u16(v.playTime);
  b.u16(v.frameNum).u32(v.timestamp).u32(uint32_t(v.data.size())).raw(v.data).u8(0).u32(0);
  return proxyPacket(peeruri::kVideo, b.bytes());
}

std::string peerSpeakerTime(const RelayVideo& stream, uint32_t proxyMs, uint32_t publisherMs) {
  ProxyBody b;
  // No bandwidth floor for subscribers of the proxy; one stream, no rate; no meta data.
  b.u64(stream.userGroupId).u32(stream.uid).u32(proxyMs).u32(publisherMs).u32(0xFFFFFFFFu);
  b.u32(1).u64(stream.streamId).u32(0);
  b.u16(0).u32(0).u32(0);
  return proxyPacket(peeruri::kSpeakerTime, b.bytes());
}

// The map iterates by key, so equal configurations give equal bytes. Each entry takes 5 bytes: two
// make a body of 18.
std::string peerVideoConfig(uint32_t appId, const std::map<uint8_t, uint32_t>& config) {
  ProxyBody b;
  b.u32(appId).u32(uint32_t(config.size()));
  for (const auto& [k, v] : config) b.u8(k).u32(v);
  return proxyPacket(peeruri::kVideoConfig, b.bytes());
}

// The handlers capture this, so the relay has to stay alive for as long as the proxy may call
// them.
PeerRelay::PeerRelay(MediaProxyPeer& proxy) : proxy_(proxy) {
  // A client's video login over UDP tells the proxy where the client's datagrams come from, before it sends
  // any peer-to-peer message (those may come over its TCP point).
  proxy_.watch([this](const ProxyMessage& m, ProxyReplier&) {
    // A login cut short can leave uid or group fields unread, so m.decoded is tested before a
    // client is recorded under them.
    if (m.transport != ProxyTransport::Udp || !m.decoded ||
        (m.uri != proxyuri::kLoginVideo && m.uri != proxyuri::kLoginVideo3))
      return;
    platform::MutexLock lock(mutex_);
    // The key has subSid in the upper half and appId in the lower: 2 and 15 give
    // 0x000000020000000F. It has to equal the u64 group that clients send in later messages, or
    // the group comparisons fail.
    remember(m, m.uid, uint64_t(m.subSid) << 32 | m.appId);
  });
  proxy_.onUri(peeruri::kGetNodes, [this](const ProxyMessage& m, ProxyReplier& out) { onGetNodes(m, out); });
  proxy_.onUri(peeruri::kPunchThroughProxy, [this](const ProxyMessage& m, ProxyReplier&) { onThroughProxy(m, true); });
  proxy_.onUri(peeruri::kPingThroughProxy, [this](const ProxyMessage& m, ProxyReplier&) { onThroughProxy(m, false); });
  proxy_.onUri(peeruri::kSubscribe, [this](const ProxyMessage& m, ProxyReplier& out) { onSubscribe(m, out); });
  proxy_.onUri(peeruri::kRemoveSubscribe, [this](const ProxyMessage& m, ProxyReplier&) { onRemoveSubscribe(m); });
  proxy_.onUri(peeruri::kSubscribeRequest,
               [this](const ProxyMessage& m, ProxyReplier& out) { onSubscribeRequest(m, out); });
  proxy_.onUri(peeruri::kStatistics, [this](const ProxyMessage&, ProxyReplier&) {
    platform::MutexLock lock(mutex_);
    ++counters_.statisticsReports;
  });
}

// The function runs with mutex_ held, so a call back into the relay from it would try to take the
// lock again. The same goes for the list filter.
void PeerRelay::setVerdict(Verdict verdict) {
  platform::MutexLock lock(mutex_);
  verdict_ = std::move(verdict);
}

void PeerRelay::setListFilter(ListFilter filter) {
  platform::MutexLock lock(mutex_);
  filter_ = std::move(filter);
}

// Kept apart from clients_, so an override changes what peers are told while relayed punches and
// video still go to the observed address.
void PeerRelay::setListedAddress(uint32_t uid, uint32_t ip, uint16_t port) {
  platform::MutexLock lock(mutex_);
  if (port == 0)
    listed_.erase(uid);
  else
    listed_[uid] = {ip, port};
}

// A UDP message refreshes the whole entry, so a client that changes its port or group is followed
// from its next message. An unknown uid heard over TCP gets no entry.
void PeerRelay::remember(const ProxyMessage& m, uint32_t uid, uint64_t group) {
  if (m.transport != ProxyTransport::Udp) {
    // Over TCP the proxy knows the client's UDP address only from earlier datagrams.
    auto it = clients_.find(uid);
    if (it != clients_.end()) it->second.group = group;
    return;
  }
  Client& c = clients_[uid];
  c.uid = uid;
  c.group = group;
  c.ip = m.fromIp;
  c.port = m.fromPort;
  c.listenerPort = m.listenerPort;
}

// The requester is recorded before the list is built. If two clients of a group make their first
// contact with this request over UDP, the first gets an empty list and the second is told of the
// first.
void PeerRelay::onGetNodes(const ProxyMessage& m, ProxyReplier& out) {
  ProxyReader r(bodyOf(m));
  const uint32_t uid = r.u32();
  const uint64_t group = r.u64();
  if (!r.ok()) return;
  std::vector<Client> members;
  {
    platform::MutexLock lock(mutex_);
    remember(m, uid, group);
    for (const auto& [other, c] : clients_)
      if (other != uid && c.group == group && c.port != 0 && (!filter_ || filter_(uid, other))) {
        members.push_back(c);
        if (auto l = listed_.find(other); l != listed_.end())
          std::tie(members.back().ip, members.back().port) = l->second;
      }
    ++counters_.peerLists;
  }
  out.reply(peerNodesRes(group, members));
}

// Punches and pings differ here in the counter alone. The packet is passed on unchanged; if the
// target is unknown or in another group it is dropped without an answer.
void PeerRelay::onThroughProxy(const ProxyMessage& m, bool punch) {
  ProxyReader r(bodyOf(m));
  const uint64_t group = r.u64();
  const uint32_t from = r.u32();
  // These 12 bytes are stepped over so that the target uid is read at offset 24, after 8 bytes of
  // group and 4 of sender.
  r.u32(), r.u16(), r.u32(), r.u16();
  const uint32_t to = r.u32();
  if (!r.ok()) return;
  Client target;
  {
    platform::MutexLock lock(mutex_);
    remember(m, from, group);
    auto it = clients_.find(to);
    if (it == clients_.end() || it->second.group != group) return;
    // Copied because drop or a newer message may change the entry once the lock is released.
    target = it->second;
    ++(punch ? counters_.relayedPunches : counters_.relayedPings);
  }
  proxy_.sendUdp(target.listenerPort, target.ip, target.port, m.packet);
}

// A refused subscription is answered too, with result 7 in place of 9. The stream id is echoed but
// not stored: a subscription covers whatever is published to the client's group.
void PeerRelay::onSubscribe(const ProxyMessage& m, ProxyReplier& out) {
  ProxyReader r(bodyOf(m));
  const uint32_t uid = r.u32();
  const uint64_t group = r.u64();
  const uint8_t count = r.u8();
  const uint8_t ssid = r.u8();
  const uint64_t streamId = r.u64();
  if (!r.ok()) return;
  uint8_t result = 9;
  {
    platform::MutexLock lock(mutex_);
    remember(m, uid, group);
    // Sub-streams run from 0 to count - 1, so ssid 4 of 4 is refused. Keeping count 0 out of
    // serverSubs_ also keeps the modulo in sendToSubscribers from dividing by zero. Repeating an
    // ssid replaces its count.
    if (count == 0 || ssid >= count)
      result = 7;
    else
      serverSubs_[uid][ssid] = count;
  }
  ProxyBody b;
  b.u32(uid).u64(group).u8(count).u8(ssid).u8(result).u64(streamId);
  out.reply(proxyPacket(peeruri::kSubscribeRes, b.bytes()));
}

void PeerRelay::onRemoveSubscribe(const ProxyMessage& m) {
  ProxyReader r(bodyOf(m));
  const uint32_t uid = r.u32();
  r.u64();
  r.u8();
  const uint8_t ssid = r.u8();
  if (!r.ok()) return;
  platform::MutexLock lock(mutex_);
  if (auto it = serverSubs_.find(uid); it != serverSubs_.end()) it->second.erase(ssid);
}

// Arbitrates between two peers, so clients_ and serverSubs_ stay untouched. Without a verdict
// function the result is 0, and the counter still goes up.
void PeerRelay::onSubscribeRequest(const ProxyMessage& m, ProxyReplier& out) {
  ProxyReader r(bodyOf(m));
  const uint64_t group = r.u64();
  const uint32_t publisher = r.u32();
  const uint32_t subscriber = r.u32();
  const uint32_t ssid = r.u32();
  const uint32_t count = r.u32();
  const uint32_t aux = r.u32();
  if (!r.ok()) return;
  uint8_t result = 0;
  {
    platform::MutexLock lock(mutex_);
    if (verdict_) result = verdict_(publisher, subscriber, ssid);
    ++counters_.verdicts;
  }
  ProxyBody b;
  b.u64(group).u32(publisher).u32(subscriber).u32(ssid).u32(count).u32(aux).u8(result);
  out.reply(proxyPacket(peeruri::kSubscribeRequestRes, b.bytes()));
}

// The group is not written into the packet; it serves to pick the receivers.
size_t PeerRelay::publishVideo(uint64_t group, uint32_t appId, uint64_t streamId, uint32_t seq, uint32_t timestamp,
                               const std::string& data) {
  return sendToSubscribers(group, seq, peerVideoPacket(appId, streamId, seq, timestamp, data));
}

size_t PeerRelay::publishVideo(const RelayVideo& video) {
  return sendToSubscribers(video.userGroupId, video.seq, peerVideoPacket(video));
}

bool PeerRelay::sendSpeakerTime(uint32_t uid, const RelayVideo& stream, uint32_t proxyMs, uint32_t publisherMs) {
  Client c;
  {
    platform::MutexLock lock(mutex_);
    auto it = clients_.find(uid);
    if (it == clients_.end()) return false;
    c = it->second;
  }
  return proxy_.sendUdp(c.listenerPort, c.ip, c.port, peerSpeakerTime(stream, proxyMs, publisherMs));
}

// A packet's sub-stream is (seq >> 1) % count, worked out for each subscription because each names
// its own count. Seq 10 and 11 both give 5, which is sub-stream 1 of 4. Subscribers not yet seen
// over UDP are passed over.
size_t PeerRelay::sendToSubscribers(uint64_t group, uint32_t seq, const std::string& packet) {
  std::vector<Client> targets;
  {
    platform::MutexLock lock(mutex_);
    for (const auto& [uid, subs] : serverSubs_) {
      auto c = clients_.find(uid);
      if (c == clients_.end() || c->second.group != group) continue;
      for (const auto& [ssid, count] : subs)
        if ((seq >> 1) % count == ssid) {
          // One copy per client, even if several subscriptions match: seq 10 fits both ssid 1 of 4
          // and ssid 2 of 3.
          targets.push_back(c->second);
          break;
        }
    }
    // Counts the clients chosen, whatever the sends below return.
    counters_.videoPackets += uint32_t(targets.size());
  }
  for (const Client& c : targets) proxy_.sendUdp(c.listenerPort, c.ip, c.port, packet);
  return targets.size();
}

bool PeerRelay::sendVideoConfig(uint32_t uid, uint32_t appId, const std::map<uint8_t, uint32_t>& config) {
  Client c;
  {
    platform::MutexLock lock(mutex_);
    auto it = clients_.find(uid);
    if (it == clients_.end()) return false;
    c = it->second;
  }
  return proxy_.sendUdp(c.listenerPort, c.ip, c.port, peerVideoConfig(appId, config));
}

// Clears both maps, so a returning client starts without its old subscriptions. An address set by
// setListedAddress stays.
void PeerRelay::drop(uint32_t uid) {
  platform::MutexLock lock(mutex_);
  clients_.erase(uid);
  serverSubs_.erase(uid);
}

std::vector<PeerRelay::Client> PeerRelay::clients() const {
  platform::MutexLock lock(mutex_);
  std::vector<Client> out;
  for (const auto& [uid, c] : clients_) out.push_back(c);
  return out;
}

// Includes subscriptions of clients that have no known UDP address yet.
size_t PeerRelay::serverSubscriptions() const {
  platform::MutexLock lock(mutex_);
  size_t n = 0;
  for (const auto& [uid, subs] : serverSubs_) n += subs.size();
  return n;
}

// A uid whose last sub-stream was removed keeps an empty inner map and counts 0, like an unknown
// uid.
size_t PeerRelay::serverSubscriptions(uint32_t uid) const {
  platform::MutexLock lock(mutex_);
  auto it = serverSubs_.find(uid);
  return it == serverSubs_.end() ? 0 : it->second.size();
}

std::set<uint32_t> PeerRelay::serverSubStreams(uint32_t uid) const {
  platform::MutexLock lock(mutex_);
  std::set<uint32_t> out;
  if (auto it = serverSubs_.find(uid); it != serverSubs_.end())
    for (const auto& [ssid, count] : it->second) out.insert(ssid);
  return out;
}

PeerRelay::Counters PeerRelay::counters() const {
  platform::MutexLock lock(mutex_);
  return counters_;
}

}  // namespace kivotest
