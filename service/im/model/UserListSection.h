#pragma once
// One collapsible section of the contact screens' lists (a buddy group, the user's groups or the recent
// conversations) with its rows and the header text with its counts, made by the user list model.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Object.h"

// The kinds of a section of the contact lists.
enum UserListSectionType : int32_t {
  UserListSectionTypeRecent = 0,
  UserListSectionTypeQun = 1,
  UserListSectionTypeBuddyGroup = 2,
};

// One collapsible section of the contact lists: a buddy group (ImUserInfo rows), the user's groups
// (QunInfo rows) or the recent conversations (both). The header text is composed on demand from the base
// title and the row counts. Main thread only; the title is read and written under the section's lock.
class UserListSection : public platform::Object {
 public:
  using Row = std::shared_ptr<platform::Object>;
  using RowList = std::vector<Row>;

  UserListSection(int32_t type, std::string title, RowList data, bool isOpened);
  std::string className() const override { return "UserListSection"; }

  const RowList& dataArray() const { return dataArray_; }
  int32_t type() const { return type_; }
  bool isOpened() const { return isOpened_; }
  void setIsOpened(bool opened) { isOpened_ = opened; }

  // The number of table rows to show: every row while expanded, none while collapsed.
  size_t count() const { return isOpened_ ? dataArray_.size() : 0; }
  // The rows that count as online; group rows always do.
  int getOnelineCount() const;
  // The header text: "title(online/rows)" for a buddy group, "title(rows)" for the groups, and for the
  // recent section one more row (and online row) while buddy or group-join requests wait.
  std::string title() const EXCLUDES(mutex_);
  void setTitle(std::string title) EXCLUDES(mutex_);
  // The base title.
  std::string realtitle() const EXCLUDES(mutex_);

  // Removes a row of a recent section; false for another kind or an index past the rows.
  bool removeRecentItemAtIndex(size_t index);
  // Orders the rows by status, then (for online rows, when sortByVip) VIP type and grade, then (when
  // sortAll) display name; rows equal under the comparison keep their order. A section without rows
  // is left alone.
  void sortAll(bool sortAll, bool sortByVip);

  // Whether a row counts as online: a group always, a user unless its status state is 1 or 2 (a user
  // without status is offline, as the user cache gives such users the offline state).
  static bool isRowOnline(const Row& row);
  // Display names compared without regard to case: <0, 0, >0.
  static int compareDisplayNames(const std::string& a, const std::string& b);

 private:
  mutable platform::Mutex mutex_;
  std::string title_ GUARDED_BY(mutex_);
  RowList dataArray_;
  bool isOpened_ = false;
  int32_t type_ = UserListSectionTypeBuddyGroup;
};
