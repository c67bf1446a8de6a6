#pragma once
// The model of the contact screens: the buddy list as collapsible sections per buddy group plus the user's
// groups, the recent conversations, the unread total of the application badge and the friend helper's count.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "service/im/model/UserListSection.h"

// Posted after each section rebuild and when rows changed their looks (object: the model).
inline constexpr const char* kUserListChangedNotification = "UserListChangedNotification";

// The model of the contact screens for the signed-in user: the buddy list as collapsible sections (one per
// buddy group, then one for the user's groups), the recent conversations (one-to-one, then groups), the
// unread total behind the application badge and the count behind the friend-helper entry. Everything is
// read from the IM, group and phone-book models; their notifications rebuild the recent list at once and
// the sections at most once per 2 s. One model per signed-in uid (sharedObject). Main thread only, except
// sharedObject.
class UserListModel : public platform::Object {
 public:
  using SectionList = std::vector<std::shared_ptr<UserListSection>>;
  using RecentList = std::vector<std::shared_ptr<platform::Object>>;

  // The delay between the first of a burst of changes and the section rebuild it causes.
  static constexpr double kReloadDelaySeconds = 2.0;
  // Buddy groups up to this size are sorted by status, VIP and name; larger ones without names.
  static constexpr size_t kFullSortLimit = 500;
  // Buddy groups up to this size are sorted by VIP too; larger ones by status only.
  static constexpr size_t kVipSortLimit = 1000;

  // The model of the uid AuthModel::myUid answers: a new one (replacing the old) when that uid changed and
  // is not 0; while it is 0 the last model stays (nullptr when there was none).
  static std::shared_ptr<UserListModel> sharedObject();
  static void resetSharedObject();

  UserListModel();
  ~UserListModel() override;
  UserListModel(const UserListModel&) = delete;
  UserListModel& operator=(const UserListModel&) = delete;
  std::string className() const override { return "UserListModel"; }

  // ---- Sections
  // The list itself, in display order; callers may put a recent section into it.
  SectionList& getSectionList() { return sectionList_; }
  // nullptr for an index outside the list.
  std::shared_ptr<UserListSection> sectionAtIndex(int64_t index) const;
  std::shared_ptr<UserListSection> recentSection() const;
  std::shared_ptr<UserListSection> friendSection() const;
  std::shared_ptr<UserListSection> qunSection() const;
  // The first section whose base title is `name`.
  static std::shared_ptr<UserListSection> findSection(const SectionList& sections, const std::string& name);
  static bool isUserOnline(int32_t state) { return state != 1 && state != 2; }

  // ---- Recent conversations and counts
  // ImUserInfo entries (oldest first), then QunInfo entries; empty before the first build (hasRecentList).
  const RecentList& recentList() const { return recentList_; }
  bool hasRecentList() const { return hasRecentList_; }
  // False when the object (or an equal one) was not in the recent list.
  bool removeRecentItem(const std::shared_ptr<platform::Object>& item);
  int totalBuddyCount() const;
  // The unread messages of the recent list plus the friend-helper count.
  int getUnreadMsgCountForRecentList() const;
  // Unread buddy requests, unread group-join requests, unread phone-book recommendations, and the phone
  // binding notice while it is shown and was never read.
  int getFriendHelperTipCount() const;

  // ---- Rebuilds
  void reloadDataFromModel();
  void reloadRecentListFromModel();
  // Starts the delayed section rebuild unless one is pending.
  void scheduleCallReloadDataFromModel();
  void doOnUserStatusChanged();

 private:
  void observe();
  void onDataChanged();
  void onListInfoChanged();
  void onUserStatusChanged();
  void onLoggedin();
  void onLoginSucceeded();
  void cancelReload();
  std::shared_ptr<UserListSection> firstOfType(int32_t type) const;

  SectionList sectionList_;
  std::shared_ptr<platform::Timer> reloadDataFromModelTimer_;
  RecentList recentList_;
  bool hasRecentList_ = false;
};
