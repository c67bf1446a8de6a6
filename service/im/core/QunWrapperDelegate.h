#pragma once
// What the group wrapper reports of the group service's answers and notices (groups, properties, own nick
// names, receiving modes, messages, search and join results), with the small records they carry.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"
#include "service/types/im/QunInfo.h"
#include "service/types/im/QunMessage.h"

// The icon and public number of one group, from the group properties answer.
class QunPropertyInfo : public platform::Object {
 public:
  std::string className() const override { return "QunPropertyInfo"; }
  std::optional<uint32_t> qunId() const { return qunId_.get(); }
  void setQunId(std::optional<uint32_t> v) { qunId_.set(v); }
  std::optional<uint32_t> qunNum() const { return qunNum_.get(); }
  void setQunNum(std::optional<uint32_t> v) { qunNum_.set(v); }
  std::optional<std::string> qunIconUrl() const { return qunIconUrl_.get(); }
  void setQunIconUrl(std::optional<std::string> v) { qunIconUrl_.set(std::move(v)); }

 private:
  AtomicValue<std::optional<uint32_t>> qunId_;
  AtomicValue<std::optional<uint32_t>> qunNum_;
  AtomicValue<std::optional<std::string>> qunIconUrl_;
};

// The user's own nick name in one group.
class QunMyNickInfo : public platform::Object {
 public:
  std::string className() const override { return "QunMyNickInfo"; }
  std::optional<std::string> myQunNick() const { return myQunNick_.get(); }
  void setMyQunNick(std::optional<std::string> v) { myQunNick_.set(std::move(v)); }
  std::optional<uint32_t> qunId() const { return qunId_.get(); }
  void setQunId(std::optional<uint32_t> v) { qunId_.set(v); }

 private:
  AtomicValue<std::optional<std::string>> myQunNick_;
  AtomicValue<std::optional<uint32_t>> qunId_;
};

// Whether one group's messages are received automatically.
class QunAutoReceiveModeInfo : public platform::Object {
 public:
  std::string className() const override { return "QunAutoReceiveModeInfo"; }
  std::optional<uint32_t> qunId() const { return qunId_.get(); }
  void setQunId(std::optional<uint32_t> v) { qunId_.set(v); }
  std::optional<bool> autoReceive() const { return autoReceive_.get(); }
  void setAutoReceive(std::optional<bool> v) { autoReceive_.set(v); }

 private:
  AtomicValue<std::optional<uint32_t>> qunId_;
  AtomicValue<std::optional<bool>> autoReceive_;
};

using QunInfoList = std::vector<std::shared_ptr<QunInfo>>;
using QunMessageList = std::vector<std::shared_ptr<QunMessage>>;
using QunPropertyInfoList = std::vector<std::shared_ptr<QunPropertyInfo>>;
using QunMyNickInfoList = std::vector<std::shared_ptr<QunMyNickInfo>>;
using QunAutoReceiveModeInfoList = std::vector<std::shared_ptr<QunAutoReceiveModeInfo>>;

// What the group wrapper reports of the group answers and notices. Every operation is optional; results
// are the service's codes, 0 for success. Main thread.
class QunWrapperDelegate {
 public:
  virtual ~QunWrapperDelegate() = default;

  virtual void onQunAddNotify(uint32_t /*qunId*/, uint32_t /*requestorUid*/, bool /*reject*/) {}
  virtual void onQunBanned(int32_t /*kind*/, uint32_t /*qunId*/, uint32_t /*byUser*/) {}
  virtual void onQunInfo(const QunInfoList& /*qunInfos*/) {}
  virtual void onQunUpdateWindowStatusResult(uint32_t /*qunId*/, int32_t /*result*/) {}
  virtual void onQunAutoReceiveModeChanged(const std::shared_ptr<QunInfo>& /*qunInfo*/) {}
  virtual void onQunAutoReceiveModeInfos(const QunAutoReceiveModeInfoList& /*infos*/) {}
  virtual void onQunSendMsgResult(int32_t /*result*/, uint32_t /*qunId*/, uint32_t /*seqId*/,
                                  uint32_t /*sendTime*/) {}
  virtual void onQunMessagesReceived(const QunMessageList& /*messages*/) {}
  virtual void onQunUnreadMsgCountTotalMsgCount(uint32_t /*qunId*/, uint32_t /*unread*/, uint32_t /*total*/) {
  }
  virtual void onQunKickedOutFrom(uint32_t /*qunId*/, uint32_t /*byUid*/) {}
  virtual void onQunIdsNotify(const QunInfoList& /*qunInfos*/) {}
  virtual void onQunAdd(uint32_t /*qunId*/, uint32_t /*requestorUid*/, const std::string& /*msg*/) {}
  virtual void onQunJoinQunRequestProcessedFor(uint32_t /*requestorUid*/, uint32_t /*qunId*/) {}
  virtual void onQunJoinRequestApproved(uint32_t /*qunId*/, const std::optional<std::string>& /*qunName*/) {}
  virtual void onQunJoinRequestRejectedFor(uint32_t /*qunId*/,
                                           const std::optional<std::string>& /*qunName*/) {}
  virtual void onQunBeingDeleted(uint32_t /*qunId*/) {}
  virtual void onQunPropertyInfos(const QunPropertyInfoList& /*infos*/) {}
  virtual void onQunTailNotify(const std::string& /*tail*/) {}
  virtual void onQunMyNicks(const QunMyNickInfoList& /*nicks*/) {}
  virtual void onQunSyncRead(const std::vector<uint32_t>& /*qunIds*/) {}
  virtual void onQunSearchResult(const std::shared_ptr<QunInfo>& /*qunInfo*/) {}
  virtual void onQunJoinResult(int32_t /*result*/, uint32_t /*qunId*/) {}
};
