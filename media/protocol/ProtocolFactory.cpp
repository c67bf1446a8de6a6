/*
 * Builds messages from the bytes of a receive stream and holds the sets of uris that belong to
 * each kind of link. One call handles one packet: it reads the first word, tells a compact voice
 * packet from one with a full header, checks the length against what has arrived, then picks a
 * parser by uri. The answer tells the caller to wait, to give the stream up, or how many bytes to
 * move on. Packets that build no message are still consumed, and the uri sets affect only the
 * trace lines here, not which parser runs.
 */
#include "media/protocol/ProtocolFactory.h"

#include <initializer_list>

#include "media/base/MediaLog.h"
#include "media/protocol/MediaProxyLink.h"
#include "media/protocol/PeerNode.h"
#include "media/protocol/PeerSubscription.h"
#include "media/protocol/StreamControl.h"
#include "media/protocol/StreamReports.h"
#include "media/protocol/VideoProxyLink.h"
#include "media/protocol/VideoProxyNotices.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoicePacketCounters.h"
#include "media/protocol/VoiceText.h"

namespace {

// The smallest compact packet: its marker bit sits in its fourth byte.
constexpr uint32_t kCompactMinLength = 4;
constexpr uint32_t kCompactVoiceType = 2;

std::set<ProtocolUri> uriSet(std::initializer_list<uint32_t> numbers, uint32_t service) {
  std::set<ProtocolUri> uris;
  for (uint32_t n : numbers) uris.insert(MakeUri(n, service));
  return uris;
}

// Uris the proxies send that this library has no use for: consumed without a message or a trace line.
bool isIgnored(ProtocolUri uri) {
  // Tested before the parser table, so a parser added for one of these uris would not run while
  // the uri is listed here. The test covers full-header packets only.
  switch (uri) {
    case MakeUri(863):
    case MakeUri(10438):
    case MakeUri(10440):
    case MakeUri(10477):
    case MakeUri(13610):
      return true;
    default:
      return false;
  }
}

// The parse member of each uri the library receives; null for any other uri.
using ParseMember = ProtocolBase* (*)(const char*, uint32_t);

// The one dispatched uri that is not among the known uris; a message built from it is traced (the others are
// known by construction, so a built message needs no lookup).
constexpr ProtocolUri kDispatchedUnknownUri = MakeUri(10490);

// Fits ParseVoicePacket to the two-argument parser type. The false stands for a packet with the
// full header; the factory passes true for compact ones.
ProtocolBase* parseVoice(const char* data, uint32_t length) { return ParseVoicePacket(data, length, false); }

// Several uris may share a parser, which is handed the packet from its first header byte and so
// has the uri at hand. A uri added here belongs in KnownProtocolUris too: for a message that was
// built, the factory compares with kDispatchedUnknownUri only and does no lookup.
ParseMember parseMemberOf(ProtocolUri uri) {
  constexpr uint32_t kPeer = kPeerService;
  switch (uri) {
    case MakeUri(804):
    case MakeUri(911):
      return ProtocolLoginMediaProxyRes::ParseFrom;
    case MakeUri(815):
      return ProtocolMediaProxyPingRes::ParseFrom;
    case MakeUri(878):
      return ProtocolMediaProxyDetectPing::ParseFrom;
    case MakeUri(14001):
      return ProtocolMediaParam::ParseFrom;
    case MakeUri(135):
      return ProtocolExchangeKeyProxyRes::ParseFrom;
    case MakeUri(10047):
    case MakeUri(10424):
      return ProtocolLoginVideoProxyRes::ParseFrom;
    case MakeUri(10049):
    case MakeUri(10060):
    case MakeUri(10429):
    case MakeUri(10483):
      return ProtocolVideoProxyPingRes::ParseFrom;
    case MakeUri(10037):
      return ProtocolUpdateVideoConfig2::ParseFrom;
    case MakeUri(10448):
      return ProtocolVideoSyncSpeakerTime3::ParseFrom;
    case MakeUri(10490):
      return ProtocolForceConnectVideoProxy3::ParseFrom;
    case MakeUri(36):
    // The same numbers occur under the peer service with other messages: 36 here is uri 9218,
    // while 36 with kPeer is 9384 and goes to ProtocolPP2PNodePunch.
    case MakeUri(39):
    case MakeUri(12133):
      return ProtocolChatText::ParseFrom;
    case MakeUri(20001):
      return ProtocolVoiceTextSwitch::ParseFrom;
    case MakeUri(66):
      return ProtocolStopVoice::ParseFrom;
    case MakeUri(73):
    case MakeUri(88):
      return ProtocolResendVoice::ParseFrom;
    case MakeUri(860):
      return ProtocolNotifyVoicePkgNumRes::ParseFrom;
    case MakeUri(38):
    case MakeUri(180):
    case MakeUri(280):
      return parseVoice;
    case MakeUri(10040):
    case MakeUri(10417):
    case MakeUri(40, kPeer):
      return ProtocolVideo::ParseFrom;
    case MakeUri(10418):
      return ProtocolVideoAck::ParseFrom;
    case MakeUri(10043):
    case MakeUri(10420):
      return ProtocolSubscribeStream::ParseFrom;
    case MakeUri(10039):
    case MakeUri(10416):
      return ProtocolStopStream::ParseFrom;
    case MakeUri(10452):
      return ProtocolNotifyCurrentStream::ParseFrom;
    case MakeUri(14002):
      return ProtocolOpaque::ParseFrom;
    case MakeUri(161):
      return ProtocolP2PPing3::ParseFrom;
    case MakeUri(10437):
      return ProtocolP2PVideoPing3::ParseFrom;
    case MakeUri(36, kPeer):
      return ProtocolPP2PNodePunch::ParseFrom;
    case MakeUri(37, kPeer):
      return ProtocolPP2PNodePunchRes::ParseFrom;
    case MakeUri(39, kPeer):
      return ProtocolPP2PNotifyNodeLeave::ParseFrom;
    case MakeUri(10450):
      return ProtocolPP2PNodePunchThroughProxy3::ParseFrom;
    case MakeUri(10451):
      return protocolPP2PNodePingThroughProxy3::ParseFrom;
    case MakeUri(50, kPeer):
      return ProtocolP2PNodePingNew::ParseFrom;
    case MakeUri(51, kPeer):
      return ProtocolPP2PNodePingResNew::ParseFrom;
    case MakeUri(52, kPeer):
      return ProtocolPP2PStreamAliveNew::ParseFrom;
    case MakeUri(53, kPeer):
      return ProtocolPP2PStreamAliveResNew::ParseFrom;
    case MakeUri(10444):
      return protocolPP2PGetNodesProxyRes::ParseFrom;
    case MakeUri(27, kPeer):
      return ProtocolPP2PGetMorePeer::ParseFrom;
    case MakeUri(28, kPeer):
      return ProtocolPP2PGetMorePeerRes::ParseFrom;
    case MakeUri(10445):
      return ProtocolP2PSubscribeStream3::ParseFrom;
    case MakeUri(10446):
      return ProtocolP2PRemoveSubscribe3::ParseFrom;
    case MakeUri(10447):
      return ProtocolP2PSubscribeStreamRes3::ParseFrom;
    case MakeUri(10500):
      return ProtocolP2PSubscribeRequest::ParseFrom;
    case MakeUri(10501):
      return ProtocolP2PSubscribeRequestRes::ParseFrom;
    case MakeUri(43, kPeer):
      return ProtocolP2PNotifySubscribers::ParseFrom;
    case MakeUri(10430):
      return ProtocolPNotifyStreamPkgNum4::ParseFrom;
    case MakeUri(10432):
      return ProtocolPNotifyStreamPkgLoss4::ParseFrom;
    case MakeUri(10434):
      return ProtocolPNotifyStreamPkgLoss6::ParseFrom;
    default:
      return nullptr;
  }
}

// Joins single bytes, so neither the alignment of the packet nor the machine's byte order matters.
// Four bytes must be readable at p.
uint32_t le32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Prints the command number alone. A compact type is below 16 and so shows as 0, as do calls made
// before the uri has been read.
void traceUnbuilt(uint32_t uri, uint32_t length, int32_t available) {
  MediaLog(kMediaLogDebug, kProtocolLogModule, "[PROTOCOL] do not proto uri:%d protolen:%d length:%d\n",
           int(uri >> 8), int(length), int(available));
}

}  // namespace

// The set is built on first use and never destroyed, so the reference stays good even while the
// process shuts down.
const std::set<ProtocolUri>& VideoProxyProtocolUris() {
  static const auto* uris = new std::set<ProtocolUri>(
      uriSet({10037, 10416, 10417, 10418, 10420, 10421, 10422, 10424, 10430, 10432, 10436, 10437, 10438,
              10440, 10442, 10444, 10447, 10448, 10450, 10451, 10452, 10477, 10483, 10490, 10501},
             2));
  return *uris;
}

const std::set<ProtocolUri>& P2PProtocolUris() {
  static const auto* uris = [] {
    auto* set = new std::set<ProtocolUri>(
        uriSet({27, 28, 36, 37, 38, 39, 40, 43, 50, 51, 52, 53, 10000, 10001}, kPeerService));
    // These belong to service 2, so they need a call of their own. Some, such as 10447, 10450 and
    // 10501, are also in the video proxy set; the two sets may overlap.
    set->merge(uriSet({10445, 10446, 10447, 10449, 10450, 10500, 10501}, 2));
    return set;
  }();
  return *uris;
}

const std::set<ProtocolUri>& KnownProtocolUris() {
  static const auto* uris = [] {
    // 0, 1 and 2 are plain values, not made by MakeUri: a compact packet uses its 4-bit type as
    // its uri. Type 1 builds nothing but counts as known, whereas type 3 also gets the second
    // trace line.
    auto* set = new std::set<ProtocolUri>{0, 1, 2, MakeUri(17, 4)};
    set->merge(uriSet({27, 28, 36, 37, 38, 39, 40, 43, 50, 51, 52, 53}, kPeerService));
    set->merge(uriSet(
        {36,    38,    39,    66,    73,    88,    135,   161,   179,   180,   279,   280,   803,   804,
         809,   814,   815,   841,   860,   861,   862,   863,   866,   867,   868,   878,   879,   888,
         889,   911,   10037, 10039, 10040, 10042, 10043, 10044, 10046, 10047, 10048, 10049, 10054, 10055,
         10060, 10416, 10417, 10418, 10419, 10420, 10421, 10423, 10424, 10425, 10426, 10427, 10428, 10429,
         10430, 10432, 10434, 10437, 10438, 10440, 10443, 10444, 10445, 10446, 10447, 10448, 10449, 10450,
         10451, 10452, 10475, 10477, 10483, 10500, 10501, 12133, 13301, 13610, 14001, 14002, 20000, 20001},
        2));
    return set;
  }();
  return *uris;
}

// Handles the packet at the start of data and answers the bytes it took, or a code for waiting or
// for a broken stream. The message is set to null first, so it is null on each path that builds
// nothing. A positive answer therefore doesn't promise a message; a built one belongs to the
// caller.
int32_t CreateProtocolFromPacket(const void* data, int32_t available, ProtocolBase** message) {
  if (message) *message = nullptr;
  // The first word decides the format and holds the length, so nothing can be said before four
  // bytes are there. Null data and a negative count end here too, which keeps the later casts of
  // available to unsigned correct.
  if (!data || available < 4) return kProtocolNeedMore;
  const auto* bytes = static_cast<const char*>(data);
  const uint32_t word = le32(bytes);

  uint32_t uri = 0;
  uint32_t length = 0;
  ProtocolBase* built = nullptr;
  bool ignored = false;
  // In a full header this word is the packet length, so lengths of 2^31 and above cannot occur
  // there: the top bit marks the compact form.
  if (word & 0x80000000u) {
    // Compact voice packet: type in bits 0 to 3, total length in bits 4 to 15.
    const uint32_t type = word & 0xF;
    // For the word 0x80000252 the type is 2 and the length 0x025 = 37. Twelve bits limit a compact
    // packet to 4095 bytes.
    length = (word >> 4) & 0xFFF;
    if (length < kCompactMinLength) {
      // A length that cannot even hold its own word would stall the stream for ever.
      traceUnbuilt(0, length, available);
      return kProtocolBroken;
    }
    // Nothing is consumed, so the caller has to offer the same bytes again with more behind them.
    // This comes after the minimum test, since a broken length would otherwise pass as a complete
    // packet.
    if (length > uint32_t(available)) {
      traceUnbuilt(0, length, available);
      return kProtocolNeedMore;
    }
    uri = type;
    if (type == kCompactVoiceType) built = ParseVoicePacket(bytes, length, true);
  } else {
    length = word;
    // Exactly 10 is allowed and means a packet with an empty body.
    if (length < kProtocolHeaderSize) {
      // Shorter than its own header: no later byte can make this a packet.
      traceUnbuilt(0, length, available);
      return kProtocolBroken;
    }
    if (length > uint32_t(available)) {
      traceUnbuilt(0, length, available);
      return kProtocolNeedMore;
    }
    // The two length tests above guarantee at least 10 readable bytes, so the uri in bytes 4 to 7
    // can be read without another check.
    uri = le32(bytes + 4);
    if (isIgnored(uri)) {
      ignored = true;
    } else if (ParseMember parse = parseMemberOf(uri)) {
      // Parsers get the packet's own length, not available, so they cannot run on into the packet
      // behind it.
      try {
        built = parse(bytes, length);
      } catch (const std::bad_alloc&) {
        // Memory ran out while building: the packet is dropped like one that builds nothing.
        built = nullptr;
      }
    }
  }

  // Fits a signed 32-bit value: length is at most available, which is positive here.
  const int32_t consumed = int32_t(length);
  if (!built) {
    if (!ignored) {
      traceUnbuilt(uri, length, available);
      // Separates a uri nobody listed from a known one whose packet merely built nothing; the
      // latter leaves just the first trace line.
      if (!KnownProtocolUris().count(uri))
        MediaLog(kMediaLogDebug, kProtocolLogModule, "[PROTOCOL]parse protocol raw can't find %d %d %d %d\n",
                 int(uri), int(uri >> 8), int(length), int(available));
    }
    // The length is answered although there is no message, so that the caller steps over the
    // packet and the next one can be read.
    return consumed;
  }
  if (built->GetUri() == kDispatchedUnknownUri)
    MediaLog(kMediaLogDebug, kProtocolLogModule, "[PROTOCOL]parse protocol not in known uris %d %d %d %d\n",
             int(built->GetUri()), int(built->GetUri() >> 8), int(length), int(available));
  // Replaces whatever length the parser may have left with the full packet size, header included.
  // On a message being sent, the same field holds the body length only.
  built->setProtocolLength(uint32_t(consumed));
  // A caller that passes no place for the message still has the packet consumed; the message then
  // has no holder and must end here, or its storage would leak.
  if (message)
    *message = built;
  else
    ReleaseProtocol(built);
  return consumed;
}
