#pragma once
// Builds every call message this side sends, puts it on its road (straight to the link server, forwarded
// to the peer by uid, or forwarded to a user by name), hands it to the session's quality assurance and
// settles the pending requests when their answers arrive. One per call session, called on the session's
// thread (the link loop).
#include <cstdint>
#include <string>

#include "mobilelink/call/SdkCallSession.h"

class CallManager;

class CallShakeHands : public CallHandshakes {
 public:
  CallShakeHands(SdkCallSession& session, CallManager& manager);

  void sendRequestChannel(const CallUserInfo& info) override;
  bool onRequestChannelRes(const PRequestChannel2Res& res) override;
  void sendJoinChannel(const CallUserInfo& info) override;
  bool onJoinChannelRes(const PJoinChannelRes& res) override;
  void sendPLeaveChannel() override;
  void sendRegetMSList() override;
  void onRegetMSListRes(const PReGetMediaServerRes& res) override;

  void sendPStartCall();
  void sendPStartCall(const std::string& userName);
  void onPAlerting(int32_t uid);
  void onPAlertingNeedConfirm(int32_t calleeUid) override;
  void sendPStartCallConfirm();
  void onPStartCallConfirmAck(int32_t calleeUid) override;
  void onPStartCallRes(int32_t calleeUid, bool accept, int32_t endReason) override;
  void sendPAlerting() override;
  void onPStartCallConfirm(int32_t callerUid) override;
  void sendPStartCallConfirmAck();
  void answerCall(bool accept, int32_t answerType) override;
  void onPContractAck(const PContractAck& ack) override;
  void onInvalidStartCall(int32_t code) override;

  void sendStopCall(int32_t code, int32_t kind) override;
  void sendStopCall(int32_t code, int32_t kind, int32_t who) override;
  void sendStopCallAck(int32_t sid, int32_t from, int32_t to) override;
  void onStopCallAck() override;

  void sendCheckConnection(int32_t peerUid) override;
  void sendCheckConnectionAck(int32_t peerUid) override;
  void exChangeInfo(int32_t peerUid, const SeparatedMap::Map& info) override;
  void exChangeInfoAck(int32_t senderUid) override;
  void onExChangeInfoAck(int32_t senderUid) override;

  // The three roads.
  void dispatchToLinkd(int32_t uri, const Marshallable& message);
  void dispatchByPCSForwardToPeer(int32_t uri, const Marshallable& message, int32_t peerUid);
  void dispatchByPCSForwardToUser(int32_t uri, const Marshallable& message, const std::string& userName);

 private:
  CallUserInfo& info() { return *mCallSession.mUserInfo; }
  int16_t optionBits(int32_t sid, bool join);
  void watch(int32_t uri, const ByteBuffer& packet);
  void settle(int32_t resUri, int32_t reqUri);
  static int32_t now();

  SdkCallSession& mCallSession;
  CallManager& mgr_;
};
