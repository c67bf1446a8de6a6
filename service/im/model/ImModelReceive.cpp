// Receiving in the IM model: arrivals from the network, the offline queue and the own other clients,
// storing and merging into open conversations, unread counts, last messages and recent contacts, opening,
// paging and closing conversations, removing messages and downloading received attachments.
#include <algorithm>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/http/HTTPCore.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/types/im/ImMsgAttachment.h"
#include "service/types/im/ImNotifications.h"
#include "service/storage/im/ImStorage.h"
#include "utils/files/FileUtils.h"

namespace {

// Each element is upcast to platform::Object because notification dictionaries carry platform
// values. Receivers cast the entries back to their own type.
platform::Value objectList(const auto& list) {
  platform::Value::Array array;
  for (const auto& o : list) array.emplace_back(std::static_pointer_cast<platform::Object>(o));
  return platform::Value(std::move(array));
}

// Gives no value for a null user, for one without base info and for one without a uid. Callers
// treat all three alike, as a user who cannot be looked up.
std::optional<uint32_t> uidOf(const std::shared_ptr<ImUserInfo>& user) {
  if (!user || !user->baseInfo()) return std::nullopt;
  return user->baseInfo()->uid();
}

// Compares with isEqual and not by pointer, so a second object for the same message counts as
// held. Null entries in the list are skipped.
bool holdsEqual(const ImMessageList& list, const ImMessage& message) {
  return std::any_of(list.begin(), list.end(), [&](const auto& m) { return m && m->isEqual(message); });
}

// The next place after every stored row for a message taken in now (see ImMessage::takenOrder).
int64_t nextTakenOrder() {
  // One counter for the whole process, counting up from kTakenSinceRead. It has no lock:
  // storeAndShow is the caller, and the methods that lead there assert the main thread.
  static int64_t next = ImMessage::kTakenSinceRead;
  return next++;
}

// A missing message or a missing receive time gives 0, the value that keeps a user out of
// recentContacts.
int64_t wholeSeconds(const std::shared_ptr<ImMessage>& message) {
  if (!message || !message->recvTime()) return 0;
  return message->recvTime()->floorSeconds();
}

}  // namespace

// ---- Arrival

void ImModel::onImMessagesArrived(const ImMessageList& messages) {
  platform::assertMainThread();
  // The whole list is acknowledged before handleArrivedMessages drops repeats. A message delivered
  // twice is therefore acknowledged twice but stored once, as long as the incoming cache still
  // holds it.
  imCore_->markImMessagesReceived(messages);
  handleArrivedMessages(messages);
}

void ImModel::onImOfflineMessagesArrived(const ImMessageList& messages, uint32_t requestId) {
  platform::assertMainThread();
  // Offline messages are acknowledged as one batch through the request id, not one by one as live
  // arrivals are.
  imCore_->markImOfflineMessagesReceived(requestId);
  handleArrivedMessages(messages);
}

// Takes in one batch. The loop filters repeats, fills in sender data and starts downloads, while
// uids to ask about are only collected. The user queries and the save follow once for the whole
// batch.
void ImModel::handleArrivedMessages(const ImMessageList& messages) {
  auto users = userInfoModel();
  ImMessageList toStore;
  std::vector<uint32_t> bubbleUids;
  std::vector<uint32_t> unknownSenders;
  for (const auto& message : messages) {
    // An accepted message enters the cache before the next one is looked at, so a repeat inside
    // the same batch is caught as well. A message without a peer is dropped below and never enters
    // the cache.
    if (!message || holdsEqual(incomingMessageCache_, *message)) continue;
    const auto peer = message->peerId();
    if (!peer) continue;
    auto sender = users ? users->retrieveUserInfo(peer) : nullptr;
    if (!sender && users) {
      // A sender the cache does not know yet still gets his message: a placeholder now, his information
      // asked for below.
      users->loadCachedUserInfo({*peer});
      // Looked up again because loadCachedUserInfo may have created the entry. It can still be
      // null, which the next check allows for: the message is then stored without bubble data.
      sender = users->retrieveUserInfo(peer);
      if (std::find(unknownSenders.begin(), unknownSenders.end(), *peer) == unknownSenders.end())
        unknownSenders.push_back(*peer);
    }
    if (sender) {
      message->setBubbleData(sender->bubbleData());
      // The flag is optional, so both "unknown" and "false" lead to a query. Three messages from
      // one such peer add his uid once.
      if (sender->bubbleDataRefreshed() != true &&
          std::find(bubbleUids.begin(), bubbleUids.end(), *peer) == bubbleUids.end())
        bubbleUids.push_back(*peer);
    }
    incomingMessageCache_.push_back(message);
    // The oldest entry leaves first, which bounds both the memory and the linear search above. A
    // repeat of a message that has already been pushed out is taken in as new.
    if (incomingMessageCache_.size() > kIncomingMessageCacheSize)
      incomingMessageCache_.erase(incomingMessageCache_.begin());
    toStore.push_back(message);
    // Runs before saveImMessages below, so the attachments already have their download state and,
    // where one could be made, their local file name when the message is handed to the store.
    for (const auto& attachment : message->attachmentList()) {
      if (!attachment) continue;
      downloadMessageAttachment(attachment);
    }
    if (auto known = locateUser(peer)) {
      auto base = known->baseInfo();
      auto status = base ? base->status() : nullptr;
      // A message from a peer in state 1 or 2 puts him back to 0 and tells the user cache. Other
      // states stay as they are.
      if (status && (status->state() == 1 || status->state() == 2)) {
        status->setState(0);
        if (users) users->changeUserImHideStatus(base);
      }
    }
  }
  // Asked after the loop so that a batch costs at most one query of each kind, with each uid in it
  // once.
  if (users && !unknownSenders.empty()) users->queryUserInfo(unknownSenders);
  if (users && !bubbleUids.empty()) users->queryUserImGenericStore(bubbleUids);
  saveImMessages(toStore);
}

// Takes in messages the user sent to peerId from another client. Peer, direction and state are set
// here before the save, because storeAndShow finds the conversation through the peer id.
void ImModel::onImMessageSyncChat(uint32_t peerId, const ImMessageList& messages) {
  platform::assertMainThread();
  for (const auto& message : messages) {
    if (!message) continue;
    message->setPeerId(peerId);
    message->setMsgDirection(ImMessageDirectionOutgoing);
    // The server relayed it, so it has reached the server: stored as "sending" it would be failed by the
    // next login success, which fails every stored message still in sending.
    message->setMsgStateDirectly(ImMessageStateOnServer);
    // Its id is a stamp of the user's other client: none of this client's stamps takes it again.
    if (auto id = message->msgId()) noteStampedMessageId(*id);
    for (const auto& attachment : message->attachmentList())
      if (attachment) downloadMessageAttachment(attachment);
    // Writing to the peer from the other client implies that what came earlier was read there.
    // This runs before the batch is saved: the read query is limited to the unread count, and the
    // new rows could otherwise take up places in it.
    if (auto id = message->msgId()) onImMessageSyncRead(peerId, *id);
  }
  saveImMessages(messages);
}

void ImModel::onImMessageSyncRead(uint32_t peerId, uint32_t msgId) {
  platform::assertMainThread();
  auto user = locateUser(peerId);
  auto store = ImStorage::sharedObject();
  if (!user || !store) return;
  // The unread count serves as the number of rows to load. With 3 unread messages of ids 10, 11
  // and 12 and msgId 11, the first two become read and 12 stays. A message without an id counts as
  // 0 and is marked too.
  const uint32_t unread = user->unreadMessageCount().value_or(0);
  // The store answers later, when this model may be gone. Callbacks hold their own copy of this
  // shared flag and test it before doing anything, above all before using the model.
  auto alive = alive_;
  store->queryImMessages(user, nullptr, unread, [alive, msgId](ImMessageList loaded) {
    if (!*alive) return;
    bool changed = false;
    for (const auto& message : loaded) {
      if (!message || message->msgId().value_or(0) > msgId) continue;
      message->setMsgState(ImMessageStateRead);
      changed = true;
    }
    if (changed) platform::NotificationCenter::defaultCenter().post(kImMsgSyncReadNotification);
  });
}

// ---- Storing and showing

void ImModel::saveImMessages(const ImMessageList& messages) {
  platform::assertMainThread();
  // storeAndShow takes the last element of the list, so an empty list must not get there.
  if (messages.empty()) return;
  // The save is handed over before storeAndShow asks for unread counts and last messages, which
  // are meant to take the new rows into account.
  if (auto store = ImStorage::sharedObject()) store->saveImMessages(messages);
  storeAndShow(messages);
}

// For messages whose text changed. It differs from saveImMessages only in the store call; a
// message that already has its taken order keeps it, so it does not move to the end.
void ImModel::updateImMessagesText(const ImMessageList& messages) {
  platform::assertMainThread();
  if (messages.empty()) return;
  if (auto store = ImStorage::sharedObject()) store->updateImMessagesText(messages);
  storeAndShow(messages);
}

// Merges the batch into the open conversations at once and asks the store for the numbers that
// depend on it. The list must not be empty.
void ImModel::storeAndShow(const ImMessageList& messages) {
  // The conversations show the messages in the order they are taken in here, which the store's rows keep.
  for (const auto& message : messages)
    if (message && !message->takenOrder()) message->setTakenOrder(nextTakenOrder());
  std::vector<uint32_t> peers;
  std::vector<std::pair<std::shared_ptr<ImConversation>, ImMessageList>> added;
  for (const auto& message : messages) {
    const auto peer = message->peerId();
    // Peers are collected whether or not a conversation is open, since counts and last messages
    // matter for closed ones too. Messages from A, B and A give the list A, B.
    if (peer && std::find(peers.begin(), peers.end(), *peer) == peers.end()) peers.push_back(*peer);
    auto conversation = locateConversation(locateUser(peer));
    // Skips messages with no open conversation and those mergeMessage did not take, so the
    // notification below names only what is new on screen.
    if (!conversation || !conversation->mergeMessage(message)) continue;
    auto it =
        std::find_if(added.begin(), added.end(), [&](const auto& e) { return e.first == conversation; });
    // Messages are grouped by conversation, so each open one gets a single notification with its
    // messages in their order of arrival.
    if (it == added.end()) {
      added.push_back({conversation, {message}});
    } else {
      it->second.push_back(message);
    }
  }
  if (auto store = ImStorage::sharedObject()) {
    auto alive = alive_;
    // One notice per batch, for its last message. It is given in the callback after the counts are
    // applied, so whoever reacts to it finds the new unread numbers.
    auto last = messages.back();
    store->queryUnreadImMessageCount(peers, [this, alive, last](ImUserInfoList records) {
      if (!*alive) return;
      didReadUnreadImMessageCount(records);
      notifyNewMessageReceived(last);
    });
    store->queryLastMessage(peers, [this, alive](ImUserInfoList records) {
      if (*alive) didReadLastMessage(records);
    });
  }
  for (const auto& [conversation, list] : added) {
    post(kImConversationNewMsgNotification,
         platform::Value::Dictionary{
             {kImModelKeyConversation, std::static_pointer_cast<platform::Object>(conversation)},
             {kImModelKeyMsgs, objectList(list)}});
  }
  // Posted without waiting for the store. didReadUnreadImMessageCount posts it again if the counts
  // then turn out to have changed.
  post(kIconBadgeShouldChangeNotification);
}

// ---- Unread counts, last messages, recent contacts

void ImModel::didReadUnreadImMessageCount(const ImUserInfoList& records) {
  platform::assertMainThread();
  ImUserInfoList changed;
  for (const auto& record : records) {
    // The records only carry values from the store. The live user is found by uid and updated, and
    // records for users who cannot be located are skipped.
    auto user = locateUser(uidOf(record));
    if (!user || !record->unreadMessageCount()) continue;
    // An unknown count equals 0 here: going from unknown to 0 is no change and posts nothing,
    // while going from unknown to 2 is one.
    if (user->unreadMessageCount().value_or(0) != *record->unreadMessageCount()) {
      user->setUnreadMessageCount(record->unreadMessageCount());
      changed.push_back(user);
    }
  }
  if (changed.empty()) return;
  post(kImUserInfoChangeNotification,
       platform::Value::Dictionary{{kImModelKeyUserList, objectList(changed)}});
  post(kIconBadgeShouldChangeNotification);
}

// Adds up the counts of the users in the buddy groups; a missing count adds 0, and without groups
// the total is 0.
uint32_t ImModel::unreadMsgCount() const {
  platform::assertMainThread();
  uint32_t total = 0;
  if (buddyGroups_)
    for (const auto& group : *buddyGroups_)
      for (const auto& user : group->userList()) total += user->unreadMessageCount().value_or(0);
  return total;
}

// Brings each user's last message and timestamp in line with the store. The timestamp is what
// recentContacts filters and sorts by, so changing the rules here changes that list.
void ImModel::didReadLastMessage(const ImUserInfoList& records) {
  platform::assertMainThread();
  ImUserInfoList changed;
  std::vector<std::shared_ptr<UserInfo>> toSave;
  for (const auto& record : records) {
    auto user = locateUser(uidOf(record));
    if (!user) continue;
    auto base = user->baseInfo();
    const auto current = user->lastMessage();
    const auto last = record->lastMessage();
    if (current) {
      if (last && current->isEqual(*last)) continue;
      user->setLastMessage(last);
      const int64_t seconds = wholeSeconds(last);
      // No message left (all removed): the user leaves the recent contacts.
      if (base &&
          (seconds > base->timestamp().value_or(0) || (!last && base->timestamp().value_or(0) != 0))) {
        // With a timestamp of 500, a last message at 700 moves it to 700. One at 300, left after a
        // newer message was removed, keeps 500, so the user holds his place. No message at all
        // sets it to 0.
        base->setTimestamp(seconds);
        toSave.push_back(base);
      }
      changed.push_back(user);
    } else {
      // No last message was known, so the record is taken without comparison and its time replaces
      // the timestamp, even by 0 when the record has no message either.
      user->setLastMessage(last);
      changed.push_back(user);
      if (base) {
        base->setTimestamp(wholeSeconds(last));
        toSave.push_back(base);
      }
    }
  }
  // The users with a new timestamp are saved in one call, before the notifications go out.
  if (!toSave.empty())
    if (auto store = ImStorage::sharedObject()) store->saveUserInfos(toSave);
  if (changed.empty()) return;
  post(kImUserInfoChangeNotification,
       platform::Value::Dictionary{{kImModelKeyUserList, objectList(changed)}});
  post(kRecentContactsChangeNotification);
}

ImModel::ImUserInfoList ImModel::recentContacts() const {
  platform::assertMainThread();
  ImUserInfoList recent;
  if (!buddyGroups_) return recent;
  for (const auto& group : *buddyGroups_)
    for (const auto& user : group->userList())
      if (user->baseInfo() && user->baseInfo()->timestamp().value_or(0) > 0) recent.push_back(user);
  // Ascending, so the latest contact comes last: timestamps 30, 0 and 10 give 10, 30. The sort is
  // stable, which keeps users with equal timestamps in group order.
  std::stable_sort(recent.begin(), recent.end(), [](const auto& a, const auto& b) {
    return a->baseInfo()->timestamp().value_or(0) < b->baseInfo()->timestamp().value_or(0);
  });
  return recent;
}

void ImModel::delRecent(const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  if (!user || !user->baseInfo() || !user->baseInfo()->timestamp()) return;
  // Only the timestamp goes to 0, which hides the user from recentContacts; his messages are not
  // removed. A newer last message lists him again through didReadLastMessage.
  user->baseInfo()->setTimestamp(0);
  if (auto store = ImStorage::sharedObject()) store->saveUserInfos({user->baseInfo()});
  makeAllUnreadMessagesRead(user);
}

// The count in memory drops to 0 immediately, while the stored messages follow when the store has
// answered.
void ImModel::makeAllUnreadMessagesRead(const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  if (!user) return;
  if (auto store = ImStorage::sharedObject()) {
    auto alive = alive_;
    store->queryAllUnreadImMessageForUser(
        user, [this, alive, user](ImMessageList plain, ImMessageList voice) {
          if (!*alive) return;
          auto store = ImStorage::sharedObject();
          if (!plain.empty()) {
            // Only the plain messages are reported as read through imCore_. Voice messages get a
            // state of their own in the store, which keeps them apart as not yet played.
            imCore_->markImMessagesRead(plain);
            if (store) store->updateMessage(plain, ImMessageStateRead, user);
          }
          if (!voice.empty() && store) store->updateMessage(voice, ImMessageStateReadVoiceUnplayed, user);
        });
  }
  if (user->unreadMessageCount().value_or(0) > 0) {
    user->setUnreadMessageCount(0u);
    post(kIconBadgeShouldChangeNotification);
  }
}

// Writes each later state change to the store. A change away from unread also reports the message
// as read and counts the peer's unread messages again.
void ImModel::onImMessageStateChanged(const platform::Notification& notification) {
  // A message read from the store gets its first state on the store's queue: that post has no old state
  // and is ignored here, on whatever thread it comes.
  auto message = std::dynamic_pointer_cast<ImMessage>(notification.sender);
  const auto& old = notification.userInfo[kOldStateKey];
  if (!message || old.isNoneOrNull()) return;
  platform::assertMainThread();
  // The new state goes to the store before the unread count is asked for below, so that the count
  // can reflect it.
  if (auto store = ImStorage::sharedObject()) store->updateImMessageState(message);
  if (old.asInt() != ImMessageStateUnread) return;
  imCore_->markImMessagesRead({message});
  if (auto user = locateUser(message->peerId())) {
    if (auto store = ImStorage::sharedObject()) {
      auto alive = alive_;
      store->queryUnreadImMessageCount({*message->peerId()}, [this, alive](ImUserInfoList records) {
        if (*alive) didReadUnreadImMessageCount(records);
      });
    }
  }
}

// ---- Conversations

std::shared_ptr<ImConversation> ImModel::openConversation(const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  if (!uidOf(user)) return nullptr;
  auto conversation = locateConversation(user);
  if (!conversation) {
    conversation = std::make_shared<ImConversation>(user);
    // Must be in the list before the page arrives, because didReadImMessages looks the
    // conversation up by user and drops the page if it finds none.
    conversationList_.push_back(conversation);
    makeAllUnreadMessagesRead(user);
    queryMoreMessagesForConversation(conversation);
  }
  auto alive = alive_;
  // The last message is read when the delay has passed, not now, so one that arrives in between is
  // covered by the read report.
  platform::dispatchAfterMain(kSyncReadDelaySeconds, [this, alive, user] {
    if (*alive) imCore_->sendImMsgSyncRead(user->lastMessage());
  });
  return conversation;
}

// Like the other overload, but the result goes to the completion and no notification is posted for
// the page. For a user without a uid or with an open conversation the completion runs before this
// returns.
void ImModel::openConversation(const std::shared_ptr<ImUserInfo>& user, ConversationBlock completion) {
  platform::assertMainThread();
  if (!uidOf(user)) {
    if (completion) completion(nullptr);
    return;
  }
  auto conversation = locateConversation(user);
  if (conversation) {
    if (completion) completion(conversation);
  } else {
    conversation = std::make_shared<ImConversation>(user);
    conversationList_.push_back(conversation);
    makeAllUnreadMessagesRead(user);
    queryMoreMessagesForConversation(conversation, [conversation, completion](const ImMessageList& page) {
      // A short page means the store has no more. With a page size of, say, 20, 19 rows clear the
      // flag and 20 set it, even if those were the last; the next query then comes back empty and
      // clears it.
      if (page.size() < kConversationPageSize) {
        conversation->setHasMoreMessagesInStorage(false);
        conversation->mergeMessageList(page);
      } else {
        conversation->setHasMoreMessagesInStorage(true);
        conversation->mergeMessageList(ImMessageList(page.begin(), page.begin() + kConversationPageSize));
      }
      if (completion) completion(conversation);
    });
  }
  auto alive = alive_;
  platform::dispatchAfterMain(kSyncReadDelaySeconds, [this, alive, user] {
    if (*alive) imCore_->sendImMsgSyncRead(user->lastMessage());
  });
}

void ImModel::closeConversation(const std::shared_ptr<ImConversation>& conversation) {
  platform::assertMainThread();
  if (!conversation) return;
  // Reports how far the user has read before the conversation is dropped. Pages still on their way
  // for it are ignored by didReadImMessages.
  imCore_->sendImMsgSyncRead(conversation->peerInfo() ? conversation->peerInfo()->lastMessage() : nullptr);
  conversationList_.erase(std::remove(conversationList_.begin(), conversationList_.end(), conversation),
                          conversationList_.end());
}

void ImModel::queryMoreMessagesForConversation(const std::shared_ptr<ImConversation>& conversation) {
  platform::assertMainThread();
  if (!conversation || !uidOf(conversation->peerInfo()) || !conversation->hasMoreMessagesInStorage()) return;
  auto store = ImStorage::sharedObject();
  if (!store) return;
  const auto& list = conversation->messageList();
  // The front of the list is its oldest message, and the next page continues from there. An empty
  // list passes null, which asks for the first page.
  auto oldest = list.empty() ? nullptr : list.front();
  auto user = conversation->peerInfo();
  auto alive = alive_;
  store->queryImMessages(user, oldest, kConversationPageSize, [this, alive, user](ImMessageList page) {
    if (*alive) didReadImMessages(page, user);
  });
}

void ImModel::didReadImMessages(const ImMessageList& messages, const std::shared_ptr<ImUserInfo>& user) {
  auto conversation = locateConversation(user);
  if (!conversation) return;  // closed meanwhile
  // Must be read before the merge, which fills the list. It tells listeners whether this is a
  // further page or the first one.
  const bool loadMore = !conversation->messageList().empty();
  ImMessageList page = messages;
  if (page.size() < kConversationPageSize) {
    conversation->setHasMoreMessagesInStorage(false);
  } else {
    conversation->setHasMoreMessagesInStorage(true);
    page.resize(kConversationPageSize);
  }
  const auto added = conversation->mergeMessageList(page);
  // The flag for further pages is already updated here. A page that adds nothing, for instance the
  // same one asked for twice, posts no notification.
  if (added.empty()) return;
  post(kImConversationNewMsgNotification,
       platform::Value::Dictionary{
           {kImModelKeyConversation, std::static_pointer_cast<platform::Object>(conversation)},
           {kImModelKeyLoadMore, loadMore},
           {kImModelKeyMsgs, objectList(added)}});
}

// Hands the page to the completion unmerged; merging it and updating the flag for further pages
// are left to the caller.
void ImModel::queryMoreMessagesForConversation(const std::shared_ptr<ImConversation>& conversation,
                                               MessagesBlock completion) {
  platform::assertMainThread();
  if (!conversation) return;
  auto store = ImStorage::sharedObject();
  if (!conversation->hasMoreMessagesInStorage() || !uidOf(conversation->peerInfo()) || !store) {
    // Nothing can be loaded, so the completion gets the messages already in the conversation,
    // before this method returns.
    if (completion) completion(conversation->messageList());
    return;
  }
  const auto& list = conversation->messageList();
  auto oldest = list.empty() ? nullptr : list.front();
  auto alive = alive_;
  store->queryImMessages(conversation->peerInfo(), oldest, kConversationPageSize,
                         [alive, completion](ImMessageList page) {
                           // If the model is gone by now, the completion is not called.
                           if (*alive && completion) completion(page);
                         });
}

// Matches by isEqual, so any object for the same user finds the conversation, not just the one it
// was opened with.
std::shared_ptr<ImConversation> ImModel::locateConversation(const std::shared_ptr<ImUserInfo>& user) const {
  platform::assertMainThread();
  if (!user) return nullptr;
  for (const auto& conversation : conversationList_)
    if (conversation->peerInfo() && conversation->peerInfo()->isEqual(*user)) return conversation;
  return nullptr;
}

// Returns the conversation's own object for an equal message, which need not be the one passed in.
std::shared_ptr<ImMessage> ImModel::locateMessage(const std::shared_ptr<ImMessage>& message,
                                                  const std::shared_ptr<ImConversation>& conversation) const {
  platform::assertMainThread();
  if (!message || !conversation) return nullptr;
  for (const auto& m : conversation->messageList())
    if (m->isEqual(*message)) return m;
  return nullptr;
}

void ImModel::removeMessage(const std::shared_ptr<ImMessage>& message) {
  platform::assertMainThread();
  if (!message) return;
  // Removed before its second came, it never leaves.
  forgetWaitingMessages([&](const ImMessage& waiting) { return waiting.isEqual(*message); });
  auto store = ImStorage::sharedObject();
  if (!store) return;
  store->removeImMessage(message);
  if (auto peer = message->peerId()) {
    auto alive = alive_;
    // Asked after the removal, so that the user falls back to the message before it or, if none is
    // left, drops out of the recent contacts.
    store->queryLastMessage({*peer}, [this, alive](ImUserInfoList records) {
      if (*alive) didReadLastMessage(records);
    });
  }
}

void ImModel::removeAllMessageForUser(const std::shared_ptr<ImUserInfo>& user) {
  platform::assertMainThread();
  const auto uid = uidOf(user);
  // Done before the store is checked, so waiting messages are dropped even without one. The uid is
  // known here, so a waiting message without a peer id does not match.
  if (uid) forgetWaitingMessages([&](const ImMessage& waiting) { return waiting.peerId() == uid; });
  auto store = ImStorage::sharedObject();
  if (!uid || !store) return;
  store->removeAllImMessagesForUser(user);
  // The stored rows are being removed, so scrolling back in an open conversation must not ask for
  // older pages.
  if (auto conversation = locateConversation(user)) conversation->setHasMoreMessagesInStorage(false);
  auto alive = alive_;
  store->queryLastMessage({*uid}, [this, alive](ImUserInfoList records) {
    if (*alive) didReadLastMessage(records);
  });
}

// ---- Attachments of received messages

bool ImModel::downloadMessageAttachment(const std::shared_ptr<ImMsgAttachment>& attachment) {
  platform::assertMainThread();
  if (!attachment) return false;
  attachment->setState(ImMsgAttachmentStateDownloading);
  auto message = attachment->message();
  // The pending list keeps the message alive during the transfer; the attachment alone does not,
  // as the completion handler shows. It is let go in onImMsgAttachmentStateChanged.
  if (message && !holdsEqual(pendingMessageList_, *message)) pendingMessageList_.push_back(message);
  auto file = attachment->attachment();
  const std::string remote = file ? file->remoteUrl().value_or("") : "";
  // A local name set earlier is kept, so a repeated download goes to the same path.
  if (file && !file->localFile()) {
    // The name comes from the peer's address and must stay inside the attachments folder.
    std::string local = FileUtils::getLocalFileName(kLocalDirectoryAttachments, remote);
    if (!local.empty()) file->setLocalFile(std::move(local));
  }
  if (!file || !file->localFile()) {
    // No safe local name for that address: nothing is downloaded, and the attachment says so.
    logError("ImModel::downloadMessageAttachment", "Failed to download messsage attachment %s",
             remote.c_str());
    attachment->setState(ImMsgAttachmentStateDownloadFailed);
    return false;
  }
  if (!httpCore_ || !httpCore_->downloadImMsgAttachment(attachment, platform::Value(), true)) {
    logError("ImModel::downloadMessageAttachment", "Failed to download messsage attachment %s",
             remote.c_str());
    return false;
  }
  logInfo("ImModel::downloadMessageAttachment", "Start downloading message attachment %s", remote.c_str());
  return true;
}

// Sets the final state of the attachment from the HTTP result. An error in the notification
// decides for failure, and its absence means the file has arrived.
void ImModel::onDownloadImMsgAttachmentCompleted(const platform::Notification& notification) {
  platform::assertMainThread();
  auto attachment = std::dynamic_pointer_cast<ImMsgAttachment>(
      notification.userInfo[kHTTPCoreKeyImMsgAttachment].asObject());
  if (!attachment) return;
  auto file = attachment->attachment();
  const std::string remote = file ? file->remoteUrl().value_or("") : "";
  const std::string local = file ? file->localFile().value_or("") : "";
  if (const auto error = HTTPCoreError::fromUserInfo(notification.userInfo)) {
    logError("ImModel::onDownloadImMsgAttachmentCompleted",
             "Failed to download message attachment:%s to %s, error:%s", remote.c_str(), local.c_str(),
             error->description.c_str());
    attachment->setState(ImMsgAttachmentStateDownloadFailed);
    return;
  }
  logInfo("ImModel::onDownloadImMsgAttachmentCompleted", "Message attachment %s has been downloaded to %s",
          remote.c_str(), local.c_str());
  // Set before the notification below, so a listener that redraws the conversation already sees
  // the attachment as downloaded.
  attachment->setState(ImMsgAttachmentStateDownloaded);
  auto message = attachment->message();
  if (!message) {
    logInfo("ImModel::onDownloadImMsgAttachmentCompleted",
            "Message attachement downloaded, but it's attached message has already been dealloc");
    return;
  }
  // Only an open conversation is told. For a closed one the changed state on the attachment is all
  // that happens here.
  if (auto conversation = locateConversation(locateUser(message->peerId())))
    post(kImConversationAttDownloadedNotification,
         platform::Value::Dictionary{
             {kImModelKeyConversation, std::static_pointer_cast<platform::Object>(conversation)}});
}

// Stores each later state change and then decides whether the message can leave the pending list.
// If the store reports failure, the message stays there.
void ImModel::onImMsgAttachmentStateChanged(const platform::Notification& notification) {
  // As for messages: the first state of an attachment read from the store comes from the store's queue.
  auto attachment = std::dynamic_pointer_cast<ImMsgAttachment>(notification.sender);
  if (!attachment || notification.userInfo[kOldStateKey].isNoneOrNull()) return;
  platform::assertMainThread();
  auto store = ImStorage::sharedObject();
  if (!store) return;
  auto alive = alive_;
  store->updateImMsgAttachmentState(attachment, [this, alive, attachment](bool ok) {
    if (!*alive || !ok) return;
    auto message = attachment->message();
    if (!message) return;
    // The message stays pending while one of its attachments is still moving. With one downloaded
    // and one downloading it is kept, and it goes when the second ends, even in failure.
    for (const auto& a : message->attachmentList()) {
      const auto state = a ? a->state() : std::nullopt;
      if (state == ImMsgAttachmentStateDownloading || state == ImMsgAttachmentStateUploading) return;
    }
    // Removes by isEqual, the same test that kept equal messages from being added twice.
    pendingMessageList_.erase(std::remove_if(pendingMessageList_.begin(), pendingMessageList_.end(),
                                             [&](const auto& m) { return m->isEqual(*message); }),
                              pendingMessageList_.end());
  });
}
