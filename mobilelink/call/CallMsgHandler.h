#pragma once
// Receives every call-signalling message the link delivers: unwraps the forwarding messages, drops
// duplicates and stale invitations, decodes each message, checks that it belongs to the current session and
// is expected in its state, and turns it into a session event. Decides whether an incoming call can be taken,
// creates the session of an accepted one and refuses the others through a short-lived session.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "mobilelink/sdk/EnsureSender.h"
#include "mobilelink/wire/CallMessages.h"

class CallManager;

class CallMsgHandler {
 public:
  static constexpr int32_t kDuplicateWindow = 100;
  // Inner uri, the message (positioned at its body) and the sender's name (empty for direct answers).
  using Handler = std::function<void(int32_t uri, ByteBuffer& data, const std::string& sender)>;

  explicit CallMsgHandler(CallManager& manager);

  // A packet as the link delivers it; with hasHead it still starts with its 10-byte header.
  void onRecvLindkMsg(int32_t uri, ByteBuffer& data, bool hasHead = true);
  // A message that arrived by another route, positioned at its body.
  void onRecvUserMsg(int32_t uri, ByteBuffer& data);
  void reg(int32_t uri, Handler handler);
  void unReg(int32_t uri);
  bool isDuplicate(int32_t uri, int32_t seq);
  // The same, with a window per sending user: two users' counters may well hand out the same number.
  bool isDuplicate(int32_t uri, int32_t seq, int32_t senderUid);
  bool isValidSeq(int32_t seq, int32_t senderUid, int32_t userUri);
  bool handleForwardToUserAck(const PCS_ForwardToUserAck& ack);
  void handleInvalidStartCall(const PStartCall& call, int32_t reason, const std::string& remote);
  void handleValidPStartCall(const PStartCall& call, const std::string& remote);

 private:
  // The handler of one call message: the message positioned at its body and the sender's name.
  using Member = void (CallMsgHandler::*)(ByteBuffer& data, const std::string& sender);
  struct Route {
    int32_t uri;
    Member handler;
  };
  // Every call message the handler takes, with its handler; registered at construction.
  static const Route kRoutes[];

  void registerHandlers();
  void onJoinChannelRes(ByteBuffer& data, const std::string& sender);
  void onAlerting(ByteBuffer& data, const std::string& sender);
  void onContractAck(ByteBuffer& data, const std::string& sender);
  void onLeaveChannelRes(ByteBuffer& data, const std::string& sender);
  void onStartCall(ByteBuffer& data, const std::string& sender);
  void onRequestChannel2Res(ByteBuffer& data, const std::string& sender);
  void onStartCallRes(ByteBuffer& data, const std::string& sender);
  void onStopCall(ByteBuffer& data, const std::string& sender);
  void onStartCallConfirm(ByteBuffer& data, const std::string& sender);
  void onStartCallConfirmAck(ByteBuffer& data, const std::string& sender);
  void onExChangeInfo(ByteBuffer& data, const std::string& sender);
  void onExChangeInfoAck(ByteBuffer& data, const std::string& sender);
  void onReGetMediaServerRes(ByteBuffer& data, const std::string& sender);
  void onStopCallAck(ByteBuffer& data, const std::string& sender);
  void onCheckConnection(ByteBuffer& data, const std::string& sender);
  void onCheckConnectionAck(ByteBuffer& data, const std::string& sender);

  CallManager& mVCMgr;
  DuplicateCleaner mDupcleaner;
  std::map<int32_t, Handler> mDelegateMap;
  static constexpr size_t kMaxSenders = 256;
  std::map<std::pair<int32_t, int32_t>, std::deque<int32_t>> senderWindows_;  // (route, sender) -> seqs
};
