#pragma once
// The older session-call signalling on the front-end link (call line request, offer, answer, cancel, media
// proxies and call events), one envelope type per message, for the channel-protocol call road.
#include <cstdint>
#include <memory>
#include <vector>

#include "kivo_cs.pb.h"
#include "media/session/MediaProxyInfo.h"
#include "service/link/BaseWrapper.h"

// What the session-call wrapper reports to the call road; the road implements every operation. Main thread.
class CallWrapperDelegate {
 public:
  virtual ~CallWrapperDelegate() = default;
  virtual void onCallRequestSuccess(uint32_t peerUid, uint32_t topSid) = 0;
  virtual void onCallRequestFailed() = 0;
  // response: 1 accepted, 2 otherwise.
  virtual void onCallResponse(int32_t response, uint32_t calleeUid) = 0;
  virtual void onCallCanceled() = 0;
  // version: 1 (not given), 2 or 3.
  virtual void onIncomingCallRequest(uint32_t callerUid, uint32_t topSid, int32_t version) = 0;
  virtual void onJoinLineSuccessWithPeerUid(uint32_t peerUid,
                                            const std::vector<MediaProxyInfo>& mediaProxyList,
                                            uint32_t topSid, uint32_t timestamp) = 0;
  virtual void onJoinLineFailed() = 0;
  // event: 1 the peer cancelled, 2 hung up, 3 is out of service, 5 is busy, 0 unknown.
  virtual void onCallEvent(int32_t event, uint32_t peerUid) = 0;
  // changeType: -1, 0 or 1 as the server sent it; 0 for an unknown one.
  virtual void onMediaInfoChanged(int32_t changeType, const std::vector<MediaProxyInfo>& mediaProxyList,
                                  uint32_t timestamp) = 0;
  virtual void onPeerCapability(uint32_t peerUid, bool speexMode, bool signalFrame) = 0;
};

// The codec of the older one-to-one call signalling, where each message is an envelope type of its own:
// the caller asks for a call line, the callee is offered it and answers, either side cancels, and the
// server reports the line's media proxies and call events. It keeps no state and matches nothing: the
// delegate tells calls apart by the user ids. Main thread only.
class CallWrapper : public BaseWrapper {
 public:
  // The protocol version this client announces with a call request.
  static constexpr uint32_t kProtocolVersion = 3;

  explicit CallWrapper(CallWrapperDelegate* delegate = nullptr);
  explicit CallWrapper(std::shared_ptr<ProtoLink> link, CallWrapperDelegate* delegate = nullptr);
  ~CallWrapper() override;

  CallWrapperDelegate* delegate() const { return delegate_; }
  void setDelegate(CallWrapperDelegate* delegate) { delegate_ = delegate; }

  // Requests; the link's answer to the write is not reported.
  void call(uint32_t calleeUid);
  void notifyCallIsReady(uint32_t peerUid, uint32_t topSid);
  // response 1: accept; any other: refuse.
  void callResponse(int32_t response, uint32_t callerUid);
  // reason 1 and 2 go as they are, 3 as 0; any other is logged and sent as 0.
  void hungUp(uint32_t peerUid, int32_t reason);

  bool handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) override;

  // The event and media-change numbers the call states take, from the wire's (the schema's parser keeps
  // values outside its enumerations off the wire, so the unknown cases come only from a newer schema).
  static int32_t callEventFrom(int32_t value);
  static int32_t mediaInfoChangeTypeFrom(int32_t value);

 private:
  void send(const KvProtos::KvProto& proto);

  void handleSession1On1CallAck(const KvProtos::KvProto& proto);
  void handleSession1On1CallResponse(const KvProtos::KvProto& proto);
  void handleSession1On1CancelAck(const KvProtos::KvProto& proto);
  void handleSession1On1IncomingCallReq(const KvProtos::KvProto& proto);
  void handleSession1On1JoinAck(const KvProtos::KvProto& proto);
  void handleSession1On1Event(const KvProtos::KvProto& proto);
  void handleSession1On1MediaInfoChanged(const KvProtos::KvProto& proto);
  void handleSession1On1PeerCapability(const KvProtos::KvProto& proto);

  CallWrapperDelegate* delegate_ = nullptr;
};
