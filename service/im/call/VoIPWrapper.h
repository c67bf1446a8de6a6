#pragma once
// The VoIP call signalling on the front-end link (envelope type 282 carrying one VoIP message by kind):
// init, invite, answer, check and bye out and in, for the channel-protocol call road.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "kivo_voip.pb.h"
#include "media/facade/ChannelSession.h"
#include "media/session/MediaProxyInfo.h"
#include "service/im/call/VoIPCapability.h"
#include "service/im/call/VoIPHeader.h"
#include "service/link/BaseWrapper.h"

// What the VoIP wrapper reports to the call road; the road implements every operation. Main thread.
class VoIPWrapperDelegate {
 public:
  virtual ~VoIPWrapperDelegate() = default;
  // peerVersion: 3 when the callee's client speaks this signalling, else 2.
  virtual void onVoIPInitReqAck(const std::string& uuid, int32_t peerVersion) = 0;
  virtual void onVoIPInitResult(const std::string& uuid, const VoIPCapability& peerCapability,
                                uint32_t topSid, uint32_t timestamp,
                                const std::vector<MediaProxyInfo>& mediaProxyList,
                                const MediaFrameInfo& frameInfo) = 0;
  virtual void onVoIPInviteRequest(const std::string& uuid, uint32_t inviterUid,
                                   const VoIPCapability& inviterCapability, uint32_t topSid,
                                   uint32_t timestamp, const std::vector<MediaProxyInfo>& mediaProxyList,
                                   const MediaFrameInfo& frameInfo) = 0;
  // state: 1 the callee's phone rings, 2 refused.
  virtual void onVoIPInviteRequestAck(const std::string& uuid, int32_t state) = 0;
  // response: 1 accepted, 2 rejected.
  virtual void onVoIPInviteAnswer(const std::string& uuid, int32_t response) = 0;
  virtual void onVoIPCheck(const VoIPHeader& header) = 0;
  virtual void onVoIPInviteAnswerAck(const std::string& uuid) = 0;
  virtual void onVoIPBye(const std::string& uuid) = 0;
  virtual void onVoIPByeAck(const std::string& uuid) = 0;
};

// The codec of the VoIP call signalling: every message travels as envelope type 282, whose carrier holds a
// kind number and one serialised message of the VoIP schema. Requests become such envelopes; the nine
// kinds this client receives are parsed whole and reported to the delegate. It keeps no call state: which
// call a message belongs to is the delegate's business, by the uuid each message carries. Main thread only.
class VoIPWrapper : public BaseWrapper {
 public:
  static constexpr int kEnvelopeType = 282;
  // Kinds of the nested message.
  enum Kind : int32_t {
    kInitReq = 1,
    kInitReqAck = 2,
    kCheck = 3,
    kCheckAck = 4,
    kInitResult = 5,
    kInitResultAck = 6,
    kInviteReq = 7,
    kInviteReqAck = 8,
    kInviteAnswer = 9,
    kInviteAnswerAck = 10,
    kBye = 11,
    kByeAck = 12,
  };

  explicit VoIPWrapper(VoIPWrapperDelegate* delegate = nullptr);
  explicit VoIPWrapper(std::shared_ptr<ProtoLink> link, VoIPWrapperDelegate* delegate = nullptr);
  ~VoIPWrapper() override;

  VoIPWrapperDelegate* delegate() const { return delegate_; }
  void setDelegate(VoIPWrapperDelegate* delegate) { delegate_ = delegate; }

  // Requests; what the link does with a write is not reported (a call's time-outs cover a lost one).
  void requestVoipCall(const std::vector<uint32_t>& uids, const VoIPCapability& localCap);
  void replyVoipCheck(const VoIPHeader& header, const VoIPCapability& localCap);
  void replyVoipInitResult(const std::string& uuid);
  // state 1: the invitation is taken (the phone rings); any other: refused.
  void replyVoipInvite(const std::string& uuid, int32_t state);
  // response 1: accept; any other: reject.
  void answerVoipInvite(const VoIPHeader& header, int32_t response);
  void replyVoipInviteAnswer(const VoIPHeader& header);
  // Nothing is sent for a header without a uuid.
  void voipBye(const VoIPHeader& header);
  void voipByeAck(const VoIPHeader& header);

  bool handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) override;

  // Conversions between the wire records and the values the call road uses (also used by the fuzz target).
  static void setProtoVoipHeader(KvProtos::VoipHeader* proto, const VoIPHeader& header);
  static VoIPHeader toLocalHeader(const KvProtos::VoipHeader& proto);
  static void setProtoVoipCap(KvProtos::VoipCapabiliy* proto, const VoIPCapability& cap);
  static VoIPCapability parseProtoVoipCap(const KvProtos::VoipCapabiliy& proto);
  static std::vector<MediaProxyInfo> parserMediaProxyInfoFrom(
      const google::protobuf::RepeatedPtrField<KvProtos::ServerInfo>& servers);
  static std::vector<uint32_t> parserIntArrayFrom(const google::protobuf::RepeatedField<uint32_t>& numbers);
  // Reads one nested message of a received kind and reports it; false when the kind is not one this
  // client receives.
  bool handleVoipMessage(int32_t kind, const std::string& payload);

 private:
  void sendProto(int32_t kind, const google::protobuf::MessageLite& inner);

  void handleVoIPInitReqAck(const std::string& payload);
  void handleVoIPCheck(const std::string& payload);
  void handleVoIPInitResult(const std::string& payload);
  void handleVoIPInviteReq(const std::string& payload);
  void handleVoIPInviteReqAck(const std::string& payload);
  void handleVoIPInviteAnswer(const std::string& payload);
  void handleVoIPInviteAnswerAck(const std::string& payload);
  void handleVoIPBye(const std::string& payload);
  void handleVoIPByeAck(const std::string& payload);

  VoIPWrapperDelegate* delegate_ = nullptr;
};
