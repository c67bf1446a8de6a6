#pragma once
// The conversion of the IM service's user records (user info, IM user info, IM user detail) into UserInfo
// profiles, and the eight-digit birthday text, for the IM and user-information wrappers.
#include <memory>
#include <optional>
#include <string>

#include "kivo_common.pb.h"
#include "platform/foundation/Date.h"

class UserInfo;

// Turns the schema's user records into UserInfo values. Every conversion answers a new record; fields
// the record lacks stay absent (the uid reads 0 when missing).
class UserInfoUtils {
 public:
  static std::shared_ptr<UserInfo> createUserInfoFromUserInfo(const KvProtos::UserInfo& info);
  // The base record of field 1 (an empty one when absent), then signature, IM id and experience.
  static std::shared_ptr<UserInfo> createUserInfoFromImUserInfo(const KvProtos::ImUserInfo& info);
  // The IM record of field 1, then birthday, area, province, city and self-introduction.
  static std::shared_ptr<UserInfo> createUserInfoFromImUserDetail(const KvProtos::ImUserDetail& detail);

  // The eight-digit birthday, year, month and day without separators, in the phone's time zone: read and
  // written by one shared formatter.
  static std::optional<platform::Date> birthdayFromText(const std::string& text);
  static std::string birthdayText(const platform::Date& date);
};
