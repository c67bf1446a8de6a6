/*
 * Stands between the model and the QunWrapper it owns. Requests go down: a QunInfo is reduced to
 * its id, and the wrapper's answer is returned as it is. Reports come up: the wrapper calls this
 * object through its QunWrapperDelegate side, and KIVO_QUN_PASS hands the same arguments to
 * delegate_. The macro loads that pointer once, so the null test and the call use the same value
 * even if the delegate is replaced in between. Nothing is queued, so a report that comes before a
 * delegate is set is lost.
 */
#include "service/im/core/QunCore.h"

#include "platform/core/MainThread.h"
#include "service/types/account/AuthStorage.h"

namespace {
// A null qun and one without an id both become 0. The requests below pass that 0 on to the wrapper
// and do not refuse it themselves.
uint32_t idOf(const std::shared_ptr<QunInfo>& qun) { return qun ? qun->qunId().value_or(0) : 0; }
}  // namespace

// The wrapper gets a plain pointer to this object and does not keep it alive, which is why the
// destructor has to withdraw it.
QunCore::QunCore()
    : wrapper_(std::make_unique<QunWrapper>(static_cast<QunWrapperDelegate*>(this))),
      storage_(CoreStorage::shared()) {}

QunCore::QunCore(std::shared_ptr<ProtoLink> link)
    : wrapper_(std::make_unique<QunWrapper>(std::move(link), static_cast<QunWrapperDelegate*>(this))),
      storage_(CoreStorage::shared()) {}

// Runs while wrapper_ still exists, before any member is destroyed, so that the wrapper's own
// teardown cannot report to a half-destroyed object.
QunCore::~QunCore() { wrapper_->setDelegate(nullptr); }

uint32_t QunCore::myUid() const {
  platform::assertMainThread();
  auto auth = storage_->authStorage();
  // Without an auth storage the uid is 0, so callers must not take 0 for a real user.
  return auth ? auth->uid() : 0;
}

std::optional<std::string> QunCore::myName() const {
  platform::assertMainThread();
  auto auth = storage_->authStorage();
  return auth ? auth->username() : std::nullopt;
}

bool QunCore::setConversationOpen(bool open, const std::shared_ptr<QunInfo>& qun) {
  platform::assertMainThread();
  // The id comes first here, while setAutoReceive takes the flag first. Since bool and uint32_t
  // convert to each other silently, swapped arguments would compile.
  return wrapper_->setConversationIsOpen(idOf(qun), open);
}

bool QunCore::setAutoReceive(bool autoReceive, const std::shared_ptr<QunInfo>& qun) {
  platform::assertMainThread();
  return wrapper_->setAutoReceive(autoReceive, idOf(qun));
}

bool QunCore::queryUnreadMessages(const std::shared_ptr<QunInfo>& qun) {
  platform::assertMainThread();
  return wrapper_->queryUnreadMsg(idOf(qun));
}

// Each report goes to the model as it is; without a model it is dropped.
#define KIVO_QUN_PASS(call)                  \
  do {                                       \
    if (auto* d = delegate_.load()) d->call; \
  } while (0)

void QunCore::onQunAddNotify(uint32_t qunId, uint32_t requestorUid, bool reject) {
  platform::assertMainThread();
  KIVO_QUN_PASS(onQunAddNotify(qunId, requestorUid, reject));
}
void QunCore::onQunBanned(int32_t kind, uint32_t qunId, uint32_t byUser) {
  platform::assertMainThread();
  KIVO_QUN_PASS(onQunBanned(kind, qunId, byUser));
}
void QunCore::onQunInfo(const QunInfoList& qunInfos) { KIVO_QUN_PASS(onQunInfo(qunInfos)); }
void QunCore::onQunUpdateWindowStatusResult(uint32_t qunId, int32_t result) {
  platform::assertMainThread();
  KIVO_QUN_PASS(onQunUpdateWindowStatusResult(qunId, result));
}
void QunCore::onQunAutoReceiveModeChanged(const std::shared_ptr<QunInfo>& qunInfo) {
  platform::assertMainThread();
  KIVO_QUN_PASS(onQunAutoReceiveModeChanged(qunInfo));
}
void QunCore::onQunAutoReceiveModeInfos(const QunAutoReceiveModeInfoList& infos) {
  platform::assertMainThread();
  KIVO_QUN_PASS(onQunAutoReceiveModeInfos(infos));
}
// The result leads and three uint32_t values follow, so only their order tells id, sequence number
// and time apart.
void QunCore::onQunSendMsgResult(int32_t result, uint32_t qunId, uint32_t seqId, uint32_t sendTime) {
  platform::assertMainThread();
  KIVO_QUN_PASS(onQunSendMsgResult(result, qunId, seqId, sendTime));
}
void QunCore::onQunMessagesReceived(const QunMessageList& messages) {
  platform::assertMainThread();
  KIVO_QUN_PASS(onQunMessagesReceived(messages));
}
void QunCore::onQunUnreadMsgCountTotalMsgCount(uint32_t qunId, uint32_t unread, uint32_t total) {
  platform::assertMainThread();
  KIVO_QUN_PASS(onQunUnreadMsgCountTotalMsgCount(qunId, unread, total));
}
void QunCore::onQunKickedOutFrom(uint32_t qunId, uint32_t byUid) {
  platform::assertMainThread();
  KIVO_QUN_PASS(onQunKickedOutFrom(qunId, byUid));
}
void QunCore::onQunIdsNotify(const QunInfoList& qunInfos) { KIVO_QUN_PASS(onQunIdsNotify(qunInfos)); }
void QunCore::onQunAdd(uint32_t qunId, uint32_t requestorUid, const std::string& msg) {
  platform::assertMainThread();
  KIVO_QUN_PASS(onQunAdd(qunId, requestorUid, msg));
}
// The requestor comes before the qun here, the reverse of onQunAdd; both are uint32_t, so the
// compiler would not notice a swap.
void QunCore::onQunJoinQunRequestProcessedFor(uint32_t requestorUid, uint32_t qunId) {
  platform::assertMainThread();
  KIVO_QUN_PASS(onQunJoinQunRequestProcessedFor(requestorUid, qunId));
}
// A missing name is passed on as nullopt and not replaced by an empty string, so the model has to
// handle it.
void QunCore::onQunJoinRequestApproved(uint32_t qunId, const std::optional<std::string>& qunName) {
  platform::assertMainThread();
  KIVO_QUN_PASS(onQunJoinRequestApproved(qunId, qunName));
}
void QunCore::onQunJoinRequestRejectedFor(uint32_t qunId, const std::optional<std::string>& qunName) {
  platform::assertMainThread();
  KIVO_QUN_PASS(onQunJoinRequestRejectedFor(qunId, qunName));
}
void QunCore::onQunBeingDeleted(uint32_t qunId) { KIVO_QUN_PASS(onQunBeingDeleted(qunId)); }
void QunCore::onQunPropertyInfos(const QunPropertyInfoList& infos) {
  platform::assertMainThread();
  KIVO_QUN_PASS(onQunPropertyInfos(infos));
}
void QunCore::onQunTailNotify(const std::string& tail) { KIVO_QUN_PASS(onQunTailNotify(tail)); }
void QunCore::onQunMyNicks(const QunMyNickInfoList& nicks) { KIVO_QUN_PASS(onQunMyNicks(nicks)); }
void QunCore::onQunSyncRead(const std::vector<uint32_t>& qunIds) { KIVO_QUN_PASS(onQunSyncRead(qunIds)); }
void QunCore::onQunSearchResult(const std::shared_ptr<QunInfo>& qunInfo) {
  platform::assertMainThread();
  KIVO_QUN_PASS(onQunSearchResult(qunInfo));
}
// The result comes first here, but second in onQunUpdateWindowStatusResult.
void QunCore::onQunJoinResult(int32_t result, uint32_t qunId) {
  platform::assertMainThread();
  KIVO_QUN_PASS(onQunJoinResult(result, qunId));
}

#undef KIVO_QUN_PASS
