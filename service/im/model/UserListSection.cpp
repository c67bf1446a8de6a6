#include "service/im/model/UserListSection.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/MainThread.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/QunModel.h"
#include "service/types/im/ImUserInfo.h"
#include "service/types/im/QunInfo.h"
#include "utils/text/Utf16.h"

namespace {

std::shared_ptr<UserInfo> baseInfoOf(const UserListSection::Row& row) {
  auto user = std::dynamic_pointer_cast<ImUserInfo>(row);
  return user ? user->baseInfo() : nullptr;
}

// The status order of the list: states 0, 3, 4 and 5 first, then the offline ones (1, 2, or no status),
// then any other state by its value.
int32_t statusRank(const UserListSection::Row& row) {
  auto info = baseInfoOf(row);
  auto status = info ? info->status() : nullptr;
  if (!status) return 2;
  const int32_t state = status->state();
  if (state == 1) return 2;
  if (state == 3 || state == 4 || state == 5) return 0;
  return state;
}

// One UTF-16 unit in lower case, for the Latin letters that have a case.
char16_t lowered(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
    return static_cast<char16_t>(c + 0x20);
  return c;
}

// <0 when a goes first, >0 when b goes first, 0 when the rows are equal under the flags.
int compareRows(const UserListSection::Row& a, const UserListSection::Row& b, bool sortAll, bool sortByVip) {
  const int32_t ra = statusRank(a);
  const int32_t rb = statusRank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  auto ia = baseInfoOf(a);
  auto ib = baseInfoOf(b);
  if (sortByVip && UserListSection::isRowOnline(a)) {
    const int32_t ta = ia ? ia->vipType().value_or(0) : 0;
    const int32_t tb = ib ? ib->vipType().value_or(0) : 0;
    if (ta != tb) return ta > tb ? -1 : 1;
    const int32_t ga = ia ? ia->vipGrade().value_or(0) : 0;
    const int32_t gb = ib ? ib->vipGrade().value_or(0) : 0;
    if (ga != gb) return ga > gb ? -1 : 1;
  }
  if (sortAll) {
    auto ua = std::dynamic_pointer_cast<ImUserInfo>(a);
    auto ub = std::dynamic_pointer_cast<ImUserInfo>(b);
    const auto na = ua ? ua->getDispName() : std::nullopt;
    const auto nb = ub ? ub->getDispName() : std::nullopt;
    if (na && nb) return UserListSection::compareDisplayNames(*na, *nb);
  }
  return 0;
}

}  // namespace

UserListSection::UserListSection(int32_t type, std::string title, RowList data, bool isOpened)
    : title_(std::move(title)), dataArray_(std::move(data)), isOpened_(isOpened), type_(type) {}

bool UserListSection::isRowOnline(const Row& row) {
  if (std::dynamic_pointer_cast<QunInfo>(row)) return true;
  auto info = baseInfoOf(row);
  auto status = info ? info->status() : nullptr;
  return status && status->isOnline();
}

int UserListSection::compareDisplayNames(const std::string& a, const std::string& b) {
  const std::u16string x = utf16FromUtf8(a);
  const std::u16string y = utf16FromUtf8(b);
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t p = lowered(x[i]);
    const char16_t q = lowered(y[i]);
    if (p != q) return p < q ? -1 : 1;
  }
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

int UserListSection::getOnelineCount() const {
  platform::assertMainThread();
  return static_cast<int>(std::count_if(dataArray_.begin(), dataArray_.end(), isRowOnline));
}

std::string UserListSection::title() const {
  const int rows = static_cast<int>(dataArray_.size());
  const int online = getOnelineCount();
  // The request counts are read before the lock: nothing is asked of other models while it is held.
  int extra = 0;
  if (type_ == UserListSectionTypeRecent) {
    size_t requests = 0;
    if (auto im = ImModel::sharedObject()) requests += im->incomingBuddyRequests().size();
    if (auto qun = QunModel::sharedObject()) requests += qun->qunRequests().size();
    extra = requests > 0 ? 1 : 0;
  }
  platform::MutexLock lock(mutex_);
  char counts[48];
  switch (type_) {
    case UserListSectionTypeBuddyGroup:
      std::snprintf(counts, sizeof counts, "(%d/%d)", online, rows);
      break;
    case UserListSectionTypeQun:
      std::snprintf(counts, sizeof counts, "(%d)", rows);
      break;
    case UserListSectionTypeRecent:
      std::snprintf(counts, sizeof counts, "(%d/%d)", online + extra, rows + extra);
      break;
    default:
      return title_;
  }
  return title_ + counts;
}

void UserListSection::setTitle(std::string title) {
  platform::MutexLock lock(mutex_);
  title_ = std::move(title);
}

std::string UserListSection::realtitle() const {
  platform::MutexLock lock(mutex_);
  return title_;
}

bool UserListSection::removeRecentItemAtIndex(size_t index) {
  platform::assertMainThread();
  if (type_ != UserListSectionTypeRecent || index >= dataArray_.size()) return false;
  dataArray_.erase(dataArray_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

void UserListSection::sortAll(bool sortAll, bool sortByVip) {
  platform::assertMainThread();
  if (dataArray_.empty()) return;
  RowList sorted = dataArray_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const Row& a, const Row& b) { return compareRows(a, b, sortAll, sortByVip) < 0; });
  dataArray_ = std::move(sorted);
}
