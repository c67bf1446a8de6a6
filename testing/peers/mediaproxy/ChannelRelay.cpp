/*
 * Relays voice, text and video between the clients of a media proxy peer and logs what they
 * report. A message enters at onMessage, which finds the sending client by its link, runs the
 * handler of the message type under mutex_ and sends the collected packets once the lock is
 * released. The publish methods take the same relay path without a client behind them, so a test
 * can speak or stream as any uid. Logins come first: they create the links (app id 0 for voice and
 * text, other app ids for video) through which senderOf recognises a client and pointFor reaches
 * it. Methods ending in Locked, and the packet builders, expect the caller to hold mutex_.
 */
#include "testing/peers/mediaproxy/ChannelRelay.h"

#include <algorithm>

#include "media/protocol/QualityStatistics.h"
#include "media/protocol/StreamControl.h"
#include "media/protocol/StreamReports.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoicePacketCounters.h"
#include "media/protocol/VoiceText.h"
#include "media/runtime/SoxPacket.h"

namespace kivotest {
namespace {

using namespace protocol::session;

// Uploaded voice is not passed on under its own type: it arrives as kUriVoiceOne or
// kUriVoiceFrames and leaves rebuilt as kUriVoiceOneRes, kUriVoiceFramesRes or kUriVoicePlain.
constexpr uint32_t kUriVoicePlain = MakeUri(38);
constexpr uint32_t kUriVoiceOne = MakeUri(179);
constexpr uint32_t kUriVoiceOneRes = MakeUri(180);
constexpr uint32_t kUriVoiceFrames = MakeUri(279);
constexpr uint32_t kUriVoiceFramesRes = MakeUri(280);
constexpr uint32_t kUriResendVoice = MakeUri(73);
constexpr uint32_t kUriResendVoice2 = MakeUri(88);
constexpr uint32_t kUriStopVoice = MakeUri(66);
constexpr uint32_t kUriText = MakeUri(36);
constexpr uint32_t kUriText2 = MakeUri(39);
constexpr uint32_t kUriText3 = MakeUri(12133);
constexpr uint32_t kUriSubChannelChanged = MakeUri(13301);
constexpr uint32_t kUriVoiceTextSwitch = MakeUri(20000);
constexpr uint32_t kUriVoiceTextSwitchRes = MakeUri(20001);
constexpr uint32_t kUriVoiceCount = MakeUri(860);
constexpr uint32_t kUriVoiceLoss = MakeUri(861);
constexpr uint32_t kUriVoiceNum2 = MakeUri(867);
constexpr uint32_t kUriVoiceNum3 = MakeUri(868);
constexpr uint32_t kUriStreamCount = MakeUri(10430);
constexpr uint32_t kUriStreamLoss6 = MakeUri(10434);
constexpr uint32_t kUriQuality = MakeUri(10124);
constexpr uint32_t kUriSubscribe2 = MakeUri(10042);
constexpr uint32_t kUriSubscribeRes2 = MakeUri(10043);
constexpr uint32_t kUriSubscribe3 = MakeUri(10419);
constexpr uint32_t kUriSubscribeRes3 = MakeUri(10420);
constexpr uint32_t kUriVideo2 = MakeUri(10040);
constexpr uint32_t kUriVideo3 = MakeUri(10417);
constexpr uint32_t kUriVideoResend2 = MakeUri(10044);
constexpr uint32_t kUriVideoResend3 = MakeUri(10421);
constexpr uint32_t kUriStopStream2 = MakeUri(10039);
constexpr uint32_t kUriStopStream3 = MakeUri(10416);
constexpr uint32_t kUriCurrentStreams = MakeUri(10452);

// Packets the proxy keeps per speaker and per stream for resends.
constexpr size_t kVoiceCacheSize = 200;
// A packet that has fallen out of the cache can no longer be resent, and its bit in the bitmap of
// later packets is clear.
constexpr size_t kVideoCacheSize = 2000;
// Accepted voice kept for the tests' queries, per speaker.
constexpr size_t kVoiceLogSize = 20000;
// The longest gap in a speaker's upload that the proxy asks for again.
constexpr uint32_t kMaxSpeakerGap = 30;
// The step and the marker of the received-packets bitmap in a relayed video packet's play time: step 1 (one
// packet per bit), marker 1 (the bitmap is valid).
constexpr uint16_t kBitmapPlayTime = 0x0101;
// The one bit of a packet's own play time that videoPacketFor carries over. It marks packets
// pushed by fast access, whose play time becomes 0x0101 | 0x0200 = 0x0301.
constexpr uint16_t kFastPushed = 0x0200;
// Bytes of one coded frame of the fixed-size voice codecs, by network codec number.
uint32_t fixedFrameBytes(uint32_t codec) {
  // Zero stands for a codec without a known fixed size; onVoice then leaves the frame list uncut.
  switch (codec) {
    case 0: return 38;
    case 21: return 20;
    case 23: return 15;
    case 3: return 41;
    default: return 0;
  }
}

// Reads a record that the proxy passes on as it came: only a body that holds the record exactly counts.
template <class Record>
bool readWhole(const std::string& packet, Record* record) {
  *record = readRecord<Record>(packet);
  // Packs the record again and compares lengths only, so the type 0 given here does not matter. A
  // packet with extra bytes behind the record is longer than the repacked one and fails.
  return recordPacket(0, *record).size() == packet.size();
}

// Two kinds of 64-bit id are split this way: a user group holds the sub-channel above the app id,
// and a stream id holds the publisher's uid in its high word. Group 0x0000000700000003 is
// sub-channel 7, app 3.
uint32_t highWord(uint64_t v) { return uint32_t(v >> 32); }

}  // namespace

// The callback captures this object, so the peer must not deliver a message after the relay is
// gone.
ChannelRelay::ChannelRelay(MediaProxyPeer& peer) : peer_(peer) {
  peer_.watch([this](const ProxyMessage& m, ProxyReplier& out) { onMessage(m, out); });
}

// Works before the client has logged in, since the entry is created here. A later video login does
// not replace the value, but the client's own sub-channel change does.
void ChannelRelay::setSubChannel(uint32_t uid, uint32_t subSid) {
  platform::MutexLock lock(mutex_);
  Client& c = clients_[uid];
  c.uid = uid;
  c.subSid = subSid;
}

// An explicitly set sub-channel wins over the one of the media login, even when it is 0, because
// the optional is tested for presence. A login sub-channel of 0 counts as none.
std::optional<uint32_t> ChannelRelay::subChannelOf(uint32_t uid) const {
  platform::MutexLock lock(mutex_);
  auto it = clients_.find(uid);
  if (it == clients_.end()) return std::nullopt;
  if (it->second.subSid) return it->second.subSid;
  if (it->second.loginSid) return it->second.loginSid;
  return std::nullopt;
}

// Packets are built at the moment they are sent, so the form also applies to resends of voice that
// was cached earlier.
void ChannelRelay::setVoiceForm(VoiceRelayForm form) {
  platform::MutexLock lock(mutex_);
  form_ = form;
}

void ChannelRelay::setAskSpeakerResends(bool on) {
  platform::MutexLock lock(mutex_);
  askSpeakerResends_ = on;
}

void ChannelRelay::setVoiceAfterSwitchOff(bool on) {
  platform::MutexLock lock(mutex_);
  voiceAfterSwitchOff_ = on;
}

// The plan is called from onSubscribe with uid, stream id and user group while mutex_ is held, so
// it must not call the relay's locking methods. An empty function brings back the built-in rule,
// which accepts streams known in that group.
void ChannelRelay::setSubscribeResult(std::function<uint16_t(uint32_t, uint64_t, uint64_t)> plan) {
  platform::MutexLock lock(mutex_);
  subscribePlan_ = std::move(plan);
}

// With n = 50 a client gets a count after its 50th, 100th and 150th voice packet; 0 turns the
// counts off.
void ChannelRelay::setVoiceCountEvery(uint32_t n) {
  platform::MutexLock lock(mutex_);
  voiceCountEvery_ = n;
}

// ---- where things go

ChannelRelay::Client* ChannelRelay::senderOf(const ProxyMessage& m, uint32_t* appId) {
  // A TCP message is matched by its session and a UDP message by its source address and port,
  // never by the uid it claims. Handlers compare that claimed uid with the client found here.
  // Without a match appId keeps the caller's value. The result points into clients_ and is good
  // only while the lock is held.
  for (auto& [uid, c] : clients_) {
    for (auto& [app, p] : c.links) {
      const bool match = m.transport == ProxyTransport::Tcp
                             ? (p.tcp && p.session == m.session)
                             : (p.udp && p.udpIp == m.fromIp && p.udpPort == m.fromPort);
      if (match) {
        if (appId) *appId = app;
        return &c;
      }
    }
  }
  return nullptr;
}

bool ChannelRelay::pointFor(const Client& c, uint32_t appId, bool preferUdp, Out* out) const {
  auto it = c.links.find(appId);
  if (it == c.links.end()) return false;
  const Point& p = it->second;
  // With preferUdp the UDP point is taken when there is one and TCP otherwise; without it TCP
  // comes first and UDP is the fallback. Media packets ask for UDP, notices and texts for TCP.
  // When false is returned, out is unchanged.
  const bool udp = preferUdp ? p.udp : !p.tcp;
  if (udp && p.udp) {
    out->udp = true;
    out->listener = p.udpListener;
    out->ip = p.udpIp;
    out->port = p.udpPort;
    return true;
  }
  if (p.tcp) {
    out->udp = false;
    out->session = p.session;
    return true;
  }
  if (p.udp) {
    out->udp = true;
    out->listener = p.udpListener;
    out->ip = p.udpIp;
    out->port = p.udpPort;
    return true;
  }
  return false;
}

// Called after mutex_ has been released, so that no network send runs under the lock and messages
// arriving meanwhile can still be handled. The list is emptied for reuse.
void ChannelRelay::flush(std::vector<Out>& outs) {
  for (const Out& o : outs) {
    if (o.udp)
      peer_.sendUdp(o.listener, o.ip, o.port, o.packet);
    else
      peer_.sendTcp(o.session, o.packet);
  }
  outs.clear();
}

// ---- logins and leaves

void ChannelRelay::login(const ProxyMessage& m) {
  // App id 0 stays for the media login. The version noted for a video link later decides its
  // record layout: 1 gets the older stream records, 2 the newer ones.
  uint32_t appId = 0;
  uint32_t version = 0;
  if (m.uri == proxyuri::kLoginVideo) {
    appId = m.appId;
    version = 1;
  } else if (m.uri == proxyuri::kLoginVideo3) {
    appId = m.appId;
    version = 2;
  }
  // A repeated login finds the existing entry, so subscriptions, switches and counters survive it
  // and only the address of that transport is replaced. The TCP and UDP logins of one app fill the
  // two halves of the same point.
  Client& c = clients_[m.uid];
  c.uid = m.uid;
  if (appId == 0) c.loginSid = m.sid;
  if (appId != 0) {
    c.linkVersion[appId] = version;
    // A video login supplies the sub-channel only while none is set, so it cannot undo
    // setSubChannel or a reported channel change.
    if (!c.subSid && m.subSid) c.subSid = m.subSid;
  }
  Point& p = c.links[appId];
  if (m.transport == ProxyTransport::Tcp) {
    p.tcp = true;
    p.session = m.session;
  } else {
    p.udp = true;
    p.udpListener = m.listenerPort;
    p.udpIp = m.fromIp;
    p.udpPort = m.fromPort;
  }
}

void ChannelRelay::leave(const ProxyMessage& m) {
  uint32_t appId = 0;
  // The link to close is the one the message came over; a leave from an unknown link changes
  // nothing.
  Client* c = senderOf(m, &appId);
  if (!c) return;
  Point& p = c->links[appId];
  // A UDP-only leave ends the UDP point whichever way it came: a link sends one over TCP after every TCP
  // login and keeps using TCP.
  const bool udpOnly =
      m.uri == proxyuri::kLeaveMediaUdp || m.uri == proxyuri::kLeaveVideoUdp || m.uri == proxyuri::kLeaveVideoUdp3;
  if (m.transport == ProxyTransport::Tcp && !udpOnly)
    p.tcp = false;
  else
    p.udp = false;
  // A whole leave over TCP ends both points.
  if (m.uri == proxyuri::kLeaveMediaTcp || m.uri == proxyuri::kLeaveVideoTcp || m.uri == proxyuri::kLeaveVideoTcp3)
    p.udp = false;
  // The link and its subscriptions end with the last of its two points. A client that drops only
  // UDP stays subscribed and is served over TCP. The client entry itself remains, with its
  // sub-channel and counters.
  if (!p.tcp && !p.udp) {
    c->links.erase(appId);
    c->subscribed.erase(appId);
  }
}

// ---- voice

std::string ChannelRelay::voicePacketFor(const RelayVoice& v) const {
  // AsSent follows the upload: a frame list goes out as Frames, a single payload as Quality. A
  // list that onVoice could not cut has no separate frames to join, so Plain and Quality are
  // replaced by Frames for it; Packed can carry it and stays.
  VoiceRelayForm form = form_;
  if (form == VoiceRelayForm::AsSent) form = v.frameList ? VoiceRelayForm::Frames : VoiceRelayForm::Quality;
  const bool uncut = v.frames.empty() && v.listFrames > 0;
  if (uncut && form != VoiceRelayForm::Packed) form = VoiceRelayForm::Frames;
  if (form == VoiceRelayForm::Plain || form == VoiceRelayForm::Quality) {
    VoiceChat chat;
    chat.lead = 0xFFFF;
    chat.codec = uint16_t(v.codec);
    // These forms carry the codec frames back to back, without the index bytes of a frame list.
    for (const std::string& f : v.frames) chat.frames += f;
    if (form == VoiceRelayForm::Plain) {
      PChatVoice record;
      record.seq = v.seq;
      record.timestamp = v.timestamp;
      record.uid = v.uid;
      record.sid = v.sid;
      record.voice = chat.toString();
      return recordPacket(kUriVoicePlain, record);
    }
    PChatQualityVoiceRes record;
    record.seq = v.seq;
    record.timestamp = v.timestamp;
    record.uid = v.uid;
    record.sid = v.sid;
    record.voice = chat.toString();
    return recordPacket(kUriVoiceOneRes, record);
  }
  VoiceChatEx ex;
  ex.header = v.header;
  // At most 15 frames are announced, and the loop below writes exactly as many cut frames as this
  // says, so count and content agree: 3 frames give 3 entries, 20 give the first 15.
  ex.numFrames = uint8_t(std::min<size_t>(uncut ? v.listFrames : v.frames.size(), 15));
  ex.codec = uint16_t(v.codec);
  ex.frameIdx = v.frameIdx;
  if (uncut) {
    ex.frames = v.listPayload;
  } else {
    // Each entry is an index byte, counted afresh from 0, followed by the frame. This is the
    // layout onVoice cuts apart on upload.
    for (size_t i = 0; i < ex.numFrames; ++i) {
      ex.frames.push_back(char(i));
      ex.frames += v.frames[i];
    }
  }
  PChatVoice record;
  record.seq = v.seq;
  record.timestamp = v.timestamp;
  record.uid = v.uid;
  record.sid = v.sid;
  record.voice = ex.toString();
  std::string packet = recordPacket(kUriVoiceFramesRes, record);
  if (form != VoiceRelayForm::Packed) return packet;
  // The compact form: one word (marker bit, total length, type 2), then the body.
  std::string body = packet.substr(kProtocolHeaderSize);
  // The length counts the four bytes of the word itself and has 12 bits, so a body that makes it
  // exceed 4095 goes out in the ordinary form. A body of 100 bytes gives length 104 (0x68) and the
  // word 0x80000682, written lowest byte first as 82 06 00 80.
  const uint32_t length = uint32_t(body.size() + 4);
  if (length > 0xFFF) return packet;
  const uint32_t word = 0x80000000u | (length << 4) | 2u;
  std::string compact(4, '\0');
  for (int i = 0; i < 4; ++i) compact[size_t(i)] = char(uint8_t(word >> (8 * i)));
  return compact + body;
}

void ChannelRelay::relayVoiceLocked(const RelayVoice& v, std::vector<Out>& outs) {
  // Caching comes before any sending and does not depend on listeners, so a client can ask for a
  // packet that was relayed before it could receive it. The lowest sequence numbers are dropped
  // first.
  auto& cache = voiceCache_[v.uid];
  cache[v.seq] = v;
  while (cache.size() > kVoiceCacheSize) cache.erase(cache.begin());
  std::vector<RelayVoice>& log = voiceLog_[v.uid];
  // Dropping the older half at once keeps trimming rare: at 20000 entries the first 10000 go, and
  // the next trim is 10000 packets away.
  if (log.size() >= kVoiceLogSize) log.erase(log.begin(), log.begin() + log.size() / 2);
  log.push_back(v);
  const std::string packet = voicePacketFor(v);
  for (auto& [uid, c] : clients_) {
    // The speaker never hears itself. A client that switched voice off is skipped unless
    // setVoiceAfterSwitchOff asked for voice to keep coming.
    if (uid == v.uid || (!c.voiceOn && !voiceAfterSwitchOff_)) continue;
    const std::optional<uint32_t> sub = c.subSid ? c.subSid : std::optional<uint32_t>(c.loginSid);
    if (!sub || *sub != v.sid) continue;
    Out o;
    if (!pointFor(c, 0, true, &o)) continue;
    o.packet = packet;
    outs.push_back(o);
    // Counts first sends only; answers to resend requests do not raise it. The count notice
    // therefore includes the packet queued just before it and leaves by the same point, behind
    // that packet.
    ++c.voiceSent;
    if (voiceCountEvery_ && c.voiceSent % voiceCountEvery_ == 0) {
      PNotifyVoicePkgNum count;
      count.sendCount = c.voiceSent;
      Out n = o;
      n.packet = recordPacket(kUriVoiceCount, count);
      outs.push_back(n);
    }
  }
}

// Nothing is checked here, unlike in onVoice: the speaker need not be logged in, and publishing
// the same sequence number twice relays it twice.
void ChannelRelay::publishVoice(const RelayVoice& voice) {
  std::vector<Out> outs;
  {
    platform::MutexLock lock(mutex_);
    relayVoiceLocked(voice, outs);
  }
  flush(outs);
}

// Goes to everyone else in the sub-channel, whatever their voice switch says, and prefers TCP.
void ChannelRelay::publishStopVoice(uint32_t uid, uint32_t subSid) {
  PStopVoice stop;
  stop.uid = uid;
  stop.sid = subSid;
  const std::string packet = recordPacket(kUriStopVoice, stop);
  std::vector<Out> outs;
  {
    platform::MutexLock lock(mutex_);
    for (auto& [other, c] : clients_) {
      const uint32_t sub = c.subSid.value_or(c.loginSid);
      Out o;
      if (other == uid || sub != subSid || !pointFor(c, 0, false, &o)) continue;
      o.packet = packet;
      outs.push_back(o);
    }
  }
  flush(outs);
}

// The nick selects the record type, since the plain text record has no field for it. Published
// texts are not added to texts(), which holds only what clients sent.
void ChannelRelay::publishText(uint32_t uid, uint32_t subSid, const std::string& utf16, const std::string& nick) {
  TextChat chat;
  chat.text = utf16;
  std::string packet;
  if (nick.empty()) {
    PChatText record;
    record.uid = uid;
    record.sid = subSid;
    record.textChat = chat.toString();
    packet = recordPacket(kUriText, record);
  } else {
    PChatText2 record;
    record.uid = uid;
    record.sid = subSid;
    record.textChat = chat.toString();
    record.nick = nick;
    packet = recordPacket(kUriText2, record);
  }
  std::vector<Out> outs;
  {
    platform::MutexLock lock(mutex_);
    for (auto& [other, c] : clients_) {
      Out o;
      if (other == uid || !c.textOn || c.subSid.value_or(c.loginSid) != subSid || !pointFor(c, 0, false, &o))
        continue;
      o.packet = packet;
      outs.push_back(o);
    }
  }
  flush(outs);
}

// ---- video

std::string ChannelRelay::videoPacketFor(const Client& c, uint32_t appId, const RelayVideo& v, bool resend,
                                         uint32_t resendStamp) const {
  // The bitmap of what the proxy holds before this packet: bit i for seq - 2 (i + 1).
  uint32_t ext = 0;
  // Sequence numbers of a stream advance by 2, so bit 0 stands for seq - 2 and bit 1 for seq - 4.
  // For seq 20 in a stream that began at 10, bits 0 to 4 cover 18, 16, 14, 12 and 10; with 14
  // missing the bitmap is 0x1B.
  auto sit = streams_.find(v.streamId);
  if (sit != streams_.end()) {
    for (uint32_t i = 0; i < 32; ++i) {
      const uint32_t back = 2 * (i + 1);
      // The first test keeps the unsigned subtraction from wrapping near sequence 0. The second
      // stops at the stream's first packet, before which there was nothing to hold.
      if (v.seq < back || v.seq - back < sit->second.firstSeq) break;
      if (sit->second.cache.count(v.seq - back)) ext |= 1u << i;
    }
  }
  const uint16_t playTime = uint16_t(kBitmapPlayTime | (v.playTime & kFastPushed));
  // A resend carries the time stamp of the request instead of the packet's own, so the asker gets
  // back the value it sent.
  const uint32_t stamp = resend ? resendStamp : v.timestamp;
  auto vit = c.linkVersion.find(appId);
  // The receiver's link version decides the record, not the publisher's, so one stream can serve
  // both kinds of clients. The older record names the app id where the newer one names the whole
  // user group.
  if (vit != c.linkVersion.end() && vit->second == 1) {
    PStreamData2 record;
    record.uid = v.uid;
    record.appId = v.appId;
    record.streamId = v.streamId;
    record.seq = v.seq;
    record.frameType = v.frameType;
    record.frameIdx = v.frameIdx;
    record.playTime = playTime;
    record.frameNum = v.frameNum;
    record.timestamp = stamp;
    record.data.set(v.data.data(), uint32_t(v.data.size()));
    record.ext = ext;
    return recordPacket(kUriVideo2, record);
  }
  PStreamData3 record;
  record.uid = v.uid;
  record.userGroupId = v.userGroupId;
  record.streamId = v.streamId;
  record.seq = v.seq;
  record.frameType = v.frameType;
  record.frameIdx = v.frameIdx;
  record.playTime = playTime;
  record.frameNum = v.frameNum;
  record.timestamp = stamp;
  record.data.set(v.data.data(), uint32_t(v.data.size()));
  record.ext = ext;
  return recordPacket(kUriVideo3, record);
}

void ChannelRelay::relayVideoLocked(const RelayVideo& v, std::vector<Out>& outs) {
  Stream& s = streams_[v.streamId];
  // Receiving a packet is enough to make a stream current; it need not have been announced.
  s.current = true;
  if (!s.haveFirst) {
    s.haveFirst = true;
    // Set once per stream and left alone when the cache drops old packets; it is the lower limit
    // of the bitmap in videoPacketFor.
    s.firstSeq = v.seq;
  }
  s.userGroupId = v.userGroupId;
  if (s.cache.count(v.seq)) return;  // already relayed (an upload resend of a packet the proxy holds)
  s.cache[v.seq] = v;
  while (s.cache.size() > kVideoCacheSize) s.cache.erase(s.cache.begin());
  const uint32_t appId = uint32_t(v.userGroupId);
  for (auto& [uid, c] : clients_) {
    if (uid == v.uid) continue;
    // A subscription is kept per app and does not name a sub-channel, so the sub-channel is
    // compared as well: a subscriber that has moved elsewhere gets nothing until it is back in the
    // group's sub-channel.
    auto sub = c.subscribed.find(appId);
    if (sub == c.subscribed.end() || !sub->second.count(v.streamId)) continue;
    if (c.subSid.value_or(c.loginSid) != highWord(v.userGroupId)) continue;
    Out o;
    if (!pointFor(c, appId, true, &o)) continue;
    // Built separately for each receiver, because the record type depends on that client's link.
    o.packet = videoPacketFor(c, appId, v, false, 0);
    outs.push_back(o);
    ++c.videoSent[v.userGroupId];
  }
}

void ChannelRelay::publishVideo(const RelayVideo& video) {
  std::vector<Out> outs;
  {
    platform::MutexLock lock(mutex_);
    relayVideoLocked(video, outs);
  }
  flush(outs);
}

// Lists all current streams of the group, whoever publishes them, so receivers get the full state
// and not a change. A stream that came without announced data is listed with default data, and a
// group without streams gives an empty list.
std::string ChannelRelay::currentStreamsPacket(uint64_t userGroupId) const {
  PNotifyCurrentStream4 record;
  record.userGroupId = userGroupId;
  for (const auto& [id, s] : streams_) {
    if (!s.current || s.userGroupId != userGroupId) continue;
    record.streams.insert(id);
    auto meta = streamMeta_.find(id);
    record.streamData[id] = meta != streamMeta_.end() ? meta->second : StreamMetaData{};
  }
  return recordPacket(kUriCurrentStreams, record);
}

void ChannelRelay::announceStreams(uint32_t subSid, uint32_t appId) {
  // The user group has the sub-channel in its high half and the app id in its low half:
  // sub-channel 7 and app 3 make 0x0000000700000003.
  const uint64_t group = uint64_t(subSid) << 32 | appId;
  std::vector<Out> outs;
  {
    platform::MutexLock lock(mutex_);
    const std::string packet = currentStreamsPacket(group);
    for (auto& [uid, c] : clients_) {
      Out o;
      if (c.subSid.value_or(c.loginSid) != subSid || !pointFor(c, appId, false, &o)) continue;
      o.packet = packet;
      outs.push_back(o);
    }
  }
  flush(outs);
}

void ChannelRelay::stopStream(uint64_t streamId, uint64_t userGroupId) {
  const uint32_t appId = uint32_t(userGroupId);
  std::vector<Out> outs;
  {
    platform::MutexLock lock(mutex_);
    // The cached packets go with the stream, so resend requests for it find nothing from here on.
    streams_.erase(streamId);
    for (auto& [uid, c] : clients_) {
      auto sub = c.subscribed.find(appId);
      // The erase both ends the subscription and tells whether there was one, so only real
      // subscribers get the stop notice. The subscription ends even if the client has no point to
      // send to.
      if (sub == c.subscribed.end() || !sub->second.erase(streamId)) continue;
      Out o;
      if (!pointFor(c, appId, false, &o)) continue;
      auto vit = c.linkVersion.find(appId);
      if (vit != c.linkVersion.end() && vit->second == 1) {
        PStopStream2 stop;
        stop.streamId = streamId;
        stop.uid = highWord(streamId);
        stop.appId = appId;
        o.packet = recordPacket(kUriStopStream2, stop);
      } else {
        PStopStream3 stop;
        stop.userGroupId = userGroupId;
        stop.streamId = streamId;
        stop.uid = highWord(streamId);
        o.packet = recordPacket(kUriStopStream3, stop);
      }
      outs.push_back(o);
    }
  }
  flush(outs);
  // Called after the lock is released, because announceStreams takes it itself. The whole group,
  // subscribed or not, then learns which streams are left.
  announceStreams(highWord(userGroupId), appId);
}

// ---- counts to clients

bool ChannelRelay::sendTo(uint32_t uid, uint32_t appId, const std::string& packet, bool preferUdp) {
  std::vector<Out> outs;
  {
    platform::MutexLock lock(mutex_);
    auto it = clients_.find(uid);
    Out o;
    if (it == clients_.end() || !pointFor(it->second, appId, preferUdp, &o)) return false;
    o.packet = packet;
    outs.push_back(o);
  }
  flush(outs);
  return true;
}

// Reports the running total at once, independent of setVoiceCountEvery, and does not change it.
bool ChannelRelay::sendVoiceCount(uint32_t uid) {
  std::vector<Out> outs;
  {
    platform::MutexLock lock(mutex_);
    auto it = clients_.find(uid);
    Out o;
    if (it == clients_.end() || !pointFor(it->second, 0, true, &o)) return false;
    PNotifyVoicePkgNum count;
    count.sendCount = it->second.voiceSent;
    o.packet = recordPacket(kUriVoiceCount, count);
    outs.push_back(o);
  }
  flush(outs);
  return true;
}

bool ChannelRelay::sendStreamCount(uint32_t uid, uint64_t userGroupId) {
  std::vector<Out> outs;
  {
    platform::MutexLock lock(mutex_);
    auto it = clients_.find(uid);
    Out o;
    if (it == clients_.end() || !pointFor(it->second, uint32_t(userGroupId), true, &o)) return false;
    PNotifyStreamPkgNum4 count;
    count.uid = uid;
    count.userGroupId = userGroupId;
    auto sent = it->second.videoSent.find(userGroupId);
    // A client that has been sent nothing of this group is told 0, which is different from the
    // false returned for a missing link.
    count.sendCount = sent != it->second.videoSent.end() ? sent->second : 0;
    o.packet = recordPacket(kUriStreamCount, count);
    outs.push_back(o);
  }
  flush(outs);
  return true;
}

// ---- what clients send

void ChannelRelay::record(ClientReport report) {
  reports_.push_back(std::move(report));
  cv_.notify_all();
}

// The table is built once, on the first call. Types that share a handler are told apart inside it
// by the message's uri, so a new type needs an entry here and, where its record differs, a branch
// there.
const std::map<uint32_t, ChannelRelay::Handler>& ChannelRelay::handlers() {
  static const std::map<uint32_t, Handler> kHandlers = {
      {proxyuri::kLoginMedia2, &ChannelRelay::onLogin},
      {proxyuri::kLoginVideo, &ChannelRelay::onLogin},
      {proxyuri::kLoginVideo3, &ChannelRelay::onLogin},
      {proxyuri::kLeaveMediaTcp, &ChannelRelay::onLeave},
      {proxyuri::kLeaveMediaUdp, &ChannelRelay::onLeave},
      {proxyuri::kLeaveVideoTcp, &ChannelRelay::onLeave},
      {proxyuri::kLeaveVideoUdp, &ChannelRelay::onLeave},
      {proxyuri::kLeaveVideoTcp3, &ChannelRelay::onLeave},
      {proxyuri::kLeaveVideoUdp3, &ChannelRelay::onLeave},
      {kUriVoiceOne, &ChannelRelay::onVoice},
      {kUriVoiceFrames, &ChannelRelay::onVoice},
      {kUriResendVoice, &ChannelRelay::onVoiceResendRequest},
      {kUriResendVoice2, &ChannelRelay::onVoiceResendRequest},
      {kUriStopVoice, &ChannelRelay::onStopVoice},
      {kUriText, &ChannelRelay::onText},
      {kUriText2, &ChannelRelay::onText},
      {kUriText3, &ChannelRelay::onText},
      {kUriSubChannelChanged, &ChannelRelay::onSubChannelChanged},
      {kUriVoiceTextSwitch, &ChannelRelay::onVoiceTextSwitch},
      {kUriVoiceNum2, &ChannelRelay::onVoicePacketCounts},
      {kUriVoiceNum3, &ChannelRelay::onVoicePacketCounts},
      {kUriVoiceLoss, &ChannelRelay::onVoiceLoss},
      {kUriStreamLoss6, &ChannelRelay::onStreamLoss},
      {kUriQuality, &ChannelRelay::onQualityStatistics},
      {kUriSubscribe2, &ChannelRelay::onSubscribe},
      {kUriSubscribe3, &ChannelRelay::onSubscribe},
      {kUriVideo3, &ChannelRelay::onVideo},
      {kUriCurrentStreams, &ChannelRelay::onCurrentStreams},
      {kUriVideoResend2, &ChannelRelay::onVideoResendRequest},
      {kUriVideoResend3, &ChannelRelay::onVideoResendRequest},
  };
  return kHandlers;
}

// Every message goes to the handler of its type, under the lock; what the handler collects is sent after.
void ChannelRelay::onMessage(const ProxyMessage& m, ProxyReplier& out) {
  const auto handler = handlers().find(m.uri);
  // Types without a handler are ignored and do not count as refused.
  if (handler == handlers().end()) return;
  std::vector<Out> outs;
  std::vector<std::string> replies;
  {
    platform::MutexLock lock(mutex_);
    uint32_t appId = 0;
    // The lookup runs before the handler, so the first login on a link has no sender yet and a
    // sender uid of 0; the login handler then creates the link that later messages are matched to.
    Client* sender = senderOf(m, &appId);
    Incoming in{m, sender, appId, sender ? sender->uid : 0, outs, replies};
    (this->*handler->second)(in);
  }
  // Replies go first, so a client is given its subscribe result before the packets that fast
  // access pushes to it.
  for (const std::string& r : replies) out.reply(r);
  flush(outs);
}

void ChannelRelay::onLogin(Incoming& in) {
  // A login that could not be decoded is dropped without creating a client.
  if (in.m.decoded) login(in.m);
}

void ChannelRelay::onLeave(Incoming& in) { leave(in.m); }

// Fills what all reports share. Reports are kept even when the link is unknown; such a report has
// uid 0.
ClientReport ChannelRelay::reportOf(const Incoming& in) {
  ClientReport r;
  r.uri = in.m.uri;
  r.uid = in.senderUid;
  r.transport = in.m.transport;
  r.packet = in.m.packet;
  return r;
}

void ChannelRelay::onVoice(Incoming& in) {
  const uint32_t uri = in.m.uri;
  ProtocolPtr<ProtocolVoice> voice(ParseVoicePacket(in.m.packet.data(), uint32_t(in.m.packet.size()), false));
  // Voice is accepted only on the voice link (app id 0), under the uid that logged in there and
  // for the sub-channel that client is in. A packet that cannot be parsed gives a null pointer and
  // is refused the same way.
  if (!voice || !in.sender || in.appId != 0 || voice->Uid() != in.senderUid ||
      !in.inSubChannel(voice->Sid())) {
    ++refused_;
    return;
  }
  RelayVoice v;
  v.uid = voice->Uid();
  v.sid = voice->Sid();
  v.seq = voice->Sequence();
  v.timestamp = voice->Timestamp();
  v.codec = voice->Codec();
  v.frameIdx = voice->FrameIdx();
  v.header = voice->HeaderByte();
  uint32_t length = 0;
  const char* payload = voice->GetFrameData(&length);
  if (uri == kUriVoiceOne) {
    v.frameList = false;
    v.frames.emplace_back(payload, length);
  } else {
    // The list's entries are an index byte and a codec frame; frames of the fixed-size codecs are cut
    // apart, others travel as one entry.
    const uint32_t size = fixedFrameBytes(v.codec);
    const uint32_t n = voice->NumOfFrames();
    // The list is cut only when its length fits exactly. Codec 21 has 20-byte frames, so 3 frames
    // need 3 * 21 = 63 bytes; each cut skips the index byte. Any other length keeps the payload
    // whole for voicePacketFor to pass on.
    if (size && n && length == n * (size + 1)) {
      for (uint32_t i = 0; i < n; ++i) v.frames.emplace_back(payload + i * (size + 1) + 1, size);
    } else {
      v.listPayload.assign(payload, length);
      v.listFrames = n;
    }
  }
  Client& c = *in.sender;
  auto last = c.lastUploadSeq.find(0);
  // Uploads advance by 2, so a larger step means a gap. After 10, a packet 16 asks for seq 12 with
  // num 4, which covers 12 and 14. Gaps wider than kMaxSpeakerGap are not asked for, and late
  // packets never trigger a request because they are not above the last one.
  if (askSpeakerResends_ && last != c.lastUploadSeq.end() && v.seq > last->second + 2 &&
      v.seq - last->second <= kMaxSpeakerGap) {
    PReSendVoice2 ask;
    ask.requester = 0;
    ask.speaker = v.uid;
    ask.seq = last->second + 2;
    ask.num = v.seq - ask.seq;
    in.replies.push_back(recordPacket(kUriResendVoice2, ask));
  }
  // Only ever moves forward, so the speaker's answer to a resend request does not look like the
  // start of a new gap.
  if (last == c.lastUploadSeq.end() || v.seq > last->second) c.lastUploadSeq[0] = v.seq;
  // A repeat of a packet already relayed (the speaker's answer to a resend that crossed) goes no further.
  if (!voiceCache_[v.uid].count(v.seq)) relayVoiceLocked(v, in.outs);
}

void ChannelRelay::onVoiceResendRequest(Incoming& in) {
  const uint32_t uri = in.m.uri;
  if (!in.sender) {
    ++refused_;
    return;
  }
  // Both request forms are reduced to a half-open range from..to of one speaker. The older form
  // names a single packet and has no requester field to check; in the newer one the requester must
  // be the sender.
  uint32_t speaker = 0, from = 0, to = 0;
  if (uri == kUriResendVoice) {
    const PReSendVoice ask = readRecord<PReSendVoice>(in.m.packet);
    speaker = ask.uid;
    from = ask.seq;
    to = ask.seq + 1;
  } else {
    const PReSendVoice2 ask = readRecord<PReSendVoice2>(in.m.packet);
    if (ask.requester != in.senderUid) {
      ++refused_;
      return;
    }
    speaker = ask.speaker;
    from = ask.seq;
    // A num of 0 is taken as a request for one packet.
    to = ask.seq + std::max<uint32_t>(ask.num, 1);
  }
  auto cache = voiceCache_.find(speaker);
  if (cache == voiceCache_.end()) return;
  Out o;
  if (!pointFor(*in.sender, 0, true, &o)) return;
  // Cached sequence numbers are looked up in steps of 2 from an even start: a request for 13 with
  // num 4 tries 12, 14 and 16. The second condition ends the loop if s wraps round to a value
  // below its start.
  for (uint32_t s = from & ~1u; s < to && s >= (from & ~1u); s += 2) {
    auto it = cache->second.find(s);
    if (it == cache->second.end()) continue;
    const uint32_t sub = in.sender->subSid.value_or(in.sender->loginSid);
    // Voice spoken in another sub-channel is not resent, for instance after the asker has moved.
    // Packets no longer held are skipped without a refusal.
    if (it->second.sid != sub) continue;
    o.packet = voicePacketFor(it->second);
    in.outs.push_back(o);
    ++resendsAnswered_;
  }
}

void ChannelRelay::onStopVoice(Incoming& in) {
  PStopVoice stop;
  // The packet is forwarded byte for byte, so it must hold exactly one such record, and a client
  // can only announce the end of its own voice.
  if (!readWhole(in.m.packet, &stop) || !in.sender || stop.uid != in.senderUid ||
      !in.inSubChannel(stop.sid)) {
    ++refused_;
    return;
  }
  for (auto& [uid, c] : clients_) {
    Out o;
    if (uid == in.senderUid || c.subSid.value_or(c.loginSid) != stop.sid || !pointFor(c, 0, false, &o))
      continue;
    o.packet = in.m.packet;
    in.outs.push_back(o);
  }
}

void ChannelRelay::onText(Incoming& in) {
  const uint32_t uri = in.m.uri;
  RelayText t;
  t.uri = uri;
  std::string textChat;
  bool whole = false;
  if (uri == kUriText2) {
    PChatText2 r;
    whole = readWhole(in.m.packet, &r);
    t.uid = r.uid;
    t.sid = r.sid;
    t.nick = r.nick;
    textChat = r.textChat;
  } else if (uri == kUriText) {
    PChatText r;
    whole = readWhole(in.m.packet, &r);
    t.uid = r.uid;
    t.sid = r.sid;
    textChat = r.textChat;
  } else {
    PChatText3 r;
    whole = readWhole(in.m.packet, &r);
    t.uid = r.uid;
    t.sid = r.sid;
    textChat = r.textChat;
  }
  TextChat chat;
  chat.unmarshal(sox::Unpack(textChat.data(), uint32_t(textChat.size())));
  // The text inside the record is tested in the same way but more strictly: unpacked and packed
  // again, it must give the same bytes, since receivers get the original packet.
  whole = whole && chat.toString() == textChat;
  t.color = chat.color;
  t.utf16 = chat.text;
  if (!whole || !in.sender || in.appId != 0 || t.uid != in.senderUid || !in.inSubChannel(t.sid)) {
    ++refused_;
    return;
  }
  // Recorded as soon as it is accepted, even when nobody else is in the sub-channel to receive it.
  texts_.push_back(t);
  cv_.notify_all();
  for (auto& [uid, c] : clients_) {
    Out o;
    if (uid == in.senderUid || !c.textOn || c.subSid.value_or(c.loginSid) != t.sid ||
        !pointFor(c, 0, false, &o))
      continue;
    o.packet = in.m.packet;
    in.outs.push_back(o);
  }
}

void ChannelRelay::onSubChannelChanged(Incoming& in) {
  const PNotifyMPSubChannelChanged change = readRecord<PNotifyMPSubChannelChanged>(in.m.packet);
  if (!in.sender || change.uid != in.senderUid) {
    ++refused_;
    return;
  }
  // Replaces any earlier sub-channel. Subscriptions are left as they are; the relay methods
  // compare sub-channels on each packet.
  in.sender->subSid = change.toSubSid;
}

void ChannelRelay::onVoiceTextSwitch(Incoming& in) {
  const PMobileVoiceTextSwitch sw = readRecord<PMobileVoiceTextSwitch>(in.m.packet);
  if (!in.sender || sw.uid != in.senderUid) {
    ++refused_;
    return;
  }
  // The switches take effect for the next relayed packet. They are reported as booleans, while the
  // reply repeats the values exactly as the client sent them.
  in.sender->voiceOn = sw.voiceEnabled != 0;
  in.sender->textOn = sw.textEnabled != 0;
  ClientReport r = reportOf(in);
  r.voiceEnabled = in.sender->voiceOn;
  r.textEnabled = in.sender->textOn;
  record(std::move(r));
  PMobileVoiceTextSwitchRes res;
  res.voiceEnabled = sw.voiceEnabled;
  res.textEnabled = sw.textEnabled;
  in.replies.push_back(recordPacket(kUriVoiceTextSwitchRes, res));
}

void ChannelRelay::onVoicePacketCounts(Incoming& in) {
  const uint32_t uri = in.m.uri;
  ClientReport r = reportOf(in);
  // The older record has no playback figures, so framesPlayed, framesLost and framesDiscarded keep
  // their defaults in its reports.
  if (uri == kUriVoiceNum2) {
    const PNotifyVoicePkgNum4 n = readRecord<PNotifyVoicePkgNum4>(in.m.packet);
    r.sentProtocols = n.sentProtocols;
    r.received = n.received;
    r.lost = n.lost;
    r.sent = n.sent;
    r.hasVideo = n.flag;
  } else {
    const PNotifyVoicePkgNum5 n = readRecord<PNotifyVoicePkgNum5>(in.m.packet);
    r.sentProtocols = n.sentProtocols;
    r.received = n.received;
    r.lost = n.lost;
    r.sent = n.sent;
    r.framesPlayed = n.framesPlayed;
    r.framesLost = n.framesLost;
    r.framesDiscarded = n.framesDiscarded;
    r.hasVideo = n.flag;
  }
  record(std::move(r));
}

void ChannelRelay::onVoiceLoss(Incoming& in) {
  const PNotifyVoicePkgLoss n = readRecord<PNotifyVoicePkgLoss>(in.m.packet);
  ClientReport r = reportOf(in);
  r.sentSinceLast = n.sentSinceLast;
  r.received = n.received;
  r.clockMs = n.clockMs;
  record(std::move(r));
}

void ChannelRelay::onStreamLoss(Incoming& in) {
  const PNotifyStreamPkgLoss6 n = readRecord<PNotifyStreamPkgLoss6>(in.m.packet);
  ClientReport r = reportOf(in);
  r.userGroupId = n.userGroupId;
  // The app id is the low half of the user group.
  r.appId = uint32_t(n.userGroupId);
  r.sendCount = n.sendCount;
  r.recvCount = n.recvCount;
  r.clockMs = n.tickMs;
  record(std::move(r));
}

void ChannelRelay::onQualityStatistics(Incoming& in) {
  const PVideoQualityStatistics n = readRecord<PVideoQualityStatistics>(in.m.packet);
  ClientReport r = reportOf(in);
  r.userGroupId = n.userGroupId;
  r.appId = n.appid;
  // The two sets of statistics of a stream are merged into one set of figures, while the
  // statistics of the record itself describe the link and are kept apart.
  for (const auto& [id, q] : n.streams) {
    auto& figures = r.streamFigures[id];
    figures.insert(q.statistics.begin(), q.statistics.end());
    figures.insert(q.statistics2.begin(), q.statistics2.end());
  }
  r.linkFigures.insert(n.statistics.begin(), n.statistics.end());
  record(std::move(r));
}

void ChannelRelay::onSubscribe(Incoming& in) {
  const uint32_t uri = in.m.uri;
  uint64_t streamId = 0, group = 0;
  uint32_t uid = 0, fastAccess = 0;
  bool subscribe = false;
  if (uri == kUriSubscribe2) {
    const PSubscribeStream2 s = readRecord<PSubscribeStream2>(in.m.packet);
    streamId = s.streamId;
    uid = s.uid;
    subscribe = s.subscribe;
    // The older request names only an app, so the group is completed with the sender's own
    // sub-channel. Without a sender it stays 0 and the check below refuses the request.
    if (in.sender) group = uint64_t(in.sender->subSid.value_or(in.sender->loginSid)) << 32 | s.appId;
  } else {
    const PSubscribeStream3 s = readRecord<PSubscribeStream3>(in.m.packet);
    streamId = s.streamId;
    uid = s.uid;
    subscribe = s.subscribe;
    fastAccess = s.fastAccess;
    group = s.userGroupId;
  }
  // The request must come over the video link of the app it names, from that link's uid and for
  // its current sub-channel. Refused requests get no reply; the result codes below are for
  // accepted ones.
  if (!in.sender || uid != in.senderUid || in.appId != uint32_t(group) || !in.inSubChannel(highWord(group))) {
    ++refused_;
    return;
  }
  uint16_t code = 200;
  if (subscribe) {
    // A plan replaces the lookup completely. It may answer 200 for a stream that does not exist
    // yet; the subscription is then stored and packets flow once the stream is published.
    if (subscribePlan_) {
      code = subscribePlan_(uid, streamId, group);
    } else {
      auto s = streams_.find(streamId);
      code = s != streams_.end() && s->second.userGroupId == group ? 200 : 404;
    }
    // Any other code leaves the subscriptions as they were. Unsubscribing answers 200 even when
    // there was nothing to end.
    if (code == 200) in.sender->subscribed[in.appId].insert(streamId);
  } else {
    in.sender->subscribed[in.appId].erase(streamId);
  }
  // The result uses the same generation of record as the request. The older request has no fast
  // access field, so it never leads to a push.
  if (uri == kUriSubscribe2) {
    PSubscribeStreamRes2 res;
    res.streamId = streamId;
    res.uid = uid;
    res.appId = in.appId;
    res.subscribe = subscribe;
    res.resCode = code;
    in.replies.push_back(recordPacket(kUriSubscribeRes2, res));
  } else {
    PSubscribeStreamRes3 res;
    res.userGroupId = group;
    res.streamId = streamId;
    res.uid = uid;
    res.subscribe = subscribe;
    res.resCode = code;
    in.replies.push_back(recordPacket(kUriSubscribeRes3, res));
  }
  // Fast access: the new subscriber gets the packets from the newest key frame the proxy holds.
  if (subscribe && code == 200 && fastAccess)
    pushFromNewestKeyFrame(*in.sender, in.appId, streamId, group, in.outs);
}

void ChannelRelay::pushFromNewestKeyFrame(Client& c, uint32_t appId, uint64_t streamId, uint64_t group,
                                          std::vector<Out>& outs) {
  auto s = streams_.find(streamId);
  if (s == streams_.end()) return;
  uint32_t keyFrame = 0;
  bool haveKey = false;
  // A frame whose type has its two low bits clear is a key frame. The highest frame index among
  // them wins: with key frames 5 and 9 in the cache the push starts at 9, together with everything
  // after it.
  for (const auto& [seq, v] : s->second.cache)
    if ((v.frameType & 3) == 0 && (!haveKey || v.frameIdx > keyFrame)) {
      keyFrame = v.frameIdx;
      haveKey = true;
    }
  Out o;
  // Without a key frame nothing is pushed, and the subscriber simply gets the packets that follow.
  if (!haveKey || !pointFor(c, appId, true, &o)) return;
  for (const auto& [seq, v] : s->second.cache) {
    if (v.frameIdx < keyFrame) continue;
    // The flag is set on a copy, so the cached packet stays unmarked for later resends.
    RelayVideo pushed = v;
    pushed.playTime |= kFastPushed;
    o.packet = videoPacketFor(c, appId, pushed, false, 0);
    outs.push_back(o);
    // Pushed packets count as sent, so the totals of sendStreamCount include them.
    ++c.videoSent[group];
  }
}

void ChannelRelay::onVideo(Incoming& in) {
  // A client's own upload: relayed to the subscribers of its stream.
  const PStreamData3 p = readRecord<PStreamData3>(in.m.packet);
  // Besides the usual sender, app and sub-channel checks, the stream id itself must carry the
  // uploader's uid in its high word, so a client cannot publish into another client's stream.
  if (!in.sender || in.appId == 0 || p.uid != in.senderUid || uint32_t(p.userGroupId) != in.appId ||
      !in.inSubChannel(highWord(p.userGroupId)) || highWord(p.streamId) != in.senderUid) {
    ++refused_;
    return;
  }
  RelayVideo v;
  v.uid = p.uid;
  v.appId = in.appId;
  v.seq = p.seq;
  v.frameIdx = p.frameIdx;
  v.timestamp = p.timestamp;
  v.userGroupId = p.userGroupId;
  v.streamId = p.streamId;
  v.frameType = p.frameType;
  v.frameNum = p.frameNum;
  v.data = p.data.str();
  // Duplicates are sorted out there, so a repeated upload is neither refused nor relayed again.
  relayVideoLocked(v, in.outs);
}

void ChannelRelay::onCurrentStreams(Incoming& in) {
  // A publishing client announces its streams: the proxy keeps their data and tells the group.
  const PNotifyCurrentStream4 n = readRecord<PNotifyCurrentStream4>(in.m.packet);
  if (!in.sender || in.appId == 0 || uint32_t(n.userGroupId) != in.appId ||
      !in.inSubChannel(highWord(n.userGroupId))) {
    ++refused_;
    return;
  }
  for (uint64_t id : n.streams) {
    // Streams of other publishers in the list are skipped, not refused: stream 0x0000000A00000001
    // is accepted only from uid 10.
    if (highWord(id) != in.senderUid) continue;
    // The stream exists from here on, before its first packet, so a subscription to it already
    // gets 200.
    Stream& s = streams_[id];
    s.userGroupId = n.userGroupId;
    s.current = true;
    auto meta = n.streamData.find(id);
    // An announcement without data for a stream keeps the data given earlier.
    if (meta != n.streamData.end()) streamMeta_[id] = meta->second;
  }
  // Built from the relay's own state and not from the message, so the group also sees the other
  // publishers' streams.
  const std::string packet = currentStreamsPacket(n.userGroupId);
  for (auto& [uid, c] : clients_) {
    Out o;
    if (uid == in.senderUid || c.subSid.value_or(c.loginSid) != highWord(n.userGroupId) ||
        !pointFor(c, in.appId, false, &o))
      continue;
    o.packet = packet;
    in.outs.push_back(o);
  }
}

void ChannelRelay::onVideoResendRequest(Incoming& in) {
  const uint32_t uri = in.m.uri;
  uint64_t streamId = 0;
  uint32_t uid = 0, seq = 0, stamp = 0;
  // Both forms carry the same fields needed here; the link version, not the request form, decides
  // how the answer is packed.
  if (uri == kUriVideoResend2) {
    const PReSendStreamData2 r = readRecord<PReSendStreamData2>(in.m.packet);
    streamId = r.streamId;
    uid = r.uid;
    seq = r.seq;
    stamp = r.sendTime;
  } else {
    const PReSendStreamData3 r = readRecord<PReSendStreamData3>(in.m.packet);
    streamId = r.streamId;
    uid = r.uid;
    seq = r.seq;
    stamp = r.sendTime;
  }
  if (!in.sender || uid != in.senderUid || in.appId == 0) {
    ++refused_;
    return;
  }
  auto s = streams_.find(streamId);
  // The stream must belong to the asker's app and current sub-channel; a subscription is not
  // required. An unknown stream or a packet no longer held gets no answer and is not counted as
  // refused.
  if (s == streams_.end() || uint32_t(s->second.userGroupId) != in.appId ||
      highWord(s->second.userGroupId) != in.sender->subSid.value_or(in.sender->loginSid))
    return;
  auto it = s->second.cache.find(seq);
  Out o;
  if (it == s->second.cache.end() || !pointFor(*in.sender, in.appId, true, &o)) return;
  o.packet = videoPacketFor(*in.sender, in.appId, it->second, true, stamp);
  in.outs.push_back(o);
  // Only this counter moves; the client's sent-packet total leaves resends out.
  ++resendsAnswered_;
}

// ---- queries

std::vector<ClientReport> ChannelRelay::reports() const {
  platform::MutexLock lock(mutex_);
  return reports_;
}

std::vector<ClientReport> ChannelRelay::reports(uint32_t uri) const {
  platform::MutexLock lock(mutex_);
  std::vector<ClientReport> out;
  for (const ClientReport& r : reports_)
    if (r.uri == uri) out.push_back(r);
  return out;
}

bool ChannelRelay::waitForReport(const std::function<bool(const std::vector<ClientReport>&)>& pred,
                                 int timeoutMs) const {
  // One fixed deadline for the whole wait, so reports that do not satisfy the condition cannot
  // prolong it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  platform::MutexLock lock(mutex_);
  // The condition sees all reports so far and is tested before waiting, so one that has already
  // arrived ends the wait at once; after a timeout it is tested a last time. It runs under mutex_
  // and must not call the relay's locking methods, while the wait itself releases the lock.
  while (!pred(reports_))
    if (cv_.wait_until(mutex_, deadline) == std::cv_status::timeout) return pred(reports_);
  return true;
}

std::vector<RelayText> ChannelRelay::texts() const {
  platform::MutexLock lock(mutex_);
  return texts_;
}

// Holds accepted uploads and published voice in relay order, without duplicates of uploads. After
// a very long run the oldest part has been trimmed.
std::vector<RelayVoice> ChannelRelay::voiceFrom(uint32_t uid) const {
  platform::MutexLock lock(mutex_);
  auto it = voiceLog_.find(uid);
  return it != voiceLog_.end() ? it->second : std::vector<RelayVoice>{};
}

// An unknown client and a client without subscriptions both give an empty set.
std::set<uint64_t> ChannelRelay::subscriptions(uint32_t uid, uint32_t appId) const {
  platform::MutexLock lock(mutex_);
  auto it = clients_.find(uid);
  if (it == clients_.end()) return {};
  auto sub = it->second.subscribed.find(appId);
  return sub != it->second.subscribed.end() ? sub->second : std::set<uint64_t>{};
}

uint32_t ChannelRelay::voiceSentTo(uint32_t uid) const {
  platform::MutexLock lock(mutex_);
  auto it = clients_.find(uid);
  return it != clients_.end() ? it->second.voiceSent : 0;
}

// The total is kept per user group, over all of its streams and including fast access pushes.
uint32_t ChannelRelay::videoSentTo(uint32_t uid, uint64_t userGroupId) const {
  platform::MutexLock lock(mutex_);
  auto it = clients_.find(uid);
  if (it == clients_.end()) return 0;
  auto sent = it->second.videoSent.find(userGroupId);
  return sent != it->second.videoSent.end() ? sent->second : 0;
}

uint32_t ChannelRelay::refusedCount() const {
  platform::MutexLock lock(mutex_);
  return refused_;
}

// Counts resent packets, not requests: one voice request for a range can add several.
uint32_t ChannelRelay::resendsAnswered() const {
  platform::MutexLock lock(mutex_);
  return resendsAnswered_;
}

}  // namespace kivotest
