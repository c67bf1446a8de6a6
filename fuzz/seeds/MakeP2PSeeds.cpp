// Writes the seed corpus of the peer-to-peer fuzz target (corpus/p2p_messages/) from messages built by the
// client's own message classes: conversations of a few peers with the manager, as records of the target's
// input form. Run: kivo_fuzz_p2p_seeds <fuzz folder>.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/support/media/p2p/P2PTestSupport.h"
#include "media/protocol/PeerNode.h"
#include "media/protocol/PeerSubscription.h"
#include "media/protocol/VideoStream.h"

namespace {

constexpr uint32_t kLo = 0x0100007F;
// The high half is the sub-channel 9 and the low half is 7, matching the numbers the target builds
// its manager with.
constexpr uint64_t kGroup = uint64_t(9) << 32 | 7;
// Equal to the first stream id of the target's fake host.
constexpr uint64_t kStream = uint64_t(500) << 32 | 1;

struct Records {
  std::string bytes;
  // control: bit 0 proxy, bits 1-2 peer, bit 3 tick, bit 4 long tick
  void add(uint8_t control, ProtocolBase* msg) {
    // The length goes out low byte first, so a packet of 300 bytes is written as 0x2C 0x01. Two
    // bytes limit a packet to 65535.
    const std::string packet = p2ptest::Packet(msg);
    bytes += char(control);
    bytes += char(packet.size() & 0xFF);
    bytes += char(packet.size() >> 8);
    bytes += packet;
    // Takes over the message: the caller passes a newly made one and must not use it afterwards.
    ReleaseProtocol(msg);
  }
};

// Bit 0 stays clear, which marks a peer as the source. The index must be 0 to 3 to fit its two
// bits; peer(1, true) gives 0x0A.
uint8_t peer(int i, bool tick = false) { return uint8_t((i << 1) | (tick ? 0x08 : 0)); }

// Claims port 6001 + i, the port the target derives from the same index, so pass the index given
// to peer().
ProtocolBase* punch(uint32_t uid, int i) {
  return ProtocolPP2PNodePunch::New(uid, kLo, uint16_t(6001 + i), kLo, uint16_t(6001 + i), 100, 9, 1);
}

ProtocolBase* ping(uint32_t uid, uint32_t sc, bool alive) {
  protocol::session::PP2PNodePingNew f;
  f.fromUid = uid, f.timeStampc = 5, f.sendCount = sc, f.streamDelay = std::vector<uint16_t>(10, 10040), f.curSid = 9;
  return alive ? static_cast<ProtocolBase*>(NewHeapProtocol<ProtocolPP2PStreamAliveNew>(f))
               : static_cast<ProtocolBase*>(NewHeapProtocol<ProtocolP2PNodePingNew>(f));
}

ProtocolBase* subscribe(uint32_t uid, uint8_t ssid) {
  protocol::session::PP2PSubscribeStream3 f;
  f.fromUid = uid, f.userGroupId = kGroup, f.subStreamNum = 10, f.streamIndex = ssid;
  f.streamSeqs = {{kStream, 20}};
  f.subscriberUids = {uid};
  return NewHeapProtocol<ProtocolP2PSubscribeStream3>(f);
}

ProtocolBase* answer(uint32_t uid, uint8_t ssid, uint8_t result) {
  protocol::session::PP2PSubscribeStreamRes3 f;
  f.fromUid = uid, f.userGroupId = kGroup, f.subStreamNum = 10, f.streamIndex = ssid, f.result = result;
  return NewHeapProtocol<ProtocolP2PSubscribeStreamRes3>(f);
}

// Two neighbouring sequence numbers share the value seq / 2: 20 and 21 both give 10.
ProtocolBase* video(uint32_t sender, uint32_t seq, uint32_t ts, ProtocolUri uri = ProtocolVideo::kPeerUri) {
  const char data[6] = {1, 2, 3, 4, 5, 6};
  return NewProtocolVideo(uri, sender, 7, uint64_t(0), kStream, seq, 0, seq / 2, 1, 0, ts, 0, 0, data, sizeof data);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "corpus" / "p2p_messages";
  std::filesystem::create_directories(dir);
  std::vector<Records> seeds(4);

  // Peers punch in, ping, subscribe, and send video; a leave notice.
  Records& a = seeds[0];
  a.add(peer(0), punch(201, 0));
  a.add(peer(1), punch(202, 1));
  a.add(peer(0, true), ping(201, 1, false));
  a.add(peer(1), ping(202, 1, true));
  a.add(peer(0), subscribe(201, 3));
  a.add(peer(1), subscribe(202, 12));
  a.add(peer(0, true), video(201, 20, 300));
  a.add(peer(0), video(201, 22, 320));
  // Repeats the previous packet exactly, to exercise a duplicate.
  a.add(peer(0), video(201, 22, 320));
  a.add(1, video(0, 24, 0));
  a.add(peer(1), ProtocolP2PNotifySubscribers::New(202, 0, 3, std::vector<uint32_t>{202, 100}));
  a.add(peer(1), ProtocolP2PRemoveSubscribe3::New(202, kGroup, 10, 12, 0, 0xFFFFFFFF, {{kStream, 30}}));
  a.add(peer(1), ProtocolPP2PNotifyNodeLeave::New(202, 1));

  // The proxy's peer list, a relayed punch and ping, a permit, and answers to this client's subscriptions.
  Records& b = seeds[1];
  std::vector<protocol::session::ProxyPeerInfo2> list(3);
  for (uint32_t i = 0; i < 3; ++i) {
    list[i].uid = 300 + i, list[i].wanIp = kLo, list[i].wanPort = uint16_t(6001 + i);
    list[i].localIps = {kLo}, list[i].localPort = uint16_t(6001 + i);
  }
  b.add(1, protocolPP2PGetNodesProxyRes::New(kGroup, list));
  // Proxy source with both ticks: the target's clock moves 100 + 3100 = 3200 ms before the
  // message. Uid 303 on port 6004 follows on from the list's 300 to 302.
  b.add(0x19, ProtocolPP2PNodePunchThroughProxy3::New(kGroup, 303, kLo, 6004, kLo, 6004, 100));
  b.add(peer(0, true), ProtocolPP2PNodePunchRes::New(300, 100, true, 1));
  b.add(peer(0), ping(300, 1, false));
  // Gives uid 300 port 6002, although the list above gave it 6001.
  b.add(0x09, protocolPP2PNodePingThroughProxy3::New(kGroup, 300, kLo, 6002, kLo, 6002, 100));
  b.add(0x09, answer(100, 0, 9));
  b.add(peer(0, true), answer(300, 1, 0));
  b.add(peer(0), answer(300, 2, 12));
  // This message type from the proxy goes to the target's separate server video call.
  b.add(1, video(0, 40, 900, ProtocolVideo::kUri2));

  // Server-arbitrated subscriptions: a request and the proxy's verdicts.
  Records& c = seeds[2];
  c.add(peer(2), punch(203, 2));
  c.add(peer(2), subscribe(203, 4));
  protocol::session::PP2PSubscribeRequestRes v;
  v.userGroupId = kGroup, v.publisherUid = 100, v.subscriberUid = 203, v.streamIndex = 4, v.subStreamNum = 10;
  c.add(1, NewHeapProtocol<ProtocolP2PSubscribeRequestRes>(v));
  // Reusing the struct is fine because add has already serialized the first verdict. Index 250
  // lies far outside the 10 sub-streams.
  v.streamIndex = 250, v.result = 3;
  c.add(0x11, NewHeapProtocol<ProtocolP2PSubscribeRequestRes>(v));

  // Wrong group, other sub-channel, a stray source, out-of-range sub-streams.
  Records& d = seeds[3];
  d.add(peer(3), punch(204, 3));
  protocol::session::PP2PNodePingNew other;
  other.fromUid = 204, other.curSid = 77;
  d.add(peer(3), NewHeapProtocol<ProtocolP2PNodePingNew>(other));
  // Uid 204 punched in from peer 3, but this ping arrives from peer 2.
  d.add(peer(2), ping(204, 3, true));
  d.add(peer(3), answer(204, 201, 0));
  // Adding 1 changes only the low half, from 7 to 8; the sub-channel stays 9.
  d.add(1, protocolPP2PGetNodesProxyRes::New(kGroup + 1, list));

  for (size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(dir / ("conversation" + std::to_string(i)), std::ios::binary);
    out.write(seeds[i].bytes.data(), std::streamsize(seeds[i].bytes.size()));
  }
  return 0;
}
