// The message side of the group model: conversations towards the server, pages from the store, sending
// with picture upload first, send results and the failure check, receiving, unread counts.
#include <algorithm>

#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/RemoteFile.h"
#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/im/model/QunModel.h"
#include "service/link/NetworkInfo.h"
#include "service/storage/im/ImStorage.h"
#include "utils/date/AudioUtils.h"
#include "utils/files/FileUtils.h"
#include "utils/smiley/SmileyUtil.h"

namespace {

platform::NotificationCenter& center() { return platform::NotificationCenter::defaultCenter(); }

double now() { return platform::Clock::current().now(); }

// The task key of a message picture transfer: [message, attachment].
platform::Value transferKey(const std::shared_ptr<QunMessage>& message,
                            const std::shared_ptr<QunMsgAttachment>& attachment) {
  // The two positions are a contract with transferOf, which reads index 0 as the message and index
  // 1 as the attachment. The key holds strong pointers, so both objects live at least as long as
  // the key does.
  return platform::Value(
      platform::Value::Array{platform::Value(std::shared_ptr<platform::Object>(message)),
                             platform::Value(std::shared_ptr<platform::Object>(attachment))});
}

// A key whose entries are of another type gives null pointers through the casts; both callers test
// for that before they touch either object.
std::pair<std::shared_ptr<QunMessage>, std::shared_ptr<QunMsgAttachment>> transferOf(
    const platform::Value& userInfo) {
  const platform::Value& key = userInfo[kHTTPCoreKeyUserTaskKey];
  return {std::dynamic_pointer_cast<QunMessage>(key.at(0).asObject()),
          std::dynamic_pointer_cast<QunMsgAttachment>(key.at(1).asObject())};
}

// True for an empty list as well. Both callers run after a picture transfer that named an
// attachment, so they don't ask this of plain text messages.
bool allAttachmentsIn(const QunMessage& message, int32_t state) {
  const auto list = message.attachmentList();
  return std::all_of(list.begin(), list.end(), [&](const auto& a) { return a->state() == state; });
}

}  // namespace

// ---- Conversations

std::shared_ptr<QunConversation> QunModel::findConversation(const std::shared_ptr<QunInfo>& qun) const {
  // Accepting null lets callers chain findConversation(findQunInfo(id)) without testing for an
  // unknown group in between.
  if (!qun) return nullptr;
  for (const auto& c : conversationList_)
    if (c->qunInfo() && c->qunInfo()->isEqual(*qun)) return c;
  return nullptr;
}

// There is at most one conversation per group here: when one is already open it is returned as it
// is, and the delegate passed in is not used.
std::shared_ptr<QunConversation> QunModel::openQunConversation(const std::shared_ptr<QunInfo>& qun,
                                                               QunConversationDelegate* delegate) {
  if (!qun) return nullptr;
  if (auto open = findConversation(qun)) return open;
  // The model owns its conversations through conversationList_, so they refer back to it weakly; a
  // strong pointer would form a cycle and keep the model alive.
  std::weak_ptr<QunConversationHost> host = std::static_pointer_cast<QunModel>(shared_from_this());
  auto conversation = std::make_shared<QunConversation>(qun, delegate, host);
  loadMessagesForConversation(conversation);
  // The announced status is set only when the core took the request, because
  // onQunUpdateWindowStatusResult moves a conversation on to acknowledged from that status alone.
  if (qunCore_->setConversationOpen(true, qun)) {
    conversation->setStatus(QunConversation::kStatusAnnounced);
    auto weak = weakSelf();
    // The total is read when the timer fires, not when it is set. With 40 messages at opening and
    // 2 more saved within the half second, 42 is reported as read. The model is held weakly, so
    // the timer does nothing once it is gone.
    platform::DispatchQueue::main()->after(kSyncReadDelaySeconds, [weak, qun] {
      if (auto model = weak.lock())
        model->qunCore_->syncReadStatus(qun->qunId().value_or(0), qun->totalMsgCount().value_or(0));
    });
  }
  // An unset receive mode is treated like false here, so the unread messages are asked for in that
  // case too.
  if (qun->autoReceive() != true) qunCore_->queryUnreadMessages(qun);
  conversationList_.push_back(conversation);
  // The group is written and reported only when there was something to clear; opening a group with
  // no unread messages costs no store write.
  if (qun->unreadMessageCount().value_or(0) != 0) {
    qun->setUnreadMessageCount(0);
    storeAndReport({qun});
  }
  return conversation;
}

void QunModel::onQunUpdateWindowStatusResult(uint32_t qunId, int32_t result) {
  auto qun = findQunInfo(qunId);
  if (!qun) {
    logInfo("QunModel::onQunUpdateWindowStatusResult",
            "update qun window ack, but can not find according qunInfo, id=%u", qunId);
    return;
  }
  auto conversation = findConversation(qun);
  // An answer that comes after the window was closed finds no conversation and is dropped; a
  // result other than 0 leaves the status at announced.
  if (conversation && result == 0 && conversation->status() == QunConversation::kStatusAnnounced)
    conversation->setStatus(QunConversation::kStatusAcknowledged);
}

void QunModel::closeQunConversation(const std::shared_ptr<QunConversation>& conversation) {
  if (!conversation) return;
  // The conversation is looked up by group, so the listed one is closed even when the caller holds
  // another object for the same group. Closing a second time finds nothing and sends nothing to
  // the server.
  auto found = findConversation(conversation->qunInfo());
  if (!found) return;
  const auto qun = found->qunInfo();
  qunCore_->setConversationOpen(false, qun);
  qunCore_->syncReadStatus(qun->qunId().value_or(0), qun->totalMsgCount().value_or(0));
  conversationList_.erase(std::find(conversationList_.begin(), conversationList_.end(), found));
}

void QunModel::loadMessagesForConversation(const std::shared_ptr<QunConversation>& conversation) {
  if (!conversation) return;
  // Having nothing further to read is answered through the failure callback, at once and without
  // asking the store.
  if (!conversation->qunInfo() || !conversation->hasMoreMessagesInStorage()) {
    conversation->onConversationLoadMsgFailed();
    return;
  }
  // The callback holds the conversation strongly, so it stays valid until the store answers, even
  // if it was closed in the meantime. A page without messages is reported as a new-message change
  // instead of as loaded history.
  store()->loadMessagesForConversation(conversation, kPageSize, [conversation](bool ok, bool hadMessages) {
    if (!ok) return;
    if (hadMessages)
      conversation->onConversationHistoryLoaded();
    else
      conversation->onConversationNewMsgAdded();
  });
}

// ---- Sending

bool QunModel::sendMessage(const std::shared_ptr<QunMessage>& message) {
  auto weak = weakSelf();
  // The message is stored before it is sent because later steps find it by its ids:
  // storeMessageState and onQunSendMsgResult both update the stored record. The true returned
  // below says only that the store was asked; a failed send is reported by notification.
  store()->saveQunMessages({message}, [weak](ImStorage::QunMessageList stored) {
    auto model = weak.lock();
    if (!model) return;
    model->notifyNewMessagesArrived(stored);
    for (const auto& m : stored) model->resendMessage(m);
  });
  return true;
}

// Serves first sends and retries alike. Pictures not yet uploaded are handed over first, and the
// message itself then goes out from onMessageImageUploaded; with none outstanding it is sent right
// here. With three pictures of which one is uploaded, two are passed on and the message follows
// when the second of them is done.
bool QunModel::resendMessage(const std::shared_ptr<QunMessage>& message) {
  if (!message) return false;
  bool passed = false;
  for (const auto& attachment : message->attachmentList()) {
    if (attachment->state() == QunMsgAttachmentStateUploaded) continue;
    passed = true;
    if (!uploadMessageAttachement(attachment, message)) {
      notifyMessageSendFailed(message);
      return false;
    }
  }
  if (!passed && !qunCore_->sendQunMessage(message)) {
    notifyMessageSendFailed(message);
    return false;
  }
  // A retry replaces the earlier entry, so the waiting time starts again. A message handed on at
  // 100 and again at 150 is only 70 seconds old at 220, so a check at that time passes over it; it
  // expires at 270.
  auto it = std::find_if(msgsInSending_.begin(), msgsInSending_.end(),
                         [&](const auto& entry) { return entry.second->isEqual(*message); });
  if (it != msgsInSending_.end()) msgsInSending_.erase(it);
  msgsInSending_.emplace_back(now(), message);
  if (message->state() != QunMessageStateSending) storeMessageState(message, QunMessageStateSending);
  scheduleFailureCheck();
  return true;
}

// Requested after every successful hand-off, so that the newest entry also gets a check once its
// own time is up. The check goes through the whole list, not just the message that caused it.
void QunModel::scheduleFailureCheck() {
  auto weak = weakSelf();
  platform::RunLoop::main().performAfter(this,
                                         platform::Selector("checkSendMessageFail",
                                                            [weak] {
                                                              if (auto model = weak.lock())
                                                                model->checkSendMessageFail();
                                                            }),
                                         kSendTimeoutSeconds);
}

void QunModel::storeMessageState(const std::shared_ptr<QunMessage>& message, int32_t state) {
  message->setState(state);
  store()->updateQunMessage(message->msgId(), message->qunId(), state);
}

bool QunModel::uploadMessageAttachement(const std::shared_ptr<QunMsgAttachment>& attachment,
                                        const std::shared_ptr<QunMessage>& message) {
  // An upload already under way counts as success and is not started twice when the message is
  // resent.
  if (attachment->state() != QunMsgAttachmentStateToUpload) return true;
  const std::string local = localFileForUrl(kLocalDirectoryQunAttachments, attachment->remoteUrl());
  if (local.empty()) return false;
  auto file = std::make_shared<RemoteFile>();
  file->setRemoteUrl(attachment->remoteUrl());
  file->setLocalFile(local);
  if (!HTTPCore::sharedObject().uploadQunMsgImage(file, transferKey(message, attachment), true)) {
    logError("QunModel::uploadMessageAttachement", "Failed to upload message attachment %s",
             attachment->remoteUrl().value_or("").c_str());
    return false;
  }
  // Set only after the transfer was accepted: a refused picture keeps its state, and the next
  // resend tries it again.
  attachment->setState(QunMsgAttachmentStateUploading);
  return true;
}

void QunModel::onMessageImageUploaded(const platform::Value& userInfo) {
  auto [message, attachment] = transferOf(userInfo);
  if (!message || !attachment) return;
  if (userInfo.has(kHTTPCoreKeyError)) {
    // The message stays in sending and fails at the check.
    logError("QunModel::onMessageImageUploaded", "Failed to upload qun message attachment, error:%s",
             userInfo[kHTTPCoreKeyError].debugDescription().c_str());
    return;
  }
  attachment->setState(QunMsgAttachmentStateUploaded);
  store()->updateQunMsgAttachmentState(attachment, message);
  // The message goes out once, when its last picture is on the server.
  if (allAttachmentsIn(*message, QunMsgAttachmentStateUploaded)) qunCore_->sendQunMessage(message);
}

void QunModel::onQunSendMsgResult(int32_t result, uint32_t qunId, uint32_t seqId, uint32_t /*sendTime*/) {
  int32_t state = QunMessageStateFailed;  // a result the service does not document leaves the message failed
  switch (result) {
    case 0: {
      // The server's sequence number is matched against the message id, reduced to 32 bits,
      // together with the group. Only result 0 takes the entry out of the waiting list; after
      // other results it stays until checkSendMessageFail reaches it.
      auto it = std::find_if(msgsInSending_.begin(), msgsInSending_.end(), [&](const auto& entry) {
        return entry.second->qunId().value_or(0) == qunId &&
               static_cast<uint32_t>(entry.second->msgId().value_or(0)) == seqId;
      });
      if (it != msgsInSending_.end()) msgsInSending_.erase(it);
      if (auto conversation = findConversation(findQunInfo(qunId))) conversation->onConversationChanged();
      state = QunMessageStateAccepted;
      break;
    }
    case 3:
      // Marks the group in memory only; nothing in this method stores or announces the group.
      if (auto qun = findQunInfo(qunId)) qun->setIsBanned(true);
      state = QunMessageStateRefusedOther;
      break;
    case 4:
    case 5:
      state = QunMessageStateRefusedOther;
      break;
    case 6:
      state = QunMessageStateRefused;
      break;
    default:
      break;
  }
  // Written by ids, so it doesn't depend on the waiting list. A result 0 that comes after the time
  // limit finds no entry there but still marks the stored message as accepted.
  store()->updateQunMessage(seqId, qunId, state);
}

void QunModel::checkSendMessageFail() {
  const double t = now();
  // Works on a copy because reporting a failure posts a notification, and an observer that resends
  // the message changes msgsInSending_ during the loop.
  const auto snapshot = msgsInSending_;
  for (const auto& entry : snapshot) {
    // The limit itself counts as expired: an entry from 100 is kept at 219 and dropped at 220.
    if (t - entry.first < kSendTimeoutSeconds) continue;
    // Compares time and message together, so an entry added by a resend, which has a newer time,
    // is not removed in place of the old one.
    auto it = std::find(msgsInSending_.begin(), msgsInSending_.end(), entry);
    if (it != msgsInSending_.end()) msgsInSending_.erase(it);
    if (entry.second->state() == QunMessageStateSending)
      notifyMessageSendFailed(entry.second);
    else
      logInfo("QunModel::checkSendMessageFail",
              "A qun message failed notification comes after the qun message sent success");
  }
}

void QunModel::notifyMessageSendFailed(const std::shared_ptr<QunMessage>& message) {
  // The state changes before the notification goes out, so observers already see the message as
  // failed.
  storeMessageState(message, QunMessageStateFailed);
  platform::Value info;
  info.set(kQunSendMsgFailedInfoKey, platform::Value(std::shared_ptr<platform::Object>(message)));
  center().post(kQunSendMsgFailedNotification, self(), info);
}

// ---- Receiving

void QunModel::onQunMessagesReceived(const QunMessageList& messages) {
  // Done before saving, as the messages go on to the store from here and are announced only once
  // it has answered.
  attachSenderBubbles(messages);
  auto weak = weakSelf();
  store()->saveQunMessages(messages, [weak](ImStorage::QunMessageList stored) {
    if (auto model = weak.lock()) model->didSaveQunMessages(stored);
  });
}

void QunModel::didSaveQunMessages(const QunMessageList& messages) {
  const bool wifi = NetworkInfo::sharedObject().networkState() == kNetworkStateWifi;
  QunMessageList announce;
  for (const auto& message : messages) {
    const auto attachments = message->attachmentList();
    if (wifi && message->state() == QunMessageStateReceived && !attachments.empty()) {
      // Held back until its pictures are here (or their downloads ended).
      size_t queued = 0;
      // Adds one for each download that was started. If two of three start, the message waits for
      // two; if none starts, it is announced at once without its pictures.
      for (const auto& attachment : attachments) queued += downloadMessageAttachment(attachment, message);
      if (queued > 0) {
        heldMessages_.emplace_back(message, queued);
        continue;
      }
    }
    announce.push_back(message);
  }
  // Held messages are counted here as well, not when they are announced. This comes before the
  // announcement because that stores the touched groups, and the new totals are written along with
  // them.
  for (const auto& message : messages)
    if (auto qun = findQunInfo(message->qunId())) qun->setTotalMsgCount(qun->totalMsgCount().value_or(0) + 1);
  notifyNewMessagesArrived(announce);
}

bool QunModel::downloadMessageAttachment(const std::shared_ptr<QunMsgAttachment>& attachment,
                                         const std::shared_ptr<QunMessage>& message) {
  const std::string local = localFileForUrl(kLocalDirectoryQunAttachments, attachment->remoteUrl());
  auto file = std::make_shared<RemoteFile>();
  file->setRemoteUrl(attachment->remoteUrl());
  file->setLocalFile(local);
  if (!local.empty())
    platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryQunAttachments));
  if (local.empty() ||
      !HTTPCore::sharedObject().downloadQunMsgImage(file, transferKey(message, attachment), true)) {
    logError("QunModel::downloadMessageAttachment", "Failed to download messsage attachment %s",
             attachment->remoteUrl().value_or("").c_str());
    return false;
  }
  attachment->setState(QunMsgAttachmentStateDownloading);
  return true;
}

void QunModel::downloadAttachmentForMsg(const std::shared_ptr<QunMessage>& message) {
  if (!message) return;
  for (const auto& attachment : message->attachmentList()) downloadMessageAttachment(attachment, message);
}

void QunModel::onMessageImageDownloaded(const platform::Value& userInfo) {
  auto [message, attachment] = transferOf(userInfo);
  if (!message || !attachment) return;
  if (userInfo.has(kHTTPCoreKeyError)) {
    logError("QunModel::onMessageImageDownloaded", "Failed to download qun message attachment, error:%s",
             userInfo[kHTTPCoreKeyError].debugDescription().c_str());
    // Nothing is being fetched any more: the picture shows as not downloaded, so it can be asked again.
    attachment->setState(QunMsgAttachmentStateNotDownloaded);
  } else {
    attachment->setState(QunMsgAttachmentStateDownloaded);
    store()->updateQunMsgAttachmentState(attachment, message);
  }
  // Compares pointers, since the transfer key carries the very object that was put on hold. The
  // capture gives the structured binding a name of its own because older C++ standards don't let a
  // lambda capture one directly.
  auto held = std::find_if(heldMessages_.begin(), heldMessages_.end(),
                           [&message = message](const auto& entry) { return entry.first == message; });
  if (held == heldMessages_.end()) {
    // A picture fetched again for a message already shown: its conversation redraws.
    if (allAttachmentsIn(*message, QunMsgAttachmentStateDownloaded))
      if (auto conversation = findConversation(findQunInfo(message->qunId())))
        conversation->onConversationChanged();
    return;
  }
  // A held message is announced when its last download ended, whether or not the picture arrived.
  if (--held->second > 0) return;
  // The entry is removed before observers are told, as they may change the held list and make the
  // iterator invalid. The local message pointer keeps the object alive past the removal.
  heldMessages_.erase(held);
  notifyNewMessagesArrived({message});
}

// The common end of the sending and receiving paths. The loop first brings conversations, unread
// counts and last messages up to date; sound, callbacks and notifications follow, so observers see
// the state after the whole batch.
void QunModel::notifyNewMessagesArrived(const QunMessageList& messages) {
  if (messages.empty()) return;
  const uint32_t me = myUid();
  bool sound = false;
  QunInfoList touchedQuns;
  std::vector<std::pair<std::shared_ptr<QunConversation>, bool>> touchedConversations;
  for (const auto& message : messages) {
    auto qun = findQunInfo(message->qunId());
    if (!qun) {
      logError("QunModel::notifyNewMessagesArrived", "receive qun message but no qunInfo found. %s",
               message->description().c_str());
      continue;
    }
    const bool fromMe = message->senderUid().value_or(0) == me;
    // Evaluated before the unread count is raised below, so only the first unread message of a
    // group can ring. Of three messages arriving for a group with no unread ones, the first
    // qualifies and the others find counts of 1 and 2.
    const bool soundCandidate = message->state() == QunMessageStateReceived && !fromMe &&
                                qun->autoReceive() == true && qun->isOpened() != true &&
                                qun->unreadMessageCount().value_or(0) == 0;
    if (auto conversation = findConversation(qun)) {
      const bool appended = conversation->appendMessageToBottom(message);
      // Gathers one entry per conversation, so a batch causes a single callback for each. One
      // message that was really appended is enough to make it the new-message callback.
      auto it = std::find_if(touchedConversations.begin(), touchedConversations.end(),
                             [&](const auto& entry) { return entry.first == conversation; });
      if (it == touchedConversations.end())
        touchedConversations.emplace_back(conversation, appended);
      else
        it->second = it->second || appended;
    } else {
      // A message of the user's own clears the count, as from another device. Starting at 3, a
      // message from someone else gives 4, an own one 0, and the next from someone else 1.
      qun->setUnreadMessageCount(fromMe ? 0 : qun->unreadMessageCount().value_or(0) + 1);
    }
    // Only a strictly later time replaces the last message. A held message sent at 480 and
    // announced after one sent at 500 still counts as unread but leaves the last message alone.
    if (message->sendTime().value_or(0) > qun->lastMsgTimestamp().value_or(0)) {
      qun->setLastMsgTimestamp(message->sendTime());
      qun->setLastQunMessage(message);
    }
    if (std::find(touchedQuns.begin(), touchedQuns.end(), qun) == touchedQuns.end())
      touchedQuns.push_back(qun);
    sound = sound || soundCandidate;
  }
  if (sound) AudioUtils::playMessageReceivedSoundForUid(AuthModel::sharedObject().myUid());
  center().post(kIconBadgeShouldChangeNotification, self());
  // Runs over a local list of strong pointers, so a callback may close a conversation without
  // disturbing the loop.
  for (const auto& [conversation, added] : touchedConversations) {
    if (added)
      conversation->onConversationNewMsgAdded();
    else
      conversation->onConversationChanged();
  }
  // Comes after the last-message times were updated, because the recent list is ordered by newest
  // first.
  for (const auto& qun : touchedQuns) addRecent(qun, &recentQunList_, kMaxRecentQuns);
  center().post(kQunConversationChangedNotification, self());
  if (!touchedQuns.empty()) storeAndReport(touchedQuns);
}

std::string QunModel::getDisplayTextForMessage(const std::shared_ptr<QunMessage>& message,
                                               bool forRecentDisplay) const {
  if (!message) return {};
  // A picture takes precedence over any text in the message, and the flag chooses only between the
  // two picture texts; plain text reads the same in both places.
  if (!message->attachmentList().empty())
    return platform::Bundle::mainBundle().localizedStringForKey(
        forRecentDisplay ? "send_a_qun_picture_for_recent_display" : "send_a_qun_picture", "");
  return SmileyUtil::convertSmileyToDisplayMode(message->text()).value_or("");
}
