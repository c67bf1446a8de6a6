/*
 * Turns call requests into envelopes on the link, and received envelopes into delegate calls. On
 * the way out, a request fills one schema message through the shared converters and hands it to
 * sendProto, which serialises and wraps it. On the way in, handleProtocol filters by envelope
 * type, handleVoipMessage picks a handler by kind, and the handler parses the payload before it
 * reports anything. The delegate pointer is read afresh for each report, so it may be changed or
 * cleared between messages.
 */
#include "service/im/call/VoIPWrapper.h"

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"

using KvProtos::KvProto;

namespace {

// Shared by the invitation acknowledgement's state and the answer's response, in both directions.
constexpr int32_t kReplyTaken = 1;
constexpr int32_t kReplyRefused = 2;
constexpr int32_t kPeerVersionVoip = 3;
constexpr int32_t kPeerVersionSession = 2;

// The wire's two-valued replies: 1 stays 1, everything else is 2.
int32_t reply(int32_t value) { return value == kReplyTaken ? kReplyTaken : kReplyRefused; }

// Fails on malformed bytes and also when a required field is missing. The message may then be
// partly filled, so a handler must return without reading it. The failure text goes in as an
// argument of "%s", so a percent sign in it would do no harm.
template <class Message>
bool parseWhole(Message* message, const std::string& payload, const char* caller, const char* failure) {
  if (message->ParseFromString(payload)) return true;
  logError(caller, "%s", failure);
  return false;
}

// Takes presence flags and values apart because the init result and the invitation are unrelated
// generated types. A setting that is absent keeps the default of MediaFrameInfo. The low and high
// pairs have the same types, so swapping them at a call would still compile.
MediaFrameInfo frameInfo(bool hasMode, int32_t mode, bool hasLow, uint32_t low, bool hasHigh, uint32_t high) {
  MediaFrameInfo info;
  if (hasMode) info.transMode = mode;
  if (hasLow) info.numOfLow = low;
  if (hasHigh) info.numOfHigh = high;
  return info;
}

}  // namespace

// The delegate is held as a plain pointer and not owned: it must outlive the wrapper or be cleared
// with setDelegate(nullptr) first.
VoIPWrapper::VoIPWrapper(VoIPWrapperDelegate* delegate) : delegate_(delegate) {}

VoIPWrapper::VoIPWrapper(std::shared_ptr<ProtoLink> link, VoIPWrapperDelegate* delegate)
    : BaseWrapper(std::move(link)), delegate_(delegate) {}

VoIPWrapper::~VoIPWrapper() = default;

// The uuid field is written even when the header has none, as an empty text, so a receiver can't
// tell an absent uuid from an empty one. An id of 0 stands for "not given" and is left out;
// toLocalHeader turns the missing field back into 0.
void VoIPWrapper::setProtoVoipHeader(KvProtos::VoipHeader* proto, const VoIPHeader& header) {
  proto->set_uuid(header.uuid.value_or(""));
  if (header.fromUid != 0) proto->set_from_uid(header.fromUid);
  if (header.toUid != 0) proto->set_to_uid(header.toUid);
}

// A missing id is logged and stays 0, and the header is still returned. The uuid always holds a
// value here, if only an empty one. Just the check handler uses this; the others read the uuid
// directly and so log nothing about ids.
VoIPHeader VoIPWrapper::toLocalHeader(const KvProtos::VoipHeader& proto) {
  VoIPHeader header;
  header.uuid = proto.uuid();
  if (proto.has_from_uid())
    header.fromUid = proto.from_uid();
  else
    logError("VoIPWrapper::toLocalHeader", "Peer uid is not found from header!");
  if (proto.has_to_uid())
    header.toUid = proto.to_uid();
  else
    logError("VoIPWrapper::toLocalHeader", "To uid is not found from header!");
  return header;
}

// The video flag is written even when false, so a capability with nothing else still takes two
// bytes, 08 00. A frequency of 0 or less and empty texts are left out, so an empty text comes back
// from parseProtoVoipCap as no text.
void VoIPWrapper::setProtoVoipCap(KvProtos::VoipCapabiliy* proto, const VoIPCapability& cap) {
  proto->set_is_support_video(cap.isSupportVideo);
  if (cap.cpuFreq > 0) proto->set_cpu_freq(cap.cpuFreq);
  if (cap.audioCodecList && !cap.audioCodecList->empty()) proto->set_audio_codec_list(*cap.audioCodecList);
  if (cap.videoCodecList && !cap.videoCodecList->empty()) proto->set_video_codec_list(*cap.videoCodecList);
  if (cap.deviceType && !cap.deviceType->empty()) proto->set_device_type(*cap.deviceType);
  if (cap.camera && !cap.camera->empty()) proto->set_camera(*cap.camera);
}

// Keeps "not sent" apart from "sent empty": an absent text stays nullopt, a present one is copied
// even if empty. The filters of setProtoVoipCap are not applied to what the peer sends.
VoIPCapability VoIPWrapper::parseProtoVoipCap(const KvProtos::VoipCapabiliy& proto) {
  VoIPCapability cap;
  cap.isSupportVideo = proto.is_support_video();
  if (proto.has_cpu_freq()) cap.cpuFreq = proto.cpu_freq();
  if (proto.has_video_codec_list()) cap.videoCodecList = proto.video_codec_list();
  if (proto.has_audio_codec_list()) cap.audioCodecList = proto.audio_codec_list();
  if (proto.has_device_type()) cap.deviceType = proto.device_type();
  if (proto.has_camera()) cap.camera = proto.camera();
  return cap;
}

// Copies the numbers, so the result stays valid after the handler's local message is gone.
std::vector<uint32_t> VoIPWrapper::parserIntArrayFrom(
    const google::protobuf::RepeatedField<uint32_t>& numbers) {
  return std::vector<uint32_t>(numbers.begin(), numbers.end());
}

// Keeps the order of the servers. A server without a port message gets an empty list, because the
// getter then returns an empty default message.
std::vector<MediaProxyInfo> VoIPWrapper::parserMediaProxyInfoFrom(
    const google::protobuf::RepeatedPtrField<KvProtos::ServerInfo>& servers) {
  std::vector<MediaProxyInfo> out;
  out.reserve(servers.size());
  for (const auto& server : servers) {
    MediaProxyInfo info;
    // The 32 bits are taken over with no byte-order change: wire bytes 01 00 00 7f become
    // 2130706433. An address with its top bit set is negative in this field.
    info.ipv4 = static_cast<int32_t>(server.ipv4());
    info.ispType = static_cast<int32_t>(server.isp_type());
    info.tcpPorts = parserIntArrayFrom(server.tcp_ports().port());
    info.udpPorts = parserIntArrayFrom(server.udp_ports().port());
    out.push_back(std::move(info));
  }
  return out;
}

// The single way out for all requests. A message that can't be sent is logged and dropped, and the
// caller is not told.
void VoIPWrapper::sendProto(int32_t kind, const google::protobuf::MessageLite& inner) {
  std::string payload;
  // IsInitialized comes first because debug builds of protobuf assert on serialising a message
  // that lacks required fields. A message with no field set serialises to zero bytes and is
  // dropped too.
  if (!inner.IsInitialized() || !inner.SerializeToString(&payload) || payload.empty()) {
    logError("VoIPWrapper::sendProto", "Invalid voip proto, payload is 0, uri: %d", kind);
    return;
  }
  KvProto proto;
  proto.set_type(static_cast<KvProto::Type>(kEnvelopeType));
  auto* voip = proto.mutable_voip_proto();
  voip->set_uri(kind);
  // The nested message travels as opaque bytes, so the receiver can choose by kind before it knows
  // which type to parse.
  voip->set_payload(std::move(payload));
  link().writeProto(ProxyProtocol::protocolWithKvProto(proto));
}

// Ids go out in the order given, duplicates included.
void VoIPWrapper::requestVoipCall(const std::vector<uint32_t>& uids, const VoIPCapability& localCap) {
  platform::assertMainThread();
  KvProtos::VoipInitReq req;
  for (uint32_t uid : uids) req.add_uids(uid);
  setProtoVoipCap(req.mutable_capability(), localCap);
  sendProto(kInitReq, req);
}

void VoIPWrapper::replyVoipCheck(const VoIPHeader& header, const VoIPCapability& localCap) {
  platform::assertMainThread();
  KvProtos::VoipCheckAck ack;
  setProtoVoipHeader(ack.mutable_header(), header);
  setProtoVoipCap(ack.mutable_capability(), localCap);
  sendProto(kCheckAck, ack);
}

void VoIPWrapper::replyVoipInitResult(const std::string& uuid) {
  platform::assertMainThread();
  KvProtos::VoipInitResultAck ack;
  ack.set_uuid(uuid);
  sendProto(kInitResultAck, ack);
}

// reply() runs before the cast, so the enum only gets 1 or 2. Any other number would make the
// message unparsable for the receiver: state 5 goes out as 2.
void VoIPWrapper::replyVoipInvite(const std::string& uuid, int32_t state) {
  platform::assertMainThread();
  KvProtos::VoipInviteReqAck ack;
  ack.set_uuid(uuid);
  ack.set_state(static_cast<KvProtos::VoipInviteReqAck::Reply>(reply(state)));
  sendProto(kInviteReqAck, ack);
}

// Unlike the invitation acknowledgement, which carries a bare uuid, the answer nests a full header
// with both user ids.
void VoIPWrapper::answerVoipInvite(const VoIPHeader& header, int32_t response) {
  platform::assertMainThread();
  KvProtos::VoipInviteAnswer answer;
  setProtoVoipHeader(answer.mutable_header(), header);
  answer.set_response(static_cast<KvProtos::VoipInviteAnswer::Reply>(reply(response)));
  sendProto(kInviteAnswer, answer);
}

void VoIPWrapper::replyVoipInviteAnswer(const VoIPHeader& header) {
  platform::assertMainThread();
  KvProtos::VoipInviteAnswerAck ack;
  setProtoVoipHeader(ack.mutable_header(), header);
  sendProto(kInviteAnswerAck, ack);
}

void VoIPWrapper::voipBye(const VoIPHeader& header) {
  platform::assertMainThread();
  // Must come before setProtoVoipHeader, which would turn the missing uuid into an empty one. A
  // uuid that is present but empty passes and is sent.
  if (!header.uuid) {
    logError("VoIPWrapper::voipBye", "Uuid is not found, dropped!");
    return;
  }
  KvProtos::VoipBye bye;
  setProtoVoipHeader(bye.mutable_header(), header);
  sendProto(kBye, bye);
}

void VoIPWrapper::voipByeAck(const VoIPHeader& header) {
  platform::assertMainThread();
  KvProtos::VoipByeAck ack;
  setProtoVoipHeader(ack.mutable_header(), header);
  sendProto(kByeAck, ack);
}

// False means the envelope is not for this class: null, not a KvProto, another envelope type, or a
// kind it does not receive. The protocol's type is checked before kvProto() is read.
bool VoIPWrapper::handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) {
  platform::assertMainThread();
  if (!protocol || protocol->type() != ProxyProtocol::kTypeKvProto) return false;
  const KvProto& proto = protocol->kvProto();
  if (static_cast<int>(proto.type()) != kEnvelopeType) return false;
  const KvProtos::VoipProto& voip = proto.voip_proto();
  return handleVoipMessage(voip.uri(), voip.payload());
}

// True says that the kind is known, not that the payload was good: a payload that fails to parse
// is logged and still counts as handled. Kinds 8 to 12 travel both ways, so they appear here and
// in the requests above.
bool VoIPWrapper::handleVoipMessage(int32_t kind, const std::string& payload) {
  platform::assertMainThread();
  switch (kind) {
    case kInitReqAck:
      handleVoIPInitReqAck(payload);
      return true;
    case kCheck:
      handleVoIPCheck(payload);
      return true;
    case kInitResult:
      handleVoIPInitResult(payload);
      return true;
    case kInviteReq:
      handleVoIPInviteReq(payload);
      return true;
    case kInviteReqAck:
      handleVoIPInviteReqAck(payload);
      return true;
    case kInviteAnswer:
      handleVoIPInviteAnswer(payload);
      return true;
    case kInviteAnswerAck:
      handleVoIPInviteAnswerAck(payload);
      return true;
    case kBye:
      handleVoIPBye(payload);
      return true;
    case kByeAck:
      handleVoIPByeAck(payload);
      return true;
    // Kinds 1, 4 and 6, which this class only sends, end here together with unknown numbers.
    default:
      logInfo("VoIPWrapper::handleProtocol", "Unsettled protocol: %d", kind);
      return false;
  }
}

void VoIPWrapper::handleVoIPInitReqAck(const std::string& payload) {
  KvProtos::VoipInitReqAck ack;
  if (!parseWhole(&ack, payload, "VoIPWrapper::handleVoIPInitReqAck", "Parse voip int request failed!"))
    return;
  // Only an exact 3 counts. A missing version and a higher one, such as 4, are both reported as 2.
  const int32_t version = ack.has_peer_version() && ack.peer_version() == kPeerVersionVoip
                              ? kPeerVersionVoip
                              : kPeerVersionSession;
  if (delegate_) delegate_->onVoIPInitReqAck(ack.uuid(), version);
}

// Sends no reply itself; that takes a call to replyVoipCheck. The header is converted before the
// delegate is tested, so missing ids are logged even with no delegate set.
void VoIPWrapper::handleVoIPCheck(const std::string& payload) {
  KvProtos::VoipCheck check;
  if (!parseWhole(&check, payload, "VoIPWrapper::handleVoIPCheck", "Parse voip check failed!")) return;
  const VoIPHeader header = toLocalHeader(check.header());
  if (delegate_) delegate_->onVoIPCheck(header);
}

void VoIPWrapper::handleVoIPInitResult(const std::string& payload) {
  KvProtos::VoipInitResult result;
  if (!parseWhole(&result, payload, "VoIPWrapper::handleVoIPInitResult", "Parse voip init result failed!"))
    return;
  const MediaFrameInfo frames =
      frameInfo(result.has_trans_mode(), result.trans_mode(), result.has_num_of_low(), result.num_of_low(),
                result.has_num_of_high(), result.num_of_high());
  // The uuid, the lists and the frame settings live only until this call returns, so a delegate
  // that needs them later must copy them.
  if (delegate_)
    delegate_->onVoIPInitResult(result.uuid(), parseProtoVoipCap(result.peer_capability()), result.sid(),
                                result.timestamp(), parserMediaProxyInfoFrom(result.media_proxies()), frames);
}

void VoIPWrapper::handleVoIPInviteReq(const std::string& payload) {
  KvProtos::VoipInviteReq req;
  if (!parseWhole(&req, payload, "VoIPWrapper::handleVoIPInviteReq", "Parse voip invite request failed!"))
    return;
  const MediaFrameInfo frames = frameInfo(req.has_trans_mode(), req.trans_mode(), req.has_num_of_low(),
                                          req.num_of_low(), req.has_num_of_high(), req.num_of_high());
  // The inviter's id comes from the message itself, as an invitation has no header. The same
  // lifetime rule holds as for the init result.
  if (delegate_)
    delegate_->onVoIPInviteRequest(req.uuid(), req.inviter_uid(), parseProtoVoipCap(req.inviter_capability()),
                                   req.sid(), req.timestamp(), parserMediaProxyInfoFrom(req.media_proxies()),
                                   frames);
}

void VoIPWrapper::handleVoIPInviteReqAck(const std::string& payload) {
  KvProtos::VoipInviteReqAck ack;
  if (!parseWhole(&ack, payload, "VoIPWrapper::handleVoIPInviteReqAck",
                  "Parse voip invite request ack failed!"))
    return;
  // A state outside 1 and 2 has already failed the parse, since protobuf treats an unknown value
  // of a required enum as missing. reply() keeps the delegate's two-value rule apart from that.
  if (delegate_) delegate_->onVoIPInviteRequestAck(ack.uuid(), reply(ack.state()));
}

void VoIPWrapper::handleVoIPInviteAnswer(const std::string& payload) {
  KvProtos::VoipInviteAnswer answer;
  if (!parseWhole(&answer, payload, "VoIPWrapper::handleVoIPInviteAnswer",
                  "Parse voip invite answer failed!"))
    return;
  // Only the uuid and the answer are passed on; the header's user ids are neither checked nor
  // reported.
  if (delegate_) delegate_->onVoIPInviteAnswer(answer.header().uuid(), reply(answer.response()));
}

void VoIPWrapper::handleVoIPInviteAnswerAck(const std::string& payload) {
  KvProtos::VoipInviteAnswerAck ack;
  if (!parseWhole(&ack, payload, "VoIPWrapper::handleVoIPInviteAnswerAck",
                  "Parse voip invite answer ack failed!"))
    return;
  if (delegate_) delegate_->onVoIPInviteAnswerAck(ack.header().uuid());
}

void VoIPWrapper::handleVoIPBye(const std::string& payload) {
  KvProtos::VoipBye bye;
  if (!parseWhole(&bye, payload, "VoIPWrapper::handleVoIPBye", "Parse voip bye failed!")) return;
  // Reporting a bye does not acknowledge it: voipByeAck is a separate request.
  if (delegate_) delegate_->onVoIPBye(bye.header().uuid());
}

void VoIPWrapper::handleVoIPByeAck(const std::string& payload) {
  KvProtos::VoipByeAck ack;
  if (!parseWhole(&ack, payload, "VoIPWrapper::handleVoIPByeAck", "Parse voip bye ack failed!")) return;
  if (delegate_) delegate_->onVoIPByeAck(ack.header().uuid());
}
