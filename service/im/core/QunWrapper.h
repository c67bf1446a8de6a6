#pragma once
// Group chats on the front-end link: group messages, receiving modes, unread messages, read state, search
// and joining out as envelopes, the group answers and notices back as group records.
#include <cstdint>
#include <memory>
#include <string>

#include "kivo_cs.pb.h"
#include "service/im/core/QunWrapperDelegate.h"
#include "service/link/BaseWrapper.h"

// The codec of group chats on the front-end link: each request becomes one envelope, and the 23 group
// answer and notice types become group records reported to the delegate. It answers two server messages
// on its own (the acknowledgement of a pushed group message before it is reported, the receipt of a batch
// of unread messages before they are reported) and asks for the group properties and receiving modes
// whenever the server announces the user's groups or a join approval. No state, retries or time-outs.
// Main thread only.
class QunWrapper : public BaseWrapper {
 public:
  explicit QunWrapper(QunWrapperDelegate* delegate = nullptr);
  explicit QunWrapper(std::shared_ptr<ProtoLink> link, QunWrapperDelegate* delegate = nullptr);
  ~QunWrapper() override;

  QunWrapperDelegate* delegate() const { return delegate_; }
  void setDelegate(QunWrapperDelegate* delegate) { delegate_ = delegate; }

  // Requests: each answers whether its envelope went to a connected link.
  bool setConversationIsOpen(uint32_t qunId, bool isOpen);
  bool setAutoReceive(bool autoReceive, uint32_t qunId);
  bool queryAutoReceiveMode();
  bool sendMessage(const std::shared_ptr<QunMessage>& message);
  bool sendMsgReceivedAck(uint32_t qunId, uint32_t sequenceId);
  bool sendAddQunAck(uint32_t qunId, uint32_t uid, bool approved);
  bool queryUnreadMsg(uint32_t qunId);
  bool queryQunProperties();
  bool sendImForumGetUnreadMsgAckRes(uint32_t qunId, uint32_t sendTime, uint32_t count);
  bool syncReadStatus(uint32_t qunId, uint32_t totalMsgCount);
  bool queryQunById(uint32_t qunNumber);
  bool joinQun(uint32_t qunId, const std::string& authMsg);

  bool handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) override;

  // One received group message as a record of group `qunId`, incoming and unread, with its attachments.
  static std::shared_ptr<QunMessage> parseQunMessage(const KvProtos::ImForumReceivedMsg& msg, uint32_t qunId);

 private:
  bool send(const KvProtos::KvProto& proto);
  void handleMsgReceived(const KvProtos::ImForumMsgReceivedReq& req);
  void handleUnreadMsgAck(const KvProtos::ImForumGetUnreadMsgAck& ack);
  void handleDisplayModeAck(const KvProtos::GetForumDisplayModeAck& ack);
  void handlePropertyAck(const KvProtos::ImGetForumPropertyAck& ack);
  void handleCardNickNotify(const KvProtos::ImForumCardNickNotify& notice);
  void handleSearchAck(const KvProtos::SearchForumByIdAck& ack);

  QunWrapperDelegate* delegate_ = nullptr;
};
