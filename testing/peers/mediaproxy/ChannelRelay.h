#pragma once
// The channel side of the loopback media and video proxy: it follows which client (uid) is logged in on
// which point of which link (app id 0 the audio link, others video links) and in which sub-channel, and
//  - relays every client's voice to the other clients of its sub-channel in the form the test chose, keeps
//    the relayed packets and answers the listeners' voice resend requests from them, and (when asked to)
//    asks a speaker for the packets missing in its own upload;
//  - relays texts and stop-voice notices, honours each client's voice and text switch;
//  - answers video subscriptions, relays published video to the subscribers of its stream with the
//    bitmap of the packets the proxy holds, answers video resend requests from its cache and announces the
//    current streams of a group;
//  - sends the voice and video packet counts that the clients answer with their loss reports, and keeps a
//    record of every report a client sends.
// Scripted speakers and publishers (ScriptedPublisher) hand their packets to the same relay.
//
// A message is relayed only for the uid logged in on the point it came from, into that uid's sub-channel.
// Everything goes out through the peer, so the peer's seeded impairment of a listener applies to it.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "media/protocol/ProtocolBase.h"
#include "media/runtime/SoxPacket.h"
#include "platform/core/ThreadAnnotations.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"

namespace kivotest {

// A whole packet of the uri with the record as its body (result code 200), as the proxy writes it.
template <class Record>
std::string recordPacket(uint32_t uri, const Record& record) {
  core::Sender sender(uri, record);
  sender.finish();
  return std::string(sender.packetData(), sender.packetLength());
}

// The record read from a packet's body; fields the body does not hold read as 0.
template <class Record>
Record readRecord(const std::string& packet) {
  Record record;
  record.unmarshal(ProtocolBody(packet.data(), uint32_t(packet.size())));
  return record;
}

// The form in which the proxy hands voice to listeners.
enum class VoiceRelayForm {
  AsSent,   // 279|2 goes out as 280|2, 179|2 as 180|2
  Plain,    // 38|2: the frames joined into one payload
  Quality,  // 180|2: the same with the proxy's extra word
  Frames,   // 280|2: the frames each behind its index byte
  Packed,   // a compact packet of type 2 around the 280|2 body
};

// One voice packet as the proxy keeps it.
struct RelayVoice {
  uint32_t uid = 0, sid = 0, seq = 0, timestamp = 0, codec = 0, frameIdx = 0;
  uint8_t header = 0;
  bool frameList = true;            // it came as a list of indexed frames (279|2), not as one payload
  std::vector<std::string> frames;  // the codec frames, in order
  // A list whose frames the proxy cannot cut apart (codecs of varying frame size): its payload as it came
  // and its frame count; it is relayed in the list form whatever form was chosen.
  std::string listPayload;
  uint32_t listFrames = 0;
};

// One video packet as the proxy keeps it (the fields of a 10417|2 packet).
struct RelayVideo {
  uint32_t uid = 0, appId = 0, seq = 0, frameIdx = 0, timestamp = 0;
  uint64_t userGroupId = 0, streamId = 0;
  uint8_t frameType = 0;
  uint16_t frameNum = 0, playTime = 0;
  std::string data;
};

// A report a client sent, decoded. Fields a report does not carry stay 0.
struct ClientReport {
  uint32_t uri = 0;
  uint32_t uid = 0;  // the uid logged in on the point it came from (0: none)
  uint32_t appId = 0;
  ProxyTransport transport = ProxyTransport::Tcp;
  // 867|2, 868|2
  uint32_t sentProtocols = 0, received = 0, lost = 0, sent = 0;
  uint32_t framesPlayed = 0, framesLost = 0, framesDiscarded = 0;
  bool hasVideo = false;
  // 861|2
  uint32_t sentSinceLast = 0, clockMs = 0;
  // 10434|2
  uint64_t userGroupId = 0;
  uint32_t sendCount = 0, recvCount = 0;
  // 10124|2: the statistics of each stream and the link figures
  std::map<uint64_t, std::map<uint32_t, uint32_t>> streamFigures;
  std::map<uint32_t, uint32_t> linkFigures;
  // 20000|2
  bool voiceEnabled = false, textEnabled = false;
  std::string packet;
};

// A text a client sent or the proxy relayed.
struct RelayText {
  uint32_t uri = 0, uid = 0, sid = 0, color = 0;
  std::string utf16;  // UTF-16LE
  std::string nick;
};

class ChannelRelay {
 public:
  // Attaches to the peer through its watcher. The peer must be stopped before the relay goes, and scripted
  // publishers of the relay before the relay.
  explicit ChannelRelay(MediaProxyPeer& peer);
  ChannelRelay(const ChannelRelay&) = delete;
  ChannelRelay& operator=(const ChannelRelay&) = delete;

  // Puts a uid into a sub-channel; without it a client counts as in the channel it logged in with.
  void setSubChannel(uint32_t uid, uint32_t subSid);
  std::optional<uint32_t> subChannelOf(uint32_t uid) const;
  void setVoiceForm(VoiceRelayForm form);
  // Whether a speaker's own upload gaps are asked for again (88|2 to the speaker); off by default, since the
  // upload side of the proxy may ask already.
  void setAskSpeakerResends(bool on);
  // Whether voice still goes to a client that switched voice off, as from a proxy slow to act on the switch;
  // off by default.
  void setVoiceAfterSwitchOff(bool on);
  // The result code of a subscription: by default 200 for a stream published in the subscriber's group,
  // else 404.
  void setSubscribeResult(std::function<uint16_t(uint32_t uid, uint64_t streamId, uint64_t userGroupId)> plan);
  // Sends the voice packet count (860|2) after every n voice packets sent to a client; 0 (default): never.
  void setVoiceCountEvery(uint32_t n);

  // Hands one voice packet of a speaker to every listener of the sub-channel (not to the speaker).
  void publishVoice(const RelayVoice& voice);
  void publishStopVoice(uint32_t uid, uint32_t subSid);
  // Hands one video packet to the subscribers of its stream; the stream joins its group's current streams.
  void publishVideo(const RelayVideo& video);
  // Sends the group's current streams (10452|2) to every video client of the group (sub-channel, app id).
  void announceStreams(uint32_t subSid, uint32_t appId);
  // Ends a stream: it leaves the group's current streams and its subscribers get a stop (10416|2).
  void stopStream(uint64_t streamId, uint64_t userGroupId);
  // A text from uid to every client of the sub-channel that takes texts (uri 36|2, or 39|2 with a nick).
  void publishText(uint32_t uid, uint32_t subSid, const std::string& utf16, const std::string& nick = "");

  // Any packet to the app id's link of a logged-in uid (TCP first unless preferUdp); false when it has none.
  bool sendTo(uint32_t uid, uint32_t appId, const std::string& packet, bool preferUdp = false);
  // Counts to one client: the voice packets sent to it (860|2) and the video packets of a group (10430|2).
  bool sendVoiceCount(uint32_t uid);
  bool sendStreamCount(uint32_t uid, uint64_t userGroupId);

  std::vector<ClientReport> reports() const;
  std::vector<ClientReport> reports(uint32_t uri) const;
  bool waitForReport(const std::function<bool(const std::vector<ClientReport>&)>& pred, int timeoutMs = 5000) const;
  std::vector<RelayText> texts() const;  // texts clients sent and the proxy accepted
  std::vector<RelayVoice> voiceFrom(uint32_t uid) const;  // accepted voice of a speaker, in arrival order
  std::set<uint64_t> subscriptions(uint32_t uid, uint32_t appId) const;
  uint32_t voiceSentTo(uint32_t uid) const;
  uint32_t videoSentTo(uint32_t uid, uint64_t userGroupId) const;
  uint32_t refusedCount() const;  // messages dropped for a uid or sub-channel that did not match the sender
  uint32_t resendsAnswered() const;

 private:
  struct Point {
    bool tcp = false, udp = false;
    uint64_t session = 0;
    uint16_t udpListener = 0;
    uint32_t udpIp = 0;
    uint16_t udpPort = 0;
  };
  struct Client {
    uint32_t uid = 0;
    uint32_t loginSid = 0;
    std::optional<uint32_t> subSid;
    bool voiceOn = true, textOn = true;
    std::map<uint32_t, Point> links;                 // app id -> its points
    std::map<uint32_t, uint32_t> linkVersion;        // app id -> 1 (10046|2) or 2 (10423|2)
    std::map<uint32_t, std::set<uint64_t>> subscribed;  // app id -> stream ids
    uint32_t voiceSent = 0;
    std::map<uint64_t, uint32_t> videoSent;  // user group id -> packets
    std::map<uint32_t, uint32_t> lastUploadSeq;  // app id 0: the speaker's newest uploaded voice sequence
  };
  struct Out {
    bool udp = false;
    uint64_t session = 0;
    uint16_t listener = 0;
    uint32_t ip = 0;
    uint16_t port = 0;
    std::string packet;
  };
  struct Stream {
    uint64_t userGroupId = 0;
    std::map<uint32_t, RelayVideo> cache;  // seq -> packet
    uint32_t firstSeq = 0;
    bool haveFirst = false;
    bool current = false;  // named in the group's current streams
  };

  // One message a client sent, as its handler sees it: the client logged in on the point it came from
  // (nullptr for none) and that point's app id, and what the handler collects to send once the lock is
  // released (packets to any client, replies to the point it came from).
  struct Incoming {
    const ProxyMessage& m;
    Client* sender;
    uint32_t appId;
    uint32_t senderUid;
    std::vector<Out>& outs;
    std::vector<std::string>& replies;
    // The sender's sub-channel is the one it was put in, else the first it names; true when sid is it.
    bool inSubChannel(uint32_t sid) {
      if (!sender) return false;
      if (!sender->subSid) sender->subSid = sid;
      return *sender->subSid == sid;
    }
  };
  using Handler = void (ChannelRelay::*)(Incoming& in);
  // The handler of each message type the relay takes; others are ignored.
  static const std::map<uint32_t, Handler>& handlers();

  void onMessage(const ProxyMessage& m, ProxyReplier& out);
  void onLogin(Incoming& in) REQUIRES(mutex_);
  void onLeave(Incoming& in) REQUIRES(mutex_);
  void onVoice(Incoming& in) REQUIRES(mutex_);
  void onVoiceResendRequest(Incoming& in) REQUIRES(mutex_);
  void onStopVoice(Incoming& in) REQUIRES(mutex_);
  void onText(Incoming& in) REQUIRES(mutex_);
  void onSubChannelChanged(Incoming& in) REQUIRES(mutex_);
  void onVoiceTextSwitch(Incoming& in) REQUIRES(mutex_);
  void onVoicePacketCounts(Incoming& in) REQUIRES(mutex_);
  void onVoiceLoss(Incoming& in) REQUIRES(mutex_);
  void onStreamLoss(Incoming& in) REQUIRES(mutex_);
  void onQualityStatistics(Incoming& in) REQUIRES(mutex_);
  void onSubscribe(Incoming& in) REQUIRES(mutex_);
  void onVideo(Incoming& in) REQUIRES(mutex_);
  void onCurrentStreams(Incoming& in) REQUIRES(mutex_);
  void onVideoResendRequest(Incoming& in) REQUIRES(mutex_);
  // The report of a client's message with the fields every report has; the handler adds its own.
  static ClientReport reportOf(const Incoming& in);
  // A new subscriber's fast access: the stream's cached packets from the newest key frame on.
  void pushFromNewestKeyFrame(Client& c, uint32_t appId, uint64_t streamId, uint64_t group,
                              std::vector<Out>& outs) REQUIRES(mutex_);
  // Helpers run under mutex_ and only collect what to send; flush sends them without it.
  Client* senderOf(const ProxyMessage& m, uint32_t* appId) REQUIRES(mutex_);
  bool pointFor(const Client& c, uint32_t appId, bool preferUdp, Out* out) const REQUIRES(mutex_);
  void login(const ProxyMessage& m) REQUIRES(mutex_);
  void leave(const ProxyMessage& m) REQUIRES(mutex_);
  void relayVoiceLocked(const RelayVoice& v, std::vector<Out>& outs) REQUIRES(mutex_);
  void relayVideoLocked(const RelayVideo& v, std::vector<Out>& outs) REQUIRES(mutex_);
  std::string voicePacketFor(const RelayVoice& v) const REQUIRES(mutex_);
  std::string videoPacketFor(const Client& c, uint32_t appId, const RelayVideo& v, bool resend,
                             uint32_t resendStamp) const REQUIRES(mutex_);
  std::string currentStreamsPacket(uint64_t userGroupId) const REQUIRES(mutex_);
  void record(ClientReport report) REQUIRES(mutex_);
  void flush(std::vector<Out>& outs) EXCLUDES(mutex_);

  MediaProxyPeer& peer_;
  mutable platform::Mutex mutex_;
  mutable std::condition_variable_any cv_;  // waits on mutex_
  VoiceRelayForm form_ GUARDED_BY(mutex_) = VoiceRelayForm::AsSent;
  bool askSpeakerResends_ GUARDED_BY(mutex_) = false;
  bool voiceAfterSwitchOff_ GUARDED_BY(mutex_) = false;
  uint32_t voiceCountEvery_ GUARDED_BY(mutex_) = 0;
  std::function<uint16_t(uint32_t, uint64_t, uint64_t)> subscribePlan_ GUARDED_BY(mutex_);
  std::map<uint32_t, Client> clients_ GUARDED_BY(mutex_);
  // speaker -> seq -> packet
  std::map<uint32_t, std::map<uint32_t, RelayVoice>> voiceCache_ GUARDED_BY(mutex_);
  std::map<uint32_t, std::vector<RelayVoice>> voiceLog_ GUARDED_BY(mutex_);
  std::map<uint64_t, Stream> streams_ GUARDED_BY(mutex_);  // stream id -> cache
  std::map<uint64_t, std::map<uint8_t, uint32_t>> streamMeta_ GUARDED_BY(mutex_);
  std::vector<ClientReport> reports_ GUARDED_BY(mutex_);
  std::vector<RelayText> texts_ GUARDED_BY(mutex_);
  uint32_t refused_ GUARDED_BY(mutex_) = 0;
  uint32_t resendsAnswered_ GUARDED_BY(mutex_) = 0;
};

}  // namespace kivotest
