#include "service/statistics/StatisticSources.h"

#include "service/account/core/AuthModel.h"
#include "service/http/HTTPCore.h"
#include "service/link/NetworkInfo.h"

StatisticSources StatisticSources::defaults() {
  StatisticSources s;
  s.myUid = [] { return AuthModel::sharedObject().myUid(); };
  s.loginType = [] { return static_cast<int32_t>(AuthModel::sharedObject().loginType()); };
  s.isPhoneRegister = [] { return AuthModel::sharedObject().isPhoneRegister(); };
  s.passport = [] { return AuthModel::sharedObject().passport(); };
  s.networkState = [] { return NetworkInfo::sharedObject().networkState(); };
  s.myInfo = [] { return std::shared_ptr<UserInfo>(); };
  s.postClickReport = [](const std::string& url, const platform::Bytes& body) {
    HTTPCore::sharedObject().sendPostRequestWithURLContextDataTaskNameUserTaskKeyNow(
        url, platform::Value(), body, std::string("clickReport"), platform::Value(), true);
  };
  return s;
}
