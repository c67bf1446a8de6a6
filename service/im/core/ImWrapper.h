#pragma once
// One-to-one messaging on the front-end link: messages and receipts, buddies and buddy requests, the own
// profile and policy, other clients, presence and the per-user store, out as envelopes and back as records.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "platform/core/Log.h"
#include "service/im/core/ImWrapperDelegate.h"
#include "service/types/im/ImMsgAttachment.h"
#include "service/link/BaseWrapper.h"

// The codec of one-to-one messaging on the front-end link: each request becomes one envelope (messages and
// receipts, buddies and buddy requests, the own profile and confirmation policy, the account's other
// clients, presence and the small per-user store on the service), and the thirty IM answer and notice
// types become records reported to the delegate. It keeps no state: no retries, time-outs or matching of
// answers, which belong to the core and the model. Main thread only.
class ImWrapper : public BaseWrapper {
 public:
  // The source marker of buddy requests made through the phone book (any other request carries 1).
  static constexpr uint32_t kPhoneBookSource = 2147483647u;
  // The last byte of a verification text that marks a phone-book request.
  static constexpr char kPhoneBookMark = '\x01';

  explicit ImWrapper(ImWrapperDelegate* delegate = nullptr);
  explicit ImWrapper(std::shared_ptr<ProtoLink> link, ImWrapperDelegate* delegate = nullptr);
  ~ImWrapper() override;

  ImWrapperDelegate* delegate() const { return delegate_; }
  void setDelegate(ImWrapperDelegate* delegate) { delegate_ = delegate; }

  // Requests. Only sendImMessages answers whether its envelope went to the link.
  void queryMyInfo();
  void queryMyConfirmationPolicy();
  void queryImUserInfoByImid(uint32_t imid);
  void queryImBuddyConfirmationPolicy(const std::shared_ptr<ImUserInfo>& user);
  void enableImPush(bool enable);
  // Receipts name the valid messages (peer and id present); nothing is sent when none is valid.
  void markImMessagesReceived(const ImMessageList& messages);
  void markImMessagesRead(const ImMessageList& messages);
  void markImOfflineMessagesReceived(uint32_t requestId);
  // Valid messages (id, peer, outgoing) go in one request; those of type ImMessageTypeChatOwnRequest in a
  // second request of kind 2, sent only when the first is empty. False when nothing was written.
  bool sendImMessages(const ImMessageList& messages);
  void addImBuddy(const std::shared_ptr<ImUserInfo>& user, const std::optional<std::string>& verificationMsg,
                  const std::optional<std::string>& phoneNumber);
  void confirmImBuddyRequest(const std::shared_ptr<ImUserInfo>& user,
                             const std::optional<std::string>& responseMsg,
                             const std::optional<std::string>& invitationCode, bool fromPhoneBook,
                             bool accepted);
  void removeImBuddy(const std::shared_ptr<ImUserInfo>& user);
  void moveUserToBlackList(const std::shared_ptr<ImUserInfo>& user);
  void removeAlbum(int32_t albumId);
  void updateMyInfo(const std::shared_ptr<UserInfo>& info);
  void updateMyPortrait(const std::optional<std::string>& portrait);
  void updateMyConfirmationPolicy(const std::shared_ptr<ImBuddyConfirmationPolicy>& policy);
  void queryOtherClientsOnlineStatus();
  void kickOtherClient(int32_t clientType);
  void sendImMsgSyncRead(const std::shared_ptr<ImMessage>& message);
  void setImHideState(bool hide);
  // Nothing is sent for a state outside 0 to 5.
  void notifyImStatus(int32_t state);
  void setImGenericStore(const std::string& value, int32_t type);

  bool handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) override;

  // Conversions of incoming records, also used by the fuzz target and tests.
  static std::shared_ptr<ImMessage> createImMessage(const KvProtos::ImMsg& msg);
  static std::optional<std::vector<std::shared_ptr<ImMsgAttachment>>> createImMsgAttachments(
      const std::optional<std::string>& text);
  static std::string tryRemoveVoiceMsgDust(const std::string& text);
  template <class Identifiers>
  static ImMessageList createOutgoingImMessageList(const Identifiers& ids, int32_t state);
  static std::shared_ptr<ImUserGroup> createImUserGroup(const KvProtos::ImGroupInfo& group);
  // The localized notice senders append to voice messages for clients that cannot play them.
  static const std::string& voicePlaceholder();

 private:
  bool send(const KvProtos::KvProto& proto);
  void reportMessages(const google::protobuf::RepeatedPtrField<KvProtos::ImMsg>& msgs, int kind, uint32_t id);

  void handleMyInfoAck(const KvProtos::KvProto& proto);
  void handleImLoginAck(const KvProtos::KvProto& proto);
  void handleBuddyList(const KvProtos::KvProto& proto);
  void handleImMsgSendAck(const KvProtos::KvProto& proto);
  void handleImMsgReceivedReq(const KvProtos::KvProto& proto);
  void handleImMsgPeerRead(const KvProtos::KvProto& proto);
  void handleImOfflineMsgReq(const KvProtos::KvProto& proto);
  void handleImUserInfoFromImidAck(const KvProtos::KvProto& proto);
  void handleImAddBuddyAck(const KvProtos::KvProto& proto);
  void handleImAddBuddyResponseReq(const KvProtos::KvProto& proto);
  void handleImBuddyAdded(const KvProtos::KvProto& proto);
  void handleImMsgSavedonServer(const KvProtos::KvProto& proto);
  void handleUpdateMyInfoAck(const KvProtos::KvProto& proto);
  void handleImRemoveBuddyAck(const KvProtos::KvProto& proto);
  void handleImMoveToBlackAck(const KvProtos::KvProto& proto);
  void handleImMsgReachedServer(const KvProtos::KvProto& proto);
  void handleImStateAck(const KvProtos::KvProto& proto);
  void handleFriendRemovePictureAck(const KvProtos::KvProto& proto);
  void handleImUpdateMyPortrait1x1Ack(const KvProtos::KvProto& proto);
  void handleImBuddyVerifyAck(const KvProtos::KvProto& proto);
  void handleImMyBuddyVerifyAck(const KvProtos::KvProto& proto);
  void handleImUpdateMyBuddyVerifyAck(const KvProtos::KvProto& proto);
  bool handleUpdateIgnorePushAck(const KvProtos::KvProto& proto);
  void handleGetOnlineStatusAck(const KvProtos::KvProto& proto);
  void handleKickSomeClientAck(const KvProtos::KvProto& proto);
  void handleImMsgSyncChatNotify(const KvProtos::KvProto& proto);
  void handleImMsgSyncRead(const KvProtos::KvProto& proto);
  void handleImMyTermStatusChanged(const KvProtos::KvProto& proto);
  void handleImSetGenericStoreAck(const KvProtos::KvProto& proto);

  ImWrapperDelegate* delegate_ = nullptr;
};

template <class Identifiers>
ImMessageList ImWrapper::createOutgoingImMessageList(const Identifiers& ids, int32_t state) {
  ImMessageList out;
  for (const KvProtos::ImMsgIdentifier& id : ids) {
    if (!id.has_peer_uid()) {
      logInfo("ImWrapper::createOutgoingImMessageList", "No peer_id detected in ImMsgIdentifier");
      continue;
    }
    auto message = std::make_shared<ImMessage>();
    message->setMsgId(id.msg_id());
    message->setPeerId(id.peer_uid());
    message->setMsgDirection(ImMessageDirectionOutgoing);
    if (id.has_msg_flag()) message->setMsgFlag(id.msg_flag());
    // A stand-in that names the message by its id: nothing shows it, so it announces no change of state.
    message->setMsgStateDirectly(state);
    out.push_back(std::move(message));
  }
  return out;
}
