#include "service/types/account/UserInfo.h"

bool UserInfo::isVip() const { return vipGrade().value_or(0) > 0; }

bool UserInfo::isEqual(const UserInfo& other) const {
  auto mine = uid();
  return mine.has_value() && mine == other.uid();
}
