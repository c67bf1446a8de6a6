/*
 * Keeps one user's groups, recent list, join requests, nicknames and pending messages in memory,
 * in step with a local store and a server core. Core events arrive as on... calls; most group
 * changes go through a merge into the in-memory list, then a store write, and a change
 * notification once that write succeeds. The shared instance is tied to a user id and is replaced
 * when another user signs in. The store and the server answer in no fixed order, so results that
 * come before the first store read are held and merged when it ends. Store and notification
 * callbacks hold weak pointers, so a replaced model can go away while work is pending.
 */
#include "service/im/model/QunModel.h"

#include <algorithm>
#include <atomic>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/account/CoreStorage.h"
#include "service/types/account/RemoteFile.h"
#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/storage/im/ImStorage.h"
#include "utils/date/AudioUtils.h"
#include "utils/files/FileUtils.h"

namespace {

platform::Mutex gClassLock;
// The lock covers this pointer alone, not the lists inside the model. It must not be held while a
// model is created or destroyed, since both call into other components.
std::shared_ptr<QunModel> gModel GUARDED_BY(gClassLock);
// True while the reset hook is registered. The exchange in sharedObject() lets one thread register
// it, and resetSharedObject() clears it so that the next model registers again.
std::atomic<bool> gRegistered{false};

platform::NotificationCenter& center() { return platform::NotificationCenter::defaultCenter(); }

std::string idText(std::optional<uint32_t> id) { return id ? std::to_string(*id) : "(null)"; }

// Texts compare equal only when both are present and the same.
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a && b && *a == *b;
}

}  // namespace

// ---- Shared instance

std::shared_ptr<QunModel> QunModel::sharedObject() {
  // Read once, so that both checks and the creation below use the same user id even if the sign-in
  // changes meanwhile.
  const uint32_t uid = AuthModel::sharedObject().myUid();
  {
    platform::MutexLock hold(gClassLock);
    // With nobody signed in (uid 0) no model is made: the caller gets the last user's model, or
    // null if there was none. Callers must be ready for both.
    if ((gModel && gModel->uid_ == uid) || uid == 0) return gModel;
  }
  // Made outside the class lock: creation asks the store and the core.
  auto fresh = create(uid);
  std::shared_ptr<QunModel> old;
  {
    platform::MutexLock hold(gClassLock);
    // Second check, because another thread may have installed a model while the lock was free. If
    // two threads both create one for user 7, the later one returns the first thread's model and
    // its own copy is dropped after the lock is released.
    if (gModel && gModel->uid_ == uid) return gModel;
    old = std::move(gModel);
    gModel = fresh;
  }
  if (!gRegistered.exchange(true)) platform::Singletons::add("QunModel", [] { resetSharedObject(); });
  return fresh;  // the previous model is released here, outside the lock
}

// Swaps the pointer out under the lock and lets the model go at the end of the function, so the
// destructor runs unlocked. Code that still holds the model keeps it alive.
void QunModel::resetSharedObject() {
  std::shared_ptr<QunModel> old;
  {
    platform::MutexLock hold(gClassLock);
    old.swap(gModel);
  }
  gRegistered.store(false);
}

QunModel::QunModel(uint32_t uid) : uid_(uid) {}

// Creation takes two steps because start() needs weakSelf(), and shared_from_this() works only
// once a shared_ptr owns the object. Calling start() from the constructor would throw.
std::shared_ptr<QunModel> QunModel::create(uint32_t uid) {
  std::shared_ptr<QunModel> model(new QunModel(uid));
  model->start();
  return model;
}

std::weak_ptr<QunModel> QunModel::weakSelf() {
  return std::static_pointer_cast<QunModel>(shared_from_this());
}

std::shared_ptr<platform::Object> QunModel::self() { return shared_from_this(); }

std::shared_ptr<ImStorage> QunModel::store() {
  // The shared store while this model's user is the signed-in one; after a sign-out the same user's
  // store, so that late writes never land in another user's file.
  if (!store_ || AuthModel::sharedObject().myUid() == uid_) store_ = ImStorage::sharedObject();
  return store_;
}

void QunModel::start() {
  CoreStorage::sharedObject().setSupportQun(true);
  qunCore_ = std::make_unique<QunCore>();
  // The core keeps a plain pointer to this model, which the destructor has to clear.
  qunCore_->setDelegate(this);
  logInfo("QunModel::init", "start to query qun infos in QunModel init");
  auto store = this->store();
  auto weak = weakSelf();
  // The group list stays empty until this answer comes. Core events may add groups before then,
  // and didReadQunInfos() joins the two.
  store->queryQunInfosWithCallbackBlock([weak](ImStorage::QunInfoList infos) {
    if (auto model = weak.lock()) model->didReadQunInfos(std::move(infos));
  });
  // Independent of the group query, so the requests may arrive before the groups do. The badge
  // notification goes out as well, because the stored requests have just become visible.
  store->queryQunRequestsWithCallbackBlock([weak](ImStorage::QunRequestList requests) {
    auto model = weak.lock();
    if (!model) return;
    model->qunRequestList_ = std::move(requests);
    center().post(kQunAddRequestNotification);
    center().post(kIconBadgeShouldChangeNotification);
  });

  auto& c = center();
  // The observers are registered under this object's address, which lets the destructor remove
  // them with one call. The weak pointer covers a notification already on its way at that moment.
  c.addObserver(this, kLoginStateNotification, [weak](const platform::Notification& n) {
    if (auto model = weak.lock()) model->onLoginState(n.userInfo);
  });
  c.addObserver(this, kLoginSucceededNotification, [weak](const platform::Notification&) {
    if (auto model = weak.lock()) model->onLoginSucceeded();
  });
  c.addObserver(this, kHTTPCoreNotificationDownloadQunLogoImageCompleted,
                [weak](const platform::Notification& n) {
                  if (auto model = weak.lock()) model->onLogoDownloaded(n.userInfo);
                });
  c.addObserver(this, kHTTPCoreNotificationDownloadQunMsgImageCompleted,
                [weak](const platform::Notification& n) {
                  if (auto model = weak.lock()) model->onMessageImageDownloaded(n.userInfo);
                });
  c.addObserver(this, kHTTPCoreNotificationUploadQunMsgImageCompleted,
                [weak](const platform::Notification& n) {
                  if (auto model = weak.lock()) model->onMessageImageUploaded(n.userInfo);
                });
}

// Withdraws the raw pointers to this object held by the notification center, the main run loop and
// the core. The delegate is cleared before the core itself is destroyed as a member, so it can't
// call back into a half-destroyed model.
QunModel::~QunModel() {
  center().removeObserver(this);
  platform::RunLoop::main().cancelPerforms(this);
  if (qunCore_) qunCore_->setDelegate(nullptr);
}

// ---- Login

void QunModel::onLoginState(const platform::Value& userInfo) {
  // Signed in: conversations the other side has not acknowledged are opened again. The status
  // moves to announced only when the core accepts the call, so a refused one keeps its status and
  // is tried at the next login state.
  if (userInfo[kLoginStateLoggedinKey].asBool()) {
    for (const auto& conversation : conversationList_) {
      if (conversation->status() == QunConversation::kStatusAcknowledged) continue;
      if (qunCore_->setConversationOpen(true, conversation->qunInfo()))
        conversation->setStatus(QunConversation::kStatusAnnounced);
    }
    return;
  }
  // Signed out: messages still in flight can get no answer, so they are marked failed in the
  // store. The pending timeout check is cancelled before the map it works for is emptied.
  if (msgsInSending_.empty()) return;
  auto store = this->store();
  for (const auto& [time, message] : msgsInSending_)
    store->updateQunMessage(message->msgId(), message->qunId(), QunMessageStateFailed);
  platform::RunLoop::main().cancelPerforms(this, "checkSendMessageFail");
  msgsInSending_.clear();
}

void QunModel::onLoginSucceeded() {
  auto keep = shared_from_this();  // asking the accessor may release this model
  platform::RunLoop::main().cancelPerforms(this);
  // Called for its side effect: if the signed-in user differs from uid_, this replaces the shared
  // model, and only the local reference above keeps this one alive to the end of the function.
  sharedObject();
  // Messages left in the sending state, for example by an earlier run, can no longer complete. The
  // shared store is asked directly, because store() on a model of the previous user would return
  // that user's store.
  ImStorage::sharedObject()->updateAllQunMessagesFromState(QunMessageStateSending, QunMessageStateFailed);
}

// ---- Plain reads

std::shared_ptr<QunInfo> QunModel::findQunInfo(std::optional<uint32_t> qunId) const {
  // A missing id matches nothing, not even a record that has no id itself. The result is the
  // list's own record, so changing it changes the list.
  if (!qunId) return nullptr;
  for (const auto& q : qunInfoList_)
    if (q->qunId() == qunId) return q;
  return nullptr;
}

// Counts groups, not messages, and a missing count is read as 0: unread counts of 3, 0 and none
// give 1.
uint32_t QunModel::numberOfQunsWithUnreadMessage() const {
  return static_cast<uint32_t>(std::count_if(qunInfoList_.begin(), qunInfoList_.end(), [](const auto& q) {
    return q->unreadMessageCount().value_or(0) != 0;
  }));
}

uint32_t QunModel::myUid() const { return qunCore_->myUid(); }

std::optional<std::string> QunModel::myName() const { return qunCore_->myName(); }

std::optional<std::string> QunModel::getNickNameInQun(const std::shared_ptr<QunInfo>& qun) const {
  // Until onQunMyNicks() has delivered a list there is no answer, which callers see the same way
  // as a group without a nickname.
  if (!qun || !qunNickList_) return std::nullopt;
  const uint32_t id = qun->qunId().value_or(0);
  for (const auto& nick : *qunNickList_)
    if (nick->qunId().value_or(0) == id) return nick->myQunNick();
  return std::nullopt;
}

// ---- Group list

void QunModel::didReadQunInfos(QunInfoList infos) {
  // Groups the server reported before the store answered are merged over the stored records and stored
  // again whole, and an id list that came first removes the stored groups it does not name.
  QunInfoList early = std::move(qunInfoList_);
  // From here findQunInfo() searches the stored records, which the loop below relies on to match
  // each early group with its stored version.
  qunInfoList_ = std::move(infos);
  loaded_ = true;
  if (!early.empty()) {
    QunInfoList rewrite;
    for (const auto& e : early) {
      if (auto known = findQunInfo(e->qunId())) {
        mergeQunInfo(*e, *known);
        // mergeQunInfo() does not carry the group number or the banned flag, so both are copied
        // here, or the early values would be lost.
        if (e->qunNum()) known->setQunNum(e->qunNum());
        if (e->isBanned()) known->setIsBanned(e->isBanned());
        rewrite.push_back(known);
      } else {
        qunInfoList_.push_back(e);
        rewrite.push_back(e);
      }
    }
    store()->updateQunInfo(rewrite);
  }
  // Rebuilt only after the merge, since an early record may have brought a newer timestamp or
  // switched auto receive, and addRecent() decides by both.
  recentQunList_.clear();
  for (const auto& q : qunInfoList_) addRecent(q, &recentQunList_, kMaxRecentQuns);
  center().post(kQunInfoChangedNotification, self());
  if (earlyIdList_) {
    // Taken out of the member before it is replayed, so it is used once. If the store held groups
    // 5, 7 and 9 and the early list named 5 and 9, this pass removes 7 from memory and from the
    // store.
    const QunInfoList ids = std::move(*earlyIdList_);
    earlyIdList_.reset();
    mergeQunInfoListFrom(ids, true);
  }
}

// Copies the fields that are present in the source and differ, and returns whether any did. A
// field missing from the source leaves the destination alone, which lets callers pass partly
// filled records. Records with different ids are refused untouched.
bool QunModel::mergeQunInfo(const QunInfo& source, QunInfo& destination) {
  if (source.qunId() != destination.qunId()) {
    logError("QunModel::mergeQunInfo", "merge two qunInfo with different qunId:(src:%s vs des:%s)",
             idText(source.qunId()).c_str(), idText(destination.qunId()).c_str());
    return false;
  }
  bool changed = false;
  auto text = [&](std::optional<std::string> from, std::optional<std::string> to, auto set) {
    if (from && !sameText(from, to)) {
      set(std::move(from));
      changed = true;
    }
  };
  text(source.name(), destination.name(), [&](auto v) { destination.setName(std::move(v)); });
  text(source.iconUrl(), destination.iconUrl(), [&](auto v) { destination.setIconUrl(std::move(v)); });
  text(source.announcement(), destination.announcement(),
       [&](auto v) { destination.setAnnouncement(std::move(v)); });
  auto number = [&](auto from, auto to, auto set) {
    // A missing destination counts as 0. An incoming unread count of 0 over no count is therefore
    // no change and is not written, while 5 over no count is set and reported.
    if (from && static_cast<int32_t>(*from) != static_cast<int32_t>(to.value_or(0))) {
      set(from);
      changed = true;
    }
  };
  number(source.totalMemberCount(), destination.totalMemberCount(),
         [&](auto v) { destination.setTotalMemberCount(v); });
  number(source.parentQunId(), destination.parentQunId(), [&](auto v) { destination.setParentQunId(v); });
  number(source.autoReceive(), destination.autoReceive(), [&](auto v) { destination.setAutoReceive(v); });
  number(source.unreadMessageCount(), destination.unreadMessageCount(),
         [&](auto v) { destination.setUnreadMessageCount(v); });
  number(source.lastMsgTimestamp(), destination.lastMsgTimestamp(),
         [&](auto v) { destination.setLastMsgTimestamp(v); });
  return changed;
}

// Merges records into the list and returns true if something was added, changed or removed. With
// removeOrphan the incoming list is taken as complete: given groups 1 and 2 in memory and 2 and 3
// incoming, 3 is added and 1 is removed. An empty incoming list then removes every group, so pass
// true only for a full list.
bool QunModel::mergeQunInfoListFrom(const QunInfoList& infos, bool removeOrphan) {
  std::vector<uint32_t> incomingIds;
  if (removeOrphan)
    for (const auto& q : infos) incomingIds.push_back(q->qunId().value_or(0));
  QunInfoList changedSet;
  for (const auto& incoming : infos) {
    if (auto known = findQunInfo(incoming->qunId())) {
      if (mergeQunInfo(*incoming, *known)) changedSet.push_back(known);
    } else {
      logInfo("QunModel::mergeQunInfoListFrom", "merge qun info, but no previous qun info: qunId:%s",
              idText(incoming->qunId()).c_str());
      // The incoming object itself joins the list, not a copy, so later changes made by whoever
      // still holds it show here too.
      qunInfoList_.push_back(incoming);
      changedSet.push_back(incoming);
    }
  }
  bool result = false;
  if (removeOrphan) {
    QunInfoList orphans;
    for (const auto& q : qunInfoList_)
      if (std::find(incomingIds.begin(), incomingIds.end(), q->qunId().value_or(0)) == incomingIds.end())
        orphans.push_back(q);
    // Orphans are collected first and erased afterwards, because the store needs the records and
    // erasing inside the loop would invalidate its iterators.
    if (!orphans.empty()) {
      store()->removeQunInfos(orphans);
      qunInfoList_.erase(
          std::remove_if(
              qunInfoList_.begin(), qunInfoList_.end(),
              [&](const auto& q) { return std::find(orphans.begin(), orphans.end(), q) != orphans.end(); }),
          qunInfoList_.end());
      result = true;
    }
  }
  if (!changedSet.empty()) {
    storeAndReport(changedSet);
    result = true;
  }
  return result;
}

// The records are already changed in memory when this is called; the notification waits for the
// write and is skipped if it fails. The callback holds the records, so they outlive a removal from
// the list in the meantime.
void QunModel::storeAndReport(const QunInfoList& quns) {
  auto weak = weakSelf();
  store()->updateQunInfo(quns, [weak, quns](bool ok) {
    if (auto model = weak.lock(); model && ok) model->didUpdateQunInfos(quns);
  });
}

void QunModel::didUpdateQunInfos(const QunInfoList& quns) {
  if (!quns.empty()) center().post(kQunInfoChangedNotification, self());
}

void QunModel::onQunIdsNotify(const QunInfoList& qunInfos) {
  // Before the store has answered, memory lacks the stored groups, so the orphan pass below can't
  // see them. The list is kept for didReadQunInfos() to replay, and a later list replaces an
  // earlier one.
  if (!loaded_) earlyIdList_ = qunInfos;
  mergeQunInfoListFrom(qunInfos, true);
}

// These records may cover only some of the user's groups, so absent ones stay.
void QunModel::onQunInfo(const QunInfoList& qunInfos) { mergeQunInfoListFrom(qunInfos, false); }

// Builds a record with just the known fields. If the group is already in the list, the merge
// touches only its name and auto receive setting, and a missing name keeps the old one.
void QunModel::onQunJoinRequestApproved(uint32_t qunId, const std::optional<std::string>& qunName) {
  auto qun = std::make_shared<QunInfo>();
  qun->setQunId(qunId);
  qun->setName(qunName);
  qun->setAutoReceive(true);
  mergeQunInfoListFrom({qun}, false);
}

void QunModel::onQunAutoReceiveModeChanged(const std::shared_ptr<QunInfo>& qunInfo) {
  if (!qunInfo) return;
  auto known = findQunInfo(qunInfo->qunId());
  if (known && mergeQunInfo(*qunInfo, *known)) storeAndReport({known});
}

void QunModel::onQunAutoReceiveModeInfos(const QunAutoReceiveModeInfoList& infos) {
  QunInfoList changedSet;
  for (const auto& info : infos) {
    auto known = findQunInfo(info->qunId());
    if (!known) {
      logError("QunModel::onQunAutoReceiveModeInfos",
               "qun autoreceive info arrived, but cann't find according qunInfo, id=%s",
               idText(info->qunId()).c_str());
      continue;
    }
    // A missing setting counts as off on both sides, so an incoming "off" for a group without a
    // setting causes no write.
    if (static_cast<int>(known->autoReceive().value_or(false)) !=
        static_cast<int>(info->autoReceive().value_or(false))) {
      known->setAutoReceive(info->autoReceive());
      changedSet.push_back(known);
    }
  }
  if (!changedSet.empty()) storeAndReport(changedSet);
}

void QunModel::onQunPropertyInfos(const QunPropertyInfoList& infos) {
  QunInfoList changedSet;
  for (const auto& info : infos) {
    auto known = findQunInfo(info->qunId());
    if (!known) {
      logError("QunModel::onQunPropertyInfos",
               "qun icon info arrived, but cann't find according qunInfo, id=%s",
               idText(info->qunId()).c_str());
      continue;
    }
    bool changed = false;
    // Unlike mergeQunInfo(), a missing value is applied too: a property record without an icon
    // address clears the known one. The same holds for the group number below.
    if (!sameText(known->iconUrl(), info->qunIconUrl())) {
      known->setIconUrl(info->qunIconUrl());
      changed = true;
    }
    const bool sameNumber = known->qunNum() && info->qunNum() && *known->qunNum() == *info->qunNum();
    if (!sameNumber) {
      known->setQunNum(info->qunNum());
      changed = true;
    }
    if (changed) changedSet.push_back(known);
  }
  if (!changedSet.empty()) storeAndReport(changedSet);
}

void QunModel::removeQun(uint32_t qunId, const char* notification, const char* key) {
  // The local pointer keeps the record alive after it has left the lists, so it can travel in the
  // notification. An unknown group ends here and posts nothing.
  auto qun = findQunInfo(qunId);
  if (!qun) return;
  store()->removeQunInfos({qun});
  qunInfoList_.erase(std::remove(qunInfoList_.begin(), qunInfoList_.end(), qun), qunInfoList_.end());
  removeFromRecent(qun);
  platform::Value info;
  info.set(key, platform::Value(std::shared_ptr<platform::Object>(qun)));
  // Posted last, so listeners that read the model already find the group gone from both lists.
  center().post(notification, nullptr, info);
}

void QunModel::onQunKickedOutFrom(uint32_t qunId, uint32_t /*byUid*/) {
  removeQun(qunId, kQunBeKickedOutNotification, kQunBeKickedOutQunInfoKey);
}

void QunModel::onQunBeingDeleted(uint32_t qunId) {
  removeQun(qunId, kQunBeDismissedNotification, kQunBeDismissedQunInfoKey);
}

// ---- Recent list

void QunModel::addRecent(const std::shared_ptr<QunInfo>& qun, QunInfoList* list, uint32_t maxCount) {
  // Only groups with a message time and auto receive switched on may enter. An unset auto receive
  // counts as off here.
  if (!qun || !qun->lastMsgTimestamp() || !list || maxCount == 0 || *qun->lastMsgTimestamp() == 0 ||
      qun->autoReceive() != true)
    return;
  const uint32_t time = *qun->lastMsgTimestamp();
  auto timeOf = [](const std::shared_ptr<QunInfo>& q) { return q->lastMsgTimestamp().value_or(0); };
  // The list runs from newest to oldest, so a full list whose last entry is at least as new has no
  // room for this group. With a limit of 3 and times 50, 40, 30, a group at 30 is turned away.
  if (list->size() >= maxCount && timeOf(list->back()) >= time) return;
  if (list->empty()) {
    list->push_back(qun);
    return;
  }
  // Drops an older entry for the same group first, so an update moves it instead of listing it
  // twice.
  list->erase(std::remove_if(list->begin(), list->end(), [&](const auto& q) { return q->isEqual(*qun); }),
              list->end());
  // Goes before the first entry that is not newer. Adding time 45 to 50, 40, 30 gives 50, 45, 40,
  // 30, and with a limit of 3 the trim below drops 30.
  auto at = std::find_if(list->begin(), list->end(), [&](const auto& q) { return timeOf(q) <= time; });
  list->insert(at, qun);
  while (list->size() > maxCount) list->pop_back();
}

void QunModel::delRecent(const std::shared_ptr<QunInfo>& qun) {
  if (!qun) return;
  auto it = std::find_if(recentQunList_.begin(), recentQunList_.end(),
                         [&](const auto& q) { return q->isEqual(*qun); });
  if (it == recentQunList_.end()) return;
  recentQunList_.erase(it);
  // Clearing the time in the store as well keeps the group out when the list is rebuilt after the
  // next load, since addRecent() skips a time of 0.
  qun->setLastMsgTimestamp(0);
  store()->updateQunInfo({qun});
}

// Takes the group off the list without touching its time or the store, unlike delRecent().
// removeQun() needs this form because it has already removed the stored record.
void QunModel::removeFromRecent(const std::shared_ptr<QunInfo>& qun) {
  if (!qun) return;
  auto it = std::find_if(recentQunList_.begin(), recentQunList_.end(),
                         [&](const auto& q) { return q->isEqual(*qun); });
  if (it != recentQunList_.end()) recentQunList_.erase(it);
}

void QunModel::removeQunFromRecent(const std::shared_ptr<QunInfo>& /*qun*/) {}

// ---- Counts

void QunModel::onQunUnreadMsgCountTotalMsgCount(uint32_t qunId, uint32_t unread, uint32_t total) {
  auto qun = findQunInfo(qunId);
  if (!qun) {
    logError("QunModel::onQunUnreadMsgCountTotalMsgCount",
             "receive unread qun message count but can not find according qun:%u", qunId);
    return;
  }
  qun->setTotalMsgCount(total);
  // The unread count matters only for groups with auto receive on, and an unchanged count needs no
  // work.
  if (qun->autoReceive() != true ||
      static_cast<int32_t>(unread) == static_cast<int32_t>(qun->unreadMessageCount().value_or(0)))
    return;
  if (unread != 0) {
    // A nonzero count is not written here; the core is asked for the messages themselves. With 4
    // known, a report of 7 starts that query, while a report of 0 resets and stores the count at
    // once.
    qunCore_->queryUnreadMessages(qun);
  } else {
    qun->setUnreadMessageCount(0);
    storeAndReport({qun});
  }
}

void QunModel::onQunSyncRead(const std::vector<uint32_t>& qunIds) {
  for (uint32_t id : qunIds) {
    auto qun = findQunInfo(id);
    // Groups already at 0 are skipped, which saves a store write and a notification for each.
    if (!qun || qun->unreadMessageCount().value_or(0) == 0) continue;
    qun->setUnreadMessageCount(0);
    storeAndReport({qun});
  }
}

// Returns true only if the setting changed and the core took the request. The record is altered
// after the core agrees, so a refusal leaves memory and store as they were. An unset value counts
// as off, so switching such a group off returns false.
bool QunModel::setAutoReceive(bool autoReceive, const std::shared_ptr<QunInfo>& qun) {
  if (!qun || !qun->qunId() || qun->autoReceive().value_or(false) == autoReceive) return false;
  if (!qunCore_->setAutoReceive(autoReceive, qun)) return false;
  qun->setAutoReceive(autoReceive);
  storeAndReport({qun});
  return true;
}

// ---- Join requests to the user's groups

void QunModel::onQunAdd(uint32_t qunId, uint32_t requestorUid, const std::string& msg) {
  auto request = std::make_shared<QunAddRequestInfo>();
  request->setQunId(qunId);
  request->setRequestorUid(requestorUid);
  request->setMsg(msg);
  request->setTimestamp(platform::Clock::current().nowSeconds());
  // New requests start at 0; markReadedQunRequest() moves them to 1.
  request->setStatus(0);
  auto weak = weakSelf();
  // The request joins the list once the store calls back, so a listener is not told of it before
  // then.
  store()->addQunRequest(request, [weak, request] {
    auto model = weak.lock();
    if (!model) return;
    // A repeated request from the same user for the same group takes the place of the earlier one
    // and moves to the end. Only the in-memory entry is dropped here.
    model->eraseFirstRequest(request->qunId().value_or(0), request->requestorUid().value_or(0), false);
    model->qunRequestList_.push_back(request);
    AudioUtils::playMessageReceivedSoundForUid(AuthModel::sharedObject().myUid());
    center().post(kQunAddRequestNotification);
  });
}

// Removes the first request that matches both ids, reading a missing id as 0. The caller chooses
// whether the store loses it too, and posts any notification itself.
void QunModel::eraseFirstRequest(uint32_t qunId, uint32_t requestorUid, bool fromStore) {
  auto it = std::find_if(qunRequestList_.begin(), qunRequestList_.end(), [&](const auto& r) {
    return r->requestorUid().value_or(0) == requestorUid && r->qunId().value_or(0) == qunId;
  });
  if (it == qunRequestList_.end()) return;
  if (fromStore) store()->removeQunRequest(*it);
  qunRequestList_.erase(it);
}

void QunModel::markReadedQunRequest(const std::shared_ptr<QunAddRequestInfo>& request) {
  // A request already marked as read causes no store write and no notification.
  if (!request || request->status() == 1) return;
  updateQunRequestState(request, 1);
  center().post(kQunAddRequestNotification);
}

void QunModel::updateQunRequestState(const std::shared_ptr<QunAddRequestInfo>& request, int32_t state) {
  if (!request) return;
  request->setStatus(state);
  store()->updateQunRequestState(request, state);
}

// Deletes from the store as well as from memory, so the request does not return with the next
// read.
void QunModel::ignoreAddQunRequest(const std::shared_ptr<QunAddRequestInfo>& request) {
  if (!request) return;
  store()->removeQunRequest(request);
  qunRequestList_.erase(std::remove(qunRequestList_.begin(), qunRequestList_.end(), request),
                        qunRequestList_.end());
  center().post(kQunAddRequestNotification);
}

bool QunModel::sendAddQunAck(const std::shared_ptr<QunAddRequestInfo>& request, bool approved) {
  if (!request) return false;
  // The request leaves the list and the store before the answer is sent, so the return value
  // speaks only for the core's send.
  ignoreAddQunRequest(request);
  return qunCore_->sendAddQunAck(request->qunId().value_or(0), request->requestorUid().value_or(0), approved);
}

void QunModel::onQunJoinQunRequestProcessedFor(uint32_t requestorUid, uint32_t qunId) {
  // eraseFirstRequest() returns nothing, so the size shows whether an entry was removed, and
  // listeners are told only then.
  const size_t before = qunRequestList_.size();
  eraseFirstRequest(qunId, requestorUid, true);
  if (qunRequestList_.size() != before) center().post(kQunAddRequestNotification);
}

void QunModel::onQunAddNotify(uint32_t qunId, uint32_t requestorUid, bool /*reject*/) {
  eraseFirstRequest(qunId, requestorUid, false);
  center().post(kQunAddRequestResultNotification);
}

// ---- Search and joining

void QunModel::searchQunInfoByNumber(uint32_t qunNumber) { qunCore_->searchQunInfoByNumber(qunNumber); }

void QunModel::onQunSearchResult(const std::shared_ptr<QunInfo>& qunInfo) {
  logInfo("QunModel::onQunSearchResult", "Search QunInfo Result:%s",
          qunInfo ? qunInfo->description().c_str() : "(null)");
  platform::Value info;
  // An empty search result is still announced, just without this key, so listeners learn that the
  // search has ended.
  if (qunInfo)
    info.set(kQunSearchResultQunInfoKey, platform::Value(std::shared_ptr<platform::Object>(qunInfo)));
  center().post(kQunSearchResultNotification, nullptr, info);
}

void QunModel::joinQun(const std::shared_ptr<QunInfo>& qun, const std::string& authMsg) {
  qunCore_->joinQun(qun ? qun->qunId().value_or(0) : 0, authMsg);
}

void QunModel::onQunJoinResult(int32_t result, uint32_t qunId) {
  logInfo("QunModel::onQunJoinResult", "Join Qun result:%d qun id:%d", result, static_cast<int32_t>(qunId));
  platform::Value info;
  info.set(kJoinQunRequestResultQunIdKey, qunId);
  info.set(kJoinQunRequestResultKey, result);
  center().post(kJoinQunRequestResultNotification, nullptr, info);
}

void QunModel::onQunJoinRequestRejectedFor(uint32_t /*qunId*/, const std::optional<std::string>& qunName) {
  platform::Value info;
  if (qunName) info.set(kQunApplyRejectedQunNameKey, *qunName);
  center().post(kQunApplyRejectedNotification, self(), info);
}

// ---- Banned, nicknames, tail

void QunModel::onQunBanned(int32_t kind, uint32_t qunId, uint32_t byUser) {
  // Kind 0 sets the banned flag and other kinds clear it. The change stays in memory, and the
  // notification goes out even when the group is not in the list.
  if (auto qun = findQunInfo(qunId)) qun->setIsBanned(kind == 0);
  platform::Value info;
  info.set("id", qunId);
  info.set("type", static_cast<uint32_t>(kind));
  info.set("by", byUser);
  center().post(kQunBannedNotification, self(), info);
}

void QunModel::onQunMyNicks(const QunMyNickInfoList& nicks) { qunNickList_ = nicks; }

void QunModel::onQunTailNotify(const std::string& tail) {
  // The kept text begins with a line break, while listeners get the bare text: "abc" is stored as
  // "\r\nabc" and posted as "abc".
  qunTail_ = "\r\n" + tail;
  platform::Value info;
  info.set("text", tail);
  center().post(kQunTailReceivedNotification, self(), info);
}

// ---- Logos

std::string QunModel::localFileForUrl(int directoryKind, const std::optional<std::string>& url) {
  // An empty path stands for "no address", which getLogoImageForQun() takes as its cue to skip the
  // download.
  if (!url || url->empty()) return {};
  return FileUtils::getLocalFileName(directoryKind, *url);
}

// Returns at once with the local logo or the default image. When an address exists but its file
// can't be loaded, a download is requested too; onLogoDownloaded() then posts a change, and the
// next call can find the file.
std::shared_ptr<platform::Image> QunModel::getLogoImageForQun(const std::shared_ptr<QunInfo>& qun) {
  const auto url = qun ? qun->iconUrl() : std::nullopt;
  const std::string path = localFileForUrl(kLocalDirectoryQunLogo, url);
  if (!path.empty()) {
    if (auto image = platform::Image::imageWithContentsOfFile(path)) return image;
    auto file = std::make_shared<RemoteFile>();
    file->setRemoteUrl(url);
    file->setLocalFile(path);
    // The folder has to exist before the download is asked to write into it.
    platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryQunLogo));
    HTTPCore::sharedObject().downloadQunLogoImage(file, platform::Value(), true);
  }
  return platform::Image::imageWithContentsOfFile(
      platform::Bundle::mainBundle().pathForResource(kDefaultLogoImage, ""));
}

void QunModel::onLogoDownloaded(const platform::Value& userInfo) {
  // A failure is only logged. Announcing a change here could make listeners ask for the logo
  // again, and each such call would request another download.
  if (userInfo.has(kHTTPCoreKeyError)) {
    logError("QunModel::onLogoDownloaded", "download qun logo failed with error:%s",
             userInfo[kHTTPCoreKeyError].debugDescription().c_str());
    return;
  }
  center().post(kQunInfoChangedNotification, self());
}
