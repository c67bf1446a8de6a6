#include "service/im/core/UserInfoUtils.h"

#include "platform/foundation/DateFormatter.h"
#include "service/types/account/UserInfo.h"

namespace {

// Made on first use and kept: the pattern is fixed, the phone's default locale and time zone apply.
platform::DateFormatter& birthdayFormatter() {
  static platform::DateFormatter formatter("yyyyMMdd");
  return formatter;
}

}  // namespace

std::shared_ptr<UserInfo> UserInfoUtils::createUserInfoFromUserInfo(const KvProtos::UserInfo& info) {
  auto user = std::make_shared<UserInfo>();
  user->setUid(info.uid());
  if (info.has_nick_name()) user->setNickName(info.nick_name());
  if (info.has_gender()) user->setGender(static_cast<int32_t>(info.gender()));
  return user;
}

std::shared_ptr<UserInfo> UserInfoUtils::createUserInfoFromImUserInfo(const KvProtos::ImUserInfo& info) {
  auto user =
      info.has_user_info() ? createUserInfoFromUserInfo(info.user_info()) : std::make_shared<UserInfo>();
  if (info.has_signature()) user->setSignature(info.signature());
  if (info.has_imid()) user->setImid(info.imid());
  if (info.has_experience()) user->setExperience(info.experience());
  return user;
}

std::shared_ptr<UserInfo> UserInfoUtils::createUserInfoFromImUserDetail(
    const KvProtos::ImUserDetail& detail) {
  auto user = detail.has_im_user_info() ? createUserInfoFromImUserInfo(detail.im_user_info())
                                        : std::make_shared<UserInfo>();
  if (detail.has_birthday()) user->setBirthday(birthdayFromText(detail.birthday()));
  if (detail.has_area()) user->setArea(detail.area());
  if (detail.has_province()) user->setProvince(detail.province());
  if (detail.has_city()) user->setCity(detail.city());
  if (detail.has_self_intro()) user->setSelfIntro(detail.self_intro());
  return user;
}

std::optional<platform::Date> UserInfoUtils::birthdayFromText(const std::string& text) {
  return birthdayFormatter().dateFromString(text);
}

std::string UserInfoUtils::birthdayText(const platform::Date& date) {
  return birthdayFormatter().stringFromDate(date);
}
