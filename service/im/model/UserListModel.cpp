/*
 * Turns notifications of the IM, group and phone-book side into the data of the contact screens. A
 * data change refills the recent list at once, arms a one-shot timer for the sections and posts
 * the badge notification; a status change only arms the timer, and a change of a row's looks only
 * posts the list notification. When the timer fires, the sections are built anew and take over
 * their expanded states by base title. The counts are computed on each call from the live entries.
 * A held, valid timer is the mark of a pending rebuild, so firing and cancelling both clear it.
 */
#include "service/im/model/UserListModel.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/PerAccountSlot.h"
#include "service/im/model/PhoneBookModel.h"
#include "service/im/model/QunModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/types/im/ImModelNotifications.h"

namespace {

// The one model and the uid it was made for, under the class-wide lock.
PerAccountSlot<UserListModel>& slot() {
  static PerAccountSlot<UserListModel> s;
  return s;
}

// The uid goes into the format as a signed 32-bit number, so 4294967295 is passed as -1; code that
// writes the same key has to convert it the same way. Anything beyond 95 characters is cut off.
std::string keyFor(const char* format, uint32_t uid) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, static_cast<int32_t>(uid));
  return buffer;
}

// Recent entries are the same conversation when they are one object, the same user or the same group.
bool sameEntry(const std::shared_ptr<platform::Object>& a, const std::shared_ptr<platform::Object>& b) {
  // Identity is tested first, so two null pointers count as the same entry and a group without an
  // id still matches itself.
  if (a == b) return true;
  if (!a || !b) return false;
  auto ua = std::dynamic_pointer_cast<ImUserInfo>(a);
  auto ub = std::dynamic_pointer_cast<ImUserInfo>(b);
  if (ua && ub) return ua->isEqual(*ub);
  auto qa = std::dynamic_pointer_cast<QunInfo>(a);
  auto qb = std::dynamic_pointer_cast<QunInfo>(b);
  // A user compared with a group ends here as false. Both ids must be present, otherwise two
  // groups without an id would be taken for one.
  return qa && qb && qa->qunId() && qa->qunId() == qb->qunId();
}

}  // namespace

// ---- Instance per account

std::shared_ptr<UserListModel> UserListModel::sharedObject() {
  return slot().get(AuthModel::sharedObject().myUid(), "UserListModel", [] { resetSharedObject(); });
}

void UserListModel::resetSharedObject() { slot().reset(); }

// Only registers; both lists stay empty until a notification arrives. The handlers use
// shared_from_this, so the model has to be owned by a shared_ptr.
UserListModel::UserListModel() { observe(); }

UserListModel::~UserListModel() {
  // The handlers hold a plain this, so the registrations must be gone before the members are.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  cancelReload();
}

void UserListModel::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  const auto dataChanged = [this](const platform::Notification&) { onDataChanged(); };
  const auto listInfoChanged = [this](const platform::Notification&) { onListInfoChanged(); };
  center.addObserver(this, kQunInfoChangedNotification, dataChanged);
  center.addObserver(this, kRecentContactsChangeNotification, dataChanged);
  center.addObserver(this, kQunConversationChangedNotification, dataChanged);
  // These three touch only how a row looks. The sections share the user objects with the IM model,
  // so a redraw is enough.
  center.addObserver(this, kMyInfoChangeNotification, listInfoChanged);
  center.addObserver(this, kUserInfoChangeNotification, listInfoChanged);
  center.addObserver(this, kUserPortraitQueriedNotification, listInfoChanged);
  center.addObserver(this, kImBuddyRemovedNotification, dataChanged);
  // A status moves rows and alters the header counts but no unread number, hence a rebuild without
  // a badge notification.
  center.addObserver(this, kUserStatusChangedNotification,
                     [this](const platform::Notification&) { onUserStatusChanged(); });
  center.addObserver(this, kQunBeKickedOutNotification, dataChanged);
  center.addObserver(this, kQunBeDismissedNotification, dataChanged);
  center.addObserver(this, kBuddyRequestChangeNotification, dataChanged);
  center.addObserver(this, kQunAddRequestNotification, dataChanged);
  center.addObserver(this, kQunAddRequestResultNotification, dataChanged);
  center.addObserver(this, kImLoggedinNotification, [this](const platform::Notification&) { onLoggedin(); });
  center.addObserver(this, kLoginSucceededNotification,
                     [this](const platform::Notification&) { onLoginSucceeded(); });
}

// ---- Observers

void UserListModel::onDataChanged() {
  // Refilled before the badge notification below, so an observer that asks for the unread total
  // while handling it reads the new list.
  reloadRecentListFromModel();
  scheduleCallReloadDataFromModel();
  platform::NotificationCenter::defaultCenter().post(kIconBadgeShouldChangeNotification);
}

void UserListModel::onListInfoChanged() {
  platform::NotificationCenter::defaultCenter().post(kUserListChangedNotification, shared_from_this());
}

void UserListModel::onUserStatusChanged() { scheduleCallReloadDataFromModel(); }

void UserListModel::onLoggedin() {
  // The cancel has to come second, because this call arms the timer itself. It also drops a
  // rebuild that was pending from before the login.
  onDataChanged();
  // The buddy list of the new IM login follows; the sections wait for the next change after it.
  cancelReload();
}

void UserListModel::onLoginSucceeded() {
  auto keep = shared_from_this();  // asking the accessor may release this model
  sharedObject();
}

// ---- Rebuilds

void UserListModel::scheduleCallReloadDataFromModel() {
  platform::assertMainThread();
  // A pending timer is never pushed back: changes at 0 s and 1.9 s share the rebuild at 2 s, and a
  // steady stream of changes cannot hold it off.
  if (reloadDataFromModelTimer_ && reloadDataFromModelTimer_->isValid()) return;
  // A weak reference keeps a waiting timer from prolonging the life of a replaced account's model.
  std::weak_ptr<platform::Object> weak = weak_from_this();
  reloadDataFromModelTimer_ = platform::Timer::scheduled(kReloadDelaySeconds, false, [weak] {
    if (auto self = weak.lock()) static_cast<UserListModel&>(*self).doOnUserStatusChanged();
  });
}

void UserListModel::doOnUserStatusChanged() {
  platform::assertMainThread();
  // Dropped before the rebuild, so that an observer of the list notification can already schedule
  // the next one.
  reloadDataFromModelTimer_.reset();
  reloadDataFromModel();
}

void UserListModel::cancelReload() {
  if (reloadDataFromModelTimer_) reloadDataFromModelTimer_->invalidate();
  reloadDataFromModelTimer_.reset();
}

void UserListModel::reloadDataFromModel() {
  platform::assertMainThread();
  // The old sections live on in this local until the end, since their expanded states are still
  // needed. Only buddy groups and the group section are made again; a recent section inserted by a
  // caller is not carried over.
  const SectionList old = std::move(sectionList_);
  sectionList_.clear();
  const auto takeOverExpandedState = [&old](UserListSection& section) {
    // The base title is compared because the displayed one holds counts: friends(1/2) may have
    // become friends(2/2). Of several old sections with one name, the first gives its state to
    // all.
    if (auto before = findSection(old, section.realtitle())) section.setIsOpened(before->isOpened());
  };
  if (auto im = ImModel::sharedObject()) {
    for (const auto& group : im->buddyGroups()) {
      if (!group) continue;
      const auto users = group->userList();
      UserListSection::RowList rows(users.begin(), users.end());
      auto section = std::make_shared<UserListSection>(
          UserListSectionTypeBuddyGroup, group->groupName().value_or(""), std::move(rows), false);
      // Counted on users, as rows has been moved from by now.
      const size_t n = users.size();
      // With 500 rows both flags are true, with 501 the name order is dropped, and with 1001 the
      // VIP order too.
      section->sortAll(n <= kFullSortLimit, n <= kVipSortLimit);
      takeOverExpandedState(*section);
      sectionList_.push_back(std::move(section));
    }
  }
  if (auto qun = QunModel::sharedObject(); qun && !qun->quns().empty()) {
    const auto& quns = qun->quns();
    UserListSection::RowList rows(quns.begin(), quns.end());
    auto section = std::make_shared<UserListSection>(
        UserListSectionTypeQun, platform::Bundle::mainBundle().localizedStringForKey("my_qun", ""),
        std::move(rows), false);
    takeOverExpandedState(*section);
    sectionList_.push_back(std::move(section));
  }
  platform::NotificationCenter::defaultCenter().post(kUserListChangedNotification, shared_from_this());
}

void UserListModel::reloadRecentListFromModel() {
  platform::assertMainThread();
  RecentList list;
  if (auto im = ImModel::sharedObject())
    for (const auto& user : im->recentContacts()) list.push_back(user);
  if (auto qun = QunModel::sharedObject())
    for (const auto& info : qun->recentQuns()) list.push_back(info);
  // Built aside and moved in whole. The flag below then tells an empty list from one that was
  // never built.
  recentList_ = std::move(list);
  hasRecentList_ = true;
}

// ---- Sections

std::shared_ptr<UserListSection> UserListModel::sectionAtIndex(int64_t index) const {
  platform::assertMainThread();
  if (index < 0 || static_cast<size_t>(index) >= sectionList_.size()) return nullptr;
  return sectionList_[static_cast<size_t>(index)];
}

std::shared_ptr<UserListSection> UserListModel::firstOfType(int32_t type) const {
  // Callers can change the list through getSectionList, so null entries are skipped. With several
  // buddy groups the first one is the friend section.
  for (const auto& section : sectionList_)
    if (section && section->type() == type) return section;
  return nullptr;
}

std::shared_ptr<UserListSection> UserListModel::recentSection() const {
  platform::assertMainThread();
  return firstOfType(UserListSectionTypeRecent);
}
std::shared_ptr<UserListSection> UserListModel::friendSection() const {
  platform::assertMainThread();
  return firstOfType(UserListSectionTypeBuddyGroup);
}
std::shared_ptr<UserListSection> UserListModel::qunSection() const {
  platform::assertMainThread();
  return firstOfType(UserListSectionTypeQun);
}

std::shared_ptr<UserListSection> UserListModel::findSection(const SectionList& sections,
                                                            const std::string& name) {
  for (const auto& section : sections)
    if (section && section->realtitle() == name) return section;
  return nullptr;
}

// ---- Recent list and counts

bool UserListModel::removeRecentItem(const std::shared_ptr<platform::Object>& item) {
  platform::assertMainThread();
  const auto before = recentList_.size();
  // Drops every matching entry, but only from this copy: the next refill brings the conversation
  // back if the IM or group model still lists it.
  std::erase_if(recentList_, [&](const auto& entry) { return sameEntry(entry, item); });
  return recentList_.size() != before;
}

int UserListModel::totalBuddyCount() const {
  platform::assertMainThread();
  auto im = ImModel::sharedObject();
  return im ? im->totalBuddyCount() : 0;
}

int UserListModel::getUnreadMsgCountForRecentList() const {
  platform::assertMainThread();
  int total = 0;
  for (const auto& entry : recentList_) {
    // An entry without a count adds 0, an entry of another type is logged and adds nothing, and a
    // null entry is passed over silently.
    if (auto user = std::dynamic_pointer_cast<ImUserInfo>(entry)) {
      total += static_cast<int>(user->unreadMessageCount().value_or(0));
    } else if (auto qun = std::dynamic_pointer_cast<QunInfo>(entry)) {
      total += static_cast<int>(qun->unreadMessageCount().value_or(0));
    } else if (entry) {
      std::fprintf(stderr, "%s doesn't support unreadMessageCount\n", entry->className().c_str());
    }
  }
  return total + getFriendHelperTipCount();
}

int UserListModel::getFriendHelperTipCount() const {
  platform::assertMainThread();
  int count = 0;
  auto im = ImModel::sharedObject();
  if (im) {
    // A request whose read status is absent counts as unread; the join requests below treat an
    // absent status the same way.
    for (const auto& request : im->incomingBuddyRequests())
      if (request && request->readStatus().value_or(0) == 0) ++count;
  }
  if (auto qun = QunModel::sharedObject()) {
    for (const auto& request : qun->qunRequests())
      if (request && request->status().value_or(0) == 0) ++count;
  }
  if (auto phoneBook = PhoneBookModel::sharedObject()) {
    // Null contacts simply add nothing.
    if (auto contacts = phoneBook->phoneBookContacts()) {
      for (const auto& contact : contacts->phoneBookArray())
        if (contact && contact->recommendStatus() == 1 && contact->recommendReadStatus() == 0) ++count;
    }
  }
  // The binding notice, keyed by the own uid of the IM model's profile; without a profile nothing is known.
  const auto myInfo = im ? im->myInfo() : nullptr;
  if (myInfo && myInfo->uid()) {
    auto& defaults = platform::UserDefaults::standard();
    const auto notice = defaults.objectForKey(keyFor(kShowBindPhoneNotifyKeyFormat, *myInfo->uid()));
    // The notice must be the string 1, while the read mark works by its mere presence: any stored
    // value ends the counting.
    if (notice && notice->isString() && notice->asString() == "1" &&
        !defaults.hasKey(keyFor(kShowBindPhoneNotifyReadStatusKeyFormat, *myInfo->uid())))
      ++count;
  }
  return count;
}
