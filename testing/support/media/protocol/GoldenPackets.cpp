// The golden packets shared by the protocol tests and the fuzz seed maker.
#include "testing/support/media/protocol/GoldenPackets.h"

#include "media/protocol/MediaProxyLink.h"
#include "media/protocol/PeerNode.h"
#include "media/protocol/PeerSubscription.h"
#include "media/protocol/QualityStatistics.h"
#include "media/protocol/StreamControl.h"
#include "media/protocol/StreamReports.h"
#include "media/protocol/VideoProxyLink.h"
#include "media/protocol/VideoProxyNotices.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoicePacketCounters.h"
#include "media/protocol/VoiceText.h"

using namespace protocol::session;

namespace protocoltest {
namespace {

// Turns a freshly made message into its bytes and ends the message's life in the same call, so a
// row of the table can be one expression. The argument must be a heap message that nobody else
// owns, as the New functions and plain new give below. Passing one pointer twice would release it
// twice.
Bytes take(ProtocolBase* message) {
  // The holder comes before the serializing so that the message is released on an exception too.
  // On a normal return the bytes are built first and the holder goes after, so the result does not
  // depend on the released message.
  ProtocolPtr<> hold(message);
  return serialize(message);
}

// Gives a packet another uri while its body stays the same byte for byte. The table makes Voice 38
// this way from a packet built as 179, and Voice 280 from one built as 279. The packet comes in by
// value, so the caller's copy is untouched. It must have at least eight bytes, as the size is not
// checked here.
Bytes withUri(Bytes packet, ProtocolUri uri) {
  // The uri takes bytes 4 to 7, lowest byte first: 0x01020304 is written as 04 03 02 01. Bytes 0
  // to 3 and the size of the packet do not change.
  for (int i = 0; i < 4; ++i) packet[4 + i] = uint8_t(uri >> (8 * i));
  return packet;
}

}  // namespace

// Builds the table anew on each call, so a caller may alter what it gets. Many rows pass small
// values that differ from each other, such as 1, 2, 3, 4; two fields swapped in a constructor or
// serializer then change the bytes, which equal values would hide. The samples below are shared
// between rows, so changing one changes each packet that uses it.
std::vector<GoldenPacket> GoldenPackets() {
  // The login rows pass its length as a literal 6, without the closing null. A cookie of another
  // length needs those calls changed too: a longer one would be cut, a shorter one read past its
  // end.
  const std::string cookie = "cookie";
  // Serves as key, voice and video data. Its length is passed apart from the pointer: 5 takes all
  // of it, and the second block of ExchangeKey takes only the first byte. ExchangeKeyProxyRes is
  // laid out by hand instead: le(5, 2) puts the length in two bytes and the five data bytes
  // follow, seven in all. Opaque ends in the same pattern, with le(3, 2) before its bytes 7, 8, 9.
  const Bytes frame = {1, 2, 3, 4, 5};
  // The word hi as two UTF-16 characters, low byte first. The ChatText rows pass 4, the size in
  // bytes, not the 2 characters. ChatText 39 adds a nick of length 4, while 36 and 12133 pass null
  // with length 0, so the table has text both with and without one.
  const Bytes text = {'h', 0, 'i', 0};
  // Both pointers start at the same buffer and the lengths decide what a frame holds: bytes 1 to 5
  // for the first, 1 to 3 for the second. Unequal lengths make a mix-up of the two show in the
  // bytes. The two arrays go together index by index, so they need the same number of elements,
  // and no length may exceed the size of frame.
  const void* frames[] = {frame.data(), frame.data()};
  const uint32_t frameLengths[] = {5, 3};
  // Two TCP ports against one UDP port give the lists different lengths, so swapping them would
  // change the packet. ForceConnectVideoProxy3 carries this record twice, which puts the second
  // one behind lists of variable length.
  IpInfo ip;
  ip.ip = 0x0100007F;
  ip.tcpPorts = {1, 2};
  ip.udpPorts = {3};
  // PP2PGetNodesProxyRes lists this twice, so the second record is read correctly only if the
  // first was consumed exactly, its two local addresses included.
  ProxyPeerInfo2 peer;
  peer.uid = 9;
  peer.localIps = {1, 2};
  // Only the uid is set; the other fields go out with their defaults. PP2PGetMorePeerRes lists it
  // twice.
  PeerInfo moreInfo;
  moreInfo.uid = 4;
  // Four ping answers follow, each a struct of its own: res1 goes out under uri 10049, res2 under
  // 10060, res3 under 10429 and res4 under 10483. The table ties all four to
  // ProtocolVideoProxyPingRes, so that one class has to cope with four bodies. packetOf gets the
  // struct itself, with no message object in between.
  PVideoProxyPingRes res1;
  res1.id = 7;
  res1.stampc = 100;
  PVideoProxyPingRes2 res2;
  res2.valueD = 3;
  PVideoProxyPingRes3 res3;
  // This id is joined from two words, where res1 has a plain 7. A reader must split it in the same
  // order to get 16 and 5 back.
  res3.id = JoinWords(16, 5);
  PVideoProxyPingRes4 res4;
  res4.peerType = 2;
  // Goes into PVideoQualityStatistics under 4, so the packet nests one collection in another: 4
  // leads to a record that holds the pair 300 and 1. As 300 is 0x012C, it needs more than one byte
  // and so also shows the byte order.
  QualityStatistics quality;
  quality.statistics = {{300, 1}};
  // PNotifyStreamPkgLoss6 lists this twice after the values 1 to 5, which tests the step from one
  // record to the next.
  StreamReceiverStatistics2 receiver;
  receiver.id = 8;

  // Marks a row that names no class. The same body can appear both ways: Voice 179 has this null,
  // while Voice 38 names ProtocolVoice. In this table a row with the null has false as its last
  // value.
  const auto* none = static_cast<const std::type_info*>(nullptr);
  // A row is a name, the packet's bytes, the type_info of its class or none, and a flag. Rows with
  // a class have true, except those built from body bytes or a struct, or given their uri by
  // withUri; Opaque is built from bytes and still has true. Where a class appears under several
  // uris, a number in the name keeps the rows apart, as in ChatText 36 and ChatText 39. The rows
  // are evaluated from top to bottom, so keep related ones under their heading.
  return {
      // The media proxy link.
      {"LoginMediaProxy2", take(NewProtocolLoginMediaProxy2(1, 2, 0, 3, cookie.data(), 6)), none, false},
      {"LoginMediaProxyRes 804", take(new ProtocolLoginMediaProxyRes(MakeUri(804), 200)),
       &typeid(ProtocolLoginMediaProxyRes), true},
      {"LoginMediaProxyRes 911", take(new ProtocolLoginMediaProxyRes(MakeUri(911), 200)),
       &typeid(ProtocolLoginMediaProxyRes), true},
      {"ExchangeKey", take(NewProtocolExchangeKey(frame.data(), 5, frame.data(), 1)), none, false},
      {"ExchangeKeyProxyRes", packetWithBody(MakeUri(135), cat({le(5, 2), frame})),
       &typeid(ProtocolExchangeKeyProxyRes), false},
      {"MediaProxyPing", take(NewProtocolMediaProxyPing(1, 2, 3, 4)), none, false},
      {"MediaProxyPingRes", take(new ProtocolMediaProxyPingRes(1, 2, 3)), &typeid(ProtocolMediaProxyPingRes),
       true},
      {"MediaProxyRealRtt2", take(NewProtocolMediaProxyRealRtt2(1, 2, 3, 3)), none, false},
      {"MediaProxyDetectPing",
       take(new ProtocolMediaProxyDetectPing(MakeUri(878), 40, 1, 2, 3, 4, {{0, "zero"}})),
       &typeid(ProtocolMediaProxyDetectPing), true},
      {"LeaveMediaProxy", take(NewProtocolLeaveMediaProxy(1, 2, 3, true)), none, false},
      {"MediaParam", take(new ProtocolMediaParam(28, 1, 2, {{3, 4}})), &typeid(ProtocolMediaParam), true},
      // The video proxy link.
      {"LoginVideoProxy 1", take(NewProtocolLoginVideoProxy(1, 2, 3, 4, 5, cookie.data(), 6)), none, false},
      {"LoginVideoProxy 3", take(NewProtocolLoginVideoProxy2(1, 2, 3, 4, cookie.data(), 6, 5, 6, 7, 3, 0)),
       none, false},
      {"LoginVideoProxyRes 1", take(new ProtocolLoginVideoProxyRes(MakeUri(10047), 200, 1, 2, 3, 0, 0)),
       &typeid(ProtocolLoginVideoProxyRes), true},
      {"LoginVideoProxyRes 3", take(new ProtocolLoginVideoProxyRes(MakeUri(10424), 200, 1, 2, 3, 4, 5)),
       &typeid(ProtocolLoginVideoProxyRes), true},
      {"VideoProxyPing 1", take(NewProtocolVideoProxyPing(1, 2, 3, 4, 5)), none, false},
      {"VideoProxyPing 3", take(NewProtocolVideoProxyPing2(1, 2, 3, 4, 5, 6, 7, true)), none, false},
      {"VideoProxyPingRes", packetOf(MakeUri(10049), res1), &typeid(ProtocolVideoProxyPingRes), false},
      {"VideoProxyPingRes2", packetOf(MakeUri(10060), res2), &typeid(ProtocolVideoProxyPingRes), false},
      {"VideoProxyPingRes3", packetOf(MakeUri(10429), res3), &typeid(ProtocolVideoProxyPingRes), false},
      {"VideoProxyPingRes4", packetOf(MakeUri(10483), res4), &typeid(ProtocolVideoProxyPingRes), false},
      {"VideoProxyRealRtt3", take(NewProtocolVideoProxyRealRtt3(1, 2, 3, 4, 4)), none, false},
      {"LeaveVideoProxy", take(NewProtocolLeaveVideoProxy(2, 1, 2, 3, 4, false)), none, false},
      // The video proxy's notices.
      {"ForceConnectVideoProxy3", take(new ProtocolForceConnectVideoProxy3(1, 2, 3, 1, {ip, ip})),
       &typeid(ProtocolForceConnectVideoProxy3), true},
      {"UpdateVideoConfig2", take(new ProtocolUpdateVideoConfig2(1, {{1, 2}})),
       &typeid(ProtocolUpdateVideoConfig2), true},
      {"VideoSyncSpeakerTime3",
       take(new ProtocolVideoSyncSpeakerTime3(1, 2, 3, 4, 5, 6, {{7, 8}}, 9, 10, {{11, 12}})),
       &typeid(ProtocolVideoSyncSpeakerTime3), true},
      // Voice and text.
      {"Voice 179", take(NewProtocolVoice(MakeUri(179), 1, 2, 3, 4, 5, frame.data(), 5)), none, false},
      {"Voice 38", withUri(take(NewProtocolVoice(MakeUri(179), 1, 2, 3, 4, 5, frame.data(), 5)), MakeUri(38)),
       &typeid(ProtocolVoice), false},
      {"Voice 279",
       take(NewProtocolVoiceFrames(MakeUri(279), 1, 2, 3, 4, 5, 6, 7, 1, 2, frames, frameLengths)), none,
       false},
      {"Voice 280",
       withUri(take(NewProtocolVoiceFrames(MakeUri(279), 1, 2, 3, 4, 5, 6, 7, 1, 2, frames, frameLengths)),
               MakeUri(280)),
       &typeid(ProtocolVoice), false},
      {"ResendVoice 73", take(NewProtocolResendVoice(MakeUri(73), 1, 2, 0, 0)), &typeid(ProtocolResendVoice),
       true},
      {"ResendVoice 88", take(NewProtocolResendVoice(MakeUri(88), 1, 2, 3, 4)), &typeid(ProtocolResendVoice),
       true},
      {"StopVoice", take(NewProtocolStopVoice(1, 2)), &typeid(ProtocolStopVoice), true},
      {"ChatText 36", take(NewProtocolChatText(MakeUri(36), 1, 2, 3, 4, 5, text.data(), 4, nullptr, 0)),
       &typeid(ProtocolChatText), true},
      {"ChatText 39", take(NewProtocolChatText(MakeUri(39), 1, 2, 3, 4, 5, text.data(), 4, "nick", 4)),
       &typeid(ProtocolChatText), true},
      {"ChatText 12133", take(NewProtocolChatText(MakeUri(12133), 1, 2, 3, 4, 5, text.data(), 4, nullptr, 0)),
       &typeid(ProtocolChatText), true},
      {"VoiceTextSwitch", take(NewProtocolVoiceTextSwitch(1, 3, true, false)), none, false},
      {"VoiceTextSwitchRes", take(new ProtocolVoiceTextSwitch(MakeUri(20001), 200, 0, true, true, 0)),
       &typeid(ProtocolVoiceTextSwitch), true},
      // The video stream.
      {"Video 10417",
       take(NewProtocolVideo(MakeUri(10417), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, frame.data(), 5)),
       &typeid(ProtocolVideo), true},
      {"Video 10040",
       take(NewProtocolVideo(MakeUri(10040), 1, 2, 0, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, frame.data(), 5)),
       &typeid(ProtocolVideo), true},
      {"Video 40|168",
       take(NewProtocolVideo(MakeUri(40, kPeerService), 1, 2, 0, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                             frame.data(), 5)),
       &typeid(ProtocolVideo), true},
      {"VideoAck", packetWithBody(MakeUri(10418), cat({le(1, 8), le(2, 8), le(3, 4), le(4, 4), Bytes{5}})),
       &typeid(ProtocolVideoAck), false},
      {"VideoResend 10044", take(NewProtocolVideoResend(MakeUri(10044), 1, 2, 3, 4, 5, 6, 7)), none, false},
      {"VideoResend 10421", take(NewProtocolVideoResend(MakeUri(10421), 1, 2, 3, 4, 5, 6, 7)), none, false},
      // Voice packet counters.
      {"NotifyVoicePkgNumRes", take(new ProtocolNotifyVoicePkgNumRes(1, 2)),
       &typeid(ProtocolNotifyVoicePkgNumRes), true},
      {"NotifyVoicePkgLoss", take(NewProtocolNotifyVoicePkgLoss(1, 2, 3, 4)), none, false},
      {"NotifyVoicePkgNum2", take(NewProtocolNotifyVoicePkgNum2(1, 2, 3, 4, 5, true)), none, false},
      {"NotifyVoicePkgNum3", take(NewProtocolNotifyVoicePkgNum3(1, 2, 3, 4, 5, 6, 7, 8, true)), none, false},
      // Stream control.
      {"SubscribeStream 10042", take(NewProtocolSubscribeStream(1, 2, 3, 4, true)), none, false},
      {"SubscribeStream 10419", take(NewProtocolSubscribeStream2(1, 2, 3, 4, 5, true, 1)), none, false},
      {"SubscribeStream 10043",
       take(new ProtocolSubscribeStream(MakeUri(10043), 200, 1, 2, 3, 4, 0, true, 1)),
       &typeid(ProtocolSubscribeStream), true},
      {"SubscribeStream 10420",
       take(new ProtocolSubscribeStream(MakeUri(10420), 200, 1, 2, 3, 4, 5, true, 1)),
       &typeid(ProtocolSubscribeStream), true},
      {"StopStream 10039", take(NewProtocolStopStream(MakeUri(10039), 1, 2, 3, 4, 5)),
       &typeid(ProtocolStopStream), true},
      {"StopStream 10416", take(NewProtocolStopStream(MakeUri(10416), 1, 2, 3, 4, 5)),
       &typeid(ProtocolStopStream), true},
      {"NotifyCurrentStream", take(NewProtocolNotifyCurrentStream(1, 2, 3, {4, 5}, {{4, {{1, 2}}}, {5, {}}})),
       &typeid(ProtocolNotifyCurrentStream), true},
      {"NotifySubChannelChanged", take(NewProtocolNotifySubChannelChanged(1, 2, 3, 4)), none, false},
      {"Opaque",
       packetWithBody(MakeUri(14002), cat({le(1, 4), le(2, 4), le(3, 4), le(3, 2), Bytes{7, 8, 9}})),
       &typeid(ProtocolOpaque), true},
      {"StartRecord", take(new ProtocolStartRecord(1, 2, 3, 4, 1, "a", "b", {1, 2})), none, false},
      {"StopRecord", take(new ProtocolStopRecord(1, 2, 3, 4, "a")), none, false},
      // Peer nodes.
      {"P2PGetNodesProxy", take(NewProtocolP2PGetNodesProxy(1, uint64_t(2))), none, false},
      {"PP2PGetNodesProxyRes", take(new protocolPP2PGetNodesProxyRes(1, {peer, peer})),
       &typeid(protocolPP2PGetNodesProxyRes), true},
      {"PP2PNodePunch", take(NewProtocolPP2PNodePunch(1, 2, 3, 4, 5, 6, 7, 1)),
       &typeid(ProtocolPP2PNodePunch), true},
      {"PP2PNodePunchRes", take(NewProtocolPP2PNodePunchRes(1, 2, true, 1)),
       &typeid(ProtocolPP2PNodePunchRes), true},
      {"PP2PNodePunchThroughProxy3",
       take(NewProtocolPP2PNodePunchThroughProxy3(uint64_t(1), 2, 3, 4, 5, 6, 7)),
       &typeid(ProtocolPP2PNodePunchThroughProxy3), true},
      {"PP2PNodePingThroughProxy3", take(NewprotocolPP2PNodePingThroughProxy3(uint64_t(1), 2, 3, 4, 5, 6, 7)),
       &typeid(protocolPP2PNodePingThroughProxy3), true},
      {"P2PNodePingNew", take(NewProtocolP2PNodePingNew(1, 2, 3, 4, 5, 6, 7, 8, {9, 10}, 11, 12)),
       &typeid(ProtocolP2PNodePingNew), true},
      {"PP2PNodePingResNew", take(NewProtocolPP2PNodePingResNew(1, 2, 3, 4, 5, 6, 7, 8, {9}, 11, 12)),
       &typeid(ProtocolPP2PNodePingResNew), true},
      {"PP2PStreamAliveNew", take(NewProtocolPP2PStreamAliveNew(1, 2, 3, 4, 5, 6, 7, 8, {}, 11, 12)),
       &typeid(ProtocolPP2PStreamAliveNew), true},
      {"PP2PStreamAliveResNew", take(NewProtocolPP2PStreamAliveResNew(1, 2, 3, 4, 5, 6, 7, 8, {9}, 11, 12)),
       &typeid(ProtocolPP2PStreamAliveResNew), true},
      {"PP2PNotifyNodeLeave", take(NewProtocolPP2PNotifyNodeLeave(1, 2)),
       &typeid(ProtocolPP2PNotifyNodeLeave), true},
      {"PP2PGetMorePeer", take(new ProtocolPP2PGetMorePeer(1, 2)), &typeid(ProtocolPP2PGetMorePeer), true},
      {"PP2PGetMorePeerRes", take(new ProtocolPP2PGetMorePeerRes(1, {moreInfo, moreInfo})),
       &typeid(ProtocolPP2PGetMorePeerRes), true},
      {"P2PPing3", take(NewProtocolP2PPing3(1, 2, 3, 4)), &typeid(ProtocolP2PPing3), true},
      {"P2PVideoPing3", take(new ProtocolP2PVideoPing3(1, 2, 3, 4, 1, {{5, 6}})),
       &typeid(ProtocolP2PVideoPing3), true},
      // Peer subscriptions.
      {"P2PSubscribeStream3",
       take(NewProtocolP2PSubscribeStream3(1, 2, 3, 4, 0, 5, {6, 7}, 8, {{9, 10}}, 11)),
       &typeid(ProtocolP2PSubscribeStream3), true},
      {"P2PRemoveSubscribe3", take(NewProtocolP2PRemoveSubscribe3(1, 2, 3, 4, 0, 5, {{9, 10}})),
       &typeid(ProtocolP2PRemoveSubscribe3), true},
      {"P2PSubscribeStreamRes3", take(NewProtocolP2PSubscribeStreamRes3(1, 2, 3, 4, 5, 6)),
       &typeid(ProtocolP2PSubscribeStreamRes3), true},
      {"P2PSubscribeRequest", take(NewProtocolP2PSubscribeRequest(1, 2, 3, 4, 5, 6, 7)),
       &typeid(ProtocolP2PSubscribeRequest), true},
      {"P2PSubscribeRequestRes", take(new ProtocolP2PSubscribeRequestRes(1, 2, 3, 4, 5, 6, 7)),
       &typeid(ProtocolP2PSubscribeRequestRes), true},
      {"P2PNotifySubscribers", take(NewProtocolP2PNotifySubscribers(1, 2, 3, {4, 5})),
       &typeid(ProtocolP2PNotifySubscribers), true},
      // Stream reports.
      {"PNotifyStreamPkgNum4", take(NewProtocolPNotifyStreamPkgNum4(1, 2, 3)),
       &typeid(ProtocolPNotifyStreamPkgNum4), true},
      {"PNotifyStreamPkgLoss4", take(new ProtocolPNotifyStreamPkgLoss4(1, 2, 3, 4, 5, 6, 7, 8, 9)),
       &typeid(ProtocolPNotifyStreamPkgLoss4), true},
      {"PNotifyStreamPkgLoss6", take(NewProtocolPNotifyStreamPkgLoss6(1, 2, 3, 4, 5, {receiver, receiver})),
       &typeid(ProtocolPNotifyStreamPkgLoss6), true},
      // Quality reports.
      {"PVideoQualityStatistics",
       take(NewProtocolPVideoQualityStatistics(uint64_t(1), 2, 3, true, {{4, quality}}, {{5, 6}})), none,
       false},
      {"PP2PStaticsPkg3", take(NewProtocolPP2PStaticsPkg3(uint64_t(1), 2, {{3, 4}}, {{5, 6}}, "x")), none,
       false},
  };
}

}  // namespace protocoltest
