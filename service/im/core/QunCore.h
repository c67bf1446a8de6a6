#pragma once
// The group chat core between the group model and the group wrapper: group records go down as the
// wrapper's requests and every group answer passes up unchanged to the model.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "service/types/account/CoreStorage.h"
#include "service/im/core/QunWrapper.h"

// What the group core reports to the group model: every group-wrapper report under the same name. The
// model must take the id list, window results, group infos, receiving-mode changes, messages, search and
// join results; the other reports are optional and dropped when the model does not take them. Main thread.
class QunCoreDelegate : public QunWrapperDelegate {
 public:
  void onQunIdsNotify(const QunInfoList& qunInfos) override = 0;
  void onQunUpdateWindowStatusResult(uint32_t qunId, int32_t result) override = 0;
  void onQunInfo(const QunInfoList& qunInfos) override = 0;
  void onQunAutoReceiveModeChanged(const std::shared_ptr<QunInfo>& qunInfo) override = 0;
  void onQunMessagesReceived(const QunMessageList& messages) override = 0;
  void onQunSearchResult(const std::shared_ptr<QunInfo>& qunInfo) override = 0;
  void onQunJoinResult(int32_t result, uint32_t qunId) override = 0;
};

// The group facade between the group model and the group wrapper: the model's calls in group records
// become the wrapper's requests in ids, and every wrapper report passes up unchanged, at once, on the same
// thread. It keeps no group state. Main thread only.
class QunCore : private QunWrapperDelegate {
 public:
  QunCore();
  // With a link of one's own (tests).
  explicit QunCore(std::shared_ptr<ProtoLink> link);
  ~QunCore() override;
  QunCore(const QunCore&) = delete;
  QunCore& operator=(const QunCore&) = delete;

  QunCoreDelegate* delegate() const { return delegate_.load(); }
  void setDelegate(QunCoreDelegate* delegate) { delegate_.store(delegate); }

  // The signed-in user's id and name, read from the login results on each call.
  uint32_t myUid() const;
  std::optional<std::string> myName() const;

  // Requests; each answers whether its envelope went to a connected link. A group without an id is
  // group 0.
  bool setConversationOpen(bool open, const std::shared_ptr<QunInfo>& qun);
  bool setAutoReceive(bool autoReceive, const std::shared_ptr<QunInfo>& qun);
  bool sendQunMessage(const std::shared_ptr<QunMessage>& message) { return wrapper_->sendMessage(message); }
  bool queryUnreadMessages(const std::shared_ptr<QunInfo>& qun);
  bool sendAddQunAck(uint32_t qunId, uint32_t uid, bool approved) {
    return wrapper_->sendAddQunAck(qunId, uid, approved);
  }
  bool syncReadStatus(uint32_t qunId, uint32_t totalMsgCount) {
    return wrapper_->syncReadStatus(qunId, totalMsgCount);
  }
  void searchQunInfoByNumber(uint32_t qunNumber) { wrapper_->queryQunById(qunNumber); }
  void joinQun(uint32_t qunId, const std::string& authMsg) { wrapper_->joinQun(qunId, authMsg); }

  QunWrapper& wrapper() { return *wrapper_; }

 private:
  // QunWrapperDelegate: passed up unchanged (a report the model does not take ends in its empty default).
  void onQunAddNotify(uint32_t qunId, uint32_t requestorUid, bool reject) override;
  void onQunBanned(int32_t kind, uint32_t qunId, uint32_t byUser) override;
  void onQunInfo(const QunInfoList& qunInfos) override;
  void onQunUpdateWindowStatusResult(uint32_t qunId, int32_t result) override;
  void onQunAutoReceiveModeChanged(const std::shared_ptr<QunInfo>& qunInfo) override;
  void onQunAutoReceiveModeInfos(const QunAutoReceiveModeInfoList& infos) override;
  void onQunSendMsgResult(int32_t result, uint32_t qunId, uint32_t seqId, uint32_t sendTime) override;
  void onQunMessagesReceived(const QunMessageList& messages) override;
  void onQunUnreadMsgCountTotalMsgCount(uint32_t qunId, uint32_t unread, uint32_t total) override;
  void onQunKickedOutFrom(uint32_t qunId, uint32_t byUid) override;
  void onQunIdsNotify(const QunInfoList& qunInfos) override;
  void onQunAdd(uint32_t qunId, uint32_t requestorUid, const std::string& msg) override;
  void onQunJoinQunRequestProcessedFor(uint32_t requestorUid, uint32_t qunId) override;
  void onQunJoinRequestApproved(uint32_t qunId, const std::optional<std::string>& qunName) override;
  void onQunJoinRequestRejectedFor(uint32_t qunId, const std::optional<std::string>& qunName) override;
  void onQunBeingDeleted(uint32_t qunId) override;
  void onQunPropertyInfos(const QunPropertyInfoList& infos) override;
  void onQunTailNotify(const std::string& tail) override;
  void onQunMyNicks(const QunMyNickInfoList& nicks) override;
  void onQunSyncRead(const std::vector<uint32_t>& qunIds) override;
  void onQunSearchResult(const std::shared_ptr<QunInfo>& qunInfo) override;
  void onQunJoinResult(int32_t result, uint32_t qunId) override;

  std::unique_ptr<QunWrapper> wrapper_;
  std::shared_ptr<CoreStorage> storage_;
  std::atomic<QunCoreDelegate*> delegate_{nullptr};
};
